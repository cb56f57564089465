// Reading "funcname.dat" and the viewer mesh files, including files that
// would overrun the fixed buffers of a fixed-format reader.
#include "skolvar/core/function_set.hpp"
#include "skolvar/core/viewer_file.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace skolvar;
using testing_support::ScratchDir;

// Writes small or damaged input files and checks what the readers of viewer meshes and function
// names make of them. Both readers report through their result: a mesh that cannot be used sets an
// error, while oddities that can be worked around only add warnings. The names decide how many
// values a workpiece vertex carries, and those values go on to a CFunctionSet, which finds their
// ranges. The expected messages are compared word for word, so rewording one in a reader means
// changing it here too.
void write(const char* name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

TEST(ViewerFile, PassFileGivesTheFifteenWorkpieceFunctionsWithTheirRanges)
{
    const auto names = builtin_function_names();
    const auto result = read_viewer_file(testing_support::data_file("skolvar/visual.tmp"), 15);
    ASSERT_TRUE(result.opened);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.warnings.empty());
    const ViewerFile& f = result.file;
    EXPECT_EQ(f.scale, 2.0f);
    EXPECT_EQ(f.x_offset, 0.0f);
    EXPECT_EQ(f.present, (std::array<bool, 3>{true, true, true}));
    const ViewerBody& w = f.bodies[workpiece];
    // The wire section has 44 nodes, 60 triangles and 26 contour edges. Two flat copies and 12
    // strips per edge give 88 + 1248 vertices and 120 + 624 faces.
    ASSERT_EQ(w.vertices.size(), 1336u);
    EXPECT_EQ(w.corner_counts.size(), 744u);
    // The die's vertex lines carry six further numbers, but values are kept for the workpiece
    // only.
    EXPECT_EQ(f.bodies[upper_tool].value_count, 0);
    EXPECT_EQ(f.bodies[lower_tool].corner_counts, std::vector<int>(32, 4));

    CFunctionSet set;
    set.Init(15, &names, static_cast<int>(w.vertices.size()));
    // The values lie in one flat array, 15 to a vertex. The ranges are complete only after the
    // last vertex, so the loop has to reach it.
    for (std::size_t v = 0; v < w.vertices.size(); ++v)
        set.SetVertexValues(static_cast<int>(v), &w.values[v * 15]);
    struct Range {
        const char* name;
        float min, max;
    };
    // These follow from the formulas behind the pass file: Vy ends at 500 / 0.85² = 692.04, and T
    // peaks at 20 + 80 + 20 = 120 on the surface after the cone. The comparison is exact, so the
    // numbers must survive the way through the text file unchanged.
    const Range ranges[] = {{"Vx", -61.728395f, 0.0f},   {"Vy", 500.0f, 692.041522f}, {"Ti", 519.63f, 666.0095f},
                            {"T", 20.0f, 120.0f},        {"S0", -129.903811f, 100.0f}, {"Sz", -0.379676f, 0.260071f},
                            {"M", 0.0f, 3999.886398f}};
    for (const Range& r : ranges) {
        EXPECT_EQ(set.GetMinByName(r.name), r.min) << r.name;
        EXPECT_EQ(set.GetMaxByName(r.name), r.max) << r.name;
    }
}

TEST(ViewerFile, MissingFileIsNotOpenedAndTruncatedFileIsRefused)
{
    ScratchDir dir;
    EXPECT_FALSE(read_viewer_file("visual.tmp", 15).opened);
    std::filesystem::create_directory("visual.tmp");  // a folder is no file either
    EXPECT_FALSE(read_viewer_file("visual.tmp", 15).opened);
    std::filesystem::remove("visual.tmp");

    struct Case {
        const char* text;
        const char* message;
    };
    // The third line tells which bodies are present and the fourth gives the vertex and face
    // counts of the first of them. Face corners count from 1, so with three vertices corner 4 is
    // the first one out of range.
    const Case cases[] = {
        {"", "visual.tmp: line 1: the file ends before the x offset"},
        {"0 0 0 1\n1\n1 0 0\n3 1\n 0 0 0\n1 0 0\n", "visual.tmp: the file ends after 2 of the 3 vertices of the workpiece"},
        {"0 0 0 1\n1\n1 0 0\n3 1\n 0 0 0\n1 0 0\n0 1 0\n3\n1\n2\n4\n",
         "visual.tmp: line 11: face 1 of the workpiece names vertex 4 of 3"},
        {"0 0 0 1\n1\n1 0 0\nx 1\n", "visual.tmp: line 4: the vertex count 'x' is not an integer"},
        {"0 0 0 1\n1\n0 1 0\n-3 1\n", "visual.tmp: line 4: negative counts -3 1 of the upper tool"},
    };
    for (const Case& c : cases) {
        write("visual.tmp", c.text);
        // With 0 functions a workpiece vertex line holds just its three coordinates. The last
        // argument is the name that starts each message.
        const auto r = read_viewer_file("visual.tmp", 0, "visual.tmp");
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.error, c.message);
    }
}

TEST(ViewerFile, OddVertexLinesAndFacesNeverShiftWhatFollows)
{
    ScratchDir dir;
    // Two functions; the first vertex line has an extra value, the second one
    // value short; one face has five corners and is skipped; the tool after
    // the workpiece still reads right.
    write("visual.tmp",
          "1 2 3 4\n1\n1 1 0\n"
          "3 2\n 0 0 0 1 2 99\n1 0 0 3\n0 1 0 5 6\n"
          "5\n1\n2\n3\n1\n2\n3\n3\n2\n1\n"
          "3 1\n 0 0 0 1 2 3 4 5 6\n1 0 0 1 2 3 4 5 6\n0 1 0 1 2 3 4 5 6\n3\n1\n2\n3\n");
    const auto r = read_viewer_file("visual.tmp", 2, "visual.tmp");
    ASSERT_EQ(r.error, "");
    const ViewerBody& w = r.file.bodies[workpiece];
    // The 99 is dropped and the missing second value becomes 0, so the third vertex still starts
    // at its own place in the flat array.
    EXPECT_EQ(w.values, (std::vector<float>{1, 2, 3, 0, 5, 6}));
    EXPECT_EQ(w.corner_counts, std::vector<int>{3});
    // The skipped face's five corner lines must still be read past; the next face then gives 3, 2,
    // 1, stored from 0 as 2, 1, 0.
    EXPECT_EQ(w.corners, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(r.file.bodies[upper_tool].vertices.size(), 3u);
    EXPECT_FALSE(r.file.present[lower_tool]);
    EXPECT_EQ(r.file.y_offset, 2.0f);
    // The nine numbers on each tool vertex line raise no warning; both entries concern the
    // workpiece.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "visual.tmp: 2 vertex lines of the workpiece do not hold the 5 numbers expected: "
                             "extra values are ignored, missing ones read as 0");
    EXPECT_EQ(r.warnings[1], "visual.tmp: 1 faces of the workpiece with other than 3 or 4 corners are skipped");
}

TEST(FunctionNames, BuiltInNamesWithoutTheFileAndLimitsWithIt)
{
    ScratchDir dir;
    auto r = read_function_names("funcname.dat");
    EXPECT_FALSE(r.from_file);
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names[4], "T");

    // A count of 0 is a valid file with no names, and the built-in ones do not step in.
    write("funcname.dat", "0\n");
    r = read_function_names("funcname.dat");
    EXPECT_TRUE(r.from_file);
    EXPECT_TRUE(r.names.empty());
    EXPECT_TRUE(r.warnings.empty());

    std::string many = "17\n";
    for (int i = 0; i < 17; ++i)
        many += "F" + std::to_string(i) + "\n";
    // The overlong name comes after the 17 announced, so it is never used and causes no second
    // warning.
    write("funcname.dat", many + "ThisNameIsLongerThanTwentyCharacters\n");
    r = read_function_names("funcname.dat");
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names.back(), "F14");
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "funcname.dat: 17 names are more than 15; the first 15 are used");

    // Names are separated by any white space, not only line ends. Two faults in one file give two
    // warnings, and the names that were found are still used.
    write("funcname.dat", "3 T ThisNameIsLongerThanTwentyCharacters");
    r = read_function_names("funcname.dat");
    EXPECT_EQ(r.names, (std::vector<std::string>{"T", "ThisNameIsLongerThan"}));
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "funcname.dat: the file holds 2 of its 3 names");
    EXPECT_EQ(r.warnings[1], "funcname.dat: names longer than 20 characters are cut to that length");

    // Without a readable count the result is the same as without a file, except for the warning.
    write("funcname.dat", "many\n");
    r = read_function_names("funcname.dat");
    EXPECT_FALSE(r.from_file);
    EXPECT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.warnings.size(), 1u);
}

TEST(FunctionNames, BundledFileNamesTheFifteenValuesOfThePassFiles)
{
    const auto r = read_function_names(std::filesystem::path(TEST_DATA_DIR) / "../../examples/funcname.dat");
    EXPECT_TRUE(r.from_file);
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.names.size(), 15u);
    EXPECT_EQ(r.names[4], "T");  // list position 5: the temperature scale
}

}  // namespace
