// Entry points of libtolvex.
//
// TOLVEX(pass): solves the drawing pass in "solver.tmp"; pass is the 0-based
// index of the pass in its route and names the iteration log.
// TOLVEXGRN(sample): solves the grain-scale sample in "solver.tmp"; the
// argument is not read.
// Both return 0; fatal conditions end the process with a message.
#include "tolvex/entry.hpp"

#include "platform/export.hpp"
#include "platform/fatal.hpp"

#include <cstdint>
#include <exception>
#include <string>

namespace {

template <class Run>
std::int32_t guarded(Run run)
{
    try {
        run();
    } catch (const std::exception& e) {
        platform::fatal_stop(std::string("tolvex: ") + e.what());
    } catch (...) {
        platform::fatal_stop("tolvex: unexpected failure");
    }
    return 0;
}

}  // namespace

PLATFORM_EXPORT std::int32_t TOLVEX(const std::int32_t* pass)
{
    return guarded([&] { tolvex::drawing_pass(*pass); });
}

PLATFORM_EXPORT std::int32_t TOLVEXGRN(const std::int32_t* /*sample*/)
{
    return guarded([] { tolvex::grain_sample(); });
}
