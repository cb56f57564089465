#include "platform/binio.hpp"
#include "platform/list_reader.hpp"
#include "platform/whole_file.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using platform::BinaryReader;
using platform::BinaryWriter;
using platform::OnError;

namespace {

TEST(BinaryStreams, RoundTripIsRawLittleEndianWithoutPadding)
{
    testing_support::ScratchDir dir;
    {
        BinaryWriter w("x.bin");
        w.i8(-3);
        w.i16(0x1234);
        w.i32(-2);
        w.r4(1.5f);
        w.r8(0.1);
        EXPECT_TRUE(w.close());
    }
    const std::string bytes = testing_support::read_bytes("x.bin");
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x34);  // low byte first
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x12);

    BinaryReader r("x.bin");
    EXPECT_EQ(r.i8(), -3);
    EXPECT_EQ(r.i16(), 0x1234);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.r4(), 1.5f);
    EXPECT_EQ(r.r8(), 0.1);
    EXPECT_TRUE(r.at_end());
    EXPECT_TRUE(r.ok());
}


// The same bytes in memory: a writer that writes no file and a reader over
// bytes that names them in its messages.
TEST(BinaryStreams, InMemoryWriterAndReaderMatchTheFileForms)
{
    testing_support::ScratchDir dir;
    BinaryWriter memory;
    memory.i32(7);
    memory.r8(-0.5);
    EXPECT_TRUE(memory.close());
    EXPECT_TRUE(std::filesystem::is_empty("."));
    {
        BinaryWriter file("x.bin");
        file.i32(7);
        file.r8(-0.5);
    }
    EXPECT_EQ(memory.contents(), testing_support::read_bytes("x.bin"));

    BinaryReader r = BinaryReader::over_bytes("solver.tmp", memory.contents(), OnError::flag);
    EXPECT_EQ(r.i32(), 7);
    EXPECT_EQ(r.r8(), -0.5);
    EXPECT_EQ(r.i32("NMAT"), 0);
    EXPECT_EQ(r.error(), "solver.tmp: file ends after 12 bytes, reading NMAT");
}
TEST(BinaryStreams, ShortFileIsFlaggedWithFileNameAndZeroes)
{
    testing_support::ScratchDir dir;
    std::ofstream("short.bin", std::ios::binary).write("\x01\x00\x00\x00\x02\x00", 6);
    BinaryReader r("short.bin", OnError::flag);
    EXPECT_EQ(r.i32("the node count"), 1);
    EXPECT_EQ(r.i32("the element count"), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "short.bin: file ends after 6 bytes, reading the element count");
    EXPECT_EQ(r.r8(), 0.0);  // every read after the first failure gives zero
    EXPECT_EQ(r.error(), "short.bin: file ends after 6 bytes, reading the element count");
}

TEST(BinaryStreamsDeathTest, MissingOrShortFileStopsNamingTheFile)
{
    testing_support::ScratchDir dir;
    EXPECT_EXIT(BinaryReader("missing.tmp"), testing::ExitedWithCode(1),
                "missing.tmp: cannot open the file");
    std::ofstream("short.bin", std::ios::binary).write("\x01\x00", 2);
    EXPECT_EXIT(
        {
            BinaryReader r("short.bin");
            r.r8("the first real");
        },
        testing::ExitedWithCode(1), "short.bin: file ends after 2 bytes, reading the first real");
}

// A folder opens as a stream that cannot be read (and that seems endless when
// measured by seeking): the readers take it as a file that is not there.
TEST(WholeFile, AFolderDoesNotOpenAsAFile)
{
    testing_support::ScratchDir dir;
    std::filesystem::create_directory("route.mvp");
    std::ofstream("x.bin", std::ios::binary) << "ab";
    std::string bytes = "left over";
    EXPECT_EQ(platform::read_whole_file("route.mvp", bytes), platform::WholeFile::cannot_open);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(platform::read_whole_file(".", bytes), platform::WholeFile::cannot_open);
    EXPECT_EQ(platform::read_whole_file("x.bin", bytes), platform::WholeFile::read);
    EXPECT_EQ(bytes, "ab");

    BinaryReader binary("route.mvp", OnError::flag);
    EXPECT_EQ(binary.error(), "route.mvp: cannot open the file");
    EXPECT_EQ(binary.size(), 0u);
    platform::ListReader list("route.mvp", OnError::flag);
    EXPECT_EQ(list.error(), "route.mvp: cannot open the file");
}

// A file written beside its target lies in the target's folder under a fresh
// hidden name, with the target's permissions or, without a target, those of
// any new file; one that cannot be written leaves nothing behind.
TEST(WholeFile, AFileBesideItsTargetTakesTheTargetsPermissions)
{
    testing_support::ScratchDir dir;
    std::filesystem::create_directory("sub");
    std::ofstream("sub/extrud.tk2") << "old";
    std::filesystem::permissions("sub/extrud.tk2", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write |
                                                       std::filesystem::perms::group_read);
    std::string error;
    const std::filesystem::path first = platform::write_file_beside("sub/extrud.tk2", "new", error);
    const std::filesystem::path second = platform::write_file_beside("sub/extrud.tk2", "newer", error);
    EXPECT_EQ(first.parent_path(), "sub");
    EXPECT_EQ(first.filename().string().rfind(".extrud.tk2-", 0), 0u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(testing_support::read_bytes(first), "new");
    EXPECT_EQ(testing_support::read_bytes("sub/extrud.tk2"), "old");
    EXPECT_EQ(std::filesystem::status(first).permissions(), std::filesystem::status("sub/extrud.tk2").permissions());

    const mode_t mask = ::umask(027);
    const std::filesystem::path fresh = platform::write_file_beside("fem.tmp", "x", error);
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(fresh).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // The mask is read from the process's status, not learnt by setting it.
    for (const mode_t set : {00, 022, 027, 077}) {
        const mode_t before = ::umask(set);
        EXPECT_EQ(platform::process_umask(), set);
        ::umask(before);
    }

    EXPECT_EQ(platform::write_file_beside("nowhere/fem.tmp", "x", error), std::filesystem::path());
    EXPECT_NE(error.find("cannot create a file beside it"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST(BinaryStreams, UnwritableFileIsReported)
{
    BinaryWriter w("/nonexistent-dir/x.bin", OnError::flag);
    w.i32(1);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.error(), "/nonexistent-dir/x.bin: cannot write the file");
}

}  // namespace
