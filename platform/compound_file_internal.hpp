// Pieces of the compound-file codec shared by its reader, writer and tree.
#pragma once

#include "platform/compound_file.hpp"

#include <cstdint>
#include <vector>

namespace platform {

namespace cfb {

inline constexpr std::uint32_t max_regular_sector = 0xFFFFFFFA;
inline constexpr std::uint32_t difat_sector = 0xFFFFFFFC;
inline constexpr std::uint32_t fat_sector = 0xFFFFFFFD;
inline constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
inline constexpr std::uint32_t free_sector = 0xFFFFFFFF;
inline constexpr std::uint32_t no_stream = 0xFFFFFFFF;

inline constexpr unsigned mini_shift = 6;
inline constexpr std::uint32_t mini_size = 1u << mini_shift;
inline constexpr std::uint32_t entry_size = 128;
inline constexpr std::uint32_t header_size = 512;
inline constexpr int header_difat_count = 109;

inline constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum EntryType : std::uint8_t { unused = 0, storage_entry = 1, stream_entry = 2, root_entry = 5 };

CfbCommitHook commit_hook();

}  // namespace cfb

// An open compound file that unchanged streams read from.  Kept alive by every
// stream (and copy of a stream) that still reads from it.
class CfbSource {
public:
    CfbSource(int fd, std::uint64_t file_size, unsigned sector_shift)
        : fd_(fd), file_size_(file_size), shift_(sector_shift)
    {
    }
    ~CfbSource();
    CfbSource(const CfbSource&) = delete;
    CfbSource& operator=(const CfbSource&) = delete;

    unsigned shift() const { return shift_; }
    void set_shift(unsigned sector_shift) { shift_ = sector_shift; }
    std::uint64_t file_size() const { return file_size_; }
    // File offset of a sector.
    std::uint64_t offset(std::uint32_t sector) const { return (std::uint64_t(sector) + 1) << shift_; }
    // Reads exactly `count` bytes at `offset`; false on a short read.
    bool read_exact(std::uint64_t offset, char* out, std::size_t count) const;

    // The sectors of the mini stream.
    std::vector<std::uint32_t> mini_stream_chain;

private:
    int fd_;
    std::uint64_t file_size_;
    unsigned shift_;
};

}  // namespace platform
