// Text fields of fixed length.
//
// Names and paths in the task records are blank-padded fields of a fixed
// number of characters (60 for task, directory and file names, 25 for a
// material name), stored and restored as they stand.  FixedText keeps such a
// field: assignment pads with blanks or cuts to the length, and the trimmed
// text (trailing blanks removed) is what names are compared and joined by.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

template <std::size_t N>
class FixedText {
public:
    static constexpr std::size_t length = N;

    FixedText() { chars_.fill(' '); }
    explicit FixedText(std::string_view text) { assign(text); }

    // The text padded with blanks or cut to N characters.
    void assign(std::string_view text)
    {
        chars_.fill(' ');
        std::copy_n(text.begin(), std::min(text.size(), N), chars_.begin());
    }
    FixedText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }

    // All N characters.
    std::string_view view() const { return {chars_.data(), N}; }
    // Without its trailing blanks.
    std::string_view trimmed() const
    {
        const std::string_view v = view();
        const std::size_t end = v.find_last_not_of(' ');
        return end == std::string_view::npos ? std::string_view{} : v.substr(0, end + 1);
    }
    std::string str() const { return std::string(trimmed()); }

    char* data() { return chars_.data(); }
    const char* data() const { return chars_.data(); }

    bool operator==(const FixedText&) const = default;

private:
    std::array<char, N> chars_;
};

}  // namespace platform
