// Front and buffer sizing on hand-made equation lists.
#include "kalvix/step/front_size.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using kalvix::step::FRONT_SIZE;
using kalvix::step::FRONT_WORDS;
using kalvix::step::FrontSizing;

using Lists = std::vector<std::vector<std::int32_t>>;

// Sizes the given element lists (each padded with zeros to the longest).
FrontSizing size(const Lists& lists, std::int32_t equations, std::int32_t cap)
{
    std::size_t ncn = 0;
    for (const auto& l : lists)
        ncn = std::max(ncn, l.size());
    return FRONT_SIZE(equations, static_cast<std::int32_t>(ncn), static_cast<std::int32_t>(lists.size()), cap,
                      [&](std::int32_t e, std::int32_t* list) {
                          const auto& l = lists[static_cast<std::size_t>(e - 1)];
                          std::copy(l.begin(), l.end(), list);
                      });
}

// One element holding equations 1..n, every one for the last time.
Lists one_element(std::int32_t n)
{
    std::vector<std::int32_t> l(static_cast<std::size_t>(n));
    std::iota(l.begin(), l.end(), 1);
    for (auto& v : l)
        v = -v;
    return {l};
}

TEST(FrontWords, TwoSquaresAndSixPerEquation)
{
    EXPECT_EQ(FRONT_WORDS(0), 0);
    EXPECT_EQ(FRONT_WORDS(1), 8);
    EXPECT_EQ(FRONT_WORDS(15997), 2LL * 15997 * 15997 + 6 * 15997);
}

TEST(FrontSize, CapsAroundTheLargestFront)
{
    const struct {
        const char* what;
        std::int32_t front, equations, cap;
        bool fits;
        std::int32_t allowed;
    } cases[] = {
        // 2n^2 + 9n + 3 <= cap: 13 units hold no front of one equation, 14 hold one.
        {"cap 13", 1, 1, 13, false, 0},
        {"cap 14", 1, 1, 14, true, 1},
        // The default cap: R = 15997, whose root sqrt(8 cap + 57) is just above 64000.
        {"default cap, front R", 15997, 15997, 512000000, true, 15997},
        {"default cap, front R + 1", 15998, 15998, 512000000, false, 15997},
        // Fewer equations than R: R becomes the equation count.
        {"default cap, small system", 40, 40, 512000000, true, 40},
        // The buffers get at most half the cap: 3F + 3 > cap / 2 is refused
        // before R is looked at.
        {"half the cap too small", 10, 10, 65, false, 0},
        {"half the cap just enough, R too small", 10, 10, 66, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrontSizing s = size(one_element(c.front), c.equations, c.cap);
        EXPECT_EQ(s.fits, c.fits);
        EXPECT_EQ(s.largest_allowed, c.allowed);
        if (c.fits) {
            EXPECT_EQ(s.front, c.front);
            EXPECT_EQ(s.threshold, c.front);  // one element: nothing later can bring new equations
        } else {
            EXPECT_EQ(s.front, 0);
            EXPECT_EQ(s.int_buffer, 0);
        }
    }
}

TEST(FrontSize, OneElementEliminatesEverythingInOneBufferFill)
{
    // Front 5, eliminated at 5, 4, 3, 2, 1.
    const FrontSizing s = size(one_element(5), 5, 1000);
    ASSERT_TRUE(s.fits);
    EXPECT_EQ(s.front, 5);
    EXPECT_EQ(s.threshold, 5);
    EXPECT_EQ(s.spills, 0);
    EXPECT_EQ(s.int_buffer, 8 + 7 + 6 + 5 + 4);
    EXPECT_EQ(s.real_buffer, 5 + 4 + 3 + 2 + 1);
    EXPECT_EQ(s.split_element, 0);
}

TEST(FrontSize, ChainEliminatesAfterEveryElement)
{
    // Three elements {1, 2}, {2, 3}, {3, 4} with their last marks, and a
    // zero (an unused position) in the second: entered 2, 3, 4; new 2, 1, 1;
    // leaving 1, 2, 4.  Front 2, threshold 2 - 1.  The replay stores
    // equations at fronts 2 | 2 | 2, 1.
    const Lists lists = {{-1, 2, 0}, {-2, 0, 3}, {-3, -4, 0}};
    const FrontSizing s = size(lists, 4, 1000);
    ASSERT_TRUE(s.fits);
    EXPECT_EQ(s.front, 2);
    EXPECT_EQ(s.threshold, 1);
    EXPECT_EQ(s.spills, 0);
    EXPECT_EQ(s.int_buffer, 5 + 5 + 5 + 4);
    EXPECT_EQ(s.real_buffer, 2 + 2 + 2 + 1);
    EXPECT_EQ(s.split_element, 0);
}

TEST(FrontSize, SmallRoomSpillsAndKeepsTheLargestFill)
{
    // The chain above with cap 48: the buffers get min(48 - FRONT_WORDS(2),
    // 48 / 2) = 24 units.  Equations of 5 + 2 x 2 = 9 units: the first two fill
    // 18, the third would pass 24 (3 f + used + 3 = 27) and spills; the last
    // two go into the new fill.
    const Lists lists = {{-1, 2}, {-2, 3}, {-3, -4}};
    const FrontSizing s = size(lists, 4, 48);
    ASSERT_TRUE(s.fits);
    EXPECT_EQ(s.front, 2);
    EXPECT_EQ(s.threshold, 1);
    EXPECT_EQ(s.spills, 1);
    EXPECT_EQ(s.int_buffer, 10);
    EXPECT_EQ(s.real_buffer, 4);
}

TEST(FrontSize, DisjointElementsGiveThresholdZeroAndNameTheSplit)
{
    // Three elements of four equations each, sharing none: front 4, and the
    // second element brings four new ones.
    const Lists lists = {{-1, -2, -3, -4}, {-5, -6, -7, -8}, {-9, -10, -11, -12}};
    const FrontSizing s = size(lists, 12, 1000000);
    ASSERT_TRUE(s.fits);
    EXPECT_EQ(s.front, 4);
    EXPECT_EQ(s.threshold, 0);
    EXPECT_EQ(s.split_element, 1);
}

TEST(FrontSize, LaterSplitIsNamed)
{
    // Elements 1 and 2 share equation 2; element 3 shares nothing with them.
    const Lists lists = {{-1, 2}, {-2, -3}, {-4, -5}};
    const FrontSizing s = size(lists, 5, 1000000);
    ASSERT_TRUE(s.fits);
    EXPECT_EQ(s.split_element, 2);
}

}  // namespace
