// Reading "funcname.dat", and the result functions of a pass file.
#include "exchange/viewer_file.hpp"
#include "skolvar/core/function_names.hpp"
#include "skolvar/core/function_set.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace skolvar;
using testing_support::ScratchDir;

// The temporary stream closes at the end of the statement, so the text is complete on disk before
// the next read; each call replaces the earlier content. Binary mode keeps "\n" as one byte.
void write(const char* name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

TEST(FunctionNames, PassFileGivesTheFifteenWorkpieceFunctionsWithTheirRanges)
{
    const auto names = builtin_function_names();
    const auto result = exchange::read_viewer_file(testing_support::data_file("skolvar/visual.tmp"), 15);
    ASSERT_TRUE(result.opened);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.warnings.empty());
    const exchange::ViewerFile& f = result.file;
    EXPECT_EQ(f.scale, 2.0f);
    EXPECT_EQ(f.x_offset, 0.0f);
    EXPECT_EQ(f.present, (std::array<bool, 3>{true, true, true}));
    const exchange::ViewerBody& w = f.bodies[exchange::workpiece];
    ASSERT_EQ(w.vertices.size(), 1336u);
    EXPECT_EQ(w.corner_counts.size(), 744u);
    EXPECT_EQ(f.bodies[exchange::upper_tool].value_count, 0);
    EXPECT_EQ(f.bodies[exchange::lower_tool].corner_counts, std::vector<int>(32, 4));

    CFunctionSet set;
    set.Init(15, &names, static_cast<int>(w.vertices.size()));
    // The values lie vertex by vertex, 15 to each, so vertex 2 starts at index 30. The ranges are
    // asked for only after the last vertex is set.
    for (std::size_t v = 0; v < w.vertices.size(); ++v)
        set.SetVertexValues(static_cast<int>(v), &w.values[v * 15]);
    struct Range {
        const char* name;
        float min, max;
    };
    const Range ranges[] = {{"Vx", -61.728395f, 0.0f},   {"Vy", 500.0f, 692.041522f}, {"Ti", 519.63f, 666.0095f},
                            {"T", 20.0f, 120.0f},        {"S0", -129.903811f, 100.0f}, {"Sz", -0.379676f, 0.260071f},
                            {"M", 0.0f, 3999.886398f}};
    // The comparison is exact: each literal must round to the very float that was read.
    for (const Range& r : ranges) {
        EXPECT_EQ(set.GetMinByName(r.name), r.min) << r.name;
        EXPECT_EQ(set.GetMaxByName(r.name), r.max) << r.name;
    }
}

TEST(FunctionNames, BuiltInNamesWithoutTheFileAndLimitsWithIt)
{
    // The first read needs a working directory without a funcname.dat.
    ScratchDir dir;
    auto r = read_function_names("funcname.dat");
    EXPECT_FALSE(r.from_file);
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names[4], "T");

    // A count of 0 is a valid file: the list is empty and the built-in names do not step in.
    write("funcname.dat", "0\n");
    r = read_function_names("funcname.dat");
    EXPECT_TRUE(r.from_file);
    EXPECT_TRUE(r.names.empty());
    EXPECT_TRUE(r.warnings.empty());

    std::string many = "17\n";
    for (int i = 0; i < 17; ++i)
        many += "F" + std::to_string(i) + "\n";
    // The long name is the eighteenth, after the 17 announced, so it brings no warning about its
    // length; F0 to F14 stay.
    write("funcname.dat", many + "ThisNameIsLongerThanTwentyCharacters\n");
    r = read_function_names("funcname.dat");
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names.back(), "F14");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "funcname.dat: 17 names are more than 15; the first 15 are used");

    // Blanks separate names as well as line ends do. Two of three announced names are found and
    // kept, the second cut after "Than", its 20th character; the warning about the count comes
    // before the one about the length.
    write("funcname.dat", "3 T ThisNameIsLongerThanTwentyCharacters");
    r = read_function_names("funcname.dat");
    EXPECT_EQ(r.names, (std::vector<std::string>{"T", "ThisNameIsLongerThan"}));
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "funcname.dat: the file holds 2 of its 3 names");
    EXPECT_EQ(r.warnings[1], "funcname.dat: names longer than 20 characters are cut to that length");

    // A count that is no number gives the built-in names, as a missing file does, and one warning.
    write("funcname.dat", "many\n");
    r = read_function_names("funcname.dat");
    EXPECT_FALSE(r.from_file);
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.warnings.size(), 1u);
}

TEST(FunctionNames, BundledFileNamesTheFifteenValuesOfThePassFiles)
{
    // Reads the example file itself, so an edit there that changes the number of names or moves T
    // from index 4 fails here.
    const auto r = read_function_names(testing_support::data_file("../../examples/funcname.dat"));
    EXPECT_TRUE(r.from_file);
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names[4], "T");  // list position 5: the temperature scale
}

}  // namespace
