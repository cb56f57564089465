// Small dense matrix routines of the element library.
//
// GAUSS_SOLVE inverts the 2 x 2 and 3 x 3 Jacobians; BOX_6P estimates the
// volume of a six-point body.  Matrices are stored column by column.
#pragma once

#include <cstdint>

namespace kalvix::elements {

// Inverts the n x n matrix a into b by Gauss-Jordan elimination of [a | I],
// without scaling, with partial pivoting: at each step the row with the
// largest entry in the pivot column (at or below the diagonal) is exchanged
// into place.  When that entry is 0.0 the line " Couldn't find a non-zero
// pivot: solution rubbish" goes to the standard output and b is left as it
// was; the caller goes on (the Jacobians clear their inverse first, so a
// singular one yields a zero inverse).  a is not changed.  Returns 0 in both
// cases.
std::int32_t GAUSS_SOLVE(std::int32_t n, const double* a, double* b);

// The message of a singular matrix, as it appears on the standard output.
inline constexpr const char* gauss_solve_singular_line = " Couldn't find a non-zero pivot: solution rubbish\n";

// volume = 0.5 |(max - min of x) (max - min of y) (max - min of z)| over the
// first six points, whatever count holds (read and not used): half the
// axis-aligned box around the points, the volume of a right triangular prism.
// Returns 0.
std::int32_t BOX_6P(std::int32_t count, const double* x, const double* y, const double* z, double& volume);

}  // namespace kalvix::elements
