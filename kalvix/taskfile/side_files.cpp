/*
 * Turns a mesh into the text of two side files, built in memory and then handed whole to
 * write_call_file. The text functions only read the mesh and do not touch the disk; the writers
 * add just the file name. In both texts the header counts come before the lines they count and
 * must agree with them. Both also replace mesh node numbers: one uses the surface numbers stored
 * in the mesh, the other numbers nodes as it meets them.
 */
#include "kalvix/taskfile/side_files.hpp"

#include "kalvix/taskfile/held_files.hpp"

#include "platform/fatal.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <vector>

namespace kalvix::taskfile {

namespace {

using platform::TextLine;

// Triangles of the wedge faces: one at each corner (the corner and the
// middles of its two edges) and the inner part, each against the corner order
// of the face in the wedge face rule.
constexpr std::array<std::int32_t, 3> face_triangles[5][6] = {
    {{9, 8, 2}, {7, 8, 9}, {1, 8, 7}, {7, 9, 3}},
    {{14, 15, 5}, {13, 15, 14}, {6, 15, 13}, {13, 14, 4}},
    {{10, 8, 1}, {10, 11, 8}, {11, 2, 8}, {4, 14, 10}, {14, 11, 10}, {14, 5, 11}},
    {{7, 10, 1}, {7, 13, 10}, {13, 4, 10}, {3, 12, 7}, {12, 13, 7}, {12, 6, 13}},
    {{11, 9, 2}, {11, 12, 9}, {12, 3, 9}, {5, 15, 11}, {15, 12, 11}, {15, 6, 12}}};

void add_line(std::string& text, std::string_view line)
{
    text.append(line);
    text.push_back('\n');
}

// A list-directed line: one blank, then the values separated by blanks.
template <class... Values>
void add_list(std::string& text, Values... values)
{
    ((text.append(" ").append(std::to_string(values))), ...);
    text.push_back('\n');
}

void write_text(const std::string& path, const std::string& text) { write_call_file(path, text); }

// A contact face that the side files lay out: one of a wedge, face 1 to 5.
bool wedge_face(const model::Mesh3D& mesh, const model::ContactFace& f)
{
    // The element range is tested before is_wedge, so a face with an element number outside the
    // mesh is never looked up. Both passes of visual_tmp_text use this test; a different filter in
    // one of them would break the announced triangle total.
    return f.elem >= 1 && f.elem <= mesh.grid.elemCount && mesh.grid.is_wedge(f.elem) && f.face >= 1 && f.face <= 5;
}

}  // namespace

std::span<const std::array<std::int32_t, 3>> wedge_face_triangles(std::int32_t k)
{
    // The rows of faces 1 and 2 fill four of their six places; the rest are zero triples that must
    // not reach a caller as node numbers, hence the shorter length. k must already lie in 1..5,
    // which wedge_face ensures for visual_tmp_text.
    return {face_triangles[k - 1], static_cast<std::size_t>(k <= 2 ? 4 : 6)};
}

std::string visual_tmp_text(const model::Mesh3D& mesh)
{
    const model::Grid3D& g = mesh.grid;
    // The extent starts inverted so that the first node sets both ends, which holds for x between
    // -1e10 and 1e10. Only x is measured, because one scale serves all three axes and keeps the
    // proportions.
    double xmin = 1e10, xmax = -1e10, sx = 0.0, sy = 0.0, sz = 0.0;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const model::Point3& p = g.coord(n);
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    const double count = g.nodeCount > 0 ? g.nodeCount : 1;
    const double cx = sx / count, cy = sy / count, cz = sz / count;
    // With x running from 2 to 6 and a mean of 3, s is 4 and a node at x = 6 is written as 0.75. A
    // flat or empty mesh gets 1, which avoids a division by zero.
    const double s = g.nodeCount > 0 && xmax - xmin != 0.0 ? xmax - xmin : 1.0;

    // The faces are counted in a pass of their own because the triangle total stands in the
    // header, ahead of the triangles.
    std::int32_t t = 0, q = 0;
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const model::ContactFace& face = mesh.contElem(f);
        if (wedge_face(mesh, face))
            ++(face.face <= 2 ? t : q);
    }

    std::string text;
    add_list(text, 1);
    add_list(text, 1, 0, 0);
    // Two end faces and three side faces, for example, announce 4 * 2 + 6 * 3 = 26 triangles.
    add_list(text, mesh.surfCount, 4 * t + 6 * q);
    // Line i must describe surface node i, since the triangles further down refer to these lines
    // by surface number. Coordinates and results are fetched by the mesh node number n instead.
    for (std::int32_t i = 1; i <= mesh.surfCount; ++i) {
        const std::int32_t n = mesh.surfNode(i).node;
        const model::Point3& p = g.coord(n);
        const model::NodeResult& r = mesh.result(n);
        add_line(text, TextLine()
                           .f((p.x - cx) / s, 9, 6).x(1)
                           .f((p.y - cy) / s, 9, 6).x(1)
                           .f((p.z - cz) / s, 9, 6).x(1)
                           .f(r.vx, 10, 3).x(1)
                           .f(r.vy, 10, 3).x(1)
                           .f(r.vz, 10, 3).x(1)
                           .f(r.flowStress, 9, 2).x(1)
                           .f(r.temperature, 9, 2).x(1)
                           .f(r.meanStress, 12, 2).x(1)
                           .str());
    }
    for (std::int32_t f = 1; f <= mesh.contCount; ++f) {
        const model::ContactFace& face = mesh.contElem(f);
        if (!wedge_face(mesh, face))
            continue;
        for (const auto& triangle : wedge_face_triangles(face.face)) {
            add_list(text, 3);
            // Each vertex goes through three numberings: local number in the wedge, mesh node
            // number, then surface number.
            for (std::int32_t local : triangle)
                add_list(text, g.surfIndex(g.node(local, face.elem)));
        }
    }
    return text;
}

std::string fem_tmp_text(const model::Mesh3D& mesh)
{
    const model::Grid3D& g = mesh.grid;
    std::vector<std::int32_t> elements;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        // Only the six corners are counted, not the middle nodes. Corner codes 65, 65, 70, 64, 0,
        // 0 give 3, so the element is selected; 64 itself does not count.
        int coded = 0;
        for (std::int32_t j = 1; j <= 6; ++j)
            coded += g.nodeCode(g.node(j, e)) > 64 ? 1 : 0;
        if (coded >= 3)
            elements.push_back(e);
    }
    // New numbers by first appearance; a membership table keeps the order.
    std::vector<std::int32_t> new_number(static_cast<std::size_t>(std::max(g.nodeCount, 0)) + 1, 0);
    // nodes and new_number are inverse to each other: nodes lists mesh numbers in the new order,
    // and new_number holds the position from 1, with 0 for a node not met yet.
    std::vector<std::int32_t> nodes;
    for (std::int32_t e : elements)
        for (std::int32_t j = 1; j <= 6; ++j) {
            const std::int32_t n = g.node(j, e);
            // Corners met in the order 7, 3, 7, 9 get the numbers 1, 2, 1, 3, so a shared node is
            // listed once.
            if (new_number[static_cast<std::size_t>(n)] == 0) {
                nodes.push_back(n);
                new_number[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(nodes.size());
            }
        }
    const auto count_e = static_cast<std::int32_t>(elements.size());
    const auto count_n = static_cast<std::int32_t>(nodes.size());

    std::string text;
    add_list(text, 1);
    add_list(text, count_e);
    add_list(text, count_n, count_n);
    for (std::int32_t n : nodes) {
        const model::Point3& p = g.coord(n);
        const model::NodeResult& r = mesh.result(n);
        add_line(text, TextLine()
                           .f(p.x, 10, 6).x(1)
                           .f(p.y, 10, 6).x(1)
                           .f(p.z, 10, 6).x(1)
                           .f(r.vx, 10, 4).x(1)
                           .f(r.vy, 10, 4).x(1)
                           .f(r.vz, 10, 4).x(1)
                           .f(r.temperature, 10, 2).x(1)
                           .f(r.effStrain, 10, 3).x(1)
                           .f(r.rateDivisor, 12, 3).x(1)
                           .f(r.flowStress, 10, 2).x(1)
                           .f(r.meanStress, 12, 2).x(1)
                           .i(g.nodeCode(n), 3)
                           .str());
    }
    for (std::int32_t e : elements) {
        TextLine line;
        for (std::int32_t j = 1; j <= 6; ++j)
            line.i(new_number[static_cast<std::size_t>(g.node(j, e))], 5).x(1);
        add_line(text, line.str());
    }
    return text;
}

void WRITE_VISUAL_TMP(const model::Mesh3D& mesh, const elements::FaceRuleTable& wedge_faces)
{
    (void)wedge_faces;  // the triangles are fixed by the wedge's local numbering
    write_text("visual.tmp", visual_tmp_text(mesh));
}

void WRITE_FEM_TMP(const model::Mesh3D& mesh)
{
    write_text("fem.tmp", fem_tmp_text(mesh));
}

}  // namespace kalvix::taskfile
