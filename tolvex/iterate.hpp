// The nonlinear iteration of a pass and its log.
//
// Each iteration refreshes the sliding speeds, recomputes the nodal fields
// from the current velocities, solves for new velocities and pressures and
// measures the change: Krit_Gs (mean viscosity), Krit_V (largest relative
// change of node speed) and, in a drawing pass, Krit_Def and Krit_t, the
// relative changes of the largest strain and temperature over the strain and
// temperature updates, which run from iteration 15 on once every node moves
// at a quarter of the speed scale: in every iteration up to 25, and after it
// up to iteration 60 while the last update left Krit_Def or Krit_t open (each update
// traces the strain anew on the current velocities, so an update made while
// the velocities still settled is made again on the settled ones).  The
// iteration goes on, up to 121 times (15 in the grain variant), while any
// criterion is at or above its threshold (0.001; 0.0005 for Krit_V; a
// criterion that is not a number never counts as converged) and one of those
// open criteria can still change: Krit_Def and Krit_t keep the values of the
// last update, so a pass whose only open criteria are those, after iteration
// 25 and with no update in its last iteration, has gone as far as it can and
// stops.  After iteration 40 a pass whose Krit_V is still open takes each new
// velocity half-way from the last one: a velocity that alternates between
// two solutions (at the corner of die cone and bearing) settles.  Krit_V is
// still the change the solve made, from the last velocities to the solved
// ones, so a damped pass converges only once the solution itself settles.
// Afterwards the mean stress of the nodes comes from the pressures.
//
// Log: "solver_1.log" to "solver_20.log" for pass index 0 to 19, "solver.log"
// otherwise, in the form of exchange/iteration_log.hpp.  Notes on what did not
// go as planned (a heat sweep cut short, no convergence, strain and
// temperature updates that never ran, pass totals that could not be formed)
// follow the closing line.
#pragma once

#include "exchange/iteration_log.hpp"
#include "tolvex/module_data.hpp"

#include <string>

namespace tolvex {

// The strain and temperature updates run in these iterations only.
inline constexpr int first_update_iteration = 15;
inline constexpr int last_update_iteration = 25;
// After iteration 25 the updates run again while the last one left its
// measure open, up to this iteration.
inline constexpr int last_repeated_update_iteration = 60;
// From the iteration after this one, a pass whose speed measure is still open
// takes each new velocity half-way from the last one.
inline constexpr int damped_from_iteration = 40;

// Adds a note line to the end of the log of the current pass.
void log_note(const std::string& text);

// |a - b| / max(a, b); no change is 0, also when both are 0.
double relative_change(double a, double b);

exchange::IterationMeasures measures(const IterControl& it);

// Every criterion below its threshold; a criterion that is not a number is not.
bool converged(const exchange::IterationMeasures& m);

// Whether the strain and temperature updates run in iteration k, given the
// measures of the iteration before and the smallest and the scale of the
// node speeds: from iteration 15 while every node moves at a quarter of the
// speed scale, up to iteration 25 and, while Krit_Def or Krit_t is open, up
// to iteration 60.
bool update_gate(int k, const exchange::IterationMeasures& m, double v_min, double v_scale);

// Whether another iteration follows iteration k: while k <= kmax, some
// criterion is open and at least one open criterion can still change (Krit_Gs
// and Krit_V always can, Krit_Def and Krit_t up to iteration 25 and after it
// while the updates run: `updated` says whether they ran in iteration k).
bool keep_iterating(int k, int kmax, const exchange::IterationMeasures& m, bool updated);

// Takes the velocities the solve left in vpValueSlv into the node velocities
// V, half-way from the last ones when `damped`, and returns Krit_V, the
// largest relative change of node speed from the last velocities to the
// solved ones (the whole change the solve made, also when damped).
double take_solved_velocities(bool damped);

int ITERATE();
int SLIDE_SPEED();
int SPEED_RANGE(double& v_min, double& v_max);
int MAX_DEF(double& m);
int MAX_TEMP(double& m);

}  // namespace tolvex
