// The mesh files of 6-node triangles: "gr2d.tmp", which the contour mesher
// writes for the drawing application, and "gr2d.grd", the grain of the
// micro-scale model.
//
// Both are raw little-endian values: the element count E, the node count N and
// the vertex count V (i4 each), then
//   "gr2d.tmp"  E element records of six i4 node numbers, 1-based, then N node
//               records x, y (r8) and kind (i4);
//   "gr2d.grd"  N node records x, y (r8) and code (i4), then E element
//               records of six i4 node numbers, 0-based.
// 12 + 24 E + 20 N bytes either way.  Vertex nodes are numbered first; an
// element names its three corners (vertex nodes), then the mid-side nodes of
// its edges 1-3, 1-2 and 2-3.
#pragma once

#include "platform/binio.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace exchange {

inline constexpr const char* mesh_file_name = "gr2d.tmp";
inline constexpr const char* grain_mesh_file_name = "gr2d.grd";

enum class MeshLayout {
    mesher,  // "gr2d.tmp": elements first, 1-based
    grain,   // "gr2d.grd": nodes first, 0-based
};

struct MeshFileNode {
    double x = 0.0, y = 0.0;
    std::int32_t kind = 0;  // the mesher's node kind, the grain's node code
};

struct MeshFile {
    std::int32_t vertex_count = 0;
    std::vector<MeshFileNode> nodes;
    std::vector<std::array<std::int32_t, 6>> elements;  // node numbers, 0-based in memory
};

void write_mesh_file(platform::BinaryWriter& out, MeshLayout layout, const MeshFile& mesh);

// Reads a mesh file and checks that it describes a mesh: counts that are not
// negative with V <= N (the grain: at least one element and three vertex
// nodes), a file of exactly the length they give, corners among the vertex
// nodes and mid-side nodes among the others.  Returns true; false with the
// reader's error set (naming the file and the first fault, node numbers as the
// file holds them) and `mesh` unchanged.
bool read_mesh_file(platform::BinaryReader& in, MeshLayout layout, MeshFile& mesh);

}  // namespace exchange
