// One linear solve of the pass with the out-of-core frontal solver.
//
// PROGON marks in the connectivity the element where each node is used for the
// last time, plans the front and the store of eliminated equations within a
// fixed memory budget (512,000,000 units for the flow systems, 128,000,000 for
// the scalar one; a unit is 4 bytes, an integer takes one and a 64-bit real of
// the front or the store two), runs the frontal solution over the elements in their order
// and clears the marks again.  The solution lands in the equation vector.
// Only when the eliminated equations do not fit one in-memory block do they go
// to a scratch record file, created under a unique name and gone after the
// solve.  What the last solve did stays in the module data (front_report).
#pragma once

#include "tolvex/module_data.hpp"

#include <cstdint>

namespace tolvex {

inline constexpr std::int64_t flow_budget = 512000000;
inline constexpr std::int64_t scalar_budget = 128000000;

int PROGON(int kind);

// Negates, for each node, its entry in the highest-numbered element that uses it.
int MARK_LAST_USE(int npe, int nn, int ne);

// Plans the solve of kind `kind` within `cap`; leaves plan untouched when the
// widest front does not fit.
int PROGON_SIZE(int neq, int ndof, int nn, int npe, int npn, int ne, FrontPlan& plan, int kind, std::int64_t cap);

// Runs the frontal solution as planned and clears the last-use marks.
int SOLVE_FRONT(const FrontPlan& plan, int kind);

}  // namespace tolvex
