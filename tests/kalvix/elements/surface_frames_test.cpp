// Frames of the contact-face points: the geometric helpers and EXTRUD_PAR.
#include "kalvix/elements/surface_frames.hpp"

#include "kalvix/elements/contact_surface.hpp"
#include "kalvix/exports.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::elements::ALTITUDE_FOOT;
using kalvix::elements::EXTRUD_PAR;
using kalvix::elements::LocalPoint;
using kalvix::elements::Lp_simplex;
using kalvix::elements::Cos_N_ALL;
using kalvix::elements::FACE_NORMAL;
using kalvix::elements::SurfaceFrame;
using kalvix::elements::Vec3;
using testing_support::Mesh3D;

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

LocalPoint lp(double l1, double l2, double l3, double zeta)
{
    LocalPoint p;
    p.coord.items = {l1, l2, l3, zeta};
    return p;
}

TEST(LpSimplex, ThreePointsOnTheFaceOfThePoint)
{
    const double d = 0.01;
    const struct {
        const char* what;
        LocalPoint point;
        LocalPoint a, b, c;
    } cases[] = {
        {"lower end", lp(0.2, 0.3, 0.5, -1.0), lp(0.22, 0.29, 0.49, -1.0), lp(0.19, 0.32, 0.49, -1.0),
         lp(0.19, 0.29, 0.52, -1.0)},
        {"upper end", lp(0.2, 0.3, 0.5, 1.0), lp(0.22, 0.29, 0.49, 1.0), lp(0.19, 0.32, 0.49, 1.0),
         lp(0.19, 0.29, 0.52, 1.0)},
        {"side L1 = 0", lp(0.0, 0.4, 0.6, 0.5), lp(0.0, 0.41, 0.59, 0.49), lp(0.0, 0.4, 0.6, 0.51),
         lp(0.0, 0.39, 0.61, 0.49)},
        {"side L2 = 0", lp(0.4, 0.0, 0.6, 0.5), lp(0.39, 0.0, 0.61, 0.49), lp(0.4, 0.0, 0.6, 0.51),
         lp(0.41, 0.0, 0.59, 0.49)},
        {"side L3 = 0", lp(0.4, 0.6, 0.0, 0.5), lp(0.41, 0.59, 0.0, 0.49), lp(0.4, 0.6, 0.0, 0.51),
         lp(0.39, 0.61, 0.0, 0.49)},
        // On the edge L1 = L3 = 0 the last small coordinate, L3, chooses.
        {"edge L1 = L3 = 0", lp(0.0, 1.0, 0.0, 0.5), lp(0.01, 0.99, 0.0, 0.49), lp(0.0, 1.0, 0.0, 0.51),
         lp(-0.01, 1.01, 0.0, 0.49)},
    };
    for (const auto& c : cases) {
        LocalPoint a, b, cc;
        Lp_simplex(c.point, a, b, cc, d);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_NEAR(a(k), c.a(k), 1e-15) << c.what << " a " << k;
            EXPECT_NEAR(b(k), c.b(k), 1e-15) << c.what << " b " << k;
            EXPECT_NEAR(cc(k), c.c(k), 1e-15) << c.what << " c " << k;
        }
    }
}

TEST(LpSimplexDeath, PointOnNoFaceStops)
{
    LocalPoint a, b, c;
    EXPECT_EXIT(Lp_simplex(lp(0.2, 0.3, 0.5, 0.0), a, b, c, 1e-4), testing::ExitedWithCode(1),
                testing::StrEq("error in Lp_simplex\n"));
}

void run_frames(Mesh3D& mesh)
{
    const auto& t = testing_support::built_element_tables();
    EXPECT_EQ(EXTRUD_PAR(mesh, t.FR_WEDGE15, t.FR_TETRA10), 0);
}

Vec3 array_vec(const kalvix::model::ContactFace& f, int first, std::int32_t p)
{
    return {f.point_array(first)(p), f.point_array(first + 1)(p), f.point_array(first + 2)(p)};
}

TEST(ExtrudPar, OutwardOrthonormalFramesOnEveryBlockFace)
{
    // A distorted block: the inner corners move, the box faces stay flat.
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 2, 2, {4.0, 3.0, 6.0, 0.2, 3}),
                                                 {0.0, 0.0, 100.0});
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i) = {5.0f, 6.0f, static_cast<float>(-mesh.grid.coord(i).z), 0.0f, 20.0f, 0.0f, 1.0f, 1.0f};
    run_frames(mesh);
    for (std::int32_t g = 1; g <= mesh.contCount; ++g) {
        const auto& face = mesh.contElem(g);
        // The box face of the contact face from the positions of its corners.
        const auto& grid = mesh.grid;
        const auto& rule = testing_support::built_element_tables().FR_WEDGE15(face.face);
        auto all_at = [&](auto coordinate, double value) {
            for (int k = 1; k <= (face.face > 2 ? 4 : 3); ++k)
                if (coordinate(grid.coord(grid.node(rule.face_nodes(k), face.elem))) != value)
                    return false;
            return true;
        };
        Vec3 box{};
        if (face.face == 1) box = {0, 0, -1};
        if (face.face == 2) box = {0, 0, 1};
        if (face.face > 2) {
            if (all_at([](const auto& p) { return p.x; }, 0.0)) box = {-1, 0, 0};
            if (all_at([](const auto& p) { return p.x; }, 4.0)) box = {1, 0, 0};
            if (all_at([](const auto& p) { return p.y; }, 0.0)) box = {0, -1, 0};
            if (all_at([](const auto& p) { return p.y; }, 3.0)) box = {0, 1, 0};
        }
        for (std::int32_t p = 1; p <= face.pointCount; ++p) {
            const Vec3 n = array_vec(face, 4, p), t1 = array_vec(face, 7, p), t2 = array_vec(face, 10, p);
            for (int m = 0; m < 3; ++m)
                ASSERT_NEAR(n[static_cast<std::size_t>(m)], box[static_cast<std::size_t>(m)], 1e-6) << g << " " << p;
            EXPECT_NEAR(dot(t1, t1), 1.0, 1e-6);
            EXPECT_NEAR(dot(t2, t2), 1.0, 1e-6);
            EXPECT_NEAR(dot(n, t1), 0.0, 1e-6);
            EXPECT_NEAR(dot(n, t2), 0.0, 1e-6);
            EXPECT_NEAR(dot(t1, t2), 0.0, 1e-6);
            // The fixed tangents: the lower end and the horizontal normals.
            if (face.face == 1) {
                EXPECT_EQ(t1, (Vec3{0, 1, 0}));
                EXPECT_EQ(t2, (Vec3{1, 0, 0}));
            }
            if (face.face > 2) {
                EXPECT_EQ(t1, (Vec3{n[1], -n[0], 0}));
                EXPECT_EQ(t2, (Vec3{0, 0, -1}));
            }
            // Velocities: vz at the point on the end faces (z = 100 or 106), nothing on the sides.
            const Vec3 v = array_vec(face, 1, p);
            EXPECT_NEAR(v[0], face.face == 1 ? -100.0 : face.face == 2 ? -106.0 : 0.0, 1e-4);
            EXPECT_EQ(v[1], 0.0);
            EXPECT_EQ(v[2], 0.0);
        }
    }
}

TEST(ExtrudPar, MirroredWedgeAlsoPointsOutward)
{
    // The distorted wedge mirrored in x: its corners run clockwise and its
    // volume is negative.
    testing_support::ElementNodes nodes = testing_support::distorted_wedge();
    for (double& x : nodes.x)
        x = -x;
    for (bool mirrored : {false, true}) {
        Mesh3D mesh = testing_support::single_element_mesh(mirrored ? nodes : testing_support::distorted_wedge());
        run_frames(mesh);
        for (std::int32_t g = 1; g <= mesh.contCount; ++g) {
            const auto& face = mesh.contElem(g);
            for (std::int32_t p = 1; p <= face.pointCount; ++p) {
                const Vec3 n = array_vec(face, 4, p);
                EXPECT_NEAR(dot(n, n), 1.0, 1e-6);
                if (face.face <= 2) {
                    EXPECT_NEAR(n[2], face.face == 1 ? -1.0 : 1.0, 1e-7) << mirrored;
                }
            }
        }
        // Every side normal points away from the element's centre of corners.
        double centre[3] = {0, 0, 0};
        for (int k = 1; k <= 6; ++k) {
            centre[0] += mesh.grid.coord(k).x / 6;
            centre[1] += mesh.grid.coord(k).y / 6;
            centre[2] += mesh.grid.coord(k).z / 6;
        }
        for (std::int32_t g = 1; g <= mesh.contCount; ++g) {
            const auto& face = mesh.contElem(g);
            if (face.face <= 2)
                continue;
            // The middle node of the face's vertical edge lies on the face.
            const auto& rule = testing_support::built_element_tables().FR_WEDGE15(face.face);
            const auto& q = mesh.grid.coord(rule.face_nodes(6));
            const Vec3 out = {q.x - centre[0], q.y - centre[1], q.z - centre[2]};
            for (std::int32_t p = 1; p <= face.pointCount; ++p)
                EXPECT_GT(dot(array_vec(face, 4, p), out), 0.0) << "face " << int(face.face) << (mirrored ? " mirrored" : "");
        }
    }
}

TEST(ExtrudPar, TetrahedraAreLeftAsTheyAre)
{
    Mesh3D mesh = testing_support::single_element_mesh(testing_support::distorted_tetra());
    for (std::int32_t g = 1; g <= mesh.contCount; ++g)
        for (int k = 1; k <= 14; ++k)
            mesh.contElem(g).point_array(k).assign(7, 7.0f);
    run_frames(mesh);
    for (std::int32_t g = 1; g <= mesh.contCount; ++g)
        for (int k = 1; k <= 14; ++k)
            for (float v : mesh.contElem(g).point_array(k))
                EXPECT_EQ(v, 7.0f);
}

}  // namespace
