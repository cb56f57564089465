// Running a piece of work in a child process.
//
// The numerical libraries end the process that called them on a fatal stop
// (fatal.hpp).  A program that must outlive such a stop, the drawing
// application with its solved passes, makes the call in a child: the child is
// a copy of the calling process made by fork, runs the work, and ends; the
// parent waits for it and learns how it ended and what it wrote to standard
// error.  Whatever the work leaves for the caller must go through files (the
// libraries' exchange files do): the child's memory ends with it.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct ChildOutcome {
    bool started = false;  // false when no child could be made (then nothing ran)
    int status = -1;       // exit status when the child exited, else -1
    int signal = 0;        // the signal that ended the child, else 0
    std::string error;     // what the child wrote to standard error

    // The child ran the work to its end (status 0).
    bool ok() const { return started && status == 0; }

    // How a child that did not end well ended, in words: "could not be
    // started: ...", "ended with status 1", "was ended by signal 11
    // (Segmentation fault)".
    std::string how_it_ended() const;
};

// Forks; the child runs `work` with its standard error going to the parent
// and ends with status 0 when `work` returns (without the exit handlers of
// the parent's copy; its C streams are flushed first).  The parent waits for
// the child.  The parent's own C streams are flushed before the fork, so that
// nothing buffered is written twice.
ChildOutcome run_in_child_process(const std::function<void()>& work);

}  // namespace platform
