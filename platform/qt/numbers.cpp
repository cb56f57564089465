/*
 * Converts numbers to text and back without regard to the locale, so the decimal separator is
 * always a point. Both parsers trim blanks first and accept a text only if all the rest of it is
 * consumed. They differ on blank input: a real reads as 0.0, an integer is refused.
 */
#include "platform/qt/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// [sign] digits [. digits] [e [sign] digits], with at least one mantissa digit.
bool is_plain_decimal(std::string_view t)
{
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not. An 'e'
    // must be followed by digits, so "1e" fails.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < t.size() && is_digit(t[i]))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        size_t exponent_digits = 0;
        while (i < t.size() && is_digit(t[i]))
            ++i, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
    }
    return i == t.size();
}

}  // namespace

std::string format_real(double value, int precision)
{
    char text[64];
    // General notation drops trailing zeros, so 0.5 at precision 15 gives "0.5". No terminator is
    // written; result.ptr marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value,
                                      std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

std::optional<double> parse_real(std::string_view text)
{
    const std::string_view t = trimmed(text);
    if (t.empty())
        return 0.0;
    // Checked beforehand because from_chars would also take "inf" and "nan".
    if (!is_plain_decimal(t))
        return std::nullopt;
    // from_chars takes no leading plus sign.
    const std::string_view digits = t.front() == '+' ? t.substr(1) : t;
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A well-formed text can still exceed the range of a double, as "1e999" does.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parse_integer(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+')
        return std::nullopt;
    int value = 0;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
    // For "12.5" the conversion stops at the point, short of the end, so the text is refused
    // rather than cut to 12.
    if (result.ec != std::errc() || result.ptr != t.data() + t.size())
        return std::nullopt;
    return value;
}

}  // namespace platform
