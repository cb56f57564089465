// The library routines that the drawing application calls.
//
// The contour mesher of libkalvix and the pass solver of libtolvex are linked
// directly and called by their plain names, declared in the libraries' own
// export headers: RINVOLA with the division count, TOLVEX with the 0-based
// pass index, TOLVEXGRN with the 1-based grain step, each a 32-bit integer by
// reference.  All data crosses through files of fixed names in the current
// directory ("cont.tmp" -> "gr2d.tmp", "solver.tmp" -> "solver.tmp").
//
// The calculation reaches them through LibraryEntries, so that a test can put a
// stand-in of the same signature in place of a library routine and restore it
// afterwards.
#pragma once

#include "kalvix/exports.hpp"
#include "tolvex/exports.hpp"

namespace vardlen {

struct LibraryEntries {
    decltype(&kalvix::contour::RINVOLA) mesher;// "cont.tmp" -> "gr2d.tmp"
    decltype(&::TOLVEX) solver;          // one drawing pass in "solver.tmp"
    decltype(&::TOLVEXGRN) grainSolver;  // one grain step in "solver.tmp"
};

// The table in use; bound to the library routines at start.
LibraryEntries& library_entries();

// The library routines themselves.
LibraryEntries linked_library_entries();

}  // namespace vardlen
