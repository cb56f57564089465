/*
 * Out-of-line parts of the byte sink and the byte source: how the sink grows and hands over its
 * bytes, and how the source turns a bad count or a short read into a fatal stop. Both keep a
 * cursor that stays within the buffer, so the room left is a plain unsigned subtraction that
 * cannot wrap.
 */
#include "kalvix/taskfile/byte_codec.hpp"

#include "platform/fatal.hpp"

#include <algorithm>

namespace kalvix::taskfile {

void ByteSink::skip(std::size_t n)
{
    if (n > bytes_.size() - pos_)
        make_room(n);
    std::memset(bytes_.data() + pos_, 0, n);
    pos_ += n;
}

void ByteSink::make_room(std::size_t n)
{
    if (fixed_)
        platform::fatal_stop("internal error: a stream layout writes " + std::to_string(n) + " bytes at " +
                             std::to_string(pos_) + " into a buffer of " + std::to_string(bytes_.size()));
    // The second term covers an empty buffer and a large write: a first 4-byte write gives 4096
    // bytes, the next growth 8192.
    bytes_.resize(std::max(2 * bytes_.size(), pos_ + std::max<std::size_t>(n, 4096)));
}

std::vector<std::byte> ByteSink::release()
{
    if (!fixed_)
        bytes_.resize(pos_);
    pos_ = 0;
    return std::move(bytes_);
}

std::int32_t ByteSource::room(std::int32_t count, std::size_t bytes_each, std::string_view what) const
{
    if (count < 1)
        return 0;
    // Dividing keeps the test free of overflow: with 10 bytes left and 4 each, 10 / 4 = 2, so a
    // count of 3 stops. A size of 0 skips the test.
    if (bytes_each > 0 && static_cast<std::size_t>(count) > remaining() / bytes_each)
        fail(std::string(what) + " count " + std::to_string(count) + " needs at least " +
             std::to_string(static_cast<unsigned long long>(count) * bytes_each) + " bytes, " +
             std::to_string(remaining()) + " are left");
    return count;
}

std::int32_t ByteSource::count(std::size_t bytes_each, std::string_view what)
{
    const std::int32_t n = i32(std::string(what) + " count");
    if (n < 0)
        fail(std::string(what) + " count " + std::to_string(n) + " is negative");
    return room(n, bytes_each, what);
}

void ByteSource::fail(std::string_view what) const
{
    platform::fatal_file(name_, what);
}

void ByteSource::short_read(std::string_view what) const
{
    fail("ends after " + std::to_string(size_) + " bytes, reading " + std::string(what));
}

}  // namespace kalvix::taskfile
