// Surface topology of a 3D model.
#include "kalvix/model/topology.hpp"

#include "kalvix/elements/node_codes.hpp"
#include "kalvix/exports.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace kalvix::model {

namespace {

// Each row lists the corners first, then the side middles. The triangles fill only six of the
// eight places, so the row length has to come from wedge_face_size.
constexpr std::int32_t wedge_faces[5][8] = {{1, 2, 3, 7, 8, 9},
                                            {4, 5, 6, 13, 14, 15},
                                            {1, 2, 4, 5, 8, 10, 11, 14},
                                            {1, 3, 4, 6, 7, 10, 12, 13},
                                            {2, 3, 5, 6, 9, 11, 12, 15}};
constexpr std::size_t wedge_face_size[5] = {6, 6, 8, 8, 8};
// Corners only: a tetrahedron face is judged by its three corners, a wedge face by its middle
// nodes as well.
constexpr std::int32_t tet_faces[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};

bool surface_code(std::int8_t code) { return (elements::KONTAKT_(code) & 1) != 0; }

// The corners of face k of element e, ascending: the key by which two
// elements' faces are the same face.
std::vector<std::int32_t> face_corners(const Grid3D& g, std::int32_t e, std::int32_t k)
{
    // Sorting makes the key independent of each element's local order: 12, 7, 9 and 9, 12, 7 both
    // become 7, 9, 12. A quadrilateral gives four numbers and so cannot match a triangle.
    std::vector<std::int32_t> corners;
    const bool wedge = g.is_wedge(e);
    for (std::int32_t j : wedge ? wedge_face_nodes(k) : tet_face_nodes(k))
        if (j <= (wedge ? 6 : 4))
            corners.push_back(g.node(j, e));
    std::sort(corners.begin(), corners.end());
    return corners;
}

}  // namespace

std::span<const std::int32_t> wedge_face_nodes(std::int32_t k)
{
    // Faces count from 1 and k is not checked. The span points into a static table, so it stays
    // valid after the return.
    return {wedge_faces[k - 1], wedge_face_size[k - 1]};
}

std::span<const std::int32_t> tet_face_nodes(std::int32_t k) { return {tet_faces[k - 1], 3}; }

void TOPOL_3D(Mesh3D& mesh)
{
    Grid3D& g = mesh.grid;
    mesh.contCount = 0;
    mesh.elemFaces.assign(std::max(g.elemCount, 0));
    // The faces whose nodes all carry surface codes, by element.
    std::vector<std::array<bool, 6>> face_on(static_cast<std::size_t>(std::max(g.elemCount, 0)) + 1);
    std::map<std::vector<std::int32_t>, int> uses;
    // First pass: finds the candidate faces and counts how many elements claim each. The counts
    // are complete only after the last element, so shared faces are struck out in a separate pass.
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const bool wedge = g.is_wedge(e);
        const std::int32_t faces = wedge ? 5 : 4;
        const std::int32_t nodes = wedge ? 15 : 10;
        // Indexed by local node number 1 to 15; slot 0 is unused.
        std::array<bool, 16> on_surface{};
        for (std::int32_t j = 1; j <= nodes; ++j)
            on_surface[static_cast<std::size_t>(j)] = surface_code(g.nodeCode(g.node(j, e)));
        for (std::int32_t k = 1; k <= faces; ++k) {
            bool all = true;
            for (std::int32_t j : wedge ? wedge_face_nodes(k) : tet_face_nodes(k))
                all = all && on_surface[static_cast<std::size_t>(j)];
            face_on[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)] = all;
            if (all)
                ++uses[face_corners(g, e, k)];
        }
    }
    // A face that two elements share lies inside the body, whatever the codes
    // of its nodes (a one-layer zone whose section has a triangle with three
    // corners on the boundary has such faces).
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const std::int32_t faces = g.is_wedge(e) ? 5 : 4;
        for (std::int32_t k = 1; k <= faces; ++k) {
            // Both elements see the same count, so the face is removed from each of them.
            bool& on = face_on[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)];
            if (on && uses[face_corners(g, e, k)] > 1)
                on = false;
        }
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const std::int32_t faces = g.is_wedge(e) ? 5 : 4;
        std::int8_t count = 0;
        for (std::int32_t k = 1; k <= faces; ++k)
            count = static_cast<std::int8_t>(count + (face_on[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)] ? 1 : 0));
        ElementContactList& list = mesh.elemFaces(e);
        list.faceCount = count;
        if (count == 0)
            continue;
        // Elements without a surface face skip this and keep a faceCount of 0, so their lists must
        // not be read.
        list.faceContElem.assign(count, 0);
        list.faceLocal.assign(count, 0);
        std::int32_t j = 0;
        for (std::int32_t k = 1; k <= faces; ++k) {
            if (!face_on[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)])
                continue;
            ++j;
            // Contact faces are numbered through the whole mesh in element order: two faces on
            // element 1 get 1 and 2, the first on element 2 gets 3.
            list.faceContElem(j) = ++mesh.contCount;
            list.faceLocal(j) = static_cast<std::int8_t>(k);
        }
    }

    // Sized only now that the total is known; the lists are then inverted, so each contact face
    // knows its element and local face.
    mesh.contElem.assign(mesh.contCount);
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        const ElementContactList& list = mesh.elemFaces(e);
        for (std::int32_t j = 1; j <= list.faceCount; ++j) {
            ContactFace& face = mesh.contElem(list.faceContElem(j));
            face.elem = e;
            face.face = list.faceLocal(j);
            // Wedge faces 3 to 5 are the quadrilaterals and get 9 points; triangles of either
            // element type get 7.
            face.size_points(g.is_wedge(e) && face.face > 2 ? 9 : 7);
        }
    }

    // From here on surfIndex no longer holds the marks of the sweep or split but a node's place in
    // surfNode, 0 for inner nodes. Anything needing the marks must run before this.
    std::fill(g.surfIndex.begin(), g.surfIndex.end(), 0);
    std::int32_t surface = 0;
    for (std::int32_t k = 1; k <= g.nodeCount; ++k)
        if (surface_code(g.nodeCode(k)))
            g.surfIndex(k) = ++surface;
    mesh.surfNode.assign(surface);
    mesh.surfCount = surface;
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        if (g.surfIndex(k) == 0)
            continue;
        // The reverse link: surfNode(surfIndex(k)).node is k for every surface node. The other
        // values start from zero.
        SurfaceNode& s = mesh.surfNode(g.surfIndex(k));
        s.node = k;
        s.friction = 0.0f;
        s.nx = s.ny = s.nz = 0.0f;
        s.normalStress = 0.0f;
    }
}

}  // namespace kalvix::model
