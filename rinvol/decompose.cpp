#include "rinvol/decompose.hpp"

#include "rinvol/geometry.hpp"
#include "rinvol/visibility.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace rinvol {

namespace {

std::string use_text(const Decomposition& d, int32_t v)
{
    return "vertex-use " + std::to_string(v) + " at " + point_text(d.at(v));
}

void check_work(std::int64_t needed, int32_t room, const char* kind, const Decomposition& d, int32_t v)
{
    if (needed > room)
        stop("resolving the reflex " + use_text(d, v) + " needs " + std::to_string(needed) + " " + kind +
             " work entries, more than the " + std::to_string(room) + " it is given");
}

bool reflex(const Decomposition& d, int32_t v)
{
    return d.use_angle(v) > pi() + tolerance();
}

// Two records for the two sides of the segment between the points of e and f
// (of one loop): e runs on to f's former successor and f to e's, each
// through a new record at the other's point.  Returns the new record at e's
// point; the angles at both ends are split between old and new records.
int32_t splice(int32_t e, int32_t f, int32_t polygon, Decomposition& d)
{
    if (d.use_count + 2 > d.use_capacity)
        stop("the vertex-use table is full (" + std::to_string(d.use_capacity) + " records)");
    const int32_t a = d.use_count + 1;
    const int32_t b = d.use_count + 2;
    d.use_count += 2;
    d.use(a) = VertexUse{d.use(e).point, polygon, d.use(e).successor, d.use(e).twin};
    d.use(b) = VertexUse{d.use(f).point, polygon, d.use(f).successor, d.use(f).twin};
    d.use(e).successor = b;
    d.use(f).successor = a;
    d.use(e).twin = f;
    d.use(f).twin = e;
    if (d.use(a).twin > 0)
        d.use(d.use(a).twin).twin = a;
    if (d.use(b).twin > 0)
        d.use(d.use(b).twin).twin = b;
    d.use_angle(a) = VERTEX_ANGLE(d.at(f), d.at(e), d.at(d.next(a)));
    d.use_angle(e) -= d.use_angle(a);
    d.use_angle(b) = VERTEX_ANGLE(d.at(e), d.at(f), d.at(d.next(b)));
    d.use_angle(f) -= d.use_angle(b);
    return a;
}

// Resolves the reflex vertex-use v by one or two diagonals.
void resolve(int32_t v, double angle_spacing, double angle_tolerance, Decomposition& d, IntWork iw, RealWork rw)
{
    const SeparatorEnds ends = RESOLVE_REFLEX(v, angle_spacing, angle_tolerance, d, iw, rw);
    ADD_DIAGONAL(v, ends.first, d);
    if (ends.second > 0)
        ADD_DIAGONAL(v, ends.second, d);
}

// The vertex-use at a separator end: the point of a vertex-use, or a new
// point inside the edge of one.
int32_t end_use(const VisibleList& list, int32_t position, Decomposition& d)
{
    if (position < 0)
        return 0;
    const int32_t code = list.code(position);
    if (code >= 0)
        return code;
    return SPLIT_EDGE(Point{list.x(position), list.y(position)}, -code, d);
}

}  // namespace

VisibleList visible_points(int32_t v, double angle_spacing, const Decomposition& d, IntWork iw, RealWork rw)
{
    VisibleList list;
    list.eye = d.at(v);
    list.loop_size = d.loop_size(v) - 1;
    const double theta = d.use_angle(v);
    // The angle steps of the interior angle, kept within 32 bits for any
    // spacing (the work checks below refuse what does not fit).
    const double quotient = theta / angle_spacing;
    const auto steps = static_cast<int32_t>(std::min(quotient, 1.0e8));
    const std::int64_t nv = list.loop_size;
    const std::int64_t room = nv + steps;
    check_work(nv + room, iw.capacity(), "integer", d, v);
    check_work(2 * room, rw.capacity(), "real", d, v);
    const auto k = static_cast<int32_t>(room);
    list.room = k;

    list.x = rw.from(1, 0);
    list.y = rw.from(k + 1, 0);
    list.code = iw.from(1, 0);
    const auto loop_use = [&](int32_t j) -> int32_t& { return iw(k + 1 + j); };
    int32_t u = d.next(v);
    for (int32_t j = 0; j < list.loop_size; ++j, u = d.next(u)) {
        loop_use(j) = u;
        list.x(j) = d.at(u).x;
        list.y(j) = d.at(u).y;
    }

    const int32_t nvis = VISIBILITY_POLYGON(list.eye, list.loop_size - 1, list.x, list.y, list.code);
    const int32_t maxn = steps + nvis;
    list.max_entries = maxn;
    check_work(static_cast<std::int64_t>(k) + 2 * (static_cast<std::int64_t>(maxn) + 1), rw.capacity(), "real", d, v);
    list.phi = rw.from(k + 2 + maxn, 0);
    list.nv = VISIBLE_VERTICES(angle_spacing, list.eye, nvis, list.x, list.y, list.code, maxn, list.phi);
    list.phi(list.nv) = theta;
    for (int32_t i = 0; i <= list.nv; ++i) {
        const int32_t c = list.code(i);
        list.code(i) = c >= 0 ? loop_use(c) : -loop_use(-c - 1);
    }
    return list;
}

SeparatorEnds RESOLVE_REFLEX(int32_t v, double angle_spacing, double angle_tolerance, Decomposition& d,
                             IntWork iw, RealWork rw)
{
    const VisibleList list = visible_points(v, angle_spacing, d, iw, rw);
    const int32_t nv = list.nv;
    check_work(2 * static_cast<std::int64_t>(nv) + 2, iw.capacity(), "integer", d, v);
    const std::int64_t a = static_cast<std::int64_t>(list.room) + 2 + list.max_entries + nv + 1;
    check_work(a + 2 * static_cast<std::int64_t>(nv) + 1, rw.capacity(), "real", d, v);
    const auto scratch = static_cast<int32_t>(a);

    Span<int32_t> candidates = iw.from(nv + 2, 0);
    int32_t ns = DELAUNAY_CANDIDATES(list.eye, nv, list.x, list.y, candidates, rw.from(scratch, 0),
                                     rw.from(scratch + nv + 1, 0));
    // The two neighbours of v are never separator ends.
    if (ns >= 0 && candidates(ns) == nv)
        --ns;
    Span<int32_t> trimmed = candidates;
    if (ns >= 0 && candidates(0) == 0) {
        trimmed = candidates.from(1, 0);
        --ns;
    }
    SeparatorChoice choice = CHOOSE_SEPARATOR(2.0 * angle_tolerance, list, ns, trimmed, d, rw.from(scratch, 0));
    if (choice.angle < angle_tolerance) {
        // Every inner entry of the visible list.
        for (int32_t p = 0; p <= nv - 2; ++p)
            candidates(p) = p + 1;
        choice = CHOOSE_SEPARATOR(2.0 * angle_tolerance, list, nv - 2, candidates, d, rw.from(scratch, 0));
    }
    if (choice.i1 < 0)
        stop("no separator resolves the reflex " + use_text(d, v));
    SeparatorEnds ends;
    ends.second = end_use(list, choice.i2, d);
    ends.first = end_use(list, choice.i1, d);
    return ends;
}

double MIN_SEPARATOR_ANGLE(const Point& eye, const Point& end, int32_t code, double phi, double theta,
                           const Decomposition& d)
{
    double sigma;
    int32_t following;
    if (code >= 1) {
        sigma = d.use_angle(code);
        following = d.next(code);
    } else {
        sigma = pi();
        following = d.next(-code);
    }
    const double beta = VERTEX_ANGLE(eye, end, d.at(following));
    return std::min({sigma - beta, beta, theta - phi, phi});
}

SeparatorChoice CHOOSE_SEPARATOR(double accept, const VisibleList& list, int32_t m,
                                 Span<const int32_t> candidates, const Decomposition& d, RealWork scratch)
{
    const double theta = list.phi(list.nv);
    const double tol = tolerance();
    const auto phi_at = [&](int32_t p) { return list.phi(candidates(p)); };
    const auto angle_at = [&](int32_t p) {
        const int32_t h = candidates(p);
        return MIN_SEPARATOR_ANGLE(list.eye, Point{list.x(h), list.y(h)}, list.code(h), list.phi(h), theta, d);
    };

    // A single separator to a candidate between lo and hi leaves both parts
    // of the eye's angle at most pi - tolerance.
    int32_t lo = 0;
    while (lo <= m && phi_at(lo) < theta - pi() + tol)
        ++lo;
    int32_t hi = m;
    while (hi >= 0 && phi_at(hi) > pi() - tol)
        --hi;

    SeparatorChoice single;
    for (int32_t p = lo; p <= hi; ++p) {
        const double a = angle_at(p);
        if (a > single.angle) {
            single.angle = a;
            single.i1 = candidates(p);
        }
    }
    if (single.angle >= accept)
        return single;

    // A pair: one end before lo, too near the successor to stand alone, and
    // one after hi.
    const double alpha = single.angle;
    const auto w = [&](int32_t p) -> double& { return scratch(p); };
    // The angle of each candidate from..to whose polar angle is `within`
    // reach of a partner and that beats the single separator; 0 for the
    // others.  Returns how many there are.
    const auto weigh = [&](int32_t from, int32_t to, auto within) {
        int32_t count = 0;
        for (int32_t p = from; p <= to; ++p) {
            w(p) = 0.0;
            if (within(phi_at(p))) {
                const double a = angle_at(p);
                if (a > alpha) {
                    w(p) = a;
                    ++count;
                }
            }
        }
        return count;
    };
    if (weigh(0, lo - 1, [&](double phi) { return phi > alpha; }) == 0 ||
        weigh(hi + 1, m, [&](double phi) { return phi < theta - alpha; }) == 0)
        return single;

    SeparatorChoice pair;
    pair.angle = alpha;
    int32_t k = m;
    for (int32_t p = lo - 1; p >= 0; --p) {
        if (k <= hi || w(p) <= pair.angle)
            continue;
        const double psi = phi_at(p);
        while (k > hi && (w(k) <= pair.angle || phi_at(k) - psi > pi() - tol))
            --k;
        for (int32_t q = hi + 1; q <= k; ++q) {
            if (w(q) <= pair.angle)
                continue;
            const double value = std::min({w(p), w(q), phi_at(q) - psi});
            if (value > pair.angle) {
                pair.angle = value;
                pair.i1 = candidates(p);
                pair.i2 = candidates(q);
            }
        }
    }
    return pair.angle > alpha ? pair : single;
}

void ADD_DIAGONAL(int32_t e, int32_t f, Decomposition& d)
{
    if (d.poly_count >= d.polygon_capacity)
        stop("the polygon table is full (" + std::to_string(d.polygon_capacity) + " polygons)");
    const int32_t polygon = d.use(e).polygon;
    const int32_t a = splice(e, f, polygon, d);
    const int32_t p = ++d.poly_count;
    d.for_each_in_loop(a, [&](int32_t u) { d.use(u).polygon = p; });
    d.poly_head(polygon) = e;
    d.poly_head(p) = a;
    d.poly_region(p) = d.poly_region(polygon);
}

int32_t SPLIT_EDGE(const Point& p, int32_t e, Decomposition& d)
{
    if (d.point_count >= d.point_capacity)
        stop("the point table is full (" + std::to_string(d.point_capacity) + " points)");
    if (d.use_count + 2 > d.use_capacity)
        stop("the vertex-use table is full (" + std::to_string(d.use_capacity) + " records)");
    const int32_t point = ++d.point_count;
    d.xy(point) = p;
    const int32_t n = ++d.use_count;
    d.use(n) = VertexUse{point, d.use(e).polygon, d.use(e).successor, d.use(e).twin};
    d.use(e).successor = n;
    d.use_angle(n) = pi();
    const int32_t t = d.use(e).twin;
    if (t > 0) {
        const int32_t m = ++d.use_count;
        d.use(m) = VertexUse{point, d.use(t).polygon, d.use(t).successor, e};
        d.use(t).successor = m;
        d.use_angle(m) = pi();
        d.use(e).twin = m;
        d.use(t).twin = n;
    }
    return n;
}

void BRIDGE_HOLE(int32_t h, double angle_spacing, double angle_tolerance, Decomposition& d, IntWork iw,
                 RealWork rw)
{
    if (d.point_count + 3 > d.point_capacity)
        stop("the point table is full (" + std::to_string(d.point_capacity) + " points)");
    if (d.use_count + 5 > d.use_capacity)
        stop("the vertex-use table is full (" + std::to_string(d.use_capacity) + " records)");
    const int32_t polygon = d.use(h).polygon;
    const Point top = d.at(h);

    double dmax = 0.0;
    d.for_each_in_loop(d.poly_head(polygon),
                       [&](int32_t e) { dmax = std::max(dmax, std::abs(d.at(d.next(e)).y - d.at(e).y)); });
    const double band = tolerance() * dmax;

    // The nearest ends of a horizontal cut through the top: on an edge that
    // rises through the band right of the top, and on one that falls through
    // it left of the top.  An end taken from a crossing carries the slope of
    // its edge too, so that a tie in x with an end in the band is decided by
    // the slopes whatever the order of the edges.
    int32_t right_edge = 0;
    int32_t left_edge = 0;
    Point right;
    Point left;
    double right_slope = 0.0;
    double left_slope = 0.0;
    d.for_each_in_loop(d.poly_head(polygon), [&](int32_t e) {
        const Point p = d.at(e);
        const Point n = d.at(d.next(e));
        if (p.y <= top.y + band && top.y + band < n.y) {
            const double slope = (n.x - p.x) / (n.y - p.y);
            if (p.y < top.y - band) {
                const double x = p.x + (top.y - p.y) * (n.x - p.x) / (n.y - p.y);
                if (x > top.x && (right_edge == 0 || x < right.x)) {
                    right_edge = e;
                    right = Point{x, top.y};
                    right_slope = slope;
                }
            } else if (p.x > top.x) {
                if (right_edge == 0 || p.x < right.x) {
                    right_edge = e;
                    right = p;
                    right_slope = slope;
                } else if (p.x == right.x && slope < right_slope) {
                    right_edge = e;
                    right.y = p.y;
                    right_slope = slope;
                }
            }
        } else if (p.y > top.y + band && top.y + band >= n.y) {
            const double slope = (n.x - p.x) / (n.y - p.y);
            if (n.y < top.y - band) {
                const double x = p.x + (top.y - p.y) * (n.x - p.x) / (n.y - p.y);
                if (x < top.x && (left_edge == 0 || x > left.x)) {
                    left_edge = e;
                    left = Point{x, top.y};
                    left_slope = slope;
                }
            } else if (n.x < top.x) {
                if (left_edge == 0 || n.x > left.x) {
                    left_edge = e;
                    left = n;
                    left_slope = slope;
                } else if (n.x == left.x && slope > left_slope) {
                    left_edge = e;
                    left.y = n.y;
                    left_slope = slope;
                }
            }
        }
    });
    if (right_edge == 0 || left_edge == 0)
        stop("the hole with its top " + use_text(d, h) +
             " is not enclosed by the boundary of its polygon on the horizontal line through its top");

    // A temporary cut from the left end through the top to the right end,
    // with points and records above the counts: the part of the polygon above
    // it is the loop of u4, with a straight angle at the top.
    const int32_t pc = d.point_count;
    const int32_t uc = d.use_count;
    d.xy(pc + 2) = left;
    d.xy(pc + 3) = right;
    const int32_t u3 = uc + 3;
    const int32_t u4 = uc + 4;
    const int32_t u5 = uc + 5;
    d.use_angle(u4) = VERTEX_ANGLE(left, top, right);
    if (d.use_angle(u4) < pi() - tolerance() || d.use_angle(u4) > pi() + tolerance())
        stop("the cut through the top " + use_text(d, h) + " of a hole is not straight");
    d.use(u3) = VertexUse{pc + 2, polygon, u4, 0};
    d.use(u4) = VertexUse{d.use(h).point, polygon, u5, 0};
    d.use(u5) = VertexUse{pc + 3, polygon, d.use(right_edge).successor, d.use(right_edge).twin};
    const int32_t left_successor = d.use(left_edge).successor;
    d.use(left_edge).successor = u3;
    d.use_angle(u3) = VERTEX_ANGLE(d.at(left_edge), left, top);
    d.use_angle(u5) = VERTEX_ANGLE(top, right, d.at(d.next(right_edge)));

    const int32_t o = RESOLVE_REFLEX(u4, angle_spacing, angle_tolerance, d, iw, rw).first;

    // Undo the cut, keeping a point that the resolution inserted on one of
    // the two cut edges.
    if (o == d.next(u5)) {
        d.use(left_edge).successor = left_successor;
        d.use(right_edge).successor = o;
        d.use(right_edge).twin = d.use(u5).twin;
        if (d.use(right_edge).twin > 0)
            d.use(d.use(right_edge).twin).twin = right_edge;
    } else if (o == d.next(left_edge)) {
        d.use(o).successor = left_successor;
    } else {
        d.use(left_edge).successor = left_successor;
    }

    // The bridge between the top and o, as two records; the room for them is
    // tested again, as the resolution may have taken some of the five.
    splice(h, o, polygon, d);
}

void JOIN_HOLES(double angle_spacing, double angle_tolerance, Decomposition& d, IntWork int_work, RealWork rw)
{
    const int32_t holes = d.hole_count;
    const int32_t listed = 2 * holes + d.attached_count;
    const IntWork iw = int_work.from(listed + 1, 1);
    for (int32_t i = 1; i <= holes; ++i)
        BRIDGE_HOLE(int_work(i), angle_spacing, angle_tolerance, d, iw, rw);
    for (int32_t j = holes + 1; j <= listed; ++j) {
        const int32_t v = int_work(j);
        if (reflex(d, v))
            resolve(v, angle_spacing, angle_tolerance, d, iw, rw);
    }
    if (d.attached_count == 0)
        return;

    // Polygons that still run along both sides of an edge: resolve a reflex
    // vertex-use away from such inner edges until none is left.
    const auto inner = [&](int32_t polygon, int32_t u) {
        const int32_t t = d.use(u).twin;
        return t > 0 && d.use(t).polygon == polygon;
    };
    for (int32_t i = 1; i <= d.poly_count;) {
        int32_t c = 0;
        d.for_each_in_loop(d.poly_head(i), [&](int32_t u) {
            if (c == 0 && inner(i, u))
                c = u;
        });
        if (c == 0) {
            ++i;
            continue;
        }
        bool previous_inner = true;
        int32_t found = 0;
        for (int32_t w = d.next(c); w != c && found == 0; w = d.next(w)) {
            const bool own_inner = inner(i, w);
            if (!own_inner && !previous_inner && reflex(d, w))
                found = w;
            previous_inner = own_inner;
        }
        if (found == 0)
            stop("polygon " + std::to_string(i) + " runs along both sides of the edge of " + use_text(d, c) +
                 " and has no reflex vertex away from such edges to cut it apart");
        resolve(found, angle_spacing, angle_tolerance, d, iw, rw);
    }
}

void CONVEX_SPLIT(double angle_spacing, double angle_tolerance, Decomposition& d, IntWork iw, RealWork rw)
{
    for (int32_t e = 1; e <= d.use_count; ++e)
        if (reflex(d, e))
            resolve(e, angle_spacing, angle_tolerance, d, iw, rw);
}

}  // namespace rinvol
