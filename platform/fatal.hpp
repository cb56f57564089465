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

// What a fatal stop throws, with its text, instead of ending the process:
// - on a thread that holds a StopsThrow (below);
// - on every thread, once every_fatal_stop_throws() was called: the fuzz
//   targets (tests/fuzz) call it, so that a refused input ends that input
//   and the fuzzer goes on with the next one in the same process.
struct FatalStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// While one lives, a fatal stop on the thread that made it throws FatalStop
// instead of ending the process; they nest.  The stop unwinds to whoever
// catches it, who must then rebuild every module state the stop may have
// left half-set (RUNCPP does so for its prepare phase and refuses the call).
// The setting is the thread's and the copy of the platform layer's: a shared
// library with its own copy keeps ending the process.
class StopsThrow {
public:
    StopsThrow();
    ~StopsThrow();
    StopsThrow(const StopsThrow&) = delete;
    StopsThrow& operator=(const StopsThrow&) = delete;
};

// From now on every fatal stop of this copy of the platform layer, on any
// thread, throws FatalStop.  There is no way back: a program that calls it
// catches every stop itself.
void every_fatal_stop_throws();

// Exit status of every fatal stop.
inline constexpr int fatal_status = 1;

// Writes `text` (followed by a line end) to standard error and ends the process
// with `fatal_status`, unless it throws (FatalStop above).  Open C++ streams are flushed through the normal exit
// path, so logs written up to this point survive.  An empty text stops without a
// message, as a few of the solvers do.
[[noreturn]] void fatal_stop(std::string_view text);

// A fatal stop for a bad input or output file: the message names the file and
// says what was wrong, e.g. "solver.tmp: file ends after 120 bytes, reading node 7".
[[noreturn]] void fatal_file(std::string_view file, std::string_view what);

}  // namespace platform
