// Front and buffer sizing of the direct solution.
//
// Before every frontal solution FRONT_SIZE decides the sizes FRONT_SOLVE works
// with: the largest front, the row-front threshold at which elimination
// starts, the lengths of the integer and real elimination buffers, and how
// often those buffers will be written to the scratch file.  It needs only the
// signed element equation lists in element order (a negative entry marks the
// element in which that equation occurs for the last time, 0 an unused
// position) and the memory cap.
//
// Storage units of 4 bytes: an integer counts 1, a real (64-bit in the front
// and the buffers) 2.  A front of b equations costs
// FRONT_WORDS(b) = 2 b^2 + 6 b units; one eliminated equation of a front of F
// equations costs F + 3 integers and F reals.
//
//   1. Counting pass: per element e, entered(e) (distinct equations seen in
//      elements 1..e), new(e) (first occurrences in e) and leaving(e) (last
//      occurrences in 1..e).
//   2. Front F = max(entered(1), entered(e) - leaving(e) + new(e + 1)).
//   3. F fits when 3 F + 3 <= cap / 2 and F <= R, R the largest n with
//      2 n^2 + 9 n + 3 <= cap (a front plus one equation record), bounded by
//      (cap / 2 - 3) / 3 and by the equation count.
//   4. Threshold = F - the most new equations of any later element that
//      still enters equations beyond F (0 when none): elimination waits while
//      the front can take what any later element brings.
//   5. Buffers: the elimination is replayed in counts against the room
//      min(cap - FRONT_WORDS(F), cap / 2); a buffer fill that the next equation
//      would push past the room is spilled.  The buffers are the largest fills,
//      and the spill count is what FRONT_SOLVE will write at most.
//
// A threshold of 0 means that the model falls apart in element order: after
// some element no equation of the elements so far occurs again, and a later
// element brings a whole front of new equations.  FRONT_SOLVE cannot work with
// it; the sizing reports the first element after which the front runs empty.
#pragma once

#include <cstdint>
#include <functional>

namespace kalvix::step {

// Fills the ncn signed equation numbers of element `element` (from 1) into
// `list`.
using EquationLists = std::function<void(std::int32_t element, std::int32_t* list)>;

// What the sizing found.
struct FrontSizing {
    bool fits = false;              // the front fits the cap; the sizes below are set only then
    std::int32_t largest_allowed = 0;  // R of step 3, bounded (0 when the front is refused in step 3)
    std::int32_t threshold = 0;
    std::int32_t front = 0;
    std::int32_t int_buffer = 0;
    std::int32_t real_buffer = 0;
    std::int32_t spills = 0;
    // The first element after which no equation of the elements so far occurs
    // again (0 when there is none; never the last element).
    std::int32_t split_element = 0;
};

// 2 n^2 + 6 n, the units of a front of n equations.
std::int64_t FRONT_WORDS(std::int64_t n);

// Sizes the solution of `equations` equations assembled from elements
// 1..element_count of ncn equations each, within `cap` units.
FrontSizing FRONT_SIZE(std::int32_t equations, std::int32_t ncn, std::int32_t element_count, std::int32_t cap,
                       const EquationLists& lists);

}  // namespace kalvix::step
