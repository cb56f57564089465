/*
 * Builds a box mesh of 15-node wedges and measures its elements. The corner nodes are laid out
 * first, because a mid-edge node is averaged from two corners that must already have coordinates.
 * The elements are then cut cell by cell, and a map keyed by corner pairs lets neighbouring
 * elements share their mid-edge nodes. The determinant and the volume read the finished record
 * through its 1-based accessors and use only the six corners of an element.
 */
#include "support/wedge_block.hpp"

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>

namespace testing_support {

WedgeBlock make_wedge_block(std::int32_t nx, std::int32_t ny, std::int32_t nz, const WedgeBlockShape& shape)
{
    if (nx < 1 || ny < 1 || nz < 1)
        throw std::invalid_argument("make_wedge_block: every cell count must be at least 1");
    WedgeBlock b;
    b.nx = nx;
    b.ny = ny;
    b.nz = nz;
    b.corner_count = (nx + 1) * (ny + 1) * (nz + 1);
    b.element_count = 2 * nx * ny * nz;

    // Corners on the regular grid, the inner ones moved at random.
    const double hx = shape.lx / nx, hy = shape.ly / ny, hz = shape.lz / nz;
    // Only inner corners draw numbers, three each with i running fastest, so the sequence depends
    // on the seed and the cell counts alone. The distortion must not be negative, since the
    // distribution needs a lower bound no greater than its upper one.
    std::mt19937 random(shape.seed);
    std::uniform_real_distribution<double> shift(-shape.distortion, shape.distortion);
    // Five nodes per corner is an upper bound: a layer has fewer than three edges per corner, and
    // the vertical edges add fewer than one. The 1 x 1 x 1 block has 8 corners and 22 nodes.
    b.coords.reserve(3 * static_cast<std::size_t>(b.corner_count) * 5);
    for (std::int32_t k = 0; k <= nz; ++k)
        for (std::int32_t j = 0; j <= ny; ++j)
            for (std::int32_t i = 0; i <= nx; ++i) {
                double p[3] = {i * hx, j * hy, k * hz};
                const bool inner = i > 0 && i < nx && j > 0 && j < ny && k > 0 && k < nz;
                if (inner && shape.distortion != 0.0) {
                    p[0] += shift(random) * hx;
                    p[1] += shift(random) * hy;
                    p[2] += shift(random) * hz;
                }
                b.coords.insert(b.coords.end(), p, p + 3);
            }

    // Elements with their corners; mid-edge nodes numbered as first met.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> edge_node;
    std::int32_t next = b.corner_count;
    b.connectivity.reserve(static_cast<std::size_t>(b.element_count) * wedge15_nodes);
    for (std::int32_t k = 0; k < nz; ++k)
        for (std::int32_t j = 0; j < ny; ++j)
            for (std::int32_t i = 0; i < nx; ++i) {
                const std::int32_t a = b.corner(i, j, k), bb = b.corner(i + 1, j, k), c = b.corner(i + 1, j + 1, k),
                                   d = b.corner(i, j + 1, k);
                const std::int32_t up = (nx + 1) * (ny + 1);
                const std::array<std::array<std::int32_t, 3>, 2> bottoms = {{{a, bb, c}, {a, c, d}}};
                for (const auto& tri : bottoms) {
                    std::array<std::int32_t, wedge15_nodes> e{};
                    for (int m = 0; m < 3; ++m) {
                        e[static_cast<std::size_t>(m)] = tri[static_cast<std::size_t>(m)];
                        e[static_cast<std::size_t>(m + 3)] = tri[static_cast<std::size_t>(m)] + up;
                    }
                    for (std::size_t m = 0; m < wedge15_edges.size(); ++m) {
                        std::int32_t p = e[static_cast<std::size_t>(wedge15_edges[m][0] - 1)];
                        std::int32_t q = e[static_cast<std::size_t>(wedge15_edges[m][1] - 1)];
                        // The smaller node goes first so that an edge has one key whichever way an
                        // element walks it. In the 1 x 1 x 1 block element 2 has corners 1, 4, 3,
                        // 5, 8, 7; its edge 2-3 runs from node 4 to node 3 and is looked up as (3,
                        // 4).
                        if (p > q)
                            std::swap(p, q);
                        // An edge met before keeps its node. Only a new one advances next, and its
                        // coordinates are appended at once so that they land in the slot of that
                        // node.
                        auto [it, added] = edge_node.try_emplace({p, q}, next + 1);
                        if (added) {
                            ++next;
                            for (int cc = 0; cc < 3; ++cc)
                                b.coords.push_back(0.5 * (b.coord(p, cc) + b.coord(q, cc)));
                        }
                        e[6 + m] = it->second;
                    }
                    b.connectivity.insert(b.connectivity.end(), e.begin(), e.end());
                }
            }
    b.node_count = next;
    return b;
}

double wedge_jacobian(const WedgeBlock& block, std::int32_t e, double l1, double l2, double zeta)
{
    const double l3 = 1.0 - l1 - l2;
    const double lo = 0.5 * (1.0 - zeta), hi = 0.5 * (1.0 + zeta);
    double jac[3][3];
    for (int c = 0; c < 3; ++c) {
        auto x = [&](int local) { return block.coord(block.node(local, e), c); };
        // d/dL1 and d/dL2 with L3 = 1 - L1 - L2, then d/dzeta.
        jac[c][0] = lo * (x(1) - x(3)) + hi * (x(4) - x(6));
        jac[c][1] = lo * (x(2) - x(3)) + hi * (x(5) - x(6));
        jac[c][2] = 0.5 * (l1 * (x(4) - x(1)) + l2 * (x(5) - x(2)) + l3 * (x(6) - x(3)));
    }
    return jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
           jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
           jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
}

double wedge_volume(const WedgeBlock& block, std::int32_t e)
{
    // The determinant is linear in the triangle coordinates and quadratic in
    // the axial one: the centroid times the two-point Gauss rule in z
    // integrates it exactly (triangle area 1/2, Gauss weights 1).
    const double g = 1.0 / std::sqrt(3.0), third = 1.0 / 3.0;
    // For a unit cube cell the determinant is 0.5 at both points, so the result is 0.5 * (0.5 +
    // 0.5) = 0.5, half the cell.
    return 0.5 * (wedge_jacobian(block, e, third, third, -g) + wedge_jacobian(block, e, third, third, g));
}

}  // namespace testing_support
