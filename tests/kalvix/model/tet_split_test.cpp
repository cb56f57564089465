// The tetrahedral split and the coarsening of the top plane.
#include "kalvix/model/tet_split.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

using namespace kalvix::model;
using testing_support::Point2;
using testing_support::rectangle_grid;
using testing_support::swept_grid;
using testing_support::triangle_grid;

double tet_volume(const Grid3D& g, std::int32_t e)
{
    const Point3& a = g.coord(g.node(1, e));
    const Point3& b = g.coord(g.node(2, e));
    const Point3& c = g.coord(g.node(3, e));
    const Point3& d = g.coord(g.node(4, e));
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
    return std::abs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                    u[2] * (v[0] * w[1] - v[1] * w[0])) /
           6.0;
}

// A triangle of side 10 with a small triangle of side about 1.56 around its
// centre, joined to the outer corners by six triangles.  Outer corners 1-3,
// inner corners 4-6 (nodes p, q, r).
kalvix::contour::Grid2D triangle_with_small_core()
{
    const double cy = 8.660254037844386 / 3.0;
    const std::vector<Point2> corners = {{0, 0}, {10, 0}, {5, 8.660254037844386},
                                         {4.22, cy - 0.45}, {5.78, cy - 0.45}, {5.0, cy + 0.9}};
    return triangle_grid(corners, {{4, 5, 6}, {1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}, {3, 1, 4}, {3, 4, 6}});
}

struct Split {
    Grid3D t;
    LayerGrid s;
    double limit = 0.0;
    double ratio = 0.0;
    double quality = 0.0;
};

Split split(const Grid3D& w)
{
    Split out;
    TET_SPLIT(w, out.limit, out.t, out.ratio, out.quality, out.s);
    return out;
}

// Every edge of the tetrahedra has one mid-side node, shared by all
// tetrahedra on the edge, coinciding with the middle of the edge (squared
// distance at most 0.1: a midpoint that close to an earlier mid-side node
// takes that node).
void expect_shared_mid_nodes(const Grid3D& t)
{
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> mid;
    for (std::int32_t e = 1; e <= t.elemCount; ++e)
        for (const TetEdge& edge : tet_edges) {
            const std::int32_t a = t.node(edge.a, e);
            const std::int32_t b = t.node(edge.b, e);
            const auto [it, added] = mid.try_emplace({std::min(a, b), std::max(a, b)}, t.node(edge.mid, e));
            EXPECT_EQ(it->second, t.node(edge.mid, e)) << "element " << e;
            Point3 m;
            MID_POINT(m, t.coord(a), t.coord(b));
            EXPECT_TRUE(SAME_POINT(t.coord(t.node(edge.mid, e)), m)) << "element " << e;
        }
}

TEST(SplitWedges, OneWedgeGivesThreeTetrahedraOfAThirdOfItsVolume)
{
    const Grid3D w = swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 3.0);
    Grid3D t;
    SPLIT_WEDGES(w, t);
    ASSERT_EQ(t.elemCount, 3);
    EXPECT_EQ(t.nodeCount, 3 * 6 + 15);  // the capacity until the mid-side nodes are made
    for (std::int32_t e = 1; e <= 3; ++e)
        EXPECT_NEAR(tet_volume(t, e), 2.0 * 3.0 / 3.0, 1e-12) << e;
    // Corners 5, 6, 4 of the wedge form the top face of the first.
    EXPECT_EQ(t.conn(1, 1), w.conn(5, 1));
    EXPECT_EQ(t.conn(4, 3), w.conn(2, 1));
    EXPECT_EQ(t.conn(5, 1), -1);
}

TEST(TetSplit, EqualTopFacesAreNotCollapsedButSmoothed)
{
    // A rectangle of equal triangles with one inner corner moved by 0.3: no
    // face falls below 0.8 x the mean area.
    auto section = rectangle_grid(3, 3, 6.0, 6.0);
    const std::int32_t inner = 1 + 1 + 4 * 1;  // corner (1, 1)
    section.xy(inner).x += 0.3;
    const Grid3D w = swept_grid(section, 1, 0.0, 5.0);
    Split r = split(w);
    EXPECT_EQ(r.limit, static_cast<double>(0.8f));
    EXPECT_EQ(r.t.elemCount, 3 * w.elemCount);
    EXPECT_EQ(r.t.cornerCount, w.cornerCount);
    EXPECT_EQ(grid3d_fault(r.t), "");
    expect_shared_mid_nodes(r.t);
    // The moved node (mark 1, top plane) goes back towards the mean of its
    // neighbours; the boundary (mark 2) and the lower plane stay.
    const std::int32_t top_inner = section.vertex_count + inner;
    EXPECT_LT(std::abs(r.t.coord(top_inner).x - 2.0), 0.3);
    EXPECT_EQ(r.t.coord(inner).x, 2.3);
    for (std::int32_t i = section.vertex_count + 1; i <= w.cornerCount; ++i) {
        if (w.surfIndex(i) == 2) {
            EXPECT_EQ(r.t.coord(i).x, w.coord(i).x) << i;
        }
    }
    EXPECT_EQ(r.ratio, (3.0 * r.t.nodeCount + r.t.cornerCount) / (3.0 * w.nodeCount + w.cornerCount));
    EXPECT_EQ(r.quality, TET_EDGE_RATIO(r.t));
    EXPECT_GT(r.quality, 0.0);
}

TEST(TetSplit, ASmallInnerFaceCollapsesIntoItsLowestCornerAtTheCentroid)
{
    const auto section = triangle_with_small_core();
    const Grid3D w = swept_grid(section, 1, 0.0, 5.0);
    // Top corners 7-12: outer 7, 8, 9 (mark 2), inner 10, 11, 12 (mark 1).
    ASSERT_EQ(w.surfIndex(10), 1);
    ASSERT_EQ(w.surfIndex(7), 2);
    Split r = split(w);
    EXPECT_EQ(r.t.cornerCount, w.cornerCount - 2);
    const Point3& c = r.t.coord(10);
    EXPECT_NEAR(c.x, (4.22 + 5.78 + 5.0) / 3.0, 1e-9);
    EXPECT_EQ(c.z, 5.0);
    for (std::int32_t i = 7; i <= 9; ++i) {
        EXPECT_EQ(r.t.coord(i).x, w.coord(i).x);
        EXPECT_EQ(r.t.coord(i).y, w.coord(i).y);
    }
    // Of the 21 tetrahedra, those with two or three of p, q, r go: two of the
    // core wedge and two of each of the three wedges on a core edge.
    EXPECT_EQ(r.t.elemCount, 21 - 2 - 3 * 2);
    EXPECT_EQ(grid3d_fault(r.t), "");
    for (std::int32_t e = 1; e <= r.t.elemCount; ++e)
        EXPECT_GT(tet_volume(r.t, e), 1e-6) << e;
    expect_shared_mid_nodes(r.t);
    // The section grid of the top plane: the three outer triangles around the
    // merged node.
    EXPECT_EQ(r.s.elemCount, 3);
    EXPECT_EQ(r.s.cornerCount, 4);
}

TEST(TetSplit, TheTopSectionKeepsTheNodeOrderCornersFirstAndNumbersBoundNodes)
{
    const auto section = rectangle_grid(2, 2, 4.0, 4.0);
    const Grid3D w = swept_grid(section, 2, 0.0, 6.0);
    Split r = split(w);
    const LayerGrid& s = r.s;
    EXPECT_EQ(s.elemCount, section.element_count);
    EXPECT_EQ(s.nodeCount, section.node_count);
    EXPECT_EQ(s.cornerCount, section.vertex_count);
    EXPECT_EQ(s.elemNodes, 6);
    std::int32_t previous = 0;
    std::int32_t bound = 0;
    for (std::int32_t i = 1; i <= s.nodeCount; ++i) {
        // The node of T at this place of the top plane, found by position.
        std::int32_t node = 0;
        for (std::int32_t k = 1; k <= r.t.nodeCount && node == 0; ++k)
            if (std::abs(r.t.coord(k).z - 6.0) <= 1e-9 && r.t.coord(k).x == s.xy(i).x && r.t.coord(k).y == s.xy(i).y)
                node = k;
        ASSERT_GT(node, previous) << i;
        previous = node;
        const bool contour_bound = r.t.surfIndex(node) == 2;
        EXPECT_EQ(s.nodeKind(i), (i <= s.cornerCount ? 64 : 0) + (contour_bound ? 1 : 0)) << i;
        EXPECT_EQ(s.nodeNumber(i), contour_bound ? ++bound : 0) << i;
    }
    // The boundary of the 2 x 2 rectangle (8 corners, 8 mid-side nodes) and
    // the middles of the two diagonals that join boundary corners.
    EXPECT_EQ(bound, 18);
    // Sweeping it again gives a grid.
    LayerGrid again = s;
    again.layers = 1;
    again.z0 = 6.0;
    again.z1 = 8.0;
    Grid3D x;
    SWEEP_GR3D(again, x, sweep_wedges);
    EXPECT_EQ(grid3d_fault(x), "");
    EXPECT_NEAR(testing_support::isoparametric_area(section), 16.0, 1e-12);
}

TEST(TetSplit, FlatTetrahedraSideBySideAreBothDropped)
{
    const Grid3D w = swept_grid(rectangle_grid(2, 1, 4.0, 2.0), 1, 0.0, 2.0);
    Grid3D t;
    SPLIT_WEDGES(w, t);
    // Corner 2 of the first wedge onto its corner 1: tetrahedra 2 and 3 hold
    // both (the edge lies on the boundary, so no other wedge has it).
    t.coord(w.node(2, 1)) = t.coord(w.node(1, 1));
    const Grid3D before = t;
    std::int32_t dropped = 0;
    DROP_FLAT_TETS(t, dropped);
    EXPECT_EQ(dropped, 2);
    ASSERT_EQ(t.elemCount, before.elemCount - 2);
    for (std::int32_t e = 2; e <= t.elemCount; ++e)
        for (std::int32_t r = 1; r <= 4; ++r)
            EXPECT_EQ(t.conn(r, e), before.conn(r, e + 2)) << e;
}

TEST(TetSplit, MidSideCodesAndMarks)
{
    struct Case {
        std::int32_t mark1, mark2;
        double z2;
        std::int8_t code;
        std::int32_t mark;
    };
    for (const Case c : {Case{1, 1, 1.0, 64, 0}, Case{1, 2, 0.0005, 65, 1}, Case{2, 2, 1.0, 65, 2},
                         Case{2, 0, 0.0, 65, 1}, Case{0, 0, 0.002, 64, 0}}) {
        std::int8_t code = 0;
        std::int32_t mark = -1;
        MID_NODE_CODE(70, 70, code, c.mark1, c.mark2, mark, Point3{0, 0, 0}, Point3{1, 0, c.z2});
        EXPECT_EQ(code, c.code) << c.mark1 << c.mark2 << " " << c.z2;
        EXPECT_EQ(mark, c.mark) << c.mark1 << c.mark2 << " " << c.z2;
    }
}

}  // namespace
