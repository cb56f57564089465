#include "sgs_problems.hpp"

#include "platform/text_format.hpp"
#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sgs_tests;

class PenaltySolver : public SgsCgModuleTest {
protected:
    static const kalvix::solvers::SgsCgState& m() { return pen_cg::sgs_cg(); }
};

// Row storage of small structures: one vertex, and two vertices of one
// element of two nodes (block row 2 in block column 1).
TEST_F(PenaltySolver, BlocksExpandIntoScalarRows)
{
    mixed_tests::Mesh one;
    one.fe_vrtx = 1;
    one.fe_pvrtx = 0;
    one.elements = 1;
    one.vertices = 1;
    one.map = {1};
    mixed_tests::build(one);
    pen_cg::solveIni();
    EXPECT_EQ(m().nzCount, 7);
    EXPECT_EQ(m().ALnzSub.vec(), std::vector<std::int32_t>({5, 5, 6, 8, 1, 1, 2}));

    mixed_tests::Mesh two = one;
    two.fe_vrtx = 2;
    two.vertices = 2;
    two.map = {1, 2};
    mixed_tests::build(two);
    pen_cg::solveIni();  // again without solveEnd: the arrays are replaced
    EXPECT_EQ(m().nzCount, 22);
    const std::vector<std::int32_t> expected = {8, 8, 9, 11, 14, 18, 23,               // row pointers
                                                1, 1, 2,                               // rows 2, 3
                                                1, 2, 3, 1, 2, 3, 4, 1, 2, 3, 4, 5};   // rows 4, 5, 6
    EXPECT_EQ(m().ALnzSub.vec(), expected);
    EXPECT_EQ(m().vectRs.size(), 6);
    EXPECT_EQ(m().vectDx.size(), 6);
}

TEST_F(PenaltySolver, ValuesAndSolutionOfTheAssembledSystem)
{
    const PenaltyProblem p(2, 2, 2);
    p.set_up();
    std::vector<double> b;
    const SymMatrix a = p.matrix(b);
    const std::vector<double> start(b.size(), 0.0);
    const SolveResult r = p.solve(start, 1e-4, 1000);
    // ALnz holds the assembled values in the order of ALnzSub.
    double size = 0.0;
    for (double d : a.diag)
        size = std::max(size, std::fabs(d));
    for (std::int32_t i = 1; i <= a.n; ++i) {
        EXPECT_NEAR(m().ALnz(i), a.diag[static_cast<std::size_t>(i - 1)], 1e-12 * size);
        for (std::int32_t k = m().ALnzSub(i); k < m().ALnzSub(i + 1); ++k)
            EXPECT_NEAR(m().ALnz(k), a.entry(i, m().ALnzSub(k)), 1e-12 * size);
    }
    EXPECT_EQ(m().ALnz(a.n + 1), 0.0);
    ASSERT_GT(r.itCount, 0);
    EXPECT_LT(r.resErr, 1e-4);
    // vectRs holds b - A x of the returned x.
    const std::vector<double> residual = sgs_tests::residual(a, b, r.x);
    for (std::size_t i = 0; i < residual.size(); ++i)
        EXPECT_NEAR(m().vectRs(static_cast<std::ptrdiff_t>(i) + 1), residual[i], 1e-9 * size);

    // resErr is a relative step: the same system scaled by 1e6 stops in the
    // same iteration, although its residuals are a million times larger.
    PenaltyProblem scaled(2, 2, 2);
    scaled.stokes.viscosity = 1e6;
    scaled.stokes.bulk_penalty *= 1e6;
    scaled.stokes.spring *= 1e6;
    scaled.set_up();
    const SolveResult rs = scaled.solve(start, 1e-4, 1000);
    EXPECT_EQ(rs.itCount, r.itCount);
    EXPECT_LT(rs.resErr, 1e-4);
}

TEST_F(PenaltySolver, NonConvergedSolveReturnsMinusMaxItPlusOne)
{
    const PenaltyProblem p(2, 2, 2);
    p.set_up();
    const std::vector<double> start(static_cast<std::size_t>(3 * p.mesh.vertices), 0.0);
    const SolveResult r = p.solve(start, 1e-12, 5);
    EXPECT_EQ(r.itCount, -6);
    EXPECT_GT(r.resErr, 1e-12);
    EXPECT_THAT(log(), testing::HasSubstr(" solvSmEq: itCount =    6\n"));
}

TEST_F(PenaltySolver, SolveEndReleasesTheStiffnessStructure)
{
    const PenaltyProblem p(1, 1, 2);
    p.set_up();
    const std::vector<double> start(static_cast<std::size_t>(3 * p.mesh.vertices), 0.0);
    const SolveResult first = p.solve(start, 1e-6, 1000);
    pen_cg::solveEnd();
    const sm::SmStructState& s = sm::sm_struct();
    EXPECT_TRUE(s.smCol.empty() && s.smColLen.empty() && s.smRow.empty() && s.stifMtrx.empty() &&
                s.rhsValue.empty() && s.feMtrx.empty() && s.feRhs.empty() && s.pVrtxList.empty());
    EXPECT_TRUE(m().ALnz.empty() && m().ALnzSub.empty() && m().vectRs.empty() && m().vectDx.empty());
    // The next step builds again and gets the same solution.
    p.set_up();
    const SolveResult again = p.solve(start, 1e-6, 1000);
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.itCount, first.itCount);
}

// "Corvel.log" of one structure, set-up and solve, byte for byte (timer
// figures from a clock that ticks 1.5 seconds a reading); nothing on the
// standard output.
TEST_F(PenaltySolver, LogOfOneSolve)
{
    const PenaltyProblem p(2, 1, 1);
    testing::internal::CaptureStdout();
    p.set_up();
    const SolveResult r = p.solve(std::vector<double>(static_cast<std::size_t>(3 * p.mesh.vertices), 0.0), 1e-4, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_GT(r.itCount, 0);
    EXPECT_EQ(log(), testing_support::read_bytes(testing_support::data_file("kalvix/solvers/penalty_solve_corvel.log")));
}

using PenaltySolverDeath = PenaltySolver;

TEST_F(PenaltySolverDeath, StructureWithPressureUnknownsIsRefused)
{
    const auto block = testing_support::make_wedge_block(1, 1, 1);
    mixed_tests::build(mixed_tests::mesh_of(block));  // six pressure vertices per element
    const sm::SmStructState& s = sm::sm_struct();
    ASSERT_GT(s.pCount, 0);
    // The row storage counts the velocity blocks only.
    std::int32_t nzCount = s.vCount + 1;
    for (std::int32_t c = 1; c <= s.vrtxCount; ++c)
        for (std::int32_t q = s.smCol(c); q < s.smCol(c + 1); ++q)
            nzCount += s.smRow(q) == c ? 3 : s.smRow(q) <= s.vrtxCount ? 9 : 0;
    EXPECT_DEATH(pen_cg::solveIni(), " modSGSCG->solveIni: pCount\\.NE\\.0");
    // The set-up's first four lines, then the stop.
    const std::string text = log();
    EXPECT_EQ(text.substr(text.find('\n') + 1),  // after the structure's line
              platform::TextLine()
                  .a(" ===== Entry solveIni\n solveIni: vrtxCount =")
                  .i(s.vrtxCount, 8)
                  .a("\n solveIni: nzCount =")
                  .i(nzCount, 8)
                  .a("\n solveIni: vCount =")
                  .i(s.vCount, 8)
                  .a("\n modSGSCG->solveIni: pCount.NE.0\n")
                  .str());
}

TEST_F(PenaltySolverDeath, EntryThatTheStiffnessMatrixLacksStops)
{
    const PenaltyProblem p(1, 1, 1);
    p.set_up();
    // Column 1 of the structure loses its first block below the diagonal
    // (row r): the first row of the row storage that needs it is 3r - 2, at
    // column 1.
    sm::SmStructState& s = sm::sm_struct();
    const std::int32_t r = s.smRow(s.smCol(1) + 1);
    s.smRow(s.smCol(1) + 1) = 2 * s.vrtxCount + 7;
    EXPECT_DEATH(pen_cg::fillALnz(), platform::TextLine()
                                         .a(" solveIni: i, j, iVrtx, iFunc, jVrtx, jFunc=")
                                         .i(3 * r - 2, 8)
                                         .i(1, 8)
                                         .i(r, 8)
                                         .i(1, 8)
                                         .i(1, 8)
                                         .i(1, 8)
                                         .str());
}

}  // namespace
