// Contour files that a host passes to the prepare call, as a CAD program
// writes them: a star whose curved segments cross, circles of hundreds of
// points, points 0.01 mm apart.  The plain C host makes every call in one
// process, each followed by a good call: each prepares (a store that loads
// back, of the sections' true areas, without coincident nodes or flat
// wedges) or is refused with a message; the process lives on, and the good
// call after it prepares.  The prepare calls are small (level 4 models from
// a billet zone of 5 mm, two layers: 2120 to 6266 wedges, where the contours
// are what the calls try); the test carries no whole_model label, so that the
// sanitized suite runs them.
#include "kalvix/exports.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/grid3d_checks.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::contour::Point2;
using testing_support::ScratchDir;
using driver_testing::restore;
using driver_testing::round_bar_contours;

constexpr double pi = std::numbers::pi;

// The usual ring r 7.5 and container r 10 about (50, 50), 48 points each.
const std::string rings = "contour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n";

// A star of 8 tips: 16 points alternating r 6 and r 2 about (50, 50).  Each
// segment runs from a tip through a notch to the next tip, and the curves of
// two neighbouring segments cross near every tip.
std::string star_contours()
{
    std::string text = "contour WPIECE\n";
    for (int k = 0; k < 16; ++k) {
        const double r = k % 2 == 0 ? 6.0 : 2.0, t = k * pi / 8.0;
        text += "point " + std::to_string(50.0 + r * std::cos(t)) + " " + std::to_string(50.0 + r * std::sin(t)) + "\n";
    }
    return text + rings;
}

// A square of side 2 about (50, 50) whose 800 points lie 0.01 mm apart.
void write_fine_square(const std::string& file)
{
    testing_support::CrsFile crs;
    std::vector<Point2> square;
    const Point2 corners[] = {{49, 49}, {51, 49}, {51, 51}, {49, 51}, {49, 49}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 200; ++k)
            square.push_back({corners[side].x + k * (corners[side + 1].x - corners[side].x) / 200.0,
                              corners[side].y + k * (corners[side + 1].y - corners[side].y) / 200.0});
    crs.contours.push_back({"WPIECE", square, {}, {}});
    crs.contours.push_back({"TOOL1", testing_support::crs_circle(50, 50, 7.5, 48), {}, {}});
    crs.contours.push_back({"TOOL2", testing_support::crs_circle(50, 50, 10, 48), {}, {}});
    std::ofstream(file, std::ios::binary) << testing_support::contour_file_bytes(crs);
}

TEST(HostContours, EachPreparesOrIsRefusedAndTheHostGoesOnToAGoodCall)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    testing_support::write_contour_file("star.crs", star_contours());
    testing_support::write_contour_file("round700.crs", "contour WPIECE\ncircle 50 50 5 700\n" + rings);
    testing_support::write_contour_file("three1000.crs", "contour WPIECE\ncircle 50 50 5 1000\ncontour TOOL1\n"
                                                         "circle 50 50 7.5 1000\ncontour TOOL2\ncircle 50 50 10 1000\n");
    write_fine_square("fine.crs");

    const struct {
        const char* task;
        const char* file;
        const char* refusal;  // empty: the call prepares
        double profile, billet;  // the section areas of a prepared task
    } rows[] = {
        {"star", "star.crs",
         "argument 26, contour file: star.crs: the workpiece (name \"WPIECE\") crosses itself: its segments from "
         "point 1 and from point 3 cross near",
         0.0, 0.0},
        {"round700", "round700.crs", "", 25.0 * pi, 100.0 * pi},
        {"three1000", "three1000.crs", "", 25.0 * pi, 100.0 * pi},
        {"fine", "fine.crs", "", 4.0, 100.0 * pi},
    };
    std::string calls;
    for (const auto& row : rows)
        calls += std::string("0 ") + row.task + " " + row.file + " top=5 -- 0 good bar.crs top=5 -- ";
    calls.resize(calls.size() - 4);
    const driver_testing::HostCalls run = driver_testing::run_host_calls(calls);

    EXPECT_EQ(run.status, 0) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.outcomes.size(), 2 * std::size(rows)) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.errors.size(), 2 * std::size(rows));
    const auto good = restore("good");
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].task);
        EXPECT_EQ(run.outcomes[2 * k + 1], std::make_pair(0, 100)) << "the good call after it: " << run.errors[2 * k + 1];
        if (*rows[k].refusal != '\0') {
            EXPECT_EQ(run.outcomes[2 * k], std::make_pair(1, 0));
            EXPECT_NE(run.errors[2 * k].find("RUNCPP refuses the call: " + std::string(rows[k].refusal)),
                      std::string::npos)
                << run.errors[2 * k];
            continue;
        }
        ASSERT_EQ(run.outcomes[2 * k], std::make_pair(0, 100)) << run.errors[2 * k];
        const auto prepared = restore(rows[k].task);
        ASSERT_EQ(prepared->task.level, 100);
        const kalvix::elements::ExtrusionTask& task = prepared->task;
        EXPECT_NEAR(task.section_area(1), rows[k].profile, 0.01 * rows[k].profile);
        EXPECT_NEAR(task.section_area(2), rows[k].billet, 0.01 * rows[k].billet);
        const kalvix::model::Grid3D& grid = prepared->mesh.grid;
        const double closest = testing_support::closest_node_distance(grid);
        EXPECT_GT(closest, 0.01);
        EXPECT_EQ(kalvix::model::grid3d_shape_fault(grid), "");
        std::printf("%s: %d wedges, %d nodes (the round bar %d, %d); closest nodes %.4f; sections %.3f, %.3f\n",
                    rows[k].task, grid.elemCount, grid.nodeCount, good->mesh.grid.elemCount,
                    good->mesh.grid.nodeCount, closest, task.section_area(1), task.section_area(2));
    }
}

}  // namespace
