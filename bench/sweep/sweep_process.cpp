/*
 * Runs a program in a process group of its own and polls it until it ends or outlives its limit.
 * The group lets one kill reach the program together with the children that stayed in it. What
 * happened lands in a ProgramRun, which can put it into words.
 */
#include "sweep_process.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sweep {

std::string ProgramRun::how_it_ended(double limit) const
{
    // Asked first, because a run killed for its time keeps signal 0 and would otherwise read as
    // "status -1".
    if (timed_out)
        return "no end within " + std::to_string(static_cast<int>(limit)) + " s";
    if (signal != 0)
        return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "status " + std::to_string(status);
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& out, const std::string& err, double limit)
{
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0)
            _exit(127);
        dup2(o, 1);
        dup2(e, 2);
        // putenv keeps the pointer it is given, so each pair gets a copy that lives on until
        // execv.
        for (const std::string& pair : environment)
            putenv(strdup(pair.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (child < 0) {
        run.status = 127;
        return run;
    }
    // Child and parent both set the group, since either may run first and kill(-child) needs the
    // group to exist.
    setpgid(child, child);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The kill is sent once; the loop then goes on until waitpid has collected the child.
        if (elapsed > limit && !run.timed_out) {
            run.timed_out = true;
            kill(-child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever the program started and left behind goes with it.
    kill(-child, SIGKILL);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status) && !run.timed_out)
        run.signal = WTERMSIG(status);
    return run;
}

std::string own_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace sweep
