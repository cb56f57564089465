#include "decomposition_checks.hpp"
#include "rinvol/fill.hpp"
#include "rinvol/geometry.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace {

using namespace rinvol;
using testing_support::ScratchDir;

EdgeNodes edge_nodes()
{
    WorkingStore& s = state().store;
    return EdgeNodes{Span<int32_t>(s.edge_first_node), Span<int32_t>(s.edge_node_count)};
}

// Fills the decomposition loaded in the store with the spacings given.
TriangleTable fill(const std::vector<double>& spacings)
{
    WorkingStore& s = state().store;
    for (std::size_t p = 0; p < spacings.size(); ++p)
        s.poly_spacing(static_cast<int32_t>(p) + 1) = spacings[p];
    TriangleTable table{Span<Triangle>(s.elements)};
    MESH_POLYGONS(s.dec, Span<double>(s.poly_spacing), table, edge_nodes(), Span<int32_t>(s.int_work),
                  Span<double>(s.real_work));
    return table;
}

// len / h up to 4/3 gives one segment; 1.4 two; 2.4 still two (2.4 - 2 is not
// above 2/5); 2.41 three; 4 four.
TEST(RinvolFill, EdgeDivision)
{
    ScratchDir dir;
    struct Case {
        double ratio;
        int32_t nodes;
    };
    for (const Case& c : {Case{1.0, 0}, Case{4.0 / 3.0, 0}, Case{1.4, 1}, Case{2.4, 1}, Case{2.41, 2}, Case{4.0, 3},
                          Case{0.3, 0}}) {
        SCOPED_TRACE(c.ratio);
        Decomposition& d = rinvol_checks::load(testing_support::square_4x4());
        state().store.poly_spacing(1) = 4.0 / c.ratio;
        SUBDIVIDE_EDGES(d, Span<double>(state().store.poly_spacing), edge_nodes());
        for (int32_t u = 1; u <= 4; ++u) {
            EXPECT_EQ(state().store.edge_node_count(u), c.nodes);
            EXPECT_EQ(state().store.edge_first_node(u), c.nodes == 0 ? 0 : 5 + (u - 1) * c.nodes);
        }
        EXPECT_EQ(d.point_count, 4 + 4 * c.nodes);
        // Evenly along the edge from (0, 0) to (4, 0).
        for (int32_t k = 1; k <= c.nodes; ++k) {
            EXPECT_NEAR(d.xy(4 + k).x, 4.0 * k / (c.nodes + 1), 1e-14);
            EXPECT_EQ(d.xy(4 + k).y, 0.0);
        }
    }
}

// An edge between polygons of spacings 1 and 4 is divided as at spacing 2;
// both sides list the same nodes, in opposite directions.
TEST(RinvolFill, ASharedEdgeIsDividedAtTheMeanSpacing)
{
    ScratchDir dir;
    Decomposition& d = rinvol_checks::load(testing_support::curve_set_file(
        {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {16, 0}, {16, 8}}, {{0, {1, -2, 3, 4}}, {0, {2, 5, 6, -3}}}));
    const TriangleTable table = fill({1.0, 4.0});
    const WorkingStore& s = state().store;
    const int32_t a = 2;  // the shared edge in polygon 1: (8, 0) -> (8, 8)
    const int32_t b = d.use(a).twin;
    ASSERT_GT(b, 0);
    EXPECT_EQ(s.edge_node_count(a), 3);
    EXPECT_EQ(s.edge_node_count(b), -3);
    EXPECT_EQ(s.edge_first_node(a), s.edge_first_node(b));
    EXPECT_EQ(s.edge_node_count(1), 7);  // 8 long at spacing 1
    EXPECT_EQ(s.edge_node_count(6), 1);  // 8 long at spacing 4
    EXPECT_EQ(d.xy(s.edge_first_node(a)).y, 2.0);
    // The mesh conforms across the edge: every edge node is in triangles of
    // both polygons.
    for (int32_t q = s.edge_first_node(a); q < s.edge_first_node(a) + 3; ++q) {
        std::vector<int32_t> in;
        for (int32_t t = 1; t <= table.count; ++t)
            if (std::count(table.elements(t).begin(), table.elements(t).end(), q))
                in.push_back(t);
        EXPECT_GE(in.size(), 2u) << q;
    }
}

// The square of side 4h with corners only: 3 inner nodes per side (16 boundary
// nodes); the inner square of side (4 - sqrt 2) h has the diameter
// (4 sqrt 2 - 2) h, so K = 3 and rows of 1, 3, 3 and 1 nodes across it, with
// 2, 4 and 2 triangles between them; the ring of 6 outer row nodes and the 16
// boundary nodes make a strip of 22 triangles: 24 nodes and 30 triangles.
TEST(RinvolFill, TheSquareOfFourSpacings)
{
    ScratchDir dir;
    Decomposition& d = rinvol_checks::load(testing_support::square_4x4());
    const TriangleTable table = fill({1.0});
    EXPECT_EQ(d.point_count, 24);
    ASSERT_EQ(table.count, 30);
    // The rows run across the diagonal the diameter took: nodes 17 to 24 by
    // x + y or by x - y.
    for (const double turn : {1.0, -1.0}) {
        std::map<long, int> rows;
        for (int32_t p = 17; p <= 24; ++p)
            ++rows[std::lround(1e6 * (d.xy(p).x + turn * d.xy(p).y))];
        std::vector<int> sizes;
        for (const auto& [level, n] : rows)
            sizes.push_back(n);
        if (sizes.size() == 4)
            EXPECT_EQ(sizes, (std::vector<int>{1, 3, 3, 1}));
        else
            EXPECT_EQ(sizes.size(), 3u);
    }
    // Row triangles first, on row nodes alone, right isosceles with legs h.
    for (int32_t t = 1; t <= 30; ++t) {
        const Triangle& tri = table.elements(t);
        const bool on_rows = std::all_of(tri.begin(), tri.end(), [](int32_t p) { return p >= 17; });
        EXPECT_EQ(on_rows, t <= 8) << t;
        if (t <= 8) {
            std::vector<double> sides{distance2(d.xy(tri[0]), d.xy(tri[1])), distance2(d.xy(tri[1]), d.xy(tri[2])),
                                      distance2(d.xy(tri[2]), d.xy(tri[0]))};
            std::sort(sides.begin(), sides.end());
            EXPECT_NEAR(sides[0], 1.0, 1e-12);
            EXPECT_NEAR(sides[1], 1.0, 1e-12);
            EXPECT_NEAR(sides[2], 2.0, 1e-12);
        }
        EXPECT_GT(TRIANGLE_AREA2(d.xy(tri[0]), d.xy(tri[1]), d.xy(tri[2])), 0.0);
    }
}

// Nothing left inside a small triangle: its three nodes make one triangle.
// A square narrower than the spacing inside: one node at the middle of the
// inner diameter and a fan of one strip triangle per boundary node.
TEST(RinvolFill, SmallPolygons)
{
    ScratchDir dir;
    Decomposition& d = rinvol_checks::load(testing_support::region_file({{{0, 0}, {1, 0}, {0, 1}}}));
    TriangleTable table = fill({5.0});
    ASSERT_EQ(table.count, 1);
    Triangle only = table.elements(1);
    std::rotate(only.begin(), std::min_element(only.begin(), only.end()), only.end());
    EXPECT_EQ(only, (Triangle{1, 2, 3}));
    EXPECT_EQ(d.point_count, 3);

    rinvol_checks::load(testing_support::square_4x4());
    table = fill({2.0});
    EXPECT_EQ(d.point_count, 9);  // 4 corners, 4 edge nodes, 1 inner node
    EXPECT_NEAR(d.xy(9).x, 2.0, 1e-12);
    EXPECT_NEAR(d.xy(9).y, 2.0, 1e-12);
    ASSERT_EQ(table.count, 8);
    for (int32_t t = 1; t <= 8; ++t)
        EXPECT_EQ(std::count(table.elements(t).begin(), table.elements(t).end(), 9), 1) << t;
}

TEST(RinvolFill, RotateList)
{
    struct Case {
        int32_t b;
        std::vector<int32_t> out;
    };
    for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 6}}, Case{2, {3, 4, 5, 6, 1, 2}}, Case{4, {5, 6, 1, 2, 3, 4}},
                          Case{8, {3, 4, 5, 6, 1, 2}}, Case{-1, {6, 1, 2, 3, 4, 5}}, Case{6, {1, 2, 3, 4, 5, 6}}}) {
        std::vector<int32_t> list{1, 2, 3, 4, 5, 6};
        ROTATE_LIST(6, Span<int32_t>(list.data(), 0, 5), c.b);
        EXPECT_EQ(list, c.out) << c.b;
    }
}

// The square of side 4 moved in by 1 is the square of side 2; a corner cut
// off it moves in past the inner square and drops out; a triangle moved in
// beyond its inradius leaves nothing.
TEST(RinvolFill, OffsetPolygon)
{
    INIT_TOLERANCE(0.0);
    struct Case {
        std::vector<Point> corners;
        double inward;
        std::vector<Point> inner;  // counterclockwise from the closing vertex
    };
    const std::vector<Case> cases{
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1.0, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
        {{{0, 0}, {4, 0}, {4, 3.9}, {3.9, 4}, {0, 4}}, 1.0, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
        {{{0, 0}, {4, 0}, {0, 3}}, 1.2, {}},
        {{{0, 0}, {4, 0}, {0, 3}}, 0.5, {{0.5, 0.5}, {2.5, 0.5}, {0.5, 2.0}}},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.corners.size());
        std::vector<double> x, y, inward(static_cast<std::size_t>(n), c.inward), ox(16), oy(16);
        for (const Point& p : c.corners) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        x.push_back(x[0]);
        y.push_back(y[0]);
        std::vector<int32_t> lines(16);
        const int32_t m = OFFSET_POLYGON(n, Span<const double>(x.data(), 0, n), Span<const double>(y.data(), 0, n),
                                         Span<const double>(inward.data(), 0, n - 1), Span<double>(ox.data(), 0, 15),
                                         Span<double>(oy.data(), 0, 15), Span<int32_t>(lines.data(), 0, 15));
        ASSERT_EQ(m, static_cast<int32_t>(c.inner.size()));
        if (m == 0)
            continue;
        EXPECT_EQ(ox[0], ox[static_cast<std::size_t>(m)]);
        EXPECT_EQ(oy[0], oy[static_cast<std::size_t>(m)]);
        // The same vertices in the same turn, from wherever the list starts.
        const auto start = std::find_if(c.inner.begin(), c.inner.end(), [&](const Point& p) {
            return std::abs(p.x - ox[1]) < 1e-12 && std::abs(p.y - oy[1]) < 1e-12;
        });
        ASSERT_NE(start, c.inner.end());
        for (int32_t k = 0; k < m; ++k) {
            const Point& p = c.inner[static_cast<std::size_t>((start - c.inner.begin() + k) % m)];
            EXPECT_NEAR(ox[static_cast<std::size_t>(k + 1)], p.x, 1e-12) << k;
            EXPECT_NEAR(oy[static_cast<std::size_t>(k + 1)], p.y, 1e-12) << k;
        }
    }
}

}  // namespace
