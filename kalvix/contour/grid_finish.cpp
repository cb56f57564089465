/*
 * Finishes triangulated grids and measures grids and contours, working on the 1-based arrays of
 * the records passed in and keeping no state between calls. MARK_NODES_2D has to come first for a
 * grid: it sets the vertex_count that SMOOTH_GR2D loops over and the mid-side row order that
 * SMOOTH_GR2D and S_GRID_2D index by. The node codes it leaves non-zero are the nodes that
 * smoothing holds fixed. For contours, CONT_NESTING combines the two diameters with the range of
 * point distances between them.
 */
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvix::contour {

using platform::f32;

// The highest number in the corner rows becomes vertex_count, which relies on corners being
// numbered before mid-side nodes. Node codes index contour.flags, so that array must reach the
// largest code in the grid.
void MARK_NODES_2D(TriGrid2D& grid, const Contour2D& contour)
{
    const std::int32_t n = grid.node_count;
    grid.node_kind = platform::Array1<std::uint8_t>(n, 0);
    std::int32_t v = 0;
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        // All three rows are read before one is written because the change is a rotation: nodes 7,
        // 8, 9 in rows 4 to 6 become 9, 7, 8.
        const std::int32_t m12 = grid.connectivity(4, e);
        const std::int32_t m23 = grid.connectivity(5, e);
        const std::int32_t m31 = grid.connectivity(6, e);
        grid.connectivity(4, e) = m31;
        grid.connectivity(5, e) = m12;
        grid.connectivity(6, e) = m23;
        for (int r = 1; r <= 3; ++r)
            v = std::max(v, grid.connectivity(r, e));
    }
    grid.vertex_count = v;
    auto unlink_unflagged = [&](std::int32_t i) {
        // Both loops below test the code against 0 before calling this, since an interior node has
        // no contour point to look up. The replacement -1 is still non-zero, so the node stays
        // fixed in SMOOTH_GR2D.
        const std::int32_t k = grid.node_code(i);
        if ((contour.flags(k) & 1) == 0)
            grid.node_code(i) = -1;
    };
    for (std::int32_t i = 1; i <= v; ++i) {
        grid.node_kind(i) = kind_corner;
        if (grid.node_code(i) != 0) {
            grid.node_kind(i) = kind_corner | kind_boundary;
            unlink_unflagged(i);
        }
    }
    for (std::int32_t i = v + 1; i <= n; ++i) {
        if (grid.node_code(i) != 0) {
            grid.node_kind(i) = kind_boundary;
            unlink_unflagged(i);
        }
    }
    grid.nodes_per_element = 6;
    grid.vertices_per_element = 3;
}

double DIST_2D(double x1, double x2, double y1, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

void SMOOTH_GR2D(TriGrid2D& grid)
{
    const std::int32_t ne = grid.element_count;
    const std::int32_t nv = grid.vertex_count;
    // For every corner node the other two corners of each element that has it,
    // in element order: the sums below visit them as a scan of the elements would.
    std::vector<std::vector<std::int32_t>> ring(static_cast<std::size_t>(nv) + 1);
    for (std::int32_t e = 1; e <= ne; ++e)
        for (int r = 1; r <= 3; ++r) {
            auto& list = ring[static_cast<std::size_t>(grid.connectivity(r, e))];
            for (int o = 1; o <= 3; ++o)
                if (o != r)
                    list.push_back(grid.connectivity(o, e));
        }
    for (int pass = 1; pass <= 20; ++pass) {
        double max_move = 0.0;
        for (std::int32_t i = 1; i <= nv; ++i) {
            if (grid.node_code(i) != 0)
                continue;
            // Each element put two corners in the list, hence the step of 2. Around an interior
            // node every neighbour belongs to two elements and counts twice: six elements give
            // count 12 over six neighbours, still their plain mean.
            const auto& list = ring[static_cast<std::size_t>(i)];
            double sx = 0.0, sy = 0.0, count = 0.0;
            for (std::size_t k = 0; k < list.size(); k += 2) {
                sx = sx + grid.xy(list[k]).x + grid.xy(list[k + 1]).x;
                sy = sy + grid.xy(list[k]).y + grid.xy(list[k + 1]).y;
                count += 2.0;
            }
            // A corner number that no element uses has an empty list; skipping it avoids dividing
            // 0 by 0.
            if (count < 0.5)
                continue;
            const Point2 moved{sx / count, sy / count};
            const double move = DIST_2D(grid.xy(i).x, moved.x, grid.xy(i).y, moved.y);
            if (move >= max_move)
                max_move = move;
            // Stored at once, so nodes later in the same pass already average over the new
            // position; the result depends on the node numbering.
            grid.xy(i) = moved;
        }
        // The limit is in coordinate units and does not scale with the mesh size.
        if (max_move <= f32(0.1))
            break;
    }
    // An edge between two coded corners is left alone: neither end has moved, and a mid-side node
    // on the contour need not lie on the chord.
    auto midpoint = [&](int row, int a, int b, std::int32_t e) {
        const std::int32_t na = grid.connectivity(a, e), nb = grid.connectivity(b, e);
        if (grid.node_code(na) == 0 || grid.node_code(nb) == 0)
            grid.xy(grid.connectivity(row, e)) =
                Point2{(grid.xy(na).x + grid.xy(nb).x) / 2.0, (grid.xy(na).y + grid.xy(nb).y) / 2.0};
    };
    for (std::int32_t e = 1; e <= ne; ++e) {
        midpoint(4, 1, 3, e);
        midpoint(5, 1, 2, e);
        midpoint(6, 2, 3, e);
    }
}

void QUALITY_GR2D(const TriGrid2D& grid, double& q)
{
    q = 1.0;
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        const Point2& p1 = grid.xy(grid.connectivity(1, e));
        const Point2& p2 = grid.xy(grid.connectivity(2, e));
        const Point2& p3 = grid.xy(grid.connectivity(3, e));
        const double a = DIST_2D(p1.x, p2.x, p1.y, p2.y);
        const double b = DIST_2D(p2.x, p3.x, p2.y, p3.y);
        const double c = DIST_2D(p1.x, p3.x, p1.y, p3.y);
        const double s = (a + b + c) * 0.5;
        const double h = (s - a) * s * (s - b) * (s - c);
        // h / s equals (s - a)(s - b)(s - c), a cubed length, so size matters as well as shape: an
        // equilateral triangle of side 0.08 gives 0.04 cubed = 0.000064 and ends the scan with
        // 1000.
        if (h / s < f32(0.0001)) {
            q = 1000.0;
            return;
        }
        const double area = std::sqrt(h);
        // The area is half the product of two sides and the sine of the angle between them, solved
        // here for each sine. A 3-4-5 triangle has sines 0.6, 0.8 and 1, so r is about 1.67.
        const double sines[] = {2.0 * area / (a * c), 2.0 * area / (a * b), 2.0 * area / (b * c)};
        const double r = *std::max_element(sines, sines + 3) / *std::min_element(sines, sines + 3);
        if (r > q)
            q = r;
    }
}

void TRI_AREA_2D(double x1, double x2, double x3, double y1, double y2, double y3, double& area)
{
    const double a = DIST_2D(x1, x2, y1, y2);
    const double b = DIST_2D(x2, x3, y2, y3);
    const double c = DIST_2D(x1, x3, y1, y3);
    const double s = (a + b + c) * 0.5;
    const double product = (s - a) * s * (s - b) * (s - c);
    area = product > 0.0 ? std::sqrt(product) : 0.0;  // three collinear points can round below 0
}

void HERON_AREA(double x1, double y1, double x2, double y2, double x3, double y3, double& area)
{
    const double a = std::sqrt((x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3));
    const double b = std::sqrt((x1 - x3) * (x1 - x3) + (y1 - y3) * (y1 - y3));
    const double c = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
    const double s = (a + b + c) / 2.0;
    area = std::sqrt(std::fabs(s * (s - a) * (s - b) * (s - c)));
}

void S_GRID_2D(const TriGrid2D& grid, double& area)
{
    area = 0.0;
    // Rows of the four triangles that the mid-side nodes cut from an element, three at the corners
    // and one in the middle. They assume the marked row order. Where a mid-side node lies off its
    // chord the sum follows the bend, unlike a sum over corner triangles.
    static const int sub[4][3] = {{1, 5, 4}, {5, 2, 6}, {4, 5, 6}, {4, 6, 3}};
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        for (const auto& t : sub) {
            const Point2& a = grid.xy(grid.connectivity(t[0], e));
            const Point2& b = grid.xy(grid.connectivity(t[1], e));
            const Point2& c = grid.xy(grid.connectivity(t[2], e));
            double part = 0.0;
            TRI_AREA_2D(a.x, b.x, c.x, a.y, b.y, c.y, part);
            area += part;
        }
    }
}

void CONT_DIAMETER(const Contour2D& c, double& d)
{
    d = 0.0;
    for (std::int32_t i = 1; i <= c.points; ++i)
        for (std::int32_t j = 1; j <= c.points; ++j) {
            const double t = DIST_2D(c.xy(i).x, c.xy(j).x, c.xy(i).y, c.xy(j).y);
            if (t >= d)
                d = t;
        }
}

void CONT_DIST_RANGE(const Contour2D& a, const Contour2D& b, double& dmin, double& dmax)
{
    // These starting values come back unchanged when either contour has no points. Only
    // point-to-point distances are compared, not distances to the segments between them.
    dmin = 1.0e10;
    dmax = -1.0e10;
    for (std::int32_t i = 1; i <= a.points; ++i)
        for (std::int32_t j = 1; j <= b.points; ++j) {
            const double t = DIST_2D(a.xy(i).x, b.xy(j).x, a.xy(i).y, b.xy(j).y);
            if (t <= dmin)
                dmin = t;
            if (t >= dmax)
                dmax = t;
        }
}

void CONT_NESTING(const Contour2D& a, const Contour2D& b, std::int32_t& result)
{
    double da = 0.0, db = 0.0;
    CONT_DIAMETER(a, da);
    CONT_DIAMETER(b, db);
    // Equal diameters count as b being the inner one.
    const std::int32_t code = db <= da ? 2 : 1;
    const double big = std::max(da, db);
    const double small = std::min(da, db);
    double dmin = 0.0, dmax = 0.0;
    CONT_DIST_RANGE(a, b, dmin, dmax);
    // With diameters 10 for a and 2 for b, a largest distance of 7 keeps code 2, while one of 14
    // exceeds the larger diameter and gives 0.
    result = big < dmax ? 0 : code;
    if (big <= dmin)
        result = 0;
    // With points in both contours this changes the result only when both diameters and both
    // distances are equal; otherwise a dmax this small has already left code in place.
    if (dmax <= small)
        result = code;
}

bool IS_BOUNDARY_KIND(std::uint8_t kind) { return kind != 0 && kind != kind_corner; }

}  // namespace kalvix::contour
