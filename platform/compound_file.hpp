// Compound files (structured storage): our own codec of the public format.
//
// A compound file holds a tree of storages (folders) and streams (byte
// sequences) inside one file of fixed-size sectors: a sector allocation table
// (FAT) chains the sectors of every stream, a directory of 128-byte entries
// names the elements and links each storage's children as a red-black tree,
// and streams below 4096 bytes live in 64-byte mini sectors of one mini stream.
//
// Reading accepts versions 3 (512-byte sectors) and 4 (4096-byte sectors).
// Every structure is checked before it is used: the header fields, every chain
// (sector numbers in range, no loop, no sector in two chains, long enough for
// its size), the directory entries (type, name length, links, cycles) and the
// mini stream; nothing is allocated beyond what the file's size allows.  A
// damaged file is refused with the first defect found, e.g. "FAT chain loops
// at sector 12".
//
// The tree lives in memory as CfbNode records.  A stream that has not been
// changed keeps reading its bytes from the file it came from, so memory
// follows the changes, not the file.  Copies of nodes share unchanged bytes.
//
// Writing always gives version 3: 512-byte sectors, FAT sectors first (with
// DIFAT sectors beyond 109 of them), then the directory, the mini FAT, the mini
// stream and the large streams, each contiguous, in the order of the tree.
// CLSIDs, state bits and times are zero, so equal trees give equal bytes.
// A file is replaced atomically: the new file is written beside the target
// under a unique, exclusively created name, synced, renamed over the target,
// and the directory is synced; interrupted anywhere, the target's name holds
// either the previous file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Element names: at most 31 UTF-16 units, none of '/', '\\', ':' or '!'.
inline constexpr std::size_t cfb_max_name = 31;
// Streams shorter than this live in the mini stream.
inline constexpr std::uint64_t cfb_mini_cutoff = 4096;

// The format's simple upper-casing of one UTF-16 unit (Latin, Greek and
// Cyrillic letters), by which element names are compared.
char16_t cfb_upper(char16_t unit);
// The format's order of names: the shorter name first, then unit by unit after
// upper-casing.
int cfb_compare_names(std::u16string_view a, std::u16string_view b);
inline bool cfb_same_name(std::u16string_view a, std::u16string_view b) { return cfb_compare_names(a, b) == 0; }
// Whether a name may be given to a new element.
bool cfb_valid_name(std::u16string_view name);

class CfbSource;

// The bytes of one stream.
class CfbStream {
public:
    std::uint64_t size() const { return size_; }
    // Copies up to `count` bytes from `position` on; returns how many were
    // copied (fewer at the end, none past it or when the file fails).
    std::size_t read(std::uint64_t position, char* out, std::size_t count) const;
    // Writes `count` bytes at `position` (bytes between the old end and the
    // position become zeros) and ends the stream right after them.  False, the
    // stream unchanged, when its old bytes cannot be read from its file; throws
    // std::bad_alloc when the memory is not there, the stream again unchanged.
    bool write_and_cut(std::uint64_t position, const char* in, std::size_t count);

private:
    friend class CfbReader;
    friend class CfbWriter;

    std::uint64_t size_ = 0;
    // Changed content, shared between copies until one of them writes.
    std::shared_ptr<std::vector<char>> bytes_;
    // Unchanged content: the file and the chain of (mini) sectors.
    std::shared_ptr<const CfbSource> source_;
    std::shared_ptr<const std::vector<std::uint32_t>> chain_;
    bool mini_ = false;
};

// One element of the tree.
struct CfbNode {
    std::u16string name;
    bool storage = false;
    // A storage's elements, in the format's order of names.
    std::vector<std::unique_ptr<CfbNode>> children;
    // A stream's bytes.
    CfbStream stream;

    CfbNode* find(std::u16string_view child) const;
    // Makes a new, empty storage or stream; an element of the same name is
    // replaced.  Null for an invalid name.
    CfbNode* create(std::u16string_view child, bool as_storage);
    // Removes an element with everything inside it; false when none has the name.
    bool remove(std::u16string_view child);
    // False when `from` is missing, `to` is invalid or taken by another element.
    bool rename(std::u16string_view from, std::u16string_view to);
    // Copies every element of `source` (a storage) into this storage: a stream
    // replaces an element of its name, a storage is merged into a storage of
    // its name.  `source` may be this storage or lie inside or above it.
    void merge_from(const CfbNode& source);
    std::unique_ptr<CfbNode> clone() const;
};

// Steps of an atomic file replacement, for tests that stop a process there.
enum class CfbCommitStep { temp_created, data_written, file_synced, renamed, directory_synced };
using CfbCommitHook = void (*)(CfbCommitStep);
// Installs a hook called at each step (null removes it).
void set_cfb_commit_hook(CfbCommitHook hook);

class CompoundFile {
public:
    // An empty file: a root storage named "Root Entry" and nothing in it.
    CompoundFile();
    ~CompoundFile();

    // Opens and checks the file.  Null with `defect` set when it cannot be
    // read or is damaged; the file stays open while streams read from it.
    static std::unique_ptr<CompoundFile> read(const std::string& path, std::string& defect);

    CfbNode& root() { return *root_; }
    const CfbNode& root() const { return *root_; }

    // The whole file as version 3 bytes.  False with `error` set when the tree
    // does not fit the format (a stream of 4 GiB or more) or a stream cannot be
    // read from its file.
    bool bytes(std::string& out, std::string& error) const;
    // Replaces the file `path` atomically by this tree.  False with `error` set
    // and the file as it was when any step fails (a full disk, say).
    bool write(const std::string& path, std::string& error) const;

private:
    std::unique_ptr<CfbNode> root_;
};

}  // namespace platform
