// Zone positions of the extrusion model and the box routines.
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/exports.hpp"

#include "grid_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::ViewBox;

// Checks how zone and tool positions are derived from the lengths in a task, and how plot boxes
// are fitted around 2D and 3D grids. DATA_INPUT_CALC writes its results back into the task, where
// the planes build on each other from the zone base upwards. The box routines return their limits
// through reference arguments or a ViewBox, and the expected values show both the squaring of the
// sides and the margins.
TEST(ProcessGeometry, ZonePlanesAndToolPlanes)
{
    const struct {
        const char* what;
        std::int32_t process_type;
        double extent, top, middle;
        // The full profile length is 3 x extent, cut to the top zone length but not below half the
        // full length: extent 10 and top 15 give 15, and top 5 still gives 15. Types 3, 4 and 6
        // stack the middle zone before the top one; the others shown ignore the middle length.
        double profile, plane1, plane2, plane3;
    } cases[] = {
        {"two zones", 5, 10.0, 100.0, 20.0, 30.0, 130.0, 230.0, 0.0},
        {"profile length capped by the top zone", 1, 60.0, 100.0, 0.0, 100.0, 200.0, 300.0, 0.0},
        {"capped down to half its full length", 2, 10.0, 15.0, 0.0, 15.0, 115.0, 130.0, 0.0},
        {"no shorter than half its full length", 2, 10.0, 5.0, 0.0, 15.0, 115.0, 120.0, 0.0},
        {"a short top zone of three", 3, 10.0, 0.06, 20.0, 15.0, 115.0, 135.0, 135.06},
        {"three zones, type 3", 3, 10.0, 100.0, 20.0, 30.0, 130.0, 150.0, 250.0},
        {"three zones, type 4", 4, 10.0, 100.0, 20.0, 30.0, 130.0, 150.0, 250.0},
        {"three zones, type 6", 6, 10.0, 100.0, 20.0, 30.0, 130.0, 150.0, 250.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtrusionTask task;
        task.process_type = c.process_type;
        task.section_extent = c.extent;
        task.top_zone_length = c.top;
        task.middle_zone_length = c.middle;
        // A leftover value in plane 3 proves that the call writes it in both cases, to 0 when
        // there are only two zones.
        task.zone_plane(3) = 77.0;
        EXPECT_EQ(kalvix::elements::DATA_INPUT_CALC(task), 0);
        EXPECT_EQ(task.profile_length, c.profile);
        EXPECT_EQ(task.zone_base, 100.0);
        EXPECT_EQ(task.zone_plane(1), c.plane1);
        EXPECT_EQ(task.zone_plane(2), c.plane2);
        EXPECT_EQ(task.zone_plane(3), c.plane3);
    }

    // A tool length counts above the single-precision 0.01.
    ExtrusionTask task;
    task.process_type = 5;
    task.section_extent = 10.0;
    task.top_zone_length = 100.0;
    // The 9.0 filled in beforehand shows that a tool length too small to count sets its plane to 0
    // instead of leaving the old value.
    task.tool_plane.fill(9.0);
    task.tool_length(1) = 0.0099;
    task.tool_length(2) = 0.01;  // just above 0.009999999776482582
    task.tool_length(3) = 25.0;
    task.tool_length(4) = 0.0;
    kalvix::elements::DATA_INPUT_CALC(task);
    EXPECT_EQ(task.tool_plane(1), 0.0);
    EXPECT_EQ(task.tool_plane(2), 130.0 - 0.01);
    // Tool planes are measured down from zone plane 1, here 100 + 30 = 130, so a length of 25
    // gives 105.
    EXPECT_EQ(task.tool_plane(3), 105.0);
    EXPECT_EQ(task.tool_plane(4), 0.0);
}

TEST(ProcessGeometry, CorrectMaxMinMakesTheBoxSquareFromTheLowerCorner)
{
    double xmax = 4.0, xmin = 0.0, ymax = 2.0, ymin = 0.0;
    EXPECT_EQ(kalvix::elements::CORRECT_MAX_MIN(xmax, xmin, ymax, ymin), 0);
    EXPECT_EQ(xmin, 0.0);
    EXPECT_EQ(xmax, 4.0);
    EXPECT_EQ(ymin, 0.0);
    EXPECT_EQ(ymax, 4.0);

    // Equal sides of 2 stay as they are.
    xmax = 3.0, xmin = 1.0, ymax = 7.0, ymin = 5.0;
    kalvix::elements::CORRECT_MAX_MIN(xmax, xmin, ymax, ymin);
    EXPECT_EQ(xmax, 3.0);
    EXPECT_EQ(ymax, 7.0);

    // Here y is the longer side, -1 - (-6) = 5, so xmax moves to 0 + 5 and the y limits stay.
    xmax = 1.0, xmin = 0.0, ymax = -1.0, ymin = -6.0;
    kalvix::elements::CORRECT_MAX_MIN(xmax, xmin, ymax, ymin);
    EXPECT_EQ(xmax, 5.0);
    EXPECT_EQ(ymax, -1.0);
}

using grid_fixtures::grid2d_of;
using grid_fixtures::grid3d_of;

TEST(ProcessGeometry, MaxMinXyWidensByATenthOfTheMeanExtentAndSquares)
{
    double xmax = 0, xmin = 0, ymax = 0, ymin = 0;
    // One node has zero extent both ways, so the margin is 0 and the box collapses to that point.
    EXPECT_EQ(kalvix::elements::MAX_MIN_XY(grid2d_of({{1.0, 1.0}}), xmax, xmin, ymax, ymin), 0);
    EXPECT_EQ(xmax, 1.0);
    EXPECT_EQ(xmin, 1.0);
    EXPECT_EQ(ymax, 1.0);
    EXPECT_EQ(ymin, 1.0);

    // x 0..4, y 0..2: mean extent 3, margin 0.1 x 3 with the single-precision
    // 0.1; then y takes the x extent.
    kalvix::elements::MAX_MIN_XY(grid2d_of({{0.0, 2.0}, {4.0, 0.0}, {2.0, 1.0}}), xmax, xmin, ymax, ymin);
    const double margin = static_cast<double>(0.1f) * 3.0;
    EXPECT_EQ(xmin, -margin);
    // The upper limit is rebuilt as lower limit plus side length. The expected value repeats that
    // order of operations because EXPECT_EQ compares doubles exactly and rounding depends on it.
    EXPECT_EQ(xmax, -margin + ((4.0 + margin) - (-margin)));
    EXPECT_EQ(ymin, -margin);
    EXPECT_EQ(ymax, -margin + ((4.0 + margin) - (-margin)));
}

TEST(ProcessGeometry, MaxMinXyzBoxOfTheRotatedGrid)
{
    const kalvix::model::Grid3D grid = grid3d_of({{0.0, 0.0, 0.0}, {2.0, 1.0, 5.0}});
    ViewBox box;
    // These presets tell apart the fields the call leaves alone, spare1, from those it sets to 0,
    // tail1 and tail2.
    box.spare1 = 11.0;
    box.tail1 = box.tail2 = 9.0;
    EXPECT_EQ(kalvix::elements::MAX_MIN_XYZ(box, grid), 0);
    // w 0..2, v 0..1 made 0..2, s = 4.
    EXPECT_DOUBLE_EQ(box.w_min, -2.0 / 3.0);
    // The margins are uneven: s / 6 below w and above v, s / 4 above w and below v. With s = 4,
    // w_max is 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(box.w_max, 3.0);
    EXPECT_DOUBLE_EQ(box.v_min, -1.0);
    EXPECT_DOUBLE_EQ(box.v_max, 2.0 + 2.0 / 3.0);
    // The u range takes no margin; at the initial angles it is the z range of the grid.
    EXPECT_EQ(box.u_min, 0.0);
    EXPECT_EQ(box.u_max, 5.0);
    EXPECT_EQ(box.spare1, 11.0);
    EXPECT_EQ(box.tail1, 0.0);
    EXPECT_EQ(box.tail2, 0.0);

    // beta = 90 degrees: u = -x, w = z; alpha = 90 degrees: v = -u = x.
    // w 0..5, v 0..2 made 0..5, s = 10.
    box.alpha = box.beta = std::numbers::pi / 2.0;
    kalvix::elements::MAX_MIN_XYZ(box, grid);
    // The cosine of the double nearest pi / 2 is not exactly 0, so the rotated limits need a small
    // tolerance.
    EXPECT_NEAR(box.u_min, -2.0, 1e-12);
    EXPECT_NEAR(box.u_max, 0.0, 1e-12);
    EXPECT_NEAR(box.w_min, -10.0 / 6.0, 1e-12);
    EXPECT_NEAR(box.w_max, 5.0 + 2.5, 1e-12);
    EXPECT_NEAR(box.v_min, -2.5, 1e-12);
    EXPECT_NEAR(box.v_max, 5.0 + 10.0 / 6.0, 1e-12);
}

}  // namespace
