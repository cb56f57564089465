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
// - in a drawing pass, every contact node with a frame held on the die
//   exactly (BndNode::held); the grain steps hold theirs by the penalty.
// The element terms of the contact, friction and prescribed velocities read them.
#pragma once

namespace tolvex {

int BOUND_NODES();

}  // namespace tolvex
