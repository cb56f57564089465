// Grid2D, the grid of 6-node triangles.
//
// One record serves both as the grid that the mesher hands out and as the grid
// part of the triangulator's work record (TriGrid2D), so that a grid taken
// straight from the triangulator can go wherever a Grid2D is expected.
//
// Element node order: corners c1, c2, c3 counter-clockwise, then the mid-side
// nodes of the edges c3-c1, c1-c2 and c2-c3.  Corner nodes are numbered 1 to
// vertex_count, mid-side nodes after them.  Node kind byte: 0x40 corner node,
// 0x01 node on the discretised boundary contour.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>

namespace kalvix::contour {

inline constexpr std::uint8_t kind_corner = 0x40;
inline constexpr std::uint8_t kind_boundary = 0x01;

struct Grid2D {
    std::int32_t element_count = 0;
    std::int32_t node_count = 0;
    std::int32_t nodes_per_element = 0;
    std::int32_t vertex_count = 0;  // corner nodes: 1..vertex_count
    std::int32_t vertices_per_element = 0;
    double area = 0.0;  // sum of the straight-sided corner triangles
    platform::Array1<Point2> xy;
    platform::Matrix1<std::int32_t> connectivity;  // nodes_per_element x element_count, element after element
    platform::Array1<std::uint8_t> node_kind;
    platform::Array1<double> value;
    // The triangulator's node code: the boundary point a node sits on (0 for an
    // interior node), after marking that point or -1.  Empty in a finished grid.
    platform::Array1<std::int32_t> node_code;
};

// The grid part of the triangulator's work record is the same record.
using TriGrid2D = Grid2D;

}  // namespace kalvix::contour
