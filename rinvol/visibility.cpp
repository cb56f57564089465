#include "rinvol/visibility.hpp"

#include "rinvol/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace rinvol {

namespace {

bool same(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

int side(const Point& p, const Point& a, const Point& b)
{
    return POINT_LINE_SIDE(p, a, b, 0.0);
}

// The state of one visibility pass and its stack, kept in the input lists.
struct VisibilityPass {
    Span<double> x;
    Span<double> y;
    Span<int32_t> code;
    Point eye;
    int32_t n = 0;     // last input index in use
    int32_t next = 0;  // the operation to run next, 7 when done
    int32_t c = 0;     // current input index
    int32_t t = 0;     // stack top
    Point w;           // a saved point: a crossing or a vertex
    bool boundary_eye = true;

    [[noreturn]] void fail(const char* what) const
    {
        stop("the visibility from the point " + point_text(eye) + " cannot be followed: " + what);
    }
    // Input vertex k, readable while the stack has not reached it.
    Point V(int32_t k) const
    {
        if (k < 0 || k > n)
            fail("the boundary runs past its last vertex");
        return {x(k), y(k)};
    }
    Point S(int32_t j) const
    {
        if (j < 0)
            fail("the stack runs below its bottom");
        return {x(j), y(j)};
    }
    void set(int32_t j, const Point& p, int32_t value)
    {
        x(j) = p.x;
        y(j) = p.y;
        code(j) = value;
    }
    // Moves m on past the vertices that lie on the line through the eye and
    // `through`; returns the side of the first one that does not.  Callers
    // take the side into a variable of its own before they read m: as two
    // arguments of one call, the order would be the compiler's choice.
    int past_line(int32_t& m, const Point& through) const
    {
        int s;
        do {
            ++m;
            s = side(V(m), eye, through);
        } while (s == 0);
        return s;
    }
    // Whether p lies on the ray from the eye through `through`, within the
    // tolerance of the side test.
    bool on_ray(const Point& p, const Point& through) const
    {
        return side(p, eye, through) == 0 &&
               (p.x - eye.x) * (through.x - eye.x) + (p.y - eye.y) * (through.y - eye.y) > 0.0;
    }
    // A window: S(t+1) = V(m-1) marked as a window end, then S(t+2) = V(m).
    void push2(int32_t m)
    {
        const Point end = V(m - 1);
        const Point vertex = V(m);
        set(t + 1, end, n + m - 1);
        t += 2;
        set(t, vertex, m);
        c = m;
        next = 1;
    }
    // Goes on at vertex m, where the boundary turns right about the eye (s =
    // +1: back over the stack, which is retreated from) or left (a window
    // ending at V(m), and pushing again).
    void go_on_at(int32_t m, int s)
    {
        if (s == 1) {
            next = 2;
            c = m;
        } else {
            push2(m);
        }
    }
    // Resumes pushing at vertex k+1 after the boundary came back into view
    // across the ray through the stack top at `crossing`.
    void resume(int32_t k, const Point& crossing)
    {
        next = 1;
        c = k + 1;
        const Point vk = V(k);
        const Point vc = V(c);
        if (side(vk, eye, S(t)) == 0)
            set(t + 1, vk, n + k);
        else
            set(t + 1, crossing, -(n + k + 1));
        t += 2;
        set(t, vc, c);
    }
    void step_on(int32_t& k) const
    {
        ++k;
        if (k >= n)
            fail("the scan reaches the last vertex");
    }
};

void VIS_ADVANCE(VisibilityPass& v)
{
    for (;;) {
        if (v.c == v.n) {
            v.next = 7;
            return;
        }
        if (v.boundary_eye || v.t > 2) {
            Point crossing;
            if (SEGMENT_INTERSECT(true, v.eye, v.V(v.n), v.S(v.t - 1), v.S(v.t), crossing)) {
                v.next = 4;
                v.w = v.V(v.c);
                if (side(v.S(v.t), v.eye, v.V(v.n)) == -1)
                    v.set(v.t, crossing, -v.c);
                return;
            }
        }
        const int s1 = side(v.V(v.c + 1), v.eye, v.V(v.c));
        if (s1 == -1) {
            ++v.c;
            ++v.t;
            v.set(v.t, v.V(v.c), v.c);
            continue;
        }
        int32_t m = v.c + 1;
        if (side(v.V(m), v.S(v.t - 1), v.V(v.c)) == 1) {
            v.next = 3;
            v.c = m;
            return;
        }
        const int s = s1 == 0 ? v.past_line(m, v.V(v.c)) : 1;
        v.go_on_at(m, s);
        if (v.next != 1)
            return;
    }
}

void VIS_RETREAT(VisibilityPass& v)
{
    for (;;) {
        const int32_t n = v.n;
        const Point vc = v.V(v.c);
        int32_t j = v.t;
        int mark = 0;
        for (;;) {
            if (std::abs(v.code(j)) > n) {
                if (mark == -1) {
                    if (distance2(v.S(j - 1), v.eye) < distance2(vc, v.eye)) {
                        mark = 3;
                        v.w = vc;
                    } else {
                        mark = 2;
                        j = j - 1;
                    }
                } else {
                    Point crossing;
                    if (SEGMENT_INTERSECT(false, v.V(v.c - 1), vc, v.S(j - 1), v.S(j), crossing)) {
                        mark = 3;
                        v.w = crossing;
                    }
                }
            } else {
                const int s = side(vc, v.eye, v.S(j - 1));
                if (s == -1) {
                    mark = 1;
                } else if (s == 0) {
                    if (std::abs(v.code(j - 1)) > n) {
                        if (distance2(v.S(j - 2), v.eye) < distance2(v.S(j - 1), v.eye)) {
                            mark = -1;
                        } else {
                            mark = 2;
                            j = j - 2;
                        }
                    } else {
                        mark = 2;
                        j = j - 1;
                    }
                }
            }
            if (mark > 0)
                break;
            if (--j < 1)
                v.fail("the stack search passes its bottom");
        }
        if (mark == 3) {
            v.next = 6;
            v.t = j - 1;
            return;
        }
        v.w = v.V(v.c - 1);
        v.t = j;
        if (mark == 1) {
            // The ray through the current vertex cuts the stack top back.
            Point cut = v.S(v.t);
            SEGMENT_INTERSECT(true, v.eye, vc, v.S(v.t - 1), v.S(v.t), cut);
            v.set(v.t, cut, -std::abs(v.code(v.t)));
        }
        int s = side(v.V(v.c + 1), v.eye, vc);
        if (s == 1) {
            ++v.c;
            continue;
        }
        int32_t m = v.c + 1;
        if (side(v.V(m), v.w, vc) == -1) {
            v.next = 5;
            v.c = m;
            return;
        }
        if (s == 0)
            s = v.past_line(m, vc);
        if (s == -1) {
            v.push2(m);
            return;
        }
        v.c = m;
    }
}

void VIS_SCAN_HIDDEN(VisibilityPass& v)
{
    int32_t k = v.c;
    for (;;) {
        while (same(v.V(k + 1), v.S(v.t))) {
            k += 2;
            if (k >= v.n)
                v.fail("the scan reaches the last vertex");
        }
        const Point top = v.S(v.t);
        bool hit = SEGMENT_INTERSECT(true, v.eye, top, v.V(k), v.V(k + 1), v.w);
        if (!hit && v.on_ray(v.V(k), top)) {
            // V(k) lies on the ray within the tolerance of the side test,
            // which the parameter bounds of the crossing can miss: the edge
            // leaves the ray at V(k).
            hit = true;
            v.w = v.V(k);
        }
        char kind = 0;
        if (hit) {
            if (side(v.V(k + 1), v.eye, v.V(k)) == 1) {
                if (distance2(v.w, v.eye) > distance2(top, v.eye) && side(v.V(k), v.eye, top) == -1)
                    kind = 'B';
                else if (distance2(v.w, v.eye) <= distance2(top, v.eye) && v.t > 0)
                    kind = 'A';
            } else if (side(v.V(k + 1), v.eye, top) == -1) {
                kind = 'C';
            }
        }
        if (kind == 'C') {
            // The boundary comes back into view across the ray to the top.
            v.resume(k, v.w);
            return;
        }
        if (kind == 'B') {
            // It crosses beyond the top, turning clockwise.
            v.next = 6;
            v.c = k + 1;
            if (side(v.V(v.c), v.eye, top) == 0)
                v.w = v.V(v.c);
            return;
        }
        if (kind == 'A') {
            // It crosses in front of the top.
            v.c = k + 1;
            if (side(v.V(v.c), v.eye, top) == 1) {
                v.next = 2;
                return;
            }
            int32_t m = v.c + 1;
            const int s6 = side(v.V(m), v.eye, v.V(v.c));
            const int s7 = side(v.V(m), v.V(k), v.V(v.c));
            if (s6 <= 0 && s7 == -1) {
                v.next = 5;
                v.w = v.V(k);
                v.c = m;
            } else {
                const int s = s6 == 0 ? v.past_line(m, v.V(v.c)) : s6;
                v.go_on_at(m, s);
            }
            return;
        }
        v.step_on(k);
    }
}

void VIS_SCAN_LAST(VisibilityPass& v)
{
    const Point top = v.S(v.t);
    const Point last = v.V(v.n);
    const double d2 = distance2(last, top);
    // A crossing counts unless it lies at the stack top within the tolerance
    // of the length from the last vertex to the top.  (Compared as squares,
    // both sides carry the tolerance squared: a crossing a hundredth of that
    // length away is a real one, a boundary coming back in front of the last
    // vertex.)
    const double near2 = tolerance() * tolerance() * d2;
    int32_t k = v.c;
    if (v.n != v.c + 1 && v.code(v.t) >= 0) {
        const Point after = v.V(v.c + 1);
        if (side(after, v.eye, top) == 1 && side(after, v.S(v.t - 1), top) == -1) {
            v.next = 2;
            v.c = v.c + 1;
            return;
        }
        k = v.c + 1;
    }
    for (;;) {
        if (k + 1 == v.n) {
            ++v.t;
            v.set(v.t, last, v.n);
            v.c = v.n;
            v.next = 7;
            return;
        }
        const Point a = k == v.c ? v.w : v.V(k);
        Point crossing;
        const bool hit = SEGMENT_INTERSECT(false, last, top, a, v.V(k + 1), crossing);
        if (hit && distance2(top, crossing) > near2 && side(v.V(k + 1), v.eye, last) == 1) {
            v.next = 2;
            v.c = k + 1;
            return;
        }
        v.step_on(k);
    }
}

void VIS_SCAN_TURN(VisibilityPass& v)
{
    const Point a = v.V(v.c - 1);
    int32_t k = v.c;
    for (;;) {
        if (!same(v.V(k + 1), a)) {
            if (same(v.V(k), a)) {
                // The boundary passes the turning vertex again.
                int32_t m = k + 1;
                const int s1 = side(v.V(m), v.eye, a);
                const int s2 = side(v.V(m), v.w, a);
                if (!(s1 <= 0 && s2 == -1)) {
                    const int s = s1 == 0 ? v.past_line(m, a) : s1;
                    v.go_on_at(m, s);
                    return;
                }
            } else {
                Point crossing;
                if (SEGMENT_INTERSECT(false, a, v.S(v.t), v.V(k), v.V(k + 1), crossing) &&
                    side(v.V(k + 1), v.eye, a) == 1) {
                    v.next = 2;
                    v.c = k + 1;
                    return;
                }
            }
        }
        v.step_on(k);
    }
}

void VIS_SCAN_WINDOW(VisibilityPass& v)
{
    const Point a = v.V(v.c - 1);
    int32_t k = v.c;
    for (;;) {
        const Point top = v.S(v.t);
        Point crossing;
        const bool hit = SEGMENT_INTERSECT(false, v.w, top, v.V(k), v.V(k + 1), crossing);
        if (hit && side(v.V(k + 1), v.eye, v.V(k)) == -1 && side(v.V(k + 1), v.eye, top) == -1 &&
            (!same(v.w, v.V(k)) || side(v.V(k + 1), a, v.w) != -1)) {
            v.resume(k, crossing);
            return;
        }
        v.step_on(k);
    }
}

}  // namespace

int32_t VISIBILITY_POLYGON(const Point& eye, int32_t last, Span<double> x, Span<double> y, Span<int32_t> code)
{
    VisibilityPass v{x, y, code, eye, 0, 0, 0, 0, Point{}, true};
    v.n = last;
    v.c = 1;
    v.boundary_eye = x(0) != x(last) || y(0) != y(last);
    code(0) = 0;
    if (v.boundary_eye)
        while (v.n >= 1 && side(v.V(v.n - 1), eye, v.V(v.n)) == 0)
            --v.n;
    int s;
    while ((s = side(v.V(v.c), eye, v.V(0))) == 0)
        ++v.c;
    if (s == -1) {
        v.next = 1;
        if (v.c == 1) {
            v.t = 1;
            code(1) = 1;
        } else if (v.boundary_eye) {
            v.t = 1;
            const Point before = v.V(v.c - 1);
            const Point at = v.V(v.c);
            v.set(0, before, v.c - 1);
            v.set(1, at, v.c);
        } else {
            v.t = 2;
            const Point before = v.V(v.c - 1);
            const Point at = v.V(v.c);
            v.set(1, before, v.n + v.c - 1);
            v.set(2, at, v.c);
        }
    } else {
        v.next = 3;
        v.t = 0;
        if (v.boundary_eye && v.c > 1)
            v.set(0, v.V(v.c - 1), v.c - 1);
    }
    // Every operation moves the current index on, so the pass ends after a
    // number of operations bounded by the vertex count.
    for (int32_t operations = 0; v.next != 7; ++operations) {
        if (operations > 4 * (v.n + 2))
            v.fail("the pass does not end");
        switch (v.next) {
        case 1: VIS_ADVANCE(v); break;
        case 2: VIS_RETREAT(v); break;
        case 3: VIS_SCAN_HIDDEN(v); break;
        case 4: VIS_SCAN_LAST(v); break;
        case 5: VIS_SCAN_TURN(v); break;
        case 6: VIS_SCAN_WINDOW(v); break;
        default: v.fail("unknown operation");
        }
    }
    for (int32_t j = 1; j <= v.t; ++j) {
        if (code(j) > v.n)
            code(j) -= v.n;
        else if (code(j) < -v.n)
            code(j) += v.n;
    }
    return v.t;
}

int32_t VISIBLE_VERTICES(double spacing, const Point& eye, int32_t nvis, Span<double> x, Span<double> y,
                         Span<int32_t> code, int32_t maxn, Span<double> phi)
{
    const auto entry = [&](int32_t i) { return Point{x(i), y(i)}; };
    const auto put = [&](int32_t j, const Point& p, int32_t value) {
        x(j) = p.x;
        y(j) = p.y;
        code(j) = value;
    };
    if (nvis < 1)
        stop("no boundary is visible from the point " + point_text(eye));
    // Up to the top of the lists, leaving room for the inserted points below.
    const int32_t shift = maxn - nvis;
    for (int32_t i = nvis; i >= 0; --i)
        put(i + shift, entry(i), code(i));
    int32_t i0 = shift;
    if (side(entry(i0 + 1), eye, entry(i0)) >= 0) {
        ++i0;
        put(0, entry(i0), code(i0));
    }
    const int32_t last = side(entry(maxn - 1), eye, entry(maxn)) == 1 ? maxn : maxn - 1;

    const double phi0 = std::atan2(y(0) - eye.y, x(0) - eye.x);
    const Point first = entry(0);
    int32_t j = 0;
    phi(0) = 0.0;
    double a0 = 0.0;
    for (int32_t i = i0 + 1; i <= last; ++i) {
        const Point p = entry(i);
        const Point before = entry(i - 1);
        const int32_t value = code(i);
        const double a = VERTEX_ANGLE(p, eye, first);
        const double d = a - a0;
        if (d <= tolerance()) {
            // The two ends of a window: the nearer one stays.
            if (distance2(p, eye) < distance2(before, eye)) {
                put(j, p, value);
                phi(j) = a;
            }
        } else {
            if (d >= 2.0 * spacing) {
                const auto q = static_cast<int32_t>(d / spacing);
                const double dx = p.x - before.x;
                const double dy = p.y - before.y;
                for (int32_t r = 1; r <= q - 1; ++r) {
                    if (j + 1 > i)
                        stop("the visible list of the point " + point_text(eye) + " outgrows its room");
                    ++j;
                    phi(j) = a0 + r * d / q;
                    const double cs = std::cos(phi0 + phi(j));
                    const double sn = std::sin(phi0 + phi(j));
                    const double along = ((p.x - eye.x) * dy - (p.y - eye.y) * dx) / (cs * dy - sn * dx);
                    put(j, Point{eye.x + along * cs, eye.y + along * sn}, -std::abs(value));
                }
            }
            ++j;
            put(j, p, value);
            phi(j) = a;
        }
        a0 = a;
    }
    return j;
}

int32_t DELAUNAY_CANDIDATES(const Point& eye, int32_t nv, Span<const double> x, Span<const double> y,
                            Span<int32_t> candidates, Span<double> cx, Span<double> cy)
{
    const auto relative = [&](int32_t i) { return Point{x(i) - eye.x, y(i) - eye.y}; };
    const double tol = tolerance();
    int32_t t = 0;
    candidates(0) = 0;
    cx(0) = (eye.x + x(0)) * 0.5;
    cy(0) = (eye.y + y(0)) * 0.5;
    int32_t i = 1;
    while (i <= nv) {
        const Point p = relative(i);
        const Point q = relative(candidates(t));
        const double d = p.x * q.y - p.y * q.x;
        if (std::abs(d) <= tol * std::max({std::abs(p.x), std::abs(p.y), std::abs(q.x), std::abs(q.y)}))
            stop("the point " + point_text(eye) + " and its visible points " + std::to_string(i) + " and " +
                 std::to_string(candidates(t)) + " lie on one line");
        const double p2 = (p.x * p.x + p.y * p.y) / 2.0;
        const double q2 = (q.x * q.x + q.y * q.y) / 2.0;
        const Point centre{eye.x + (p2 * q.y - q2 * p.y) / d, eye.y + (p.x * q2 - q.x * p2) / d};
        cx(t + 1) = centre.x;
        cy(t + 1) = centre.y;
        if (side(centre, eye, Point{cx(t), cy(t)}) <= 0) {
            ++t;
            candidates(t) = i;
            ++i;
        } else if (t > 0) {
            --t;
        } else {
            const Point r = relative(0);
            const double g = -(r.x * p.x + r.y * p.y);
            if (std::abs(g) <= tol * std::max({std::abs(p.x), std::abs(p.y), std::abs(r.x), std::abs(r.y)}))
                stop("the visible point " + std::to_string(i) + " of the point " + point_text(eye) +
                     " lies at a right angle to the first one");
            const double f = p2 / (r.x * p.x + r.y * p.y);
            cx(0) = eye.x + f * r.x;
            cy(0) = eye.y + f * r.y;
            candidates(0) = i;
            ++i;
        }
    }
    while (t >= 0 && side(Point{cx(t), cy(t)}, eye, Point{x(nv), y(nv)}) < 0)
        --t;
    return t;
}

}  // namespace rinvol
