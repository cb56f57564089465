// Compound files: the codec of platform/ reading the file and every stream
// in it, and libvembly opening it as the host's storage (zkfConnect) and
// walking its storages and streams.
#include "platform/compound_file.hpp"
#include "vembly/exports.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void read_streams(const platform::CfbNode& node)
{
    if (!node.storage) {
        std::vector<char> bytes(4096);
        for (std::uint64_t at = 0; at < node.stream.size();) {
            const std::size_t n = node.stream.read(at, bytes.data(), bytes.size());
            if (n == 0)
                break;
            at += n;
        }
    }
    for (const auto& child : node.children)
        read_streams(*child);
}

// The names that vembly lists where it stands: its streams, or its storages.
std::vector<std::string> names_here(bool storages)
{
    std::vector<std::string> names;
    char name[40] = {};
    if (storages) {
        while (names.size() < 64 && zksGoNext(name))
            names.emplace_back(name);
    } else if (zksGetFirstStreamPosition()) {
        while (names.size() < 64 && zksGetNextStreamName(0, name))
            names.emplace_back(name);
    }
    return names;
}

void read_stream(const std::string& path)
{
    if (!zkfSelectStream(path.c_str()))
        return;
    std::vector<char> buffer(std::min<std::uint32_t>(zkfGetStreamLen(), 65536) + 1);
    zkfReadStream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    zkfUnSelectStream();
}

// The streams of the root and of the storages in it.
void walk()
{
    zksGoRoot();
    for (const std::string& stream : names_here(false))
        read_stream(stream);
    zksGoRoot();
    for (const std::string& storage : names_here(true)) {
        zksGoRoot();
        if (!zksGo(storage.c_str()))
            continue;
        for (const std::string& stream : names_here(false))
            read_stream(storage + "\\" + stream);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("storage.cfb", data, size);
    std::string defect;
    if (const auto file = platform::CompoundFile::read("storage.cfb", defect))
        read_streams(file->root());
    fuzz::refusal_ends_input([] {
        if (zkfInit("storage.cfb") && zkfConnect()) {
            walk();
            zkfRevert();
        }
        zkfDeinit();
    });
    return 0;
}
