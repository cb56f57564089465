// The entry points of the element library in the shared library.
#include "support/shared_library.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Resolves the names through the dynamic loader, as a host that links by plain name would.
TEST(ElementExports, FoundByNameInTheLibrary)
{
    void* lib = testing_support::open_library(KALVIX_LIBRARY);
    // Stops here on failure, since the lookups below need a valid handle; dlerror gives the
    // loader's reason.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"REOLOG_DATA_INI", "KONTAKT_", "DATA_INPUT_CALC", "MAX_MIN_XY", "CORRECT_MAX_MIN",
                             "MAX_MIN_XYZ", "NORM_EXP", "NOD_2D", "INIELEM", "ELEMENT_DATA_INI", "REOLOG_AVER",
                             "REOLOG_FIRST", "REOLOG", "DVP_M", "DEL_NEPR", "CALC_KON_EL", "N_POV_NOD",
                             "EXTRUD_PAR"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // These names must stay internal. The lookup is by the exact unmangled string, so a symbol
    // exported under a C++ mangled name would not be noticed here.
    for (const char* name : {"FLOW_STRESS", "REOLOG_TABLE_INI", "KONTAKT_T", "MAX_NOD_VAL", "NODE_ON_ZONE_PLANE",
                             "INIT_VELOCITY_3D", "ZONE_BOUND_VAL", "DIE_PLANE_GAP", "dVp0", "ELEM_REOLOG",
                             "Lp_simplex", "LOCAL_TO_GLOBAL", "FIELD_AT_POINT", "FACE_NORMAL", "Cos_N_ALL"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
