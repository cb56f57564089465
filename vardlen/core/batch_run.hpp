// The batch run of a drawing route: "vardlen ROUTE.mvp --calc [options]" opens
// the route document, runs the calculation without a window, prints the
// progress titles and the results list, and ends with the run's status.
#pragma once

#include <cstring>

namespace vardlen {

// Whether the command line asks for the batch run.
inline bool IsBatchRun(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--calc") == 0)
            return true;
    }
    return false;
}

// Whether the command line asks for the usage (--help or -h).
inline bool IsHelpRequest(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0)
            return true;
    }
    return false;
}

// Prints the usage to standard output: the batch run's options, the files it
// reads and writes, the exit status and the result columns.
void PrintHelp();

class PassCalculation;

// Runs the batch calculation of the command line on `calc` (a fresh one for a
// run of the program); returns the exit status.
int RunBatchCalculation(PassCalculation& calc, int argc, char** argv);

}  // namespace vardlen
