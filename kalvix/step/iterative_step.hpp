// The iterative step drivers: SOLVER (mixed velocity-pressure step, the
// default solver type 2 of the step loop), SOLVERPEN (its penalty form) and
// SOLVERH (the heat step), declared in kalvix/exports.hpp.
//
// Each copies the model into its working data (step_data.hpp), prepares the
// linear solve (linear_solve.hpp) and repeats passes: start vector from the
// model, one assembly and solution, the node results written back, the change
// values measured, the rheology (REOLOG) redone.  The mechanical passes also
// evaluate the power integrals (PNORM), refresh the sliding values (DVP_M) in
// the first passes, store the task (WRITE_TK3) and report to the host while
// task.host_messages is 1 (CalcAsyncMsg 9 at the start of SOLVER; per pass 1
// before the store, 10 with the pass, speed_change and visc_change after it;
// then SOLVER asks CalcExitCode and returns at once when it gives stop_code 1).
//
// SOLVER, per pass: the solution with tolerance 5e-5 x unknowns (a 32-bit
// constant) and at most 30000 iterations; node speeds and corner mean
// stresses rounded to 32 bits; speed_change = the largest |v_old - v_new| /
// max(v_old, v_new, extrusion_velocity) over the nodes whose old speed lies in
// 0 .. 1.0e10; stress_change the same over the corner nodes with the floor 0.1
// (signed larger of the two); mid-side mean stresses the means of their
// corners; visc_change from REOLOG; level 200.  It stops when neither the
// residual exceeds the tolerance, nor visc_change or speed_change 0.005, or
// when the pass number exceeds max_steps, and then leaves speed_change and
// visc_change at 1e-4 (a 32-bit constant), below the step loop's bound.
// SOLVERPEN: penalty factor 1000 x the mean rate divisor before every pass,
// tolerance 1e-4, 1000 iterations; speed_change in units of the extrusion
// velocity; DVP_M in passes 1 and 2; stops when visc_change <= 0.0005 and
// speed_change <= 0.001.  SOLVERH: tolerance 0.001, 4000 iterations;
// temp_change = the largest |T_old - T_new| / max(T_old, T_new, 20); stops when
// visc_change <= 0.0005 and temp_change <= 0.005, or after max_steps + 1
// passes.
//
// Log records on "Corvel.log" (values E10.5 as .12345E-03, counts I5, five
// asterisks for a wider count):
//   " *****  solve >> solveIni OK", " *****  solve: iter =", " solve: resErr ="
//   (with the linear count), " solve: Krit_Gs =", " solve: Krit_V =",
//   " solve: Krit_S =", " solve: >> DEL_NEPR >> Krit_dV_SR =" (SOLVERPEN, the
//   task's nepr_par(1)), " solveH: >>", " *****  solveH: iter =",
//   " solveH: resErr =".
//
// Beyond the passes as they were first written:
// - a mesh holding a tetrahedron stops every driver at once: " SOLVER:
//   element" I10 " is a tetrahedron; the iterative steps solve 15-node
//   wedges only" (SOLVERPEN, SOLVERH alike);
// - a solution value that is not finite stops before anything of the pass is
//   stored: " SOLVER: solution not finite in pass" I5 ", unknown" I10;
// - SOLVERPEN is bound like SOLVER: at most max_steps + 1 passes, 1 when
//   max_steps <= 0, keeping the last pass's change values;
// - a SOLVER or SOLVERPEN call that ends at its pass bound without meeting its
//   change bounds writes " solve: pass limit reached unconverged, iter =" I5
//   last; SOLVER still leaves the 1e-4 end values in the task, and keeps how
//   it ended (SolverEnd: the pass count, the last pass's change values and
//   residual) in its state, where the step loop reads it;
// - a SOLVER pass whose linear solve ends at its iteration limit with the
//   residual above the tolerance ends the call there, before the node values
//   change: " solve: linear iteration limit reached unconverged, iter =" I5
//   (the pass), a message on standard error, and speed_change not a number,
//   which ends the step loop unfinished.
//
// The routines the passes call outside the linear solve sit in one record,
// StepRoutines, which tests may replace; the engine of the linear solve is
// bound by bind_linear_solve.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "kalvix/step/linear_solve.hpp"
#include "platform/f32.hpp"

#include <cstdint>

namespace kalvix::step {

// The most iterations of SOLVER's linear solve in one pass.
inline constexpr std::int32_t linear_iteration_limit = 30000;

// How the last SOLVER call ended its passes.  `pass_limit`: they ran to the
// pass limit (the maximum step count + 1) with the residual over its
// tolerance or a change value over its bound (speed_change or visc_change over
// 0.005).  The values are those of the last pass, before the 1e-4 end values
// replace speed_change and visc_change in the task.  A call that a host stop
// or the linear solve's iteration limit ends leaves the record empty.
struct SolverEnd {
    bool pass_limit = false;
    std::int32_t passes = 0;
    double speed_change = 0.0;
    double visc_change = 0.0;
    double stress_change = 0.0;
    double residual = 0.0;
    double tolerance = 0.0;
};

// The bound of SOLVER's change values (a 32-bit constant).
inline constexpr double solver_change_bound = platform::f32(0.005);

// The routines of the passes other than the linear solve.
struct StepRoutines {
    void (*reolog)(model::Mesh3D&, elements::ExtrusionTask&, const elements::ElementTypeTable&, double&) = nullptr;
    std::int32_t (*pnorm)(model::Mesh3D&, const elements::FaceRuleTable&, elements::ExtrusionTask&) = nullptr;
    std::int32_t (*dvp_m)(model::Mesh3D&) = nullptr;
    void (*write_tk3)(elements::ExtrusionTask&, model::Mesh3D&, const elements::FaceRuleTable&) = nullptr;
};

// The library's own: REOLOG, PNORM, DVP_M and WRITE_TK3.
StepRoutines library_step_routines();

// The state of the drivers, kept for the life of the process.
struct IterativeStepState {
    LinearSolve* solve = nullptr;  // null: sparse_linear_solve()
    StepRoutines routines = library_step_routines();

    // SOLVER (resErr and the count shared with SOLVERPEN).
    std::int32_t pass = 0;
    bool goOn = false;
    double tolerance = 0.0;
    double resErr = 0.0;
    std::int32_t itCount = 0;
    SolverEnd lastEnd;  // of the last SOLVER call
    // SOLVERPEN.
    std::int32_t penPass = 0;
    bool penGoOn = false;
    // SOLVERH.
    std::int32_t heatPass = 0;
    bool heatGoOn = false;
    double heatResErr = 0.0;
    std::int32_t heatItCount = 0;

    LinearSolve& linear_solve() const { return solve ? *solve : sparse_linear_solve(); }
    // Back to the state at library load.
    void reset() { *this = IterativeStepState{}; }
};

IterativeStepState& iterative_step();

// Binds the engine of the linear solve (null: the library's own).
void bind_linear_solve(LinearSolve* engine);

// penaltyFactor := 1000 x (sum of rateDivisor over the nodes) / nodeCount.
void PENALTY_FROM_VISC(const model::Mesh3D& model, double& penaltyFactor);

}  // namespace kalvix::step
