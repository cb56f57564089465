// Joining swept grids and fitting their nodes to a contour.
//
// While a grid is built, the per-node integer of a Grid3D (surfIndex) holds a
// node mark: 1 for a node on an end plane or pulled to a contour point, 2 for
// a contour-bound node, 0 otherwise.  Only marked nodes take part in a join.
//
// JOIN_GR3D(a, b, c) puts grids a and b into c, merging each marked node of a
// with the nearest marked node of b of the same kind (vertex with vertex,
// other node with other node) that lies on its z level (z within 0.001) and
// within 0.05 in 3D; of several nodes of a meeting one node of b the nearest
// takes it and the others stay apart.  Numbering of c: the vertex nodes of a,
// the unmatched vertex nodes of b, the other nodes of a, the unmatched other
// nodes of b, each group in its own order; a matched node of b is its
// partner.  A matched pair keeps the coordinates, code and mark of the node of
// a, except that a pair whose two nodes both carry the plane mark (1: on an
// end plane, bound to no contour) lies inside the joined body: it gets mark
// 0, and a code 1 or 65 (raised by the sweep's end-plane rule) goes back to 0
// or 64.  So the opening of a die, where the profile's zone meets the
// billet's, stays open to the flow, and only the nodes on a contour of either
// grid (the die edge) stay on the surface.  The elements of a come first, then those of b, each
// with its shape flag.
// Fatal stop: two nodes of a meeting the same node of b equally near.
//
// SNAP_END_CONTOUR pulls the highest (top 1) or lowest (top 0) plane of a grid
// flat and pulls the node nearest to each contour point (in x-y, over all
// nodes, a later node winning a tie) onto the point when it lies within 4.0.
// FIT_ZONE_CONTOUR clears the codes and marks of the nodes between zlo + 0.1
// and zhi - 0.1 and pulls each of them within 2.0 of its nearest contour point
// onto it, coded 1 and marked 2.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>

namespace kalvix::model {

// The distance within which JOIN_GR3D merges two nodes (a single-precision
// value): a zone of the build no longer than it folds onto itself.
inline constexpr float join_match_distance = 0.05f;

// Node marks of the build.
inline constexpr std::int32_t mark_none = 0;
inline constexpr std::int32_t mark_plane = 1;   // on an end plane, or pulled to a contour point
inline constexpr std::int32_t mark_contour = 2; // bound to the contour

std::int32_t JOIN_GR3D(const Grid3D& a, const Grid3D& b, Grid3D& c);
std::int32_t SNAP_END_CONTOUR(Grid3D& grid, const contour::Contour2D& contour, std::int32_t top);
std::int32_t FIT_ZONE_CONTOUR(Grid3D& grid, const contour::Contour2D& contour, double zlo, double zhi);

// In every tetrahedron, the mid-side node of each edge whose two corners both
// carry the vertex code c gets the code c - 64.  No part of the build calls it.
std::int32_t MID_NODE_CODES(Grid3D& grid, std::int32_t c);

}  // namespace kalvix::model
