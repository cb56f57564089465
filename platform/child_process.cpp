/*
 * Runs a function in a forked copy of the process and gathers what it wrote and how it ended into
 * a ChildOutcome. A pipe joins the two processes: the child's standard error becomes its write
 * end, and the parent reads the other end. The parent reads to the end of file first and only then
 * collects the exit status.
 */
#include "platform/child_process.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

std::string ChildOutcome::how_it_ended() const
{
    if (!started)
        return "could not be started: " + error;
    if (signal != 0)
        return "was ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "ended with status " + std::to_string(status);
}

ChildOutcome run_in_child_process(const std::function<void()>& work)
{
    ChildOutcome outcome;
    int ends[2];
    if (pipe(ends) != 0) {
        outcome.error = std::strerror(errno);
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.error = std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return outcome;
    }
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        work();
        std::fflush(nullptr);
        _exit(0);
    }
    outcome.started = true;
    // The parent must drop its own write end, or read would never report end of file.
    close(ends[1]);
    char buffer[4096];
    // Draining the pipe before waitpid keeps a child that writes more than the pipe holds from
    // blocking forever.
    for (;;) {
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n > 0)
            outcome.error.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

}  // namespace platform
