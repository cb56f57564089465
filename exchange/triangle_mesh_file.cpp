/*
 * Writes a triangle mesh in a binary and a text form, and reads the binary one back. The binary
 * form holds the counts of triangles, vertex points and points, then the triangles, then the
 * points; the text form puts the points first. Point numbers pass through unchanged in both
 * directions, with no shift of base. Failures follow the caller's OnError choice.
 */
#include "exchange/triangle_mesh_file.hpp"

#include "platform/fatal.hpp"
#include "platform/text_format.hpp"

#include <cstdio>

namespace exchange {

namespace {

// The text after the coordinates of every point line of "gr2d.fem".
constexpr const char* point_line_tail = " G  0.00000E+0000 -1.00000E+0000    22.0 1 2 ";

}  // namespace

bool write_triangle_mesh(const std::string& path, const TriangleMesh& mesh, platform::OnError on_error,
                         std::string* error)
{
    platform::BinaryWriter out(path, on_error);
    out.i32(static_cast<std::int32_t>(mesh.triangles.size()));
    out.i32(mesh.vertex_point_count);
    out.i32(static_cast<std::int32_t>(mesh.points.size()));
    for (const auto& t : mesh.triangles)
        for (std::int32_t p : t)
            out.i32(p);
    for (const MeshPoint& p : mesh.points) {
        out.r8(p.x);
        out.r8(p.y);
    }
    // The outcome is taken once, after closing, rather than after each value; `error` may be null
    // when the caller wants no message.
    const bool ok = out.close();
    if (!ok && error)
        *error = out.error();
    return ok;
}

bool write_triangle_mesh_text(const std::string& path, const TriangleMesh& mesh, platform::OnError on_error,
                              std::string* error)
{
    // Sized once for the point lines (70 characters) and the triangle lines
    // (up to 44), so that a large mesh is not copied as the text grows.
    std::string text;
    // The factors 71 and 45 include the line feed of each line; the 64 covers the two count lines.
    text.reserve(64 + 71 * mesh.points.size() + 45 * mesh.triangles.size());
    text += " " + std::to_string(mesh.triangles.size()) + "\n";
    text += " " + std::to_string(mesh.points.size()) + " " + std::to_string(mesh.vertex_point_count) + "\n";
    for (const MeshPoint& p : mesh.points)
        text += platform::TextLine().e(p.x, 12, 4).x(1).e(p.y, 12, 4).a(point_line_tail).str() + "\n";
    for (const auto& t : mesh.triangles)
        text += " " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " 1 0 1 M \n";

    // Binary mode keeps the line ends as single line feeds on Windows too.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes buffered data, so a full disk may show up only here. The file is closed even
    // when the write fell short.
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        const std::string what = path + ": cannot write the file";
        if (on_error == platform::OnError::stop)
            platform::fatal_stop(what);
        if (error)
            *error = what;
    }
    return ok;
}

TriangleMesh read_triangle_mesh(const std::string& path, platform::OnError on_error)
{
    platform::BinaryReader in(path, on_error);
    TriangleMesh mesh;
    const std::int32_t elements = in.i32("the counts");
    mesh.vertex_point_count = in.i32("the counts");
    const std::int32_t points = in.i32("the counts");
    // A failed read of the counts skips this test and is caught by the next one.
    if (in.ok() && (elements < 0 || points < 0 || mesh.vertex_point_count < 0 || mesh.vertex_point_count > points)) {
        in.fail("counts " + std::to_string(elements) + ", " + std::to_string(mesh.vertex_point_count) + ", " +
                std::to_string(points) + " do not describe a mesh");
        return mesh;
    }
    // The order matters: the first test shows that the triangles fit, so the subtraction in the
    // second cannot wrap below zero. Dividing rounds down to whole records: one triangle and 3
    // points need 60 bytes, and with 59 left, 47 / 16 gives 2, which is too few. Extra bytes at
    // the end are accepted.
    if (!in.ok() || in.remaining() / 12 < static_cast<std::size_t>(elements) ||
        (in.remaining() - 12 * static_cast<std::size_t>(elements)) / 16 < static_cast<std::size_t>(points)) {
        in.fail("file ends before the " + std::to_string(elements) + " triangles and " + std::to_string(points) +
                " points");
        // The mesh returned here has no triangles or points, though vertex_point_count may already
        // be set.
        return mesh;
    }
    // Sized only now that the counts are known to fit the file.
    mesh.triangles.resize(static_cast<std::size_t>(elements));
    for (auto& t : mesh.triangles)
        for (std::int32_t& p : t)
            p = in.i32("the triangles");
    mesh.points.resize(static_cast<std::size_t>(points));
    for (MeshPoint& p : mesh.points) {
        p.x = in.r8("the points");
        p.y = in.r8("the points");
    }
    return mesh;
}

}  // namespace exchange
