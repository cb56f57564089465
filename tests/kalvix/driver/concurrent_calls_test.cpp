// Two threads of one host calling RUNCPP at once: the first call holds the
// process-wide lock for its whole run (here it is held inside the driver's
// seam until the other calls have returned), every other call is refused at
// once with argument 1 = 1, argument 3 as passed and its message, and changes
// nothing; the first call completes as it would alone, and the refused calls
// work afterwards.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver_testing::HostCall;
using kalvix::driver::DriverState;
using kalvix::elements::ElementTables;
using kalvix::elements::ExtrusionTask;
using kalvix::elements::FaceRuleTable;
using kalvix::model::Mesh3D;

const std::string busy = "RUNCPP refuses the call: another calculation is running in this process";

// The round bar of sections of 16 points a circle.
constexpr const char* sixteen_point_bar = R"(contour WPIECE
circle 50 50 5 16
contour TOOL1
circle 50 50 10 16
)";

// A call that stops at the gate says so, and waits there until it opens.
class Gate {
public:
    void pass()
    {
        reached_.set_value();
        opened_.wait();
    }
    void wait_until_reached() { reached_.get_future().wait(); }
    void open() { open_.set_value(); }

private:
    std::promise<void> reached_, open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

// A call of the C host's defaults (extrusion_host.c) on the task `task` and
// the contour file `contours`.
HostCall host_call(std::int32_t state, const std::string& task, const std::string& contours)
{
    HostCall call = driver_testing::host_table_call(driver_testing::shear_flow_stress);
    call.real[7] = call.real[8] = 20.0;
    call.state = state;
    call.task_name = task;
    call.contour_file = contours;
    return call;
}

// Runs `first` on a thread of its own until it reaches the gate, then each of
// `others` on a thread of its own, one after the other, and opens the gate;
// the standard error of the others.
std::string run_while_held(Gate& gate, HostCall& first, std::vector<HostCall*> others)
{
    std::thread running([&] { first.run(); });
    gate.wait_until_reached();
    testing::internal::CaptureStderr();
    for (HostCall* call : others)
        std::thread([call] { call->run(); }).join();
    const std::string err = testing::internal::GetCapturedStderr();
    gate.open();
    running.join();
    return err;
}

// Two prepare calls in two folders: the one held in its 3D build completes
// with the store of a fresh process, the other is refused and writes nothing.
TEST(ConcurrentCalls, TwoPreparesInTwoFolders)
{
    testing_support::ScratchDir dir;
    for (const char* folder : {"a", "b"}) {
        std::filesystem::create_directory(folder);
        testing_support::write_contour_file(std::string(folder) + "/bar.crs", driver_testing::round_bar_contours);
    }
    const driver_testing::HostCalls fresh = driver_testing::run_host_calls("0 a/bar a/bar.crs");
    ASSERT_EQ(fresh.outcomes, (std::vector<std::pair<int, int>>{{0, 100}})) << testing_support::read_bytes("host.err");
    const std::string fresh_store = testing_support::read_bytes("a/bar");
    const std::string fresh_sections = testing_support::read_bytes("extrud.tk2");
    std::filesystem::remove("a/bar");
    std::filesystem::remove("extrud.tk2");

    DriverState& d = kalvix::driver::driver_state();
    d.reset();
    Gate gate;
    d.seam.gen_gr3d = [&gate, library = d.seam.gen_gr3d](Mesh3D& mesh, ExtrusionTask& task, const ElementTables& t) {
        gate.pass();
        library(mesh, task, t);
    };
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    HostCall a = host_call(0, "a/bar", "a/bar.crs");
    HostCall b = host_call(5, "b/bar", "b/bar.crs");
    const std::string err = run_while_held(gate, a, {&b});

    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.state, 5);
    EXPECT_EQ(err, busy + "\n");
    EXPECT_EQ(host.sync_messages, std::vector<std::string>{busy});
    EXPECT_FALSE(std::filesystem::exists("b/bar"));
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.state, 100);
    EXPECT_TRUE(testing_support::read_bytes("a/bar") == fresh_store);
    EXPECT_TRUE(testing_support::read_bytes("extrud.tk2") == fresh_sections);

    d.seam = kalvix::driver::library_seam();
    b.run();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.state, 100);
    EXPECT_EQ(driver_testing::restore("b/bar")->task.level, 100);
    d.reset();
}

// A calculate call held as it begins: a prepare call and another calculate
// call are refused and change nothing; the calculation completes, and the
// prepare call works afterwards.  The model is built with the coarsest
// section mesh and at layer level 1, from sections of 16 points a circle, so
// that the calculation stays short (its billet zone of 15 mm settles in fewer
// steps than one of 5 mm); the prepare call afterwards, with the library's
// own model build, takes the same sections and a billet zone of 5 mm.
TEST(ConcurrentCalls, APrepareAndASecondCalculateWhileACalculationRuns)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", sixteen_point_bar);
    testing_support::write_contour_file("other.crs", sixteen_point_bar);
    DriverState& d = kalvix::driver::driver_state();
    d.reset();
    d.seam.gen_gr3d = [library = d.seam.gen_gr3d](Mesh3D& mesh, ExtrusionTask& task, const ElementTables& t) {
        task.grid3d_mode = 1;
        library(mesh, task, t);
    };
    d.seam.gen_2d_mech = [library = d.seam.gen_2d_mech](ExtrusionTask& task, double box[4]) {
        task.mesh_level = 1;
        library(task, box);
    };
    HostCall prepare = host_call(0, "bar", "bar.crs");
    prepare.real[12] = 15.0;
    prepare.run();
    ASSERT_EQ(prepare.state, 100);
    const std::string prepared_store = testing_support::read_bytes("bar");
    const std::string prepared_sections = testing_support::read_bytes("extrud.tk2");

    Gate gate;
    d.seam.read_tk3 = [&gate, library = d.seam.read_tk3](ExtrusionTask& task, Mesh3D& mesh, const FaceRuleTable& w,
                                                          const FaceRuleTable& t) {
        gate.pass();
        library(task, mesh, w, t);
    };
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    HostCall calculate = host_call(100, "bar", "bar.crs");
    HostCall other_prepare = host_call(0, "other", "other.crs");
    other_prepare.real[12] = 5.0;
    HostCall second_calculate = host_call(100, "bar", "bar.crs");
    const std::string err = run_while_held(gate, calculate, {&other_prepare, &second_calculate});

    for (const HostCall* refused : {&other_prepare, &second_calculate}) {
        EXPECT_EQ(refused->result, 1);
        EXPECT_EQ(refused->state, refused == &other_prepare ? 0 : 100);
    }
    EXPECT_EQ(err, busy + "\n" + busy + "\n");
    EXPECT_FALSE(std::filesystem::exists("other"));
    EXPECT_TRUE(testing_support::read_bytes("extrud.tk2") == prepared_sections);
    EXPECT_EQ(calculate.result, 0);
    EXPECT_EQ(calculate.state, 1000);
    const auto calculated = driver_testing::restore("bar");
    EXPECT_EQ(calculated->task.level, 1000);
    EXPECT_TRUE(driver_testing::all_finite(calculated->mesh));
    EXPECT_FALSE(testing_support::read_bytes("bar") == prepared_store);

    d.seam = kalvix::driver::library_seam();
    other_prepare.run();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(other_prepare.result, 0);
    EXPECT_EQ(other_prepare.state, 100);
    EXPECT_EQ(driver_testing::restore("other")->task.level, 100);
    EXPECT_EQ(host.sync_messages, (std::vector<std::string>{busy, busy}));
    d.reset();
}

}  // namespace
