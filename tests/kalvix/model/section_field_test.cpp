// The section field: the deck "sigma.fem" and the axial displacement of a
// model from the field on its last section grid.
#include "coded_nodes.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/model/section_field.hpp"
#include "support/golden.hpp"
#include "support/reference_elements.hpp"
#include "support/scratch_dir.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::elements::ExtrusionTask;
using model_tests::CodedNode;
using testing_support::lines_of;

TEST(SigmaDeck, CornerNodesAndTrianglesInTheirFixedFields)
{
    testing_support::ScratchDir dir;
    // Two triangles; a coordinate and a value too wide for their fields.
    kalvix::contour::Grid2D grid =
        testing_support::triangle_grid({{0.0, 0.0}, {123456.5, -3.25}, {1.5, 2.0}, {-20000.0, 0.125}},
                                       {{1, 2, 3}, {1, 3, 4}});
    const double values[] = {0.0, 0.5, 1.0, 123.25};
    for (std::int32_t k = 1; k <= 4; ++k)
        grid.value(k) = values[k - 1];
    grid.value(5) = 99.0;  // a mid-side node: not written
    SIGMA_DECK(grid, "sigma.fem");
    const std::string text = testing_support::read_bytes("sigma.fem");
    testing_support::expect_golden_bytes(text, "kalvix/model/sigma.fem");
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 2u + 4u + 2u);
    EXPECT_EQ(lines[0], " 2");
    EXPECT_EQ(lines[1], " 4");
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(lines[i].size(), 54u) << lines[i];
    for (std::size_t i = 6; i < 8; ++i)
        EXPECT_EQ(lines[i].size(), 27u) << lines[i];
    EXPECT_EQ(lines[3], " ********    -3.25 O  0.5000000  0.5000000   20.0 1 1 ");
    EXPECT_EQ(lines[5], " ********     0.12 O ********** **********   20.0 1 1 ");
    EXPECT_EQ(lines[7], "     1     3     4 1 0 1 M ");
}

// Two sections: the profile, a disc of radius 2, inside the billet, a disc
// of radius 4; the field grid is the billet's.
ExtrusionTask two_section_task()
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.zone_count = 2;
    task.section_count = 0;
    task.zone_plane(1) = 10.0;
    task.zone_plane(2) = 20.0;
    task.sigma_switch = 2.0;
    task.sections.assign(2);
    task.sections(1) = testing_support::ring_disc_grid({1.0, 2.0}, 8);
    task.sections(2) = testing_support::ring_disc_grid({1.0, 2.0, 3.0, 4.0}, 8);
    task.contours.assign(3);
    // Contour 3 on the billet's outer ring, and on one profile node as well.
    kalvix::contour::Contour2D c3 = testing_support::ring_contour(4.0, 8);
    c3.xy.vec().push_back({1.0, 0.0});
    c3.points += 1;
    task.contours(3) = c3;
    return task;
}

TEST(SigmaInit, TheFieldMovesTheNodesBelowTheUpperPlane)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = two_section_task();
    const double z2 = 20.0, t = static_cast<double>(0.001f);
    const std::vector<CodedNode> nodes = {
        {{0, 0, 5}, 65},            // over the profile, below the die: the full depth
        {{0, 0, 15}, 73},           // a surface node above the die: the full depth
        {{0, 0, 10}, 64},           // an inside node at the die plane: the full depth
        {{0, 0, 15}, 64},           // inside, half way to z2: half of it
        {{0, 0, z2 - t}, 64},       // at z2 - 0.001: almost nothing, but moved
        {{0, 0, z2 - 0.0005}, 65},  // above z2 - 0.001: stays
        {{4, 0, 5}, 65},            // over contour 3: the field is 0
        {{3, 0, 5}, 65},            // between: 0 < phi < 1
        {{0.5, 0.5, 5}, 65},        // over no node of the field grid
    };
    Mesh3D model = model_tests::marked_nodes(nodes, static_cast<std::int32_t>(nodes.size()));
    const auto& tables = testing_support::built_element_tables();
    SIGMA_INIT(model, task, tables.ET_TRI6_7, tables.FR_WEDGE15);
    const Grid3D& g = model.grid;
    EXPECT_NEAR(g.coord(1).z, 5.0 - 2.0, 1e-6);
    EXPECT_NEAR(g.coord(2).z, 15.0 - 2.0, 1e-6);
    EXPECT_NEAR(g.coord(3).z, 10.0 - 2.0, 1e-6);
    EXPECT_NEAR(g.coord(4).z, 15.0 - 1.0, 1e-6);
    EXPECT_LT(g.coord(5).z, z2 - t);
    EXPECT_NEAR(g.coord(5).z, z2 - t - 2.0 * t / 10.0, 1e-8);
    EXPECT_EQ(g.coord(6).z, z2 - 0.0005);
    EXPECT_NEAR(g.coord(7).z, 5.0, 1e-6);
    EXPECT_GT(g.coord(8).z, 3.0 + 1e-3);
    EXPECT_LT(g.coord(8).z, 5.0 - 1e-3);
    EXPECT_EQ(g.coord(9).z, 5.0);

    // The field grid afterwards: no kind 2 or 66, the kinds 1 and 65 of
    // contour 3 kept, every value 0, the connectivity positive.  The profile
    // node on contour 3 took the section's kind (now back to 64).
    const kalvix::contour::Grid2D& w = task.sections(2);
    for (std::int32_t k = 1; k <= w.node_count; ++k) {
        const int kind = w.node_kind(k);
        EXPECT_NE(kind, 2);
        EXPECT_NE(kind, 66);
        EXPECT_EQ(w.value(k), 0.0);
        const double r = std::hypot(w.xy(k).x, w.xy(k).y);
        if (k <= w.vertex_count && std::fabs(r - 4.0) < 1e-9) {
            EXPECT_EQ(kind, 65) << k;
        }
        if (std::fabs(w.xy(k).x - 1.0) < 1e-12 && std::fabs(w.xy(k).y) < 1e-12) {
            EXPECT_EQ(kind, 64) << k;
        }
    }
    for (std::int32_t n : w.connectivity.vec())
        EXPECT_GT(n, 0);

    // The deck: the field grid's corners and triangles.
    const std::vector<std::string> lines = lines_of(testing_support::read_bytes("sigma.fem"));
    ASSERT_EQ(lines.size(), 2u + static_cast<std::size_t>(w.vertex_count + w.element_count));
    EXPECT_EQ(lines[0], " " + std::to_string(w.element_count));
    EXPECT_EQ(lines[1], " " + std::to_string(w.vertex_count));
    // The centre lies on the profile: phi 1 (to the rounding of the solver)
    // written twice.
    EXPECT_THAT(lines[2], testing::MatchesRegex("     0\\.00     0\\.00 O  (1\\.0000000|0\\.9999999)  "
                                                "(1\\.0000000|0\\.9999999)   20\\.0 1 1 "));
}

TEST(SigmaInitDeath, AFieldGridTheTaskDoesNotHoldStops)
{
    ExtrusionTask task = two_section_task();
    task.zone_count = 3;
    Mesh3D model = model_tests::marked_nodes({{{0, 0, 0}, 64}}, 1);
    const auto& tables = testing_support::built_element_tables();
    EXPECT_EXIT(SIGMA_INIT(model, task, tables.ET_TRI6_7, tables.FR_WEDGE15), testing::ExitedWithCode(1),
                testing::StrEq("SIGMA_INIT: section grid 3 is missing, the task holds 2\n"));
}

}  // namespace
