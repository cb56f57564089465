/*
 * Turns curvature and the local width of a region into densities at the Gauss points of each
 * segment, and lets denser places raise the points around them. On one path SEG_DENSITY grades the
 * segments, DENS_TABLE_SEG samples and raises them, and DENS_TABLE_SMOOTH spreads the result
 * within a contour. On the other, SIZE_GRADATION_ALL starts from point curvatures and fills its
 * tables through DENS_TABLE_CURV. DENS_TO_WORK then carries a table to the nodes and boundary
 * points of a triangulation. The three raising routines share one search, largest_raise, and
 * differ in reach, exponent and rounding.
 */
#include "kalvix/contour/density_tables.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kalvix::contour {

using platform::f32;
using platform::round32;

namespace {

// Must stay 5 while largest_raise takes point 3 as the middle of a segment.
constexpr std::int32_t gauss_points = 5;

// Plain repeated multiplication; an exponent of zero or less gives 1.
double int_pow(double x, int e)
{
    double r = 1.0;
    for (int k = 0; k < e; ++k)
        r *= x;
    return r;
}

// A table made for a contour must cover its segments or points.
void check_covers(const char* what, std::ptrdiff_t have, std::int32_t need, const char* unit)
{
    // Only a shortfall stops the run; an array longer than needed passes.
    if (have < need)
        platform::fatal_stop(std::string("Contour meshing: ") + what + " of " + std::to_string(have) +
                             " entries does not match a contour of " + std::to_string(need) + " " + unit);
}

// The largest raise of `point` by the points of `table`: the denser points
// within q (and within 3 h of their segment's middle Gauss point in x and y),
// each by (w - v) / q^e (q - d)^e with e = exponent(segment).
template <class Exponent>
double largest_raise(double h, const GaussDensityTable& table, const ValuedPoint& point, double q, bool single,
                     Exponent&& exponent)
{
    // Starting from zero means the result is never negative, so adding it can only raise a point.
    double largest = 0.0;
    const double reach = 3.0 * h;
    for (std::int32_t r = 1; r <= table.segments; ++r) {
        // Drops a whole segment by its middle point alone: with h = 1 a segment whose middle is
        // 3.1 away in x is skipped, even if one of its other Gauss points is nearer.
        const ValuedPoint& middle = table.values(3, r);
        if (std::fabs(point.x - middle.x) > reach || std::fabs(point.y - middle.y) > reach)
            continue;
        const int e = exponent(r);
        for (std::int32_t k = 1; k <= table.points_per_segment; ++k) {
            const ValuedPoint& y = table.values(k, r);
            const double d = std::sqrt((point.x - y.x) * (point.x - y.x) + (point.y - y.y) * (point.y - y.y));
            const double rise = y.v - point.v;
            // The distance test also keeps q - d from going negative, which an odd exponent would
            // turn into a negative candidate.
            if (d > q || rise < 0.0)
                continue;
            // The full rise applies at distance 0 and fades to nothing at q. With q = 2, d = 1 and
            // a rise of 3, e = 7 gives 3 / 128 = 0.023 and e = 5 gives 3 / 32 = 0.094, so a
            // smaller exponent carries further.
            double candidate = rise / int_pow(q, e) * int_pow(q - d, e);
            if (single)
                candidate = round32(candidate);
            largest = std::max(largest, candidate);
        }
    }
    return largest;
}

GaussDensityTable empty_table(std::int32_t segments)
{
    GaussDensityTable t;
    t.segments = segments;
    t.points_per_segment = gauss_points;
    t.values = platform::Matrix1<ValuedPoint>(gauss_points, segments);
    return t;
}

}  // namespace

// Each density is the reciprocal of the size for the segment's curvature, then raised where the
// region is narrow. The width search compares each segment with all the others, so the work grows
// with the square of their number.
void SEG_DENSITY(const Contour2D& contour, const PointAttributes& attributes, SegDensity& seg_density)
{
    check_covers("the point attributes", attributes.on_kind.size(), contour.points, "points");
    const double h = SIZE_BASE();
    const std::int32_t n = contour.segments;
    seg_density.code = platform::Array1<std::int32_t>(n, 0);
    seg_density.density = platform::Array1<double>(n, 0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        Segment seg;
        CONT_SEG_CODE(i, contour, seg, attributes, seg_density.code(i));
        Point2 normal;
        double len = 0.0;
        // Taken at xi = 0, so that the normal belongs to the middle point 2 i from which the width
        // is measured.
        SEG_NORMAL(0.0, seg, normal, len);
        double kappa = 0.0;
        std::int32_t sign = 0;
        SEG_CURV_SIZE(seg, kappa, sign);
        // A free convex segment is graded as if it were more curved.
        if (sign > 0 && seg_density.code(i) == 0 && kappa > 0.0)
            kappa *= f32(1.4);
        double density = 1.0 / SIZE_FUNC_MID(kappa);

        // Width of the region across the segment: the nearest other segment on
        // the normal through its middle point.
        const Point2& middle = contour.xy(2 * i);
        // Stands for no segment found. It leaves the density alone as long as 1.3 h stays below
        // 1000.
        double dmin = 1000.0;
        for (std::int32_t j = 1; j <= n; ++j) {
            if (j == i)
                continue;
            Segment other;
            CONT_SEG(j, contour, other);
            const double xi = SEG_LINE_CROSS(other, normal, middle);
            // Beyond -1..1 the normal meets the other segment's curve only outside its end points,
            // so this is no hit.
            if (xi < -1.0 || xi > 1.0)
                continue;
            Point2 p;
            double d = 0.0;
            SEG_POINT_DIST(xi, other, middle, p, d);
            if (d <= dmin)
                dmin = d;
        }
        // Asks for elements no larger than the width over 1.3: with h = 1 and a width of 0.65 the
        // density becomes at least 1.3 / 0.65 = 2. SIZE_CAP is applied on this branch only, not to
        // densities that come from curvature alone.
        if (dmin < f32(1.3) * h) {
            density = std::max(f32(1.3) * h / dmin, density);
            SIZE_CAP(density, 2.0);
        }
        seg_density.density(i) = density;
    }
}

void SEG_DENSITY_FREE(SegDensity& seg_density)
{
    seg_density.code.clear();
    seg_density.density.clear();
}

void DENS_TABLE_SEG(const Contour2D& contour, const SegDensity& seg_density, GaussDensityTable& table,
                    std::span<const GaussDensityTable> sets)
{
    check_covers("the segment densities", seg_density.density.size(), contour.segments, "segments");
    const double h = SIZE_BASE();
    // Built apart and moved into place at the end, so the old contents of the output stay readable
    // if it is also one of the sets.
    GaussDensityTable t = empty_table(contour.segments);
    for (std::int32_t i = 1; i <= contour.segments; ++i) {
        Segment seg;
        // The comparison is exact, so it relies on axis points having been put on x = 0
        // beforehand, as CONT_MINMAX does.
        CONT_SEG(i, contour, seg);
        // A segment on the axis keeps its own density.
        const bool on_axis = seg[0].x == 0.0 && seg[1].x == 0.0 && seg[2].x == 0.0;
        for (std::int32_t k = 1; k <= gauss_points; ++k) {
            double xi = 0.0, w = 0.0;
            GAUSS_LEG(k, gauss_points, xi, w);
            Point2 p;
            SEG_POINT_2D(xi, seg, p);
            ValuedPoint point{seg_density.density(i), p.x, p.y};
            if (!on_axis)
                DENS_RAISE_BY_TABLES(h, sets, point);
            t.values(k, i) = point;
        }
    }
    table = std::move(t);
}

void DENS_TABLES_FREE(std::span<GaussDensityTable> tables)
{
    // Only the values go and the segment count stays, so a freed table must be filled again before
    // anything reads it or raises from it.
    for (GaussDensityTable& t : tables)
        t.values.clear();
}

void DENS_TABLE_SMOOTH(GaussDensityTable& table)
{
    const double h = SIZE_BASE();
    // Raised values go to a copy while the search reads the old table. Writing in place would let
    // one raise feed the next and make the result depend on the order of the points. A point
    // meeting itself has a rise of 0 and changes nothing.
    platform::Matrix1<ValuedPoint> raised = table.values;
    for (std::int32_t i = 1; i <= table.segments; ++i)
        for (std::int32_t k = 1; k <= table.points_per_segment; ++k)
            DENS_RAISE_IN_TABLE(h, table, i, raised(k, i));
    table.values = std::move(raised);
}

void DENS_RAISE_BY_TABLES(double h, std::span<const GaussDensityTable> sets, ValuedPoint& point)
{
    // The raises of several tables compete and do not add up: offers of 0.3 and 0.5 raise the
    // point by 0.5. The point changes only after the loop, so the order of the tables does not
    // matter.
    double largest = 0.0;
    for (const GaussDensityTable& t : sets)
        largest = std::max(largest, largest_raise(h, t, point, 2.0 * h, true, [](std::int32_t) { return 7; }));
    point.v += largest;
}

void DENS_RAISE_IN_TABLE(double h, const GaussDensityTable& table, std::int32_t i, ValuedPoint& point)
{
    point.v += largest_raise(h, table, point, f32(2.8) * h, true,
                             [i](std::int32_t r) { return std::max(7 - std::abs(r - i), 3); });
}

void DENS_RAISE_BY_TABLE(double h, const GaussDensityTable& table, ValuedPoint& point)
{
    point.v += largest_raise(h, table, point, 4.0 * h, false, [](std::int32_t) { return 5; });
}

void DENS_TABLE_MEAN(const GaussDensityTable& table, const Contour2D& contour, double& mean)
{
    check_covers("a density table", contour.segments, table.segments, "segments");
    double weight = 0.0;
    double sum = 0.0;
    for (std::int32_t i = 1; i <= table.segments; ++i) {
        Segment seg;
        CONT_SEG(i, contour, seg);
        for (std::int32_t k = 1; k <= table.points_per_segment; ++k) {
            double xi = 0.0, w = 0.0;
            GAUSS_LEG(k, table.points_per_segment, xi, w);
            Point2 n;
            double len = 0.0;
            SEG_NORMAL(xi, seg, n, len);
            for (std::int32_t m = 1; m <= 3; ++m) {
                // The same weight enters both sums, so its scale cancels and a table of one
                // constant value returns that value. There must be at least one segment, or the
                // division below has no weight.
                const double t = round32(SHAPE_L3(m, xi) * len * w);
                weight += t;
                sum += t * table.values(k, i).v;
            }
        }
    }
    mean = sum / weight;
}

void DENS_TABLE_REMAP(const SizeLawParams& ref, GaussDensityTable& table)
{
    // Works in place, so a second call would convert the values twice.
    for (ValuedPoint& p : table.values.vec()) {
        double d = p.v;
        p.v = SIZE_REMAP(ref, d);
    }
}

void DENS_TO_WORK(double h, TriWork2D& work, const GaussDensityTable& table)
{
    TriGrid2D& grid = work.grid;
    // Arrays are only ever lengthened here; longer ones keep their size.
    if (grid.value.size() < grid.node_count)
        grid.value.resize(grid.node_count);
    for (std::int32_t r = 1; r <= grid.node_count; ++r) {
        // A node with no denser table point in reach keeps 0.9, an element size of about 1.11
        // times the base size.
        ValuedPoint point{f32(0.9), grid.xy(r).x, grid.xy(r).y};
        DENS_RAISE_BY_TABLE(h, table, point);
        grid.value(r) = point.v;
    }
    if (work.point_density.size() < work.point_count)
        work.point_density.resize(work.point_count);
    for (std::int32_t p = 1; p <= work.point_count; ++p) {
        const std::int32_t node = work.point_node(p);
        if (node >= 1 && node <= grid.node_count)
            work.point_density(p) = grid.value(node);
    }
}

void DENS_TABLE_CURV(const Contour2D& contour, const platform::Array1<double>& curvature, GaussDensityTable& table)
{
    check_covers("the point curvatures", curvature.size(), contour.points, "points");
    GaussDensityTable t = empty_table(contour.segments);
    for (std::int32_t i = 1; i <= contour.segments; ++i) {
        // The curvature travels as the value beside x and y, so one interpolation gives both the
        // place and its curvature.
        ValuedSegment seg;
        CONT_SEG_3D(i, curvature, contour, seg);
        for (std::int32_t k = 1; k <= gauss_points; ++k) {
            double xi = 0.0, w = 0.0;
            GAUSS_LEG(k, gauss_points, xi, w);
            ValuedPoint p;
            SEG_POINT_3D(xi, seg, p);
            double kappa = p.v;
            t.values(k, i) = ValuedPoint{1.0 / SIZE_FUNC(kappa), p.x, p.y};
        }
    }
    table = std::move(t);
}

void SIZE_GRADATION_ALL(std::span<const Contour2D> contours, std::vector<GaussDensityTable>& tables,
                        std::vector<platform::Array1<std::int32_t>>& codes)
{
    // Both outputs are reset first, so earlier entries are lost and index c matches contour c in
    // each.
    tables.assign(contours.size(), GaussDensityTable{});
    codes.assign(contours.size(), platform::Array1<std::int32_t>{});
    for (std::size_t c = 0; c < contours.size(); ++c) {
        platform::Array1<double> curvature;
        SIZE_GRADATION(contours[c], codes[c], curvature);
        DENS_TABLE_CURV(contours[c], curvature, tables[c]);
    }
}

}  // namespace kalvix::contour
