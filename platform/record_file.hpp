// Direct-access scratch files.
//
// A solver that runs out of memory for its intermediate data writes it to a
// scratch file of fixed-length records, addressed by a 1-based record number,
// and reads it back later in the same run.  ScratchRecordFile creates such a
// file under a name of its own that no other file has (created exclusively, so
// an existing file is never reused or overwritten), in the working directory or
// in a directory the caller names.  The name is removed from the directory as
// soon as the file is open: the data lives as long as the object, and nothing
// is left behind however the process ends.  Only the file this object created
// is ever removed.
//
// Every record is `record_length` bytes; a record written with fewer bytes is
// padded with zeros.  A failure of the file (no room to create it, a full disk,
// a record read that was never written) ends the process with a message naming
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>

namespace platform {

class ScratchRecordFile {
public:
    explicit ScratchRecordFile(std::size_t record_length, const std::filesystem::path& directory = {});
    ~ScratchRecordFile();
    ScratchRecordFile(const ScratchRecordFile&) = delete;
    ScratchRecordFile& operator=(const ScratchRecordFile&) = delete;

    std::size_t record_length() const { return record_length_; }
    // The name the file was created under (already removed from its directory).
    const std::filesystem::path& path() const { return path_; }
    // Highest record number written so far (0 before the first write).
    std::int64_t records() const { return records_; }

    // Writes the parts one after the other into record `record` (1-based).
    void write(std::int64_t record, std::initializer_list<std::span<const std::byte>> parts);
    // Reads record `record` and fills the parts one after the other from it.
    void read(std::int64_t record, std::initializer_list<std::span<std::byte>> parts);

private:
    std::int64_t offset(std::int64_t record, std::size_t bytes, const char* action) const;

    std::size_t record_length_;
    std::filesystem::path path_;
    int fd_ = -1;
    std::int64_t records_ = 0;
};

// Views of arrays as the byte spans that ScratchRecordFile writes and reads.
template <class T>
std::span<const std::byte> record_bytes(std::span<const T> v)
{
    return std::as_bytes(v);
}
template <class T>
std::span<std::byte> record_bytes(std::span<T> v)
{
    return std::as_writable_bytes(v);
}

}  // namespace platform
