// The entry points of the model builder in the shared library.
#include "support/shared_library.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(ModelExports, FoundByNameInTheLibrary)
{
    void* lib = testing_support::open_library(KALVIX_LIBRARY);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"GEN_GR3D", "NORM_NDS", "PERENOS_3D", "INTERPOL", "AXAY", "UGOL_TORM_3D",
                             "GRD3D_COR_PJS", "FIND_NOD_CONT", "R_FILE_CRS", "GEN_2D_MECH", "READ_FILE_2D_EXP"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name : {"point_sos", "NODE_ANGLE", "UNIT_FIX3", "TOPOL_3D", "ELEM_NEIGHBOURS", "FIND_ELEM_3D",
                             "INTERP_WEDGE15", "CRS_TO_CONT", "CONT_THIN", "CHAIN_CONTOURS", "SECT_SPACING",
                             "WRITE_GR2D", "SIGMA_INIT", "MARK_ZONES_3D_A", "MARK_PLANE_NODES",
                             "SHIFT_SECTION_NODES", "ZONE_PLANE_CODES"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
