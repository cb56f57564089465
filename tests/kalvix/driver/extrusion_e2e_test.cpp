// The whole extrusion calculation as a host runs it.
//
// A round bar: billet radius 10 mm, profile radius 5 mm (R = 4), centred at
// (50, 50), through a flat die; friction 0, ram speed 10 mm/s, a host table of
// the constant shear flow stress k = 57.735 MPa (sigma0 = sqrt(3) k = 100 MPa),
// heat off, from a billet zone of 5 mm (two layers, the fewest).  A plain C
// host (extrusion_host.c) loads libkalvix with dlopen and runs the prepare
// call; a fresh process of it runs the calculate call; this test, a third
// process, restores the stores with READ_TK3 and measures the solution with
// its own shape functions and rules (extrusion_checks.hpp).  A square bar of
// 8 x 8 mm from the same billet (R = 4.91) follows, two rectangular bars with
// friction on the container and the die, through dies whose edges are
// rounded, and two thin-walled profiles (R about 10): an angle and a channel.
//
// The finished store holds the mesh its fields were solved on, the prepared
// one: the measures run on the stored mesh and fields as a host reads them.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"

#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "extrusion_store.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using testing_support::ScratchDir;
using driver_testing::all_finite;
using driver_testing::HostRun;
using driver_testing::restore;

using driver_testing::centre_x;
using driver_testing::centre_y;
using driver_testing::ram_speed;
using driver_testing::shear_flow_stress;
using driver_testing::sigma0;

// The passes of the nonlinear iteration of a calculate call, from its solver
// log "Corvel.log": the change values of the rheology and of the node speeds
// after each pass; a value the log does not give stays not a number.
struct Pass {
    double visc_change = std::numeric_limits<double>::quiet_NaN();
    double speed_change = std::numeric_limits<double>::quiet_NaN();
};

std::vector<Pass> solver_passes(const std::string& log)
{
    std::vector<Pass> passes;
    const std::regex value(R"(solve: Krit_(Gs|V) =\s*([-+.0-9E]+))");
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("solve: iter =") != std::string::npos)
            passes.emplace_back();
        std::smatch m;
        if (passes.empty() || !std::regex_search(line, m, value))
            continue;
        (m[1] == "Gs" ? passes.back().visc_change : passes.back().speed_change) = std::stod(m[2]);
    }
    return passes;
}

// A prepare call and a calculate call of the C host in fresh processes, in the
// current directory on "bar.crs": the stores as prepared and as calculated,
// the field (the calculated store's mesh and node results) and the solver log
// of the calculate call.  The calculated store stays as
// "calculated", the prepared one as "prepared".
struct Extrusion {
    std::unique_ptr<driver_testing::Restored> prepared, solved;
    Mesh3D field;
    std::string solver_log;
};

// The stores and the solver log that the calls left in the current
// directory.
Extrusion read_extrusion(const HostRun& calculate)
{
    Extrusion run;
    const bool calculated = calculate.state == 1000;
    EXPECT_TRUE(std::filesystem::exists("extrud.tk2"));
    if (!calculated)
        return run;
    std::filesystem::rename("bar", "calculated");
    run.solver_log = testing_support::read_bytes("Corvel.log");
    run.prepared = restore("prepared");
    run.solved = restore("calculated");
    if (run.solved->mesh.grid.nodeCount == run.prepared->mesh.grid.nodeCount) {
        run.field = run.solved->mesh;
    } else {
        ADD_FAILURE() << "the calculated store holds another mesh than the prepared one";
    }
    return run;
}

Extrusion extrude(const std::string& options)
{
    return read_extrusion(driver_testing::prepare_and_calculate(options));
}

// The same of a model other entries measure as well, its calls made once for
// all of them.
Extrusion extrude(const driver_testing::SharedModel& model)
{
    return read_extrusion(driver_testing::shared_prepare_and_calculate(model));
}

// The flux through sections of the billet and of the profile at fixed z, at
// 1/6, 1/2 and 5/6 of the way between the die plane and the ram face and
// between the profile end and the die plane, each within 2 % of the ram's
// flux; printed with their deviations.
void expect_the_ram_flux_through_every_section(const Mesh3D& field, const ExtrusionTask& task, double flux)
{
    const double end = task.zone_base, die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    std::printf("  section flux (ram flux %.1f):", flux);
    for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0})
        for (const double z : {die + f * (ram - die), end + f * (die - end)}) {
            const double through = driver_testing::plane_flux(field, z).flux;
            std::printf(" z %.2f %+.2f %%;", z, 100.0 * (through - flux) / flux);
            EXPECT_NEAR(through, flux, 0.02 * flux) << "section at z " << z;
        }
    std::printf("\n");
}

// The ram pressure from the power of the flow, sigma0-scaled bounds of the
// ideal work and of the flat-die estimate for the area ratio R.
struct Pressures {
    double power = 0.0, contact = 0.0, ideal = 0.0, flat_die = 0.0;
};

Pressures ram_pressures(Extrusion& run, double flux, double area_ratio)
{
    Pressures p;
    p.ideal = sigma0 * std::log(area_ratio);
    p.flat_die = sigma0 * (0.8 + 1.5 * std::log(area_ratio));
    p.power = driver_testing::plastic_power(run.field) / flux;
    kalvix::step::PNORM(run.field, kalvix::elements::element_tables().FR_WEDGE15, run.solved->task);
    p.contact = -run.solved->task.axial_pressure;
    std::printf("  ram pressure: plastic power %.1f, contact (PNORM) %.1f; bounds %.1f .. %.1f (R %.3f)\n", p.power,
                p.contact, p.ideal, p.flat_die, area_ratio);
    EXPECT_GE(p.power, p.ideal);
    EXPECT_LE(p.power, p.flat_die);
    return p;
}

// The nonlinear iteration took more than one pass and ended by its stop rule
// (no change value above 0.005 after the last pass), before its pass limit.
// Every pass must have given both change values: a log the reading no longer
// understands fails here rather than passing with nothing read.
void expect_the_iteration_settled(const std::string& log, const ExtrusionTask& task)
{
    const std::vector<Pass> passes = solver_passes(log);
    std::printf("  iteration: %zu passes; change of viscosity, of speed:", passes.size());
    for (const Pass& p : passes)
        std::printf(" %.2e %.2e;", p.visc_change, p.speed_change);
    std::printf("\n");
    ASSERT_GT(passes.size(), 1u);
    for (std::size_t i = 0; i < passes.size(); ++i)
        EXPECT_TRUE(std::isfinite(passes[i].visc_change) && std::isfinite(passes[i].speed_change))
            << "pass " << i + 1 << ": no change value read from the solver log";
    EXPECT_LE(static_cast<std::int32_t>(passes.size()), task.max_steps);
    EXPECT_LE(passes.back().visc_change, 0.005);
    EXPECT_LE(passes.back().speed_change, 0.005);
}

// The section area of the extruded bar, on the calculated coordinates, from
// the die plane down to one profile radius above its free end, every 0.5 mm,
// within 3 % of the die opening's; the smallest and largest printed.
void expect_the_bar_keeps_its_section(const Extrusion& run, double opening, double profile_radius)
{
    const double die = run.prepared->task.zone_plane(1);
    double end = HUGE_VAL;
    for (std::int32_t i = 1; i <= run.solved->mesh.grid.nodeCount; ++i)
        end = std::min(end, run.solved->mesh.grid.coord(i).z);
    double smallest = HUGE_VAL, largest = 0.0;
    for (double z = die - 0.5; z >= end + profile_radius; z -= 0.5) {
        const double area = driver_testing::plane_flux(run.solved->mesh, z).area;
        smallest = std::min(smallest, area);
        largest = std::max(largest, area);
        EXPECT_NEAR(area, opening, 0.03 * opening) << "section at z " << z;
    }
    std::printf("  bar section from the die plane to %.2f: %.3f .. %.3f, die opening %.3f\n", end + profile_radius,
                smallest, largest, opening);
}

TEST(RoundBar, PreparedInOneProcessCalculatedInAnother)
{
    ScratchDir dir;
    const std::string options = driver_testing::round_bar.options;

    Extrusion run = extrude(driver_testing::round_bar);
    ASSERT_FALSE(HasFailure());
    const ExtrusionTask& task = run.prepared->task;
    const kalvix::elements::ElementTables& t = kalvix::elements::element_tables();
    ASSERT_GT(run.prepared->mesh.grid.elemCount, 0);
    EXPECT_EQ(task.level, 100);
    double deviation = 1.0;
    kalvix::driver::JACOB_CONTR(run.prepared->mesh.grid, task, t.ET_WEDGE15, t.ET_TETRA10, deviation);
    EXPECT_LT(std::fabs(deviation), 0.01);
    for (std::int32_t s = 1; s <= task.sections.size(); ++s) {
        std::int32_t bad = -1;
        kalvix::driver::TEST_JACOB_2D(task.sections(s), bad, t.ET_TRI6_7);
        EXPECT_EQ(bad, 0) << "section grid " << s;
    }
    EXPECT_EQ(run.solved->task.level, 1000);
    EXPECT_TRUE(all_finite(run.solved->mesh));

    // (That calculate calls store the same bits every time is shown by the
    // runs of extrusion_threads_test.cpp, and the friction test's in-process
    // calculation against a fresh process's.)

    const Mesh3D& field = run.field;
    const double die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    driver_testing::expect_the_prepared_mesh(run.prepared->mesh, field, centre_x, centre_y,
                                             driver_testing::billet_radius, 5.0, die);
    const driver_testing::PlaneFlux ram_face = driver_testing::plane_flux(field, ram);
    const double billet = ram_face.area;
    const double opening = driver_testing::plane_flux(run.prepared->mesh, die).area;
    EXPECT_NEAR(billet, 100.0 * std::numbers::pi, 1e-3 * billet);  // curved edges against straight-sided triangles
    EXPECT_NEAR(opening, 25.0 * std::numbers::pi, 1e-3 * opening);
    const double flux = ram_speed * billet;
    std::printf("round bar: %d wedges, %d nodes\n", run.prepared->mesh.grid.elemCount, run.prepared->mesh.grid.nodeCount);

    // The ram carries the billet's flux in; every section carries it on,
    // and nothing leaves the body through its surface but what the profile
    // carries out.
    EXPECT_NEAR(ram_face.flux, flux, 0.01 * flux);
    expect_the_ram_flux_through_every_section(field, task, flux);
    double surface_flow = 1.0;
    kalvix::driver::POTOK_CONTR(field, t.FR_WEDGE15, surface_flow);
    EXPECT_LT(std::fabs(surface_flow), 0.01 * flux);

    // The die opening is open: every node inside it moves on into the
    // profile.
    int opening_nodes = 0;
    for (std::int32_t i = 1; i <= field.grid.nodeCount; ++i) {
        const auto& p = field.grid.coord(i);
        if (std::fabs(p.z - die) > 1e-6 || std::hypot(p.x - centre_x, p.y - centre_y) > 0.999 * 5.0)
            continue;
        ++opening_nodes;
        EXPECT_LT(field.result(i).vz, 0.0f) << "node " << i;
    }
    EXPECT_GT(opening_nodes, 0);

    // The ram pressure, from the power of the flow and from the contact
    // stresses, between the ideal work and the flat-die estimate, the two
    // within 20 % of each other.
    const double area_ratio = billet / opening;
    const Pressures p = ram_pressures(run, flux, area_ratio);
    EXPECT_GE(p.contact, p.ideal);
    EXPECT_LE(p.contact, p.flat_die);
    EXPECT_NEAR(p.contact, p.power, 0.2 * p.power);

    // The flow does not turn about the die axis: the mean tangential speed
    // over every ring of nodes (bands of 0.5 mm, about the spacing of the
    // section grid) below 0.5 % of the profile speed; the profile's end
    // neither moves aside nor turns.
    const double profile_speed = ram_speed * area_ratio;
    const driver_testing::Swirl swirl = driver_testing::swirl_about(field, centre_x, centre_y, 0.5);
    std::printf("  swirl: ring mean %.4f at z %.3f, r %.3f (%d nodes, %d rings); largest at a node %.4f (node "
                "%d); offset %g, twist %g\n",
                swirl.ring_mean, swirl.ring_z, swirl.ring_radius, swirl.ring_nodes, swirl.rings, swirl.largest_node,
                swirl.node, run.solved->task.profile_result(1), run.solved->task.profile_result(2));
    EXPECT_LT(std::fabs(swirl.ring_mean), 0.005 * profile_speed);
    EXPECT_LT(std::fabs(run.solved->task.profile_result(1)), 0.1);
    EXPECT_LT(std::fabs(run.solved->task.profile_result(2)), 2.0);

    expect_the_bar_keeps_its_section(run, opening, 5.0);
    expect_the_iteration_settled(run.solver_log, run.solved->task);

    // Calculate pressed once more: the same answer from the same model.
    driver_testing::expect_a_second_call_to_repeat_the_first("calculated", options, run.solver_log, profile_speed);
}

// A square bar of 8 x 8 mm about (50, 50) from the round billet of radius
// 10 mm, over a billet zone of 5 mm (two layers, the fewest): the flux
// through its sections, the plastic-power pressure within the bounds of its
// own area ratio, and the four sides of the profile leave the die at one
// speed.
TEST(SquareBar, HoldsTheFluxAndLeavesTheDieEvenlyOnItsFourSides)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", R"(contour WPIECE
square 46 46 54 54
contour TOOL1
circle 50 50 10 48
)");
    Extrusion run = extrude("type=2 v=10 friction=0 top=5 k=57.735");
    ASSERT_FALSE(HasFailure());
    const ExtrusionTask& task = run.prepared->task;
    const Mesh3D& field = run.field;
    const double die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    const double billet = driver_testing::plane_flux(field, ram).area;
    const double opening = driver_testing::plane_flux(run.prepared->mesh, die).area;
    EXPECT_NEAR(opening, 64.0, 1e-6 * 64.0);
    const double flux = ram_speed * billet;
    std::printf("square bar: %d wedges, %d nodes\n", run.prepared->mesh.grid.elemCount,
                run.prepared->mesh.grid.nodeCount);
    expect_the_ram_flux_through_every_section(field, task, flux);
    ram_pressures(run, flux, billet / opening);

    // The mean axial speed of the nodes on each side of the profile below the
    // die plane (the edges left out).
    double speed[4] = {}, nodes[4] = {};
    for (std::int32_t i = 1; i <= field.grid.nodeCount; ++i) {
        const auto& q = field.grid.coord(i);
        if (q.z >= die - 1e-6 || q.z <= task.zone_base + 1e-6)
            continue;
        const double along[4] = {q.y, q.y, q.x, q.x};
        const bool on[4] = {std::fabs(q.x - 46.0) < 1e-6, std::fabs(q.x - 54.0) < 1e-6, std::fabs(q.y - 46.0) < 1e-6,
                            std::fabs(q.y - 54.0) < 1e-6};
        for (int s = 0; s < 4; ++s)
            if (on[s] && std::fabs(along[s] - 50.0) < 4.0 - 1e-6) {
                speed[s] += -field.result(i).vz;
                nodes[s] += 1.0;
            }
    }
    std::printf("  mean exit speed of the sides x 46, x 54, y 46, y 54:");
    for (int s = 0; s < 4; ++s) {
        ASSERT_GT(nodes[s], 0.0) << "side " << s;
        speed[s] /= nodes[s];
        std::printf(" %.3f", speed[s]);
    }
    std::printf("\n");
    // The four sides are alike but for the section grid, which does not repeat
    // under a quarter turn: from the billet zone of 5 mm they measured 0.19 %
    // apart (0.11 % from one of 30 mm).  0.5 % leaves room for another grid of
    // the same section and lies below the deviation that the flux through
    // whole sections shows of the same discretisation (up to 1.0 %); one side
    // leaving faster than another by more is a fault of the flow, not of the
    // grid.
    const auto [slowest, fastest] = std::minmax_element(speed, speed + 4);
    EXPECT_LT(*fastest - *slowest, 0.005 * *slowest);
    expect_the_iteration_settled(run.solver_log, run.solved->task);
}

// A rectangular bar about (50, 50) in a round container, at a ram speed and a
// billet zone of its own, with friction on the container and the die, through
// a die whose edge is rounded.
struct FrictionBar {
    const char* name;
    double width, height;  // of the rectangle
    double container;      // radius
    int process_type;
    double ram_speed, friction, billet_zone;
    double edge_radius;  // argument 14
};

void PrintTo(const FrictionBar& b, std::ostream* out) { *out << b.name; }

std::string friction_bar_options(const FrictionBar& b, double friction)
{
    char text[160];
    std::snprintf(text, sizeof text, "type=%d v=%g friction=%g top=%g r14=%g k=57.735", b.process_type, b.ram_speed,
                  friction, b.billet_zone, b.edge_radius);
    return text;
}

class RectangleFriction : public testing::TestWithParam<FrictionBar> {};

// With friction the iteration settles within its pass limit as it does
// without, every section carries the ram's flux, and the ram pressure from
// the power of the flow lies above that of the same bar without friction and
// below it plus the friction of the container and the die face: a shear of at
// most m k over the wall 2 pi R_b L, spread over the ram face pi R_b^2, gives
// 2 m k L / R_b, and the die face adds at most as much again over its width
// R_b - r_p (r_p the radius of a circle of the opening's area).  The die's
// edge radius lowers the opening by itself and rounds the die face towards
// it; below the rounding the opening is the rectangle.
TEST_P(RectangleFriction, SettlesWithinThePassLimitHoldsTheFluxAndRaisesThePressure)
{
    const FrictionBar& b = GetParam();
    ScratchDir dir;
    char contours[200];
    std::snprintf(contours, sizeof contours, "contour WPIECE\nsquare %.4f %.4f %.4f %.4f\ncontour TOOL1\ncircle 50 50 %g 48\n",
                  50.0 - b.width / 2, 50.0 - b.height / 2, 50.0 + b.width / 2, 50.0 + b.height / 2, b.container);
    testing_support::write_contour_file("bar.crs", contours);

    double power[2] = {};
    for (const double m : {0.0, b.friction}) {
        SCOPED_TRACE("friction " + std::to_string(m));
        std::filesystem::remove("prepared");
        std::filesystem::remove("calculated");
        Extrusion run = extrude(friction_bar_options(b, m));
        ASSERT_FALSE(HasFailure());
        const ExtrusionTask& task = run.prepared->task;
        const Mesh3D& field = run.field;
        const double die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
        const double billet = driver_testing::plane_flux(field, ram).area;
        const double foot = die - task.edge_scale * task.host_len14;  // of the rounding
        const double opening = driver_testing::plane_flux(run.prepared->mesh, foot - 1e-3).area;
        EXPECT_NEAR(opening, b.width * b.height, 1e-5 * opening);  // 32-bit points
        const double flux = b.ram_speed * billet;
        std::printf("%s, friction %g: %d wedges; R %.3f\n", b.name, m, run.prepared->mesh.grid.elemCount,
                    billet / opening);
        expect_the_iteration_settled(run.solver_log, run.solved->task);
        expect_the_ram_flux_through_every_section(field, task, flux);
        power[m > 0.0 ? 1 : 0] = driver_testing::plastic_power(field) / flux;
        if (m == 0.0)
            continue;
        const double billet_radius = std::sqrt(billet / std::numbers::pi);
        const double opening_radius = std::sqrt(opening / std::numbers::pi);
        const double friction = 2.0 * m * shear_flow_stress * (ram - die + billet_radius - opening_radius) /
                                billet_radius;
        std::printf("  ram pressure from the plastic power: %.1f without friction, %.1f with; at most %.1f with "
                    "the friction of the container and the die face\n",
                    power[0], power[1], power[0] + friction);
        EXPECT_GT(power[1], power[0]);
        EXPECT_LT(power[1], power[0] + friction);
    }
}

// The rectangles 6.876 x 6.124 mm (R 8.65) and 5.987 x 7.574 mm (R 10.4), the
// second through process type 5, which stores the same model for a whole
// section; the first with the edge radius of 0.004 mm that hosts pass for a
// sharp edge, the second with one of 0.5 mm; both from a billet zone of 5 mm
// (two layers, the fewest), over which the container's friction still shows.
INSTANTIATE_TEST_SUITE_P(
    Bars, RectangleFriction,
    testing::Values(
        FrictionBar{"rectangle 6.876 x 6.124, m 0.169, edge radius 0.004", 6.876, 6.124, 10.769, 2, 3.527, 0.169, 5.0,
                    0.004},
        FrictionBar{"rectangle 5.987 x 7.574, m 0.366, edge radius 0.5", 5.987, 7.574, 12.255, 5, 1.77, 0.366, 5.0,
                    0.5}),
    [](const testing::TestParamInfo<FrictionBar>& info) {
        return info.index == 0 ? std::string("SlightFrictionAtR8") : std::string("StrongFrictionAtR10");
    });

// Thin-walled profiles from a 5 mm billet zone: an angle 12 x 12 x 2 mm in
// a container of radius 12 mm (R = 10.3) and a channel 12 x 8 x 1.5 mm in one
// of radius 11 mm (R = 10.1), both about (50, 50).  Their walls, a tenth of
// the round bar's diameter, turn the flow at the die within a millimetre or
// two, along an edge three times as long for the area: the flux through every
// section of the billet and of the profile, and the power pressure within its
// bounds, hold them as they hold the bars.
struct ThinWalled {
    const char* name;
    std::string contours;
    double opening;  // mm^2
};

void expect_a_thin_walled_profile_to_carry_the_ram_flux(const ThinWalled& profile, Extrusion& run)
{
    ASSERT_FALSE(::testing::Test::HasFailure());
    const ExtrusionTask& task = run.prepared->task;
    const Mesh3D& field = run.field;
    const double die = task.zone_plane(1), ram = task.zone_plane(task.zone_count);
    EXPECT_EQ(run.solved->task.level, 1000);
    EXPECT_TRUE(all_finite(run.solved->mesh));
    const double billet = driver_testing::plane_flux(field, ram).area;
    const double opening = driver_testing::plane_flux(run.prepared->mesh, die).area;
    EXPECT_NEAR(opening, profile.opening, 1e-6 * profile.opening);
    const double flux = ram_speed * billet;
    std::printf("%s: %d wedges, %d nodes\n", profile.name, run.prepared->mesh.grid.elemCount,
                run.prepared->mesh.grid.nodeCount);
    expect_the_ram_flux_through_every_section(field, task, flux);
    ram_pressures(run, flux, billet / opening);
    expect_the_iteration_settled(run.solver_log, run.solved->task);
}

// The offset and twist of the round bar's end, as its test above prints them.
constexpr double round_bar_offset = 0.011, round_bar_twist = 0.25;

TEST(ThinWalledProfiles, AnAngleCarriesTheRamFluxThroughEverySection)
{
    ScratchDir dir;
    const ThinWalled angle{"angle 12 x 12 x 2",
                           "contour WPIECE\npoint 44 44\npoint 50 44\npoint 56 44\npoint 56 45\npoint 56 46\n"
                           "point 51 46\npoint 46 46\npoint 46 51\npoint 46 56\npoint 45 56\npoint 44 56\n"
                           "point 44 50\ncontour TOOL1\ncircle 50 50 12 48\n",
                           44.0};
    testing_support::write_contour_file("bar.crs", angle.contours);
    Extrusion run = extrude("type=2 v=10 friction=0 top=5 k=57.735");
    expect_a_thin_walled_profile_to_carry_the_ram_flux(angle, run);
}

TEST(ThinWalledProfiles, AChannelCarriesTheRamFluxThroughEverySection)
{
    ScratchDir dir;
    const ThinWalled channel{"channel 12 x 8 x 1.5",
                             "contour WPIECE\npoint 44 46\npoint 50 46\npoint 56 46\npoint 56 50\npoint 56 54\n"
                             "point 55.25 54\npoint 54.5 54\npoint 54.5 50.75\npoint 54.5 47.5\npoint 50 47.5\n"
                             "point 45.5 47.5\npoint 45.5 50.75\npoint 45.5 54\npoint 44.75 54\npoint 44 54\n"
                             "point 44 50\ncontour TOOL1\ncircle 50 50 11 48\n",
                             37.5};
    testing_support::write_contour_file("bar.crs", channel.contours);
    Extrusion run = extrude("type=2 v=10 friction=0 top=5 k=57.735");
    expect_a_thin_walled_profile_to_carry_the_ram_flux(channel, run);
    // The channel is a mirror image of itself about x = 50 and cannot turn:
    // its twist is the small turn of the discrete flow (the driver README),
    // printed beside the round bar's.
    if (run.solved)
        std::printf("  offset %g, twist %g of the channel's end; the round bar's: offset %g, twist %g\n",
                    run.solved->task.profile_result(1), run.solved->task.profile_result(2), round_bar_offset,
                    round_bar_twist);
}

}  // namespace
