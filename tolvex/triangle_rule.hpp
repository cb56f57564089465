// The 6-node triangle: its 7-point integration rule, shape tables and the small
// geometric routines that the element, boundary, nodal-field and post routines
// share.
//
// Node order: corners 1, 2, 3 counter-clockwise, then the mid-side node of the
// edge 3-1 (node 4), of the edge 1-2 (node 5) and of the edge 2-3 (node 6).
// Shape functions in area coordinates: N1 = L1(2L1-1), N2 = L2(2L2-1),
// N3 = L3(2L3-1), N4 = 4 L1 L3, N5 = 4 L1 L2, N6 = 4 L2 L3; derivatives are taken
// with respect to L1 and L2 (L3 = 1 - L1 - L2).
#pragma once

#include "tolvex/module_data.hpp"

#include <array>

namespace tolvex {

using Mat2 = std::array<std::array<double, 2>, 2>;  // [row][column]
using Six = std::array<double, 6>;                  // one value per element node, local order

// Shape values and derivatives of the six nodes at (L1, L2, L3).
void shape_values(double L1, double L2, double L3, Six& N, Six& dN1, Six& dN2);

// Fills the element rule record (its counts and table sizes set beforehand).
void QUAD_TABLES(ElemRule& rule);

// Jacobian of the element map at point p of the derivative tables dN1, dN2
// (n x npoints), its inverse and its signed determinant.
void JACOBIAN_TRI(Mat2& J, Mat2& Jinv, int p, int npoints, int n, const Matrix1<double>& dN1,
                  const Matrix1<double>& dN2, const double* x, const double* y, double& det);

double DET_2X2(const Mat2& A);
void INV_2X2(const Mat2& A, Mat2& B, double det);

// Sum of det J times weight over the 7 points (signed).
void ELEM_AREA(const Six& x, const Six& y, double& area);
// The same over every element of the pass.
void MESH_AREA(double& area);

// Area of the straight triangle through three points (Heron's formula).
void TRI_AREA(double x1, double y1, double x2, double y2, double x3, double y3, double& area);

// Unit vector from point 2 to point 1.
void UNIT_DIRECTION(double x1, double x2, double y1, double y2, double& ux, double& uy);

// Angle at b between the directions from a and from c, in radians.
void ANGLE_AT(double xa, double xb, double xc, double ya, double yb, double yc, double& angle);

// Node codes that mark the workpiece boundary: 1, 5, 8, 9, 10, 11 and the same plus 64.
bool IS_BOUNDARY_CODE(int code);

// Node codes of the die contact: 9, 11, 73, 75.
bool is_contact_code(int code);

// Coordinates (and velocities) of the six nodes of element e, in local order.
void element_coords(int e, Six& x, Six& y);
void element_velocities(int e, Six& vx, Six& vy);

}  // namespace tolvex
