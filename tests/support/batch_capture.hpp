// The drawing application's batch run, run in the test's own process with
// its standard output and error captured.
#pragma once

#include <string>
#include <vector>

namespace vardlen {
class PassCalculation;
}

namespace testing_support {

struct BatchRun {
    int status = 0;
    std::string out, err;
};

// `vardlen ARGS...` run by `calc`, which keeps the passes, their meshes and
// their flow for the test to look at afterwards.
BatchRun run_batch(vardlen::PassCalculation& calc, std::vector<std::string> args);

} // namespace testing_support
