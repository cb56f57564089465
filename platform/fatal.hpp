// Fatal stops.
//
// The numerical libraries end the whole process on conditions they cannot
// continue from (a zero pivot, an array that cannot be allocated, an input file
// that cannot be read).  Every such stop goes through here: the text is written
// to the standard error stream and the process ends with a non-zero status, so
// that a failed run is never mistaken for a successful one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// What a fatal stop throws, with its text, in the fuzz build only (the
// libraries compiled for tests/fuzz): there a refused input ends that input
// and the fuzzer goes on with the next one in the same process.  Every other
// build ends the process as below.
struct FatalStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Exit status of every fatal stop.
inline constexpr int fatal_status = 1;

// Writes `text` (followed by a line end) to standard error and ends the process
// with `fatal_status`.  Open C++ streams are flushed through the normal exit
// path, so logs written up to this point survive.  An empty text stops without a
// message, as a few of the solvers do.
[[noreturn]] void fatal_stop(std::string_view text);

// A fatal stop for a bad input or output file: the message names the file and
// says what was wrong, e.g. "solver.tmp: file ends after 120 bytes, reading node 7".
[[noreturn]] void fatal_file(std::string_view file, std::string_view what);

}  // namespace platform
