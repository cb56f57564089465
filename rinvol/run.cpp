/*
 * Takes a contour file through the stages of the mesher to the finished mesh files. The stages
 * share the store behind state(): reading fills in parameters, points and curves, set-up and
 * decomposition turn them into convex polygons, planning gives the polygons their spacings, and
 * filling makes the triangles. Each stage relies on what the one before left there, so run keeps a
 * fixed order. Input is checked before it is copied into the store, or directly after the points
 * are stored where the test needs their final order. The triangles are checked before the output
 * is opened.
 */
#include "rinvol/run.hpp"

#include "exchange/contour_file.hpp"
#include "exchange/triangle_mesh_file.hpp"
#include "platform/binio.hpp"
#include "platform/fatal.hpp"
#include "rinvol/decompose.hpp"
#include "rinvol/fill.hpp"
#include "rinvol/geometry.hpp"
#include "rinvol/plan.hpp"
#include "rinvol/setup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rinvol {

namespace {

// The marker of a point of an attached-hole run in a region curve.
constexpr int32_t attach_offset = 100000;

std::string text(std::int64_t v)
{
    return std::to_string(v);
}

// Refuses the counts of the head of the file, in the order the mesher reads
// them.
void check_head(const exchange::ContourFile& f, Build build, platform::BinaryReader& in, const Capacities& cap)
{
    // The first failed test is the one reported. This runs before the lists are read, so the
    // counts that govern them are already within the store's capacities. The spacing test is
    // negated so that a NaN is refused as well.
    if (f.input_mode != 1 && f.input_mode != 2)
        in.fail("input mode " + text(f.input_mode) +
                " is neither 1 (an outer boundary and its holes) nor 2 (a set of curves)");
    else if (f.point_count < 0)
        in.fail("point count " + text(f.point_count) + " is negative");
    else if (f.point_count > cap.points)
        in.fail("point count " + text(f.point_count) + " exceeds the limit of " + text(cap.points) + " points");
    else if (f.curve_count < 1)
        in.fail("curve count " + text(f.curve_count) + ": at least one curve is needed");
    else if (f.curve_count > cap.curves)
        in.fail("curve count " + text(f.curve_count) + " exceeds the limit of " + text(cap.curves) + " curves");
    else if (build == Build::second && f.curve_count > 1)
        in.fail("holds " + text(f.curve_count) +
                " curves; this build turns the point list counterclockwise as one polygon and takes one curve only");
    else if (!(f.angle_spacing > 0.0))
        in.fail("angle spacing " + std::to_string(f.angle_spacing) + " degrees: a positive spacing is needed");
    else if (f.target_triangles <= 0)
        in.fail("desired triangle count " + text(f.target_triangles) + ": a positive count is needed");
}

// Refuses curves that do not describe a region: fewer than three points,
// point numbers outside the point list, codes that name no curve that can
// hold a hole or island.
void check_curves(const exchange::ContourFile& f, platform::BinaryReader& in, const Capacities& cap)
{
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        const int32_t size = f.curve_sizes[static_cast<std::size_t>(i - 1)];
        if (size < 3)
            return in.fail("curve " + text(i) + " has " + text(size) + " points; a curve needs at least 3");
    }
    const std::int64_t total = exchange::curve_point_total(f);
    // In this mode the curves take consecutive points of the file, one after the other, so there
    // are no codes or point numbers to check; the sizes just have to fit the point count.
    if (f.input_mode == 1) {
        if (total > f.point_count)
            in.fail("the curves hold " + text(total) + " points, more than the " + text(f.point_count) +
                    " points of the file");
        return;
    }
    if (total > cap.curve_points)
        return in.fail("the curves hold " + text(total) + " point numbers, more than the limit of " +
                       text(cap.curve_points));
    const auto code = [&](int32_t i) { return f.curve_codes[static_cast<std::size_t>(i - 1)]; };
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        const int32_t k = std::abs(code(i));
        if (code(i) == 0)
            continue;
        // Code 0 is a region curve, and the sign tells the other two kinds apart. The curve
        // referred to must not have a positive code itself: 0, 1, -1 passes, while 0, 1, 2 fails
        // because curve 2 has code 1.
        if (k > f.curve_count || k == i || code(k) > 0)
            return in.fail("curve " + text(i) + " has code " + text(code(i)) +
                           ", which names no region curve or island curve other than itself");
    }
    std::size_t entry = 0;
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        for (int32_t j = 1; j <= f.curve_sizes[static_cast<std::size_t>(i - 1)]; ++j, ++entry) {
            const int32_t e = f.curve_points[entry];
            std::int64_t p = e;
            // Entries of a region curve may carry a minus sign and the attached-hole marker, so 7,
            // -7, 100007 and -100007 all name point 7. Other curves get no such decoding, and a
            // negative entry there is refused. The absolute value is taken in 64 bits because the
            // lowest int32 has no positive counterpart.
            if (code(i) == 0) {
                p = std::abs(static_cast<std::int64_t>(e));
                if (p > attach_offset)
                    p -= attach_offset;
            }
            if (p < 1 || p > f.point_count)
                return in.fail("point number " + text(e) + " of curve " + text(i) + " (its entry " + text(j) +
                               ") names no point of the 1.." + text(f.point_count));
        }
    }
}

// Refuses a curve that does not run counterclockwise about an area, with the
// points as they are stored (turned in the second build): the set-up takes the
// region on the left of every curve as the file gives it (holes included), and
// a clockwise curve would leave the region on the wrong side.
void check_orientation(const exchange::ContourFile& f, const platform::Array1<Point>& xy, platform::BinaryReader& in)
{
    // Two cursors run side by side: `first` is the curve's first point in mode 1, `entry` its
    // first place in the point-number list in mode 2.
    std::size_t entry = 0;
    int32_t first = 1;
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        const int32_t size = f.curve_sizes[static_cast<std::size_t>(i - 1)];
        const auto point = [&](int32_t k) -> const Point& {
            // The remainder brings k = size back to the first point, which closes the curve.
            if (f.input_mode == 1)
                return xy(first + k % size);
            std::int64_t p = std::abs(static_cast<std::int64_t>(f.curve_points[entry + static_cast<std::size_t>(k % size)]));
            if (p > attach_offset)
                p -= attach_offset;
            return xy(static_cast<int32_t>(p));
        };
        // Shoelace sum, twice the signed area: (0, 0), (1, 0), (0, 1) gives 0 + 1 + 0 = 1 and
        // passes. The negated test below also catches a NaN, which is then reported as enclosing
        // no area.
        double area2 = 0.0;
        for (int32_t k = 0; k < size; ++k)
            area2 += point(k).x * point(k + 1).y - point(k + 1).x * point(k).y;
        if (!(area2 > 0.0))
            return in.fail("curve " + text(i) + (area2 < 0.0 ? " runs clockwise" : " encloses no area") +
                           "; every curve is given counterclockwise, its region (or hole) on its left");
        first += size;
        entry += static_cast<std::size_t>(size);
    }
}

// Refuses a curve that comes back to the point it has just left: two
// consecutive points at one place make an edge of no length, on which the
// mesh would get triangles of no area.  The points as they are stored
// (`turned` when the second build reversed them), named by their numbers in
// the file.
void check_repeated_points(const exchange::ContourFile& f, bool turned, const platform::Array1<Point>& xy,
                           platform::BinaryReader& in)
{
    std::size_t entry = 0;
    int32_t first = 1;
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        const int32_t size = f.curve_sizes[static_cast<std::size_t>(i - 1)];
        // The number as stored, stripped of sign and marker. After a reversal it differs from the
        // number in the file, which file_number recovers: of 5 points, stored point 1 is point 5
        // of the file.
        const auto number = [&](int32_t k) -> int32_t {
            if (f.input_mode == 1)
                return first + k % size;
            std::int64_t p = std::abs(static_cast<std::int64_t>(f.curve_points[entry + static_cast<std::size_t>(k % size)]));
            if (p > attach_offset)
                p -= attach_offset;
            return static_cast<int32_t>(p);
        };
        const auto point = [&](int32_t k) -> const Point& { return xy(number(k)); };
        const auto file_number = [&](int32_t k) { return turned ? f.point_count + 1 - number(k) : number(k); };
        // Coordinates are compared exactly, without the tolerance, and the step from the last
        // point back to the first is included.
        for (int32_t k = 0; k < size; ++k)
            if (point(k).x == point(k + 1).x && point(k).y == point(k + 1).y)
                return in.fail("curve " + text(i) + " comes back to its point " + text(file_number(k)) + " at " +
                               point_text(point(k)) + " with its next point " + text(file_number(k + 1)) +
                               "; consecutive points of a curve must lie apart");
        first += size;
        entry += static_cast<std::size_t>(size);
    }
}

// Stops a mesh with a triangle of no area or one that runs clockwise, which
// no region meshes into: nothing is written then.
void check_triangles()
{
    // The area is held against zero itself, not the tolerance, so a very thin triangle passes as
    // long as it is positive. A NaN area fails too.
    const WorkingStore& store = state().store;
    for (int32_t e = 1; e <= store.element_count; ++e) {
        const Triangle& t = store.elements(e);
        const Point &a = store.dec.xy(t[0]), &b = store.dec.xy(t[1]), &c = store.dec.xy(t[2]);
        const double area2 = TRIANGLE_AREA2(a, b, c);
        if (!(area2 > 0.0))
            stop("triangle " + text(e) + " (points " + text(t[0]) + ", " + text(t[1]) + ", " + text(t[2]) +
                 " from " + point_text(a) + ") " + (area2 < 0.0 ? "runs clockwise" : "has no area") +
                 "; no mesh is written");
    }
}

}  // namespace

// The same name also goes to the set-up as the source of the curves, not just to the reader.
const char* input_file_name(Build build)
{
    return build == Build::second ? "simple.in" : exchange::contour_file_name;
}

// Reverses the first n points when they run clockwise, and returns whether it did, so that
// messages can translate point numbers back. The list is taken as one closed polygon.
bool ORIENT_CONTOUR(int32_t n, platform::Array1<Point>& xy)
{
    if (n < 1)
        return false;
    double s = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const Point& p = xy(i);
        const Point& q = xy(i == n ? 1 : i + 1);
        // Trapezoids between the edges and the x axis: the sum is positive for a clockwise run.
        // For (0, 0), (0, 1), (1, 0) it is 0 + 0.5 + 0, so the points are turned into (1, 0), (0,
        // 1), (0, 0).
        s += (q.x - p.x) * (p.y + q.y) * 0.5;
    }
    if (s <= 0.0)
        return false;
    // The reversal reads from a copy, since writing in place would overwrite points still to be
    // moved.
    const std::vector<Point> copy(xy.begin(), xy.begin() + n);
    for (int32_t i = 1; i <= n; ++i)
        xy(i) = copy[static_cast<std::size_t>(n - i)];
    return true;
}

void read_contour_input(Build build)
{
    MesherState& s = state();
    WorkingStore& store = s.store;
    platform::BinaryReader in(input_file_name(build));
    exchange::ContourFile f;
    exchange::read_contour_head(in, f);
    // The order matters: the head is checked before the lists are read by its counts, and the
    // curves before the loops below copy them into arrays of limited capacity.
    check_head(f, build, in, store.capacity);
    exchange::read_contour_lists(in, f);
    check_curves(f, in, store.capacity);

    RunParameters& p = store.parameters;
    p.requested_tolerance = f.requested_tolerance;
    INIT_TOLERANCE(p.requested_tolerance);
    // The file gives angles in degrees; from here on they are radians.
    p.angle_spacing = s.pi * f.angle_spacing / 180.0;
    p.angle_tolerance = s.pi * f.angle_tolerance / 180.0;
    p.uniform_share = f.uniform_share;
    // A uniform share within 0..1 selects the heuristic density. A value outside, such as -1, or a
    // NaN selects the callback that plan_mesh passes.
    p.use_heuristic = 0.0 <= f.uniform_share && f.uniform_share <= 1.0;
    p.variation_limit = f.variation_limit;
    p.min_split_triangles = f.min_split_triangles;
    p.target_triangles = f.target_triangles;
    p.input_mode = f.input_mode;
    p.curve_count = f.curve_count;

    Decomposition& d = store.dec;
    d.point_count = f.point_count;
    for (int32_t i = 1; i <= f.point_count; ++i) {
        const exchange::ContourPoint& q = f.points[static_cast<std::size_t>(i - 1)];
        d.xy(i) = Point{q.x, q.y};
    }
    // Turning has to come before the two checks, which judge the points in their stored order.
    const bool turned = build == Build::second && ORIENT_CONTOUR(d.point_count, d.xy);
    check_orientation(f, d.xy, in);
    check_repeated_points(f, turned, d.xy, in);
    for (int32_t i = 1; i <= f.curve_count; ++i) {
        store.curve_sizes(i) = f.curve_sizes[static_cast<std::size_t>(i - 1)];
        if (f.input_mode == 2)
            store.curve_codes(i) = f.curve_codes[static_cast<std::size_t>(i - 1)];
    }
    for (std::size_t k = 0; k < f.curve_points.size(); ++k)
        store.curve_points(static_cast<int32_t>(k) + 1) = f.curve_points[k];
}

// Sizes the hash from the curves in the store, so it must follow read_contour_input, and it is
// used just for input mode 2.
EdgeHash edge_hash_for(Build build)
{
    WorkingStore& store = state().store;
    int32_t total = 0;
    for (int32_t i = 1; i <= store.parameters.curve_count; ++i)
        total += store.curve_sizes(i);
    int32_t marked = 0;
    for (int32_t k = 1; k <= total; ++k)
        if (store.curve_points(k) < 0)
            ++marked;
    EdgeHash hash;
    // Two negative entries are counted as one hash entry: 8 of them give a capacity of 4. The
    // bucket count starts from half of that, is raised through NEXT_PRIME and is capped by the
    // store's limit.
    hash.capacity = marked / 2;
    hash.buckets = std::min(NEXT_PRIME(hash.capacity / 2), store.capacity.edge_hash);
    hash.head = Span<int32_t>(store.edge_hash_head);
    hash.pool = Span<EdgeHashEntry>(store.edge_hash_pool);
    hash.source = input_file_name(build);
    return hash;
}

void set_up_decomposition(Build build)
{
    WorkingStore& store = state().store;
    Decomposition& d = store.dec;
    const RunParameters& p = store.parameters;
    if (p.input_mode == 1) {
        // One of the curves is the outer boundary, the others are holes.
        d.hole_count = p.curve_count - 1;
        SETUP_HOLED_REGION(d, Span<int32_t>(store.curve_sizes), Span<int32_t>(store.int_work));
        return;
    }
    EdgeHash hash = edge_hash_for(build);
    CurveSet curves;
    curves.curve_count = p.curve_count;
    curves.sizes = Span<int32_t>(store.curve_sizes);
    curves.codes = Span<int32_t>(store.curve_codes);
    curves.points = Span<int32_t>(store.curve_points);
    curves.map = Span<int32_t>(store.curve_map);
    SETUP_CURVE_SET(d, attach_offset, curves, Span<int32_t>(store.int_work), hash, input_file_name(build));
}

void decompose()
{
    WorkingStore& store = state().store;
    const RunParameters& p = store.parameters;
    // Both steps change the same decomposition and reuse the same work arrays, so nothing in those
    // arrays carries over from the first to the second.
    JOIN_HOLES(p.angle_spacing, p.angle_tolerance, store.dec, Span<int32_t>(store.int_work),
               Span<double>(store.real_work));
    CONVEX_SPLIT(p.angle_spacing, p.angle_tolerance, store.dec, Span<int32_t>(store.int_work),
                 Span<double>(store.real_work));
}

void plan_mesh()
{
    WorkingStore& store = state().store;
    // UNIT_SIZE comes into play when the uniform share lies outside 0..1. The spacings written
    // here are what fill_polygons reads.
    MESH_REGION(store.parameters, UNIT_SIZE, store.dec,
                PolygonValues{Span<double>(store.poly_area), Span<double>(store.poly_density),
                              Span<double>(store.poly_spacing)},
                Span<int32_t>(store.int_work), Span<double>(store.real_work));
}

void fill_polygons()
{
    WorkingStore& store = state().store;
    TriangleTable table{Span<Triangle>(store.elements)};
    MESH_POLYGONS(store.dec, Span<double>(store.poly_spacing), table,
                  EdgeNodes{Span<int32_t>(store.edge_first_node), Span<int32_t>(store.edge_node_count)},
                  Span<int32_t>(store.int_work), Span<double>(store.real_work));
    // The count lives in the local table until now; check_triangles and write_mesh_files loop up
    // to the stored one.
    store.element_count = table.count;
}

void write_mesh_files(Build build, int32_t vertex_point_count)
{
    const WorkingStore& store = state().store;
    exchange::TriangleMesh mesh;
    mesh.vertex_point_count = vertex_point_count;
    for (int32_t e = 1; e <= store.element_count; ++e)
        mesh.triangles.push_back(store.elements(e));
    for (int32_t i = 1; i <= store.dec.point_count; ++i)
        mesh.points.push_back(exchange::MeshPoint{store.dec.xy(i).x, store.dec.xy(i).y});

    struct Output {
        std::string name;
        std::string part;
    };
    std::vector<Output> outputs{{exchange::triangle_mesh_file_name, ""}};
    if (build == Build::first)
        outputs.push_back({exchange::triangle_mesh_text_name, ""});
    // The output is first written under a temporary name, so a failed write leaves a mesh file
    // from an earlier run as it was.
    for (Output& o : outputs)
        o.part = o.name + ".part";
    // Removes the temporary files of both outputs, whichever of them failed, before it stops the
    // run.
    const auto give_up = [&](const std::string& why) {
        for (const Output& o : outputs)
            std::remove(o.part.c_str());
        platform::fatal_stop(why);
    };
    std::string error;
    // OnError::flag makes the writer report failure through its result and `error`, which leaves
    // room for the clean-up.
    if (!exchange::write_triangle_mesh(outputs[0].part, mesh, platform::OnError::flag, &error))
        give_up(error);
    if (build == Build::first &&
        !exchange::write_triangle_mesh_text(outputs[1].part, mesh, platform::OnError::flag, &error))
        give_up(error);
    // Renaming starts once all outputs are completely written.
    for (const Output& o : outputs)
        if (std::rename(o.part.c_str(), o.name.c_str()) != 0)
            give_up(o.name + ": cannot put the written file in place");
}

int32_t run(Build build)
{
    read_contour_input(build);
    set_up_decomposition(build);
    decompose();
    plan_mesh();
    // Has to be read between planning and filling: up to here the points are the vertices of the
    // polygons, and the mesh file records their number apart from the total.
    const int32_t vertex_point_count = state().store.dec.point_count;
    fill_polygons();
    check_triangles();
    write_mesh_files(build, vertex_point_count);
    return 0;
}

}  // namespace rinvol
