// 3D mesh services for the host.
//
// Five entry points (declared in kalvix/exports.hpp) let the host shape the
// surface of a swept model by local properties given along a contour: a
// local length and an angle per contour point, held in the contour's
// ContourPointValues (length, angle, dir_x, dir_y, offset, given_mark).  No
// routine of the library calls them.  Distances between a node and a contour
// point are taken in the x-y plane; contact nodes are those of code 9 or 73.
//
//   INTERPOL       fills the gaps between given points (odd given_mark) with
//                  values linear in arc length, marking the filled points -1
//                  (odd as well); one gap per pass, at most 33 passes, and
//                  the stretch across the end of the list is never filled.
//   AXAY           for each contact node within 0.001 of the reference z: the
//                  first contour point within 0.001 takes the node's normal
//                  (nx, ny) as its direction and length sin(angle 3.1416 /
//                  180) as its offset (3.1416 in single precision).
//   UGOL_TORM_3D   moves every node of code 7, 9, 71 or 73 that lies on a
//                  contour point j (within 0.01) and between zref - L + 0.01
//                  and zref + 0.01 (L = length(j)) by f offset(j) along the
//                  direction of j, f = |1 - (zref - z) / L| (0 when at most
//                  0.01): the full offset at zref, none at zref - L.
//   GRD3D_COR_PJS  stretches the band from z0 to E = z0 + nominal along z so
//                  that it has the local length at each contact node on a
//                  contour point (within 0.001): z += (E - z) / nominal
//                  (nominal - length(j)); after each contact node the
//                  mid-side nodes of its wedges go back to the middles of
//                  their edges.
//   FIND_NOD_CONT  the contour point nearest to (x, y), the later one on a
//                  tie; 0 for an empty contour.
//
// Every decimal constant is a single-precision value.  Fatal stops, naming
// the routine: point values shorter than their contour; a contact node that
// AXAY reads without a surface node record (the topology not built).  Only
// the wedges of a grid are re-centred by GRD3D_COR_PJS (a tetrahedron has no
// such mid-side nodes).
#pragma once
