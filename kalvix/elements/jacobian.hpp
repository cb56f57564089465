// Element Jacobians: from local to global derivatives.
//
// JACOBIAN_3D forms at one integration point the 3 x 3 Jacobian of a solid
// element, row r holding the derivatives of x, y, z along local coordinate r,
// its determinant (DET3, signed: a mirrored element gives a negative one) and
// its inverse, so that the global derivatives of shape function j are
//   d/dx_k = sum over m of inverse(k, m) D_m(j, point).
// JACOBIAN_2D does the same for a 6-node triangle in the plane.  Both clear
// the Jacobian and its inverse first: a singular Jacobian leaves the inverse
// zero (GAUSS_SOLVE prints its message), so the point adds nothing to an
// element integral.  jacobian_determinant_3d gives the determinant of
// JACOBIAN_3D alone, to the bit, without forming the inverse and so without
// the message: for routines that read only det J (an element's orientation,
// the shape checks of a grid).
//
// Matrices are stored column by column: entry (r, c) of a 3 x 3 at r + 3 (c - 1).
// The derivative tables are node x point arrays (the dshape_k of a table).
#pragma once

#include "kalvix/elements/element_tables.hpp"

#include <cstdint>

namespace kalvix::elements {

// The rule of Sarrus, summed a11 a22 a33 + a12 a23 a31 + a21 a32 a13
// - a13 a22 a31 - a11 a23 a32 - a12 a21 a33.
double DET3(const double* a);

// jacobian, inverse: 3 x 3, written; d1, d2, d3: node_count x point_count;
// x, y, z: node_count coordinates in local node order.  Returns 0.
std::int32_t JACOBIAN_3D(double* jacobian, double* inverse, std::int32_t point, std::int32_t point_count,
                         std::int32_t node_count, const double* d1, const double* d2, const double* d3, const double* x,
                         const double* y, const double* z, double& determinant);

// det J of JACOBIAN_3D at point `point` of table `type`; x, y, z: its
// node_count coordinates in local node order.
double jacobian_determinant_3d(const ElementTypeTable& type, std::int32_t point, const double* x, const double* y,
                               const double* z);

// jacobian, inverse: 2 x 2, written; d1, d2: node_count x point_count.
// determinant = J(1,1) J(2,2) - J(1,2) J(2,1), signed.  Returns 0.
std::int32_t JACOBIAN_2D(double* jacobian, double* inverse, std::int32_t point, std::int32_t point_count,
                         std::int32_t node_count, const double* d1, const double* d2, const double* x, const double* y,
                         double& determinant);

}  // namespace kalvix::elements
