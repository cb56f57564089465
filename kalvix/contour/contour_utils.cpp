/*
 * Answers geometric questions about a closed contour of three-point segments and reorders, shifts
 * or cleans its points in place. Segment s holds points 2s-1, 2s and 2s+1, with the last segment
 * closing on point 1; xi runs from -1 at its start over 0 at its middle point to 1 at its end.
 * Geometry on one segment goes through CONT_SEG and the SEG_ functions. CONT_LINE_HIT,
 * CONT_NEAREST and CONT_NEAREST_CORNER only improve on the distance passed in, so the caller sets
 * the search radius.
 */
#include "kalvix/contour/contour_utils.hpp"

#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace kalvix::contour {

using platform::f32;

namespace {

// Point number k of segment s (k = 1..3); a number past `limit` stands for 1.
std::int32_t seg_point(std::int32_t s, int k, std::int32_t limit)
{
    // With 8 points, segment 4 asks for points 7, 8 and 9, and 9 becomes 1.
    const std::int32_t i = 2 * s - 2 + k;
    return i > limit ? 1 : i;
}

double distance(const Point2& a, const Point2& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Segments after and before the end point k.
std::int32_t seg_after(std::int32_t k) { return (k + 1) / 2; }
// seg_after and seg_before expect an odd k: end point 7 lies between segments 3 and 4. For point 1
// the division gives 0, which stands for the last segment.
std::int32_t seg_before(std::int32_t k, const Contour2D& contour)
{
    const std::int32_t s = (k - 1) / 2;
    return s == 0 ? contour.segments : s;
}

Point2 unit_normal(const Contour2D& contour, std::int32_t s, double xi)
{
    Segment seg;
    CONT_SEG(s, contour, seg);
    Point2 n;
    double len = 0.0;
    SEG_NORMAL(xi, seg, n, len);
    return n;
}

// Replaces the points by `order` (new point i = old point order[i-1]).
void reorder_points(Contour2D& contour, const std::vector<std::int32_t>& order)
{
    // The old points are moved out first because writing in place would overwrite points still to
    // be read. Only coordinates are reordered; data kept by point number elsewhere does not
    // follow.
    platform::Array1<Point2> old = std::move(contour.xy);
    contour.xy = platform::Array1<Point2>(contour.points);
    for (std::int32_t i = 1; i <= contour.points; ++i)
        contour.xy(i) = old(order[static_cast<std::size_t>(i - 1)]);
}

// Side of point p against the line through q along d (cross product).
double line_side(const Point2& p, const Point2& q, const Point2& d)
{
    // Positive to the right of d, negative to the left, 0 on the line: q (0,0), d (1,1), p (1,0)
    // gives 1.
    return (p.x - q.x) * d.y - (p.y - q.y) * d.x;
}

// Whether the half-line from q upwards along d crosses segment s.  The crossing
// comes from SEG_LINE_CROSS; a segment whose end point lies exactly on the
// half-line is decided by the sides of its two end points instead, with a point
// on the line counted on the positive side.  Both segments that meet at such a
// point see it alike, so a crossing through a shared end point counts once and
// a line that only touches the contour there counts twice or not at all.
bool half_line_crosses(const Segment& seg, const Point2& d, const Point2& q)
{
    const double side1 = line_side(seg[0], q, d);
    const double side3 = line_side(seg[2], q, d);
    if ((side1 == 0.0 && seg[0].y > q.y) || (side3 == 0.0 && seg[2].y > q.y))
        return (side1 >= 0.0) != (side3 >= 0.0);
    const double xi = SEG_LINE_CROSS(seg, d, q);
    if (xi < -1.0 || xi > 1.0)
        return false;
    Point2 p;
    SEG_POINT_2D(xi, seg, p);
    return p.y > q.y;
}

}  // namespace

void CONT_SEG(std::int32_t s, const Contour2D& contour, Segment& seg)
{
    for (int k = 1; k <= 3; ++k)
        seg[k - 1] = contour.xy(seg_point(s, k, contour.points));
}

void CONT_SEG_3D(std::int32_t s, const DensityTable& v, const Contour2D& contour, ValuedSegment& seg)
{
    for (int k = 1; k <= 3; ++k) {
        const std::int32_t i = seg_point(s, k, contour.points);
        seg[k - 1] = ValuedPoint{v(i), contour.xy(i).x, contour.xy(i).y};
    }
}

void CONT_SEG_VALUES(std::int32_t s, const DensityTable& v, std::int32_t n, std::array<double, 3>& vals)
{
    for (int k = 1; k <= 3; ++k)
        vals[k - 1] = v(seg_point(s, k, n));
}

void CONT_SEG_CODE(std::int32_t s, const Contour2D& contour, Segment& seg, const PointAttributes& data,
                   std::int32_t& code)
{
    CONT_SEG(s, contour, seg);
    // With flags of 0 or 1 the weights give each combination its own sum: 0, 1, 4, 5, 9, 10, 13 or
    // 14. Start and end on a kind contour give 10.
    static const std::int32_t weight[] = {1, 4, 9};
    code = 0;
    for (int k = 1; k <= 3; ++k)
        code += weight[k - 1] * data.on_kind(seg_point(s, k, contour.points));
}

void CONT_POINT_AT(double xi, std::int32_t s, const Contour2D& contour, Point2& p)
{
    Segment seg;
    CONT_SEG(s, contour, seg);
    SEG_POINT_2D(xi, seg, p);
}

void CONT_POINT_AT_LOC(const SegmentLocation& loc, const Contour2D& contour, Point2& p)
{
    CONT_POINT_AT(loc.xi, loc.segment, contour, p);
}

void CONT_POINT_3D_AT(double xi, std::int32_t s, const DensityTable& v, const Contour2D& contour,
                      ValuedPoint& p)
{
    ValuedSegment seg;
    CONT_SEG_3D(s, v, contour, seg);
    SEG_POINT_3D(xi, seg, p);
}

void CONT_POINT_3D_AT_LOC(const SegmentLocation& loc, const DensityTable& v, const Contour2D& contour,
                          ValuedPoint& p)
{
    CONT_POINT_3D_AT(loc.xi, loc.segment, v, contour, p);
}

void CONT_VALUE_AT(double xi, std::int32_t s, const DensityTable& v, std::int32_t n, double& out)
{
    std::array<double, 3> vals{};
    CONT_SEG_VALUES(s, v, n, vals);
    SEG_VALUE(xi, vals, out);
}

void CONT_VALUE_AT_LOC(const SegmentLocation& loc, const DensityTable& v, std::int32_t n, double& out)
{
    CONT_VALUE_AT(loc.xi, loc.segment, v, n, out);
}

// Signed area with the points, middle points included, joined by straight edges. Edges running
// towards smaller x add and the others subtract, so the square (0,0), (1,0), (1,1), (0,1) gives 1
// and the reverse order -1.
double CONT_AREA(const Contour2D& contour)
{
    // Sum of the trapezoids between every edge and the level of the lowest point.
    double y0 = 100000.0;
    for (std::int32_t i = 1; i <= contour.points; ++i)
        if (contour.xy(i).y < y0)
            y0 = contour.xy(i).y;
    double area = 0.0;
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        const Point2& a = contour.xy(i);
        const Point2& b = contour.xy(i == contour.points ? 1 : i + 1);
        const double dx = std::fabs(a.x - b.x);
        const double dy = std::fabs(a.y - b.y);
        const double h = std::fabs(std::min(a.y, b.y) - y0);
        const double t = h * dx + (dx / 2.0) * dy;
        area += a.x >= b.x ? t : -t;
    }
    return area;
}

// Point 1 stays first: 8 points come out as 1, 8, 7, 6, 5, 4, 3, 2. Odd numbers remain odd, so
// middle points stay middle points.
void CONT_REVERSE(Contour2D& contour)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(contour.points));
    for (std::int32_t i = 1; i <= contour.points; ++i)
        order[static_cast<std::size_t>(i - 1)] = i == 1 ? 1 : contour.points - i + 2;
    reorder_points(contour, order);
}

// Besides measuring, this writes to the contour: x below 0 or under 0.0001 times the largest x is
// set to 0. With hi.x = 50 that limit is 0.005.
void CONT_MINMAX(Contour2D& contour, Point2& lo, Point2& hi)
{
    lo = Point2{1000000.0, 1000000.0};
    hi = Point2{-1000000.0, -1000000.0};
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        const Point2& p = contour.xy(i);
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
        if (p.x < lo.x) lo.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
    }
    const double near_axis = f32(0.0001) * hi.x;
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        double& x = contour.xy(i).x;
        if ((x > 0.0 && x < near_axis) || x < 0.0)
            x = 0.0;
    }
    // lo.x follows the same rule as the points, because CONT_START_POINT looks for points with x
    // exactly equal to it.
    if ((lo.x > 0.0 && lo.x < near_axis) || lo.x < 0.0)
        lo.x = 0.0;
}

// Among the points of smallest x, mode 1 finds the highest and mode -1 the lowest, as multiplying
// by mode turns the comparison round. The first of equal points wins.
std::int32_t CONT_START_POINT(std::int32_t mode, Contour2D& contour)
{
    Point2 lo, hi;
    CONT_MINMAX(contour, lo, hi);
    double best = mode * -f32(1e30);
    std::int32_t start = 1;
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        const Point2& p = contour.xy(i);
        if (p.x == lo.x && mode * p.y > mode * best) {
            start = i;
            best = p.y;
        }
    }
    return start;
}

// Old point k becomes point 1: with 8 points and k = 7 the order is 7, 8, then 1 to 6.
void CONT_ROTATE(std::int32_t k, Contour2D& contour)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(contour.points));
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        std::int32_t j = k + i - 1;
        if (j > contour.points)
            j -= contour.points;
        order[static_cast<std::size_t>(i - 1)] = j;
    }
    reorder_points(contour, order);
}

// Mode 1 leaves the contour with negative CONT_AREA, mode -1 with positive; an area of 0 counts as
// positive. The start point is sought after any reversal, since that renumbers the points.
void CONT_ORIENT(std::int32_t mode, Contour2D& contour)
{
    const std::int32_t s = CONT_AREA(contour) < 0.0 ? -1 : 1;
    if (s == mode)
        CONT_REVERSE(contour);
    CONT_ROTATE(CONT_START_POINT(mode, contour), contour);
}

void CONT_EXTENT(ContourBox& box, Contour2D& contour)
{
    Point2 lo, hi;
    CONT_MINMAX(contour, lo, hi);
    box.cx = (hi.x + lo.x) / 2.0;
    box.cy = (hi.y + lo.y) / 2.0;
    box.width = hi.x - lo.x;
    box.height = hi.y - lo.y;
}

void CONT_SHIFT(const Point2& d, ContourBox& box, Contour2D& contour)
{
    for (std::int32_t i = 1; i <= contour.points; ++i) {
        contour.xy(i).x += d.x;
        contour.xy(i).y += d.y;
    }
    box.cx += d.x;
    box.cy += d.y;
}

void CONT_AXIS_SNAP(Contour2D& contour)
{
    for (std::int32_t i = 1; i <= contour.points; ++i)
        if (contour.xy(i).x <= geom_tol())
            contour.xy(i).x = 0.0;
}

void CONT_NORMAL_AT(const Contour2D& contour, Point2& n, const SegmentLocation& loc)
{
    n = unit_normal(contour, loc.segment, loc.xi);
}

void CONT_POINT_NORMAL(const Contour2D& contour, Point2& n, std::int32_t k)
{
    const Point2 na = unit_normal(contour, seg_after(k), -1.0);
    const Point2 nb = unit_normal(contour, seg_before(k, contour), 1.0);
    n = Point2{(na.x + nb.x) / 2.0, (na.y + nb.y) / 2.0};
}

double CONT_NORMAL_DIFF_AT(const Contour2D& contour, const Point2& a, const SegmentLocation& loc)
{
    return NORMAL_DIFF(a, unit_normal(contour, loc.segment, loc.xi));
}

namespace {

// Change of the normal from nb to na by the signed component that na is
// steeper in: 0 where the chain is smooth, up to 2 where it folds back.
double normal_jump(const Point2& na, const Point2& nb)
{
    // Only the larger component of na is compared: na (0,1) and nb (1,0) give 1, na (0,1) and nb
    // (0,-1) give 2.
    if (std::fabs(na.y) >= std::fabs(na.x))
        return std::fabs(nb.y - na.y);
    return std::fabs(nb.x - na.x);
}

}  // namespace

double CONT_NORMAL_JUMP(std::int32_t k, const Contour2D& contour)
{
    return normal_jump(unit_normal(contour, seg_after(k), -1.0),
                       unit_normal(contour, seg_before(k, contour), 1.0));
}

double CONT_CONVEX_AT(std::int32_t k, const Contour2D& contour)
{
    // The midpoint between a place shortly before end point k and one shortly after it lies inside
    // the contour at a convex corner and outside at a re-entrant one.
    Point2 pb, pa;
    CONT_POINT_AT(f32(0.9), seg_before(k, contour), contour, pb);
    CONT_POINT_AT(-f32(0.9), seg_after(k), contour, pa);
    const Point2 m{(pa.x + pb.x) / 2.0, (pa.y + pb.y) / 2.0};
    return CONT_INSIDE(contour, m) ? 1.0 : 0.0;
}

void CONT_NEAREST_CORNER(double thr, const Point2& q, const Contour2D& contour, double& dmin, Point2& p)
{
    // A segment end point is a corner when the normals just before and just
    // after it differ by more than thr (measured as CONT_NORMAL_JUMP does).
    for (std::int32_t i = 1; i <= contour.points; i += 2) {
        const Point2 nb = unit_normal(contour, seg_before(i, contour), f32(0.999));
        const Point2 na = unit_normal(contour, seg_after(i), -f32(0.999));
        if (normal_jump(na, nb) <= thr)
            continue;
        const double d = distance(contour.xy(i), q);
        // Of equally near corners the last wins; without a corner within dmin, both dmin and p
        // stay unchanged.
        if (d <= dmin) {
            dmin = d;
            p = contour.xy(i);
        }
    }
}

// A half-line from an inside point crosses the contour an odd number of times. One odd count is
// enough, while the answer outside takes an even count in both directions.
bool CONT_INSIDE(const Contour2D& contour, const Point2& q)
{
    const Point2 dirs[] = {{f32(0.7071), f32(0.7071)}, {-f32(0.7071), f32(0.7071)}};
    for (const Point2& d : dirs) {
        int count = 0;
        for (std::int32_t s = 1; s <= contour.segments; ++s) {
            Segment seg;
            CONT_SEG(s, contour, seg);
            if (half_line_crosses(seg, d, q))
                ++count;
        }
        if (count % 2 == 1)
            return true;
    }
    return false;
}

// Contours are compared by their points alone. Both directions are needed: when one contour lies
// wholly within the other, only the inner one's points test as inside.
bool CONT_OVERLAP(const Contour2D& a, const Contour2D& b)
{
    for (std::int32_t i = 1; i <= b.points; ++i)
        if (CONT_INSIDE(a, b.xy(i)))
            return true;
    for (std::int32_t i = 1; i <= a.points; ++i)
        if (CONT_INSIDE(b, a.xy(i)))
            return true;
    return false;
}

// The line counts on both sides of q. hit.dist is the limit on entry and shrinks with each nearer
// crossing; hit.found is not touched here.
void CONT_LINE_HIT(ContourHit& hit, const Point2& q, const Point2& dir, const Contour2D& contour)
{
    for (std::int32_t s = 1; s <= contour.segments; ++s) {
        Segment seg;
        CONT_SEG(s, contour, seg);
        const double xi = SEG_LINE_CROSS(seg, dir, q);
        if (xi < -1.0 || xi > 1.0)
            continue;
        Point2 p;
        double d = 0.0;
        SEG_POINT_DIST(xi, seg, q, p, d);
        if (d <= hit.dist) {
            hit.dist = d;
            hit.at = SegmentLocation{s, xi};
        }
    }
}

void CONT_NEAREST(double step, ContourHit& hit, const Point2& q, const Contour2D& contour)
{
    auto consider = [&](const Segment& seg, std::int32_t s, double xi) {
        Point2 p;
        double d = 0.0;
        SEG_POINT_DIST(xi, seg, q, p, d);
        if (d <= hit.dist) {
            hit.found = 1;
            hit.dist = d;
            hit.at = SegmentLocation{s, xi};
        }
    };
    for (std::int32_t s = 1; s <= contour.segments; ++s) {
        Segment seg;
        CONT_SEG(s, contour, seg);
        Point2 n_lo, n_hi;
        double len = 0.0;
        SEG_NORMAL(-f32(0.9), seg, n_lo, len);
        SEG_NORMAL(f32(0.9), seg, n_hi, len);
        if (NORMAL_DIFF(n_lo, n_hi) < f32(0.001)) {
            // Straight: the foot of the perpendicular from q.
            const double xi = SEG_LINE_CROSS(seg, n_lo, q);
            if (xi >= -1.0 && xi <= 1.0)
                consider(seg, s, xi);
        } else {
            // xi = 1 is left out, being the same point as xi = -1 on the next segment. step must
            // be positive and bounds how closely the place is found.
            for (double xi = -1.0; xi < 1.0; xi += step)
                consider(seg, s, xi);
        }
    }
}

// Searches one step either side of the place found by CONT_NEAREST, within the same segment, with
// a step 200 times finer. The caller's step is changed as well, so another call narrows further:
// 0.1 becomes 0.0005, then 0.0000025.
void CONT_NEAREST_REFINE(double& step, ContourHit& hit, const Point2& q, const Contour2D& contour)
{
    Segment seg;
    CONT_SEG(hit.at.segment, contour, seg);
    double lo = hit.at.xi - step;
    double hi = hit.at.xi + step;
    if (lo <= -f32(0.99999))
        lo = -1.0;
    if (hi >= f32(0.99999))
        hi = 1.0;
    step /= 200.0;
    for (double xi = lo; xi <= hi; xi += step) {
        Point2 p;
        double d = 0.0;
        SEG_POINT_DIST(xi, seg, q, p, d);
        if (d <= hit.dist) {
            hit.at.xi = xi;
            hit.dist = d;
        }
    }
}

void CONT_NEAREST_BETWEEN(const Contour2D& contour, const SegmentLocation& from, const SegmentLocation& to,
                          SegmentLocation& out, const Point2& q)
{
    // If no place within 1000 of q is tried, out keeps the caller's value.
    double best = 1000.0;
    const double step = f32(0.001);
    for (std::int32_t s = from.segment; s <= to.segment; ++s) {
        Segment seg;
        CONT_SEG(s, contour, seg);
        const double lo = s == from.segment ? from.xi : -1.0;
        const double hi = s == to.segment ? to.xi : 1.0;
        // The start place itself is not tried, while the last step is shortened to land exactly on
        // hi: from 0 to 0.0025 the places are 0.001, 0.002 and 0.0025.
        double xi = lo;
        while (xi < hi) {
            xi += step;
            if (xi > hi)
                xi = hi;
            Point2 p;
            double d = 0.0;
            SEG_POINT_DIST(xi, seg, q, p, d);
            if (d <= best) {
                best = d;
                out = SegmentLocation{s, xi};
            }
        }
    }
}

void CONT_LOCATE_POINT(SegmentLocation& loc, const Point2& p, const Contour2D& contour)
{
    static const double place[] = {-1.0, 0.0, 1.0};
    for (std::int32_t s = 1; s <= contour.segments; ++s) {
        Segment seg;
        CONT_SEG(s, contour, seg);
        for (int k = 1; k <= 3; ++k) {
            // Coordinates must match exactly. A shared end point is reported at xi 1 of the
            // earlier segment, except point 1, which is met first at xi -1 of segment 1. Without a
            // match loc is unchanged.
            if (seg[k - 1].x == p.x && seg[k - 1].y == p.y) {
                loc = SegmentLocation{s, place[k - 1]};
                return;
            }
        }
    }
}

// Middle points are skipped by going through odd numbers only; k = 0 means that no end point
// matches exactly.
void CONT_FIND_END_POINT(std::int32_t& k, const Point2& p, const Contour2D& contour)
{
    k = 0;
    for (std::int32_t i = 1; i <= contour.points; i += 2) {
        if (contour.xy(i).x == p.x && contour.xy(i).y == p.y) {
            k = i;
            return;
        }
    }
}

}  // namespace kalvix::contour
