#include "support/child_process.hpp"

#include "platform/child_process.hpp"

#include <stdexcept>

namespace testing_support {

ChildResult run_in_child(const std::function<void()>& body)
{
    const platform::ChildOutcome child = platform::run_in_child_process(body);
    if (!child.started)
        throw std::runtime_error("cannot run a child process: " + child.error);
    return ChildResult{child.status, child.error};
}

}  // namespace testing_support
