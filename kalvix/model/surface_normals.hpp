// Surface normals of a 3D model.
//
// NORM_NDS (an entry point, declared in kalvix/exports.hpp) gives every
// surface node of a Mesh3D its unit outward normal (nx, ny, nz) and the mean
// refNormalVel of the first ptVel array, both averaged over the contact faces
// of wedges that meet at the node.  It reads the lists TOPOL_3D made and the
// point frames of CALC_KON_EL and EXTRUD_PAR, so it runs right after those.
//
// For each surface node the faces containing it are taken in ascending
// contact-face order (any number of them).  Each face weighs by the angle of
// the face at the node (NODE_ANGLE between the node and its two neighbours on
// the face, point_sos), and contributes the normal and ptVel(1) of one face
// point: point 1 on the end faces 1 and 2, point 5 on the side faces 3 to 5.
// The weighted face normals are summed component by component and the sum is
// brought to unit length:
//   normal = S / |S|,  S = sum w (nx, ny, nz),
// so that a node on a surface of revolution keeps a normal in the plane of
// its meridian (averaging the direction angles instead would tilt the normals
// of a rim node about the axis by up to 20 degrees).  The mean of ptVel(1) is
// sum w ptVel(1) / W, the weight sum W floored at 1e-4.  A node on no wedge
// face (or on faces whose normals cancel) gets (1, 1, 1) and a mean of 0.
//
// Flux weights: the nodes at or below the height of the single-die wall
// rules (elements::single_die_wall_top: every node of a single die, those up
// to the lower die's plane of two dies and to the die plane of separate
// sections), and the
// nodes of the faces a die's rounding tilted (die_shaping.hpp,
// tilted_face_nodes),
// take the direction of their flux weight, the integral of the node's shape
// function times the outward normal over its faces (outward by the face's
// own parametrisation and the sign of the wedge's volume in its local node
// order, so that a thin wedge whose face slopes past its centre, as on a
// rounded die edge, keeps it at every face point), where it is not below
// 1e-3 of the integral of |shape|; a velocity normal to it carries no flow
// out through those faces.  A node of a face tilted by a rounding far below
// its elements, on the die plane beyond the rounding, takes the share b of
// die_shaping.hpp's unresolved_rounding_blend of that direction and 1 - b of
// the die plane's normal (0, 0, +-1, the sign of the weighted sum's z),
// brought to unit length.
//
// Corner rule: a node with |x| < 0.05, z within 0.05 (strictly) of the die
// plane zone_plane(1) or zone_plane(2), -0.95 <= nx <= 0.95 and six or more
// faces gets (0, +-0.70710677, +-0.70710677), the signs those of ny and nz (a
// component of magnitude up to 1e-4 counting as positive).
//
// Every decimal constant (0.05, 1e-4, 0.70710677) is a single-precision value.
// Fatal stop: "error in point_sos" for a local node outside 1..15 (a node
// listed on a face but missing from its element: inconsistent data).
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <cstdint>

namespace kalvix::model {

// The two local nodes of the 15-node wedge next to local node L on face f: a
// corner gets the mid-side nodes of its two edges on that face, a mid-side
// node the two corners of its edge.  A corner asked for a face that does not
// hold it leaves a and b as they are.
void point_sos(std::int32_t L, std::int32_t f, std::int32_t& a, std::int32_t& b);

// The angle at L between the edges L-A and L-B, its cosine clamped to
// -1 + 1e-4 .. 1 - 1e-4 (never exactly 0 or pi).
void NODE_ANGLE(double xA, double xL, double xB, double yA, double yL, double yB, double zA, double zL, double zB,
                double& angle);

// Brings a near-unit vector to unit length by adjusting x or y (z is never
// changed); a unit vector comes out unchanged.  NORM_NDS normalises its mean
// by the length and needs no such fix.
void UNIT_FIX3(double& x, double& y, double& z);

}  // namespace kalvix::model
