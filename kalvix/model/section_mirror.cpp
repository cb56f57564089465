// Mirror lines of separate sections and the pieces of their grids.
#include "kalvix/model/section_mirror.hpp"

#include "kalvix/model/section_contours.hpp"
#include "kalvix/model/section_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalvix::model {

using contour::Contour2D;
using contour::Grid2D;
using contour::Point2;
using platform::Array1;

namespace {

double dist(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::int32_t wrap(std::int32_t k, std::int32_t n) { return ((k % n) + n) % n; }

// Whether every point of a, reflected, lies within tol of a point of b.
bool maps_onto(const Contour2D& a, const Contour2D& b, const MirrorLine& m, double tol)
{
    if (a.points != b.points || a.points < 2)
        return false;
    for (std::int32_t i = 1; i <= a.points; ++i) {
        const Point2 q = mirrored_point(a.xy(i), m);
        bool found = false;
        for (std::int32_t j = 1; j <= b.points && !found; ++j)
            found = dist(q, b.xy(j)) <= tol;
        if (!found)
            return false;
    }
    return true;
}

// Segment j (from 0) of a closed contour as its quadratic curve, s in 0..1.
struct Curve {
    Point2 a, b, d;
    Point2 at(double s) const
    {
        const double w = 4.0 * s * (1.0 - s);
        return {a.x * (1.0 - s) + b.x * s + w * d.x, a.y * (1.0 - s) + b.y * s + w * d.y};
    }
};

Curve curve_of(const Contour2D& c, std::int32_t j)
{
    const std::int32_t n = c.points;
    const Point2& a = c.xy(wrap(2 * j, n) + 1);
    const Point2& m = c.xy(wrap(2 * j + 1, n) + 1);
    const Point2& b = c.xy(wrap(2 * j + 2, n) + 1);
    return Curve{a, b, Point2{m.x - (a.x + b.x) / 2.0, m.y - (a.y + b.y) / 2.0}};
}

// The parameter where the curve, whose ends lie on both sides of the line,
// crosses it (bisection).
double crossing(const Curve& k, const MirrorLine& m)
{
    double lo = 0.0, hi = 1.0;
    const double f0 = mirror_side(k.a, m);
    for (int it = 0; it < 80; ++it) {
        const double s = 0.5 * (lo + hi);
        if ((mirror_side(k.at(s), m) > 0.0) == (f0 > 0.0))
            lo = s;
        else
            hi = s;
    }
    return 0.5 * (lo + hi);
}

Point2 onto(Point2 p, const MirrorLine& m)
{
    (m.axis == 0 ? p.x : p.y) = m.at;
    return p;
}

// The middle, by length, of two pieces of curve: the first (p, s0..s1) of
// length l1, then the second (q, t0..t1) of length l2.
Point2 middle_of(const Curve& p, double s0, double s1, double l1, const Curve& q, double t0, double t1, double l2)
{
    const double half = 0.5 * (l1 + l2);
    if (half <= l1)
        return p.at(s0 + (s1 - s0) * (l1 > 0.0 ? half / l1 : 0.5));
    return q.at(t0 + (t1 - t0) * (l2 > 0.0 ? (half - l1) / l2 : 0.5));
}

void set_points(Contour2D& c, const std::vector<Point2>& p)
{
    c.points = static_cast<std::int32_t>(p.size());
    c.segments = c.points / 2;
    c.xy = Array1<Point2>(c.points);
    for (std::int32_t k = 1; k <= c.points; ++k)
        c.xy(k) = p[static_cast<std::size_t>(k - 1)];
    c.flags = Array1<std::int32_t>(c.points, 0);
}

// The place of a point on the edge of the positive side of the lines, along
// it: one line, the other coordinate; two lines (x = a and y = b), y - b
// along x = a and a - x along y = b, so that it runs on through the corner.
double along(const Point2& p, const std::vector<MirrorLine>& lines, double eps)
{
    if (lines.size() == 1)
        return lines[0].axis == 0 ? p.y : p.x;
    const MirrorLine& lx = lines[0].axis == 0 ? lines[0] : lines[1];
    const MirrorLine& ly = lines[0].axis == 0 ? lines[1] : lines[0];
    if (std::fabs(p.x - lx.at) <= eps)
        return p.y - ly.at;
    return lx.at - p.x;
}

// The interior points of a row from p to q: segments graded from hp at p to
// hq at q, each a segment end point and a middle point, the last middle point
// before q.
void row(const Point2& p, double hp, const Point2& q, double hq, std::vector<Point2>& out)
{
    const double l = dist(p, q);
    const long want = std::lround(2.0 * l / std::max(hp + hq, 1e-12));
    const std::int32_t s = static_cast<std::int32_t>(std::clamp(want, 1L, 12L));
    std::vector<double> w(static_cast<std::size_t>(s));
    double sum = 0.0;
    for (std::int32_t k = 0; k < s; ++k) {
        w[static_cast<std::size_t>(k)] = hp + (hq - hp) * (k + 0.5) / s;
        sum += w[static_cast<std::size_t>(k)];
    }
    const auto put = [&](double at) {
        const double f = at / sum;
        out.push_back(Point2{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f});
    };
    double at = 0.0;
    for (std::int32_t k = 0; k < s; ++k) {
        put(at + 0.5 * w[static_cast<std::size_t>(k)]);
        at += w[static_cast<std::size_t>(k)];
        if (k + 1 < s)
            put(at);
    }
}

// Rounded as the contour file keeps its coordinates (single precision): a
// layout and the same layout turned give one frame, and a layout already in
// its frame keeps its points.
double snap(double v) { return static_cast<double>(static_cast<float>(v)); }

// A round contour's centre and radius rounded to 2^-10 mm (about a
// micrometre): a circle turned or mirrored comes out of the contour file's
// single precision with its centre and radius some 1e-6 mm off, and the
// meshing of a circle is not smooth in them.
double snap_circle(double v) { return std::ldexp(std::nearbyint(std::ldexp(v, 10)), -10); }

// The centroid of a closed contour's polygon (its points' mean where it
// encloses no area).
Point2 centroid(const Contour2D& c)
{
    double a = 0.0, x = 0.0, y = 0.0, mx = 0.0, my = 0.0;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        const Point2& q = c.xy(k % c.points + 1);
        const double w = p.x * q.y - q.x * p.y;
        a += w;
        x += (p.x + q.x) * w;
        y += (p.y + q.y) * w;
        mx += p.x / c.points;
        my += p.y / c.points;
    }
    if (std::fabs(a) <= 1e-12 * (1.0 + mx * mx + my * my))
        return {mx, my};
    return {x / (3.0 * a), y / (3.0 * a)};
}

Point2 box_middle_of(const Contour2D& c)
{
    double xmin, xmax, ymin, ymax;
    CONT_BOX(c, xmin, xmax, ymin, ymax);
    return {0.5 * (xmin + xmax), 0.5 * (ymin + ymax)};
}

// The tolerance to which the contours of a layout match one another: 1e-4 of
// the larger side of the container's box.
double layout_tolerance(const Contour2D& box)
{
    double xmin, xmax, ymin, ymax;
    CONT_BOX(box, xmin, xmax, ymin, ymax);
    return 1e-4 * std::max(xmax - xmin, ymax - ymin);
}

// The frame of the centre c whose direction x is (ux, uy).
LayoutFrame frame_along(const Point2& c, double ux, double uy)
{
    LayoutFrame f;
    f.centre = Point2{snap(c.x), snap(c.y)};
    const double l = std::hypot(ux, uy);
    f.cos = ux / l;
    f.sin = uy / l;
    // Quarter turns exactly.
    for (const double v : {-1.0, 0.0, 1.0}) {
        if (std::fabs(f.cos - v) <= 1e-14)
            f.cos = v;
        if (std::fabs(f.sin - v) <= 1e-14)
            f.sin = v;
    }
    f.turned = !(f.cos == 1.0 && f.sin == 0.0);
    return f;
}

}  // namespace

Point2 LayoutFrame::to_layout(const Point2& p) const
{
    if (!turned && !reflected)
        return p;
    const double x = p.x - centre.x, y = reflected ? centre.y - p.y : p.y - centre.y;
    return {centre.x + cos * x - sin * y, centre.y + sin * x + cos * y};
}

Point2 LayoutFrame::to_frame(const Point2& p) const
{
    if (!turned && !reflected)
        return p;
    const double x = p.x - centre.x, y = p.y - centre.y;
    const double fy = -sin * x + cos * y;
    return {snap(centre.x + cos * x + sin * y), snap(centre.y + (reflected ? -fy : fy))};
}

Contour2D contour_in_frame(const Contour2D& c, const LayoutFrame& f, bool round)
{
    Contour2D r = c;
    if (!round || c.points < 4) {
        // A reflection runs backward from point 1, so that the contour keeps
        // its sense and its odd points stay the segment end points.
        for (std::int32_t k = 0; k < c.points; ++k) {
            const std::int32_t from = f.reflected ? wrap(-k, c.points) + 1 : k + 1;
            const Point2 p = f.to_frame(c.xy(from));
            r.xy(k + 1) = f.turned || f.reflected ? Point2{snap_circle(p.x), snap_circle(p.y)} : p;
            if (c.flags.size() == c.points)
                r.flags(k + 1) = c.flags(from);
        }
        return r;
    }
    const Point2 middle = box_middle_of(c);
    double radius = 0.0;
    for (std::int32_t k = 1; k <= c.points; ++k)
        radius += dist(c.xy(k), middle) / c.points;
    Point2 centre = f.to_frame(middle);
    centre = Point2{snap_circle(centre.x), snap_circle(centre.y)};
    radius = snap_circle(radius);
    double area = 0.0;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& p = c.xy(k);
        const Point2& q = c.xy(k % c.points + 1);
        area += p.x * q.y - q.x * p.y;
    }
    const double sense = area < 0.0 ? -1.0 : 1.0;
    const std::int32_t n = c.points;
    for (std::int32_t k = 1; k <= n; ++k) {
        // The angle taken back into the first quarter, so that the points are
        // mirror images about both lines through the centre to the last bit.
        std::int32_t m = k - 1;
        double sx = 1.0, sy = sense;
        if (2 * m > n) {
            m = n - m;
            sy = -sy;
        }
        if (n % 2 == 0 && 4 * m > n) {
            m = n / 2 - m;
            sx = -1.0;
        }
        const double a = 2.0 * std::numbers::pi * m / n;
        r.xy(k) = Point2{snap(centre.x + sx * radius * std::cos(a)), snap(centre.y + sy * radius * std::sin(a))};
    }
    return r;
}

void contour_to_layout(Contour2D& c, const LayoutFrame& f)
{
    const Contour2D in_frame = c;
    for (std::int32_t k = 0; k < c.points; ++k) {
        const std::int32_t from = f.reflected ? wrap(-k, c.points) + 1 : k + 1;
        c.xy(k + 1) = f.to_layout(in_frame.xy(from));
        if (c.flags.size() == c.points)
            c.flags(k + 1) = in_frame.flags(from);
    }
}

void grid_to_layout(Grid2D& g, const LayoutFrame& f)
{
    for (std::int32_t k = 1; k <= g.node_count; ++k)
        g.xy(k) = f.to_layout(g.xy(k));
    if (f.reflected)
        for (std::int32_t e = 1; e <= g.element_count; ++e) {
            std::swap(g.connectivity(2, e), g.connectivity(3, e));
            if (g.nodes_per_element >= 6)
                std::swap(g.connectivity(4, e), g.connectivity(5, e));
        }
}

LayoutFrame layout_frame(const Array1<Contour2D>& contours, std::int32_t count, std::int32_t container)
{
    const Contour2D& box = contours(container);
    if (box.points < 4)
        return LayoutFrame{};
    const Point2 c = centroid(box);
    const double tol = layout_tolerance(box);
    std::array<bool, 6> round{};
    std::array<Point2, 6> key{};
    std::vector<std::int32_t> off;  // the strands off the axis, by number
    for (std::int32_t i = 1; i <= count; ++i) {
        round[static_cast<std::size_t>(i)] = is_round_contour(contours(i));
        key[static_cast<std::size_t>(i)] =
            round[static_cast<std::size_t>(i)] ? box_middle_of(contours(i)) : centroid(contours(i));
        if (i != container && dist(key[static_cast<std::size_t>(i)], c) > tol)
            off.push_back(i);
    }
    if (off.empty())
        return LayoutFrame{};
    const auto unit = [&](std::int32_t i) {
        const Point2& k = key[static_cast<std::size_t>(i)];
        const double l = dist(k, c);
        return Point2{(k.x - c.x) / l, (k.y - c.y) / l};
    };
    // The frame along a line (ux, uy), its sense set by the lowest strand
    // off the axis.
    const auto sensed = [&](double ux, double uy) {
        const Point2 u = unit(off.front());
        const double along = u.x * ux + u.y * uy, across = ux * u.y - uy * u.x;
        if (along < -1e-9 || (std::fabs(along) <= 1e-9 && across < 0.0)) {
            ux = -ux;
            uy = -uy;
        }
        return frame_along(c, ux, uy);
    };
    struct Line {
        double ux, uy;
        std::int32_t through, first, second;  // a strand on it; a pair it halves
    };
    std::vector<Line> lines;
    for (std::size_t a = 0; a < off.size(); ++a) {
        const Point2 u = unit(off[a]);
        lines.push_back({u.x, u.y, off[a], 99, 99});
        for (std::size_t b = a + 1; b < off.size(); ++b) {
            const Point2 v = unit(off[b]);
            if (std::hypot(u.x + v.x, u.y + v.y) > 1e-6)
                lines.push_back({u.x + v.x, u.y + v.y, 99, off[a], off[b]});
            else
                lines.push_back({-u.y, u.x, 99, off[a], off[b]});
        }
    }
    bool found = false;
    LayoutFrame best;
    std::array<std::int32_t, 3> best_key{};
    for (const Line& l : lines) {
        const LayoutFrame f = sensed(l.ux, l.uy);
        Array1<Contour2D> turned(count);
        for (std::int32_t i = 1; i <= count; ++i)
            turned(i) = contour_in_frame(contours(i), f, round[static_cast<std::size_t>(i)]);
        const LayoutMirrors m = layout_mirrors(turned, count, container);
        for (std::size_t k = 0; k < m.lines.size(); ++k) {
            if (m.lines[k].axis != 1 || std::fabs(m.lines[k].at - c.y) > tol)
                continue;
            std::int32_t on = 0, lowest = 99;
            for (std::int32_t i = 1; i <= count; ++i)
                if (i != container && m.partner[k][static_cast<std::size_t>(i)] == i) {
                    ++on;
                    lowest = std::min(lowest, i);
                }
            const std::array<std::int32_t, 3> line_key{-on, lowest, std::min(l.first, 99)};
            if (!found || line_key < best_key) {
                found = true;
                best = f;
                best_key = line_key;
            }
        }
    }
    if (found)
        return best;
    // No mirror line: the lowest strand off the axis along x, and the layout
    // or its mirror image, whichever has the first strand off that line (or,
    // all on it, the first strand whose shape leans) above it, so that a
    // layout and its mirror image are meshed as mirror images.
    const Point2 u = unit(off.front());
    LayoutFrame f = frame_along(c, u.x, u.y);
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == container)
            continue;
        const double y = f.to_frame(key[static_cast<std::size_t>(i)]).y - f.to_frame(c).y;
        if (std::fabs(y) > tol) {
            f.reflected = y < 0.0;
            return f;
        }
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == container)
            continue;
        const Point2 k = f.to_frame(key[static_cast<std::size_t>(i)]);
        double lean = 0.0, size = 0.0;
        for (std::int32_t j = 1; j <= contours(i).points; ++j) {
            const Point2 p = f.to_frame(contours(i).xy(j));
            lean += (p.x - k.x) * (p.y - k.y);
            size += (p.x - k.x) * (p.x - k.x) + (p.y - k.y) * (p.y - k.y);
        }
        if (std::fabs(lean) > 1e-6 * size) {
            f.reflected = lean < 0.0;
            return f;
        }
    }
    return f;
}

Point2 turned_point(const Point2& p, const Point2& centre, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle), x = p.x - centre.x, y = p.y - centre.y;
    return {centre.x + c * x - s * y, centre.y + s * x + c * y};
}

Contour2D turned_contour(const Contour2D& c, const Point2& centre, double angle)
{
    Contour2D r = c;
    for (std::int32_t k = 1; k <= c.points; ++k)
        r.xy(k) = turned_point(c.xy(k), centre, angle);
    return r;
}

Grid2D turned_grid(const Grid2D& g, const Point2& centre, double angle)
{
    Grid2D r = g;
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        r.xy(i) = turned_point(g.xy(i), centre, angle);
    return r;
}

LayoutTurns layout_turns(const Array1<Contour2D>& contours, std::int32_t count, std::int32_t container)
{
    LayoutTurns t;
    const Contour2D& box = contours(container);
    const std::int32_t n = count - 1;
    if (n < 3 || box.points < 4 || !is_round_contour(box))
        return t;
    const Point2 c = box_middle_of(box);
    const double tol = layout_tolerance(box);
    std::array<bool, 6> round{};
    std::array<Point2, 6> key{};
    std::array<double, 6> radius{};
    std::int32_t lead = 0;
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i == container)
            continue;
        const auto u = static_cast<std::size_t>(i);
        round[u] = is_round_contour(contours(i));
        key[u] = round[u] ? box_middle_of(contours(i)) : centroid(contours(i));
        for (std::int32_t k = 1; k <= contours(i).points; ++k)
            radius[u] += dist(contours(i).xy(k), key[u]) / contours(i).points;
        if (lead == 0 && std::fabs(key[u].y - c.y) <= tol && key[u].x > c.x + tol)
            lead = i;
    }
    if (lead == 0)
        return t;
    const auto l = static_cast<std::size_t>(lead);
    std::array<bool, 6> taken{};
    t.turn[l] = 0;
    taken[l] = true;
    for (std::int32_t k = 1; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / n;
        const Point2 p = turned_point(key[l], c, angle);
        std::int32_t found = 0;
        for (std::int32_t i = 1; i <= count && found == 0; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (i == container || taken[u] || round[u] != round[l] || dist(key[u], p) > tol)
                continue;
            if (round[u]) {
                if (std::fabs(radius[u] - radius[l]) > tol)
                    continue;
            } else if (contours(i).points != contours(lead).points) {
                continue;
            } else {
                bool all = true;
                for (std::int32_t a = 1; a <= contours(lead).points && all; ++a) {
                    const Point2 q = turned_point(contours(lead).xy(a), c, angle);
                    bool near = false;
                    for (std::int32_t b = 1; b <= contours(i).points && !near; ++b)
                        near = dist(q, contours(i).xy(b)) <= tol;
                    all = near;
                }
                if (!all)
                    continue;
            }
            found = i;
        }
        if (found == 0)
            return t;
        taken[static_cast<std::size_t>(found)] = true;
        t.turn[static_cast<std::size_t>(found)] = k;
    }
    t.n = n;
    t.centre = c;
    t.lead = lead;
    t.tolerance = tol;
    return t;
}

bool sector_piece(const Contour2D& container, const Contour2D& lead, const LayoutTurns& turns, double eps,
                  Contour2D& piece, Contour2D& whole_container)
{
    const Point2 c = turns.centre;
    const std::int32_t n = turns.n;
    const double wedge = std::numbers::pi / n;
    // The lead off the centre and inside the wedge of +-180/n degrees.
    for (std::int32_t k = 1; k <= lead.points; ++k) {
        const Point2& p = lead.xy(k);
        if (p.x - c.x <= eps || std::fabs(std::atan2(p.y - c.y, p.x - c.x)) >= 0.9 * wedge)
            return false;
    }
    std::vector<Point2> arc = side_arc(lead, {MirrorLine{1, c.y}}, eps);
    if (arc.size() < 3)
        return false;
    if (dist(arc.front(), c) > dist(arc.back(), c))
        std::reverse(arc.begin(), arc.end());

    double radius = 0.0, area = 0.0;
    for (std::int32_t k = 1; k <= container.points; ++k) {
        const Point2& p = container.xy(k);
        const Point2& q = container.xy(k % container.points + 1);
        radius += dist(p, c) / container.points;
        area += p.x * q.y - q.x * p.y;
    }
    const double sense = area < 0.0 ? -1.0 : 1.0;
    // The end points of the arc from 0 to 180 / n degrees: the container's
    // own inside it (as its spacing, thinned where no strand is near, put
    // them), none nearer to an end than a third of their spacing there.
    const double step = 2.0 * std::numbers::pi / container.segments;
    std::vector<double> ends{0.0};
    for (std::int32_t j = 1; j <= container.points; j += 2) {
        const Point2& q = container.xy(j);
        const double a = std::atan2(q.y - c.y, q.x - c.x);
        if (a > step / 3.0 && a < wedge - step / 3.0)
            ends.push_back(a);
    }
    std::sort(ends.begin(), ends.end());
    ends.push_back(wedge);
    // The angles of the whole circle: the arc, reflected and turned.
    std::vector<double> around;
    for (std::int32_t w = 0; w < 2 * n; ++w)
        for (std::size_t j = 0; j + 1 < ends.size(); ++j)
            around.push_back(w % 2 == 0 ? w * wedge + ends[j] : (w + 1) * wedge - ends[ends.size() - 1 - j]);
    const auto on_circle = [&](double a) { return Point2{c.x + radius * std::cos(a), c.y + radius * std::sin(a)}; };
    std::vector<Point2> circle;
    for (std::size_t j = 0; j < around.size(); ++j) {
        const double next = j + 1 < around.size() ? around[j + 1] : 2.0 * std::numbers::pi;
        circle.push_back(on_circle(around[j]));
        circle.push_back(on_circle(0.5 * (around[j] + next)));
    }
    if (sense < 0.0) {
        std::vector<Point2> back;
        const auto size = static_cast<std::int32_t>(circle.size());
        for (std::int32_t j = 0; j < size; ++j)
            back.push_back(circle[static_cast<std::size_t>(wrap(-j, size))]);
        circle = back;
    }
    whole_container = container;
    set_points(whole_container, circle);

    std::vector<Point2> p;
    for (std::size_t j = 0; j + 1 < ends.size(); ++j) {
        p.push_back(on_circle(ends[j]));
        p.push_back(on_circle(0.5 * (ends[j] + ends[j + 1])));
    }
    p.push_back(on_circle(wedge));
    const Point2 start = p.front(), end = p.back();
    const double h_start = dist(p[0], p[2]), h_end = dist(p[p.size() - 1], p[p.size() - 3]);
    const double h_inner = dist(arc[0], arc[2]), h_outer = dist(arc[arc.size() - 1], arc[arc.size() - 3]);
    const double h_centre = h_inner;
    row(end, h_end, c, h_centre, p);
    p.push_back(c);
    row(c, h_centre, arc.front(), h_inner, p);
    p.insert(p.end(), arc.begin(), arc.end());
    row(arc.back(), h_outer, start, h_start, p);
    if (p.size() % 2 != 0 || polygon_area(p) <= 0.0)
        return false;
    if (sense < 0.0) {
        std::vector<Point2> back;
        for (std::size_t j = 0; j < p.size(); ++j)
            back.push_back(p[static_cast<std::size_t>(wrap(-static_cast<std::int32_t>(j),
                                                            static_cast<std::int32_t>(p.size())))]);
        p = back;
    }
    piece = container;
    set_points(piece, p);
    return true;
}

double mirror_side(const Point2& p, const MirrorLine& m) { return (m.axis == 0 ? p.x : p.y) - m.at; }

Point2 mirrored_point(const Point2& p, const MirrorLine& m)
{
    return m.axis == 0 ? Point2{2.0 * m.at - p.x, p.y} : Point2{p.x, 2.0 * m.at - p.y};
}

LayoutMirrors layout_mirrors(const Array1<Contour2D>& contours, std::int32_t count, std::int32_t container)
{
    LayoutMirrors found;
    const Contour2D& box = contours(container);
    if (box.points < 4)
        return found;
    double xmin, xmax, ymin, ymax;
    CONT_BOX(box, xmin, xmax, ymin, ymax);
    found.tolerance = layout_tolerance(box);
    for (const MirrorLine m : {MirrorLine{0, 0.5 * (xmin + xmax)}, MirrorLine{1, 0.5 * (ymin + ymax)}}) {
        std::array<std::int32_t, 6> partner{};
        bool all = true;
        for (std::int32_t i = 1; i <= count && all; ++i) {
            for (std::int32_t j = 1; j <= count && partner[static_cast<std::size_t>(i)] == 0; ++j)
                if ((i == container) == (j == container) && maps_onto(contours(i), contours(j), m, found.tolerance))
                    partner[static_cast<std::size_t>(i)] = j;
            all = partner[static_cast<std::size_t>(i)] != 0;
        }
        // Partners both ways: a pair, or a contour of itself.
        for (std::int32_t i = 1; i <= count && all; ++i)
            all = partner[static_cast<std::size_t>(partner[static_cast<std::size_t>(i)])] == i;
        if (all) {
            found.lines.push_back(m);
            found.partner.push_back(partner);
        }
    }
    return found;
}

Contour2D mirrored_contour(const Contour2D& c, const MirrorLine& m)
{
    // Backward from point 1, so that the reflection keeps the orientation and
    // its odd points stay the segment end points.
    std::vector<Point2> p;
    for (std::int32_t k = 0; k < c.points; ++k)
        p.push_back(mirrored_point(c.xy(wrap(-k, c.points) + 1), m));
    Contour2D r = c;
    set_points(r, p);
    if (c.flags.size() == c.points)
        for (std::int32_t k = 0; k < c.points; ++k)
            r.flags(k + 1) = c.flags(wrap(-k, c.points) + 1);
    return r;
}

Grid2D mirrored_grid(const Grid2D& g, const MirrorLine& m)
{
    Grid2D r = g;
    for (std::int32_t i = 1; i <= g.node_count; ++i)
        r.xy(i) = mirrored_point(g.xy(i), m);
    // Corners c1, c3, c2 keep the triangle counter-clockwise; the middle
    // nodes of the edges c3-c1, c1-c2, c2-c3 become those of c2-c1, c1-c3,
    // c3-c2.
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        std::swap(r.connectivity(2, e), r.connectivity(3, e));
        if (g.nodes_per_element >= 6)
            std::swap(r.connectivity(4, e), r.connectivity(5, e));
    }
    return r;
}

bool mirror_contour(Contour2D& c, const MirrorLine& m, double eps, bool round)
{
    const std::int32_t s = c.points / 2;
    if (s < 3 || c.points % 2 != 0)
        return false;
    const auto vertex = [&](std::int32_t j) { return c.xy(2 * wrap(j, s) + 1); };
    const auto middle = [&](std::int32_t j) { return c.xy(2 * wrap(j, s) + 2); };
    const auto positive = [&](std::int32_t j) { return mirror_side(vertex(j), m) > eps; };
    const auto on = [&](std::int32_t j) { return std::fabs(mirror_side(vertex(j), m)) <= eps; };

    // The one stretch of end points on the positive side: j0 .. j1.
    std::int32_t j0 = -1, runs = 0, length = 0;
    for (std::int32_t j = 0; j < s; ++j) {
        if (positive(j))
            ++length;
        if (positive(j) && !positive(j - 1)) {
            ++runs;
            j0 = j;
        }
    }
    if (runs != 1 || length >= s - 1)
        return false;
    const std::int32_t j1 = j0 + length - 1, jb = j0 - 1, ja = j1 + 1;

    // The start: the crossing on segment jb (from vertex jb to j0).
    std::vector<Point2> half;
    std::int32_t first = j0, last = j1;
    Point2 start_mid, end_mid, start, end;
    if (on(jb)) {
        start = onto(vertex(jb), m);
        start_mid = middle(jb);
    } else {
        const Curve k = curve_of(c, wrap(jb, s));
        const double t = crossing(k, m);
        start = onto(k.at(t), m);
        if (t <= 0.75) {
            start_mid = k.at(0.5 * (1.0 + t));
        } else {
            first = j0 + 1;
            const Curve next = curve_of(c, wrap(j0, s));
            start_mid = middle_of(k, t, 1.0, dist(start, vertex(j0)), next, 0.0, 1.0,
                                  dist(vertex(j0), vertex(j0 + 1)));
        }
    }
    // The end: the crossing on segment j1 (from vertex j1 to ja).
    if (on(ja)) {
        end = onto(vertex(ja), m);
        end_mid = middle(j1);
    } else {
        const Curve k = curve_of(c, wrap(j1, s));
        const double t = crossing(k, m);
        end = onto(k.at(t), m);
        if (t >= 0.25) {
            end_mid = k.at(0.5 * t);
        } else {
            last = j1 - 1;
            const Curve before = curve_of(c, wrap(j1 - 1, s));
            end_mid = middle_of(before, 0.0, 1.0, dist(vertex(j1 - 1), vertex(j1)), k, 0.0, t,
                                dist(vertex(j1), end));
        }
    }
    if (last < first)
        return false;
    half.push_back(start);
    half.push_back(start_mid);
    for (std::int32_t j = first; j <= last; ++j) {
        half.push_back(vertex(j));
        half.push_back(j < last ? middle(j) : end_mid);
    }
    half.push_back(end);
    if (round) {
        // Evenly round the circle from the start to the end, as many
        // segments as the whole contour had for the arc's angle.
        double xmin, xmax, ymin, ymax;
        CONT_BOX(c, xmin, xmax, ymin, ymax);
        const Point2 centre{0.5 * (xmin + xmax), 0.5 * (ymin + ymax)};
        double radius = 0.0;
        for (std::int32_t j = 0; j < s; ++j)
            radius += dist(vertex(j), centre) / s;
        const auto angle = [&](const Point2& p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
        double sweep = 0.0;
        for (std::size_t k = 1; k < half.size(); ++k) {
            double d = angle(half[k]) - angle(half[k - 1]);
            d = std::remainder(d, 2.0 * std::numbers::pi);
            sweep += d;
        }
        // An even count, so that a circle made its own image about a second
        // line across this one has an end point on that line too.
        const std::int32_t n = 2 * std::max<std::int32_t>(
            1, static_cast<std::int32_t>(std::lround(s * std::fabs(sweep) / (4.0 * std::numbers::pi))));
        const double from = angle(start);
        half.clear();
        for (std::int32_t k = 0; k <= 2 * n; ++k) {
            const double a = from + sweep * k / (2.0 * n);
            half.push_back(Point2{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
        }
        half.front() = onto(half.front(), m);
        half.back() = onto(half.back(), m);
    }
    std::vector<Point2> whole = half;
    for (std::size_t k = half.size() - 2; k >= 1; --k)
        whole.push_back(mirrored_point(half[k], m));
    set_points(c, whole);
    return true;
}

std::vector<Point2> side_arc(const Contour2D& c, const std::vector<MirrorLine>& lines, double eps)
{
    const std::int32_t s = c.points / 2;
    std::vector<Point2> arc;
    if (s < 2)
        return arc;
    const auto vertex = [&](std::int32_t j) { return c.xy(2 * wrap(j, s) + 1); };
    const auto inside = [&](std::int32_t j) {
        for (const MirrorLine& m : lines)
            if (mirror_side(vertex(j), m) < -eps)
                return false;
        return true;
    };
    const auto edge = [&](std::int32_t j) {
        for (const MirrorLine& m : lines)
            if (std::fabs(mirror_side(vertex(j), m)) <= eps)
                return true;
        return false;
    };
    std::int32_t j0 = -1, runs = 0, length = 0;
    for (std::int32_t j = 0; j < s; ++j) {
        if (inside(j))
            ++length;
        if (inside(j) && !inside(j - 1) && inside(j + 1)) {
            ++runs;
            j0 = j;
        }
    }
    if (runs != 1 || length >= s)
        return arc;
    std::int32_t j1 = j0;
    while (inside(j1 + 1))
        ++j1;
    if (!edge(j0) || !edge(j1))
        return arc;
    for (std::int32_t j = j0 + 1; j < j1; ++j)
        if (edge(j))
            return arc;
    for (std::int32_t j = j0; j <= j1; ++j) {
        arc.push_back(vertex(j));
        if (j < j1)
            arc.push_back(c.xy(2 * wrap(j, s) + 2));
    }
    return arc;
}

bool side_piece(const Contour2D& outer, const std::vector<const Contour2D*>& crossing_contours,
                const std::vector<MirrorLine>& lines, double eps, Contour2D& piece)
{
    if (lines.empty() || lines.size() > 2 || (lines.size() == 2 && lines[0].axis == lines[1].axis))
        return false;
    const std::vector<Point2> outer_arc = side_arc(outer, lines, eps);
    if (outer_arc.size() < 3)
        return false;
    struct Arc {
        std::vector<Point2> p;
        double t_first, t_last;
    };
    std::vector<Arc> arcs;
    for (const Contour2D* c : crossing_contours) {
        Arc a{side_arc(*c, lines, eps), 0.0, 0.0};
        if (a.p.size() < 3)
            return false;
        a.t_first = along(a.p.front(), lines, eps);
        a.t_last = along(a.p.back(), lines, eps);
        arcs.push_back(std::move(a));
    }
    const double t_start = along(outer_arc.front(), lines, eps);
    const double t_end = along(outer_arc.back(), lines, eps);
    const double dir = t_start > t_end ? 1.0 : -1.0;
    // The arcs in the order the rows from the outer arc's end meet them.
    const auto entry = [dir](const Arc& a) {
        return dir > 0 ? std::min(a.t_first, a.t_last) : std::max(a.t_first, a.t_last);
    };
    std::sort(arcs.begin(), arcs.end(), [&](const Arc& a, const Arc& b) { return dir * entry(a) < dir * entry(b); });

    std::vector<Point2> p = outer_arc;
    const auto spacing = [](const std::vector<Point2>& a, bool at_end) {
        return at_end ? dist(a[a.size() - 1], a[a.size() - 3]) : dist(a[0], a[2]);
    };
    Point2 from = outer_arc.back();
    double h_from = spacing(outer_arc, true), t_from = t_end;
    const auto rows_to = [&](const Point2& to, double h_to, double t_to) {
        if (dir * (t_to - t_from) <= eps)
            return false;
        if (lines.size() == 2 && t_from * t_to < 0.0 && std::fabs(t_from) > eps && std::fabs(t_to) > eps) {
            const MirrorLine& lx = lines[0].axis == 0 ? lines[0] : lines[1];
            const MirrorLine& ly = lines[0].axis == 0 ? lines[1] : lines[0];
            const Point2 corner{lx.at, ly.at};
            const double a = dist(from, corner), b = dist(corner, to);
            const double h_corner = h_from + (h_to - h_from) * a / std::max(a + b, 1e-12);
            row(from, h_from, corner, h_corner, p);
            p.push_back(corner);
            row(corner, h_corner, to, h_to, p);
        } else {
            row(from, h_from, to, h_to, p);
        }
        return true;
    };
    for (Arc& a : arcs) {
        if (dir * (a.t_last - a.t_first) < 0.0)
            std::reverse(a.p.begin(), a.p.end());
        if (!rows_to(a.p.front(), spacing(a.p, false), along(a.p.front(), lines, eps)))
            return false;
        p.insert(p.end(), a.p.begin(), a.p.end());
        from = a.p.back();
        h_from = spacing(a.p, true);
        t_from = along(from, lines, eps);
    }
    if (!rows_to(outer_arc.front(), spacing(outer_arc, false), t_start))
        return false;
    if (p.size() % 2 != 0)
        return false;
    std::vector<Point2> whole(outer.xy.begin(), outer.xy.begin() + outer.points);
    if (polygon_area(p) * polygon_area(whole) <= 0.0)
        return false;
    set_points(piece, p);
    return true;
}

}  // namespace kalvix::model
