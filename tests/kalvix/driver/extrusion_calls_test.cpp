// Calls of the extrusion entry as a host makes them, on models kept small:
// the heat task through the pre-heating and the tool body, a calculate call
// without its store, calls that are refused and the host's next good call,
// and a prepare call whose store cannot be written.  (The whole calculation
// of the models a host gets, at the driver's layer level, is in
// extrusion_e2e_test.cpp.)
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/iterative_step.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::model::Mesh3D;
using testing_support::ScratchDir;
using driver_testing::ram_speed;
using driver_testing::restore;
using driver_testing::round_bar_contours;
using driver_testing::run_host;
using driver_testing::shear_flow_stress;

// The driver's seam builds the model with the coarsest section mesh (level
// 1) and at layer level 1, the smallest model it makes.
void small_model(kalvix::driver::DriverState& state)
{
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    state.seam.gen_2d_mech = [library](kalvix::elements::ExtrusionTask& task, double box[4]) {
        task.mesh_level = 1;
        library.gen_2d_mech(task, box);
    };
    state.seam.gen_gr3d = [library](Mesh3D& mesh, kalvix::elements::ExtrusionTask& task,
                                    const kalvix::elements::ElementTables& tables) {
        task.grid3d_mode = 1;
        library.gen_gr3d(mesh, task, tables);
    };
}

// A run with the heat task on, in this process through RUNCPP (the library's
// routines behind the driver's seam), with a host document: three contours,
// the third the billet section of the pre-heating stage.  The seam builds the
// workpiece and the tool body small (small_model) from a billet zone of 5
// mm, which the heat part needs no more than: 1008 wedges and a tool body of
// 1168.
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
    kalvix::driver::DriverState& state = kalvix::driver::driver_state();
    state.reset();
    small_model(state);
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.heat = 1;
    call.real[6] = ram_speed;
    call.real[7] = 450.0;    // workpiece
    call.real[8] = 400.0;    // tool
    call.real[9] = 40.0;     // heat length: one second of pre-heating
    call.real[10] = 20000.0; // heat transfer of the contact faces
    call.real[12] = 5.0;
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
    // The highest and lowest temperature of the integral results are those
    // of the stored field's nodes.
    const auto stored = restore("bar");
    float highest = stored->mesh.result(1).temperature, lowest = highest;
    for (std::int32_t i = 1; i <= stored->mesh.grid.nodeCount; ++i) {
        highest = std::max(highest, stored->mesh.result(i).temperature);
        lowest = std::min(lowest, stored->mesh.result(i).temperature);
    }
    std::printf("temperatures of the stored field %.3f .. %.3f; integral results %.3f .. %.3f; %d steps\n", lowest,
                highest, stored->task.temp_min, stored->task.temp_max, d.task().step - 1);
    EXPECT_EQ(stored->task.temp_max, highest);
    EXPECT_EQ(stored->task.temp_min, lowest);
    kalvix::driver::driver_state().reset();
}

// A calculate call whose passes end on their limit before they settle does
// not report a finished task: the round bar built small (small_model) from a
// billet zone of 5 mm, 636 wedges, takes 8 passes to settle (a speed change
// of 0.43 after 2), and a maximum step count of 1, put into the task as the
// store is loaded, allows it 2.  The call leaves argument 1 at 1 and
// argument 3 at 200, the level of the store that holds its last pass, and
// says so on standard error and to the host's document.  Called again with
// the task's own pass limit, the calculation goes on from that store and
// finishes.
TEST(PassLimit, ACallThatEndsOnItsPassLimitUnsettledIsNotFinishedAndTheNextGoesOn)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    kalvix::driver::DriverState& state = kalvix::driver::driver_state();
    state.reset();
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    small_model(state);
    std::int16_t max_steps = 1;
    state.seam.read_tk3 = [&](kalvix::elements::ExtrusionTask& task, Mesh3D& mesh,
                              const kalvix::elements::FaceRuleTable& wedges,
                              const kalvix::elements::FaceRuleTable& tetras) {
        library.read_tk3(task, mesh, wedges, tetras);
        task.max_steps = max_steps;
    };
    Mesh3D started_from;
    state.seam.solver = [&](Mesh3D& mesh, kalvix::elements::ExtrusionTask& task,
                            const kalvix::elements::ElementTypeTable& type,
                            const kalvix::elements::FaceRuleTable& faces) {
        started_from = mesh;
        library.solver(mesh, task, type, faces);
    };
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
    call.real[6] = ram_speed;
    call.real[12] = 5.0;
    call.run();
    ASSERT_EQ(call.state, 100);
    testing::internal::CaptureStderr();
    call.run();
    const std::string err = testing::internal::GetCapturedStderr();
    CalcProxySetDocument(nullptr);

    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.state, 200);
    const kalvix::step::SolverEnd end = kalvix::step::iterative_step().lastEnd;
    EXPECT_TRUE(end.pass_limit);
    EXPECT_EQ(end.passes, 2);
    EXPECT_GT(end.speed_change, kalvix::step::solver_change_bound);
    const std::string line = "RUNCPP: unsettled after 2 passes (the pass limit): speed change ";
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string message = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(message.find("; stored at level 200, unfinished"), std::string::npos) << message;
    EXPECT_EQ(host.sync_messages, std::vector<std::string>{message});
    const auto stored = restore("bar");
    EXPECT_EQ(stored->task.level, 200);
    EXPECT_TRUE(driver_testing::all_finite(stored->mesh));

    // The next call starts from the stored passes and settles.
    max_steps = 30;
    call.run();
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 1000);
    EXPECT_FALSE(kalvix::step::iterative_step().lastEnd.pass_limit);
    ASSERT_EQ(started_from.grid.nodeCount, stored->mesh.grid.nodeCount);
    for (std::int32_t i = 1; i <= stored->mesh.grid.nodeCount; ++i) {
        ASSERT_EQ(started_from.result(i).vx, stored->mesh.result(i).vx) << "node " << i;
        ASSERT_EQ(started_from.result(i).vz, stored->mesh.result(i).vz) << "node " << i;
    }
    EXPECT_EQ(restore("bar")->task.level, 1000);
    kalvix::driver::driver_state().reset();
}

// A calculate call on a store that is missing, or is no store, is refused as
// every other call is: argument 1 at 1, argument 3 as passed, the reason on
// standard error and in the host's document, and nothing written.
TEST(MissingStore, ACalculateCallIsRefusedToTheHostAndLeavesTheState)
{
    ScratchDir dir;
    std::ofstream("unreadable") << "no compound file\n";
    for (const char* name : {"nowhere", "unreadable"}) {
        SCOPED_TRACE(name);
        kalvix::driver::driver_state().reset();
        testing_support::RecordingHost host;
        CalcProxySetDocument(&host);
        driver_testing::HostCall call = driver_testing::host_table_call(shear_flow_stress);
        call.task_name = name;
        call.state = 100;
        testing::internal::CaptureStderr();
        call.run();
        const std::string err = testing::internal::GetCapturedStderr();
        CalcProxySetDocument(nullptr);
        const std::string refusal = "RUNCPP refuses the call: the task store \"" + std::string(name) +
                                    "\" cannot be read (missing or unreadable): nothing is calculated";
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.state, 100);
        EXPECT_NE(err.find(refusal), std::string::npos) << err;
        const std::vector<std::string> messages = {refusal};
        EXPECT_EQ(host.sync_messages, messages);
        EXPECT_TRUE(host.async_codes.empty());
    }
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
    EXPECT_EQ(testing_support::read_bytes("unreadable"), "no compound file\n");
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
        {"5 bar bar.crs friction=1.5", "argument 11, friction = 1.5, must be from 0 to 1"},
        {"5 bar bar.crs top=1e4", "argument 12, process length = 10000, must be from 3 to 300 for this profile"},
        {"5 " + task61 + " bar.crs", "argument 25, length of the task name = 61, must be from 0 to 60"},
        {"5 bar bar.crs " + table + "57", "the host's flow-stress table holds 7 values; its axis counts 2, 2, 2 need 14"},
        {"5 bar bar.crs table=0,100,1e-4,1e-4,0,2000,57,57,57,57,57,57,57,57",
         "the strain-rate axis of the host's table does not increase at value 2"},
        {"5 bar bar.crs " + table + "57,57,57,0,57,57,57,57", "flow stress 4 of the host's table (value 10) is 0"},
        {"5 bar bar.crs counts=0,2,2",
         "argument 28, host material header, item 5 (the number of strain values of the table) = 0"},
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

// The round bar's process lengths run from a tenth to ten times its full
// profile length of 30 mm: the check takes the short end as it prints it,
// though the extent of the circle's single-precision points is not exactly
// 10 mm, and refuses what lies beyond either end.  (The long end would build
// a model of 25680 wedges; the entry's rule tables take it.)
TEST(ProcessLength, TheShortEndIsPreparedAndWhatLiesBeyondTheEndsRefused)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    const driver_testing::HostCalls run = driver_testing::run_host_calls(
        "0 short bar.crs top=3 -- 0 shorter bar.crs top=2.999 -- 0 longer bar.crs top=300.01");
    EXPECT_EQ(run.status, 0) << testing_support::read_bytes("host.err");
    const std::vector<std::pair<int, int>> outcomes = {{0, 100}, {1, 0}, {1, 0}};
    EXPECT_EQ(run.outcomes, outcomes) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.errors.size(), 3u);
    EXPECT_NE(run.errors[1].find("process length = 2.999, must be from 3 to 300"), std::string::npos) << run.errors[1];
    EXPECT_NE(run.errors[2].find("process length = 300.01, must be from 3 to 300"), std::string::npos) << run.errors[2];
}

// A prepare call whose store cannot be written (here a limit on the size of
// the files the process writes, as a full disk) stops when it commits the
// store, and is refused: the earlier store and the files beside it are still
// whole and unchanged (the store commits atomically, the files beside it wait
// for the commit), and the host goes on to a good call.
TEST(HalfWrittenStore, APrepareCallThatCannotCommitIsRefusedAndLeavesTheEarlierFiles)
{
    ScratchDir dir;
    testing_support::write_contour_file("bar.crs", round_bar_contours);
    ASSERT_EQ(run_host(0, "").status, 0) << testing_support::read_bytes("host.err");
    const auto earlier = directory_files();
    const auto earlier_store_time = std::filesystem::last_write_time("bar");
    std::size_t side_files = 0;
    for (const char* name : {"extrud.tk2", "visual.tmp", "fem.tmp"})
        side_files = std::max(side_files, earlier.at(name).size());
    ASSERT_GT(earlier.at("bar").size(), 2 * side_files);

    // Room for the files beside the store, not for the store; the next call
    // lifts the limit.
    const std::string limit = "fsize=" + std::to_string(side_files + earlier.at("bar").size() / 4);
    const driver_testing::HostCalls run =
        driver_testing::run_host_calls("0 bar bar.crs v=20 " + limit + " -- 0 again bar.crs fsize=1e15");
    EXPECT_EQ(run.status, 0) << testing_support::read_bytes("host.err");
    ASSERT_EQ(run.outcomes.size(), 2u) << testing_support::read_bytes("host.err");
    EXPECT_EQ(run.outcomes[0], std::make_pair(1, 0));
    EXPECT_NE(run.errors[0].find("\nRUNCPP refuses the call: the prepare phase stopped: WRITE_TK3: bar: cannot "
                                 "write the result storage\n"),
              std::string::npos)
        << run.errors[0];
    EXPECT_EQ(run.outcomes[1], std::make_pair(0, 100)) << run.errors[1];

    auto now = directory_files();
    EXPECT_EQ(now.erase("again"), 1u);
    ASSERT_EQ(names_of(now), names_of(earlier));
    for (const auto& [name, bytes] : earlier)
        EXPECT_TRUE(now[name] == bytes) << name << " changed";
    EXPECT_EQ(std::filesystem::last_write_time("bar"), earlier_store_time);
    EXPECT_EQ(restore("bar")->task.extrusion_velocity, 10.0);
    EXPECT_EQ(restore("again")->task.level, 100);
}

}  // namespace
