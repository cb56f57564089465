// The heat element: thermal properties, volume terms, surface exchange, fixed
// temperatures and the axial upwind weights.
#include "kalvix/elements/heat_element.hpp"

#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "platform/f32.hpp"

#include <array>
#include <cassert>
#include <cmath>

namespace kalvix::elements {

namespace {

using platform::f32;

}  // namespace

// Works entirely from the law's coefficients and returns its three results through the references.
// Diffusivity comes last because it divides by the specific heat and density set just before it,
// so neither product may be zero.
void THERMAL_PROPS(double temperature, double& specific_heat, double& diffusivity, double& density,
                   const MaterialLaw& law)
{
    const double T = temperature;
    const double conductivity = law.law_therm(3) + law.law_therm_aux(3) * T;
    specific_heat = law.law_therm(1) + law.law_therm_aux(1) * T;
    // The high-temperature branch replaces the linear value instead of adding to it: 10 degrees
    // above the limit gives law_therm(1) + 40. It has to precede the diffusivity, which uses the
    // final specific heat.
    if (T >= law.law_temp_limit)
        specific_heat = law.law_therm(1) + std::abs(4.0 * (T - law.law_temp_limit));
    density = law.law_therm(2) + law.law_therm_aux(2) * T;
    diffusivity = conductivity / (specific_heat * density) * 1e6;
}

// Adds to matrix and rhs without clearing them, so the caller supplies a zeroed system. Here n is
// the dimension of the system and m the nodes in use; rows and columns beyond m stay untouched.
std::int32_t ELEM_HEAT(std::int32_t element, std::int32_t n, const ElementTypeTable& element_types,
                       const model::Mesh3D& mesh, double* matrix, double* rhs, const ExtrusionTask& task)
{
    const std::int32_t m = element_types.node_count;
    assert(m <= n);
    const ElementMatrixView EM(matrix, n);
    const double zone_limit = task.zone_plane(1) - f32(0.02) * task.profile_length;

    SolidNodeData nodes;
    gather_solid_nodes(mesh, element, m, nodes);
    // One node at or above the limit clears the flag, so an element straddling the limit still
    // generates heat.
    bool below_zone = true;
    for (std::int32_t i = 0; i < m; ++i)
        below_zone = below_zone && nodes.z[static_cast<std::size_t>(i)] < zone_limit;

    PointDerivatives g;
    for (std::int32_t p = 1; p <= element_types.point_count; ++p) {
        point_derivatives(element_types, p, nodes, g);
        double temperature = 0.0, strain = 0.0, vx = 0.0, vy = 0.0, vz = 0.0, sigma = 0.0;
        for (std::int32_t i = 1; i <= m; ++i) {
            const double N = element_types.shape(i, p);
            const auto k = static_cast<std::size_t>(i - 1);
            temperature += N * nodes.temperature[k];
            strain += N * nodes.strain[k];
            vx += N * nodes.vx[k];
            vy += N * nodes.vy[k];
            vz += N * nodes.vz[k];
            sigma += N * nodes.flow_stress[k];
        }
        // The rate needs the derivatives of this very point. It is passed on to FLOW_STRESS, which
        // may change rate and temperature, so THERMAL_PROPS has to follow that call to see the
        // same temperature as the stress.
        double rate = strain_rate_intensity(g, nodes);
        double mu = 0.0;
        FLOW_STRESS(rate, strain, temperature, sigma, mu, task.law);
        double c = 0.0, a = 0.0, rho = 0.0;
        THERMAL_PROPS(temperature, c, a, rho, task.law);
        // Zeroed only after FLOW_STRESS, so the stress is still evaluated at the real rate. Just
        // the heat source vanishes; conduction and convection remain.
        if (below_zone)
            rate = 0.0;
        // The volume counts negative whichever way the element's nodes are
        // numbered, as the surface exchange of ELEM_HEAT_FACE is subtracted
        // over a positive area: the element system is the heat balance times
        // -1 throughout.  On a swept wedge (det J < 0 everywhere) this is
        // det J itself.
        const double dV = -std::abs(g.det) * element_types.weights(p);

        for (std::int32_t col = 1; col <= m; ++col) {
            const auto kb = static_cast<std::size_t>(col - 1);
            // Depends on the column node alone, hence computed once per column. Weighted below by
            // the row node's shape value, it makes the matrix unsymmetric.
            const double convection = vx * g.b[kb] + vy * g.c[kb] + vz * g.d[kb];
            double* column = EM.column(col);
            for (std::int32_t row = 1; row <= m; ++row) {
                const auto ka = static_cast<std::size_t>(row - 1);
                double& e = column[ka];
                e += a * (g.b[ka] * g.b[kb] + g.c[ka] * g.c[kb] + g.d[ka] * g.d[kb]) * dV;
                e += element_types.shape(row, p) * convection * dV;
            }
        }
        // Divided by c rho because the matrix terms are too: conduction uses the diffusivity and
        // convection carries no heat capacity.
        for (std::int32_t row = 1; row <= m; ++row)
            rhs[row - 1] += f32(0.8) * sigma * rate / (c * rho) * element_types.shape(row, p) * 1e6 * dV;
    }
    return 0;
}

std::int32_t ELEM_HEAT_FACE(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh,
                            const FaceRuleTable& face_rules, double* matrix, double* rhs, const ExtrusionTask& task)
{
    const model::Grid3D& grid = mesh.grid;
    const std::int32_t m = solid_node_count(grid.conn, grid.elemNodes, element);
    // The shape tables are indexed by element node up to m, so the rules must belong to this
    // element's type.
    assert(face_rules.node_count == m && m <= n);
    const ElementMatrixView EM(matrix, n);

    std::array<double, max_solid_nodes> tau{}, temperature{};
    for (std::int32_t i = 1; i <= m; ++i) {
        const model::NodeResult& r = mesh.result(grid.node(i, element));
        tau[static_cast<std::size_t>(i - 1)] = r.flowStress;
        temperature[static_cast<std::size_t>(i - 1)] = r.temperature;
    }
    // The first real of a surface node is its friction factor, the sixth its
    // velocity factor.
    SurfaceValues surface;
    gather_surface_values(mesh, element, m, surface);

    for (std::int32_t k = 1; k <= mesh.elemFaces(element).faceCount; ++k) {
        // The face's own rule: 7 points and 6 nodes on a triangular face, 9
        // and 8 on a quadrilateral one.
        const ElementFace ef = element_face(mesh, face_rules, element, k);
        const FaceRule& rule = ef.rule;

        bool free_face = false;
        // Flags go by position on the face, not by element node. Eight slots cover a quadrilateral
        // face; a triangular one leaves the last two false.
        std::array<bool, 8> exchanges{};
        for (std::size_t r = 0; r < static_cast<std::size_t>(ef.node_count); ++r) {
            free_face = free_face || free_surface_code(ef.codes[r]);
            exchanges[r] = heat_exchange_code(ef.codes[r]);
        }
        // A single free node switches the whole face to air, while the flags still decide node by
        // node which rows receive the exchange.
        const double alpha = free_face ? air_transfer : task.temp_third;
        const double K = free_face ? air_temperature : task.temp_tool;

        for (std::int32_t q = 1; q <= rule.point_count; ++q) {
            const double ds = ef.face.ptMeasure(q) * rule.weights(q);
            double tau_q = 0.0, v_q = 0.0, m_q = 0.0, T_q = 0.0;
            for (std::int32_t i = 1; i <= m; ++i) {
                const double N = rule.shape(i, q);
                const auto ki = static_cast<std::size_t>(i - 1);
                tau_q += N * tau[ki];
                v_q += N * surface.friction[ki];
                m_q += N * surface.sliding[ki];
                T_q += N * temperature[ki];
            }
            double c = 0.0, a = 0.0, rho = 0.0;
            THERMAL_PROPS(T_q, c, a, rho, task.law);
            // With alpha = 150 and c rho = 2.5e6, h is 0.06.
            const double h = alpha * 1000.0 / (c * rho);
            // The last factor is the share of friction heat entering the metal. It is one half at
            // T_q = K and falls as the surface gets hotter.
            const double q_f = (v_q * tau_q * m_q * 1e6 / (c * rho)) * f32(0.9) * K / (T_q + K);

            for (std::int32_t r = 1; r <= ef.node_count; ++r) {
                if (!exchanges[static_cast<std::size_t>(r - 1)])
                    continue;
                // Translates the face position into the element's local node, which indexes both
                // the shape table and the system.
                const std::int32_t a_node = rule.face_nodes(r);
                const double Na = rule.shape(a_node, q);
                for (std::int32_t u = 1; u <= ef.node_count; ++u) {
                    if (!exchanges[static_cast<std::size_t>(u - 1)])
                        continue;
                    const std::int32_t b_node = rule.face_nodes(u);
                    // Together with K h on the right-hand side this forms h (T - K), so both must
                    // keep the same sign. Testing both nodes keeps the term symmetric.
                    EM(a_node, b_node) -= Na * h * rule.shape(b_node, q) * ds;
                }
                rhs[a_node - 1] -= (K * h + q_f) * Na * ds;
            }
        }
    }
    return 0;
}

// Belongs after the volume and face terms, since anything added later would alter equations
// already fixed.
std::int32_t ELEM_HEAT_BC(std::int32_t element, std::int32_t n, const model::Mesh3D& mesh, double* matrix,
                          double* rhs, const ExtrusionTask& task)
{
    const model::Grid3D& grid = mesh.grid;
    const std::int32_t m = solid_node_count(grid.conn, grid.elemNodes, element);
    assert(m <= n);
    for (std::int32_t a = 1; a <= m; ++a) {
        const std::int32_t node = grid.node(a, element);
        // With z_max = 200, nodes from about z = 199.99 upwards are fixed, including any beyond
        // z_max.
        if (task.z_max <= grid.coord(node).z + f32(0.01))
            APPLY_FIXED_DOF(a, mesh.result(node).temperature, n, matrix, rhs);
    }
    return 0;
}

void UPWIND_WEIGHTS(const ElementTypeTable& element_types, double* weights, double* axial_derivatives, double value)
{
    constexpr std::int32_t m = 15;
    assert(element_types.node_count == m);
    // Direction of the correction of each node along the axis.
    constexpr std::array<double, m> s = {1, 1, 1, -1, -1, -1, 2, 2, 2, 1, 1, 1, -1, -1, -1};
    const double magnitude = std::abs(value);
    // A value of 10 gives 0.5 and -20 gives -0.75. The threshold also keeps zero out of the
    // division.
    const double alpha = magnitude <= 5.0 ? 0.0 : std::copysign(1.0 - 5.0 / magnitude, value);
    for (std::int32_t p = 1; p <= element_types.point_count; ++p) {
        const double z = element_types.points(p)(4);
        for (std::int32_t a = 1; a <= m; ++a) {
            // Zero-based position, 15 entries per point: p = 2, a = 3 lands at 17.
            const auto k = static_cast<std::size_t>(p - 1) * m + static_cast<std::size_t>(a - 1);
            const double sa = s[static_cast<std::size_t>(a - 1)];
            // The cubic vanishes at z = -1, 0 and 1, so the weights equal the shape functions
            // there. For z = 0.5, alpha = 0.5 and sa = 1 the correction is about -0.117.
            weights[k] = element_types.shape(a, p) + sa * alpha * (5.0 / 8.0) * z * (z * z - 1.0);
            // Uses the exact derivative of that cubic, so a change to one line must be carried
            // into the other.
            axial_derivatives[k] = element_types.dshape_3(a, p) + sa * alpha * (5.0 / 8.0) * (3.0 * z * z - 1.0);
        }
    }
}

}  // namespace kalvix::elements
