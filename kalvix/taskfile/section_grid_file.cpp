// The codec of "extrud.tk2".
#include "kalvix/taskfile/section_grid_file.hpp"

#include "kalvix/exports.hpp"
#include "kalvix/taskfile/held_files.hpp"

#include "platform/list_reader.hpp"
#include "platform/text_format.hpp"

#include <cstdlib>

namespace kalvix::taskfile {

using contour::Grid2D;
using platform::TextLine;

namespace {

// 17 significant digits: every 64-bit real reads back to the same bits.
TextLine& real(TextLine& line, double v) { return line.x(1).es(v, 24, 16); }

// Builds the label that goes with each read and check, so a message names the section and the
// item, as in "section 2, element count".
std::string section_what(std::int32_t k, const std::string& what)
{
    return "section " + std::to_string(k) + ", " + what;
}

// The callers go on to size arrays and run loops with the value, so they rely on `fail` not coming
// back.
std::int32_t count_at_least(platform::ListReader& in, std::int32_t value, std::int32_t least,
                            const std::string& what)
{
    if (value < least)
        in.fail(what + " is " + std::to_string(value) + "; at least " + std::to_string(least) + " is needed");
    return value;
}

// Node and element lines must fit in the lines the file has left, one each,
// before anything is sized by their counts.
void count_fits(platform::ListReader& in, std::int64_t lines, const std::string& what)
{
    // Works in 64 bits because the sum of two int32 counts can pass the int32 range: 2,000,000,000
    // nodes and as many elements make 4,000,000,000 lines.
    const auto left = static_cast<std::int64_t>(in.lines_left());
    if (lines > left)
        in.fail(what + " need " + std::to_string(lines) + " lines, " + std::to_string(left) + " are left");
}

// Reads one section in the order `SectionGridWriter::section` writes it: element count and area,
// corner and node counts, the node lines, then the element lines. Both counts are checked before
// the arrays are sized from them.
Grid2D read_section(platform::ListReader& in, std::int32_t k)
{
    Grid2D g;
    g.element_count = in.i32(section_what(k, "element count").c_str());
    g.area = in.r8(section_what(k, "area").c_str());
    count_at_least(in, g.element_count, 0, section_what(k, "the element count"));
    in.end_statement();
    g.vertex_count = in.i32(section_what(k, "corner-node count").c_str());
    g.node_count = in.i32(section_what(k, "node count").c_str());
    count_at_least(in, g.vertex_count, 0, section_what(k, "the corner-node count"));
    // The corner nodes are part of the nodes, so the corner count is the lower bound here. As that
    // was just found to be 0 or more, the node count cannot be negative either.
    count_at_least(in, g.node_count, g.vertex_count, section_what(k, "the node count"));
    in.end_statement();
    count_fits(in, std::int64_t{g.node_count} + g.element_count, section_what(k, "the nodes and elements"));
    g.nodes_per_element = 6;
    g.vertices_per_element = 3;

    const std::int32_t nn = g.node_count, ne = g.element_count;
    g.xy = platform::Array1<contour::Point2>(nn);
    g.node_kind = platform::Array1<std::uint8_t>(nn, 0);
    // The file holds no node values; they start at zero.
    g.value = platform::Array1<double>(nn, 0.0);
    g.connectivity = platform::Matrix1<std::int32_t>(6, ne, 0);
    for (std::int32_t m = 1; m <= nn; ++m) {
        const std::string what = section_what(k, "node line " + std::to_string(m));
        // The node number on the line is read and dropped: a node's number is its place in the
        // list, so the order of the lines matters.
        in.i32(what);
        g.xy(m).x = in.r8(what);
        g.xy(m).y = in.r8(what);
        const std::int32_t kind = in.i32(what);
        in.end_statement();
        // Checked before the narrowing, which would otherwise turn a kind of 256 into 0.
        if (kind < 0 || kind > 255)
            in.fail(what + ": node kind " + std::to_string(kind) + " is not one byte");
        g.node_kind(m) = static_cast<std::uint8_t>(kind);
    }
    for (std::int32_t e = 1; e <= ne; ++e) {
        const std::string what = section_what(k, "element " + std::to_string(e));
        for (int r = 1; r <= 6; ++r) {
            const std::int32_t node = in.i32(what);
            // A negative number is a marked node; its size names the node.
            if (node == 0 || std::abs(node) > nn)
                in.fail(what + ": node " + std::to_string(node) + " is not among the " + std::to_string(nn) +
                        " nodes");
            // Stored with its sign, so the mark survives reading; code that indexes nodes with it
            // must take the absolute value first.
            g.connectivity(r, e) = node;
        }
        in.end_statement();
    }
    return g;
}

}  // namespace

SectionGridWriter::SectionGridWriter(std::string path, std::int32_t section_count) : path_(std::move(path))
{
    // The count is fixed here, before any section is added. `section` must then be called exactly
    // that often, because the reader loops up to this number.
    text_ += TextLine().i(section_count, 6).i(2, 6).str() + '\n';
}

// The area written is the argument, not `grid.area`; on reading it becomes the grid's area.
void SectionGridWriter::section(const Grid2D& grid, double area)
{
    TextLine head;
    head.i(grid.element_count, 8);
    text_ += real(head, area).str() + '\n';
    text_ += TextLine().i(grid.vertex_count, 8).i(grid.node_count, 8).a("  0.0  0.0  0.0").str() + '\n';
    for (std::int32_t m = 1; m <= grid.node_count; ++m) {
        TextLine line;
        line.i(m, 8);
        real(line, grid.xy(m).x);
        real(line, grid.xy(m).y);
        text_ += line.i(grid.node_kind(m), 5).str() + '\n';
    }
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        TextLine line;
        for (int r = 1; r <= 6; ++r)
            line.i(grid.connectivity(r, e), 8);
        text_ += line.str() + '\n';
    }
}

// The text is gathered in memory until now; the constructor and `section` only append to it.
void SectionGridWriter::close() { write_call_file(path_, text_); }

void WRITE_GR2D(const Grid2D& grid, double area, SectionGridWriter& file) { file.section(grid, area); }

namespace {

SectionGridFile read_sections(platform::ListReader& in)
{
    const std::int32_t count = in.i32("the section count");
    count_at_least(in, count, 1, "the section count");
    in.end_statement();
    // The sections grow as they are read: the count alone sizes nothing.
    SectionGridFile file;
    for (std::int32_t k = 1; k <= count; ++k)
        file.sections.push_back(read_section(in, k));
    return file;
}

}  // namespace

// Reads straight from `path`, without looking for held bytes as `READ_FILE_2D_EXP` does.
SectionGridFile read_section_grid_file(const std::string& path)
{
    platform::ListReader in(path);
    return read_sections(in);
}

void READ_FILE_2D_EXP(elements::ExtrusionTask& task)
{
    platform::guarded_entry("READ_FILE_2D_EXP", [&] {
        // Within a prepare call the file is held back, and read as written.
        const std::string* held = held_bytes(section_grid_file_name);
        platform::ListReader in = held ? platform::ListReader::over_text(section_grid_file_name, *held)
                                       : platform::ListReader(section_grid_file_name);
        // The whole file is parsed before the task is touched, so a stop in the parsing leaves its
        // sections as they were.
        SectionGridFile file = read_sections(in);
        const auto count = static_cast<std::ptrdiff_t>(file.sections.size());
        task.sections = platform::Array1<Grid2D>(count);
        for (std::ptrdiff_t k = 1; k <= count; ++k) {
            // `task.sections` counts from 1, the vector from 0.
            task.sections(k) = std::move(file.sections[static_cast<std::size_t>(k - 1)]);
            // Only sections 1 to 3 pass their area on to the task; a later one has it in its grid
            // alone.
            if (k <= 3)
                task.section_area(k) = task.sections(k).area;
        }
        // Every map is sized by the first section's nodes and zeroed. Section 1 exists because
        // `read_sections` demands a count of at least 1.
        for (auto& map : task.section_node_map)
            map = platform::Array1<std::int32_t>(task.sections(1).node_count, 0);
    });
}

}  // namespace kalvix::taskfile
