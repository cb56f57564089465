// Joining swept grids and fitting their nodes to a contour.
#include "kalvix/model/grid_join.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kalvix::model {

using platform::f32;

namespace {

double distance(const Point3& p, const Point3& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distance_xy(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Code 0 or 1 of a node, plus 64 on a vertex node.
std::int8_t plain_code(const Grid3D& g, std::int32_t i, std::int8_t code)
{
    return static_cast<std::int8_t>(i <= g.cornerCount ? code + 64 : code);
}

// The partner in b of every node of a (0 for none).  The marked nodes of b are
// sorted by z, so that each node of a looks only at its own z level; among
// equally near candidates the lowest node number wins, as in a scan in node
// order.  A node of b that several nodes of a meet goes to the nearest of
// them, whatever their order, and the others stay apart: the match distance
// is fixed, and a section mesh can place a node a few hundredths of a
// millimetre off a contour point whose node meets its partner exactly.
std::vector<std::int32_t> match_nodes(const Grid3D& a, const Grid3D& b)
{
    const double level_tol = f32(0.001);
    const double match_tol = join_match_distance;
    std::vector<std::int32_t> marked;
    for (std::int32_t j = 1; j <= b.nodeCount; ++j)
        if (b.surfIndex(j) > 0)
            marked.push_back(j);
    std::sort(marked.begin(), marked.end(), [&](std::int32_t p, std::int32_t q) {
        return b.coord(p).z < b.coord(q).z || (b.coord(p).z == b.coord(q).z && p < q);
    });

    // Each node of a finds its nearest node of b; each node of b then keeps
    // the nearest of the nodes of a that found it.
    std::vector<std::int32_t> partner(static_cast<std::size_t>(a.nodeCount) + 1, 0);
    std::vector<double> gap(static_cast<std::size_t>(a.nodeCount) + 1, 0.0);
    std::vector<std::int32_t> nearest(static_cast<std::size_t>(b.nodeCount) + 1, 0);
    std::vector<double> nearest_d(static_cast<std::size_t>(b.nodeCount) + 1, 0.0);
    for (std::int32_t i = 1; i <= a.nodeCount; ++i) {
        if (a.surfIndex(i) <= 0)
            continue;
        const Point3& p = a.coord(i);
        const bool vertex = i <= a.cornerCount;
        auto first = std::lower_bound(marked.begin(), marked.end(), p.z - level_tol,
                                      [&](std::int32_t j, double z) { return b.coord(j).z < z; });
        std::int32_t best = 0;
        double best_d = 0.0;
        for (auto it = first; it != marked.end() && b.coord(*it).z <= p.z + level_tol; ++it) {
            const std::int32_t j = *it;
            if (!(std::abs(b.coord(j).z - p.z) < level_tol) || (j <= b.cornerCount) != vertex)
                continue;
            const double d = distance(p, b.coord(j));
            if (best == 0 || d < best_d || (d == best_d && j < best)) {
                best = j;
                best_d = d;
            }
        }
        if (best == 0 || best_d > match_tol)
            continue;
        partner[static_cast<std::size_t>(i)] = best;
        gap[static_cast<std::size_t>(i)] = best_d;
        const auto slot = static_cast<std::size_t>(best);
        if (nearest[slot] == 0 || best_d < nearest_d[slot]) {
            nearest[slot] = i;
            nearest_d[slot] = best_d;
        }
    }
    for (std::int32_t i = 1; i <= a.nodeCount; ++i) {
        const std::int32_t j = partner[static_cast<std::size_t>(i)];
        if (j == 0)
            continue;
        const auto slot = static_cast<std::size_t>(j);
        if (nearest[slot] == i)
            continue;
        if (gap[static_cast<std::size_t>(i)] == nearest_d[slot])
            platform::fatal_stop("JOIN_GR3D: nodes " + std::to_string(nearest[slot]) + " and " + std::to_string(i) +
                                 " of the first grid both meet node " + std::to_string(j) +
                                 " of the second grid, equally near");
        partner[static_cast<std::size_t>(i)] = 0;
    }
    return partner;
}

}  // namespace

std::int32_t JOIN_GR3D(const Grid3D& a, const Grid3D& b, Grid3D& c)
{
    const std::vector<std::int32_t> partner = match_nodes(a, b);
    std::int32_t m = 0;
    std::int32_t mv = 0;
    std::vector<std::int32_t> b_to_a(static_cast<std::size_t>(b.nodeCount) + 1, 0);
    for (std::int32_t i = 1; i <= a.nodeCount; ++i) {
        const std::int32_t j = partner[static_cast<std::size_t>(i)];
        if (j == 0)
            continue;
        ++m;
        if (i <= a.cornerCount)
            ++mv;
        b_to_a[static_cast<std::size_t>(j)] = i;
    }

    Grid3D out;
    out.elemCount = a.elemCount + b.elemCount;
    out.nodeCount = a.nodeCount + b.nodeCount - m;
    out.cornerCount = a.cornerCount + b.cornerCount - mv;
    out.elemNodes = std::max(a.elemNodes, b.elemNodes);
    out.elemCorners = a.elemCorners;
    out.coord.assign(out.nodeCount);
    out.surfIndex.assign(out.nodeCount, 0);
    out.nodeCode.assign(out.nodeCount, 0);
    out.conn.assign(out.elemNodes, out.elemCount, 0);
    out.elemShape.assign(out.elemCount, shape_wedge);

    // New numbers of the nodes of a and b.
    const std::int32_t shift = b.cornerCount - mv;
    std::vector<std::int32_t> new_a(static_cast<std::size_t>(a.nodeCount) + 1, 0);
    std::vector<std::int32_t> new_b(static_cast<std::size_t>(b.nodeCount) + 1, 0);
    for (std::int32_t i = 1; i <= a.nodeCount; ++i)
        new_a[static_cast<std::size_t>(i)] = i <= a.cornerCount ? i : i + shift;
    std::int32_t next_vertex = a.cornerCount;
    std::int32_t next_other = a.nodeCount + shift;
    for (std::int32_t j = 1; j <= b.nodeCount; ++j) {
        const std::int32_t i = b_to_a[static_cast<std::size_t>(j)];
        if (i != 0)
            new_b[static_cast<std::size_t>(j)] = new_a[static_cast<std::size_t>(i)];
        else
            new_b[static_cast<std::size_t>(j)] = j <= b.cornerCount ? ++next_vertex : ++next_other;
    }

    auto copy_node = [&](const Grid3D& g, std::int32_t from, std::int32_t to) {
        out.coord(to) = g.coord(from);
        out.nodeCode(to) = g.nodeCode(from);
        out.surfIndex(to) = g.surfIndex(from);
    };
    for (std::int32_t j = 1; j <= b.nodeCount; ++j)
        copy_node(b, j, new_b[static_cast<std::size_t>(j)]);
    for (std::int32_t i = 1; i <= a.nodeCount; ++i)
        copy_node(a, i, new_a[static_cast<std::size_t>(i)]);
    // A matched pair bound to no contour on either side lies inside the
    // joined body (the opening of a die, a plane between two zones of one
    // section): it loses its mark and the end-plane raise of its code.
    for (std::int32_t i = 1; i <= a.nodeCount; ++i) {
        const std::int32_t j = partner[static_cast<std::size_t>(i)];
        if (j == 0 || a.surfIndex(i) != mark_plane || b.surfIndex(j) != mark_plane)
            continue;
        const std::int32_t n = new_a[static_cast<std::size_t>(i)];
        out.surfIndex(n) = mark_none;
        if (out.nodeCode(n) == 1 || out.nodeCode(n) == 65)
            out.nodeCode(n) = static_cast<std::int8_t>(out.nodeCode(n) - 1);
    }

    auto copy_elements = [&](const Grid3D& g, const std::vector<std::int32_t>& renumber, std::int32_t first) {
        for (std::int32_t e = 1; e <= g.elemCount; ++e) {
            for (std::int32_t r = 1; r <= g.elemNodes; ++r) {
                const std::int32_t entry = g.conn(r, e);
                const std::int32_t node = renumber[static_cast<std::size_t>(std::abs(entry))];
                out.conn(r, first + e) = entry < 0 ? -node : node;
            }
            out.elemShape(first + e) = g.elemShape(e);
        }
    };
    copy_elements(a, new_a, 0);
    copy_elements(b, new_b, a.elemCount);
    c = std::move(out);
    return 0;
}

std::int32_t SNAP_END_CONTOUR(Grid3D& grid, const contour::Contour2D& contour, std::int32_t top)
{
    const double plane_tol = f32(0.2);
    double zs = top == 1 ? 0.0 : 1e10;
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        const double z = grid.coord(i).z;
        if (top == 1 ? z > zs : z < zs)
            zs = z;
    }
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        if (std::abs(grid.coord(i).z - zs) <= plane_tol) {
            grid.surfIndex(i) = mark_plane;
            grid.coord(i).z = zs;
            grid.nodeCode(i) = plain_code(grid, i, 0);
        }
    }
    for (std::int32_t p = 1; p <= contour.points; ++p) {
        const contour::Point2& q = contour.xy(p);
        std::int32_t nearest = 0;
        double best = 0.0;
        for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
            const double d = distance_xy(grid.coord(i).x, grid.coord(i).y, q.x, q.y);
            if (nearest == 0 || d <= best) {
                nearest = i;
                best = d;
            }
        }
        if (nearest == 0 || best > 4.0)
            continue;
        Point3& node = grid.coord(nearest);
        grid.surfIndex(nearest) = std::abs(node.z - zs) <= plane_tol ? mark_contour : mark_plane;
        grid.nodeCode(nearest) = plain_code(grid, nearest, 1);
        node.x = q.x;
        node.y = q.y;
    }
    return 0;
}

std::int32_t FIT_ZONE_CONTOUR(Grid3D& grid, const contour::Contour2D& contour, double zlo, double zhi)
{
    const double tol = f32(0.1);
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        Point3& node = grid.coord(i);
        if (!(zlo + tol <= node.z && node.z <= zhi - tol))
            continue;
        grid.surfIndex(i) = mark_none;
        grid.nodeCode(i) = plain_code(grid, i, 0);
        std::int32_t nearest = 0;
        double best = 0.0;
        for (std::int32_t p = 1; p <= contour.points; ++p) {
            const double d = distance_xy(node.x, node.y, contour.xy(p).x, contour.xy(p).y);
            if (nearest == 0 || d <= best) {
                nearest = p;
                best = d;
            }
        }
        if (nearest == 0 || best > 2.0)
            continue;
        grid.surfIndex(i) = mark_contour;
        grid.nodeCode(i) = plain_code(grid, i, 1);
        node.x = contour.xy(nearest).x;
        node.y = contour.xy(nearest).y;
    }
    return 0;
}

std::int32_t MID_NODE_CODES(Grid3D& grid, std::int32_t c)
{
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        if (grid.is_wedge(e))
            continue;
        for (const TetEdge& edge : tet_edges) {
            if (grid.nodeCode(grid.node(edge.a, e)) == c && grid.nodeCode(grid.node(edge.b, e)) == c)
                grid.nodeCode(grid.node(edge.mid, e)) = static_cast<std::int8_t>(c - 64);
        }
    }
    return 0;
}

}  // namespace kalvix::model
