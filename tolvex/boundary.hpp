// Boundary records of the pass.
//
// BOUND_NODES builds, from the node codes and the (ordered) connectivity:
// - the boundary node map (record index per node, -1 off the boundary),
// - one boundary node record per boundary node, in node order, with the
//   friction, sliding speed, penalty factor, the sides that contain the node and,
//   for contact nodes, the local frame (unit normal, unit tangent),
// - one boundary side record per element side whose three nodes are boundary
//   nodes (sides tested in the order of side codes 3, 1, 2), with the outward
//   normal, the tangent from the second corner to the first and det J of the
//   element map at the three side points,
// - per element the list of its boundary sides,
// - in a drawing pass, which contact nodes are held on the die exactly: the
//   contact penalty weighs a node by the boundary side measure of its
//   elements (about four times their areas) times 1e4 over the pass's radius
//   (element_stiffness.hpp), so that against the node's viscous stiffness,
//   of the order of its radius, it weighs w = side measure x 1e4 x size scale
//   / radius, which falls with the square of the element size.  On meshes of
//   the base size w is 15 and more, and the penalty holds the wire on the die
//   to a thousandth of the speed it would cross it at; on the fine meshes at
//   the cone of a light pass w falls to 0.1, and the penalty let through over
//   half of that speed (the wire drawn through a 1 % pass at 20 deg barely
//   deformed, below the ideal work).  A contact node whose w is below
//   kHeldBelowWeight is held exactly.
// The element terms of the contact, friction and prescribed velocities read them.
#pragma once

namespace tolvex {

inline constexpr double kHeldBelowWeight = 10.0;

int BOUND_NODES();

}  // namespace tolvex
