/*
 * Cuts the text into views on the cursor's own string and turns such views into numbers. Both
 * readers share pos_ and line_, so calls can be mixed: next_line takes up what next_item left of a
 * line. The views dangle once the cursor is destroyed.
 */
#include "platform/text_cursor.hpp"

#include <charconv>

namespace platform {

namespace {
// Counting '\r' as blank lets CRLF lines split cleanly; '\n' is left out because the readers count
// lines by it.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// from_chars takes no leading '+', which the C library's readers accept.
std::string_view without_plus(std::string_view item)
{
    if (item.size() > 1 && item.front() == '+')
        item.remove_prefix(1);
    return item;
}
}  // namespace

void TextCursor::skip_blanks_in_line()
{
    while (pos_ < text_.size() && is_blank(text_[pos_]))
        ++pos_;
}

std::optional<std::string_view> TextCursor::next_item()
{
    for (;;) {
        skip_blanks_in_line();
        if (pos_ >= text_.size())
            return std::nullopt;
        if (text_[pos_] != '\n')
            break;
        ++pos_;
        ++line_;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '\n')
        ++pos_;
    return std::string_view(text_).substr(start, pos_ - start);
}

std::vector<std::string_view> TextCursor::next_line()
{
    std::vector<std::string_view> items;
    for (;;) {
        skip_blanks_in_line();
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '\n')
                ++pos_;
            items.push_back(std::string_view(text_).substr(start, pos_ - start));
            skip_blanks_in_line();
        }
        // Returning in front of the line feed keeps line() on the line just read; the next call
        // steps over it.
        if (!items.empty() || pos_ >= text_.size())
            return items;
        ++pos_;
        ++line_;
    }
}

std::optional<int> parse_int(std::string_view item)
{
    item = without_plus(item);
    int v = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // Both tests are needed: "3000000000" sets ec, while "12x" yields 12 with end left at the 'x'.
    if (ec != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> parse_uint32(std::string_view item)
{
    item = without_plus(item);
    std::uint32_t v = 0;
    // For an unsigned type from_chars takes no minus sign, so "-1" gives nullopt instead of
    // wrapping round.
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (ec != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return v;
}

std::optional<float> parse_float(std::string_view item)
{
    item = without_plus(item);
    float v = 0;
    // "1e50" is beyond float's range and gives nullopt, but "inf" and "nan" are accepted.
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (ec != std::errc() || end != item.data() + item.size())
        return std::nullopt;
    return v;
}

}  // namespace platform
