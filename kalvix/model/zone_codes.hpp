// Node codes of a freshly built grid by axial zone, contour and plane.
//
// The model build (GEN_GR3D) codes the nodes of a new grid in stages; each
// stage reads the node coordinates and the geometry of the task and rewrites
// node codes by geometric rules, nothing else.  A corner node (1..cornerCount)
// carries its code plus 64; "c (c + 64)" below means c on a mid-side node and
// c + 64 on a corner node.  The codes written:
//   1 (65) nothing prescribed          2 (66) vy, vz prescribed
//   3 (67) vx, vz prescribed           4 (68) vx, vy set to zero
//   5 (69) vx prescribed               6 (70) vy prescribed
//   7 (71) vz prescribed               8 (72) all three set to zero
//   9 (73) contact node                10 (74) all three prescribed
// Task values by name: the die planes zone_plane(1..3), the tool start
// positions tool_plane(1..4) and lengths tool_length(1..4), the edge radii
// host_len14 and host_len16, the edge-rounding scale edge_scale, the section
// count zone_count (2 or 3), the working section count section_count, the
// contours.  Every decimal constant is a single-precision value.  The stages
// run before the topology (MARK_ZONES_3D_A, MARK_ZONES_3D,
// CONT4_CONTACT_CODES: surfIndex still holds the end-plane marks of the sweep)
// or after it (AXIS_PLANE_CODES, ZONE_PLANE_CODES).
//
// MARK_ZONES_3D_A (fewer than three working sections; tolerance t = 0.001):
//   zTop, the largest corner z.  A node with an end-plane mark or of code 1
//   (65) becomes 9 (73); then a node of any code but 0 (64) becomes 1 (65)
//   when z + t < tool_plane(1), or, when tool_plane(1) <= t, when
//   z + t < zone_plane(1), or when it lies on the bottom plane (z - t <= the
//   smallest corner z: the profile's free end, also under a tool longer than
//   the profile); and 7 (71) when z + t > zTop (later rules win).
//   Inner zones zone_plane(1) + t < z < zone_plane(2) - t and
//   zone_plane(2) + t < z < zone_plane(3) - t: a node of code above 0 (64)
//   there, by its code after the rules above, ends with 4 (68); a node of
//   end-plane mark 3 gets 8 (72) before that.  Last, a top-plane node
//   (z + t > zTop) on a point of contour 3 (x-y distance <= t), or on a wall,
//   turns 7 into 10 and 71 into 74.
// MARK_ZONES_3D (three or more working sections; t = 1e-4): the same
//   starting codes, with 10 (74) on the top plane (z + t > zmax); the inner
//   zones as above.  Then the contact nodes (9, 73) below the release limit
//   of tool i (tool_plane(i) - 0.1, or zone_plane(1) - t when there is no
//   tool i: a tool length of at most 0.01, elements::has_tool) are released
//   to 1 (65) where they lie on a point of contour 1, 2, 4, 5 for i = 1..4
//   (squared x-y distance <= 1e-6), for i = 1 to the working section count
//   less 1; and every contact node on the bottom plane (z - 1e-5 <= the
//   smallest corner z), the strands' free ends, whatever the tool lengths.
//   On the top plane (|z - zmax| <= t) 10
//   becomes 7 and 74 becomes 71, back to 10 and 74 on a point of contour 3 or
//   on a wall.
// CONT4_CONTACT_CODES (four contours, working section count 0; t = 1e-5):
//   with a fourth contour of 2 to 499 points, every node of code 1, 4, 7 or
//   9 (or 65, 68, 71, 73) with zLo <= z <= zHi on a point of contour 4
//   (squared x-y distance <= t) becomes 9, or 73 when it was 68.
//   zHi = 0.4 (zone_plane(1) + zone_plane(2)) + t, zone_plane(3) in place of
//   zone_plane(2) when zone_plane(3) > t; zLo = zone_plane(1) - t -
//   host_len14 edge_scale, or tool_plane(1) - t when tool_plane(1) > t.
// AXIS_PLANE_CODES (t = 0.01): the symmetry planes x = 0 and y = 0.  Box of
//   the corner nodes narrowed by t (largest x, y from 0, smallest from 1e10).
//   Code 4 (68) with y <= t, t <= x < xMax, x > xMin becomes 6 (70); with
//   x <= t, t <= y < yMax, y > yMin it becomes 5 (69).  Code 8 (72) within t
//   of the die plane (zone_plane(2) when zone_plane(3) >= t, else
//   zone_plane(1)) with y <= t, t <= x <= xMax, x > xMin becomes 2 (66); with
//   x, y exchanged 3 (67).  All tests on the entry code, later ones winning.
//   Side y counts only when yMin < 2t and xMin is not 2t, side x only when
//   xMin < 2t and yMin is not 2t.  A node of a wall off the planes (a
//   quadrilateral wedge face whose vertical mid-side nodes are coded 4 or 68
//   and which does not lie in x <= t or y <= t: the middle zone's wall of two
//   dies) keeps its 4 (68) on a plane, which holds the plane's normal
//   velocity and the wall's.  A second run changes nothing.
// ZONE_PLANE_CODES (t = 1e-4): the contact nodes (9, 73) of the die face turn
//   into 7 (71).  Planes: zone_count 2 zone_plane(1); zone_count 3
//   zone_plane(2) and zone_plane(1) - host_len16 edge_scale.  A node in the
//   opening of a die, that is a node of an element lying on or below the
//   plane (every corner z <= plane + t), keeps its code: the material flows
//   through it; on a wall it is held sideways, 4 (68), and on the tool wall
//   of one of the opening's own elements (off the symmetry planes: the edge
//   where the upper die of two leads into the middle zone, which lies on the
//   die face as well) in all three directions, 8 (72).  A die-face node on a
//   wall gets 8 (72) instead of 7 (71); one of a face that the rounding of
//   the die's edge tilted (die_shaping.hpp, tilted_face_nodes) keeps 9 (73).
// Walls: the nodes of a quadrilateral wedge face whose two vertical mid-side
//   nodes the inner-zone rule coded 4 (68) (or a symmetry plane 5, 6, 69,
//   70), the container and tool walls
//   between the planes.  Where a wall meets a plane its ring must be held
//   sideways as well, or the material leaves the body through the wall along
//   that ring: on the die planes the ring is held in all three directions
//   (ZONE_PLANE_CODES), on the top plane it takes the ram's full prescription,
//   7 (71) becoming 10 (74) as on the points of contour 3 (MARK_ZONES_3D_A,
//   MARK_ZONES_3D).
#pragma once

#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>

namespace kalvix::model {

std::int32_t MARK_ZONES_3D_A(Mesh3D& mesh, const elements::ExtrusionTask& task);
std::int32_t MARK_ZONES_3D(Mesh3D& mesh, const elements::ExtrusionTask& task);
std::int32_t CONT4_CONTACT_CODES(Mesh3D& mesh, const elements::ExtrusionTask& task);
std::int32_t AXIS_PLANE_CODES(Mesh3D& mesh, const elements::ExtrusionTask& task);
std::int32_t ZONE_PLANE_CODES(Mesh3D& mesh, const elements::ExtrusionTask& task);

}  // namespace kalvix::model
