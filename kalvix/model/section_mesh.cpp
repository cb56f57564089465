// Section meshing of the extrusion model.
#include "kalvix/model/section_mesh.hpp"

#include "kalvix/exports.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/grid_merge.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/contour/triangulator.hpp"
#include "kalvix/elements/process_geometry.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/curved_triangles.hpp"
#include "kalvix/model/section_contours.hpp"
#include "kalvix/model/section_mirror.hpp"
#include "kalvix/taskfile/section_grid_file.hpp"
#include "platform/c_text.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace kalvix::model {

using contour::Contour2D;
using contour::Grid2D;
using contour::Point2;
using contour::SizeLawParams;
using elements::ExtrusionTask;
using platform::Array1;
using platform::f32;

namespace {

// The circle of CIRCLE_MIDNODES: about the middle of the contour's box, of
// half the largest distance from point 1.
struct ContourCircle {
    Point2 centre;
    double radius = 0.0;
};

ContourCircle contour_circle(const Contour2D& c)
{
    double r = 0.0;
    const double big = f32(1e10);
    double xmin = big, ymin = big, xmax = -big, ymax = -big;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        r = std::max(r, std::hypot(p.x - c.xy(1).x, p.y - c.xy(1).y));
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    return {Point2{(xmin + xmax) * 0.5, (ymin + ymax) * 0.5}, 0.5 * r};
}

// The container of separate sections is contour 3; every other contour is a
// strand.
constexpr std::int32_t separate_container_slot = 3;

// The divisions with which the strands of separate sections are spaced, those
// of mesh level 5 (the container keeps level 2's).  Spaced with level 2's, a
// strand of a 32-point circle kept 8 segments round it, and the die face
// around each strand carried the flow through the middle nodes of its rim out
// of the model: 1.5 % of the ram's flux for two strands of radius 2.5 mm 10
// mm apart, 6.2 % for the same 9 mm apart, 3.5 % for three round the centre.
// With 16 segments the strands keep the flux within 0.6 % (at about twice
// the elements).
constexpr std::int32_t strand_divisions = 28;

// Region numbers of the quality hook for the separate sections.
constexpr std::int32_t region_hole = 5;
constexpr std::int32_t region_around_holes = 6;

SizeLawParams pair(std::int32_t n1, std::int32_t n2)
{
    SizeLawParams p;
    p.divisions = n1;
    p.turn_divisions = n2;
    return p;
}

void fewer(SizeLawParams& p)
{
    p.divisions -= 2;
    p.turn_divisions -= 2;
}

// A graded piece's elements at its boundary, as a share of the segments
// there (below).
constexpr double graded_piece_finer = 1.3;

// The meshing step: the contour's boundary into the triangulator's work
// record, the size factors of its points, the triangulation; returns the
// shape quality of the grid.  `graded`: every point asks for elements of
// 1 / graded_piece_finer of its segments (down to the base size over
// graded_largest_density), growing away from the boundary by
// graded_size_growth times the distance up to the base size, so that a piece
// whose boundary is spaced finely in one place (round a strand) is fine
// there and coarse where its boundary is (a thinned container); otherwise the
// size factors of the points' spacing against the mean.
double mesh(const Contour2D& c, SizeLawParams& size, Grid2D& grid, std::int32_t region, std::int32_t half,
            bool graded = false)
{
    contour::TriWork2D work;
    contour::CONT_TO_WORK(c, work, size);
    if (graded) {
        contour::CONT_SPACING_SIZES(c, work, contour::graded_largest_density);
        for (std::int32_t i = 1; i <= c.points; ++i)
            work.point_density(i) *= graded_piece_finer;
        work.size_growth = contour::graded_size_growth;
    } else {
        contour::CONT_SIZE_FACTORS(c, work);
    }
    contour::TRIANGULATE_2D(work, size);
    grid = std::move(work.grid);
    double q = 0.0;
    contour::QUALITY_GR2D(grid, q);
    if (const auto& hook = section_mesh_state().quality_hook)
        hook(MeshAttempt{region, half, size.divisions, size.turn_divisions}, q);
    return q;
}

void link_all_points(Contour2D& c) { c.flags = Array1<std::int32_t>(c.points, -1); }

// Node kinds and mid-side order of a fresh grid, then smoothing.
void finish(Grid2D& grid, const Contour2D& c)
{
    contour::MARK_NODES_2D(grid, c);
    contour::SMOOTH_GR2D(grid);
}

Grid2D merge(const Grid2D& a, const Grid2D& b)
{
    Grid2D c;
    contour::GRID_MERGE_COUNT(a, b, c);
    contour::GRID_MERGE(a, b, c);
    return c;
}

// Whether a contour meets the symmetry planes x = 0 and y = 0 (and so has its
// points within 0.05 of the y axis moved onto it).
bool meets_planes(Contour2D& c)
{
    std::int32_t code = 0;
    CONT_AXIS_CODE(c, code);
    return code != 0;
}

// Whether both contours of a region meet the symmetry planes: the region
// between them is then one piece, not a ring.  Both have their points within
// 0.05 of the y axis moved onto it.
bool cut_by_planes(Contour2D& inner, Contour2D& outer)
{
    const bool cut = meets_planes(inner);
    return meets_planes(outer) && cut;
}

// The two halves of a ring and their grids.
struct Ring {
    Contour2D half[2];
    Grid2D grid[2];
};

// A finished grid (`finish`) with its curved triangles unfolded
// (unfold_curved_triangles): whether some triangle still folds over.  The
// section grids of two dies and of a single die had folded triangles, and
// every wedge swept from one folded with it:
// - a ring round a circle keeps the middle nodes of its edges on the circle,
//   and the triangulator leaves thin triangles along it: a triangle 0.16 mm
//   high on a 1.12 mm edge of a middle contour of radius 8.6 mm, the edge
//   bulging 0.018 mm into it, folded over near its obtuse corner;
// - the smoothing of `finish` turned a straight triangle over at a corner of
//   a square profile (a diamond in a square container), a corner the ring
//   round it sees from outside;
// - where the points of the ring's two contours are spaced very differently
//   (a container of 30-degree segments round a middle contour of 7.5-degree
//   ones, 4.6 mm apart), the triangulator laid triangles across the inner
//   contour, turned the other way round from their neighbours, which no
//   moving of inner nodes set right; with four divisions fewer it did not.
// The first two the unfolding mends, the last the retries.  A grid without a
// folded triangle is left as it was.
bool finished_folded(Grid2D& grid, const Contour2D& c)
{
    finish(grid, c);
    return unfold_curved_triangles(grid) > 0;
}

// Meshes both halves with their size records and finishes them; while the
// quality sum is 100.0 or more, or a half still folds over
// (finished_folded), and the retry count (from 0) is at most `last_retry`,
// both records lose two divisions and the halves are meshed again.
void mesh_ring(Ring& ring, SizeLawParams& s1, SizeLawParams& s2, std::int32_t last_retry, std::int32_t region)
{
    for (std::int32_t retry = 0;; ++retry) {
        const double q1 = mesh(ring.half[0], s1, ring.grid[0], region, 1);
        const double q2 = mesh(ring.half[1], s2, ring.grid[1], region, 2);
        const bool folded0 = finished_folded(ring.grid[0], ring.half[0]);
        const bool folded1 = finished_folded(ring.grid[1], ring.half[1]);
        if (!(retry <= last_retry && (q1 + q2 >= 100.0 || folded0 || folded1)))
            break;
        fewer(s1);
        fewer(s2);
    }
}

// The ring between `inner` and `outer` cut into halves, meshed and finished
// with the pair (n1, n2) for both (mesh_ring's retries), and merged into the
// grid inside it.
Grid2D ring_region(const Contour2D& inner, const Contour2D& outer, std::int32_t n1, std::int32_t n2,
                   std::int32_t last_retry, std::int32_t region, const Grid2D& inside)
{
    Ring ring;
    JOIN_RING(inner, outer, ring.half[0], ring.half[1]);
    SizeLawParams p1 = pair(n1, n2), p2 = pair(n1, n2);
    mesh_ring(ring, p1, p2, last_retry, region);
    return merge(ring.grid[1], merge(ring.grid[0], inside));
}

// The region between `inner` and `outer` of a model cut by its symmetry
// planes, where both contours run along the planes: one piece
// (join_cut_ring), meshed and finished with the pair (n1, n2), the pair
// losing two divisions a retry while the quality is 50.0 or more or the
// piece still folds over (finished_folded), and the retry count (from 0) is
// at most `last_retry` (the ring's rule for one of its halves), and merged
// into the grid inside it.
Grid2D cut_ring_region(const Contour2D& inner, const Contour2D& outer, std::int32_t n1, std::int32_t n2,
                       std::int32_t last_retry, std::int32_t region, const Grid2D& inside)
{
    Contour2D piece;
    join_cut_ring(inner, outer, piece);
    SizeLawParams p = pair(n1, n2);
    Grid2D grid;
    for (std::int32_t retry = 0;; ++retry) {
        const double q = mesh(piece, p, grid, region, 1);
        const bool folded = finished_folded(grid, piece);
        if (!(retry <= last_retry && (q >= 50.0 || folded)))
            break;
        fewer(p);
    }
    return merge(grid, inside);
}

// The region between `inner` and `outer`: a ring, or, where both contours
// run along the symmetry planes, the one piece between them.
Grid2D region_between(Contour2D& inner, Contour2D& outer, std::int32_t n1, std::int32_t n2, std::int32_t last_retry,
                      std::int32_t region, const Grid2D& inside)
{
    if (cut_by_planes(inner, outer))
        return cut_ring_region(inner, outer, n1, n2, last_retry, region, inside);
    return ring_region(inner, outer, n1, n2, last_retry, region, inside);
}

double area_of(const Grid2D& g)
{
    double a = 0.0;
    contour::S_GRID_2D(g, a);
    return a;
}

// Writes the sections in order and keeps the first three areas in the task.
void write_sections(ExtrusionTask& task, const std::vector<const Grid2D*>& sections)
{
    taskfile::SectionGridWriter file(taskfile::section_grid_file_name, static_cast<std::int32_t>(sections.size()));
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const double a = area_of(*sections[k]);
        if (k < 3)
            task.section_area(static_cast<std::ptrdiff_t>(k + 1)) = a;
        taskfile::WRITE_GR2D(*sections[k], a, file);
    }
    file.close();
}

struct Build {
    explicit Build(ExtrusionTask& t) : task(t), file(t.contour_file.str()) {}

    ExtrusionTask& task;
    std::string file;  // the contour file, for messages
    std::int32_t count = 0;
    std::int32_t layout = 1;
    std::int32_t level = 0;
    std::int32_t n = 0, m = 0;
    // The divisions of the profile's contours and region (wall_divisions):
    // of contour i, 0 for one that is no profile's.
    std::int32_t profile[6] = {};
    Array1<Contour2D> raw{5};
    // Separate sections are meshed in the layout's frame (layout_frame).
    LayoutFrame frame;
    Point2 in_layout(const Point2& p) const { return frame.to_layout(p); }

    // The divisions contour i is spaced with, and the workpiece's region
    // meshed with.
    std::int32_t divisions(std::int32_t i) const { return profile[i] != 0 ? profile[i] : n; }

    Contour2D& s(std::int32_t i) { return task.contours(i); }
    [[noreturn]] void refuse(const std::string& what) const { platform::fatal_file(file, what); }
};

// Region 1 without a tool '3' inside: the workpiece itself.
Grid2D workpiece_region(Build& b)
{
    const std::int32_t n = b.divisions(1);
    SizeLawParams p = pair(n + 4, n + 4);
    Grid2D g;
    double q = mesh(b.s(1), p, g, 1, 0);
    for (std::int32_t retry = 0; q >= 50.0 && retry <= 10; ++retry) {
        fewer(p);
        SECT_SPACING(1, b.raw(1), b.s(1), p);
        q = mesh(b.s(1), p, g, 1, 0);
    }
    link_all_points(b.s(1));
    finish(g, b.s(1));
    return g;
}

// Region 1 of a model cut by its symmetry planes with a tool '3' inside,
// where both run along the planes: the one piece between them, both spaced
// again with every retry (the retry rule of the ring below).
Grid2D cut_hollow_workpiece_region(Build& b, SizeLawParams s)
{
    Contour2D piece;
    Grid2D g;
    for (std::int32_t retry = 0;; ++retry) {
        join_cut_ring(b.s(4), b.s(1), piece);
        link_all_points(piece);
        const double q = mesh(piece, s, g, 1, 1);
        if (!(retry <= 8 && q >= 50.0))
            break;
        fewer(s);
        SECT_SPACING(1, b.raw(1), b.s(1), s);
        SECT_SPACING(2, b.raw(4), b.s(4), s);
        cut_by_planes(b.s(4), b.s(1));
    }
    finish(g, piece);
    SECT_MARK_NODES(b.s(4), g, b.task);
    SECT_MARK_NODES(b.s(1), g, b.task);
    return g;
}

// Region 1 with a tool '3' inside: the ring between s4 and s1, both spaced
// again with every retry.
Grid2D hollow_workpiece_region(Build& b)
{
    const std::int32_t n = b.divisions(1);
    SizeLawParams s = pair(n + 8, n + 8);
    if (cut_by_planes(b.s(4), b.s(1)))
        return cut_hollow_workpiece_region(b, s);
    Ring ring;
    for (std::int32_t retry = 0;; ++retry) {
        JOIN_RING(b.s(4), b.s(1), ring.half[0], ring.half[1]);
        link_all_points(ring.half[1]);
        SizeLawParams outer = pair(n, n + b.m);
        const double q1 = mesh(ring.half[0], s, ring.grid[0], 1, 1);
        const double q2 = mesh(ring.half[1], outer, ring.grid[1], 1, 2);
        if (!(retry <= 8 && q1 + q2 >= 100.0))
            break;
        fewer(s);
        SECT_SPACING(1, b.raw(1), b.s(1), s);
        SECT_SPACING(2, b.raw(4), b.s(4), s);
    }
    for (int h = 0; h < 2; ++h)
        finish(ring.grid[h], ring.half[h]);
    Grid2D g = merge(ring.grid[1], ring.grid[0]);
    SECT_MARK_NODES(b.s(4), g, b.task);
    SECT_MARK_NODES(b.s(1), g, b.task);
    return g;
}

void nested_sections(Build& b)
{
    ExtrusionTask& task = b.task;
    const std::int32_t regions = nested_region_count(b.count, b.layout);
    const std::int32_t zones = task.zone_count;

    std::int32_t code1 = 0, code2 = 0, code3 = 0;
    CONT_AXIS_CODE(b.s(1), code1);
    Array1<Grid2D> g(4);
    g(1) = b.layout == 1 ? workpiece_region(b) : hollow_workpiece_region(b);

    CONT_AXIS_CODE(b.s(2), code2);
    CONT_AXIS_CODE(b.s(1), code1);
    CONT_AXIS_CODE(b.s(3), code3);
    // A model cut by its symmetry planes: the die and the workpiece both run
    // along them.
    if (code2 != 0 && code1 != 0)
        task.plane_codes = 1;
    SizeLawParams spacing = pair(b.n + 12, b.n + 12);
    SECT_SPACING(1, b.raw(2), b.s(2), spacing);
    g(2) = region_between(b.s(1), b.s(2), b.n + 4, b.n + 4, 10, 2, g(1));

    if (regions >= 3) {
        if (code3 == 0 && regions == 3 && b.level <= 5 && task.section_option <= f32(0.001) &&
            is_round_contour(b.s(3))) {
            CONT_THIN(b.s(3), b.s(2));
            CIRCLE_MIDNODES(b.s(3));
        }
        g(3) = region_between(b.s(2), b.s(3), b.n + 4, b.n + 4, 2, 3, g(2));
    }

    // The last tool contour as spaced at the start: s4 without a tool '3', s5 with one.
    if (regions >= 4)
        g(4) = region_between(b.s(3), b.s(region_outline_slot(4, b.layout)), b.n, 32, -1, 4, g(3));

    std::vector<const Grid2D*> sections{&g(1)};
    if (zones == 2)
        sections.push_back(&g(regions));
    else {
        sections.push_back(&g(regions - 1));
        sections.push_back(&g(regions));
    }
    write_sections(task, sections);
}

// The curve of a contour as the elements along it take it: each segment the
// parabola through its end points and its middle point, sampled at eighths.
std::vector<Point2> segment_curves(const Contour2D& c)
{
    std::vector<Point2> curve;
    for (std::int32_t k = 1; k + 1 <= c.points; k += 2) {
        const Point2& s = c.xy(k);
        const Point2& m = c.xy(k + 1);
        const Point2& e = c.xy(k + 2 > c.points ? 1 : k + 2);
        for (int j = 0; j < 8; ++j) {
            const double t = j / 8.0;
            const double ns = (1.0 - t) * (1.0 - 2.0 * t), nm = 4.0 * t * (1.0 - t), ne = t * (2.0 * t - 1.0);
            curve.push_back(Point2{ns * s.x + nm * m.x + ne * e.x, ns * s.y + nm * m.y + ne * e.y});
        }
    }
    return curve;
}

// The least distance between the curves of a and b, and the middle of the
// closest pair of a point of one and a place on the other.
struct Gap {
    double width = HUGE_VAL;
    Point2 at{};
};

Gap least_gap(const Contour2D& a, const Contour2D& b)
{
    Gap gap;
    const auto from_points = [&gap](const std::vector<Point2>& p, const std::vector<Point2>& q) {
        for (const Point2& x : p)
            for (std::size_t j = 0; j < q.size(); ++j) {
                const Point2& s = q[j];
                const Point2& e = q[(j + 1) % q.size()];
                const double dx = e.x - s.x, dy = e.y - s.y;
                const double length2 = dx * dx + dy * dy;
                const double t =
                    length2 > 0.0 ? std::clamp(((x.x - s.x) * dx + (x.y - s.y) * dy) / length2, 0.0, 1.0) : 0.0;
                const Point2 near{s.x + t * dx, s.y + t * dy};
                const double d = std::hypot(x.x - near.x, x.y - near.y);
                if (d < gap.width) {
                    gap.width = d;
                    gap.at = Point2{(x.x + near.x) / 2.0, (x.y + near.y) / 2.0};
                }
            }
    };
    const std::vector<Point2> ca = segment_curves(a), cb = segment_curves(b);
    from_points(ca, cb);
    from_points(cb, ca);
    return gap;
}

double longest_segment(const Contour2D& c)
{
    double longest = 0.0;
    for (std::int32_t k = 1; k + 1 <= c.points; k += 2) {
        const Point2& s = c.xy(k);
        const Point2& e = c.xy(k + 2 > c.points ? 1 : k + 2);
        longest = std::max(longest, std::hypot(e.x - s.x, e.y - s.y));
    }
    return longest;
}

// The least width of the gap between a strand and the container: shares of
// the longest segment of the strand and of the container (as the meshing
// spaces and thins their points), and no less than least_gap_width.  The
// middle node of a segment lies on the contour's curve, and in a narrower
// gap the triangles across it fold over on that curve, also after
// unfold_curved_triangles; and the 3D build, which joins the nodes of the
// strands' grids to the container's within 0.05 mm, finds two nodes of one
// grid at a node of the other across a gap of 0.2 mm.  Measured on two
// strands of 8 to 18 segments round their circles, in containers of 2.5 to 8
// times their radius: folded triangles in gaps up to 0.15 of the strand's
// longest segment and up to 0.077 of the container's, joins that fail at
// 0.2 mm and at 0.4 mm; none from 0.16, 0.08 and 0.3 mm on.
constexpr double least_gap_strand_share = 0.16;
constexpr double least_gap_container_share = 0.08;
constexpr double least_gap_width = 0.3;

// The centroid of the first element of the grid that folds over.
Point2 folded_place(const Grid2D& g)
{
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        if (tri6_least_jacobian(g, e) <= 0.0) {
            Point2 c{0.0, 0.0};
            for (std::int32_t k = 1; k <= 3; ++k) {
                c.x += g.xy(g.connectivity(k, e)).x / 3.0;
                c.y += g.xy(g.connectivity(k, e)).y / 3.0;
            }
            return c;
        }
    return Point2{};
}

// The first strand that lies closer to the container than the meshing can
// fill with sound triangles: refused, naming both, the place and the width
// it needs.
void refuse_narrow_gaps(Build& b, std::int32_t count)
{
    const Contour2D& container = b.s(3);
    for (std::int32_t c = 1; c <= count; ++c) {
        if (c == 3)
            continue;
        const Contour2D& strand = b.s(c);
        const Gap gap = least_gap(strand, container);
        const double segment = longest_segment(strand), wall_segment = longest_segment(container);
        const double least = std::max({least_gap_strand_share * segment,
                                       least_gap_container_share * wall_segment, least_gap_width});
        const Point2 at = b.in_layout(gap.at);
        if (gap.width < least)
            b.refuse(slot_role(c, b.layout) + " lies " + platform::c_number(gap.width) + " mm from " +
                     slot_role(3, b.layout) + ", the container, at (" + platform::c_number(at.x) + ", " +
                     platform::c_number(at.y) + "); the section meshing fills the gap between a strand and "
                     "the container with sound elements from " + platform::c_number(least) +
                     " mm: 0.16 of the strand's longest segment (" + platform::c_number(segment) +
                     " mm) and 0.08 of the container's (" + platform::c_number(wall_segment) +
                     " mm) as it spaces their points, and at least " + platform::c_number(least_gap_width) + " mm");
    }
}

// The middle of a contour's box.
Point2 box_middle(const Contour2D& c)
{
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
    CONT_BOX(c, xmin, xmax, ymin, ymax);
    return Point2{0.5 * (xmin + xmax), 0.5 * (ymin + ymax)};
}

// Divisions that give a piece of area `piece` the element size that
// `divisions` give a region of area `whole` (the size law's base size goes
// with the square root of the area over the divisions); 5 at least, below
// which the size law takes its own.
std::int32_t piece_divisions(std::int32_t divisions, double piece, double whole)
{
    const double d = divisions * std::sqrt(std::max(piece, 0.0) / std::max(whole, 1e-30));
    return static_cast<std::int32_t>(std::max(5L, std::lround(d)));
}

// A piece meshed with the divisions for its area, finished; false where an
// element folds over.
bool mesh_piece(Contour2D& piece, std::int32_t divisions, double whole, std::int32_t region, std::int32_t half,
                Grid2D& grid, bool graded = false)
{
    const std::int32_t d = piece_divisions(divisions, std::fabs(contour::CONT_AREA(piece)), whole);
    SizeLawParams p = pair(d, d);
    mesh(piece, p, grid, region, half, graded);
    link_all_points(piece);
    return !finished_folded(grid, piece);
}

Grid2D mirrored_over(Grid2D g, const std::vector<MirrorLine>& lines)
{
    for (const MirrorLine& m : lines)
        g = merge(g, mirrored_grid(g, m));
    return g;
}

// The section grids of a layout that is its own mirror image about the lines
// of `mirrors`, exact mirror images about them.  First the contours: each
// contour that is its own image made exactly so (mirror_contour), the image
// of a strand on the positive side of a line made the exact reflection of
// it (the first line once more after the second, so that both hold).  Then
// every strand on the positive side of the lines it is no image of itself
// about: the piece of it on the positive side of the lines it is, meshed
// with the divisions of the whole strand for its area, and reflected about
// them; the other strands the reflections of those.  Then the container's
// region on the positive side of every line: the piece between the
// container's arc there and the rows along the lines round the strands that
// cross them, cut along the chain of bridges through the strands inside it
// (CHAIN_CONTOURS), meshed graded from its boundary (mesh, `graded`) with
// the base size of a half of the ring, and reflected about every line.
// False where a contour or a piece cannot be made so or an element folds
// over: the layout is then meshed as any other.
bool mirrored_sections(Build& b, std::int32_t count, const LayoutMirrors& mirrors, Array1<Grid2D>& holes,
                       Grid2D& container_grid)
{
    ExtrusionTask& task = b.task;
    const auto& order = task.contour_used;
    const double eps = mirrors.tolerance;
    const std::size_t lines = mirrors.lines.size();
    const auto partner = [&](std::size_t l, std::int32_t i) { return mirrors.partner[l][static_cast<std::size_t>(i)]; };

    std::vector<std::size_t> passes;
    for (std::size_t l = 0; l < lines; ++l)
        passes.push_back(l);
    if (lines == 2)
        passes.push_back(0);
    std::array<bool, 6> round{};
    for (std::int32_t i = 1; i <= count; ++i)
        round[static_cast<std::size_t>(i)] = is_round_contour(b.s(i));
    for (const std::size_t l : passes) {
        const MirrorLine& m = mirrors.lines[l];
        for (std::int32_t i = 1; i <= count; ++i) {
            const std::int32_t j = partner(l, i);
            if (j == i) {
                if (!mirror_contour(b.s(i), m, eps, round[static_cast<std::size_t>(i)]))
                    return false;
            } else if (mirror_side(box_middle(b.s(i)), m) > 0.0) {
                b.s(j) = mirrored_contour(b.s(i), m);
            }
        }
    }

    std::array<std::int32_t, 6> place_of{};
    for (std::int32_t place = 2; place <= count; ++place)
        place_of[static_cast<std::size_t>(order(place))] = place;
    const auto own_lines = [&](std::int32_t i) {
        std::vector<MirrorLine> own;
        for (std::size_t l = 0; l < lines; ++l)
            if (partner(l, i) == i)
                own.push_back(mirrors.lines[l]);
        return own;
    };
    const auto leading = [&](std::int32_t i) {
        for (std::size_t l = 0; l < lines; ++l)
            if (partner(l, i) != i && mirror_side(box_middle(b.s(i)), mirrors.lines[l]) < 0.0)
                return false;
        return true;
    };

    // The strands on the positive side.
    std::vector<const Contour2D*> crossing;
    std::vector<std::int32_t> inside;
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == separate_container_slot || !leading(i))
            continue;
        Contour2D& c = b.s(i);
        const std::int32_t d = b.divisions(i);
        Grid2D& g = holes(place_of[static_cast<std::size_t>(i)]);
        const std::vector<MirrorLine> own = own_lines(i);
        if (own.empty()) {
            SizeLawParams p = pair(d, d);
            mesh(c, p, g, region_hole, 0);
            link_all_points(c);
            contour::MARK_NODES_2D(g, c);
            SECT_MARK_NODES(c, g, task);
            contour::SMOOTH_GR2D(g);
            if (unfold_curved_triangles(g) > 0)
                return false;
            inside.push_back(i);
            continue;
        }
        Contour2D piece;
        if (!side_piece(c, {}, own, eps, piece) ||
            !mesh_piece(piece, d, std::fabs(contour::CONT_AREA(c)), region_hole, 1, g))
            return false;
        g = mirrored_over(g, own);
        link_all_points(c);
        SECT_MARK_NODES(c, g, task);
        crossing.push_back(&c);
    }
    // The others: reflections of those.
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == separate_container_slot || leading(i))
            continue;
        std::int32_t from = i;
        std::vector<MirrorLine> over;
        for (std::size_t l = 0; l < lines; ++l)
            if (partner(l, from) != from && mirror_side(box_middle(b.s(from)), mirrors.lines[l]) < 0.0) {
                from = partner(l, from);
                over.push_back(mirrors.lines[l]);
            }
        if (!leading(from))
            return false;
        Grid2D g = holes(place_of[static_cast<std::size_t>(from)]);
        for (const MirrorLine& m : over)
            g = mirrored_grid(g, m);
        holes(place_of[static_cast<std::size_t>(i)]) = std::move(g);
        link_all_points(b.s(i));
    }

    // The container's region on the positive side of every line.
    Contour2D piece;
    if (!side_piece(b.s(separate_container_slot), crossing, mirrors.lines, eps, piece))
        return false;
    double ring = std::fabs(contour::CONT_AREA(b.s(separate_container_slot)));
    for (std::int32_t i = 1; i <= count; ++i)
        if (i != separate_container_slot)
            ring -= std::fabs(contour::CONT_AREA(b.s(i)));
    const std::int32_t d = b.n + 32;
    Grid2D g;
    if (inside.empty()) {
        if (!mesh_piece(piece, d, 0.5 * ring, region_around_holes, 1, g, true))
            return false;
    } else {
        Array1<Contour2D> chain(static_cast<std::int32_t>(inside.size()) + 1);
        chain(1) = piece;
        platform::FixedArray1<std::int8_t, 5> links;
        links.fill(0);
        links(1) = 1;
        // From the piece to the nearest strand not yet linked.
        std::vector<bool> linked(inside.size(), false);
        for (std::size_t k = 0; k < inside.size(); ++k) {
            const std::int32_t last = links(static_cast<std::int32_t>(k) + 1);
            const Contour2D& current = k == 0 ? piece : b.s(inside[static_cast<std::size_t>(last - 2)]);
            double best = HUGE_VAL;
            std::size_t next = 0;
            for (std::size_t h = 0; h < inside.size(); ++h) {
                if (linked[h])
                    continue;
                double dmin = 0.0, dmax = 0.0;
                contour::CONT_DIST_RANGE(current, b.s(inside[h]), dmin, dmax);
                if (dmin < best) {
                    best = dmin;
                    next = h;
                }
            }
            linked[next] = true;
            links(static_cast<std::int32_t>(k) + 2) = static_cast<std::int8_t>(next + 2);
            chain(static_cast<std::int32_t>(next) + 2) = b.s(inside[next]);
        }
        // One strand: the ring's two bridges, the nearest and a far one.
        Contour2D half[2];
        if (inside.size() == 1)
            JOIN_RING(chain(2), piece, half[0], half[1]);
        else if (!CHAIN_CONTOURS(static_cast<std::int32_t>(inside.size()) + 1, links, chain, half[0], half[1]))
            return false;
        // A half that folds over is meshed again with two divisions fewer,
        // four times at most (the ring's retry rule): a square 0.9 mm from
        // the container folded with the pair's divisions and not with two or
        // four fewer.
        Grid2D part[2];
        for (int h = 0; h < 2; ++h) {
            half[h].flags = Array1<std::int32_t>(half[h].points, 0);
            bool sound = false;
            for (std::int32_t fewer = 0; fewer <= 8 && !sound; fewer += 2)
                sound = mesh_piece(half[h], d - fewer, 0.5 * ring, region_around_holes, h + 1, part[h], true);
            if (!sound)
                return false;
        }
        g = merge(part[1], part[0]);
    }
    container_grid = mirrored_over(g, mirrors.lines);
    return true;
}

// The section grids of a layout whose strands are the turns of one lead
// strand about the container's axis by 360/n degrees (layout_turns), the
// lead its own mirror image about its ray from the axis (`mirror`, the line
// y = centre): the lead made an exact mirror image of itself and meshed as
// a half reflected, the other strands its turns, grids and contours; the
// container's region between the ray through the lead and the ray at
// 180 / n degrees (sector_piece) meshed graded as mirrored_sections meshes
// its pieces, with the base size of one strand's share of the ring (as the
// half of a mirror-image pair), reflected about the lead's ray, and turned
// n times.  Every
// strand then meets a grid congruent to every other's and mirrored about its
// own ray: the grids have no hand to give the flow a spin or one strand more
// of it.  False where a piece cannot be made or an element folds over.
bool turned_sections(Build& b, std::int32_t count, const LayoutTurns& turns, const MirrorLine& mirror, double eps,
                     Array1<Grid2D>& holes, Grid2D& container_grid)
{
    ExtrusionTask& task = b.task;
    const auto& order = task.contour_used;
    std::array<std::int32_t, 6> place_of{};
    for (std::int32_t place = 2; place <= count; ++place)
        place_of[static_cast<std::size_t>(order(place))] = place;
    const std::int32_t lead = turns.lead;
    Contour2D& c = b.s(lead);
    if (!mirror_contour(c, mirror, eps, is_round_contour(c)))
        return false;
    Contour2D piece;
    Grid2D& g = holes(place_of[static_cast<std::size_t>(lead)]);
    if (!side_piece(c, {}, {mirror}, eps, piece) ||
        !mesh_piece(piece, b.divisions(lead), std::fabs(contour::CONT_AREA(c)), region_hole, 1, g))
        return false;
    g = mirrored_over(g, {mirror});
    link_all_points(c);
    SECT_MARK_NODES(c, g, task);
    const auto angle = [&](std::int32_t k) { return 2.0 * std::numbers::pi * k / turns.n; };
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == separate_container_slot || i == lead)
            continue;
        const double a = angle(turns.turn[static_cast<std::size_t>(i)]);
        b.s(i) = turned_contour(c, turns.centre, a);
        holes(place_of[static_cast<std::size_t>(i)]) = turned_grid(g, turns.centre, a);
        link_all_points(b.s(i));
    }

    Contour2D container;
    if (!sector_piece(b.s(separate_container_slot), c, turns, eps, piece, container))
        return false;
    b.s(separate_container_slot) = container;
    double ring = std::fabs(contour::CONT_AREA(container));
    for (std::int32_t i = 1; i <= count; ++i)
        if (i != separate_container_slot)
            ring -= std::fabs(contour::CONT_AREA(b.s(i)));
    Grid2D sector;
    if (!mesh_piece(piece, b.n + 32, ring / turns.n, region_around_holes, 1, sector, true))
        return false;
    sector = merge(sector, mirrored_grid(sector, mirror));
    container_grid = sector;
    for (std::int32_t k = 1; k < turns.n; ++k)
        container_grid = merge(container_grid, turned_grid(sector, turns.centre, angle(k)));
    return true;
}

void separate_sections(Build& b, double& xmin, double& xmax, double& ymin, double& ymax)
{
    ExtrusionTask& task = b.task;
    const std::int32_t count = b.count;
    task.section_count = static_cast<std::int16_t>(count);

    // Visiting order: from contour 3 always to the nearest contour not yet
    // visited, the higher number on a tie.
    auto& order = task.contour_used;
    std::vector<bool> visited(6, false);
    order(1) = 3;
    visited[3] = true;
    for (std::int32_t place = 2; place <= count; ++place) {
        const std::int32_t current = order(place - 1);
        double best = f32(1e10);
        std::int32_t next = 0;
        for (std::int32_t c = 1; c <= count; ++c) {
            if (visited[static_cast<std::size_t>(c)] || c == current)
                continue;
            double dmin = 0.0, dmax = 0.0;
            contour::CONT_DIST_RANGE(b.s(current), b.s(c), dmin, dmax);
            if (dmin <= best) {
                best = dmin;
                next = c;
            }
        }
        order(place) = static_cast<std::int8_t>(next);
        visited[static_cast<std::size_t>(next)] = true;
    }
    auto at = [&](std::int32_t place) -> Contour2D& { return b.s(order(place)); };

    // The contours thinned for the visiting order, the holes meshed, and the
    // region around them cut along the chain of bridges in that order and
    // meshed in two halves.  Where the bridges of the nearest-first order
    // cross one another or a hole (three or four strands whose chain turns
    // back), or where the halves they give cannot be meshed with sound
    // triangles, the other orders in turn, each from the contours as spaced.
    const Array1<Contour2D> spaced = task.contours;
    Array1<Grid2D> holes(count);
    Ring ring;
    bool chained = false;
    std::optional<Point2> folded;  // a folded element of the last meshing
    // The container thinned against the first strand of the order, or, for
    // a mirror-image layout, against all strands alike (a contour of all
    // their points), so that its points near every strand stay.
    const auto thinned = [&](bool against_all) {
        task.contours = spaced;
        if (task.section_option <= f32(0.001) && is_round_contour(at(1))) {
            if (against_all) {
                std::vector<Point2> near;
                for (std::int32_t place = 2; place <= count; ++place)
                    near.insert(near.end(), at(place).xy.begin(), at(place).xy.begin() + at(place).points);
                Contour2D strands;
                strands.points = static_cast<std::int32_t>(near.size());
                strands.segments = strands.points / 2;
                strands.xy = Array1<Point2>(strands.points);
                std::copy(near.begin(), near.end(), strands.xy.begin());
                CONT_THIN(at(1), strands);
            } else {
                CONT_THIN(at(1), at(2));
            }
            CIRCLE_MIDNODES(at(1));
        }
        for (std::int32_t place = 2; place <= count; ++place) {
            double round = 0.0;
            CONT_ROUNDNESS(at(place), round);
            if (round >= f32(0.8))
                CONT_THIN(at(place), at(1));
        }
    };
    const auto attempt = [&] {
        thinned(false);
        if (!chained)
            refuse_narrow_gaps(b, count);
        ring = Ring{};
        holes = Array1<Grid2D>(count);
        if (!CHAIN_CONTOURS(count, order, task.contours, ring.half[0], ring.half[1]))
            return false;
        chained = true;
        folded.reset();
        for (std::int32_t place = 2; place <= count; ++place) {
            SizeLawParams p = pair(b.divisions(order(place)), b.divisions(order(place)));
            Grid2D& g = holes(place);
            mesh(at(place), p, g, region_hole, 0);
            link_all_points(at(place));
            contour::MARK_NODES_2D(g, at(place));
            SECT_MARK_NODES(at(place), g, task);
            contour::SMOOTH_GR2D(g);
            if (unfold_curved_triangles(g) > 0 && !folded)
                folded = folded_place(g);
        }
        for (int h = 0; h < 2; ++h) {
            SizeLawParams p = pair(b.n + 32, b.n + 32);
            mesh(ring.half[h], p, ring.grid[h], region_around_holes, h + 1);
            link_all_points(ring.half[h]);
            finish(ring.grid[h], ring.half[h]);
            if (unfold_curved_triangles(ring.grid[h]) > 0 && !folded)
                folded = folded_place(ring.grid[h]);
        }
        return !folded;
    };
    // A layout that is its own mirror image about a line through the
    // container's middle (or two) is meshed on one side and reflected
    // (mirrored_sections); where that cannot be done, as any other.
    Grid2D container_grid;
    const LayoutMirrors mirrors = layout_mirrors(b.raw, count, separate_container_slot);
    // A layout whose strands are turns of one another, each its own mirror
    // image about its ray from the axis, where the mirror lines do not take
    // it whole (three strands at 120 degrees): one sector meshed, reflected
    // and turned (turned_sections).
    const LayoutTurns turns = mirrors.lines.size() < 2 ? layout_turns(b.raw, count, separate_container_slot)
                                                       : LayoutTurns{};
    const auto lead_mirror = [&]() -> const MirrorLine* {
        for (std::size_t l = 0; l < mirrors.lines.size(); ++l)
            if (turns.n > 0 && mirrors.lines[l].axis == 1 &&
                std::fabs(mirrors.lines[l].at - turns.centre.y) <= mirrors.tolerance &&
                mirrors.partner[l][static_cast<std::size_t>(turns.lead)] == turns.lead)
                return &mirrors.lines[l];
        return nullptr;
    }();
    const bool mirrored = (lead_mirror != nullptr && [&] {
        thinned(true);
        refuse_narrow_gaps(b, count);
        holes = Array1<Grid2D>(count);
        return turned_sections(b, count, turns, *lead_mirror, mirrors.tolerance, holes, container_grid);
    }()) || (!mirrors.lines.empty() && [&] {
        thinned(true);
        refuse_narrow_gaps(b, count);
        holes = Array1<Grid2D>(count);
        return mirrored_sections(b, count, mirrors, holes, container_grid);
    }());
    if (!mirrored && !attempt()) {
        const auto nearest = order;
        std::vector<std::int8_t> others(order.begin() + 1, order.begin() + count);
        std::sort(others.begin(), others.end());
        bool found = false;
        do {
            std::copy(others.begin(), others.end(), order.begin() + 1);
            found = !std::equal(others.begin(), others.end(), nearest.begin() + 1) && attempt();
        } while (!found && std::next_permutation(others.begin(), others.end()));
        if (!found && !chained)
            b.refuse("separate sections: the container's section around the " + std::to_string(count - 1) +
                     " strands cannot be cut into two pieces along straight bridges from the container through "
                     "every strand and back, in any order of the strands: the bridges cross one another or a "
                     "strand; strands further apart, or fewer of them, can be meshed");
        const Point2 fold = folded ? b.in_layout(*folded) : Point2{};
        if (!found)
            b.refuse("separate sections: the section meshing cannot fill the container's section around the " +
                     std::to_string(count - 1) + " strands with sound elements, in any order of the strands: an "
                     "element near (" + platform::c_number(fold.x) + ", " + platform::c_number(fold.y) +
                     ") folds over; strands further apart from one another and from the container can be meshed");
    }

    // The grids and the spaced contours back in the layout.
    for (std::int32_t i = 1; i <= count; ++i) {
        contour_to_layout(b.s(i), b.frame);
        contour_to_layout(b.raw(i), b.frame);
    }
    for (std::int32_t place = 2; place <= count; ++place)
        grid_to_layout(holes(place), b.frame);
    grid_to_layout(container_grid, b.frame);
    for (Grid2D& g : ring.grid)
        grid_to_layout(g, b.frame);

    const Contour2D& outer = b.s(3);
    for (std::int32_t k = 1; k <= outer.points; ++k) {
        const Point2& p = outer.xy(k);
        if (p.x <= xmin) xmin = p.x;
        if (p.y <= ymin) ymin = p.y;
        if (p.x >= xmax) xmax = p.x;
        if (p.y >= ymax) ymax = p.y;
    }
    const double wx = f32(0.1) * (xmax - xmin), wy = f32(0.1) * (ymax - ymin);
    xmin -= wx;
    xmax += wx;
    ymin -= wy;
    ymax += wy;

    Grid2D whole = merge(mirrored ? container_grid : ring.grid[0], holes(2));
    for (std::int32_t place = 3; place <= count; ++place)
        whole = merge(whole, holes(place));
    if (!mirrored)
        whole = merge(whole, ring.grid[1]);
    SECT_MARK_NODES(outer, whole, task);

    std::vector<const Grid2D*> sections;
    for (std::int32_t place = 2; place <= count; ++place)
        sections.push_back(&holes(place));
    sections.push_back(&whole);
    write_sections(task, sections);
    task.zone_count = 2;
}

// The point-value records of the contours; the length of a tool
// (elements::has_tool) fills the length array of its contour.
void point_values(ExtrusionTask& task, std::int32_t count)
{
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t n = task.contours(i).points;
        elements::ContourPointValues& v = task.contour_aux(i);
        v.length.assign(n, 0.0);
        v.angle.assign(n, 0.0);
        v.dir_x.assign(n, 0.0);
        v.dir_y.assign(n, 0.0);
        v.offset.assign(n, 0.0);
        v.given_mark.assign(n, 0);
    }
    const std::int32_t record_of_tool[] = {1, 2, 4, 5};
    for (std::int32_t t = 1; t <= 4; ++t)
        if (elements::has_tool(task, t))
            for (double& l : task.contour_aux(record_of_tool[t - 1]).length)
                l = task.tool_length(t);
}

void build(ExtrusionTask& task, double& xmin, double& xmax, double& ymin, double& ymax)
{
    Build b(task);
    task.contour_used.fill(0);
    task.plane_codes = 0;
    task.section_count = 0;
    const std::int32_t pt = task.process_type;
    const bool separate = separate_section_type(pt);
    b.level = section_mesh_level(pt, task.mesh_level);
    SECT_DIVISIONS(b.level, b.n, b.m);
    task.zone_count = static_cast<std::int16_t>(section_zone_count(pt));

    ContourSlots slots;
    const ContourFileRead r = read_contour_slots(b.file, slots);
    if (const std::string fault = section_roles_fault(r, pt); !fault.empty())
        b.refuse(fault);
    b.count = r.count;
    b.layout = r.layout;
    task.contour_count = r.count;
    task.contour_first = r.layout;

    task.contours = Array1<Contour2D>(5);
    task.contour_aux = Array1<elements::ContourPointValues>(5);
    for (std::int32_t i = 1; i <= b.count; ++i)
        CRS_TO_CONT(b.raw(i), i, slots);
    // Separate sections in the layout's frame: a layout turned about the
    // container's axis is meshed alike, and a mirror line at any angle
    // through the axis lies along x.
    if (separate) {
        b.frame = layout_frame(b.raw, b.count, separate_container_slot);
        for (std::int32_t i = 1; i <= b.count; ++i)
            b.raw(i) = contour_in_frame(b.raw(i), b.frame, is_round_contour(b.raw(i)));
    }
    // The profiles: the workpiece (with its tool '3' as a hole), or every
    // strand of separate sections.
    if (separate) {
        for (std::int32_t i = 1; i <= b.count; ++i)
            if (i != 3)
                b.profile[i] = wall_divisions(b.raw(i), nullptr, b.n).divisions;
    } else {
        b.profile[1] = wall_divisions(b.raw(1), b.layout == 2 ? &b.raw(4) : nullptr, b.n).divisions;
        if (b.layout == 2)
            b.profile[4] = b.profile[1];
    }
    for (std::int32_t i = 1; i <= b.count; ++i) {
        coarsen_section_contour(b.raw(i));
        SizeLawParams p = pair(b.divisions(i), b.divisions(i));
        if (separate && i != separate_container_slot)
            p = pair(std::max(strand_divisions, b.divisions(i)), std::max(strand_divisions, b.divisions(i)));
        SECT_SPACING(i == 4 ? 2 : 1, b.raw(i), b.s(i), p);
    }
    contour::CONT_DIAMETER(b.raw(1), task.section_extent);

    if (separate)
        separate_sections(b, xmin, xmax, ymin, ymax);
    else
        nested_sections(b);
    point_values(task, b.count);
}

}  // namespace

bool separate_section_type(std::int32_t process_type) { return process_type == 7 || process_type == 9; }

std::int32_t section_zone_count(std::int32_t process_type)
{
    return process_type == 3 || process_type == 4 || process_type == 6 ? 3 : 2;
}

std::int32_t nested_region_count(std::int32_t count, std::int32_t layout) { return count - layout + 1; }

std::int32_t region_outline_slot(std::int32_t region, std::int32_t layout)
{
    return region <= 3 ? region : layout == 1 ? 4 : 5;
}

std::string section_roles_fault(const ContourFileRead& r, std::int32_t process_type)
{
    for (std::int32_t i = 1; i <= r.count; ++i)
        if (!r.filled[static_cast<std::size_t>(i - 1)])
            return "holds " + std::to_string(r.count) + " contours, but none of them is " + slot_role(i, r.layout);
    if (separate_section_type(process_type)) {
        if (r.count < 3)
            return "separate sections (process type " + std::to_string(process_type) +
                   ") need at least three contours, the file holds " + std::to_string(r.count);
        return {};
    }
    const std::int32_t regions = nested_region_count(r.count, r.layout);
    const std::int32_t zones = section_zone_count(process_type);
    if (!((zones == 2 && regions >= 2 && regions <= 4) || (zones == 3 && regions >= 3 && regions <= 4)))
        return std::to_string(r.count) + " contours with layout code " + std::to_string(r.layout) + " make " +
               std::to_string(regions) + " regions, which do not give the " + std::to_string(zones) +
               " sections of process type " + std::to_string(process_type);
    return {};
}

std::int32_t section_mesh_level(std::int32_t process_type, std::int32_t task_level)
{
    return separate_section_type(process_type) ? 2 : task_level;
}

WallDivisions wall_divisions(const Contour2D& outer, const Contour2D* hole, std::int32_t n)
{
    Contour2D c = outer;
    coarsen_section_contour(c);
    Contour2D h;
    if (hole != nullptr) {
        h = *hole;
        coarsen_section_contour(h);
    }
    WallDivisions d;
    d.wall = thinnest_wall(c, hole != nullptr ? &h : nullptr);
    d.area = std::fabs(contour::CONT_AREA(c)) - (hole != nullptr ? std::fabs(contour::CONT_AREA(h)) : 0.0);
    d.divisions = n;
    const double base = 2.0 * std::sqrt(std::numbers::pi * std::max(d.area, 0.0));
    const std::int32_t most = most_wall_divisions(n);
    d.least = wall_elements * base / most;
    if (!(d.wall.thickness > 0.0))
        return d;
    const double needed = std::ceil(wall_elements * base / d.wall.thickness);
    d.resolved = needed <= most;
    if (needed > n)
        d.divisions = d.resolved ? static_cast<std::int32_t>(needed) : most;
    return d;
}

SectionMeshState& section_mesh_state()
{
    static SectionMeshState state;
    return state;
}

void SECT_DIVISIONS(std::int32_t level, std::int32_t& n, std::int32_t& m)
{
    static const std::int32_t first[] = {16, 18, 20, 22, 28};
    const bool listed = level >= 1 && level <= 5;
    n = listed ? first[level - 1] : 32;
    m = level == 1 ? 8 : 12;
}

void SECT_SPACING(std::int32_t law, Contour2D& raw, Contour2D& spaced, SizeLawParams& size)
{
    contour::CONT_SPACING(law, raw, spaced, size);
    spaced.flags = Array1<std::int32_t>(spaced.points, 0);
}

void SECT_MARK_NODES(const Contour2D& c, Grid2D& grid, const ExtrusionTask& task)
{
    const std::int32_t corners = grid.vertex_count;
    if (task.section_count != 0)
        for (std::int32_t i = 1; i <= grid.node_count; ++i)
            grid.node_kind(i) = i <= corners ? contour::kind_corner : 0;
    const double near = f32(1.0e-5);
    for (std::int32_t i = 1; i <= grid.node_count; ++i) {
        const Point2& q = grid.xy(i);
        for (std::int32_t k = 1; k <= c.points; ++k) {
            const Point2& p = c.xy(k);
            if ((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) < near) {
                grid.node_kind(i) = i <= corners ? (contour::kind_corner | contour::kind_boundary)
                                                 : contour::kind_boundary;
                break;
            }
        }
    }
}


bool is_round_contour(const Contour2D& c)
{
    if (c.points < 3)
        return false;
    const ContourCircle circle = contour_circle(c);
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        const double from_centre = std::hypot(p.x - circle.centre.x, p.y - circle.centre.y);
        if (std::fabs(from_centre - circle.radius) > round_contour_tolerance * circle.radius)
            return false;
    }
    return true;
}

void CIRCLE_MIDNODES(Contour2D& c)
{
    const ContourCircle circle = contour_circle(c);
    const Point2& centre = circle.centre;
    for (std::int32_t k = 2; k <= 2 * (c.points / 2); k += 2) {
        const Point2& a = c.xy(k - 1);
        const Point2& e = c.xy(k + 1 > c.points ? 1 : k + 1);
        const Point2 d{(a.x + e.x) * 0.5 - centre.x, (a.y + e.y) * 0.5 - centre.y};
        const double f = circle.radius / std::hypot(d.x, d.y);
        c.xy(k) = Point2{centre.x + f * d.x, centre.y + f * d.y};
    }
}

void GEN_2D_MECH(ExtrusionTask& task, double& xmin, double& xmax, double& ymin, double& ymax)
{
    platform::guarded_entry("GEN_2D_MECH", [&] { build(task, xmin, xmax, ymin, ymax); });
}

}  // namespace kalvix::model
