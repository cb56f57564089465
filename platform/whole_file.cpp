#include "platform/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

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
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// A new file of a fresh name beside `target`, open for writing; -1 when none
// can be made.  The mode 0666 passes through the process's umask, as for any
// new file.
int create_beside(const std::filesystem::path& target, std::filesystem::path& made)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + target.filename().string() + "-";
        for (int k = 0; k < 6; ++k)
            name += letters[letter(pick)];
        made = target.parent_path() / name;
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

std::filesystem::path write_file_beside(const std::filesystem::path& target, std::string_view bytes,
                                        std::string& error)
{
    std::filesystem::path made;
    const int fd = create_beside(target, made);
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
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail("cannot set the file's permissions");
    if (::close(fd) != 0) {
        error = system_error("cannot close the file");
        ::unlink(made.c_str());
        return {};
    }
    return made;
}

}  // namespace platform
