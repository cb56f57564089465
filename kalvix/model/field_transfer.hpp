// Transfer of nodal result fields between two 3D models in the same space.
//
// PERENOS_3D (an entry point, declared in kalvix/exports.hpp) finds, for every
// node of the target model, the element of the source model that holds it
// (FIND_ELEM_3D) and interpolates the chosen NodeResult fields there through
// the element's 15 nodes (INTERP_WEDGE15).  The selector chooses the fields:
//
//   selector  temperature  vx, vy, vz, flow stress, rate divisor, mean stress
//   1         no           yes
//   2         yes          yes
//   3         yes          no
//   other     no           no
//
// The effective strain is never moved, and a field the selector does not name
// keeps its value.  The heat task moves the workpiece fields to the tool body
// (2 in the first step, 1 afterwards) and the temperature back (3).
//
// The search (FIND_ELEM_3D) takes the source elements in element order.  An
// element qualifies when z lies within its z-window: the z range of its six
// corners widened by 0.5 on each side.  Its deviation is
// | |A1 + A2 + A3| - |A| |, A the Heron area of its base triangle (nodes 1, 2,
// 3) in the x-y plane and A1, A2, A3 those of the triangles the point forms
// with the sides 2-3, 1-3 and 1-2.  Of the elements whose deviation is at
// most 1e-4, the first whose own z range (of its corners) holds z is taken;
// when none holds it, the one whose z range lies nearest to z, the first on a
// tie.  Failing any within 1e-4: the base triangle nearest to the point in
// the x-y plane, then the nearest z range, then the later element, so that a
// point outside every base triangle is extrapolated from the element next to
// it.  Such a point is most often a mid-side node on a curved wall, outside
// its own wedge's straight base triangle by the wall's sagitta; by the area
// excess a small triangle millimetres away can look nearer than a long wall
// edge, and its interpolant, taken there, gave a wall node at rest many times
// the ram speed.  The z-window lets a node a little beyond the source's ends
// find an element, but a point that an element holds is never extrapolated
// from another: a wedge's interpolant is quadratic in z, and taken several of
// its heights beyond a thin layer (by the die, layers of a tenth of a
// millimetre lie within the window of a node half a millimetre off) it gives
// speeds of several times the profile's, against the flow.  Only 15-node wedges are searched: a tetrahedron in the
// source grid has no base triangle.
//
// The interpolant (INTERP_WEDGE15) is the polynomial in the 15 monomials
//   1, x, y, z, x^2, y^2, z^2, x^2 z, z^2 x, y^2 z, z^2 y, zx, zy, yx, xyz
// of the global coordinates that takes the 15 nodal values; its coefficients
// solve the 15 x 15 system of the monomials at the nodes (LU_DECOMP and
// lu_solve of kalvix/solvers; in the transfer one factorisation per source
// element serves all its fields and nodes, which gives the same numbers).  A
// system whose LU_DECOMP determinant is 0 is singular.
//
// A target node outside the z-window of every source element keeps all its
// values.  Fatal stops: a source grid of 10 nodes per element ("PERENOS_3D:
// the source grid has 10 nodes per element, the transfer needs 15-node
// wedges"); a singular system ("PERENOS_3D: the interpolation system of
// source element e is singular", "INTERP_WEDGE15: the 15 x 15 system is
// singular").  The constants 0.5 and 1e-4 are single-precision values.
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <array>
#include <cstdint>

namespace kalvix::model {

// The source element of the point (x, y, z), 0 when none qualifies.
void FIND_ELEM_3D(double x, double y, double z, const Grid3D& source, std::int32_t& element);

// Values at the 15 nodes of a wedge, in local node order.
using Wedge15Values = std::array<double, 15>;

// The value at (x, y, z) of the polynomial that takes F(i) at the node
// (X(i), Y(i), Z(i)).
void INTERP_WEDGE15(double x, double y, double z, const Wedge15Values& X, const Wedge15Values& Y,
                    const Wedge15Values& Z, const Wedge15Values& F, double& value);

}  // namespace kalvix::model
