// The viewer packers: lengths and layout of the kind 1 and kind 2 buffers.
#include "kalvix/taskfile/viewer_packers.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace kalvix::taskfile;
using kalvix::contour::Contour2D;

// Copies the bytes out because a value may lie unaligned: with n = 0 the double read from the
// second buffer starts at byte 220. The caller must keep offset + sizeof(T) within the buffer.
template <class T>
T at(const std::vector<std::byte>& b, std::size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST(ViewerPackers, BuffersHoldTheContoursAndTheGrid)
{
    const Contour2D first = testing_support::square_contour(2.0);  // 8 points
    const std::vector<Contour2D> others = {testing_support::circle_contour(1.0, 0.0, 0.0, 6), Contour2D{},
                                           testing_support::square_contour(1.0)};
    const auto grid = testing_support::two_triangle_grid();  // 9 nodes, 2 elements of 6
    // n, not the vector's length, sets how many further contours are packed: 0 takes none of the
    // three, 2 reaches the default-constructed one.
    for (const std::int32_t n : {0, 2, 3}) {
        SCOPED_TRACE(n);
        std::size_t further = 0;
        for (std::int32_t k = 0; k < n; ++k)
            further += 16 * static_cast<std::size_t>(others[static_cast<std::size_t>(k)].points);
        const auto one = contours_buffer(n, first, others);
        // Each further contour adds a 4-byte count besides its 16-byte points.
        EXPECT_EQ(one.size(), 8 + 16 * 8 + 4 * static_cast<std::size_t>(n) + further);
        EXPECT_EQ(at<std::int32_t>(one, 0), n + 1);
        EXPECT_EQ(at<std::int32_t>(one, 4), 8);
        // Points count from 1, so xy(3) lies two points past the 8-byte header.
        EXPECT_EQ(at<double>(one, 8 + 16 * 2), first.xy(3).x);

        const auto two = contours_mesh_buffer(n, first, others, grid);
        // Here every contour, the first included, has 8 bytes ahead of its points: segments, then
        // point count.
        const std::size_t contours = 4 + 8 + 16 * 8 + 8 * static_cast<std::size_t>(n) + further;
        // Per node, 4 bytes of kind and 16 of coordinates.
        EXPECT_EQ(two.size(), contours + 16 + 12 + 20 * 9 + 4 * 2 * 6);
        EXPECT_EQ(at<std::int32_t>(two, 4), first.segments);
        EXPECT_EQ(at<std::int32_t>(two, 8), 8);
        for (std::size_t z = 0; z < 4; ++z)
            EXPECT_EQ(at<std::int32_t>(two, contours + 4 * z), 0);
        EXPECT_EQ(at<std::int32_t>(two, contours + 16), 2);
        EXPECT_EQ(at<std::int32_t>(two, contours + 20), 9);
        EXPECT_EQ(at<std::int32_t>(two, contours + 24), 6);
        EXPECT_EQ(at<std::int32_t>(two, contours + 28), grid.node_kind(1));
        // Skips all nine kinds (36 bytes), then node 1's coordinates.
        EXPECT_EQ(at<double>(two, contours + 28 + 36 + 16), grid.xy(2).x);
        EXPECT_EQ(at<std::int32_t>(two, two.size() - 4), grid.connectivity(6, 2));
    }
}

}  // namespace
