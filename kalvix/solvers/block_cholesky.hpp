// Cholesky factorisation of a sparse symmetric matrix of 3 x 3 blocks.
//
// The matrix has n block rows and columns (order 3n).  Its lower block
// triangle is stored by block columns:
//   diag      9n values: the diagonal block of column j at 9(j-1)+1 .. 9j,
//             row by row (element (a, b) at 9(j-1) + 3(a-1) + b); only its
//             lower triangle is read;
//   colPtr    n+1 positions from 1: the strictly lower blocks of column j are
//             the blocks colPtr(j) .. colPtr(j+1)-1;
//   rowIdx    one block row per stored block, ascending within a column and
//             greater than the column;
//   offDiag   9 values per stored block, row by row like diag.
//
// ocBsFct factorises A = L L^T in place, left-looking: block column j takes
// the updates of every earlier column k with a block in row j, then the
// diagonal block is factorised and the column's blocks are divided by its
// transpose.  An update that falls on a block the structure does not hold is
// dropped, so the factor is exact when the structure holds the fill of the
// factorisation (a symbolic factor) and an incomplete factor otherwise.  After
// the call diag holds the lower-triangular L_jj (its strict upper triangle
// cleared) and offDiag the blocks L_ij.  iFlag: 0 done; 1 when a pivot is not
// positive (or not a number), which writes " ===== Exit ocBsFct: iFlag =" with
// iFlag to the solver log and leaves the columns from that one on partly
// modified.
//
// ocBsSlv solves L L^T x = b with that factor, in place on 3n values.
//
// The work arrays are the routine's own; the caller owns the matrix.
#pragma once

#include <cstdint>
#include <span>

namespace kalvix::solvers {

void ocBsFct(std::int32_t n, std::span<const std::int32_t> rowIdx, std::span<const std::int32_t> colPtr,
             std::span<double> diag, std::span<double> offDiag, std::int32_t& iFlag);

void ocBsSlv(std::int32_t n, std::span<const std::int32_t> rowIdx, std::span<const std::int32_t> colPtr,
             std::span<const double> diag, std::span<const double> offDiag, std::span<double> x);

}  // namespace kalvix::solvers
