// The steps of the frontal solver (front_solve.hpp states the algorithm, its
// precision and its messages).
//
// FrontSolver holds one solve: its state is one record, FrontState, and each
// step of the method is a member that the tests can run on its own:
//   assemble_element  fetch one element and sum it into the fronts
//   choose_pivot      the largest fully summed entry of the front
//   eliminate         one pivot: the other rows updated, the equation stored,
//                     the fronts closed
//   spill             the equation buffers to the next scratch record
//   back_substitute   the stored equations, last first, into the solution
// solve() runs them in the order of FRONT_SOLVE, which is the only caller
// outside the tests.
//
// Front positions (1..length of each side) and equation numbers count from 1;
// the slots of the front matrix count from 0, as offsets into it.
#pragma once

#include "kalvix/solvers/front_solve.hpp"

#include "platform/accessor.hpp"
#include "platform/array1.hpp"
#include "platform/f32.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {
class ScratchRecordFile;
}

namespace kalvix::solvers {

// The sizes of one solve, as FRONT_SOLVE is given them.
struct FrontSizes {
    std::int32_t n = 0;              // equations
    std::int32_t ncn = 0;            // equations per element
    std::int32_t threshold = 1;      // elimination waits until the row front is longer than this
    std::int32_t nfront = 0;         // largest front
    std::int32_t istor_size = 0;     // integer buffer
    std::int32_t astor_size = 0;     // real buffer
    std::int32_t element_count = 0;  // elements 1..element_count
};

// Pivots below this magnitude stop the solve (a single-precision constant).
inline constexpr double front_pivot_limit = platform::f32(1.0e-25);

// The most eliminations whose updates of the rows that are not fully summed
// are held back and done together.
inline constexpr std::int32_t max_pending_pivots = 8;

// Entries of the equation-to-slot maps for equations without a front slot.
inline constexpr std::int32_t not_in_front = -1;
inline constexpr std::int32_t eliminated = -2;

// One side of the front: its rows or its columns.  The positions 1..length
// are dense and ordered, as the pivot choice and the stored equation records
// see them; each refers to a fixed slot of the front matrix, so that removing
// a position moves a few integers instead of front entries.
struct FrontSide {
    platform::Array1<std::int32_t> slot_of_position;  // position -> slot
    std::vector<std::int32_t> entry;                   // slot -> signed equation number
    std::vector<std::int32_t> free_slots;
    platform::Array1<std::int32_t> slot_of_equation;   // equation -> slot, not_in_front or eliminated
    std::int32_t length = 0;
    // Slots 0..slots_used-1 have been handed out at some time; the others
    // have never held an equation.
    std::int32_t slots_used = 0;

    PLATFORM_ACCESSOR std::int32_t slot(std::int32_t position) const { return slot_of_position(position); }
    PLATFORM_ACCESSOR std::int32_t entry_at(std::int32_t position) const
    {
        return entry[static_cast<std::size_t>(slot(position))];
    }
    PLATFORM_ACCESSOR bool fully_summed(std::int32_t position) const { return entry_at(position) < 0; }

    // The slot of equation |e| after an element listed it as e: the one it
    // has, with e's sign taken over, or a new one at the end of the front.
    // `element` and `side` name what broke a limit.
    std::int32_t enter(std::int32_t e, std::int32_t element, const char* side);

    // Removes `position`, closing the gap; returns its equation number.
    std::int64_t remove(std::int32_t position);
};

// A pivot: its front positions and its value.
struct Pivot {
    std::int32_t row = 0;
    std::int32_t column = 0;
    double value = 0.0;
};

// Everything one solve works on.
struct FrontState {
    FrontSizes sizes;
    FrontSide rows, columns;

    // The element being assembled: its equations, matrix (column by column)
    // and right-hand side, and the slots of its degrees in the two fronts
    // (-1 for an unused position).
    std::vector<std::int32_t> list;
    std::vector<double> est, r;
    std::vector<std::int32_t> column_slot_of, row_slot_of;

    // The fully summed positions of the pivot search, and the slots of the
    // columns among them.
    std::vector<std::int32_t> candidate_columns, candidate_rows, candidate_column_slots;
    // The multipliers of the pivot row by column position, for the stored
    // equation record.
    platform::Array1<double> multiplier;

    // The updates of the rows that are not fully summed, held back within a
    // run of eliminations (no element assembled in between, so the fully
    // summed rows and columns stay what they are): per pending pivot, its
    // multipliers by column slot (0 in the columns eliminated since), and the
    // factor of each row slot (its entry in the pivot column);
    // max_pending_pivots x nfront each.
    std::int32_t pending = 0;
    std::vector<double> pending_multipliers;
    std::vector<double> pending_factors;

    // The front matrix, nfront x nfront 64-bit reals: row slot s, column slot
    // t at front[s * nfront + t].
    std::vector<double> front;

    // The equation buffers and the records spilled from them.
    std::vector<std::int32_t> istor;
    std::vector<double> astor;
    std::int32_t used_ints = 0;
    std::int32_t used_reals = 0;
    std::int32_t equations_in_buffers = 0;
    std::int64_t record = 0;

    // The caller's right-hand side (reduced during elimination, then the
    // solution) and the back-substituted unknowns, by equation.
    platform::View1<double> result;
    platform::Array1<double> X;

    FrontSolveStats stats;
};

class FrontSolver {
public:
    // Checks the sizes against the solver's limits, allocates the work arrays
    // (each with its "Out of memory" stop) and clears `x`, the caller's
    // right-hand side and solution.  Spills go to `scratch`, or to a scratch
    // file of the solver's own when it is null.  With a `workspace`, the
    // largest arrays take its storage and go back to it when the solver ends.
    FrontSolver(const FrontSizes& sizes, std::span<double> x, platform::ScratchRecordFile* scratch,
                FrontWorkspace* workspace = nullptr);
    ~FrontSolver();
    FrontSolver(const FrontSolver&) = delete;
    FrontSolver& operator=(const FrontSolver&) = delete;

    // Fetches `element` from the routine and sums it into the fronts and the
    // right-hand side (entries exactly 0 leave the front alone).
    void assemble_element(const ElementRoutine& routine, std::int32_t element);

    // The largest fully summed entry; on equal magnitude the later pair in the
    // column-then-row scan.  Nothing when no row or no column is fully summed;
    // "PIVOT=0" when the entry is below the pivot limit.
    std::optional<Pivot> choose_pivot();

    // Eliminates `pivot`: the pivot row's multipliers, the other rows and the
    // right-hand side updated, the equation record stored (after a spill when
    // the buffers cannot take it), the pivot row and column cleared and
    // removed from the fronts.  A row that is not fully summed takes no part
    // in a pivot choice, and of it the next eliminations read only their
    // pivot columns: it receives the update when flush() runs, which gives
    // every entry the updates of up to max_pending_pivots eliminations in
    // their order with one load and store of the entry, and the pivot column
    // entry it needs as its factor is brought up to date at the elimination
    // (the same operations in the same order: the same bits).
    void eliminate(const Pivot& pivot);

    // The held-back updates of the rows that are not fully summed.  Runs
    // before an element is assembled, before the last equation, and when
    // max_pending_pivots updates are held.
    void flush();

    // The equation left alone in the front after the last element: stops
    // without a message when its pivot is below the limit.
    void eliminate_last();

    // Writes the buffers to the next record of the scratch file and empties
    // them.
    void spill();

    // The unknowns from the stored equations, last equation first, into the
    // caller's vector.  Stops when not every equation was eliminated.
    void back_substitute();

    // The whole solve: every element assembled in turn, pivots eliminated as
    // the threshold asks, the last equation, the back substitution.
    void solve(const ElementRoutine& routine);

    FrontState& state() { return s_; }
    const FrontState& state() const { return s_; }

private:
    double& front(std::int32_t row_slot, std::int32_t column_slot);
    void store_equation(std::int32_t ncol, std::int64_t row_equation, std::int32_t pivot_column);

    FrontState s_;
    platform::ScratchRecordFile* scratch_;
    std::unique_ptr<platform::ScratchRecordFile> own_scratch_;
    FrontWorkspace* workspace_;
};

}  // namespace kalvix::solvers
