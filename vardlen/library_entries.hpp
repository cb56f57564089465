// The library routines that the drawing application calls.
//
// The contour mesher of libkalvix and the pass solver of libtolvex are linked
// directly and called by their plain names with one pointer to a 32-bit integer
// each: the division count of the mesher, the 0-based pass index of the solver,
// the 1-based grain step of the grain solver.  All data crosses through files
// of fixed names in the current directory ("cont.tmp" -> "gr2d.tmp",
// "solver.tmp" -> "solver.tmp").
//
// The calculation reaches them through LibraryEntries, so that a test can put a
// stand-in in place of a library routine and restore it afterwards.
#pragma once

extern "C" {
int RINVOLA(int* divisions);
int TOLVEX(int* pass);
int TOLVEXGRN(int* step);
}

namespace vardlen {

using EntryPoint = int (*)(int*);

struct LibraryEntries {
    EntryPoint mesher;       // RINVOLA: "cont.tmp" -> "gr2d.tmp"
    EntryPoint solver;       // TOLVEX: one drawing pass in "solver.tmp"
    EntryPoint grainSolver;  // TOLVEXGRN: one grain step in "solver.tmp"
};

// The table in use; bound to the library routines at start.
LibraryEntries& library_entries();

// The library routines themselves.
LibraryEntries linked_library_entries();

}  // namespace vardlen
