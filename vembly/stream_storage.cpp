/*
 * Walks and edits an in-memory tree of storages and streams and writes it back as a whole. Path
 * calls first return to the root, split the path and descend with GoDown, switching to
 * CreateStorage where missing parts may be made. The levels and the selected stream are plain
 * pointers into the tree, so moves and deletions drop the stream pointer before the nodes change.
 * Reading, writing and the disk copy share that stream and one position. Open must succeed before
 * the rest has a root to work on, and Commit and Revert both end the current position.
 */
#include "vembly/stream_storage.hpp"

#include "platform/codepage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vembly {

namespace {

std::u16string wide(std::string_view ansi)
{
    return platform::cp1251_to_utf16(ansi);
}

// Copies an element name out to a caller's buffer of name_buffer_size bytes.
void copy_name(const std::u16string& name, char* out)
{
    const std::string ansi = platform::utf16_to_cp1251(name);
    // One byte is kept for the NUL: a 40-byte name is cut to 31 bytes, with the NUL at out[31].
    const std::size_t n = std::min(ansi.size(), name_buffer_size - 1);
    std::memcpy(out, ansi.data(), n);
    out[n] = '\0';
}

// Repeats until all bytes are out, because write may take fewer than asked. An interrupted call is
// retried; a result of 0 counts as failure, so the loop cannot spin without progress.
bool write_all(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool split_path(const char* path, std::vector<std::string>& parts)
{
    parts.clear();
    if (!path)
        return false;
    const std::string_view text(path);
    if (text.size() > max_path_length)
        return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t cut = text.find('\\', from);
        const std::string_view part = text.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
        // The count is tested before the part is added, so nine parts pass and the tenth is
        // refused.
        if (part.size() > max_part_length || static_cast<int>(parts.size()) == max_path_parts)
            return false;
        parts.emplace_back(part);
        if (cut == std::string_view::npos)
            return true;
        from = cut + 1;
    }
}

StreamStorage::StreamStorage(bool create_mode) : create_mode_(create_mode) {}

// Nothing is committed here. The disk copy needs the explicit call, which closes its descriptor
// and deletes its directory.
StreamStorage::~StreamStorage()
{
    GoRoot();
    remove_disk_copy();
}

// Expects an object still at level 0, since the root is stored at the current depth. On failure of
// a new object the root stays null, which the other methods test before they work.
bool StreamStorage::Open(const std::string& file_name)
{
    last_error_.clear();
    file_name_ = file_name;
    if (create_mode_) {
        struct stat st {};
        if (::stat(file_name.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                last_error_ = "not a regular file";
                return false;
            }
            // The existing file is not read: the tree starts empty, and its content is given up at
            // the first commit.
            file_ = std::make_unique<platform::CompoundFile>();
        } else {
            // A missing file is made at once, empty, as the file appears on
            // creation; an existing one stays until the commit replaces it.
            file_ = std::make_unique<platform::CompoundFile>();
            if (!file_->write(file_name, last_error_)) {
                file_.reset();
                return false;
            }
        }
    } else {
        file_ = platform::CompoundFile::read(file_name, last_error_);
        if (!file_)
            return false;
    }
    // A separate copy, so edits to the live tree do not reach what Revert restores.
    committed_ = file_->root().clone();
    levels_[depth_].storage = &file_->root();
    return true;
}

// Goes back to the root and ends the selection even when the write then fails.
bool StreamStorage::Commit()
{
    GoRoot();
    if (!root())
        return false;
    last_error_.clear();
    if (!file_->write(file_name_, last_error_))
        return false;
    // Renewed only after a successful write, so after a failed commit Revert still returns to the
    // last good state.
    committed_ = file_->root().clone();
    return true;
}

bool StreamStorage::Revert()
{
    // Must come first: the assignment below destroys the nodes that deeper levels and the selected
    // stream point to.
    GoRoot();
    if (!root())
        return false;
    // A clone is moved in, not the snapshot itself, so Revert can be called again later.
    file_->root() = std::move(*committed_->clone());
    levels_[0].storage = &file_->root();
    return true;
}

// --- Levels -------------------------------------------------------------------

void StreamStorage::start_listing(Level& level, const platform::CfbNode& storage)
{
    // Names are copied out of the tree, so the listing stays readable when elements are added or
    // removed meanwhile. An entry must therefore be looked up again by name before its node is
    // used.
    level.listing = true;
    level.next = 0;
    level.entries.clear();
    level.entries.reserve(storage.children.size());
    for (const auto& c : storage.children)
        level.entries.emplace_back(c->name, c->storage);
}

// The pointer leads into the level's entries and is good until the listing is restarted or the
// level is cleared.
const std::pair<std::u16string, bool>* StreamStorage::read_entry(Level& level)
{
    if (!level.listing || level.next >= level.entries.size())
        return nullptr;
    return &level.entries[level.next++];
}

// The new level starts without a storage; the caller fills it in or leaves it pending. At level 9
// nothing changes and the result is false.
bool StreamStorage::push_listing(const platform::CfbNode& storage)
{
    if (depth_ == deepest_level)
        return false;
    ++depth_;
    levels_[depth_] = Level{};
    start_listing(levels_[depth_], storage);
    return true;
}

platform::CfbNode* StreamStorage::CurrentStorage() const
{
    // Only the top level can be pending, so looking one level down is enough. At level 0 the
    // result is the root, or null when no file is open.
    if (levels_[depth_].storage || depth_ == 0)
        return levels_[depth_].storage;
    return levels_[depth_ - 1].storage;
}

// The new level lists the elements of the storage being left, and reading stops just past the
// match. A later GoRight or GoNext therefore goes on through the siblings of the storage found,
// not its children.
bool StreamStorage::GoDown(const char* name)
{
    if (!name || !*name)
        return true;
    const platform::CfbNode* here = levels_[depth_].storage;
    if (!here || !push_listing(*here))
        return false;
    // Comes after the push, so a descent refused for depth or a pending level keeps the selection.
    release_stream();
    Level& level = levels_[depth_];
    const std::u16string wanted = wide(name);
    while (const auto* entry = read_entry(level)) {
        if (entry->second && platform::cfb_same_name(entry->first, wanted)) {
            level.storage = here->find(entry->first);
            return true;
        }
    }
    return false;  // the level stays, pending
}

bool StreamStorage::GoUp()
{
    if (depth_ == 0)
        return false;
    release_stream();
    levels_[depth_] = Level{};
    --depth_;
    return true;
}

bool StreamStorage::GoRoot()
{
    while (GoUp()) {
    }
    // The last GoUp returns before releasing anything, so a stream selected at level 0 has to be
    // dropped here.
    release_stream();
    // The root storage stays, but its listing is forgotten, so the next one starts from the first
    // element.
    levels_[0].listing = false;
    levels_[0].entries.clear();
    levels_[0].next = 0;
    return true;
}

// Creates in the current storage and makes the new storage current. Levels change only once the
// creation has succeeded.
bool StreamStorage::CreateStorage(const char* name)
{
    if (!root() || !name || depth_ == deepest_level)
        return false;
    // The selected stream may be the element that the new storage replaces.
    release_stream();
    Level& top = levels_[depth_];
    platform::CfbNode* parent = top.storage ? top.storage : levels_[depth_ - 1].storage;
    platform::CfbNode* made = parent->create(wide(name), true);
    if (!made)
        return false;
    if (top.storage) {
        // A top level that holds a storage: the new one is made inside it and
        // entered.
        ++depth_;
        levels_[depth_] = Level{};
        levels_[depth_].storage = made;
        return true;
    }
    // The pending level receives the storage and a new pending level goes on top. After a failed
    // GoDown to A at level 1, A sits at level 1 and level 2 is pending, so a next CreateStorage of
    // B is made inside A.
    top.storage = made;
    ++depth_;
    levels_[depth_] = Level{};
    return true;
}

// Descends while parts are found, then creates the rest. For A and B with only A present, GoDown
// enters A, fails on B leaving level 2 pending, and CreateStorage puts B there. Once a part was
// made, later ones are created without a search, as a new storage holds nothing to find.
bool StreamStorage::enter_storages(const std::vector<std::string>& parts, std::size_t count, bool& created)
{
    created = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (parts[k].empty())
            continue;  // an empty part stays where it is
        if (!created) {
            if (GoDown(parts[k].c_str()))
                continue;
            created = true;
        }
        if (!CreateStorage(parts[k].c_str()))
            return false;
    }
    return true;
}

// --- Streams -------------------------------------------------------------------

bool StreamStorage::create_stream_here()
{
    platform::CfbNode* here = CurrentStorage();
    stream_ = here ? here->create(wide(element_name_), false) : nullptr;
    position_ = 0;
    return stream_ != nullptr;
}

// The old selection and its disk copy go before the path is checked, so a refused path ends them
// too.
bool StreamStorage::enter_parent(const char* path, bool& created)
{
    std::vector<std::string> parts;
    GoRoot();
    remove_disk_copy();
    element_name_.clear();
    created = false;
    if (!root() || !split_path(path, parts) || !enter_storages(parts, parts.size() - 1, created))
        return false;
    element_name_ = parts.back();
    release_stream();
    return true;
}

bool StreamStorage::SelectStream(const char* path)
{
    bool created = false;
    if (!enter_parent(path, created))
        return false;
    // The parent is new and empty, and CreateStorage has already left a pending level on top to
    // serve as the stream's level.
    if (created)
        return create_stream_here();
    platform::CfbNode* here = CurrentStorage();
    if (!push_listing(*here))
        return false;
    Level& level = levels_[depth_];
    const std::u16string wanted = wide(element_name_);
    bool storage_named_so = false;
    while (const auto* entry = read_entry(level)) {
        if (!platform::cfb_same_name(entry->first, wanted))
            continue;
        if (entry->second) {
            // A storage of the stream's name: no stream can be selected.
            storage_named_so = true;
            // The search goes on, since a stream of the same name may still follow in the listing.
            continue;
        }
        stream_ = here->find(entry->first);
        position_ = 0;
        return stream_ != nullptr;
    }
    // With neither storage nor listing, this level gives next_listed nothing to return.
    level.listing = false;
    level.entries.clear();
    return !storage_named_so && create_stream_here();
}

// The stream test must precede GoRoot, which clears the pointer.
bool StreamStorage::UnSelectStream()
{
    if (stream_)
        remove_disk_copy();
    GoRoot();
    element_name_.clear();
    return true;
}

// Returns the number of bytes read, which may be less than asked, and moves the position by that
// much; 0 when no stream is selected.
std::uint32_t StreamStorage::ReadStream(void* buffer, std::uint32_t count)
{
    if (!stream_)
        return 0;
    const std::size_t n = stream_->stream.read(position_, static_cast<char*>(buffer), count);
    position_ += n;
    return static_cast<std::uint32_t>(n);
}

// From position 0xFFFFFFF0 a write of 15 bytes ends at 0xFFFFFFFF and passes the limit; 16 bytes
// are refused. The position is 64-bit, so the sum does not wrap, and it moves only after a
// successful write.
bool StreamStorage::WriteStream(const void* buffer, std::uint32_t count)
{
    // Sizes are 32-bit: a write that would end past 4 GiB fails.
    if (!stream_ || position_ + count > 0xFFFFFFFFull)
        return false;
    if (!stream_->stream.write_and_cut(position_, static_cast<const char*>(buffer), count))
        return false;
    position_ += count;
    return true;
}

// 0 means an empty stream or none selected; has_stream tells them apart.
std::uint32_t StreamStorage::GetStreamLen() const
{
    return stream_ ? static_cast<std::uint32_t>(stream_->stream.size() & 0xFFFFFFFFu) : 0;
}

// Origin 0 counts from the start, 1 from the position, 2 from the end. In a stream of 100 bytes,
// origin 2 with offset -10 gives 90, while -101 gives -1 and is refused with the position
// unchanged. A target past the end is accepted.
bool StreamStorage::SeekStream(std::int32_t offset, std::uint32_t origin)
{
    if (!stream_ || origin > 2)
        return false;
    const std::int64_t base = origin == 0 ? 0
                              : origin == 1 ? static_cast<std::int64_t>(position_)
                                            : static_cast<std::int64_t>(stream_->stream.size());
    const std::int64_t target = base + offset;
    if (target < 0)
        return false;
    position_ = static_cast<std::uint64_t>(target);
    return true;
}

// --- Navigation and listing ----------------------------------------------------------

bool StreamStorage::Go(const char* path)
{
    std::vector<std::string> parts;
    // The old position is lost even if the path fails. When A exists but X does not, A\X returns
    // false with level 2 pending, so A is then the current storage.
    GoRoot();
    if (!root() || !split_path(path, parts))
        return false;
    for (const std::string& part : parts)
        if (!GoDown(part.c_str()))
            return false;
    return true;
}

// Every part names a storage, the last included, unlike in SelectStream, where the last part is
// the stream.
bool StreamStorage::GoCreatePath(const char* path)
{
    std::vector<std::string> parts;
    GoRoot();
    element_name_.clear();
    if (!root() || !split_path(path, parts))
        return false;
    bool created = false;
    return enter_storages(parts, parts.size(), created);
}

bool StreamStorage::GoInto(const char* name)
{
    if (!GoDown(name))
        return false;
    const platform::CfbNode* entered = levels_[depth_].storage;
    // Adds a second, pending level: from the root, GoInto of A leaves A at level 1 and a listing
    // of A's elements at level 2.
    if (!entered || !push_listing(*entered))
        return false;
    storage_listing_fresh_ = true;
    return true;
}

// Entries of the other kind are consumed on the way. With stream s1, storage A and stream s2,
// asking for a storage gives A, and asking for a stream then gives s2, not s1. At the end the
// result stays null until a listing is restarted.
const std::pair<std::u16string, bool>* StreamStorage::next_listed(bool want_storage)
{
    release_stream();
    Level& top = levels_[depth_];
    if (!top.listing) {
        if (!top.storage)
            return nullptr;
        start_listing(top, *top.storage);
    }
    while (const auto* entry = read_entry(top))
        if (entry->second == want_storage)
            return entry;
    return nullptr;
}

bool StreamStorage::GoRight()
{
    return next_listed(true) != nullptr;
}

bool StreamStorage::GoNext(char* name)
{
    // Emptied first, so the caller finds an empty name when the listing has ended.
    if (name)
        name[0] = '\0';
    storage_listing_fresh_ = false;
    const auto* entry = next_listed(true);
    if (entry && name)
        copy_name(entry->first, name);
    return entry != nullptr;
}

bool StreamStorage::GetFirstStreamPosition()
{
    // A pending top level has no storage to list, so the call fails there.
    Level& top = levels_[depth_];
    if (!top.storage)
        return false;
    release_stream();
    start_listing(top, *top.storage);
    stream_listing_fresh_ = true;
    return true;
}

bool StreamStorage::GetNextStreamName(char* name)
{
    if (name)
        name[0] = '\0';
    stream_listing_fresh_ = false;
    const auto* entry = next_listed(false);
    if (!entry)
        return false;
    if (name)
        copy_name(entry->first, name);
    // The stream is opened from the top level's storage.
    platform::CfbNode* top = levels_[depth_].storage;
    // The entry comes from the listing's snapshot, so the node is looked up anew; a name that is
    // gone or belongs to a storage selects nothing. The name has been copied out by then.
    platform::CfbNode* found = top ? top->find(entry->first) : nullptr;
    if (!found || found->storage)
        return false;
    stream_ = found;
    position_ = 0;
    return true;
}

// --- Maintenance ---------------------------------------------------------------

bool StreamStorage::DeleteStream(const char* path)
{
    UnSelectStream();
    // Selecting makes a missing stream, so the call succeeds for one that did not exist. A storage
    // of that name makes it fail instead.
    if (!SelectStream(path))
        return false;
    // Leaves the stream's level and drops the pointer to the node about to be removed; the parent
    // is then the current storage.
    GoUp();
    platform::CfbNode* parent = CurrentStorage();
    if (!parent || !parent->remove(wide(element_name_)))
        return false;
    UnSelectStream();
    return true;
}

bool StreamStorage::DeleteElement(const char* path)
{
    bool created = false;
    if (!enter_parent(path, created))
        return false;
    // Storages that had to be made on the way cannot hold the element.
    bool destroyed = false;
    // A path ending in a backslash has an empty last part and deletes nothing. The levels hold
    // only the path down to the parent, so none points into the removed element.
    if (!created && !element_name_.empty()) {
        platform::CfbNode* here = CurrentStorage();
        destroyed = here && here->remove(wide(element_name_));
    }
    UnSelectStream();
    return destroyed;
}

bool StreamStorage::RenameElement(const char* from, const char* to)
{
    platform::CfbNode* here = CurrentStorage();
    if (!here || !from || !to)
        return false;
    release_stream();
    return here->rename(wide(from), wide(to));
}

void StreamStorage::remove_disk_copy()
{
    if (!disk_copy_)
        return;
    ::close(disk_copy_->fd);
    // The error code form does not throw, which matters because the destructor comes through here.
    std::error_code ec;
    std::filesystem::remove_all(disk_copy_->directory, ec);
    disk_copy_.reset();
}

// The object owns the result. Making a copy also sets the stream position back to 0.
DiskCopy* StreamStorage::DataPtr()
{
    if (!stream_)
        return nullptr;
    // A repeated call returns the copy already made; it is not refreshed from the stream.
    if (disk_copy_)
        return disk_copy_.get();
    // The stream's name becomes a file name inside a directory of our own:
    // names that would reach outside it are refused.
    const std::string name = platform::utf16_to_cp1251(stream_->name);
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:!") != std::string::npos)
        return nullptr;
    std::string dir = (std::filesystem::temp_directory_path() / "vembly-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dir holds the real directory name afterwards.
    if (!::mkdtemp(dir.data()))
        return nullptr;
    auto copy = std::make_unique<DiskCopy>();
    copy->directory = dir;
    copy->path = dir + "/" + name;
    copy->fd = ::open(copy->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = copy->fd >= 0;
    // At most 1 MiB at a time: a stream of 2.5 MiB takes three rounds. An empty stream gives an
    // empty buffer, the loop is skipped and the file stays empty.
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(stream_->stream.size(), 1 << 20)));
    position_ = 0;
    for (std::uint64_t pos = 0; ok && pos < stream_->stream.size();) {
        const std::size_t n = stream_->stream.read(pos, buf.data(), buf.size());
        // A read of 0 bytes before the end counts as failure; otherwise the loop would not finish.
        ok = n > 0 && write_all(copy->fd, buf.data(), n);
        pos += n;
    }
    position_ = 0;
    // The copy is not yet held by the object, so remove_disk_copy would not find it and the
    // cleanup is done here.
    if (!ok) {
        if (copy->fd >= 0)
            ::close(copy->fd);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return nullptr;
    }
    disk_copy_ = std::move(copy);
    return disk_copy_.get();
}

// Needs an object made in open mode: in create mode Open starts with an empty tree, and the commit
// would replace the file with that.
bool StreamStorage::StorageDefrag(const std::string& file_name)
{
    return Open(file_name) && Commit();
}

}  // namespace vembly
