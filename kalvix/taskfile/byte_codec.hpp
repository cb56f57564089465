// Raw little-endian bytes of the task files and the result storage streams.
//
// ByteSink appends values to a growing byte buffer (the binary task file) or
// fills a buffer sized in advance (a result storage stream, whose length the
// layout fixes before it is filled).  ByteSource reads them back from bytes
// held in memory and never past their end: every read is bounded by the bytes
// present, and a count read from the bytes is checked against the bytes left
// before anything is sized from it.  A read past the end, a count that the
// remaining bytes cannot hold and the sized array that would follow from it
// are fatal stops naming the source ("task.tk3", or "task.res, stream
// extrusion\inp_dat.ex3") and what was being read.
#pragma once

#include "platform/fixed_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvix::taskfile {

class ByteSink {
public:
    ByteSink() = default;
    // A sink of exactly `size` bytes, zero-filled: the caller fills it front
    // to back; what it leaves unwritten stays zero.
    explicit ByteSink(std::size_t size) : bytes_(size, std::byte{0}), fixed_(true) {}

    void i8(std::int8_t v) { put(&v, sizeof v); }
    void i16(std::int16_t v) { put(&v, sizeof v); }
    void i32(std::int32_t v) { put(&v, sizeof v); }
    void f32(float v) { put(&v, sizeof v); }
    void f64(double v) { put(&v, sizeof v); }
    void raw(const void* p, std::size_t n) { put(p, n); }
    template <std::size_t N>
    void text(const platform::FixedText<N>& t) { put(t.data(), N); }
    // Moves the cursor over `n` bytes that stay as they are (zero).
    void skip(std::size_t n);

    std::size_t position() const { return pos_; }
    // The bytes: all of a sized sink, those written of a growing one.
    std::span<const std::byte> bytes() const { return {bytes_.data(), fixed_ ? bytes_.size() : pos_}; }
    // The same, moved out of the sink.
    std::vector<std::byte> release();

private:
    void put(const void* p, std::size_t n)
    {
        if (n > bytes_.size() - pos_)
            make_room(n);
        std::memcpy(bytes_.data() + pos_, p, n);
        pos_ += n;
    }
    // A growing sink doubles its buffer; a sized one cannot grow: a write past
    // its end is a fault of the layout code, not of any input.
    void make_room(std::size_t n);

    std::vector<std::byte> bytes_;  // a growing sink: the written bytes, then spare room
    std::size_t pos_ = 0;
    bool fixed_ = false;
};

class ByteSource {
public:
    // `name` names the bytes in messages.
    ByteSource(const std::byte* data, std::size_t size, std::string name)
        : data_(data), size_(size), name_(std::move(name))
    {
    }

    std::int8_t i8(std::string_view what) { return take<std::int8_t>(what); }
    std::int16_t i16(std::string_view what) { return take<std::int16_t>(what); }
    std::int32_t i32(std::string_view what) { return take<std::int32_t>(what); }
    float f32(std::string_view what) { return take<float>(what); }
    double f64(std::string_view what) { return take<double>(what); }
    template <std::size_t N>
    void text(platform::FixedText<N>& t, std::string_view what)
    {
        need(N, what);
        t.assign(std::string_view(reinterpret_cast<const char*>(data_ + pos_), N));
        pos_ += N;
    }
    void skip(std::size_t n, std::string_view what)
    {
        need(n, what);
        pos_ += n;
    }

    // A count of the result storage: read, refused when negative, and
    // checked like room() below.
    std::int32_t count(std::size_t bytes_each, std::string_view what);

    // A count just read: `count` items of at least `bytes_each` bytes each
    // must fit in the bytes left.  Returns the count, 0 for a count below 1.
    std::int32_t room(std::int32_t count, std::size_t bytes_each, std::string_view what) const;

    // Ends the run: the bytes hold something the reader cannot take.
    [[noreturn]] void fail(std::string_view what) const;

    std::size_t size() const { return size_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    const std::string& name() const { return name_; }

private:
    template <class T>
    T take(std::string_view what)
    {
        need(sizeof(T), what);
        T v;
        std::memcpy(&v, data_ + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    void need(std::size_t n, std::string_view what) const
    {
        if (n > size_ - pos_)
            short_read(what);
    }
    [[noreturn]] void short_read(std::string_view what) const;

    const std::byte* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::string name_;
};

// A count as an extent: 0 for a count below 1 (the layouts write and read no
// items for such a count).
inline std::ptrdiff_t extent(std::int32_t count) { return count > 0 ? count : 0; }

}  // namespace kalvix::taskfile
