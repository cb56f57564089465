// The storage object of vembly: all work on the library's one compound file.
//
// A StreamStorage opens or creates the file, keeps a stack of levels from the
// root storage (level 0) down to the current storage (level 9 at most),
// selects one stream at a time by a backslash path, reads and writes it, and
// commits or reverts the file.  The file is transacted: the tree lives in
// memory (platform/compound_file.hpp) and reaches the disk only through
// Commit, which replaces the file atomically.
//
// Levels.  A descent (GoDown, the search of SelectStream, GoInto) pushes a
// level that lists the elements of the storage below it and holds the storage
// it found.  A level without a storage is pending; the current storage is the
// top level's storage or, when the top level is pending, the one below it.
// After a selection the top level is the stream's level: pending, the current
// storage being the stream's parent.  A failed GoDown leaves its level pending,
// and CreateStorage then creates the storage there.
//
// Paths are ANSI (code page 1251) texts whose parts are separated by
// backslashes: at most 9 parts of at most 30 characters, 319 characters in all;
// longer paths are refused.  An empty storage part stays where it is.  Names
// are compared the format's way, without regard to case.
//
// The disk copy (DataPtr) of the selected stream is a plain file named like the
// stream inside a private directory made for it; it lives until the selection
// ends (UnSelectStream, the next selection, DeleteElement or the object's end).
#pragma once

#include "platform/compound_file.hpp"
#include "vembly/exports.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vembly {

inline constexpr int deepest_level = 9;
inline constexpr int max_path_parts = 9;
inline constexpr std::size_t max_part_length = 30;
inline constexpr std::size_t max_path_length = 319;
// Name buffers of the listing operations: 31 characters and the NUL.
inline constexpr std::size_t name_buffer_size = 32;

// Splits a path into its parts; false when it is beyond the limits.
bool split_path(const char* path, std::vector<std::string>& parts);

class StreamStorage {
public:
    // create_mode: Open makes the file (a missing file becomes an empty one at
    // once; an existing one stays until the first commit replaces it).
    explicit StreamStorage(bool create_mode);
    ~StreamStorage();
    StreamStorage(const StreamStorage&) = delete;
    StreamStorage& operator=(const StreamStorage&) = delete;

    bool create_mode() const { return create_mode_; }
    // Why the last Open or Commit failed.
    const std::string& last_error() const { return last_error_; }

    bool Open(const std::string& file_name);
    bool Commit();
    bool Revert();

    bool GoDown(const char* name);
    bool GoUp();
    bool GoRoot();
    bool CreateStorage(const char* name);
    platform::CfbNode* CurrentStorage() const;
    int depth() const { return depth_; }

    bool SelectStream(const char* path);
    bool UnSelectStream();
    std::uint32_t ReadStream(void* buffer, std::uint32_t count);
    bool WriteStream(const void* buffer, std::uint32_t count);
    std::uint32_t GetStreamLen() const;
    bool SeekStream(std::int32_t offset, std::uint32_t origin);
    bool SeekToBeginStream() { return SeekStream(0, 0); }
    bool SeekToEndStream() { return SeekStream(0, 2); }
    bool has_stream() const { return stream_ != nullptr; }

    // Navigation and listing.
    bool Go(const char* path);
    bool GoInto(const char* name);
    bool GoRight();
    bool GoNext(char* name);
    bool GetFirstStreamPosition();
    bool GetNextStreamName(char* name);
    bool GoCreatePath(const char* path);

    // Maintenance.
    bool DeleteStream(const char* path);
    bool DeleteElement(const char* path);
    bool RenameElement(const char* from, const char* to);
    DiskCopy* DataPtr();
    // Rewrites a closed compound file compactly through the atomic commit.
    bool StorageDefrag(const std::string& file_name);

private:
    struct Level {
        platform::CfbNode* storage = nullptr;
        // The listing of a storage's elements (names and whether each is a
        // storage), taken when the listing starts; `next` is the entry to read.
        bool listing = false;
        std::vector<std::pair<std::u16string, bool>> entries;
        std::size_t next = 0;
    };

    bool create_mode_;
    std::string file_name_;
    std::unique_ptr<platform::CompoundFile> file_;
    // The tree as last opened or committed, for Revert.
    std::unique_ptr<platform::CfbNode> committed_;
    std::array<Level, deepest_level + 1> levels_{};
    int depth_ = 0;
    std::string element_name_;
    bool storage_listing_fresh_ = false;
    bool stream_listing_fresh_ = false;
    platform::CfbNode* stream_ = nullptr;
    std::uint64_t position_ = 0;
    std::unique_ptr<DiskCopy> disk_copy_;
    std::string last_error_;

    platform::CfbNode* root() const { return levels_[0].storage; }
    void release_stream() { stream_ = nullptr; }
    void remove_disk_copy();
    static void start_listing(Level& level, const platform::CfbNode& storage);
    // Reads the next entry of the level's listing; false at its end.
    static const std::pair<std::u16string, bool>* read_entry(Level& level);
    bool push_listing(const platform::CfbNode& storage);
    // Reads the top level's listing on to the next storage (or stream),
    // starting a listing of the top level's storage when it has none.
    const std::pair<std::u16string, bool>* next_listed(bool want_storage);
    // Enters the storages of the first `count` parts, from the first one not
    // found on creating them; `created` tells whether any had to be made.
    bool enter_storages(const std::vector<std::string>& parts, std::size_t count, bool& created);
    // The first steps of a selection: back to the root, the disk copy removed,
    // the storages of the path found or created, `element_name_` set to the
    // last part.
    bool enter_parent(const char* path, bool& created);
    bool create_stream_here();
};

}  // namespace vembly
