/*
 * Stateless plane geometry for the mesher: angles, areas, side tests and intersections. Tests for
 * parallel, touching or tied cases scale the common tolerance by the largest coordinate difference
 * involved, or by the offset distance if that is larger. Signed areas are positive for
 * counterclockwise order, and a positive offset moves a line to the left of its direction, so the
 * side test and the line intersection agree on where a moved edge lies.
 */
#include "rinvol/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rinvol {

// The angle at p0 swept counterclockwise from p2 to p1, from 0 up to 2 pi. That is the interior
// angle when p1 precedes and p2 follows p0 on a counterclockwise polygon: p1 = (0, 1), p0 = (0,
// 0), p2 = (1, 0) gives pi / 2. Coincident points also give pi / 2.
double VERTEX_ANGLE(const Point& p1, const Point& p0, const Point& p2)
{
    const double ax = p1.x - p0.x;
    const double ay = p1.y - p0.y;
    const double bx = p2.x - p0.x;
    const double by = p2.y - p0.y;
    double s = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
    if (s == 0.0)
        s = 1.0;
    double c = (ax * bx + ay * by) / s;
    // Snapping keeps rounding from pushing acos out of its domain and makes nearly straight angles
    // exactly straight.
    if (std::abs(c) > 1.0 - tolerance())
        c = c >= 0.0 ? 1.0 : -1.0;
    const double a = std::acos(c);
    return ay * bx - ax * by < 0.0 ? 2.0 * pi() - a : a;
}

// Twice the signed area; the neighbours wrap round, so the first vertex need not be repeated. The
// unit square gives 2.
double POLYGON_AREA2(int32_t n, Span<const double> a, Span<const double> b)
{
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double next = b(i == n ? 1 : i + 1);
        const double previous = b(i == 1 ? n : i - 1);
        sum += a(i) * (next - previous);
    }
    return sum;
}

double TRIANGLE_AREA2(const Point& p1, const Point& p2, const Point& p3)
{
    return (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
}

// Compares the sum of the angles at p1 and p3 with a straight angle, the empty circle criterion
// for the diagonal p2-p4: -1 when the sum is smaller, 1 when it is larger, 0 for a tie such as a
// rectangle.
int SWAP_TEST(const Point& p1, const Point& p2, const Point& p3, const Point& p4)
{
    const double tol = tolerance();
    const double c1 = (p2.x - p1.x) * (p4.x - p1.x) + (p2.y - p1.y) * (p4.y - p1.y);
    const double t1 = tol * std::max({std::abs(p2.x - p1.x), std::abs(p2.y - p1.y), std::abs(p4.x - p1.x),
                                      std::abs(p4.y - p1.y)});
    const double c3 = (p2.x - p3.x) * (p4.x - p3.x) + (p2.y - p3.y) * (p4.y - p3.y);
    const double t3 = tol * std::max({std::abs(p2.x - p3.x), std::abs(p2.y - p3.y), std::abs(p4.x - p3.x),
                                      std::abs(p4.y - p3.y)});
    if (c1 > t1 && c3 > t3)
        return -1;
    if (c1 < -t1 && c3 < -t3)
        return 1;
    // With one angle on each side of a right angle, the sign of the sine of their sum decides,
    // expanded as sin a cos b + sin b cos a.
    const double s1 = (p2.x - p1.x) * (p4.y - p1.y) - (p2.y - p1.y) * (p4.x - p1.x);
    const double s3 = (p4.x - p3.x) * (p2.y - p3.y) - (p4.y - p3.y) * (p2.x - p3.x);
    const double s = s1 * c3 + s3 * c1;
    const double t = std::max(t1, t3);
    if (s > t)
        return -1;
    if (s < -t)
        return 1;
    return 0;
}

int POINT_LINE_SIDE(const Point& u, const Point& p1, const Point& p2, double d)
{
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double du = u.x - p1.x;
    const double dv = u.y - p1.y;
    // Positive to the right of the line. For the line from (0, 0) to (4, 0) and u = (1, 0.5), t is
    // -2; d = 1 adds 4, and u is then right of the moved line.
    double t = du * dy - dv * dx;
    if (d != 0.0)
        t = t + d * std::sqrt(dx * dx + dy * dy);
    const double m = tolerance() * std::max({std::abs(d), std::abs(dv), std::abs(du), std::abs(dy), std::abs(dx)});
    if (std::abs(t) <= m)
        return 0;
    return t > 0.0 ? 1 : -1;
}

bool SEGMENT_INTERSECT(bool ray, const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& x)
{
    const double tol = tolerance();
    const double dx1 = p2.x - p1.x;
    const double dy1 = p2.y - p1.y;
    const double dx2 = p4.x - p3.x;
    const double dy2 = p4.y - p3.y;
    const double m = tol * std::max({std::abs(dx1), std::abs(dy1), std::abs(dx2), std::abs(dy2)});
    const double det = dx2 * dy1 - dy2 * dx1;
    if (std::abs(det) <= m)
        return false;
    const double t = ((p1.x - p3.x) * dy1 - (p1.y - p3.y) * dx1) / det;
    if (t < -tol || t > 1.0 + tol)
        return false;
    x.x = p3.x + t * dx2;
    x.y = p3.y + t * dy2;
    // Dividing by the larger extent avoids a zero divisor on level or upright lines.
    const double s = std::abs(dy1) > std::abs(dx1) ? (x.y - p1.y) / dy1 : (x.x - p1.x) / dx1;
    if (ray)
        return s >= -tol;
    return s >= -tol && s <= 1.0 + tol;
}

int LINE_INTERSECT(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double d1, double d2,
                   Point& x)
{
    const double a1 = p2.y - p1.y;
    const double b1 = p1.x - p2.x;
    const double a2 = p4.y - p3.y;
    const double b2 = p3.x - p4.x;
    const double m = tolerance() * std::max({std::abs(a1), std::abs(b1), std::abs(a2), std::abs(b2)});
    const double det = a1 * b2 - a2 * b1;
    if (std::abs(det) <= m)
        return -1;
    // Each line is a x + b y = c, and lowering c by d times the length of (a, b) moves it left by
    // d. Parallel lines have already returned, leaving x untouched.
    double c1 = a1 * p1.x + b1 * p1.y;
    if (d1 != 0.0)
        c1 = c1 - d1 * std::sqrt(a1 * a1 + b1 * b1);
    double c2 = a2 * p3.x + b2 * p3.y;
    if (d2 != 0.0)
        c2 = c2 - d2 * std::sqrt(a2 * a2 + b2 * b2);
    x.x = (b2 * c1 - b1 * c2) / det;
    x.y = (a1 * c2 - a2 * c1) / det;
    return 0;
}

std::string point_text(const Point& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.10g, %.10g)", p.x, p.y);
    return text;
}

}  // namespace rinvol
