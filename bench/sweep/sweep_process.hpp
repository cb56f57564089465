// Running one program of a case: in the current directory, its standard
// output and error to files, ended (with every process it started) when it
// outlives its time.
#pragma once

#include <string>
#include <vector>

namespace sweep {

struct ProgramRun {
    int status = -1;       // exit status when the program exited, else -1
    int signal = 0;        // the signal that ended it, else 0
    bool timed_out = false;
    double seconds = 0.0;  // wall time

    bool exited() const { return status >= 0; }
    // "status 1", "signal 11 (Segmentation fault)", "no end within 600 s".
    std::string how_it_ended(double limit) const;
};

// Runs `argv` (argv[0] a path) with `environment` ("NAME=VALUE", added to the
// sweep's own), standard output to `out` and standard error to `err`, for at
// most `limit` seconds; a program still running then is killed with its
// process group.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& out, const std::string& err, double limit);

// The directory of the running sweep program (where the project's programs
// and, one up, its libraries are built).
std::string own_directory();

}  // namespace sweep
