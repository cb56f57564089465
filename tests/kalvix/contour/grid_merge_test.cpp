#include "contour_fixtures.hpp"
#include "grid_checks.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/grid_merge.hpp"
#include "kalvix/exports.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;

struct Node {
    Point2 xy;
    std::uint8_t kind;
    std::int32_t code;
};

// A marked grid made by hand: nodes (corners first) and 6-node elements.
TriGrid2D hand_grid(std::int32_t corners, const std::vector<Node>& nodes,
                    const std::vector<std::array<std::int32_t, 6>>& elements)
{
    TriGrid2D g;
    g.node_count = static_cast<std::int32_t>(nodes.size());
    g.vertex_count = corners;
    g.element_count = static_cast<std::int32_t>(elements.size());
    g.nodes_per_element = 6;
    g.vertices_per_element = 3;
    g.xy = platform::Array1<Point2>(g.node_count);
    g.node_kind = platform::Array1<std::uint8_t>(g.node_count);
    g.node_code = platform::Array1<std::int32_t>(g.node_count);
    for (std::int32_t i = 1; i <= g.node_count; ++i) {
        const Node& n = nodes[static_cast<std::size_t>(i - 1)];
        g.xy(i) = n.xy;
        g.node_kind(i) = n.kind;
        g.node_code(i) = n.code;
    }
    g.connectivity = platform::Matrix1<std::int32_t>(6, g.element_count);
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        for (int r = 1; r <= 6; ++r)
            g.connectivity(r, e) = elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(r - 1)];
    return g;
}

// The unit square [x0, x0+1] x [0, 1] split along its diagonal into two
// triangles.  Codes: `left` on the nodes of the edge x = x0, `right` on those of
// x = x0 + 1, 5 on the other boundary nodes.  Nodes: corners (x0,0) (x0+1,0)
// (x0+1,1) (x0,1); mid-sides of the bottom, right, top, left edges and the diagonal.
TriGrid2D split_square(double x0, std::int32_t left, std::int32_t right)
{
    const std::uint8_t bc = kind_corner | kind_boundary, bm = kind_boundary;
    return hand_grid(4,
                     {{{x0, 0}, bc, left},
                      {{x0 + 1, 0}, bc, right},
                      {{x0 + 1, 1}, bc, right},
                      {{x0, 1}, bc, left},
                      {{x0 + 0.5, 0}, bm, 5},
                      {{x0 + 1, 0.5}, bm, right},
                      {{x0 + 0.5, 1}, bm, 5},
                      {{x0, 0.5}, bm, left},
                      {{x0 + 0.5, 0.5}, 0, 0}},
                     {{1, 2, 3, 9, 5, 6}, {1, 3, 4, 8, 9, 7}});
}

struct Merged {
    TriGrid2D counted;  // the counts alone, as GRID_MERGE_COUNT leaves them
    TriGrid2D grid;
};

// The caller's side of the pair: counts, arrays of exactly that room, merge.
Merged merge(const TriGrid2D& a, const TriGrid2D& b)
{
    Merged m;
    GRID_MERGE_COUNT(a, b, m.counted);
    TriGrid2D& c = m.grid;
    GRID_MERGE_COUNT(a, b, c);
    c.xy = platform::Array1<Point2>(c.node_count, Point2{-1.0, -1.0});
    c.node_kind = platform::Array1<std::uint8_t>(c.node_count, 0xff);
    c.node_code = platform::Array1<std::int32_t>(c.node_count, 77);
    c.connectivity = platform::Matrix1<std::int32_t>(c.nodes_per_element, c.element_count, -1);
    GRID_MERGE(a, b, c);
    return m;
}

// Every node of C is used by an element and has the code 0; unless `own_close`
// (the inputs hold nodes within the limit themselves), no two nodes are one.
void expect_sound_numbering(const TriGrid2D& c, bool own_close = false)
{
    std::vector<int> used(static_cast<std::size_t>(c.node_count) + 1, 0);
    for (std::int32_t e = 1; e <= c.element_count; ++e)
        for (int r = 1; r <= 6; ++r) {
            const std::int32_t n = c.connectivity(r, e);
            ASSERT_TRUE(n >= 1 && n <= c.node_count) << "element " << e << " row " << r << ": " << n;
            ++used[static_cast<std::size_t>(n)];
        }
    for (std::int32_t i = 1; i <= c.node_count; ++i) {
        EXPECT_GT(used[static_cast<std::size_t>(i)], 0) << "node " << i;
        EXPECT_EQ(c.node_code(i), 0) << "node " << i;
        for (std::int32_t j = own_close ? c.node_count + 1 : i + 1; j <= c.node_count; ++j) {
            const double dx = c.xy(i).x - c.xy(j).x, dy = c.xy(i).y - c.xy(j).y;
            EXPECT_GE(dx * dx + dy * dy, grid_merge_limit()) << "nodes " << i << " and " << j;
        }
    }
}

TEST(GridMerge, GridsWithoutCommonNodesAreConcatenatedInTheMergeOrder)
{
    const TriGrid2D a = split_square(0.0, -1, -1);
    const TriGrid2D b = split_square(3.0, -1, -1);
    const Merged m = merge(a, b);
    const TriGrid2D& c = m.grid;
    EXPECT_EQ(c.element_count, 4);
    EXPECT_EQ(c.node_count, 18);
    EXPECT_EQ(c.vertex_count, 8);
    EXPECT_EQ(c.nodes_per_element, 6);
    EXPECT_EQ(c.vertices_per_element, 3);
    // Corners of A, corners of B, mid-sides of A shifted by B.V = 4, mid-sides of B.
    const std::vector<std::int32_t> from_a = {1, 2, 3, 4, 9, 10, 11, 12, 13};
    const std::vector<std::int32_t> from_b = {5, 6, 7, 8, 14, 15, 16, 17, 18};
    for (std::int32_t i = 1; i <= 9; ++i) {
        const std::int32_t na = from_a[static_cast<std::size_t>(i - 1)], nb = from_b[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(c.xy(na).x, a.xy(i).x);
        EXPECT_EQ(c.xy(na).y, a.xy(i).y);
        EXPECT_EQ(c.node_kind(na), a.node_kind(i));
        EXPECT_EQ(c.xy(nb).x, b.xy(i).x);
        EXPECT_EQ(c.node_kind(nb), b.node_kind(i));
    }
    const std::vector<std::int32_t> rows = {1, 2, 3, 13, 9, 10, 1, 3, 4, 12, 13, 11,
                                            5, 6, 7, 18, 14, 15, 5, 7, 8, 17, 18, 16};
    EXPECT_EQ(c.connectivity.vec(), rows);
    expect_sound_numbering(c);
}

TEST(GridMerge, CommonEdgeOfTwoSplitSquaresBecomesInteriorOrKeepsItsKinds)
{
    struct Case {
        const char* name;
        std::int32_t code_a, code_b;  // on the common edge x = 1
        std::uint8_t end_kind, mid_kind;
    } cases[] = {
        {"codes -1 on both sides", -1, -1, kind_corner, 0},
        {"code -1 on B's side only", 3, -1, kind_corner, 0},
        {"linked codes on both sides", 3, 7, kind_corner | kind_boundary, kind_boundary},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TriGrid2D a = split_square(0.0, 5, k.code_a);
        // A's corners on the common edge as interior corners: with linked codes
        // they become 0x41 as the first two joint nodes in A's order, and the
        // mid-side node between them keeps its kind.
        a.node_kind(2) = a.node_kind(3) = kind_corner;
        const TriGrid2D b = split_square(1.0, k.code_b, 5);
        const Merged m = merge(a, b);
        const TriGrid2D& c = m.grid;
        EXPECT_EQ(c.node_count, a.node_count + b.node_count - 3);
        EXPECT_EQ(c.vertex_count, a.vertex_count + b.vertex_count - 2);
        EXPECT_EQ(c.element_count, 4);
        // The common edge: A's corners 2 and 3 and A's mid-side node 6, shifted by 2.
        EXPECT_EQ(c.node_kind(2), k.end_kind);
        EXPECT_EQ(c.node_kind(3), k.end_kind);
        EXPECT_EQ(c.node_kind(8), k.mid_kind);
        // B's elements use A's nodes on the common edge: B's corners 1 and 4
        // become 2 and 3, its mid-side node 8 (left edge) becomes 6 + 2.
        EXPECT_EQ(c.connectivity(1, 3), 2);
        EXPECT_EQ(c.connectivity(3, 4), 3);
        EXPECT_EQ(c.connectivity(4, 4), 8);
        // The two new corners of B follow A's corners.
        EXPECT_EQ(c.xy(5).x, 2.0);
        EXPECT_EQ(c.xy(6).x, 2.0);
        EXPECT_EQ(c.xy(6).y, 1.0);
        for (std::int32_t n : {1, 4})
            EXPECT_EQ(c.node_kind(n), kind_corner | kind_boundary) << "node " << n;
        expect_sound_numbering(c);
        const grid_checks::EdgeMap edges = grid_checks::check_grid_structure(c);
        EXPECT_EQ(grid_checks::boundary_corner_count(edges), 6);
    }
}

// The first joint node without a code -1 may be a mid-side node of A: it is
// marked at its own number in C (moved up past B's new corners) and stays a
// mid-side node; no mid-side node of C takes the corner kind, which would
// give C more corner-kind nodes than its corner count.
TEST(GridMerge, AJointMidSideNodeBecomesABoundaryMidSideNodeAtItsOwnNumber)
{
    TriGrid2D a = split_square(0.0, 5, 5);
    a.node_code(3) = a.node_code(4) = -1;  // the top corners, shared; the top middle (node 7) linked
    const std::uint8_t bc = kind_corner | kind_boundary, bm = kind_boundary;
    // B: a triangle on A's top edge, its side 1-2 on it.
    const TriGrid2D b = hand_grid(3,
                                  {{{0, 1}, bc, -1},
                                   {{1, 1}, bc, -1},
                                   {{0.5, 2}, bc, 5},
                                   {{0.25, 1.5}, bm, 5},
                                   {{0.5, 1}, bm, 5},
                                   {{0.75, 1.5}, bm, 5}},
                                  {{1, 2, 3, 4, 5, 6}});
    const Merged m = merge(a, b);
    const TriGrid2D& c = m.grid;
    ASSERT_EQ(c.vertex_count, 5);
    ASSERT_EQ(c.node_count, 12);
    for (std::int32_t i = 1; i <= c.node_count; ++i)
        EXPECT_EQ(c.node_kind(i) >= kind_corner, i <= c.vertex_count) << "node " << i;
    EXPECT_EQ(c.xy(8).x, 0.5);  // A's node 7, moved up by B's one new corner
    EXPECT_EQ(c.xy(8).y, 1.0);
    EXPECT_EQ(c.node_kind(8), kind_boundary);
    EXPECT_EQ(c.node_kind(7), a.node_kind(6));
    expect_sound_numbering(c);
}

// A's inner corner 0.005 from the middle of the common edge, where both grids
// have a mid-side node: B's mid-side node joins A's, not the nearer-numbered
// corner, and C keeps its rows in their sorts.
TEST(GridMerge, ANodeJoinsTheNearestNodeOfItsOwnSort)
{
    const std::uint8_t bc = kind_corner | kind_boundary, bm = kind_boundary;
    // A: the unit square in four triangles about an inner corner at (0.995, 0.5).
    const TriGrid2D a = hand_grid(5,
                                  {{{0, 0}, bc, 5},
                                   {{1, 0}, bc, -1},
                                   {{1, 1}, bc, -1},
                                   {{0, 1}, bc, 5},
                                   {{0.995, 0.5}, kind_corner, 0},
                                   {{0.5, 0}, bm, 5},
                                   {{1, 0.5}, bm, -1},
                                   {{0.5, 1}, bm, 5},
                                   {{0, 0.5}, bm, 5},
                                   {{0.4975, 0.25}, 0, 0},
                                   {{0.9975, 0.25}, 0, 0},
                                   {{0.9975, 0.75}, 0, 0},
                                   {{0.4975, 0.75}, 0, 0}},
                                  {{1, 2, 5, 10, 6, 11}, {2, 3, 5, 11, 7, 12}, {3, 4, 5, 12, 8, 13}, {4, 1, 5, 13, 9, 10}});
    const TriGrid2D b = split_square(1.0, -1, 5);
    const Merged m = merge(a, b);
    const TriGrid2D& c = m.grid;
    EXPECT_EQ(c.node_count, a.node_count + b.node_count - 3);
    EXPECT_EQ(c.vertex_count, a.vertex_count + b.vertex_count - 2);
    EXPECT_EQ(m.counted.node_count, c.node_count);
    // B's left mid-side node 8 is A's node 7, moved up by B's two new corners.
    EXPECT_EQ(c.connectivity(4, 4 + 2), 7 + 2);
    grid_checks::check_grid_structure(c);
    expect_sound_numbering(c, true);
}

TEST(GridMerge, NodesJoinBelowTheSinglePrecisionLimit)
{
    const TriGrid2D a = split_square(0.0, 5, -1);
    for (const auto& [gap, joined] : {std::pair{0.009, true}, std::pair{0.011, false}}) {
        SCOPED_TRACE(gap);
        const TriGrid2D b = split_square(1.0 + gap, -1, 5);
        TriGrid2D c;
        GRID_MERGE_COUNT(a, b, c);
        EXPECT_EQ(c.node_count, joined ? 15 : 18);
        EXPECT_EQ(c.vertex_count, joined ? 6 : 8);
    }
    EXPECT_EQ(grid_merge_limit(), 9.999999747378752e-05);
}

// A node of B within the limit of three nodes of A (two corners 0.008 apart and
// the mid-side node between them).  Counted once per pair and dropped once, it
// would leave C's arrays two nodes short of the count; it is counted once and
// joined to the first of the three.
TEST(GridMerge, NodeOfBNearTwoNodesOfAJoinsTheFirstAndCountsOnce)
{
    const std::uint8_t bc = kind_corner | kind_boundary, bm = kind_boundary;
    // A: one triangle with two corners 0.008 apart.
    const TriGrid2D a = hand_grid(3,
                                  {{{0, 0}, bc, 5},
                                   {{0.008, 0}, bc, 5},
                                   {{0, 1}, bc, 5},
                                   {{0, 0.5}, bm, 5},
                                   {{0.004, 0}, bm, 5},
                                   {{0.004, 0.5}, bm, 5}},
                                  {{1, 2, 3, 4, 5, 6}});
    // B: one triangle whose first corner lies on A's mid-side node 5.
    const TriGrid2D b = hand_grid(3,
                                  {{{0.004, 0}, bc, 5},
                                   {{1, -1}, bc, 5},
                                   {{1, 0}, bc, 5},
                                   {{0.502, 0}, bm, 5},
                                   {{0.502, -0.5}, bm, 5},
                                   {{1, -0.5}, bm, 5}},
                                  {{1, 2, 3, 4, 5, 6}});
    const Merged m = merge(a, b);
    const TriGrid2D& c = m.grid;
    EXPECT_EQ(c.node_count, 11);
    EXPECT_EQ(c.vertex_count, 5);
    EXPECT_EQ(m.counted.node_count, 11);
    EXPECT_EQ(c.connectivity(1, 2), 1);  // B's corner 1 joins A's corner 1
    EXPECT_EQ(c.xy(4).x, 1.0);           // B's other corners follow A's
    EXPECT_EQ(c.xy(5).y, 0.0);
    expect_sound_numbering(c, true);
}

TEST(GridMerge, TwoMeshedSquaresSideBySideMakeOneSoundGrid)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked boundary codes" : "codes -1");
        const TriGrid2D a = contour_fixtures::meshed_square(0.0, 24, linked);
        const TriGrid2D b = contour_fixtures::meshed_square(1.0, 24, linked);
        const Merged m = merge(a, b);
        const TriGrid2D& c = m.grid;
        std::int32_t common = 0, common_corners = 0;
        for (std::int32_t i = 1; i <= a.node_count; ++i)
            if (std::fabs(a.xy(i).x - 1.0) < 1e-12) {
                ++common;
                common_corners += i <= a.vertex_count;
            }
        ASSERT_GE(common_corners, 2);
        EXPECT_EQ(c.node_count, a.node_count + b.node_count - common);
        EXPECT_EQ(c.vertex_count, a.vertex_count + b.vertex_count - common_corners);
        EXPECT_EQ(m.counted.node_count, c.node_count);
        expect_sound_numbering(c);
        const grid_checks::EdgeMap edges = grid_checks::check_grid_structure(c);
        const std::int32_t boundary = grid_checks::boundary_corner_count(edges);
        EXPECT_EQ(c.element_count, 2 * (c.vertex_count - boundary) + boundary - 2);
        double area_a = 0.0, area_b = 0.0, area_c = 0.0;
        S_GRID_2D(a, area_a);
        S_GRID_2D(b, area_b);
        S_GRID_2D(c, area_c);
        EXPECT_NEAR(area_c, area_a + area_b, 1e-12);
        EXPECT_NEAR(area_c, 2.0, 1e-12);
        // The common edge: interior with the codes -1; with linked codes it keeps
        // A's boundary kinds, the first two of its nodes in A's order marked 0x41.
        std::int32_t boundary_kind = 0;
        for (std::int32_t i = 1; i <= a.node_count; ++i) {
            if (std::fabs(a.xy(i).x - 1.0) >= 1e-12)
                continue;
            const std::int32_t n = i <= a.vertex_count ? i : i + (c.vertex_count - a.vertex_count);
            boundary_kind += (c.node_kind(n) & kind_boundary) != 0;
        }
        EXPECT_EQ(boundary_kind, linked ? common : 0);
    }
}

}  // namespace
