#include "platform/child_process.hpp"
#include "platform/fatal.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// How each way of ending comes back to the parent; the parent goes on.
TEST(ChildProcess, TellsHowTheWorkEnded)
{
    struct Case {
        const char* what;
        void (*work)();
        int status;
        int signal;
        std::string error;
    };
    const Case cases[] = {
        {"returns", [] { std::fputs("a warning\n", stderr); }, 0, 0, "a warning\n"},
        {"fatal stop", [] { platform::fatal_stop("PIVOT=0"); }, platform::fatal_status, 0, "PIVOT=0\n"},
        {"killed", [] { std::raise(SIGKILL); }, -1, SIGKILL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::ChildOutcome child = platform::run_in_child_process(c.work);
        EXPECT_TRUE(child.started);
        EXPECT_EQ(child.ok(), c.status == 0);
        EXPECT_EQ(child.status, c.status);
        EXPECT_EQ(child.signal, c.signal);
        EXPECT_EQ(child.error, c.error);
    }
    EXPECT_EQ(platform::run_in_child_process([] { std::raise(SIGKILL); }).how_it_ended(),
              "was ended by signal 9 (Killed)");
    EXPECT_EQ(platform::run_in_child_process([] { platform::fatal_stop(""); }).how_it_ended(), "ended with status 1");
}

// What the child writes to files reaches the parent; what it changes in its
// memory does not, and the parent's unwritten output is not written twice.
TEST(ChildProcess, OnlyFilesCarryTheWorkBack)
{
    testing_support::ScratchDir dir;
    testing::internal::CaptureStdout();
    std::fputs("before", stdout);  // buffered, not yet written
    int counter = 0;
    const auto child = platform::run_in_child_process([&] {
        ++counter;
        std::ofstream("child.txt") << "from the child";
        std::fputs(" and the child", stdout);
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before and the child");
    ASSERT_TRUE(child.ok()) << child.error;
    EXPECT_EQ(counter, 0);
    std::string text;
    std::getline(std::ifstream("child.txt"), text);
    EXPECT_EQ(text, "from the child");
}

}  // namespace
