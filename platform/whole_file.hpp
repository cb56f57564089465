// Reading a file whole, and writing one.
//
// The readers of the system load a file whole before they parse it; writers
// that build a file in memory write it in one go.  Only a
// regular file (or a link to one) is read: a folder opens as a stream on
// Linux, but reading it fails, and measured by seeking it seems endless, so a
// folder, a device or a pipe given where a file belongs counts as a file that
// cannot be opened.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class WholeFile {
    read,         // `bytes` holds the file
    cannot_open,  // no regular file there, or it cannot be opened
    cannot_read,  // opened, but reading it failed
};

// Reads the file at `path` into `bytes` (emptied unless the file was read).
WholeFile read_whole_file(const std::filesystem::path& path, std::string& bytes);

// Creates (or replaces) the file at `path` with `bytes`, in one write.  False
// when the file cannot be created or written whole.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The file-creation mask of the process, read without changing it (from
// "/proc/self/status"); fallback_umask where the system does not show it.
inline constexpr mode_t fallback_umask = 022;
mode_t process_umask();

// The permissions of a file written to replace `target`: those of the target
// where it is a regular file, else those of any new file of the process (0666
// less the process's mask).
mode_t replacement_mode(const std::filesystem::path& target);

// Syncs the folder (the current one for an empty path), so that the renames
// made in it last; a folder that cannot be opened or synced is passed over,
// as the files in it are in place already.
void sync_folder(const std::filesystem::path& folder);

// Writes `bytes` to a new file beside `target`, for a rename over it later:
// in the target's folder, under a fresh name ("." + the target's name + "-" +
// six characters) that it creates exclusively, with the permissions of the
// target where there is one and those of any new file of the process where
// not, synced to the disk.  Returns the new file's path; an empty path when it
// cannot be written whole, with `error` saying why and nothing left behind.
std::filesystem::path write_file_beside(const std::filesystem::path& target, std::string_view bytes,
                                        std::string& error);

}  // namespace platform
