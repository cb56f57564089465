// "extrud.tk2": the golden file of the writer, free-format reading, the task
// fields the reader fills, and the files it refuses.
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/section_grid_file.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using kalvix::contour::Grid2D;
using kalvix::contour::Point2;
using kalvix::elements::ExtrusionTask;
using kalvix::taskfile::READ_FILE_2D_EXP;
using kalvix::taskfile::read_section_grid_file;
using kalvix::taskfile::SectionGridWriter;
using testing_support::data_file;
using testing_support::read_bytes;
using testing_support::ScratchDir;

// Builds a Grid2D from 0-based vectors. The grid's arrays count from 1, so entry i-1 becomes node
// i, while the node numbers inside `elements` are already 1-based and are copied as they stand.
// `kinds` needs at least as many entries as `xy`, because the loop runs to the node count and does
// not check its size.
Grid2D grid(const std::vector<Point2>& xy, std::int32_t corners, const std::vector<std::array<int, 6>>& elements,
            const std::vector<std::uint8_t>& kinds)
{
    Grid2D g;
    g.node_count = static_cast<std::int32_t>(xy.size());
    g.vertex_count = corners;
    g.element_count = static_cast<std::int32_t>(elements.size());
    g.nodes_per_element = 6;
    g.vertices_per_element = 3;
    g.xy = platform::Array1<Point2>(g.node_count);
    g.node_kind = platform::Array1<std::uint8_t>(g.node_count);
    for (std::int32_t i = 1; i <= g.node_count; ++i) {
        g.xy(i) = xy[static_cast<std::size_t>(i - 1)];
        g.node_kind(i) = kinds[static_cast<std::size_t>(i - 1)];
    }
    // One column per element, with its six node numbers down the rows: three corners, then three
    // side nodes.
    g.connectivity = platform::Matrix1<std::int32_t>(6, g.element_count);
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        for (int r = 1; r <= 6; ++r)
            g.connectivity(r, e) = elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(r - 1)];
    return g;
}

// One triangle, and a unit square of two triangles (0.1 and 1/3 test the
// digits of the reals).
std::vector<Grid2D> two_sections()
{
    // The side nodes follow the corners in the order side 3-1, side 1-2, side 2-3: here node 4
    // lies between corners 3 and 1, node 5 between 1 and 2. In the second grid both triangles
    // share node 7 on the diagonal, and node 9 sits a third of the way up its side, not at the
    // middle.
    return {grid({{0, 0}, {2, 0}, {0, 1}, {0, 0.5}, {1, 0}, {1, 0.5}}, 3, {{1, 2, 3, 4, 5, 6}},
                 {65, 65, 65, 1, 1, 1}),
            grid({{0.1, 0}, {1, 0}, {1, 1}, {0.1, 1}, {0.55, 0}, {1, 0.5}, {0.55, 0.5}, {0.55, 1}, {0.1, 1.0 / 3.0}},
                 4, {{1, 2, 3, 7, 5, 6}, {1, 3, 4, 9, 7, 8}}, {65, 65, 64, 65, 1, 1, 0, 0, 1})};
}

// Writes the grids in order, pairing each with the area of the same index, so `areas` must be at
// least as long as `grids`. The writer takes the section count before the first section.
void write_file(const std::string& path, const std::vector<Grid2D>& grids, const std::vector<double>& areas)
{
    SectionGridWriter out(path, static_cast<std::int32_t>(grids.size()));
    for (std::size_t k = 0; k < grids.size(); ++k)
        kalvix::taskfile::WRITE_GR2D(grids[k], areas[k], out);
    // Closed before returning, since callers read the file back straight away.
    out.close();
}

// The counts are asserted first because the loop indexes both grids up to a's node count. A failed
// ASSERT leaves only this helper; the calling test goes on. Coordinates are compared exactly, so
// the text must carry enough digits to restore 0.1 and 1/3. The area is not compared here.
void expect_same(const Grid2D& a, const Grid2D& b)
{
    ASSERT_EQ(a.node_count, b.node_count);
    ASSERT_EQ(a.element_count, b.element_count);
    EXPECT_EQ(a.vertex_count, b.vertex_count);
    EXPECT_EQ(b.nodes_per_element, 6);
    EXPECT_EQ(b.vertices_per_element, 3);
    for (std::int32_t i = 1; i <= a.node_count; ++i) {
        EXPECT_EQ(a.xy(i).x, b.xy(i).x) << i;
        EXPECT_EQ(a.xy(i).y, b.xy(i).y) << i;
        EXPECT_EQ(a.node_kind(i), b.node_kind(i)) << i;
    }
    EXPECT_EQ(a.connectivity.vec(), b.connectivity.vec());
}

TEST(SectionGridFile, GoldenFileBothWays)
{
    ScratchDir dir;
    const auto grids = two_sections();
    write_file("extrud.tk2", grids, {1.0, 0.9});
    const std::string golden = read_bytes(data_file("kalvix/extrud.tk2"));
    // Without this check, a golden file and an output that were both empty would compare equal.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(read_bytes("extrud.tk2"), golden);

    // Reads the stored golden file, not the one just written, so the reader is checked
    // independently of the writer.
    const auto file = read_section_grid_file(data_file("kalvix/extrud.tk2").string());
    ASSERT_EQ(file.sections.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k)
        expect_same(grids[k], file.sections[k]);
    EXPECT_EQ(file.sections[1].area, 0.9);
    // One value per node: the second section has nine.
    EXPECT_EQ(file.sections[1].value.size(), 9);
}

TEST(SectionGridFile, ReaderTakesFreeFormat)
{
    ScratchDir dir;
    // Header 3 2; trailing values after the counts; node numbers out of order;
    // commas, D exponents, a real without digits after the point; a marked
    // (negative) node number.
    std::ofstream("extrud.tk2") << "3 2 extra\n"
                                   "1, 0.5D0\n"
                                   "3 6 0.0 0.0 0.0\n"
                                   "5 0. 0 65\n2 1 0 65\n1 0 1 65\n4 0.5 0 1\n6 0.5 0.5 1\n3 0 0.5 1\n"
                                   "1 2 3 -6 4 5\n"
                                   "0 1.5e1\n0 0\n"
                                   "0 2.5\n0 0\n";
    auto task = std::make_unique<ExtrusionTask>();
    // A value beyond the three sections of the file, to show below that the reader leaves it
    // alone.
    task->section_area(4) = 44.0;
    READ_FILE_2D_EXP(*task);
    ASSERT_EQ(task->sections.size(), 3);
    const Grid2D& g = task->sections(1);
    EXPECT_EQ(g.node_count, 6);
    EXPECT_EQ(g.vertex_count, 3);
    EXPECT_EQ(g.xy(1).x, 0.0);
    EXPECT_EQ(g.xy(2).x, 1.0);
    // Only this check tells line order from node numbers: the third node line is "1 0 1 65", so
    // node 3 gets y = 1. Placed by its leading number, node 3 would come from "3 0 0.5 1" and have
    // y = 0.5.
    EXPECT_EQ(g.xy(3).y, 1.0);
    EXPECT_EQ(g.node_kind(4), 1);
    EXPECT_EQ(g.connectivity(4, 1), -6);  // a marked node keeps its sign
    EXPECT_EQ(task->section_area(1), 0.5);
    EXPECT_EQ(task->section_area(2), 15.0);
    EXPECT_EQ(task->section_area(3), 2.5);
    EXPECT_EQ(task->section_area(4), 44.0);
    EXPECT_EQ(task->sections(2).element_count, 0);
    // The sections have 6, 0 and 0 nodes; the maps take the largest count.
    for (const auto& map : task->section_node_map)
        EXPECT_EQ(map.size(), 6);
}

TEST(SectionGridFile, SecondReadReplacesTheFirst)
{
    ScratchDir dir;
    auto task = std::make_unique<ExtrusionTask>();
    const auto grids = two_sections();
    write_file("extrud.tk2", grids, {1.0, 0.9});
    READ_FILE_2D_EXP(*task);
    // Four sections after two, with the square first, so that both the section count and the
    // content of slot 1 must change. Appending would give six sections.
    write_file("extrud.tk2", {grids[1], grids[1], grids[0], grids[0]}, {5.0, 6.0, 7.0, 8.0});
    READ_FILE_2D_EXP(*task);
    ASSERT_EQ(task->sections.size(), 4);
    expect_same(grids[1], task->sections(1));
    expect_same(grids[0], task->sections(4));
    EXPECT_EQ(task->sections(4).area, 8.0);
    EXPECT_EQ(task->section_area(3), 7.0);
    for (const auto& map : task->section_node_map)
        EXPECT_EQ(map.size(), grids[1].node_count);
}

// EXPECT_EXIT runs the read in a child process, so the loop survives each exit with code 1. The
// message is a regular expression matched against the child's stderr.
TEST(SectionGridFileDeath, BadFilesNameTheFile)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0 2\n", "extrud.tk2: line 1: the section count is 0; at least 1 is needed"},
        {"1 2\n-1 0.0\n0 0\n", "extrud.tk2: line 2: section 1, the element count is -1"},
        {"1 2\n0 0.0\n4 3\n", "extrud.tk2: line 3: section 1, the node count is 3; at least 4 is needed"},
        {"1 2\n1 0.0\n3 3\n1 0 0 65\n2 1 0 65\n3 0 1 65\n1 2 3 1 2 4\n",
         "extrud.tk2: line 7: section 1, element 1: node 4 is not among the 3 nodes"},
        {"1 2\n0 0.0\n1 1\n1 0 0 300\n", "extrud.tk2: line 4: section 1, node line 1: node kind 300 is not one byte"},
        {"2 2\n0 0.0\n0 0\n", "extrud.tk2: file ends while reading section 2, element count"},
        {"1 2\n0 abc\n", "extrud.tk2: line 2: .*section 1, area"},
        // Counts far beyond the file are refused before anything is sized by them.
        {"1 2\n999999999 0.0\n999999999 999999999\n",
         "extrud.tk2: line 3: section 1, the nodes and elements need 1999999998 lines, 0 are left"},
        {"999999999 2\n0 0.0\n0 0\n", "extrud.tk2: file ends while reading section 2, element count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        std::ofstream("extrud.tk2") << c.text;
        auto task = std::make_unique<ExtrusionTask>();
        EXPECT_EXIT(READ_FILE_2D_EXP(*task), testing::ExitedWithCode(1), c.message);
    }
    // A fresh directory in which no file is written, so opening it fails.
    ScratchDir dir;
    auto task = std::make_unique<ExtrusionTask>();
    EXPECT_EXIT(READ_FILE_2D_EXP(*task), testing::ExitedWithCode(1), "extrud.tk2: cannot open the file");
}

}  // namespace
