#include "platform/codepage.hpp"

namespace platform {

namespace {

// Decodes one UTF-8 sequence at s[i] and advances i; malformed bytes decode
// as U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = length == 1 ? b0 : b0 & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b >> 6) != 0x2) {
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
        out.push_back(c < 0x80 ? static_cast<char>(c) : static_cast<char>(map(c)));
    }
    return out;
}

}  // namespace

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
