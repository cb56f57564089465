// Single-byte Cyrillic code pages.
//
// Some text files and logs of the system carry Cyrillic texts as single bytes
// of a code page: the solver log in code page 1251, a few exchange files in
// code page 866.  The texts live in the sources as UTF-8; these
// functions give the bytes to write.  ASCII passes unchanged; a character that
// the code page lacks becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string to_cp1251(std::string_view utf8);
std::string to_cp866(std::string_view utf8);

// The ANSI code page 1251 and UTF-16, both ways, over the whole code page (the
// names of structured-storage files are UTF-16, callers give them as ANSI
// bytes).  The one byte that code page 1251 leaves undefined, 0x98, maps to
// U+0098; a UTF-16 unit that the code page lacks becomes '?'.
std::u16string cp1251_to_utf16(std::string_view ansi);
std::string utf16_to_cp1251(std::u16string_view text);
// The same ANSI bytes as UTF-8, for messages.
std::string cp1251_to_utf8(std::string_view ansi);

// UTF-16 (units of the basic plane) and UTF-8, both ways.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace platform
