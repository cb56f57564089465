/*
 * Evaluates one quadratic segment from its three points: position, tangent, length, line crossings
 * and curvature. The shape functions give positions and their derivatives give the tangent; length
 * and curvature sample that tangent at the five Gauss points. A line crossing is found by
 * rewriting the segment as a polynomial in xi and solving it, and the box variant turns distant
 * points away before doing so. Nothing is remembered between calls, and SEG_BOX_CROSS alone
 * depends on an outside value, the geometric tolerance.
 */
#include "kalvix/contour/segment_geometry.hpp"

#include "kalvix/contour/geom_tol.hpp"
#include "platform/f32.hpp"

#include <cmath>

namespace kalvix::contour {

using platform::f32;

double SHAPE_L3(std::int32_t k, double xi)
{
    switch (k) {
    case 1: return xi * (xi - 1.0) / 2.0;
    case 2: return (1.0 - xi) * (1.0 + xi);
    case 3: return xi * (xi + 1.0) / 2.0;
    default: return 0.0;
    }
}

// The three derivatives sum to 0, so moving the whole segment leaves its tangent unchanged. At xi
// = 0 they are -0.5, 0 and 0.5, which is half the chord from the first to the last point.
double DSHAPE_L3(std::int32_t k, double xi)
{
    switch (k) {
    case 1: return xi - 0.5;
    case 2: return -2.0 * xi;
    case 3: return xi + 0.5;
    default: return 0.0;
    }
}

void GAUSS_LEG(std::int32_t k, std::int32_t n, double& xi, double& w)
{
    // Points ascending in k; the stored values are single precision.
    static const double p2[] = {f32(-0.5773502), f32(0.5773502)};
    static const double w2[] = {1.0, 1.0};
    static const double p3[] = {f32(-0.774597), 0.0, f32(0.774597)};
    static const double w3[] = {f32(0.555556), f32(0.888889), f32(0.555556)};
    static const double p4[] = {f32(-0.861136), f32(-0.339981), f32(0.339981), f32(0.861136)};
    static const double w4[] = {f32(0.347855), f32(0.652145), f32(0.652145), f32(0.347855)};
    static const double p5[] = {f32(-0.90618), f32(-0.538469), 0.0, f32(0.538469), f32(0.90618)};
    static const double w5[] = {f32(0.236927), f32(0.478629), f32(0.568889), f32(0.478629),
                                f32(0.236927)};
    // Indexed directly by n. The null entries for 0 and 1 are not reached, because n = 1 is
    // answered separately and smaller n is turned away.
    static const double* const points[] = {nullptr, nullptr, p2, p3, p4, p5};
    static const double* const weights[] = {nullptr, nullptr, w2, w3, w4, w5};
    if (n == 1) {
        xi = 0.0;
        w = 2.0;
        return;
    }
    if (n < 2 || n > 5 || k < 1 || k > n)
        return;
    xi = points[n][k - 1];
    w = weights[n][k - 1];
}

void SEG_POINT_2D(double xi, const Segment& seg, Point2& p)
{
    p = Point2{};
    for (int k = 1; k <= 3; ++k) {
        const double n = SHAPE_L3(k, xi);
        p.x += n * seg[k - 1].x;
        p.y += n * seg[k - 1].y;
    }
}

void SEG_POINT_3D(double xi, const ValuedSegment& seg, ValuedPoint& p)
{
    p = ValuedPoint{};
    for (int k = 1; k <= 3; ++k) {
        const double n = SHAPE_L3(k, xi);
        p.v += n * seg[k - 1].v;
        p.x += n * seg[k - 1].x;
        p.y += n * seg[k - 1].y;
    }
}

void SEG_VALUE(double xi, const std::array<double, 3>& v, double& out)
{
    out = 0.0;
    for (int k = 1; k <= 3; ++k)
        out += SHAPE_L3(k, xi) * v[k - 1];
}

void SEG_POINT_DIST(double xi, const Segment& seg, const Point2& q, Point2& p, double& d)
{
    SEG_POINT_2D(xi, seg, p);
    d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}

void SEG_POINT_DIST_3D(double xi, const ValuedSegment& seg, const ValuedPoint& q, ValuedPoint& p,
                       double& d)
{
    SEG_POINT_3D(xi, seg, p);
    d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}

// A tangent along +x gives the normal (0, 1). The tangent must not vanish at xi, since both
// components are divided by its length.
void SEG_NORMAL(double xi, const Segment& seg, Point2& n, double& len)
{
    Point2 t;
    for (int k = 1; k <= 3; ++k) {
        const double dn = DSHAPE_L3(k, xi);
        t.x += dn * seg[k - 1].x;
        t.y += dn * seg[k - 1].y;
    }
    len = std::sqrt(t.x * t.x + t.y * t.y);
    n.x = -t.y / len;
    n.y = t.x / len;
}

// Sums weight times tangent length. A straight segment of length 4 with its middle point centred
// has tangent length 2 everywhere; the weights add up to 2, which gives 4.
double SEG_LENGTH(const Segment& seg)
{
    double length = 0.0;
    for (int k = 1; k <= 5; ++k) {
        double xi = 0.0, w = 0.0, len = 0.0;
        Point2 n;
        GAUSS_LEG(k, 5, xi, w);
        SEG_NORMAL(xi, seg, n, len);
        length += w * len;
    }
    return length;
}

// (0, 1) against (0.6, 0.8) gives 0.2. Since signs are dropped, (0.6, 0.8) and its mirror image
// (-0.6, 0.8) also give 0.
double NORMAL_DIFF(const Point2& a, const Point2& b)
{
    if (std::fabs(a.y) >= std::fabs(a.x))
        return std::fabs(std::fabs(a.y) - std::fabs(b.y));
    return std::fabs(std::fabs(a.x) - std::fabs(b.x));
}

double SEG_LINE_CROSS(const Segment& seg, const Point2& dir, const Point2& q)
{
    if (dir.x == 0.0 && dir.y == 0.0)
        return no_crossing;
    // The segment as a xi^2 + b xi + c.
    const Point2 a{(seg[0].x - 2.0 * seg[1].x + seg[2].x) / 2.0,
                   (seg[0].y - 2.0 * seg[1].y + seg[2].y) / 2.0};
    // The points (-1, 0), (0, 1), (1, 0) give a = (0, -1), b = (1, 0), c = (0, 1), that is x = xi
    // and y = 1 - xi squared.
    const Point2 b{-(seg[0].x - seg[2].x) / 2.0, -(seg[0].y - seg[2].y) / 2.0};
    const Point2 c = seg[1];
    double qa = 0.0, qb = 0.0, qc = 0.0;
    // Subtracting r times one coordinate equation from the other removes the position along the
    // line and leaves one equation in xi. Dividing by the larger component keeps r within -1..1
    // and never divides by zero.
    if (std::fabs(dir.y) >= std::fabs(dir.x)) {
        const double r = dir.x / dir.y;
        qa = a.x - r * a.y;
        qb = b.x - r * b.y;
        qc = c.x - r * c.y + r * q.y - q.x;
    } else {
        const double r = dir.y / dir.x;
        qa = a.y - r * a.x;
        qb = b.y - r * b.x;
        qc = c.y - r * c.x + r * q.x - q.y;
    }
    // With almost no quadratic term the division by qa would be unstable, so the equation is
    // solved as a linear one below.
    if (std::fabs(qa) > f32(1e-9)) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc <= 0.0)
            return no_crossing;  // a line that only touches the curve misses it
        const double s = std::sqrt(disc);
        const double xi1 = (s - qb) / qa / 2.0;
        // When both roots lie on the segment this one wins. The arc y = 1 - xi squared cut by y =
        // 0.75 along +x gives -0.5, not 0.5. The other root is returned without a range test.
        if (xi1 >= -1.0 && xi1 <= 1.0)
            return xi1;
        return (-s - qb) / qa / 2.0;
    }
    // The line runs parallel to a straight segment; even one lying on top of it counts as no
    // crossing.
    if (qb == 0.0)
        return no_crossing;
    return -qc / qb;
}

namespace {

// Range of the segment in one coordinate, widened by the margin m (five times
// wider when the segment is flat in that coordinate).
void segment_range(double p1, double p2, double p3, double m, double& lo, double& hi)
{
    // A curved segment can bulge beyond its three points, so the turning value is included. Values
    // 0, 3, 2 turn at xi = 0.25 with 3.125. Without a turning point the -10 fails the range test
    // and v stays p3.
    const double den = p1 - 2.0 * p2 + p3;
    const double xi_v = den != 0.0 ? ((p1 - p3) / 2.0) / den : no_crossing;
    double v = p3;
    if (xi_v >= -1.0 && xi_v <= 1.0)
        v = SHAPE_L3(1, xi_v) * p1 + SHAPE_L3(2, xi_v) * p2 + SHAPE_L3(3, xi_v) * p3;
    lo = std::min({v, p3, p2, p1});
    hi = std::max({v, p3, p2, p1});
    if (hi - lo < m)
        m = 5.0 * m;
    lo -= m;
    hi += m;
}

}  // namespace

double SEG_BOX_CROSS(const Segment& seg, const Point2& dir, const Point2& q)
{
    const double tol = geom_tol();
    double lo = 0.0, hi = 0.0;
    segment_range(seg[0].x, seg[1].x, seg[2].x, 10.0 * tol, lo, hi);
    if (q.x < lo || q.x > hi)
        return no_crossing;
    segment_range(seg[0].y, seg[1].y, seg[2].y, 10.0 * tol, lo, hi);
    if (q.y < lo || q.y > hi)
        return no_crossing;
    // A point on the segment's start is answered before the equation is solved, whatever the
    // direction.
    if (std::fabs(seg[0].x - q.x) < tol && std::fabs(seg[0].y - q.y) < tol)
        return -1.0;
    double xi = SEG_LINE_CROSS(seg, dir, q);
    // Crossings within 1e-6 of an end become exactly 1 or -1: 0.9999995 is returned as 1.
    if (std::fabs(1.0 - xi) < f32(1e-6))
        xi = 1.0;
    if (std::fabs(-1.0 - xi) < f32(1e-6))
        xi = -1.0;
    return xi;
}

void SEG_CURV_SIZE(const Segment& seg, double& kappa, std::int32_t& sign)
{
    // The second derivative is constant along the segment.
    const Point2 d{seg[0].x - 2.0 * seg[1].x + seg[2].x, seg[0].y - 2.0 * seg[1].y + seg[2].y};
    double sum = 0.0;
    for (int k = 1; k <= 5; ++k) {
        double xi = 0.0, w = 0.0;
        GAUSS_LEG(k, 5, xi, w);
        Point2 t;
        for (int j = 1; j <= 3; ++j) {
            t.x += DSHAPE_L3(j, xi) * seg[j - 1].x;
            t.y += DSHAPE_L3(j, xi) * seg[j - 1].y;
        }
        // Cross product of tangent and second derivative over the cubed tangent length. Along xi
        // the tangent changes only by multiples of d, so the product keeps one sign and the five
        // terms cannot cancel.
        sum += (d.y * t.x - d.x * t.y) / std::pow(t.x * t.x + t.y * t.y, 1.5);
    }
    sign = sum < 0.0 ? -1 : 1;
    // A plain mean; the Gauss weights are not used. A sum of -2.5 gives 0.5 with sign -1, while
    // -0.5 gives 0.1, which becomes 0 with sign +1.
    kappa = std::fabs(sum) / 5.0;
    if (kappa < f32(0.2))
        kappa = 0.0;  // flatter than a circle of radius 5 counts as straight
    if (kappa == 0.0)
        sign = 1;
}

}  // namespace kalvix::contour
