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

}  // namespace platform
