#include "angles.hpp"
#include "decomposition_checks.hpp"
#include "rinvol/decompose.hpp"
#include "rinvol/geometry.hpp"
#include "rinvol/visibility.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace rinvol;
using testing_support::ScratchDir;
using rinvol_checks::degree;

// Lists of a visibility pass with room for `extra` further entries.
struct Lists {
    std::vector<double> xs, ys;
    std::vector<int32_t> codes;
    explicit Lists(const std::vector<Point>& v, int extra = 0)
    {
        for (const Point& p : v) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        xs.resize(v.size() + static_cast<std::size_t>(extra));
        ys.resize(xs.size());
        codes.resize(xs.size());
    }
    int32_t top() const { return static_cast<int32_t>(xs.size()) - 1; }
    Span<double> x() { return Span<double>(xs.data(), 0, top()); }
    Span<double> y() { return Span<double>(ys.data(), 0, top()); }
    Span<int32_t> code() { return Span<int32_t>(codes.data(), 0, top()); }
    Point at(int32_t j) const { return {xs[static_cast<std::size_t>(j)], ys[static_cast<std::size_t>(j)]}; }
};

class RinvolVisibility : public testing::Test {
protected:
    void SetUp() override { INIT_TOLERANCE(1e-7); }
};

TEST_F(RinvolVisibility, ConvexPolygonAndLHexagonAreSeenWhole)
{
    struct Case {
        Point eye;
        std::vector<Point> boundary;
    };
    for (const Case& c : {Case{{0, 0}, {{1, 0}, {2, 1}, {1, 2}, {0, 1}}},
                          Case{{1, 1}, {{1, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}}}}) {
        Lists l(c.boundary);
        const int32_t last = l.top();
        EXPECT_EQ(VISIBILITY_POLYGON(c.eye, last, l.x(), l.y(), l.code()), last);
        for (int32_t j = 0; j <= last; ++j) {
            EXPECT_EQ(l.codes[static_cast<std::size_t>(j)], j);
            EXPECT_EQ(l.at(j).x, c.boundary[static_cast<std::size_t>(j)].x);
        }
    }
}

TEST_F(RinvolVisibility, AVertexInFrontOfAnEdgeMakesAWindow)
{
    // From (0,0), the vertex (1, 1.5) hides the part of the edge (3,3)-(0,3)
    // right of (2, 3), and the vertex (3, 3) itself.
    Lists l({{3, 0}, {1, 1.5}, {3, 3}, {0, 3}});
    const int32_t nvis = VISIBILITY_POLYGON({0, 0}, 3, l.x(), l.y(), l.code());
    ASSERT_EQ(nvis, 3);
    EXPECT_EQ(l.codes, (std::vector<int32_t>{0, 1, -3, 3}));
    EXPECT_DOUBLE_EQ(l.at(2).x, 2.0);
    EXPECT_DOUBLE_EQ(l.at(2).y, 3.0);
}

TEST_F(RinvolVisibility, VisibleEdgesGetPointsAtStepsOfTheAngleSpacing)
{
    struct Case {
        double span_degrees;
        std::vector<double> inserted_degrees;
    };
    for (const Case& c : {Case{59, {}}, Case{61, {30.5}}, Case{100, {100.0 / 3, 200.0 / 3}}}) {
        SCOPED_TRACE(c.span_degrees);
        const double a = c.span_degrees * degree;
        const int32_t maxn = static_cast<int32_t>(a / (30 * degree)) + 1;
        Lists l({{1, 0}, {std::cos(a), std::sin(a)}}, maxn - 1);
        l.codes[1] = 1;
        std::vector<double> phi(static_cast<std::size_t>(maxn) + 1);
        const int32_t nv = VISIBLE_VERTICES(30 * degree, {0, 0}, 1, l.x(), l.y(), l.code(), maxn,
                                            Span<double>(phi.data(), 0, maxn));
        ASSERT_EQ(nv, static_cast<int32_t>(c.inserted_degrees.size()) + 1);
        for (std::size_t k = 0; k < c.inserted_degrees.size(); ++k) {
            const int32_t j = static_cast<int32_t>(k) + 1;
            EXPECT_NEAR(phi[k + 1], c.inserted_degrees[k] * degree, 1e-12);
            EXPECT_EQ(l.codes[k + 1], -1);
            // On the chord, in the direction of its polar angle.
            EXPECT_NEAR(std::atan2(l.at(j).y, l.at(j).x), phi[k + 1], 1e-12);
            EXPECT_EQ(POINT_LINE_SIDE(l.at(j), {1, 0}, {std::cos(a), std::sin(a)}), 0);
        }
        EXPECT_NEAR(phi[static_cast<std::size_t>(nv)], a, 1e-12);
    }
}

TEST_F(RinvolVisibility, OfTwoPointsInOneDirectionTheNearerStays)
{
    Lists l({{1, 0}, {2, 2}, {1, 1}, {0, 1}});
    l.codes = {0, 1, 5, 3};
    std::vector<double> phi(4);
    const int32_t nv = VISIBLE_VERTICES(30 * degree, {0, 0}, 3, l.x(), l.y(), l.code(), 3,
                                        Span<double>(phi.data(), 0, 3));
    ASSERT_EQ(nv, 2);
    EXPECT_EQ(l.at(1).x, 1.0);
    EXPECT_EQ(l.at(1).y, 1.0);
    EXPECT_EQ(l.codes[1], 5);
    EXPECT_EQ(l.at(2).y, 1.0);
}

TEST_F(RinvolVisibility, DelaunayCandidatesKeepTheEyesNeighbours)
{
    std::vector<double> x{1, 1, 0};
    std::vector<double> y{0, 1, 1};
    std::vector<int32_t> candidates(3);
    std::vector<double> cx(3), cy(3);
    const int32_t ns = DELAUNAY_CANDIDATES({0, 0}, 2, Span<const double>(x.data(), 0, 2),
                                           Span<const double>(y.data(), 0, 2), Span<int32_t>(candidates.data(), 0, 2),
                                           Span<double>(cx.data(), 0, 2), Span<double>(cy.data(), 0, 2));
    EXPECT_EQ(ns, 2);
    EXPECT_EQ(candidates, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(RinvolVisibility, TheReflexCornerOfTheLHexagon)
{
    ScratchDir dir;
    Decomposition& d = rinvol_checks::load(testing_support::l_hexagon());
    WorkingStore& store = state().store;
    const VisibleList list =
        visible_points(4, store.parameters.angle_spacing, d, IntWork(store.int_work), RealWork(store.real_work));
    ASSERT_EQ(list.nv, 8);
    const std::vector<double> polar{0, 45, 75, 105, 135, 165, 195, 225, 270};
    for (int32_t j = 0; j <= 8; ++j)
        EXPECT_NEAR(list.phi(j), polar[static_cast<std::size_t>(j)] * degree, 1e-12) << j;
    struct Inserted {
        int32_t position;
        Point point;
        int32_t code;  // minus the vertex-use whose edge holds the point
    };
    for (const Inserted& p : {Inserted{2, {0, 1.2679491924311228}, -6}, Inserted{3, {0, 0.7320508075688772}, -6},
                              Inserted{5, {0.7320508075688772, 0}, -1}, Inserted{6, {1.2679491924311228, 0}, -1}}) {
        EXPECT_NEAR(list.x(p.position), p.point.x, 1e-12) << p.position;
        EXPECT_NEAR(list.y(p.position), p.point.y, 1e-12) << p.position;
        EXPECT_EQ(list.code(p.position), p.code) << p.position;
    }
    EXPECT_EQ(list.code(0), 5);  // the successor (1, 2)
    EXPECT_EQ(list.code(8), 3);  // the predecessor (2, 1)

    std::vector<int32_t> candidates(9);
    std::vector<double> cx(9), cy(9);
    const int32_t ns = DELAUNAY_CANDIDATES(list.eye, list.nv, list.x, list.y, Span<int32_t>(candidates.data(), 0, 8),
                                           Span<double>(cx.data(), 0, 8), Span<double>(cy.data(), 0, 8));
    ASSERT_EQ(ns, 5);
    candidates.resize(6);
    EXPECT_EQ(candidates, (std::vector<int32_t>{0, 2, 3, 5, 6, 8}));
}

// The visible list of the corner at the origin, vertex-use 1 of `outline`.
VisibleList corner_view(const testing_support::Outline& outline)
{
    Decomposition& d = rinvol_checks::load(testing_support::region_file({outline}));
    WorkingStore& store = state().store;
    return visible_points(1, store.parameters.angle_spacing, d, IntWork(store.int_work), RealWork(store.real_work));
}

bool listed(const VisibleList& list, const Point& p)
{
    for (int32_t j = 0; j <= list.nv; ++j)
        if (list.x(j) == p.x && list.y(j) == p.y)
            return true;
    return false;
}

// Near its end the boundary runs out past the ray to the last vertex (0,-1)
// by 0.002 at (0.002,-3), then comes back in front at (-0.4,-1.5).  That
// vertex hides the bottom side behind it.  (A crossing 1 % of the length
// from the stack top, sqrt(tolerance), taken for the top itself would miss it
// and list (0,-3), behind the boundary.)
TEST_F(RinvolVisibility, AVertexComingBackInFrontOfTheLastOneIsSeen)
{
    ScratchDir dir;
    const VisibleList list = corner_view({{0, 0}, {3, 0}, {3, 3}, {-3, 3}, {-3, -3}, {-1, -3}, {0.002, -3}, {-0.4, -1.5}, {0, -1}});
    EXPECT_TRUE(listed(list, {-0.4, -1.5}));
    EXPECT_FALSE(listed(list, {0, -3}));
    EXPECT_EQ(list.x(list.nv), 0.0);
    EXPECT_EQ(list.y(list.nv), -1.0);
}

// Behind the vertex (0,1) the boundary comes back across the ray through it
// at (-2.5e-4, 3), on the ray within the tolerance of the side test but
// outside the parameter bounds of the crossing of the next edge.  That vertex
// ends the window (rather than no edge being found and the pass stopping).
TEST_F(RinvolVisibility, AVertexOnTheRayWithinTheToleranceEndsTheWindow)
{
    ScratchDir dir;
    const VisibleList list =
        corner_view({{0, 0}, {2, 0}, {0, 1}, {0.5, 2}, {-2.5e-4, 3}, {-2, 3}, {-2, -2}, {0.5, -2}, {0.5, -1}});
    ASSERT_TRUE(listed(list, {0, 1}));
    EXPECT_TRUE(listed(list, {-2, 3}));
    EXPECT_FALSE(listed(list, {0.5, 2}));
    Decomposition& d = state().store.dec;
    decompose();
    EXPECT_TRUE(rinvol_checks::problems(d, true).empty());
}

using RinvolVisibilityDeathTest = RinvolVisibility;

TEST_F(RinvolVisibilityDeathTest, CandidatesOnOneLineThroughTheEyeStop)
{
    std::vector<double> x{1, -1};
    std::vector<double> y{0, 0};
    std::vector<int32_t> candidates(2);
    std::vector<double> cx(2), cy(2);
    EXPECT_EXIT(DELAUNAY_CANDIDATES({0, 0}, 1, Span<const double>(x.data(), 0, 1), Span<const double>(y.data(), 0, 1),
                                    Span<int32_t>(candidates.data(), 0, 1), Span<double>(cx.data(), 0, 1),
                                    Span<double>(cy.data(), 0, 1)),
                testing::ExitedWithCode(1), "rinvol: the point \\(0, 0\\) and its visible points 1 and 0 lie on one line");
}

// Whether the segments ab and cd cross, each separating the ends of the other
// by more than `depth`.
bool crosses(const Point& a, const Point& b, const Point& c, const Point& d, double depth)
{
    const auto distance = [](const Point& p, const Point& q, const Point& r) {
        const double dx = r.x - q.x;
        const double dy = r.y - q.y;
        return ((p.x - q.x) * dy - (p.y - q.y) * dx) / std::sqrt(dx * dx + dy * dy);
    };
    const auto separates = [&](const Point& q, const Point& r, const Point& p1, const Point& p2) {
        const double d1 = distance(p1, q, r);
        const double d2 = distance(p2, q, r);
        return d1 * d2 < 0 && std::abs(d1) > depth && std::abs(d2) > depth;
    };
    return separates(a, b, c, d) && separates(c, d, a, b);
}

TEST_F(RinvolVisibility, NoVisibleSegmentCrossesTheBoundaryOfRandomStars)
{
    ScratchDir dir;
    int reflex_seen = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const int n = 5 + static_cast<int>(seed % 40);
        Decomposition& d = rinvol_checks::load(testing_support::random_star(seed, n, false));
        WorkingStore& store = state().store;
        std::vector<Point> boundary;
        double size = 0.0;
        for (int32_t v = 1; v <= d.use_count; ++v) {
            boundary.push_back(d.at(v));
            size = std::max({size, std::abs(d.at(v).x), std::abs(d.at(v).y)});
        }
        // The side tests decide within the tolerance scaled by the
        // coordinates; on the short lines from the eye to its neighbours
        // that allows a vertex a few times tolerance x size off a ray.
        const double depth = 10 * tolerance() * size;
        for (int32_t v = 1; v <= d.use_count; ++v) {
            if (d.use_angle(v) <= pi() + tolerance())
                continue;
            ++reflex_seen;
            const VisibleList list =
                visible_points(v, store.parameters.angle_spacing, d, IntWork(store.int_work), RealWork(store.real_work));
            for (int32_t j = 0; j <= list.nv; ++j) {
                const Point p{list.x(j), list.y(j)};
                for (std::size_t e = 0; e < boundary.size(); ++e) {
                    EXPECT_FALSE(crosses(list.eye, p, boundary[e], boundary[(e + 1) % boundary.size()], depth))
                        << "seed " << seed << ", vertex-use " << v << ", visible point " << j;
                }
                if (j > 0) {
                    EXPECT_GE(list.phi(j), list.phi(j - 1)) << "seed " << seed;
                }
            }
        }
    }
    EXPECT_GT(reflex_seen, 100);
}

}  // namespace
