// The sweep of a section grid: numbering and connectivity of both modes, the
// counts, the end-plane codes and marks, and the axial grading.
#include "kalvix/model/sweep.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace kalvix::model;
using testing_support::one_triangle_grid;
using testing_support::two_triangle_grid;
using testing_support::rectangle_grid;

LayerGrid layer(const kalvix::contour::Grid2D& section, std::int32_t layers, double z0 = 100.0, double z1 = 110.0)
{
    LayerGrid lg = layer_grid_of(section);
    lg.layers = layers;
    lg.z0 = z0;
    lg.z1 = z1;
    return lg;
}

// elemCount, nodeCount, cornerCount, elemNodes, elemCorners.
std::array<std::int32_t, 5> counts(const Grid3D& g)
{
    return {g.elemCount, g.nodeCount, g.cornerCount, g.elemNodes, g.elemCorners};
}

std::vector<std::int32_t> element_nodes(const Grid3D& g, std::int32_t e)
{
    return testing_support::element_columns(g)[static_cast<std::size_t>(e - 1)];
}

TEST(Sweep, OneTriangleMakesOneWedgeOfFifteenNodesInTheSweepNumbering)
{
    Grid3D g;
    SWEEP_GR3D(layer(one_triangle_grid(), 1), g, sweep_wedges);
    EXPECT_EQ(counts(g), (std::array<std::int32_t, 5>{1, 15, 6, 15, 6}));
    EXPECT_EQ(g.elemShape(1), -1);
    // Vertices 1-3 at z0 and 4-6 at z1, side nodes of level 1 (7-9), middle
    // nodes (10-12), side nodes of level 2 (13-15).
    EXPECT_EQ(element_nodes(g, 1), (std::vector<std::int32_t>{2, 1, 3, 5, 4, 6, 9, 8, 7, 11, 10, 12, 15, 14, 13}));
    const double z[15] = {100, 100, 100, 110, 110, 110, 100, 100, 100, 105, 105, 105, 110, 110, 110};
    for (std::int32_t i = 1; i <= 15; ++i)
        EXPECT_DOUBLE_EQ(g.coord(i).z, z[i - 1]) << i;
    // Middle node 10 stands above corner 1, side node 7 on 2D node 4.
    EXPECT_EQ(g.coord(10).x, g.coord(1).x);
    EXPECT_EQ(g.coord(10).y, g.coord(1).y);
    EXPECT_EQ(g.coord(7).x, 0.0);
    EXPECT_EQ(g.coord(7).y, 1.0);
    EXPECT_EQ(grid3d_fault(g), "");
}

TEST(Sweep, OneTriangleMakesThreeTetrahedraOfEighteenNodesInModeOne)
{
    Grid3D g;
    SWEEP_GR3D(layer(one_triangle_grid(), 1), g, sweep_tetrahedra);
    EXPECT_EQ(counts(g), (std::array<std::int32_t, 5>{3, 18, 6, 10, 4}));
    // 6 vertices, side nodes 7-9 of level 1, a middle node above every 2D
    // node (10-15), side nodes 16-18 of level 2.
    EXPECT_EQ(element_nodes(g, 1), (std::vector<std::int32_t>{1, 3, 2, 4, 7, 9, 8, 10, 13, 14}));
    EXPECT_EQ(element_nodes(g, 2), (std::vector<std::int32_t>{5, 4, 3, 6, 17, 13, 15, 18, 16, 12}));
    EXPECT_EQ(element_nodes(g, 3), (std::vector<std::int32_t>{2, 4, 3, 5, 14, 13, 9, 11, 17, 15}));
    for (std::int32_t e = 1; e <= 3; ++e)
        EXPECT_FALSE(g.is_wedge(e));
    for (std::int32_t i = 10; i <= 15; ++i)
        EXPECT_DOUBLE_EQ(g.coord(i).z, 105.0) << i;
    // Every mid-side node of a tetrahedron lies in the middle of its edge.
    for (std::int32_t e = 1; e <= 3; ++e)
        for (const TetEdge& edge : tet_edges) {
            const Point3& a = g.coord(g.node(edge.a, e));
            const Point3& b = g.coord(g.node(edge.b, e));
            const Point3& m = g.coord(g.node(edge.mid, e));
            EXPECT_DOUBLE_EQ(m.x, (a.x + b.x) / 2) << e << " " << edge.mid;
            EXPECT_DOUBLE_EQ(m.y, (a.y + b.y) / 2) << e << " " << edge.mid;
            EXPECT_DOUBLE_EQ(m.z, (a.z + b.z) / 2) << e << " " << edge.mid;
        }
    EXPECT_EQ(grid3d_fault(g), "");
}

TEST(Sweep, CountsFollowTheLayerAndTriangleCounts)
{
    struct Case {
        std::int32_t layers, nx, ny;
    };
    for (const Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 3, 2}, Case{5, 4, 4}}) {
        const auto section = rectangle_grid(c.nx, c.ny, 4.0, 3.0);
        const std::int32_t ne2 = section.element_count;
        const std::int32_t nn2 = section.node_count;
        const std::int32_t nv2 = section.vertex_count;
        const std::int32_t L = c.layers;
        Grid3D w;
        SWEEP_GR3D(layer(section, L), w, sweep_wedges);
        EXPECT_EQ(w.elemCount, L * ne2);
        EXPECT_EQ(w.nodeCount, (L + 1) * nn2 + L * nv2);
        EXPECT_EQ(w.cornerCount, (L + 1) * nv2);
        EXPECT_EQ(grid3d_fault(w), "");
        EXPECT_EQ(testing_support::euler_characteristic(w), 1);
        EXPECT_TRUE(testing_support::surface_closes(w));
        for (std::int32_t i = 1; i <= w.nodeCount; ++i)
            ASSERT_EQ(w.nodeCode(i) >= 64, i <= w.cornerCount) << i;
        Grid3D t;
        SWEEP_GR3D(layer(section, L), t, sweep_tetrahedra);
        EXPECT_EQ(t.elemCount, 3 * L * ne2);
        EXPECT_EQ(t.nodeCount, (2 * L + 1) * nn2);
        EXPECT_EQ(grid3d_fault(t), "");
    }
}

TEST(Sweep, EndPlaneNodesAreCodedAndMarked)
{
    // Corner kinds 64, 65, 73 (codes 0, 1, 9) and mid-side kinds 0, 1, 9.
    auto section = one_triangle_grid();
    const std::uint8_t kinds[6] = {64, 65, 73, 0, 1, 9};
    for (std::int32_t i = 1; i <= 6; ++i)
        section.node_kind(i) = kinds[i - 1];
    Grid3D g;
    SWEEP_GR3D(layer(section, 2), g, sweep_wedges);
    struct Expect {
        std::int32_t node;
        std::int8_t code;
        std::int32_t mark;
    };
    // Levels at z 100, 105, 110; vertices 1-3, 4-6, 7-9; then side nodes of
    // level 1 (10-12), middles (13-15), level 2 (16-18), middles (19-21),
    // level 3 (22-24).
    for (const Expect x : {Expect{1, 65, 1}, Expect{2, 65, 2}, Expect{3, 74, 1},   // lower plane
                           Expect{4, 64, 0}, Expect{5, 65, 0}, Expect{6, 73, 0},   // inner level
                           Expect{7, 65, 1}, Expect{8, 65, 2}, Expect{9, 74, 1},   // upper plane
                           Expect{10, 1, 1}, Expect{11, 1, 2}, Expect{12, 10, 1},  // side nodes, lower plane
                           Expect{13, 0, 0}, Expect{14, 1, 0}, Expect{15, 9, 0},   // middles of layer 1
                           Expect{16, 0, 0}, Expect{17, 1, 0}, Expect{18, 9, 0},   // side nodes, inner level
                           Expect{22, 1, 1}, Expect{23, 1, 2}, Expect{24, 10, 1}}) {
        EXPECT_EQ(g.nodeCode(x.node), x.code) << "node " << x.node;
        EXPECT_EQ(g.surfIndex(x.node), x.mark) << "node " << x.node;
    }
}

TEST(Grade, ZeroFactorLeavesAnEvenSweepAlone)
{
    Grid3D g;
    SWEEP_GR3D(layer(rectangle_grid(2, 2, 4.0, 4.0), 4, 100.0, 110.0), g, sweep_wedges);
    const Grid3D before = g;
    GRADE_GR3D(g, 0.0);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        EXPECT_NEAR(g.coord(i).z, before.coord(i).z, 1e-12) << i;
        EXPECT_EQ(g.coord(i).x, before.coord(i).x);
    }
}

TEST(Grade, PositiveFactorThinsTheLayersTowardsTheTopAndKeepsTheEnds)
{
    for (const double factor : {0.6, -0.47}) {
        Grid3D g;
        SWEEP_GR3D(layer(one_triangle_grid(), 5, 100.0, 110.0), g, sweep_wedges);
        GRADE_GR3D(g, factor);
        // Corner 1 of the triangle is vertex 1 + 3 (k - 1) at level k.
        std::vector<double> z;
        for (std::int32_t k = 1; k <= 6; ++k)
            z.push_back(g.coord(1 + 3 * (k - 1)).z);
        EXPECT_DOUBLE_EQ(z.front(), 100.0);
        EXPECT_DOUBLE_EQ(z.back(), 110.0);
        for (std::size_t k = 1; k + 1 < z.size(); ++k) {
            const double lower = z[k] - z[k - 1];
            const double upper = z[k + 1] - z[k];
            if (factor > 0)
                EXPECT_GT(lower, upper) << k;
            else
                EXPECT_LT(lower, upper) << k;
        }
        // The middle of the range moves to (zmax - zmin) g / 2 + 105; the
        // middle nodes of the vertical edges stay halfway.
        for (std::int32_t e = 1; e <= g.elemCount; ++e)
            for (std::int32_t r = 1; r <= 3; ++r)
                EXPECT_DOUBLE_EQ(g.coord(g.node(9 + r, e)).z,
                                 (g.coord(g.node(r, e)).z + g.coord(g.node(r + 3, e)).z) / 2);
    }
}

// The sweep numbers nodes by their place in the section grid (corners
// first) and counts them by their kinds: a grid whose kinds, places or
// triangle rows disagree is named, never swept past its arrays.
TEST(Sweep, ASectionGridThatDoesNotHoldTogetherIsNamed)
{
    const LayerGrid sound = layer(two_triangle_grid(), 2);
    EXPECT_EQ(layer_grid_fault(sound), "");
    struct Case {
        const char* what;
        void (*spoil)(LayerGrid&);
        const char* fault;
    } cases[] = {
        {"a side node with the corner kind",
         [](LayerGrid& g) { g.nodeKind(g.cornerCount + 1) = 65; },
         "node 5 (kind 65) carries the corner kind but is not one of the 4 corner nodes"},
        {"a corner without it",
         [](LayerGrid& g) { g.nodeKind(2) = 1; },
         "node 2 (kind 1) is one of the 4 corner nodes but does not carry the corner kind"},
        {"a side row naming a corner",
         [](LayerGrid& g) { g.conn(5, 2) = 3; },
         "triangle 2: side node 5 is node 3 (nodes 1 to 4 are the corners, up to 9 the side nodes)"},
        {"a corner row past the nodes",
         [](LayerGrid& g) { g.conn(1, 1) = 10; },
         "triangle 1: corner 1 is node 10"},
        {"a corner count past the node count",
         [](LayerGrid& g) { g.cornerCount = 10; },
         "counts: 2 triangles, 9 nodes, 10 corners"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerGrid g = sound;
        c.spoil(g);
        EXPECT_EQ(layer_grid_fault(g).rfind(c.fault, 0), 0u) << layer_grid_fault(g);
    }
}

TEST(SweepDeathTest, ModeLayersAndZExtentAreChecked)
{
    Grid3D g;
    EXPECT_EXIT(SWEEP_GR3D(layer(one_triangle_grid(), 1), g, 3), testing::ExitedWithCode(1),
                "SWEEP_GR3D: sweep mode 3 is neither 1 nor 2");
    EXPECT_EXIT(SWEEP_GR3D(layer(one_triangle_grid(), 0), g, sweep_wedges), testing::ExitedWithCode(1),
                "SWEEP_GR3D: layer count 0 is below 1");
    LayerGrid extra_corner = layer(one_triangle_grid(), 1);
    extra_corner.nodeKind(4) = 65;
    EXPECT_EXIT(SWEEP_GR3D(extra_corner, g, sweep_wedges), testing::ExitedWithCode(1),
                "SWEEP_GR3D: the section grid does not hold together: node 4 \\(kind 65\\) carries the corner kind");
    SWEEP_GR3D(layer(one_triangle_grid(), 1, 100.0, 100.0), g, sweep_wedges);
    EXPECT_EXIT(GRADE_GR3D(g, 0.5), testing::ExitedWithCode(1), "GRADE_GR3D: the grid has no z extent \\(z from 100");
}

}  // namespace
