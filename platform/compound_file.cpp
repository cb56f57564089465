// The in-memory tree of a compound file: names, elements and stream bytes.
#include "platform/compound_file.hpp"

#include "platform/compound_file_internal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

CfbCommitHook installed_hook = nullptr;

// Upper case of a unit whose lower-case partner is one below it in the pairs
// of Latin Extended-A and the Cyrillic supplement: `odd_lower` tells which
// member of each pair is the lower-case one.
char16_t pair_upper(char16_t u, bool odd_lower)
{
    // With odd_lower true, 0x101 becomes 0x100 and 0x100 stays; with it false, 0x13A becomes 0x139
    // and 0x139 stays.
    const bool odd = (u & 1) != 0;
    return odd == odd_lower ? static_cast<char16_t>(u - 1) : u;
}

}  // namespace

namespace cfb {

CfbCommitHook commit_hook()
{
    return installed_hook;
}

}  // namespace cfb

void set_cfb_commit_hook(CfbCommitHook hook)
{
    installed_hook = hook;
}

char16_t cfb_upper(char16_t u)
{
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
    if (u < 0x100) {
        // The capitals of 0xB5 and 0xFF lie outside this block, so both are handled before the
        // general step of 32. 0xF7 is the division sign and has no case.
        if (u == 0xB5)
            return 0x39C;
        if (u == 0xFF)
            return 0x178;
        if (u >= 0xE0 && u != 0xF7)
            return static_cast<char16_t>(u - 32);
        return u;
    }
    if (u < 0x180) {
        // Must come before the pair rule, which would turn 0x131 into 0x130.
        if (u == 0x131)
            return u'I';
        if (u == 0x17F)
            return u'S';
        if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177))
            return pair_upper(u, true);
        // The parity flips here: in these two ranges the capital is the odd member of each pair.
        if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E))
            return pair_upper(u, false);
        return u;
    }
    if (u >= 0x3AC && u <= 0x3CE) {  // Greek
        if (u == 0x3AC)
            return 0x386;
        if (u >= 0x3AD && u <= 0x3AF)
            return static_cast<char16_t>(u - 37);
        // The final sigma shares its capital with the ordinary one, since 0x3C3 - 32 is also
        // 0x3A3.
        if (u == 0x3C2)
            return 0x3A3;
        if (u >= 0x3B1 && u <= 0x3CB)
            return static_cast<char16_t>(u - 32);
        if (u == 0x3CC)
            return 0x38C;
        if (u >= 0x3CD)
            return static_cast<char16_t>(u - 63);
        return u;
    }
    if (u >= 0x430 && u <= 0x52F) {  // Cyrillic
        if (u <= 0x44F)
            return static_cast<char16_t>(u - 32);
        if (u <= 0x45F)
            return static_cast<char16_t>(u - 80);
        if ((u >= 0x460 && u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || (u >= 0x4D0 && u <= 0x52F))
            return pair_upper(u, true);
        if (u >= 0x4C1 && u <= 0x4CE)
            return pair_upper(u, false);
        // This letter's capital stands apart at 0x4C0, before the pairs handled above, so no
        // parity rule reaches it.
        if (u == 0x4CF)
            return 0x4C0;
        return u;
    }
    if (u >= 0xFF41 && u <= 0xFF5A)  // full-width Latin
        return static_cast<char16_t>(u - 32);
    return u;
}

int cfb_compare_names(std::u16string_view a, std::u16string_view b)
{
    // Length decides before any letter, so "Z" comes before "AA". The binary searches over
    // children depend on exactly this order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const char16_t x = cfb_upper(a[k]);
        const char16_t y = cfb_upper(b[k]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool cfb_valid_name(std::u16string_view name)
{
    if (name.empty() || name.size() > cfb_max_name)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t u) { return u == 0 || u == u'/' || u == u'\\' || u == u':' || u == u'!'; });
}

// --- Elements ---------------------------------------------------------------

namespace {

// First child whose name is not ordered before `name`.
template <class Children>
auto lower_bound_name(Children& children, std::u16string_view name)
{
    // Valid only while children is sorted by cfb_compare_names; every insertion below keeps it so.
    return std::lower_bound(children.begin(), children.end(), name,
                            [](const std::unique_ptr<CfbNode>& c, std::u16string_view n) {
                                return cfb_compare_names(c->name, n) < 0;
                            });
}

}  // namespace

CfbNode* CfbNode::find(std::u16string_view child) const
{
    const auto it = lower_bound_name(children, child);
    // The lower bound may be the next larger name, so equality has to be tested separately.
    return it != children.end() && cfb_same_name((*it)->name, child) ? it->get() : nullptr;
}

CfbNode* CfbNode::create(std::u16string_view child, bool as_storage)
{
    if (!storage || !cfb_valid_name(child))
        return nullptr;
    auto node = std::make_unique<CfbNode>();
    node->name = child;
    node->storage = as_storage;
    CfbNode* made = node.get();
    const auto it = lower_bound_name(children, child);
    // Replacing destroys the old element and its whole subtree, so pointers into it die here.
    // Pointers to the other elements survive, because the vector moves only the owning pointers.
    if (it != children.end() && cfb_same_name((*it)->name, child))
        *it = std::move(node);
    else
        children.insert(it, std::move(node));
    return made;
}

bool CfbNode::remove(std::u16string_view child)
{
    const auto it = lower_bound_name(children, child);
    if (it == children.end() || !cfb_same_name((*it)->name, child))
        return false;
    children.erase(it);
    return true;
}

bool CfbNode::rename(std::u16string_view from, std::u16string_view to)
{
    if (!cfb_valid_name(to))
        return false;
    const auto it = lower_bound_name(children, from);
    if (it == children.end() || !cfb_same_name((*it)->name, from))
        return false;
    const CfbNode* taken = find(to);
    // Finding the element itself is allowed, so a rename that changes only the case, such as "abc"
    // to "ABC", goes through.
    if (taken && taken != it->get())
        return false;
    // The node is taken out before its name changes, so the vector is never searched while out of
    // order. The new place is looked up after the erase, which invalidates the old iterator. The
    // node keeps its address.
    std::unique_ptr<CfbNode> node = std::move(*it);
    children.erase(it);
    node->name = to;
    children.insert(lower_bound_name(children, to), std::move(node));
    return true;
}

std::unique_ptr<CfbNode> CfbNode::clone() const
{
    auto copy = std::make_unique<CfbNode>();
    copy->name = name;
    copy->storage = storage;
    // Copies the sharing pointers, not the bytes; write_and_cut separates the copies when one of
    // them is written.
    copy->stream = stream;
    copy->children.reserve(children.size());
    for (const auto& c : children)
        copy->children.push_back(c->clone());
    return copy;
}

void CfbNode::merge_from(const CfbNode& source)
{
    // A copy first: the source may be this storage or lie inside it.
    const std::unique_ptr<CfbNode> from = source.clone();
    for (auto& element : from->children) {
        CfbNode* same = find(element->name);
        // Only two storages are merged. If either side is a stream, the incoming element replaces
        // the existing one whole, together with any children it had.
        if (same && same->storage && element->storage) {
            same->merge_from(*element);
            continue;
        }
        const auto it = lower_bound_name(children, element->name);
        if (same)
            *it = std::move(element);
        else
            children.insert(it, std::move(element));
    }
}

// --- Stream bytes -------------------------------------------------------------

CfbSource::~CfbSource()
{
    ::close(fd_);
}

bool CfbSource::read_exact(std::uint64_t offset, char* out, std::size_t count) const
{
    while (count > 0) {
        // pread leaves the descriptor's file position alone, so streams sharing this source do not
        // disturb each other. It may also return fewer bytes than asked, hence the loop; 0 means
        // the file ended too early.
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::size_t CfbStream::read(std::uint64_t position, char* out, std::size_t count) const
{
    // This also stops a new, empty stream, which has neither bytes_ nor source_ to read from.
    if (position >= size_ || count == 0)
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position));
    if (bytes_) {
        std::memcpy(out, bytes_->data() + position, n);
        return n;
    }
    // Unchanged bytes: gather runs of neighbouring sectors into one read each.
    const CfbSource& src = *source_;
    const std::vector<std::uint32_t>& chain = *chain_;
    const unsigned unit_shift = mini_ ? cfb::mini_shift : src.shift();
    const std::uint64_t unit = std::uint64_t(1) << unit_shift;
    // Maps a stream position to a file offset, for mini streams in two steps. With 512-byte
    // sectors, position 200 is byte 8 of chain[3]; if that mini sector is 20, the mini stream
    // position is 1288, which is byte 264 of the sector in mini_stream_chain[2].
    const auto file_offset = [&](std::uint64_t pos) {
        const std::uint64_t in_unit = pos & (unit - 1);
        const std::uint32_t u = chain[static_cast<std::size_t>(pos >> unit_shift)];
        if (!mini_)
            return src.offset(u) + in_unit;
        const std::uint64_t mpos = (std::uint64_t(u) << cfb::mini_shift) + in_unit;
        const std::uint64_t big = std::uint64_t(1) << src.shift();
        return src.offset(src.mini_stream_chain[static_cast<std::size_t>(mpos >> src.shift())]) + (mpos & (big - 1));
    };
    std::size_t done = 0;
    while (done < n) {
        const std::uint64_t pos = position + done;
        const std::uint64_t start = file_offset(pos);
        // Extend the run while the next unit follows on the disk; a mini sector
        // run also ends where the mini stream changes sector.
        std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(unit - (pos & (unit - 1)), n - done));
        // After the first piece, pos + run lies on a unit boundary. For 512-byte sectors 5, 6, 9
        // read from the start, the first two sit at 3072 and 3584 and form one read of 1024 bytes;
        // sector 9, at 5120, starts another.
        while (done + run < n && file_offset(pos + run) == start + run)
            run += static_cast<std::size_t>(std::min<std::uint64_t>(unit, n - done - run));
        if (!src.read_exact(start, out + done, run))
            return done;
        done += run;
    }
    return done;
}

bool CfbStream::write_and_cut(std::uint64_t position, const char* in, std::size_t count)
{
    const std::uint64_t new_size = position + count;
    // Writing in place is allowed only to the sole owner of the buffer; a shared one would change
    // the copies too.
    if (bytes_ && bytes_.use_count() == 1) {
        // The resize both cuts and fills: from 10 bytes, writing 3 at 4 leaves 7, while writing 3
        // at 20 gives 23 with zeros in 10 to 19.
        bytes_->resize(static_cast<std::size_t>(new_size));
        if (count > 0)  // an empty write may come without bytes
            std::memcpy(bytes_->data() + position, in, count);
        size_ = new_size;
        return true;
    }
    // The new content is built aside, and the members change only after the allocation and the
    // read have succeeded.
    auto fresh = std::make_shared<std::vector<char>>(static_cast<std::size_t>(new_size));
    // Old bytes from position on are overwritten or cut off, so only those before it are fetched.
    const std::size_t kept = static_cast<std::size_t>(std::min(position, size_));
    if (kept > 0 && read(0, fresh->data(), kept) != kept)
        return false;
    if (count > 0)
        std::memcpy(fresh->data() + position, in, count);
    bytes_ = std::move(fresh);
    // Lets go of the file; the descriptor closes when the last holder of the source does so.
    source_.reset();
    chain_.reset();
    mini_ = false;
    size_ = new_size;
    return true;
}

// --- The file ---------------------------------------------------------------

CompoundFile::CompoundFile() : root_(std::make_unique<CfbNode>())
{
    root_->name = u"Root Entry";
    // Without this flag create would refuse to put anything under the root.
    root_->storage = true;
}

CompoundFile::~CompoundFile() = default;

}  // namespace platform
