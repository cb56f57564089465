// The SGS-CG kernel against CHOLMOD.
#include "sgs_fixtures.hpp"

#include "kalvix/solvers/sgs_cg_kernel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::solvers::klsgsc;
using kalvix::solvers::SgsCgStop;
using namespace sgs_tests;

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
        const struct {
            SgsCgStop variant;
            double tolerance;
        } runs[] = {{SgsCgStop::residual, 1e-11 * std::sqrt(dot(b, b))}, {SgsCgStop::relative_step, 1e-13}};
        for (const auto& run : runs) {
            std::vector<double> x(n, 0.0), r(n), q(n), p(n), z(n), dx(n);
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

}  // namespace
