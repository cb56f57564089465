// Placement of a new front node: a point on the bisector of the selected
// vertex's interior angle at the local target size, checked for clearance from
// the front and for lying inside it, with two fallbacks to shorter steps.
#include "kalvix/contour/triangulator.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalvix::contour {

using platform::round32;

namespace {

constexpr double pi = std::numbers::pi;

// The front shared by the whole triangulation; the functions here only read it.
TriangulatorState& st() { return triangulator_state(); }

double distance(double ax, double ay, double bx, double by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

double pow6(double x)
{
    const double x2 = x * x;
    const double x4 = x2 * x2;
    return x2 * x4;
}

// Whether a front vertex other than the window's w2, w3, w4 lies strictly
// inside the box of Q4, X, Q2, Q3 (bounds held in single precision).
bool box_holds_front_vertex(double x, double y)
{
    const TriangulatorState& s = st();
    const double xs[] = {s.q[3].x, x, s.q[1].x, s.q[2].x};
    const double ys[] = {s.q[3].y, y, s.q[1].y, s.q[2].y};
    const double xmin = round32(*std::min_element(xs, xs + 4));
    const double xmax = round32(*std::max_element(xs, xs + 4));
    const double ymin = round32(*std::min_element(ys, ys + 4));
    const double ymax = round32(*std::max_element(ys, ys + 4));
    for (std::int32_t j = 1; j <= s.front_size; ++j) {
        if (j == s.w[1] || j == s.w[2] || j == s.w[3])
            continue;
        const Point2& p = s.front_xy(j);
        // The comparisons are strict, so a vertex on the edge of the box does not count.
        if (p.x > xmin && p.x < xmax && p.y > ymin && p.y < ymax)
            return true;
    }
    return false;
}

// Direction of the bisector of the selected vertex's interior angle and the
// density there.
void bisector(double& ux, double& uy)
{
    const TriangulatorState& s = st();
    // Turns from the direction Q3 to Q4 by half the interior angle. With Q3 at the origin, Q4 at
    // (1, 0) and an angle of 90 degrees, the direction is 45 degrees, or (0.707, 0.707).
    const double phi = std::atan2(s.q[3].y - s.q[2].y, s.q[3].x - s.q[2].x) + s.front_angle(s.selected) / 2.0;
    ux = std::cos(phi);
    uy = std::sin(phi);
}

// Returns 0 for a refused place. POINT_DENSITY only raises its starting value of 1, so an accepted
// place cannot be mistaken for a refused one.
double checked_density(const TriWork2D& work, double L, double c, double x, double y)
{
    std::int32_t ok = 0;
    POINT_CHECK(L, c, x, y, ok);
    if (ok == 0)
        return 0.0;
    double rho = 1.0;
    POINT_DENSITY(work, x, y, rho);
    return rho;
}

}  // namespace

// Takes the smaller of 0.9 times the distance to the nearer end and, if the foot of the
// perpendicular falls on the segment, the distance to that foot. For (0, 1) over the segment from
// (-1, 0) to (1, 0) the ends give 1.27 and the foot gives 1, so the result is 1.
double SEG_CLEARANCE(double px, double py, double ax, double ay, double bx, double by)
{
    double r = platform::f32(0.9) * std::min(distance(px, py, ax, ay), distance(px, py, bx, by));
    const double t = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / ((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
    if (t >= 0.0 && t <= 1.0) {
        const double fx = ax + t * (bx - ax);
        const double fy = ay + t * (by - ay);
        r = std::min(distance(px, py, fx, fy), r);
    }
    return r;
}

// Runs two tests in one pass over the closed front: a clearance of at least L c from each edge,
// and the sum of the angles under which the edges are seen from the point. The first edge that is
// too close ends the pass.
void POINT_CHECK(double L, double c, double x, double y, std::int32_t& ok)
{
    const TriangulatorState& s = st();
    ok = 1;
    double sum = 0.0;
    for (std::int32_t i = 1; i <= s.front_size; ++i) {
        const Point2& a = s.front_xy(i);
        const Point2& b = s.front_xy(i == s.front_size ? 1 : i + 1);
        if (SEG_CLEARANCE(x, y, a.x, a.y, b.x, b.y) < L * c) {
            ok = 0;
            return;
        }
        double delta = std::atan2(b.y - y, b.x - x) - std::atan2(a.y - y, a.x - x);
        // Brings the difference back to the short way round: from -3.0 to 3.0 radians the raw 6.0
        // becomes -0.28. Without it, an edge crossing the negative x direction would spoil the
        // sum.
        if (std::fabs(delta) > pi)
            delta = delta > 0.0 ? delta - 2.0 * pi : delta + 2.0 * pi;
        sum += delta;
    }
    // The sum is near 2 pi in size inside the front and near 0 outside, so the limit only has to
    // tell these two apart.
    if (std::fabs(sum) < 0.0010000000474974513)
        ok = 0;  // outside the front polygon
}

// The value passed in rho is the floor of the result, so callers set it before the call.
void POINT_DENSITY(const TriWork2D& work, double x, double y, double& rho)
{
    if (work.size_growth > 0.0) {
        // The size of point j, base / density, grown by size_growth times the
        // distance: the smallest of them over all points, as a density.
        const double g = work.size_growth / st().base_size;
        for (std::int32_t j = 1; j <= work.point_count; ++j) {
            const double d = distance(x, y, work.boundary_xy(j).x, work.boundary_xy(j).y);
            rho = std::max(rho, 1.0 / (1.0 / work.point_density(j) + g * d));
        }
        return;
    }
    const double r = 2.5 * st().base_size;
    const double r6 = pow6(r);
    double m = 0.0;
    for (std::int32_t j = 1; j <= work.point_count; ++j) {
        const double d = distance(x, y, work.boundary_xy(j).x, work.boundary_xy(j).y);
        const double e = work.point_density(j) - rho;
        // The test on r - d is needed because an even power would turn points beyond the reach
        // into large contributions. Halfway out a point passes on 1/64 of its excess, and the
        // largest single share counts, not the sum.
        if (e > 0.0 && r - d > 0.0)
            m = std::max(m, e * pow6(r - d) / r6);
    }
    rho = rho + m;
}

// A rho of 0 on return means that no point was found; x and y then hold the last place tried and
// must not be used.
void FRONT_NEW_POINT(const TriWork2D& work, double& rho, double& x, double& y)
{
    const TriangulatorState& s = st();
    const double h = s.base_size;
    const double l0 = round32(std::max(distance(s.q[2].x, s.q[2].y, s.q[1].x, s.q[1].y),
                                       distance(s.q[2].x, s.q[2].y, s.q[3].x, s.q[3].y)));
    const double rs = s.front_density(s.selected);
    // The trial step is the target size at the vertex, held to the longer of the two adjacent
    // front edges: with edges 0.8 and 1.2, h = 1 and density 2 it is min(1.2, 0.5) = 0.5.
    const double L = std::min(l0, h / rs);
    double ux = 0.0, uy = 0.0;
    bisector(ux, uy);
    const Point2 v = s.q[2];

    // First try at the full step, then a shorter one with a wider clearance.
    bool second = false;
    double c = platform::f32(0.1);
    x = v.x + L * ux;
    y = v.y + L * uy;
    rho = checked_density(work, L, c, x, y);
    if (rho == 0.0) {
        second = true;
        c = platform::f32(0.2);
        x = v.x + platform::f32(0.9) * L * ux;
        y = v.y + platform::f32(0.9) * L * uy;
        rho = checked_density(work, L, c, x, y);
        if (rho == 0.0)
            return;
    }
    // Step to the mean of the target sizes at the vertex and at the trial point.
    const double lm = h * (round32(1.0 / rho) + 1.0 / rs) / 2.0;
    const double step = second ? 0.75 * lm : lm;
    x = v.x + step * ux;
    y = v.y + step * uy;
    if (second) {
        rho = checked_density(work, L, c, x, y);
        if (rho == 0.0)
            return;
    }
    std::int32_t ok = 0;
    // The averaged step can be longer than the trial step, so the final place needs a check of its
    // own.
    POINT_CHECK(L, c, x, y, ok);
    if (ok == 0 || box_holds_front_vertex(x, y)) {
        rho = 0.0;
        return;
    }
    // The density so far may belong to the trial place; it is worked out afresh where the node
    // will stand.
    rho = 1.0;
    POINT_DENSITY(work, x, y, rho);
}

// Splits each six-node element into four straight triangles, three at the corners and one in the
// middle, and interpolates linearly in the first that holds the point. The result stays 0 if none
// does, which callers read as outside the background.
void GRID_INTERP(const TriWork2D& background, double x, double y, double& v)
{
    v = 0.0;
    const TriGrid2D& g = background.grid;
    static const int sub[4][3] = {{1, 4, 6}, {2, 5, 4}, {3, 6, 5}, {4, 5, 6}};
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        for (const auto& t : sub) {
            std::int32_t nd[3];
            for (int k = 0; k < 3; ++k)
                nd[k] = std::abs(g.connectivity(t[k], e));
            const Point2 &a = g.xy(nd[0]), &b = g.xy(nd[1]), &c = g.xy(nd[2]);
            if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) || y < std::min({a.y, b.y, c.y}) ||
                y > std::max({a.y, b.y, c.y}))
                continue;
            const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            const double lb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / det;
            const double lc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / det;
            const double la = 1.0 - lb - lc;
            auto in01 = [](double l) { return l >= 0.0 && l <= 1.0; };
            if (in01(la) && in01(lb) && in01(lc) && la + lb <= 1.0) {
                v = la * g.value(nd[0]) + lb * g.value(nd[1]) + lc * g.value(nd[2]);
                return;
            }
        }
    }
}

// Follows the steps of FRONT_NEW_POINT but takes densities from the background grid and does not
// limit the step by the adjacent edges.
void FRONT_POINT_BG(const TriWork2D& background, double& rho, double& x, double& y)
{
    const TriangulatorState& s = st();
    const double h = s.base_size;
    const double rs = s.front_density(s.selected);
    const double L = h / rs;
    double ux = 0.0, uy = 0.0;
    bisector(ux, uy);
    const Point2 v = s.q[2];

    bool second = false;
    double c = platform::f32(0.1);
    x = v.x + L * ux;
    y = v.y + L * uy;
    std::int32_t ok = 0;
    POINT_CHECK(L, c, x, y, ok);
    // Zero covers both failures, a place refused by the front check and one outside the
    // background, so either leads to the fallback.
    rho = 0.0;
    if (ok != 0)
        GRID_INTERP(background, x, y, rho);
    if (rho == 0.0) {
        second = true;
        c = platform::f32(0.2);
        x = v.x + platform::f32(0.9) * L * ux;
        y = v.y + platform::f32(0.9) * L * uy;
        GRID_INTERP(background, x, y, rho);  // only required to lie in the background
        if (rho == 0.0)
            return;
    }
    const double lm = h * round32((round32(1.0 / rho) + round32(1.0 / rs)) / 2.0);
    const double step = second ? 0.75 * lm : lm;
    x = v.x + step * ux;
    y = v.y + step * uy;
    if (second) {
        GRID_INTERP(background, x, y, rho);
        if (rho == 0.0)
            return;
    }
    // After a fallback this is the first test against the front, since the shorter trial was
    // looked up in the background only.
    POINT_CHECK(L, c, x, y, ok);
    if (ok == 0 || box_holds_front_vertex(x, y)) {
        rho = 0.0;
        return;
    }
    // Can still give 0 if the final place has left the background, which again means no point.
    GRID_INTERP(background, x, y, rho);
}

// The angle sum of POINT_CHECK without the clearance test: about 2 pi inside a counter-clockwise
// front, about -2 pi inside a clockwise one and about 0 outside.
double FRONT_WINDING(double x, double y)
{
    const TriangulatorState& s = st();
    double sum = 0.0;
    for (std::int32_t i = 1; i <= s.front_size; ++i) {
        const Point2& a = s.front_xy(i);
        const Point2& b = s.front_xy(i == s.front_size ? 1 : i + 1);
        double delta = std::atan2(b.y - y, b.x - x) - std::atan2(a.y - y, a.x - x);
        if (std::fabs(delta) > pi)
            delta = delta > 0.0 ? delta - 2.0 * pi : delta + 2.0 * pi;
        sum += delta;
    }
    return sum;
}

}  // namespace kalvix::contour
