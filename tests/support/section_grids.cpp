/*
 * Builds small six-node triangle grids and closed contours with known geometry, and runs the
 * mesher on some of the contours. The contour makers collect points in order round the outline and
 * end in contour_of. The hand-made grids list corners and 1-based corner triples, from which
 * triangle_grid derives the middle nodes, the connectivity and the node kinds. meshed_grid instead
 * resets the contour state and lets GEN_GR2D fill the grid. Grid and contour arrays count from 1
 * while the vectors count from 0, hence the many shifts by one.
 */
#include "support/section_grids.hpp"

#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/contour/triangulator.hpp"
#include "kalvix/exports.hpp"

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace testing_support {

using kalvix::contour::kind_boundary;
using kalvix::contour::kind_corner;
using kalvix::contour::Point2;

// Expects an even number of points, two per segment: its start and its middle. The first point is
// not repeated at the end, since the last segment closes on it; 8 points make 4 segments.
Contour2D contour_of(const std::vector<Point2>& pts)
{
    Contour2D c;
    c.points = static_cast<std::int32_t>(pts.size());
    c.segments = c.points / 2;
    c.xy.assign(c.points);
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = pts[static_cast<std::size_t>(i - 1)];
    return c;
}

// Each side adds its first corner and 2 * segments - 1 points after it, leaving its end to the
// next side; the modulo closes the last side on the first corner. Four corners with segments = 1
// give 8 points.
Contour2D polygon_contour(const std::vector<Point2>& corners, int segments)
{
    std::vector<Point2> pts;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point2& a = corners[k];
        const Point2& b = corners[(k + 1) % corners.size()];
        pts.push_back(a);
        for (int j = 1; j < 2 * segments; ++j) {
            const double t = j / (2.0 * segments);
            // The halfway point is taken as the mean of the ends, the formula triangle_grid uses
            // for middle nodes. It gives the same value whichever way the side runs.
            pts.push_back(j == segments ? Point2{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}
                                        : Point2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return contour_of(pts);
}

// Corners keep their numbers 1 to nv and middle nodes follow in the order their edges are first
// met. Sides of neighbouring triangles match by corner number, not by position, so a corner listed
// twice would split the grid there.
Grid2D triangle_grid(const std::vector<Point2>& corners, const std::vector<std::array<std::int32_t, 3>>& triangles)
{
    const auto nv = static_cast<std::int32_t>(corners.size());
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> edge_node;
    std::map<std::pair<std::int32_t, std::int32_t>, int> edge_uses;
    std::vector<Point2> xy = corners;
    // The smaller number goes first, so an edge has one key in whichever direction a triangle runs
    // along it.
    auto key = [](std::int32_t a, std::int32_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    auto middle = [&](std::int32_t a, std::int32_t b) {
        // Counted on each request, also when the node exists already: an edge inside the grid ends
        // at 2, one on the boundary at 1.
        ++edge_uses[key(a, b)];
        auto [it, added] = edge_node.try_emplace(key(a, b), 0);
        // The 0 is a placeholder. After the push, the size of xy is the 1-based number of the new
        // node.
        if (added) {
            const Point2& p = corners[static_cast<std::size_t>(a - 1)];
            const Point2& q = corners[static_cast<std::size_t>(b - 1)];
            xy.push_back({(p.x + q.x) / 2.0, (p.y + q.y) / 2.0});
            it->second = static_cast<std::int32_t>(xy.size());
        }
        return it->second;
    };
    Grid2D g;
    g.element_count = static_cast<std::int32_t>(triangles.size());
    g.nodes_per_element = 6;
    g.vertices_per_element = 3;
    g.connectivity.assign(6, g.element_count, 0);
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const auto& t = triangles[static_cast<std::size_t>(e - 1)];
        // The middles belong to sides 3-1, 1-2 and 2-3, in that order. Braces evaluate from left
        // to right, which fixes the numbering: in one_triangle_grid node 4 is (0, 1), node 5 (1,
        // 0) and node 6 (1, 1).
        const std::int32_t nodes[6] = {t[0], t[1], t[2], middle(t[2], t[0]), middle(t[0], t[1]), middle(t[1], t[2])};
        for (std::int32_t r = 1; r <= 6; ++r)
            g.connectivity(r, e) = nodes[r - 1];
    }
    g.node_count = static_cast<std::int32_t>(xy.size());
    g.vertex_count = nv;
    g.xy.assign(g.node_count);
    g.node_kind.assign(g.node_count, 0);
    g.value.assign(g.node_count, 0.0);
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        g.xy(i) = xy[static_cast<std::size_t>(i - 1)];
    for (std::int32_t i = 1; i <= nv; ++i)
        g.node_kind(i) = kind_corner;
    // An edge used once marks both its ends and its middle. The flag is OR-ed in, so corners keep
    // kind_corner and may be marked again by the next boundary edge.
    for (const auto& [edge, uses] : edge_uses) {
        if (uses != 1)
            continue;
        g.node_kind(edge.first) |= kind_boundary;
        g.node_kind(edge.second) |= kind_boundary;
        g.node_kind(edge_node[edge]) |= kind_boundary;
    }
    return g;
}

Grid2D one_triangle_grid() { return triangle_grid({{0, 0}, {2, 0}, {0, 2}}, {{1, 2, 3}}); }

// The square is cut along 1-3. That edge is used twice, so its middle, node 5 at (0.5, 0.5), is
// the one node not on the boundary.
Grid2D two_triangle_grid() { return triangle_grid({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3}, {1, 3, 4}}); }

Grid2D rectangle_grid(std::int32_t nx, std::int32_t ny, double lx, double ly)
{
    std::vector<Point2> corners;
    for (std::int32_t j = 0; j <= ny; ++j)
        for (std::int32_t i = 0; i <= nx; ++i)
            corners.push_back({lx * i / nx, ly * j / ny});
    std::vector<std::array<std::int32_t, 3>> triangles;
    // Corners are numbered row by row from the origin: with nx = 2, at(1, 1) is 1 + 1 + 3 = 5.
    auto at = [&](std::int32_t i, std::int32_t j) { return 1 + i + (nx + 1) * j; };
    for (std::int32_t j = 0; j < ny; ++j)
        for (std::int32_t i = 0; i < nx; ++i) {
            // The diagonal runs from the lower left to the upper right of the cell, and both
            // triangles are anticlockwise for positive lx and ly.
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return triangle_grid(corners, triangles);
}

// Needs at least one radius, because the fan round the centre takes its corners from ring 1. Radii
// must increase for the triangles to run anticlockwise. Middle nodes stay on the chords.
Grid2D ring_disc_grid(const std::vector<double>& radii, std::int32_t sectors, double start)
{
    std::vector<Point2> corners = {{0.0, 0.0}};
    for (double r : radii)
        for (std::int32_t j = 0; j < sectors; ++j) {
            const double a = start + 2.0 * std::numbers::pi * j / sectors;
            corners.push_back({r * std::cos(a), r * std::sin(a)});
        }
    // j wraps, so the last sector closes on the first. With 6 sectors ring 1 holds nodes 2 to 7
    // and ring 2 starts at 8; at(2, 6) is 8 again.
    auto at = [&](std::size_t ring, std::int32_t j) {  // ring 0 the centre
        return ring == 0 ? 1 : 2 + static_cast<std::int32_t>(ring - 1) * sectors + (j % sectors);
    };
    std::vector<std::array<std::int32_t, 3>> triangles;
    for (std::int32_t j = 0; j < sectors; ++j)
        triangles.push_back({at(0, 0), at(1, j), at(1, j + 1)});
    for (std::size_t ring = 1; ring < radii.size(); ++ring)
        for (std::int32_t j = 0; j < sectors; ++j) {
            triangles.push_back({at(ring, j), at(ring + 1, j), at(ring + 1, j + 1)});
            triangles.push_back({at(ring, j), at(ring + 1, j + 1), at(ring, j + 1)});
        }
    return triangle_grid(corners, triangles);
}

// Uses the angles of ring_disc_grid, so equal arguments reproduce the corners of that ring. Here
// they serve in turn as segment starts and middles, so sectors should be even.
Contour2D ring_contour(double radius, std::int32_t sectors, double start)
{
    std::vector<Point2> points;
    for (std::int32_t j = 0; j < sectors; ++j) {
        const double a = start + 2.0 * std::numbers::pi * j / sectors;
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return contour_of(points);
}

// Ring r has 2r + 1 corners, and the band inside it 4r - 2 triangles, which makes 2 * rings *
// rings in all: 8 for two rings.
Grid2D quarter_disc_grid(double radius, std::int32_t rings)
{
    // Corner k of ring r at angle k (pi / 2) / (2 r); node 1 the centre.
    std::vector<Point2> corners = {{0.0, 0.0}};
    std::vector<std::int32_t> first = {1};
    const auto angle = [](std::int32_t r, std::int32_t k) {
        // Ring 0 is the centre alone; its case avoids a division by zero.
        return r == 0 ? 0.0 : k * (std::numbers::pi / 2) / (2 * r);
    };
    for (std::int32_t r = 1; r <= rings; ++r) {
        first.push_back(static_cast<std::int32_t>(corners.size()) + 1);
        const double rho = radius * r / rings;
        for (std::int32_t k = 0; k < 2 * r; ++k)
            corners.push_back({rho * std::cos(angle(r, k)), rho * std::sin(angle(r, k))});
        // The cosine of pi / 2 comes out slightly above 0. With such an x, middles on the y axis
        // would pass the p.x > 0 test below and be pushed out to the arc.
        corners.push_back({0.0, rho});  // exactly on the y axis
    }
    std::vector<std::array<std::int32_t, 3>> triangles;
    const auto add = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
        const Point2 &p = corners[static_cast<std::size_t>(a - 1)], &q = corners[static_cast<std::size_t>(b - 1)],
                     &s = corners[static_cast<std::size_t>(c - 1)];
        const double twice_area = (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x);
        triangles.push_back(twice_area > 0.0 ? std::array<std::int32_t, 3>{a, b, c}
                                             : std::array<std::int32_t, 3>{a, c, b});
    };
    // Between rings r - 1 and r, advancing along the ring whose next edge
    // has the smaller middle angle.
    for (std::int32_t r = 1; r <= rings; ++r) {
        // Numbers of edges on the inner and outer ring. For r = 1 the inner count is 0, so both
        // triangles fan out from the centre.
        const std::int32_t pin = 2 * (r - 1), pout = 2 * r;
        std::int32_t i = 0, j = 0;
        while (i < pin || j < pout) {
            // 1e9 exceeds any angle here, so a ring with no edges left is not chosen; on a tie the
            // outer ring advances.
            const double in_next = i < pin ? (angle(r - 1, i) + angle(r - 1, i + 1)) / 2 : 1e9;
            const double out_next = j < pout ? (angle(r, j) + angle(r, j + 1)) / 2 : 1e9;
            const std::int32_t inner = first[static_cast<std::size_t>(r - 1)] + i;
            const std::int32_t outer = first[static_cast<std::size_t>(r)] + j;
            // In the outer ring the first and the last triangle take their
            // third corner from the inner ring, so that no triangle has both
            // an edge on the arc and one on an axis.
            const bool outer_ring = r == rings && r > 1;
            bool advance_outer = out_next <= in_next;
            // With two rings the outer band starts with corners 2, 5, 3, then runs along the whole
            // arc from corner 3, and ends with 3, 9, 4. The r > 1 condition matters because ring 0
            // has no edge to advance along.
            if (outer_ring && i == 0 && j == 0)
                advance_outer = false;
            else if (outer_ring && i == pin - 1 && j < pout)
                advance_outer = true;
            if (advance_outer) {
                add(inner, outer, outer + 1);
                ++j;
            } else {
                add(inner, outer, inner + 1);
                ++i;
            }
        }
    }
    Grid2D g = triangle_grid(corners, triangles);
    // Moves the middles of the arc's chords radially onto the circle. Those on the axes have x or
    // y exactly 0 and stay where they are.
    for (std::int32_t n = g.vertex_count + 1; n <= g.node_count; ++n) {
        Point2& p = g.xy(n);
        const double d = std::hypot(p.x, p.y);
        if ((g.node_kind(n) & kind_boundary) && p.x > 0.0 && p.y > 0.0)
            p = {p.x * radius / d, p.y * radius / d};
    }
    // Sums the straight corner triangles, without the slivers between chord and arc: one ring of
    // radius 1 adds 0.7071, against 0.7854 for the true quarter disc.
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const Point2 &a = g.xy(g.connectivity(1, e)), &b = g.xy(g.connectivity(2, e)), &c = g.xy(g.connectivity(3, e));
        g.area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    return g;
}

Contour2D square_contour(double side)
{
    const double h = side / 2.0;
    return contour_of({{0, 0}, {h, 0}, {side, 0}, {side, h}, {side, side}, {h, side}, {0, side}, {0, h}});
}

Contour2D circle_contour(double radius, double cx, double cy, std::int32_t points)
{
    std::vector<Point2> pts;
    for (std::int32_t k = 0; k < points; ++k) {
        const double a = 2.0 * std::numbers::pi * k / points;
        pts.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return contour_of(pts);
}

// The axis values must rise strictly between 0 and radius. The arc supplies both its end points
// itself, so repeating radius would make a side of no length. The arc is 32 chords, and the points
// polygon_contour adds lie on the chords.
Contour2D quarter_contour(double radius, const std::vector<double>& axis)
{
    std::vector<Point2> corners{{0.0, 0.0}};
    for (const double a : axis)
        corners.push_back({a, 0.0});
    for (std::int32_t k = 0; k <= 32; ++k) {
        const double a = k * std::numbers::pi / 64.0;
        corners.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    for (auto a = axis.rbegin(); a != axis.rend(); ++a)
        corners.push_back({0.0, *a});
    return polygon_contour(corners);
}

Grid2D meshed_grid(Contour2D contour, std::int32_t divisions)
{
    // Reset first, so that the grid does not depend on what an earlier call left in the contour
    // state.
    kalvix::contour::contour_state().reset();
    Grid2D grid;
    std::int32_t n1 = divisions;
    std::int32_t n2 = divisions;
    kalvix::contour::GEN_GR2D(grid, contour, n1, n2);
    return grid;
}

Grid2D square_section() { return meshed_grid(square_contour(10.0)); }

Grid2D circle_section() { return meshed_grid(circle_contour(20.0, 25.0, 25.0, 64)); }

// The determinant is quadratic in s and t, and this rule is exact to that degree, so curved sides
// are counted in full. The weights add up to 1/2, the area of the reference triangle.
double isoparametric_area(const Grid2D& grid)
{
    // Points at the middles of the sides, weight 1/6 each.
    constexpr double points[3][2] = {{0.5, 0.0}, {0.5, 0.5}, {0.0, 0.5}};
    double area = 0.0;
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        // The sign of a connectivity entry is dropped: -7 reads node 7.
        Point2 p[6];
        for (std::int32_t r = 1; r <= 6; ++r)
            p[r - 1] = grid.xy(std::abs(grid.connectivity(r, e)));
        for (const auto& pt : points) {
            const double s = pt[0];
            const double t = pt[1];
            const double l1 = 1.0 - s - t;
            // Derivatives of the six shape functions in (s, t): corners l1, s,
            // t; middles 4 l1 t (side 3-1), 4 l1 s (side 1-2), 4 s t (side 2-3).
            const double ds[6] = {-(4 * l1 - 1), 4 * s - 1, 0.0, -4 * t, 4 * (l1 - s), 4 * t};
            const double dt[6] = {-(4 * l1 - 1), 0.0, 4 * t - 1, 4 * (l1 - t), -4 * s, 4 * s};
            double xs = 0, xt = 0, ys = 0, yt = 0;
            for (int k = 0; k < 6; ++k) {
                xs += ds[k] * p[k].x;
                xt += dt[k] * p[k].x;
                ys += ds[k] * p[k].y;
                yt += dt[k] * p[k].y;
            }
            // The area is signed, so a clockwise element subtracts. In one_triangle_grid the
            // determinant is 4 at all three points, giving 3 * 4 / 6 = 2.
            area += (xs * yt - xt * ys) / 6.0;
        }
    }
    return area;
}

}  // namespace testing_support
