/*
 * Checks a finished extrusion store in two ways: against the prepared mesh its velocities were
 * solved on, and against the store a repeated calculate call writes. The first check compares two
 * meshes in memory, node by node. The second works through files in the current directory: it
 * copies the finished store over "bar", runs the host on it, then reads back the new log and both
 * stores. Node numbers pair the meshes throughout, so equal node counts are asserted before any
 * loop over the nodes. Each check prints its figures before testing them, so a failing run still
 * shows them.
 */
#include "extrusion_store.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace driver_testing {

namespace {

using kalvix::model::Mesh3D;
using kalvix::model::Point3;

double distance(const Point3& a, const Point3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The radii about the axis of the stored nodes of one wall.
struct Wall {
    int nodes = 0;
    // Starting values that the first radius replaces in both; a wall without nodes prints as inf
    // .. 0.
    double smallest = HUGE_VAL, largest = 0.0;
    void add(double r)
    {
        ++nodes;
        smallest = std::min(smallest, r);
        largest = std::max(largest, r);
    }
};

// Counts occurrences that do not overlap. `part` must not be empty, since the search moves on by
// its length.
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The speed change (Krit_V) of the last pass in a solver log; 0 when the
// log gives none.
double last_speed_change(const std::string& log)
{
    const std::string label = "solve: Krit_V =";
    const auto at = log.rfind(label);
    // The search runs from the end because the log holds the label more than once when there are
    // several passes; strtod skips the blanks after it and stops at the first character that is
    // not part of the number.
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + label.size(), nullptr);
}

}  // namespace

void expect_the_prepared_mesh(const Mesh3D& prepared, const Mesh3D& finished, double cx, double cy, double billet,
                              double profile, double die_plane)
{
    ASSERT_EQ(finished.grid.nodeCount, prepared.grid.nodeCount);
    ASSERT_EQ(finished.grid.elemCount, prepared.grid.elemCount);
    Wall container, profile_wall;
    double largest_move = 0.0;
    std::int32_t moved = 0;
    for (std::int32_t i = 1; i <= prepared.grid.nodeCount; ++i) {
        const Point3& p = prepared.grid.coord(i);
        const Point3& q = finished.grid.coord(i);
        const double r = std::hypot(p.x - cx, p.y - cy), stored_r = std::hypot(q.x - cx, q.y - cy);
        // The prepared radius decides the wall and the stored radius is recorded, so a displaced
        // node widens its wall's range instead of dropping out: prepared at 10 and stored at 9.98,
        // it still counts as container, with smallest 9.98. Profile nodes on the die plane itself
        // are left out.
        if (std::fabs(r - billet) < 1e-3)
            container.add(stored_r);
        else if (std::fabs(r - profile) < 1e-3 && p.z < die_plane - 1e-6)
            profile_wall.add(stored_r);
        if (distance(p, q) > largest_move) {
            largest_move = distance(p, q);
            moved = i;
        }
    }
    std::printf("  stored mesh: container wall %d nodes at r %.6f .. %.6f, profile wall %d nodes at r %.6f .. "
                "%.6f; largest move from the prepared mesh %.3g (node %d)\n",
                container.nodes, container.smallest, container.largest, profile_wall.nodes, profile_wall.smallest,
                profile_wall.largest, largest_move, moved);
    // Without nodes on a wall its printed radii would mean nothing, for instance after a wrong
    // radius or centre was passed.
    EXPECT_GT(container.nodes, 0);
    EXPECT_GT(profile_wall.nodes, 0);
    EXPECT_LE(largest_move, 1e-6) << "node " << moved;
}

void expect_a_second_call_to_repeat_the_first(const std::string& finished, const std::string& options,
                                              const std::string& first_log, double profile_speed)
{
    const std::size_t first_passes = count_of(first_log, "solve: iter =");
    // Two logs without any pass would otherwise agree at 0 passes and a speed change of 0.
    ASSERT_GT(first_passes, 0u) << "no pass in the first call's solver log";
    std::filesystem::copy_file(finished, "bar", std::filesystem::copy_options::overwrite_existing);
    const HostRun again = run_host(1000, options);
    EXPECT_EQ(again.status, 0) << testing_support::read_bytes("host.err");
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.state, 1000);
    EXPECT_EQ(count_of(again.output, "error in sub END_PROF"), 0u) << again.output;
    // The host has overwritten this log by now, so the caller must have read `first_log` before
    // this function runs.
    const std::string log = testing_support::read_bytes("Corvel.log");
    const std::size_t passes = count_of(log, "solve: iter =");
    EXPECT_EQ(passes, first_passes);
    EXPECT_EQ(last_speed_change(log), last_speed_change(first_log));

    const auto first = restore(finished);
    const auto second = restore("bar");
    ASSERT_EQ(second->task.level, 1000);
    ASSERT_EQ(second->mesh.grid.nodeCount, first->mesh.grid.nodeCount);
    // Every node value of the two stores, field by field, bit for bit.
    using Result = kalvix::model::NodeResult;
    // Only the fields listed here are compared; a new field of the node results must be added to
    // be covered.
    static constexpr float Result::*fields[] = {&Result::vx,          &Result::vy,         &Result::vz,
                                               &Result::meanStress,  &Result::temperature, &Result::effStrain,
                                               &Result::rateDivisor, &Result::flowStress};
    std::int32_t moved = 0, differing = 0, worst = 0;
    double dv = 0.0;
    for (std::int32_t i = 1; i <= first->mesh.grid.nodeCount; ++i) {
        const Point3& p = first->mesh.grid.coord(i);
        const Point3& q = second->mesh.grid.coord(i);
        if (p.x != q.x || p.y != q.y || p.z != q.z)
            ++moved;
        const Result& a = first->mesh.result(i);
        const Result& b = second->mesh.result(i);
        // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, which == would not. The
        // count is of values, not nodes: a node whose three velocities changed adds 3.
        for (const auto field : fields)
            if (std::memcmp(&(a.*field), &(b.*field), sizeof(float)) != 0)
                ++differing;
        const double change = std::hypot(double(a.vx) - b.vx, double(a.vy) - b.vy, double(a.vz) - b.vz);
        // A NaN change never passes this test, so the largest change can read 0 while `differing`
        // is not.
        if (change > dv) {
            dv = change;
            worst = i;
        }
    }
    std::printf("  second calculate call: %zu passes (first call %zu), last speed change %.2e (first call "
                "%.2e); %d nodes moved, %d node values differ; largest change of the velocity %.3g (%.2g of the "
                "profile speed, node %d); offset %g -> %g, twist %g -> %g\n",
                passes, first_passes, last_speed_change(log), last_speed_change(first_log), moved, differing, dv,
                dv / profile_speed, worst, first->task.profile_result(1), second->task.profile_result(1),
                first->task.profile_result(2), second->task.profile_result(2));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(differing, 0) << "largest velocity change at node " << worst;
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(second->task.profile_result(k), first->task.profile_result(k)) << "integral result " << k;
    EXPECT_EQ(second->task.temp_max, first->task.temp_max);
    EXPECT_EQ(second->task.temp_min, first->task.temp_min);
}

}  // namespace driver_testing
