/*
 * Checks the lower limit of the tolerance, the lookup in the prime table and the clearing of the
 * mesher state, which state() hands out by reference, so a test that writes to it must call
 * reset() itself.
 */
#include "rinvol/store.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace rinvol;

TEST(RinvolStore, ToleranceIsOneHundredTimesTwoToTheMinusTwentyUnlessALargerOneIsAsked)
{
    struct Case {
        double requested;
        double tolerance;
    };
    // 100 x 2^-20 is exactly 9.5367431640625e-05, so the doubles can be compared with EXPECT_EQ;
    // 1e-7, 0 and -1 are raised to it.
    for (const Case& c : {Case{1e-7, 9.5367431640625e-05}, Case{0.0, 9.5367431640625e-05},
                          Case{-1.0, 9.5367431640625e-05}, Case{9.5367431640625e-05, 9.5367431640625e-05},
                          Case{0.001, 0.001}}) {
        INIT_TOLERANCE(c.requested);
        EXPECT_EQ(tolerance(), c.tolerance) << c.requested;
        EXPECT_EQ(pi(), std::numbers::pi);
    }
}

TEST(RinvolStore, NextPrimeIsTheSmallestTableEntryNotBelowTheCount)
{
    struct Case {
        int32_t k;
        int32_t prime;
    };
    // A count past the table gets 14011, so for 20000 the result is smaller than the count.
    for (const Case& c : {Case{0, 17}, Case{17, 17}, Case{18, 31}, Case{1000, 1009}, Case{1009, 1009},
                          Case{12000, 12011}, Case{13830, 14011}, Case{20000, 14011}, Case{-5, 17}})
        EXPECT_EQ(NEXT_PRIME(c.k), c.prime) << c.k;
}

TEST(RinvolStore, ResetGivesAnEmptyStoreOfTheFixedCapacities)
{
    MesherState& s = state();
    // Non-zero first, so that the zeros below prove the clearing.
    s.store.dec.point_count = 7;
    s.store.dec.xy(3) = Point{1, 2};
    s.reset();
    EXPECT_EQ(s.store.dec.point_count, 0);
    EXPECT_EQ(s.store.dec.xy(3).x, 0.0);
    EXPECT_EQ(s.store.dec.xy.size(), 50000);
    EXPECT_EQ(s.store.dec.use.size(), 20000);
    EXPECT_EQ(s.store.dec.poly_head.size(), 3500);
    EXPECT_EQ(s.store.int_work.size(), 9000);
    EXPECT_EQ(s.store.real_work.size(), 15000);
    EXPECT_EQ(s.store.elements.size(), 80000);
    EXPECT_EQ(s.store.curve_points.size(), 4000);
    EXPECT_EQ(s.store.edge_hash_pool.size(), 12010);
}

}  // namespace
