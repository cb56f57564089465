/*
 * Factors a symmetric positive definite matrix of 3 x 3 blocks as L L^T and solves with the
 * result, in place. Only the diagonal blocks and the blocks below them are stored, by columns with
 * 1-based indices. ocBsFct overwrites both block arrays with L, keeping the given block pattern,
 * so an update falling outside it is dropped and L is exact only if the pattern has room for the
 * fill. ocBsSlv then needs those same arrays, after a factorization that ended with iFlag 0, and
 * turns the right-hand side into the solution.
 */
#include "kalvix/solvers/block_cholesky.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <cassert>
#include <cmath>
#include <vector>

namespace kalvix::solvers {

namespace {

// A 3 x 3 block, row by row: element (a, b) at 3(a-1) + b - 1.
using Block = double*;
using ConstBlock = const double*;

// d := d - X X^T on the lower triangle of the diagonal block d.
void sub_xxt(ConstBlock x, Block d)
{
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b <= a; ++b)
            d[3 * a + b] -= x[3 * a] * x[3 * b] + x[3 * a + 1] * x[3 * b + 1] + x[3 * a + 2] * x[3 * b + 2];
}

// c := c - X Y^T.
void sub_xyt(ConstBlock x, ConstBlock y, Block c)
{
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            c[3 * a + b] -= x[3 * a] * y[3 * b] + x[3 * a + 1] * y[3 * b + 1] + x[3 * a + 2] * y[3 * b + 2];
}

// The lower-triangular factor of the diagonal block, in place; false when a
// pivot is not positive.
bool factor_diagonal(Block d)
{
    for (int c = 0; c < 3; ++c) {
        // Index 4c is the diagonal element (c, c). With d[0] = 4, d[3] = 2, d[4] = 5 the first
        // column becomes 2 and 1, and the second pivot is 5 - 1 = 4, its root 2.
        double pivot = d[4 * c];
        for (int k = 0; k < c; ++k)
            pivot -= d[3 * c + k] * d[3 * c + k];
        // Written as a negation so that a NaN pivot fails too.
        if (!(pivot > 0.0))
            return false;
        d[4 * c] = std::sqrt(pivot);
        for (int a = c + 1; a < 3; ++a) {
            double s = d[3 * a + c];
            for (int k = 0; k < c; ++k)
                s -= d[3 * a + k] * d[3 * c + k];
            d[3 * a + c] = s / d[4 * c];
        }
    }
    // The updates touch only the lower triangle, so the upper elements still hold input values;
    // clearing them makes the block a true L.
    d[1] = d[2] = d[5] = 0.0;
    return true;
}

// v := L^-1 v and v := L^-T v for the lower-triangular block L.
void forward(ConstBlock l, double* v)
{
    v[0] = v[0] / l[0];
    v[1] = (v[1] - l[3] * v[0]) / l[4];
    v[2] = (v[2] - l[6] * v[0] - l[7] * v[1]) / l[8];
}
void backward(ConstBlock l, double* v)
{
    v[2] = v[2] / l[8];
    v[1] = (v[1] - l[7] * v[2]) / l[4];
    v[0] = (v[0] - l[3] * v[1] - l[6] * v[2]) / l[0];
}

}  // namespace

// Left-looking: column j first collects the updates of all earlier columns with a block in row j,
// then is factored. Row indices must ascend within a column and lie below the diagonal, since each
// column's cursor only moves forward. On failure the arrays stay partly overwritten.
void ocBsFct(std::int32_t n, std::span<const std::int32_t> rowIdx, std::span<const std::int32_t> colPtr,
             std::span<double> diag, std::span<double> offDiag, std::int32_t& iFlag)
{
    assert(colPtr.size() >= static_cast<std::size_t>(n) + 1 && diag.size() >= 9 * static_cast<std::size_t>(n));
    auto ptr = [&](std::int32_t j) { return colPtr[static_cast<std::size_t>(j - 1)]; };
    auto row = [&](std::int32_t q) { return rowIdx[static_cast<std::size_t>(q - 1)]; };
    auto dblock = [&](std::int32_t j) { return diag.data() + 9 * static_cast<std::ptrdiff_t>(j - 1); };
    auto oblock = [&](std::int32_t q) { return offDiag.data() + 9 * static_cast<std::ptrdiff_t>(q - 1); };

    // link(i): the first of the columns whose next block lies in row i, chained
    // through next; first(k): that next block of column k; pos(i): the block of
    // row i in the current column, 0 when it holds none.
    const auto size = static_cast<std::size_t>(n) + 1;
    std::vector<std::int32_t> link(size, 0), next(size, 0), first(size, 0), pos(size, 0);

    iFlag = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
        for (std::int32_t q = ptr(j); q < ptr(j + 1); ++q)
            pos[static_cast<std::size_t>(row(q))] = q;
        Block djj = dblock(j);
        std::int32_t k = link[static_cast<std::size_t>(j)];
        link[static_cast<std::size_t>(j)] = 0;
        while (k != 0) {
            // Saved first, because relinking column k below overwrites its next entry.
            const std::int32_t nextK = next[static_cast<std::size_t>(k)];
            const std::int32_t q = first[static_cast<std::size_t>(k)];
            ConstBlock ljk = oblock(q);
            sub_xxt(ljk, djj);
            for (std::int32_t q2 = q + 1; q2 < ptr(k + 1); ++q2) {
                const std::int32_t target = pos[static_cast<std::size_t>(row(q2))];
                // A zero target means column j has no block in that row, and the update is
                // discarded.
                if (target != 0)
                    sub_xyt(oblock(q2), ljk, oblock(target));
            }
            // Column k moves on to the list of its next row. With blocks in rows 3 and 5 it serves
            // column 3, then waits in link(5).
            if (q + 1 < ptr(k + 1)) {
                first[static_cast<std::size_t>(k)] = q + 1;
                const auto i = static_cast<std::size_t>(row(q + 1));
                next[static_cast<std::size_t>(k)] = link[i];
                link[i] = k;
            }
            k = nextK;
        }
        if (!factor_diagonal(djj)) {
            iFlag = 1;
            write_solver_log(platform::TextLine().a(" ===== Exit ocBsFct: iFlag =").i(iFlag, 5).str());
            return;
        }
        for (std::int32_t q = ptr(j); q < ptr(j + 1); ++q) {
            Block lij = oblock(q);
            for (int a = 0; a < 3; ++a) {
                // Row a of L_ij solves L_jj x = (row a of A_ij)^T.
                double* v = lij + 3 * a;
                forward(djj, v);
            }
            // Resets just the entries this column set, so the next column sees no stale positions.
            pos[static_cast<std::size_t>(row(q))] = 0;
        }
        if (ptr(j) < ptr(j + 1)) {
            first[static_cast<std::size_t>(j)] = ptr(j);
            const auto i = static_cast<std::size_t>(row(ptr(j)));
            next[static_cast<std::size_t>(j)] = link[i];
            link[i] = j;
        }
    }
}

void ocBsSlv(std::int32_t n, std::span<const std::int32_t> rowIdx, std::span<const std::int32_t> colPtr,
             std::span<const double> diag, std::span<const double> offDiag, std::span<double> x)
{
    assert(x.size() >= 3 * static_cast<std::size_t>(n));
    auto ptr = [&](std::int32_t j) { return colPtr[static_cast<std::size_t>(j - 1)]; };
    auto part = [&](std::int32_t j) { return x.data() + 3 * static_cast<std::ptrdiff_t>(j - 1); };
    auto dblock = [&](std::int32_t j) { return diag.data() + 9 * static_cast<std::ptrdiff_t>(j - 1); };
    auto oblock = [&](std::int32_t q) { return offDiag.data() + 9 * static_cast<std::ptrdiff_t>(q - 1); };
    auto row = [&](std::int32_t q) { return rowIdx[static_cast<std::size_t>(q - 1)]; };

    // L y = b.
    for (std::int32_t j = 1; j <= n; ++j) {
        double* y = part(j);
        forward(dblock(j), y);
        // y_j is final here, so its share is taken out of the later rows at once.
        for (std::int32_t q = ptr(j); q < ptr(j + 1); ++q) {
            ConstBlock l = oblock(q);
            double* xi = part(row(q));
            for (int a = 0; a < 3; ++a)
                xi[a] -= l[3 * a] * y[0] + l[3 * a + 1] * y[1] + l[3 * a + 2] * y[2];
        }
    }
    // L^T x = y.
    for (std::int32_t j = n; j >= 1; --j) {
        double* xj = part(j);
        // Column j of L serves as row j of L^T; its rows lie below j, so their x is already final.
        for (std::int32_t q = ptr(j); q < ptr(j + 1); ++q) {
            ConstBlock l = oblock(q);
            const double* xi = part(row(q));
            for (int b = 0; b < 3; ++b)
                xj[b] -= l[b] * xi[0] + l[3 + b] * xi[1] + l[6 + b] * xi[2];
        }
        backward(dblock(j), xj);
    }
}

}  // namespace kalvix::solvers
