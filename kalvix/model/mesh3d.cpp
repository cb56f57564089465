// Invariants of the 3D model record.
#include "kalvix/model/mesh3d.hpp"

#include <algorithm>
#include <array>

namespace kalvix::model {

namespace {

std::string element_text(std::int32_t e, const std::string& what)
{
    return "element " + std::to_string(e) + ": " + what;
}

}  // namespace

std::string grid3d_fault(const Grid3D& g)
{
    if (g.elemCount < 0 || g.nodeCount < 0 || g.cornerCount < 0 || g.cornerCount > g.nodeCount)
        return "counts: " + std::to_string(g.elemCount) + " elements, " + std::to_string(g.nodeCount) + " nodes, " +
               std::to_string(g.cornerCount) + " corners";
    if (g.elemNodes != 15 && g.elemNodes != 10)
        return "elemNodes is " + std::to_string(g.elemNodes);
    if (g.elemCorners != 6 && g.elemCorners != 4)
        return "elemCorners is " + std::to_string(g.elemCorners);
    if (g.coord.size() != g.nodeCount || g.nodeCode.size() != g.nodeCount || g.surfIndex.size() != g.nodeCount)
        return "per-node arrays are not sized to nodeCount";
    if (g.conn.rows() != g.elemNodes || g.conn.cols() != g.elemCount || g.elemShape.size() != g.elemCount)
        return "per-element arrays are not sized to elemNodes x elemCount";
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        std::int32_t nodes = 0;
        std::int32_t corners = 0;
        ELEM_NODE_COUNTS(nodes, corners, g.elemShape(e));
        if (nodes > g.elemNodes)
            return element_text(e, "a wedge in a grid of " + std::to_string(g.elemNodes) + " nodes per element");
        std::array<std::int32_t, 15> seen{};
        for (std::int32_t k = 1; k <= nodes; ++k) {
            const std::int32_t n = g.node(k, e);
            if (n < 1 || n > g.nodeCount)
                return element_text(e, "local node " + std::to_string(k) + " is " + std::to_string(n));
            if ((k <= corners) != (n <= g.cornerCount))
                return element_text(e, "local node " + std::to_string(k) + " (node " + std::to_string(n) +
                                           ") is on the wrong side of cornerCount " + std::to_string(g.cornerCount));
            seen[static_cast<std::size_t>(k - 1)] = n;
        }
        std::sort(seen.begin(), seen.begin() + nodes);
        if (std::adjacent_find(seen.begin(), seen.begin() + nodes) != seen.begin() + nodes)
            return element_text(e, "names a node twice");
        for (std::int32_t k = nodes + 1; k <= g.elemNodes; ++k)
            if (g.conn(k, e) != 0)
                return element_text(e, "entry " + std::to_string(k) + " past its node count is not 0");
    }
    return {};
}

std::string mesh3d_fault(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    std::string fault = grid3d_fault(g);
    if (!fault.empty())
        return fault;
    if (mesh.result.size() != g.nodeCount)
        return "result is not sized to nodeCount";
    if (mesh.elemFaces.size() != g.elemCount)
        return "elemFaces is not sized to elemCount";
    if (mesh.surfCount <= 0)
        return {};
    if (mesh.surfNode.size() != mesh.surfCount || mesh.contElem.size() != mesh.contCount)
        return "surface arrays are not sized to surfCount and contCount";
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        const std::int32_t s = g.surfIndex(k);
        if (s != 0 && (s < 1 || s > mesh.surfCount || mesh.surfNode(s).node != k))
            return "node " + std::to_string(k) + ": surfIndex " + std::to_string(s) + " does not lead back to it";
    }
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        if (face.elem < 1 || face.elem > g.elemCount)
            return "contact face " + std::to_string(c) + " names element " + std::to_string(face.elem);
        const ElementContactList& list = mesh.elemFaces(face.elem);
        bool listed = false;
        for (std::int32_t j = 1; j <= list.faceCount; ++j)
            listed = listed || (list.faceContElem(j) == c && list.faceLocal(j) == face.face);
        if (!listed)
            return "contact face " + std::to_string(c) + " is not in the list of element " + std::to_string(face.elem);
    }
    return {};
}

}  // namespace kalvix::model
