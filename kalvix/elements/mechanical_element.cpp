// The viscous and pressure terms of the mechanical element, and its prescribed
// velocities.
#include "kalvix/elements/mechanical_element.hpp"

#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "platform/f32.hpp"

#include <cassert>
#include <cmath>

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
        // The volume counts negative whichever way the element's nodes are
        // numbered, as the friction and the normal penalty of its faces are
        // subtracted over a positive area and volume.  On a swept wedge (det J
        // < 0 everywhere) this is det J itself.
        const double W = -std::abs(g.det) * element_types.weights(p);
        const double muW = mu * W;

        add_viscous_blocks(K, m, g, muW, c43, c23);
        // Pressure: the divergence of the velocity against the vertex functions.
        add_pressure_coupling(K, m, c, g, W, element_types, p);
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
        const double own[3] = {r.vx, r.vy, r.vz};
        // Codes 4 and 8 hold the node at rest in their components; the others
        // keep the node's own velocity.
        const std::int8_t code = mesh.grid.nodeCode(k);
        const bool at_rest = code_family(code) == 4 || code_family(code) == 8;
        const PrescribedComponents fixed = prescribed_components(code);
        for (std::int32_t c = 0; c < 3; ++c)
            if (fixed.fixed[static_cast<std::size_t>(c)])
                APPLY_FIXED_DOF(c * m + j, at_rest ? 0.0 : own[c], n, matrix, rhs);
    }
    return 0;
}

}  // namespace kalvix::elements
