// The flow and residual checks of a solved model: the surface flow of
// POTOK_CONTR against the divergence theorem on closed wedge blocks, and the
// residual of SOLVE_CONTR at a solution of the direct step solver.
#include "kalvix/driver/solution_checks.hpp"
#include "kalvix/driver/volume_checks.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/topology.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "support/reference_elements.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;
using kalvix::model::Point3;

using testing_support::built_element_tables;

Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Point3& a) { return std::sqrt(dot(a, a)); }

// Gives every contact face of a block of flat faces its outward normal and,
// as area factor, the face's area over the sum of its rule's weights.  On a
// box with edges of binary lengths every value is exact in 32 bits.
void flat_face_frames(Mesh3D& mesh)
{
    const auto& g = mesh.grid;
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        kalvix::model::ContactFace& face = mesh.contElem(c);
        const kalvix::elements::FaceRule& rule = built_element_tables().FR_WEDGE15(face.face);
        const std::int32_t corners = face.pointCount == 9 ? 4 : 3;
        std::vector<Point3> p;
        for (std::int32_t k = 1; k <= corners; ++k)
            p.push_back(g.coord(g.node(rule.face_nodes(k), face.elem)));
        Point3 n = cross(p[1] - p[0], p[2] - p[0]);
        double area = norm(n) / 2.0;
        if (corners == 4) {
            // A rectangle: the two shorter of the three vectors from its first
            // corner span it.
            std::array<Point3, 3> d = {p[1] - p[0], p[2] - p[0], p[3] - p[0]};
            std::sort(d.begin(), d.end(), [](const Point3& a, const Point3& b) { return norm(a) < norm(b); });
            area = norm(cross(d[0], d[1]));
        }
        Point3 centre{}, face_centre{};
        for (std::int32_t k = 1; k <= 6; ++k) {
            const Point3& q = g.coord(g.node(k, face.elem));
            centre = {centre.x + q.x / 6, centre.y + q.y / 6, centre.z + q.z / 6};
        }
        for (const Point3& q : p)
            face_centre = {face_centre.x + q.x / corners, face_centre.y + q.y / corners, face_centre.z + q.z / corners};
        const double length = norm(n) * (dot(n, face_centre - centre) < 0 ? -1.0 : 1.0);
        n = {n.x / length, n.y / length, n.z / length};
        double weights = 0.0;
        for (std::int32_t q = 1; q <= rule.point_count; ++q)
            weights += rule.weights(q);
        for (std::int32_t q = 1; q <= face.pointCount; ++q) {
            face.ptFrame(1)(q) = static_cast<float>(n.x);
            face.ptFrame(2)(q) = static_cast<float>(n.y);
            face.ptFrame(3)(q) = static_cast<float>(n.z);
            face.ptMeasure(q) = static_cast<float>(area / weights);
        }
    }
}

// The box [0, 2] x [0, 1] x [100, 101] in 2 x 2 x 2 cells of two wedges.
Mesh3D closed_block()
{
    testing_support::WedgeBlockShape shape;
    shape.lx = 2.0;
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 2, 2, shape), {0, 0, 100});
    flat_face_frames(mesh);
    return mesh;
}

// v = A x + b at every node.
void set_affine(Mesh3D& mesh, const std::array<double, 9>& A, const Point3& b)
{
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const Point3& p = mesh.grid.coord(n);
        mesh.result(n).vx = static_cast<float>(A[0] * p.x + A[1] * p.y + A[2] * p.z + b.x);
        mesh.result(n).vy = static_cast<float>(A[3] * p.x + A[4] * p.y + A[5] * p.z + b.y);
        mesh.result(n).vz = static_cast<float>(A[6] * p.x + A[7] * p.y + A[8] * p.z + b.z);
    }
}

double grid_volume(const Mesh3D& mesh)
{
    double v = 0.0;
    kalvix::driver::GRID_VOLUME_3D(mesh.grid, built_element_tables().ET_WEDGE15, built_element_tables().ET_TETRA10, v);
    return v;
}

double flow_of(const Mesh3D& mesh)
{
    double flow = -1.0;
    kalvix::driver::POTOK_CONTR(mesh, built_element_tables().FR_WEDGE15, flow);
    return flow;
}

// The face rules and the element rule hold single-precision points: the
// face shape functions sum to 1 to about 1e-9 and the wedge's volume comes
// out 5e-8 large.  The flows are held to 1e-8 of the exact divergence
// integral, and to the rule's 1e-7 of GRID_VOLUME_3D.
constexpr double face_rule_tolerance = 1e-8;

TEST(PotokContr, SurfaceFlowIsTheVolumeIntegralOfTheDivergence)
{
    Mesh3D mesh = closed_block();
    const double volume = 2.0;
    const double grid = grid_volume(mesh);
    ASSERT_NEAR(grid, volume, 1e-7 * volume);
    struct Case {
        const char* name;
        std::array<double, 9> A;
        Point3 b;
        double divergence;
    };
    const std::vector<Case> cases = {
        {"v = x", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 3.0},
        {"v = -x", {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}, -3.0},
        {"at rest", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, 0.0},
        {"translation", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0.5, -2.0, -7.0}, 0.0},
        {"affine", {0.5, -1.25, 0.75, 2.0, -0.25, 1.5, -1.0, 0.125, 1.75}, {3.0, -1.0, -10.0}, 2.0},
        {"affine reversed", {-0.5, 1.25, -0.75, -2.0, 0.25, -1.5, 1.0, -0.125, -1.75}, {-3.0, 1.0, 10.0}, -2.0},
    };
    double forward = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_affine(mesh, c.A, c.b);
        const double flow = flow_of(mesh);
        EXPECT_NEAR(flow, c.divergence * volume, face_rule_tolerance * std::max(1.0, 3.0 * volume));
        EXPECT_NEAR(flow, c.divergence * grid, 1e-7 * std::max(1.0, 3.0 * volume));
        if (c.divergence > 0) {
            forward = flow;
        } else if (c.divergence < 0) {
            EXPECT_EQ(flow, -forward);  // every velocity reversed: the flow exactly reversed
        }
    }
}

TEST(PotokContr, OnlyTheListedFacesCount)
{
    // Element 1, the lower wedge of the corner cell, lies on the block's
    // surface with its bottom triangle (area 1/4 at z = 100) and a side on
    // y = 0: with v = x its flow is -100 / 4 alone.  Without its list the
    // block loses exactly that.
    Mesh3D mesh = closed_block();
    set_affine(mesh, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    const double whole = flow_of(mesh);
    Mesh3D one = mesh;
    for (std::int32_t e = 2; e <= one.grid.elemCount; ++e)
        one.elemFaces(e).faceCount = 0;
    const double of_element_1 = flow_of(one);
    EXPECT_NEAR(of_element_1, -25.0, 25.0 * face_rule_tolerance);
    mesh.elemFaces(1).faceCount = 0;
    EXPECT_NEAR(flow_of(mesh), whole - of_element_1, 1e-12);
}

TEST(PotokContr, FramesOfTheLibraryGiveTheSameFlow)
{
    // The frames and area factors as the model set-up makes them: the 1e-5
    // under the root of the area factor adds 8e-5 to the factor of a side
    // face of 1/2 x 1/2, and the frames are 32-bit.
    Mesh3D mesh = closed_block();
    kalvix::model::TOPOL_3D(mesh);
    kalvix::elements::CALC_KON_EL(mesh, built_element_tables().FR_WEDGE15, built_element_tables().FR_TETRA10);
    kalvix::elements::EXTRUD_PAR(mesh, built_element_tables().FR_WEDGE15, built_element_tables().FR_TETRA10);
    set_affine(mesh, {0.5, -1.25, 0.75, 2.0, -0.25, 1.5, -1.0, 0.125, 1.75}, {3.0, -1.0, -10.0});
    EXPECT_NEAR(flow_of(mesh), 2.0 * 2.0, 4.0 * 1e-4);
}

// A direct solution of the flow block with a constant viscosity: its
// element matrices do not depend on the velocities, so the stored solution
// is the solution of the very equations that SOLVE_CONTR assembles again.
struct SolvedBlock {
    Mesh3D mesh;
    ExtrusionTask task;
};

SolvedBlock solved_block()
{
    SolvedBlock s{testing_support::flow_block(), testing_support::mises_task()};
    s.task.law.law_model = 0;  // viscosity 1
    s.task.band_memory = 512000000;
    s.task.band_scale = 1.0;
    kalvix::step::SOL_DEF(s.mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, built_element_tables().ET_TETRA10, built_element_tables().FR_TETRA10,
                          1, s.task);
    return s;
}

double residual_of(const Mesh3D& mesh, const ExtrusionTask& task)
{
    double residual = -1.0;
    kalvix::driver::SOLVE_CONTR(mesh, built_element_tables().ET_WEDGE15, built_element_tables().FR_WEDGE15, task, residual);
    return residual;
}

TEST(SolveContr, StoredDirectSolutionLeavesOnlyRounding)
{
    const SolvedBlock s = solved_block();
    const double at_solution = residual_of(s.mesh, s.task);
    EXPECT_LT(at_solution, 1e-5);
    EXPECT_GE(at_solution, 0.0);

    // One velocity of an inner node off by 0.01 (speeds are about 1): the
    // residual grows by orders of magnitude, whatever the sign of the error.
    std::int32_t inner = 0;
    for (std::int32_t n = 1; n <= s.mesh.grid.nodeCount && inner == 0; ++n)
        if (s.mesh.grid.nodeCode(n) % 64 == 0)
            inner = n;
    ASSERT_NE(inner, 0);
    double off[2];
    for (int k = 0; k < 2; ++k) {
        Mesh3D mesh = s.mesh;
        mesh.result(inner).vx += k == 0 ? 0.01f : -0.01f;
        off[k] = residual_of(mesh, s.task);
        EXPECT_GT(off[k], 1e3 * at_solution);
        EXPECT_GT(off[k], 1e-3);
    }
    EXPECT_NEAR(off[0], off[1], 0.01 * off[0]);
}

TEST(SolveContr, NoContributionGivesZero)
{
    SolvedBlock s = solved_block();
    Mesh3D& mesh = s.mesh;
    mesh.grid.elemCount = 0;
    mesh.grid.conn.assign(15, 0);
    mesh.grid.elemShape.assign(0);
    mesh.elemFaces.assign(0);
    mesh.contElem.assign(0);
    mesh.contCount = mesh.surfCount = 0;
    mesh.surfNode.assign(0);
    EXPECT_EQ(residual_of(mesh, s.task), 0.0);
}

TEST(SolveContrDeath, ModelWithoutCornerFirstNumberingIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Mesh3D mesh = testing_support::flow_block();
    std::swap(mesh.grid.conn(1, 1), mesh.grid.conn(7, 1));  // a mid-side node as vertex 1
    const ExtrusionTask task = testing_support::mises_task();
    EXPECT_EXIT(residual_of(mesh, task), testing::ExitedWithCode(1),
                testing::HasSubstr("SOLVE_CONTR: the model cannot be checked: element 1"));
}

}  // namespace
