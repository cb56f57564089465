/*
 * Keeps one process-wide list of files written under temporary names and moves them over their
 * targets when a store commits. Writing adds to the list, a commit renames and empties it, and
 * discarding unlinks what is left; the holding flag decides whether a write goes through the list
 * at all. A rename that fails is recorded and the rest go on.
 */
#include "kalvix/taskfile/held_files.hpp"

#include "platform/fatal.hpp"
#include "platform/whole_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kalvix::taskfile {

HeldFilesState& held_files_state()
{
    static HeldFilesState state;
    return state;
}

void hold_files()
{
    // Removes what an earlier call left behind. It also clears the flag, so the flag is set after
    // it.
    discard_held_files();
    HeldFilesState& s = held_files_state();
    s.holding = true;
    s.stores_committed = 0;
    s.unreplaced.clear();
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
    // The new copy is complete before the older one is unlinked, so a failed write leaves the list
    // as it was.
    const std::string written = platform::write_file_beside(target, bytes, error).string();
    if (written.empty())
        platform::fatal_file(target, error);
    // One entry per target, so held_bytes finds the latest bytes; a rewritten file moves to the
    // end of the renaming order.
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

void store_committed()
{
    HeldFilesState& s = held_files_state();
    if (!s.holding)
        return;
    ++s.stores_committed;
    publish_held_files();
}

void publish_held_files()
{
    HeldFilesState& s = held_files_state();
    std::vector<std::filesystem::path> folders;
    for (const HeldFile& f : s.files) {
        if (std::rename(f.written.c_str(), f.target.c_str()) != 0) {
            // Built before the unlink, which may change errno.
            const std::string fault = f.target + ": cannot replace the file (" + std::strerror(errno) + ")";
            ::unlink(f.written.c_str());
            // The colon makes the match exact: an entry for "fem.tmp2" does not count as one for
            // "fem.tmp".
            const bool named = std::any_of(s.unreplaced.begin(), s.unreplaced.end(), [&](const std::string& u) {
                return u.compare(0, f.target.size() + 1, f.target + ":") == 0;
            });
            if (!named)
                s.unreplaced.push_back(fault);
            continue;
        }
        const std::filesystem::path folder = std::filesystem::path(f.target).parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // The flag stays set, so later writes wait for the next store.
    s.files.clear();
    // The renames last once their folders are synced, as a store's commit.
    for (const std::filesystem::path& folder : folders)
        platform::sync_folder(folder);
}

void discard_held_files()
{
    HeldFilesState& s = held_files_state();
    for (const HeldFile& f : s.files)
        ::unlink(f.written.c_str());
    s.files.clear();
    s.holding = false;
}

}  // namespace kalvix::taskfile
