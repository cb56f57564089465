// "extrud.tk2", the section grids of an extrusion task.
//
// The section meshing writes the file and READ_FILE_2D_EXP reads it straight
// back into the task; this is the one codec of it.  Text, one record per line,
// values separated by blanks:
//   section count, 2
//   per section:
//     element count, section area
//     corner-node count, node count, 0.0, 0.0, 0.0
//     per node:    node number (from 1), x, y, node kind (0, 1, 64 or 65)
//     per element: the six node numbers, corners first
// Reals are written with 17 significant digits, so that they read back to the
// same bits.  The reader reads free format (any spacing, any notation of a
// real) and takes only what the writer puts first in a record: the section
// count of the header, the two counts of a section's second record; the node
// number at the head of a node line is read and dropped, the m-th node line
// fills node m.
//
// A file is refused, with a message naming it, when it is missing or ends
// early, holds a value that is not a number of the expected type, announces
// fewer than one section or a negative count, a corner-node count above the
// node count, a node kind outside 0..255, or an element node number whose
// size is outside 1..node count (a negative number is a marked node).
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kalvix::taskfile {

inline constexpr const char* section_grid_file_name = "extrud.tk2";

// The file's contents: the grids in file order with their areas.
struct SectionGridFile {
    std::vector<contour::Grid2D> sections;
};

// Collects the file, one section after the other, and writes it whole on
// close(), replacing an earlier file (or, within a prepare call, the held
// copy that replaces it when the call completes: held_files.hpp).
class SectionGridWriter {
public:
    SectionGridWriter(std::string path, std::int32_t section_count);
    // One section: counts, area, nodes and elements of `grid`.
    void section(const contour::Grid2D& grid, double area);
    // A fatal stop, naming the file, when it cannot be written.
    void close();

private:
    std::string path_;
    std::string text_;
};

// One section of the file (the writer's step).
void WRITE_GR2D(const contour::Grid2D& grid, double area, SectionGridWriter& file);

// Reads the file.  Each grid has 6 nodes and 3 corners per element, its area,
// coordinates, kinds and connectivity, and zero node values.
SectionGridFile read_section_grid_file(const std::string& path);

// READ_FILE_2D_EXP, the entry point, is declared in kalvix/exports.hpp.

}  // namespace kalvix::taskfile
