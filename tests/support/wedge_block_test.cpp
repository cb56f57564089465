/*
 * Checks the wedge mesh generator from its finished record, without looking at how it was built. A
 * parameterised test walks the elements of several blocks and compares counts, numbering, shared
 * mid-edge nodes, determinants and total volume with values derived independently from the cell
 * counts and box lengths. A second test compares blocks that differ only in distortion or seed, to
 * show which corners may move and that the topology does not change.
 */
#include "support/wedge_block.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace {

using testing_support::make_wedge_block;
using testing_support::WedgeBlock;
using testing_support::WedgeBlockShape;

struct BlockCase {
    std::int32_t nx, ny, nz;
    WedgeBlockShape shape;
};

// Also serves as the suffix of the test name, so it keeps to letters, digits and underscores and
// must differ between cases. Two distorted blocks with equal cell counts would collide, as the
// seed is not part of it.
std::string name(const BlockCase& c)
{
    return std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) +
           (c.shape.distortion != 0.0 ? "_distorted" : "");
}

// GoogleTest finds this by argument-dependent lookup and prints the readable name in failure
// messages instead of the raw bytes of the case.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << name(c);
}

class WedgeBlockInvariants : public testing::TestWithParam<BlockCase> {};

TEST_P(WedgeBlockInvariants, CountsNumberingEdgesAndVolume)
{
    const BlockCase& c = GetParam();
    const WedgeBlock b = make_wedge_block(c.nx, c.ny, c.nz, c.shape);

    const std::int32_t layers = c.nz + 1;
    // A layer has edges along x, edges along y and one diagonal per cell. For 3 x 2 x 2 cells that
    // is 9 + 8 + 6 = 23 in each of 3 layers, plus 2 * 4 * 3 = 24 vertical edges; with 36 corners
    // this gives 129 nodes.
    const std::int32_t in_layer_edges = c.nx * (c.ny + 1) + c.ny * (c.nx + 1) + c.nx * c.ny;
    const std::int32_t vertical_edges = c.nz * (c.nx + 1) * (c.ny + 1);
    EXPECT_EQ(b.corner_count, (c.nx + 1) * (c.ny + 1) * layers);
    EXPECT_EQ(b.node_count, b.corner_count + layers * in_layer_edges + vertical_edges);
    EXPECT_EQ(b.element_count, 2 * c.nx * c.ny * c.nz);
    // These sizes are asserted, not just expected, because the accessors used below index the
    // vectors without a bounds check.
    ASSERT_EQ(b.coords.size(), 3 * static_cast<std::size_t>(b.node_count));
    ASSERT_EQ(b.connectivity.size(), 15 * static_cast<std::size_t>(b.element_count));

    // The box corners are the first and the last corner node.
    EXPECT_EQ(b.coord(1, 0), 0.0);
    EXPECT_EQ(b.coord(b.corner_count, 0), c.shape.lx);
    EXPECT_EQ(b.coord(b.corner_count, 1), c.shape.ly);
    EXPECT_EQ(b.coord(b.corner_count, 2), c.shape.lz);

    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> edge_of;  // mid node -> its corners
    std::set<std::int32_t> used;
    double total = 0.0;
    for (std::int32_t e = 1; e <= b.element_count; ++e) {
        std::set<std::int32_t> distinct;
        for (int k = 1; k <= 15; ++k) {
            const std::int32_t n = b.node(k, e);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, b.node_count);
            distinct.insert(n);
            used.insert(n);
            if (k <= 6)
                EXPECT_LE(n, b.corner_count) << "corner " << k << " of element " << e;
            else
                EXPECT_GT(n, b.corner_count) << "mid node " << k << " of element " << e;
        }
        EXPECT_EQ(distinct.size(), 15u);

        // Corners 4..6 lie one layer above 1..3; undistorted, the bottom is
        // one level.
        for (int k = 1; k <= 3; ++k) {
            // Node numbers grow by one full layer of corners from bottom to top, for example 4 * 3
            // = 12 for 3 x 2 cells.
            EXPECT_EQ(b.node(k + 3, e) - b.node(k, e), (c.nx + 1) * (c.ny + 1));
            if (c.shape.distortion == 0.0) {
                EXPECT_EQ(b.coord(b.node(k, e), 2), b.coord(b.node(1, e), 2));
            }
        }
        // Each mid node sits in the middle of the same edge in every element.
        for (std::size_t m = 0; m < testing_support::wedge15_edges.size(); ++m) {
            std::int32_t p = b.node(testing_support::wedge15_edges[m][0], e);
            std::int32_t q = b.node(testing_support::wedge15_edges[m][1], e);
            const std::int32_t mid = b.node(static_cast<int>(m) + 7, e);
            for (int cc = 0; cc < 3; ++cc)
                EXPECT_DOUBLE_EQ(b.coord(mid, cc), 0.5 * (b.coord(p, cc) + b.coord(q, cc)));
            if (p > q)
                std::swap(p, q);
            // The first element to reach a mid node records its corner pair; later ones leave that
            // entry alone and are compared with it. A node shared by two different edges would
            // fail here.
            auto [it, added] = edge_of.try_emplace(mid, p, q);
            EXPECT_EQ(it->second, std::make_pair(p, q)) << "mid node " << mid;
        }
        // Positive Jacobian at the six corners and the centre.
        const double corners[6][3] = {{1, 0, -1}, {0, 1, -1}, {0, 0, -1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}};
        for (const auto& p : corners)
            EXPECT_GT(testing_support::wedge_jacobian(b, e, p[0], p[1], p[2]), 0.0) << "element " << e;
        EXPECT_GT(testing_support::wedge_jacobian(b, e, 1.0 / 3, 1.0 / 3, 0.0), 0.0);
        total += testing_support::wedge_volume(b, e);
    }
    // Every node must belong to some element. Together with the range check above, this rules out
    // gaps in the numbering.
    EXPECT_EQ(used.size(), static_cast<std::size_t>(b.node_count));
    // The mid nodes are numbered as first met: element 1 brings 1 + corner_count.
    EXPECT_EQ(b.node(7, 1), b.corner_count + 1);
    // The boundary of the box stays put, so the elements fill it exactly.
    EXPECT_NEAR(total, c.shape.lx * c.shape.ly * c.shape.lz, 1e-12 * c.shape.lx * c.shape.ly * c.shape.lz);
}

// The shape values are the three box lengths, the distortion and the seed. The single cell has no
// inner corner, and the unequal counts and lengths of the middle cases would expose swapped axes.
INSTANTIATE_TEST_SUITE_P(Blocks, WedgeBlockInvariants,
                         testing::Values(BlockCase{1, 1, 1, {}},                            //
                                         BlockCase{3, 2, 2, {2.0, 1.0, 4.0, 0.0, 1}},       //
                                         BlockCase{4, 3, 5, {1.0, 2.0, 3.0, 0.2, 7}},       //
                                         BlockCase{6, 6, 6, {1.0, 1.0, 1.0, 0.2, 12345}}),
                         [](const testing::TestParamInfo<BlockCase>& info) { return name(info.param); });

// The same seed must reproduce the coordinates bit for bit, while another seed must change them.
// The connectivity is compared with that of the regular block, since distortion may only touch
// coordinates.
TEST(WedgeBlock, DistortionMovesInnerCornersOnlyAndFollowsTheSeed)
{
    const WedgeBlock regular = make_wedge_block(3, 3, 3);
    const WedgeBlock a = make_wedge_block(3, 3, 3, {1, 1, 1, 0.2, 5});
    const WedgeBlock again = make_wedge_block(3, 3, 3, {1, 1, 1, 0.2, 5});
    const WedgeBlock other = make_wedge_block(3, 3, 3, {1, 1, 1, 0.2, 6});
    EXPECT_EQ(a.coords, again.coords);
    EXPECT_NE(a.coords, other.coords);
    EXPECT_EQ(a.connectivity, regular.connectivity);
    for (std::int32_t k = 0; k <= 3; ++k)
        for (std::int32_t j = 0; j <= 3; ++j)
            for (std::int32_t i = 0; i <= 3; ++i) {
                const std::int32_t n = a.corner(i, j, k);
                // With 3 cells each way the boundary indices 0 and 3 leave remainder 0, so only
                // indices 1 and 2 count as inner, which makes 8 of the 64 corners.
                const bool inner = i % 3 && j % 3 && k % 3;
                for (int cc = 0; cc < 3; ++cc) {
                    const double moved = a.coord(n, cc) - regular.coord(n, cc);
                    // The limit is the distortion 0.2 times the cell edge 1/3, with a little room
                    // for rounding in the subtraction.
                    if (inner)
                        EXPECT_LE(std::abs(moved), 0.2 / 3 + 1e-15);
                    else
                        EXPECT_EQ(moved, 0.0);
                }
            }
    EXPECT_EQ(regular.coord(regular.corner(1, 2, 3), 0), 1.0 / 3);
    EXPECT_EQ(regular.coord(regular.corner(1, 2, 3), 1), 2.0 / 3);
    EXPECT_EQ(regular.coord(regular.corner(1, 2, 3), 2), 1.0);
    EXPECT_THROW(make_wedge_block(0, 1, 1), std::invalid_argument);
}

}  // namespace
