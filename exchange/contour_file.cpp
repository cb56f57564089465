/*
 * Reads and writes the contour file as a flat run of numbers in which nothing marks where a list
 * begins, so the order of the statements is the format. Reading takes two steps on one reader: the
 * head fills the parameters, input mode and counts, and the list step then sizes its vectors from
 * those same fields. The writer emits the fields in the same order, but takes list lengths from
 * the vectors themselves.
 */
#include "exchange/contour_file.hpp"

#include <algorithm>

namespace exchange {

namespace {

// Entries of a list of `count` values of `bytes` bytes each; the file must
// still hold them all, so that a count read from a damaged file never sizes a
// list beyond the file.
std::size_t list_length(platform::BinaryReader& in, std::int64_t count, std::size_t bytes, const std::string& what)
{
    if (count <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(count);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 40 bytes
    // left and 16-byte points, 40 / 16 = 2, so a count of 2 passes and 3 fails.
    if (in.remaining() / bytes < n) {
        in.fail("file ends before the " + std::to_string(n) + " " + what);
        return 0;
    }
    return n;
}

void read_i32_list(platform::BinaryReader& in, std::vector<std::int32_t>& list, std::int64_t count,
                   const std::string& what)
{
    list.assign(list_length(in, count, 4, what), 0);
    for (std::int32_t& v : list)
        v = in.i32(what);
}

}  // namespace

// Leaves the input mode, counts and lists as they are; the caller fills those.
void set_drawing_parameters(ContourFile& file, std::int32_t min_split_triangles, std::int32_t target_triangles)
{
    file.requested_tolerance = 1e-7;
    file.angle_spacing = 30.0;
    file.angle_tolerance = 10.0;
    file.uniform_share = 0.01;
    file.variation_limit = 0.01;
    file.min_split_triangles = min_split_triangles;
    file.target_triangles = target_triangles;
}

void read_contour_head(platform::BinaryReader& in, ContourFile& file)
{
    file.requested_tolerance = in.r8("the parameters");
    file.angle_spacing = in.r8("the parameters");
    file.angle_tolerance = in.r8("the parameters");
    file.uniform_share = in.r8("the parameters");
    file.variation_limit = in.r8("the parameters");
    file.min_split_triangles = in.i32("the parameters");
    file.target_triangles = in.i32("the parameters");
    file.input_mode = in.i32("the counts");
    file.point_count = in.i32("the counts");
    file.curve_count = in.i32("the counts");
}

void read_contour_lists(platform::BinaryReader& in, ContourFile& file)
{
    read_i32_list(in, file.curve_sizes, file.curve_count, "curve sizes");
    // Any mode other than 2 has no codes in the file; clearing drops those left from an earlier
    // read into the same object.
    if (file.input_mode == 2)
        read_i32_list(in, file.curve_codes, file.curve_count, "curve codes");
    else
        file.curve_codes.clear();
    file.points.assign(list_length(in, file.point_count, 16, "points"), ContourPoint{});
    for (ContourPoint& p : file.points) {
        p.x = in.r8("the points");
        p.y = in.r8("the points");
    }
    // Needs the curve sizes read above: sizes 4 and 3 call for 7 point numbers.
    if (file.input_mode == 2)
        read_i32_list(in, file.curve_points, curve_point_total(file), "point numbers of the curves");
    else
        file.curve_points.clear();
}

std::int64_t curve_point_total(const ContourFile& file)
{
    // Two sizes of 2,000,000,000 already exceed 32 bits.
    std::int64_t total = 0;
    for (std::int32_t size : file.curve_sizes)
        total += size;
    return total;
}

ContourFile read_contour_file(const std::string& path, platform::OnError on_error)
{
    platform::BinaryReader in(path, on_error);
    ContourFile file;
    read_contour_head(in, file);
    read_contour_lists(in, file);
    return file;
}

bool write_contour_file(const std::string& path, const ContourFile& file, platform::OnError on_error,
                        std::string* error)
{
    platform::BinaryWriter out(path, on_error);
    out.r8(file.requested_tolerance);
    out.r8(file.angle_spacing);
    out.r8(file.angle_tolerance);
    out.r8(file.uniform_share);
    out.r8(file.variation_limit);
    out.i32(file.min_split_triangles);
    out.i32(file.target_triangles);
    out.i32(file.input_mode);
    out.i32(file.point_count);
    out.i32(file.curve_count);
    for (std::int32_t v : file.curve_sizes)
        out.i32(v);
    // Written whatever the mode, so this list and curve_points must be empty outside mode 2, or a
    // reader would take their bytes for other items.
    for (std::int32_t v : file.curve_codes)
        out.i32(v);
    for (const ContourPoint& p : file.points) {
        out.r8(p.x);
        out.r8(p.y);
    }
    for (std::int32_t v : file.curve_points)
        out.i32(v);
    const bool ok = out.close();
    // On success the caller's text stays untouched.
    if (!ok && error)
        *error = out.error();
    return ok;
}

}  // namespace exchange
