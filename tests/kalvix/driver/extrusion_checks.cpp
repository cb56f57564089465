#include "extrusion_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>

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

// Calls f(weight x |det J|, shapes, inverse Jacobian rows) at every point of
// element e.
template <class F>
void for_points(const Grid3D& g, std::int32_t e, F&& f)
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
            f(0.5 * t.w * gz[1] * std::fabs(det), n, inv);
        }
}

// The local nodes of the lower and upper triangular faces.
constexpr std::array<int, 6> lower_face = {1, 2, 3, 7, 8, 9};
constexpr std::array<int, 6> upper_face = {4, 5, 6, 13, 14, 15};

}  // namespace

std::map<long long, LayerFlux> layer_fluxes(const Mesh3D& mesh, int* bent_faces)
{
    const Grid3D& g = mesh.grid;
    std::map<long long, LayerFlux> planes;
    std::set<std::array<std::int32_t, 3>> seen;
    int bent = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        for (const auto* face : {&lower_face, &upper_face}) {
            std::array<std::int32_t, 3> corners = {g.node((*face)[0], e), g.node((*face)[1], e), g.node((*face)[2], e)};
            std::sort(corners.begin(), corners.end());
            if (!seen.insert(corners).second)
                continue;
            const double z0 = g.coord(g.node((*face)[0], e)).z;
            bool flat = true;
            for (int k : *face)
                flat = flat && std::fabs(g.coord(g.node(k, e)).z - z0) <= 1e-9 * std::max(1.0, std::fabs(z0));
            if (!flat) {
                ++bent;
                continue;
            }
            const double zeta = face == &lower_face ? -1.0 : 1.0;
            LayerFlux& plane = planes[std::llround(z0 * 1e6)];
            ++plane.faces;
            for (const TrianglePoint& t : triangle_rule()) {
                const std::array<Dual, 15> n = wedge_shapes(t.a, t.b, zeta);
                double xa = 0, xb = 0, ya = 0, yb = 0, vz = 0;
                for (int k : *face) {
                    const auto& node = n[static_cast<std::size_t>(k - 1)];
                    const std::int32_t m = g.node(k, e);
                    xa += g.coord(m).x * node.d[0];
                    xb += g.coord(m).x * node.d[1];
                    ya += g.coord(m).y * node.d[0];
                    yb += g.coord(m).y * node.d[1];
                    vz += mesh.result(m).vz * node.v;
                }
                const double area = 0.5 * t.w * std::fabs(xa * yb - xb * ya);
                plane.area += area;
                plane.flux += -vz * area;
            }
        }
    }
    if (bent_faces)
        *bent_faces = bent;
    return planes;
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

double wedge_volume(const Mesh3D& mesh)
{
    double volume = 0.0;
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e)
        for_points(mesh.grid, e, [&](double dv, const std::array<Dual, 15>&, const double (&)[3][3]) { volume += dv; });
    return volume;
}

double largest_swirl(const Mesh3D& mesh, double cx, double cy)
{
    double largest = 0.0;
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        const auto& p = mesh.grid.coord(i);
        const double dx = p.x - cx, dy = p.y - cy;
        const double r = std::hypot(dx, dy);
        if (r < 1e-9)
            continue;
        const auto& v = mesh.result(i);
        largest = std::max(largest, std::fabs(-dy * v.vx + dx * v.vy) / r);
    }
    return largest;
}

}  // namespace driver_testing
