// Entry points of libtolvex (tolvex/exports.hpp).
#include "tolvex/exports.hpp"

#include "tolvex/entry.hpp"

PLATFORM_EXPORT std::int32_t TOLVEX(const std::int32_t& pass)
{
    return platform::guarded_entry("TOLVEX", [&] { return tolvex::drawing_pass(pass); });
}

// The sample argument is unnamed because grain_sample takes no input; whatever the caller passes
// has no effect on the result.
PLATFORM_EXPORT std::int32_t TOLVEXGRN(const std::int32_t& /*sample*/)
{
    return platform::guarded_entry("TOLVEXGRN", [] { return tolvex::grain_sample(); });
}
