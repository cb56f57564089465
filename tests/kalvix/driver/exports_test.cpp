// The entry points of the calculation driver in the shared library.
#include "support/shared_library.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(DriverExports, FoundByNameInTheLibrary)
{
    void* lib = testing_support::open_library(KALVIX_LIBRARY);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"RUNCPP", "INT_MAIN", "TEST_JACOB_2D", "JACOB_CONTR", "POTOK_CONTR", "SOLVE_CONTR"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name : {"PROF_Z_RANGE", "END_PROF", "PROF_TRACE_END", "MIDNODES_WEDGE", "PROF_MIN_DIST",
                             "ELEM_VOLUME_3D", "GRID_VOLUME_3D", "CHECK_ORIENT_3D", "RENUMBER_WEDGE15",
                             "RENUMBER_TETRA10", "MARK_COINCIDENT_NODES", "STREAMLINE_STRAIN", "Point_UZ",
                             "RUN_PREPARE_2D", "RUN_PREPARE_3D", "RUN_STEPS", "_RUNCPP@132"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
