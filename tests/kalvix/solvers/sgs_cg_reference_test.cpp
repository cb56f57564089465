// The SGS-CG kernel and solver modules against CHOLMOD.
#include "sgs_problems.hpp"

#include "kalvix/solvers/sgs_cg_kernel.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::solvers::klsgsc;
using kalvix::solvers::SgsCgStop;
using namespace sgs_tests;

// Divides the squared norms before the one root, so reference must be nonzero and at least as long
// as x. For x = {3, 4.4} and reference = {3, 4}, diff is 0.16, size is 25 and the result is 0.08.
double relative_error(const std::vector<double>& x, const std::vector<double>& reference)
{
    double diff = 0.0, size = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        diff += (x[i] - reference[i]) * (x[i] - reference[i]);
        size += reference[i] * reference[i];
    }
    return std::sqrt(diff / size);
}

TEST(SgsCgKernelReference, BothVariantsConvergeToTheCholmodSolution)
{
    testing_support::WedgeBlockShape shape;
    shape.distortion = 0.2;
    shape.seed = 4;
    const struct {
        const char* name;
        SymMatrix a;
    } systems[] = {
        {"wedge block Laplacian 5 x 4 x 3", wedge_laplacian(testing_support::make_wedge_block(5, 4, 3, shape), 1e-3)},
        {"random sparse SPD 800", random_spd(800, 5, 1000.0, 17)},
    };
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        const SymMatrix& a = system.a;
        const std::vector<double> b = random_vector(a.n, 5);
        const std::vector<double> reference = testing_support::CholmodSystem::solution(a.lower_csc(), b);
        const RowStorage s = row_storage(a);
        const auto n = static_cast<std::size_t>(a.n);
        // The residual variant gets a tolerance scaled by the norm of b, since its measure grows
        // with the system; the relative step is dimensionless and takes a plain number.
        const struct {
            SgsCgStop variant;
            double tolerance;
        } runs[] = {{SgsCgStop::residual, 1e-11 * std::sqrt(dot(b, b))}, {SgsCgStop::relative_step, 1e-13}};
        for (const auto& run : runs) {
            // Declared inside the loop so that the second variant starts from x = 0 too, not from
            // the solution of the first.
            std::vector<double> x(n, 0.0), r(n), q(n), p(n), z(n), dx(n);
            // resErr carries the tolerance in and the reached error out, so the check below
            // compares with run.tolerance.
            double resErr = run.tolerance;
            std::int32_t itCount = 0;
            const std::int32_t maxIt = 2000;
            klsgsc(run.variant, maxIt, a.n, s.sub, s.val, x, b, r, q, p, z, dx, resErr, itCount);
            EXPECT_LE(itCount, maxIt);
            EXPECT_LT(resErr, run.tolerance);
            EXPECT_LT(relative_error(x, reference), 1e-8);
        }
    }
}

// The heat and penalty solves on wedge blocks: at the settings of their steps
// they stop below the tolerance; at a tight one they give CHOLMOD's solution.
class SgsCgModulesReference : public testing::Test {
protected:
    void SetUp() override { reset_modules(); }
    void TearDown() override { reset_modules(); }
    testing_support::ScratchDir dir;
};

TEST_F(SgsCgModulesReference, HeatSolveGivesTheCholmodSolution)
{
    const HeatProblem p(6, 5, 4);
    // Keeps what the set-up prints out of the test's output; the captured text is dropped.
    testing::internal::CaptureStdout();
    p.set_up();
    testing::internal::GetCapturedStdout();
    std::vector<double> b;
    // matrix() also sizes and fills b, so it has to run before the reference and the start vector
    // are made.
    const SymMatrix a = p.matrix(b);
    const std::vector<double> reference = testing_support::CholmodSystem::solution(a.lower_csc(), b);
    const std::vector<double> start(b.size(), 20.0);

    const SolveResult step = p.solve(start, 0.001, 4000);
    EXPECT_GT(step.itCount, 0);
    EXPECT_LT(step.resErr, 0.001);
    const std::vector<double> r = residual(a, b, step.x);
    // The heat solve reports the Euclidean norm of b - A x. Recomputing it from the matrix
    // assembled by the test checks that figure; the 1e-12 is a floor for very small residuals.
    EXPECT_NEAR(std::sqrt(dot(r, r)), step.resErr, 1e-6 * step.resErr + 1e-12);

    // Starts from the same vector as the loose solve, so it gains nothing from that result.
    const SolveResult tight = p.solve(start, 1e-11 * std::sqrt(dot(b, b)), 4000);
    EXPECT_GT(tight.itCount, 0);
    EXPECT_LT(relative_error(tight.x, reference), 1e-8);
}

TEST_F(SgsCgModulesReference, PenaltySolveGivesTheCholmodSolution)
{
    const PenaltyProblem p(4, 3, 5);
    p.set_up();
    std::vector<double> b;
    const SymMatrix a = p.matrix(b);
    const std::vector<double> reference = testing_support::CholmodSystem::solution(a.lower_csc(), b);
    const std::vector<double> start(b.size(), 0.0);

    const SolveResult step = p.solve(start, 1e-4, 1000);
    EXPECT_GT(step.itCount, 0);
    EXPECT_LT(step.resErr, 1e-4);
    // Here resErr is a relative step, not an error, so the bound on the distance to the solution
    // is looser than the tolerance of 1e-4.
    EXPECT_LT(relative_error(step.x, reference), 1e-2);

    // Not scaled by the norm of b as in the heat test, because the step measure is already
    // relative.
    const SolveResult tight = p.solve(start, 1e-14, 1000);
    EXPECT_GT(tight.itCount, 0);
    EXPECT_LT(relative_error(tight.x, reference), 1e-8);
}

}  // namespace
