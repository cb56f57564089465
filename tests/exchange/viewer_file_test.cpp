// Reading the viewer mesh files, including files that would overrun the fixed
// buffers of a fixed-format reader.
#include "exchange/viewer_file.hpp"
#include "support/golden.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace exchange;
using testing_support::ScratchDir;

void write(const char* name, const std::string& text)
{
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // reader opens the file.
    std::ofstream(name, std::ios::binary) << text;
}

// A small file of the three bodies, written by the writer of the form and
// read back by its reader.
TEST(ViewerFile, WrittenFileKeepsItsGoldenBytesAndReadsBack)
{
    ScratchDir dir;
    {
        // The block ends the writer's life before the file is read; close() is checked inside it,
        // as a late write error could show up there.
        ViewerFileWriter out("visual.tmp");
        ASSERT_TRUE(out.ok());
        out.header(1.25, -0.5, 1.25, 2.0, {1, 1, 1});
        // Vertex count, then face count; the calls that follow must supply just as many. A
        // workpiece vertex has three coordinates and 15 values, a tool vertex three coordinates
        // and 6.
        out.body(3, 1);
        for (int v = 0; v < 3; ++v)
            out.vertex({0.1 * v, 0.2 * v, 0.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15.5 + v});
        out.face({2, 1, 0});
        out.body(3, 1);
        for (int v = 0; v < 3; ++v)
            out.vertex({-0.1 * v, 0.2 * v, 0.0, 1, 2, 3, 4, 5, 6});
        out.face({0, 1, 2});
        out.body(4, 1);
        for (int v = 0; v < 4; ++v)
            out.vertex({0.5 * (v % 2), 0.5 * (v / 2), -0.01, 1, 2, 3, 4, 5, 6});
        // The loop sets the corners row by row, so 2 and 3 are swapped here to go round the
        // square; 0, 1, 2, 3 would cross itself.
        out.face({0, 1, 3, 2});
        EXPECT_TRUE(out.close());
    }
    testing_support::expect_golden_bytes(testing_support::read_bytes("visual.tmp"), "exchange/visual.tmp");

    // 15 is the number of values for each workpiece vertex; the file is read by that number.
    const ViewerFileResult r = read_viewer_file("visual.tmp", 15);
    ASSERT_TRUE(r.opened);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.file.x_offset, 1.25f);
    EXPECT_EQ(r.file.y_offset, -0.5f);
    EXPECT_EQ(r.file.scale, 2.0f);
    EXPECT_EQ(r.file.present, (std::array<bool, 3>{true, true, true}));
    const ViewerBody& w = r.file.bodies[workpiece];
    ASSERT_EQ(w.vertices.size(), 3u);
    EXPECT_EQ(w.vertices[2], (platform::scene::Vec3{0.2f, 0.4f, 0.0f}));
    // Values lie in one flat list, 15 to a vertex: the last value of vertex 2 is at index 44 and
    // was written as 15.5 + 2.
    EXPECT_EQ(w.values[2 * 15 + 14], 17.5f);
    EXPECT_EQ(w.corners, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(r.file.bodies[lower_tool].corner_counts, std::vector<int>{4});
    EXPECT_EQ(r.file.bodies[lower_tool].corners, (std::vector<int>{0, 1, 3, 2}));
}

TEST(ViewerFile, MissingFileIsNotOpenedAndTruncatedFileIsRefused)
{
    ScratchDir dir;
    EXPECT_FALSE(read_viewer_file("visual.tmp", 15).opened);
    std::filesystem::create_directory("visual.tmp");  // a folder is no file either
    EXPECT_FALSE(read_viewer_file("visual.tmp", 15).opened);
    // The folder has to go, as the cases below write a file of the same name.
    std::filesystem::remove("visual.tmp");

    struct Case {
        const char* text;
        const char* message;
    };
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
        const auto r = read_viewer_file("visual.tmp", 0, "visual.tmp");
        // Opened and refused are separate: a file with bad content still counts as opened, and the
        // error text tells the fault.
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
    // With two values asked for, a workpiece line needs five numbers. The tool's lines still hold
    // six values each, whatever number is passed.
    const auto r = read_viewer_file("visual.tmp", 2, "visual.tmp");
    ASSERT_EQ(r.error, "");
    const ViewerBody& w = r.file.bodies[workpiece];
    // The 99 is dropped, and the value missing from the second line becomes 0 instead of being
    // taken from the third line.
    EXPECT_EQ(w.values, (std::vector<float>{1, 2, 3, 0, 5, 6}));
    EXPECT_EQ(w.corner_counts, std::vector<int>{3});
    // All five corners of the skipped face are consumed, so the next face starts at its own count;
    // its 3, 2, 1 become 2, 1, 0 in memory.
    EXPECT_EQ(w.corners, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(r.file.bodies[upper_tool].vertices.size(), 3u);
    EXPECT_FALSE(r.file.present[lower_tool]);
    EXPECT_EQ(r.file.y_offset, 2.0f);
    // Faults of one kind share a single warning with their number, so two bad lines and one bad
    // face give two warnings.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], "visual.tmp: 2 vertex lines of the workpiece do not hold the 5 numbers expected: "
                             "extra values are ignored, missing ones read as 0");
    EXPECT_EQ(r.warnings[1], "visual.tmp: 1 faces of the workpiece with other than 3 or 4 corners are skipped");
}

}  // namespace
