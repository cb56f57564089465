// The linear solve of one pass of an iterative step, behind one interface.
//
// The pass loops of SOLVER, SOLVERPEN and SOLVERH see the solution of their
// linear system as three phases: prepare (the sparse structure of the step's
// mesh and the solver's set-up, once per call), solve (assembly through the
// bound element routine and the solution, once per pass) and finish (release
// of the solve's work arrays at the end of a call).  What stands behind the
// interface is the engine's business; the loops do not depend on it.
//
// The engine of the library, sparse_linear_solve(), uses the sparse modules of
// kalvix/solvers:
//   mixed    modSmStruct::calcSmStruct, modICOVCG::solveIni / solvSmEq
//   penalty  modSmStruct::calcSmStruct without pressure vertices,
//            modSGSCG::solveIni / solvSmEq / solveEnd
//   heat     modHmStruct::calcHmStruct, modSGSCGHeat::solveIni / solvHmEq
// The structure routines open the solver log "Corvel.log".
#pragma once

#include "kalvix/solvers/sm_struct.hpp"

#include <cstdint>
#include <span>

namespace kalvix::step {

enum class StepForm {
    mixed,    // velocities and the vertex pressures (SOLVER)
    penalty,  // velocities only (SOLVERPEN)
    heat,     // one temperature per node (SOLVERH)
};

// An element routine: function(context, element, EM, RHS, order) fills the
// element system of element `element` (from 1).
using ElementRoutine = solvers::modSmStruct::ElementStiffness;

// The system of one step.
struct StepSystem {
    StepForm form = StepForm::mixed;
    std::int32_t elem_nodes = 0;    // nodes per element
    std::int32_t elem_corners = 0;  // pressure vertices per element: the mixed form's, else 0
    std::int32_t elem_count = 0;
    std::int32_t node_count = 0;
    // elem_nodes x elem_count node numbers; the caller keeps it while the
    // structure is in use.
    const std::int32_t* map = nullptr;
    ElementRoutine element;
};

class LinearSolve {
public:
    virtual ~LinearSolve() = default;

    // Builds the structure of `system` and sets the solver up.  pressure_count
    // receives the number of pressure vertices (0 but in the mixed form) and
    // pressure_nodes a view of their nodes in ascending order.
    virtual void prepare(const StepSystem& system, std::int32_t& pressure_count,
                         std::span<const std::int32_t>& pressure_nodes) = 0;
    // Assembles the prepared system and solves it: x holds the start vector on
    // entry and the solution on return; residual and iterations as the solver
    // reports them (iterations negative when it stopped at its limit).
    virtual void solve(std::span<double> x, double tolerance, std::int32_t max_iterations, double& residual,
                       std::int32_t& iterations) = 0;
    // Releases what the solve keeps between passes (the penalty form's work
    // arrays); the other forms keep theirs.
    virtual void finish() = 0;
};

// The engine of the sparse solver modules.
LinearSolve& sparse_linear_solve();

}  // namespace kalvix::step
