// The mechanical element systems of a block of wedges, solved through
// FRONT_SOLVE with ELEM_MATRIX as its element routine, against a dense LAPACK
// solve of the same element systems assembled here.
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/solvers/front_solve.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;

// The frontal solver holds its front and multipliers in 64-bit reals
// (front_solve.hpp).  On this block it lies about 15 epsilon (velocities) and
// 45 epsilon (pressures) from LAPACK, relative to the largest entry; a 32-bit
// front lay about 5 and 11 epsilon of a float away.
constexpr double front_epsilon = std::numeric_limits<double>::epsilon();
constexpr double front_tolerance = 1000.0 * front_epsilon;

using Vec3 = std::array<double, 3>;
Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Node at local position k of element e.
Vec3 point(const Mesh3D& mesh, std::int32_t k, std::int32_t e)
{
    const auto& p = mesh.grid.coord(mesh.grid.node(k, e));
    return {p.x, p.y, p.z};
}
// The velocity of node k in the solution x of N nodes.
Vec3 velocity(const std::vector<double>& x, std::int32_t N, std::int32_t k)
{
    const auto i = static_cast<std::size_t>(k - 1), n = static_cast<std::size_t>(N);
    return {x[i], x[n + i], x[2 * n + i]};
}

// The largest difference of a and b over [first, last) relative to the
// largest entry of b there.
double relative_error(const std::vector<double>& a, const std::vector<double>& b, std::size_t first, std::size_t last)
{
    double diff = 0.0, size = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        diff = std::max(diff, std::abs(a[i] - b[i]));
        size = std::max(size, std::abs(b[i]));
    }
    return diff / size;
}

TEST(ElemMatrixFrontSolve, BlockFlowEqualsDenseLapackAndConservesVolume)
{
    kalvix::elements::ElementTables tables;
    kalvix::elements::build_element_tables(tables);
    const ExtrusionTask task = testing_support::mises_task();
    const Mesh3D mesh = testing_support::flow_block();
    const std::int32_t N = mesh.grid.nodeCount, Nc = mesh.grid.cornerCount;
    const std::int32_t neq = 3 * N + Nc, ncn = 51;

    // The dense system of the same element systems.
    const auto size = static_cast<std::size_t>(neq);
    std::vector<double> A(size * size, 0.0), b(size, 0.0);
    std::vector<std::int32_t> list(ncn);
    std::vector<double> est(ncn * ncn), r(ncn);
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e) {
        kalvix::elements::ELEM_MATRIX(ncn, e, list.data(), kalvix::elements::kind_flow, mesh, est.data(), r.data(),
                                      tables.ET_WEDGE15, tables.FR_WEDGE15, task);
        for (std::int32_t i = 0; i < ncn; ++i) {
            const auto gi = static_cast<std::size_t>(std::abs(list[static_cast<std::size_t>(i)]) - 1);
            b[gi] += r[static_cast<std::size_t>(i)];
            for (std::int32_t j = 0; j < ncn; ++j) {
                const auto gj = static_cast<std::size_t>(std::abs(list[static_cast<std::size_t>(j)]) - 1);
                A[gj * size + gi] += est[static_cast<std::size_t>(j * ncn + i)];
            }
        }
    }
    std::vector<lapack_int> ipiv(size);
    ASSERT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, neq, 1, A.data(), neq, ipiv.data(), b.data(), neq), 0);

    testing_support::ScratchDir dir;
    std::vector<double> x(size, 9.0);
    kalvix::solvers::FrontSolveStats stats;
    Mesh3D solved = mesh;
    testing_support::mark_last_occurrences(solved);
    kalvix::solvers::FRONT_SOLVE(
        neq, ncn, 1, neq, 1 << 20, 1 << 20,
        kalvix::elements::ElementMatrixRoutine{kalvix::elements::kind_flow, solved, tables.ET_WEDGE15,
                                               tables.FR_WEDGE15, task},
        x, mesh.grid.elemCount, nullptr, &stats);
    EXPECT_EQ(stats.eliminations, neq);
    const auto velocities = static_cast<std::size_t>(3 * N);
    EXPECT_LT(relative_error(x, b, 0, velocities), front_tolerance);
    EXPECT_LT(relative_error(x, b, velocities, size), front_tolerance);

    // The prescribed velocities hold.
    for (std::int32_t k = 1; k <= N; ++k) {
        const double z = mesh.grid.coord(k).z;
        if (z == 0.0 || z == 1.0) {
            EXPECT_NEAR(x[static_cast<std::size_t>(2 * N + k - 1)], z == 0.0 ? 0.0 : -1.0, 1e-6) << k;
        }
    }

    // The pressure rows make the flow divergence-free in the mean: the net
    // flux over the surface of the block vanishes.  Face by face with the
    // face rules, every face flat and affine: a constant area factor (the
    // area over the sum of the weights) and the outward normal.
    double net = 0.0, inflow = 0.0;
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const auto& face = mesh.contElem(f);
        const auto& rule = tables.FR_WEDGE15.integration_rule(face.face);
        const Vec3 c1 = point(mesh, rule.face_nodes(1), face.elem), c2 = point(mesh, rule.face_nodes(2), face.elem),
                   c3 = point(mesh, rule.face_nodes(3), face.elem);
        // Twice the triangle of the first three corners: the area of a
        // triangular face over its weights' sum 1/2, of a rectangular one
        // over 1.
        Vec3 n = cross(minus(c2, c1), minus(c3, c1));
        const double area_factor = std::sqrt(dot(n, n));
        Vec3 centre{};
        for (std::int32_t k = 1; k <= 6; ++k)
            centre = plus(centre, point(mesh, k, face.elem));
        const double outward = dot(n, minus(c1, scaled(centre, 1.0 / 6.0))) > 0.0 ? 1.0 : -1.0;
        n = scaled(n, outward / area_factor);
        double flux = 0.0;
        for (std::int32_t q = 1; q <= rule.point_count; ++q) {
            Vec3 v{};
            for (std::int32_t i = 1; i <= 15; ++i)
                v = plus(v, scaled(velocity(x, N, mesh.grid.node(i, face.elem)), rule.shape(i, q)));
            flux += area_factor * rule.weights(q) * dot(v, n);
        }
        net += flux;
        if (n[2] > 0.999)
            inflow -= flux;
    }
    EXPECT_NEAR(inflow, 1.0, 1e-6);
    EXPECT_LT(std::abs(net), 1e-5 * inflow);
}

}  // namespace
