// Integration rules: sizing and filling the element and face tables.
//
// ELEMENT_DATA_INI sets the counts of the six tables and sizes their arrays;
// TAB_TRI6, TAB_TETRA10, TAB_WEDGE15 and TAB_FACES then write every point,
// weight and function value.  A repeated call reuses the arrays of the
// previous one and gives the same bits.
//
// The rules hold the digits of their published tables (about seven
// significant digits, as single-precision values in 64-bit reals; the results
// of the solver depend on these bits), not values recomputed exactly:
//
// - rule A, the 7-point rule of degree 5 on the triangle (weights sum 1/2):
//   the centroid, three points (a1, b1, b1) and three points (a2, b2, b2)
//   with their permutations.  ET_TRI6_7 has the 64-bit centroid 1/3, the wedge
//   the single-precision 1/3 and the 8-decimal a1, b1, a2, b2 in 64 bits, the
//   face rules the single-precision 1/3, a1 and b2 with b1 = (1 - a1)/2 and
//   a2 = 1 - 2 b2 formed in 64 bits;
// - rule B, the 14-point rule of degree 5 on the tetrahedron (sum 1/6);
// - rule C, 5-point Gauss-Legendre on [0, 1] along each side of the triangle
//   (ET_TRI6_15; points 1-5 on the side 2-3 from node 3, 6-10 on the side 3-1
//   from node 3, 11-15 on the side 1-2 from node 2; sum 3);
// - rule D, rule A times 6-point Gauss-Legendre in z for the wedge, the 42
//   weights divided by their sum (sum 1);
// - faces: rule A on the triangular faces, the 3 x 3 Gauss-Legendre product
//   rule on the quadrilateral faces (weights sum 1).
#pragma once

#include "kalvix/elements/element_tables.hpp"

namespace kalvix::elements {

// Fill the tables that ELEMENT_DATA_INI has sized.
void TAB_TRI6(ElementTypeTable& tri7, ElementTypeTable& tri15);  // rules A and C
void TAB_TETRA10(ElementTypeTable& tet);                          // rule B
void TAB_WEDGE15(ElementTypeTable& wedge);                        // rule D and the node points
void TAB_FACES(FaceRuleTable& wedge_faces, FaceRuleTable& tet_faces);

}  // namespace kalvix::elements
