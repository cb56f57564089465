// "gr2d.tmp" and "gr2d.grd": both layouts against their golden files, and the
// files the reader refuses.
#include "exchange/mesh_file.hpp"

#include "support/golden.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace exchange;
using platform::BinaryReader;
using platform::BinaryWriter;
using platform::OnError;

// Two triangles over the unit square: four vertex nodes, five mid-side nodes.
MeshFile two_triangles()
{
    MeshFile m;
    // The vertex nodes come first in the list, so numbers 0 to 3 are corners and 4 to 8 mid-side
    // nodes. The reader's range checks rest on this order.
    m.vertex_count = 4;
    m.nodes = {{0, 0, 65}, {1, 0, 65}, {1, 1, 65}, {0, 1, 65}, {0.5, 0.5, 0},
               {0.5, 0, 1}, {1, 0.5, 1}, {0, 0.5, 1}, {0.5, 1, 1}};
    // Three corners, then the middles of the sides third-first, first-second and second-third. In
    // the first triangle node 4 halves side 2-0, node 5 side 0-1 and node 6 side 1-2. Node 4 lies
    // on the diagonal, so both triangles name it.
    m.elements = {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 7, 4, 8}};
    return m;
}

std::string bytes_of(MeshLayout layout, const MeshFile& m)
{
    BinaryWriter w;
    write_mesh_file(w, layout, m);
    return w.contents();
}

TEST(MeshFile, BothLayoutsKeepTheirGoldenBytesAndReadBackWhole)
{
    const MeshFile mesh = two_triangles();
    const struct {
        MeshLayout layout;
        const char* golden;
    } layouts[] = {{MeshLayout::mesher, "exchange/gr2d.tmp"}, {MeshLayout::grain, "exchange/gr2d.grd"}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.golden);
        const std::string bytes = bytes_of(l.layout, mesh);
        // 12 bytes of counts, 24 for each of the two elements and 20 for each of the nine nodes:
        // 240 in all.
        EXPECT_EQ(bytes.size(), 12u + 24u * 2 + 20u * 9);
        testing_support::expect_golden_bytes(bytes, l.golden);
        BinaryReader in = BinaryReader::over_bytes("gr2d", bytes);
        MeshFile read;
        ASSERT_TRUE(read_mesh_file(in, l.layout, read));
        EXPECT_EQ(read.elements, mesh.elements);  // 0-based in memory either way
        // Bytes are compared again because the check above covers the elements only; this one
        // takes in the nodes and the vertex count.
        EXPECT_EQ(bytes_of(l.layout, read), bytes);
    }
}

TEST(MeshFile, FilesThatDescribeNoMeshAreRefusedWithTheirFault)
{
    const MeshFile mesh = two_triangles();
    MeshFile corner_past = mesh;
    // The mesher layout stores node numbers from 1, so this 4 is written as 5 and the message says
    // "is 5, outside 1 to 4".
    corner_past.elements[1][2] = 4;  // a mid-side node as a corner
    MeshFile mid_among_corners = mesh;
    // The grain layout stores numbers from 0, so this 3 appears unchanged in the message, with the
    // range 4 to 8.
    mid_among_corners.elements[0][3] = 3;
    MeshFile too_many_vertices = mesh;
    // One more than the nine nodes, so the counts contradict each other.
    too_many_vertices.vertex_count = 10;
    MeshFile no_elements = mesh;
    no_elements.elements.clear();
    // The intact 240 bytes, from which the cut file and the one with a byte too many are made. The
    // length must match the counts exactly, so a single trailing byte is refused.
    const std::string pass = bytes_of(MeshLayout::mesher, mesh);
    struct Case {
        const char* what;
        MeshLayout layout;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"header cut", MeshLayout::mesher, pass.substr(0, 8), "f: file ends after 8 bytes, reading the vertex count"},
        {"V above N", MeshLayout::mesher, bytes_of(MeshLayout::mesher, too_many_vertices),
         "f: the counts 2 elements, 9 nodes, 10 vertex nodes do not describe a mesh"},
        {"a grain without elements", MeshLayout::grain, bytes_of(MeshLayout::grain, no_elements),
         "f: the counts 0 elements, 9 nodes, 4 vertex nodes do not describe a grain mesh"},
        {"one byte more", MeshLayout::mesher, pass + "x", "f: 241 bytes, but 2 elements and 9 nodes need 240"},
        {"corner among the mid-side nodes", MeshLayout::mesher, bytes_of(MeshLayout::mesher, corner_past),
         "f: node 3 of element 2 is 5, outside 1 to 4"},
        {"mid-side node among the corners, 0-based", MeshLayout::grain,
         bytes_of(MeshLayout::grain, mid_among_corners), "f: node 4 of element 1 is 3, outside 4 to 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the flag setting the reader keeps its error, which the test then compares as text.
        BinaryReader in = BinaryReader::over_bytes("f", c.bytes, OnError::flag);
        MeshFile read;
        // No valid mesh has this count, so finding it afterwards shows that a refused read didn't
        // write it.
        read.vertex_count = -7;
        EXPECT_FALSE(read_mesh_file(in, c.layout, read));
        EXPECT_EQ(in.error(), c.message);
        EXPECT_EQ(read.vertex_count, -7);  // unchanged
    }
}

}  // namespace
