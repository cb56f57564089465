/*
 * Evaluates the geometry and edge topology of a 6-node triangle grid for tests to assert on. The
 * structure check walks the elements once, testing node ranges before it reads coordinates, and
 * gathers an edge map on the way. Node and edge totals are compared only after that walk, when the
 * map is complete. The same map then goes to the boundary count, which needs no further access to
 * the grid.
 */
#include "grid_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace grid_checks {

using kalvix::contour::Point2;

double jacobian(const Grid2D& g, std::int32_t e, double l2, double l3)
{
    // L1 depends on L2 and L3, so a derivative along L2 is the L2 column minus the L1 column, and
    // likewise for L3. The corners (0,0), (1,0), (0,1) with midpoint mid-side nodes give 1
    // everywhere, twice the area.
    const double l1 = 1.0 - l2 - l3;
    // Derivatives of N1..N6 by L1, L2, L3.
    const double d1[6] = {4 * l1 - 1, 0, 0, 4 * l3, 4 * l2, 0};
    const double d2[6] = {0, 4 * l2 - 1, 0, 0, 4 * l1, 4 * l3};
    const double d3[6] = {0, 0, 4 * l3 - 1, 4 * l1, 0, 4 * l2};
    double xa = 0, ya = 0, xb = 0, yb = 0;
    for (int k = 0; k < 6; ++k) {
        const Point2& p = g.xy(g.connectivity(k + 1, e));
        xa += (d2[k] - d1[k]) * p.x;
        ya += (d2[k] - d1[k]) * p.y;
        xb += (d3[k] - d1[k]) * p.x;
        yb += (d3[k] - d1[k]) * p.y;
    }
    return xa * yb - xb * ya;
}

namespace {

// The 7 points of the triangle rule, as (L2, L3).
const std::array<std::pair<double, double>, 7> seven_points = {{{1.0 / 3, 1.0 / 3},
                                                                {0.0597158717, 0.4701420641},
                                                                {0.4701420641, 0.0597158717},
                                                                {0.4701420641, 0.4701420641},
                                                                {0.7974269853, 0.1012865073},
                                                                {0.1012865073, 0.7974269853},
                                                                {0.1012865073, 0.1012865073}}};

}  // namespace

EdgeMap check_grid_structure(const Grid2D& g)
{
    const std::int32_t ne = g.element_count, nn = g.node_count, nv = g.vertex_count;
    EdgeMap edges;
    // Slot 0 stays unused because nodes are numbered from 1.
    std::vector<int> mid_uses(static_cast<std::size_t>(nn) + 1, 0);
    for (std::int32_t e = 1; e <= ne; ++e) {
        for (int r = 1; r <= 3; ++r)
            EXPECT_TRUE(g.connectivity(r, e) >= 1 && g.connectivity(r, e) <= nv) << "element " << e;
        for (int r = 4; r <= 6; ++r)
            EXPECT_TRUE(g.connectivity(r, e) > nv && g.connectivity(r, e) <= nn) << "element " << e;
        // A node number out of range must not reach the coordinate lookups below. HasFailure
        // covers the whole running test, so an earlier failed expectation also ends the walk here,
        // with a partial map.
        if (testing::Test::HasFailure())
            return edges;
        const Point2 &a = g.xy(g.connectivity(1, e)), &b = g.xy(g.connectivity(2, e)), &c = g.xy(g.connectivity(3, e));
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y), 0.0) << "element " << e;
        for (const auto& [l2, l3] : seven_points)
            EXPECT_GT(jacobian(g, e, l2, l3), 0.0) << "element " << e;
        const int ends[3][3] = {{4, 3, 1}, {5, 1, 2}, {6, 2, 3}};  // mid-side row and its edge
        for (const auto& t : ends) {
            const std::int32_t p = g.connectivity(t[1], e), q = g.connectivity(t[2], e);
            // Neighbours run along a shared edge in opposite directions; ordering the ends gives
            // both the same key. A new entry starts with uses 0.
            EdgeUse& edge = edges[{std::min(p, q), std::max(p, q)}];
            // Only the first use of an edge counts its mid-side node, so a node serving one edge
            // ends at 1 even when two elements share that edge.
            if (edge.uses == 0)
                ++mid_uses[static_cast<std::size_t>(g.connectivity(t[0], e))];
            else
                EXPECT_EQ(edge.mid, g.connectivity(t[0], e)) << "shared edge " << p << "-" << q;
            ++edge.uses;
            edge.mid = g.connectivity(t[0], e);
        }
    }
    // A square split into two triangles has 4 corners and 5 edges, hence 9 nodes.
    EXPECT_EQ(nn, nv + static_cast<std::int32_t>(edges.size()));
    for (std::int32_t i = nv + 1; i <= nn; ++i)
        EXPECT_EQ(mid_uses[static_cast<std::size_t>(i)], 1) << "mid-side node " << i;
    for (const auto& [ends, edge] : edges)
        EXPECT_LE(edge.uses, 2) << "edge " << ends.first << "-" << ends.second;
    return edges;
}

std::int32_t boundary_corner_count(const EdgeMap& edges)
{
    // A boundary corner normally ends two boundary edges, so the set removes repeats: a split
    // square inserts 8 ends and keeps 4.
    std::set<std::int32_t> corners;
    for (const auto& [ends, edge] : edges)
        if (edge.uses == 1) {
            corners.insert(ends.first);
            corners.insert(ends.second);
        }
    return static_cast<std::int32_t>(corners.size());
}

}  // namespace grid_checks
