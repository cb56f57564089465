/*
 * Reads and writes raw binary files through memory. The reader holds the whole file and moves a
 * position through it, with take() as the bounds check behind the typed reads and fail() as the
 * one place where errors are recorded. The writer gathers bytes and touches the disk only in
 * close(), which the destructor calls if nobody has.
 */
#include "platform/binio.hpp"

#include "platform/fatal.hpp"
#include "platform/whole_file.hpp"

#include <bit>
#include <cstring>
#include <fstream>

// The writer copies values in native byte order too, so a big-endian build would get both
// directions wrong.
static_assert(std::endian::native == std::endian::little,
              "the exchange files are little-endian and read by memcpy");

namespace platform {

// Under OnError::flag a failed open still yields a usable object: ok() is false and each typed
// read gives zero.
BinaryReader::BinaryReader(std::string path, OnError on_error)
    : path_(std::move(path)), on_error_(on_error)
{
    switch (read_whole_file(path_, data_)) {
    case WholeFile::read:
        break;
    case WholeFile::cannot_open:
        fail("cannot open the file");
        break;
    case WholeFile::cannot_read:
        fail("cannot read the file");
        break;
    }
}

BinaryReader::BinaryReader(std::string name, OnError on_error, std::string bytes)
    : path_(std::move(name)), on_error_(on_error), data_(std::move(bytes))
{
}

BinaryReader BinaryReader::over_bytes(std::string name, std::string bytes, OnError on_error)
{
    return BinaryReader(std::move(name), on_error, std::move(bytes));
}

// Keeps the first error only, since later ones are usually its consequences.
void BinaryReader::fail(std::string_view what)
{
    if (!error_.empty())
        return;
    error_ = path_ + ": " + std::string(what);
    if (on_error_ == OnError::stop)
        fatal_stop(error_);
}

// A read is all or nothing: on failure the output is zeroed and the position stays put. In a
// 6-byte file a second i32 fails at position 4, and a following i16 also gives 0 although 2 bytes
// remain, because the error persists.
bool BinaryReader::take(void* out, std::size_t count, std::string_view what)
{
    if (!ok() || count > remaining()) {
        if (ok())
            fail("file ends after " + std::to_string(data_.size()) + " bytes, reading " +
                 std::string(what));
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, data_.data() + pos_, count);
    pos_ += count;
    return true;
}

std::int8_t BinaryReader::i8(std::string_view what)
{
    std::int8_t v;
    take(&v, sizeof v, what);
    return v;
}

std::int16_t BinaryReader::i16(std::string_view what)
{
    std::int16_t v;
    take(&v, sizeof v, what);
    return v;
}

std::int32_t BinaryReader::i32(std::string_view what)
{
    std::int32_t v;
    take(&v, sizeof v, what);
    return v;
}

float BinaryReader::r4(std::string_view what)
{
    float v;
    take(&v, sizeof v, what);
    return v;
}

double BinaryReader::r8(std::string_view what)
{
    double v;
    take(&v, sizeof v, what);
    return v;
}

void BinaryReader::bytes(std::span<std::byte> out, std::string_view what)
{
    take(out.data(), out.size(), what);
}

void BinaryReader::skip(std::size_t count, std::string_view what)
{
    if (!ok())
        return;
    if (count > remaining()) {
        fail("file ends after " + std::to_string(data_.size()) + " bytes, reading " +
             std::string(what));
        return;
    }
    pos_ += count;
}

BinaryWriter::BinaryWriter(std::string path, OnError on_error)
    : path_(std::move(path)), on_error_(on_error)
{
}

// A write failure here is lost under OnError::flag, as error_ dies with the object; call close()
// first to see it.
BinaryWriter::~BinaryWriter()
{
    if (!closed_)
        close();
}

void BinaryWriter::put(const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::byte*>(p);
    data_.insert(data_.end(), b, b + n);
}

bool BinaryWriter::close()
{
    if (closed_)
        return error_.empty();
    // Set before writing, so a failed write is not tried again by the destructor. Later calls
    // repeat the first outcome, and bytes added after this point never reach the file.
    closed_ = true;
    if (path_.empty())
        return true;
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(data_.data()),
                  static_cast<std::streamsize>(data_.size()));
    // Closing flushes the stream's buffer, so a full disk may show up only here; the state is
    // tested afterwards for that reason.
    if (out)
        out.close();
    if (!out) {
        error_ = path_ + ": cannot write the file";
        if (on_error_ == OnError::stop)
            fatal_stop(error_);
        return false;
    }
    return true;
}

}  // namespace platform
