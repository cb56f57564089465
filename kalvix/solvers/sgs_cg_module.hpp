// What the two SGS-CG solver modules share: their state (each module keeps
// its own object of this type) and the steps of their solve routines.
//
// modSGSCGHeat (heat equation, on the heat structure) and modSGSCG (penalty
// formulation, on the stiffness structure) convert their structure once into
// the modified row storage ALnz/ALnzSub of the kernel klsgsc, and every solve
// then assembles the matrix, copies its values into the row storage and runs
// the kernel.  Their solve routines log the same lines under their own names:
//   " ===== Entry solvHmEq"
//   " solvHmEq: Timer: calcGlobHM: "    seconds and minutes since the entry
//   " solvHmEq: Timer: fillALnz: "      ... since the last timer line
//   " solvHmEq: maxIt =" (I5), " solvHmEq: maxResErr =" (ES12.4)
//   " solvHmEq: itCount =" (I5, as the kernel returned it),
//   " solvHmEq: resErr  =" (ES12.4), " solvHmEq: Timer: klsgsc: "
//   " ===== Exit  solvHmEq"
// Timer figures are ES12.4 (seconds, then minutes).  itCount comes back
// negated when it is maxIt or more (the log shows the value before).
#pragma once

#include "kalvix/solvers/sgs_cg_kernel.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace kalvix::solvers {

struct SgsCgState {
    std::int32_t nzCount = 0;  // vCount + 1 + number of stored entries below the diagonal
    platform::Array1<double> ALnz;
    platform::Array1<std::int32_t> ALnzSub;
    platform::Array1<double> vectRs;  // residual b - A x of the last solution
    platform::Array1<double> vectDx;  // last step of the kernel

    void release() { *this = SgsCgState{}; }
};

// Creates ALnz and ALnzSub (cleared) for vCount rows holding count(i) entries
// below the diagonal, and sets the row pointers.  nzCount must fit 32 bits,
// otherwise the run stops with " " + routine + ": nzCount beyond 32 bits"
// (routine "modSGSCG->solveIni"); an array that cannot be created stops with
// " modSGSCG->solveIni: Error ALLOCATE ALnz".
void create_row_storage(SgsCgState& m, std::int32_t vCount, const platform::Array1<std::int32_t>& count,
                        std::string_view routine);
// Creates vectRs and vectDx with vCount values each, or stops as above.
void create_solve_vectors(SgsCgState& m, std::int32_t vCount, std::string_view routine);

// The solve routine of a module: names for its log lines, the assembly of the
// matrix, the copy of its values into ALnz, the stopping variant.
struct SgsCgSolver {
    std::string_view name;      // "solvHmEq"
    std::string_view assembly;  // "calcGlobHM"
    void (*assemble)();
    void (*fillALnz)();
    SgsCgStop variant;
};

// Assembles, fills and solves: x (vCount values) in, the new solution out; b
// is the assembled right-hand side (read after the assembly).
void solve_sgs_cg(SgsCgState& m, const SgsCgSolver& solver, std::int32_t vCount, const platform::Array1<double>& b,
                  std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount);

}  // namespace kalvix::solvers
