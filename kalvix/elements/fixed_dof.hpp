// Prescribed values on an element system.
//
// Boundary conditions are imposed element by element, on each element matrix
// before it reaches the solver.  APPLY_FIXED_DOF fixes one local unknown of an
// element system to a value: row `index` keeps only its diagonal, the
// right-hand side of that row becomes diagonal x value, and the known column
// moves to the right-hand side of the other rows.  A symmetric matrix stays
// symmetric, and once every element that shares the unknown has applied the
// same value the assembled equation reads D u = D value.
//
// Built into the static library front_solver, which kalvix and tolvex share.
#pragma once

#include <cstdint>

namespace kalvix::elements {

// index: 1..n, the local unknown; matrix: n x n 64-bit reals, column by
// column; rhs: n 64-bit reals.  Both are changed in place.  Returns 0.
std::int32_t APPLY_FIXED_DOF(std::int32_t index, double value, std::int32_t n, double* matrix, double* rhs);

}  // namespace kalvix::elements
