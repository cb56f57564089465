// Reading a file whole.
//
// The readers of the system load a file whole before they parse it.  Only a
// regular file (or a link to one) is read: a folder opens as a stream on
// Linux, but reading it fails, and measured by seeking it seems endless, so a
// folder, a device or a pipe given where a file belongs counts as a file that
// cannot be opened.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

enum class WholeFile {
    read,         // `bytes` holds the file
    cannot_open,  // no regular file there, or it cannot be opened
    cannot_read,  // opened, but reading it failed
};

// Reads the file at `path` into `bytes` (emptied unless the file was read).
WholeFile read_whole_file(const std::filesystem::path& path, std::string& bytes);

}  // namespace platform
