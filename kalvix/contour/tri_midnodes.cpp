// Completion of the 3-node triangles to 6-node triangles: one mid-side node per
// edge, shared by the two triangles of an interior edge.  A boundary edge takes
// the middle point of its contour segment, so every point of the spaced contour
// becomes a node; an interior edge takes the midpoint of its straight edge.
#include "kalvix/contour/triangulator.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kalvix::contour {

void TRI_MIDNODES(TriWork2D& work)
{
    TriGrid2D& grid = work.grid;
    const std::int32_t ne = grid.element_count;
    const std::int32_t p = work.point_count;
    auto corner = [&](std::int32_t e, std::int32_t k) { return grid.connectivity(k, e); };
    auto edge_end = [](std::int32_t k) { return k % 3 + 1; };

    // Edge neighbours: 0 none found, f > 0 element f shares the edge, negative
    // once its mid-side node is made.  The match of an edge is the first
    // unmatched edge with the same corners among the other elements in order.
    platform::Matrix1<std::int32_t> entry(3, ne, 0);
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::pair<std::int32_t, std::int32_t>>> edges;
    for (std::int32_t e = 1; e <= ne; ++e)
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t a = corner(e, k), b = corner(e, edge_end(k));
            edges[{std::min(a, b), std::max(a, b)}].push_back({e, k});
        }
    for (std::int32_t e = 1; e <= ne; ++e)
        for (std::int32_t k = 1; k <= 3; ++k) {
            if (entry(k, e) != 0)
                continue;
            const std::int32_t a = corner(e, k), b = corner(e, edge_end(k));
            for (const auto& [f, l] : edges[{std::min(a, b), std::max(a, b)}]) {
                if (f == e || entry(l, f) != 0)
                    continue;
                entry(k, e) = f;
                entry(l, f) = e;
                break;
            }
        }

    auto new_node = [&](std::int32_t& n) {
        ROOM_FOR_NODE(grid, n);
        ++n;
        grid.node_code(n) = 0;
    };
    std::int32_t n = grid.node_count;
    for (std::int32_t e = 1; e <= ne; ++e) {
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t v = entry(k, e);
            if (v < 0)
                continue;
            new_node(n);
            grid.connectivity(k + 3, e) = n;
            if (v == 0) {
                // Boundary edge: the front ran through the boundary points
                // backwards, so the middle point lies just before corner k's.
                const std::int32_t c = corner(e, k);
                std::int32_t j = grid.node_code(c) - 1;
                if (j == 0)
                    j = p;
                if (j < 1 || j > p)
                    platform::fatal_stop("Contour meshing: a boundary edge of the triangulation starts at node " +
                                         std::to_string(c) + ", which lies on no boundary point (boundary of " +
                                         std::to_string(p) + " points)");
                grid.xy(n) = work.boundary_xy(j);
                work.point_node(j) = n;
                grid.node_code(n) = j;
            } else {
                std::int32_t l = 1;
                while (l <= 3 && entry(l, v) != e)
                    ++l;
                grid.connectivity(l + 3, v) = n;
                entry(l, v) = -e;
                entry(k, e) = -v;
                const Point2& a = grid.xy(corner(e, k));
                const Point2& b = grid.xy(corner(v, l));
                grid.xy(n) = Point2{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
            }
        }
    }
    grid.node_count = n;
}

}  // namespace kalvix::contour
