/*
 * Tests scratch record files by real disk traffic: records go out and come back by number while
 * the directory is counted before, during and after. The first test keeps two files open at once
 * beside an ordinary file with a scratch-like name. The second provokes fatal stops and matches
 * the exit code and message.
 */
#include "platform/record_file.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

using platform::record_bytes;
using platform::ScratchRecordFile;

std::size_t entries(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ScratchRecordFile, RecordsAreAddressedByNumberAndLeaveNothingBehind)
{
    testing_support::ScratchDir dir;
    // The relative name must land in dir for the counts of 1 below to hold, so the test relies on
    // dir being the current directory.
    std::ofstream("scratch_000000.tmp") << "a user's file";
    {
        ScratchRecordFile file(4 * 3 + 8);  // three integers, two reals
        ScratchRecordFile other(16);
        EXPECT_NE(file.path(), other.path());
        EXPECT_EQ(entries(dir.path()), 1u);  // the scratch names never show

        // Record 3 goes first, so writing must work beyond the current end and then fill in
        // earlier records.
        for (std::int32_t rec : {3, 1, 2}) {
            const std::array<std::int32_t, 3> ints{rec, -rec, 7};
            const std::array<float, 2> reals{rec * 0.5f, -1.0f};
            file.write(rec, {record_bytes(std::span<const std::int32_t>(ints)),
                             record_bytes(std::span<const float>(reals))});
        }
        std::array<std::int32_t, 1> tail{99};
        file.write(5, {record_bytes(std::span<const std::int32_t>(tail))});  // record 4 is a gap
        // The highest record number counts, not the number of writes: four writes reach record 5.
        EXPECT_EQ(file.records(), 5);
        // Same record number as in file, whose record 1 is read back only afterwards, so a shared
        // store would show.
        const std::array<std::int32_t, 1> o{42};
        other.write(1, {record_bytes(std::span<const std::int32_t>(o))});

        for (std::int32_t rec : {3, 2, 1}) {
            std::array<std::int32_t, 3> ints{};
            std::array<float, 2> reals{};
            file.read(rec, {record_bytes(std::span<std::int32_t>(ints)), record_bytes(std::span<float>(reals))});
            EXPECT_EQ(ints[0], rec);
            EXPECT_EQ(ints[1], -rec);
            EXPECT_EQ(reals[0], rec * 0.5f);
        }
        // Five integers cover the whole 20-byte record, so the 16 bytes after the short write of 4
        // are seen as zeros.
        std::array<std::int32_t, 5> padded{};
        file.read(5, {record_bytes(std::span<std::int32_t>(padded))});
        EXPECT_EQ(padded, (std::array<std::int32_t, 5>{99, 0, 0, 0, 0}));
        // The buffer still holds 99 from record 5, so a read that left it untouched would fail
        // here.
        file.read(4, {record_bytes(std::span<std::int32_t>(padded))});
        EXPECT_EQ(padded, (std::array<std::int32_t, 5>{}));
    }
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_EQ(testing_support::read_bytes("scratch_000000.tmp"), "a user's file");
}

TEST(ScratchRecordFileDeathTest, MisuseAndFailuresStopNamingTheFile)
{
    testing_support::ScratchDir dir;
    // EXPECT_EXIT runs the statement in a child process, so the stop ends the child and the test
    // goes on.
    EXPECT_EXIT(ScratchRecordFile(8, "/nonexistent-dir"), testing::ExitedWithCode(1),
                "/nonexistent-dir: cannot create a scratch file");
    const auto read_unwritten = [] {
        ScratchRecordFile f(8);
        std::array<std::int32_t, 2> v{};
        f.read(1, {record_bytes(std::span<std::int32_t>(v))});
    };
    EXPECT_EXIT(read_unwritten(), testing::ExitedWithCode(1),
                "scratch_.*\\.tmp: reading record 1: the record was never written");
    const auto write_too_long = [] {
        ScratchRecordFile f(4);
        std::array<std::int32_t, 2> v{};
        f.write(1, {record_bytes(std::span<const std::int32_t>(v))});
    };
    EXPECT_EXIT(write_too_long(), testing::ExitedWithCode(1), "writing record 1: 8 bytes do not fit a record of 4");
    // The children exited without running the destructors of their local files, and still no name
    // is left.
    EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
