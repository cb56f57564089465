// The entry points of the step solution in the shared library.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(StepExports, FoundByNameInTheLibrary)
{
    void* lib = dlopen(KALVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"SOL_DEF", "PNORM", "PRE_HEAT_MAIN", "SOLVER", "SOLVERPEN", "SOLVERH"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name : {"FRONT_SIZE", "SOL_DEF_BAND", "ELEM_STRESS", "PRE_HEAT_SOLVE", "SET_NODE_TEMP"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
