// The surface topology from the node codes.
#include "kalvix/model/sweep.hpp"
#include "kalvix/model/topology.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kalvix::model;
using testing_support::one_triangle_grid;

// Swept one-triangle model with every node code 0 (64 on a vertex).
Mesh3D plain_model(std::int32_t layers, std::int32_t mode = sweep_wedges)
{
    Mesh3D mesh;
    mesh.grid = testing_support::swept_grid(one_triangle_grid(), layers, 0.0, 1.0, mode);
    mesh.result.assign(mesh.grid.nodeCount);
    // Node numbers start at 1 with the corners first, so comparing with cornerCount is enough to
    // tell a vertex from a mid-side node.
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.nodeCode(i) = static_cast<std::int8_t>(i <= mesh.grid.cornerCount ? 64 : 0);
    return mesh;
}

void code_local_nodes(Mesh3D& mesh, std::int32_t e, const std::vector<std::int32_t>& local)
{
    for (std::int32_t k : local) {
        // The local number k holds only within element e; whether the 64 is added depends on the
        // global number n, so a vertex gets 64 + 1 = 65 and a mid-side node 1.
        const std::int32_t n = mesh.grid.node(k, e);
        mesh.grid.nodeCode(n) = static_cast<std::int8_t>(n <= mesh.grid.cornerCount ? 65 : 1);
    }
}

TEST(Topology, ALowerAndASideFaceGiveTwoContactFaces)
{
    Mesh3D mesh = plain_model(1);
    // The lower face has the nodes 1, 2, 3, 7, 8, 9 and the side face 1, 2, 4, 5, 8, 10, 11, 14.
    // They share 1, 2 and 8, so 6 + 8 - 3 = 11 nodes are coded, which is the surfCount expected
    // below.
    code_local_nodes(mesh, 1, {1, 2, 3, 7, 8, 9, 4, 5, 10, 11, 14});
    TOPOL_3D(mesh);
    ASSERT_EQ(mesh.contCount, 2);
    const ElementContactList& list = mesh.elemFaces(1);
    ASSERT_EQ(list.faceCount, 2);
    EXPECT_EQ(list.faceContElem(1), 1);
    EXPECT_EQ(list.faceContElem(2), 2);
    EXPECT_EQ(list.faceLocal(1), 1);
    EXPECT_EQ(list.faceLocal(2), 3);
    EXPECT_EQ(mesh.contElem(1).pointCount, 7);
    EXPECT_EQ(mesh.contElem(2).pointCount, 9);
    EXPECT_EQ(mesh.contElem(2).face, 3);
    EXPECT_EQ(mesh.contElem(2).elem, 1);
    for (int k = 1; k <= 14; ++k)
        EXPECT_EQ(mesh.contElem(2).point_array(k).size(), 9) << k;
    EXPECT_EQ(mesh.surfCount, 11);
    EXPECT_EQ(mesh3d_fault(mesh), "");
}

TEST(Topology, AFaceBetweenTwoElementsIsInsideWhateverItsCodes)
{
    Mesh3D mesh = plain_model(2);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.nodeCode(i) = 9;
    TOPOL_3D(mesh);
    // Two wedges have 2 x 5 = 10 faces, and the shared one drops out of both, leaving 8. Element 1
    // therefore skips its face 2 and element 2 its face 1; contact face 5 is the first of element
    // 2, after the four of element 1.
    EXPECT_EQ(mesh.contCount, 8);  // not the face the two wedges share
    ASSERT_EQ(mesh.elemFaces(1).faceCount, 4);
    EXPECT_EQ(mesh.elemFaces(1).faceLocal(1), 1);
    EXPECT_EQ(mesh.elemFaces(1).faceLocal(2), 3);
    ASSERT_EQ(mesh.elemFaces(2).faceCount, 4);
    EXPECT_EQ(mesh.elemFaces(2).faceLocal(1), 2);
    EXPECT_EQ(mesh.contElem(5).elem, 2);
    EXPECT_EQ(mesh.surfCount, mesh.grid.nodeCount);
    EXPECT_EQ(mesh3d_fault(mesh), "");
}

TEST(Topology, ATetrahedronFaceCountsByItsCornersAndAnElementWithoutFacesHasNoLists)
{
    Mesh3D mesh = plain_model(1, sweep_tetrahedra);
    // The mid-side nodes of the face keep code 0, so the face is found only if its three corners
    // decide. They are also the only surface nodes, hence surfCount 3.
    code_local_nodes(mesh, 1, {1, 2, 3});
    TOPOL_3D(mesh);
    ASSERT_EQ(mesh.elemFaces(1).faceCount, 1);
    EXPECT_EQ(mesh.elemFaces(1).faceLocal(1), 1);
    EXPECT_EQ(mesh.contElem(1).pointCount, 7);
    EXPECT_EQ(mesh.contCount, 1);
    for (std::int32_t e = 2; e <= 3; ++e) {
        EXPECT_EQ(mesh.elemFaces(e).faceCount, 0);
        EXPECT_TRUE(mesh.elemFaces(e).faceContElem.empty());
    }
    EXPECT_EQ(mesh.surfCount, 3);
}

TEST(Topology, OnlyCodesZeroAndSixtyFourAreInside)
{
    // The values cover both ends of the signed byte: -56 must count as surface too, so a test for
    // codes above 0 would fail here.
    for (const int code : {0, 64, 1, 9, 12, 65, 73, 76, 127, -56}) {
        Mesh3D mesh = plain_model(1);
        mesh.grid.nodeCode(13) = static_cast<std::int8_t>(code);
        TOPOL_3D(mesh);
        const bool inside = code == 0 || code == 64;
        EXPECT_EQ(mesh.surfCount, inside ? 0 : 1) << code;
        EXPECT_EQ(mesh.grid.surfIndex(13), inside ? 0 : 1) << code;
        if (!inside) {
            EXPECT_EQ(mesh.surfNode(1).node, 13);
        }
        EXPECT_EQ(mesh.contCount, 0) << code;
    }
}

TEST(Topology, ARebuildReplacesEveryListAndClearsTheWholeSurfaceIndex)
{
    Mesh3D mesh = plain_model(1);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.nodeCode(i) = 1;
    TOPOL_3D(mesh);
    EXPECT_EQ(mesh.contCount, 5);
    // The three entries added past nodeCount hold 7, so the final loop fails if the rebuild clears
    // only the first nodeCount entries.
    mesh.grid.surfIndex.resize(mesh.grid.nodeCount + 3, 7);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.grid.nodeCode(i) = 0;
    TOPOL_3D(mesh);
    EXPECT_EQ(mesh.contCount, 0);
    EXPECT_TRUE(mesh.contElem.empty());
    EXPECT_EQ(mesh.surfCount, 0);
    EXPECT_TRUE(mesh.surfNode.empty());
    EXPECT_EQ(mesh.elemFaces(1).faceCount, 0);
    for (std::int32_t v : mesh.grid.surfIndex)
        EXPECT_EQ(v, 0);
}

}  // namespace
