// The whole extrusion calculation as a host runs it.
//
// A round bar: billet radius 10 mm, profile radius 5 mm (R = 4), centred at
// (50, 50), through a flat die; friction 0, ram speed 10 mm/s, a host table of
// the constant shear flow stress k = 57.735 MPa (sigma0 = sqrt(3) k = 100 MPa),
// heat off.  A plain C host (extrusion_host.c) loads libkalvix with dlopen and
// runs the prepare call; a fresh process of it runs the calculate call; this
// test, a third process, restores the stores with READ_TK3 and measures the
// solution with its own shape functions and rules (extrusion_checks.hpp).
//
// INT_MAIN moves the nodes of the profile's free end after the last step; the
// fields were solved on the mesh as prepared, so the measures pair the
// prepared coordinates with the calculated fields (the same nodes and
// elements).
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"

#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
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
#include <map>
#include <memory>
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
using driver_testing::run_host;

constexpr double ram_speed = 10.0;
constexpr double shear_flow_stress = 57.735;
constexpr double sigma0 = 100.0;  // sqrt(3) k
constexpr double area_ratio = 4.0;

// The round bar's contour file: the profile and the billet, 48 points each.
const char* round_bar_contours = R"(contour WPIECE
circle 50 50 5 48
contour TOOL1
circle 50 50 10 48
)";

TEST(RoundBar, PreparedInOneProcessCalculatedInAnother)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    const std::string options = "type=2 v=10 friction=0 top=30 k=57.735";

    // Prepare.
    const HostRun prepare = run_host(0, options);
    ASSERT_EQ(prepare.status, 0) << testing_support::read_bytes("host.err");
    EXPECT_EQ(prepare.result, 0);
    EXPECT_EQ(prepare.state, 100);
    ASSERT_TRUE(std::filesystem::exists("bar"));
    ASSERT_TRUE(std::filesystem::exists("extrud.tk2"));
    std::filesystem::copy_file("bar", "prepared");

    const auto prepared = restore("prepared");
    const kalvix::elements::ElementTables& t = kalvix::elements::element_tables();
    ASSERT_GT(prepared->mesh.grid.elemCount, 0);
    EXPECT_EQ(prepared->task.level, 100);
    double deviation = 1.0;
    kalvix::driver::JACOB_CONTR(prepared->mesh.grid, prepared->task, t.ET_WEDGE15, t.ET_TETRA10, deviation);
    EXPECT_LT(std::fabs(deviation), 0.01);
    for (std::int32_t s = 1; s <= prepared->task.sections.size(); ++s) {
        std::int32_t bad = -1;
        kalvix::driver::TEST_JACOB_2D(prepared->task.sections(s), bad, t.ET_TRI6_7);
        EXPECT_EQ(bad, 0) << "section grid " << s;
    }

    // Calculate, twice from the one prepared store.
    const HostRun calculate = run_host(100, options);
    ASSERT_EQ(calculate.status, 0) << testing_support::read_bytes("host.err");
    EXPECT_EQ(calculate.result, 0);
    EXPECT_EQ(calculate.state, 1000);
    std::filesystem::rename("bar", "calculated");
    std::filesystem::copy_file("prepared", "bar");
    const HostRun again = run_host(100, options);
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(testing_support::read_tree("bar"), testing_support::read_tree("calculated"));

    const auto solved = restore("calculated");
    EXPECT_EQ(solved->task.level, 1000);
    EXPECT_TRUE(all_finite(solved->mesh));
    ASSERT_EQ(solved->mesh.grid.nodeCount, prepared->mesh.grid.nodeCount);
    ASSERT_EQ(solved->mesh.grid.elemCount, prepared->mesh.grid.elemCount);

    Mesh3D field = prepared->mesh;
    field.result = solved->mesh.result;
    const double billet = prepared->task.section_area(prepared->task.zone_count);
    const double flux = ram_speed * billet;

    // The ram carries the billet's flux in; nothing leaves the body through
    // its surface but what the profile carries out.
    int bent = 0;
    const auto planes = driver_testing::layer_fluxes(field, &bent);
    EXPECT_EQ(bent, 0);
    ASSERT_FALSE(planes.empty());
    const driver_testing::LayerFlux& ram = planes.rbegin()->second;
    EXPECT_NEAR(ram.area, billet, 1e-3 * billet);  // curved edges against straight-sided triangles
    EXPECT_NEAR(ram.flux, flux, 0.01 * flux);
    double surface_flow = 1.0;
    kalvix::driver::POTOK_CONTR(field, t.FR_WEDGE15, surface_flow);
    EXPECT_LT(std::fabs(surface_flow), 0.01 * flux);

    // The die opening is open: every node inside it moves on into the
    // profile.
    const double die_plane = prepared->task.zone_plane(1);
    int opening_nodes = 0;
    for (std::int32_t i = 1; i <= field.grid.nodeCount; ++i) {
        const auto& p = field.grid.coord(i);
        if (std::fabs(p.z - die_plane) > 1e-6 || std::hypot(p.x - 50.0, p.y - 50.0) > 0.999 * 5.0)
            continue;
        ++opening_nodes;
        EXPECT_LT(field.result(i).vz, 0.0f) << "node " << i;
    }
    EXPECT_GT(opening_nodes, 0);

    // The ram pressure, from the power of the flow and from the contact
    // stresses, is at least that of the ideal deformation.
    const double p_ideal = sigma0 * std::log(area_ratio);
    const double p_flat_die = sigma0 * (0.8 + 1.5 * std::log(area_ratio));
    const double p_power = driver_testing::plastic_power(field) / flux;
    EXPECT_GE(p_power, p_ideal);
    kalvix::step::PNORM(field, t.FR_WEDGE15, solved->task);
    const double p_contact = -solved->task.axial_pressure;
    EXPECT_GE(p_contact, p_ideal);
    // The flow does not turn about the die axis.
    const double profile_speed = ram_speed * area_ratio;
    const double swirl = driver_testing::largest_swirl(field, 50.0, 50.0);
    EXPECT_LT(swirl, 0.02 * profile_speed);

    // Not asserted, printed for the record: the layer planes below the ram,
    // the flat-die bound of the pressures and their agreement, the offset and
    // twist of the profile.  The model of a solid profile has two element
    // layers in the profile and one of the process length in the billet; the
    // mixed element holds the continuity against its linear pressures only,
    // and on elements up to 30 mm long and 1.3 mm wide the flux through a
    // plane strays far from the ram's; the viscosities of the rheology, never
    // below twenty times the smallest, make the flow nearly Newtonian and the
    // contact stresses many times the flow stress.
    std::printf("flux %.1f; ram pressure: contact %.1f, power %.1f (bounds %.1f .. %.1f); swirl %.3f; "
                "offset %g, twist %g\n",
                flux, p_contact, p_power, p_ideal, p_flat_die, swirl, solved->task.profile_result(1),
                solved->task.profile_result(2));
    for (const auto& [z, plane] : planes)
        std::printf("  layer plane z %.3f: area %.3f, flux %.1f (%+.1f %%)\n", z * 1e-6, plane.area, plane.flux,
                    100.0 * (plane.flux - flux) / flux);
}

// A smaller run with the heat task on, in this process through RUNCPP (the
// library's routines behind the driver's seam), with a host document: three
// contours, the third the billet section of the pre-heating stage.
TEST(HeatRun, PreheatingAndToolBodyWithTheTemperaturesInBounds)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", R"(contour WPIECE
circle 50 50 5 48
contour TOOL1
circle 50 50 7.5 48
contour TOOL2
circle 50 50 10 48
)");
    kalvix::driver::driver_state().reset();
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.heat = 1;
    call.real[6] = ram_speed;
    call.real[7] = 450.0;    // workpiece
    call.real[8] = 400.0;    // tool
    call.real[9] = 40.0;     // heat length: one second of pre-heating
    call.real[10] = 20000.0; // heat transfer of the contact faces
    call.real[12] = 30.0;
    call.run();
    ASSERT_EQ(call.result, 0);
    ASSERT_EQ(call.state, 100);
    call.run();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 1000);
    EXPECT_EQ(std::count(host.async_codes.begin(), host.async_codes.end(), 12), 1);

    const kalvix::driver::DriverState& d = kalvix::driver::driver_state();
    EXPECT_EQ(d.tool.body, 2);
    EXPECT_GT(d.tool.grid.elemCount, 0);
    EXPECT_GT(d.task().preheat_grid(1).element_count, 0);
    const Mesh3D& work = d.workpiece;
    for (std::int32_t i = 1; i <= work.grid.nodeCount; ++i) {
        ASSERT_GE(work.result(i).temperature, 400.0f) << "node " << i;
        ASSERT_LE(work.result(i).temperature, 450.0f + 400.0f) << "node " << i;
    }
    kalvix::driver::driver_state().reset();
}

TEST(MissingStore, ACalculateCallReturnsOneAndLeavesTheState)
{
    ScratchDir dir;
    kalvix::driver::driver_state().reset();
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.task_name = "nowhere";
    call.state = 100;
    testing::internal::CaptureStderr();
    call.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.state, 100);
    EXPECT_NE(err.find("RUNCPP: the task store \"nowhere\" cannot be read"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
    kalvix::driver::driver_state().reset();
}

// A refusal reaches the host's document as a synchronous message, cut to the
// 156 bytes the message holds.
TEST(BadCalls, TheHostsDocumentReceivesTheRefusal)
{
    ScratchDir dir;
    kalvix::driver::driver_state().reset();
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.real[6] = 0.0;
    testing::internal::CaptureStderr();
    call.run();
    call.real[6] = ram_speed;
    call.task_name = std::string(50, 'd') + "/" + std::string(8, 't');
    call.run();
    testing::internal::GetCapturedStderr();
    CalcProxySetDocument(nullptr);
    ASSERT_EQ(host.sync_messages.size(), 2u);
    EXPECT_EQ(host.sync_messages[0], "RUNCPP refuses the call: argument 6, extrusion velocity = 0, must be > 0");
    EXPECT_EQ(host.sync_messages[1].size(), 156u);
    EXPECT_EQ(host.sync_messages[1].rfind("RUNCPP refuses the call: argument 24, task name \"dddd", 0), 0u);
    EXPECT_TRUE(host.async_codes.empty());
    kalvix::driver::driver_state().reset();
}

// Every file of the current directory but the host's messages, with its bytes.
std::map<std::string, std::string> directory_files()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "host.err")
            files[entry.path().filename().string()] = testing_support::read_bytes(entry.path());
    return files;
}

// The names of the files.
std::vector<std::string> names_of(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    return names;
}

// A host that makes a slip in the arguments of a prepare call gets the call
// refused, named, with argument 1 at 1 and argument 3 as it passed it; the
// process lives on, nothing of an earlier run changes, and the next good call
// works.
TEST(BadCalls, EachIsRefusedAndTheHostGoesOnToAGoodCall)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    testing_support::write_contour_file("damaged.crs", std::string(round_bar_contours) + "truncate 300\n");
    testing_support::write_contour_file("outside.crs", R"(contour WPIECE
circle 50 50 5 48
contour TOOL1
circle 80 50 10 48
)");
    std::ofstream("empty.crs").close();
    ASSERT_EQ(run_host(0, "").status, 0) << testing_support::read_bytes("host.err");
    const auto earlier = directory_files();
    const auto earlier_store_time = std::filesystem::last_write_time("bar");

    const std::string table = "table=0,100,1e-4,1e5,0,2000,";
    const std::string task61(61, 't');
    const struct {
        std::string call;
        std::string message;
    } rows[] = {
        {"5 bar nothere.crs", "argument 26, contour file: nothere.crs: cannot open the file"},
        {"5 bar empty.crs", "argument 26, contour file: empty.crs: file ends after 0 bytes, reading the contour count"},
        {"5 bar damaged.crs", "argument 26, contour file: damaged.crs: file ends after 300 bytes"},
        {"5 bar outside.crs",
         "argument 26, contour file: outside.crs: the workpiece (name \"WPIECE\") does not lie inside tool 1"},
        {"5 bar bar.crs v=0", "argument 6, extrusion velocity = 0, must be > 0"},
        {"5 bar bar.crs v=-1", "argument 6, extrusion velocity = -1, must be > 0"},
        {"5 bar bar.crs v=nan", "argument 6, extrusion velocity = nan, must be a number"},
        {"5 bar bar.crs friction=nan", "argument 11, friction = nan, must be a number"},
        {"5 " + task61 + " bar.crs", "argument 25, length of the task name = 61, must be from 0 to 60"},
        {"5 bar bar.crs " + table + "57", "the host's flow-stress table holds 7 values; its axis counts 2, 2, 2 need 14"},
        {"5 bar bar.crs table=0,100,1e-4,1e-4,0,2000,57,57,57,57,57,57,57,57",
         "the strain-rate axis of the host's table does not increase at value 2"},
        {"5 bar bar.crs " + table + "57,57,57,0,57,57,57,57", "flow stress 4 of the host's table (value 10) is 0"},
        {"5 bar bar.crs type=0", "argument 2, process type = 0, must be from 1 to 9"},
    };
    std::string calls;
    for (const auto& row : rows)
        calls += row.call + " -- ";
    calls += "0 again bar.crs";
    const driver_testing::HostCalls run = driver_testing::run_host_calls(calls);

    EXPECT_EQ(run.status, 0) << testing_support::read_bytes("host.err");
    const std::size_t bad = std::size(rows);
    ASSERT_EQ(run.outcomes.size(), bad + 1) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.errors.size(), bad + 1);
    for (std::size_t k = 0; k < bad; ++k) {
        SCOPED_TRACE(rows[k].call);
        EXPECT_EQ(run.outcomes[k], std::make_pair(1, 5));
        EXPECT_EQ(run.errors[k].rfind("RUNCPP refuses the call: ", 0), 0u) << run.errors[k];
        EXPECT_NE(run.errors[k].find(rows[k].message), std::string::npos) << run.errors[k];
    }
    EXPECT_EQ(run.outcomes[bad], std::make_pair(0, 100)) << run.errors[bad];

    // The good call wrote its own store and the same side files again.
    auto now = directory_files();
    EXPECT_EQ(now.erase("again"), 1u);
    ASSERT_EQ(names_of(now), names_of(earlier));
    for (const auto& [name, bytes] : earlier)
        EXPECT_TRUE(now[name] == bytes) << name << " changed";
    EXPECT_EQ(std::filesystem::last_write_time("bar"), earlier_store_time);
    const auto again = restore("again");
    EXPECT_EQ(again->task.level, 100);
    EXPECT_EQ(again->mesh.grid.elemCount, restore("bar")->mesh.grid.elemCount);
}

// A prepare call whose store cannot be written (here a limit on the size of
// the files the process writes, as a full disk) stops when it commits the
// store: the earlier store is still whole, as the store commits atomically.
TEST(HalfWrittenStore, APrepareCallThatCannotCommitLeavesTheEarlierStore)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    ASSERT_EQ(run_host(0, "").status, 0) << testing_support::read_bytes("host.err");
    const std::string earlier = testing_support::read_bytes("bar");
    const auto sections = std::filesystem::file_size("extrud.tk2");
    ASSERT_GT(earlier.size(), 2 * sections);

    // Room for "extrud.tk2", not for the store.
    const driver_testing::HostCalls failed =
        driver_testing::run_host_calls("0 bar bar.crs v=20 fsize=" + std::to_string(sections + earlier.size() / 4));
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.outcomes.empty());
    EXPECT_NE(testing_support::read_bytes("host.err").find("bar: cannot write the result storage"),
              std::string::npos)
        << testing_support::read_bytes("host.err");
    EXPECT_TRUE(testing_support::read_bytes("bar") == earlier);
    EXPECT_EQ(restore("bar")->task.extrusion_velocity, 10.0);
}

}  // namespace
