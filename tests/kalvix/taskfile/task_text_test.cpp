// The text task file: the round trip binary -> text -> binary at every kind
// of level, the columns and roundings of the formatted records, the level
// gates, the reader's list rules, the golden file of a level-90 task, the
// refusals of names, counts and numbers that do not fit, the three stops, and
// damaged files.
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/taskfile/task_bin.hpp"
#include "kalvix/taskfile/task_text.hpp"
#include "platform/fatal.hpp"
#include "support/golden.hpp"
#include "support/scratch_dir.hpp"
#include "support/section_grids.hpp"
#include "support/task_models.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

using namespace kalvix::taskfile;
using testing_support::fresh_task;
using testing_support::lines_of;
using testing_support::read_bytes;
using testing_support::sample_task;
using testing_support::write_bytes;

// ------------------------------------------------------------------ fixtures

double to_decimals(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}
float to_decimals(float v, int decimals) { return static_cast<float>(to_decimals(static_cast<double>(v), decimals)); }

// The workpiece: 42 wedges that the first grid builder sweeps from a square
// section the mesher makes, with contact faces of 7 and of 9 points; the
// values of the formatted records cut to the decimals of their columns.
const Mesh3D& text_model()
{
    static const Mesh3D model = [] {
        Mesh3D m = testing_support::built_model(testing_support::meshed_grid(testing_support::square_contour(4.0), 6));
        for (auto& f : m.contElem)
            for (int k = 1; k <= 13; ++k)
                for (float& v : f.point_array(k))
                    v = to_decimals(v, 5);
        for (auto& n : m.surfNode) {
            n.friction = to_decimals(n.friction, 2);
            n.refNormalVel = to_decimals(n.refNormalVel, 2);
            n.dvp = to_decimals(n.dvp, 2);
            for (float* v : {&n.nx, &n.ny, &n.nz})
                *v = to_decimals(*v, 5);
        }
        return m;
    }();
    return model;
}

// The sample task with two section grids of the mesher (a square and a
// circle) and its formatted values cut to the decimals of their columns.
ExtrusionTask text_task(std::int32_t process_type, std::int32_t level)
{
    ExtrusionTask t = sample_task(process_type, level);
    t.sections(1) = testing_support::meshed_grid(testing_support::square_contour(4.0), 6);
    t.sections(2) = testing_support::meshed_grid(testing_support::circle_contour(2.0, 0.5, 0.5, 16), 6);
    for (std::int32_t k = 1; k <= 2; ++k) {
        for (auto& p : t.sections(k).xy) {
            p.x = to_decimals(p.x, 2);
            p.y = to_decimals(p.y, 2);
        }
        t.section_area(k) = t.sections(k).area;
        for (auto& p : t.contours(k).xy) {
            p.x = to_decimals(p.x, 2);
            p.y = to_decimals(p.y, 2);
        }
        for (double& v : t.contour_aux(k).length)
            v = to_decimals(v, 3);
        for (double& v : t.contour_aux(k).angle)
            v = to_decimals(v, 3);
    }
    for (double* v : {&t.top_zone_length, &t.heat_length, &t.middle_zone_length, &t.sigma_switch, &t.host_len14,
                      &t.host_len21, &t.host_len22, &t.host_len23, &t.host_len16, &t.profile_length,
                      &t.section_factor, &t.section_option, &t.zone_base, &t.section_extent, &t.temp_billet,
                      &t.temp_tool, &t.temp_third, &t.extrusion_velocity})
        *v = to_decimals(*v, 2);
    for (auto* a : {&t.tool_length, &t.tool_plane})
        for (double& v : *a)
            v = to_decimals(v, 2);
    for (double& v : t.zone_plane)
        v = to_decimals(v, 2);
    for (double& v : t.friction)
        v = to_decimals(v, 2);
    for (double* v : {&t.speed_change, &t.stress_change, &t.temp_change, &t.visc_change, &t.nepr_par(1),
                      &t.nepr_par(2)})
        *v = to_decimals(*v, 5);
    return t;
}

std::string binary_bytes(ExtrusionTask task, Mesh3D mesh)
{
    ByteSink sink;
    BinaryWriteChannel io(sink);
    task_file(io, task, mesh);
    return {reinterpret_cast<const char*>(sink.bytes().data()), sink.bytes().size()};
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + '\n';
    return text;
}

// Line `line` with its value number `k` (from 0) replaced by `value`.
std::string with_value(const std::string& line, std::size_t k, const std::string& value)
{
    std::size_t at = line.find_first_not_of(' ');
    for (; k > 0; --k)
        at = line.find_first_not_of(' ', line.find(' ', at));
    const std::size_t end = std::min(line.find(' ', at), line.size());
    return line.substr(0, at) + value + line.substr(end);
}

// Index of the title line `title` (as it stands in the file, its leading
// record blank included).
std::size_t title_line(const std::vector<std::string>& lines, const std::string& title)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == title)
            return i;
    ADD_FAILURE() << "no line \"" << title << "\"";
    return 0;
}

// Reads `text` as the task file `name` into a fresh task.
struct ReadBack {
    ExtrusionTask task;
    Mesh3D mesh;
};
ReadBack read_text(const std::string& name, const std::string& text)
{
    write_bytes(name, text);
    ReadBack r{fresh_task(name), {}};
    EXPECT_TRUE(READ_TASK_TXT(r.task, r.mesh));
    return r;
}

// ------------------------------------------------------------------ round trips

// A binary file read, written as text, read back and written as a binary file
// again gives the same bytes, for values that fit the columns of the text.
TEST(TaskTextFile, TextBetweenTwoBinaryFilesChangesNoByte)
{
    for (const std::int32_t type : {5, 7})
        for (const std::int32_t level : {5, 45, 90, 100, 200, 1000}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", level " << level);
            testing_support::ScratchDir dir;
            ExtrusionTask task = text_task(type, level);
            task.task_name = "round.tk3";
            Mesh3D mesh = text_model();
            WRITE_TASK_BIN(task, mesh);
            const std::string binary = read_bytes("round.tk3");

            ExtrusionTask from_binary = fresh_task("round.tk3");
            Mesh3D binary_mesh;
            ASSERT_TRUE(READ_TASK_BIN(from_binary, binary_mesh));
            WRITE_TASK_TXT(from_binary, binary_mesh);
            ASSERT_NE(read_bytes("round.tk3"), binary);

            ExtrusionTask from_text = fresh_task("round.tk3");
            Mesh3D text_mesh;
            ASSERT_TRUE(READ_TASK_TXT(from_text, text_mesh));
            WRITE_TASK_BIN(from_text, text_mesh);
            EXPECT_TRUE(read_bytes("round.tk3") == binary);
            if (level >= 100) {
                EXPECT_EQ(text_mesh.grid.elemCount, 42);
                EXPECT_EQ(kalvix::model::mesh3d_fault(text_mesh), "");
            }
        }
}

// The list records keep every value whole: 64-bit coordinates (which the
// binary file cuts to 32 bits), node results, areas and the law.
TEST(TaskTextFile, ListRecordsKeepEveryDigit)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = sample_task(7, 1000);
    task.task_name = "full.txt";
    task.law.law_therm_aux(2) = -1.0 / 3.0e10;
    task.profile_result(3) = std::nextafter(0.3, 1.0);
    task.sections(2).area = 1.0 / 7.0;
    Mesh3D mesh = text_model();
    mesh.grid.coord(5).x = 1.0 / 3.0;
    mesh.result(7).flowStress = 1.0f / 3.0f;
    mesh.surfNode(4).normalStress = -123.456789f;
    WRITE_TASK_TXT(task, mesh);

    ReadBack r{fresh_task("full.txt"), {}};
    ASSERT_TRUE(READ_TASK_TXT(r.task, r.mesh));
    EXPECT_EQ(r.mesh.grid.coord(5).x, 1.0 / 3.0);
    EXPECT_EQ(r.mesh.result(7).flowStress, 1.0f / 3.0f);
    EXPECT_EQ(r.mesh.surfNode(4).normalStress, -123.456789f);
    EXPECT_EQ(r.task.law.law_therm_aux(2), -1.0 / 3.0e10);
    EXPECT_EQ(r.task.profile_result(3), std::nextafter(0.3, 1.0));
    EXPECT_EQ(r.task.sections(2).area, task.sections(2).area);
    EXPECT_EQ(r.task.section_area(2), task.sections(2).area);
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        ASSERT_EQ(std::memcmp(&r.mesh.result(n), &mesh.result(n), sizeof(kalvix::model::NodeResult)), 0) << n;
        ASSERT_EQ(r.mesh.grid.coord(n).z, mesh.grid.coord(n).z) << n;
    }
    EXPECT_EQ(r.task.title.str(), "Profile 4711, two wedges");
    EXPECT_EQ(r.task.law.law_name.str(), "Brevola material db");
}

// ------------------------------------------------------------------ columns

// The formatted records: each value in its columns, rounded to its decimals,
// and read back so; a value too wide for its field is written at its own
// width and reads back.
TEST(TaskTextFile, FormattedRecordsStandInTheirColumns)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = text_task(5, 1000);
    task.task_name = "cols.txt";
    task.friction(1) = 0.3333;
    task.extrusion_velocity = 2.0;
    task.temp_billet = 1234567.0;  // wider than F9.2
    task.contours(1).xy(3) = {12.5, -4.25};
    task.contour_aux(1).length(3) = 0.5;
    task.contour_aux(1).angle(3) = 1.125;
    task.sections(1).xy(12) = {1.5, -20.25};
    task.sections(1).node_kind(12) = 64;
    task.sections(1).xy(13) = {0.126, 0.0};
    task.sections(1).connectivity(2, 3) = -15;
    task.speed_change = 0.001;
    task.temp_change = 0.000004;
    task.max_steps = 30;
    task.host_storage = 1;
    Mesh3D mesh = text_model();
    mesh.surfNode(2).nx = 0.0f;
    mesh.surfNode(2).ny = 0.70711f;
    mesh.surfNode(2).nz = -0.70711f;
    mesh.contElem(1).ptVel(1)(1) = -100.0f;  // a contact speed wider than F9.5
    mesh.contElem(1).ptVel(2)(1) = 0.0f;
    mesh.contElem(1).ptVel(3)(1) = 0.0f;
    mesh.contElem(1).ptFrame(1)(1) = 1.0f;
    WRITE_TASK_TXT(task, mesh);
    const std::vector<std::string> lines = lines_of(read_bytes("cols.txt"));

    const std::size_t contours = title_line(lines, " Conturs of sections");
    EXPECT_EQ(lines[contours + 4 + 3], "   3     12.50     -4.25     0.500     1.125");
    const std::size_t grids = title_line(lines, "  data of 2d grids ");
    EXPECT_EQ(lines[grids + 3 + 12], "  12      1.50    -20.25  64");
    const std::size_t friction = title_line(lines, " Friction coefficients");
    EXPECT_EQ(lines[friction + 1], "     0.33");
    const std::size_t heat = title_line(lines, " Data for Temperature task ");
    EXPECT_EQ(lines[heat + 2], "1234567.00");
    EXPECT_EQ(lines[title_line(lines, " Velocity of extrusion") + 1], "     2.00");
    const std::size_t geometry = title_line(lines, " Geometrical dim");
    EXPECT_EQ(lines[geometry + 1], "    24.00");  // two values of one record, a line each
    EXPECT_EQ(lines[geometry + 2], "   180.00");
    EXPECT_EQ(lines[geometry + 5].size(), 20u);  // a pair
    const std::size_t faces = title_line(lines, "  data of contact surfases ");
    EXPECT_EQ(lines[faces + 4], "-100.00000   0.00000   0.00000 ");
    EXPECT_EQ(lines[faces + 5].substr(0, 10), "  1.00000 ");
    EXPECT_EQ(lines[faces + 8].size(), 10u);
    const std::size_t surface = title_line(lines, "  data of surfase nodes ");
    EXPECT_EQ(lines[surface + 2 + 6 + 2], "  0.00000   0.70711  -0.70711 ");
    const std::size_t options = title_line(lines, "  Options and system information ");
    EXPECT_EQ(lines[options + 9], "   0.00100");
    EXPECT_EQ(lines[options + 11], "   0.00000");

    ReadBack r{fresh_task("cols.txt"), {}};
    ASSERT_TRUE(READ_TASK_TXT(r.task, r.mesh));
    EXPECT_EQ(r.task.friction(1), 0.33);
    EXPECT_EQ(r.task.temp_billet, 1234567.0);
    EXPECT_EQ(r.task.sections(1).xy(13).x, 0.13);
    EXPECT_EQ(r.task.sections(1).connectivity(2, 3), 15);
    EXPECT_EQ(r.task.speed_change, 0.001);
    EXPECT_EQ(r.task.temp_change, 0.0);
    EXPECT_EQ(r.task.max_steps, 30);
    EXPECT_EQ(r.task.host_storage, 1);
    EXPECT_EQ(r.mesh.contElem(1).ptVel(1)(1), -100.0f);
    EXPECT_EQ(r.mesh.surfNode(2).ny, 0.70711f);
    for (std::int32_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(r.task.sections(k).nodes_per_element, 6);
        EXPECT_EQ(r.task.sections(k).vertices_per_element, 3);
        EXPECT_EQ(r.task.sections(k).value.size(), task.sections(k).node_count);
    }
}

// ------------------------------------------------------------------ gates

TEST(TaskTextFile, TheLevelChoosesTheSections)
{
    const std::vector<std::string> all = {" Conturs of sections",
                                          " Geometrical dim",
                                          " Reology of materials",
                                          " Friction coefficients",
                                          " Data for Temperature task ",
                                          " Velocity of extrusion",
                                          "  data of 2d grids ",
                                          " ***** DATA OF 3d MECH *****",
                                          "  data of contact surfases ",
                                          "  data of surfase nodes ",
                                          "  data of contact surfases in elements ",
                                          "  nodes per elements ",
                                          "  Output integral parameters ",
                                          "  Options and system information "};
    const struct {
        std::int32_t level;
        std::size_t sections;     // titled sections before the options
        std::size_t lines_before;  // lines ahead of the first title
        bool integrals;
    } cases[] = {{0, 0, 1, false}, {9, 0, 1, false}, {10, 0, 3, false}, {35, 1, 4, false},
                 {45, 2, 4, false}, {200, 12, 4, false}, {1000, 12, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        testing_support::ScratchDir dir;
        ExtrusionTask task = text_task(7, c.level);
        task.task_name = "gate.txt";
        Mesh3D mesh = text_model();
        WRITE_TASK_TXT(task, mesh);
        const std::string text = read_bytes("gate.txt");
        const std::vector<std::string> lines = lines_of(text);
        std::vector<std::string> titles;
        std::size_t first = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (std::find(all.begin(), all.end(), lines[i]) != all.end()) {
                if (titles.empty())
                    first = i;
                titles.push_back(lines[i]);
            }
        std::vector<std::string> expected(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.sections));
        if (c.integrals)
            expected.push_back(all[12]);
        expected.push_back(all[13]);
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(first, c.lines_before);
        EXPECT_EQ(lines.front(), " " + std::to_string(c.level));
        EXPECT_EQ(lines.size() - title_line(lines, all[13]), 18u);  // the options end the file

        // The reader takes exactly these: the fields of the other sections
        // keep what the task held.
        ExtrusionTask back = text_task(5, 3);
        back.task_name = "gate.txt";
        back.title = "kept";
        back.temp_billet = 11.0;
        back.axial_force = 9.0;
        back.max_steps = 7;
        Mesh3D back_mesh;
        ASSERT_TRUE(READ_TASK_TXT(back, back_mesh));
        EXPECT_EQ(back.level, c.level);
        EXPECT_EQ(back.max_steps, 25);
        EXPECT_EQ(back.title.str(), c.level >= 10 ? "Profile 4711, two wedges" : "kept");
        EXPECT_EQ(back.process_type, c.level >= 20 ? 7 : 5);
        EXPECT_EQ(back.temp_billet, c.level >= 70 ? 450.0 : 11.0);
        EXPECT_EQ(back.axial_force, c.level >= 1000 ? task.axial_force : 9.0);
        EXPECT_EQ(back_mesh.grid.nodeCount, c.level >= 100 ? mesh.grid.nodeCount : 0);
        EXPECT_EQ(back.contours.size(), c.level >= 30 ? 2 : task.contours.size());
    }
}

// A missing file changes nothing and says so; a longer file is replaced
// whole; the path joins the directory and the name as they stand.
TEST(TaskTextFile, PathsMissingFilesAndShorterContents)
{
    testing_support::ScratchDir dir;
    std::filesystem::create_directory("in a folder");
    ExtrusionTask task = text_task(5, 1000);
    task.work_dir = "in a folder/";
    task.task_name = "t.txt";
    Mesh3D mesh = text_model();
    ExtrusionTask untouched = task;
    EXPECT_FALSE(READ_TASK_TXT(untouched, mesh));
    EXPECT_TRUE(binary_bytes(untouched, mesh) == binary_bytes(task, mesh));

    WRITE_TASK_TXT(task, mesh);
    ASSERT_TRUE(std::filesystem::exists("in a folder/t.txt"));
    task.level = 0;
    WRITE_TASK_TXT(task, mesh);
    Mesh3D none;
    EXPECT_EQ(read_bytes("in a folder/t.txt"), task_text(task, none));

    // A blank directory, the name alone in the current directory.
    task.work_dir = "";
    task.level = 10;
    WRITE_TASK_TXT(task, mesh);
    ExtrusionTask back = fresh_task("t.txt");
    back.work_dir = "./";
    ASSERT_TRUE(READ_TASK_TXT(back, none));
    EXPECT_EQ(back.work_dir.str(), "");
}

// Empty lists hold their counts and nothing more, and read back empty: no
// contours, a contour and a section grid without points, a mesh without
// nodes, contact faces and surface nodes.
TEST(TaskTextFile, EmptyListsHoldTheirCountsOnly)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = text_task(5, 1000);
    task.task_name = "empty.txt";
    task.contour_count = 1;
    task.contours(1) = {};
    task.sections(2) = {};
    Mesh3D mesh;
    WRITE_TASK_TXT(task, mesh);
    const std::vector<std::string> lines = lines_of(read_bytes("empty.txt"));
    const std::size_t contours = title_line(lines, " Conturs of sections");
    EXPECT_EQ(lines[contours + 4], " 0 0");
    EXPECT_EQ(lines[contours + 5], " Geometrical dim");
    const std::size_t model = title_line(lines, " ***** DATA OF 3d MECH *****");
    const std::vector<std::string> expected = {" ***** DATA OF 3d MECH *****",
                                               " 0 0 0",
                                               " 0 0",
                                               "  data of contact surfases ",
                                               " 0",
                                               "  data of surfase nodes ",
                                               " 0",
                                               "  data of contact surfases in elements ",
                                               "  nodes per elements ",
                                               "  Output integral parameters "};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(model),
                                       lines.begin() + static_cast<std::ptrdiff_t>(model + expected.size())),
              expected);
    const std::size_t grids = title_line(lines, "  data of 2d grids ");
    EXPECT_EQ(lines[model - 2], " 0 0.0");  // grid 2: no elements, area 0
    EXPECT_EQ(lines[model - 1], " 0 0");    // no corners, no nodes
    EXPECT_GT(model, grids);

    ReadBack r{fresh_task("empty.txt"), {}};
    r.mesh = text_model();
    ASSERT_TRUE(READ_TASK_TXT(r.task, r.mesh));
    EXPECT_EQ(r.task.contours.size(), 1);
    EXPECT_EQ(r.task.contours(1).xy.size(), 0);
    EXPECT_EQ(r.task.contour_aux(1).length.size(), 0);
    EXPECT_EQ(r.task.sections(2).xy.size(), 0);
    EXPECT_EQ(r.mesh.grid.coord.size(), 0);
    EXPECT_EQ(r.mesh.contElem.size(), 0);
    EXPECT_EQ(r.mesh.surfNode.size(), 0);
    EXPECT_EQ(r.mesh.elemFaces.size(), 0);
}

// ------------------------------------------------------------------ the reader's rules

// Titles are skipped whatever they hold, record numbers other than the
// three checked ones are not compared, records may be split, joined by
// commas, repeated or left null, and unquoted names end at a blank.
TEST(TaskTextFile, TheReaderTakesAnyListForm)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = text_task(7, 1000);
    task.task_name = "forms.txt";
    Mesh3D mesh = text_model();
    WRITE_TASK_TXT(task, mesh);
    const std::string written = read_bytes("forms.txt");
    std::vector<std::string> lines = lines_of(written);
    const std::string expected = binary_bytes(task, mesh);

    // Titles replaced.
    std::vector<std::string> edited = lines;
    for (const char* t : {" Conturs of sections", "  data of 2d grids ", " ***** DATA OF 3d MECH *****",
                          "  nodes per elements ", "  Options and system information "})
        edited[title_line(edited, t)] = " 42 , 'anything' else";
    ReadBack r = read_text("forms.txt", joined(edited));
    EXPECT_TRUE(binary_bytes(r.task, r.mesh) == expected);

    // Record numbers of contour points and grid nodes (7, 7, 7), of contact
    // faces, face lists and elements, as written or not.
    edited = lines;
    const std::size_t contours = title_line(edited, " Conturs of sections");
    for (std::size_t j = 0; j < 3; ++j)
        edited[contours + 5 + j] = with_value(edited[contours + 5 + j], 0, "7");
    const std::size_t grids = title_line(edited, "  data of 2d grids ");
    for (std::size_t j = 0; j < 3; ++j)
        edited[grids + 4 + j] = with_value(edited[grids + 4 + j], 0, "1");
    const std::size_t elements = title_line(edited, "  nodes per elements ");
    edited[elements + 1] = with_value(edited[elements + 1], 0, "99");
    edited[title_line(edited, "  data of contact surfases ") + 2] = " 5 " + std::to_string(mesh.contElem(1).elem);
    r = read_text("forms.txt", joined(edited));
    EXPECT_TRUE(binary_bytes(r.task, r.mesh) == expected);

    // The level-30 records as other list forms: a split record, a comma, a
    // repeat count, a null value (keeps what the task held) and a slash.
    edited = lines;
    edited[contours + 2] = " 2,,";  // zone_count, and section_count null
    const std::size_t node_1 = title_line(edited, " ***** DATA OF 3d MECH *****") + 3;
    const std::size_t cut = edited[node_1].find(' ', 20);
    edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(node_1 + 1), edited[node_1].substr(cut));
    edited[node_1].resize(cut);
    r = read_text("forms.txt", joined(edited));
    ExtrusionTask null_count = task;
    null_count.section_count = fresh_task("x").section_count;
    EXPECT_TRUE(binary_bytes(r.task, r.mesh) == binary_bytes(null_count, mesh));

    edited = lines;
    const std::size_t options = title_line(edited, "  Options and system information ");
    edited[options + 1] = " 2*3 / ignored";  // mesh_level, grid3d_mode
    edited[options + 5] = " 1,2,3";
    r = read_text("forms.txt", joined(edited));
    EXPECT_EQ(r.task.mesh_level, 3);
    EXPECT_EQ(r.task.grid3d_mode, 3);
    EXPECT_EQ(r.task.band_stats.mech.equations, 1);
    EXPECT_EQ(r.task.band_stats.mech.front, 3);

    // Names without quotes end at a blank or a comma.
    edited = lines;
    edited[1] = " Profile 4711, two wedges";
    const std::size_t law = title_line(edited, " Reology of materials");
    edited[law + 2] = " Brevola,material db";
    r = read_text("forms.txt", joined(edited));
    EXPECT_EQ(r.task.title.str(), "Profile");
    EXPECT_EQ(r.task.title.view().size(), 60u);
    EXPECT_EQ(r.task.law.law_name.str(), "Brevola");

    // The wedge flag is true for 1 only.
    edited = lines;
    edited[elements + 1] = with_value(edited[elements + 1], 1, "2");
    edited[elements + 2] = with_value(edited[elements + 2], 1, "-1");
    r = read_text("forms.txt", joined(edited));
    EXPECT_FALSE(r.mesh.grid.is_wedge(1));
    EXPECT_FALSE(r.mesh.grid.is_wedge(2));
    EXPECT_TRUE(r.mesh.grid.is_wedge(3));
}

// Names with blanks, commas, slashes and apostrophes, a blank directory and
// an absolute one (the directory the file was found in) come back whole.
TEST(TaskTextFile, NamesComeBackWhole)
{
    testing_support::ScratchDir dir;
    const std::string here = dir.path().string() + "/";
    const struct {
        const char* title;
        std::string work_dir;
    } cases[] = {{"A, b / c 'd'", ""}, {"x", here}, {"'", "sub dir/"}};
    std::filesystem::create_directory("sub dir");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ExtrusionTask task = text_task(5, 100);
        task.title = c.title;
        task.work_dir = c.work_dir;
        task.task_name = "n, m.txt";
        task.law.law_name = "A/B, C";
        task.contour_file = "";
        Mesh3D mesh = text_model();
        WRITE_TASK_TXT(task, mesh);
        ExtrusionTask back = fresh_task("n, m.txt");
        back.work_dir = c.work_dir;
        Mesh3D m;
        ASSERT_TRUE(READ_TASK_TXT(back, m));
        EXPECT_EQ(back.title, task.title);
        EXPECT_EQ(back.work_dir, task.work_dir);
        EXPECT_EQ(back.law.law_name, task.law.law_name);
        EXPECT_EQ(back.contour_file.str(), "");
        EXPECT_EQ(back.zone_count, task.zone_count);  // the blank name took no value of its own
    }
}

// ------------------------------------------------------------------ golden file

TEST(TaskTextFile, GoldenFileOfALevel90Task)
{
    ExtrusionTask task = sample_task(7, 90);
    Mesh3D none;
    testing_support::expect_golden_bytes(task_text(task, none), "kalvix/taskfile/sample_90.txt");
}

// ------------------------------------------------------------------ refusals and stops

struct Damage {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    const char* message;  // expected on standard error
};

void expect_stop(const std::string& text, const char* message)
{
    EXPECT_EXIT(
        {
            write_bytes("bad.txt", text);
            ExtrusionTask t = fresh_task("bad.txt");
            Mesh3D m;
            READ_TASK_TXT(t, m);
        },
        testing::ExitedWithCode(1), message);
}

// A level-1000 text of the workpiece and the lines where its parts start.
struct Sample {
    std::vector<std::string> lines;
    std::size_t contours, grids, mesh, faces, surface, lists, elements, options;
};
Sample sample_text()
{
    ExtrusionTask task = text_task(5, 1000);
    Mesh3D mesh = text_model();
    Sample s;
    s.lines = lines_of(task_text(task, mesh));
    s.contours = title_line(s.lines, " Conturs of sections");
    s.grids = title_line(s.lines, "  data of 2d grids ");
    s.mesh = title_line(s.lines, " ***** DATA OF 3d MECH *****");
    s.faces = title_line(s.lines, "  data of contact surfases ");
    s.surface = title_line(s.lines, "  data of surfase nodes ");
    s.lists = title_line(s.lines, "  data of contact surfases in elements ");
    s.elements = title_line(s.lines, "  nodes per elements ");
    s.options = title_line(s.lines, "  Options and system information ");
    return s;
}

std::string line_no(std::size_t index) { return "line " + std::to_string(index + 1) + ": "; }

TEST(TaskTextFileDeathTest, TheThreeStopsEndTheRunAndWriteNothing)
{
    testing_support::ScratchDir dir;
    const Sample s = sample_text();
    std::vector<std::string> lines = s.lines;
    lines[s.mesh + 4] = with_value(lines[s.mesh + 4], 0, "3");  // node 2 numbered 3
    expect_stop(joined(lines), ("^error in read_tk3 #1\nbad.txt: " + line_no(s.mesh + 4) +
                                "record 2 holds the index 3\n$").c_str());

    lines = s.lines;
    lines[s.faces + 3] = " 8 1";
    expect_stop(joined(lines),
                ("^error 101\nbad.txt: " + line_no(s.faces + 3) + "contact face 1 has 8 points, not 7 or 9\n$").c_str());

    lines = s.lines;
    const std::size_t third = s.surface + 2 + 2 * 6;
    lines[third] = with_value(lines[third], 0, "4");
    expect_stop(joined(lines), ("^error 102\nbad.txt: " + line_no(third) + "record 3 holds the index 4\n$").c_str());

    // Nothing but the damaged file is left in the directory.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator("."))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"bad.txt"});
}

// Counts, numbers and names that do not fit what the file said before, or
// that would lead a later save elsewhere, are refused before anything is
// sized from them; each message names the file and the line.
TEST(TaskTextFileDeathTest, ValuesThatDoNotFitAreRefused)
{
    testing_support::ScratchDir dir;
    const Sample s = sample_text();
    const std::size_t nodes = s.mesh + 2;
    const Damage cases[] = {
        {"negative node count", [&](auto& l) { l[nodes] = " -3 10"; }, "node count -3 is negative"},
        {"huge node count", [&](auto& l) { l[nodes] = " 2000000000 10"; },
         "node count 2000000000 needs at least 2000000000 lines, [0-9]+ are left"},
        {"huge contour count", [&](auto& l) { l[s.contours + 3] = " 99999"; },
         "contour count 99999 needs at least 99999 lines"},
        {"huge contact face count", [&](auto& l) { l[s.faces + 1] = " 200"; },
         "contact face count 200 needs at least 7400 lines"},
        {"nodes per element", [&](auto& l) { l[s.mesh + 1] = " 42 2000000 6"; },
         "nodes per element 2000000: an element holds 0 to 15"},
        {"node number", [&](auto& l) { l[s.elements + 2] = " 2 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 185"; },
         "element 2: node number 185 is outside 0..184"},
        {"grid node number", [&](auto& l) { l[s.grids + 4 + 37] = " 1 2 3 4 5 -38"; },
         "section grid node number -38 is outside 1..37"},
        {"surface node of a node", [&](auto& l) { l[nodes + 1] = with_value(l[nodes + 1], 13, "9999"); },
         "node 1 names surface node 9999, outside 0..130"},
        {"element of a contact face", [&](auto& l) { l[s.faces + 2] = " 1 43"; }, "element 43 is outside 1..42"},
        {"a word for a number", [&](auto& l) { l[s.options + 2] = " thirty"; },
         "expected an integer for a 16-bit integer, found 'thirty'"},
        {"an 8-bit value", [&](auto& l) { l[s.options + 4] = " 300"; }, "an 8-bit integer 300 is outside -128..127"},
        {"the end of the file", [&](auto& l) { l.resize(s.options + 10); }, "file ends while reading a real"},
        {"a task name up", [&](auto& l) { l[2] = " '../up.txt'"; }, "the name \"../up.txt\" leads out of its folder"},
        {"a directory elsewhere", [&](auto& l) { l[s.options + 16] = " '/etc/'"; },
         "the name \"/etc/\" is an absolute path, not the one the file was found by"},
        {"a control character", [&](auto& l) { l[s.options + 16] = " 'a\tb/'"; }, "holds a control character"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = s.lines;
        c.edit(lines);
        expect_stop(joined(lines), (std::string("^bad.txt: (line [0-9]+: )?.*") + c.message).c_str());
    }
}

TEST(TaskTextFileDeathTest, WritersRefuseArraysShorterThanTheirCountsAndLongPaths)
{
    testing_support::ScratchDir dir;
    ExtrusionTask task = text_task(5, 100);
    task.task_name = "short.txt";
    Mesh3D mesh = text_model();
    mesh.grid.coord.resize(mesh.grid.nodeCount - 1);
    EXPECT_EXIT(WRITE_TASK_TXT(task, mesh), testing::ExitedWithCode(1),
                "^short.txt: cannot write the task: the node coordinates holds 183 entries, the node count is 184\n$");
    EXPECT_EXIT(WRITE_TASK_BIN(task, mesh), testing::ExitedWithCode(1), "the node coordinates holds 183 entries");
    mesh = text_model();
    mesh.contElem(2).ptFrame(4).resize(2);
    EXPECT_EXIT(WRITE_TASK_TXT(task, mesh), testing::ExitedWithCode(1),
                "contact face 2: point array 7 holds 2 entries, the point count is [79]");
    task.contours(2).xy.resize(3);
    EXPECT_EXIT(WRITE_TASK_TXT(task, mesh), testing::ExitedWithCode(1),
                "contour 2: the point list holds 3 entries, the point count is 8");
    EXPECT_FALSE(std::filesystem::exists("short.txt"));

    task = text_task(5, 5);
    task.work_dir = std::string(40, 'd') + "/";
    task.task_name = "a-task-name-of-twenty.txt";
    EXPECT_EXIT(WRITE_TASK_TXT(task, mesh), testing::ExitedWithCode(1),
                "task file name \"d+/a-task-name-of-twenty.txt\" has 66 characters, more than 60");
    EXPECT_EXIT(READ_TASK_TXT(task, mesh), testing::ExitedWithCode(1), "has 66 characters, more than 60");
}

// Damaged at random places (cut short, a word or a huge or negative number
// in place of a value, a line lost or doubled), a file never crashes the
// reader: it is read, or the run ends with a message naming the file.  The
// files are read in the test's own process with the stops thrown, as the
// fuzz target reads them: a crash or a sanitizer's finding ends the test, and
// a stop's text is what the process would have written before it ended.  (In
// a child process of its own a file took a fifth of a second under the
// sanitizers, most of it the fork of the test's memory and the leak check of
// every stopped child.)
TEST(TaskTextFile, DamagedFilesNeverCrashTheReader)
{
    testing_support::ScratchDir dir;
    const Sample s = sample_text();
    const std::string text = joined(s.lines);
    std::mt19937 random(32);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const char* words[] = {"word", "2000000000", "-7", "0", "*********", "1e308", "'", "/", ",,", "3*"};
    int stopped = 0, read = 0;
    for (int k = 0; k < 300; ++k) {
        std::string damaged;
        std::vector<std::string> lines = s.lines;
        switch (k % 4) {
        case 0:
            damaged = text.substr(0, pick(text.size()));
            break;
        case 1:
        case 2: {
            std::string& l = lines[pick(lines.size())];
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < l.size(); ++i)
                if (l[i] != ' ' && (i == 0 || l[i - 1] == ' '))
                    starts.push_back(i);
            if (!starts.empty()) {
                const std::size_t at = starts[pick(starts.size())];
                const std::size_t end = std::min(l.find(' ', at), l.size());
                l.replace(at, end - at, words[pick(std::size(words))]);
            }
            damaged = joined(lines);
            break;
        }
        default: {
            const std::size_t at = pick(lines.size());
            if (random() % 2)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            else
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            damaged = joined(lines);
        }
        }
        write_bytes("bad.txt", damaged);
        bool stop = false;
        std::string error;
        try {
            const platform::StopsThrow stops_throw;
            ExtrusionTask t = fresh_task("bad.txt");
            Mesh3D m;
            READ_TASK_TXT(t, m);
        } catch (const platform::FatalStop& e) {
            stop = true;
            error = e.what();
        }
        if (stop) {
            ++stopped;
            EXPECT_NE(error.find("bad.txt: "), std::string::npos) << "case " << k << ": " << error;
        } else {
            ++read;
        }
    }
    EXPECT_GT(stopped, 150);
    EXPECT_GT(read, 0);
}

}  // namespace
