#include "sgs_problems.hpp"

#include "platform/text_format.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sgs_tests;

// Every reading of the clock is 1.5 seconds after the one before.
class HeatSolver : public SgsCgModuleTest {
protected:
    static const kalvix::solvers::SgsCgState& m() { return heat_cg::sgs_cg_heat(); }
};

// An element routine of one value: the matrix d, the right-hand side b.
struct ScalarElement {
    double d = 4.0, b = 2.0;
    void element(std::int32_t, double* em, double* rhs, std::int32_t order) const
    {
        ASSERT_EQ(order, 1);
        em[0] = d;
        rhs[0] = b;
    }
};

TEST_F(HeatSolver, OneVertexIsSolvedInOneIteration)
{
    const std::int32_t map[1] = {1};
    hm::calcHmStruct(1, 1, 1, map);
    const ScalarElement element;
    hm::bind_element_heat(mixed_tests::bind(element));
    testing::internal::CaptureStdout();
    heat_cg::solveIni();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m().nzCount, 2);
    EXPECT_EQ(m().ALnzSub.vec(), std::vector<std::int32_t>({3, 3}));
    std::vector<double> x = {7.0};
    double resErr = 0.0;
    std::int32_t itCount = 0;
    heat_cg::solvHmEq(x, 0.001, 4000, resErr, itCount);
    EXPECT_EQ(m().ALnz.vec(), std::vector<double>({4.0, 0.0}));
    EXPECT_EQ(itCount, 1);
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(resErr, 0.0);
}

TEST_F(HeatSolver, RowStorageOfTheHeatStructure)
{
    // The rows of column 1 deliberately out of order: rows of the row storage
    // still list their columns ascending, since the columns are visited in
    // order.
    const HeatProblem p(2, 1, 1);
    hm::calcHmStruct(15, p.mesh.elements, p.mesh.vertices, p.mesh.map.data());
    hm::HmStructState& h = hm::hm_struct();
    std::reverse(&h.hmRow(h.hmCol(1) + 1), &h.hmRow(h.hmCol(2) - 1) + 1);
    testing::internal::CaptureStdout();
    heat_cg::solveIni();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m().nzCount, h.vCount + 1 + (h.hmValCount - h.vCount));
    EXPECT_EQ(m().ALnzSub(1), h.vCount + 2);
    EXPECT_EQ(m().ALnzSub(h.vCount + 1), m().nzCount + 1);
    std::vector<double> b;
    const SymMatrix a = p.matrix(b);
    for (std::int32_t i = 1; i <= h.vCount; ++i) {
        std::vector<std::int32_t> columns;
        for (std::int32_t k = m().ALnzSub(i); k < m().ALnzSub(i + 1); ++k)
            columns.push_back(m().ALnzSub(k));
        std::vector<std::int32_t> expected;
        for (const auto& [j, v] : a.lower[static_cast<std::size_t>(i - 1)])
            expected.push_back(j);
        EXPECT_EQ(columns, expected) << "row " << i;
    }
    EXPECT_EQ(m().vectRs.size(), h.vCount);
    EXPECT_EQ(m().vectDx.size(), h.vCount);
}

TEST_F(HeatSolver, ItCountIsNegativeExactlyWhenMaxItWasReached)
{
    const HeatProblem p(3, 2, 2);
    testing::internal::CaptureStdout();
    p.set_up();
    testing::internal::GetCapturedStdout();
    const std::vector<double> start(static_cast<std::size_t>(p.mesh.vertices), 0.0);
    const SolveResult free = p.solve(start, 1e-8, 4000);
    const std::int32_t k = free.itCount;
    ASSERT_GT(k, 2);
    EXPECT_LT(free.resErr, 1e-8);
    EXPECT_EQ(p.solve(start, 1e-8, k + 1).itCount, k);
    EXPECT_EQ(p.solve(start, 1e-8, k).itCount, -k);  // converged in the last allowed iteration
    const SolveResult cut = p.solve(start, 1e-8, k - 1);
    EXPECT_EQ(cut.itCount, -k);  // maxIt + 1, negated
    EXPECT_GT(cut.resErr, 1e-8);
    // The log shows the count before the sign change.
    EXPECT_THAT(log(), testing::HasSubstr(platform::TextLine().a(" solvHmEq: itCount =").i(k, 5).a("\n").str()));
    EXPECT_THAT(log(), testing::Not(testing::HasSubstr("itCount =   -")));
}

TEST_F(HeatSolver, VertexInNoElementKeepsItsTemperature)
{
    const HeatProblem p(2, 2, 1, 2);
    testing::internal::CaptureStdout();
    p.set_up();
    testing::internal::GetCapturedStdout();
    std::vector<double> start(static_cast<std::size_t>(p.mesh.vertices), 20.0);
    const SolveResult r = p.solve(start, 1e-9, 4000);
    EXPECT_GT(r.itCount, 0);
    EXPECT_EQ(r.x[r.x.size() - 1], 20.0);
    EXPECT_EQ(r.x[r.x.size() - 2], 20.0);
    std::vector<double> b;
    const SymMatrix a = p.matrix(b);
    const std::vector<double> residual = sgs_tests::residual(a, b, r.x);
    double norm = 0.0;
    for (double v : residual)
        norm += v * v;
    EXPECT_LT(std::sqrt(norm), 1e-9);
}

// "Corvel.log" and the standard output of one structure, set-up and solve,
// byte for byte (timer figures from a clock that ticks 1.5 seconds a reading).
TEST_F(HeatSolver, LogOfOneSolve)
{
    const HeatProblem p(2, 2, 1);
    testing::internal::CaptureStdout();
    p.set_up();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const SolveResult r = p.solve(std::vector<double>(static_cast<std::size_t>(p.mesh.vertices), 0.0), 0.001, 4000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the solve writes to the log only
    EXPECT_GT(r.itCount, 0);
    EXPECT_EQ(out,
              " ===== Entry solveIni\n solveIni: vrtxCount =      59\n solveIni: nzCount =     679\n"
              " solveIni: vCount =      59\n ===== Exit  solveIni\n");
    EXPECT_EQ(log(), testing_support::read_bytes(testing_support::data_file("kalvix/solvers/heat_solve_corvel.log")));
}

using HeatSolverDeath = HeatSolver;

TEST_F(HeatSolverDeath, EntryThatTheHeatMatrixLacksStops)
{
    const HeatProblem p(1, 1, 1);
    testing::internal::CaptureStdout();
    p.set_up();
    testing::internal::GetCapturedStdout();
    // The structure loses the first entry below the diagonal of column 1,
    // which the row storage holds.
    hm::HmStructState& h = hm::hm_struct();
    h.hmRow(h.hmCol(1) + 1) = h.vCount + 5;
    EXPECT_DEATH(heat_cg::fillALnz(), " fillALnz: \\.NOT\\.isFind");
}

}  // namespace
