#include "rinvol/density.hpp"

#include "platform/f32.hpp"
#include "rinvol/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace rinvol {

double UNIT_SIZE(const double&, const double&)
{
    return 1.0;
}

namespace {

// One step of the calipers walk: the current edge ip -> i, the far vertex j
// and its successor jn, as they were before the step, and the edge start and
// far vertex after it.
struct CaliperStep {
    int kind = 0;  // 1: the far vertex moves on; 2: both move (parallel edges); 3: the edge moves on
    int32_t ip = 0;
    int32_t i = 0;
    int32_t j = 0;
    int32_t jn = 0;
    int32_t ip_after = 0;
    int32_t j_after = 0;
};

[[noreturn]] void not_convex(int32_t n, Span<const double> x, Span<const double> y)
{
    stop("the polygon of " + std::to_string(n) + " corners from " + point_text(Point{x(1), y(1)}) +
         " is not convex and counterclockwise");
}

// The walk of a pair of parallel supporting lines around the polygon: first the
// vertex j0 farthest from the closing edge n -> 1, then edge by edge with the
// far vertex moved on while it gains distance; edges parallel within the
// tolerance move both.  The walk ends when the edge has reached j0 and the far
// vertex the last point.  The relative tolerance of the first search and of the
// steps measure parallel edges against different heights, so a step could take
// the far vertex past the last point (edges parallel within the tolerance at
// the end of the walk); the far vertex therefore stays at n once there, and
// once the edge is at j0 only the far vertex moves.
template <class Candidate>
void calipers(int32_t n, Span<const double> x, Span<const double> y, Candidate&& candidate)
{
    if (n < 3)
        not_convex(n, x, y);
    const auto area2 = [&](int32_t a, int32_t b, int32_t c) {
        return TRIANGLE_AREA2(Point{x(a), y(a)}, Point{x(b), y(b)}, Point{x(c), y(c)});
    };
    const double lo = 1.0 - tolerance();
    const double hi = 1.0 + tolerance();

    int32_t j = 2;
    double a = area2(n, 1, 2);
    double b = area2(n, 1, 3);
    while (hi * a < b) {
        a = b;
        ++j;
        if (j + 1 > n)
            not_convex(n, x, y);
        b = area2(n, 1, j + 1);
    }
    const int32_t j0 = j;

    a = area2(n, 1, j);
    int32_t ip = n;
    int32_t i = 1;
    for (;;) {
        CaliperStep s;
        s.ip = ip;
        s.i = i;
        s.j = j;
        s.jn = j + 1 > n ? 1 : j + 1;
        b = area2(ip, i, s.jn);
        bool edge_moved = true;
        if (ip == j0 || (j < n && hi * a < b)) {
            s.kind = 1;
            a = b;
            ++j;
            edge_moved = false;
        } else if (j < n && lo * a <= b) {
            s.kind = 2;
            ip = i;
            ++i;
            ++j;
        } else {
            s.kind = 3;
            ip = i;
            ++i;
        }
        if (ip > j0 || j > n)
            not_convex(n, x, y);
        if (edge_moved)
            a = area2(ip, i, j);
        s.ip_after = ip;
        s.j_after = j;
        candidate(s);
        if (ip == j0 && j == n)
            return;
    }
}

}  // namespace

PolygonWidth POLYGON_WIDTH(int32_t n, Span<const double> x, Span<const double> y)
{
    PolygonWidth w;
    calipers(n, x, y, [&](const CaliperStep& s) {
        // Vertex v against the line through c and e.
        int32_t v;
        int32_t c;
        int32_t e;
        if (s.kind == 1) {
            v = s.ip;
            c = s.j;
            e = s.jn;
        } else {
            v = s.j;
            c = s.ip;
            e = s.i;
        }
        const double ex = x(e) - x(c);
        const double ey = y(e) - y(c);
        const double cross = ex * (y(v) - y(c)) - ey * (x(v) - x(c));
        const double measure = cross * cross / (ex * ex + ey * ey);
        if (w.width2 <= 0.0 || measure < w.width2) {
            w.vertex = v;
            w.edge_start = c;
            w.width2 = measure;
        }
    });
    return w;
}

PolygonDiameter POLYGON_DIAMETER(int32_t n, Span<const double> x, Span<const double> y)
{
    PolygonDiameter dia;
    calipers(n, x, y, [&](const CaliperStep& s) {
        const double dx = x(s.j_after) - x(s.ip_after);
        const double dy = y(s.j_after) - y(s.ip_after);
        const double measure = dx * dx + dy * dy;
        if (measure > dia.length2) {
            dia.first = s.ip_after;
            dia.second = s.j_after;
            dia.length2 = measure;
        }
    });
    return dia;
}

void PREPARE_POLYGONS(bool heuristic, const Decomposition& d, const PolygonTables& t, Span<double> poly_area,
                      RealWork scratch)
{
    const double corner_limit = pi() - tolerance();
    for (int32_t polygon = 1; polygon <= d.poly_count; ++polygon) {
        int32_t k = 0;
        d.for_each_in_loop(d.poly_head(polygon), [&](int32_t v) {
            if (d.use_angle(v) < corner_limit)
                ++k;
        });
        if (2 * static_cast<std::int64_t>(k) > scratch.capacity())
            stop("polygon " + std::to_string(polygon) + " has " + std::to_string(k) +
                 " corners, more than the real work array holds (" + std::to_string(scratch.capacity() / 2) + ")");
        if (k < 3)
            stop("polygon " + std::to_string(polygon) + " from " + point_text(d.at(d.poly_head(polygon))) +
                 " has " + std::to_string(k) + " corners; a convex polygon needs three");
        const RealWork cx = scratch;
        const RealWork cy = scratch.from(k + 1, 1);
        int32_t corner = 0;
        d.for_each_in_loop(d.poly_head(polygon), [&](int32_t v) {
            if (d.use_angle(v) < corner_limit) {
                ++corner;
                cx(corner) = d.at(v).x;
                cy(corner) = d.at(v).y;
            }
        });
        poly_area(polygon) = 0.5 * POLYGON_AREA2(k, cx, cy);
        if (heuristic)
            t.poly_width2(polygon) = POLYGON_WIDTH(k, cx, cy).width2;
    }

    int32_t m = 1;
    for (int32_t polygon = 1; polygon <= d.poly_count; ++polygon) {
        t.poly_first_position(polygon) = m;
        d.for_each_in_loop(d.poly_head(polygon), [&](int32_t e) {
            t.position_point(m) = d.use(e).point;
            if (heuristic) {
                double size2 = std::min(distance2(d.at(e), d.at(d.next(e))), t.poly_width2(polygon));
                const int32_t twin = d.use(e).twin;
                if (twin > 0)
                    size2 = std::min(size2, t.poly_width2(d.use(twin).polygon));
                t.edge_size2(m) = size2;
            }
            ++m;
        });
    }
    t.poly_first_position(d.poly_count + 1) = m;
    if (!heuristic)
        return;

    // A point takes the smallest size of all the edges that meet there, in
    // every polygon it bounds.
    for (int32_t p = 1; p <= d.point_count; ++p)
        t.node_size2(p) = 0.0;
    for (int32_t polygon = 1; polygon <= d.poly_count; ++polygon) {
        const int32_t first = t.poly_first_position(polygon);
        const int32_t last = t.poly_first_position(polygon + 1) - 1;
        for (int32_t j = first, prev = last; j <= last; prev = j, ++j) {
            const double v = std::min(t.edge_size2(j), t.edge_size2(prev));
            double& node = t.node_size2(t.position_point(j));
            node = node == 0.0 ? v : std::min(v, node);
        }
    }
}

SizeSources SIZE_SOURCES(int32_t polygon, double width2, const PolygonTables& t, Span<int32_t> list)
{
    SizeSources s;
    s.list = list;
    const int32_t first = t.poly_first_position(polygon);
    const int32_t last = t.poly_first_position(polygon + 1) - 1;
    for (int32_t j = first, prev = last; j <= last; prev = j, ++j) {
        const int32_t p = t.position_point(j);
        if (std::min(t.edge_size2(j), t.edge_size2(prev)) > t.node_size2(p))
            list(++s.count) = -p;
        if (t.edge_size2(j) < width2)
            list(++s.count) = j;
    }
    if (s.count > 0 && list(s.count) == last)
        s.wrap = first;
    return s;
}

double density_at(const DensityModel& m, const Point& q)
{
    if (!m.heuristic)
        return m.callback(q.x, q.y);
    const PolygonTables& t = *m.tables;
    double h2 = m.width2;
    for (int32_t k = 1; k <= m.sources.count; ++k) {
        const int32_t source = m.sources.list(k);
        double v;
        if (source < 0) {
            const int32_t p = -source;
            v = std::max(distance2(q, m.d->xy(p)) * 0.25, t.node_size2(p));
        } else {
            const int32_t j = source;
            const int32_t j_end = k == m.sources.count && m.sources.wrap > 0 ? m.sources.wrap : j + 1;
            const Point& a = m.d->xy(t.position_point(j));
            const Point& b = m.d->xy(t.position_point(j_end));
            const double ex = a.x - b.x;
            const double ey = a.y - b.y;
            double dist2;
            if (ex * (q.x - b.x) + ey * (q.y - b.y) <= 0.0) {
                dist2 = distance2(q, b);
            } else if (ex * (q.x - a.x) + ey * (q.y - a.y) >= 0.0) {
                dist2 = distance2(q, a);
            } else {
                const double cross = ex * (q.y - a.y) - ey * (q.x - a.x);
                dist2 = cross * cross / (ex * ex + ey * ey);
            }
            v = std::max(dist2 * 0.25, t.edge_size2(j));
        }
        h2 = std::min(h2, v);
    }
    return 1.0 / h2;
}

DensityStats DENSITY_INTEGRAL(int32_t c, Span<const double> x, Span<const double> y, const Point& centre,
                              double area, const DensityModel& model, Span<double> fan_mean)
{
    // Three points per fan triangle (point i, point i+1, centre) at the
    // barycentric coordinates (2/3, 1/6, 1/6) and its turns, weight 1/3 each,
    // in single-precision constants.
    const double weight = platform::f32(1.0 / 3.0);
    const double major = platform::f32(2.0 / 3.0);
    const double minor = platform::f32(1.0 / 6.0);
    const double bary[3][3] = {{major, minor, minor}, {minor, major, minor}, {minor, minor, major}};

    DensityStats s;
    double s2_total = 0.0;
    for (int32_t i = 1; i <= c; ++i) {
        const double a = 0.5 * (x(i) * y(i + 1) - x(i + 1) * y(i));
        double s1 = 0.0;
        double s2 = 0.0;
        for (const auto& b : bary) {
            const Point q{b[0] * x(i) + b[1] * x(i + 1) + centre.x, b[0] * y(i) + b[1] * y(i + 1) + centre.y};
            const double rho = density_at(model, q);
            s1 += weight * rho;
            s2 += weight * rho * rho;
        }
        fan_mean(i) = s1;
        s.integral += a * s1;
        s2_total += a * s2;
    }
    s.mean = s.integral / area;
    s.spread = std::sqrt(std::max(s2_total / area - s.mean * s.mean, 0.0));
    return s;
}

void HEAP_SIFT_DOWN(int32_t k, int32_t size, Span<const double> key, Span<int32_t> heap, Span<int32_t> where)
{
    const int32_t item = heap(k);
    for (int32_t child = 2 * k; child <= size; child = 2 * k) {
        if (child < size && key(heap(child)) < key(heap(child + 1)))
            ++child;
        if (!(key(item) < key(heap(child))))
            break;
        heap(k) = heap(child);
        where(heap(k)) = k;
        k = child;
    }
    heap(k) = item;
    where(item) = k;
}

void HEAP_SIFT_UP(int32_t k, Span<const double> key, Span<int32_t> heap, Span<int32_t> where)
{
    const int32_t item = heap(k);
    while (k > 1 && key(item) > key(heap(k / 2))) {
        heap(k) = heap(k / 2);
        where(heap(k)) = k;
        k /= 2;
    }
    heap(k) = item;
    where(item) = k;
}

void GRADE_SPACING(int32_t target_triangles, const Decomposition& d, Span<const double> area, Span<double> density,
                   Span<double> spacing, Span<int32_t> heap, Span<int32_t> where)
{
    const int32_t np = d.poly_count;
    for (int32_t i = 1; i <= np; ++i) {
        heap(i) = i;
        where(i) = i;
    }
    for (int32_t i = np / 2; i >= 1; --i)
        HEAP_SIFT_DOWN(i, np, density, heap, where);
    // Densest first: a popped share is at least every share left in the heap,
    // and shares only grow, so a popped polygon is never raised again.
    for (int32_t m = np; m >= 2; --m) {
        const int32_t top = heap(1);
        heap(1) = heap(m);
        where(heap(m)) = 1;
        HEAP_SIFT_DOWN(1, m - 1, density, heap, where);
        const double floor = 0.25 * density(top);
        d.for_each_in_loop(d.poly_head(top), [&](int32_t e) {
            const int32_t twin = d.use(e).twin;
            if (twin <= 0)
                return;
            const int32_t neighbour = d.use(twin).polygon;
            if (density(neighbour) < floor && where(neighbour) < m) {
                density(neighbour) = floor;
                HEAP_SIFT_UP(where(neighbour), density, heap, where);
            }
        });
    }
    double sum = 0.0;
    for (int32_t i = 1; i <= np; ++i)
        sum += density(i) * area(i);
    for (int32_t i = 1; i <= np; ++i) {
        density(i) = density(i) / sum;
        spacing(i) = std::sqrt((2.0 / target_triangles) / density(i));
    }
}

}  // namespace rinvol
