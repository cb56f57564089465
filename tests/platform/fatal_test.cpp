#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FatalStopDeathTest, EndsWithNonZeroStatusAndText)
{
    EXPECT_EXIT(platform::fatal_stop("PIVOT=0"), testing::ExitedWithCode(platform::fatal_status),
                "^PIVOT=0\n$");
    EXPECT_EXIT(platform::fatal_stop(""), testing::ExitedWithCode(platform::fatal_status), "^$");
    EXPECT_EXIT(platform::fatal_file("solver.tmp", "file ends early"),
                testing::ExitedWithCode(platform::fatal_status), "^solver.tmp: file ends early\n$");
}

TEST(SinglePrecisionConstant, ActsAsTheRoundedValue)
{
    EXPECT_EQ(platform::f32(0.01), 0.009999999776482582);
    EXPECT_EQ(platform::f32(0.001), 0.0010000000474974513);
    EXPECT_EQ(platform::f32(3.1415926), 3.141592502593994);
    EXPECT_EQ(platform::f32(1e-25), 1.0000000195414814e-25);
}

}  // namespace
