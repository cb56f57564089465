// The two calls of the library, as the exported entry points run them.
//
// drawing_pass (TOLVEX): set-up, "solver.tmp" read, element order, boundary
// records, iteration with strain and temperature updates and its log, pass
// totals, result form written, arrays released.
//
// grain_sample (TOLVEXGRN): the same on a grain-scale mesh, with the contact
// nodes held by a stiff normal condition to the velocities the file gives
// (friction 0.2, penalty factor 4000), at most 15 iterations without strain
// or temperature updates, no pass totals: the result form carries the totals
// of the last drawing pass.  Always logs to "solver_1.log".
#pragma once

namespace tolvex {

int drawing_pass(int pass_index);
int grain_sample();

// Grain boundary set-up: friction, penalty and prescribed local velocity of
// every boundary node record.
void grain_boundary();

}  // namespace tolvex
