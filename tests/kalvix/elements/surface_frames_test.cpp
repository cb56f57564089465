// Frames of the contact-face points: the geometric helpers and EXTRUD_PAR.
#include "kalvix/elements/surface_frames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::elements::ALTITUDE_FOOT;
using kalvix::elements::Cos_N_ALL;
using kalvix::elements::FACE_NORMAL;
using kalvix::elements::SurfaceFrame;
using kalvix::elements::Vec3;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(FrameHelpers, AltitudeFoot)
{
    // Right angle at P2: P3 straight above P2 relative to the line P1 P2.  The
    // distance from P2 is the root of b^2 - h^2, a rounding error here: about
    // the square root of the 64-bit precision times the size.
    const Vec3 q = ALTITUDE_FOOT({4.0, 1.0, 1.0}, {0.0, 0.0, 3.0}, {0.0, 0.0, 0.0});
    EXPECT_NEAR(q[0], 1.0, 1e-6);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(q[2], 0.0);
    // An acute triangle: the orthogonal projection of P3 onto P1 P2.
    const Vec3 p = ALTITUDE_FOOT({0.0, 4.0, 1.0}, {0.0, 0.0, 2.0}, {0.0, 0.0, 0.0});
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[1], 0.0, 1e-12);
}

TEST(FrameHelpers, FaceNormalGivesAnOrthonormalFrameInThePlane)
{
    // P1, P2, P3 on the plane x + 2y + 2z = 2.
    const Vec3 X = {2.0, 0.0, 0.0}, Y = {0.0, 1.0, 0.0}, Z = {0.0, 0.0, 1.0};
    const SurfaceFrame f = FACE_NORMAL(X, Y, Z);
    EXPECT_NEAR(f.n[0], 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(f.n[1], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(f.n[2], 2.0 / 3.0, 1e-15);
    // t1 from P2 towards P1, t2 at a right angle to it towards P1 P2 from P3.
    EXPECT_NEAR(f.t1[0], 2.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(f.t1[1], -1.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(f.t1[2], 0.0, 1e-15);
    EXPECT_NEAR(dot(f.t1, f.t2), 0.0, 1e-12);
    EXPECT_NEAR(dot(f.n, f.t2), 0.0, 1e-12);
    EXPECT_NEAR(dot(f.t2, f.t2), 1.0, 1e-12);
    EXPECT_LT(f.t2[2], 0.0);  // from P3 = (0, 0, 1) down to the line in z = 0
}

TEST(FrameHelpers, SmallNormalComponentsAreDroppedWithoutRenormalising)
{
    // A face tilted so that n_x = 5e-5: stored as 0, n_z stays below 1.
    const double s = 5.0e-5;
    const SurfaceFrame f = FACE_NORMAL({0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, -s, 0.0});
    const double nz = 1.0 / std::sqrt(1.0 + s * s);
    EXPECT_EQ(f.n[0], 0.0);
    EXPECT_EQ(f.n[1], 0.0);
    EXPECT_DOUBLE_EQ(f.n[2], nz);
    EXPECT_LT(f.n[2], 1.0);
}

TEST(FrameHelpers, FixedTangentsOfAxialAndHorizontalNormals)
{
    const Vec3 keep1 = {0.3, 0.4, 0.5}, keep2 = {0.6, 0.7, 0.8};
    const struct {
        Vec3 n, t1, t2;
    } cases[] = {
        {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
        {{0.0, 0.0, -1.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}},
        {{0.0, 0.0, 1.0 - 5e-5}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
        {{1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, -1.0}},
        {{0.6, -0.8, 0.0}, {-0.8, -0.6, 0.0}, {0.0, 0.0, -1.0}},
        {{0.6, 0.0, 0.8}, keep1, keep2},  // neither: the tangents stay
    };
    for (const auto& c : cases) {
        SurfaceFrame f{c.n, keep1, keep2};
        Cos_N_ALL(f);
        EXPECT_EQ(f.n, c.n);
        EXPECT_EQ(f.t1, c.t1) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        EXPECT_EQ(f.t2, c.t2);
    }
}

TEST(FrameHelpersDeath, NormalThatIsNotUnitStops)
{
    SurfaceFrame f{{0.0, 0.0, 0.99}, {}, {}};
    EXPECT_EXIT(Cos_N_ALL(f), testing::ExitedWithCode(1), testing::StrEq("Error 1 in Cos_N_ALL\n"));
}

}  // namespace
