// Local frames of the contact-face points.
#include "kalvix/elements/surface_frames.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>

namespace kalvix::elements {

using platform::f32;

void UNIT_DIR3(double x1, double x2, double y1, double y2, double z1, double z2, double& l, double& m, double& k)
{
    const double len = DIST3(x1, x2, y1, y2, z1, z2);
    l = (x1 - x2) / len;
    m = (y1 - y2) / len;
    k = (z1 - z2) / len;
}

double DIST3(double x1, double x2, double y1, double y2, double z1, double z2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

Vec3 ALTITUDE_FOOT(const Vec3& X, const Vec3& Y, const Vec3& Z)
{
    const double a = DIST3(X[0], X[1], Y[0], Y[1], Z[0], Z[1]);
    const double b = DIST3(X[1], X[2], Y[1], Y[2], Z[1], Z[2]);
    const double c = DIST3(X[2], X[0], Y[2], Y[0], Z[2], Z[0]);
    const double s = (a + b + c) / 2.0;
    const double h = 2.0 * std::sqrt(s * (s - a) * (s - b) * (s - c)) / a;
    const double w = b * b - h * h;
    const double t = w > 0.0 ? std::sqrt(w) : 0.0;
    return {X[1] + (t / a) * (X[0] - X[1]), Y[1] + (t / a) * (Y[0] - Y[1]), Z[1] + (t / a) * (Z[0] - Z[1])};
}

SurfaceFrame FACE_NORMAL(const Vec3& X, const Vec3& Y, const Vec3& Z)
{
    SurfaceFrame f;
    const Vec3 u = {X[1] - X[0], Y[1] - Y[0], Z[1] - Z[0]};
    const Vec3 v = {X[2] - X[0], Y[2] - Y[0], Z[2] - Z[0]};
    f.n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1] + f.n[2] * f.n[2]);
    for (double& c : f.n)
        c /= len;
    UNIT_DIR3(X[0], X[1], Y[0], Y[1], Z[0], Z[1], f.t1[0], f.t1[1], f.t1[2]);
    const Vec3 q = ALTITUDE_FOOT(X, Y, Z);
    UNIT_DIR3(q[0], X[2], q[1], Y[2], q[2], Z[2], f.t2[0], f.t2[1], f.t2[2]);
    const double small = f32(1.0e-4);
    for (double& c : f.n)
        if (std::fabs(c) < small)
            c = 0.0;
    return f;
}

void Cos_N_ALL(SurfaceFrame& frame)
{
    const double e = f32(1.0e-4);
    const Vec3& n = frame.n;
    if (std::fabs((1.0 - n[0] * n[0] - n[1] * n[1]) - n[2] * n[2]) > e)
        platform::fatal_stop("Error 1 in Cos_N_ALL");
    if (std::fabs(n[2]) + e > 1.0) {
        if (n[2] <= 0.0) {
            frame.t1 = {0.0, 1.0, 0.0};
            frame.t2 = {1.0, 0.0, 0.0};
        } else {
            frame.t1 = {1.0, 0.0, 0.0};
            frame.t2 = {0.0, 1.0, 0.0};
        }
    } else if (std::fabs(n[2]) < e) {
        frame.t1 = {n[1], -n[0], 0.0};
        frame.t2 = {0.0, 0.0, -1.0};
    }
}

}  // namespace kalvix::elements
