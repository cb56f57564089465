#include "pass_fixture.hpp"
#include "solver_setup.hpp"

#include "support/scratch_dir.hpp"

#include "tolvex/element_order.hpp"
#include "tolvex/module_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace tolvex;
using Conn = std::vector<std::array<std::int32_t, 6>>;

void set_connectivity(const Conn& conn)
{
    reset_data();
    ModuleData& d = data();
    d.sizes.ne = static_cast<int>(conn.size());
    int nn = 0;
    for (const auto& e : conn)
        for (int n : e)
            nn = std::max(nn, std::abs(n));
    d.sizes.nn = nn;
    d.f.elem_conn.assign(6, d.sizes.ne, 0);
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int k = 1; k <= 6; ++k)
            d.f.elem_conn(k, e) = conn[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(k - 1)];
}

Conn connectivity()
{
    Conn c;
    const auto& m = data().f.elem_conn;
    for (int e = 1; e <= m.cols(); ++e)
        c.push_back({m(1, e), m(2, e), m(3, e), m(4, e), m(5, e), m(6, e)});
    return c;
}

TEST(ElementOrder, OneElementKeepsItsPlace)
{
    set_connectivity({{1, 2, 3, 4, 5, 6}});
    const Neighbours nb = corner_neighbours();
    platform::Array1<std::int32_t> order(1);
    int width = -1;
    ORDER_FROM(1, nb, order, width);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(order(1), 1);
    ELEM_ORDER();
    EXPECT_EQ(connectivity(), (Conn{{1, 2, 3, 4, 5, 6}}));
}

TEST(ElementOrder, TwoElementsSharingACornerStayInOrder)
{
    // Corner 3 is shared; mid-side nodes play no part.
    const Conn conn{{1, 2, 3, 6, 7, 8}, {3, 4, 5, 9, 10, 11}};
    set_connectivity(conn);
    const Neighbours nb = corner_neighbours();
    platform::Array1<std::int32_t> order(2);
    for (int s = 1; s <= 2; ++s) {
        int width = 0;
        ORDER_FROM(s, nb, order, width);
        EXPECT_EQ(width, 1);
    }
    ELEM_ORDER();
    EXPECT_EQ(connectivity(), conn);
}

TEST(ElementOrder, NarrowestStartWinsAndTiesGoToTheLowerNumber)
{
    // A chain 2 - 1 - 3 through shared corners: starts 2 and 3 both give
    // levels of one element, and 2 is the lower number.  Negative entries come
    // out positive.
    set_connectivity({{1, 2, 3, 10, 11, 12}, {-4, 5, 1, 13, 14, -15}, {3, 6, 7, 16, 17, 18}});
    const Neighbours nb = corner_neighbours();
    EXPECT_EQ(nb[1], (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(nb[2], (std::vector<std::int32_t>{1}));
    ELEM_ORDER();
    EXPECT_EQ(connectivity(), (Conn{{4, 5, 1, 13, 14, 15}, {1, 2, 3, 10, 11, 12}, {3, 6, 7, 16, 17, 18}}));
}

TEST(ElementOrder, StructuredPassMeshIsNumberedLevelByLevel)
{
    // Two element rows across the radius and four along the axis: 16 elements,
    // numbered by the fixture row by row from the entry, each pair of a row
    // sharing its corners with the next.  Worked by hand: from element 1 the
    // levels are {2..8}, {9..12}, {13..16} (largest 7), and no start does
    // better, so that numbering stands.  Moving element 13 to the front makes it
    // the lowest start of width 7; its levels are {9, 10, 11, 12, 14, 15, 16},
    // then {5, 6, 8} (met from 9) and 7 (met from 11), then {1, 2, 3, 4}.
    testing_support::ScratchDir dir;
    tolvex_fixture::PassGeometry g;
    g.nr = 2;
    g.entry_length = 0.0;
    g.exit_length = 0.0;
    g.bearing = 1.0;
    g.h = 1.0;
    tolvex_fixture::SolverInput p = tolvex_fixture::drawing_pass(g);
    ASSERT_EQ(p.elements.size(), 16u);
    const auto rows = p.elements;
    auto rows_of = [&](std::initializer_list<int> old) {
        Conn c;
        for (int e : old)
            c.push_back(rows[static_cast<std::size_t>(e - 1)]);
        return c;
    };

    tolvex_fixture::load_pass(p);
    ELEM_ORDER();
    EXPECT_EQ(connectivity(), rows_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    p.elements = rows_of({13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16});
    tolvex_fixture::load_pass(p);
    ELEM_ORDER();
    EXPECT_EQ(connectivity(), rows_of({13, 9, 10, 11, 12, 14, 15, 16, 5, 6, 8, 7, 1, 2, 3, 4}));
}

TEST(ElementOrderDeathTest, MeshInTwoPiecesIsRefused)
{
    set_connectivity({{1, 2, 3, 7, 8, 9}, {4, 5, 6, 10, 11, 12}});
    EXPECT_EXIT(ELEM_ORDER(), testing::ExitedWithCode(1),
                "^solver.tmp: the mesh is not connected through element corners \\(element 2 cannot be reached "
                "from element 1\\)\n$");
}

}  // namespace
