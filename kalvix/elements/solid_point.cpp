/*
 * Turns the mesh data of one element into the numbers an element integration needs at each point.
 * Node values are gathered first; global_derivatives then converts the coordinates into
 * derivatives, which feed both the strain-rate functions and the two matrix functions. Nothing is
 * kept between calls. The matrix functions add to what K already holds, so K has to be cleared
 * before the first integration point and not between points. The small functions at the top only
 * choose limits and factors for the wall penalty.
 */
#include "kalvix/elements/solid_point.hpp"

#include "kalvix/elements/jacobian.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace kalvix::elements {

bool holds_normal_velocity(std::int8_t code, double z, double profile_end)
{
    const int f = code_family(code);
    // The tolerance is taken off z, so a code 1 node level with the profile end stays free. With
    // profile_end = 10, z = 10.00005 gives 9.99995 and is not held, while z = 10.001 is. Code 9
    // ignores z.
    return f == 9 || (f == 1 && z - platform::f32(0.0001) > profile_end);
}

double single_die_wall_top(std::int32_t process_type, double lower_die_plane)
{
    switch (process_type) {
    case 3:
    case 4:
    case 6:
    case 7:
    case 9: return lower_die_plane + platform::f32(0.05);
    // A limit of 1e30 lies above any real coordinate, so a height test against it holds for the
    // whole model. Process types not listed above also end up here.
    default: return whole_model_walls;
    }
}

double normal_penalty_scale(const double* x, const double* y, const double* z)
{
    double scale = 0.0;
    for (const double* v : {x, y, z}) {
        const auto [lo, hi] = std::minmax_element(v, v + 6);
        const double span = *hi - *lo;
        // A flat direction is skipped because its reciprocal would be infinite. Spans of 2, 4 and
        // 0.5 give 0.25 + 0.0625 + 4 = 4.3125, so the thinnest direction dominates the scale.
        if (span > 0.0)
            scale += 1.0 / (span * span);
    }
    return scale;
}

double normal_penalty_pressure_factor(double mean_stress, double flow_stress)
{
    const double ratio = std::abs(mean_stress) / flow_stress;
    // The ratio is formed before the flow stress is tested; a zero divisor gives infinity or NaN,
    // which these tests turn into 1. A mean stress of -9.5 with flow stress 1 gives 9.5, and -0.5
    // gives 1, so the factor never weakens the penalty.
    return flow_stress > 0.0 && std::isfinite(ratio) && ratio > 1.0 ? ratio : 1.0;
}

bool rounded_edge_wedge(const double* z)
{
    const double t = platform::f32(0.001);
    const auto [lo1, hi1] = std::minmax_element(z, z + 3);
    const auto [lo2, hi2] = std::minmax_element(z + 3, z + 6);
    // Each triangle is compared only with itself, so the height of the wedge plays no part. Corner
    // heights 0, 0, 0.002, 5, 5, 5 count as rounded; 0, 0, 0, 5, 5, 5 do not.
    return *hi1 - *lo1 > t || *hi2 - *lo2 > t;
}

void gather_solid_nodes(const model::Mesh3D& mesh, std::int32_t element, std::int32_t count, SolidNodeData& nodes)
{
    assert(count >= 1 && count <= max_solid_nodes);
    // Entries past count keep whatever an earlier element left there when the structure is reused,
    // so readers must stop at count.
    nodes.count = count;
    for (std::int32_t i = 1; i <= count; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const std::int32_t g = mesh.grid.node(i, element);
        const model::Point3& p = mesh.grid.coord(g);
        const model::NodeResult& r = mesh.result(g);
        nodes.node[k] = g;
        nodes.x[k] = p.x;
        nodes.y[k] = p.y;
        nodes.z[k] = p.z;
        nodes.vx[k] = r.vx;
        nodes.vy[k] = r.vy;
        nodes.vz[k] = r.vz;
        nodes.temperature[k] = r.temperature;
        nodes.strain[k] = r.effStrain;
        nodes.flow_stress[k] = r.flowStress;
    }
}

void gather_surface_values(const model::Mesh3D& mesh, std::int32_t element, std::int32_t count,
                           SurfaceValues& values)
{
    assert(count >= 1 && count <= max_solid_nodes);
    for (std::int32_t i = 1; i <= count; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // Both values are cleared first, because a surface index of 0 means there is no record to
        // read and a reused structure would otherwise keep old values.
        values.friction[k] = values.sliding[k] = 0.0;
        if (const std::int32_t s = mesh.grid.surfIndex(mesh.grid.node(i, element)); s != 0) {
            values.friction[k] = mesh.surfNode(s).friction;
            values.sliding[k] = mesh.surfNode(s).dvp;
        }
    }
}

ElementFace element_face(const model::Mesh3D& mesh, const FaceRuleTable& face_rules, std::int32_t element,
                         std::int32_t j)
{
    const model::ElementContactList& list = mesh.elemFaces(element);
    const FaceRule& rule = face_rules.integration_rule(list.faceLocal(j));
    // The result refers to the contact face and the rule instead of copying them, so both must
    // outlive it. The codes are copied, so a later change of node codes does not reach it.
    ElementFace f{mesh.contElem(list.faceContElem(j)), rule, rule.point_count - 1, {}};
    assert(f.node_count <= static_cast<std::int32_t>(f.codes.size()));
    for (std::int32_t r = 1; r <= f.node_count; ++r)
        f.codes[static_cast<std::size_t>(r - 1)] = mesh.grid.nodeCode(mesh.grid.node(rule.face_nodes(r), element));
    return f;
}

double global_derivatives(const ElementTypeTable& table, std::int32_t point, const double* x, const double* y,
                          const double* z, double* dx, double* dy, double* dz)
{
    const std::int32_t m = table.node_count;
    double J[9], G[9], det = 0.0;
    JACOBIAN_3D(J, G, point, table.point_count, m, table.dshape_1.data(), table.dshape_2.data(),
                table.dshape_3.data(), x, y, z, det);
    // G by columns: G(r, c) = G[r - 1 + 3 (c - 1)].
    for (std::int32_t i = 1; i <= m; ++i) {
        const double A = table.dshape_1(i, point);
        const double B = table.dshape_2(i, point);
        const double C = table.dshape_3(i, point);
        // This is the chain rule, one row of G per global direction. Since G is stored by columns,
        // row 1 sits at indices 0, 3 and 6, and reading 0, 1, 2 instead would use the transpose.
        dx[i - 1] = G[0] * A + G[3] * B + G[6] * C;
        dy[i - 1] = G[1] * A + G[4] * B + G[7] * C;
        dz[i - 1] = G[2] * A + G[5] * B + G[8] * C;
    }
    return det;
}

namespace {

// Two 64-bit reals, each lane rounded as the scalar operation rounds it.
using Pair = double __attribute__((vector_size(16)));

// A double or a Pair of consecutive doubles at p, and a sum into them.
template <class T>
T load_as(const double* p)
{
    if constexpr (std::is_same_v<T, double>) {
        return *p;
    } else {
        Pair v;
        // A double array is only sure to be aligned to 8 bytes, while Pair wants 16, so the bytes
        // are copied instead of dereferencing a Pair pointer.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <class T>
void add_into(double* p, const T& v)
{
    if constexpr (std::is_same_v<T, double>) {
        *p += v;
    } else {
        const Pair sum = load_as<Pair>(p) + v;
        std::memcpy(p, &sum, sizeof sum);
    }
}

}  // namespace

void add_viscous_blocks(const ElementMatrixView& K, std::int32_t m, const PointDerivatives& g, double muW, double c43,
                        double c23)
{
    // Every entry takes one sum here, each formed as the formula above says,
    // so the rows a of a column go two at a time through vector registers
    // (every lane rounds as the scalar operation does: the same bits).
    const auto n = static_cast<std::size_t>(m);
    assert(n <= static_cast<std::size_t>(max_solid_nodes));
    for (std::int32_t b = 1; b <= m; ++b) {
        const auto kb = static_cast<std::size_t>(b - 1);
        const double bb = g.b[kb], cb = g.c[kb], db = g.d[kb];
        double* const u_col = K.column(b);
        double* const v_col = K.column(m + b);
        double* const w_col = K.column(2 * m + b);
        // The argument lanes only selects the type, its value is unused. Rows u, v and w are the
        // x, y and z equations of the same node, n rows apart.
        const auto rows = [&](std::size_t u, auto lanes) {
            using T = decltype(lanes);
            const T ba = load_as<T>(&g.b[u]), ca = load_as<T>(&g.c[u]), da = load_as<T>(&g.d[u]);
            const std::size_t v = u + n;
            const std::size_t w = v + n;
            add_into(u_col + u, muW * (c43 * (ba * bb) + ca * cb + da * db));
            add_into(v_col + u, muW * (ca * bb - c23 * (ba * cb)));
            add_into(w_col + u, muW * (da * bb - c23 * (ba * db)));
            // This mirrors the (x, y) entry with a and b exchanged. The inner parentheses matter:
            // regrouping to (c23 * ca) * bb could round differently from the transposed entry and
            // spoil the exact symmetry.
            add_into(u_col + v, muW * (ba * cb - c23 * (ca * bb)));
            add_into(v_col + v, muW * (ba * bb + c43 * (ca * cb) + da * db));
            add_into(w_col + v, muW * (da * cb - c23 * (ca * db)));
            add_into(u_col + w, muW * (ba * db - c23 * (da * bb)));
            add_into(v_col + w, muW * (ca * db - c23 * (da * cb)));
            add_into(w_col + w, muW * (ba * bb + ca * cb + c43 * (da * db)));
        };
        std::size_t a = 0;
        // A pair never runs past row n, so it cannot spill into the next block. With m = 15, seven
        // pairs cover rows 0 to 13 and the scalar loop takes row 14; with m = 10 nothing is left
        // over.
        for (; a + 2 <= n; a += 2)
            rows(a, Pair{});
        for (; a < n; ++a)
            rows(a, 0.0);
    }
}

void add_pressure_coupling(const ElementMatrixView& K, std::int32_t m, std::int32_t c, const PointDerivatives& g,
                           double W, const ElementTypeTable& table, std::int32_t p)
{
    for (std::int32_t a = 1; a <= m; ++a) {
        const auto ka = static_cast<std::size_t>(a - 1);
        const double Wb = W * g.b[ka], Wc = W * g.c[ka], Wd = W * g.d[ka];
        for (std::int32_t q = 1; q <= c; ++q) {
            const double L = table.vertex_shape(q, p);
            // Pressure unknowns follow all 3m velocity unknowns: with m = 10 the first is row 31.
            // K must therefore have at least 3m + c rows. The pressure-pressure block is not
            // touched here.
            const std::int32_t pq = 3 * m + q;
            K(a, pq) += Wb * L;
            K(m + a, pq) += Wc * L;
            K(2 * m + a, pq) += Wd * L;
            K(pq, a) += Wb * L;
            K(pq, m + a) += Wc * L;
            K(pq, 2 * m + a) += Wd * L;
        }
    }
}

PointRates point_strain_rates(std::int32_t n, const double* dx, const double* dy, const double* dz,
                              const double* vx, const double* vy, const double* vz)
{
    float exx = 0.0f, eyy = 0.0f, ezz = 0.0f, exy = 0.0f, eyz = 0.0f, ezx = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) {
        // The product and sum are formed in double and then rounded to float, so the result
        // depends on the node order; reordering or vectorising this loop can change the last bits.
        exx = static_cast<float>(exx + dx[k] * vx[k]);
        eyy = static_cast<float>(eyy + dy[k] * vy[k]);
        ezz = static_cast<float>(ezz + dz[k] * vz[k]);
        exy = static_cast<float>(exy + 0.5 * (dy[k] * vx[k] + dx[k] * vy[k]));
        eyz = static_cast<float>(eyz + 0.5 * (dy[k] * vz[k] + dz[k] * vy[k]));
        ezx = static_cast<float>(ezx + 0.5 * (dz[k] * vx[k] + dx[k] * vz[k]));
    }
    return {exx, eyy, ezz, exy, eyz, ezx};
}

double rate_intensity(const PointRates& r)
{
    // Widening first makes the differences double precision. Only differences of normal rates
    // enter, so equal ones give 0. Rates 1, -0.5, -0.5 give sqrt(2/3 * 4.5), about 1.732; a lone
    // exy of 0.5 gives 1.
    const double xx = r[0], yy = r[1], zz = r[2], xy = r[3], yz = r[4], zx = r[5];
    return std::sqrt(platform::f32(2.0 / 3.0) * ((xx - yy) * (xx - yy) + (yy - zz) * (yy - zz) + (zz - xx) * (zz - xx)) +
                     4.0 * (xy * xy + yz * yz + zx * zx));
}

}  // namespace kalvix::elements
