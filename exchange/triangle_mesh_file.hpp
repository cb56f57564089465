// "gr2d.tmp" and "gr2d.fem" as the stand-alone mesher writes them: a mesh of
// 3-node triangles.  (The 6-node mesher of kalvix writes a "gr2d.tmp" of
// another layout under the same name; the two never share a folder.)
//
// "gr2d.tmp", raw little-endian values without markers:
//   element count, vertex point count, point count (32-bit integers);
//   three 1-based point numbers per triangle, counterclockwise (32-bit);
//   x, y of each point (64-bit reals);
// so 12 + 12 x elements + 16 x points bytes.  The vertex points (the corners
// of the polygons the region was cut into) come first.
//
// "gr2d.fem", text lines:
//   the element count;
//   the point count and the vertex point count;
//   per point: x and y in E12.4 fields with one blank between, then the fixed
//     text " G  0.00000E+0000 -1.00000E+0000    22.0 1 2 " (70 characters);
//   per triangle: its three point numbers and " 1 0 1 M ".
// The count and triangle lines start with a blank and separate their values
// by one blank.
#pragma once

#include "platform/binio.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace exchange {

inline constexpr const char* triangle_mesh_file_name = "gr2d.tmp";
inline constexpr const char* triangle_mesh_text_name = "gr2d.fem";

struct MeshPoint {
    double x = 0.0;
    double y = 0.0;
};

struct TriangleMesh {
    std::int32_t vertex_point_count = 0;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<MeshPoint> points;
};

// Each writer writes the whole file or, on failure, stops the process with a
// message naming the file (OnError::stop) or returns false with the reason in
// `error` (OnError::flag).
bool write_triangle_mesh(const std::string& path, const TriangleMesh& mesh,
                         platform::OnError on_error = platform::OnError::stop, std::string* error = nullptr);
bool write_triangle_mesh_text(const std::string& path, const TriangleMesh& mesh,
                              platform::OnError on_error = platform::OnError::stop, std::string* error = nullptr);

// Reads "gr2d.tmp"; a missing or short file, negative counts or a vertex
// point count above the point count stop (or flag) with a message naming the
// file.
TriangleMesh read_triangle_mesh(const std::string& path, platform::OnError on_error = platform::OnError::stop);

}  // namespace exchange
