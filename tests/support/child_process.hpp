// Runs a piece of a test that may end the process (a fatal stop) where the
// test wants to go on with further cases: in a child process, or in this one
// with its fatal stops thrown and caught.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct ChildResult {
    int status = -1;    // exit status; -1 when the child did not exit normally
    std::string error;  // what the child wrote to standard error
};

// Forks, runs `body` in the child with its standard error captured, and ends
// the child with status 0 when `body` returns.  The child shares the current
// directory; expectations checked inside `body` do not reach the parent, so
// the body reports through its status and standard error.
ChildResult run_in_child(const std::function<void()>& body);

// Runs `body` in this process with every fatal stop it makes on this thread
// thrown and caught (platform::StopsThrow): status 0 when `body` returns,
// platform::fatal_status and the stop's text as `error` when it stops, as
// run_in_child gives them.  For code whose only way out is a fatal stop and
// whose state the next run sets up afresh, run many times: a copy of a
// sanitized test process takes tens of milliseconds to make and to end.
ChildResult run_catching_stops(const std::function<void()>& body);

}  // namespace testing_support
