#include "platform/whole_file.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace platform {

WholeFile read_whole_file(const std::filesystem::path& path, std::string& bytes)
{
    bytes.clear();
    std::error_code not_there;
    if (!std::filesystem::is_regular_file(path, not_there))
        return WholeFile::cannot_open;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return WholeFile::cannot_open;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad()) {
        bytes.clear();
        return WholeFile::cannot_read;
    }
    return WholeFile::read;
}

bool write_whole_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace platform
