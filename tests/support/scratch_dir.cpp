#include "support/scratch_dir.hpp"

#include "platform/whole_file.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iterator>
#include <mutex>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

namespace {

// Directories still in use, with the process that made each.  A death test
// ends its child process through exit() inside the test body, so the
// destructor never runs there; the exit handler removes what that process
// made itself (a forked child leaves its parent's directory alone).
std::map<std::filesystem::path, pid_t>& live_dirs()
{
    // Never destroyed: the exit handler reads it after static destructors ran.
    static auto* dirs = new std::map<std::filesystem::path, pid_t>;
    return *dirs;
}

void remove_live_dirs()
{
    if (std::getenv("KEEP_SCRATCH"))
        return;
    std::error_code ec;
    for (const auto& [dir, owner] : live_dirs())
        if (owner == getpid())
            std::filesystem::remove_all(dir, ec);
}

void register_dir(const std::filesystem::path& dir)
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(remove_live_dirs); });
    live_dirs().emplace(dir, getpid());
}

}  // namespace

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fem-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch directory");
    dir_ = pattern;
    register_dir(dir_);
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    if (!std::getenv("KEEP_SCRATCH"))
        std::filesystem::remove_all(dir_, ec);
    live_dirs().erase(dir_);
}

std::filesystem::path data_file(const std::string& name)
{
    return std::filesystem::path(TEST_DATA_DIR) / name;
}

std::string read_bytes(const std::filesystem::path& file)
{
    std::string bytes;
    platform::read_whole_file(file, bytes);
    return bytes;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> lines_of_file(const std::filesystem::path& file)
{
    return lines_of(read_bytes(file));
}

std::set<std::string> files_here()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace testing_support
