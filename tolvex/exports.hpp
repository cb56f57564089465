// Entry points of libtolvex, the drawing-pass solver.
//
//   TOLVEX(pass)       solves the drawing pass in "solver.tmp" and writes the
//                      result form over it; pass, which the routine only reads,
//                      is the 0-based index of the pass in its route and names
//                      the iteration log ("solver_1.log" to "solver_20.log",
//                      "solver.log" for any other index).
//   TOLVEXGRN(sample)  solves the grain-scale sample in "solver.tmp"; the
//                      argument (the caller's 1-based sample number) is not
//                      read, and the log is always "solver_1.log".
//
// Both are `extern "C"` under their plain names, take their one 32-bit
// integer by reference and return 0.  Bad input files and the fatal
// conditions of the solution end the process with a message, as does any
// exception that escapes the solver (platform::guarded_entry).  This header is
// included by the definitions and by every caller.
#pragma once

#include "platform/export.hpp"

#include <cstdint>

PLATFORM_EXPORT std::int32_t TOLVEX(const std::int32_t& pass);
PLATFORM_EXPORT std::int32_t TOLVEXGRN(const std::int32_t& sample);
