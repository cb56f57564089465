// The iteration kernel klsgsc of the SGS-CG solver modules.
//
// Solves one symmetric definite system A x = b (positive definite, or
// negative definite as the heat system of wedges with a negative Jacobian
// determinant, on which every step runs alike) by conjugate gradients preconditioned with a symmetric Gauss-Seidel sweep pair
// (SSOR with omega = 1): M = (D + L) D^-1 (D + L^T), with D the diagonal and
// L the strictly lower triangle of A.  The kernel never multiplies A with a
// vector: it keeps the residual in the split form r = b - (D + L^T) x and a
// second direction q = (D + L^T) p, and passes over the stored lower
// triangle twice per iteration (three times when it stops on the residual).
//
// Modified row storage of A (both arrays 1-based, nzCount entries):
//   ALnz(1..n)            the diagonal d(i); ALnz(n+1) = 0.0, never read;
//   ALnzSub(1..n+1)       row pointers: ALnzSub(1) = n + 2, row i holds the
//                         positions ALnzSub(i) .. ALnzSub(i+1)-1, so
//                         ALnzSub(n+1) = nzCount + 1;
//   ALnzSub(k), ALnz(k)   for those positions k: column j < i and L(i, j),
//                         columns ascending within a row.
//
// Vectors (n values each): x start guess in, solution out; b read only; r
// returns the true residual b - A x of the returned x; q, p, z are work
// vectors; dx returns the last step alpha p.
//
// The measure f that stops the iteration, a 32-bit real, is tested after every
// update, so at least one iteration runs; the iteration leaves when f < resErr
// (strictly, f widened to 64 bits):
//   residual       (the heat module) the Euclidean norm of b - A x, its
//                  squares summed in a 32-bit real;
//   relative_step  (the penalty module) sqrt(sum dx^2 / sum x^2); not tested
//                  while sum x^2 <= 0, f then keeps its previous value.
// On return resErr holds f and itCount the iteration in which the test
// succeeded, or maxIt + 1 when none did (1 when maxIt <= 0: nothing runs, r is
// the starting residual and resErr 0.0).
//
// Guards, which the plain recurrences lack:
// - a preconditioned residual norm rho that is exactly zero at the start of
//   iteration k (the current x solves the system) ends the call at once with
//   itCount = k - 1 and resErr = 0.0 instead of dividing 0 by 0; so an exact
//   starting guess returns itCount 0 with x unchanged;
// - a row whose diagonal is 0.0 and whose row and column hold only zeros (a
//   vertex that belongs to no element) is left out: x(i) keeps its start
//   value; any other diagonal that is zero, not a number, or of another sign
//   than the first non-zero one stops through STOP_MSG
//   (" modSGSCGHeat->klsgsc: ALnz(i).LE.0, i =" with the row, or modSGSCG for
//   the relative-step variant);
// - a measure that is not a number (the iterates have broken down) stops
//   through STOP_MSG (" modSGSCGHeat->klsgsc: resErr is not a number,
//   itCount =" with the iteration).
//
// The kernel keeps nothing between calls (every vector comes from the
// caller), allocates nothing and writes nothing to the solver log.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kalvix::solvers {

enum class SgsCgStop {
    residual,       // Euclidean norm of the true residual (modSGSCGHeat)
    relative_step,  // sqrt(sum dx^2 / sum x^2) (modSGSCG)
};

// The instance name that the kernel's stop messages carry for a variant.
std::string_view sgs_cg_instance(SgsCgStop variant);

// resErr: the tolerance in, the last measure out.
void klsgsc(SgsCgStop variant, std::int32_t maxIt, std::int32_t n, std::span<const std::int32_t> ALnzSub,
            std::span<const double> ALnz, std::span<double> x, std::span<const double> b, std::span<double> r,
            std::span<double> q, std::span<double> p, std::span<double> z, std::span<double> dx, double& resErr,
            std::int32_t& itCount);

}  // namespace kalvix::solvers
