// The out-of-core frontal solver.
//
// FRONT_SOLVE solves the linear system of a finite-element problem without
// forming the global matrix.  It asks the caller's element routine for one
// element at a time, in element order, for the element's signed equation
// numbers, its matrix and its right-hand side, and sums them into a dense
// front.  An equation whose number comes negative is fully summed after that
// element (its last occurrence in element order) and may be eliminated; among
// the fully summed rows and columns the entry of largest magnitude is the
// pivot, so unsymmetric systems and zero diagonals (pressure rows of mixed
// systems) are solved as well.  Elimination waits until the front holds more
// rows than the row-front threshold, or until the last element is in.
//
// Precision: the front, the multipliers of the eliminated equations, the
// spilled records, the right-hand side and the solution are all 64-bit reals,
// each operation rounded once (no contraction into fused multiply-adds, no
// extended precision).  A solution agrees with a dense LAPACK solve of the
// same system to a few units of the last place of a 64-bit real times the
// condition of the system (about 1e-15 relative on the well-conditioned
// systems of the tests); a 32-bit front, which this solver
// once had, left about 1e-7 and made the small radial forces of a drawing
// pass depend on the mesh.  The pivot rules are those of the 32-bit solver:
// the limit 1.0E-25 is a single-precision constant, and equal magnitudes go
// to the later pair of the scan.
//
// Each other row of the front is updated by the pivot row over the whole
// width of the front, the multipliers spread over the column slots with 0
// where the pivot row has none: entry by entry the same multiplications and
// subtractions, in the same order of eliminations, as an update over the
// non-zero multipliers alone, so the bits do not depend on that choice.  The
// rows that are not fully summed take the updates of several eliminations
// together (in their order, each entry loaded and stored once); the loops run
// on vectors of 64-bit reals, AVX2 where the machine has it, each lane
// multiplying and subtracting as the scalar code does.  So the solution has
// the same bits on every x86-64 machine, and the same as an elimination done
// one pivot and one entry at a time.  Against the 32-bit front the last bits
// changed everywhere: a product and a subtraction used to be done in 80-bit
// reals and rounded once to 32 bits, now each is rounded to 64 bits.
//
// The eliminated equations go to two buffers (32-bit integers, 64-bit reals),
// which are written to a scratch record file when full and read back in
// reverse order for the back substitution.
//
// Fatal stops: "PIVOT=0" when the largest fully summed entry is below 1.0E-25;
// a silent stop when the last pivot is; "Out of memory 1" .. "Out of memory 10",
// "Out of memory, eq", ", istor", ", astor", ", est", ", r(ncn)" when a work
// array cannot be had; and a message starting "FRONT_SOLVE:" when the caller's
// sizes or equation lists break the solver's limits (front or buffers too
// small, an equation that never occurs or is never marked fully summed).
//
// Both kalvix and tolvex are built with this solver (static library
// front_solver); each binds its own element routine.  The steps of the method
// (assembly, pivot choice, elimination, spill, back substitution) are the
// members of FrontSolver in front_solver.hpp, which FRONT_SOLVE runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace platform {
class ScratchRecordFile;
}

namespace kalvix::solvers {

// The element routine, called once per element as
//   routine(ncn, element, list, est, r)
// with element numbered from 1, and expected to fill list (ncn signed 32-bit
// equation numbers, negative where the equation occurs for the last time, 0
// for an unused position), est (ncn x ncn 64-bit reals, column by column:
// est[(j-1)*ncn + (i-1)] is row i, column j) and r (ncn 64-bit reals).
//
// ElementRoutine refers to the callable without owning it; kalvix binds its
// element dispatcher and tolvex its own routine, each with the arguments they
// pass through, typically as a lambda:
//
//   FRONT_SOLVE(n, ncn, threshold, nfront, istor, astor,
//               [&](std::int32_t ncn, std::int32_t e, std::int32_t* list, double* est, double* r) {
//                   ELEM_MATRIX(ncn, e, list, kind, model, est, r, elementType, faceRules, task);
//               },
//               x, elementCount, scratch);
//
// A C-style function with a context pointer serves as well.
class ElementRoutine {
public:
    using Function = void (*)(void* context, std::int32_t ncn, std::int32_t element, std::int32_t* list,
                              double* est, double* r);

    ElementRoutine(Function function, void* context) : object_(context), call_(function) {}

    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, ElementRoutine> &&
                 std::is_object_v<std::remove_reference_t<F>> &&
                 std::is_invocable_v<F&, std::int32_t, std::int32_t, std::int32_t*, double*, double*>)
    ElementRoutine(F&& routine)  // NOLINT: binds temporaries for the duration of the call
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(routine)))),
          call_([](void* o, std::int32_t ncn, std::int32_t element, std::int32_t* list, double* est, double* r) {
              std::invoke(*static_cast<std::remove_reference_t<F>*>(o), ncn, element, list, est, r);
          })
    {
    }

    void operator()(std::int32_t ncn, std::int32_t element, std::int32_t* list, double* est, double* r) const
    {
        call_(object_, ncn, element, list, est, r);
    }

private:
    void* object_;
    Function call_;
};

// The largest work arrays of a solve (the front, the equation buffers and
// the element matrix), kept by a caller that solves systems of like sizes one
// after another: a solve given a workspace takes these arrays from it and
// leaves them there when it ends, so that the next solve refills the storage
// of the one before instead of allocating and faulting it in anew.  Every
// array is filled as a fresh one is, so a solve gives the same bits with a
// workspace or without.  Empty until the first solve; its storage goes when
// it does.
struct FrontWorkspace {
    std::vector<double> front, astor, est;
    std::vector<std::int32_t> istor;
};

// Bytes one spill record needs: the integer buffer (4 bytes an entry), the
// real buffer (8 bytes an entry) and two 4-byte counts.
std::size_t front_record_length(std::int32_t istor_size, std::int32_t astor_size);

// What one call did, for tests and benchmarks.
struct FrontSolveStats {
    std::int64_t spills = 0;         // records written to the scratch file
    std::int32_t largest_front = 0;  // most rows the front held
    std::int64_t eliminations = 0;   // equations eliminated
};

// Solves the system of n equations assembled from elements 1..element_count.
//   ncn          equations per element (order of est)
//   threshold    elimination waits until the row front is longer than this; >= 1
//   nfront       largest front length
//   istor_size   integer buffer length, >= nfront + 3
//   astor_size   real buffer length, >= nfront
//   x            n 64-bit reals: cleared, then the solution by equation number
//   scratch      file for the spills, records of at least
//                front_record_length(istor_size, astor_size) bytes; when it is
//                null and the buffers must spill, the solver creates its own
//                scratch file in the working directory for the call.
//   stats        filled when given.
//   workspace    when given, the largest work arrays come from it and go back
//                to it (FrontWorkspace); the results are the same bits.
// Returns 0.
std::int32_t FRONT_SOLVE(std::int32_t n, std::int32_t ncn, std::int32_t threshold, std::int32_t nfront,
                         std::int32_t istor_size, std::int32_t astor_size, ElementRoutine element_routine,
                         std::span<double> x, std::int32_t element_count, platform::ScratchRecordFile* scratch,
                         FrontSolveStats* stats = nullptr, FrontWorkspace* workspace = nullptr);

}  // namespace kalvix::solvers
