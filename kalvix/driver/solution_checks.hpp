// Flow and residual checks of a solved model, for the host.
//
// POTOK_CONTR and SOLVE_CONTR (entry points, declared in kalvix/exports.hpp)
// read a Mesh3D whose node results hold velocities and mean stresses, write
// only their result argument and keep nothing between calls.  Both serve
// grids of 15-node wedges, the workpiece of the model builder.
//
// POTOK_CONTR: the volume flow through the contact faces, outward positive,
//   flow = sum over the elements, their contact faces and the face points q of
//          jac(q) (v(q).x nx + v(q).y ny + v(q).z nz) weight(q),
// v(q) the node velocities (32-bit, widened) interpolated with the shape
// functions of the face rule of the face's local number, (nx, ny, nz) the
// first three frame values and jac the area factor of the contact face at q
// (EXTRUD_PAR, CALC_KON_EL).  A face has 9 points when it is a quadrilateral
// face (3 to 5) of a wedge, else 7.  Elements without contact faces add
// nothing.  On a closed surface the flow is the integral of div v over the
// model.
//
// SOLVE_CONTR: the residual of the mechanical equations at the stored
// solution.  Equations as the direct solution numbers them: N = 3 nodeCount +
// cornerCount rows, vx, vy, vz of the nodes, then the pressure of the corner
// nodes.  Per element ELEM_MATRIX (kind 1, order 51) gives the element matrix
// EM and right-hand side b with the prescribed values applied; with U the
// element's velocities and its vertex mean stresses, r = EM U - b is added to
// the rows of the element's unknowns, and per row S keeps the largest
// magnitude of a single contribution.  The result is max |R| / max S: near 0
// for a solution that satisfies the discrete equations, 1 when the assembled
// residual is as large as the largest element contribution, and 0 when every
// contribution is 0 (an empty model).  The element's unknowns and vertex
// count are those of the wedge table handed in; a tetrahedron, should the
// grid hold one, takes its own 10 nodes and 4 vertices.  Only vertices carry
// pressures, so the corner-first numbering of the model is what keeps every
// pressure in its row: a model that breaks it (or any other invariant of
// model::mesh3d_fault) is refused with a fatal stop naming the fault.
#pragma once
