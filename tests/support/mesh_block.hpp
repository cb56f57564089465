// 3D model records (Mesh3D) for the tests of the element routines, the step
// solution, the task files and the driver.
//
// Every mesh made here is complete in the way the model builder leaves one:
// - the grid: 15 node positions per element (a tetrahedron uses 1..10 and
//   holds 0 in 11..15), element shapes -1 (wedge) and 0 (tetrahedron), the
//   corner nodes numbered first;
// - node codes: 1 on the surface, 0 inside, plus 64 on the corner nodes;
// - a NodeResult per node at rest: temperature 20, rateDivisor 1,
//   flowStress 1;
// - the surface data, by a plain search for element faces that no other
//   element shares: one ContactFace per such face (element, face type, 7
//   points on a triangle, 9 on a quadrilateral, arrays cleared), the
//   ElementContactList of every element (faces in element order, then face
//   type order), and one SurfaceNode per node of those faces, in node order,
//   with surfIndex pointing to it and the unit outward normal: the normalised
//   sum of the distinct normals of the flat faces around the node (on a block
//   face its normal; on an edge or corner of the box the mean direction).
//
// Face types, in the element's local coordinates: wedge 1 z = -1, 2 z = +1,
// 3 L3 = 0, 4 L2 = 0, 5 L1 = 0; tetrahedron k (1..4) L(5 - k) = 0.
#pragma once

#include "kalvix/model/mesh3d.hpp"
#include "support/reference_elements.hpp"
#include "support/wedge_block.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace testing_support {

using kalvix::model::Mesh3D;
using kalvix::model::Point3;

// One element: its 15 node numbers (0 in 11..15 for a tetrahedron).
using SolidNodes = std::array<std::int32_t, 15>;

// A Mesh3D of the given nodes (1..corner_count the corners) and elements.
Mesh3D mesh_of_solids(const std::vector<Point3>& points, std::int32_t corner_count,
                      const std::vector<SolidNodes>& elements);

// The wedge block moved by `origin` (its box then spans origin + [0, l]).
Mesh3D mesh_of_block(const WedgeBlock& block, const Point3& origin = {});

// One element as a mesh, its nodes numbered in local order: a wedge for 15
// nodes, a tetrahedron (in the 15-position form) for 10.  The elements of
// reference_elements.hpp (straight_element, distorted_wedge, ...) fit it.
Mesh3D single_element_mesh(const ElementNodes& nodes);

// The reference wedge (corners (1,0), (0,1), (0,0) at z = -1 and +1) with a
// tetrahedron on its top face: element 1 the wedge, element 2 the tetrahedron
// with corners 5, 4, 6 of the wedge (in this order its Jacobian is positive)
// and the apex (0, 0, 2), which is corner node 7.  Nodes 8..16 are the
// wedge's mid-edge nodes 7..15, 17..19 the tetrahedron's edges to the apex.
Mesh3D wedge_and_tetrahedron();

// A flow channel for the step solvers: the block of nx x ny x nz cells over
// [0, lx] x [0, ly] x [0, lz] of `shape` whose face z = lz is the ram
// (code 10, v_z = -(1 + 0.3 x / lx + 0.2 y / ly)), whose side walls hold
// v_x = v_y = 0 (code 4) and whose end z = 0 is free (code 1); the corner
// nodes carry the code plus 64.  Viscosities (rate divisors) 200 to 1000 from
// node to node, flow stress 1.
Mesh3D channel_mesh(std::int32_t nx, std::int32_t ny, std::int32_t nz, const WedgeBlockShape& shape);

// Rebuilds node codes and the surface data from the grid (what the
// constructors above do last).
void build_surface(Mesh3D& mesh);

}  // namespace testing_support
