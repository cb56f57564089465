// Measures, point reduction, bridges and chains of section contours.
#include "kalvix/model/section_contours.hpp"

#include "platform/f32.hpp"
#include "support/contour_file_writer.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace {

using kalvix::contour::Contour2D;
using kalvix::contour::Point2;
using namespace kalvix::model;
using platform::Array1;
using testing_support::crs_circle;
using testing_support::crs_square;
using testing_support::polygon_contour;
using testing_support::quarter_contour;

using platform::f32;

Contour2D make(const std::vector<Point2>& pts)
{
    Contour2D c;
    c.points = static_cast<std::int32_t>(pts.size());
    c.segments = c.points / 2;
    c.xy = Array1<Point2>(c.points);
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = pts[static_cast<std::size_t>(i - 1)];
    return c;
}

// Shoelace area, positive counter-clockwise.
double area(const Contour2D& c)
{
    double a = 0.0;
    for (std::int32_t i = 1; i <= c.points; ++i) {
        const Point2& p = c.xy(i);
        const Point2& q = c.xy(i == c.points ? 1 : i + 1);
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2.0;
}

bool same(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

TEST(SectionContours, AxisCodes)
{
    struct Case {
        std::vector<Point2> pts;
        std::int32_t code;
    };
    const Case cases[] = {
        {{{1, 1}, {5, 1}, {5, 5}, {1, 5}}, 0},
        {{{1, 0}, {5, 0.049}, {5, 5}, {1, 5}}, 1},          // on the x axis only
        {{{0.049, 1}, {5, 1}, {5, 5}, {-0.01, 5}}, 2},      // on the y axis only
        {{{0.01, 0.01}, {5, 1}, {5, 5}, {1, 5}}, 3},        // only the origin
        {{{0, 0}, {0.01, 0.01}, {5, 0}, {0, 5}}, -1},       // two points at the origin
        {{{0, 1}, {5, 0}, {5, 5}, {1, 5}}, -1},             // both axes, none at the origin
    };
    for (const Case& c : cases) {
        Contour2D k = make(c.pts);
        std::int32_t code = 9;
        CONT_AXIS_CODE(k, code);
        EXPECT_EQ(code, c.code) << c.pts[0].x << " " << c.pts[0].y;
        for (std::int32_t i = 1; i <= k.points; ++i) {
            const Point2& p = c.pts[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(k.xy(i).x, std::fabs(p.x) < f32(0.05) ? 0.0 : p.x);
            EXPECT_EQ(k.xy(i).y, p.y);  // y values are never snapped
        }
    }
}

TEST(SectionContours, RoundnessAndBox)
{
    double r = 0.0;
    CONT_ROUNDNESS(make(crs_circle(3, 4, 10, 32)), r);
    EXPECT_NEAR(r, 1.0, 1e-12);
    CONT_ROUNDNESS(make({{0, 0}, {8, 0}, {8, 2}, {0, 2}}), r);
    EXPECT_EQ(r, 0.25);  // pairs (1, 2) and (2, 3)
    CONT_ROUNDNESS(make({{1, 1}}), r);
    EXPECT_EQ(r, -1.0);

    double x0, x1, y0, y1;
    CONT_BOX(Contour2D{}, x0, x1, y0, y1);
    EXPECT_EQ(x0, f32(1e20));
    EXPECT_EQ(y0, f32(1e20));
    EXPECT_EQ(x1, -f32(1e20));
    EXPECT_EQ(y1, -f32(1e20));
    CONT_BOX(make(crs_square(-1, 2, 3, 7)), x0, x1, y0, y1);
    EXPECT_EQ(x0, -1.0);
    EXPECT_EQ(x1, 3.0);
    EXPECT_EQ(y0, 2.0);
    EXPECT_EQ(y1, 7.0);
}

// The checks every reduction must pass: the points left are a subsequence of
// the input that holds every even point (when `evens` is set), their count is
// even, and the storage past it holds (0, 0).
void check_reduction(const Contour2D& before, const Contour2D& after, bool evens)
{
    EXPECT_EQ(after.points % 2, 0);
    EXPECT_EQ(after.segments, after.points / 2);
    EXPECT_EQ(after.xy.size(), before.points);
    for (std::int32_t i = after.points + 1; i <= after.xy.size(); ++i)
        EXPECT_TRUE(same(after.xy(i), Point2{})) << i;
    std::int32_t j = 1;
    for (std::int32_t i = 1; i <= before.points && j <= after.points; ++i) {
        if (same(before.xy(i), after.xy(j))) {
            ++j;
        } else if (evens) {
            EXPECT_NE(i % 2, 0) << "even point " << i << " dropped";
        }
    }
    if (evens) {
        EXPECT_EQ(j, after.points + 1);
    }
}

TEST(SectionContours, ThinKeepsPointsNearTheNeighbourAndOnTheAxis)
{
    // A circle of 64 points through x = 0 at point 33: turns of 0.1 rad and
    // equal edges keep no point by themselves.
    const Contour2D x = make(crs_circle(30, 50, 30, 64));
    ASSERT_EQ(x.xy(33).x, 0.0);
    const Contour2D y = make(crs_square(58, 45, 68, 55));  // near the right side of X
    Contour2D t = x;
    CONT_THIN(t, y);
    check_reduction(x, t, true);
    const double tol2 = f32(0.01) * 2.0 * 60.0 * 60.0;
    std::map<std::int32_t, bool> kept_odd;
    for (std::int32_t i = 1; i <= x.points; i += 2) {
        bool near = std::fabs(x.xy(i).x) < f32(1e-4);
        for (std::int32_t k = 1; k <= y.points; k += 2) {
            const double dx = x.xy(i).x - y.xy(k).x, dy = x.xy(i).y - y.xy(k).y;
            near = near || dx * dx + dy * dy < tol2;
        }
        bool found = false;
        for (std::int32_t j = 1; j <= t.points; ++j)
            found = found || same(t.xy(j), x.xy(i));
        if (near) {
            EXPECT_TRUE(found) << "point " << i << " near Y or on the axis dropped";
        }
        kept_odd[i] = found;
    }
    EXPECT_TRUE(kept_odd[33]);
    EXPECT_FALSE(kept_odd[17]);  // the far top of the circle
    EXPECT_LT(t.points, x.points);

    // Without an odd point in Y only turns and long edges keep points.
    Contour2D alone = x;
    CONT_THIN(alone, Contour2D{});
    check_reduction(x, alone, true);
    EXPECT_LE(alone.points, 34);
}

TEST(SectionContours, SimplifyDropsShortStraightRunsOnly)
{
    const Contour2D circle = make(crs_circle(0, 0, 10, 32));
    Contour2D c = circle;
    CONT_SIMPLIFY(c);
    EXPECT_EQ(c.points, 32);  // equal spacings: nothing is below 0.7 of their mean
    for (std::int32_t i = 1; i <= 32; ++i)
        EXPECT_NEAR(std::hypot(c.xy(i).x - circle.xy(i).x, c.xy(i).y - circle.xy(i).y), 0.0, 1e-12);

    // A rectangle with a dense bottom side: the straight run loses points, the
    // corners stay.
    std::vector<Point2> pts;
    for (int k = 0; k < 20; ++k)
        pts.push_back({0.5 * k, 0});
    for (int k = 0; k < 4; ++k)
        pts.push_back({10, 2.5 * k});
    for (int k = 0; k < 4; ++k)
        pts.push_back({10 - 2.5 * k, 10});
    for (int k = 0; k < 4; ++k)
        pts.push_back({0, 10 - 2.5 * k});
    const Contour2D rect = make(pts);
    Contour2D s = rect;
    CONT_SIMPLIFY(s);
    check_reduction(rect, s, false);
    EXPECT_LT(s.points, rect.points);
    for (const Point2& corner : {Point2{10, 0}, Point2{10, 10}, Point2{0, 10}}) {
        bool found = false;
        for (std::int32_t j = 1; j <= s.points; ++j)
            found = found || same(s.xy(j), corner);
        EXPECT_TRUE(found) << corner.x << " " << corner.y;
    }
}

// A and B with spacing 1 at A(1)-A(2) and B(1)-B(2), B(1) at distance r from A(1).
std::int32_t bridge_points(double r)
{
    const Contour2D a = make({{0, 0}, {0, 1}, {-1, 1}, {-1, 0}});
    const Contour2D b = make({{r, 0}, {r, 1}, {r + 1, 1}, {r + 1, 0}});
    std::int32_t n = 0;
    BRIDGE_POINTS(a, b, 1, 1, n);
    return n;
}

TEST(SectionContours, BridgePointCountsAndGrading)
{
    const std::pair<double, std::int32_t> counts[] = {{0.5, 1}, {2.0, 1}, {2.5, 3}, {4.0, 3},
                                                      {4.01, 5}, {21.0, 21}, {22.5, 23}, {300.0, 23}};
    for (const auto& [r, n] : counts)
        EXPECT_EQ(bridge_points(r), n) << r;

    // Spacing ratio sA / sB at A(1) and B(1).
    auto grading = [](double sa, double sb) {
        const Contour2D a = make({{0, 0}, {0, sa / 2}, {-1, 0}, {0, -sa / 2}});
        const Contour2D b = make({{5, 0}, {5, sb / 2}, {6, 0}, {5, -sb / 2}});
        double g = 9.0;
        BRIDGE_GRADING(a, b, 1, 1, g);
        return g;
    };
    EXPECT_EQ(grading(1.0, 1.0), 0.0);
    EXPECT_EQ(grading(2.0, 1.0), 1.0 - std::pow(2.0, f32(0.4)));
    EXPECT_NEAR(grading(2.0, 1.0), -0.3195, 1e-4);
    EXPECT_EQ(grading(4.0, 1.0), -f32(0.4));
    EXPECT_EQ(grading(1.0, 1000.0), f32(0.4));
}

TEST(SectionContours, GradePoints)
{
    auto row = [](double len, int n, Array1<double>& x, Array1<double>& y) {
        x.assign(n);
        y.assign(n);
        for (int k = 1; k <= n; ++k) {
            x(k) = 1.0 + 0.6 * len * (k - 1) / (n - 1);
            y(k) = 2.0 + 0.8 * len * (k - 1) / (n - 1);
        }
    };
    Array1<double> x, y;
    row(10.0, 5, x, y);
    const Array1<double> x0 = x, y0 = y;
    GRADE_POINTS(5, x, y, 0.0);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(x(k), x0(k), 1e-13);
        EXPECT_NEAR(y(k), y0(k), 1e-13);
    }
    GRADE_POINTS(5, x, y, 0.25);
    EXPECT_NEAR(std::hypot(x(3) - 1.0, y(3) - 2.0), 6.25, 1e-12);  // L/2 -> 0.625 L
    EXPECT_EQ(x(5), x0(5));
    EXPECT_EQ(y(1), y0(1));

    // A bridge of zero length keeps its points at the common position.
    Array1<double> zx(4, 3.0), zy(4, -1.0);
    GRADE_POINTS(4, zx, zy, 0.3);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(zx(k), 3.0);
        EXPECT_EQ(zy(k), -1.0);
    }
}

TEST(SectionContours, JoinBuildsBothHalvesInTheirOrder)
{
    const Contour2D a = make(crs_circle(0, 0, 1, 8));
    const Contour2D b = make(crs_circle(0, 0, 3, 12));
    Contour2D c, d;
    JOIN_CONTOURS(a, b, 1, 3, 5, 9, 1, 3, c, d);
    ASSERT_EQ(c.points, 16);
    ASSERT_EQ(d.points, 16);
    EXPECT_EQ(c.segments, 8);
    EXPECT_EQ(d.segments, 8);
    // 'A'/'B' with the point number, 0 for a bridge point.
    const std::vector<std::pair<char, int>> c_order = {{'B', 3}, {'-', 0}, {'A', 1}, {'A', 8}, {'A', 7}, {'A', 6},
                                                       {'A', 5}, {'-', 0}, {'-', 0}, {'-', 0}, {'B', 9}, {'B', 10},
                                                       {'B', 11}, {'B', 12}, {'B', 1}, {'B', 2}};
    const std::vector<std::pair<char, int>> d_order = {{'B', 9}, {'-', 0}, {'-', 0}, {'-', 0}, {'A', 5}, {'A', 4},
                                                       {'A', 3}, {'A', 2}, {'A', 1}, {'-', 0}, {'B', 3}, {'B', 4},
                                                       {'B', 5}, {'B', 6}, {'B', 7}, {'B', 8}};
    auto check = [&](const Contour2D& h, const std::vector<std::pair<char, int>>& order) {
        for (std::int32_t p = 1; p <= 16; ++p) {
            const auto& [which, k] = order[static_cast<std::size_t>(p - 1)];
            if (which == 'A') {
                EXPECT_TRUE(same(h.xy(p), a.xy(k))) << p;
            }
            if (which == 'B') {
                EXPECT_TRUE(same(h.xy(p), b.xy(k))) << p;
            }
            EXPECT_EQ(h.flags(p), which == 'B' ? -1 : 0) << p;
            if (which == 'A' || which == 'B') {
                EXPECT_EQ(k % 2, p % 2) << "end point " << k << " at position " << p;
            }
        }
    };
    check(c, c_order);
    check(d, d_order);
}

// Every point of the contours appears once in C and D together, except the
// points in `twice`; every other point (the bridge interiors) appears twice,
// within rounding.
void check_cover(const std::vector<const Contour2D*>& contours, const std::vector<Point2>& twice, const Contour2D& c,
                 const Contour2D& d)
{
    std::vector<Point2> rest;
    for (const Contour2D* h : {&c, &d})
        for (std::int32_t i = 1; i <= h->points; ++i)
            rest.push_back(h->xy(i));
    auto take = [&](const Point2& p) {
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (same(*it, p)) {
                rest.erase(it);
                return true;
            }
        return false;
    };
    for (const Contour2D* h : contours)
        for (std::int32_t i = 1; i <= h->points; ++i)
            EXPECT_TRUE(take(h->xy(i))) << "contour point " << i << " missing";
    for (const Point2& p : twice)
        EXPECT_TRUE(take(p)) << "shared point " << p.x << " " << p.y;
    ASSERT_EQ(rest.size() % 2, 0u);
    while (!rest.empty()) {
        const Point2 p = rest.back();
        rest.pop_back();
        auto partner = std::find_if(rest.begin(), rest.end(), [&](const Point2& q) {
            return std::hypot(p.x - q.x, p.y - q.y) < 1e-9;
        });
        ASSERT_NE(partner, rest.end()) << "bridge point " << p.x << " " << p.y << " only once";
        rest.erase(partner);
    }
}

TEST(SectionContours, RingOfTwoConcentricCircles)
{
    const Contour2D a = make(crs_circle(5, 5, 10, 32));
    const Contour2D b = make(crs_circle(5, 5, 20, 32));
    std::int32_t i1, i2, j1, j2;
    BRIDGE_PAIRS(a, b, i1, i2, j1, j2);
    // The closest pair faces each other; B(j2) is the far side of B, A(i2) faces it.
    EXPECT_EQ(i1, j1);
    EXPECT_EQ(j2, j1 > 16 ? j1 - 16 : j1 + 16);
    EXPECT_EQ(i2, j2);

    Contour2D c, d;
    JOIN_RING(a, b, c, d);
    EXPECT_EQ(c.points, d.points);
    EXPECT_EQ(c.points % 2, 0);
    EXPECT_NEAR(area(c) + area(d), area(b) - area(a), 1e-9 * area(b));
    EXPECT_GT(area(c), 0.0);
    EXPECT_GT(area(d), 0.0);
    check_cover({&a, &b}, {a.xy(i1), a.xy(i2), b.xy(j1), b.xy(j2)}, c, d);
}

TEST(SectionContours, ChainOfThreeContours)
{
    Array1<Contour2D> table(5);
    table(1) = make(crs_square(70, 90, 90, 110));
    table(2) = make(crs_square(110, 90, 130, 110));
    table(3) = make(crs_circle(100, 100, 50, 64));
    const Array1<Contour2D> before = table;
    platform::FixedArray1<std::int8_t, 5> order;
    order(1) = 3;
    order(2) = 1;
    order(3) = 2;
    Contour2D c, d;
    CHAIN_CONTOURS(3, order, table, c, d);
    EXPECT_EQ(c.points % 2, 0);
    EXPECT_EQ(d.points % 2, 0);
    EXPECT_NEAR(area(c) + area(d), area(table(3)) - area(table(1)) - area(table(2)), 1e-9 * area(table(3)));

    // Bridge end points: the closest pair of end points of each pair in the order.
    std::vector<Point2> shared;
    for (const auto& [from, to] : {std::pair{3, 1}, {1, 2}, {2, 3}}) {
        std::int32_t i1, i2, j1, j2;
        BRIDGE_PAIRS(table(to), table(from), i1, i2, j1, j2);
        shared.push_back(table(to).xy(i1));
        shared.push_back(table(from).xy(j1));
    }
    check_cover({&table(1), &table(2), &table(3)}, shared, c, d);
    for (int k = 1; k <= 3; ++k)
        for (std::int32_t i = 1; i <= table(k).points; ++i)
            EXPECT_TRUE(same(table(k).xy(i), before(k).xy(i)));
}

// Whether two edges of the closed polygon that are not neighbours cross.
bool crosses_itself(const Contour2D& c)
{
    const auto turn = [](const Point2& a, const Point2& b, const Point2& p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    const std::int32_t n = c.points;
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i + 2; j <= n; ++j) {
            if (i == 1 && j == n)
                continue;
            const Point2 &a = c.xy(i), &b = c.xy(i % n + 1), &p = c.xy(j), &q = c.xy(j % n + 1);
            if (turn(a, b, p) * turn(a, b, q) < 0.0 && turn(p, q, a) * turn(p, q, b) < 0.0)
                return true;
        }
    return false;
}

// The arc of each contour that the first half takes is chosen so that both
// halves are simple and share the region's area: also for a hole given the
// other way round (clockwise, where taking it backward as the others would
// run the half across itself) and for three holes in a triangle, whose chain
// turns back.  Bridges that cross a hole leave no such choice, and the chain
// says so.
TEST(SectionContours, ChainHalvesAreSimpleWhateverTheHolesOrientationAndTurns)
{
    const auto reversed = [](std::vector<Point2> p) {
        std::reverse(p.begin() + 1, p.end());
        return p;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Point2>> holes;  // contours 1, 2, 4, ...
        std::vector<std::int8_t> order;          // after the container, 3
        bool sound;
    };
    const Case cases[] = {
        {"two squares", {crs_square(70, 90, 90, 110), crs_square(110, 90, 130, 110)}, {1, 2}, true},
        {"the second square clockwise",
         {crs_square(70, 90, 90, 110), reversed(crs_square(110, 90, 130, 110))},
         {1, 2},
         true},
        {"three circles in a triangle",
         {crs_circle(100, 125, 8, 32), crs_circle(78, 88, 8, 32), crs_circle(122, 88, 8, 32)},
         {1, 2, 4},
         true},
        {"a bridge across the middle square",
         {crs_square(60, 90, 75, 110), crs_square(92, 90, 108, 110), crs_square(125, 90, 140, 110)},
         {4, 1, 2},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Array1<Contour2D> table(5);
        table(3) = make(crs_circle(100, 100, 50, 64));
        const std::int8_t slots[] = {1, 2, 4, 5};
        double region = area(table(3));
        for (std::size_t h = 0; h < k.holes.size(); ++h) {
            table(slots[h]) = make(k.holes[h]);
            region -= std::fabs(area(table(slots[h])));
        }
        platform::FixedArray1<std::int8_t, 5> order;
        order(1) = 3;
        for (std::size_t h = 0; h < k.order.size(); ++h)
            order(static_cast<std::int32_t>(h + 2)) = k.order[h];
        Contour2D c, d;
        const std::int32_t n = static_cast<std::int32_t>(k.holes.size()) + 1;
        EXPECT_EQ(CHAIN_CONTOURS(n, order, table, c, d), k.sound);
        if (!k.sound)
            continue;
        EXPECT_GT(area(c), 0.0);
        EXPECT_GT(area(d), 0.0);
        EXPECT_NEAR(area(c) + area(d), region, 1e-9 * region);
        EXPECT_FALSE(crosses_itself(c));
        EXPECT_FALSE(crosses_itself(d));
    }
}

TEST(SectionContoursDeath, BridgeToAContourWithoutTwoDistinctPoints)
{
    const Contour2D a = make(crs_circle(0, 0, 1, 8));
    const Contour2D b = make({{5, 5}, {6, 6}, {5, 5}, {7, 7}});  // both end points at (5, 5)
    std::int32_t i1, i2, j1, j2;
    EXPECT_EXIT(BRIDGE_PAIRS(a, b, i1, i2, j1, j2), testing::ExitedWithCode(1),
                "BRIDGE_PAIRS: the outer contour of the ring \\(4 points\\) has fewer than two distinct");
}

}  // namespace

namespace {

// A contour sampled finer than the meshing takes has its short segments
// merged: the end points it keeps are points of the contour, every corner
// among them, and every segment is as long as the meshing needs; a contour
// sampled no finer is left as it was, point for point.
TEST(SectionContours, FineContoursAreCoarsenedToWhatTheMeshingTakes)
{
    // A square of side 2 whose points lie 0.01 apart, corners at 0, 200, 400, 600.
    std::vector<Point2> fine_square;
    const Point2 corners[] = {{49, 49}, {51, 49}, {51, 51}, {49, 51}, {49, 49}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 200; ++k) {
            const double f = k / 200.0;
            fine_square.push_back({corners[side].x + f * (corners[side + 1].x - corners[side].x),
                                   corners[side].y + f * (corners[side + 1].y - corners[side].y)});
        }
    struct Case {
        const char* what;
        std::vector<Point2> pts;
        bool coarsened;
        std::int32_t most_points;
    } cases[] = {
        {"a circle of 48 points", crs_circle(50, 50, 5, 48), false, 48},
        {"a circle of 330 points", crs_circle(50, 50, 5, 330), false, 330},
        {"a circle of 700 points", crs_circle(50, 50, 5, 700), true, 330},
        {"a circle of 1000 points, radius 1.59 (0.01 apart)", crs_circle(50, 50, 1.59, 1000), true, 330},
        {"a square of 800 points 0.01 apart", fine_square, true, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Contour2D raw = make(c.pts);
        Contour2D coarse = raw;
        EXPECT_EQ(coarsen_section_contour(coarse), c.coarsened);
        EXPECT_LE(coarse.points, c.most_points);
        EXPECT_EQ(coarse.points % 2, 0);
        if (!c.coarsened) {
            ASSERT_EQ(coarse.points, raw.points);
            for (std::int32_t i = 1; i <= raw.points; ++i)
                ASSERT_TRUE(same(coarse.xy(i), raw.xy(i))) << i;
            continue;
        }
        const double shortest = shortest_section_segment(raw);
        EXPECT_GE(shortest, 0.12);
        for (std::int32_t k = 1; k <= coarse.segments; ++k)
            EXPECT_GE(segment_curve_length(coarse, k), shortest) << "segment " << k;
        // Its end points are the raw contour's, in order.
        std::int32_t from = 1;
        for (std::int32_t k = 1; k <= coarse.points; k += 2) {
            while (from <= raw.points && !same(raw.xy(from), coarse.xy(k)))
                ++from;
            ASSERT_LE(from, raw.points) << "end point " << k << " is no raw point in order";
        }
        EXPECT_NEAR(area(coarse), area(raw), 1e-3 * std::fabs(area(raw)));
    }
    // The square keeps its corners.
    Contour2D square = make(fine_square);
    coarsen_section_contour(square);
    for (const Point2& corner : corners) {
        bool kept = false;
        for (std::int32_t k = 1; k <= square.points; k += 2)
            kept = kept || same(square.xy(k), corner);
        EXPECT_TRUE(kept) << corner.x << ", " << corner.y;
    }
}


// The thinnest wall of a region, across it from its contours, whichever way
// they run: a strip, an angle and a channel (the thickness of their legs,
// not their length), a disc (its diameter), a ring (between its circles),
// and a wall that narrows along one long segment to 0.2 mm at its end,
// which the middle of the segment alone would measure 1 mm thick.
TEST(SectionContours, ThinnestWallAcrossTheRegion)
{
    const Contour2D angle = polygon_contour({{44, 44}, {56, 44}, {56, 46}, {46, 46}, {46, 56}, {44, 56}});
    const Contour2D channel = polygon_contour(
        {{44, 46}, {56, 46}, {56, 54}, {54.5, 54}, {54.5, 47.5}, {45.5, 47.5}, {45.5, 54}, {44, 54}});
    const Contour2D ring_hole = make(crs_circle(50, 50, 8, 64));
    struct Case {
        const char* what;
        Contour2D outer;
        const Contour2D* hole;
        double thickness, within;
    } cases[] = {
        {"strip 12 x 0.5", polygon_contour({{10, 10}, {22, 10}, {22, 10.5}, {10, 10.5}}), nullptr, 0.5, 1e-12},
        {"angle 12 x 12 x 2", angle, nullptr, 2.0, 1e-12},
        {"channel 12 x 8 x 1.5", channel, nullptr, 1.5, 1e-12},
        {"disc of radius 5", make(crs_circle(50, 50, 5, 48)), nullptr, 10.0, 0.03},
        {"ring 8 to 10", make(crs_circle(50, 50, 10, 64)), &ring_hole, 2.0, 0.03},
        {"tapered wall", polygon_contour({{0, 0}, {20, 0}, {20, 0.2}, {0, 1.8}}), nullptr, 0.2, 1e-12},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Wall w = thinnest_wall(c.outer, c.hole);
        EXPECT_NEAR(w.thickness, c.thickness, c.within);
        // The other way round.
        Contour2D reversed = c.outer;
        for (std::int32_t k = 2; k <= c.outer.points; ++k)
            reversed.xy(k) = c.outer.xy(c.outer.points + 2 - k);
        EXPECT_NEAR(thinnest_wall(reversed, c.hole).thickness, w.thickness, 1e-9);
    }
    // Where the angle is thinnest: on a leg, at its wall.
    const Wall w = thinnest_wall(angle);
    EXPECT_TRUE(std::fabs(w.at.x - 44) < 1e-9 || std::fabs(w.at.x - 46) < 1e-9 || std::fabs(w.at.y - 44) < 1e-9 ||
                std::fabs(w.at.y - 46) < 1e-9);
    EXPECT_EQ(thinnest_wall(make({})).thickness, 0.0);
}

// A corner is no wall: the region narrows to nothing at its tip at any angle,
// where the rays next to the corner measure as little as their place along
// the side.  So the thinnest wall lies between sides that face each other,
// and a corner's angle is that between its sides, both the same however
// finely the sides are cut into segments: an equilateral triangle (no two
// sides face each other: the largest circle inside it, 8 / sqrt 3 across), a
// square and a hexagon (across their flats), the points of a five-pointed
// star (across its body, the tips 66 degrees), a square of rounded corners
// (its arcs are no corners), a wedge of 20 degrees whose tip is cut off by
// a side of 0.2 mm (its sides, less than least_corner_angle apart, face
// each other: a wall, from the end of one side square to it across to the
// other, 0.2 cos 10 / cos 20).
TEST(SectionContours, ACornerIsNoWallAndBothAreTheSameForAnySubdivisionOfTheSides)
{
    const auto regular = [](int sides, double side) {
        const double r = side / (2.0 * std::sin(std::numbers::pi / sides));
        std::vector<Point2> corners;
        for (int k = 0; k < sides; ++k) {
            const double a = std::numbers::pi / 2.0 + 2.0 * std::numbers::pi * k / sides;
            corners.push_back({50.0 + r * std::cos(a), 50.0 + r * std::sin(a)});
        }
        return corners;
    };
    // Tips at radius 6, notches at 3.5: points of 2 atan(3.5 sin 36 / (6 -
    // 3.5 cos 36)) = 66.1 degrees.
    std::vector<Point2> star;
    for (int k = 0; k < 10; ++k) {
        const double a = (90.0 + 36.0 * k) * std::numbers::pi / 180.0, radius = k % 2 == 0 ? 6.0 : 3.5;
        star.push_back({50.0 + radius * std::cos(a), 50.0 + radius * std::sin(a)});
    }
    const double tip = 2.0 * std::atan(3.5 * std::sin(std::numbers::pi / 5) / (6.0 - 3.5 * std::cos(std::numbers::pi / 5))) *
                       180.0 / std::numbers::pi;
    // A 20 degree wedge 12 mm long, its tip cut off 0.2 mm wide.
    const double slope = std::tan(10.0 * std::numbers::pi / 180.0);
    const std::vector<Point2> cut_wedge = {{0.1 / slope, -0.1}, {12, -12 * slope}, {12, 12 * slope}, {0.1 / slope, 0.1}};
    struct Case {
        const char* what;
        std::vector<Point2> corners;
        double thickness, corner;
    } cases[] = {
        {"triangle of sides 8", regular(3, 8.0), 8.0 / std::sqrt(3.0), 60.0},
        {"square of sides 8", regular(4, 8.0), 8.0, 90.0},
        {"hexagon of sides 4", regular(6, 4.0), 4.0 * std::sqrt(3.0), 120.0},
        {"star of points of 66 degrees", star, -1.0, tip},
        {"wedge of 20 degrees cut off 0.2 mm wide", cut_wedge,
         0.2 * std::cos(10.0 * std::numbers::pi / 180.0) / std::cos(20.0 * std::numbers::pi / 180.0), 80.0},
    };
    for (const Case& c : cases)
        for (const int segments : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(segments) + " segments a side");
            const Contour2D contour = polygon_contour(c.corners, segments);
            const Wall w = thinnest_wall(contour);
            if (c.thickness > 0.0) {
                EXPECT_NEAR(w.thickness, c.thickness, 1e-6 * c.thickness);
            }
            EXPECT_NEAR(w.thickness, thinnest_wall(polygon_contour(c.corners)).thickness, 1e-6 * w.thickness);
            EXPECT_NEAR(sharpest_corner(contour).angle, c.corner, 1e-9);
        }

    // A square of sides 8 whose corners are rounded by arcs of radius 1, each
    // of four segments through middle points on the arc: no corner, and its
    // wall across its flats.
    std::vector<Point2> rounded;
    const Point2 centres[] = {{53, 53}, {47, 53}, {47, 47}, {53, 47}};
    for (int corner = 0; corner < 4; ++corner) {
        const auto on_arc = [&](int c, int k) {
            const double a = (90.0 * c + 90.0 * k / 8.0) * std::numbers::pi / 180.0;
            return Point2{centres[c].x + std::cos(a), centres[c].y + std::sin(a)};
        };
        for (int k = 0; k <= 8; ++k)
            rounded.push_back(on_arc(corner, k));
        const Point2 a = on_arc(corner, 8), b = on_arc((corner + 1) % 4, 0);
        rounded.push_back({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
    }
    const Contour2D round_square = make(rounded);
    EXPECT_NEAR(thinnest_wall(round_square).thickness, 8.0, 1e-9);
    EXPECT_GT(sharpest_corner(round_square).angle, 175.0);
}

// A ring cut by the symmetry planes: both its contours run along the axes
// from the origin, and a ray from the outer one's piece of an axis beside the
// hole crosses the hole to its arc, short of the ring's 2 mm.  Rays from the
// hole alone measure the ring, cut or whole.
TEST(SectionContours, ThinnestWallOfACutRingFromItsHole)
{
    // The axes in pieces of 4 and 4.4 mm up to the outer arc: a ray from
    // 7.96 mm out crosses the hole's arc 0.8 mm away.
    const Contour2D outer = quarter_contour(10.0, {4.0, 8.4});
    const Contour2D hole = quarter_contour(8.0);
    EXPECT_LT(thinnest_wall(outer, &hole).thickness, 1.5);
    EXPECT_NEAR(thinnest_wall(outer, &hole, WallRays::from_hole).thickness, 2.0, 0.03);
    const Contour2D whole = make(crs_circle(50, 50, 10, 64));
    const Contour2D whole_hole = make(crs_circle(50, 50, 8, 64));
    EXPECT_NEAR(thinnest_wall(whole, &whole_hole, WallRays::from_hole).thickness, 2.0, 0.03);
}

}  // namespace
