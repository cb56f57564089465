// Damaged compound files are refused with the defect found, never read into a
// crash, a hang or an allocation beyond the file's size.
#include "platform/compound_file.hpp"

#include "support/compound_check.hpp"
#include "support/sanitizer.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>

namespace {

using platform::CompoundFile;
using testing_support::storage_mark;

// Stores the value least significant byte first, over the four bytes from at on: 5000 is 0x1388
// and becomes 88 13 00 00. The string never grows, so at + 3 must lie inside it.
void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Reads back what put32 stores. Going from the highest byte down lets each step shift the earlier
// bytes up.
std::uint32_t u32_at(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte 0xFF would become -1 and set
    // all the upper bits of v.
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return v;
}

// A small valid file: root { big (5000 bytes), sub { inner (10 bytes) }, mini (100 bytes) }.
// Entry ids in the writer's order: 0 root, 1 "big", 2 "sub", 3 "mini", 4 "inner".
std::string base_file()
{
    CompoundFile file;
    // At 5000 bytes "big" is over the 4096-byte cutoff and takes ten 512-byte sectors of its own,
    // while the two short streams go to the mini stream. The damage cases count on these ten
    // sectors and on the entry ids, so changing a size or a name here means checking them all.
    testing_support::add_tree(file.root(), {{"big", std::string(5000, 'b')},
                                            {"mini", std::string(100, 'm')},
                                            {"sub", storage_mark},
                                            {"sub/inner", "0123456789"}});
    std::string bytes, error;
    EXPECT_TRUE(file.bytes(bytes, error));
    return bytes;
}

// Gives the offset of a sector's entry in the FAT. The field at 0x4C names the first FAT sector,
// and the 1 skips the 512-byte header. Only that one FAT sector is looked at, so the result holds
// for sectors 0 to 127, enough for this small file.
std::size_t fat_at(const std::string& b, std::uint32_t sector)
{
    return 512 * (1 + u32_at(b, 0x4C)) + 4 * sector;
}

// Gives the offset of a directory entry, counted from the first directory sector, which the field
// at 0x30 names. A sector holds four entries of 128 bytes, so entry 4 is in the second one and is
// found only while the directory's sectors follow each other in the file.
std::size_t entry_at(const std::string& b, std::uint32_t id)
{
    return 512 * (1 + u32_at(b, 0x30)) + 128 * id;
}

// The first sector of "big", entry 1. The cases add up to 9 to it, which takes the stream's ten
// sectors to be consecutive.
std::uint32_t big_start(const std::string& b)
{
    return u32_at(b, entry_at(b, 1) + 0x74);
}

// Refused with a text, or read in full.
std::string outcome(const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before it is read.
    std::ofstream("f.cfb", std::ios::binary | std::ios::trunc) << bytes;
    std::string defect;
    const auto file = CompoundFile::read("f.cfb", defect);
    // A refusal without a text gets a wording that matches neither "read" nor "refused: ", so the
    // mutation test fails on it.
    if (!file)
        return defect.empty() ? "refused without a text" : "refused: " + defect;
    // Walking the tree and writing it out again make use of everything that was read. The results
    // are dropped: what counts is that both steps come to an end.
    testing_support::tree_contents(file->root());
    std::string again, error;
    file->bytes(again, error);
    return "read";
}

TEST(CompoundFileDamage, EachDefectIsNamed)
{
    testing_support::ScratchDir dir;
    const std::string base = base_file();
    // The undamaged file has to be read first, or a refusal below could come from the base file
    // and not from the damage.
    ASSERT_EQ(outcome(base), "read");
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* expected;
    } const cases[] = {
        {"truncated", [](std::string& b) { b.resize(b.size() / 2); }, "past the end of the file"},
        {"shorter than a header", [](std::string& b) { b.resize(300); }, "fewer than a header"},
        {"bad signature", [](std::string& b) { b[3] = 'X'; }, "bad signature"},
        {"sector shift", [](std::string& b) { b[0x1E] = 10; }, "sector shift 10 does not fit version 3"},
        {"unknown version", [](std::string& b) { b[0x1A] = 5; }, "unknown version 5"},
        {"FAT loop",
         [](std::string& b) {
             // The fourth sector of the chain is made to point back to the second, so following it
             // gives s, s+1, s+2, s+3, s+1 and so on without end.
             const std::uint32_t s = big_start(b);
             put32(b, fat_at(b, s + 3), s + 1);
         },
         "loops at sector"},
        {"chain past the end",
         [](std::string& b) { put32(b, fat_at(b, big_start(b) + 2), 90000); },
         "past the end of the file"},
        {"chain without an end mark",
         [](std::string& b) { put32(b, fat_at(b, big_start(b) + 9), 0xFFFFFFFF); },
         "ends without an end mark"},
        {"two chains share a sector",
         [](std::string& b) { put32(b, fat_at(b, big_start(b) + 9), u32_at(b, 0x30)); },
         "belongs to two chains"},
        {"directory cycle", [](std::string& b) { put32(b, entry_at(b, 2) + 0x4C, 0); }, "directory cycle at entry 0"},
        {"sibling cycle", [](std::string& b) { put32(b, entry_at(b, 1) + 0x44, 2); }, "directory cycle at entry 2"},
        {"link past the directory",
         [](std::string& b) { put32(b, entry_at(b, 3) + 0x48, 4000); },
         "link to entry 4000 past the directory"},
        {"bad name length", [](std::string& b) { b[entry_at(b, 3) + 0x40] = 70; }, "bad name length"},
        {"bad entry type", [](std::string& b) { b[entry_at(b, 3) + 0x42] = 7; }, "has type 7"},
        {"size beyond chain",
         [](std::string& b) { put32(b, entry_at(b, 1) + 0x78, 9000); },
         "has 9000 bytes but its chain only 10 sectors"},
        {"mini size beyond chain",
         [](std::string& b) { put32(b, entry_at(b, 4) + 0x78, 1000); },
         "has 1000 bytes but its chain only 1 mini sectors"},
        {"mini loop",
         [](std::string& b) {
             // The field at 0x3C names the first mini FAT sector. Its entry 0 is set to 0, a chain
             // of one mini sector that points to itself.
             const std::size_t minifat = 512 * (1 + u32_at(b, 0x3C));
             put32(b, minifat + 4 * 0, 0);
         },
         "mini FAT chain loops at mini sector 0"},
        {"root missing", [](std::string& b) { b[entry_at(b, 0) + 0x42] = 1; }, "first directory entry is not the root"},
        {"FAT count", [](std::string& b) { put32(b, 0x2C, 5000); }, "5000 FAT sectors in a file of"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new copy, so one defect cannot hide another.
        std::string bytes = base;
        c.damage(bytes);
        const std::string got = outcome(bytes);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.what << ": " << got;
    }
}

TEST(CompoundFileDamage, NamesOfMoreThan31UnitsAreRefused)
{
    testing_support::ScratchDir dir;
    std::string bytes = base_file();
    // 64 bytes hold 31 units and the NUL; 66 would be 32 units.
    bytes[entry_at(bytes, 3) + 0x40] = 66;
    // 66 is the next even length after the allowed 64, so this pins the limit itself, where the 70
    // of the table lies further out.
    EXPECT_NE(outcome(bytes).find("bad name length"), std::string::npos);
}

TEST(CompoundFileDamage, TenThousandMutationsAreRefusedOrRead)
{
    // AddressSanitizer reserves far more address space than the cap set below would leave it.
    if (testing_support::under_address_sanitizer)  // the fuzz target of the compound file reads under it
        GTEST_SKIP() << testing_support::kAddressSpaceCapUnderSanitizer;
    testing_support::ScratchDir dir;
    const std::string base = base_file();
    const std::size_t directory = entry_at(base, 0);
    // Nothing read from an 8 KB file may ask for much memory: with the address
    // space held to 1 GiB a large request would surface as "not enough memory".
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit changes, and it is kept at or below the hard one, so setting it needs no
    // privilege.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(1) << 30);
    setrlimit(RLIMIT_AS, &limit);
    // The fixed seed repeats the same mutations in each run of a build, so the number in a failure
    // message is enough to find the input again.
    std::mt19937 rng(20261214);
    const std::uint32_t specials[] = {0, 1, 2, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFA, 0xFFFFFFFC,
                                      0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
    int read = 0;
    for (int k = 0; k < 10000; ++k) {
        std::string bytes = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0:  // a random byte
                bytes[rng() % bytes.size()] = static_cast<char>(rng());
                break;
            case 1:  // a special value into an aligned 32-bit field
                put32(bytes, (rng() % (bytes.size() / 4)) * 4, specials[rng() % std::size(specials)]);
                break;
            case 2: {  // a small number into a field of the header or the directory
                // Picks one of the eight header fields from 0x2C to 0x48, or one of the three
                // links at 0x44, 0x48 and 0x4C in one of the first eight directory entries.
                const std::size_t at =
                    rng() % 2 ? 0x2C + 4 * (rng() % 8) : directory + 128 * (rng() % 8) + 0x44 + 4 * (rng() % 3);
                // An earlier cut may have left the file shorter than the directory offset, which
                // was taken from the whole file.
                if (at + 4 <= bytes.size())
                    put32(bytes, at, rng() % 40);
                break;
            }
            default:  // a cut
                bytes.resize(std::max<std::size_t>(1, rng() % bytes.size()));
                break;
            }
            // No further edits once the file is cut this short: with fewer than four bytes left,
            // the aligned edit above would divide by zero.
            if (bytes.size() < 0x50)
                break;
        }
        const std::string got = outcome(bytes);
        ASSERT_TRUE(got == "read" || got.rfind("refused: ", 0) == 0) << "mutation " << k << ": " << got;
        ASSERT_EQ(got.find("memory"), std::string::npos) << "mutation " << k;
        read += got == "read";
    }
    // Most mutations land in data or unused bytes and are read.
    EXPECT_GT(read, 1000);
}

}  // namespace
