// Blocks of 15-node wedges for the tests and benchmarks of the 3D solvers.
//
// A box [0, lx] x [0, ly] x [0, lz] is cut into nx x ny x nz hexahedral cells;
// the diagonal from (i, j) to (i+1, j+1) of its xy face cuts each cell into two
// wedges whose axis runs along z.  Cell (i, j, k) (0-based) gives elements
// 2c+1 and 2c+2, c = i + nx (j + ny k), with the bottom triangles
// (i,j)-(i+1,j)-(i+1,j+1) and (i,j)-(i+1,j+1)-(i,j+1), counter-clockwise seen
// from +z, so that every wedge has a positive volume.
//
// Local node order of a wedge: corners 1, 2, 3 on the bottom triangle, 4, 5, 6
// above them; mid-edge nodes 7: 1-3, 8: 1-2, 9: 2-3, 10: 1-4, 11: 2-5, 12: 3-6,
// 13: 4-6, 14: 4-5, 15: 5-6.
//
// Node numbering: the corner nodes first, corner (i, j, k) being node
// 1 + i + (nx+1) (j + (ny+1) k); then the mid-edge nodes in the order in which
// the elements, walked in order and each in its local order, first meet them.
//
// The record is plain data (coordinates and 1-based connectivity); fixtures
// that need another mesh record fill it from this one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace testing_support {

// Corner pair of each mid-edge node 7..15 of the 15-node wedge.
inline constexpr std::array<std::array<int, 2>, 9> wedge15_edges = {
    {{1, 3}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 6}, {4, 5}, {5, 6}}};

inline constexpr int wedge15_nodes = 15;
inline constexpr int wedge15_corners = 6;

struct WedgeBlockShape {
    double lx = 1.0, ly = 1.0, lz = 1.0;  // edge lengths of the box
    // Corners inside the box move by up to this fraction of the cell edge in
    // each direction (uniformly at random); mid-edge nodes stay at the middle
    // of their edge, and the boundary of the box stays put.  Up to 0.2 every
    // element keeps a positive Jacobian.
    double distortion = 0.0;
    std::uint32_t seed = 1;
};

struct WedgeBlock {
    std::int32_t nx = 0, ny = 0, nz = 0;
    std::int32_t corner_count = 0;   // corner nodes are 1..corner_count
    std::int32_t node_count = 0;
    std::int32_t element_count = 0;
    std::vector<double> coords;              // x, y, z of node n at 3 (n - 1) + 0, 1, 2
    std::vector<std::int32_t> connectivity;  // node of local node k of element e at 15 (e - 1) + k - 1

    std::int32_t node(int k, std::int32_t e) const
    {
        return connectivity[static_cast<std::size_t>(e - 1) * wedge15_nodes + static_cast<std::size_t>(k - 1)];
    }
    // Coordinate c (0 x, 1 y, 2 z) of node n.
    double coord(std::int32_t n, int c) const { return coords[3 * static_cast<std::size_t>(n - 1) + c]; }
    // The corner node (i, j, k), 0-based grid indices.
    std::int32_t corner(std::int32_t i, std::int32_t j, std::int32_t k) const
    {
        return 1 + i + (nx + 1) * (j + (ny + 1) * k);
    }
};

WedgeBlock make_wedge_block(std::int32_t nx, std::int32_t ny, std::int32_t nz, const WedgeBlockShape& shape = {});

// Jacobian determinant of the map from local coordinates (L1, L2, z) to
// element e, with straight edges (the 6-node wedge through its corners; the
// mid-edge nodes of this generator do not bend them).
double wedge_jacobian(const WedgeBlock& block, std::int32_t e, double l1, double l2, double zeta);
// Volume of element e.
double wedge_volume(const WedgeBlock& block, std::int32_t e);

}  // namespace testing_support
