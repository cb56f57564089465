// Local frames of the contact-face points.
//
// Every face point of a contact face carries an orthonormal frame: the unit
// outward normal n and two unit tangents t1, t2 (ContactFace arrays 4 to 12),
// and the surface velocity in that frame (arrays 1 to 3).  The frame is
// measured geometrically: a tiny triangle around the face point, placed in the
// element's local coordinates (Lp_simplex, offset 1e-4) and mapped to global
// space with the element's shape functions (LOCAL_TO_GLOBAL), gives n and the
// tangents (FACE_NORMAL); faces whose normal is axial or horizontal then get
// fixed tangent directions (Cos_N_ALL).
//
// EXTRUD_PAR (an entry point, declared in kalvix/exports.hpp) does this for
// every face point of every contact face of the
// wedges (tetrahedra are passed over and their faces left as they are), right
// after CALC_KON_EL.  With e = 1e-5: an end face of type 1 whose normal came
// out as +z (n_z + e > 1) gets n_z reversed, one of type 2 that came out as -z
// likewise, and both then Cos_N_ALL; a side face (types 3 to 5) with
// |n_z| <= e gets Cos_N_ALL.  A normal that still points into the element
// (measured against the element's centre) is reversed and given Cos_N_ALL
// again: the triangle of a side face runs clockwise seen from outside an
// element of positive volume.  The velocity along n is the nodal vz
// interpolated at the point on a 7-point face and 0 on a 9-point face; along
// t1 and t2 it is 0.
//
// Lp_simplex of a point (L1, L2, L3, z) and an offset d: on an end face
// (|z| + 1e-4 > 1) the three points move d towards corner 1, 2 and 3 of the
// triangle (a: L2 - d, L3 - d; b: L1 - d, L3 - d; c: L1 - d, L2 - d; the third
// coordinate making the sum 1); on a side face, with k the last of 1, 2, 3
// whose L_k < 1e-4, a and c move d along the face's edge to either side and
// down by d, b up by d.
//
// FACE_NORMAL of three points P1, P2, P3:
//   n  = (P2 - P1) x (P3 - P1) / its length, then every component below 1e-4
//        in magnitude set to 0 (n is not normalised again);
//   t1 = the unit vector from P2 towards P1;
//   t2 = the unit vector from P3 towards the foot of its altitude on P1 P2.
// Cos_N_ALL: an axial normal (|n_z| + 1e-4 > 1) takes t1 = (0, 1, 0),
// t2 = (1, 0, 0) when n_z <= 0 and t1 = (1, 0, 0), t2 = (0, 1, 0) when n_z > 0;
// a horizontal one (|n_z| < 1e-4) t1 = (n_y, -n_x, 0), t2 = (0, 0, -1); any
// other keeps its tangents.  The decimal constants are single-precision values.
//
// Fatal stops: "Error 1 in Cos_N_ALL" when |n|^2 differs from 1 by more than
// 1e-4; "error in Lp_simplex" for a point on no face of the wedge; in
// EXTRUD_PAR those of the contact-face lists (contact_surface.hpp).
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"

#include <array>
#include <cstdint>

namespace kalvix::elements {

using Vec3 = std::array<double, 3>;

// A frame at one face point.
struct SurfaceFrame {
    Vec3 n{};
    Vec3 t1{};
    Vec3 t2{};
};

// The unit vector (x1 - x2, y1 - y2, z1 - z2) / its length: from the second
// point towards the first.
void UNIT_DIR3(double x1, double x2, double y1, double y2, double z1, double z2, double& l, double& m, double& k);

// The distance of the two points.
double DIST3(double x1, double x2, double y1, double y2, double z1, double z2);

// The foot q of the altitude from P3 onto the line P1 P2, by the sides a = |P1
// P2|, b = |P2 P3|, c = |P3 P1| and Heron's height h over a:
// q = P2 + (sqrt(max(b^2 - h^2, 0)) / a) (P1 - P2).  X, Y, Z hold the
// coordinates of P1, P2, P3.
Vec3 ALTITUDE_FOOT(const Vec3& X, const Vec3& Y, const Vec3& Z);

// The frame of the triangle P1, P2, P3 (X, Y, Z hold their coordinates).
SurfaceFrame FACE_NORMAL(const Vec3& X, const Vec3& Y, const Vec3& Z);

// Fixed tangents for an axial or horizontal normal; n is never changed.
void Cos_N_ALL(SurfaceFrame& frame);

// Three local points a, b, c near `point` on its face of the wedge.
void Lp_simplex(const LocalPoint& point, LocalPoint& a, LocalPoint& b, LocalPoint& c, double d);

// Global coordinates of a local point of an element of n nodes (15: the
// wedge's shape functions, else the 10-node tetrahedron's) from its node
// coordinates X, Y, Z in local order.
void LOCAL_TO_GLOBAL(std::int32_t n, const LocalPoint& point, const double* X, const double* Y, const double* Z,
                     double& x, double& y, double& z);

// The value at a local point of a nodal field V of an element of n nodes.
double FIELD_AT_POINT(std::int32_t n, const LocalPoint& point, const double* V);

}  // namespace kalvix::elements
