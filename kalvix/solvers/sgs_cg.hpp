// The penalty-formulation SGS-CG solver (module modSGSCG).
//
// Solves the velocity system of the penalty step iteratively on the stiffness
// structure of modSmStruct, built without pressure vertices (a structure
// with pressure unknowns is refused).  solveIni expands the 3 x 3 block lower
// triangle once into the scalar modified row storage of the kernel klsgsc;
// every solvSmEq assembles the matrix through calcGlobSM, copies its values
// (fillALnz) and runs the kernel with the relative-step stopping rule, so
// resErr returns sqrt(sum dx^2 / sum x^2) of the last tested iteration.
// solveEnd releases the module's arrays and those of the stiffness
// structure.
//
// Unknown i is velocity component iFunc = i - 3 iVrtx + 3 of vertex
// iVrtx = (i - 1) div 3 + 1.  A row lists its columns ascending, the entries
// of its own diagonal block last.
//
// Phases, as the penalty step calls them:
//   modSmStruct::calcSmStruct   structure, no pressure vertices
//   solveIni                    row storage, vectRs, vectDx
//   solvSmEq (any number)       assembly, copy, kernel
//   solveEnd                    release, also of the stiffness structure
// Log lines (solver log only): " ===== Entry solveIni",
// " solveIni: vrtxCount =", " solveIni: nzCount =", " solveIni: vCount ="
// (I8 each), " ===== Exit  solveIni"; solvSmEq writes the lines of
// sgs_cg_module.hpp.
//
// Fatal stops: " modSGSCG->solveIni: pCount.NE.0" (after the first four
// lines of the set-up); for an entry of the row storage that the stiffness
// matrix does not hold, the line " solveIni: i, j, iVrtx, iFunc, jVrtx,
// jFunc=" with the six numbers (I8 each); " modSGSCG->solveIni:  Error
// ALLOCATE pWork1" when a work vector cannot be created; the kernel's stops.
#pragma once

#include "kalvix/solvers/sgs_cg_module.hpp"

#include <cstdint>
#include <span>

namespace kalvix::solvers::modSGSCG {

SgsCgState& sgs_cg();

// A second solveIni without solveEnd replaces the arrays of the first.
void solveIni();
void fillALnz();
// x: vCount velocities (x, y, z of vertex v at 3v-2, 3v-1, 3v), the start in,
// the solution out.  itCount: the kernel's count, negated when it is maxIt or
// more; resErr: the last relative step.
void solvSmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr, std::int32_t& itCount);
void solveEnd();

}  // namespace kalvix::solvers::modSGSCG
