/*
 * Supplies the vector and matrix arithmetic that the rest of the scene code builds on. The matrix
 * builders start from the identity that the default constructor makes and fill in just the entries
 * that differ. The functions keep no state and report no errors: a zero rotation axis or a
 * singular matrix yields the identity, so a caller that must tell the cases apart has to test its
 * input first.
 */
#include "platform/scene/transform.hpp"

#include <cmath>

namespace platform::scene {

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The order of the arguments sets the sign: x cross y is z, y cross x is -z.
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float length(const Vec3& a) { return std::sqrt(dot(a, a)); }

Matrix4::Matrix4() : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

Matrix4 Matrix4::from_rows(const std::array<float, 16>& rows)
{
    Matrix4 m;
    m.m_ = rows;
    return m;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    // Collecting into a separate matrix leaves the operands intact, so m = m * x works.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// The result is not divided by w; a caller that applies a projection has to do that itself.
Vec4 transform_homogeneous(const Vec4& p, const Matrix4& m)
{
    const float in[4] = {p.x, p.y, p.z, p.w};
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * m(0, j) + in[1] * m(1, j) + in[2] * m(2, j) + in[3] * m(3, j);
    return {out[0], out[1], out[2], out[3]};
}

// Dropping w is right for matrices whose fourth column is (0, 0, 0, 1), where it stays 1. A
// projection needs transform_homogeneous() instead.
Vec3 transform_point(const Vec3& p, const Matrix4& m)
{
    const Vec4 r = transform_homogeneous(Vec4{p.x, p.y, p.z, 1}, m);
    return {r.x, r.y, r.z};
}

// With w = 0 the translation row drops out. The result is not normalised, so a scale in the matrix
// changes its length.
Vec3 transform_direction(const Vec3& d, const Matrix4& m)
{
    const Vec4 r = transform_homogeneous(Vec4{d.x, d.y, d.z, 0}, m);
    return {r.x, r.y, r.z};
}

// Axis-angle rotation, with the angle in radians. The axis may have any length but zero, since it
// is normalised here.
Matrix4 rotation(Vec3 axis, float angle)
{
    Matrix4 r;
    const float len = length(axis);
    if (len == 0)
        return r;
    axis = axis * (1 / len);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // The rotation of a column vector, transposed for row vectors.
    const float col[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    // Swapping the indices does the transposition. A quarter turn about y makes row 0 equal to (0,
    // 0, -1), which is where (1, 0, 0) goes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = col[j][i];
    return r;
}

Matrix4 translation(const Vec3& t)
{
    Matrix4 m;
    m(3, 0) = t.x;
    m(3, 1) = t.y;
    m(3, 2) = t.z;
    return m;
}

Matrix4 scaling(float sx, float sy, float sz)
{
    Matrix4 m;
    m(0, 0) = sx;
    m(1, 1) = sy;
    m(2, 2) = sz;
    return m;
}

Matrix4 affine_inverse(const Matrix4& m)
{
    // Inverse of the upper 3 x 3 part by cofactors, then the translation.
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const float d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const float g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Matrix4 r;
    // A transform that flattens space, such as a scale by 0, has no inverse, and the identity is
    // returned.
    if (det == 0)
        return r;
    const float k = 1 / det;
    // These are the cofactors in transposed order, divided by the determinant.
    r(0, 0) = (e * i - f * h) * k;
    r(0, 1) = (c * h - b * i) * k;
    r(0, 2) = (b * f - c * e) * k;
    r(1, 0) = (f * g - d * i) * k;
    r(1, 1) = (a * i - c * g) * k;
    r(1, 2) = (c * d - a * f) * k;
    r(2, 0) = (d * h - e * g) * k;
    r(2, 1) = (b * g - a * h) * k;
    r(2, 2) = (a * e - b * d) * k;
    const Vec3 t{m(3, 0), m(3, 1), m(3, 2)};
    // The inverse translation is -t times the inverted 3 x 3 part, which must therefore be filled
    // in first. Scaling by 2 and then moving by 4 along x inverts to scale 0.5 and translation -2:
    // 1 goes to 6, and 6 * 0.5 - 2 is 1 again.
    for (int j = 0; j < 3; ++j)
        r(3, j) = -(t.x * r(0, j) + t.y * r(1, j) + t.z * r(2, j));
    return r;
}

// Order matters: with a current translation of (5, 0, 0) and a new scale of 2, before leaves the
// origin at 5, while after moves it to 10.
Matrix4 combine(const Matrix4& current, const Matrix4& m, Combine how)
{
    switch (how) {
    case Combine::replace: return m;
    case Combine::before: return m * current;
    case Combine::after: return current * m;
    }
    // Reached only by a value outside the enumeration; the current transform is then kept.
    return current;
}

}  // namespace platform::scene
