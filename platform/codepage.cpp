/*
 * Converts text between UTF-8, UTF-16 and the single-byte Cyrillic code pages 1251 and 866. UTF-8
 * input goes through one decoder, which yields a code point at a time and moves the caller's index
 * past it. The UTF-8 to code page functions add only a small mapping for the characters above
 * ASCII, while the UTF-16 ones use a table for the irregular half of code page 1251. No function
 * reports an error: what cannot be converted becomes a replacement character.
 */
#include "platform/codepage.hpp"

namespace platform {

namespace {

// Decodes one UTF-8 sequence at s[i] and advances i; malformed bytes decode
// as U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    // The leading bits of the first byte give the length: 0xD0 >> 5 is 6, so two bytes. A
    // continuation byte such as 0x90 fits no pattern and gives 0.
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the first byte. For 0xD0 0x90 it is 0x1F, leaving 0x10;
    // the loop then makes (0x10 << 6) | 0x10 = 0x410.
    char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b >> 6) != 0x2) {
            // Only the first byte is skipped, so the byte that broke the sequence is decoded
            // afresh and a character starting there is not lost.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return c;
}

template <class Map>
std::string convert(std::string_view utf8, Map map)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = next_code_point(utf8, i);
        // U+FFFD from malformed input goes through the map as well, and both maps in use turn it
        // into '?'.
        out.push_back(c < 0x80 ? static_cast<char>(c) : static_cast<char>(map(c)));
    }
    return out;
}

// Code page 1251 from 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr char16_t cp1251_high[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t cp1251_unit(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x410 + (b - 0xC0));
    return cp1251_high[b - 0x80];
}

}  // namespace

std::u16string cp1251_to_utf16(std::string_view ansi)
{
    std::u16string out;
    out.reserve(ansi.size());
    for (const char c : ansi)
        out.push_back(cp1251_unit(static_cast<unsigned char>(c)));
    return out;
}

std::string utf16_to_cp1251(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t u : text) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0x410 && u <= 0x44F) {
            out.push_back(static_cast<char>(0xC0 + (u - 0x410)));
        } else {
            // Stays '?' unless the table holds the unit; the index found is the distance from byte
            // 0x80.
            char b = '?';
            for (int k = 0; k < 64; ++k)
                if (cp1251_high[k] == u)
                    b = static_cast<char>(0x80 + k);
            out.push_back(b);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t u : text) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = next_code_point(utf8, i);
        // A code point above 0xFFFF would need two units, so it becomes a single U+FFFD.
        out.push_back(c <= 0xFFFF ? static_cast<char16_t>(c) : u'\uFFFD');
    }
    return out;
}

std::string cp1251_to_utf8(std::string_view ansi)
{
    return utf16_to_utf8(cp1251_to_utf16(ansi));
}

std::string to_cp1251(std::string_view utf8)
{
    return convert(utf8, [](char32_t c) -> unsigned char {
        if (c >= 0x410 && c <= 0x44F)  // А..я
            return static_cast<unsigned char>(0xC0 + (c - 0x410));
        if (c == 0x401)  // Ё
            return 0xA8;
        if (c == 0x451)  // ё
            return 0xB8;
        return '?';
    });
}

std::string to_cp866(std::string_view utf8)
{
    return convert(utf8, [](char32_t c) -> unsigned char {
        if (c >= 0x410 && c <= 0x43F)  // А..п
            return static_cast<unsigned char>(0x80 + (c - 0x410));
        // The lower-case letters are split in code page 866: U+043F gives 0xAF, but U+0440
        // continues at 0xE0.
        if (c >= 0x440 && c <= 0x44F)  // р..я
            return static_cast<unsigned char>(0xE0 + (c - 0x440));
        if (c == 0x401)  // Ё
            return 0xF0;
        if (c == 0x451)  // ё
            return 0xF1;
        return '?';
    });
}

}  // namespace platform
