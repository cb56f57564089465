// Jacobian and volume checks of the model grids, for the host.
//
// TEST_JACOB_2D and JACOB_CONTR (entry points, declared in kalvix/exports.hpp)
// read the records handed to them and write only their result argument:
//
// TEST_JACOB_2D counts the (element, integration point) pairs of a grid of
// 6-node triangles at which the Jacobian determinant of JACOBIAN_2D is at
// most 0.0.  The count is of points: a triangle inverted or collinear
// everywhere adds the table's point count.
//
// JACOB_CONTR compares the volume V of a 3D grid (GRID_VOLUME_3D) with the
// reference volume of the zones of the task,
//   Vref = (zone_plane(1) - zone_base) section_area(1)
//        + (zone_plane(2) - zone_plane(1)) section_area(2)
//        + (zone_plane(3) - zone_plane(2)) section_area(3),
// and gives (V - Vref) / Vref, positive when the grid is larger.  Vref is
// not guarded: a task without zone lengths or section areas gives the
// quotient of a division by 0 (an infinity, or NaN for an empty grid).
//
// ELEM_VOLUME_3D is |sum over the points of det J x weight| (JACOBIAN_3D), so
// that a mirrored element counts with its positive volume; GRID_VOLUME_3D sums
// it over the elements, each with the wedge table or the tetrahedron table by
// its shape flag.  Node numbers are taken by absolute value throughout.  A
// singular Jacobian makes JACOBIAN_3D print its line; its determinant counts
// as it is.
//
// Two routines that nothing in the library calls:
// - CHECK_ORIENT_3D counts, over all elements, the points whose determinant is
//   not negative; an element without any negative determinant is renumbered
//   (RENUMBER_WEDGE15, RENUMBER_TETRA10), written back into the connectivity
//   as positive numbers and counted once more.  Elements with a negative
//   determinant somewhere are left as they are.
// - MARK_COINCIDENT_NODES compares all node pairs, both orders: a pair whose
//   squared distance is at most 1e-4 (single precision, so a distance just
//   below 0.01) adds 1 to the count, with code 2 on the first node of the
//   pair and 3 on the second.  One coincident pair thus adds 2 and ends with
//   code 3 on its lower-numbered node and 2 on the other.
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <array>
#include <cstdint>

namespace kalvix::driver {

// Node lists of one element, in local order (a tetrahedron uses 1 to 10).
using ElementList = std::array<std::int32_t, 15>;

// x, y, z: the element's node coordinates in local order (type.node_count of
// each, at most 15).
void ELEM_VOLUME_3D(const elements::ElementTypeTable& type, const double* x, const double* y, const double* z,
                    double& volume);

void GRID_VOLUME_3D(const model::Grid3D& grid, const elements::ElementTypeTable& wedge,
                    const elements::ElementTypeTable& tetra, double& volume);

void CHECK_ORIENT_3D(model::Grid3D& grid, std::int32_t& count, const elements::ElementTypeTable& wedge,
                     const elements::ElementTypeTable& tetra);

// The list in the order 1, 3, 2, 4, 6, 5, 8, 7, 9, 10, 12, 11, 14, 13, 15:
// corners 2 and 3, 5 and 6 and the mid-side nodes of their edges exchanged.
void RENUMBER_WEDGE15(ElementList& list);
// The list in the order 1, 2, 4, 3, 5, 9, 8, 7, 6, 10: corners 3 and 4 with
// the mid-side nodes of their edges exchanged; positions 11 to 15 become 0.
void RENUMBER_TETRA10(ElementList& list);

void MARK_COINCIDENT_NODES(model::Grid3D& grid, std::int32_t& count);

}  // namespace kalvix::driver
