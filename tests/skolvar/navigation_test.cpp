// Standard views and the body-frame motions of the navigation codes.
#include "skolvar/core/navigation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform::scene;
using namespace skolvar;

// Checks the six standard views and the key motions by sending points through a body frame's
// transform. A view brings a matrix and the rule for combining it with the current transform,
// while a key motion changes the frame and the running scale through apply_motion. Motions build
// on what the frame already holds, so each test starts from a new Frame and a scale of 1.
TEST(StandardViews, AreProperRotationsWithTheirCombineRule)
{
    // Only views 2 and 3 turn what is already there; the other four discard the earlier motion.
    const Combine expected[] = {Combine::replace, Combine::replace, Combine::after,
                                Combine::after,   Combine::replace, Combine::replace};
    for (int i = 0; i < 6; ++i) {
        const auto view = standard_view(i);
        ASSERT_TRUE(view) << i;
        EXPECT_EQ(view->combine, expected[i]);
        const Matrix4& m = view->matrix;
        // Orthonormal rows, determinant +1, nothing in the fourth row or column.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                float d = 0;
                for (int k = 0; k < 3; ++k)
                    d += m(a, k) * m(b, k);
                // The comparison is exact, so a matrix whose entries carry rounding errors from a
                // sine or cosine could fail here.
                EXPECT_EQ(d, a == b ? 1.0f : 0.0f) << i;
            }
        const Vec3 r0{m(0, 0), m(0, 1), m(0, 2)}, r1{m(1, 0), m(1, 1), m(1, 2)}, r2{m(2, 0), m(2, 1), m(2, 2)};
        // Orthonormal rows alone would also admit a mirror image, whose triple product is -1.
        EXPECT_EQ(dot(cross(r0, r1), r2), 1.0f) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m(3, k), 0.0f);
            EXPECT_EQ(m(k, 3), 0.0f);
        }
        EXPECT_EQ(m(3, 3), 1.0f);
    }
    EXPECT_FALSE(standard_view(6));
    EXPECT_FALSE(standard_view(-1));
}

TEST(StandardViews, FrontResetsAndLeftTurnsAQuarterAboutTheVertical)
{
    Frame body;
    float scale = 1;
    // The point (1, 0, 0) first doubles to 2, then shifts by 0.5 to 2.5; the quarter turn carries
    // it to (0, 0, 2.5).
    apply_motion(body, key_motion(key::pad_plus), scale);
    apply_motion(body, key_motion(key::d), scale);
    auto left = standard_view(2);
    body.add_transform(left->combine, left->matrix);
    // A quarter turn after: the shift turns with it, the scale stays.
    const Vec3 p = transform_point({1, 0, 0}, body.transform());
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.z, 2.5, 1e-6);
    auto front = standard_view(0);
    body.add_transform(front->combine, front->matrix);
    EXPECT_EQ(body.transform(), Matrix4());
}

TEST(KeyMotion, CodesMoveTheBodyFrame)
{
    struct Case {
        int code;
        Vec3 origin_to;  // where the body's origin goes
        Vec3 x_to;       // where its point (1, 0, 0) goes
        float scale;
    };
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    // Two points tell the motions apart: a shift moves both alike, while a turn or scaling leaves
    // the origin in place. Up and down turn about the x axis, so they leave both points alone and
    // need the separate check after the loop. The last row is a code without any motion.
    const Case cases[] = {
        {key::end, {0, 0, -0.1f}, {1, 0, -0.1f}, 1},
        {key::home, {0, 0, 0.1f}, {1, 0, 0.1f}, 1},
        {key::left, {}, {c, 0, -s}, 1},
        {key::right, {}, {c, 0, s}, 1},
        {key::up, {}, {1, 0, 0}, 1},
        {key::down, {}, {1, 0, 0}, 1},
        {key::a, {-0.5f, 0, 0}, {0.5f, 0, 0}, 1},
        {key::d, {0.5f, 0, 0}, {1.5f, 0, 0}, 1},
        {key::s, {0, -0.1f, 0}, {1, -0.1f, 0}, 1},
        {key::w, {0, 0.1f, 0}, {1, 0.1f, 0}, 1},
        {key::pad_plus, {}, {2, 0, 0}, 2},
        {key::pad_minus, {}, {0.5f, 0, 0}, 0.5f},
        {key::one, {}, {1, 0, 0}, 1},
    };
    for (const Case& k : cases) {
        Frame body;
        float scale = 1;
        apply_motion(body, key_motion(k.code), scale);
        const Vec3 o = transform_point({0, 0, 0}, body.transform());
        const Vec3 x = transform_point({1, 0, 0}, body.transform());
        EXPECT_NEAR(o.x, k.origin_to.x, 1e-6) << k.code;
        EXPECT_NEAR(o.y, k.origin_to.y, 1e-6) << k.code;
        EXPECT_NEAR(o.z, k.origin_to.z, 1e-6) << k.code;
        EXPECT_NEAR(x.x, k.x_to.x, 1e-6) << k.code;
        EXPECT_NEAR(x.y, k.x_to.y, 1e-6) << k.code;
        EXPECT_NEAR(x.z, k.x_to.z, 1e-6) << k.code;
        EXPECT_EQ(scale, k.scale) << k.code;
    }
    // Up turns (0, 1, 0) towards +z, down towards -z.
    Frame body;
    float scale = 1;
    apply_motion(body, key_motion(key::up), scale);
    EXPECT_NEAR(transform_point({0, 1, 0}, body.transform()).z, s, 1e-6);
}

TEST(KeyMotion, RotationsTurnAboutTheBodyOriginWhereverItIs)
{
    Frame body;
    float scale = 1;
    apply_motion(body, key_motion(key::d), scale);
    apply_motion(body, key_motion(key::left), scale);
    // A turn about the parent's origin would carry the body's origin from (0.5, 0, 0) to about
    // (0.498, 0, -0.05), which the z check would catch.
    const Vec3 o = transform_point({0, 0, 0}, body.transform());
    EXPECT_NEAR(o.x, 0.5f, 1e-6);
    EXPECT_NEAR(o.z, 0.0f, 1e-6);
}

}  // namespace
