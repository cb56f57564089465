// Structure checks of grids of 6-node triangles, shared by the mesher and the
// grid merge tests.
#pragma once

#include "kalvix/contour/grid2d.hpp"

#include <cstdint>
#include <map>
#include <utility>

namespace grid_checks {

using kalvix::contour::Grid2D;

// Jacobian of the 6-node triangle (Grid2D node order) at area coordinates L2, L3.
double jacobian(const Grid2D& g, std::int32_t e, double l2, double l3);

// One edge between two corner nodes: how many elements use it and its mid-side node.
struct EdgeUse {
    int uses = 0;
    std::int32_t mid = 0;
};
using EdgeMap = std::map<std::pair<std::int32_t, std::int32_t>, EdgeUse>;

// Checks, as gtest expectations: corner rows in 1..V and mid-side rows in
// V+1..N, counter-clockwise corner triangles, a positive Jacobian at the seven
// points of the triangle rule, one mid-side node per edge shared by the elements
// of that edge, every mid-side node on exactly one edge, N = V + edges, at most
// two elements per edge.  Returns the edges.
EdgeMap check_grid_structure(const Grid2D& g);

// Corner nodes on an edge used by one element only.
std::int32_t boundary_corner_count(const EdgeMap& edges);

}  // namespace grid_checks
