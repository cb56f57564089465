// Reading a compound file: every structure is checked before it is used.
#include "platform/compound_file.hpp"

#include "platform/compound_file_internal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Carries the message of a failed check up to CompoundFile::read, which catches it and returns
// null with the message in `defect_found`.
struct Defect {
    std::string what;
};

[[noreturn]] void defect(std::string what)
{
    throw Defect{std::move(what)};
}

// The bytes go through unsigned char because plain char may be signed: 0xFE would then widen to a
// negative int and set every upper bit of the OR. The bytes FE FF give 0xFE | 0xFF00 = 0xFFFE.
std::uint16_t u16_at(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// Each byte is widened to 32 bits before its shift; as an int, a top byte of 0x80 or more would
// not fit after a shift by 24. Reading byte by byte also works at any alignment and on any host
// byte order.
std::uint32_t u32_at(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

std::uint64_t u64_at(const char* p)
{
    return std::uint64_t(u32_at(p)) | (std::uint64_t(u32_at(p + 4)) << 32);
}

std::string num(std::uint64_t v)
{
    return std::to_string(v);
}

// Storages nested deeper than this are refused: the tree is walked recursively.
constexpr int max_nesting = 1000;

// A directory entry as decoded, not yet judged. Decoding never throws, so an entry that no link
// reaches may hold nonsense without the file being refused; `reach` does the judging.
struct Entry {
    std::u16string name;
    bool bad_name_length = false;
    std::uint8_t type = 0;
    std::uint32_t left = cfb::no_stream, right = cfb::no_stream, child = cfb::no_stream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

}  // namespace

// Turns an open file into a tree of nodes, once per object. The steps depend on each other: the
// header gives the sector size, the FAT is read with it, chains are followed through the FAT, the
// directory and mini FAT are read through chains, and the tree needs them all. A failed check
// throws, so each step can build on what the earlier ones accepted. `owner_` is shared by all FAT
// chains, which is how two structures claiming one sector are found.
class CfbReader {
public:
    CfbReader(int fd, std::uint64_t file_size) : fd_(fd), file_size_(file_size) {}

    // Owns the descriptor from the start of reading.
    std::shared_ptr<CfbSource> source;

    std::unique_ptr<CompoundFile> read()
    {
        // The shift of 9 is provisional. The header sits at offset 0 and is read without it, and
        // read_header sets the real shift before the first sector offset is asked for.
        source = std::make_shared<CfbSource>(fd_, file_size_, 9);
        read_header();
        read_fat();
        read_directory();
        read_mini();
        auto file = std::make_unique<CompoundFile>();
        // Entry 0 is the root, and its `child` is the top of the tree of its elements. The root's
        // own call counts as depth 1.
        build_children(file->root(), entries_[0].child, 1);
        return file;
    }

private:
    int fd_;
    std::uint64_t file_size_;
    unsigned shift_ = 9;
    std::uint32_t sector_size_ = 512;
    std::uint32_t sectors_ = 0;  // whole or partial sectors after the header
    int version_ = 3;

    std::uint32_t fat_count_ = 0, dir_start_ = 0, minifat_start_ = 0, minifat_count_ = 0;
    std::uint32_t difat_start_ = 0, difat_count_ = 0;
    std::vector<std::uint32_t> fat_sectors_;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> owner_;  // chain that holds each sector, 0 for none
    // Starts at 1 because 0 in `owner_` means that no chain holds the sector.
    std::uint32_t next_chain_ = 1;
    std::vector<Entry> entries_;
    std::vector<char> entry_seen_;
    std::vector<std::uint32_t> minifat_;
    // For each mini sector, the id of the entry that uses it plus one, or 0 for none.
    std::vector<std::uint32_t> mini_owner_;
    std::uint64_t mini_stream_size_ = 0;

    void read_bytes(std::uint64_t offset, char* out, std::size_t count, const char* what)
    {
        // Compares with what is left after `offset` instead of adding, since offset + count could
        // wrap. In a file of 1000 bytes, 200 bytes at 900 are refused because 200 > 100.
        if (offset > file_size_ || count > file_size_ - offset)
            defect(std::string(what) + " lies past the end of the file");
        if (!source->read_exact(offset, out, count))
            defect(std::string("cannot read ") + what + ": " + std::strerror(errno));
    }

    // Asks for a whole sector each time, so a table or directory sector cut short by the end of
    // the file is refused even though `sectors_` counts it. A stream's last sector may be partial;
    // check_length deals with that case.
    void read_sector(std::uint32_t sector, char* out, const char* what)
    {
        read_bytes(source->offset(sector), out, sector_size_, what);
    }

    void read_header()
    {
        if (file_size_ < cfb::header_size)
            defect("the file has " + num(file_size_) + " bytes, fewer than a header");
        char h[cfb::header_size];
        if (!source->read_exact(0, h, sizeof h))
            defect(std::string("cannot read the header: ") + std::strerror(errno));
        if (std::memcmp(h, cfb::signature, sizeof cfb::signature) != 0)
            defect("not a compound file (bad signature)");
        if (u16_at(h + 0x1C) != 0xFFFE)
            defect("bad byte order mark");
        version_ = u16_at(h + 0x1A);
        const unsigned shift = u16_at(h + 0x1E);
        if (version_ != 3 && version_ != 4)
            defect("unknown version " + num(static_cast<std::uint64_t>(version_)));
        // Version 3 goes with 512-byte sectors and version 4 with 4096-byte ones. Accepting just
        // these two shifts also keeps `1u << shift` below in range.
        if (shift != (version_ == 3 ? 9u : 12u))
            defect("sector shift " + num(shift) + " does not fit version " + num(static_cast<std::uint64_t>(version_)));
        if (u16_at(h + 0x20) != cfb::mini_shift + 0u)
            defect("mini sector shift " + num(u16_at(h + 0x20)) + ", expected 6");
        if (u32_at(h + 0x38) != cfb_mini_cutoff)
            defect("mini stream cutoff " + num(u32_at(h + 0x38)) + ", expected 4096");
        shift_ = shift;
        sector_size_ = 1u << shift;
        if (file_size_ < sector_size_)
            defect("the file ends inside its header sector");
        // Rounds up, so a partial last sector counts. A version 3 file of 1537 bytes has 1025
        // after its header: (1537 - 512 + 511) / 512 = 3 sectors, the third holding one byte.
        const std::uint64_t sectors = (file_size_ - sector_size_ + sector_size_ - 1) / sector_size_;
        // Larger numbers are kept for marks in the FAT and could not name a sector. The bound also
        // makes the cast to 32 bits lossless.
        if (sectors > cfb::max_regular_sector)
            defect("the file is too large for the format");
        sectors_ = static_cast<std::uint32_t>(sectors);
        source->set_shift(shift_);

        fat_count_ = u32_at(h + 0x2C);
        dir_start_ = u32_at(h + 0x30);
        minifat_start_ = u32_at(h + 0x3C);
        minifat_count_ = u32_at(h + 0x40);
        difat_start_ = u32_at(h + 0x44);
        difat_count_ = u32_at(h + 0x48);
        // The counts come from the file, so they are held against the sectors really present. This
        // keeps the FAT allocated in read_fat no larger than those sectors, and at least one FAT
        // sector is certain to exist.
        if (fat_count_ == 0 || fat_count_ > sectors_)
            defect(num(fat_count_) + " FAT sectors in a file of " + num(sectors_) + " sectors");
        if (difat_count_ > sectors_)
            defect(num(difat_count_) + " DIFAT sectors in a file of " + num(sectors_) + " sectors");
        // Takes no more than `fat_count_` numbers, so whatever stands in the unused slots is
        // ignored. If the header's slots run out first, read_fat gets the rest from the DIFAT
        // chain.
        for (int k = 0; k < cfb::header_difat_count && fat_sectors_.size() < fat_count_; ++k)
            fat_sectors_.push_back(u32_at(h + 0x4C + 4 * k));
    }

    // Gives a sector to a chain, or refuses it when it is out of range, already in this chain, or
    // in another one. Callers claim a sector before reading it. Since no sector can be claimed
    // twice, a walk that claims each step ends after at most `sectors_` steps, whatever links the
    // file holds.
    void claim(std::uint32_t sector, std::uint32_t chain, const char* what)
    {
        if (sector >= sectors_)
            defect(std::string(what) + " names sector " + num(sector) + " past the end of the file");
        if (owner_[sector] == chain)
            defect(std::string(what) + " loops at sector " + num(sector));
        if (owner_[sector] != 0)
            defect("sector " + num(sector) + " belongs to two chains");
        owner_[sector] = chain;
    }

    void read_fat()
    {
        owner_.assign(sectors_, 0);
        // FAT and DIFAT sectors share one id, so a sector listed twice, or used as both kinds, is
        // refused as a loop.
        const std::uint32_t fat_chain = next_chain_++;
        // The DIFAT chain lists the FAT sectors beyond the header's 109.
        const std::uint32_t per_difat = sector_size_ / 4 - 1;
        std::vector<char> buf(sector_size_);
        std::uint32_t difat = difat_start_;
        std::uint32_t walked = 0;
        while (fat_sectors_.size() < fat_count_) {
            // The list is too short if the chain ends, by either mark, or if the header's number
            // of DIFAT sectors has been walked while FAT sectors are still missing.
            if (difat == cfb::end_of_chain || difat == cfb::free_sector || walked == difat_count_)
                defect("the DIFAT lists " + num(fat_sectors_.size()) + " of " + num(fat_count_) + " FAT sectors");
            claim(difat, fat_chain, "DIFAT chain");
            read_sector(difat, buf.data(), "a DIFAT sector");
            for (std::uint32_t k = 0; k < per_difat && fat_sectors_.size() < fat_count_; ++k)
                fat_sectors_.push_back(u32_at(buf.data() + 4 * k));
            // The last word of a DIFAT sector links to the next one. With 512-byte sectors, 127
            // FAT sector numbers fill bytes 0 to 507 and the link is at 508.
            difat = u32_at(buf.data() + 4 * per_difat);
            ++walked;
        }
        const std::uint32_t per_sector = sector_size_ / 4;
        // The FAT sectors are joined in list order into one flat table, so that `fat_[s]` is the
        // entry of sector s. With 128 entries per sector, entry 5 of FAT sector 2 belongs to
        // sector 261.
        fat_.resize(std::size_t(fat_count_) * per_sector);
        for (std::uint32_t k = 0; k < fat_count_; ++k) {
            const std::uint32_t s = fat_sectors_[k];
            claim(s, fat_chain, "the FAT sector list");
            read_sector(s, buf.data(), "a FAT sector");
            for (std::uint32_t j = 0; j < per_sector; ++j)
                fat_[std::size_t(k) * per_sector + j] = u32_at(buf.data() + 4 * j);
        }
    }

    // Follows a chain from `start` through the FAT; `limit` bounds its length.
    std::vector<std::uint32_t> chain(std::uint32_t start, std::uint64_t limit, const char* what)
    {
        // A new id for each walk lets `claim` tell a loop from a crossing with another chain. If
        // fat_[3] = 4, fat_[4] = 7 and fat_[7] is the end mark, a start of 3 gives {3, 4, 7}. A
        // start that is itself the end mark gives an empty list.
        const std::uint32_t id = next_chain_++;
        std::vector<std::uint32_t> sectors;
        std::uint32_t s = start;
        while (s != cfb::end_of_chain) {
            // The other marks, such as the one for a free sector, lie above this bound. Meeting
            // one means the chain runs into a sector that is not data.
            if (s > cfb::max_regular_sector)
                defect(std::string(what) + " ends without an end mark");
            claim(s, id, what);
            if (sectors.size() >= limit)
                defect(std::string(what) + " is longer than its size");
            sectors.push_back(s);
            // The range check in `claim` is against the file, but the FAT may have fewer entries
            // than the file has sectors.
            if (s >= fat_.size())
                defect("sector " + num(s) + " has no FAT entry");
            s = fat_[s];
        }
        return sectors;
    }

    void read_directory()
    {
        if (dir_start_ == cfb::end_of_chain)
            defect("the file has no directory");
        // No directory size is read from the header, so the limit is simply the number of sectors.
        // The chain has at least one sector here because the start is not the end mark, and so
        // `entries_[0]` exists below.
        const std::vector<std::uint32_t> dir = chain(dir_start_, sectors_, "FAT chain of the directory");
        const std::uint32_t per_sector = sector_size_ / cfb::entry_size;
        std::vector<char> buf(sector_size_);
        entries_.resize(dir.size() * per_sector);
        for (std::size_t k = 0; k < dir.size(); ++k) {
            read_sector(dir[k], buf.data(), "a directory sector");
            for (std::uint32_t j = 0; j < per_sector; ++j)
                decode_entry(buf.data() + j * cfb::entry_size, entries_[k * per_sector + j]);
        }
        if (entries_[0].type != cfb::root_entry)
            defect("the first directory entry is not the root");
        entry_seen_.assign(entries_.size(), 0);
        // Marked from the start, so a link leading back to the root is reported as a cycle.
        entry_seen_[0] = 1;
    }

    void decode_entry(const char* p, Entry& e)
    {
        e.type = static_cast<std::uint8_t>(p[0x42]);
        // The rest of an unused entry keeps its defaults, whatever the file has there.
        if (e.type == cfb::unused)
            return;
        const std::uint16_t name_bytes = u16_at(p + 0x40);
        e.left = u32_at(p + 0x44);
        e.right = u32_at(p + 0x48);
        e.child = u32_at(p + 0x4C);
        e.start = u32_at(p + 0x74);
        // In version 3 just the low half of the size field counts; the upper four bytes are
        // ignored.
        e.size = version_ == 3 ? u32_at(p + 0x78) : u64_at(p + 0x78);
        // The length counts the terminating NUL; 64 bytes hold 31 units and it.
        e.bad_name_length = name_bytes > 64 || name_bytes % 2 != 0;
        // Stops one unit before the stated end, to leave out the NUL. A length of 10 reads offsets
        // 0, 2, 4 and 6, four units; a length of 0 or 2 gives an empty name, which `reach`
        // refuses.
        if (!e.bad_name_length)
            for (unsigned k = 0; k + 2 < name_bytes; k += 2) {
                const char16_t u = u16_at(p + k);
                if (u == 0)
                    break;
                e.name.push_back(u);
            }
        e.size = e.type == cfb::storage_entry ? 0 : e.size;
    }

    // Checks an entry at the moment the tree walk arrives at it. Each entry may be reached once,
    // so the walk ends on any set of links and no entry gets two parents. build_children indexes
    // `entries_` directly afterwards, but with ids that passed here.
    const Entry& reach(std::uint32_t id)
    {
        if (id >= entries_.size())
            defect("directory link to entry " + num(id) + " past the directory");
        if (entry_seen_[id])
            defect("directory cycle at entry " + num(id));
        entry_seen_[id] = 1;
        const Entry& e = entries_[id];
        if (e.type != cfb::storage_entry && e.type != cfb::stream_entry)
            defect("directory entry " + num(id) + " has type " + num(e.type));
        if (e.bad_name_length)
            defect("directory entry " + num(id) + " has a bad name length");
        if (e.name.empty())
            defect("directory entry " + num(id) + " has no name");
        if (e.type == cfb::stream_entry && e.child != cfb::no_stream)
            defect("stream entry " + num(id) + " has children");
        return e;
    }

    // Runs after the directory because the root entry holds the start and size of the mini stream,
    // the container of all small streams.
    void read_mini()
    {
        const Entry& root = entries_[0];
        mini_stream_size_ = root.size;
        if (mini_stream_size_ > 0) {
            const std::uint64_t needed = (mini_stream_size_ + sector_size_ - 1) >> shift_;
            // With `needed` as the limit, a chain longer than the mini stream is refused.
            // fill_stream is more lenient and cuts off surplus sectors.
            source->mini_stream_chain = chain(root.start, needed, "FAT chain of the mini stream");
            check_length(source->mini_stream_chain, needed, mini_stream_size_, "the mini stream");
        }
        if (minifat_count_ > 0 && minifat_start_ != cfb::end_of_chain) {
            const std::vector<std::uint32_t> sectors = chain(minifat_start_, sectors_, "FAT chain of the mini FAT");
            std::vector<char> buf(sector_size_);
            const std::uint32_t per_sector = sector_size_ / 4;
            minifat_.resize(sectors.size() * per_sector);
            for (std::size_t k = 0; k < sectors.size(); ++k) {
                read_sector(sectors[k], buf.data(), "a mini FAT sector");
                for (std::uint32_t j = 0; j < per_sector; ++j)
                    minifat_[k * per_sector + j] = u32_at(buf.data() + 4 * j);
            }
        }
        mini_owner_.assign(static_cast<std::size_t>((mini_stream_size_ + cfb::mini_size - 1) >> cfb::mini_shift), 0);
    }

    // A chain must reach every byte of its stream, and the bytes must be in the file.
    void check_length(const std::vector<std::uint32_t>& sectors, std::uint64_t needed, std::uint64_t size,
                      const char* what)
    {
        if (sectors.size() < needed)
            defect(std::string(what) + " has " + num(size) + " bytes but its chain only " + num(sectors.size()) +
                   " sectors");
        if (needed > 0) {
            // The bytes used in the last sector. A stream of 5000 bytes in 512-byte sectors needs
            // 10, and its tail is 5000 - 9 * 512 = 392, so the file may end 392 bytes into that
            // sector.
            const std::uint64_t tail = size - ((needed - 1) << shift_);
            const std::uint64_t end = source->offset(sectors[static_cast<std::size_t>(needed - 1)]) + tail;
            if (end > file_size_)
                defect(std::string(what) + " ends past the end of the file");
        }
    }

    // Like `chain`, but through the mini FAT and in 64-byte units. It stops once it has enough
    // units for the size, so what the last unit links to is not looked at.
    std::vector<std::uint32_t> mini_chain(std::uint32_t start, std::uint64_t size, std::uint32_t id)
    {
        const std::uint64_t needed = (size + cfb::mini_size - 1) >> cfb::mini_shift;
        std::vector<std::uint32_t> units;
        std::uint32_t s = start;
        while (s != cfb::end_of_chain && units.size() < needed) {
            // The two tables are sized separately, one from the mini stream's length and one from
            // the mini FAT's sectors, so the index must fit both.
            if (s >= mini_owner_.size() || s >= minifat_.size())
                defect("mini FAT chain of entry " + num(id) + " names mini sector " + num(s) +
                       " past the mini stream");
            if (mini_owner_[s] == id + 1)
                defect("mini FAT chain loops at mini sector " + num(s));
            if (mini_owner_[s] != 0)
                defect("mini sector " + num(s) + " belongs to two streams");
            mini_owner_[s] = id + 1;
            units.push_back(s);
            s = minifat_[s];
        }
        if (units.size() < needed)
            defect("stream entry " + num(id) + " has " + num(size) + " bytes but its chain only " +
                   num(units.size()) + " mini sectors");
        return units;
    }

    // Records where the stream's bytes lie without reading them; the stream shares `source` and
    // can fetch them later. An empty stream gets no source and no chain, and its start sector is
    // not looked at.
    void fill_stream(CfbNode& node, const Entry& e, std::uint32_t id)
    {
        CfbStream& s = node.stream;
        s.size_ = e.size;
        if (e.size == 0)
            return;
        s.source_ = source;
        // The size alone decides where a stream lives: 4095 bytes are in the mini stream, 4096 in
        // sectors of their own.
        if (e.size < cfb_mini_cutoff) {
            s.mini_ = true;
            s.chain_ = std::make_shared<const std::vector<std::uint32_t>>(mini_chain(e.start, e.size, id));
            return;
        }
        const std::uint64_t needed = (e.size + sector_size_ - 1) >> shift_;
        const std::string what = "FAT chain of entry " + num(id);
        std::vector<std::uint32_t> sectors = chain(e.start, sectors_, what.c_str());
        check_length(sectors, needed, e.size, ("stream entry " + num(id)).c_str());
        // Surplus sectors are dropped from the list but stay claimed, so no other stream can use
        // them.
        sectors.resize(static_cast<std::size_t>(needed));
        s.chain_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(sectors));
    }

    // Adds the elements of the red-black tree rooted at `top` to `parent`.
    void build_children(CfbNode& parent, std::uint32_t top, int depth)
    {
        if (depth > max_nesting)
            defect("storages nested more than " + num(max_nesting) + " deep");
        // Siblings are walked with an explicit stack, so a lopsided tree from the file, even one
        // long line of links, costs heap memory and not call depth. Recursion is left for nested
        // storages, which `max_nesting` bounds.
        std::vector<std::uint32_t> pending;
        if (top != cfb::no_stream)
            pending.push_back(top);
        std::vector<std::uint32_t> members;
        while (!pending.empty()) {
            const std::uint32_t id = pending.back();
            pending.pop_back();
            const Entry& e = reach(id);
            members.push_back(id);
            if (e.left != cfb::no_stream)
                pending.push_back(e.left);
            if (e.right != cfb::no_stream)
                pending.push_back(e.right);
        }
        for (const std::uint32_t id : members) {
            const Entry& e = entries_[id];
            if (parent.find(e.name))
                defect("two elements named like entry " + num(id) + " in one storage");
            // Names from the file are taken as they stand, also those that a
            // new element could not have.
            auto made = std::make_unique<CfbNode>();
            made->name = e.name;
            made->storage = e.type == cfb::storage_entry;
            // Stays valid after the move and after later inserts: the vector shifts its
            // unique_ptrs, not the nodes they own.
            CfbNode* node = made.get();
            // Elements are put in name order here, so the result does not depend on the order or
            // colours of the tree in the file. CfbWriter counts on children being sorted.
            const auto at = std::lower_bound(parent.children.begin(), parent.children.end(), e.name,
                                             [](const std::unique_ptr<CfbNode>& c, const std::u16string& n) {
                                                 return cfb_compare_names(c->name, n) < 0;
                                             });
            parent.children.insert(at, std::move(made));
            if (node->storage)
                build_children(*node, e.child, depth + 1);
            else
                fill_stream(*node, e, id);
        }
    }
};

// Returns null on failure, with the reason in `defect_found`; on success that string is left as it
// was. Stream contents are not loaded, so the returned tree still reads from the opened file.
std::unique_ptr<CompoundFile> CompoundFile::read(const std::string& path, std::string& defect_found)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        defect_found = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        defect_found = "not a regular file";
        return nullptr;
    }
    CfbReader reader(fd, static_cast<std::uint64_t>(st.st_size));
    try {
        return reader.read();
    } catch (const Defect& d) {
        defect_found = d.what;
    } catch (const std::bad_alloc&) {
        defect_found = "not enough memory to read the file";
    }
    return nullptr;
}

}  // namespace platform
