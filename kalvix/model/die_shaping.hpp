// Shaping of the die region of a built model along the axis.
//
// The model build rounds the edge where a die face meets the opening and
// moves the grid below a die plane down to make room for the rounding.  R is
// an edge radius, zp a die plane and s the edge-rounding scale (edge_scale);
// a node "on the plane" lies within t = 0.001 of zp; codes are those of
// zone_codes.hpp.  A die-face node at distance d (< R) from the edge drops by
//   s (R - sqrt(R^2 - (R - d)^2)),
// a quarter circle of radius R down to the edge.
//
// MARK_PLANE_NODES(mesh, task, flag): flag 1 the second die plane
//   zone_plane(2) and the second edge radius host_len16, any other value the
//   first, zone_plane(1) and host_len14.  Nothing happens when R <= t.  Edge
//   nodes: contact nodes (9, 73) on the plane with a surface record whose
//   normal is not -z (|nz + 1| > t) that belong to the opening, a node of an
//   element whose corners all lie at or below zp + t (not the corner where
//   the die face meets the container wall, which keeps its place and, on the
//   plane, the die face's code).  Every other node on the plane whose code
//   is not 0 (64) and whose 3D distance d to the nearest edge node is below R
//   drops as above; then the nodes below the plane (z < zp - t), the inside
//   nodes on the plane and the edge nodes all move down by s R.  Last, a
//   vertical edge of a wedge (local nodes 1-4, 2-5, 3-6) with an end that
//   moved and its middle node (10, 11, 12) no longer strictly within the
//   middle half of the edge has that node put on the middle: a drop of the
//   height of the layer above the plane or more leaves it past the edge's
//   upper quarter, where the wedge folds over.  Runs after the normals.
// SHIFT_SECTION_NODES(mesh, task): the counterpart for three or more working
//   sections n (section_count), at zp = zone_plane(1).  Section i takes as its
//   contour the first contour j (1..n) whose first point lies within t of a
//   node of the section (nodes in order, then contours in order), and as its
//   shift that contour's: contour 1 host_len14, 2 host_len21, 3 none, 4
//   host_len22, 5 host_len23.  For sections i = 1..n-1: every node with
//   z <= zp + 0.01 within t (x-y) of a node of section i moves down by the
//   section's shift (a node on two sections moves for each); then every node
//   on the plane of a code other than 0 (64) within R (x-y) of a point of the
//   section's own contour (R its shift) drops as above.  The meshing takes
//   the strands in its own order, so section i need not be the strand of
//   contour i: rounded round contour 1, 2, 4, 5 by the section's place, the
//   die face of the strand that moved kept its edge and the rim of a strand
//   that did not move dropped by up to R below the level under it (two to
//   four strands with a radius of 0.08 to 0.72 mm on contour 1 folded 31 to
//   62 wedges of that strand's last layer, 0.18 to 0.71 mm high; the middles
//   of the layer's vertical edges stay, so a radius of half the layer did).
//   Last the nodes of the bottom plane (z - t <= the smallest z before the
//   shifts) are put back onto one plane at the new smallest z.
// tilted_face_nodes(mesh): the nodes of the wedges' end faces on the surface
//   (contact faces 1 and 2) whose nodes do not all lie at one z (within t):
//   the faces that a rounding (or a section field) has tilted off a plane
//   across the axis.  The grid builders make end faces flat, so without die
//   shaping the set is empty.  The normals of these nodes are their flux
//   weights and those on a die plane keep the contact code (NORM_NDS,
//   ZONE_PLANE_CODES): a velocity held only along z or normal to a mean of
//   the face normals let the flow out through the rounding.
// unresolved_rounding_blend(mesh, task): for every node (index 0 unused) the
//   share b in [0, 1] that its flux weight takes of its normal (NORM_NDS
//   takes the rest from the die plane's normal, +-z), 1 but where a rounding
//   is too small for the grid.  A node gets b < 1 when it lies on a die
//   plane (within t of the planes ZONE_PLANE_CODES codes), is not in an
//   opening itself, and a tilted end face (faces 1 and 2 of the wedges on
//   the surface) runs from it down to a node of the opening below it (at
//   least t lower, of an element lying wholly at or below the node's z + t):
//   a face that spans the whole rounding, from the die's edge to a node of
//   the die face beyond R.  With S the steepest such face, its drop over the
//   x-y distance between the two nodes (s R / d for a rounding of radius R
//   whose first ring of die-face elements reaches d from the edge),
//   b = (S / 0.25)^2 below S = 0.25 (resolved_rounding_slope).  A face
//   steeper than that, and a rounding whose first ring of faces does not
//   reach the edge (one the grid follows), keep b = 1.
//   Why: the die is flat at those nodes, and only the faces spanning the
//   rounding tilt their flux weights.  A corner of flat quadratic triangles
//   has a flux weight of 0 (its shape function integrates to 0 over each);
//   tilted by a rounding far below the element it takes a weight of a few
//   hundredths of its scale, in a direction nearly across the axis, and the
//   die-face node, which keeps its contact code there, was held normal to
//   it instead of along the axis as at R = 0.  Two strands r 2.5 with 32-point
//   circles (segments of 0.49 mm): an edge radius of 0.007 mm on one moved
//   its share by 0.29 points and 0.02 mm by 0.70; with the blend 0.05 and
//   0.09 (the middles of the spanning edges, whose flux weights tilt with
//   the faces, blended too: left alone they kept 0.21 and 0.31).
// RAISE_PLANE_NODES(mesh, task, contour): a variant that no stage calls.
//   R is the third radius of the task, the field after the two edge radii in
//   the task record: section_factor (stored with the die shaping values of
//   the task file; the section problem also reads it as its source term).
//   Nothing happens when R < 1e-5.  The nodes on the first die plane of a
//   code other than 0 (64) within R (x-y) of a point of the contour rise by
//   s (R - sqrt(R^2 - (R - d)^2)), code 8 (72) becoming 4 (68); then in every
//   wedge with a node at or above zp on a point of the contour (within t) the
//   middles of the vertical edges (10, 11, 12) go back to the mean z of their
//   ends.
//
// The decimal constants (0.001, 0.01, 1e-5) are single-precision values.
// Fatal stop: a section among 1..n-1 that shares no node with the first point
// of any contour ("SHIFT_SECTION_NODES: section i shares no node with the
// first point of a contour"), and fewer section grids than sections.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <vector>

namespace kalvix::model {

std::int32_t MARK_PLANE_NODES(Mesh3D& mesh, const elements::ExtrusionTask& task, std::int32_t flag);
std::int32_t SHIFT_SECTION_NODES(Mesh3D& mesh, const elements::ExtrusionTask& task);
// The z of the die faces: the die plane of two zones; under two dies the
// lower die's plane and the upper die's, lowered by its edge radius.  Empty
// for other zone counts.
std::vector<double> die_face_planes(const elements::ExtrusionTask& task);

std::vector<bool> tilted_face_nodes(const Mesh3D& mesh);
// The slope s R / d of a face spanning a rounding from which the grid takes it
// as resolved (unresolved_rounding_blend).
constexpr double resolved_rounding_slope = 0.25;
std::vector<double> unresolved_rounding_blend(const Mesh3D& mesh, const elements::ExtrusionTask& task);
std::int32_t RAISE_PLANE_NODES(Mesh3D& mesh, const elements::ExtrusionTask& task, const contour::Contour2D& contour);

}  // namespace kalvix::model
