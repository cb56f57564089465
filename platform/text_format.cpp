#include "platform/text_format.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Fits `text` into a field of `width` columns: right-aligned, or asterisks when
// it is too long.  `optional_zero` is the position of a leading "0" before the
// point that may be left out to make the text fit (npos: none).
std::string fit(std::string text, int width, std::size_t optional_zero = std::string::npos)
{
    if (width <= 0)
        return text;
    const auto w = static_cast<std::size_t>(width);
    if (text.size() > w && optional_zero != std::string::npos && text.size() - 1 <= w)
        text.erase(optional_zero, 1);
    if (text.size() > w)
        return std::string(w, '*');
    return std::string(w - text.size(), ' ') + text;
}

std::string non_finite(double value, int width)
{
    if (std::isnan(value))
        return fit("NaN", width);
    const std::string sign = value < 0 ? "-" : "";
    if (width <= 0 || static_cast<std::size_t>(width) >= sign.size() + 8)
        return fit(sign + "Infinity", width);
    return fit(sign + "Inf", width);
}

// The first `count` significant decimal digits of a > 0, rounded to nearest
// with halves to even, and the decimal exponent of the first digit
// (a ~ d1.d2d3... x 10^exponent).
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits significant_digits(double a, int count)
{
    assert(a > 0 && count >= 1);
    // printf writes the exact binary value correctly rounded; 19 digits beyond
    // the last kept one are enough to tell a true half from a near one, since a
    // double carries fewer than 17 significant decimal digits.
    constexpr int extra = 19;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*e", count + extra, a);
    Digits d;
    d.digits.reserve(static_cast<std::size_t>(count) + 1);
    d.digits.push_back(buf[0]);
    const char* p = buf + 2;
    for (int k = 1; k < count; ++k)
        d.digits.push_back(*p++);
    // Round half to even: a 5 followed by nothing but zeros is an exact half.
    bool round_up = *p > '5';
    if (*p == '5') {
        const char* q = p + 1;
        while (*q == '0')
            ++q;
        round_up = *q != 'e' || (d.digits.back() - '0') % 2 == 1;
    }
    while (*p != 'e')
        ++p;
    d.exponent = std::atoi(p + 1);
    if (round_up) {
        int k = count - 1;
        while (k >= 0 && d.digits[static_cast<std::size_t>(k)] == '9')
            d.digits[static_cast<std::size_t>(k--)] = '0';
        if (k >= 0) {
            ++d.digits[static_cast<std::size_t>(k)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        }
    }
    return d;
}

// Decimal exponent and first digit of a > 0, without rounding to fewer digits.
int decimal_exponent(double a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.25e", a);
    const char* p = buf;
    while (*p != 'e')
        ++p;
    return std::atoi(p + 1);
}

char leading_digit(double a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.25e", a);
    return buf[0];
}

// True when a is exactly 5 x 10^k.
bool is_half(double a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.25e", a);
    const char* p = buf + 2;
    while (*p == '0')
        ++p;
    return buf[0] == '5' && *p == 'e';
}

// Exponent field of E and ES output: "E+05", "E-12", or "+123" beyond 99;
// empty when even three digits do not hold it.
std::string exponent_field(int exponent)
{
    const char sign = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    char buf[16];
    if (magnitude <= 99)
        std::snprintf(buf, sizeof buf, "E%c%02d", sign, magnitude);
    else if (magnitude <= 999)
        std::snprintf(buf, sizeof buf, "%c%03d", sign, magnitude);
    else
        return {};
    return buf;
}

}  // namespace

std::string fmt_i(std::int64_t value, int width)
{
    return fit(std::to_string(value), width);
}

std::string fmt_f(double value, int width, int decimals)
{
    assert(decimals >= 0);
    if (!std::isfinite(value))
        return non_finite(value, width);
    const std::string sign = std::signbit(value) ? "-" : "";
    const double a = std::fabs(value);

    // Digits of the rounded value: `whole` before the point, `fraction` after.
    std::string whole;
    std::string fraction(static_cast<std::size_t>(decimals), '0');
    if (a > 0) {
        const int exponent = decimal_exponent(a);
        const int count = exponent + 1 + decimals;
        if (count >= 1) {
            Digits d = significant_digits(a, count);
            if (d.exponent > exponent)
                d.digits.push_back('0');  // 9.996 -> 10.00: one digit more before the point
            const auto n_digits = static_cast<int>(d.digits.size());
            if (n_digits > decimals) {
                const auto n_whole = static_cast<std::size_t>(n_digits - decimals);
                whole = d.digits.substr(0, n_whole);
                fraction = d.digits.substr(n_whole);
            } else {
                // All digits lie after the point, below leading zeros.
                fraction = std::string(static_cast<std::size_t>(decimals) - d.digits.size(), '0') +
                           d.digits;
            }
        } else if (count == 0 && leading_digit(a) >= '5' && !is_half(a)) {
            // The first digit lies right after the last decimal place and
            // rounds up into it: 0.006 in F4.2 is 0.01 (0.005 exactly would
            // round to the even 0.00, but 0.005 is not exact in binary).
            if (decimals > 0)
                fraction.back() = '1';
            else
                whole = "1";
        }
    }
    if (whole.empty()) {
        std::string text = sign + "0." + fraction;
        return fit(text, width, sign.size());
    }
    return fit(sign + whole + "." + fraction, width);
}

std::string fmt_e(double value, int width, int decimals)
{
    assert(decimals >= 1);
    if (!std::isfinite(value))
        return non_finite(value, width);
    const std::string sign = std::signbit(value) ? "-" : "";
    const double a = std::fabs(value);
    std::string digits(static_cast<std::size_t>(decimals), '0');
    int exponent = 0;
    if (a > 0) {
        Digits d = significant_digits(a, decimals);
        digits = d.digits;
        exponent = d.exponent + 1;
    }
    const std::string e = exponent_field(exponent);
    if (e.empty())
        return std::string(static_cast<std::size_t>(std::max(width, 1)), '*');
    return fit(sign + "0." + digits + e, width, sign.size());
}

std::string fmt_es(double value, int width, int decimals)
{
    assert(decimals >= 0);
    if (!std::isfinite(value))
        return non_finite(value, width);
    const std::string sign = std::signbit(value) ? "-" : "";
    const double a = std::fabs(value);
    std::string digits(static_cast<std::size_t>(decimals) + 1, '0');
    int exponent = 0;
    if (a > 0) {
        Digits d = significant_digits(a, decimals + 1);
        digits = d.digits;
        exponent = d.exponent;
    }
    const std::string e = exponent_field(exponent);
    if (e.empty())
        return std::string(static_cast<std::size_t>(std::max(width, 1)), '*');
    return fit(sign + digits.substr(0, 1) + "." + digits.substr(1) + e, width);
}

std::string fmt_a(std::string_view text)
{
    return std::string(text);
}

std::string fmt_a(std::string_view text, int width)
{
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    if (text.size() >= w)
        return std::string(text.substr(0, w));
    return std::string(w - text.size(), ' ') + std::string(text);
}

std::string blanks(int count)
{
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

std::string fixed_length(std::string_view text, std::size_t length)
{
    std::string s(text.substr(0, length));
    s.resize(length, ' ');
    return s;
}

}  // namespace platform
