// The element of the section problems: -lap(phi) = f on a grid of 6-node
// triangles, phi = 0 on the nodes of kind 1 or 65 and phi = 1 on the nodes of
// kind 2 or 66.
//
// ELEM_2D adds the element matrix and right-hand side of one triangle to what
// EM and R hold; ELEM_2D_BC then imposes the prescribed values through
// APPLY_FIXED_DOF, so every element that shares a node imposes the same value.
// The weight of a point is |det| x weight, so clockwise and counter-clockwise
// triangles give the same terms.  A degenerate triangle (singular Jacobian)
// adds nothing.
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"

#include <cstdint>

namespace kalvix::elements {

// element: element number in the grid; n: unknowns of the element (6);
// element_type: a 6-node triangle table (the 7-point one for the section
// problems); EM: n x n by columns; R: n; source: f.  Returns 0.
std::int32_t ELEM_2D(std::int32_t element, std::int32_t n, const ElementTypeTable& element_type, double* EM,
                     double* R, const kalvix::contour::Grid2D& grid, double source);

// Prescribes the values of the element's nodes by their kind byte.  Returns 0.
std::int32_t ELEM_2D_BC(std::int32_t element, std::int32_t n, const kalvix::contour::Grid2D& grid, double* EM,
                        double* R);

}  // namespace kalvix::elements
