// The calculate call of RUNCPP, made in this process as a host makes it, on a
// model kept small (the driver's seam builds it with the coarsest section
// mesh and at layer level 1, from sections of 16 points a circle, and cuts
// the calculation to its first two passes): a stop on its way ends the call, never the process.  A call whose "visual.tmp" cannot be written, one whose store
// cannot commit and one on a store damaged past what its load checks each
// return argument 1 = 1 and argument 3 as passed, with the stop's message on
// standard error and in the host's document, and leave the store and the
// files beside it byte for byte as they were; a stop after a step was stored
// says that the store holds it, and argument 3 gives its level, 200.  The
// next call calculates what the first call of the process did, byte for
// byte.  A store with a folded wedge is refused as the prepare call would
// have refused the model.  A call on a store named by its path in another
// folder stores there and nowhere else, and names a viewer file that cannot
// take its place.
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/driver/volume_checks.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "kalvix/taskfile/side_files.hpp"
#include "platform/fatal.hpp"

#include "extrusion_runs.hpp"
#include "support/contour_file_writer.hpp"
#include "support/recording_host.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using driver_testing::HostCall;
using kalvix::driver::DriverState;
using kalvix::elements::ElementTables;
using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;

constexpr const char* small_bar = R"(contour WPIECE
circle 50 50 5 16
contour TOOL1
circle 50 50 10 16
)";

// The driver's seam builds the model with the coarsest section mesh and at
// layer level 1, and cuts a calculation to one step of two passes (the task
// defaults' step and pass limit 1): 402 wedges, whose calculation takes about
// a second.  The cut step is taken as settled, so that a call that meets no
// stop finishes its task as a full calculation does.
void small_calls(DriverState& d)
{
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    d.seam.gen_2d_mech = [library](ExtrusionTask& task, double box[4]) {
        task.mesh_level = 1;
        library.gen_2d_mech(task, box);
    };
    d.seam.gen_gr3d = [library](Mesh3D& mesh, ExtrusionTask& task, const ElementTables& t) {
        task.grid3d_mode = 1;
        library.gen_gr3d(mesh, task, t);
    };
    d.seam.inielem = [library](ElementTables& t, ExtrusionTask& task) {
        library.inielem(t, task);
        task.max_steps = 1;
    };
    d.seam.solver_end = [] { return kalvix::step::SolverEnd{}; };
}

// A call of the C host's defaults (extrusion_host.c) on the task `task` and
// "bar.crs", with a process length of 15 mm.
HostCall host_call(std::int32_t state, const std::string& task = "bar")
{
    HostCall call = driver_testing::host_table_call(driver_testing::shear_flow_stress);
    call.real[7] = call.real[8] = 20.0;
    call.real[12] = 15.0;
    call.state = state;
    call.task_name = task;
    return call;
}

// Writes "bar.crs" of the small bar and prepares the task "bar" from it
// with the driver cut to its small calls.
void prepare_small_bar(DriverState& d)
{
    testing_support::write_contour_file("bar.crs", small_bar);
    d.reset();
    small_calls(d);
    HostCall prepare = host_call(0);
    prepare.run();
    ASSERT_EQ(prepare.state, 100);
}

// Every file of the current folder with its bytes, but the solver's log.
std::map<std::string, std::string> folder_files()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename() != "Corvel.log")
            files[entry.path().filename().string()] =
                entry.is_directory() ? "a folder" : testing_support::read_bytes(entry.path());
    return files;
}

void write_bytes(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// While it lives, the files this process writes are limited to `bytes`, and
// a write past the limit fails instead of ending the process (as "ulimit -f"
// on a host).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previous_signal_)(int) = nullptr;
};

// The store with its last `bytes` bytes zeroed, as a disk may leave it.
std::string zeroed_tail(std::string store, std::size_t bytes)
{
    std::fill(store.end() - static_cast<std::ptrdiff_t>(bytes), store.end(), '\0');
    return store;
}

TEST(CalculateStops, EachEndsTheCallWithTheFilesAsTheyWereAndTheNextCallCalculatesAfresh)
{
    testing_support::ScratchDir dir;
    DriverState& d = kalvix::driver::driver_state();
    prepare_small_bar(d);
    ASSERT_FALSE(HasFailure());
    const std::string prepared = testing_support::read_bytes("bar");
    // The first calculation of the process.
    HostCall first = host_call(100);
    first.run();
    ASSERT_EQ(first.result, 0);
    ASSERT_EQ(first.state, 1000);
    const auto calculated = folder_files();
    const std::size_t viewer = std::max(calculated.at("visual.tmp").size(), calculated.at("fem.tmp").size());
    ASSERT_GT(prepared.size(), viewer + 4096);

    // A stop forced after the steps, through the driver's seam: the stores of
    // the steps have committed by then.
    const auto stop_after_the_steps = [](DriverState& s) {
        s.seam.int_main = [](ExtrusionTask&, Mesh3D&) { platform::fatal_stop("forced stop"); };
    };
    const struct {
        const char* what;
        std::string store;  // the store the call finds
        rlim_t limit;       // on the size of the files written; 0 for none
        std::function<void(DriverState&)> force;
        const char* message;
        bool stored;  // a step's store committed before the stop
    } cases[] = {
        {"\"visual.tmp\" cannot be written", prepared, calculated.at("visual.tmp").size() / 2, {},
         "visual.tmp: cannot write the file: File too large", false},
        {"the store cannot commit", prepared, viewer + 1024, {}, "bar: cannot write the result storage", false},
        {"a store with its last 16 KB zeroed", zeroed_tail(prepared, 16 * 1024), 0, {},
         "SOLVER:  invrtADiag: det.LE.0 or not finite, vertex =", false},
        {"a stop after the steps were stored", prepared, 0, stop_after_the_steps, "forced stop", true},
    };
    const kalvix::driver::DriverSeam seam = d.seam;
    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes("bar", c.store);
        const auto before = folder_files();
        host.sync_messages.clear();
        if (c.force)
            c.force(d);
        HostCall stopped = host_call(100);
        testing::internal::CaptureStderr();
        if (c.limit > 0) {
            const FileSizeLimit limit(c.limit);
            stopped.run();
        } else {
            stopped.run();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        d.seam = seam;
        EXPECT_EQ(stopped.result, 1);
        EXPECT_EQ(stopped.state, c.stored ? 200 : 100) << "argument 3 is the level of the store";
        ASSERT_EQ(host.sync_messages.size(), 1u) << err;
        const std::string& message = host.sync_messages[0];
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(err.find(message), std::string::npos) << err;
        if (!c.stored) {
            EXPECT_EQ(message.rfind("RUNCPP refuses the call: the calculation stopped: ", 0), 0u) << message;
            EXPECT_TRUE(folder_files() == before) << "the call changed the folder";
        } else {
            // Not refused: the store holds the step, with its viewer files.
            EXPECT_EQ(message, "RUNCPP: the calculation stopped: forced stop; the store \"bar\" holds the task of "
                               "its last step stored, at level 200");
            const auto step = driver_testing::restore("bar");
            EXPECT_EQ(step->task.level, 200);
            const auto now = folder_files();
            EXPECT_TRUE(now.at("visual.tmp") == kalvix::taskfile::visual_tmp_text(step->mesh));
            EXPECT_TRUE(now.at("extrud.tk2") == before.at("extrud.tk2"));
        }

        // The next call, on the prepared store, stores what the first did.
        write_bytes("bar", prepared);
        HostCall good = host_call(100);
        good.run();
        EXPECT_EQ(good.result, 0);
        EXPECT_EQ(good.state, 1000);
        const auto now = folder_files();
        for (const char* name : {"bar", "visual.tmp", "fem.tmp"})
            EXPECT_TRUE(now.at(name) == calculated.at(name)) << name << " differs from the first calculation's";
    }
    CalcProxySetDocument(nullptr);
    d.reset();
}

// A store whose one wedge is folded (edited so that the wedge runs its
// section triangle the other way round: its Jacobian changes sign) is
// refused by the calculate call with the prepare call's model check, naming
// the wedge, its place and the store; nothing is written, and the next call
// on the prepared store calculates it.
TEST(CalculateCall, AStoreWithAFoldedWedgeIsRefusedNamingTheWedgeAndTheStore)
{
    testing_support::ScratchDir dir;
    DriverState& d = kalvix::driver::driver_state();
    prepare_small_bar(d);
    ASSERT_FALSE(HasFailure());
    const std::string prepared = testing_support::read_bytes("bar");
    {
        const auto store = driver_testing::restore("bar");
        ASSERT_EQ(kalvix::model::grid3d_shape_fault(store->mesh.grid), "");
        kalvix::model::Grid3D& g = store->mesh.grid;
        kalvix::driver::ElementList wedge{};
        for (std::int32_t k = 1; k <= 15; ++k)
            wedge[static_cast<std::size_t>(k - 1)] = g.conn(k, 1);
        kalvix::driver::RENUMBER_WEDGE15(wedge);
        for (std::int32_t k = 1; k <= 15; ++k)
            g.conn(k, 1) = wedge[static_cast<std::size_t>(k - 1)];
        kalvix::taskfile::WRITE_RESULT_STORAGE("bar", store->mesh, store->task,
                                               kalvix::elements::element_tables().FR_WEDGE15);
    }
    const auto before = folder_files();
    ASSERT_FALSE(before.at("bar") == prepared) << "the store was not edited";

    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    HostCall folded = host_call(100);
    testing::internal::CaptureStderr();
    folded.run();
    const std::string err = testing::internal::GetCapturedStderr();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(folded.result, 1);
    EXPECT_EQ(folded.state, 100);
    const std::string refusal = "RUNCPP refuses the call: the stored task cannot be calculated: the store \"bar\" "
                                "holds a model that cannot be solved: wedges whose Jacobian is not positive "
                                "throughout: element 1 at its integration point ";
    EXPECT_NE(err.find(refusal), std::string::npos) << err;
    EXPECT_NE(err.find(", where its Jacobian is -"), std::string::npos) << err;
    EXPECT_NE(err.find("(1 wedges)"), std::string::npos) << err;
    ASSERT_EQ(host.sync_messages.size(), 1u);
    EXPECT_EQ(host.sync_messages[0].rfind(refusal.substr(0, 156), 0), 0u) << host.sync_messages[0];
    EXPECT_TRUE(folder_files() == before) << "the refused call changed the folder";
    EXPECT_EQ(d.workpiece.grid.nodeCount, 0) << "the driver's records are not those at library load";

    write_bytes("bar", prepared);
    HostCall good = host_call(100);
    good.run();
    EXPECT_EQ(good.result, 0);
    EXPECT_EQ(good.state, 1000);
    d.reset();
}

// A host in folder H calculates a store it copied to folder A, naming it by
// its absolute path: the results go to that store, H's own store of the same
// name stays as it was, and nothing else is written but the viewer files of
// the current folder.  One of these that cannot take its place (a folder of
// its name) is named, and the call completes.
TEST(CalculateCall, ByAPathInAnotherFolderStoresThereAndNowhereElse)
{
    testing_support::ScratchDir dir;
    DriverState& d = kalvix::driver::driver_state();
    prepare_small_bar(d);
    ASSERT_FALSE(HasFailure());
    fs::create_directory("a");
    fs::copy_file("bar", "a/bar");
    const std::string store = (fs::current_path() / "a" / "bar").string();
    ASSERT_LT(store.size(), 60u) << "the scratch folder's path is too long for a task name";
    fs::remove("fem.tmp");
    fs::create_directories("fem.tmp/in");
    const auto before = folder_files();

    testing_support::RecordingHost host;
    CalcProxySetDocument(&host);
    HostCall calculate = host_call(100, store);
    testing::internal::CaptureStderr();
    calculate.run();
    const std::string err = testing::internal::GetCapturedStderr();
    CalcProxySetDocument(nullptr);
    EXPECT_EQ(calculate.result, 0);
    EXPECT_EQ(calculate.state, 1000);
    EXPECT_EQ(driver_testing::restore(store)->task.level, 1000);
    EXPECT_EQ(std::distance(fs::directory_iterator("a"), fs::directory_iterator()), 1);

    auto now = folder_files();
    EXPECT_FALSE(now.at("visual.tmp") == before.at("visual.tmp")) << "the viewer file was not written";
    now.erase("visual.tmp");
    auto earlier = before;
    earlier.erase("visual.tmp");
    EXPECT_TRUE(now == earlier) << "the call wrote elsewhere than its store and the viewer files";
    const std::string named = "RUNCPP: a file beside the store keeps its earlier contents: fem.tmp: cannot replace "
                              "the file (Is a directory); the store \"" + store + "\" is written";
    // The host's document takes the first 156 characters.
    EXPECT_EQ(host.sync_messages, std::vector<std::string>{named.substr(0, 156)});
    EXPECT_NE(err.find(named), std::string::npos) << err;
    d.reset();
}

}  // namespace
