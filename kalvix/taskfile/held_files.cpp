#include "kalvix/taskfile/held_files.hpp"

#include "platform/fatal.hpp"
#include "platform/whole_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kalvix::taskfile {

HeldFilesState& held_files_state()
{
    static HeldFilesState state;
    return state;
}

void hold_files()
{
    discard_held_files();
    held_files_state().holding = true;
}

void write_call_file(const std::string& target, std::string_view bytes)
{
    HeldFilesState& s = held_files_state();
    if (!s.holding) {
        if (!platform::write_whole_file(target, bytes))
            platform::fatal_file(target, "cannot write the file");
        return;
    }
    std::string error;
    const std::string written = platform::write_file_beside(target, bytes, error).string();
    if (written.empty())
        platform::fatal_file(target, error);
    const auto same = std::find_if(s.files.begin(), s.files.end(), [&](const HeldFile& f) { return f.target == target; });
    if (same != s.files.end()) {
        ::unlink(same->written.c_str());
        s.files.erase(same);
    }
    s.files.push_back({target, written, std::string(bytes)});
}

const std::string* held_bytes(const std::string& target)
{
    const HeldFilesState& s = held_files_state();
    for (const HeldFile& f : s.files)
        if (f.target == target)
            return &f.bytes;
    return nullptr;
}

std::string publish_held_files()
{
    HeldFilesState& s = held_files_state();
    std::string fault;
    std::size_t k = 0;
    for (; k < s.files.size(); ++k) {
        const HeldFile& f = s.files[k];
        if (std::rename(f.written.c_str(), f.target.c_str()) != 0) {
            fault = f.target + ": cannot replace the file (" + std::strerror(errno) + ")";
            break;
        }
    }
    s.files.erase(s.files.begin(), s.files.begin() + static_cast<std::ptrdiff_t>(k));
    discard_held_files();
    return fault;
}

void discard_held_files()
{
    HeldFilesState& s = held_files_state();
    for (const HeldFile& f : s.files)
        ::unlink(f.written.c_str());
    s.reset();
}

}  // namespace kalvix::taskfile
