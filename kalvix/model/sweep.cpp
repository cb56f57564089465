// Sweep of a section grid into wedges or tetrahedra, and the axial grading.
#include "kalvix/model/sweep.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cstdlib>
#include <string>

namespace kalvix::model {

using platform::f32;

namespace {

// Extrudes a plane grid of six-node triangles along z into 15-node wedges or 10-node tetrahedra,
// and can then shift the nodes along z. layer_grid_of copies a section into a LayerGrid but leaves
// layers, z0 and z1 to the caller, who needs them in place before SWEEP_GR3D. The sweep runs
// layer_grid_fault first, places the nodes in a fixed order, and then recomputes the same numbers
// through SweepNumbering to fill the connectivity, so the placing loops and those formulas must
// change together. GRADE_GR3D works in place on a finished grid and changes z alone, leaving codes
// and connectivity as they are.
constexpr std::uint8_t corner_kind = 64;

// Node numbers of the swept grid, as the numbering of SWEEP_GR3D gives them.
struct SweepNumbering {
    // Example with 3 corners, 6 nodes and 2 layers of wedges: vertices are 1..9 and stride is 6,
    // so the side nodes of level 1 are 10..12, the middles of layer 1 are 13..15, level 2 has
    // 16..18, layer 2 has 19..21 and level 3 has 22..24.
    std::int32_t nv2 = 0;
    std::int32_t nn2 = 0;
    std::int32_t nv3 = 0;     // vertex nodes of the 3D grid
    std::int32_t stride = 0;  // other nodes per level and layer: NN2 (mode 2) or 2 NN2 - NV2 (mode 1)

    // Vertex node of corner c at level k.
    std::int32_t vertex(std::int32_t c, std::int32_t k) const { return (k - 1) * nv2 + c; }
    // Side node of the 2D node i (i > NV2) at level k.
    std::int32_t side(std::int32_t i, std::int32_t k) const { return nv3 + (k - 1) * stride + (i - nv2); }
    // Middle node of layer k above the 2D node j.
    std::int32_t middle(std::int32_t j, std::int32_t k) const { return nv3 + (k - 1) * stride + (nn2 - nv2) + j; }
};

std::string node_text(std::int32_t i, std::uint8_t kind)
{
    return "node " + std::to_string(i) + " (kind " + std::to_string(kind) + ")";
}

}  // namespace

// Returns an empty string for a consistent grid, otherwise a text on the first fault met. The
// order of the checks matters: counts come before array sizes, and sizes before the loops that
// index the arrays.
std::string layer_grid_fault(const LayerGrid& layer)
{
    const std::int32_t ne = layer.elemCount, nn = layer.nodeCount, nv = layer.cornerCount;
    if (ne < 1 || nn < 3 || nv < 3 || nv > nn)
        return "counts: " + std::to_string(ne) + " triangles, " + std::to_string(nn) + " nodes, " +
               std::to_string(nv) + " corners";
    if (layer.nodeKind.size() != nn || layer.xy.size() != nn)
        return "the node arrays are not sized to the " + std::to_string(nn) + " nodes";
    if (layer.conn.rows() != 6 || layer.conn.cols() != ne)
        return "the connectivity is not sized to 6 x " + std::to_string(ne);
    // The numbering of the sweep: nodes 1..NV2 are the corners, and only they
    // carry the corner kind.
    for (std::int32_t i = 1; i <= nn; ++i) {
        const bool corner_kind_here = layer.nodeKind(i) >= corner_kind;
        if (corner_kind_here && i > nv)
            return node_text(i, layer.nodeKind(i)) + " carries the corner kind but is not one of the " +
                   std::to_string(nv) + " corner nodes";
        if (!corner_kind_here && i <= nv)
            return node_text(i, layer.nodeKind(i)) + " is one of the " + std::to_string(nv) +
                   " corner nodes but does not carry the corner kind";
    }
    for (std::int32_t t = 1; t <= ne; ++t)
        for (std::int32_t r = 1; r <= 6; ++r) {
            const std::int32_t i = layer.conn(r, t);
            const bool corner_row = r <= 3;
            // Rows 1 to 3 must name corners and rows 4 to 6 side nodes, because the sweep uses a
            // different number formula for each; a side node given to vertex() would yield the
            // number of some other node.
            if (i < 1 || i > nn || (i <= nv) != corner_row)
                return "triangle " + std::to_string(t) + ": " + (corner_row ? "corner " : "side node ") +
                       std::to_string(r) + " is node " + std::to_string(i) + " (nodes 1 to " + std::to_string(nv) +
                       " are the corners, up to " + std::to_string(nn) + " the side nodes)";
        }
    return {};
}

LayerGrid layer_grid_of(const contour::Grid2D& section)
{
    LayerGrid layer;
    layer.elemCount = section.element_count;
    layer.nodeCount = section.node_count;
    layer.cornerCount = section.vertex_count;
    layer.elemNodes = 6;
    layer.elemCorners = 3;
    layer.nodeNumber.assign(layer.nodeCount, 0);
    layer.nodeKind.assign(layer.nodeCount, 0);
    layer.xy.assign(layer.nodeCount);
    for (std::int32_t i = 1; i <= layer.nodeCount; ++i) {
        layer.nodeKind(i) = section.node_kind(i);
        layer.xy(i) = section.xy(i);
    }
    layer.conn.assign(6, layer.elemCount, 0);
    // Connectivity entries of the section can be negative; only the magnitude is the node number,
    // so the sign is dropped here.
    for (std::int32_t e = 1; e <= layer.elemCount; ++e)
        for (std::int32_t r = 1; r <= 6; ++r)
            layer.conn(r, e) = std::abs(section.connectivity(r, e));
    return layer;
}

std::int32_t SWEEP_GR3D(const LayerGrid& layer, Grid3D& grid, std::int32_t mode)
{
    if (mode != sweep_tetrahedra && mode != sweep_wedges)
        platform::fatal_stop("SWEEP_GR3D: sweep mode " + std::to_string(mode) + " is neither 1 nor 2");
    const std::int32_t L = layer.layers;
    if (L < 1)
        platform::fatal_stop("SWEEP_GR3D: layer count " + std::to_string(L) + " is below 1");
    // The counts below and the numbering rest on the section grid's own: a
    // grid that breaks them would have nodes placed past the arrays.
    if (const std::string fault = layer_grid_fault(layer); !fault.empty())
        platform::fatal_stop("SWEEP_GR3D: the section grid does not hold together: " + fault);
    const bool wedges = mode == sweep_wedges;
    const std::int32_t ne2 = layer.elemCount;
    const std::int32_t nn2 = layer.nodeCount;
    const std::int32_t nv2 = layer.cornerCount;

    // A wedge layer has middle nodes above the corners only, a tetrahedra layer above every 2D
    // node. One triangle (6 nodes, 3 corners) over 2 layers gives 2 wedges with 3 * 6 + 2 * 3 = 24
    // nodes, or 6 tetrahedra with 5 * 6 = 30 nodes.
    grid.elemCount = wedges ? L * ne2 : 3 * L * ne2;
    grid.nodeCount = wedges ? (L + 1) * nn2 + L * nv2 : (2 * L + 1) * nn2;
    grid.elemNodes = wedges ? 15 : 10;
    grid.cornerCount = (L + 1) * nv2;
    grid.elemCorners = wedges ? 6 : 4;
    grid.coord.assign(grid.nodeCount);
    grid.conn.assign(grid.elemNodes, grid.elemCount, 0);
    grid.nodeCode.assign(grid.nodeCount, 0);
    grid.surfIndex.assign(grid.nodeCount, 0);
    grid.elemShape.assign(grid.elemCount, wedges ? shape_wedge : shape_tetrahedron);

    // Half the height of a layer: z from 0 to 10 in 2 layers gives 2.5, with full levels at 0, 5
    // and 10 and middles at 2.5 and 7.5.
    const double dz = (layer.z1 - layer.z0) / (2.0 * L);
    std::int32_t n = 0;
    // The running count n is the node number, so the order of the calls to place is itself the
    // numbering.
    auto place = [&](std::int32_t i, double z, std::uint8_t code) {
        ++n;
        grid.coord(n) = {layer.xy(i).x, layer.xy(i).y, z};
        grid.nodeCode(n) = static_cast<std::int8_t>(code);
    };
    // Vertex nodes, level by level.
    double z = layer.z0;
    for (std::int32_t k = 1; k <= L + 1; ++k) {
        for (std::int32_t i = 1; i <= nn2; ++i)
            if (layer.nodeKind(i) >= corner_kind)
                place(i, z, layer.nodeKind(i));
        z += 2.0 * dz;
    }
    // Side nodes on the full levels, middle nodes in the middle of the layers.
    z = layer.z0;
    // Odd h is a full level, even h the middle of a layer. The vertices of the full levels are
    // already placed, so only side nodes are added there.
    for (std::int32_t h = 1; h <= 2 * L + 1; ++h) {
        for (std::int32_t i = 1; i <= nn2; ++i) {
            const std::uint8_t kind = layer.nodeKind(i);
            if (h % 2 == 1) {
                if (kind < corner_kind)
                    place(i, z, kind);
            } else if (!wedges || kind >= corner_kind) {
                // A middle node above a corner is no vertex, so it loses the 64: kind 65 becomes
                // code 1.
                place(i, z, kind >= corner_kind ? static_cast<std::uint8_t>(kind - corner_kind) : kind);
            }
        }
        z += dz;
    }
    if (n != grid.nodeCount)
        platform::fatal_stop("SWEEP_GR3D: " + std::to_string(n) + " nodes placed for a count of " +
                             std::to_string(grid.nodeCount));

    const SweepNumbering num{nv2, nn2, grid.cornerCount, wedges ? nn2 : 2 * nn2 - nv2};
    for (std::int32_t k = 1; k <= L; ++k) {
        for (std::int32_t t = 1; t <= ne2; ++t) {
            const std::int32_t e = (k - 1) * ne2 + t;
            auto g = [&](std::int32_t r) { return layer.conn(r, t); };
            auto B = [&](std::int32_t c) { return num.vertex(g(c), k); };
            auto T = [&](std::int32_t c) { return num.vertex(g(c), k + 1); };
            auto b = [&](std::int32_t r) { return num.side(g(r), k); };
            auto tt = [&](std::int32_t r) { return num.side(g(r), k + 1); };
            auto m = [&](std::int32_t r) { return num.middle(g(r), k); };
            if (wedges) {
                // Triangle corners 1 and 2 change places, which sets the orientation of the wedge,
                // and the mid-side nodes follow. In the triangle, side 4 joins corners 1 and 3,
                // side 5 joins 1 and 2, and side 6 joins 2 and 3, so wedge node 7, between wedge
                // corners 1 and 3, is b(6).
                const std::int32_t nodes[15] = {B(2), B(1), B(3), T(2), T(1), T(3), b(6), b(5),
                                                b(4), m(2), m(1), m(3), tt(6), tt(5), tt(4)};
                for (std::int32_t r = 1; r <= 15; ++r)
                    grid.conn(r, e) = nodes[r - 1];
            } else {
                // Each prism is cut into three tetrahedra. The cuts run along diagonals of its
                // side faces, and the middle nodes above side nodes serve as their mid-edge nodes:
                // m(4) belongs to the diagonal B(3)-T(1).
                const std::int32_t tets[3][10] = {
                    {B(1), B(3), B(2), T(1), b(4), b(6), b(5), m(1), m(4), m(5)},
                    {T(2), T(1), B(3), T(3), tt(5), m(4), m(6), tt(6), tt(4), m(3)},
                    {B(2), T(1), B(3), T(2), m(5), m(4), b(6), m(2), tt(5), m(6)},
                };
                // Prism e owns elements 3e - 2 to 3e: prism 2 fills 4, 5 and 6.
                for (std::int32_t s = 0; s < 3; ++s)
                    for (std::int32_t r = 1; r <= 10; ++r)
                        grid.conn(r, 3 * e - 2 + s) = tets[s][r - 1];
            }
        }
    }

    // End planes.
    const double tol = f32(0.01);
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        const double zi = grid.coord(i).z;
        // The level heights come from repeated addition, so the last may miss z1 by rounding;
        // hence a tolerance instead of equality.
        if (zi - tol < layer.z0 || zi + tol > layer.z1) {
            std::int8_t& code = grid.nodeCode(i);
            // Codes 1 and 65 stay as they are and get index 2. Other codes on an end plane go up
            // by one and get index 1, so 64 becomes 65; the index then tells the two kinds of 65
            // apart.
            if (code == 1 || code == 65) {
                grid.surfIndex(i) = 2;
            } else {
                code = static_cast<std::int8_t>(code + 1);
                grid.surfIndex(i) = 1;
            }
        }
    }
    // Every corner of an element carries the vertex flag.
    for (std::int32_t e = 1; e <= grid.elemCount; ++e)
        for (std::int32_t r = 1; r <= grid.elemCorners; ++r) {
            // A node shared by several elements comes by repeatedly; the test keeps a code already
            // at 64 or above from being raised again.
            std::int8_t& code = grid.nodeCode(grid.node(r, e));
            if (code < 64)
                code = static_cast<std::int8_t>(code + 64);
        }
    return 0;
}

std::int32_t GRADE_GR3D(Grid3D& grid, double g)
{
    double zmin = 1e10;
    double zmax = -1e10;
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        const double z = grid.coord(i).z;
        if (z < zmin)
            zmin = z;
        if (z > zmax)
            zmax = z;
    }
    // A grid without nodes stops here too, since zmax then still lies below zmin. The mapping
    // below divides by this extent.
    if (!(zmax > zmin))
        platform::fatal_stop("GRADE_GR3D: the grid has no z extent (z from " + std::to_string(zmin) + " to " +
                             std::to_string(zmax) + "), grading " + std::to_string(g));
    const double zc = (zmax + zmin) / 2.0;
    // The mid-height plane moves by g times half the extent: z from 0 to 10 with g = 0.2 takes 5
    // to 6. The levels keep their order for g from -0.5 to 0.5; beyond that they fold over near
    // one end.
    const double zm = (zmax - zmin) * g / 2.0 + zc;
    for (std::int32_t i = 1; i <= grid.nodeCount; ++i) {
        double& z = grid.coord(i).z;
        // t runs from -1 at zmin to 1 at zmax, and n1, n2 and n3 are the quadratic weights of the
        // bottom, top and middle planes. The end planes stay put, and g = 0 leaves the spacing
        // even. In the example above, z = 2.5 has t = -0.5 and weights 0.375, -0.125 and 0.75,
        // which gives 3.25.
        const double t = 2.0 * (z - zc) / (zmax - zmin);
        const double n1 = -(1.0 - t) * t / 2.0;
        const double n2 = (1.0 + t) * t / 2.0;
        const double n3 = (1.0 - t) * (1.0 + t);
        z = n1 * zmin + n2 * zmax + n3 * zm;
    }
    // The middles of the vertical edges of the wedges back between their ends.
    for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
        if (!grid.is_wedge(e))
            continue;
        // This needs the graded corner heights, so it follows the mapping. With the numbers above,
        // the middle of a layer from 0 to 5 was mapped to 3.25, while its ends are now 0 and 6, so
        // it is set to 3. Tetrahedra keep the mapped heights.
        for (std::int32_t r = 1; r <= 3; ++r)
            grid.coord(grid.node(9 + r, e)).z = (grid.coord(grid.node(r, e)).z + grid.coord(grid.node(r + 3, e)).z) / 2.0;
    }
    return 0;
}

}  // namespace kalvix::model
