// The ram speed and the billet length change the extrusion only by scale.
//
// The round bar of extrusion_e2e_test.cpp (billet radius 10 mm, profile
// radius 5 mm, R = 4, friction 0, the host's table of the constant shear flow
// stress k = 57.735 MPa, sigma0 = 100 MPa) at ram speeds from 1 to 1000 mm/s
// and with billet zones (argument 12, the process length) of 5 and 40 mm.
// A flow stress that does not depend on the rate makes the flow scale with the
// ram speed: every section carries v A, the profile leaves the die at R v, and
// the ram pressure stays.  A short and a long billet zone carry the flow as
// well, at a pressure between the ideal work and the flat-die estimate.  Each
// run is a prepare call and a calculate call of the C host in fresh
// processes; the flow is measured on the prepared coordinates with the
// calculated node results (the same nodes and elements).
#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

namespace {

using kalvix::model::Mesh3D;
using testing_support::ScratchDir;

using driver_testing::sigma0;

// What one run gives.
struct Figures {
    double billet = 0.0, opening = 0.0;  // section areas
    double worst_flux = 0.0;             // the largest |section flux / (v A) - 1| of the six sections
    double exit_speed = 0.0;             // the mean axial speed of the profile's end section
    double pressure = 0.0;               // plastic power / (v A)
};

// The measures of the round bar at ram speed v with the process length
// `length`, of the calls made in the current directory, which is left for its
// parent.
Figures measure(double v, double length, const driver_testing::HostRun& calculate)
{
    if (calculate.state != 1000) {
        std::filesystem::current_path("..");
        return {};
    }
    const auto prepared = driver_testing::restore("prepared");
    const auto solved = driver_testing::restore("bar");
    std::filesystem::current_path("..");
    Figures f;
    EXPECT_EQ(solved->task.level, 1000);
    if (solved->mesh.grid.nodeCount != prepared->mesh.grid.nodeCount || !driver_testing::all_finite(solved->mesh)) {
        ADD_FAILURE() << "the calculated store holds another mesh or a field that is not finite";
        return f;
    }
    Mesh3D field = prepared->mesh;
    field.result = solved->mesh.result;

    const auto& task = prepared->task;
    const double end = task.zone_base, die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    f.billet = driver_testing::plane_flux(field, ram).area;
    f.opening = driver_testing::plane_flux(field, die).area;
    const double flux = v * f.billet;
    std::string sections;
    for (const double z0 : {die, end})
        for (const double s : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = z0 == die ? die + s * (ram - die) : end + s * (die - end);
            const double deviation = driver_testing::plane_flux(field, z).flux / flux - 1.0;
            f.worst_flux = std::max(f.worst_flux, std::fabs(deviation));
            char text[40];
            std::snprintf(text, sizeof text, " %+.2f", 100.0 * deviation);
            sections += text;
        }
    const driver_testing::PlaneFlux exit = driver_testing::plane_flux(field, end + 1e-3 * (die - end));
    f.exit_speed = exit.flux / exit.area;
    f.pressure = driver_testing::plastic_power(field) / flux;
    std::printf("  v %g, length %g: %d wedges; section flux (billet, profile) %s %%; exit speed / v %.4f (R %.4f); "
                "pressure %.1f\n",
                v, length, field.grid.elemCount, sections.c_str(), f.exit_speed / v, f.billet / f.opening, f.pressure);
    return f;
}

// Prepares and calculates the round bar at ram speed v with the process
// length `length` in the folder `name`, and measures it.
Figures extrude(const std::string& name, double v, double length)
{
    SCOPED_TRACE(name);
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
    testing_support::write_contour_file("bar.crs", driver_testing::round_bar_contours);
    char options[160];
    std::snprintf(options, sizeof options, "type=2 v=%.17g friction=0 top=%.17g k=57.735", v, length);
    return measure(v, length, driver_testing::prepare_and_calculate(options));
}

// The same of the round bar at 10 mm/s over a zone of 5 mm, whose calls are
// made once for every entry that measures it (the shared round bar).
Figures extrude_the_reference(const std::string& name)
{
    SCOPED_TRACE(name);
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
    return measure(10.0, 5.0, driver_testing::shared_prepare_and_calculate(driver_testing::round_bar));
}

// The bounds every run meets: the flux of every section within 2 % of v A,
// the exit speed within 2 % of R v, the pressure between the ideal work and
// the flat-die estimate.
void expect_the_scaled_flow(const Figures& f, double v)
{
    const double ratio = f.billet / f.opening;
    EXPECT_NEAR(f.billet, 100.0 * std::numbers::pi, 1e-3 * f.billet);
    EXPECT_NEAR(f.opening, 25.0 * std::numbers::pi, 1e-3 * f.opening);
    EXPECT_LE(f.worst_flux, 0.02);
    EXPECT_NEAR(f.exit_speed, ratio * v, 0.02 * ratio * v);
    EXPECT_GE(f.pressure, sigma0 * std::log(ratio));
    EXPECT_LE(f.pressure, sigma0 * (0.8 + 1.5 * std::log(ratio)));
}

// From a slow ram to a fast one the flow scales and the pressure stays within
// 1 % of that at 10 mm/s, each over a billet zone of 5 mm (two layers, the
// fewest): one entry a ram speed.
class RamSpeed : public testing::TestWithParam<double> {};

TEST_P(RamSpeed, ScalesTheFlowAndLeavesTheRamPressure)
{
    ScratchDir dir;
    const Figures reference = extrude_the_reference("v10");
    expect_the_scaled_flow(reference, 10.0);
    const double v = GetParam();
    const Figures f = extrude("v" + std::to_string(static_cast<int>(v)), v, 5.0);
    expect_the_scaled_flow(f, v);
    EXPECT_NEAR(f.pressure, reference.pressure, 0.01 * reference.pressure);
}

INSTANTIATE_TEST_SUITE_P(SlowToFast, RamSpeed, testing::Values(1.0, 25.0, 100.0, 1000.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return "At" + std::to_string(static_cast<int>(info.param)) + "MillimetresASecond";
                         });

// A short and a long billet zone at 10 mm/s: the one below half the full
// profile length of 30 mm, the other above it; one entry each.  The short
// one is the shared round bar, the ram speeds' reference.
class BilletLength : public testing::TestWithParam<double> {};

TEST_P(BilletLength, CarriesTheFlowAtAPressureWithinTheBounds)
{
    ScratchDir dir;
    const double length = GetParam();
    const std::string name = "l" + std::to_string(static_cast<int>(length));
    expect_the_scaled_flow(length == 5.0 ? extrude_the_reference(name) : extrude(name, 10.0, length), 10.0);
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, BilletLength, testing::Values(5.0, 40.0),
                         [](const testing::TestParamInfo<double>& info) {
                             return "Zone" + std::to_string(static_cast<int>(info.param)) + "Millimetres";
                         });

}  // namespace
