// Entry points of the shared libraries.
//
// Each exported routine is a C function under its plain upper-case name, taking
// every argument by reference (a text argument is followed by its length, by
// value).  Everything else in the libraries is built with hidden visibility.
#pragma once

#include "platform/fatal.hpp"

#include <cxxabi.h>
#include <exception>
#include <string>

#define PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {

// Runs the body of an entry point.  No exception leaves an exported routine:
// one that escapes the body (an allocation that fails, say) ends the process
// through the fatal stop like every other fatal condition, naming the routine.
// A thread that ends itself inside the body (pthread_exit, as the host proxy's
// end of a calculation does) unwinds through here untouched.
template <class Body>
auto guarded_entry(const char* name, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        fatal_stop(std::string(name) + ": " + e.what());
    } catch (...) {
        fatal_stop(std::string(name) + ": unexpected failure");
    }
}

}  // namespace platform
