// Rounding to 32 bits survives the optimiser.
#include "platform/f32.hpp"

#include <gtest/gtest.h>

namespace {

struct Pair {
    double a = 0.0;
    double b = 0.0;
};

// Two neighbouring rounds, the pattern that basic-block vectorisation turns
// into a plain copy; kept out of reach of the optimiser's view of the caller
// so that the rounding happens at run time.
[[gnu::noipa]] void round_pair(Pair& out, const Pair& in)
{
    out.a = platform::round32(in.a);
    out.b = platform::round32(in.b);
}

TEST(F32, NeighbouringRoundsKeepTheirRounding)
{
    const Pair in{0.156, 0.698};
    Pair out;
    round_pair(out, in);
    EXPECT_EQ(out.a, 0.15600000321865082);
    EXPECT_EQ(out.b, 0.69800001382827759);
    static_assert(platform::f32(0.01) == 0.009999999776482582);
}

}  // namespace
