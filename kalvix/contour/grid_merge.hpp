// Joining two grids of 6-node triangles that touch along a common boundary.
//
// Both inputs are marked grids (corner nodes first, Grid2D row order, node kinds
// and node codes set).  Node j of B and node i of A coincide when their squared
// distance is below the single-precision 0.0001 (closer than about 0.01).  Every
// node of B that coincides with a node of A of its own sort (corner or
// mid-side) is dropped and takes the number of its partner, the nearest such
// node of A (the first in A's order among equally near ones); a node of A that
// coincides with several nodes of B absorbs them all.  A node of the other sort
// is no partner even where it coincides (the inner corner of a sliver triangle
// by the common boundary): the two stay apart.  The joined grid C holds
//   nodes 1..A.V          the corner nodes of A, same numbers,
//   then                  the corner nodes of B without partner, in B's order,
//   then                  the mid-side nodes of A, shifted by C.V - A.V,
//   then                  the mid-side nodes of B without partner, in B's order;
// elements 1..A.E are those of A, then those of B.  Where a coinciding pair has
// the code -1 on either side (a boundary node not linked to its contour point),
// (of a partnered pair) the node of A becomes interior (kind 0x40 or 0); where neither code is -1 the
// nodes keep A's kinds and the first two such nodes of A become boundary
// nodes of their own sort at their numbers in C (0x41 a corner, 0x01 a
// mid-side node).
// C's node codes are 0; its values are not touched.
#pragma once

#include "kalvix/contour/grid2d.hpp"

namespace kalvix::contour {

// Squared distance below which two nodes are one (the single-precision 0.0001).
double grid_merge_limit();

// Counts of C: element_count, node_count, vertex_count, nodes_per_element and
// vertices_per_element; nothing else of c is touched.
void GRID_MERGE_COUNT(const TriGrid2D& a, const TriGrid2D& b, TriGrid2D& c);
// Fills c's xy, node_kind, node_code and connectivity.  c holds the counts of
// GRID_MERGE_COUNT for the same a and b; arrays too small for them are enlarged.
void GRID_MERGE(const TriGrid2D& a, const TriGrid2D& b, TriGrid2D& c);

}  // namespace kalvix::contour
