// Vectors and 4 x 4 transforms of the retained-mode scene.
//
// Transforms act on row vectors, p' = p M, with the translation in the fourth
// row, and compose left to right: p (A B) applies A first.  The coordinate
// system is left-handed (x right, y up, z into the screen) and a positive angle
// turns about its axis as the usual rotation matrices do: about y, (1, 0, 0)
// goes to (cos a, 0, -sin a).  Everything is single precision, like the
// transforms the viewer stores in its files.
#pragma once

#include <array>

namespace platform::scene {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, float s);
float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& a);

class Matrix4 {
public:
    Matrix4();  // the identity
    static Matrix4 from_rows(const std::array<float, 16>& rows);

    float& operator()(int row, int col) { return m_[row * 4 + col]; }
    float operator()(int row, int col) const { return m_[row * 4 + col]; }
    const std::array<float, 16>& rows() const { return m_; }

    friend bool operator==(const Matrix4&, const Matrix4&) = default;

private:
    std::array<float, 16> m_;
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);

Vec3 transform_point(const Vec3& p, const Matrix4& m);
Vec4 transform_homogeneous(const Vec4& p, const Matrix4& m);
Vec3 transform_direction(const Vec3& d, const Matrix4& m);

Matrix4 rotation(Vec3 axis, float angle);  // identity for a zero axis
Matrix4 translation(const Vec3& t);
Matrix4 scaling(float sx, float sy, float sz);

// Inverse of a transform whose fourth column is (0, 0, 0, 1).
Matrix4 affine_inverse(const Matrix4& m);

// How a new transform joins a frame's current one:
//   replace: the new one alone;
//   before:  new * current, applied in the frame's own coordinates;
//   after:   current * new, applied in the parent's coordinates.
enum class Combine { replace, before, after };

Matrix4 combine(const Matrix4& current, const Matrix4& m, Combine how);

}  // namespace platform::scene
