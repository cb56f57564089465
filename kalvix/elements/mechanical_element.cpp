// The viscous and pressure terms of the mechanical element, and its prescribed
// velocities.
#include "kalvix/elements/mechanical_element.hpp"

#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "platform/f32.hpp"

#include <cassert>

namespace kalvix::elements {

namespace {

constexpr double c43 = platform::f32(4.0 / 3.0);
constexpr double c23 = platform::f32(2.0 / 3.0);

}  // namespace

std::int32_t ELEM_INTEGRATE(std::int32_t element, std::int32_t n, const ElementTypeTable& element_types,
                            const model::Mesh3D& mesh, double* matrix, const ExtrusionTask& task)
{
    const std::int32_t m = element_types.node_count;
    const std::int32_t c = element_types.vertex_count;
    assert(3 * m + c <= n);
    const ElementMatrixView K(matrix, n);

    SolidNodeData nodes;
    gather_solid_nodes(mesh, element, m, nodes);
    PointDerivatives g;
    for (std::int32_t p = 1; p <= element_types.point_count; ++p) {
        point_derivatives(element_types, p, nodes, g);
        double rate = strain_rate_intensity(g, nodes);
        double strain = 0.0, temperature = 0.0;
        for (std::int32_t i = 1; i <= m; ++i) {
            const double N = element_types.shape(i, p);
            strain += N * nodes.strain[static_cast<std::size_t>(i - 1)];
            temperature += N * nodes.temperature[static_cast<std::size_t>(i - 1)];
        }
        double stress = 0.0, mu = 0.0;
        FLOW_STRESS(rate, strain, temperature, stress, mu, task.law);
        const double W = g.det * element_types.weights(p);
        const double muW = mu * W;

        for (std::int32_t b = 1; b <= m; ++b) {
            const auto kb = static_cast<std::size_t>(b - 1);
            const double bb = g.b[kb], cb = g.c[kb], db = g.d[kb];
            double* u_col = K.column(b);
            double* v_col = K.column(m + b);
            double* w_col = K.column(2 * m + b);
            for (std::int32_t a = 1; a <= m; ++a) {
                const auto ka = static_cast<std::size_t>(a - 1);
                const double ba = g.b[ka], ca = g.c[ka], da = g.d[ka];
                const std::size_t u = static_cast<std::size_t>(a - 1);
                const std::size_t v = u + static_cast<std::size_t>(m);
                const std::size_t w = v + static_cast<std::size_t>(m);
                // Each product pair is formed in the same order for an entry
                // and its transpose, so the matrix comes out exactly symmetric.
                u_col[u] += muW * (c43 * (ba * bb) + ca * cb + da * db);
                v_col[u] += muW * (ca * bb - c23 * (ba * cb));
                w_col[u] += muW * (da * bb - c23 * (ba * db));
                u_col[v] += muW * (ba * cb - c23 * (ca * bb));
                v_col[v] += muW * (ba * bb + c43 * (ca * cb) + da * db);
                w_col[v] += muW * (da * cb - c23 * (ca * db));
                u_col[w] += muW * (ba * db - c23 * (da * bb));
                v_col[w] += muW * (ca * db - c23 * (da * cb));
                w_col[w] += muW * (ba * bb + ca * cb + c43 * (da * db));
            }
        }
        // Pressure: the divergence of the velocity against the vertex functions.
        for (std::int32_t a = 1; a <= m; ++a) {
            const auto ka = static_cast<std::size_t>(a - 1);
            const double Wb = W * g.b[ka], Wc = W * g.c[ka], Wd = W * g.d[ka];
            for (std::int32_t q = 1; q <= c; ++q) {
                const double L = element_types.vertex_shape(q, p);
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
    return 0;
}

std::int32_t ELEM_APPLY_BC(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh, double* matrix,
                           double* rhs)
{
    const std::int32_t m = mesh.grid.is_wedge(element) ? 15 : 10;
    assert(3 * m <= n);
    for (std::int32_t j = 1; j <= m; ++j) {
        const std::int32_t k = mesh.grid.node(j, element);
        const model::NodeResult& r = mesh.result(k);
        const double vx = r.vx, vy = r.vy, vz = r.vz;
        const auto fix = [&](std::int32_t component, double value) {
            APPLY_FIXED_DOF(component * m + j, value, n, matrix, rhs);
        };
        switch (code_family(mesh.grid.nodeCode(k))) {
        case 2:
        case 12:
            fix(1, vy);
            fix(2, vz);
            break;
        case 3:
            fix(0, vx);
            fix(2, vz);
            break;
        case 4:
            fix(0, 0.0);
            fix(1, 0.0);
            break;
        case 5:
        case 11:
            fix(0, vx);
            break;
        case 6:
            fix(1, vy);
            break;
        case 7:
            fix(2, vz);
            break;
        case 8:
            fix(0, 0.0);
            fix(1, 0.0);
            fix(2, 0.0);
            break;
        case 10:
            fix(0, vx);
            fix(1, vy);
            fix(2, vz);
            break;
        default:  // 0, 1, 9 (contact node), 13 to 63 and the negative codes
            break;
        }
    }
    return 0;
}

}  // namespace kalvix::elements
