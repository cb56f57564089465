// The 3 x 3 block Cholesky factorisation against LAPACK.
#include "kalvix/solvers/block_cholesky.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using kalvix::solvers::ocBsFct;
using kalvix::solvers::ocBsSlv;

// A block matrix in the storage of ocBsFct, with its dense copy (order 3n,
// column by column).
struct BlockSystem {
    // Row numbers and column starts count from 1, and colPtr has n + 1 entries, so column j ends
    // just before the start of column j + 1. Each 3 x 3 block takes nine values, row by row, in
    // diag and offDiag, unlike dense, which runs down the columns.
    std::int32_t n = 0;
    std::vector<std::int32_t> rowIdx, colPtr;
    std::vector<double> diag, offDiag;
    std::vector<double> dense;
};

// The blocks of column j (0-based) of the pattern grown by the fill of the
// factorisation: each column passes its rows below the first to the column
// of that first row.
std::vector<std::set<std::int32_t>> with_fill(std::vector<std::set<std::int32_t>> rows)
{
    // The columns must be taken in ascending order: a column has to hold the rows passed to it
    // before it passes its own on. With rows {1, 3, 4} in column 0, column 1 receives 3 and 4 and
    // then passes 4 to column 3. As first lies below the diagonal, the insertions never touch the
    // set being read.
    for (std::size_t j = 0; j < rows.size(); ++j) {
        if (rows[j].empty())
            continue;
        const auto first = static_cast<std::size_t>(*rows[j].begin());
        for (const std::int32_t i : rows[j])
            if (static_cast<std::size_t>(i) != first)
                rows[first].insert(i);
    }
    return rows;
}

// Random values on `pattern` (block rows below the diagonal by block column,
// 0-based), the diagonal blocks making the matrix diagonally dominant; the
// storage holds `structure` (the pattern and possibly more, as zeros).
BlockSystem random_block_system(const std::vector<std::set<std::int32_t>>& pattern,
                                const std::vector<std::set<std::int32_t>>& structure, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    BlockSystem s;
    s.n = static_cast<std::int32_t>(pattern.size());
    const auto order = static_cast<std::size_t>(3 * s.n);
    s.dense.assign(order * order, 0.0);
    auto dense = [&](std::size_t i, std::size_t j) -> double& { return s.dense[j * order + i]; };
    for (std::size_t j = 0; j < pattern.size(); ++j)
        for (const std::int32_t i : pattern[j])
            for (std::size_t a = 0; a < 3; ++a)
                for (std::size_t b = 0; b < 3; ++b) {
                    // One value goes to both mirrored places, which keeps the dense matrix
                    // symmetric.
                    const double v = u(random);
                    dense(3 * static_cast<std::size_t>(i) + a, 3 * j + b) = v;
                    dense(3 * j + b, 3 * static_cast<std::size_t>(i) + a) = v;
                }
    for (std::size_t j = 0; j < pattern.size(); ++j)
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b <= a; ++b) {
                // The diagonal entries written here (a equal to b) are provisional; the loop over
                // the whole order replaces them.
                const double v = 0.3 * u(random);
                dense(3 * j + a, 3 * j + b) = v;
                dense(3 * j + b, 3 * j + a) = v;
            }
    for (std::size_t i = 0; i < order; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < order; ++j)
            if (j != i)
                sum += std::fabs(dense(i, j));
        // The added term lies between 0 and 1, so the diagonal is positive and exceeds the sum of
        // the other magnitudes in its row. With the symmetry this makes the matrix positive
        // definite, as a Cholesky factorisation needs. The sum must come after all other entries
        // are set.
        dense(i, i) = sum + 0.5 + 0.5 * u(random);
    }

    for (std::size_t j = 0; j < pattern.size(); ++j)
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b)
                s.diag.push_back(dense(3 * j + a, 3 * j + b));
    s.colPtr.push_back(1);
    for (std::size_t j = 0; j < structure.size(); ++j) {
        // The set yields the rows in ascending order. A fill block is absent from the pattern, so
        // its nine values are read from dense as zeros, and the factorisation finds room for them.
        for (const std::int32_t i : structure[j]) {
            s.rowIdx.push_back(i + 1);
            for (std::size_t a = 0; a < 3; ++a)
                for (std::size_t b = 0; b < 3; ++b)
                    s.offDiag.push_back(dense(3 * static_cast<std::size_t>(i) + a, 3 * j + b));
        }
        // A column without rows repeats the previous start: a single block gives colPtr {1, 1}.
        s.colPtr.push_back(static_cast<std::int32_t>(s.rowIdx.size()) + 1);
    }
    return s;
}

// Lower block patterns: full, banded with a dense last row (an arrow), random.
std::vector<std::set<std::int32_t>> dense_pattern(std::int32_t n)
{
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = j + 1; i < n; ++i)
            rows[static_cast<std::size_t>(j)].insert(i);
    return rows;
}
std::vector<std::set<std::int32_t>> arrow_pattern(std::int32_t n)
{
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
    // For j = n - 2 both insertions name the row n - 1, and the set keeps one. The last column
    // stays empty.
    for (std::int32_t j = 0; j + 1 < n; ++j) {
        rows[static_cast<std::size_t>(j)].insert(j + 1);
        rows[static_cast<std::size_t>(j)].insert(n - 1);
    }
    return rows;
}
std::vector<std::set<std::int32_t>> random_pattern(std::int32_t n, int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::set<std::int32_t>> rows(static_cast<std::size_t>(n));
    for (int k = 0; k < count; ++k) {
        std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
        const std::int32_t a = pick(random), b = pick(random);
        // A pair on the diagonal is dropped and a repeated pair merges, so count is an upper limit
        // on the blocks. Ordering the pair puts the block below the diagonal.
        if (a != b)
            rows[static_cast<std::size_t>(std::min(a, b))].insert(std::max(a, b));
    }
    return rows;
}

TEST(BlockCholeskyReference, FactorAndSolutionOfLapack)
{
    const struct {
        const char* name;
        std::vector<std::set<std::int32_t>> pattern;
    } cases[] = {
        {"one block", dense_pattern(1)},
        {"dense 7 x 7 blocks", dense_pattern(7)},
        {"arrow of 12 blocks", arrow_pattern(12)},
        {"random 40 blocks", random_pattern(40, 70, 3)},
        {"random 25 blocks, no coupling to some", random_pattern(25, 12, 8)},
    };
    std::uint32_t seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockSystem s = random_block_system(c.pattern, with_fill(c.pattern), ++seed);
        const auto order = 3 * s.n;
        // LAPACK factors this copy in place and writes only the lower triangle; above the diagonal
        // the input values remain, so the lambda below may be asked only for row >= col.
        std::vector<double> factor = s.dense;
        ASSERT_EQ(LAPACKE_dpotrf(LAPACK_COL_MAJOR, 'L', order, factor.data(), order), 0);

        // Starting at -1 shows that the factorisation itself reports the 0.
        std::int32_t iFlag = -1;
        ocBsFct(s.n, s.rowIdx, s.colPtr, s.diag, s.offDiag, iFlag);
        ASSERT_EQ(iFlag, 0);
        auto lapack = [&](std::int32_t row, std::int32_t col) {
            return factor[static_cast<std::size_t>(col) * static_cast<std::size_t>(order) + static_cast<std::size_t>(row)];
        };
        // The tolerances on L scale with the largest entry of the array, not with the entry
        // compared, so entries that are zero in L can be checked as well.
        double largest = 0.0;
        for (double v : factor)
            largest = std::max(largest, std::fabs(v));
        // Every stored block holds L; the blocks outside the structure are 0 in L.
        for (std::int32_t j = 0; j < s.n; ++j) {
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    // The input blocks were full and symmetric, so this also requires the
                    // factorisation to clear the three entries above the diagonal of each diagonal
                    // block. A factor with positive diagonal is unique, which is why the two can
                    // be compared entry by entry.
                    const double expected = a >= b ? lapack(3 * j + a, 3 * j + b) : 0.0;
                    EXPECT_NEAR(s.diag[static_cast<std::size_t>(9 * j + 3 * a + b)], expected, 1e-12 * largest);
                }
            // q counts from 1 like colPtr, so block q begins at 9 (q - 1) in offDiag; block 3
            // starts at 18.
            for (std::int32_t q = s.colPtr[static_cast<std::size_t>(j)]; q < s.colPtr[static_cast<std::size_t>(j) + 1]; ++q) {
                const std::int32_t i = s.rowIdx[static_cast<std::size_t>(q - 1)] - 1;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        EXPECT_NEAR(s.offDiag[static_cast<std::size_t>(9 * (q - 1) + 3 * a + b)],
                                    lapack(3 * i + a, 3 * j + b), 1e-12 * largest);
            }
        }

        std::mt19937 random(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> b(static_cast<std::size_t>(order));
        for (double& v : b)
            v = u(random);
        std::vector<double> expected = b;
        // Both solvers overwrite the right-hand side with the solution, so each gets its own copy
        // of b. ocBsSlv works from diag and offDiag as ocBsFct left them, and must therefore run
        // after it.
        ASSERT_EQ(LAPACKE_dpotrs(LAPACK_COL_MAJOR, 'L', order, 1, factor.data(), order, expected.data(), order), 0);
        std::vector<double> x = b;
        ocBsSlv(s.n, s.rowIdx, s.colPtr, s.diag, s.offDiag, x);
        double size = 0.0;
        for (double v : expected)
            size = std::max(size, std::fabs(v));
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], expected[i], 1e-10 * size);
    }
}

}  // namespace
