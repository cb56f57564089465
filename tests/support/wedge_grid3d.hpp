// A block of 15-node wedges (wedge_block.hpp) as the 3D grid record of a
// Mesh3D, with the node codes of a free block: 64 on corner nodes and 0 on
// mid-side nodes inside the box, 65 and 1 on its faces.
#pragma once

#include "kalvix/model/mesh3d.hpp"
#include "support/wedge_block.hpp"

#include <cstdint>

namespace testing_support {

inline kalvix::model::Grid3D grid3d_of_block(const WedgeBlock& block, double lx, double ly, double lz)
{
    kalvix::model::Grid3D g;
    g.elemCount = block.element_count;
    g.nodeCount = block.node_count;
    g.elemNodes = wedge15_nodes;
    g.cornerCount = block.corner_count;
    g.elemCorners = wedge15_corners;
    g.coord.assign(g.nodeCount);
    g.nodeCode.assign(g.nodeCount);
    g.elemShape.assign(g.elemCount, -1);
    g.conn.assign(wedge15_nodes, g.elemCount);
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const kalvix::model::Point3 p{block.coord(n, 0), block.coord(n, 1), block.coord(n, 2)};
        g.coord(n) = p;
        const bool on_box = p.x == 0.0 || p.x == lx || p.y == 0.0 || p.y == ly || p.z == 0.0 || p.z == lz;
        g.nodeCode(n) = static_cast<std::int8_t>((n <= g.cornerCount ? 64 : 0) + (on_box ? 1 : 0));
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (int k = 1; k <= wedge15_nodes; ++k)
            g.conn(k, e) = block.node(k, e);
    return g;
}

}  // namespace testing_support
