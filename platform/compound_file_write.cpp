// Writing a compound file (version 3) and replacing a file atomically.
#include "platform/compound_file.hpp"

#include "platform/compound_file_internal.hpp"
#include "platform/whole_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The writer always uses 512-byte sectors, whatever version a tree was read from. That gives 128
// table entries per sector, and 127 in a DIFAT sector, whose last slot is a link.
constexpr unsigned shift = 9;
constexpr std::uint32_t sector = 1u << shift;
constexpr std::uint32_t per_sector = sector / 4;
constexpr std::uint32_t per_difat = per_sector - 1;

// Rounds up: 513 bytes take 2 units of 512, and 0 bytes take none. `unit` must not be zero.
std::uint64_t units(std::uint64_t bytes, std::uint64_t unit)
{
    return (bytes + unit - 1) / unit;
}

// Where written bytes go: a file, or a string in memory.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool put(const char* data, std::size_t count) = 0;
    // Padding goes out through `put` from one static block, in pieces of at most 4096 bytes, so no
    // buffer is allocated for it.
    bool zeros(std::size_t count)
    {
        static const char zero[4096] = {};
        while (count > 0) {
            const std::size_t n = std::min(count, sizeof zero);
            if (!put(zero, n))
                return false;
            count -= n;
        }
        return true;
    }
};

class StringSink : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    bool put(const char* data, std::size_t count) override
    {
        out_.append(data, count);
        return true;
    }

private:
    std::string& out_;
};

// Buffered writes to a descriptor; large pieces go straight through.
class FileSink : public Sink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    bool put(const char* data, std::size_t count) override
    {
        // Flushing first keeps the bytes in order: when a large piece is written directly below,
        // nothing older is still waiting in the buffer.
        if (buffer_.size() + count > capacity && !flush())
            return false;
        if (count >= capacity)
            return write_all(data, count);
        buffer_.insert(buffer_.end(), data, data + count);
        return true;
    }
    // Must be called after the last `put`, since there is no destructor to write what is left. The
    // buffer is emptied even when the write fails, so a sink that has failed cannot be resumed.
    bool flush()
    {
        const bool ok = write_all(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    // The errno of the failed write, or 0 if no write failed. CompoundFile::write uses it to tell
    // a write error from a failure to read a source stream.
    int error = 0;

private:
    static constexpr std::size_t capacity = 1 << 20;
    int fd_;
    std::vector<char> buffer_;

    bool write_all(const char* data, std::size_t count)
    {
        while (count > 0) {
            // May write less than asked, so the loop goes on with the rest. An interrupted call is
            // simply repeated.
            const ssize_t n = ::write(fd_, data, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that accepts nothing sets no errno, and repeating it could loop forever,
                // so it is reported as a full disk.
                error = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

void put32(char* p, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

void put16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

}  // namespace

// Lays out a whole compound file before writing a byte of it. The constructor numbers the nodes,
// `plan` fixes the size and start of every part, and `emit` writes the parts strictly in order
// without seeking. `emit` therefore needs a `plan` that returned true. The writer keeps pointers
// into the tree, so the tree must outlive it and stay unchanged until `emit` is done.
class CfbWriter {
public:
    explicit CfbWriter(const CfbNode& root) { collect(root); }

    // Plans the file; false when the tree does not fit the format.
    bool plan(std::string& error)
    {
        links_.assign(nodes_.size(), Links{});
        for (std::size_t id = 0; id < nodes_.size(); ++id)
            if (nodes_[id]->storage && !nodes_[id]->children.empty())
                links_[id].child = link_siblings(first_child_[id], nodes_[id]->children.size());
        std::uint64_t mini_units = 0, big_sectors = 0;
        // Empty streams keep the end mark as their start, which is what the directory then
        // records.
        start_.assign(nodes_.size(), cfb::end_of_chain);
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            const CfbNode& n = *nodes_[id];
            if (n.storage || n.stream.size() == 0)
                continue;
            const std::uint64_t size = n.stream.size();
            // The directory entry gets its size as 32 bits, so a longer stream is refused before
            // anything is written.
            if (size > 0xFFFFFFFFull) {
                error = "a stream of " + std::to_string(size) + " bytes does not fit the file format";
                return false;
            }
            if (size < cfb_mini_cutoff) {
                // Mini streams are numbered in units from the start of the mini stream, so these
                // starts are final, while large streams are shifted once the tables are sized.
                start_[id] = static_cast<std::uint32_t>(mini_units);
                mini_units += units(size, cfb::mini_size);
            } else {
                start_[id] = static_cast<std::uint32_t>(big_sectors);  // relative for now
                big_sectors += units(size, sector);
            }
        }
        mini_units_ = mini_units;
        dir_sectors_ = units(nodes_.size(), sector / cfb::entry_size);
        minifat_sectors_ = units(mini_units, per_sector);
        ministream_sectors_ = units(mini_units * cfb::mini_size, sector);
        const std::uint64_t data = dir_sectors_ + minifat_sectors_ + ministream_sectors_ + big_sectors;
        // The FAT covers its own sectors and the DIFAT's: grow both until they fit.
        std::uint64_t nf = 1, nd = 0;
        for (;;) {
            const std::uint64_t f = std::max(nf, units(data + nf + nd, per_sector));
            const std::uint64_t d = f > cfb::header_difat_count ? units(f - cfb::header_difat_count, per_difat) : 0;
            if (f == nf && d == nd)
                break;
            nf = f;
            nd = d;
        }
        fat_sectors_ = nf;
        difat_sectors_ = nd;
        total_sectors_ = data + nf + nd;
        if (total_sectors_ >= cfb::max_regular_sector) {
            error = "the tree is too large for the file format";
            return false;
        }
        // Sector 0 is the first after the header. The order is FAT, DIFAT, directory, mini FAT,
        // mini stream, large streams, and `emit` must write in the same order.
        dir_start_ = nf + nd;
        minifat_start_ = dir_start_ + dir_sectors_;
        ministream_start_ = minifat_start_ + minifat_sectors_;
        big_start_ = ministream_start_ + ministream_sectors_;
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            const CfbNode& n = *nodes_[id];
            // Turns the relative starts into sector numbers. Mini streams are left alone, as
            // theirs count from the start of the mini stream.
            if (!n.storage && n.stream.size() >= cfb_mini_cutoff)
                start_[id] = static_cast<std::uint32_t>(big_start_ + start_[id]);
        }
        return true;
    }

    // Stops at the first part that fails. `error` is set when a source stream cannot be read; a
    // failing sink just returns false and keeps its own reason.
    bool emit(Sink& out, std::string& error)
    {
        return header(out) && fat(out) && difat(out) && directory(out) && minifat(out) &&
               streams(out, /*mini=*/true, error) && streams(out, /*mini=*/false, error);
    }

private:
    struct Links {
        std::uint32_t left = cfb::no_stream, right = cfb::no_stream, child = cfb::no_stream;
        bool red = false;
    };

    // Entries in the order of the tree: each storage's elements get
    // consecutive ids, after the ids of the storages above them.
    std::vector<const CfbNode*> nodes_;
    std::vector<std::size_t> first_child_;
    std::vector<Links> links_;
    std::vector<std::uint32_t> start_;
    std::uint64_t mini_units_ = 0;
    std::uint64_t dir_sectors_ = 0, minifat_sectors_ = 0, ministream_sectors_ = 0;
    std::uint64_t fat_sectors_ = 0, difat_sectors_ = 0, total_sectors_ = 0;
    std::uint64_t dir_start_ = 0, minifat_start_ = 0, ministream_start_ = 0, big_start_ = 0;

    // Walks the tree breadth first, using `nodes_` as its own queue. The loop goes by index
    // because the vector grows meanwhile. A root holding storage A (with stream x) and stream B
    // gives root 0, A 1, B 2, x 3. For a node without children, the `first_child_` value has no
    // meaning.
    void collect(const CfbNode& root)
    {
        nodes_.push_back(&root);
        for (std::size_t id = 0; id < nodes_.size(); ++id) {
            first_child_.push_back(nodes_.size());
            if (nodes_[id]->storage)
                for (const auto& c : nodes_[id]->children)
                    nodes_.push_back(c.get());
        }
    }

    // Links the ids [first, first + count), sorted by name, as a balanced
    // binary tree (the middle one at the top).  Its null links lie on two
    // levels only, so colouring the nodes of the deepest level red when that
    // level is not full, and all others black, gives a valid red-black tree:
    // every path passes the same number of black nodes and no red node has a
    // red child.
    std::uint32_t link_siblings(std::size_t first, std::size_t count)
    {
        // Finds the depth of the last level, counting the top as 0: for 5 nodes n runs 5, 2, 1 and
        // `deepest` is 2.
        int deepest = -1;
        for (std::size_t n = count; n > 0; n >>= 1)
            ++deepest;
        // True for counts such as 1, 3 and 7, where every level is filled. All nodes are then
        // black, which a red depth of -1 brings about since no node has that depth.
        const bool full = ((count + 1) & count) == 0;
        return link_range(first, first + count, 0, full ? -1 : deepest);
    }

    std::uint32_t link_range(std::size_t first, std::size_t last, int depth, int red_depth)
    {
        if (first >= last)
            return cfb::no_stream;
        // Ids 1 to 5 give 3 at the top, 2 and 5 below it, and 1 and 4 on the red level. The halves
        // differ by at most one node, so the recursion is only as deep as the tree has levels.
        const std::size_t mid = first + (last - first) / 2;
        Links& l = links_[mid];
        l.left = link_range(first, mid, depth + 1, red_depth);
        l.right = link_range(mid + 1, last, depth + 1, red_depth);
        l.red = depth == red_depth;
        return static_cast<std::uint32_t>(mid);
    }

    bool header(Sink& out)
    {
        char h[cfb::header_size] = {};
        std::memcpy(h, cfb::signature, sizeof cfb::signature);
        put16(h + 0x18, 0x3E);
        put16(h + 0x1A, 3);
        put16(h + 0x1C, 0xFFFE);
        put16(h + 0x1E, shift);
        put16(h + 0x20, cfb::mini_shift);
        put32(h + 0x2C, static_cast<std::uint32_t>(fat_sectors_));
        put32(h + 0x30, static_cast<std::uint32_t>(dir_start_));
        put32(h + 0x38, static_cast<std::uint32_t>(cfb_mini_cutoff));
        // A part with no sectors gets the end mark as its start; otherwise its planned sector
        // number would point at whatever part comes next.
        put32(h + 0x3C, minifat_sectors_ ? static_cast<std::uint32_t>(minifat_start_) : cfb::end_of_chain);
        put32(h + 0x40, static_cast<std::uint32_t>(minifat_sectors_));
        put32(h + 0x44, difat_sectors_ ? static_cast<std::uint32_t>(fat_sectors_) : cfb::end_of_chain);
        put32(h + 0x48, static_cast<std::uint32_t>(difat_sectors_));
        // The FAT fills the first sectors, so slot k simply names sector k. Numbers from 109 on go
        // into the DIFAT.
        for (int k = 0; k < cfb::header_difat_count; ++k)
            put32(h + 0x4C + 4 * k, k < static_cast<int>(fat_sectors_) ? static_cast<std::uint32_t>(k) : cfb::free_sector);
        return out.put(h, sizeof h);
    }

    // Writes a table of 32-bit entries sector by sector; `entry(k)` gives entry k.
    template <class Entry>
    bool table(Sink& out, std::uint64_t sectors, Entry entry)
    {
        char buf[sector];
        std::uint64_t k = 0;
        for (std::uint64_t s = 0; s < sectors; ++s) {
            // `entry` is called once for each k in rising order. The callers in `fat` and
            // `minifat` rely on this, because they move forward through their runs and never back.
            for (std::uint32_t j = 0; j < per_sector; ++j, ++k)
                put32(buf + 4 * j, entry(k));
            if (!out.put(buf, sector))
                return false;
        }
        return true;
    }

    // Entry of a run of `length` sectors starting at `first` for sector k.
    static std::uint32_t run_entry(std::uint64_t k, std::uint64_t first, std::uint64_t length)
    {
        // For a run of 3 sectors from 5, sector 5 gives 6, 6 gives 7, and 7 gives the end mark.
        // Every chain written here is one consecutive run.
        return k + 1 < first + length ? static_cast<std::uint32_t>(k + 1) : cfb::end_of_chain;
    }

    bool fat(Sink& out)
    {
        // The large streams' runs, in order of their first sectors.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            const CfbNode& n = *nodes_[id];
            if (!n.storage && n.stream.size() >= cfb_mini_cutoff)
                runs.emplace_back(start_[id], units(n.stream.size(), sector));
        }
        std::size_t r = 0;
        // The tests follow the layout from front to back, so each may assume that k lies beyond
        // the parts before it. `runs` is consulted just for sectors of large streams, and so is
        // not empty when it is indexed.
        return table(out, fat_sectors_, [&](std::uint64_t k) -> std::uint32_t {
            if (k < fat_sectors_)
                return cfb::fat_sector;
            if (k < fat_sectors_ + difat_sectors_)
                return cfb::difat_sector;
            if (k < minifat_start_)
                return run_entry(k, dir_start_, dir_sectors_);
            if (k < ministream_start_)
                return run_entry(k, minifat_start_, minifat_sectors_);
            if (k < big_start_)
                return run_entry(k, ministream_start_, ministream_sectors_);
            if (k >= total_sectors_)
                return cfb::free_sector;
            while (k >= runs[r].first + runs[r].second)
                ++r;
            return run_entry(k, runs[r].first, runs[r].second);
        });
    }

    bool difat(Sink& out)
    {
        char buf[sector];
        // The header already lists the first 109 FAT sectors. With 111 of them, the single DIFAT
        // sector names 109 and 110, and its other 125 slots are marked free.
        std::uint64_t next_fat = cfb::header_difat_count;
        for (std::uint64_t s = 0; s < difat_sectors_; ++s) {
            for (std::uint32_t j = 0; j < per_difat; ++j, ++next_fat)
                put32(buf + 4 * j, next_fat < fat_sectors_ ? static_cast<std::uint32_t>(next_fat) : cfb::free_sector);
            // DIFAT sectors directly follow the FAT, so the next one is at fat_sectors_ + s + 1.
            put32(buf + 4 * per_difat,
                  s + 1 < difat_sectors_ ? static_cast<std::uint32_t>(fat_sectors_ + s + 1) : cfb::end_of_chain);
            if (!out.put(buf, sector))
                return false;
        }
        return true;
    }

    bool directory(Sink& out)
    {
        // Rounded up to whole sectors: 5 nodes take 2 sectors, which is 8 entries. The 3 spare
        // ones stay zero apart from their links, where 0 would name the root.
        const std::size_t count = static_cast<std::size_t>(dir_sectors_ * (sector / cfb::entry_size));
        std::vector<char> buf(count * cfb::entry_size, 0);
        for (std::size_t id = 0; id < count; ++id) {
            char* p = buf.data() + id * cfb::entry_size;
            if (id >= nodes_.size()) {
                put32(p + 0x44, cfb::no_stream);
                put32(p + 0x48, cfb::no_stream);
                put32(p + 0x4C, cfb::no_stream);
                continue;
            }
            const CfbNode& n = *nodes_[id];
            // The name field has 64 bytes, so a name must have at most 31 units; the loop itself
            // sets no limit. The NUL comes from the zeroed buffer.
            for (std::size_t k = 0; k < n.name.size(); ++k)
                put16(p + 2 * k, n.name[k]);
            // The length is in bytes and includes the NUL, so a name of 2 units is stored as 6.
            put16(p + 0x40, static_cast<std::uint16_t>(2 * (n.name.size() + 1)));
            p[0x42] = static_cast<char>(id == 0 ? cfb::root_entry : n.storage ? cfb::storage_entry : cfb::stream_entry);
            p[0x43] = links_[id].red ? 0 : 1;
            put32(p + 0x44, links_[id].left);
            put32(p + 0x48, links_[id].right);
            put32(p + 0x4C, links_[id].child);
            // The root entry's start and size describe the mini stream. Storages fall through both
            // branches and keep zeros there.
            if (id == 0) {
                put32(p + 0x74, ministream_sectors_ ? static_cast<std::uint32_t>(ministream_start_) : cfb::end_of_chain);
                put32(p + 0x78, static_cast<std::uint32_t>(mini_units_ * cfb::mini_size));
            } else if (!n.storage) {
                put32(p + 0x74, start_[id]);
                put32(p + 0x78, static_cast<std::uint32_t>(n.stream.size()));
            }
        }
        return out.put(buf.data(), buf.size());
    }

    bool minifat(Sink& out)
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            const CfbNode& n = *nodes_[id];
            if (!n.storage && n.stream.size() > 0 && n.stream.size() < cfb_mini_cutoff)
                runs.emplace_back(start_[id], units(n.stream.size(), cfb::mini_size));
        }
        std::size_t r = 0;
        return table(out, minifat_sectors_, [&](std::uint64_t k) -> std::uint32_t {
            // Units past the last mini stream, up to the end of the table's last sector, are free.
            // Below that bound some run contains k, since the mini streams are numbered without
            // gaps.
            if (k >= mini_units_)
                return cfb::free_sector;
            while (k >= runs[r].first + runs[r].second)
                ++r;
            return run_entry(k, runs[r].first, runs[r].second);
        });
    }

    // The mini streams one after the other in 64-byte units, then the large
    // streams in whole sectors.
    bool streams(Sink& out, bool mini, std::string& error)
    {
        const std::uint64_t unit = mini ? cfb::mini_size : sector;
        std::uint64_t written = 0;
        std::vector<char> buf;
        // Goes in id order, as `plan` did when it gave out the starts. Any other order would put
        // the bytes where the tables do not point.
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            const CfbNode& n = *nodes_[id];
            const std::uint64_t size = n.storage ? 0 : n.stream.size();
            if (size == 0 || (size < cfb_mini_cutoff) != mini)
                continue;
            if (!copy_stream(out, n.stream, buf, error))
                return false;
            // Pads each stream to its unit so that the next begins at its planned start: 100 bytes
            // in the mini stream become 128, and 5000 bytes in sectors become 5120.
            const std::uint64_t padded = units(size, unit) * unit;
            if (!out.zeros(static_cast<std::size_t>(padded - size)))
                return false;
            written += padded;
        }
        // Fills the mini stream's last sector so that the large streams start on a sector
        // boundary. Mini streams padded to 192 bytes in all need 320 more.
        if (mini && !out.zeros(static_cast<std::size_t>(ministream_sectors_ * sector - written)))
            return false;
        return true;
    }

    // Contents held in memory go out in one piece. Others are copied from their source through
    // `buf`, at most 1 MiB at a time, and `buf` is reused from stream to stream. A short read is
    // fine, but a read of 0 bytes before the end counts as a failure, which also keeps the loop
    // from hanging.
    static bool copy_stream(Sink& out, const CfbStream& s, std::vector<char>& buf, std::string& error)
    {
        if (s.bytes_)
            return out.put(s.bytes_->data(), s.bytes_->size());
        buf.resize(std::min<std::uint64_t>(s.size(), 1 << 20));
        for (std::uint64_t pos = 0; pos < s.size();) {
            const std::size_t n = s.read(pos, buf.data(), buf.size());
            if (n == 0) {
                error = std::string("cannot read a stream from its file: ") + std::strerror(errno);
                return false;
            }
            if (!out.put(buf.data(), n))
                return false;
            pos += n;
        }
        return true;
    }
};

// If planning fails, `out` is left empty; if a source stream cannot be read later, it holds the
// part written so far. Use it only when the result is true.
bool CompoundFile::bytes(std::string& out, std::string& error) const
{
    out.clear();
    CfbWriter writer(*root_);
    if (!writer.plan(error))
        return false;
    StringSink sink(out);
    return writer.emit(sink, error);
}

namespace {

// Tells the hook, if one is set, that a step of `write` is done.
void step(CfbCommitStep s)
{
    if (const CfbCommitHook hook = cfb::commit_hook())
        hook(s);
}

std::string system_error(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Writes a temporary file and renames it over `path`, so the target has either its old contents or
// the complete new ones. Streams still being read from the old file at `path` are not disturbed,
// since that file is not written to. Each failure before the rename removes the temporary file.
bool CompoundFile::write(const std::string& path, std::string& error) const
{
    CfbWriter writer(*root_);
    // Planned before any file is created, so a tree that does not fit leaves nothing behind.
    if (!writer.plan(error))
        return false;
    const std::size_t slash = path.rfind('/');
    // The temporary file must be in the target's directory because rename does not work across
    // file systems. "a/b" gives "a", "/b" gives "/", and "b" gives ".".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = dir + "/.cfb-commit-XXXXXX";
    // Replaces the X's in `temp` with the name it chose, which is why the string is not const and
    // why later calls use `temp` again.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = system_error("cannot create a file beside the target");
        return false;
    }
    step(CfbCommitStep::temp_created);
    // The new file keeps the permissions of the one it replaces; a new one gets
    // those of any file the process creates.
    const mode_t mode = replacement_mode(path);
    // `why` is built by the caller before close and unlink run, so these cannot change the errno
    // that the message reports.
    const auto fail = [&](std::string why) {
        error = std::move(why);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    FileSink sink(fd);
    if (!writer.emit(sink, error) || !sink.flush()) {
        // Calls made since the failed write may have changed errno, so the saved value is put back
        // for system_error. A value of 0 means that no write failed, and `error` then already
        // holds the reason from reading a stream.
        errno = sink.error;
        return fail(sink.error ? system_error("cannot write the file") : error);
    }
    step(CfbCommitStep::data_written);
    // mkostemp creates the file for its owner alone, so the mode must be set, and this happens
    // before the file appears under the target's name.
    if (::fchmod(fd, mode) != 0)
        return fail(system_error("cannot set the file's permissions"));
    // Syncing before the rename matters: after a crash, the target's name could otherwise lead to
    // a file whose data never reached the disk.
    if (::fsync(fd) != 0)
        return fail(system_error("cannot sync the file"));
    step(CfbCommitStep::file_synced);
    // Does not go through `fail`, which would close the descriptor a second time; by then its
    // number could belong to another file.
    if (::close(fd) != 0) {
        error = system_error("cannot close the file");
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = system_error("cannot rename the file over the target");
        ::unlink(temp.c_str());
        return false;
    }
    step(CfbCommitStep::renamed);
    // The rename is durable once the directory is synced.  The target already
    // holds the new file, so a failure here is not reported as a failed write.
    sync_folder(dir);
    step(CfbCommitStep::directory_synced);
    return true;
}

}  // namespace platform
