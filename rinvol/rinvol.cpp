// The export of one build of the mesher; RINVOL_BUILD (1 or 2) selects it.
#include "rinvol/exports.hpp"

#include "rinvol/run.hpp"

#if !defined(RINVOL_BUILD) || (RINVOL_BUILD != 1 && RINVOL_BUILD != 2)
#error "RINVOL_BUILD must be 1 or 2"
#endif

std::int32_t RINVOL()
{
    return platform::guarded_entry("RINVOL", [] {
        return rinvol::run(RINVOL_BUILD == 2 ? rinvol::Build::second : rinvol::Build::first);
    });
}
