#include "element_sets.hpp"

#include "kalvix/solvers/front_solve.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <filesystem>

namespace {

using front_tests::ElementSet;
using front_tests::Kind;
using kalvix::solvers::FRONT_SOLVE;
using kalvix::solvers::FrontSolveStats;

struct Solve {
    std::vector<double> x;
    FrontSolveStats stats;
};

Solve solve(const ElementSet& s, std::int32_t threshold, std::int32_t nfront, std::int32_t istor, std::int32_t astor)
{
    Solve out;
    out.x.assign(static_cast<std::size_t>(s.n), 7.0);  // cleared by the solver
    FRONT_SOLVE(s.n, s.ncn, threshold, nfront, istor, astor, s.routine(), out.x, s.elements(), nullptr,
                &out.stats);
    return out;
}

// Solution of the assembled system by LAPACK dgesv.
std::vector<double> dense_solution(const ElementSet& s)
{
    std::vector<double> a, b;
    s.assemble(a, b);
    std::vector<lapack_int> ipiv(static_cast<std::size_t>(s.n));
    EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, s.n, 1, a.data(), s.n, ipiv.data(), b.data(), s.n), 0);
    return b;
}

struct SetCase {
    const char* name;
    ElementSet set;
    double tolerance;  // relative to the largest solution entry
};

std::vector<SetCase> element_sets()
{
    std::vector<SetCase> sets;
    // The 64-bit front gives about 1e-15 on these well-conditioned sets (a
    // 32-bit front gave 1e-7).
    sets.push_back({"symmetric positive definite",
                    front_tests::quad_grid(24, 6, 2, Kind::symmetric_positive_definite, 11), 1e-12});
    sets.push_back({"unsymmetric", front_tests::quad_grid(24, 6, 2, Kind::unsymmetric, 12), 1e-12});
    sets.push_back({"mixed velocity-pressure", front_tests::mixed_triangles(14, 3, 13), 1e-12});
    return sets;
}

TEST(FrontSolve, SolvesRandomElementSetsLikeDenseLapack)
{
    testing_support::ScratchDir dir;
    for (const SetCase& c : element_sets()) {
        SCOPED_TRACE(c.name);
        const std::vector<double> ref = dense_solution(c.set);

        // Roomy front and buffers, eager elimination: no spill.
        const Solve roomy = solve(c.set, 1, 400, 1 << 20, 1 << 20);
        EXPECT_EQ(roomy.stats.spills, 0);
        EXPECT_EQ(roomy.stats.eliminations, c.set.n);
        EXPECT_LT(front_tests::max_relative_error(roomy.x, ref), c.tolerance);

        // The smallest legal front and buffers spill almost every equation and
        // give the same bits.
        const std::int32_t nf = roomy.stats.largest_front;
        const Solve tight = solve(c.set, 1, nf, nf + 3, nf);
        EXPECT_GT(tight.stats.spills, c.set.n / 2);
        EXPECT_EQ(tight.x, roomy.x);

        // Delayed elimination picks other pivots: other rounding, same accuracy.
        const Solve delayed = solve(c.set, 60, 400, 5000, 4000);
        EXPECT_GT(delayed.stats.largest_front, nf);
        EXPECT_LT(front_tests::max_relative_error(delayed.x, ref), c.tolerance);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // every scratch file is gone
}

}  // namespace
