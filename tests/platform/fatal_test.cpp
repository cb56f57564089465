#include "platform/export.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(FatalStopDeathTest, EndsWithNonZeroStatusAndText)
{
    EXPECT_EXIT(platform::fatal_stop("PIVOT=0"), testing::ExitedWithCode(platform::fatal_status),
                "^PIVOT=0\n$");
    EXPECT_EXIT(platform::fatal_stop(""), testing::ExitedWithCode(platform::fatal_status), "^$");
    EXPECT_EXIT(platform::fatal_file("solver.tmp", "file ends early"),
                testing::ExitedWithCode(platform::fatal_status), "^solver.tmp: file ends early\n$");
}

// Within a StopsThrow the stop throws its text, through the entry guards that
// name their routines, on the thread that holds it only; once it ends, the
// stop ends the process again.
TEST(FatalStopDeathTest, ThrowsWithinAStopsThrowOnItsOwnThread)
{
    {
        platform::StopsThrow outer;
        { platform::StopsThrow inner; }
        try {
            platform::guarded_entry("GEN_GR3D", []() -> int { platform::fatal_stop("JOIN_GR3D: nodes meet"); });
            ADD_FAILURE() << "the stop did not throw";
        } catch (const platform::FatalStop& stop) {
            EXPECT_STREQ(stop.what(), "GEN_GR3D: JOIN_GR3D: nodes meet");
        }
        EXPECT_EXIT(std::thread([] { platform::fatal_stop("another thread"); }).join(),
                    testing::ExitedWithCode(platform::fatal_status), "^another thread\n$");
    }
    EXPECT_EXIT(platform::fatal_stop("after"), testing::ExitedWithCode(platform::fatal_status), "^after\n$");
}

// Whatever an entry point's body throws ends in the fatal stop naming the
// routine; a body that returns passes its result through.
TEST(EntryGuardDeathTest, EveryExceptionBecomesTheFatalStop)
{
    EXPECT_EQ(platform::guarded_entry("RINVOLA", [] { return 7; }), 7);
    EXPECT_EXIT(platform::guarded_entry("RINVOLA", []() -> int { throw std::runtime_error("no room"); }),
                testing::ExitedWithCode(platform::fatal_status), "^RINVOLA: no room\n$");
    EXPECT_EXIT(platform::guarded_entry("TOLVEX", [] { throw 3; }), testing::ExitedWithCode(platform::fatal_status),
                "^TOLVEX: unexpected failure\n$");
}

// A thread that ends itself inside an entry point is not a failure: the
// guard lets the unwinding pass and the thread ends quietly.
TEST(EntryGuard, LetsAThreadEndItselfInsideTheBody)
{
    bool after = false;
    std::thread worker([&after] {
        platform::guarded_entry("RUNCPP", [] {
            pthread_exit(nullptr);
            return 0;
        });
        after = true;
    });
    worker.join();
    EXPECT_FALSE(after);
}

TEST(SinglePrecisionConstant, ActsAsTheRoundedValue)
{
    EXPECT_EQ(platform::f32(0.01), 0.009999999776482582);
    EXPECT_EQ(platform::f32(0.001), 0.0010000000474974513);
    EXPECT_EQ(platform::f32(3.1415926), 3.141592502593994);
    EXPECT_EQ(platform::f32(1e-25), 1.0000000195414814e-25);
}

}  // namespace
