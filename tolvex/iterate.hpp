// The nonlinear iteration of a pass and its log.
//
// Each iteration refreshes the sliding speeds, recomputes the nodal fields
// from the current velocities, solves for new velocities and pressures and
// measures the change: Krit_Gs (mean viscosity), Krit_V (largest relative
// change of node speed) and, in a drawing pass, Krit_Def and Krit_t, the
// relative changes of the largest strain and temperature over the strain and
// temperature updates, which run in iterations 15 to 25 once every node moves
// at a quarter of the speed scale.  The iteration goes on, up to 121 times (15
// in the grain variant), while any criterion is at or above its threshold
// (0.001; 0.0005 for Krit_V); a criterion that is not a number never counts as
// converged.  Afterwards the mean stress of the nodes comes from the pressures.
//
// Log: "solver_1.log" to "solver_20.log" for pass index 0 to 19, "solver.log"
// otherwise.
//    iter       Krit_Gs        Krit_V        Krit_Def       Krit_t
//       1  0.12345E+00  0.10000E+01  0.10000E+01  0.10000E+01
//    solve >> *****************************************************
// Notes on what did not go as planned (a heat sweep cut short, the iteration
// limit reached without convergence, pass totals that could not be formed)
// follow the closing line.
#pragma once

#include <string>


namespace tolvex {

std::string log_file_name(int pass_index);

// The fixed lines of the log.
std::string log_header();
std::string log_line(int iteration, double krit_gs, double krit_v, double krit_def, double krit_t);
std::string log_closing();

// Adds a note line to the end of the log of the current pass.
void log_note(const std::string& text);

// |a - b| / max(a, b); no change is 0, also when both are 0.
double relative_change(double a, double b);

// Every criterion below its threshold; a criterion that is not a number is not.
bool converged(double krit_gs, double krit_v, double krit_def, double krit_t);

int ITERATE();
int SLIDE_SPEED();
int SPEED_RANGE(double& v_min, double& v_max);
int MAX_DEF(double& m);
int MAX_TEMP(double& m);

}  // namespace tolvex
