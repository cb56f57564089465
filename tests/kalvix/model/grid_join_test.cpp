// Joining swept grids (one-to-one matching of marked nodes of the same kind)
// and fitting nodes to a contour.
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/sweep.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kalvix::model;
using kalvix::contour::Contour2D;
using testing_support::one_triangle_grid;
using testing_support::rectangle_grid;
using testing_support::swept_grid;

Contour2D contour_of(std::initializer_list<kalvix::contour::Point2> pts)
{
    Contour2D c;
    c.points = static_cast<std::int32_t>(pts.size());
    c.segments = c.points / 2;
    c.xy.assign(c.points);
    std::int32_t i = 0;
    for (const auto& p : pts)
        c.xy(++i) = p;
    return c;
}

// The node of g at (x, y, z), 0 when there is none.
std::int32_t node_at(const Grid3D& g, double x, double y, double z)
{
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        if (g.coord(i).x == x && g.coord(i).y == y && g.coord(i).z == z)
            return i;
    return 0;
}

TEST(Join, GridsMeetingInAMarkedPlaneShareItsNodes)
{
    const auto section = rectangle_grid(3, 2, 6.0, 4.0);
    const Grid3D a = swept_grid(section, 2, 100.0, 110.0);
    const Grid3D b = swept_grid(section, 3, 110.0, 115.0);
    Grid3D c;
    JOIN_GR3D(a, b, c);
    // The plane z = 110 holds one level of section nodes.
    EXPECT_EQ(c.elemCount, a.elemCount + b.elemCount);
    EXPECT_EQ(c.nodeCount, a.nodeCount + b.nodeCount - section.node_count);
    EXPECT_EQ(c.cornerCount, a.cornerCount + b.cornerCount - section.vertex_count);
    EXPECT_EQ(grid3d_fault(c), "");
    EXPECT_GT(testing_support::closest_node_distance(c), 0.05);
    EXPECT_TRUE(testing_support::surface_closes(c));
    EXPECT_EQ(testing_support::euler_characteristic(c), 1);
    // The vertices of a keep their numbers and lead; the other nodes of a
    // move up behind the new vertices of b; elements of a come first.
    for (std::int32_t i = 1; i <= a.cornerCount; ++i)
        EXPECT_EQ(c.coord(i).z, a.coord(i).z);
    const std::int32_t shift = b.cornerCount - section.vertex_count;
    EXPECT_EQ(c.coord(a.cornerCount + 1 + shift).x, a.coord(a.cornerCount + 1).x);
    for (std::int32_t r = 1; r <= 6; ++r)
        EXPECT_EQ(c.conn(r, 1), a.conn(r, 1));
    // A matched node keeps the data of a.
    const std::int32_t shared = node_at(c, 0.0, 0.0, 110.0);
    ASSERT_NE(shared, 0);
    EXPECT_EQ(c.nodeCode(shared), a.nodeCode(node_at(a, 0.0, 0.0, 110.0)));
}

TEST(Join, PairsBoundToNoContourEndInsideTheBody)
{
    // A 2 x 2 block under a block of one cell: in the plane z = 110 the
    // nodes inside both sections are inside the joined body; those on the
    // boundary of either stay on the surface.
    const auto wide = rectangle_grid(2, 2, 2.0, 2.0);
    const auto narrow = rectangle_grid(1, 1, 1.0, 1.0);
    const Grid3D a = swept_grid(wide, 1, 100.0, 110.0);
    const Grid3D b = swept_grid(narrow, 1, 110.0, 120.0);
    Grid3D c;
    JOIN_GR3D(b, a, c);
    struct Case {
        double x, y;
        std::int8_t code;
        std::int32_t mark;
    };
    // The corner (1, 1) and the side node (1, 0.5) lie inside the wide
    // section but on the boundary of the narrow one: marked 1 in b only.
    for (const Case k : {Case{0.5, 0.5, 0, 0}, Case{0.0, 0.0, 65, 2}, Case{1.0, 1.0, 65, 2}, Case{1.0, 0.5, 1, 2},
                         Case{0.5, 0.0, 1, 2}}) {
        const std::int32_t n = node_at(c, k.x, k.y, 110.0);
        ASSERT_NE(n, 0) << k.x << " " << k.y;
        EXPECT_EQ(c.nodeCode(n), k.code) << k.x << " " << k.y;
        EXPECT_EQ(c.surfIndex(n), k.mark) << k.x << " " << k.y;
    }
    // The other way round the wide grid's marks lead: a node inside it but on
    // the narrow one's boundary keeps its end-plane mark and code.
    JOIN_GR3D(a, b, c);
    for (const Case k : {Case{0.5, 0.5, 0, 0}, Case{1.0, 1.0, 65, 1}, Case{1.0, 0.5, 1, 1}, Case{0.0, 0.0, 65, 2}}) {
        const std::int32_t n = node_at(c, k.x, k.y, 110.0);
        ASSERT_NE(n, 0) << k.x << " " << k.y;
        EXPECT_EQ(c.nodeCode(n), k.code) << k.x << " " << k.y;
        EXPECT_EQ(c.surfIndex(n), k.mark) << k.x << " " << k.y;
    }
    // Two grids of one section meeting in a plane: every node inside the
    // section is inside the body.
    const Grid3D below = swept_grid(wide, 1, 100.0, 110.0), above = swept_grid(wide, 2, 110.0, 115.0);
    JOIN_GR3D(below, above, c);
    const std::int32_t centre = node_at(c, 1.0, 1.0, 110.0);
    EXPECT_EQ(c.nodeCode(centre), 64);
    EXPECT_EQ(c.surfIndex(centre), 0);
}

// One triangle swept below and above z = 110.
struct StackedWedges {
    Grid3D a = swept_grid(one_triangle_grid(), 1, 100.0, 110.0);
    Grid3D b = swept_grid(one_triangle_grid(), 1, 110.0, 120.0);
};

TEST(Join, UnmarkedNodesAreNeverMerged)
{
    auto [a, b] = StackedWedges{};
    for (std::int32_t i = 1; i <= b.nodeCount; ++i)
        b.surfIndex(i) = 0;
    Grid3D c;
    JOIN_GR3D(a, b, c);
    EXPECT_EQ(c.nodeCount, a.nodeCount + b.nodeCount);
    EXPECT_EQ(c.cornerCount, a.cornerCount + b.cornerCount);
    EXPECT_EQ(grid3d_fault(c), "");
}

TEST(Join, AVertexNeverPairsWithAMidSideNode)
{
    auto [a, b] = StackedWedges{};
    // Vertex (0, 0, 110) of a moves onto the side node (1, 0, 110) of b.
    const std::int32_t v = node_at(a, 0.0, 0.0, 110.0);
    ASSERT_LE(v, a.cornerCount);
    a.coord(v).x = 1.0;
    Grid3D c;
    JOIN_GR3D(a, b, c);
    // Five of the six plane nodes pair up; the vertex stays apart.
    EXPECT_EQ(c.nodeCount, a.nodeCount + b.nodeCount - 5);
    EXPECT_EQ(c.cornerCount, a.cornerCount + b.cornerCount - 2);
    EXPECT_EQ(grid3d_fault(c), "");
}

TEST(Join, OfTwoNodesMeetingOneNodeTheNearerTakesIt)
{
    // A node of a moves to `to`: 0.03 off its own partner it still pairs;
    // 0.03 off a neighbour's, which meets that partner exactly, it stays
    // apart, whichever of the two comes first in a, and so does its own
    // partner in b.  A section mesh placed a vertex of the billet 0.037 from a
    // contour point of a strand that way.
    struct Case {
        double x, y;  // the node of a that moves
        kalvix::contour::Point2 to;
        std::int32_t pairs, vertex_pairs;
    };
    for (const Case k : {Case{1.0, 0.0, {1.03, 0.0}, 6, 3}, Case{1.0, 0.0, {0.03, 1.0}, 5, 3},
                         Case{0.0, 1.0, {1.03, 0.0}, 5, 3}, Case{2.0, 0.0, {0.03, 2.0}, 5, 2},
                         Case{0.0, 2.0, {2.03, 0.0}, 5, 2}}) {
        auto [a, b] = StackedWedges{};
        const std::int32_t moved = node_at(a, k.x, k.y, 110.0);
        ASSERT_NE(moved, 0);
        a.coord(moved) = {k.to.x, k.to.y, 110.0};
        Grid3D c;
        JOIN_GR3D(a, b, c);
        EXPECT_EQ(c.nodeCount, a.nodeCount + b.nodeCount - k.pairs) << k.x << " " << k.y;
        EXPECT_EQ(c.cornerCount, a.cornerCount + b.cornerCount - k.vertex_pairs) << k.x << " " << k.y;
        EXPECT_NE(node_at(c, k.to.x, k.to.y, 110.0), 0) << k.x << " " << k.y;
    }
}

TEST(JoinDeathTest, TwoNodesEquallyNearOneNodeStopTheJoin)
{
    auto [a, b] = StackedWedges{};
    // The side nodes (1, 0, 110) and (0, 1, 110) of a move 1/32 either side
    // of the side node (0, 1, 110) of b.
    const std::int32_t s = node_at(a, 1.0, 0.0, 110.0), t = node_at(a, 0.0, 1.0, 110.0);
    ASSERT_GT(s, a.cornerCount);
    a.coord(s) = {0.0, 1.03125, 110.0};
    a.coord(t) = {0.0, 0.96875, 110.0};
    Grid3D c;
    EXPECT_EXIT(JOIN_GR3D(a, b, c), testing::ExitedWithCode(1),
                "JOIN_GR3D: nodes [0-9]+ and [0-9]+ of the first grid both meet node [0-9]+ of the second grid, "
                "equally near");
}

TEST(Snap, TheEndPlaneGoesFlatAndTheNearestNodeTakesEachNearPoint)
{
    Grid3D g = swept_grid(one_triangle_grid(), 2, 100.0, 110.0);
    g.coord(node_at(g, 2.0, 0.0, 110.0)).z = 109.9;
    // (2.5, 0) lies 0.5 beyond corner (2, 0); (9, 9) is farther than 4 from all.
    SNAP_END_CONTOUR(g, contour_of({{2.5, 0.0}, {9.0, 9.0}}), 1);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        if (g.coord(i).z < 109.0)
            continue;
        EXPECT_EQ(g.coord(i).z, 110.0) << i;
        EXPECT_EQ(g.surfIndex(i), mark_plane) << i;
        EXPECT_EQ(g.nodeCode(i), i <= g.cornerCount ? 64 : 0) << i;
    }
    // Of the nodes above (2, 0) the one numbered last (the middle node of the
    // upper layer) takes the point; it lies below the plane, so its mark is 1.
    const std::int32_t moved = node_at(g, 2.5, 0.0, 107.5);
    ASSERT_NE(moved, 0);
    EXPECT_EQ(g.surfIndex(moved), mark_plane);
    EXPECT_EQ(g.nodeCode(moved), 1);
    EXPECT_EQ(node_at(g, 9.0, 9.0, 110.0), 0);
    // The top-plane vertex above (2, 0): code 64 and mark 1.
    const std::int32_t top = node_at(g, 2.0, 0.0, 110.0);
    ASSERT_NE(top, 0);
    EXPECT_EQ(g.nodeCode(top), 64);
    EXPECT_EQ(g.surfIndex(top), mark_plane);
}

TEST(FitZone, NodesWithinTwoOfAPointMoveOntoItTheOthersAreCleared)
{
    Grid3D g = swept_grid(one_triangle_grid(), 2, 100.0, 110.0);
    FIT_ZONE_CONTOUR(g, contour_of({{0.0, -1.5}, {40.0, 40.0}}), 101.0, 109.0);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        if (p.z != 105.0)
            continue;
        const bool vertex = i <= g.cornerCount;
        if (p.x == 0.0 && p.y == -1.5) {
            // (0, 0) and (1, 0) lie within 2.0 of the point.
            EXPECT_EQ(g.surfIndex(i), mark_contour) << i;
            EXPECT_EQ(g.nodeCode(i), vertex ? 65 : 1) << i;
        } else {
            EXPECT_EQ(g.surfIndex(i), mark_none) << i;
            EXPECT_EQ(g.nodeCode(i), vertex ? 64 : 0) << i;
        }
    }
    EXPECT_NE(node_at(g, 2.0, 0.0, 105.0), 0);
    EXPECT_EQ(node_at(g, 0.0, 0.0, 105.0), 0);
}

TEST(MidNodeCodes, TetrahedronEdgesBetweenTwoCodedCornersTakeTheCodeLessSixtyFour)
{
    Grid3D g = swept_grid(one_triangle_grid(), 1, 0.0, 1.0, sweep_tetrahedra);
    g.nodeCode(1) = 70;
    g.nodeCode(3) = 70;
    MID_NODE_CODES(g, 70);
    // Edge 1-3 of tetrahedron 1 is its local edge 1-2, mid-side node 5.
    EXPECT_EQ(g.nodeCode(g.node(5, 1)), 6);
    EXPECT_EQ(g.nodeCode(g.node(6, 1)), 1);  // edge 3-2: the sweep's end-plane code
}

}  // namespace
