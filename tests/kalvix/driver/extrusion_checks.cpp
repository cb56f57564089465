#include "extrusion_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace driver_testing {

namespace {

using kalvix::model::Grid3D;
using kalvix::model::Mesh3D;

// A number with its derivatives by the three local coordinates.
struct Dual {
    double v = 0.0;
    std::array<double, 3> d{};
};
Dual operator+(Dual a, const Dual& b)
{
    a.v += b.v;
    for (int k = 0; k < 3; ++k)
        a.d[k] += b.d[k];
    return a;
}
Dual operator-(Dual a, const Dual& b)
{
    a.v -= b.v;
    for (int k = 0; k < 3; ++k)
        a.d[k] -= b.d[k];
    return a;
}
Dual operator*(const Dual& a, const Dual& b)
{
    Dual r;
    r.v = a.v * b.v;
    for (int k = 0; k < 3; ++k)
        r.d[k] = a.d[k] * b.v + a.v * b.d[k];
    return r;
}
Dual operator*(double s, Dual a)
{
    a.v *= s;
    for (int k = 0; k < 3; ++k)
        a.d[k] *= s;
    return a;
}
Dual constant(double v) { return Dual{v, {}}; }

// The 15-node wedge over (L1, L2, zeta): corners 1 to 3 at zeta = -1 with L1,
// L2, L3 = 1, corners 4 to 6 above them at zeta = +1; mid-side nodes 7 (1-3),
// 8 (1-2), 9 (2-3), 10 to 12 (1-4, 2-5, 3-6), 13 (4-6), 14 (4-5), 15 (5-6).
std::array<Dual, 15> wedge_shapes(double a, double b, double zeta)
{
    const Dual L1{a, {1.0, 0.0, 0.0}};
    const Dual L2{b, {0.0, 1.0, 0.0}};
    const Dual L3 = constant(1.0) - L1 - L2;
    const Dual z{zeta, {0.0, 0.0, 1.0}};
    const Dual lower = constant(1.0) - z;
    const Dual upper = constant(1.0) + z;
    const Dual bubble = constant(1.0) - z * z;
    auto corner = [&](const Dual& L, const Dual& level) {
        return 0.5 * (L * (2.0 * L - constant(1.0)) * level) - 0.5 * (L * bubble);
    };
    return {corner(L1, lower),  corner(L2, lower),  corner(L3, lower),  corner(L1, upper), corner(L2, upper),
            corner(L3, upper),  2.0 * (L1 * L3 * lower), 2.0 * (L1 * L2 * lower), 2.0 * (L2 * L3 * lower),
            L1 * bubble,        L2 * bubble,        L3 * bubble,        2.0 * (L1 * L3 * upper),
            2.0 * (L1 * L2 * upper), 2.0 * (L2 * L3 * upper)};
}

// 7 points on the triangle (degree 5), weights summing to 1.
struct TrianglePoint {
    double a, b, w;
};
const std::array<TrianglePoint, 7>& triangle_rule()
{
    static const std::array<TrianglePoint, 7> rule = [] {
        const double a1 = 0.059715871789770, b1 = 0.470142064105115, w1 = 0.132394152788506;
        const double a2 = 0.797426985353087, b2 = 0.101286507323456, w2 = 0.125939180544827;
        return std::array<TrianglePoint, 7>{{{1.0 / 3, 1.0 / 3, 0.225},
                                             {a1, b1, w1},
                                             {b1, a1, w1},
                                             {b1, b1, w1},
                                             {a2, b2, w2},
                                             {b2, a2, w2},
                                             {b2, b2, w2}}};
    }();
    return rule;
}

// The 3-point Gauss rule on [-1, 1].
const std::array<std::array<double, 2>, 3> gauss3 = {
    {{-0.7745966692414834, 5.0 / 9.0}, {0.0, 8.0 / 9.0}, {0.7745966692414834, 5.0 / 9.0}}};

// Calls f(weight x det J, shapes, inverse Jacobian rows) at every point of
// element e, det J signed.
template <class F>
void for_signed_points(const Grid3D& g, std::int32_t e, F&& f)
{
    for (const TrianglePoint& t : triangle_rule())
        for (const auto& gz : gauss3) {
            const std::array<Dual, 15> n = wedge_shapes(t.a, t.b, gz[0]);
            double j[3][3] = {};  // j[i][k] = d x_i / d local_k
            for (int k = 1; k <= 15; ++k) {
                const auto& p = g.coord(g.node(k, e));
                const double x[3] = {p.x, p.y, p.z};
                for (int i = 0; i < 3; ++i)
                    for (int l = 0; l < 3; ++l)
                        j[i][l] += x[i] * n[static_cast<std::size_t>(k - 1)].d[static_cast<std::size_t>(l)];
            }
            const double det = j[0][0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1]) -
                               j[0][1] * (j[1][0] * j[2][2] - j[1][2] * j[2][0]) +
                               j[0][2] * (j[1][0] * j[2][1] - j[1][1] * j[2][0]);
            // inv[l][i] = d local_l / d x_i
            double inv[3][3];
            inv[0][0] = (j[1][1] * j[2][2] - j[1][2] * j[2][1]) / det;
            inv[0][1] = (j[0][2] * j[2][1] - j[0][1] * j[2][2]) / det;
            inv[0][2] = (j[0][1] * j[1][2] - j[0][2] * j[1][1]) / det;
            inv[1][0] = (j[1][2] * j[2][0] - j[1][0] * j[2][2]) / det;
            inv[1][1] = (j[0][0] * j[2][2] - j[0][2] * j[2][0]) / det;
            inv[1][2] = (j[0][2] * j[1][0] - j[0][0] * j[1][2]) / det;
            inv[2][0] = (j[1][0] * j[2][1] - j[1][1] * j[2][0]) / det;
            inv[2][1] = (j[0][1] * j[2][0] - j[0][0] * j[2][1]) / det;
            inv[2][2] = (j[0][0] * j[1][1] - j[0][1] * j[1][0]) / det;
            // Reference volume: 1/2 (triangle) x 2 (zeta).
            f(0.5 * t.w * gz[1] * det, n, inv);
        }
}

// The same with weight x |det J|.
template <class F>
void for_points(const Grid3D& g, std::int32_t e, F&& f)
{
    for_signed_points(g, e, [&](double dv, const std::array<Dual, 15>& n, const double (&inv)[3][3]) {
        f(std::fabs(dv), n, inv);
    });
}

// The local nodes of the lower and upper triangular faces.
constexpr std::array<int, 6> lower_face = {1, 2, 3, 7, 8, 9};
constexpr std::array<int, 6> upper_face = {4, 5, 6, 13, 14, 15};

// The quadratic triangle over (L1, L2) through the values at its corners 1, 2,
// 3 (L1, L2, L3 = 1) and at the middles of 1-3, 1-2 and 2-3: the order of the
// nodes of a wedge's lower and upper faces.
double face_value(const std::array<double, 6>& f, double a, double b)
{
    const double c = 1.0 - a - b;
    return a * (2.0 * a - 1.0) * f[0] + b * (2.0 * b - 1.0) * f[1] + c * (2.0 * c - 1.0) * f[2] +
           4.0 * (a * c * f[3] + a * b * f[4] + b * c * f[5]);
}

// A triangle in (L1, L2).
struct Triangle {
    std::array<std::array<double, 2>, 3> v;
};
constexpr Triangle reference_triangle = {{{{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}}}};

std::array<double, 2> middle(const std::array<double, 2>& p, const std::array<double, 2>& q)
{
    return {0.5 * (p[0] + q[0]), 0.5 * (p[1] + q[1])};
}

// The section of one wedge by the plane z = c, integrated over the wedge's
// reference triangle: along the line of fixed (L1, L2) the wedge's z is the
// quadratic q0 + q1 zeta + q2 zeta^2, whose roots zeta in [-1, 1] are the
// points of the section, each weighing |det J| / |dz/dzeta| dL1 dL2 (the
// coarea formula).  A point of the plane that lies on a face z = const
// belongs to the element below it: a root at zeta = +-1 counts only where the
// wedge lies below c.  Where the plane cuts the lower or upper face of the
// wedge, the part of the triangle whose line meets the plane has a curved
// edge (the cut); the triangles along it are halved again and again.
class WedgeCut {
public:
    WedgeCut(const Mesh3D& mesh, std::int32_t e, double c, double tol) : mesh_(mesh), e_(e), c_(c), tol_(tol)
    {
        const Grid3D& g = mesh.grid;
        for (int k = 0; k < 6; ++k) {
            lower_[static_cast<std::size_t>(k)] = g.coord(g.node(lower_face[static_cast<std::size_t>(k)], e)).z;
            upper_[static_cast<std::size_t>(k)] = g.coord(g.node(upper_face[static_cast<std::size_t>(k)], e)).z;
        }
        for (int k = 0; k < 3; ++k)
            side_[static_cast<std::size_t>(k)] = g.coord(g.node(10 + k, e)).z;
    }

    // False when the plane passes clear of the wedge.  The absolute values of
    // the shape functions sum to at most 11/3, so the wedge's z strays no
    // more than 4/3 of the nodes' range beyond it (2 is taken).
    bool may_meet() const
    {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int k = 1; k <= 15; ++k) {
            const double z = mesh_.grid.coord(mesh_.grid.node(k, e_)).z;
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
        return c_ >= lo - 2.0 * (hi - lo) - tol_ && c_ <= hi + 2.0 * (hi - lo) + tol_;
    }

    // Adds the section over triangle t of the reference triangle, t being
    // `depth` halvings deep.  A triangle that no face cut crosses takes the
    // 7-point rule whole (the wedge's section over it is smooth); one that a
    // cut crosses is halved down to 1/64 of the reference edge, where the
    // rule's points fall on either side of the cut.
    void add(const Triangle& t, int depth, PlaneFlux& section) const
    {
        if (depth < 6 && (crossed(lower_, t) || crossed(upper_, t))) {
            const auto m01 = middle(t.v[0], t.v[1]), m12 = middle(t.v[1], t.v[2]), m20 = middle(t.v[2], t.v[0]);
            for (const Triangle& part : {Triangle{{t.v[0], m01, m20}}, Triangle{{m01, t.v[1], m12}},
                                         Triangle{{m20, m12, t.v[2]}}, Triangle{{m12, m20, m01}}})
                add(part, depth + 1, section);
        } else {
            integrate(t, section);
        }
    }

private:
    // The section over t by the 7-point rule.
    void integrate(const Triangle& t, PlaneFlux& section) const
    {
        const double area = 0.5 * std::fabs((t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                                            (t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]));
        for (const TrianglePoint& p : triangle_rule()) {
            const double l3 = 1.0 - p.a - p.b;
            const double a = p.a * t.v[0][0] + p.b * t.v[1][0] + l3 * t.v[2][0];
            const double b = p.a * t.v[0][1] + p.b * t.v[1][1] + l3 * t.v[2][1];
            std::array<double, 4> roots{};
            const int count = section_roots(a, b, roots);
            for (int r = 0; r < count; ++r)
                add_point(a, b, roots[static_cast<std::size_t>(r)], p.w * area, section);
        }
    }

    // Does the face through these node values reach c inside t, without
    // lying at c all over it?  The quadratic stays within the hull of its
    // Bernstein coefficients over t.
    bool crossed(const std::array<double, 6>& face, const Triangle& t) const
    {
        const double corner[3] = {face_value(face, t.v[0][0], t.v[0][1]), face_value(face, t.v[1][0], t.v[1][1]),
                                  face_value(face, t.v[2][0], t.v[2][1])};
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const auto m = middle(t.v[static_cast<std::size_t>(i)], t.v[static_cast<std::size_t>(j)]);
            const double edge = 2.0 * face_value(face, m[0], m[1]) - 0.5 * (corner[i] + corner[j]);
            lo = std::min({lo, corner[i], edge});
            hi = std::max({hi, corner[i], edge});
        }
        const bool below = hi < c_ - tol_, above = lo > c_ + tol_, at = lo >= c_ - tol_ && hi <= c_ + tol_;
        return !(below || above || at);
    }

    // The zeta of the points of the section on the line (a, b).
    int section_roots(double a, double b, std::array<double, 4>& roots) const
    {
        const double low = face_value(lower_, a, b), high = face_value(upper_, a, b);
        const double q2 = 0.5 * (a * (lower_[0] + upper_[0]) + b * (lower_[1] + upper_[1]) +
                                 (1.0 - a - b) * (lower_[2] + upper_[2])) -
                          (a * side_[0] + b * side_[1] + (1.0 - a - b) * side_[2]);
        const double q1 = 0.5 * (high - low);
        const double q0 = 0.5 * (low + high) - q2;
        auto f = [&](double zeta) { return q0 - c_ + zeta * (q1 + zeta * q2); };
        auto snapped = [&](double v) { return std::fabs(v) <= tol_ ? 0.0 : v; };
        int count = 0;
        // On a face: where the wedge lies below c.
        const double f_low = snapped(low - c_), f_high = snapped(high - c_);
        if (f_low == 0.0 && q1 - 2.0 * q2 < 0.0)
            roots[static_cast<std::size_t>(count++)] = -1.0;
        if (f_high == 0.0 && q1 + 2.0 * q2 > 0.0)
            roots[static_cast<std::size_t>(count++)] = 1.0;
        // Inside: one root on each stretch where z is monotone and changes
        // sign about c, by bisection.
        std::array<double, 3> ends = {-1.0, 1.0, 1.0};
        std::array<double, 3> values = {f_low, f_high, f_high};
        int stretches = 1;
        const double turn = q2 != 0.0 ? -q1 / (2.0 * q2) : 2.0;
        if (std::fabs(turn) < 1.0) {
            ends = {-1.0, turn, 1.0};
            values = {f_low, f(turn), f_high};
            stretches = 2;
        }
        for (int s = 0; s < stretches; ++s) {
            double lo = ends[static_cast<std::size_t>(s)], hi = ends[static_cast<std::size_t>(s + 1)];
            const double f_lo = values[static_cast<std::size_t>(s)], f_hi = values[static_cast<std::size_t>(s + 1)];
            if (!((f_lo < 0.0 && f_hi > 0.0) || (f_lo > 0.0 && f_hi < 0.0)))
                continue;
            for (int i = 0; i < 60; ++i) {
                const double mid = 0.5 * (lo + hi);
                if ((f(mid) < 0.0) == (f_lo < 0.0))
                    lo = mid;
                else
                    hi = mid;
            }
            roots[static_cast<std::size_t>(count++)] = 0.5 * (lo + hi);
        }
        return count;
    }

    void add_point(double a, double b, double zeta, double weight, PlaneFlux& section) const
    {
        const Grid3D& g = mesh_.grid;
        const std::array<Dual, 15> n = wedge_shapes(a, b, zeta);
        double j[3][3] = {};  // j[i][k] = d x_i / d local_k
        double vz = 0.0;
        for (int k = 1; k <= 15; ++k) {
            const std::int32_t node = g.node(k, e_);
            const auto& p = g.coord(node);
            const double x[3] = {p.x, p.y, p.z};
            const auto& s = n[static_cast<std::size_t>(k - 1)];
            for (int i = 0; i < 3; ++i)
                for (int l = 0; l < 3; ++l)
                    j[i][l] += x[i] * s.d[static_cast<std::size_t>(l)];
            vz += mesh_.result(node).vz * s.v;
        }
        if (j[2][2] == 0.0)
            return;
        const double det = j[0][0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1]) -
                           j[0][1] * (j[1][0] * j[2][2] - j[1][2] * j[2][0]) +
                           j[0][2] * (j[1][0] * j[2][1] - j[1][1] * j[2][0]);
        const double area = weight * std::fabs(det / j[2][2]);
        section.area += area;
        section.flux += -vz * area;
    }

    const Mesh3D& mesh_;
    std::int32_t e_;
    double c_, tol_;
    std::array<double, 6> lower_{}, upper_{};  // z of the face nodes
    std::array<double, 3> side_{};             // z of the middles of the vertical edges
};
}  // namespace

PlaneFlux plane_flux(const Mesh3D& mesh, double z) { return plane_flux(mesh, z, {}); }

PlaneFlux plane_flux(const Mesh3D& mesh, double z, const std::function<bool(double x, double y)>& in)
{
    const Grid3D& g = mesh.grid;
    double size = 0.0;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        size = std::max(size, std::fabs(g.coord(i).z));
    PlaneFlux section;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            throw std::invalid_argument("plane_flux: element " + std::to_string(e) + " is not a wedge");
        if (in) {
            double x = 0.0, y = 0.0;
            for (std::int32_t k = 1; k <= 6; ++k) {
                x += g.coord(g.node(k, e)).x / 6.0;
                y += g.coord(g.node(k, e)).y / 6.0;
            }
            if (!in(x, y))
                continue;
        }
        const WedgeCut cut(mesh, e, z, 1e-9 * std::max(size, std::fabs(z)));
        if (cut.may_meet())
            cut.add(reference_triangle, 0, section);
    }
    return section;
}

std::vector<ZoneSpan> zone_spans(const Grid3D& g, const kalvix::elements::ExtrusionTask& task)
{
    double lowest = HUGE_VAL;
    for (std::int32_t i = 1; i <= g.cornerCount; ++i)
        lowest = std::min(lowest, g.coord(i).z);
    const double drop = task.zone_base - lowest;
    std::vector<ZoneSpan> zones;
    for (std::int32_t k = 1; k <= task.zone_count; ++k)
        zones.push_back({k == 1 ? task.zone_base - drop : task.zone_plane(k - 1),
                         k == 1 ? task.zone_plane(1) - drop : task.zone_plane(k)});
    return zones;
}

Outflow outflow(const Grid3D& g, const std::vector<std::array<double, 3>>& velocity)
{
    Outflow out;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for_signed_points(g, e, [&](double dv, const std::array<Dual, 15>& n, const double (&inv)[3][3]) {
            double div = 0.0, gradient = 0.0;
            for (int k = 1; k <= 15; ++k) {
                const std::array<double, 3>& v = velocity[static_cast<std::size_t>(g.node(k, e))];
                const auto& s = n[static_cast<std::size_t>(k - 1)];
                for (int j = 0; j < 3; ++j) {
                    const double dn = s.d[0] * inv[0][j] + s.d[1] * inv[1][j] + s.d[2] * inv[2][j];
                    div += v[static_cast<std::size_t>(j)] * dn;
                    gradient += std::fabs(v[static_cast<std::size_t>(j)] * dn);
                }
            }
            out.flow += div * dv;
            out.scale += gradient * std::fabs(dv);
        });
    return out;
}

std::int32_t inverted_wedges(const Grid3D& g)
{
    // Per wedge the sign its Jacobian keeps at every point, or 0.
    std::vector<int> sign(static_cast<std::size_t>(g.elemCount) + 1, 0);
    std::int32_t positive = 0, negative = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        bool all_positive = true, all_negative = true;
        for_signed_points(g, e, [&](double dv, const std::array<Dual, 15>&, const double (&)[3][3]) {
            all_positive = all_positive && dv > 0.0;
            all_negative = all_negative && dv < 0.0;
        });
        sign[static_cast<std::size_t>(e)] = all_positive ? 1 : all_negative ? -1 : 0;
        positive += all_positive ? 1 : 0;
        negative += all_negative ? 1 : 0;
    }
    // The orientation of the grid's local node order is that of most wedges.
    const int orientation = positive >= negative ? 1 : -1;
    std::int32_t inverted = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        inverted += sign[static_cast<std::size_t>(e)] == orientation ? 0 : 1;
    return inverted;
}

double plastic_power(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    double power = 0.0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for_points(g, e, [&](double dv, const std::array<Dual, 15>& n, const double (&inv)[3][3]) {
            double grad[3][3] = {};  // grad[i][j] = d v_i / d x_j
            double flow = 0.0;
            for (int k = 1; k <= 15; ++k) {
                const auto& r = mesh.result(g.node(k, e));
                const double v[3] = {r.vx, r.vy, r.vz};
                const auto& s = n[static_cast<std::size_t>(k - 1)];
                flow += r.flowStress * s.v;
                for (int j = 0; j < 3; ++j) {
                    const double dn = s.d[0] * inv[0][j] + s.d[1] * inv[1][j] + s.d[2] * inv[2][j];
                    for (int i = 0; i < 3; ++i)
                        grad[i][j] += v[i] * dn;
                }
            }
            const double trace = (grad[0][0] + grad[1][1] + grad[2][2]) / 3.0;
            double sum = 0.0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const double rate = 0.5 * (grad[i][j] + grad[j][i]) - (i == j ? trace : 0.0);
                    sum += rate * rate;
                }
            power += flow * std::sqrt(2.0 * sum) * dv;
        });
    return power;
}

Swirl swirl_about(const Mesh3D& mesh, double cx, double cy, double ring_width)
{
    const Grid3D& g = mesh.grid;
    // Nodes within this distance share a ring (or sit on the axis).
    const double tol = kalvix::model::grid_tolerance(g);

    struct Turn {
        double z, r, speed;
    };
    std::vector<Turn> turns;
    Swirl swirl;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const auto& p = g.coord(i);
        const double dx = p.x - cx, dy = p.y - cy;
        const double r = std::hypot(dx, dy);
        if (r <= tol)
            continue;
        const auto& v = mesh.result(i);
        const double speed = (dx * v.vy - dy * v.vx) / r;
        turns.push_back({p.z, r, speed});
        if (std::fabs(speed) > swirl.largest_node) {
            swirl.largest_node = std::fabs(speed);
            swirl.node = i;
        }
    }
    // Rings: runs of nodes whose z, then whose radius, step by no more than
    // the tolerance.
    auto runs = [&](auto first, auto last, auto key, auto&& each) {
        while (first != last) {
            auto end = first + 1;
            while (end != last && key(*end) - key(*(end - 1)) <= tol)
                ++end;
            each(first, end);
            first = end;
        }
    };
    std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.z < b.z; });
    runs(turns.begin(), turns.end(), [](const Turn& t) { return t.z; }, [&](auto level, auto level_end) {
        std::sort(level, level_end, [](const Turn& a, const Turn& b) { return a.r < b.r; });
        const auto band = [&](const Turn& t) { return std::floor(t.r / ring_width); };
        for (auto ring = level; ring != level_end;) {
            auto ring_end = ring + 1;
            while (ring_end != level_end && band(*ring_end) == band(*ring))
                ++ring_end;
            double sum = 0.0, radii = 0.0;
            for (auto t = ring; t != ring_end; ++t) {
                sum += t->speed;
                radii += t->r;
            }
            const int nodes = static_cast<int>(ring_end - ring);
            const double mean = sum / nodes;
            ++swirl.rings;
            if (std::fabs(mean) > std::fabs(swirl.ring_mean)) {
                swirl.ring_mean = mean;
                swirl.ring_z = ring->z;
                swirl.ring_radius = radii / nodes;
                swirl.ring_nodes = nodes;
            }
            ring = ring_end;
        }
    });
    return swirl;
}

namespace {

// omega / |mean v_z| of the nodes at z passing `in`, in radians per length
// unit; false without three nodes that span the plane.
bool level_turn(const Mesh3D& mesh, double z, double tol, const std::function<bool(double, double)>& in,
                double& turn)
{
    const Grid3D& g = mesh.grid;
    std::vector<std::int32_t> nodes;
    double rx = 0.0, ry = 0.0, ux = 0.0, uy = 0.0, uz = 0.0;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const auto& p = g.coord(i);
        if (std::fabs(p.z - z) > tol || !in(p.x, p.y))
            continue;
        nodes.push_back(i);
        const auto& v = mesh.result(i);
        rx += p.x;
        ry += p.y;
        ux += v.vx;
        uy += v.vy;
        uz += v.vz;
    }
    const double n = static_cast<double>(nodes.size());
    if (nodes.size() < 3)
        return false;
    rx /= n;
    ry /= n;
    ux /= n;
    uy /= n;
    uz /= n;
    double sxx = 0.0, sxy = 0.0, syy = 0.0, txx = 0.0, txy = 0.0, tyx = 0.0, tyy = 0.0;
    for (const std::int32_t i : nodes) {
        const auto& p = g.coord(i);
        const auto& v = mesh.result(i);
        const double x = p.x - rx, y = p.y - ry, u = v.vx - ux, w = v.vy - uy;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        txx += u * x;
        txy += u * y;
        tyx += w * x;
        tyy += w * y;
    }
    const double det = sxx * syy - sxy * sxy;
    if (!(det > 1e-12 * (sxx + syy) * (sxx + syy)) || uz == 0.0)
        return false;
    // The velocity gradient G = T S^-1; omega = (G21 - G12) / 2.
    const double g12 = (txy * sxx - txx * sxy) / det, g21 = (tyx * syy - tyy * sxy) / det;
    turn = 0.5 * (g21 - g12) / std::fabs(uz);
    return true;
}

}  // namespace

double profile_turn(const Mesh3D& mesh, double z_end, double z_die, const std::function<bool(double, double)>& in)
{
    const Grid3D& g = mesh.grid;
    const double tol = kalvix::model::grid_tolerance(g);
    std::vector<double> zs;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        zs.push_back(g.coord(i).z);
    std::sort(zs.begin(), zs.end());
    std::vector<double> levels;
    for (const double z : zs)
        if (z >= z_end - tol && z < z_die - tol && (levels.empty() || z > levels.back() + tol))
            levels.push_back(z);
    double sum = 0.0, length = 0.0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double below = k == 0 ? levels[k] : 0.5 * (levels[k - 1] + levels[k]);
        const double above = k + 1 == levels.size() ? levels[k] : 0.5 * (levels[k] + levels[k + 1]);
        double turn = 0.0;
        if (!level_turn(mesh, levels[k], tol, in, turn))
            continue;
        sum += turn * (above - below);
        length += above - below;
    }
    return length > 0.0 ? sum / length * 1000.0 * 180.0 / std::numbers::pi : 0.0;
}

double profile_spin(const Mesh3D& mesh, double z_low, double z_high, const std::function<bool(double, double)>& in)
{
    const Grid3D& g = mesh.grid;
    const double tol = kalvix::model::grid_tolerance(g);
    // The nodes of the range by level.
    std::vector<std::pair<double, std::int32_t>> nodes;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i) {
        const auto& p = g.coord(i);
        if (p.z >= z_low - tol && p.z <= z_high + tol && in(p.x, p.y))
            nodes.emplace_back(p.z, i);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<std::vector<std::int32_t>> levels;
    std::vector<double> zs;
    for (const auto& [z, i] : nodes) {
        if (zs.empty() || z > zs.back() + tol) {
            zs.push_back(z);
            levels.emplace_back();
        }
        levels.back().push_back(i);
    }
    double sum = 0.0, length = 0.0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const std::vector<std::int32_t>& level = levels[k];
        if (level.size() < 3)
            continue;
        double cx = 0.0, cy = 0.0, vz = 0.0;
        for (const std::int32_t i : level) {
            cx += g.coord(i).x;
            cy += g.coord(i).y;
            vz += std::fabs(static_cast<double>(mesh.result(i).vz));
        }
        const double n = static_cast<double>(level.size());
        cx /= n;
        cy /= n;
        vz /= n;
        double moment = 0.0, inertia = 0.0;
        for (const std::int32_t i : level) {
            const double x = g.coord(i).x - cx, y = g.coord(i).y - cy;
            moment += x * mesh.result(i).vy - y * mesh.result(i).vx;
            inertia += x * x + y * y;
        }
        if (!(inertia > 0.0) || !(vz > 0.0))
            continue;
        const double below = k == 0 ? zs[k] : 0.5 * (zs[k - 1] + zs[k]);
        const double above = k + 1 == levels.size() ? zs[k] : 0.5 * (zs[k] + zs[k + 1]);
        sum += moment / inertia / vz * (above - below);
        length += above - below;
    }
    return length > 0.0 ? sum / length * 1000.0 * 180.0 / std::numbers::pi : 0.0;
}

}  // namespace driver_testing
