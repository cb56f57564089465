// Small helpers for the tests of libvembly: streams written and read through
// the entry points, and the library's state reset around each test.
#pragma once

#include "platform/codepage.hpp"
#include "vembly/exports.hpp"
#include "vembly/library_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vembly_test {

// Selects `path`, writes `content` in one piece and releases the stream.
inline bool put_stream(const char* path, const std::string& content)
{
    const bool ok = zkfSelectStream(path) == 1 &&
                    (content.empty() || zkfWriteStream(content.data(), static_cast<std::int32_t>(content.size())) == 1);
    zkfUnSelectStream();
    return ok;
}

// Selects `path` and reads the whole stream.
inline std::string get_stream(const char* path)
{
    if (zkfSelectStream(path) != 1)
        return "<not selected>";
    std::string bytes(zkfGetStreamLen(), '\0');
    bytes.resize(zkfReadStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    zkfUnSelectStream();
    return bytes;
}

// Makes `file` hold the given streams, committed.
inline void make_file(const char* file, std::initializer_list<std::pair<const char*, std::string>> streams)
{
    ASSERT_EQ(zkfInit(file), 1);
    ASSERT_EQ(zkfCreateFile(file), 1);
    ASSERT_EQ(zkfConnect(), 1);
    for (const auto& [path, content] : streams)
        ASSERT_TRUE(put_stream(path, content)) << path;
    ASSERT_EQ(zkfCommit(), 1);
    ASSERT_EQ(zkfDeinit(), 1);
}

// The trace text as the library writes it (code page 1251).
inline std::string ansi(const char* utf8)
{
    return platform::to_cp1251(utf8);
}

class VemblyTest : public ::testing::Test {
protected:
    void SetUp() override { vembly::state().reset(); }
    void TearDown() override { vembly::state().reset(); }
};

}  // namespace vembly_test
