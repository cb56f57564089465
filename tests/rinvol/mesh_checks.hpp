// An independent reader and checker of the stand-alone mesher's output, written
// from the file layouts alone (it does not use the mesher's codec):
//   "gr2d.tmp": element count E, vertex point count V, point count P (32-bit),
//     three 1-based point numbers per triangle (32-bit), x and y per point
//     (64-bit), so 12 + 12 E + 16 P bytes;
//   "gr2d.fem": E; P and V; a 70-character line per point (two E12.4 fields
//     with one blank between, then a fixed 45-character tail); a line per
//     triangle (three point numbers and "1 0 1 M").
#pragma once

#include "exchange/contour_file.hpp"
#include "rinvol/run.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rinvol_checks {

struct Xy {
    double x = 0.0;
    double y = 0.0;
};

struct MeshBytes {
    std::int32_t elements = 0;
    std::int32_t vertex_points = 0;
    std::int32_t points = 0;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<Xy> xy;
};

// What a mesh of a region must be.
struct RegionExpectation {
    std::vector<Xy> input_points;               // unchanged at 1..n
    std::vector<std::array<Xy, 2>> boundary;    // the segments of the region's boundary
    double area = 0.0;                          // of the region
    int holes = 0;                              // enclosed holes of the (connected) region
    bool every_point_used = true;               // else only the points past the input must be
};

// The expectation of a contour file as the first build reads it (mode 1:
// outer boundary and holes; mode 2: region, island and hole curves with their
// interface marks); `holes` is the number of holes the region encloses.
RegionExpectation expectation_of(const exchange::ContourFile& file, int holes);

// Parses "gr2d.tmp"; a size other than 12 + 12 E + 16 P goes to `problems`.
MeshBytes parse_mesh(const std::string& bytes, std::vector<std::string>& problems);

// Everything wrong with the mesh, empty when nothing: counts and size, point
// numbers, every triangle counterclockwise with positive area, a conforming
// mesh (every inner edge in two triangles run both ways, every boundary edge
// in one, T = 2 N - N_b - 2 + 2 H over the N points in use), boundary edges on
// the region's boundary, areas summing to the region's within 1e-12
// relative, the input points unchanged at 1..n and the points in use.
std::vector<std::string> mesh_problems(const std::string& bytes, const RegionExpectation& e);

// What differs between "gr2d.fem" and "gr2d.tmp": the counts (in their other
// order), the point lines (70 characters, the fixed tail, each coordinate the
// binary one to 4 significant digits) and the triangle lines.
std::vector<std::string> text_mesh_problems(const std::string& text, const std::string& bytes);

// One run of the mesher in a fresh folder, from an empty store, its fatal
// stop caught: the input written under the build's name, the stop's status
// and message, and the files left.
struct MesherRun {
    int status = -1;
    std::string error;
    std::string mesh;        // "gr2d.tmp", empty when missing
    std::string text;        // "gr2d.fem", empty when missing
    bool mesh_written = false;
    bool text_written = false;
    std::vector<std::string> other_files;  // anything else left in the folder
};
MesherRun run_mesher(const exchange::ContourFile& file, rinvol::Build build);

}  // namespace rinvol_checks
