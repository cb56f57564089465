#include "rinvol/geometry.hpp"
#include "rinvol/strip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace rinvol;

// A strip over the points given, nodes numbered from 1 in that order.
struct Strip {
    platform::Array1<Point> xy;
    std::vector<Triangle> triangles;
    std::vector<int32_t> labels;
    std::vector<int32_t> marks;
    int32_t count = 0;
    bool closed = false;

    Strip(const std::vector<Point>& points, bool closed_form, std::vector<int32_t> a, std::vector<int32_t> b)
        : xy(static_cast<std::ptrdiff_t>(points.size())), closed(closed_form)
    {
        INIT_TOLERANCE(0.0);
        for (std::size_t k = 0; k < points.size(); ++k)
            xy(static_cast<std::ptrdiff_t>(k) + 1) = points[k];
        const auto na = static_cast<int32_t>(a.size()) - 1;
        const auto nb = static_cast<int32_t>(b.size()) - 1;
        const int32_t t = closed ? na + nb : na + nb - 2;
        triangles.resize(static_cast<std::size_t>(t));
        labels.resize(3 * static_cast<std::size_t>(t));
        marks.resize(static_cast<std::size_t>(t));
        count = ZIP_CHAINS(closed, na, nb, Span<const int32_t>(a.data(), 0, na), Span<const int32_t>(b.data(), 0, nb),
                           xy, tri(), lab(), 1);
    }
    Span<Triangle> tri() { return Span<Triangle>(triangles.data(), 1, static_cast<int32_t>(triangles.size())); }
    Span<int32_t> lab() { return Span<int32_t>(labels.data(), 1, static_cast<int32_t>(labels.size())); }
    void swap() { SWAP_DIAGONALS(closed, count, xy, tri(), lab(), Span<int32_t>(marks.data(), 1, count), 1); }

    bool has_edge(int32_t p, int32_t q) const
    {
        for (const Triangle& t : triangles)
            for (int k = 0; k < 3; ++k)
                if ((t[static_cast<std::size_t>(k)] == p && t[static_cast<std::size_t>((k + 1) % 3)] == q) ||
                    (t[static_cast<std::size_t>(k)] == q && t[static_cast<std::size_t>((k + 1) % 3)] == p))
                    return true;
        return false;
    }

    // What is wrong: a triangle not strictly counterclockwise, an inner
    // label not on one edge of exactly two triangles, an inner edge whose
    // quadrilateral SWAP_TEST would still swap, triangles not covering `area`.
    std::vector<std::string> problems(double area)
    {
        std::vector<std::string> found;
        double sum = 0.0;
        for (const Triangle& t : triangles) {
            const double a2 = TRIANGLE_AREA2(xy(t[0]), xy(t[1]), xy(t[2]));
            if (!(a2 > 0.0))
                found.push_back("a triangle is not counterclockwise");
            sum += 0.5 * a2;
        }
        if (std::abs(sum - area) > 1e-12 * area)
            found.push_back("the triangles cover " + std::to_string(sum) + ", not " + std::to_string(area));
        const int32_t inner = closed ? count : count - 1;
        for (int32_t label = 1; label <= inner; ++label) {
            std::vector<std::pair<int32_t, int32_t>> at;
            for (int32_t t = 1; t <= count; ++t)
                for (int32_t p = 1; p <= 3; ++p)
                    if (edge_label(lab(), t, p) == label)
                        at.push_back({t, p});
            if (at.size() != 2) {
                found.push_back("label " + std::to_string(label) + " is held " + std::to_string(at.size()) + " times");
                continue;
            }
            const Triangle& t1 = triangles[static_cast<std::size_t>(at[0].first - 1)];
            const Triangle& t2 = triangles[static_cast<std::size_t>(at[1].first - 1)];
            const auto vertex = [](const Triangle& t, int32_t p) { return t[static_cast<std::size_t>((p + 2) % 3)]; };
            const int32_t v = vertex(t1, at[0].second);
            const int32_t c = vertex(t1, at[0].second % 3 + 1);
            const int32_t a = vertex(t1, (at[0].second + 1) % 3 + 1);
            const int32_t w = vertex(t2, (at[1].second + 1) % 3 + 1);
            if (vertex(t2, at[1].second) != c || vertex(t2, at[1].second % 3 + 1) != v)
                found.push_back("label " + std::to_string(label) + " names two different edges");
            else if (SWAP_TEST(xy(w), xy(c), xy(a), xy(v)) == 1)
                found.push_back("the edge of label " + std::to_string(label) + " is not the Delaunay diagonal");
        }
        return found;
    }
};

double polygon_area(const std::vector<Point>& p)
{
    double a2 = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k)
        a2 += p[k].x * p[(k + 1) % p.size()].y - p[(k + 1) % p.size()].x * p[k].y;
    return 0.5 * a2;
}

TEST(RinvolStrip, OpenFormOfThreeNodesIsOneTriangle)
{
    Strip s({{0, 0}, {1, 0}, {0, 1}}, false, {1, 2}, {2, 3, 2});
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.triangles[0], (Triangle{2, 3, 1}));
    s.swap();
    EXPECT_EQ(s.triangles[0], (Triangle{2, 3, 1}));
}

// A convex quadrilateral from node 1 to node 3: triangles (2, 4, 1) and
// (2, 3, 4); the diagonal 2-4 gives way to 1-3 exactly when SWAP_TEST says
// so, and a cocircular one keeps it.
TEST(RinvolStrip, TheDiagonalOfAQuadrilateral)
{
    struct Case {
        std::vector<Point> points;
        bool swapped;
    };
    for (const Case& c : {Case{{{0, 0}, {1, -0.3}, {2, 0}, {1, 0.3}}, false}, Case{{{0, 0}, {1, -2}, {2, 0}, {1, 2}}, true},
                          Case{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false}}) {
        Strip s(c.points, false, {1, 2, 3}, {3, 4, 3});
        ASSERT_EQ(s.count, 2);
        EXPECT_EQ(s.triangles[0], (Triangle{2, 4, 1}));
        EXPECT_EQ(s.triangles[1], (Triangle{2, 3, 4}));
        s.swap();
        EXPECT_EQ(s.has_edge(1, 3), c.swapped);
        EXPECT_EQ(s.has_edge(2, 4), !c.swapped);
        EXPECT_TRUE(s.problems(polygon_area(c.points)).empty());
    }
}

// The two ends adjacent: a fan around the last node.
TEST(RinvolStrip, OpenFormWithAdjacentEndsIsAFanAroundTheLastNode)
{
    const std::vector<Point> pentagon{{0, 0}, {2, 0}, {3, 1.5}, {1, 2.5}, {-1, 1.5}};
    Strip s(pentagon, false, {1, 2}, {2, 5, 4, 3, 2});
    ASSERT_EQ(s.count, 3);
    for (const Triangle& t : s.triangles)
        EXPECT_NE(std::find(t.begin(), t.end(), 2), t.end());
    s.swap();
    EXPECT_TRUE(s.problems(polygon_area(pentagon)).empty());
}

// A ring around a single node is a fan; the swap pass takes the edge between
// the last triangle and the first in the closing mode.  Here that edge, from
// the centre to the far node 1, is the one to swap.
TEST(RinvolStrip, ClosedFormAroundASingleNodeIsAFan)
{
    const std::vector<Point> points{{0, -3}, {1, -0.5}, {1, 1}, {-1, 1}, {-1, -0.5}, {0, 0}};
    Strip s(points, true, {1, 2, 3, 4, 5, 1}, {6});
    ASSERT_EQ(s.count, 5);
    for (const Triangle& t : s.triangles)
        EXPECT_NE(std::find(t.begin(), t.end(), 6), t.end());
    EXPECT_TRUE(s.has_edge(6, 1));
    s.swap();
    EXPECT_FALSE(s.has_edge(6, 1));
    EXPECT_TRUE(s.has_edge(2, 5));
    EXPECT_TRUE(s.problems(polygon_area({points.begin(), points.end() - 1})).empty());
}

// Ring b runs from (0, 1.3) to (-0.6, 0.2) and (1.1, -0.8); the last edge
// faces only the outer nodes 3 and 4.  Going on along ring a at node 3 (as the
// circle test prefers there) would leave no outer node for the edge from
// (-0.6, 0.2) to (1.1, -0.8), and the strip could not be closed: the zip goes
// along ring b there.
TEST(RinvolStrip, TheClosedZipKeepsAnOuterNodeForEveryInnerEdge)
{
    const std::vector<Point> points{{-0.59, 1.91}, {-1.91, -0.59}, {0.59, -1.91}, {1.91, 0.59},
                                    {0.0, 1.3},    {-0.6, 0.2},    {1.1, -0.8}};
    Strip s(points, true, {1, 2, 3, 4, 1}, {5, 6, 7, 5});
    ASSERT_EQ(s.count, 7);
    const double annulus = polygon_area({points.begin(), points.begin() + 4}) -
                           polygon_area({points.begin() + 4, points.end()});
    for (const Triangle& t : s.triangles)
        EXPECT_GT(TRIANGLE_AREA2(s.xy(t[0]), s.xy(t[1]), s.xy(t[2])), 0.0);
    s.swap();
    EXPECT_TRUE(s.problems(annulus).empty());
}

// Random strips: open ones over convex polygons between two nodes, closed
// ones between a jittered polygon and a star-shaped ring inside it; every
// triangle counterclockwise, every inner edge Delaunay within its
// quadrilateral, the area covered once.
TEST(RinvolStrip, RandomStripsAreCounterclockwiseAndDelaunayWithin)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // n points at jittered angles, their radii jittered by up to `spread`.
    const auto polygon = [&](int n, double radius, double spread) {
        std::vector<Point> p;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * (k + 0.5 + 0.6 * (unit(random) - 0.5)) / n;
            const double r = radius * (1 + spread * (unit(random) - 0.5));
            p.push_back({r * std::cos(a), r * std::sin(a)});
        }
        return p;
    };
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        if (k % 2 == 0) {
            // Points on an ellipse are a convex polygon.
            const int n = 3 + k % 17;
            std::vector<Point> p;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * std::numbers::pi * (i + 0.1 + 0.8 * unit(random)) / n;
                p.push_back({2 * std::cos(a), std::sin(a)});
            }
            const int32_t second = 2 + static_cast<int32_t>(unit(random) * (n - 1));
            std::vector<int32_t> a;
            std::vector<int32_t> b{second};
            for (int32_t i = 1; i <= second; ++i)
                a.push_back(i);
            for (int32_t i = n; i > second; --i)
                b.push_back(i);
            b.push_back(second);
            Strip s(p, false, a, b);
            s.swap();
            EXPECT_TRUE(s.problems(polygon_area(p)).empty());
        } else {
            // A convex ring, and a star-shaped ring inside it that starts at
            // the inner node nearest to the first outer node.
            const std::vector<Point> outer = polygon(6 + k % 20, 2.0, 0.0);
            std::vector<Point> inner = polygon(1 + k % 12, 1.0, 0.5);
            const auto nearest = std::min_element(inner.begin(), inner.end(), [&](const Point& p, const Point& q) {
                return distance2(p, outer[0]) < distance2(q, outer[0]);
            });
            std::rotate(inner.begin(), nearest, inner.end());
            std::vector<Point> points = outer;
            points.insert(points.end(), inner.begin(), inner.end());
            const auto na = static_cast<int32_t>(outer.size());
            std::vector<int32_t> a;
            for (int32_t i = 1; i <= na; ++i)
                a.push_back(i);
            a.push_back(1);
            std::vector<int32_t> b;
            for (int32_t i = 1; i <= static_cast<int32_t>(inner.size()); ++i)
                b.push_back(na + i);
            if (inner.size() > 1)
                b.push_back(na + 1);
            Strip s(points, true, a, b);
            s.swap();
            const double inside = inner.size() > 2 ? polygon_area(inner) : 0.0;
            EXPECT_TRUE(s.problems(polygon_area(outer) - inside).empty());
        }
    }
}

}  // namespace
