// The mixed velocity-pressure solver (module modICOVCG).
//
// Solves A u + B^T p = f, B u = g on the stiffness structure of modSmStruct
// (A symmetric velocity block, B the pressure coupling, no pressure-pressure
// block; f and g the two parts of rhsValue).  The velocity is found by
// conjugate gradients in their three-term recurrence form that stay on the
// constraint set B u = g; the preconditioner is the projection
// D^-1 - D^-1 B^T BHat^-1 B D^-1 with D the 3 x 3 diagonal blocks A_j of A
// and BHat = B D^-1 B^T.  In every iteration the pressure is
// p = -BHat^-1 B D^-1 (A u - f), which leaves the preconditioned residual in
// the null space of B; the start velocity is first moved onto B u = g with
// BTB = B B^T.  BTB and BHat share one factor structure, built once per step
// by smbFct in the minimum-degree order of qmdOrder or in the mesh's
// numbering, whichever holds fewer entries (on the round bar the mesh's
// numbering filled 2.7 times as many, and its factorisations and solves took
// half the time of a step; on a long quarter model it fills less); BHat is factorised by gsFct in every
// solution, BTB only when B changed (B holds the geometry alone, and the
// passes of a step share it).  An iteration multiplies by A once: the product of the iterate
// follows the three-term recurrence of the iterates, and is formed anew from
// the iterate before a residual within the tolerance ends the iteration.
//
// Phases, as the step solution calls them:
//   modSmStruct::calcSmStruct   structure of the step's mesh
//   solveIni                    B structure, graph of BTB, symbolic factor
//   solvSmEq (per iteration)    assembly through the bound element routine,
//                               D^-1, factors of BTB and BHat, iteration
// All arrays are module-level (icovcg(); release() returns to the state at
// load) and kept between calls.  Progress lines go to the solver log; eight
// timer sections ("modICOVCG: solve total", ...) are registered once per
// process; "modICOVCG: calcHMtrx" and "modICOVCG: factHMtrx" are never
// started.
//
// Norms and dot products of the iteration are those of the reference BLAS
// (DNRM2: scaled sum of squares; DDOT: plain sum in index order), written
// here so that iteration counts do not depend on the machine's BLAS kernels.
//
// Fatal stops (STOP_MSG, the line in the solver log): " : pCount.EQ.0";
// " ocFillDiag: .NOT.isFind"; " invrtADiag: det.LE.0 or not finite, vertex ="
// for a diagonal block that cannot be inverted (a block that is all zero, a
// vertex in no element, gets a zero inverse instead and keeps its start
// velocity); " solvSmEq: Cholesky factorization, iFlag.NE.0" (BTB) and
// " solvICOVCG: Cholesky factorization, iFlag.NE.0" (BHat) for a factor that
// is not positive definite; " solvSmEq: residual norm not finite, iteration ="
// when the iteration breaks down; " solveIni: mbMaxSub =" ... " beyond 32
// bits" when the symbolic factor needs more subscripts than a 32-bit count;
// the consistency checks " initICOVCG: mbPtr.NE.mbXAdj(pCount+1)-1",
// " solveIni: smbFct needs more subscripts than a full factor",
// " fillBTBLnz: lnzPtr.GE.mbXLnz(j+1)", " fillBHatDLnz: lnzPtr.GE.mbXLnz(j+1)";
// and a line naming every array that cannot be created.
#pragma once

#include "platform/array1.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace kalvix::solvers::modICOVCG {

// The timer sections, in the order of their registration.
enum TimerSection : std::size_t {
    solve_total,
    find_press,
    calc_h_mtrx,
    fact_h_mtrx,
    calc_glob_sm,
    fill_mtrx_a,
    fill_mtrx_btb,
    fill_mtrx_bhat,
    timer_section_count
};

struct IcovcgState {
    std::array<std::int32_t, timer_section_count> timer{};  // section ids, 0 until registered

    // Per vertex j the 3 x 3 block A_j, then its inverse, row by row:
    // element (a, b) of vertex j at maDiag(9 (j-1) + 3 (a-1) + b).
    platform::Array1<double> maDiag;

    // Graph of BTB (between the set-up's steps only).
    platform::Array1<std::int32_t> mbXAdj, mbAdjncy;
    // The places of the pressures in the factors: mbPerm(k) is the pressure
    // at place k, mbInvPerm its inverse (the minimum-degree order of the graph
    // of BTB or the identity); mbWork a vector in that order.
    platform::Array1<std::int32_t> mbPerm, mbInvPerm;
    platform::Array1<double> mbWork;
    // Factor structure shared by BTB and BHat, in the places of mbPerm.
    platform::Array1<std::int32_t> mbXLnz, mbXNzSub, mbNzSub;
    std::int32_t mbMaxSub = 0;  // capacity asked for mbNzSub; after the set-up the subscripts in use
    std::int32_t mbMaxLnz = 0;  // entries of the factor as smbFct counts them
    // BTB and BHat, then their factors.
    platform::Array1<double> mbDiag, mbLnz, mbhDiag, mbhLnz;
    // The B whose BTB mbDiag and mbLnz hold factorised (empty when none):
    // a solution on the same B of the same structure keeps that factor.
    platform::Array1<double> mbFactoredB;

    // Vectors of one solution.
    platform::Array1<double> vectG, vectPs, vectPsp, vectPsm, vectRs, vectQ, vectWs, vectWv, vectAR;
    // A vectPs and A vectPsm, carried by the recurrence of the iterates.
    platform::Array1<double> vectAPs, vectAPsm;
    // Scalars of the iteration; the residual norm carries over to the next
    // solution.
    double alpha = 0.0, omega = 0.0, rho = 0.0, alphaPrev = 0.0, omegaPrev = 0.0, rhoPrev = 0.0;
    double resNorm = 0.0;
    std::int32_t k = 0;

    void release();
};

IcovcgState& icovcg();

// The set-up for the structure that calcSmStruct built.  Returns 0.
std::int32_t solveIni();
// The capacity of the subscripts after `capacity` did not suffice: twice as
// many, at most a full factor's; stops when that is beyond 32 bits.
std::int32_t next_subscript_capacity(std::int32_t capacity, std::int32_t pCount);
// Graph of BTB from the B structure: p and q are neighbours when a velocity
// vertex has B blocks for both.  Returns 0.
std::int32_t createBTBGraph();
// column(j) := all bits set when vertex j has a B block with pressure p,
// else 0 (vrtxCount entries).
void fillLMtrxBCol(std::int32_t p, std::span<std::uint8_t> column);

// The preparation of one solution.
std::int32_t ocFillDiag();
std::int32_t invrtADiag();
void mulInvADiag(std::span<const double> x, std::span<double> y);
std::int32_t fillBTBDiag();
std::int32_t fillBTBLnz();
std::int32_t fillBHatDLnz();

// One solution.  x: vCount + pCount values; in, the start velocity (the
// pressure part is not read); out, the velocity and the pressure p at
// vCount + p.  Stops when the Euclidean norm of A u + B^T p - f is at most
// maxResErr, or after maxIt iterations.  resErr: the last norm computed;
// itCount: the iteration in which the test succeeded (maxIt + 1 when none
// did), negated when it is maxIt or more.  Returns 0.
std::int32_t solvSmEq(std::span<double> x, double maxResErr, std::int32_t maxIt, double& resErr,
                      std::int32_t& itCount);
// u := the point of B v = g nearest to u.  Returns 0.
std::int32_t scProdHB(std::span<const double> g, std::span<double> u);
// u := its projection on the null space of B; q := BTB^-1 B u.  Returns 0.
std::int32_t projNullB(std::span<double> u, std::span<double> q);

// sqrt(sum x(i)^2) over (n + incx - 1) / incx entries with stride incx,
// unscaled.
double vectNorm2(std::int32_t n, const double* x, std::int32_t incx);
// sum x(i) y(i), i = 1..n (the increments are not used).
double vectDot(std::int32_t n, const double* x, std::int32_t incx, const double* y, std::int32_t incy);

// The reference BLAS DNRM2 and DDOT with increment 1.
double reference_dnrm2(std::int32_t n, const double* x);
double reference_ddot(std::int32_t n, const double* x, const double* y);

}  // namespace kalvix::solvers::modICOVCG
