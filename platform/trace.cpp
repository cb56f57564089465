/*
 * Copies the text so that its line feed can be added and the line written in one call; an empty
 * text gives a blank line.
 */
#include "platform/trace.hpp"

#include <cstdio>
#include <string>

namespace platform {

void trace(std::string_view text)
{
    std::string line(text);
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
