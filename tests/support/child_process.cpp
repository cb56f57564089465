/*
 * Runs a test body in a child process or under caught fatal stops, and reports either way through
 * ChildResult.
 */
#include "support/child_process.hpp"

#include "platform/child_process.hpp"
#include "platform/fatal.hpp"

#include <stdexcept>

namespace testing_support {

ChildResult run_in_child(const std::function<void()>& body)
{
    const platform::ChildOutcome child = platform::run_in_child_process(body);
    if (!child.started)
        throw std::runtime_error("cannot run a child process: " + child.error);
    return ChildResult{child.status, child.error};
}

ChildResult run_catching_stops(const std::function<void()>& body)
{
    // Has to be alive while body runs, so it stands before the try block.
    const platform::StopsThrow stops;
    try {
        body();
    } catch (const platform::FatalStop& stop) {
        // The newline makes the text match a child's standard error.
        return ChildResult{platform::fatal_status, std::string(stop.what()) + "\n"};
    }
    return ChildResult{0, ""};
}

}  // namespace testing_support
