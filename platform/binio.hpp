// Raw little-endian binary files.
//
// The exchange files of the system are raw sequences of little-endian values
// (8/16/32-bit integers, 32/64-bit reals) with no padding, magic or record
// marks.  BinaryReader and BinaryWriter read and write them value by value.
//
// A reader loads the whole file at open (a regular file only: a folder does
// not open).  What happens on a missing or short
// file is chosen by the caller: OnError::stop ends the process with a message
// naming the file and what was being read (the numerical libraries), while
// OnError::flag records the first error, returns zeros from then on and lets the
// caller test ok() (the programs, which refuse a bad document and go on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class OnError { stop, flag };

class BinaryReader {
public:
    explicit BinaryReader(std::string path, OnError on_error = OnError::stop);

    // A reader over bytes already in memory; `name` stands for the file in
    // messages.
    static BinaryReader over_bytes(std::string name, std::string bytes, OnError on_error = OnError::stop);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::size_t size() const { return data_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ >= data_.size(); }

    // Each read names what it reads, for the message on a short file.
    std::int8_t i8(std::string_view what = "a value");
    std::int16_t i16(std::string_view what = "a value");
    std::int32_t i32(std::string_view what = "a value");
    float r4(std::string_view what = "a value");
    double r8(std::string_view what = "a value");
    void bytes(std::span<std::byte> out, std::string_view what = "a value");
    void skip(std::size_t count, std::string_view what = "a value");

    // Records a failure of the file's contents (a count out of range, say) in
    // the same way as a short read: a stop naming the file, or a flag.
    void fail(std::string_view what);

private:
    BinaryReader(std::string name, OnError on_error, std::string bytes);
    bool take(void* out, std::size_t count, std::string_view what);

    std::string path_;
    OnError on_error_;
    std::string data_;  // the whole file
    std::size_t pos_ = 0;
    std::string error_;
};

class BinaryWriter {
public:
    explicit BinaryWriter(std::string path, OnError on_error = OnError::stop);
    // A writer that only collects its bytes (contents()); close() writes no
    // file.
    BinaryWriter() = default;
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    void i8(std::int8_t v) { put(&v, sizeof v); }
    void i16(std::int16_t v) { put(&v, sizeof v); }
    void i32(std::int32_t v) { put(&v, sizeof v); }
    void r4(float v) { put(&v, sizeof v); }
    void r8(double v) { put(&v, sizeof v); }
    void bytes(std::span<const std::byte> v) { put(v.data(), v.size()); }
    std::size_t size() const { return data_.size(); }
    // The bytes collected so far.
    std::string contents() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }

    // Writes the collected bytes to the file.  Returns false (OnError::flag) or
    // stops (OnError::stop) when the file cannot be written.  Called by the
    // destructor when the caller did not.
    bool close();
    const std::string& error() const { return error_; }

private:
    void put(const void* p, std::size_t n);

    std::string path_;  // empty: collect only
    OnError on_error_ = OnError::stop;
    std::vector<std::byte> data_;
    bool closed_ = false;
    std::string error_;
};

}  // namespace platform
