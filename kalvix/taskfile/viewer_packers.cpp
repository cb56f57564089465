/*
 * Serialises section contours, alone or with a 2D grid, into one contiguous byte buffer and hands
 * it to the host's CalcPostViewerData. Each builder runs in two passes: it sums the byte size,
 * then writes the fields in the same order through a ByteSink. The size formula and the writes
 * must therefore change together. The posting functions only pair a builder with its kind number,
 * and no state is kept between calls.
 */
#include "kalvix/taskfile/viewer_packers.hpp"

#include "kalvix/taskfile/byte_codec.hpp"
#include "ulmaxa/exports.hpp"

#include <algorithm>

namespace kalvix::taskfile {

namespace {

// A negative point count measures as zero, which matches the loop in put_points that then writes
// nothing.
std::size_t points_of(const contour::Contour2D& c) { return static_cast<std::size_t>(std::max(c.points, 0)); }

void put_points(ByteSink& out, const contour::Contour2D& c)
{
    for (std::int32_t j = 1; j <= c.points; ++j) {
        out.f64(c.xy(j).x);
        out.f64(c.xy(j).y);
    }
}

// Limits n to the range 0 to others.size(), so n = 3 with two contours supplied yields two. The
// builders write the contour count from this span, not from n, which keeps it equal to the
// contours that follow.
std::span<const contour::Contour2D> further(std::int32_t n, std::span<const contour::Contour2D> others)
{
    return others.first(std::min(static_cast<std::size_t>(std::max(n, 0)), others.size()));
}

// Kind and length go by address and the buffer is the caller's temporary, so all three pointers
// are valid only during the call.
void post(std::int32_t kind, const std::vector<std::byte>& buffer)
{
    const std::int32_t length = static_cast<std::int32_t>(buffer.size());
    CalcPostViewerData(&kind, &length, buffer.data());
}

}  // namespace

std::int32_t HOST_EXIT()
{
    CalcExit();
}

std::vector<std::byte> contours_buffer(std::int32_t n, const contour::Contour2D& first,
                                       std::span<const contour::Contour2D> others)
{
    const auto rest = further(n, others);
    // The 8 bytes are the contour count and the first point count. With 3 points in the first
    // contour and 2 in one further contour the sum is 8 + 48 + 4 + 32 = 92 bytes.
    std::size_t size = 8 + 16 * points_of(first);
    for (const auto& c : rest)
        size += 4 + 16 * points_of(c);
    ByteSink out(size);
    out.i32(static_cast<std::int32_t>(rest.size()) + 1);
    out.i32(first.points);
    put_points(out, first);
    for (const auto& c : rest) {
        out.i32(c.points);
        put_points(out, c);
    }
    return out.release();
}

std::vector<std::byte> contours_mesh_buffer(std::int32_t n, const contour::Contour2D& first,
                                            std::span<const contour::Contour2D> others, const contour::Grid2D& mesh)
{
    const auto rest = further(n, others);
    const std::size_t nn = static_cast<std::size_t>(std::max(mesh.node_count, 0));
    const std::size_t ne = static_cast<std::size_t>(std::max(mesh.element_count, 0));
    const std::size_t k = static_cast<std::size_t>(std::max(mesh.nodes_per_element, 0));
    // Each node takes 20 bytes: 4 for its kind and 16 for x and y. With one contour of no points,
    // 4 nodes and 2 elements of 3 nodes this gives 4 + 8 + 0 + 16 + 12 + 80 + 24 = 144.
    std::size_t size = 4 + 8 + 16 * points_of(first) + 16 + 12 + 20 * nn + 4 * ne * k;
    for (const auto& c : rest)
        size += 8 + 16 * points_of(c);
    ByteSink out(size);
    out.i32(static_cast<std::int32_t>(rest.size()) + 1);
    const auto put_contour = [&out](const contour::Contour2D& c) {
        out.i32(c.segments);
        out.i32(c.points);
        put_points(out, c);
    };
    put_contour(first);
    for (const auto& c : rest)
        put_contour(c);
    for (int zero = 0; zero < 4; ++zero)
        out.i32(0);
    out.i32(mesh.element_count);
    out.i32(mesh.node_count);
    out.i32(mesh.nodes_per_element);
    // Kinds and coordinates are separate blocks, all kinds first, so the two loops cannot be
    // merged without changing the layout.
    for (std::size_t j = 1; j <= nn; ++j)
        out.i32(mesh.node_kind(static_cast<std::ptrdiff_t>(j)));
    for (std::size_t j = 1; j <= nn; ++j) {
        out.f64(mesh.xy(static_cast<std::ptrdiff_t>(j)).x);
        out.f64(mesh.xy(static_cast<std::ptrdiff_t>(j)).y);
    }
    for (std::size_t e = 1; e <= ne; ++e)
        for (std::size_t r = 1; r <= k; ++r)
            out.i32(mesh.connectivity(static_cast<std::ptrdiff_t>(r), static_cast<std::ptrdiff_t>(e)));
    return out.release();
}

void POST_CONTOURS(std::int32_t n, const contour::Contour2D& first, std::span<const contour::Contour2D> others)
{
    post(1, contours_buffer(n, first, others));
}

void POST_CONTOURS_MESH(std::int32_t n, const contour::Contour2D& first, std::span<const contour::Contour2D> others,
                        const contour::Grid2D& mesh)
{
    post(2, contours_mesh_buffer(n, first, others, mesh));
}

}  // namespace kalvix::taskfile
