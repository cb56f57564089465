// Opening a shared library of the build, for the tests that look up its
// entry points by name.
#pragma once

#include <dlfcn.h>

namespace testing_support {

// dlopen of `path`, now and local.  The library stays mapped after its
// dlclose (and with it the libraries it brought into the process), so that
// the leak check of the sanitized build, which runs at exit, still sees what
// they hold instead of blocks of an unmapped library.
inline void* open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

}  // namespace testing_support
