// The Mesh3D fixtures: grid, codes and the surface data of the face search.
#include "support/mesh_block.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using testing_support::make_wedge_block;
using testing_support::mesh_of_block;
using testing_support::Mesh3D;
using testing_support::Point3;

// Every contact face appears once in its element's list with its type, and the
// point counts follow the face shapes.
void expect_consistent_lists(const Mesh3D& mesh)
{
    // Counts the entries of all the lists. The closing comparison with contCount fails when a face
    // is missing from its element's list and nothing else is listed twice.
    std::int32_t listed = 0;
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e) {
        const auto& list = mesh.elemFaces(e);
        // ASSERT stops this helper on a size mismatch, because the loop below indexes both arrays
        // from 1 to faceCount.
        ASSERT_EQ(list.faceContElem.size(), list.faceCount);
        ASSERT_EQ(list.faceLocal.size(), list.faceCount);
        for (std::int32_t j = 1; j <= list.faceCount; ++j) {
            const auto& face = mesh.contElem(list.faceContElem(j));
            EXPECT_EQ(face.elem, e);
            EXPECT_EQ(face.face, list.faceLocal(j));
            // A wedge has triangles as face types 1 and 2 and quadrilaterals from 3 on; all faces
            // of a tetrahedron are triangles, whatever their type.
            const bool quad = mesh.grid.is_wedge(e) && face.face > 2;
            EXPECT_EQ(face.pointCount, quad ? 9 : 7);
            for (int k = 1; k <= 14; ++k)
                EXPECT_EQ(face.point_array(k).size(), face.pointCount);
            ++listed;
        }
    }
    EXPECT_EQ(listed, mesh.contCount);
}

// Works out the expected code, surface index and normal of each node from its position on the box
// alone, then compares them with what the face search stored.
TEST(MeshBlock, BlockSurfaceFacesCodesAndNormals)
{
    const std::int32_t nx = 2, ny = 3, nz = 2;
    // The box spans x 1 to 3, y -2 to 1 and z 100 to 104. These bounds are exact in binary, which
    // the == comparisons below rely on.
    const Point3 origin{1.0, -2.0, 100.0};
    const Mesh3D mesh = mesh_of_block(make_wedge_block(nx, ny, nz, {2.0, 3.0, 4.0}), origin);
    const auto& g = mesh.grid;
    EXPECT_EQ(g.elemCount, 2 * nx * ny * nz);
    EXPECT_EQ(g.elemNodes, 15);
    // Two triangles per cell on each end and one quadrilateral per cell on each side: 24 + 8 + 12
    // = 44 faces.
    EXPECT_EQ(mesh.contCount, 2 * (2 * nx * ny) + 2 * nx * nz + 2 * ny * nz);
    expect_consistent_lists(mesh);

    // Face types 1 and 2 lie on the bottom and the top of the block.
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const auto& face = mesh.contElem(f);
        if (face.face > 2)
            continue;
        const double z = face.face == 1 ? origin.z : origin.z + 4.0;
        // Local node 1 is a corner of the lower triangle and node 4 one of the upper, so one node
        // tells which end the face is on.
        EXPECT_EQ(g.coord(g.node(face.face == 1 ? 1 : 4, face.elem)).z, z) << f;
    }

    // Codes, surface indices and normals by position on the box.
    std::int32_t surface = 0;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const Point3& p = g.coord(n);
        double normal[3] = {0.0, 0.0, 0.0};
        if (p.x == origin.x) normal[0] -= 1.0;
        if (p.x == origin.x + 2.0) normal[0] += 1.0;
        if (p.y == origin.y) normal[1] -= 1.0;
        if (p.y == origin.y + 3.0) normal[1] += 1.0;
        if (p.z == origin.z) normal[2] -= 1.0;
        if (p.z == origin.z + 4.0) normal[2] += 1.0;
        // The length is 1 on a face, sqrt(2) on an edge and sqrt(3) at a corner of the box, so an
        // edge normal has components of about 0.7071; 0 means an inside node.
        const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        const int corner = n <= g.cornerCount ? 64 : 0;
        if (len == 0.0) {
            EXPECT_EQ(g.nodeCode(n), corner) << n;
            EXPECT_EQ(g.surfIndex(n), 0) << n;
            continue;
        }
        // Raised before use, so surface indices start at 1 and must follow node order without
        // gaps.
        ++surface;
        EXPECT_EQ(g.nodeCode(n), 1 + corner) << n;
        // ASSERT, because the same index is used next to fetch the surface node.
        ASSERT_EQ(g.surfIndex(n), surface) << n;
        const auto& s = mesh.surfNode(surface);
        EXPECT_EQ(s.node, n);
        EXPECT_NEAR(s.nx, normal[0] / len, 1e-6) << n;
        EXPECT_NEAR(s.ny, normal[1] / len, 1e-6) << n;
        EXPECT_NEAR(s.nz, normal[2] / len, 1e-6) << n;
    }
    EXPECT_EQ(mesh.surfCount, surface);
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        EXPECT_EQ(mesh.result(n).temperature, 20.0f);
        EXPECT_EQ(mesh.result(n).rateDivisor, 1.0f);
        EXPECT_EQ(mesh.result(n).flowStress, 1.0f);
    }
}

// With no neighbour to share a face, a single element must put all its faces and nodes on the
// surface.
TEST(MeshBlock, SingleElementsHaveEveryFaceOnTheSurface)
{
    const Mesh3D wedge = testing_support::single_element_mesh(testing_support::distorted_wedge());
    const Mesh3D tetra = testing_support::single_element_mesh(testing_support::distorted_tetra());
    for (const Mesh3D* mesh : {&wedge, &tetra}) {
        const bool is_wedge = mesh == &wedge;
        EXPECT_EQ(mesh->grid.is_wedge(1), is_wedge);
        EXPECT_EQ(mesh->contCount, is_wedge ? 5 : 4);
        EXPECT_EQ(mesh->surfCount, is_wedge ? 15 : 10);
        expect_consistent_lists(*mesh);
        std::set<int> types;
        for (std::int32_t f = 1; f <= mesh->contCount; ++f)
            types.insert(mesh->contElem(f).face);
        // The set drops repeats, so equal sizes mean that each face has a type of its own.
        EXPECT_EQ(types.size(), static_cast<std::size_t>(mesh->contCount));
        if (!is_wedge) {
            for (int k = 11; k <= 15; ++k)
                EXPECT_EQ(mesh->grid.conn(k, 1), 0);
        }
    }
    // Nodes in local order: node 8 of the wedge between corners 1 and 2.
    EXPECT_EQ(wedge.grid.coord(8).x, 2.5);
    EXPECT_EQ(wedge.grid.coord(8).z, 1.0);
    // Node 7 joins the lower end (normal -z) and the side face L2 = 0 through
    // corners 1, 3, 6, 4, whose outward normal is along (-9, 3, 2.5).
    const auto& n7 = wedge.surfNode(wedge.grid.surfIndex(7));
    // The squared length is 81 + 9 + 6.25 = 96.25. The side normal is scaled to unit length before
    // the lower end's (0, 0, -1) is added, so both faces weigh the same whatever their areas.
    const double side = std::sqrt(96.25), sx = -9.0 / side, sy = 3.0 / side, sz = 2.5 / side - 1.0;
    const double len = std::sqrt(sx * sx + sy * sy + sz * sz);
    EXPECT_NEAR(n7.nx, sx / len, 1e-6);
    EXPECT_NEAR(n7.ny, sy / len, 1e-6);
    EXPECT_NEAR(n7.nz, sz / len, 1e-6);
}

}  // namespace
