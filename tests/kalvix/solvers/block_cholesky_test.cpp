#include "kalvix/solvers/block_cholesky.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kalvix::solvers::ocBsFct;
using kalvix::solvers::solver_support;

class BlockCholesky : public testing::Test {
protected:
    void SetUp() override
    {
        solver_support().reset();
        kalvix::solvers::open_solver_log();
    }
    void TearDown() override { solver_support().reset(); }
    std::string log() { return testing_support::read_bytes(dir.path() / "Corvel.log"); }

    testing_support::ScratchDir dir;
};

TEST_F(BlockCholesky, PivotThatIsNotPositiveSetsTheFlagAndLogsIt)
{
    // Two blocks coupled by B = 2 I: the second diagonal block I - B B^T / 1
    // is negative definite.  Its upper triangle (garbage here) is not read.
    std::vector<double> diag = {1, 9, 9, 0, 1, 9, 0, 0, 1, 1, 9, 9, 0, 1, 9, 0, 0, 1};
    std::vector<double> off = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const std::vector<std::int32_t> rowIdx = {2}, colPtr = {1, 2, 2};
    std::int32_t iFlag = -1;
    ocBsFct(2, rowIdx, colPtr, diag, off, iFlag);
    EXPECT_EQ(iFlag, 1);
    EXPECT_EQ(log(), " ===== Exit ocBsFct: iFlag =    1\n");
    // The first column is factorised: L_11 = I, L_21 = B.
    EXPECT_EQ(std::vector<double>(diag.begin(), diag.begin() + 9), std::vector<double>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(off, std::vector<double>({2, 0, 0, 0, 2, 0, 0, 0, 2}));

    // A zero pivot in the first block, and one that is not a number.
    for (double pivot : {0.0, std::nan("")}) {
        std::vector<double> d = {4, 0, 0, 1, pivot, 0, 0, 0, 1};
        ocBsFct(1, {}, std::vector<std::int32_t>{1, 1}, d, {}, iFlag);
        EXPECT_EQ(iFlag, 1);
    }
    std::vector<double> good = {4, 0, 0, 2, 5, 0, 0, 0, 9};
    ocBsFct(1, {}, std::vector<std::int32_t>{1, 1}, good, {}, iFlag);
    EXPECT_EQ(iFlag, 0);
    EXPECT_EQ(good, std::vector<double>({2, 0, 0, 1, 2, 0, 0, 0, 3}));
}

}  // namespace
