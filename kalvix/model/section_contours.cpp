// Measures, point reduction, bridges and chains of section contours.
#include "kalvix/model/section_contours.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace kalvix::model {

using contour::DIST_2D;
using contour::Point2;
using platform::Array1;
using platform::f32;

namespace {

double dist(const Point2& a, const Point2& b) { return DIST_2D(a.x, b.x, a.y, b.y); }
double dist2(const Point2& a, const Point2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// A point number moved back into 1..n by one turn around the contour.
std::int32_t wrap(std::int32_t i, std::int32_t n)
{
    if (i < 1)
        return i + n;
    if (i > n)
        return i - n;
    return i;
}

// The neighbours of point i on the closed contour.
const Point2& before(const Contour2D& c, std::int32_t i) { return c.xy(i == 1 ? c.points : i - 1); }
const Point2& after(const Contour2D& c, std::int32_t i) { return c.xy(i == c.points ? 1 : i + 1); }

// A keep flag keeps its point when its lowest bit is set.
bool kept(std::int32_t flag) { return (flag & 1) != 0; }

std::int32_t kept_count(const Array1<std::int32_t>& keep)
{
    return static_cast<std::int32_t>(std::count_if(keep.begin(), keep.end(), kept));
}

// The kept points in their order; the storage keeps its size and holds (0, 0)
// past the new count.
void compact(Contour2D& c, const Array1<std::int32_t>& keep)
{
    std::vector<Point2> work;
    for (std::int32_t i = 1; i <= c.points; ++i)
        if (kept(keep(i)))
            work.push_back(c.xy(i));
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = Point2{};
    c.points = static_cast<std::int32_t>(work.size());
    c.segments = c.points / 2;
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = work[static_cast<std::size_t>(i - 1)];
}

// M moved 40 % of the way towards the farther of P and Q when that one is more
// than `factor` times as far as the other.
Point2 even_out(const Point2& p, const Point2& m, const Point2& q, double factor)
{
    const double l1 = dist(m, p);
    const double l2 = dist(q, m);
    const double keep = f32(0.6), move = f32(0.4);
    if (factor * l1 < l2)
        return Point2{keep * m.x + move * q.x, keep * m.y + move * q.y};
    if (factor * l2 < l1)
        return Point2{keep * m.x + move * p.x, keep * m.y + move * p.y};
    return m;
}

// n + 2 points from s to e, the inner ones by repeated addition of the step,
// graded by g.  The ends are s and e themselves, so that a row ends exactly on
// the contour points it joins.
void bridge_row(const Point2& s, const Point2& e, std::int32_t n, double g, Array1<double>& x, Array1<double>& y)
{
    x.assign(n + 2);
    y.assign(n + 2);
    const double dx = (e.x - s.x) / (n + 1);
    const double dy = (e.y - s.y) / (n + 1);
    x(1) = s.x;
    y(1) = s.y;
    for (std::int32_t k = 2; k <= n + 1; ++k) {
        x(k) = x(k - 1) + dx;
        y(k) = y(k - 1) + dy;
    }
    x(n + 2) = e.x;
    y(n + 2) = e.y;
    GRADE_POINTS(n + 2, x, y, g);
}

void set_size(Contour2D& c, std::int32_t points)
{
    c.points = points;
    c.segments = points / 2;
    if (c.xy.size() < points)
        c.xy.resize(points);
}

// The band about the coordinate axes within which a point lies on a
// symmetry plane (CONT_AXIS_CODE's).
double plane_band() { return f32(0.05); }
bool on_x_plane(const Point2& p) { return std::fabs(p.x) < plane_band(); }
bool on_y_plane(const Point2& p) { return std::fabs(p.y) < plane_band(); }
bool on_planes(const Point2& p) { return on_x_plane(p) || on_y_plane(p); }

// The stretches of a contour off the symmetry planes: each begins at the last
// point on the planes before it and ends at the first point on them after it.
struct Stretch {
    std::int32_t first = 0;
    std::int32_t last = 0;
};
std::vector<Stretch> free_stretches(const Contour2D& c)
{
    std::vector<Stretch> found;
    const std::int32_t n = c.points;
    for (std::int32_t k = 1; k <= n; ++k) {
        if (!on_planes(c.xy(k)) || on_planes(c.xy(wrap(k + 1, n))))
            continue;
        std::int32_t e = wrap(k + 1, n);
        while (!on_planes(c.xy(e)))
            e = wrap(e + 1, n);
        // A contour that only touches the planes at one point runs along
        // them nowhere.
        if (e != k)
            found.push_back(Stretch{k, e});
    }
    return found;
}

// The interior points of a row on the symmetry planes from p (point i of
// contour x) to q (point j of contour y): a straight row where both lie on one
// plane, else two rows that meet at the origin, each of an odd count of
// points spaced about as the contours are at their ends, graded by g.
void plane_row(const Contour2D& x, std::int32_t i, const Contour2D& y, std::int32_t j, double g,
               std::vector<Point2>& row)
{
    const Point2& p = x.xy(i);
    const Point2& q = y.xy(j);
    const double spacing = (dist(p, after(x, i)) + dist(p, before(x, i)) + dist(q, after(y, j)) +
                            dist(q, before(y, j))) / 4.0;
    auto straight = [&](const Point2& s, const Point2& e, double grading) {
        // An odd count, about the row's length in spacings (BRIDGE_POINTS' rule).
        const double r = dist(s, e) / spacing;
        std::int32_t n = 1;
        for (std::int32_t t = 0; t <= 22; t += 2)
            if (r > t)
                n = t + 1;
        Array1<double> rx, ry;
        bridge_row(s, e, n, grading, rx, ry);
        for (std::int32_t k = 2; k <= n + 1; ++k)
            row.push_back(Point2{rx(k), ry(k)});
    };
    if ((on_x_plane(p) && on_x_plane(q)) || (on_y_plane(p) && on_y_plane(q))) {
        straight(p, q, g);
        return;
    }
    const Point2 origin{0.0, 0.0};
    straight(p, origin, 0.0);
    row.push_back(origin);
    straight(origin, q, 0.0);
}

// Segment k of a contour of 3-point segments, as the curve
// X(s) = A (1 - s) + B s + 4 s (1 - s) D, s in 0..1, D the middle point's
// offset from the middle of the chord.
struct Curve {
    Point2 a, b, d;
    Point2 at(double s) const
    {
        const double w = 4.0 * s * (1.0 - s);
        return {a.x * (1.0 - s) + b.x * s + w * d.x, a.y * (1.0 - s) + b.y * s + w * d.y};
    }
    // Tangents at the start and at the end.
    Point2 start_tangent() const { return {b.x - a.x + 4.0 * d.x, b.y - a.y + 4.0 * d.y}; }
    Point2 end_tangent() const { return {b.x - a.x - 4.0 * d.x, b.y - a.y - 4.0 * d.y}; }
};

Curve segment_curve(const Contour2D& c, std::int32_t k)
{
    const Point2& a = c.xy(2 * k - 1);
    const Point2& m = c.xy(2 * k);
    const Point2& b = c.xy(2 * k + 1 > c.points ? 1 : 2 * k + 1);
    return Curve{a, b, Point2{m.x - (a.x + b.x) / 2.0, m.y - (a.y + b.y) / 2.0}};
}

// The angle between two directions, 0 to pi; 0 when either has no length
// (a segment of no length turns nowhere).
double turn_angle(const Point2& u, const Point2& v)
{
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    if (!(lu > 0.0) || !(lv > 0.0))
        return 0.0;
    return std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0));
}

// A run of segments as a chain of short straight pieces with their running
// length, for places by length along it.
struct LengthChain {
    std::vector<Point2> xy;
    std::vector<double> at;  // running length at each point

    void add(const Curve& c)
    {
        const int pieces = 16;
        if (xy.empty()) {
            xy.push_back(c.a);
            at.push_back(0.0);
        }
        for (int j = 1; j <= pieces; ++j) {
            const Point2 p = c.at(static_cast<double>(j) / pieces);
            at.push_back(at.back() + dist(xy.back(), p));
            xy.push_back(p);
        }
    }
    Point2 point_at(double length) const
    {
        const auto it = std::lower_bound(at.begin(), at.end(), length);
        if (it == at.begin())
            return xy.front();
        if (it == at.end())
            return xy.back();
        const std::size_t k = static_cast<std::size_t>(it - at.begin());
        const double span = at[k] - at[k - 1];
        const double f = span > 0.0 ? (length - at[k - 1]) / span : 0.0;
        return {xy[k - 1].x + f * (xy[k].x - xy[k - 1].x), xy[k - 1].y + f * (xy[k].y - xy[k - 1].y)};
    }
};

}  // namespace

bool coarsen_contour(Contour2D& c, double shortest, double largest_turn)
{
    const std::int32_t n = c.points / 2;
    if (n < 3 || c.points % 2 != 0)
        return false;
    std::vector<Curve> seg(static_cast<std::size_t>(n) + 1);
    std::vector<double> length(static_cast<std::size_t>(n) + 1, 0.0);
    bool short_one = false;
    for (std::int32_t k = 1; k <= n; ++k) {
        seg[k] = segment_curve(c, k);
        length[k] = segment_curve_length(c, k);
        short_one = short_one || length[k] < shortest;
    }
    if (!short_one)
        return false;

    // Groups of segments, each from a kept end point to the next: a group
    // closes once it is `shortest` long, before a corner, and before its turn
    // would pass `largest_turn`.
    auto corner = [&](std::int32_t k) {  // at the first point of segment k
        const Curve& before_k = seg[k == 1 ? n : k - 1];
        return turn_angle(before_k.end_tangent(), seg[k].start_tangent()) > largest_turn;
    };
    std::int32_t start = 1;
    for (std::int32_t k = 1; k <= n; ++k)
        if (corner(k)) {
            start = k;
            break;
        }
    std::vector<std::vector<std::int32_t>> groups;
    std::vector<std::int32_t> open;
    double open_length = 0.0;
    // A group closed short (before a corner, or at its turn) joins the one
    // before it where no corner parts them.
    auto close = [&] {
        if (open_length < shortest && !groups.empty() && !corner(open.front()))
            groups.back().insert(groups.back().end(), open.begin(), open.end());
        else
            groups.push_back(open);
        open.clear();
        open_length = 0.0;
    };
    for (std::int32_t t = 0; t < n; ++t) {
        const std::int32_t k = wrap(start + t, n);
        if (!open.empty()) {
            const bool turns_too_far =
                turn_angle(seg[open.front()].start_tangent(), seg[k].end_tangent()) > largest_turn;
            if (corner(k) || turns_too_far || open_length >= shortest)
                close();
        }
        open.push_back(k);
        open_length += length[k];
    }
    close();
    if (groups.size() == static_cast<std::size_t>(n))
        return false;

    std::vector<Point2> xy;
    for (const auto& g : groups) {
        if (g.size() == 1) {
            xy.push_back(c.xy(2 * g.front() - 1));
            xy.push_back(c.xy(2 * g.front()));
            continue;
        }
        LengthChain chain;
        for (const std::int32_t k : g)
            chain.add(seg[k]);
        xy.push_back(chain.xy.front());
        xy.push_back(chain.point_at(chain.at.back() / 2.0));
    }
    c.points = static_cast<std::int32_t>(xy.size());
    c.segments = c.points / 2;
    c.xy = Array1<Point2>(c.points);
    for (std::int32_t k = 1; k <= c.points; ++k)
        c.xy(k) = xy[static_cast<std::size_t>(k - 1)];
    return true;
}

double segment_curve_length(const Contour2D& c, std::int32_t k)
{
    LengthChain chain;
    chain.add(segment_curve(c, k));
    return chain.at.back();
}

double shortest_section_segment(const Contour2D& c)
{
    // A circle of N points has segments 4 pi r / N long, sqrt(pi A) / 82.75 =
    // pi r / 82.75 is the segment of N = 331: no even count sits on the
    // border, where the rounding of the file's points would merge some
    // segments and leave others.
    const double floor = 0.12;
    return std::max(floor, std::sqrt(std::numbers::pi * std::fabs(contour::CONT_AREA(c))) / 82.75);
}

bool coarsen_section_contour(Contour2D& c)
{
    return coarsen_contour(c, shortest_section_segment(c), std::numbers::pi / 6.0);
}

std::int32_t plane_stretch_count(const Contour2D& c)
{
    return static_cast<std::int32_t>(free_stretches(c).size());
}

void join_cut_ring(const Contour2D& a, const Contour2D& b, Contour2D& c)
{
    const std::vector<Stretch> in = free_stretches(a);
    const std::vector<Stretch> out = free_stretches(b);
    if (in.size() != 1 || out.size() != 1)
        platform::fatal_stop("The section meshing: contours cut by the symmetry planes must each leave the planes in "
                             "one stretch; the inner contour (" + std::to_string(a.points) + " points) leaves them in " +
                             std::to_string(in.size()) + ", the outer (" + std::to_string(b.points) + " points) in " +
                             std::to_string(out.size()));
    // Each stretch from and to segment end points (odd numbers).
    auto widen = [](Stretch s, std::int32_t n) {
        if (s.first % 2 == 0)
            s.first = wrap(s.first - 1, n);
        if (s.last % 2 == 0)
            s.last = wrap(s.last + 1, n);
        return s;
    };
    const Stretch sa = widen(in[0], a.points);
    const Stretch sb = widen(out[0], b.points);
    double g1 = 0.0, g2 = 0.0;
    BRIDGE_GRADING(a, b, sa.last, sb.last, g1);
    BRIDGE_GRADING(a, b, sa.first, sb.first, g2);

    std::vector<Point2> xy;
    std::vector<std::int32_t> flags;
    auto put = [&](const Point2& p, std::int32_t flag) {
        xy.push_back(p);
        flags.push_back(flag);
    };
    std::vector<Point2> row;
    for (std::int32_t k = sb.first;; k = wrap(k + 1, b.points)) {
        put(b.xy(k), -1);
        if (k == sb.last)
            break;
    }
    plane_row(b, sb.last, a, sa.last, g1, row);
    for (const Point2& p : row)
        put(p, -1);
    for (std::int32_t k = sa.last;; k = wrap(k - 1, a.points)) {
        put(a.xy(k), k == sa.last || k == sa.first ? -1 : 0);
        if (k == sa.first)
            break;
    }
    row.clear();
    plane_row(a, sa.first, b, sb.first, -g2, row);
    for (const Point2& p : row)
        put(p, -1);

    c = Contour2D{};
    set_size(c, static_cast<std::int32_t>(xy.size()));
    c.flags = Array1<std::int32_t>(c.points, 0);
    for (std::int32_t k = 1; k <= c.points; ++k) {
        c.xy(k) = xy[static_cast<std::size_t>(k - 1)];
        c.flags(k) = flags[static_cast<std::size_t>(k - 1)];
    }
}

void CONT_AXIS_CODE(Contour2D& c, std::int32_t& code)
{
    const double near = f32(0.05);
    std::int32_t cx = 0, cy = 0, cxy = 0;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        double x = c.xy(k).x;
        double y = c.xy(k).y;
        if (std::fabs(x) < near) {
            x = 0.0;
            c.xy(k).x = 0.0;
            ++cx;
        }
        if (std::fabs(y) < near) {
            y = 0.0;
            ++cy;
        }
        if (std::fabs(y) < near && std::fabs(x) < near)
            ++cxy;
    }
    code = -1;
    if (cx + cy + cxy == 0)
        code = 0;
    if (cx >= 1 && cy == 0 && cxy == 0)
        code = 2;
    if (cy >= 1 && cx == 0 && cxy == 0)
        code = 1;
    if (cy >= 1 && cx >= 1 && cxy == 1)
        code = 3;
}

namespace {

// Twice the signed area of the polygon through the points of c.
double twice_area(const Contour2D& c)
{
    double a = 0.0;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        const Point2& q = c.xy(k == c.points ? 1 : k + 1);
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

// The distance along the ray from p in direction d to the straight piece a-b,
// or a negative value when the ray misses it.
double ray_to_piece(const Point2& p, const Point2& d, const Point2& a, const Point2& b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double den = d.x * ey - d.y * ex;
    if (den == 0.0)
        return -1.0;
    const double wx = a.x - p.x, wy = a.y - p.y;
    const double t = (wx * ey - wy * ex) / den;
    const double u = (wx * d.y - wy * d.x) / den;
    return u >= 0.0 && u <= 1.0 ? t : -1.0;
}

// The angle between u and -v, degrees, 0 to 180: 0 where a side running along
// u faces one running along v (the region between them a wall), the angle of
// the wedge where they meet at a corner.
double facing_angle(const Point2& u, const Point2& v)
{
    return std::atan2(std::fabs(u.x * v.y - u.y * v.x), -(u.x * v.x + u.y * v.y)) * 180.0 / std::numbers::pi;
}

// The region's angle at the first point of segment k of c, degrees, 0 to 360:
// between the tangents of the segment before and of segment k, the region
// to the left of c where `side` is 1, to the right where it is -1.
double region_angle(const Contour2D& c, std::int32_t k, double side)
{
    const std::int32_t n = c.points / 2;
    const Point2 u = segment_curve(c, k == 1 ? n : k - 1).end_tangent();
    const Point2 v = segment_curve(c, k).start_tangent();
    return 180.0 - std::atan2(side * (u.x * v.y - u.y * v.x), u.x * v.x + u.y * v.y) * 180.0 / std::numbers::pi;
}

// The straight pieces of the region's contours (each segment the two through
// its three points), for the largest circle inside the region.
struct Pieces {
    std::vector<Point2> a, b;

    void add(const Contour2D& c)
    {
        for (std::int32_t k = 1; k + 1 <= c.points; k += 2) {
            const Point2& m = c.xy(k + 1);
            const Point2& e = c.xy(k + 2 > c.points ? 1 : k + 2);
            a.push_back(c.xy(k));
            b.push_back(m);
            a.push_back(m);
            b.push_back(e);
        }
    }
    // The distance of q from the contours, negative outside the region (the
    // crossing count of a ray towards +x over every contour).
    double depth(const Point2& q) const
    {
        bool in = false;
        double nearest = HUGE_VAL;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const Point2 &p = a[k], &r = b[k];
            if ((p.y > q.y) != (r.y > q.y) && q.x < p.x + (q.y - p.y) * (r.x - p.x) / (r.y - p.y))
                in = !in;
            const double dx = r.x - p.x, dy = r.y - p.y, length2 = dx * dx + dy * dy;
            const double t = length2 > 0.0 ? std::clamp(((q.x - p.x) * dx + (q.y - p.y) * dy) / length2, 0.0, 1.0) : 0.0;
            nearest = std::min(nearest, std::hypot(p.x + t * dx - q.x, p.y + t * dy - q.y));
        }
        return in ? nearest : -nearest;
    }
};

// The largest circle inside the region: its diameter and centre.  The deepest
// of a grid of 33 x 33 points over the outer contour's box, then moved by
// steps in eight directions, each step halved where none goes deeper, down
// to 1e-9 of the box.  The depth is the same for any subdivision of the
// contours' straight sides.
Wall largest_circle(const Contour2D& outer, const Contour2D* hole)
{
    Pieces pieces;
    pieces.add(outer);
    if (hole != nullptr)
        pieces.add(*hole);
    double xmin, xmax, ymin, ymax;
    CONT_BOX(outer, xmin, xmax, ymin, ymax);
    const int cells = 32;
    Point2 best{xmin, ymin};
    double deepest = -HUGE_VAL;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            const Point2 q{xmin + (xmax - xmin) * i / cells, ymin + (ymax - ymin) * j / cells};
            if (const double d = pieces.depth(q); d > deepest) {
                deepest = d;
                best = q;
            }
        }
    const double size = std::max(xmax - xmin, ymax - ymin);
    const double r2 = std::sqrt(0.5);
    const Point2 directions[] = {{1, 0}, {r2, r2}, {0, 1}, {-r2, r2}, {-1, 0}, {-r2, -r2}, {0, -1}, {r2, -r2}};
    for (double step = size / cells; step > 1e-9 * size;) {
        bool moved = false;
        for (const Point2& u : directions) {
            const Point2 q{best.x + step * u.x, best.y + step * u.y};
            if (const double d = pieces.depth(q); d > deepest) {
                deepest = d;
                best = q;
                moved = true;
            }
        }
        if (!moved)
            step /= 2.0;
    }
    return Wall{deepest > 0.0 ? 2.0 * deepest : 0.0, best};
}

}  // namespace

Wall thinnest_wall(const Contour2D& outer, const Contour2D* hole, WallRays rays)
{
    // A corner of a right angle sends its ray along the side beyond it; the
    // rounding of the file's points may leave it a hair below.
    const double right_angle = 90.0 - 1e-6;
    const Contour2D* contours[2] = {&outer, hole};
    double size = 0.0;
    for (const Contour2D* c : contours)
        for (std::int32_t k = 1; c != nullptr && k <= c->points; ++k)
            size = std::max({size, std::fabs(c->xy(k).x), std::fabs(c->xy(k).y)});
    const double near = 1.0e-9 * std::max(size, 1.0);
    // The first and last point of segment k of contour c.
    const auto start = [](std::int32_t k) { return 2 * k - 1; };
    const auto end = [](const Contour2D& c, std::int32_t k) { return 2 * k + 1 > c.points ? 1 : 2 * k + 1; };
    // Segment k of c straight: its middle point within 1e-4 of its chord off
    // the chord's middle (single-precision points of a straight side lie
    // within 1e-6; the segments of a circle of 330 points 5e-3 off).
    const auto straight = [&](const Contour2D& c, std::int32_t k) {
        const Point2 &a = c.xy(start(k)), &m = c.xy(2 * k), &b = c.xy(end(c, k));
        return std::hypot(m.x - (a.x + b.x) / 2.0, m.y - (a.y + b.y) / 2.0) <= 1e-4 * dist(a, b);
    };
    Wall thinnest;
    bool corners = false;  // a ray crossed a corner's wedge
    for (int which = 0; which < 2; ++which) {
        const Contour2D* c = contours[which];
        if (c == nullptr || c->points < 4 || (which == 0 && rays == WallRays::from_hole))
            continue;
        // The region lies to the left of a counter-clockwise outer contour
        // and to the right of a counter-clockwise hole.
        const double side = (twice_area(*c) > 0.0) == (which == 0) ? 1.0 : -1.0;
        for (std::int32_t i = 1; i <= c->points / 2; ++i) {
            const Point2& a = c->xy(start(i));
            const Point2& m = c->xy(2 * i);
            const Point2& b = c->xy(end(*c, i));
            const bool own_straight = straight(*c, i);
            // A straight segment's end points too, where the region's angle
            // lets the ray in, and across to straight segments: the thinnest
            // place of a wall between straight sides that do not run alike
            // lies at an end of a side, wherever its segments end.
            const bool ends[2] = {own_straight && region_angle(*c, i, side) >= right_angle,
                                  own_straight && region_angle(*c, i == c->points / 2 ? 1 : i + 1, side) >= right_angle};
            for (const double xi : {-1.0, -0.8, -0.4, 0.0, 0.4, 0.8, 1.0}) {
                const bool at_end = xi == -1.0 || xi == 1.0;
                if ((xi == -1.0 && !ends[0]) || (xi == 1.0 && !ends[1]))
                    continue;
                // The quadratic through a, m, b at xi, and its tangent.
                const double na = 0.5 * xi * (xi - 1.0), nm = 1.0 - xi * xi, nb = 0.5 * xi * (xi + 1.0);
                const Point2 p{na * a.x + nm * m.x + nb * b.x, na * a.y + nm * m.y + nb * b.y};
                const double tx = (xi - 0.5) * a.x - 2.0 * xi * m.x + (xi + 0.5) * b.x;
                const double ty = (xi - 0.5) * a.y - 2.0 * xi * m.y + (xi + 0.5) * b.y;
                const double length = std::hypot(tx, ty);
                if (length == 0.0)
                    continue;
                const Point2 d{-side * ty / length, side * tx / length};
                double first = -1.0;
                bool met_straight = false;  // the first segment met is straight
                bool wall = true;           // it faces the ray's own
                for (const Contour2D* o : contours) {
                    for (std::int32_t j = 1; o != nullptr && o->points >= 4 && j <= o->points / 2; ++j) {
                        if (o == c && j == i)
                            continue;
                        const Point2& oa = o->xy(start(j));
                        const Point2& om = o->xy(2 * j);
                        const Point2& ob = o->xy(end(*o, j));
                        for (const auto& [pa, pb] : {std::pair{&oa, &om}, std::pair{&om, &ob}}) {
                            const double t = ray_to_piece(p, d, *pa, *pb);
                            if (t > near && (first < 0.0 || t < first)) {
                                first = t;
                                met_straight = straight(*o, j);
                                // Two straight sides of one contour that meet
                                // at a corner make its wedge.
                                wall = o != c || !own_straight || !met_straight ||
                                       facing_angle(Point2{tx, ty}, Point2{pb->x - pa->x, pb->y - pa->y}) <
                                           least_corner_angle;
                            }
                        }
                    }
                }
                if (!(first > 0.0) || (at_end && !met_straight))
                    continue;
                corners = corners || !wall;
                if (!wall || (thinnest.thickness != 0.0 && first >= thinnest.thickness))
                    continue;
                thinnest.thickness = first;
                thinnest.at = p;
            }
        }
    }
    if (thinnest.thickness == 0.0 && corners)
        return largest_circle(outer, hole);
    return thinnest;
}

Corner sharpest_corner(const Contour2D& outer, const Contour2D* hole)
{
    Corner sharpest;
    const Contour2D* contours[2] = {&outer, hole};
    for (int which = 0; which < 2; ++which) {
        const Contour2D* c = contours[which];
        if (c == nullptr || c->points < 4)
            continue;
        const double side = (twice_area(*c) > 0.0) == (which == 0) ? 1.0 : -1.0;
        for (std::int32_t k = 1; k <= c->points / 2; ++k)
            if (const double angle = region_angle(*c, k, side); angle < sharpest.angle)
                sharpest = Corner{angle, c->xy(2 * k - 1)};
    }
    return sharpest;
}

void CONT_ROUNDNESS(const Contour2D& c, double& ratio)
{
    double dmin = f32(1e20), dmax = -f32(1e20);
    const std::int32_t m = c.points / 2;
    for (std::int32_t i = 1; i <= m; ++i) {
        const double d = dist(c.xy(i), c.xy(m + i - 1));
        if (d > dmax)
            dmax = d;
        if (d < dmin)
            dmin = d;
    }
    ratio = dmin / dmax;
}

void CONT_BOX(const Contour2D& c, double& xmin, double& xmax, double& ymin, double& ymax)
{
    xmin = ymin = f32(1e20);
    xmax = ymax = -f32(1e20);
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        if (p.x < xmin) xmin = p.x;
        if (p.x > xmax) xmax = p.x;
        if (p.y < ymin) ymin = p.y;
        if (p.y > ymax) ymax = p.y;
    }
}

void CONT_THIN(Contour2D& x, const Contour2D& y)
{
    const std::int32_t n = x.points;
    Array1<std::int32_t> keep(n, -1);
    double xmin, xmax, ymin, ymax;
    CONT_BOX(x, xmin, xmax, ymin, ymax);
    const double tol2 = f32(0.01) * ((xmax - xmin) * (xmax - xmin) + (ymax - ymin) * (ymax - ymin));

    // Near the neighbour or on the y axis.
    for (std::int32_t i = 1; i <= n; i += 2) {
        keep(i) = 0;
        for (std::int32_t k = 1; k <= y.points; k += 2)
            if (dist2(x.xy(i), y.xy(k)) < tol2 || std::fabs(x.xy(i).x) < f32(1e-4)) {
                keep(i) = -1;
                break;
            }
    }
    // At a turn whose tangent exceeds 0.2.
    auto edges = [&](std::int32_t i, Point2& u, Point2& v) {
        const Point2& p = before(x, i);
        const Point2& q = x.xy(i);
        const Point2& r = after(x, i);
        u = Point2{q.x - p.x, q.y - p.y};
        v = Point2{r.x - q.x, r.y - q.y};
    };
    double s = 0.0;
    for (std::int32_t i = 1; i <= n; i += 2) {
        Point2 u, v;
        edges(i, u, v);
        s += std::hypot(u.x, u.y) + std::hypot(v.x, v.y);
        double dot = u.x * v.x + u.y * v.y;
        if (std::fabs(dot) < f32(1e-4))
            dot = f32(1e-4);
        if (std::fabs((u.x * v.y - u.y * v.x) / dot) > f32(0.2))
            keep(i) = -1;
    }
    // Between long edges; the limit grows by 2 % from one end point to the next.
    s = s / n;
    for (std::int32_t i = 1; i <= n; i += 2) {
        Point2 u, v;
        edges(i, u, v);
        s = s * f32(1.02);
        if (std::hypot(u.x, u.y) > s || std::hypot(v.x, v.y) > s)
            keep(i) = -1;
    }
    // An even count: give back the first dropped point among 1, 5, 9, ...
    if (kept_count(keep) % 2 != 0)
        for (std::int32_t c = 1, i = 1; c <= (n + 3) / 4; ++c, i += 4)
            if (keep(i) == 0) {
                keep(i) = -1;
                break;
            }
    compact(x, keep);
}

void CONT_SIMPLIFY(Contour2D& x)
{
    const std::int32_t n = x.points;
    Array1<std::int32_t> keep(n, -1);
    double sum = 0.0;
    for (std::int32_t k = 1; k <= n - 1; ++k)
        sum += dist2(x.xy(k + 1), x.xy(k));
    const double thr = f32(0.7) * sum / n;

    // Runs of short straight spacings lose their end points, an even number
    // between two turns.
    std::int32_t run = 0, last = 0;
    for (std::int32_t i = 1; i + 1 <= n; i += 2) {
        const double d2 = dist2(x.xy(i + 1), x.xy(i));
        const Point2& p = before(x, i);
        const Point2& q = x.xy(i);
        const Point2& r = x.xy(i + 1);
        const double da = std::atan2(q.y - p.y, q.x - p.x) - std::atan2(r.y - q.y, r.x - q.x);
        if (d2 < thr && std::fabs(da) < f32(0.3)) {
            keep(i) = 0;
            last = i;
            ++run;
        }
        if (std::fabs(da) > f32(0.3)) {
            keep(i) = -1;
            if (run > 0 && run % 2 != 0)
                keep(last) = -1;
            run = 0;
        }
    }
    // An odd count toggles the last dropped point (an odd-length contour
    // without a dropped point stays odd).
    if (kept_count(keep) % 2 != 0 && last != 0)
        keep(last) = keep(last) == 0 ? -1 : 0;
    compact(x, keep);

    const std::int32_t k = x.points;
    for (std::int32_t i = 1; i + 1 <= k; i += 2) {
        const Point2& q = i + 2 >= k ? x.xy(1) : x.xy(i + 2);
        x.xy(i + 1) = even_out(x.xy(i), x.xy(i + 1), q, 4.0);
    }
    for (std::int32_t i = 2; i <= 2 * ((k - 1) / 2); i += 2)
        x.xy(i + 1) = even_out(x.xy(i), x.xy(i + 1), x.xy(i + 2), 6.0);
}

void BRIDGE_PAIRS(const Contour2D& a, const Contour2D& b, std::int32_t& i1, std::int32_t& i2, std::int32_t& j1,
                  std::int32_t& j2)
{
    i1 = i2 = j1 = j2 = 0;
    double dmin = f32(1e20);
    for (std::int32_t i = 1; i <= a.points; i += 2)
        for (std::int32_t k = 1; k <= b.points; k += 2) {
            const double d = dist2(a.xy(i), b.xy(k));
            if (d < dmin) {
                dmin = d;
                i1 = i;
                j1 = k;
            }
        }
    if (i1 == 0)
        platform::fatal_stop("BRIDGE_PAIRS: a contour of the ring has no segment end point");

    // The far point of B: farthest from B(j1) among the points more than two
    // fifths of B's points away from j1 around B; the window widens by two
    // points a pass until one qualifies.
    const std::int32_t nb = b.points;
    Array1<char> far(nb, 0);
    std::int32_t lim = (2 * nb) / 5;
    for (;;) {
        for (std::int32_t k = 1; k <= nb; k += 2) {
            std::int32_t da = j1 - k, db = k - j1;
            if (da < 0) da += nb;
            if (db < 0) db += nb;
            if (std::min(da, db) > lim)
                far(k) = 1;
        }
        double dmax = 0.0;
        for (std::int32_t k = 1; k <= nb; k += 2)
            if (k != j1 && far(k)) {
                const double d = dist2(b.xy(k), b.xy(j1));
                if (d > dmax) {
                    dmax = d;
                    j2 = k;
                }
            }
        if (j2 != 0)
            break;
        // Every other end point is in the window now: all of them coincide
        // with B(j1).
        if (lim <= 0)
            platform::fatal_stop("BRIDGE_PAIRS: the outer contour of the ring (" + std::to_string(nb) +
                                 " points) has fewer than two distinct segment end points");
        lim -= 2;
    }

    dmin = f32(1e20);
    for (std::int32_t i = 1; i <= a.points; i += 2)
        if (i != i1) {
            const double d = dist2(a.xy(i), b.xy(j2));
            if (d < dmin) {
                dmin = d;
                i2 = i;
            }
        }
    if (i2 == 0)
        platform::fatal_stop("BRIDGE_PAIRS: the inner contour of the ring (" + std::to_string(a.points) +
                             " points) has fewer than two segment end points");
}

void BRIDGE_POINTS(const Contour2D& a, const Contour2D& b, std::int32_t i, std::int32_t j, std::int32_t& n)
{
    const double d1 = dist(a.xy(i + 1), a.xy(i));
    const double d2 = dist(b.xy(j + 1), b.xy(j));
    const double d3 = dist(b.xy(j), a.xy(i));
    const double r = d3 / ((d1 + d2) * 0.5);
    n = 1;
    for (std::int32_t t = 0; t <= 22; t += 2)
        if (r > t)
            n = t + 1;
}

void BRIDGE_GRADING(const Contour2D& a, const Contour2D& b, std::int32_t i, std::int32_t j, double& g)
{
    const double sa = dist(a.xy(i), before(a, i)) + dist(a.xy(i), after(a, i));
    const double sb = dist(b.xy(j), before(b, j)) + dist(b.xy(j), after(b, j));
    const double limit = f32(0.4);
    g = 1.0 - std::pow(sa / sb, limit);
    if (g > limit)
        g = limit;
    if (g < -limit)
        g = -limit;
}

void GRADE_POINTS(std::int32_t n, Array1<double>& x, Array1<double>& y, double g)
{
    const double l = std::hypot(x(n) - x(1), y(n) - y(1));
    // Coinciding end points: no direction to move along.
    if (!(l > 0.0))
        return;
    const double s0 = 0.0;
    const double s_mid = (l + s0) * 0.5;
    const double sm = (l - s0) * g * 0.5 + s_mid;
    Array1<double> w(n);
    for (std::int32_t k = 1; k <= n; ++k) {
        const double s = std::hypot(x(k) - x(1), y(k) - y(1));
        const double xi = (s - s_mid) * 2.0 / (l - s0);
        const double n1 = -(1.0 - xi) * xi * 0.5;
        const double n2 = (xi + 1.0) * xi * 0.5;
        const double n3 = (xi + 1.0) * (1.0 - xi);
        w(k) = n1 * s0 + n2 * l + n3 * sm;
    }
    for (std::int32_t k = 2; k <= n - 1; ++k) {
        x(k) = (x(n) - x(1)) * w(k) / l + x(1);
        y(k) = (y(n) - y(1)) * w(k) / l + y(1);
    }
}

void JOIN_CONTOURS(const Contour2D& a, const Contour2D& b, std::int32_t i1, std::int32_t j1, std::int32_t i2,
                   std::int32_t j2, std::int32_t nb1, std::int32_t nb2, Contour2D& c, Contour2D& d)
{
    double g1 = 0.0, g2 = 0.0;
    BRIDGE_GRADING(a, b, i1, j1, g1);
    BRIDGE_GRADING(a, b, i2, j2, g2);
    auto arc = [](std::int32_t from, std::int32_t to, std::int32_t n) {
        const std::int32_t len = from - to + 1;
        return len < 1 ? len + n : len;
    };
    const std::int32_t bc = arc(j1, j2, b.points), ac = arc(i1, i2, a.points);
    const std::int32_t bd = arc(j2, j1, b.points), ad = arc(i2, i1, a.points);

    // One half: B(jf), the bridge to A(ia) graded ga, A backward from ia to
    // ib, the bridge to B(jb) graded -gb, B forward from jb to jf - 1.
    auto half = [&](Contour2D& h, std::int32_t jf, std::int32_t ia, std::int32_t ib, std::int32_t jb,
                    std::int32_t na, std::int32_t nbr, std::int32_t aa, std::int32_t bb, double ga, double gb) {
        h = Contour2D{};
        set_size(h, nbr + aa + bb + na);
        h.flags = Array1<std::int32_t>(h.points, -1);
        std::int32_t pos = 1;
        auto put = [&](const Point2& p, std::int32_t flag) {
            h.xy(pos) = p;
            h.flags(pos) = flag;
            ++pos;
        };
        Array1<double> rx, ry;
        put(b.xy(jf), -1);
        bridge_row(b.xy(jf), a.xy(ia), na, ga, rx, ry);
        for (std::int32_t k = 2; k <= na + 1; ++k)
            put(Point2{rx(k), ry(k)}, 0);
        for (std::int32_t k = 0; k < aa; ++k)
            put(a.xy(wrap(ia - k, a.points)), 0);
        bridge_row(a.xy(ib), b.xy(jb), nbr, -gb, rx, ry);
        for (std::int32_t k = 2; k <= nbr + 1; ++k)
            put(Point2{rx(k), ry(k)}, 0);
        for (std::int32_t k = 0; k < bb - 1; ++k)
            put(b.xy(wrap(jb + k, b.points)), -1);
    };
    half(c, j1, i1, i2, j2, nb1, nb2, ac, bc, g1, g2);
    half(d, j2, i2, i1, j1, nb2, nb1, ad, bd, g2, g1);
}

void JOIN_RING(const Contour2D& a, const Contour2D& b, Contour2D& c, Contour2D& d)
{
    std::int32_t i1, i2, j1, j2, nb1, nb2;
    BRIDGE_PAIRS(a, b, i1, i2, j1, j2);
    BRIDGE_POINTS(a, b, i1, j1, nb1);
    BRIDGE_POINTS(a, b, i2, j2, nb2);
    JOIN_CONTOURS(a, b, i1, j1, i2, j2, nb1, nb2, c, d);
}

namespace {

// The bridges of a chain: where the bridge to the next contour leaves each
// contour and where the bridge from the previous one arrives; the rows of
// the bridges, from contour order(k) to contour order(k + 1).
struct ChainBridges {
    platform::FixedArray1<std::int32_t, 5> exit_pt, entry_pt;
    platform::FixedArray1<Array1<double>, 5> row_x, row_y;
    platform::FixedArray1<std::int32_t, 5> nb;
};

// The points of contour h that C takes, from its entry f to its exit e in
// the direction `step`, both included: the container (forward) once round
// when f and e coincide, a hole (backward) only f then.
std::int32_t c_count(std::int32_t f, std::int32_t e, std::int32_t m, std::int32_t step)
{
    if (f == e)
        return step > 0 ? m + 1 : 1;
    std::int32_t n = (step > 0 ? e - f : f - e) % m;
    if (n < 0)
        n += m;
    return n + 1;
}

// C: each contour from its entry to its exit in the direction step(k), each
// followed by the interior of its bridge.  D: each bridge reversed, then the
// points of its contour that C did not take, on in the same direction.
void chain_halves(std::int32_t n, const platform::FixedArray1<std::int8_t, 5>& order,
                  const Array1<Contour2D>& contours, const ChainBridges& br,
                  const platform::FixedArray1<std::int32_t, 5>& step, std::vector<Point2>& c, std::vector<Point2>& d)
{
    c.clear();
    for (std::int32_t k = 1; k <= n; ++k) {
        const Contour2D& h = contours(order(k));
        const std::int32_t f = br.entry_pt(order(k)), e = br.exit_pt(order(k)), m = h.points;
        const std::int32_t cnt = c_count(f, e, m, step(k));
        for (std::int32_t t = 0; t < cnt; ++t)
            c.push_back(h.xy(wrap(f + step(k) * t, m)));
        for (std::int32_t t = 2; t <= br.nb(k) + 1; ++t)
            c.push_back(Point2{br.row_x(k)(t), br.row_y(k)(t)});
    }
    d.clear();
    for (std::int32_t k = n; k >= 1; --k) {
        for (std::int32_t t = br.nb(k) + 2; t >= 1; --t)
            d.push_back(Point2{br.row_x(k)(t), br.row_y(k)(t)});
        const Contour2D& h = contours(order(k));
        const std::int32_t f = br.entry_pt(order(k)), e = br.exit_pt(order(k)), m = h.points;
        const std::int32_t cnt = f == e ? 1 : c_count(f, e, m, step(k));
        for (std::int32_t t = 1; t <= m - cnt; ++t)
            d.push_back(h.xy(wrap(e + step(k) * t, m)));
    }
}

double contour_area(const Contour2D& c)
{
    return polygon_area(std::vector<Point2>(c.xy.begin(), c.xy.begin() + c.points));
}

double turn(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool same_point(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// q on the segment a-b, given that the three lie on one line, and not one
// of its end points.
bool inside_segment(const Point2& a, const Point2& b, const Point2& q)
{
    return !same_point(q, a) && !same_point(q, b) && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= q.y && q.y <= std::max(a.y, b.y);
}

// Whether the edges a-b and c-d cross or one runs into the other; edges
// that only share an end point do not.
bool edges_meet(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    const double t1 = turn(a, b, c), t2 = turn(a, b, d), t3 = turn(c, d, a), t4 = turn(c, d, b);
    if (((t1 > 0.0 && t2 < 0.0) || (t1 < 0.0 && t2 > 0.0)) && ((t3 > 0.0 && t4 < 0.0) || (t3 < 0.0 && t4 > 0.0)))
        return true;
    return (t1 == 0.0 && inside_segment(a, b, c)) || (t2 == 0.0 && inside_segment(a, b, d)) ||
           (t3 == 0.0 && inside_segment(c, d, a)) || (t4 == 0.0 && inside_segment(c, d, b));
}

// Whether two edges of the closed polygon that are not neighbours meet
// (edges of no length left out).
bool crosses_itself(const std::vector<Point2>& p)
{
    const std::size_t n = p.size();
    if (n < 4)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = p[i];
        const Point2& b = p[(i + 1) % n];
        if (same_point(a, b))
            continue;
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const Point2& c = p[j];
            const Point2& d = p[(j + 1) % n];
            if (!same_point(c, d) && edges_meet(a, b, c, d))
                return true;
        }
    }
    return false;
}

}  // namespace

bool CHAIN_CONTOURS(std::int32_t n, const platform::FixedArray1<std::int8_t, 5>& order,
                    const Array1<Contour2D>& contours, Contour2D& c, Contour2D& d)
{
    ChainBridges br;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t from = order(k), to = order(k == n ? 1 : k + 1);
        const Contour2D& a = contours(from);
        const Contour2D& b = contours(to);
        std::int32_t i1, i2, j1, j2;
        BRIDGE_PAIRS(b, a, i1, i2, j1, j2);
        br.entry_pt(to) = i1;
        br.exit_pt(from) = j1;
        BRIDGE_POINTS(b, a, br.entry_pt(to), br.exit_pt(from), br.nb(k));
        double g = 0.0;
        BRIDGE_GRADING(b, a, br.entry_pt(to), br.exit_pt(from), g);
        bridge_row(a.xy(br.exit_pt(from)), b.xy(br.entry_pt(to)), br.nb(k), g, br.row_x(k), br.row_y(k));
    }

    // The arcs: the first contour forward, every further one backward, as
    // contours of one orientation take them; where that does not give two
    // simple halves of the region's area (a contour of the other
    // orientation, a chain that turns back), the other arcs in turn, each
    // further contour first.  Sound: neither half crosses itself, both have
    // the orientation of the bounding contour, and together they cover the
    // region between it and the holes.
    const double outer = contour_area(contours(order(1)));
    double region = std::fabs(outer);
    for (std::int32_t k = 2; k <= n; ++k)
        region -= std::fabs(contour_area(contours(order(k))));
    std::vector<Point2> side_c, side_d;
    const auto sound = [&] {
        const double ac = polygon_area(side_c), ad = polygon_area(side_d);
        return ac * outer > 0.0 && ad * outer > 0.0 && std::fabs(std::fabs(ac + ad) - region) <= 1e-9 * std::fabs(outer) &&
               !crosses_itself(side_c) && !crosses_itself(side_d);
    };
    platform::FixedArray1<std::int32_t, 5> step;
    bool found = false;
    for (std::uint32_t turned = 0; turned < (1u << n) && !found; ++turned) {
        for (std::int32_t k = 1; k <= n; ++k) {
            const std::int32_t usual = k == 1 ? 1 : -1;
            step(k) = (turned >> (n - k)) & 1u ? -usual : usual;
        }
        chain_halves(n, order, contours, br, step, side_c, side_d);
        found = sound();
    }
    if (!found) {
        for (std::int32_t k = 1; k <= n; ++k)
            step(k) = k == 1 ? 1 : -1;
        chain_halves(n, order, contours, br, step, side_c, side_d);
    }
    set_size(c, static_cast<std::int32_t>(side_c.size()));
    std::copy(side_c.begin(), side_c.end(), c.xy.begin());
    set_size(d, static_cast<std::int32_t>(side_d.size()));
    std::copy(side_d.begin(), side_d.end(), d.xy.begin());
    return found;
}

double polygon_area(const std::vector<Point2>& p)
{
    double a = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const Point2& q = p[k];
        const Point2& r = p[(k + 1) % p.size()];
        a += q.x * r.y - r.x * q.y;
    }
    return a / 2.0;
}

}  // namespace kalvix::model
