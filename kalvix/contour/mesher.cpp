/*
 * Turns a closed contour into a grid of 6-node triangles, either between records in memory or from
 * the contour file to the mesh file. The contour is first respaced, its points are copied into a
 * work record and given size factors, and the triangulated result is marked, smoothed and copied
 * out. One SizeLawParams record runs through these steps, carrying the boundary divisions first
 * and the inner ones afterwards. The file entries wrap the same path between a read and a write,
 * while GENCONTADAPT stops after the respacing. The exported entries run their work inside
 * platform::guarded_entry under their own name.
 */
#include "kalvix/contour/mesher.hpp"

#include "exchange/mesh_file.hpp"
#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/exports.hpp"
#include "platform/binio.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace kalvix::contour {

using platform::f32;

namespace {

double distance(const Point2& a, const Point2& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// The grid of `contour` with n1 divisions for its boundary and n2 for the
// elements inside; `graded`: the element size follows the spacing of the
// boundary (CONT_SPACING_SIZES) and grows linearly away from it.
std::int32_t mesh_contour(Grid2D& grid, Contour2D& contour, std::int32_t& n1, std::int32_t& n2, bool graded)
{
    // A zero in either count replaces both, and the caller sees the change through the references:
    // 0 and 50 come back as 32 and 32.
    if (n1 == 0 || n2 == 0) {
        n1 = 32;
        n2 = 32;
    }
    SizeLawParams params;
    params.divisions = params.turn_divisions = n1;
    Contour2D spaced;
    CONT_SPACING(1, contour, spaced, params);
    // Switched only after CONT_SPACING has used n1, so that n2 governs the work record and the
    // triangulation but not the boundary points.
    params.divisions = params.turn_divisions = n2;
    TriWork2D work;
    CONT_TO_WORK(spaced, work, params);
    // Either branch must follow CONT_TO_WORK, which resets point_density to zeros, and precede
    // TRIANGULATE_2D, which receives the factors in the work record.
    if (graded) {
        CONT_SPACING_SIZES(spaced, work, graded_largest_density);
        work.size_growth = graded_size_growth;
    } else {
        CONT_SIZE_FACTORS(spaced, work);
    }
    TRIANGULATE_2D(work, params);
    // With all flags 0, MARK_NODES_2D turns every boundary code into -1. The array needs one entry
    // per spaced point because the codes index it.
    spaced.flags = platform::Array1<std::int32_t>(spaced.points, 0);
    TriGrid2D& tri = work.grid;
    MARK_NODES_2D(tri, spaced);
    SMOOTH_GR2D(tri);

    const std::int32_t ne = tri.element_count;
    const std::int32_t nn = tri.node_count;
    grid.element_count = ne;
    grid.node_count = nn;
    grid.nodes_per_element = tri.nodes_per_element;
    grid.vertex_count = tri.vertex_count;
    grid.vertices_per_element = tri.vertices_per_element;
    // The copy is sized to the actual counts, whereas ALLOC_WORK_2D sets up the work arrays at
    // tri_capacity.
    grid.xy = platform::Array1<Point2>(nn);
    for (std::int32_t i = 1; i <= nn; ++i)
        grid.xy(i) = tri.xy(i);
    grid.connectivity = platform::Matrix1<std::int32_t>(6, ne);
    for (std::int32_t e = 1; e <= ne; ++e)
        for (int r = 1; r <= 6; ++r)
            grid.connectivity(r, e) = tri.connectivity(r, e);
    grid.node_code.clear();

    // Kinds: corner or mid-side, and on the boundary when within 0.001 of a
    // point of the spaced contour.
    grid.node_kind = platform::Array1<std::uint8_t>(nn);
    // The kinds set by MARK_NODES_2D are not carried over; position alone decides, after
    // smoothing. The 0.001 is in coordinate units, so an interior node that close to a contour
    // point also counts as boundary. The cost is the node count times the point count.
    for (std::int32_t i = 1; i <= nn; ++i) {
        const bool corner = i <= grid.vertex_count;
        std::uint8_t kind = corner ? kind_corner : 0;
        for (std::int32_t p = 1; p <= spaced.points; ++p)
            if (distance(grid.xy(i), spaced.xy(p)) <= f32(0.001))
                kind = corner ? (kind_corner | kind_boundary) : kind_boundary;
        grid.node_kind(i) = kind;
    }
    grid.value = platform::Array1<double>(nn, 0.0);
    grid.area = 0.0;
    for (std::int32_t e = 1; e <= ne; ++e) {
        const Point2& a = grid.xy(grid.connectivity(1, e));
        const Point2& b = grid.xy(grid.connectivity(2, e));
        const Point2& c = grid.xy(grid.connectivity(3, e));
        double part = 0.0;
        HERON_AREA(a.x, a.y, b.x, b.y, c.x, c.y, part);
        grid.area += part;
    }
    return 0;
}

}  // namespace

// The caller's contour is not just read: CONT_SPACING passes it on to CONT_ORIENT as a modifiable
// argument.
std::int32_t GEN_GR2D(Grid2D& grid, Contour2D& contour, std::int32_t& n1, std::int32_t& n2)
{
    return platform::guarded_entry("GEN_GR2D", [&] { return mesh_contour(grid, contour, n1, n2, false); });
}

// Same work and same arguments as GEN_GR2D; only the name given to the guard differs.
std::int32_t GEN_GR2DA(Grid2D& grid, Contour2D& contour, std::int32_t& n1, std::int32_t& n2)
{
    return platform::guarded_entry("GEN_GR2DA", [&] { return mesh_contour(grid, contour, n1, n2, false); });
}

void CONT_SPACING(std::int32_t law, Contour2D& contour, Contour2D& spaced, SizeLawParams& params)
{
    CONT_ORIENT(1, contour);
    DensityTable density = make_density_table();
    CONT_DENSITY(params, contour, density);
    // Law 1 takes the fifth root, which flattens the contrast: densities 1 and 32 become 1 and 2.
    // Law 3 takes 0.2 times the square root, so 25 becomes 1. Other law values leave the table as
    // CONT_DENSITY filled it.
    for (double& d : density) {
        if (law == 1)
            d = std::pow(d, f32(0.2));
        else if (law == 3)
            d = f32(0.2) * std::sqrt(d);
    }
    CONT_NODES(params.base_size, contour, spaced, density);
}

// Fills only the boundary part of the work record; the grid part is set up by ALLOC_WORK_2D. The
// zeros in point_density are placeholders until CONT_SIZE_FACTORS or CONT_SPACING_SIZES overwrites
// them.
void CONT_TO_WORK(const Contour2D& spaced, TriWork2D& work, SizeLawParams& params)
{
    DensityTable density = make_density_table();
    CONT_DENSITY(params, spaced, density);
    const std::int32_t p = spaced.points;
    work.point_density = platform::Array1<double>(p, 0.0);
    work.corner_count = spaced.segments;
    work.point_count = p;
    work.boundary_xy = platform::Array1<Point2>(p);
    for (std::int32_t i = 1; i <= p; ++i)
        work.boundary_xy(i) = spaced.xy(i);
    work.point_node = platform::Array1<std::int32_t>(p, 0);
}

// Sizes each point relative to the contour's own mean spacing, so scaling the whole contour leaves
// the factors unchanged. The contour is closed: the last point's successor is point 1 and the
// first point's predecessor is point p.
void CONT_SIZE_FACTORS(const Contour2D& spaced, TriWork2D& work)
{
    const std::int32_t p = spaced.points;
    double perimeter = 0.0;
    for (std::int32_t i = 1; i <= p; ++i)
        perimeter += distance(spaced.xy(i), spaced.xy(i == p ? 1 : i + 1));
    const double mean = perimeter / p;
    for (std::int32_t i = 1; i <= p; ++i) {
        const Point2& here = spaced.xy(i);
        const double local = std::min(distance(here, spaced.xy(i == p ? 1 : i + 1)),
                                      distance(spaced.xy(i == 1 ? p : i - 1), here));
        // A closer spacing than the mean gives a factor above 1. With mean 2, a local spacing of 1
        // gives about 2.3, 0.2 gives about 15.8 and is cut to 8, and 6 gives about 0.27 and is
        // raised to 0.4. Coinciding neighbours on a contour of positive length divide by zero, and
        // the resulting infinity is cut to 8 as well.
        double f = std::pow(mean / local, f32(1.2));
        if (f <= f32(0.4))
            f = f32(0.4);
        if (f >= 8.0)
            f = 8.0;
        work.point_density(i) = f;
    }
}

// Measures against the fixed SIZE_BASE instead of the contour's mean, so here the factors do
// change when the contour is scaled. The parameter largest must not be below 0.4, because
// std::clamp requires ordered bounds.
void CONT_SPACING_SIZES(const Contour2D& spaced, TriWork2D& work, double largest)
{
    const std::int32_t p = spaced.points;
    const double base = SIZE_BASE();
    for (std::int32_t i = 1; i <= p; ++i) {
        const Point2& here = spaced.xy(i);
        // Points alternate with the middles of their segments: a segment is
        // twice the spacing of its points.
        const double segment = 2.0 * std::min(distance(here, spaced.xy(i == p ? 1 : i + 1)),
                                              distance(spaced.xy(i == 1 ? p : i - 1), here));
        // With a base of 10 and a nearest neighbour at distance 1, the segment is 2 and the factor
        // 5, unless largest is smaller.
        work.point_density(i) = std::clamp(base / segment, f32(0.4), largest);
    }
}

// Discards whatever grid the record held but leaves the boundary arrays alone, so it can run after
// CONT_TO_WORK. It does not set vertex_count, which MARK_NODES_2D works out later.
void ALLOC_WORK_2D(TriWork2D& work)
{
    TriGrid2D& g = work.grid;
    g.element_count = 0;
    g.node_count = 0;
    g.nodes_per_element = 6;
    g.node_code = platform::Array1<std::int32_t>(tri_capacity, 0);
    g.xy = platform::Array1<Point2>(tri_capacity);
    g.connectivity = platform::Matrix1<std::int32_t>(6, tri_capacity, 0);
    g.value = platform::Array1<double>(tri_capacity, 0.0);
}

// The boundary points and their factors must already be in the work record. The mid-side rows come
// out in the triangulator's order, so the grid still needs MARK_NODES_2D before code that expects
// the Grid2D order.
void TRIANGULATE_2D(TriWork2D& work, const SizeLawParams& params)
{
    ALLOC_WORK_2D(work);
    TRI_FRONT(1, params.base_size, work);
    TRI_IMPROVE(work);
    TRI_MIDNODES(work);
}

// The form and the point count are checked between the head and the lists, before the count is
// used to size anything here. Points alternate with segment middles, which is why the count must
// be even and segments is half of it: 64 points make 32 segments.
SingleContourFile read_single_contour(const char* path)
{
    platform::BinaryReader in(path);
    SingleContourFile single;
    exchange::ContourFile& f = single.file;
    exchange::read_contour_head(in, f);
    const std::int32_t n = f.point_count;
    if (f.input_mode == 2)
        in.fail("holds several contours (form 2), which the contour mesher does not read");
    if (n <= 0 || n % 2 != 0)
        in.fail("point count " + std::to_string(n) +
                " does not make a closed contour (a positive, even count is needed)");
    // One curve follows, whatever the curve count says (it is kept for the
    // write back).
    const std::int32_t declared = f.curve_count;
    f.curve_count = 1;
    exchange::read_contour_lists(in, f);
    f.curve_count = declared;
    Contour2D& c = single.contour;
    c.points = n;
    c.segments = n / 2;
    c.xy = platform::Array1<Point2>(n);
    for (std::int32_t i = 1; i <= n; ++i) {
        const exchange::ContourPoint& p = f.points[static_cast<std::size_t>(i - 1)];
        c.xy(i) = Point2{p.x, p.y};
    }
    return single;
}

// Replaces only the point count, the curve sizes and the points; the other fields of the record go
// back as read_single_contour left them. That is why the contour travels together with its file
// record.
void write_single_contour(const char* path, SingleContourFile& single)
{
    exchange::ContourFile& f = single.file;
    const Contour2D& c = single.contour;
    f.point_count = c.points;
    f.curve_sizes = {c.points};
    f.points.clear();
    for (std::int32_t i = 1; i <= c.points; ++i)
        f.points.push_back({c.xy(i).x, c.xy(i).y});
    exchange::write_contour_file(path, f);
}

void write_grid_file(const char* path, const Grid2D& grid)
{
    exchange::MeshFile mesh;
    mesh.vertex_count = grid.vertex_count;
    mesh.elements.resize(static_cast<std::size_t>(grid.element_count));
    // The grid counts nodes and elements from 1, the mesh record from 0, so the stored node
    // numbers drop by one as well: node 1 is written as 0. The grid's area and value are not
    // passed on.
    for (std::int32_t e = 1; e <= grid.element_count; ++e)
        for (int r = 1; r <= 6; ++r)
            mesh.elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(r - 1)] = grid.connectivity(r, e) - 1;
    mesh.nodes.resize(static_cast<std::size_t>(grid.node_count));
    for (std::int32_t i = 1; i <= grid.node_count; ++i)
        // The kind byte widened with its sign.
        mesh.nodes[static_cast<std::size_t>(i - 1)] = {grid.xy(i).x, grid.xy(i).y,
                                                        static_cast<std::int8_t>(grid.node_kind(i))};
    platform::BinaryWriter out(path);
    exchange::write_mesh_file(out, exchange::MeshLayout::mesher, mesh);
    out.close();
}

namespace {

// "cont.tmp" meshed into "gr2d.tmp" with `count` divisions (32 below 1).
std::int32_t mesh_contour_file(const char* entry, std::int32_t& count, bool graded)
{
    return platform::guarded_entry(entry, [&] {
        // The default is applied after the contour has been read, and the caller's count then
        // shows 32. The copies n1 and n2 keep later changes to the divisions away from it, and
        // being at least 1 they do not trigger the zero case in mesh_contour.
        SingleContourFile file = read_single_contour(exchange::contour_file_name);
        if (count < 1)
            count = 32;
        std::int32_t n1 = count, n2 = count;
        Grid2D grid;
        if (graded)
            mesh_contour(grid, file.contour, n1, n2, true);
        else
            GEN_GR2D(grid, file.contour, n1, n2);
        write_grid_file(exchange::mesh_file_name, grid);
        return 0;
    });
}

}  // namespace

std::int32_t RINVOLA(std::int32_t& count) { return mesh_contour_file("RINVOLA", count, false); }

std::int32_t RINVOLA_GRADED(std::int32_t& count) { return mesh_contour_file("RINVOLA_GRADED", count, true); }

// Respaces the contour with a fixed 48 divisions and writes it back under the name it was read
// from. The input is replaced, so a second run starts from the respaced points, and so does a
// later RINVOLA.
std::int32_t GENCONTADAPT()
{
    return platform::guarded_entry("GENCONTADAPT", [&] {
        SingleContourFile file = read_single_contour(exchange::contour_file_name);
        SizeLawParams params;
        params.divisions = params.turn_divisions = 48;
        Contour2D spaced;
        CONT_SPACING(1, file.contour, spaced, params);
        file.contour = std::move(spaced);
        write_single_contour(exchange::contour_file_name, file);
        return 0;
    });
}

}  // namespace kalvix::contour
