// Reading a file whole, and writing one.
//
// The readers of the system load a file whole before they parse it; writers
// that build a file in memory write it in one go.  Only a
// regular file (or a link to one) is read: a folder opens as a stream on
// Linux, but reading it fails, and measured by seeking it seems endless, so a
// folder, a device or a pipe given where a file belongs counts as a file that
// cannot be opened.
#pragma once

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

}  // namespace platform
