// Sparse Cholesky factorisation in compressed-subscript storage.
//
// A symmetric positive-definite system A x = b is solved by A = L L^T in the
// general sparse scheme of George and Liu with Sherman's compressed
// subscripts, in three phases: smbFct finds the structure of L from the graph
// of A (symbolic factorisation), gsFct computes the values of L in place
// (left-looking, column by column), gsSlv solves with L and L^T.  The routines
// keep nothing between calls: the caller owns every array, 1-based in meaning
// (stored pointers count from 1), and passes it in.
//
// Storage of L (n the order):
//   diag    n values: A(j,j) before gsFct, L(j,j) after.
//   xLnz    n+1: the strictly lower entries of column j are
//           lnz(xLnz(j)) .. lnz(xLnz(j+1)-1), each column in ascending rows.
//   lnz     xLnz(n+1)-1 values: A's entries at their places and 0.0 at the
//           fill places before gsFct, L's entries after.
//   xNzSub  n+1, nzSub: the row of the t-th entry of column j (t = 0, 1, ...)
//           is nzSub(xNzSub(j) + t).  Columns share row lists: a column whose
//           rows are those of an earlier column without its first row points
//           into that list, and a list that begins with the tail of the list
//           stored last reuses it; so nzSub holds fewer subscripts than lnz
//           holds values.
//
// The graph of A (xAdj n+1, adjncy) lists every off-diagonal non-zero of row
// i once, i itself excluded; it must be symmetric.  perm(k) is the vertex that
// becomes the k-th, invPerm its inverse; the structure describes the permuted
// matrix, while gsFct and gsSlv know no permutation: the caller puts the
// values and right-hand sides in the permuted places.
//
// qmdOrder is the quotient minimum-degree ordering of George and Liu; the
// mixed solver (icovcg.hpp) orders its pressure matrices with it where it
// fills less than their own numbering.
//
// Fatal stops: the link check of smbFct's copy step stops without a message
// (it cannot fail on a symmetric graph), as does the chain guard of qmdMerge;
// a factor of more than 2^31-1 entries stops through STOP_MSG
// (" smbFct: more than 2147483647 entries in the factor").
#pragma once

#include <cstdint>
#include <span>

namespace kalvix::solvers {

// Symbolic factorisation.  maxSub is the capacity of nzSub on entry and, on
// success, the number of subscripts in use (xNzSub(n)).  flag: 0 done, 1
// nzSub too small (the outputs are then incomplete; call again with more).
// reachLink, mergeLink, marker: work arrays of n entries.
void smbFct(std::int32_t n, std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
            std::span<const std::int32_t> perm, std::span<const std::int32_t> invPerm, std::span<std::int32_t> xLnz,
            std::int32_t& lnzCount, std::span<std::int32_t> xNzSub, std::span<std::int32_t> nzSub,
            std::int32_t& maxSub, std::span<std::int32_t> reachLink, std::span<std::int32_t> mergeLink,
            std::span<std::int32_t> marker, std::int32_t& flag);

// Numeric factorisation in place.  iFlag: 0 done, 1 when a pivot was not
// positive (or not a number); columns before it are then factorised and the
// rest is partly modified.  colLink, colFirst, work: work arrays of n entries.
void gsFct(std::int32_t n, std::span<const std::int32_t> xLnz, std::span<double> lnz,
           std::span<const std::int32_t> xNzSub, std::span<const std::int32_t> nzSub, std::span<double> diag,
           std::span<std::int32_t> colLink, std::span<std::int32_t> colFirst, std::span<double> work,
           std::int32_t& iFlag);

// Solves L L^T x = b in place (rhs: b in, x out).  No checks: the factor must
// come from a completed gsFct.
void gsSlv(std::int32_t n, std::span<const std::int32_t> xLnz, std::span<const double> lnz,
           std::span<const std::int32_t> xNzSub, std::span<const std::int32_t> nzSub, std::span<const double> diag,
           std::span<double> rhs);

// Quotient minimum-degree ordering.  adjncy is overwritten by the quotient
// graph.  perm/invPerm receive the ordering; degree, marker, reachSet,
// neighbourhood, qSize, qLink are work arrays of n entries, and after the call
// qLink chains the vertices numbered together (a vertex eliminated with the
// one before it is that one's qLink).  subscriptCount receives the sum of the
// degrees of the vertices chosen at their elimination (one per group of
// vertices numbered together).
void qmdOrder(std::int32_t n, std::span<const std::int32_t> xAdj, std::span<std::int32_t> adjncy,
              std::span<std::int32_t> perm, std::span<std::int32_t> invPerm, std::span<std::int32_t> degree,
              std::span<std::int32_t> marker, std::span<std::int32_t> reachSet,
              std::span<std::int32_t> neighbourhood, std::span<std::int32_t> qSize, std::span<std::int32_t> qLink,
              std::int32_t& subscriptCount);

// The steps of qmdOrder.
// Reach set of root through eliminated vertices (those of negative degree),
// and the eliminated vertices passed (its neighbourhood).
void qmdReach(std::int32_t root, std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
              std::span<const std::int32_t> degree, std::span<std::int32_t> marker, std::int32_t& reachSize,
              std::span<std::int32_t> reachSet, std::int32_t& neighbourhoodSize,
              std::span<std::int32_t> neighbourhood);
// New degrees of the nList vertices in list, merging indistinguishable ones.
void qmdUpdate(std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy, std::int32_t nList,
               std::span<const std::int32_t> list, std::span<std::int32_t> degree, std::span<std::int32_t> qSize,
               std::span<std::int32_t> qLink, std::span<std::int32_t> marker, std::span<std::int32_t> reachSet,
               std::span<std::int32_t> neighbourhood);
// Merges the indistinguishable vertices around the eliminated supernodes of
// the neighbourhood and gives the merged supernodes their degrees.
void qmdMerge(std::span<const std::int32_t> xAdj, std::span<const std::int32_t> adjncy,
              std::span<std::int32_t> degree, std::span<std::int32_t> qSize, std::span<std::int32_t> qLink,
              std::span<std::int32_t> marker, std::int32_t deg0, std::int32_t neighbourhoodSize,
              std::span<const std::int32_t> neighbourhood, std::span<std::int32_t> reachSet,
              std::span<std::int32_t> overlap);
// Quotient-graph transformation after root was eliminated.
void qmdQuotient(std::int32_t root, std::span<const std::int32_t> xAdj, std::span<std::int32_t> adjncy,
                 std::span<const std::int32_t> marker, std::int32_t reachSize, std::span<const std::int32_t> reachSet,
                 std::span<const std::int32_t> neighbourhood);

}  // namespace kalvix::solvers
