// Arrays indexed from 1.
//
// The numerical algorithms count nodes, elements and equations from 1, and the
// exchange files store 1-based numbers.  Array1 and Matrix1 keep that counting
// in one place instead of scattering "- 1" over the code.  Matrix1 stores column
// by column, the layout in which element matrices travel between routines.
// View1 sees a caller's array from 1 without owning it (routines that work on
// arrays their caller passes in).
// FixedArray1 is the same counting for a short array of fixed length inside a
// record (three zone planes, seven header values), zero when value-initialised.
#pragma once

#include "platform/accessor.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

namespace platform {

template <class T>
class Array1 {
public:
    using value_type = T;

    Array1() = default;
    explicit Array1(std::ptrdiff_t n, const T& init = T{}) : v_(static_cast<std::size_t>(n), init) {}

    void assign(std::ptrdiff_t n, const T& init = T{}) { v_.assign(static_cast<std::size_t>(n), init); }
    void resize(std::ptrdiff_t n, const T& init = T{}) { v_.resize(static_cast<std::size_t>(n), init); }
    void clear() { v_.clear(); v_.shrink_to_fit(); }

    PLATFORM_ACCESSOR T& operator()(std::ptrdiff_t i)
    {
        assert(i >= 1 && i <= size());
        return v_[static_cast<std::size_t>(i - 1)];
    }
    PLATFORM_ACCESSOR const T& operator()(std::ptrdiff_t i) const
    {
        assert(i >= 1 && i <= size());
        return v_[static_cast<std::size_t>(i - 1)];
    }

    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(v_.size()); }
    bool empty() const { return v_.empty(); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }
    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }

private:
    std::vector<T> v_;
};

template <class T>
class Matrix1 {
public:
    Matrix1() = default;
    Matrix1(std::ptrdiff_t rows, std::ptrdiff_t cols, const T& init = T{}) { assign(rows, cols, init); }

    void assign(std::ptrdiff_t rows, std::ptrdiff_t cols, const T& init = T{})
    {
        rows_ = rows;
        cols_ = cols;
        v_.assign(static_cast<std::size_t>(rows * cols), init);
    }
    void clear()
    {
        rows_ = cols_ = 0;
        v_.clear();
        v_.shrink_to_fit();
    }

    PLATFORM_ACCESSOR T& operator()(std::ptrdiff_t i, std::ptrdiff_t j)
    {
        assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
        return v_[static_cast<std::size_t>((j - 1) * rows_ + (i - 1))];
    }
    PLATFORM_ACCESSOR const T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const
    {
        assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols_);
        return v_[static_cast<std::size_t>((j - 1) * rows_ + (i - 1))];
    }

    std::ptrdiff_t rows() const { return rows_; }
    std::ptrdiff_t cols() const { return cols_; }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }

private:
    std::ptrdiff_t rows_ = 0;
    std::ptrdiff_t cols_ = 0;
    std::vector<T> v_;
};

template <class T, std::size_t N>
struct FixedArray1 {
    std::array<T, N> items{};

    PLATFORM_ACCESSOR T& operator()(std::ptrdiff_t i)
    {
        assert(i >= 1 && i <= static_cast<std::ptrdiff_t>(N));
        return items[static_cast<std::size_t>(i - 1)];
    }
    PLATFORM_ACCESSOR const T& operator()(std::ptrdiff_t i) const
    {
        assert(i >= 1 && i <= static_cast<std::ptrdiff_t>(N));
        return items[static_cast<std::size_t>(i - 1)];
    }

    static constexpr std::ptrdiff_t size() { return static_cast<std::ptrdiff_t>(N); }
    void fill(const T& value) { items.fill(value); }
    T* data() { return items.data(); }
    const T* data() const { return items.data(); }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

template <class T>
class View1 {
public:
    View1() = default;
    View1(std::span<T> s) : p_(s.data()), n_(static_cast<std::ptrdiff_t>(s.size())) {}  // NOLINT: implicit

    PLATFORM_ACCESSOR T& operator()(std::ptrdiff_t i) const
    {
        assert(i >= 1 && i <= n_);
        return p_[i - 1];
    }
    std::ptrdiff_t size() const { return n_; }
    T* data() const { return p_; }

private:
    T* p_ = nullptr;
    std::ptrdiff_t n_ = 0;
};

}  // namespace platform
