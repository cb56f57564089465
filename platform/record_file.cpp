/*
 * Stores fixed-length records in an unlinked temporary file through positioned reads and writes,
 * so no call depends on a shared file position. Both write and read sum their parts, let offset
 * check the record number and size and turn them into a byte position, then transfer the parts
 * back to back. The highest record written, records_, decides whether a write extends the file or
 * overwrites an old record, and bounds what read accepts.
 */
#include "platform/record_file.hpp"

#include "platform/fatal.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

ScratchRecordFile::ScratchRecordFile(std::size_t record_length, const std::filesystem::path& directory)
    : record_length_(record_length)
{
    const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : directory;
    // mkstemps replaces the six X in place and needs the length of the suffix, 4 for ".tmp".
    std::string pattern = (dir / "scratch_XXXXXX.tmp").string();
    // Checked before the file is made: a stop that throws leaves no file open.
    if (record_length_ == 0)
        fatal_file(pattern, "record length 0");
    // mkstemps creates the file with O_CREAT | O_EXCL under a fresh name.
    fd_ = mkstemps(pattern.data(), 4);
    if (fd_ < 0)
        fatal_file(dir.string(), std::string("cannot create a scratch file: ") + std::strerror(errno));
    path_ = pattern;
    ::unlink(pattern.c_str());
}

ScratchRecordFile::~ScratchRecordFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t ScratchRecordFile::offset(std::int64_t record, std::size_t bytes, const char* action) const
{
    const auto length = static_cast<std::int64_t>(record_length_);
    // Dividing avoids the overflow that record * length could cause, and also keeps the end of the
    // record, which write computes, within 64 bits.
    if (record < 1 || record > INT64_MAX / length)
        fatal_file(path_.string(), std::string(action) + " record " + std::to_string(record) +
                                       ": no such record number");
    if (bytes > record_length_)
        fatal_file(path_.string(), std::string(action) + " record " + std::to_string(record) + ": " +
                                       std::to_string(bytes) + " bytes do not fit a record of " +
                                       std::to_string(record_length_));
    // With 100-byte records, record 3 starts at byte 200.
    return (record - 1) * length;
}

void ScratchRecordFile::write(std::int64_t record, std::initializer_list<std::span<const std::byte>> parts)
{
    std::size_t used = 0;
    for (const auto& p : parts)
        used += p.size();
    std::int64_t at = offset(record, used, "writing");
    const std::int64_t record_end = at + static_cast<std::int64_t>(record_length_);
    for (const auto& p : parts) {
        std::size_t done = 0;
        while (done < p.size()) {
            const ssize_t n = ::pwrite(fd_, p.data() + done, p.size() - done, static_cast<off_t>(at));
            // An interrupted call wrote nothing and is repeated; a short write continues from the
            // first byte left.
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 sets no errno, so it is reported as a full disk.
            if (n <= 0)
                fatal_file(path_.string(), "cannot write record " + std::to_string(record) + ": " +
                                               std::strerror(n < 0 ? errno : ENOSPC));
            done += static_cast<std::size_t>(n);
            at += n;
        }
    }
    // The unused tail of the record reads as zeros; the file always ends on a
    // record boundary.
    if (record > records_) {
        // Growing the file supplies the zeros: with 100-byte records, 30 bytes in record 5 end at
        // 430 and the file is extended to 500. Skipped records before it read as zeros too, and
        // read accepts them.
        if (::ftruncate(fd_, static_cast<off_t>(record_end)) != 0)
            fatal_file(path_.string(), "cannot write record " + std::to_string(record) + ": " +
                                           std::strerror(errno));
        records_ = record;
    } else if (used < record_length_) {
        // An overwritten record may hold older bytes past the new data, so zeros are written over
        // them, in chunks of at most 65536 bytes to bound the buffer.
        const std::vector<std::byte> zeros(std::min<std::size_t>(record_length_ - used, 1 << 16));
        while (at < record_end) {
            const auto chunk = std::min<std::int64_t>(record_end - at, static_cast<std::int64_t>(zeros.size()));
            const ssize_t n = ::pwrite(fd_, zeros.data(), static_cast<std::size_t>(chunk), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fatal_file(path_.string(), "cannot write record " + std::to_string(record) + ": " +
                                               std::strerror(n < 0 ? errno : ENOSPC));
            at += n;
        }
    }
}

void ScratchRecordFile::read(std::int64_t record, std::initializer_list<std::span<std::byte>> parts)
{
    std::size_t wanted = 0;
    for (const auto& p : parts)
        wanted += p.size();
    std::int64_t at = offset(record, wanted, "reading");
    if (record > records_)
        fatal_file(path_.string(), "reading record " + std::to_string(record) + ": the record was never written");
    for (const auto& p : parts) {
        std::size_t done = 0;
        while (done < p.size()) {
            const ssize_t n = ::pread(fd_, p.data() + done, p.size() - done, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the end of the file, which sets no errno.
            if (n <= 0)
                fatal_file(path_.string(), "cannot read record " + std::to_string(record) + ": " +
                                               (n < 0 ? std::strerror(errno) : "file ends"));
            done += static_cast<std::size_t>(n);
            at += n;
        }
    }
}

}  // namespace platform
