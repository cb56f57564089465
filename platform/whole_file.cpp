#include "platform/whole_file.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

WholeFile read_whole_file(const std::filesystem::path& path, std::string& bytes)
{
    bytes.clear();
    std::error_code not_there;
    if (!std::filesystem::is_regular_file(path, not_there))
        return WholeFile::cannot_open;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return WholeFile::cannot_open;
    try {
        // In blocks, not a character at a time: the files of a run reach
        // megabytes.  The size is not asked for: a file of /proc tells 0.
        std::array<char, 65536> block;
        do {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
        } while (in);
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        bytes.clear();
        return WholeFile::cannot_read;
    }
    return WholeFile::read;
}

bool write_whole_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

namespace {

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

mode_t process_umask()
{
    // The kernel shows the mask in the process's status ("Umask:\t0022").
    // umask() would tell it only by setting it, and for that moment every
    // file another thread of the host creates would take the mask set.
    std::string status;
    if (read_whole_file("/proc/self/status", status) == WholeFile::read) {
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) {
            char* end = nullptr;
            const unsigned long mask = std::strtoul(status.c_str() + at + 8, &end, 8);
            if (end != status.c_str() + at + 8 && mask <= 0777)
                return static_cast<mode_t>(mask);
        }
    }
    return fallback_umask;
}

mode_t replacement_mode(const std::filesystem::path& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        return old.st_mode & 07777;
    return 0666 & ~process_umask();
}

void sync_folder(const std::filesystem::path& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::filesystem::path write_file_beside(const std::filesystem::path& target, std::string_view bytes,
                                        std::string& error)
{
    std::string made = (target.parent_path() / ("." + target.filename().string() + "-XXXXXX")).string();
    const int fd = ::mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) {
        error = system_error("cannot create a file beside it");
        return {};
    }
    const auto fail = [&](const char* what) {
        error = system_error(what);
        ::close(fd);
        ::unlink(made.c_str());
        return std::filesystem::path();
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot write the file");
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, replacement_mode(target)) != 0)
        return fail("cannot set the file's permissions");
    // On the disk before a rename puts it in the target's place: after a
    // power loss the target holds either file, never an empty one.
    if (::fsync(fd) != 0)
        return fail("cannot sync the file");
    if (::close(fd) != 0) {
        error = system_error("cannot close the file");
        ::unlink(made.c_str());
        return {};
    }
    return made;
}

}  // namespace platform
