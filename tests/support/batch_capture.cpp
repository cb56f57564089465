/*
 * Runs the batch calculation inside the calling process, with args as its command line, and
 * returns its status and captured output.
 */
#include "support/batch_capture.hpp"

#include "vardlen/core/batch_run.hpp"

#include <gtest/gtest.h>

namespace testing_support {

BatchRun run_batch(vardlen::PassCalculation& calc, std::vector<std::string> args)
{
    args.insert(args.begin(), "vardlen");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until the run ends.
    for (std::string& a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    BatchRun run;
    run.status = vardlen::RunBatchCalculation(calc, static_cast<int>(argv.size()), argv.data());
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

} // namespace testing_support
