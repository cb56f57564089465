// "cont.tmp": both input modes against their golden files and read back whole.
#include "exchange/contour_file.hpp"

#include "support/golden.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace exchange;
using testing_support::read_bytes;

// A square of eight points, corners and side middles, as the drawing
// application writes one contour.
ContourFile square()
{
    ContourFile f;
    set_drawing_parameters(f, 480, 480);
    f.points = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}};
    // The counts are stored beside the lists and must agree with them: eight points, and one curve
    // that takes all eight.
    f.point_count = 8;
    f.curve_count = 1;
    f.curve_sizes = {8};
    return f;
}

TEST(ContourFile, BothModesKeepTheirGoldenBytesAndReadBackWhole)
{
    testing_support::ScratchDir dir;
    ContourFile sets = square();
    // Mode 2 adds a code for each curve and one flat list of point numbers. The sizes 3 and 2
    // split its five entries into 1, 2, -3 and 4, 5.
    sets.input_mode = 2;
    sets.curve_count = 2;
    sets.curve_sizes = {3, 2};
    sets.curve_codes = {7, 8};
    sets.curve_points = {1, 2, -3, 4, 5};
    const struct {
        const ContourFile file;
        const char* golden;
        std::size_t size;
    } cases[] = {{square(), "exchange/cont.tmp", 40u + 8u + 12u + 4u + 16u * 8},
                 {sets, "exchange/cont-mode2.tmp", 40u + 8u + 12u + 8u + 8u + 16u * 8 + 20u}};
    // The sizes come to 192 and 224 bytes; mode 2 adds a second curve size, two codes and five
    // point numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_TRUE(write_contour_file("cont.tmp", c.file));
        const std::string bytes = read_bytes("cont.tmp");
        EXPECT_EQ(bytes.size(), c.size);
        testing_support::expect_golden_bytes(bytes, c.golden);
        // Writing the read file again compares all the written fields at once: one lost or altered
        // in reading changes the bytes.
        ASSERT_TRUE(write_contour_file("again.tmp", read_contour_file("cont.tmp")));
        EXPECT_EQ(read_bytes("again.tmp"), bytes);
    }
}

}  // namespace
