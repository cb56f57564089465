/*
 * Turns a fatal condition into either the end of the process or a thrown FatalStop, chosen by a
 * per-thread count of live StopsThrow objects and a flag common to the threads.
 */
#include "platform/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The StopsThrow alive on this thread.
thread_local int throwing_scopes = 0;

// Set by every_fatal_stop_throws().
std::atomic<bool> every_stop_throws{false};

}  // namespace

StopsThrow::StopsThrow() { ++throwing_scopes; }

StopsThrow::~StopsThrow() { --throwing_scopes; }

void every_fatal_stop_throws() { every_stop_throws.store(true); }

void fatal_stop(std::string_view text)
{
    if (throwing_scopes > 0 || every_stop_throws.load())
        throw FatalStop(std::string(text));
    // Flushing here puts buffered output ahead of the message when both streams go to one place.
    std::fflush(stdout);
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    std::exit(fatal_status);
}

void fatal_file(std::string_view file, std::string_view what)
{
    std::string message;
    message.reserve(file.size() + what.size() + 2);
    message.append(file).append(": ").append(what);
    fatal_stop(message);
}

}  // namespace platform
