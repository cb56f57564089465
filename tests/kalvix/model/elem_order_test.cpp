// Element order: the element graph, the breadth-first levels, the choice of
// the root and the renumbering, against the all-pairs search over every root.
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/sweep.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace kalvix::model;
using testing_support::one_triangle_grid;
using testing_support::rectangle_grid;

// Tetrahedra in a row; pieces[k] of them in piece k, each sharing one corner
// with the one before it in its piece.  Mid-side entries are nodes of their
// own.
Grid3D tetrahedron_chain(const std::vector<std::int32_t>& pieces)
{
    std::int32_t ne = 0;
    for (std::int32_t p : pieces)
        ne += p;
    Grid3D g;
    g.elemCount = ne;
    g.elemNodes = 10;
    g.elemCorners = 4;
    g.cornerCount = 4 * ne;  // an upper bound, fixed below
    g.conn.assign(10, ne, 0);
    g.elemShape.assign(ne, shape_tetrahedron);
    std::int32_t corner = 0;
    std::int32_t e = 0;
    for (std::int32_t p : pieces) {
        for (std::int32_t k = 0; k < p; ++k) {
            ++e;
            const std::int32_t first = k == 0 ? ++corner : corner;
            g.conn(1, e) = first;
            for (std::int32_t r = 2; r <= 4; ++r)
                g.conn(r, e) = ++corner;
        }
    }
    g.cornerCount = corner;
    std::int32_t node = corner;
    for (e = 1; e <= ne; ++e)
        for (std::int32_t r = 5; r <= 10; ++r)
            g.conn(r, e) = ++node;
    g.nodeCount = node;
    g.coord.assign(node);
    g.nodeCode.assign(node, 0);
    g.surfIndex.assign(node, 0);
    return g;
}

std::vector<std::int32_t> numbers(const platform::Array1<std::int32_t>& a) { return {a.begin(), a.end()}; }

// The first corner of every element, which follows it through a renumbering.
std::vector<std::int32_t> first_corners(const Grid3D& g)
{
    std::vector<std::int32_t> out;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        out.push_back(g.conn(1, e));
    return out;
}

TEST(LevelStruct, ChainOfFiveFromTheMiddleAndFromTheEnd)
{
    const Grid3D g = tetrahedron_chain({5});
    const ElementGraph graph = element_graph(g);
    EXPECT_EQ(std::vector<std::int32_t>(graph.neighbours(3).begin(), graph.neighbours(3).end()),
              (std::vector<std::int32_t>{2, 4}));
    platform::Array1<std::int32_t> number(5, 7);
    std::int32_t width = -1;
    LEVEL_STRUCT(3, graph, number, 5, width);
    EXPECT_EQ(numbers(number), (std::vector<std::int32_t>{4, 2, 1, 3, 5}));
    EXPECT_EQ(width, 2);
    LEVEL_STRUCT(1, graph, number, 5, width);
    EXPECT_EQ(numbers(number), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(width, 1);
}

TEST(ElemNeighbours, NarrowestRootWinsAndTheGridFollowsItsLevels)
{
    struct Case {
        const char* name;
        Grid3D grid;
        std::vector<std::int32_t> order;  // old element of each new place
        std::int32_t min_width, max_width;
    };
    // A chain of three with the middle element numbered 1: roots 2 and 3 give
    // width 1, root 1 width 2.
    Grid3D middle_first = tetrahedron_chain({3});
    {
        std::vector<std::int32_t> as_chain = {2, 1, 3};  // place of chain element k
        Grid3D g = middle_first;
        for (std::int32_t k = 1; k <= 3; ++k)
            for (std::int32_t r = 1; r <= 10; ++r)
                g.conn(r, as_chain[static_cast<std::size_t>(k - 1)]) = middle_first.conn(r, k);
        middle_first = g;
    }
    std::vector<Case> cases;
    cases.push_back({"chain of five", tetrahedron_chain({5}), {1, 2, 3, 4, 5}, 1, 2});
    cases.push_back({"chain of three, middle first", middle_first, {2, 1, 3}, 1, 2});
    cases.push_back({"one element", tetrahedron_chain({1}), {1}, 0, 0});
    for (Case& c : cases) {
        const std::vector<std::int32_t> before = first_corners(c.grid);
        std::int32_t lo = -1;
        std::int32_t hi = -1;
        ELEM_NEIGHBOURS(c.grid, lo, hi);
        EXPECT_EQ(lo, c.min_width) << c.name;
        EXPECT_EQ(hi, c.max_width) << c.name;
        std::vector<std::int32_t> expected;
        for (std::int32_t old : c.order)
            expected.push_back(before[static_cast<std::size_t>(old - 1)]);
        EXPECT_EQ(first_corners(c.grid), expected) << c.name;
        EXPECT_EQ(grid3d_fault(c.grid), "") << c.name;
    }
}

TEST(ElemNeighbours, PiecesTheRootDoesNotReachFollowFromTheirLowestElement)
{
    // Pieces of 2 and 3 elements: roots 1, 2 (width 1) and 3..5; root 1 wins,
    // then piece two from its lowest element, element 3.
    Grid3D g = tetrahedron_chain({2, 3});
    const std::vector<std::int32_t> before = first_corners(g);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    ELEM_NEIGHBOURS(g, lo, hi);
    EXPECT_EQ(first_corners(g), before);
    EXPECT_EQ(lo, 1);
    // A chain of three and a lone element: the lone element (width 0) is the
    // root, then the chain from its lowest element.
    Grid3D h = tetrahedron_chain({3, 1});
    const std::vector<std::int32_t> h_before = first_corners(h);
    ELEM_NEIGHBOURS(h, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(first_corners(h), (std::vector<std::int32_t>{h_before[3], h_before[0], h_before[1], h_before[2]}));
    EXPECT_EQ(grid3d_fault(h), "");
}

TEST(ElemNeighbours, AWedgeCountsItsSixCornersATetrahedronItsFour)
{
    // One wedge below three tetrahedra: the second tetrahedron touches the
    // wedge at its corner 6 alone.
    const Grid3D wedge = testing_support::swept_grid(one_triangle_grid(), 1, 0.0, 1.0);
    const Grid3D tets = testing_support::swept_grid(one_triangle_grid(), 1, 1.0, 2.0, sweep_tetrahedra);
    Grid3D g;
    JOIN_GR3D(wedge, tets, g);
    ASSERT_EQ(grid3d_fault(g), "");
    const ElementGraph graph = element_graph(g);
    EXPECT_EQ(std::vector<std::int32_t>(graph.neighbours(1).begin(), graph.neighbours(1).end()),
              (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(std::vector<std::int32_t>(graph.neighbours(3).begin(), graph.neighbours(3).end()),
              (std::vector<std::int32_t>{1, 2, 4}));
}

TEST(ElemNeighbours, KeepsTheListsRootAndOrderOfTheFullSearch)
{
    for (const auto& [nx, ny, layers] : std::vector<std::array<std::int32_t, 3>>{{1, 1, 1}, {4, 3, 3}, {7, 2, 6}, {12, 5, 4}}) {
        Grid3D g = testing_support::swept_grid(rectangle_grid(nx, ny, 7.0, 5.0), layers, 0.0, 10.0);
        const ElementGraph reference = testing_support::all_pairs_graph(g);
        EXPECT_EQ(element_graph(g).adj, reference.adj);
        EXPECT_EQ(element_graph(g).first, reference.first);
        std::int32_t ref_lo = 0;
        std::int32_t ref_hi = 0;
        const auto expected = testing_support::full_search_columns(g, ref_lo, ref_hi);
        std::int32_t lo = 0;
        std::int32_t hi = 0;
        ELEM_NEIGHBOURS(g, lo, hi);
        EXPECT_EQ(lo, ref_lo);
        EXPECT_LE(hi, ref_hi);
        EXPECT_EQ(testing_support::element_columns(g), expected) << nx << " x " << ny << " x " << layers;
    }
}

}  // namespace
