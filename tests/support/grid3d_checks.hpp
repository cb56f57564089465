// Swept test grids, and checks of 3D grids of 15-node wedges and 10-node
// tetrahedra: how often each face is used, whether the surface closes, the
// Euler characteristic of the corner skeleton, the closest pair of nodes, the
// faces two neighbours cut differently, and the element order of the search
// as it is stated.  Faces and edges are taken by their corner nodes.
#pragma once

#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/model/sweep.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace testing_support {

using kalvix::model::Grid3D;

// A section grid swept from z0 to z1 in `layers` layers (mode 2 wedges, mode
// 1 tetrahedra), ungraded.
Grid3D swept_grid(const kalvix::contour::Grid2D& section, std::int32_t layers, double z0, double z1,
                  std::int32_t mode = kalvix::model::sweep_wedges);

// Corner nodes of a face or an edge, ascending.
using CornerSet = std::vector<std::int32_t>;

// Every face (wedge: two triangles and three quadrilaterals; tetrahedron:
// four triangles) with the number of elements that use it.
std::map<CornerSet, int> face_uses(const Grid3D& grid);

// Faces used by exactly one element, corners in their cyclic order.
std::vector<std::vector<std::int32_t>> surface_faces(const Grid3D& grid);

// Whether every edge of the faces used once lies in exactly two of them.
bool surface_closes(const Grid3D& grid);

// V - E + F - C over the corner nodes, edges, faces and cells (1 for a ball).
std::int64_t euler_characteristic(const Grid3D& grid);

// The smallest distance between two nodes.
double closest_node_distance(const Grid3D& grid);

// Quadrilaterals that two neighbouring tetrahedra cut along different
// diagonals: four corners of which at least three of the possible triangles
// are faces used once.
std::int32_t nonconforming_faces(const Grid3D& grid);

// The connectivity columns of the elements, in element order.
std::vector<std::vector<std::int32_t>> element_columns(const Grid3D& grid);

// The element order as the search is stated, for comparison with the routine:
// the element graph by comparing the corners of every pair of elements, a full
// level structure from every root, the first narrowest root.  Returns the
// connectivity columns in the breadth-first order from that root; the widths
// come out as the smallest and largest width over the roots.
kalvix::model::ElementGraph all_pairs_graph(const Grid3D& grid);
std::vector<std::vector<std::int32_t>> full_search_columns(const Grid3D& grid, std::int32_t& min_width,
                                                           std::int32_t& max_width);

}  // namespace testing_support
