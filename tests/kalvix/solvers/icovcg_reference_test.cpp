// The mixed solver against LAPACK's symmetric indefinite solver on the whole
// system [A B^T; B 0].
#include "mixed_fixtures.hpp"

#include "kalvix/solvers/icovcg.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <string>

namespace {

using namespace mixed_tests;
namespace cg = kalvix::solvers::modICOVCG;
using testing_support::make_wedge_block;

// Solves one block with the iterative solver and with LAPACK on the dense matrix, both from the
// same element matrices, and compares velocities and pressures.
template <class Elements>
void expect_like_lapack(const std::string& name, const testing_support::WedgeBlock& block, const Elements& elements)
{
    SCOPED_TRACE(name);
    testing_support::ScratchDir dir;
    // Each call starts from empty modules, so nothing of the block before carries over.
    cg::icovcg().release();
    sm::sm_struct().release();
    kalvix::solvers::solver_support().reset();

    const Mesh mesh = mesh_of(block);
    build(mesh);
    sm::bind_element_stiffness(bind(elements));
    cg::solveIni();
    Dense d = assemble(mesh, elements);

    // LAPACK on the whole system, lower triangle.
    const lapack_int n = d.nv + d.np;
    // The right-hand side follows the order of the unknowns: f for the velocities, then g for the
    // pressures.
    std::vector<double> k(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0), rhs = d.f;
    rhs.insert(rhs.end(), d.g.begin(), d.g.end());
    // Numbers from 1, column by column as LAPACK expects: at(2, 1) is k[1] and at(1, 2) is k[n].
    auto at = [&](lapack_int i, lapack_int j) -> double& {
        return k[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    };
    // Only the lower triangle is filled, which is all that 'L' lets LAPACK read: A from its
    // diagonal down, B beneath it. The pressure block keeps its zeros, which make the system
    // indefinite.
    for (std::int32_t j = 1; j <= d.nv; ++j) {
        for (std::int32_t i = j; i <= d.nv; ++i)
            at(i, j) = d.A(i, j);
        for (std::int32_t p = 1; p <= d.np; ++p)
            at(d.nv + p, j) = d.B(p, j);
    }
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    // Overwrites rhs with the solution and k with the factors.
    ASSERT_EQ(LAPACKE_dsysv(LAPACK_COL_MAJOR, 'L', n, 1, k.data(), n, pivots.data(), rhs.data(), n), 0);

    double f_norm = 0.0;
    for (const double v : d.f)
        f_norm += v * v;
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    double res_err = 0.0;
    std::int32_t it_count = 0;
    // The tolerance is an absolute residual norm, hence the scaling by the norm of f. A run that
    // uses up its iterations returns a negative count, so the check below demands convergence.
    cg::solvSmEq(x, 1e-12 * std::sqrt(f_norm), 5000, res_err, it_count);
    EXPECT_GT(it_count, 0);

    const std::vector<double> u_ref(rhs.begin(), rhs.begin() + d.nv), p_ref(rhs.begin() + d.nv, rhs.end());
    // Velocity and pressure are each measured against their own largest entry, so that large
    // pressures cannot loosen the check on small velocities.
    const double u_scale = max_abs(u_ref), p_scale = max_abs(p_ref);
    for (std::int32_t i = 0; i < d.nv; ++i)
        ASSERT_NEAR(x[static_cast<std::size_t>(i)], u_ref[static_cast<std::size_t>(i)], 1e-6 * u_scale) << "velocity " << i + 1;
    for (std::int32_t p = 0; p < d.np; ++p)
        ASSERT_NEAR(x[static_cast<std::size_t>(d.nv + p)], p_ref[static_cast<std::size_t>(p)], 1e-6 * p_scale)
            << "pressure " << p + 1;
}

TEST(MixedSolverReference, SolvesWedgeBlocksLikeLapack)
{
    const auto small = make_wedge_block(2, 2, 1, {1.0, 1.0, 1.0, 0.0, 1});
    const auto skewed = make_wedge_block(3, 2, 2, {2.0, 1.0, 1.5, 0.2, 6});
    const auto channel = make_wedge_block(2, 2, 4, {1.0, 1.0, 2.0, 0.15, 8});
    expect_like_lapack("random, 8 wedges", small, testing_support::RandomWedgeElements{11});
    expect_like_lapack("random, distorted", skewed, testing_support::RandomWedgeElements{12});
    expect_like_lapack("Stokes channel", channel, testing_support::channel_flow(channel, 2.0, 1.0, 1e5));
    testing_support::StokesWedges pushed = testing_support::channel_flow(skewed, 0.5, 0.0, 1e3);
    pushed.body_force = {0.3, -1.0, 2.0};
    expect_like_lapack("Stokes, body force", skewed, pushed);
    // No fixture clears up here, so the state of the last block is released by hand.
    cg::icovcg().release();
    sm::sm_struct().release();
    kalvix::solvers::solver_support().reset();
}

}  // namespace
