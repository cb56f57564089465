// The mesh side files and the export files: golden files of the two-wedge
// model with their line widths, the element selection of "fem.tmp", values
// that overflow their fields, meshes without x extent or surface, and export
// names longer than their field.
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/result_storage.hpp"
#include "kalvix/taskfile/side_files.hpp"
#include "support/scratch_dir.hpp"
#include "support/task_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace kalvix::taskfile;
using kalvix::model::Mesh3D;
using testing_support::lines_of;
using testing_support::read_bytes;
using testing_support::task_element_tables;
using testing_support::two_wedge_model;

// The widths of lines first..last (1-based, inclusive).
std::vector<std::size_t> widths(const std::vector<std::string>& lines, std::size_t first, std::size_t last)
{
    std::vector<std::size_t> w;
    for (std::size_t i = first; i <= last; ++i)
        w.push_back(lines.at(i - 1).size());
    return w;
}

TEST(SideFiles, GoldenFilesOfTheTwoWedgeModel)
{
    testing_support::ScratchDir dir;
    const Mesh3D mesh = two_wedge_model();
    kalvix::elements::ExtrusionTask task;
    WRITE_VISUAL_TMP(mesh, task_element_tables().FR_WEDGE15);
    WRITE_FEM_TMP(mesh);
    WRITE_GNOM_01(mesh, task);
    WRITE_GNOM_REZ(mesh, task);
    for (const char* file : {"visual.tmp", "fem.tmp", "task.01", "task.bar"}) {
        const auto golden = testing_support::data_file(std::string("kalvix/taskfile/two_wedge/") + file);
        if (std::getenv("UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << read_bytes(file);
        EXPECT_EQ(read_bytes(file), read_bytes(golden)) << file;
    }

    // 27 nodes, all on the surface; two wedges of two end faces (4 triangles
    // each) and three sides (6 each).
    const auto visual = lines_of(read_bytes("visual.tmp"));
    ASSERT_EQ(visual.size(), 3u + 27 + 4 * 52);
    EXPECT_EQ(visual[2], " 27 52");
    EXPECT_EQ(widths(visual, 4, 30), std::vector<std::size_t>(27, 96));

    const auto fem = lines_of(read_bytes("fem.tmp"));
    ASSERT_EQ(fem.size(), 3u + 10 + 2);
    EXPECT_EQ(fem[1], " 2");
    EXPECT_EQ(fem[2], " 10 10");
    EXPECT_EQ(widths(fem, 4, 13), std::vector<std::size_t>(10, 128));
    EXPECT_EQ(widths(fem, 14, 15), std::vector<std::size_t>(2, 36));

    const std::string task01 = read_bytes("task.01");
    EXPECT_NE(task01.find("\x93\xA7\xAB\xAE\xA2"), std::string::npos);
    const auto model = lines_of(task01);
    ASSERT_EQ(model.size(), 7u + 14 + 6 + 4 + 1);
    EXPECT_EQ(widths(model, 8, 20), std::vector<std::size_t>(13, 87));
    EXPECT_EQ(model[20].size(), 42u);
    EXPECT_EQ(widths(model, 28, 31), (std::vector<std::size_t>{78, 66, 78, 66}));
    EXPECT_EQ(model[0], " BASYS  \"\" ");
    EXPECT_EQ(model.back(), " ENDE");

    const auto result = lines_of(read_bytes("task.bar"));
    ASSERT_EQ(result.size(), 4u + 27 + 3);
    EXPECT_EQ(widths(result, 1, 4), (std::vector<std::size_t>{68, 68, 69, 69}));
    EXPECT_EQ(widths(result, 5, 31), std::vector<std::size_t>(27, 82));
    EXPECT_EQ(widths(result, 32, 34), std::vector<std::size_t>(3, 83));
}

// A node number stored negative (a mark) names its node by the absolute value
// in the side files and in the surface stream of the result storage.
TEST(SideFiles, MarkedNodeNumbersNameTheirNodes)
{
    const Mesh3D plain = two_wedge_model();
    Mesh3D marked = plain;
    for (const auto& [k, e] : {std::pair{1, 1}, {8, 1}, {14, 2}, {4, 2}})
        marked.grid.conn(k, e) = -marked.grid.conn(k, e);
    EXPECT_EQ(visual_tmp_text(marked), visual_tmp_text(plain));
    EXPECT_EQ(fem_tmp_text(marked), fem_tmp_text(plain));
    EXPECT_EQ(task_01_text(marked), task_01_text(plain));
    const auto& wedge = task_element_tables().FR_WEDGE15;
    const auto a = encode_shell(marked, wedge), b = encode_shell(plain, wedge);
    EXPECT_TRUE(std::equal(a.bytes().begin(), a.bytes().end(), b.bytes().begin(), b.bytes().end()));
}

TEST(SideFiles, FemSelectsElementsOfThreeCornersAboveCode64)
{
    Mesh3D mesh = two_wedge_model();
    auto& g = mesh.grid;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n)
        g.nodeCode(n) = static_cast<std::int8_t>(n <= g.cornerCount ? 64 : 1);
    EXPECT_EQ(fem_tmp_text(mesh), " 1\n 0\n 0 0\n");

    // Wedge 2 (corners 1, 7, 8, 4, 9, 10): two coded corners are not enough.
    g.nodeCode(7) = 65;
    g.nodeCode(9) = 70;
    EXPECT_EQ(lines_of(fem_tmp_text(mesh))[1], " 0");
    g.nodeCode(1) = 73;
    const auto lines = lines_of(fem_tmp_text(mesh));
    ASSERT_EQ(lines.size(), 3u + 6 + 1);
    EXPECT_EQ(lines[1], " 1");
    EXPECT_EQ(lines[2], " 6 6");
    EXPECT_EQ(lines.back(), "    1     2     3     4     5     6 ");
    EXPECT_EQ(lines[3].substr(125), " 73");
}

TEST(SideFiles, OverflowsZeroExtentsAndBareMeshes)
{
    Mesh3D mesh = two_wedge_model();
    mesh.grid.coord(1).x = 1000.0;
    const auto fem = lines_of(fem_tmp_text(mesh));
    EXPECT_EQ(fem[3].substr(0, 22), "**********   0.000000 ");
    EXPECT_EQ(fem[3].size(), 128u);

    // Without x extent the coordinates are not scaled.
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n)
        mesh.grid.coord(n).x = 2.5;
    const auto visual = lines_of(visual_tmp_text(mesh));
    EXPECT_EQ(visual[3].substr(0, 10), " 0.000000 ");
    EXPECT_EQ(visual[3].size(), 96u);

    mesh.contCount = 0;
    mesh.contElem.clear();
    const auto bare = lines_of(visual_tmp_text(mesh));
    EXPECT_EQ(bare[2], " 27 0");
    EXPECT_EQ(bare.size(), 3u + 27);
}

TEST(SideFilesDeathTest, ExportNamesLongerThanTheirFieldStop)
{
    testing_support::ScratchDir dir;
    const Mesh3D mesh = two_wedge_model();
    kalvix::elements::ExtrusionTask task;
    std::string folder(53, 'w');
    task.work_dir = folder + '/';
    EXPECT_EXIT(WRITE_GNOM_01(mesh, task), testing::ExitedWithCode(1),
                "export file name \"w+/task.01\" has 61 characters, more than 60");
    std::filesystem::create_directory(folder);
    WRITE_GNOM_REZ(mesh, task);
    EXPECT_TRUE(std::filesystem::exists(task.work_dir.str() + "task.bar"));
}

}  // namespace
