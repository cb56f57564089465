// "task.01" and "task.bar", the model and result files of the outside
// analysis program (side_files.hpp gives their layout).
#include "kalvix/exports.hpp"
#include "kalvix/taskfile/side_files.hpp"
#include "platform/codepage.hpp"
#include "platform/fatal.hpp"
#include "platform/text_format.hpp"
#include "platform/whole_file.hpp"

namespace kalvix::taskfile {

namespace {

using platform::TextLine;

// A list-directed text line: one blank and the text.
void add_text(std::string& text, std::string_view line)
{
    text.push_back(' ');
    text.append(line);
    text.push_back('\n');
}

void add_line(std::string& text, const std::string& line)
{
    text.append(line);
    text.push_back('\n');
}

// One node as the node lines of "task.01" hold it: its number (I6) and x, y,
// z (E11.4 and a blank each).
TextLine& node_fields(TextLine& line, const model::Grid3D& g, std::int32_t n)
{
    // Appends to the line it is given and returns it, so that a second node can follow on the same
    // line.
    const model::Point3& p = g.coord(n);
    return line.i(n, 6).e(p.x, 11, 4).x(1).e(p.y, 11, 4).x(1).e(p.z, 11, 4).x(1);
}

void write_export_file(const std::string& path, const std::string& text)
{
    if (!platform::write_whole_file(path, text))
        platform::fatal_file(path, "cannot write the file");
}

}  // namespace

std::string work_dir_path(const elements::ExtrusionTask& task, const char* file, std::size_t limit)
{
    // The folder and the file name are joined as they stand, so the working directory has to end
    // in its own separator. The limit applies to the joined path: with 60, a folder of 53
    // characters still takes "task.01", one of 54 stops.
    std::string path(task.work_dir.trimmed());
    path.append(file);
    if (path.size() > limit)
        platform::fatal_stop("export file name \"" + path + "\" has " + std::to_string(path.size()) +
                             " characters, more than " + std::to_string(limit) + ": shorten the working directory");
    return path;
}

std::string task_01_text(const model::Mesh3D& mesh)
{
    // The whole file is built in memory as text and written in one go by the caller. The order of
    // the blocks is fixed: heading, nodes, material, elements, end mark.
    const model::Grid3D& g = mesh.grid;
    std::string text;
    add_text(text, "BASYS  \"\" ");
    add_text(text, platform::to_cp866("$   Модель: \"task\" ГНОМ"));
    // The Cyrillic words are converted to code page 866 before they join the text; the count is
    // added after the conversion, being plain digits.
    add_text(text, platform::to_cp866("$   Узлов     : ") + std::to_string(g.nodeCount));
    add_text(text, platform::to_cp866("$   Элементов : ") + std::to_string(g.elemCount));
    add_text(text, platform::to_cp866("$   Сеток     : 1"));
    add_text(text, "KA02  MODEL \"KEM\" KRAF \"KP\" LAEN \"CM\" TEMP \"C\" EG 0");
    add_text(text, "KA11 KNOT      X          Y          Z $ KNOT          X          Y          Z");
    for (std::int32_t i = 1; i <= g.nodeCount; i += 2) {
        TextLine line;
        node_fields(line, g, i);
        if (i < g.nodeCount)
            node_fields(line.a(" ; "), g, i + 1);
        add_line(text, line.str());
    }
    add_text(text, "KA14  WNR         E   NUE      GAMM      ALPH      LAMB        ZC");
    add_text(text, platform::to_cp866("$#Материал_с"));
    add_text(text, "        1   20000.0  0.30   7.8E-06   0.00000   0.00000   0.00000");
    add_text(text, "KA15 ART ENR  NN KNR1  KNR2  KNR3  KNR4  KNR5  KNR6  KNR7  KNR8  KNR9 KNR10 $$");
    add_text(text, "      KNR11 KNR12 KNR13 KNR14 KNR15 KNR16 KNR17 KNR18 KNR19 KNR20 WNR");
    add_text(text, platform::to_cp866("$#1с_V"));
    // Each end's corners reversed, the first end's middles reversed, the
    // other middles from 15 down to 10; places 16 to 20 empty; WNR 1.
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        // A place beyond the nodes an element has gives 0, so an element of 6 nodes still fills
        // its two lines, with 0 for places 7 to 15.
        const auto c = [&](std::int32_t k) { return k <= g.elemNodes ? g.node(k, e) : 0; };
        TextLine first;
        // The columns ART, ENR and NN of the heading: the fixed 90, the element's number and the
        // total number of elements.
        first.i(90, 3).i(e, 6).i(g.elemCount, 6);
        // Ten numbers fit the first line, so the run of middles from 15 down to 10 is split: place
        // 10 holds node 15, and the second line starts with node 14 at place 11.
        for (std::int32_t k : {3, 2, 1, 6, 5, 4, 9, 8, 7, 15})
            first.i(c(k), 6);
        add_line(text, first.a(" $$").str());
        TextLine second;
        for (std::int32_t k : {14, 13, 12, 11, 10})
            second.i(c(k), 6);
        for (int k = 0; k < 5; ++k)
            second.i(0, 6);
        add_line(text, second.i(1, 6).str());
    }
    add_text(text, "ENDE");
    return text;
}

std::string task_bar_text(const model::Mesh3D& mesh)
{
    // Four heading lines, one line for each node, then three closing lines. The closing lines are
    // fixed text and do not depend on the mesh.
    const model::Grid3D& g = mesh.grid;
    std::string text;
    add_text(text, platform::fixed_length("BASYS+  VERSION 7.01.  (C) 1994,1995. ", 67));
    add_text(text, platform::blanks(48) + "1 10001001000001" + platform::blanks(3));
    add_text(text, platform::blanks(66) + "1" + platform::blanks(1));
    add_text(text, platform::blanks(68));
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const model::NodeResult& r = mesh.result(n);
        TextLine line;
        // A node line is 2 + 7 + 1 characters for the leading 1, the node number and a blank, then
        // six values of 11 and a blank each: 82 in all.
        line.i(1, 2).i(n, 7).x(1);
        // The order is that of the columns: the velocity first, then temperature, flow stress and
        // mean stress.
        for (float v : {r.vx, r.vy, r.vz, r.temperature, r.flowStress, r.meanStress})
            line.e(v, 11, 4).x(1);
        add_line(text, line.str());
    }
    for (const char* closing : {" 2      2  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00",
                                "-7      1  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00",
                                " 7      1  0.0000E+00  0.0000E+00 -0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00"})
        add_line(text, platform::fmt_a(closing, 83));
    return text;
}

void WRITE_GNOM_01(const model::Mesh3D& mesh, const elements::ExtrusionTask& task)
{
    // The path and the text are both ready before the file is touched, so a path that is too long
    // stops the run with the old file still in place. The name may take 60 characters here and 67
    // for "task.bar".
    platform::guarded_entry("WRITE_GNOM_01", [&] {
        write_export_file(work_dir_path(task, "task.01", 60), task_01_text(mesh));
    });
}

void WRITE_GNOM_REZ(const model::Mesh3D& mesh, const elements::ExtrusionTask& task)
{
    platform::guarded_entry("WRITE_GNOM_REZ", [&] {
        write_export_file(work_dir_path(task, "task.bar", 67), task_bar_text(mesh));
    });
}

}  // namespace kalvix::taskfile
