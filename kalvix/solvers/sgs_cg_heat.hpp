// The heat-equation SGS-CG solver (module modSGSCGHeat).
//
// Solves the assembled heat system of the heat structure (modHmStruct)
// iteratively: solveIni converts the structure's lower triangle once into the
// modified row storage of the kernel klsgsc; every solvHmEq assembles the
// matrix through calcGlobHM, copies its values (fillALnz) and runs the kernel
// with the residual-norm stopping rule (the Euclidean norm of b - A x, summed
// in a 32-bit real).
//
// Phases, as the heat step calls them:
//   modHmStruct::calcHmStruct   structure of the mesh
//   solveIni                    row storage, vectRs, vectDx
//   solvHmEq (any number)       assembly, copy, kernel
// The set-up's lines go to the solver log and, each once more, to the
// standard output:
//   " ===== Entry solveIni", " solveIni: vrtxCount =" (I8),
//   " solveIni: nzCount =" (I8), " solveIni: vCount =" (I8),
//   " ===== Exit  solveIni".
// solvHmEq writes the lines of sgs_cg_module.hpp to the log only.
//
// The module's arrays live in sgs_cg_heat() until the next solveIni replaces
// them (release() returns to the state at load).  Fatal stops (STOP_MSG):
// " fillALnz: .NOT.isFind" for an entry of the row storage that the heat
// matrix does not hold; " modSGSCG->solveIni:  Error ALLOCATE pWork1" when a
// work vector cannot be created (the same text in both modules); the kernel's
// stops (a diagonal that is not positive, a residual that is not a number).
#pragma once

#include "kalvix/solvers/sgs_cg_module.hpp"

#include <cstdint>
#include <span>

namespace kalvix::solvers::modSGSCGHeat {

SgsCgState& sgs_cg_heat();

void solveIni();
void fillALnz();
// x: vCount temperatures, the start in, the solution out.  itCount: the
// kernel's count, negated when it is maxIt or more; resErr: the last residual
// norm.
void solvHmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount);

}  // namespace kalvix::solvers::modSGSCGHeat
