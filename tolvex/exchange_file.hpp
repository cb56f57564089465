// "solver.tmp", the exchange file between the drawing application and tolvex
// (exchange/solver_file.hpp holds both forms): the input form read into the
// module data, the result form written from it.
#pragma once

namespace tolvex {

// Reads the input form into the module data (with GRAIN_VALUE when the run
// mode has no updates, the grain variant) and rebuilds the accumulated strain
// from the incoming components.  A missing, short or inconsistent file stops
// the process with a message naming the file.
void READ_SOLVER_TMP();

// Writes the result form from the module data.
void WRITE_SOLVER_TMP();

}  // namespace tolvex
