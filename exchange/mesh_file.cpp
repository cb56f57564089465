/*
 * Writes and reads binary meshes of 6-node triangles in two layouts, which differ in the order of
 * the node and element blocks and in the base of the node numbers. In memory the numbers are
 * 0-based; base_of supplies the shift, added on writing and taken off on reading. The reader works
 * in stages: the counts, then the file length, then the records, so that sizes are proven before
 * memory is allocated by them. The writer performs no such checks.
 */
#include "exchange/mesh_file.hpp"

#include <string>
#include <utility>

namespace exchange {

using platform::BinaryReader;
using platform::BinaryWriter;

namespace {

// The number the file holds for a 0-based node.
std::int32_t base_of(MeshLayout layout) { return layout == MeshLayout::mesher ? 1 : 0; }

// Each record takes 8 + 8 + 4 = 20 bytes, the figure read_mesh_file uses for the expected length;
// read_nodes must keep the same field order.
void write_nodes(BinaryWriter& out, const MeshFile& mesh)
{
    for (const MeshFileNode& n : mesh.nodes) {
        out.r8(n.x);
        out.r8(n.y);
        out.i32(n.kind);
    }
}

void write_elements(BinaryWriter& out, MeshLayout layout, const MeshFile& mesh)
{
    for (const auto& element : mesh.elements)
        for (const std::int32_t node : element)
            out.i32(node + base_of(layout));
}

// The vector is already sized to the node count, and the length check made beforehand ensures that
// the bytes are there.
void read_nodes(BinaryReader& in, std::vector<MeshFileNode>& nodes)
{
    for (MeshFileNode& n : nodes) {
        n.x = in.r8("a node");
        n.y = in.r8("a node");
        n.kind = in.i32("a node");
    }
}

// Reads the elements, each number checked: corners among the vertex nodes,
// mid-side nodes after them.
bool read_elements(BinaryReader& in, MeshLayout layout, std::int32_t nn, std::int32_t nv,
                   std::vector<std::array<std::int32_t, 6>>& elements)
{
    const std::int32_t base = base_of(layout);
    for (std::size_t e = 0; e < elements.size(); ++e)
        for (int m = 0; m < 6; ++m) {
            const std::int32_t number = in.i32("an element");
            // With 6 nodes, 3 of them vertices, the mesher layout allows 1 to 3 for corners and 4
            // to 6 for mid-sides; the grain layout allows 0 to 2 and 3 to 5. If all nodes are
            // vertices, the mid-side range is empty and any element is refused.
            const std::int32_t low = m < 3 ? base : nv + base;
            const std::int32_t high = m < 3 ? nv - 1 + base : nn - 1 + base;
            if (number < low || number > high) {
                in.fail("node " + std::to_string(m + 1) + " of element " + std::to_string(e + 1) + " is " +
                        std::to_string(number) + ", outside " + std::to_string(low) + " to " + std::to_string(high));
                return false;
            }
            elements[e][static_cast<std::size_t>(m)] = number - base;
        }
    return true;
}

}  // namespace

void write_mesh_file(BinaryWriter& out, MeshLayout layout, const MeshFile& mesh)
{
    out.i32(static_cast<std::int32_t>(mesh.elements.size()));
    out.i32(static_cast<std::int32_t>(mesh.nodes.size()));
    out.i32(mesh.vertex_count);
    if (layout == MeshLayout::mesher) {
        write_elements(out, layout, mesh);
        write_nodes(out, mesh);
    } else {
        write_nodes(out, mesh);
        write_elements(out, layout, mesh);
    }
}

bool read_mesh_file(BinaryReader& in, MeshLayout layout, MeshFile& mesh)
{
    const std::int32_t ne = in.i32("the element count");
    const std::int32_t nn = in.i32("the node count");
    const std::int32_t nv = in.i32("the vertex count");
    if (!in.ok())
        return false;
    const bool grain = layout == MeshLayout::grain;
    // The grain case needs no test of nn itself, because nv >= 3 and nv <= nn already make it
    // positive.
    const bool counts_ok = grain ? ne >= 1 && nv >= 3 && nv <= nn : ne >= 0 && nn >= 0 && nv >= 0 && nv <= nn;
    if (!counts_ok) {
        in.fail("the counts " + std::to_string(ne) + " elements, " + std::to_string(nn) + " nodes, " +
                std::to_string(nv) + " vertex nodes do not describe a " + (grain ? "grain mesh" : "mesh"));
        return false;
    }
    // The 12 bytes of counts are already consumed, so they are left out here and added back in the
    // message. One element and 6 nodes give 24 + 120 = 144 remaining bytes, a file of 156. The
    // 64-bit arithmetic keeps large counts from overflowing.
    const std::uint64_t expected = 24ull * static_cast<std::uint64_t>(ne) + 20ull * static_cast<std::uint64_t>(nn);
    if (in.remaining() != expected) {
        in.fail(std::to_string(in.size()) + " bytes, but " + std::to_string(ne) + " elements and " +
                std::to_string(nn) + " nodes need " + std::to_string(12 + expected));
        return false;
    }

    // Filled apart from the caller's mesh, which is replaced only after the elements have passed
    // their checks.
    MeshFile read;
    read.vertex_count = nv;
    read.nodes.resize(static_cast<std::size_t>(nn));
    read.elements.resize(static_cast<std::size_t>(ne));
    if (grain) {
        read_nodes(in, read.nodes);
        if (!read_elements(in, layout, nn, nv, read.elements))
            return false;
    } else {
        if (!read_elements(in, layout, nn, nv, read.elements))
            return false;
        read_nodes(in, read.nodes);
    }
    mesh = std::move(read);
    return true;
}

}  // namespace exchange
