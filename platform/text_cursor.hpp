// Reading whitespace-separated numbers from a text file held in memory, by
// item or by line, with the line number at hand for messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TextCursor {
public:
    explicit TextCursor(std::string text) : text_(std::move(text)) {}

    // The next item, across line ends; nullopt at the end of the text.
    std::optional<std::string_view> next_item();
    // The items left on the current line or, when none are left, on the next
    // line that has any; empty at the end of the text.
    std::vector<std::string_view> next_line();
    // Line of the item read last (1-based).
    int line() const { return line_; }

private:
    void skip_blanks_in_line();

    std::string text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

std::optional<int> parse_int(std::string_view item);
std::optional<std::uint32_t> parse_uint32(std::string_view item);
std::optional<float> parse_float(std::string_view item);

}  // namespace platform
