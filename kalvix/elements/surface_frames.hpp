// Local frames of the contact-face points.
//
// Every face point of a contact face carries an orthonormal frame: the unit
// outward normal n and two unit tangents t1, t2 (ContactFace arrays 4 to 12),
// and the surface velocity in that frame (arrays 1 to 3).  The frame is
// measured geometrically: a tiny triangle around the face point, placed in the
// element's local coordinates and mapped to global space with the element's
// shape functions, gives n and the tangents (FACE_NORMAL); faces whose normal
// is axial or horizontal then get fixed tangent directions (Cos_N_ALL).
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
// Fatal stop: "Error 1 in Cos_N_ALL" when |n|^2 differs from 1 by more than
// 1e-4.
#pragma once

#include <array>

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

}  // namespace kalvix::elements
