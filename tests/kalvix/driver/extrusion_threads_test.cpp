// The extrusion calculation gives the same stores whatever the host's BLAS
// does.  The C host (extrusion_host.c) prepares and calculates a small round
// bar in fresh processes under several settings of OpenBLAS: the number of
// threads of its process-wide pool (OPENBLAS_NUM_THREADS = 1, 2, 8, and unset:
// one thread per core) and the kernels it picks for the processor
// (OPENBLAS_CORETYPE, where this processor has the instructions of the
// kernels asked for).  Every store must be bit for bit that of the first run.
// With the heat task on, the calculation also takes the pre-heating stage and
// the transfer of the fields between the workpiece and the tool body: that
// run is made in this process, through the driver's seam on a model of layer
// level 1, under one thread and under eight (OpenBLAS's own call sets the
// pool's size between the runs).
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"

#include "extrusion_runs.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using driver_testing::HostRun;
using driver_testing::run_host;
using testing_support::TreeContents;

// The round bar of the end-to-end test (billet radius 10 mm, profile radius
// 5 mm, R = 4, flat die, friction 0, 10 mm/s) with 16 points a circle and a
// zone length of 5 mm, with the heat task too: a model whose iterative
// solver still takes sums long enough for a threaded BLAS to split them
// between its threads (built at layer level 1 from the coarsest section
// mesh, the heated bar's sums are too short for that); with the heat task
// the billet section of the pre-heating comes between them as a third
// contour.
const char* bar_options = "type=2 v=10 friction=0 top=5";
const char* bar_contours = R"(contour WPIECE
circle 50 50 5 16
contour TOOL1
circle 50 50 10 16
)";
const char* heated_bar_contours = R"(contour WPIECE
circle 50 50 5 16
contour TOOL1
circle 50 50 7.5 16
contour TOOL2
circle 50 50 10 16
)";

// A setting of the BLAS: a command put before the host's.
struct Setting {
    std::string name;
    std::string command;
};

const Setting one_thread = {"1 thread", "env OPENBLAS_NUM_THREADS=1"};

// The kernels of an older processor than this one, with eight threads: the
// setting farthest from one thread and the processor's own kernels.
Setting older_kernels()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return {"8 threads, Haswell kernels", "env OPENBLAS_NUM_THREADS=8 OPENBLAS_CORETYPE=Haswell"};
    return {"8 threads, Prescott kernels", "env OPENBLAS_NUM_THREADS=8 OPENBLAS_CORETYPE=Prescott"};
}

// The streams of two stores that differ, by name.
std::string differing_streams(const TreeContents& a, const TreeContents& b)
{
    std::string names;
    for (const std::string& path : testing_support::differing_paths(a, b))
        names += " " + path;
    return names;
}

// Prepares and calculates the bar once under each setting, in a scratch
// folder, and compares the stores with those of the first setting.
void expect_the_same_stores(const char* contours, const std::string& options, const std::vector<Setting>& settings)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", contours);
    TreeContents prepared_first, calculated_first;
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        std::filesystem::remove("bar");
        const HostRun prepare = run_host(0, options, setting.command);
        ASSERT_EQ(prepare.status, 0) << testing_support::read_bytes("host.err");
        ASSERT_EQ(prepare.state, 100);
        const TreeContents prepared = testing_support::read_tree("bar");
        const HostRun calculate = run_host(100, options, setting.command);
        ASSERT_EQ(calculate.status, 0) << testing_support::read_bytes("host.err");
        ASSERT_EQ(calculate.state, 1000);
        const TreeContents calculated = testing_support::read_tree("bar");
        ASSERT_FALSE(calculated.empty());
        if (prepared_first.empty()) {
            prepared_first = prepared;
            calculated_first = calculated;
            continue;
        }
        EXPECT_TRUE(prepared == prepared_first)
            << "prepared stores differ in" << differing_streams(prepared, prepared_first);
        EXPECT_TRUE(calculated == calculated_first)
            << "calculated stores differ in" << differing_streams(calculated, calculated_first);
    }
}

TEST(BlasSettings, TheStoresDoNotDependOnTheBlasThreadsOrKernels)
{
    expect_the_same_stores(bar_contours, bar_options,
                           {one_thread, {"2 threads", "env OPENBLAS_NUM_THREADS=2"}, older_kernels(),
                            {"unset", "env -u OPENBLAS_NUM_THREADS"}});
}

// A prepare and a calculate call with the heat task in this process, the
// model built at layer level 1 through the seam from a billet zone of 5 mm,
// and the store it leaves.
TreeContents heated_bar_store()
{
    kalvix::driver::DriverState& state = kalvix::driver::driver_state();
    state.reset();
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    state.seam.gen_gr3d = [&](kalvix::model::Mesh3D& mesh, kalvix::elements::ExtrusionTask& task,
                              const kalvix::elements::ElementTables& tables) {
        task.grid3d_mode = 1;
        library.gen_gr3d(mesh, task, tables);
    };
    std::filesystem::remove("bar");
    driver_testing::HostCall call = driver_testing::host_table_call(driver_testing::shear_flow_stress);
    call.heat = 1;
    call.real[6] = driver_testing::ram_speed;
    call.real[7] = 450.0;
    call.real[8] = 400.0;
    call.real[9] = 40.0;
    call.real[10] = 20000.0;
    call.real[12] = 5.0;
    call.run();
    EXPECT_EQ(call.state, 100);
    call.run();
    EXPECT_EQ(call.state, 1000);
    state.reset();
    return testing_support::read_tree("bar");
}

TEST(BlasSettings, TheStoresWithTheHeatTaskDoNotDependOnTheBlasThreads)
{
    using SetThreads = void (*)(int);
    const auto set_threads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    if (set_threads == nullptr)
        GTEST_SKIP() << "the BLAS of this process is not OpenBLAS";
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", heated_bar_contours);
    set_threads(1);
    const TreeContents one = heated_bar_store();
    set_threads(8);
    const TreeContents eight = heated_bar_store();
    set_threads(1);
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == eight) << "the stores of 1 and 8 threads differ in" << differing_streams(one, eight);
}

}  // namespace
