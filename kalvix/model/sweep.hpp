// Sweep of a section grid into a 3D grid, and the axial grading.
//
// SWEEP_GR3D repeats a grid of 6-node triangles in the x-y plane at equally
// spaced z levels: mode 2 makes one 15-node wedge per triangle and layer, mode
// 1 three 10-node tetrahedra.  Numbering: the vertex nodes first, level by
// level (corner c of level k is (k-1) NV2 + c); then the other nodes by
// half-levels h = 1..2L+1: on a full level the side nodes of the triangles, in
// the middle of a layer a node above every corner (mode 2) or above every 2D
// node (mode 1).  Every node takes the kind of its 2D node as its code (64 off
// on the middle nodes).  Nodes within 0.01 of either end plane are marked in
// surfIndex: a node of code 1 (65) keeps its code and gets mark 2, any other
// node gets its code raised by 1 and mark 1.
//
// GRADE_GR3D moves the z of every node by the quadratic map that keeps both
// ends and takes the middle of the range to (zmax - zmin) g / 2 + its middle:
// g > 0 makes the layers thinner towards zmax, g < 0 towards zmin; the middle
// nodes of the vertical wedge edges go back to the middle of their edges.
//
// Fatal stops: a sweep mode other than 1 or 2, a layer count below 1, a
// section grid that layer_grid_fault finds fault with (named), a grading of a
// grid without z extent.
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <string>

namespace kalvix::model {

// A section grid prepared for the sweep.
struct LayerGrid {
    std::int32_t elemCount = 0;    // NE2 triangles
    std::int32_t nodeCount = 0;    // NN2
    std::int32_t cornerCount = 0;  // NV2: nodes 1..NV2, exactly the nodes of kind 64 or more
    std::int32_t elemNodes = 6;
    std::int32_t elemCorners = 3;
    std::int32_t layers = 0;       // element layers L
    double z0 = 0.0;               // z of the first and of the last node level
    double z1 = 0.0;
    double grading = 0.0;          // g handed to GRADE_GR3D
    // 0, or in the grid that the tetrahedral split makes, the running number of
    // a node taken over from a contour-bound node.  The sweep does not read it.
    platform::Array1<std::int32_t> nodeNumber;
    // Code of the node's 3D copies, plus 64 on corner nodes.
    platform::Array1<std::uint8_t> nodeKind;
    platform::Array1<contour::Point2> xy;
    // 6 x NE2: corners 1 to 3, then the middles of sides 1-3, 1-2, 2-3.
    platform::Matrix1<std::int32_t> conn;
};

// The sweep modes.
inline constexpr std::int32_t sweep_tetrahedra = 1;
inline constexpr std::int32_t sweep_wedges = 2;

// A LayerGrid of a section grid: counts, coordinates, kinds and the
// connectivity with every entry made positive; no z range yet.
LayerGrid layer_grid_of(const contour::Grid2D& section);

// What keeps a LayerGrid from being swept, or empty: counts that make no
// grid, arrays not sized to them, a node whose corner kind does not match its
// place in the numbering (corners first, exactly the nodes of kind 64 or
// more), a corner entry of a triangle that is not a corner node or a side
// entry that is not a side node.
std::string layer_grid_fault(const LayerGrid& layer);

// Sweeps `layer` into `grid` (counts set, arrays allocated here).  Returns 0.
std::int32_t SWEEP_GR3D(const LayerGrid& layer, Grid3D& grid, std::int32_t mode);

// Grades a swept wedge grid along z by the factor g.  Returns 0.
std::int32_t GRADE_GR3D(Grid3D& grid, double g);

}  // namespace kalvix::model
