// The compound-file codec against the format's rules and the outside readers
// and writers (olefile, gsf).
#include "platform/compound_file.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

using platform::CfbNode;
using platform::CompoundFile;
using testing_support::storage_mark;
using testing_support::TreeContents;

// Fills a string with bytes that depend only on the seed and the position, so expected contents
// can be made again instead of stored. With the same seed a shorter pattern is the start of a
// longer one.
std::string pattern(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after very few steps.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a failure the
// test is marked failed and goes on with whatever bytes holds.
std::string file_bytes(const CompoundFile& file)
{
    std::string bytes, error;
    EXPECT_TRUE(file.bytes(bytes, error)) << error;
    return bytes;
}

// Reads a little-endian number: 6D 00 00 00 gives 109. Each byte passes through unsigned char
// first, so values from 0x80 up are not sign-extended over the others.
std::uint32_t u32_at(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The tree of a task in the result storage, small.
TreeContents task_tree()
{
    // The 4095 and 4096 byte streams lie on either side of the mini stream cutoff, and there are
    // also an empty stream, an empty storage and a Cyrillic name. The golden file is made from
    // this tree, so a change here needs a new one.
    return {
        {"stat_pro.sta", pattern(120, 1)},
        {"step", storage_mark},
        {"step/step0", storage_mark},
        {"step/step0/wpiece", storage_mark},
        {"step/step0/wpiece/solid.sd3", pattern(9000, 2)},
        {"step/step0/wpiece/temperature.fg3", pattern(4095, 3)},
        {"extrusion", storage_mark},
        {"extrusion/inp_dat.ex3", pattern(4096, 4)},
        {"extrusion/empty", ""},
        {"Данные", storage_mark},
    };
}

// Makes a name of exactly length UTF-16 units, which must be at least 1 because the first unit is
// overwritten. Names that differ only in their first letter stay distinct.
std::string name_of(std::size_t length, char16_t first)
{
    std::u16string n(length, u'x');
    n[0] = first;
    return testing_support::utf8(n);
}

// A random tree: storages nested up to 8 deep, streams of the sizes that
// matter around the mini stream cutoff and the sector size.
TreeContents random_tree(unsigned seed)
{
    // The tree depends on the seed alone: the numbers are taken straight from the generator, one
    // draw to a statement or condition, without the library's distributions, whose results may
    // differ between implementations.
    std::mt19937 rng(seed);
    const std::u16string letters = u"abcXYZ_09.Жжщ";
    const std::uint64_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 20000};
    TreeContents tree;
    // The empty path stands for the root. Each new storage joins the list and may become a parent
    // later.
    std::vector<std::string> storages = {""};
    const int elements = 10 + static_cast<int>(rng() % 30);
    for (int k = 0; k < elements; ++k) {
        const std::string parent = storages[rng() % storages.size()];
        // Counts the storages in the parent's path: "a/b" has one slash and depth 2, the root has
        // depth 0.
        const int depth = parent.empty() ? 0 : 1 + static_cast<int>(std::count(parent.begin(), parent.end(), '/'));
        std::u16string name;
        const std::size_t length = 1 + rng() % 31;
        for (std::size_t j = 0; j < length; ++j)
            name.push_back(letters[rng() % letters.size()]);
        const std::string path = parent.empty() ? testing_support::utf8(name) : parent + "/" + testing_support::utf8(name);
        // Names compare without regard to case: skip one taken in another case.
        bool taken = false;
        for (const auto& [p, c] : tree)
            taken = taken || platform::cfb_same_name(testing_support::utf16(p), testing_support::utf16(path));
        // A skipped name is not replaced, so the tree may end up with fewer elements than were
        // drawn.
        if (taken)
            continue;
        // A parent at depth 7 may still get a storage, which is then at depth 8. Below that one
        // only streams are made.
        if (depth < 8 && rng() % 3 == 0) {
            tree[path] = storage_mark;
            storages.push_back(path);
        } else {
            // Adding k gives each stream its own contents, so streams mixed up by the writer or a
            // reader would show.
            tree[path] = pattern(static_cast<std::size_t>(sizes[rng() % std::size(sizes)]), seed + k);
        }
    }
    return tree;
}

TEST(CompoundFileNames, CompareByLengthThenUpperCase)
{
    struct Case {
        std::u16string a, b;
        int order;
    } const cases[] = {
        {u"b", u"aa", -1},            // shorter first, whatever the letters
        {u"ABC", u"abc", 0},          // case does not matter
        {u"abd", u"ABC", 1},
        {u"Данные", u"ДАННЫЕ", 0},    // Cyrillic upper-cases too
        {u"ёлка", u"ЁЛКА", 0},
        {u"stat_pro.sta", u"STAT_PRO.STA", 0},
        {u"\u00e9", u"\u00c9", 0},    // Latin-1
        {u"z", u"\u00e9", -1},        // 'Z' before 'É' by unit value
    };
    for (const auto& c : cases) {
        const int got = platform::cfb_compare_names(c.a, c.b);
        // Only the sign of the comparison is part of the contract, so it is brought to -1, 0 or 1
        // before it is compared.
        EXPECT_EQ((got > 0) - (got < 0), c.order) << testing_support::utf8(c.a) << " / " << testing_support::utf8(c.b);
    }
    EXPECT_TRUE(platform::cfb_valid_name(std::u16string(31, u'n')));
    EXPECT_FALSE(platform::cfb_valid_name(std::u16string(32, u'n')));
    // The empty name and the four characters that names may not contain.
    for (const char16_t* bad : {u"", u"a/b", u"a\\b", u"a:b", u"a!b"})
        EXPECT_FALSE(platform::cfb_valid_name(bad)) << testing_support::utf8(bad);
}

TEST(CompoundFileTree, ElementsStayInOrderReplaceAndMerge)
{
    CompoundFile file;
    CfbNode& root = file.root();
    // Created out of order on purpose. The children must come back shorter names first, so "AA"
    // follows "b" although A comes before B.
    for (const char16_t* n : {u"zz", u"b", u"AA", u"a"})
        ASSERT_NE(root.create(n, false), nullptr);
    std::vector<std::string> order;
    for (const auto& c : root.children)
        order.push_back(testing_support::utf8(c->name));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "AA", "zz"}));
    // Creating over a name replaces the element, whatever its case.
    ASSERT_NE(root.create(u"ZZ", true), nullptr);
    EXPECT_TRUE(root.find(u"zz")->storage);
    EXPECT_EQ(root.children.size(), 4u);
    // A name of 32 units is refused with a null pointer, not cut to 31.
    EXPECT_EQ(root.create(std::u16string(32, u'n'), false), nullptr);

    // Merge: a stream replaces, a storage merges, the source may be inside.
    CfbNode* dst = root.find(u"zz");
    dst->create(u"keep", false)->stream.write_and_cut(0, "k", 1);
    dst->create(u"over", false)->stream.write_and_cut(0, "old", 3);
    // The source is a child of its own target, so the merge adds to the very list of children that
    // holds the source.
    CfbNode* src = dst->create(u"src", true);
    src->create(u"over", false)->stream.write_and_cut(0, "new", 3);
    src->create(u"sub", true)->create(u"s", false);
    dst->merge_from(*src);
    const TreeContents got = testing_support::tree_contents(*dst);
    EXPECT_EQ(got.at("keep"), "k");
    EXPECT_EQ(got.at("over"), "new");
    EXPECT_EQ(got.at("sub/s"), "");
    // The source keeps its contents: merging copies the elements and does not move them.
    EXPECT_EQ(got.at("src/over"), "new");

    EXPECT_TRUE(root.rename(u"b", u"bee"));
    // Refused because "b" is now called "bee", which is the same name without regard to case.
    EXPECT_FALSE(root.rename(u"a", u"BEE"));
    EXPECT_TRUE(root.remove(u"BEE"));
    EXPECT_EQ(root.find(u"bee"), nullptr);
}

TEST(CompoundFileStream, WriteAndCutKeepsTheHeadAndZeroFillsGaps)
{
    CompoundFile file;
    platform::CfbStream& s = file.root().create(u"s", false)->stream;
    ASSERT_TRUE(s.write_and_cut(0, "0123456789", 10));
    ASSERT_TRUE(s.write_and_cut(10, "abcde", 5));
    EXPECT_EQ(s.size(), 15u);
    // The cut falls right behind the last byte written: two bytes at offset 2 leave "01XY", and
    // the other eleven of the fifteen bytes are gone.
    ASSERT_TRUE(s.write_and_cut(2, "XY", 2));
    EXPECT_EQ(s.size(), 4u);
    // Starts two bytes past the end at 4, so bytes 4 and 5 become zero and the size becomes 7.
    ASSERT_TRUE(s.write_and_cut(6, "Z", 1));
    char buf[16] = {};
    ASSERT_EQ(s.read(0, buf, sizeof buf), 7u);
    // The length is given because the text contains NUL bytes, at which a plain literal would end.
    EXPECT_EQ(std::string(buf, 7), std::string("01XY\0\0Z", 7));
    EXPECT_EQ(s.read(7, buf, 4), 0u);
}

TEST(CompoundFileWrite, EqualTreesGiveEqualBytesAndReadBack)
{
    testing_support::ScratchDir dir;
    CompoundFile one, two;
    testing_support::add_tree(one.root(), task_tree());
    testing_support::add_tree(two.root(), task_tree());
    const std::string bytes = file_bytes(one);
    // The two trees are built separately, so the bytes may depend on nothing but names, structure
    // and contents.
    EXPECT_EQ(bytes, file_bytes(two));
    EXPECT_EQ(bytes.size() % 512, 0u);

    std::string error;
    ASSERT_TRUE(one.write("task.cfb", error)) << error;
    EXPECT_EQ(testing_support::read_bytes("task.cfb"), bytes);
    std::string defect;
    const auto back = CompoundFile::read("task.cfb", defect);
    ASSERT_TRUE(back) << defect;
    EXPECT_EQ(testing_support::tree_contents(back->root()), task_tree());
    // Streams read from the file are copied unchanged into the next file.
    EXPECT_EQ(file_bytes(*back), bytes);

    // The golden file of this tree: the layout is the contract.
    const auto golden = testing_support::data_file("compound/task.cfb");
    // With UPDATE_GOLDEN set the golden file is replaced first and the comparison below then
    // passes trivially. Set it only after an intended change of the layout, and look at the new
    // file.
    if (std::getenv("UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << bytes;
    EXPECT_EQ(testing_support::read_bytes(golden), bytes);
}

TEST(CompoundFileWrite, OutsideReadersFindTheSameTree)
{
    testing_support::ScratchDir dir;
    TreeContents siblings = {{"many", storage_mark}}, deep, names = {{"storage", storage_mark}};
    // Sizes grow in steps of 37 from the empty s0 and cross the cutoff on the way: s110 has 4070
    // bytes and stays in the mini stream, s111 has 4107 and gets its own sectors.
    for (int k = 0; k < 200; ++k)
        siblings["many/s" + std::to_string(k)] = pattern(static_cast<std::size_t>(k * 37), k);
    std::string path;
    for (int level = 1; level <= 8; ++level) {
        path += (level > 1 ? "/" : "") + std::string("level") + std::to_string(level);
        // Every storage on the way down needs its own entry, because the trees are compared path
        // by path.
        deep[path] = storage_mark;
    }
    deep[path + "/stream"] = pattern(5000, 9);
    // The limit counts UTF-16 units, not bytes: the names with a Cyrillic first letter take 32
    // bytes in UTF-8 and are still valid.
    names[name_of(31, u'a')] = "31 units";
    names[name_of(31, u'Ж')] = "Cyrillic name";
    names["storage/" + name_of(31, u'б')] = pattern(4096, 5);

    struct Case {
        const char* what;
        TreeContents tree;
    } const cases[] = {
        {"sizes", {{"empty", ""}, {"mini", pattern(4095, 1)}, {"large", pattern(4096, 2)}}},
        {"task", task_tree()},
        {"200 siblings", siblings},
        {"9 levels", deep},
        {"31-unit names", names},
        {"random 1", random_tree(1)},
        {"random 2", random_tree(2)},
        {"random 3", random_tree(3)},
        {"random 4", random_tree(4)},
        {"empty file", {}},
    };
    for (const auto& c : cases) {
        CompoundFile file;
        testing_support::add_tree(file.root(), c.tree);
        std::string error;
        ASSERT_TRUE(file.write("out.cfb", error)) << c.what << ": " << error;
        // Both checkers return an empty text when they find the expected tree, otherwise the text
        // shows up in the failure.
        EXPECT_EQ(testing_support::olefile_check("out.cfb", c.tree), "") << c.what;
        EXPECT_EQ(testing_support::gsf_check("out.cfb", c.tree), "") << c.what;
        EXPECT_EQ(testing_support::read_tree("out.cfb"), c.tree) << c.what;
    }
}

TEST(CompoundFileWrite, TenMegabyteStreamNeedsTheDifat)
{
    testing_support::ScratchDir dir;
    // 10 MiB fill 20480 sectors of 512 bytes. A FAT sector describes 128 of them, so at least 160
    // FAT sectors are needed, while the header has room to list only 109.
    const TreeContents tree = {{"big", pattern(10 << 20, 7)}, {"small", "tail"}};
    CompoundFile file;
    testing_support::add_tree(file.root(), tree);
    std::string error;
    ASSERT_TRUE(file.write("big.cfb", error)) << error;
    const std::string bytes = testing_support::read_bytes("big.cfb");
    EXPECT_GT(u32_at(bytes, 0x2C), 109u);  // FAT sectors beyond the header's list
    EXPECT_GT(u32_at(bytes, 0x48), 0u);    // DIFAT sectors
    EXPECT_EQ(testing_support::olefile_check("big.cfb", tree), "");
    EXPECT_EQ(testing_support::gsf_check("big.cfb", tree), "");
    EXPECT_EQ(testing_support::read_tree("big.cfb"), tree);
}

TEST(CompoundFileRead, FilesOfGsfReadBackByteForByte)
{
    testing_support::ScratchDir dir;
    const TreeContents tree = {
        {"a.bin", pattern(4095, 1)}, {"b.bin", pattern(4096, 2)},    {"c.bin", pattern(300000, 3)},
        {"zero", ""},                {"d", storage_mark},            {"d/inner.bin", pattern(10, 4)},
        {"d/e", storage_mark},       {"d/e/deep.bin", pattern(70000, 5)},
    };
    // gsf builds its file from real files and folders, so the tree is laid out on disk first.
    testing_support::write_tree_as_folders(tree, "in");
    int status = 0;
    // The command names each top-level element, so one added to the tree must be added here too.
    // The cd acts in the shell only, which is why the result goes one folder up, and 2>&1 puts
    // gsf's messages into the failure text.
    const std::string out = testing_support::run_capture(
        "cd in && gsf createole ../gsf.cfb a.bin b.bin c.bin zero d 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    std::string defect;
    EXPECT_EQ(testing_support::read_tree("gsf.cfb", &defect), tree) << defect;
}

// Version 4 files have sectors of 4096 bytes instead of 512. This one is stored with the tests,
// and the loops below rebuild the contents it must have.
TEST(CompoundFileRead, VersionFourFile)
{
    const TreeContents tree = testing_support::read_tree(testing_support::data_file("compound/v4.cfb"));
    std::string small(100, '\0'), large(10000, '\0');
    for (std::size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<char>(i % 251);
    // 253 does not divide the sector size, so each sector starts with a different value (0, 48,
    // 96), and sectors read in the wrong order would be noticed.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i % 253);
    EXPECT_EQ(tree, (TreeContents{{"small", small}, {"large", large}, {"folder", storage_mark},
                                  {"folder/inner", "0123456789"}}));
}

}  // namespace
