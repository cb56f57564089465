#include "support/sanitizer.hpp"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace testing_support {

void keep_loaded_libraries()
{
    if (!under_address_sanitizer)
        return;
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Opening a loaded library again with RTLD_NODELETE pins it; the handles
    // are kept on purpose.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace testing_support
