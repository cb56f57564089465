// The model runs that several whole-model entries share (extrusion_runs.hpp):
// a failed run stays the model's latest and its needers fail at once naming
// it, and the clean-up of old runs keeps every run it cannot date.
#include "extrusion_runs.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using driver_testing::SharedModel;
using testing_support::ScratchDir;

// A model whose prepare call is refused at once (a ram speed of 0).
constexpr SharedModel refused_model{"RefusedModelOfTheRunsTest", driver_testing::round_bar_contours,
                                    "type=2 v=0 friction=0 top=30 k=57.735"};

// The messages of the failures a block reports, kept from the test's own
// record.
template <typename Block>
std::vector<std::string> failures_of(Block block)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        block();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

// The entry that makes a run is told the calls failed, and the failed run
// becomes the model's latest; a test that then needs the run fails once,
// naming the model, without making it again (whose refused calls would add
// failures of their own).
TEST(SharedRuns, AFailedRunIsKeptAsFailedAndItsNeedersFailAtOnceNamingIt)
{
    ScratchDir dir;
    const fs::path before = driver_testing::latest_run(refused_model);
    fs::path made = "not made";
    const std::vector<std::string> making = failures_of([&] { made = driver_testing::make_shared_run(refused_model); });
    EXPECT_TRUE(made.empty()) << made;
    EXPECT_FALSE(making.empty());
    const fs::path failed = driver_testing::latest_run(refused_model);
    ASSERT_FALSE(failed.empty()) << "the failed run is not the latest";
    ASSERT_NE(failed, before) << "the failed run is not the latest";

    driver_testing::HostRun run;
    const std::vector<std::string> needing =
        failures_of([&] { run = driver_testing::shared_prepare_and_calculate(refused_model); });
    EXPECT_NE(run.state, 1000);
    ASSERT_EQ(needing.size(), 1u) << testing::PrintToString(needing);
    EXPECT_NE(needing[0].find(std::string("shared run of the model ") + refused_model.name + " failed"),
              std::string::npos)
        << needing[0];
    EXPECT_FALSE(fs::exists("bar.crs")) << "a failed run's files were copied";
    EXPECT_EQ(driver_testing::latest_run(refused_model), failed) << "the run was made again";
}

// Of the runs of a model other than its latest, those last written over an
// hour ago go; newer ones, another model's and one whose time cannot be read
// (a link to a run that is gone) stay.
TEST(SharedRuns, OldRunsGoAndRunsThatCannotBeDatedStay)
{
    ScratchDir dir;
    const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* old : {"M.run-old", "M.run-latest", "Mx.run-old"}) {
        fs::create_directory(old);
        fs::last_write_time(old, two_hours_ago);
    }
    fs::create_directory("M.run-new");
    fs::create_directory_symlink("M.run-gone", "M.run-undated");

    driver_testing::remove_old_runs(dir.path(), "M", dir.path() / "M.run-latest");

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"M.run-latest", "M.run-new", "M.run-undated", "Mx.run-old"}));
}

}  // namespace
