#include "support/scratch_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fem-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch directory");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    if (!std::getenv("KEEP_SCRATCH"))
        std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path data_file(const std::string& name)
{
    return std::filesystem::path(TEST_DATA_DIR) / name;
}

std::string read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
