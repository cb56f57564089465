// Models of loose nodes (no elements) for the tests of the node-coding,
// die-shaping and host-service stages, which read node positions, codes,
// marks and surface normals only.
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <vector>

namespace model_tests {

using kalvix::model::Mesh3D;
using kalvix::model::Point3;

struct CodedNode {
    Point3 at;
    std::int8_t code = 0;
    std::int32_t mark = 0;  // the end-plane mark of the sweep
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
};

// Nodes 1..corners are the corner nodes.  Before the topology: surfIndex
// holds the marks.
inline Mesh3D marked_nodes(const std::vector<CodedNode>& nodes, std::int32_t corners)
{
    Mesh3D mesh;
    kalvix::model::Grid3D& g = mesh.grid;
    g.nodeCount = static_cast<std::int32_t>(nodes.size());
    g.cornerCount = corners;
    g.elemNodes = 15;
    g.elemCorners = 6;
    g.coord.assign(g.nodeCount);
    g.nodeCode.assign(g.nodeCount);
    g.surfIndex.assign(g.nodeCount, 0);
    mesh.result.assign(g.nodeCount);
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const CodedNode& n = nodes[static_cast<std::size_t>(i - 1)];
        g.coord(i) = n.at;
        g.nodeCode(i) = n.code;
        g.surfIndex(i) = n.mark;
    }
    return mesh;
}

// After the topology: every node of a code other than 0 and 64 has a surface
// record with the given normal.
inline Mesh3D surface_nodes(const std::vector<CodedNode>& nodes, std::int32_t corners)
{
    Mesh3D mesh = marked_nodes(nodes, corners);
    kalvix::model::Grid3D& g = mesh.grid;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        g.surfIndex(i) = 0;
        if (g.nodeCode(i) == 0 || g.nodeCode(i) == 64)
            continue;
        const CodedNode& n = nodes[static_cast<std::size_t>(i - 1)];
        kalvix::model::SurfaceNode s;
        s.node = i;
        s.nx = n.nx;
        s.ny = n.ny;
        s.nz = n.nz;
        mesh.surfNode.vec().push_back(s);
        g.surfIndex(i) = ++mesh.surfCount;
    }
    return mesh;
}

}  // namespace model_tests
