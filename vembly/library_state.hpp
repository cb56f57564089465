// The module state of libvembly: one set per process.
#pragma once

#include "platform/fatal.hpp"
#include "platform/trace.hpp"
#include "vembly/stream_storage.hpp"

#include <exception>
#include <memory>
#include <new>
#include <string>

namespace vembly {

struct LibraryState {
    bool initialised = false;
    bool has_name = false;
    // The name last given to zkfInit, zkfSwitchFile or zkfCreateFile, used as
    // it stands (a relative name resolves against the current directory).
    std::string file_name;
    bool connected = false;
    // Made in open or create mode; destroying it closes the file unsaved.
    std::unique_ptr<StreamStorage> storage;

    // Back to the state of a freshly loaded library (tests).
    void reset() { *this = LibraryState{}; }
};

LibraryState& state();

// Runs one entry point: a lack of memory becomes the result 0 with a trace,
// any other exception a fatal stop, so that nothing crosses the C boundary.
template <class Result, class Body>
Result guarded(const char* function, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        platform::trace(std::string("vembly: not enough memory in ") + function);
        return Result{};
    } catch (const std::exception& e) {
        platform::fatal_stop(std::string("vembly: ") + function + ": " + e.what());
    } catch (...) {
        platform::fatal_stop(std::string("vembly: ") + function + ": unexpected failure");
    }
}

}  // namespace vembly
