// The host's friction factor reaches the extrusion calculation.
//
// The round bar of extrusion_e2e_test.cpp (billet radius 10 mm, profile radius
// 5 mm, centred at (50, 50), ram speed 10 mm/s, the host's table of the
// constant shear flow stress k = 57.735 MPa) with the friction factor m
// (argument 11) 0, 0.25 and 0.5, from a billet zone of 30 mm: for each, the C
// host prepares the task in one fresh process and calculates it in another, and
// this test restores and measures the stores.  Friction on the container wall
// holds the billet back at the wall and raises the ram pressure: by about 2 m k
// L / R_b for the length L of billet above the die and the billet radius R_b,
// the shear m k over the wall 2 pi R_b L spread over the ram face pi R_b^2, and
// by the friction on the die face, at most as much again over the face's width
// R_b - r_p (r_p the profile's radius).  The friction stress never exceeds m k,
// so even at m 0.5 the billet slides along the container.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"

#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using kalvix::model::Mesh3D;
using testing_support::ScratchDir;
using driver_testing::HostRun;
using driver_testing::restore;

using driver_testing::billet_radius;
using driver_testing::centre_x;
using driver_testing::centre_y;
using driver_testing::ram_speed;
using driver_testing::shear_flow_stress;

double radius(const kalvix::model::Point3& p) { return std::hypot(p.x - centre_x, p.y - centre_y); }

// The axial speed on the container wall over that on the axis, in the plane
// of nodes on the wall nearest the middle of the billet above the die (the
// die plane and the ram face excluded): the mean vz of the wall nodes there
// over the mean vz of the plane's nodes nearest the axis.
struct WallSlip {
    double z = 0.0;
    double wall = 0.0;
    double axis = 0.0;
    double ratio() const { return wall / axis; }
};

WallSlip wall_slip(const Mesh3D& mesh, double die_plane, double ram_face)
{
    const double tol = 1e-6;
    const double middle = 0.5 * (die_plane + ram_face);
    WallSlip w;
    double nearest = HUGE_VAL;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        if (radius(p) > billet_radius - 1e-3 && p.z > die_plane + tol && p.z < ram_face - tol &&
            std::fabs(p.z - middle) < nearest) {
            nearest = std::fabs(p.z - middle);
            w.z = p.z;
        }
    }
    if (nearest == HUGE_VAL)
        return w;
    double r_min = HUGE_VAL;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        if (std::fabs(mesh.grid.coord(i).z - w.z) <= tol)
            r_min = std::min(r_min, radius(mesh.grid.coord(i)));
    int on_wall = 0, on_axis = 0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        if (std::fabs(p.z - w.z) > tol)
            continue;
        if (radius(p) > billet_radius - 1e-3) {
            w.wall += mesh.result(i).vz;
            ++on_wall;
        }
        if (radius(p) <= r_min + tol) {
            w.axis += mesh.result(i).vz;
            ++on_axis;
        }
    }
    w.wall /= on_wall;
    w.axis /= on_axis;
    return w;
}

// The largest difference of a velocity component between two solutions of
// one model.
double largest_velocity_difference(const Mesh3D& a, const Mesh3D& b)
{
    double largest = 0.0;
    for (std::int32_t i = 1; i <= a.grid.nodeCount; ++i) {
        const auto &u = a.result(i), &v = b.result(i);
        largest = std::max({largest, std::fabs(double(u.vx) - v.vx), std::fabs(double(u.vy) - v.vy),
                            std::fabs(double(u.vz) - v.vz)});
    }
    return largest;
}

struct FrictionRun {
    double pnorm_pressure = 0.0;
    double power_pressure = 0.0;
    WallSlip slip;
    double billet_length = 0.0;  // above the die
    Mesh3D field;                // the prepared mesh with the calculated node results
};

// Prepare and calculate in fresh processes of the C host (the run of the
// model that other entries measure as well); the stores are kept as
// "prepared_<m>" and "calculated_<m>".
FrictionRun run_with_friction(const std::string& m, const driver_testing::SharedModel& model)
{
    FrictionRun run;
    const HostRun calculate = driver_testing::shared_prepare_and_calculate(model);
    EXPECT_EQ(calculate.status, 0);
    EXPECT_EQ(calculate.state, 1000);
    std::filesystem::rename("prepared", "prepared_" + m);
    std::filesystem::rename("bar", "calculated_" + m);

    const auto prepared = restore("prepared_" + m);
    const auto solved = restore("calculated_" + m);
    EXPECT_EQ(solved->task.level, 1000);
    EXPECT_EQ(solved->task.friction(1), std::stod(m));
    run.field = prepared->mesh;
    run.field.result = solved->mesh.result;
    const auto& task = prepared->task;
    const double die_plane = task.zone_plane(1);
    const double ram_face = task.zone_plane(task.zone_count);
    run.billet_length = ram_face - die_plane;
    const double flux = ram_speed * task.section_area(task.zone_count);
    run.power_pressure = driver_testing::plastic_power(run.field) / flux;
    kalvix::step::PNORM(run.field, kalvix::elements::element_tables().FR_WEDGE15, solved->task);
    run.pnorm_pressure = -solved->task.axial_pressure;
    run.slip = wall_slip(run.field, die_plane, ram_face);
    return run;
}

TEST(RoundBarFriction, TheHostsFrictionHoldsTheWallBackAndRaisesTheRamPressure)
{
    ScratchDir dir;
    const std::vector<std::string> factors = {"0", "0.25", "0.5"};
    std::map<std::string, FrictionRun> runs;
    runs["0"] = run_with_friction("0", driver_testing::round_bar_friction_0);
    runs["0.25"] = run_with_friction("0.25", driver_testing::round_bar_friction_025);
    runs["0.5"] = run_with_friction("0.5", driver_testing::round_bar_friction_05);
    const FrictionRun &none = runs.at("0"), &some = runs.at("0.25"), &half = runs.at("0.5");
    ASSERT_EQ(none.field.grid.nodeCount, half.field.grid.nodeCount);
    ASSERT_GT(none.slip.z, 0.0) << "no plane of free wall nodes between the die and the ram";

    const double estimate = 2.0 * 0.5 * shear_flow_stress * none.billet_length / billet_radius;
    const double die_face_width = billet_radius - 5.0;
    std::printf("friction m: ram pressure from PNORM, from the plastic power; wall over axis speed at z %.3f\n",
                none.slip.z);
    for (const std::string& m : factors) {
        const FrictionRun& r = runs.at(m);
        std::printf("  m %-4s: PNORM %.1f MPa, power %.1f MPa; wall %.3f, axis %.3f, ratio %.3f\n", m.c_str(),
                    r.pnorm_pressure, r.power_pressure, r.slip.wall, r.slip.axis, r.slip.ratio());
    }
    std::printf("  PNORM rise from m 0 to 0.5: %.1f MPa; estimate 2 m k L / R_b = %.1f MPa (L %.1f mm)\n",
                half.pnorm_pressure - none.pnorm_pressure, estimate, none.billet_length);

    // The solutions differ.
    EXPECT_GT(largest_velocity_difference(none.field, some.field), 0.01 * ram_speed);
    EXPECT_GT(largest_velocity_difference(some.field, half.field), 0.01 * ram_speed);
    // Both ram pressures rise with m, PNORM's by at least half the estimate
    // for the container and by no more than it with the die face's share.
    EXPECT_LT(none.pnorm_pressure, some.pnorm_pressure);
    EXPECT_LT(some.pnorm_pressure, half.pnorm_pressure);
    EXPECT_LT(none.power_pressure, some.power_pressure);
    EXPECT_LT(some.power_pressure, half.power_pressure);
    EXPECT_GE(half.pnorm_pressure - none.pnorm_pressure, 0.5 * estimate);
    EXPECT_LE(half.pnorm_pressure - none.pnorm_pressure, estimate * (1.0 + die_face_width / none.billet_length));
    // Every pressure within the sweep's bounds: the ideal work sigma0 ln R
    // and the flat-die estimate sigma0 (0.8 + 1.5 ln R) plus the container's
    // friction.
    const double sigma0 = std::sqrt(3.0) * shear_flow_stress, ln_r = std::log(4.0);
    for (const std::string& m : factors) {
        SCOPED_TRACE("m " + m);
        const FrictionRun& r = runs.at(m);
        const double upper = sigma0 * (0.8 + 1.5 * ln_r) +
                             2.0 * std::stod(m) * shear_flow_stress * r.billet_length / billet_radius;
        for (const double p : {r.pnorm_pressure, r.power_pressure}) {
            EXPECT_GE(p, sigma0 * ln_r);
            EXPECT_LE(p, upper);
        }
    }
    // The wall slides slower against the axis as m rises, but slides: a
    // friction stress of at most m k cannot hold it at m 0.5.
    EXPECT_GT(none.slip.ratio(), some.slip.ratio());
    EXPECT_GT(some.slip.ratio(), half.slip.ratio());
    EXPECT_GT(half.slip.ratio(), 0.3);
}

// The calculate call in the process of the prepare call stores what the
// fresh processes stored, friction and all.
TEST(RoundBarFriction, TheCallsInOneProcessStoreWhatFreshProcessesStore)
{
    ScratchDir dir;
    const HostRun fresh = driver_testing::shared_prepare_and_calculate(driver_testing::round_bar_friction_05);
    ASSERT_EQ(fresh.state, 1000);
    std::filesystem::rename("bar", "calculated_0.5");
    kalvix::driver::driver_state().reset();
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.real[6] = ram_speed;
    call.real[7] = call.real[8] = 20.0;  // the C host's temperatures
    call.real[11] = 0.5;
    call.real[12] = 30.0;
    call.run();
    ASSERT_EQ(call.state, 100);
    call.run();
    ASSERT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 1000);
    EXPECT_EQ(testing_support::differing_paths(testing_support::read_tree("bar"),
                                               testing_support::read_tree("calculated_0.5")),
              std::vector<std::string>{});
    kalvix::driver::driver_state().reset();
}

}  // namespace
