// NORM_EXP and NOD_2D, the section grid services of the host.
#include "kalvix/exports.hpp"

#include "grid_fixtures.hpp"

#include "kalvix/contour/contour_fixtures.hpp"
#include "kalvix/contour/mesher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kalvix::contour::Grid2D;
using kalvix::contour::Point2;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using kalvix::model::Point3;

using grid_fixtures::grid2d_of;

TEST(NormExp, ValuesScaledToZeroOneIn32Bits)
{
    // Each value v becomes (v - min) / (max - min): 4 among 2, 4, 6 gives (4 - 2) / (6 - 2) = 0.5.
    // The expected third is the 32-bit quotient widened again; 1.0 / 3.0 in 64 bits would differ
    // and fail the exact comparison.
    const struct {
        const char* what;
        std::vector<double> in, out;
    } cases[] = {
        {"2, 4, 6", {2.0, 4.0, 6.0}, {0.0, 0.5, 1.0}},
        {"results rounded to 32 bits", {0.0, 1.0, 3.0}, {0.0, static_cast<double>(1.0f / 3.0f), 1.0}},
        {"equal values give 0, not 0/0", {5.0, 5.0}, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grid2D grid = grid2d_of(std::vector<Point2>(c.in.size()), c.in);
        EXPECT_EQ(kalvix::elements::NORM_EXP(grid), 0);
        for (std::int32_t n = 1; n <= grid.node_count; ++n)
            EXPECT_EQ(grid.value(n), c.out[static_cast<std::size_t>(n - 1)]) << n;
    }
}

Grid2D mesh_of_circle()
{
    // Nothing is cached: each call meshes the circle anew. The identity maps expected below
    // therefore also need GEN_GR2D to number equal input the same way each time.
    kalvix::contour::Contour2D contour = contour_fixtures::make_contour(contour_fixtures::circle64());
    Grid2D grid;
    std::int32_t n1 = 16, n2 = 16;
    kalvix::contour::GEN_GR2D(grid, contour, n1, n2);
    return grid;
}

TEST(Nod2D, GridsOfOneContourMapEveryNodeToItself)
{
    ExtrusionTask task;
    task.sections.assign(3);
    for (int s = 1; s <= 3; ++s)
        task.sections(s) = mesh_of_circle();
    const std::int32_t n = task.sections(1).node_count;
    // Keeps the loops below from passing on an empty or tiny mesh.
    ASSERT_GT(n, 50);

    Mesh3D mesh;  // no model nodes: the plane maps stay 0
    for (const std::int16_t zone_count : {std::int16_t{2}, std::int16_t{3}}) {
        SCOPED_TRACE(zone_count);
        task.zone_count = zone_count;
        // No node has the number -5, so an entry still holding it was not written. The reset on
        // each pass keeps the results of zone count 2 from passing for those of 3. Map 1 is sized
        // here and, with no model nodes to match, comes back unchanged.
        for (int m = 1; m <= 4; ++m)
            task.section_node_map(m).assign(n, -5);
        EXPECT_EQ(kalvix::elements::NOD_2D(mesh, task), 0);
        for (std::int32_t i = 1; i <= n; ++i) {
            ASSERT_EQ(task.section_node_map(3)(i), i);
            ASSERT_EQ(task.section_node_map(4)(i), zone_count == 3 ? i : -5);  // kind 2 leaves map 3 alone
            ASSERT_EQ(task.section_node_map(1)(i), -5);
        }
    }
}

TEST(Nod2D, LastMatchWinsAndUnmatchedNodesKeepTheirEntries)
{
    ExtrusionTask task;
    task.zone_count = 2;
    task.sections.assign(2);
    task.sections(1) = grid2d_of({{1.0, 1.0}, {2.0, 2.0}, {8.0, 8.0}});
    // Two nodes within 0.05 of node 1, one at 0.05 exactly of node 2.
    task.sections(2) = grid2d_of({{1.03, 1.0}, {1.0, 1.04}, {1.5, 1.0}, {2.0, 2.05}, {1.0, 1.0501}});
    task.zone_plane(1) = 130.0;
    task.host_len16 = 2.0;
    task.host_len14 = 3.0;
    task.tool_length(1) = 5.0;  // zA = 130 - 2 - 3 - 5 = 120
    task.zone_base = 100.0;     // zB = 100 - 3 - 2 = 95
    // Filled beforehand, so its unmatched entries must stay 7; maps 1 and 3 start empty and show 0
    // there instead.
    task.section_node_map(2).assign(3, 7);

    Mesh3D mesh;
    // Nodes 1 and 3 lie on plane zA within the tolerance, node 2 on zB. Node 5 is 0.06 off zA and
    // node 4 is 0.2 off zB, so neither may count. Node 6 has the x and y of section node 3 but
    // lies on neither plane.
    const std::vector<Point3> nodes{
        {2.0, 2.0, 120.0}, {1.0, 1.0, 95.0}, {1.0, 1.0, 120.04}, {2.0, 2.0, 95.2}, {1.0, 1.0, 120.06}, {8.0, 8.0, 60.0},
    };
    mesh.grid = grid_fixtures::grid3d_of(nodes);

    kalvix::elements::NOD_2D(mesh, task);
    const auto& map_a = task.section_node_map(1);
    const auto& map_b = task.section_node_map(2);
    const auto& map_2 = task.section_node_map(3);
    ASSERT_EQ(map_2.size(), 3);  // grown to the nodes of grid 1
    EXPECT_EQ(map_2(1), 2);
    EXPECT_EQ(map_2(2), 4);
    EXPECT_EQ(map_2(3), 0);
    EXPECT_EQ(map_a(1), 3);
    EXPECT_EQ(map_a(2), 1);
    EXPECT_EQ(map_a(3), 0);
    EXPECT_EQ(map_b(1), 2);
    EXPECT_EQ(map_b(2), 7);
    EXPECT_EQ(map_b(3), 7);
    EXPECT_TRUE(task.section_node_map(4).empty());
}

TEST(Nod2D, MissingSectionGridStops)
{
    ExtrusionTask task;
    task.zone_count = 3;
    // One grid fewer than zone count 3 asks for; the exit happens in the child process of the
    // death test.
    task.sections.assign(2);
    Mesh3D mesh;
    EXPECT_EXIT(kalvix::elements::NOD_2D(mesh, task), testing::ExitedWithCode(1),
                testing::HasSubstr("NOD_2D: the task holds no section grid 3"));
}

}  // namespace
