/*
 * Exercises the steps that finish a triangulated grid, and the area, quality and contour nesting
 * helpers, on shapes small enough to work out by hand. Most grids come from one builder that
 * leaves mid-side rows in the triangulator's order with all codes 0. Tests that address mid-side
 * nodes by row call MARK_NODES_2D first, since it turns those rows into Grid2D order. It must run
 * once per grid for that, because each further call turns them again.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/exports.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;

// A 6-node grid from corner triangles; mid-side nodes at the edge midpoints, in
// the triangulator's row order (edges 1-2, 2-3, 3-1).
TriGrid2D grid_from(const std::vector<Point2>& corners, const std::vector<std::array<int, 3>>& triangles)
{
    // Keyed by the ordered corner pair, so two triangles on one edge get the same mid-side node
    // instead of two at one place.
    std::map<std::pair<int, int>, int> edge_node;
    std::vector<Point2> xy = corners;
    TriGrid2D g;
    g.element_count = static_cast<std::int32_t>(triangles.size());
    g.connectivity = platform::Matrix1<std::int32_t>(6, g.element_count);
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const auto& t = triangles[static_cast<std::size_t>(e - 1)];
        for (int r = 0; r < 3; ++r) {
            g.connectivity(r + 1, e) = t[static_cast<std::size_t>(r)];
            const int a = t[static_cast<std::size_t>(r)], b = t[static_cast<std::size_t>((r + 1) % 3)];
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            if (!edge_node.count(key)) {
                const Point2 pa = corners[static_cast<std::size_t>(a - 1)], pb = corners[static_cast<std::size_t>(b - 1)];
                xy.push_back({(pa.x + pb.x) / 2, (pa.y + pb.y) / 2});
                // The size after the push is the new node's 1-based number. Corners were copied in
                // first, so mid-side numbers start right after them.
                edge_node[key] = static_cast<int>(xy.size());
            }
            g.connectivity(r + 4, e) = edge_node[key];
        }
    }
    g.node_count = static_cast<std::int32_t>(xy.size());
    g.xy = platform::Array1<Point2>(g.node_count);
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        g.xy(i) = xy[static_cast<std::size_t>(i - 1)];
    g.node_code = platform::Array1<std::int32_t>(g.node_count, 0);
    return g;
}

// Node codes here are point numbers of the contour, and bit 0 of a point's flag decides whether
// the link survives. Node 3 keeps code 3 (flag 1), node 5 drops to -1 (flag 2), and the unflagged
// others drop to -1 as well.
TEST(NodeMarking, RotatesMidSideRowsCountsCornersAndKeepsOnlyFlaggedLinks)
{
    TriGrid2D g = grid_from({{0, 0}, {1, 0}, {0, 1}}, {{1, 2, 3}});
    for (std::int32_t i = 1; i <= 6; ++i)
        g.node_code(i) = i;
    Contour2D c = make_contour({{0, 0}, {0.5, 0}, {1, 0}, {0.5, 0.5}, {0, 1}, {0, 0.5}});
    c.flags = platform::Array1<std::int32_t>(6, 0);
    c.flags(3) = 1;
    c.flags(5) = 2;  // only bit 0 counts
    MARK_NODES_2D(g, c);
    // The builder gave rows 4 to 6 the nodes 4, 5, 6; the turn moves the last to the front, giving
    // 6, 4, 5.
    EXPECT_EQ(g.connectivity(4, 1), 6);  // edge 3-1
    EXPECT_EQ(g.connectivity(5, 1), 4);  // edge 1-2
    EXPECT_EQ(g.connectivity(6, 1), 5);  // edge 2-3
    EXPECT_EQ(g.vertex_count, 3);
    EXPECT_EQ(g.nodes_per_element, 6);
    EXPECT_EQ(g.vertices_per_element, 3);
    const std::int32_t codes[] = {-1, -1, 3, -1, -1, -1};
    for (std::int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(g.node_code(i), codes[i - 1]) << i;
        EXPECT_EQ(g.node_kind(i), i <= 3 ? 0x41 : 0x01) << i;
    }
    // Nodes 2 and 5 get code 0, which makes them interior: the corner keeps only 0x40 and the
    // mid-side node has no bits left.
    const std::int32_t fresh[] = {1, 0, 3, 4, 0, 6};
    for (std::int32_t i = 1; i <= 6; ++i)
        g.node_code(i) = fresh[i - 1];
    MARK_NODES_2D(g, c);  // marking again rotates again
    // The second turn takes 6, 4, 5 to 5, 6, 4.
    EXPECT_EQ(g.connectivity(4, 1), 5);
    EXPECT_EQ(g.node_kind(2), 0x40);
    EXPECT_EQ(g.node_kind(5), 0x00);
    EXPECT_TRUE(IS_BOUNDARY_KIND(0x41));
    EXPECT_TRUE(IS_BOUNDARY_KIND(0x01));
    EXPECT_FALSE(IS_BOUNDARY_KIND(0x40));
    EXPECT_FALSE(IS_BOUNDARY_KIND(0x00));
}

// The centre of a hexagon starts off-centre at (0.3, 0.2). The six ring corners average to the
// origin, so that is where smoothing has to put it.
TEST(GridSmoothing, InteriorCornerGoesToTheMeanOfItsRingAndMidSideNodesFollow)
{
    std::vector<Point2> corners;
    for (int k = 0; k < 6; ++k)
        corners.push_back({2 * std::cos(k * std::numbers::pi / 3), 2 * std::sin(k * std::numbers::pi / 3)});
    corners.push_back({0.3, 0.2});
    std::vector<std::array<int, 3>> tris;
    // Each triangle starts at the centre, so its edge 2-3 lies on the ring; k % 6 + 1 closes the
    // ring from corner 6 back to corner 1.
    for (int k = 1; k <= 6; ++k)
        tris.push_back({7, k, k % 6 + 1});
    TriGrid2D g = grid_from(corners, tris);
    MARK_NODES_2D(g, make_contour({}));  // Grid2D row order; codes 0 everywhere so far
    // Only the centre has code 0 and may move. The mid-side nodes on the spokes have code 1 too,
    // yet are expected to follow the centre.
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        g.node_code(i) = i == 7 ? 0 : 1;
    // Ring edges' mid-side nodes sit off their chords, as on a curved contour.
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        g.xy(g.connectivity(6, e)).x += 0.25;
    // Copied before smoothing, to show afterwards that the displaced ring nodes were not pulled
    // back to their chords.
    std::vector<Point2> ring_mids;
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        ring_mids.push_back(g.xy(g.connectivity(6, e)));
    SMOOTH_GR2D(g);
    EXPECT_NEAR(g.xy(7).x, 0.0, 1e-15);
    EXPECT_NEAR(g.xy(7).y, 0.0, 1e-15);
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const Point2 &c1 = g.xy(g.connectivity(1, e)), &c2 = g.xy(g.connectivity(2, e)), &c3 = g.xy(g.connectivity(3, e));
        // Rows 4 and 5 are the spokes, which touch the moved centre; row 6 is the ring edge and
        // must stay put.
        EXPECT_EQ(g.xy(g.connectivity(4, e)).x, (c3.x + c1.x) / 2);
        EXPECT_EQ(g.xy(g.connectivity(5, e)).y, (c1.y + c2.y) / 2);
        EXPECT_EQ(g.xy(g.connectivity(6, e)).x, ring_mids[static_cast<std::size_t>(e - 1)].x);
    }
    // A grid of boundary corners only does not move.
    TriGrid2D still = grid_from({{0, 0}, {1, 0}, {0, 1}}, {{1, 2, 3}});
    MARK_NODES_2D(still, make_contour({}));
    for (std::int32_t i = 1; i <= 6; ++i)
        still.node_code(i) = -1;
    // Off its chord, so a recomputed midpoint would show up as 0 instead of -0.1.
    still.xy(4).y = -0.1;
    SMOOTH_GR2D(still);
    EXPECT_EQ(still.xy(1).x, 0.0);
    EXPECT_EQ(still.xy(4).y, -0.1);
}

TEST(ShapeQuality, RatioOfSinesWithAFixedValueForTinyTriangles)
{
    auto quality = [](double scale, const std::vector<Point2>& pts) {
        std::vector<Point2> scaled;
        for (const Point2& p : pts)
            scaled.push_back({p.x * scale, p.y * scale});
        TriGrid2D g = grid_from(scaled, {{1, 2, 3}});
        double q = 0.0;
        QUALITY_GR2D(g, q);
        return q;
    };
    const std::vector<Point2> equilateral = {{0, 0}, {1, 0}, {0.5, std::sqrt(3.0) / 2}};
    const std::vector<Point2> right = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_NEAR(quality(1.0, equilateral), 1.0, 1e-12);
    // Angles of 90, 45 and 45 degrees give 1 / 0.7071 = 1.4142, the largest sine over the
    // smallest.
    EXPECT_NEAR(quality(1.0, right), std::sqrt(2.0), 1e-12);
    // The switch to the fixed value 1000 lies between side lengths 0.09 and 0.1; the shape is the
    // same in both calls.
    EXPECT_EQ(quality(0.09, equilateral), 1000.0);
    EXPECT_NEAR(quality(0.1, equilateral), 1.0, 1e-9);
    // The arguments are both x values, then both y values: from (0, 0) to (3, 4).
    EXPECT_EQ(DIST_2D(0, 3, 0, 4), 5.0);
}

TEST(GridAreas, HeronAndSubTriangleAreas)
{
    double a = 0.0;
    HERON_AREA(0, 0, 4, 0, 0, 3, a);
    EXPECT_DOUBLE_EQ(a, 6.0);
    // HERON_AREA takes the points as x, y pairs, TRI_AREA_2D takes three x values and then three y
    // values; both calls describe the same 3-4-5 triangle.
    TRI_AREA_2D(0, 4, 0, 0, 0, 3, a);
    EXPECT_DOUBLE_EQ(a, 6.0);
    // Collinear points: a Heron product that rounds below zero gives area 0,
    // not the root of a negative number.
    TRI_AREA_2D(0, 0.1, 1.0, 0, 0.1, 1.0, a);
    EXPECT_EQ(a, 0.0);
    const double collinear[][6] = {{0, 0.1, 0.3, 0, 0.1, 0.3}, {0, 0.1, 1.6, 0, 0.1, 1.6}, {1, 2, 3, 1, 2, 3},
                                   {0.1, 0.7, 1.3, 0.2, 1.4, 2.6}};
    for (const auto& t : collinear) {
        TRI_AREA_2D(t[0], t[1], t[2], t[3], t[4], t[5], a);
        EXPECT_FALSE(std::isnan(a));
        // The root magnifies rounding: an error near 1e-16 in the product becomes about 1e-8 in
        // the area, so the bound is loose.
        EXPECT_LT(a, 1e-6);
    }

    TriGrid2D g = grid_from({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 2, 3}, {1, 3, 4}});
    // Puts the mid-side node of edge 1-2 in row 5, where the push below looks for it.
    MARK_NODES_2D(g, make_contour({}));
    double area = 0.0;
    S_GRID_2D(g, area);
    EXPECT_NEAR(area, 4.0, 1e-12);
    // Pushing the mid-side node of the boundary edge 1-2 outward by 0.5 adds
    // the triangle beyond the chord.
    g.xy(g.connectivity(5, 1)).y = -0.5;
    S_GRID_2D(g, area);
    // Base 2 and height 0.5 add 0.5. Sides count as straight pieces through the mid-side node; a
    // parabolic side would add 2/3.
    EXPECT_NEAR(area, 4.5, 1e-12);
}

// Result 2 means the first contour contains the second, 1 the reverse, and 0 neither.
TEST(ContourNesting, DiametersAndDistancesDecideWhichContainsWhich)
{
    const Contour2D big = make_contour(contour_fixtures::circle_points(32, 10.0, 0.0, 0.0));
    const Contour2D small = make_contour(contour_fixtures::circle_points(32, 1.0, 0.0, 0.0));
    const Contour2D apart = make_contour(contour_fixtures::circle_points(32, 1.0, 10.0, 0.0));
    struct Case {
        const Contour2D *a, *b;
        std::int32_t result;
    } cases[] = {{&big, &small, 2}, {&small, &big, 1}, {&small, &apart, 0}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a result left unwritten fails.
        std::int32_t r = -1;
        CONT_NESTING(*c.a, *c.b, r);
        EXPECT_EQ(r, c.result);
    }
    double d = 0.0, dmin = 0.0, dmax = 0.0;
    CONT_DIAMETER(big, d);
    EXPECT_NEAR(d, 20.0, 1e-12);
    CONT_DIST_RANGE(small, apart, dmin, dmax);
    // The centres are 10 apart and both radii are 1, so the distances run from 10 - 2 to 10 + 2.
    EXPECT_NEAR(dmin, 8.0, 1e-12);
    EXPECT_NEAR(dmax, 12.0, 1e-12);
    const Contour2D left = make_contour({{0, 0}, {1, 0}, {2, 0}, {1, 1}});
    const Contour2D right = make_contour({{2, 0}, {3, 0}, {3, 1}, {2, 1}});
    CONT_DIST_RANGE(left, right, dmin, dmax);
    // Both contours have the point (2, 0), so the smallest distance is exactly 0.
    EXPECT_EQ(dmin, 0.0);
}

}  // namespace
