// The library routines that the drawing application calls.
//
// The contour mesher of libkalvix and the pass solver of libtolvex are linked
// directly and called by their plain names, declared in the libraries' own
// export headers: RINVOLA and RINVOLA_GRADED with the division count, TOLVEX
// with the 0-based
// pass index, TOLVEXGRN with the 1-based grain step, each a 32-bit integer by
// reference.  All data crosses through files of fixed names in the current
// directory ("cont.tmp" -> "gr2d.tmp", "solver.tmp" -> "solver.tmp").
//
// A library ends the process that called it on a fatal stop ("PIVOT=0").  So
// that such a stop costs one pass and not the route with its solved passes,
// every call is made in a child process (call_library): the child calls the
// routine and ends, the calculation reads the routine's files as always and
// turns a stop into a failed pass whose message carries the library's text.
// Nothing a routine leaves in its own memory reaches the calculation; what it
// reports must come through its files or its standard error.
//
// The calculation reaches the routines through LibraryEntries, so that a test
// can put a stand-in of the same signature in place of a library routine and
// restore it afterwards; a stand-in that keeps a record in memory for its
// test is called in the test's own process (inChildProcess false).
#pragma once

#include "kalvix/exports.hpp"
#include "tolvex/exports.hpp"

#include <functional>
#include <string>

namespace vardlen {

struct LibraryEntries {
    decltype(&kalvix::contour::RINVOLA) mesher;                // "cont.tmp" -> "gr2d.tmp"
    decltype(&kalvix::contour::RINVOLA_GRADED) gradedMesher;  // the same, sized by the contour's spacing
    decltype(&::TOLVEX) solver;          // one drawing pass in "solver.tmp"
    decltype(&::TOLVEXGRN) grainSolver;  // one grain step in "solver.tmp"
    bool inChildProcess = true;          // each call in a child process of its own
};

// The table in use; bound to the library routines at start.
LibraryEntries& library_entries();

// The library routines themselves.
LibraryEntries linked_library_entries();

// Makes one call of a library routine, in a child process when the table in
// use says so.  Returns an empty text when the routine returned, else why it
// did not, starting with `routine` (the routine in words): "the pass solver
// stopped: PIVOT=0", "the mesher was ended by signal 11 (Segmentation
// fault)".  What a routine that returned wrote to standard error is passed on
// to the program's.
std::string call_library(const std::string& routine, const std::function<void()>& call);

}  // namespace vardlen
