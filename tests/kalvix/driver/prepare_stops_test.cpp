// A stop inside the prepare phase of RUNCPP is a refusal: made in this
// process as a host makes it, with a stop forced at a place of the phase (the
// section meshing, the 3D build, the store with its file open), the call
// returns argument 1 = 1 and argument 3 as passed, with the stop's message on
// standard error and in the host's document; the files of an earlier prepare
// call stay as they were; and the next prepare call, in the same process,
// leaves exactly the files of a prepare call in a fresh process: every module
// state the stop left half-set was rebuilt.  A file written beside the store
// that cannot take its place once the store has committed is named, and the
// call completes.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "platform/fatal.hpp"
#include "vembly/exports.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using kalvix::driver::DriverState;
using kalvix::elements::ElementTables;
using kalvix::elements::ExtrusionTask;
using kalvix::elements::FaceRuleTable;
using kalvix::model::Mesh3D;

// Every file of the current directory with its bytes and time of writing.
struct FileState {
    std::string bytes;
    std::filesystem::file_time_type written;
    bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> directory_file_states()
{
    std::map<std::string, FileState> files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "host.err")
            files[entry.path().filename().string()] = {testing_support::read_bytes(entry.path()),
                                                       entry.last_write_time()};
    return files;
}

// The prepare call of the C host's defaults (extrusion_host.c) on `contours`.
driver_testing::HostCall prepare_call(const std::string& contours)
{
    driver_testing::HostCall call = driver_testing::host_table_call(driver_testing::shear_flow_stress);
    call.real[7] = call.real[8] = 20.0;
    call.contour_file = contours;
    return call;
}

// Where a stop is forced: a change of the driver's state (its seam) or of the
// section meshing's, made before the call.
struct ForcedStop {
    const char* where;
    std::function<void(DriverState&)> force;
};

const ForcedStop forced_stops[] = {
    {"in the section meshing, after the first region is meshed",
     [](DriverState&) {
         kalvix::model::section_mesh_state().quality_hook = [](const kalvix::model::MeshAttempt& a, double&) {
             if (a.region == 1)
                 platform::fatal_stop("forced stop");
         };
     }},
    {"after the 3D build",
     [](DriverState& d) {
         d.seam.gen_gr3d = [library = d.seam.gen_gr3d](Mesh3D& mesh, ExtrusionTask& task, const ElementTables& t) {
             library(mesh, task, t);
             platform::fatal_stop("forced stop");
         };
     }},
    {"in the store, with its file open",
     [](DriverState& d) {
         d.seam.write_tk3 = [](ExtrusionTask& task, Mesh3D&, const FaceRuleTable&) {
             const std::string name(task.task_name.trimmed());
             zkfInit(name.c_str());
             zkfCreateFile(name.c_str());
             zkfConnect();
             platform::fatal_stop("forced stop");
         };
     }},
};

TEST(PrepareStops, EachIsARefusalThatLeavesTheEarlierFilesAndTheNextCallStartsAfresh)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", driver_testing::round_bar_contours);
    // Another section: the refused call would write other grids.
    testing_support::write_contour_file("fine.crs", R"(contour WPIECE
circle 50 50 4 64
contour TOOL1
circle 50 50 10 64
)");
    ASSERT_EQ(driver_testing::run_host(0, "").status, 0) << testing_support::read_bytes("host.err");
    const auto fresh = directory_file_states();

    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    for (const ForcedStop& stop : forced_stops) {
        SCOPED_TRACE(stop.where);
        const auto earlier = directory_file_states();
        DriverState& d = kalvix::driver::driver_state();
        d.reset();
        stop.force(d);
        host.sync_messages.clear();

        driver_testing::HostCall refused = prepare_call("fine.crs");
        testing::internal::CaptureStderr();
        refused.run();
        const std::string err = testing::internal::GetCapturedStderr();
        kalvix::model::section_mesh_state().reset();
        EXPECT_EQ(refused.result, 1);
        EXPECT_EQ(refused.state, 0);
        const std::string message = "RUNCPP refuses the call: the prepare phase stopped: ";
        EXPECT_EQ(err.rfind(message, 0), 0u) << err;
        EXPECT_NE(err.find("forced stop"), std::string::npos) << err;
        ASSERT_EQ(host.sync_messages.size(), 1u);
        EXPECT_EQ(err.rfind(host.sync_messages[0], 0), 0u) << host.sync_messages[0];
        EXPECT_TRUE(directory_file_states() == earlier) << "a refused call changed the folder";

        // The library's own routines again, in the same process.
        d.seam = kalvix::driver::library_seam();
        driver_testing::HostCall good = prepare_call("bar.crs");
        testing::internal::CaptureStderr();
        good.run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(good.result, 0);
        EXPECT_EQ(good.state, 100);
        const auto now = directory_file_states();
        for (const char* name : {"bar", "extrud.tk2", "visual.tmp", "fem.tmp"})
            EXPECT_TRUE(now.at(name).bytes == fresh.at(name).bytes) << name << " differs from a fresh process's";
    }
    CalcProxySetDocument(nullptr);
    kalvix::driver::driver_state().reset();
}

// A file that cannot take its place after the store has committed (here a
// folder of its name) is named in a message that says the store is written,
// and the call completes: the store is the new one, the other files beside it
// too, and no file written for the call is left behind.
TEST(PrepareStops, AFileThatCannotReplaceItsTargetAfterTheStoreIsNamedAndTheCallCompletes)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", driver_testing::round_bar_contours);
    std::filesystem::create_directories("extrud.tk2/in");
    kalvix::driver::driver_state().reset();
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    driver_testing::HostCall call = prepare_call("bar.crs");
    testing::internal::CaptureStderr();
    call.run();
    const std::string err = testing::internal::GetCapturedStderr();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.state, 100);
    const std::string named = "RUNCPP: a file beside the store keeps its earlier contents: extrud.tk2: cannot "
                              "replace the file (Is a directory); the store \"bar\" is written";
    EXPECT_EQ(err, named + "\n");
    EXPECT_EQ(host.sync_messages, std::vector<std::string>{named});
    EXPECT_EQ(driver_testing::restore("bar")->task.level, 100);
    EXPECT_TRUE(std::filesystem::is_directory("extrud.tk2/in"));
    for (const char* name : {"visual.tmp", "fem.tmp"})
        EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    kalvix::driver::driver_state().reset();
}

}  // namespace
