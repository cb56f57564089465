#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

namespace {

// A refused input ends that input, not the fuzzer: every fatal stop throws
// from before the first input on.
const bool stops_throw = (platform::every_fatal_stop_throws(), true);

}  // namespace

void enter_scratch_folder()
{
    static bool entered = false;
    if (entered)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a scratch folder");
        std::abort();
    }
    std::filesystem::current_path(pattern);
    entered = true;
}

void write_input(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::abort();
    }
}

}  // namespace fuzz
