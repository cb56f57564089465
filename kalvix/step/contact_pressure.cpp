// PNORM: normal stresses at the contact-face points and the contact pressure
// of the faces normal to the extrusion axis.
//
// At every point of every contact face of every wedge the strain rates come
// from the nodal velocities (global derivatives through JACOBIAN_3D at the
// face point) and the stress from those rates, the viscosity of the solution
// and the interpolated nodal mean stress:
//   S = 2 mu (e - tr(e)/3 I) + mean I.
// mu is the corner nodes' viscosity (rateDivisor) under the linear vertex
// functions, the viscosity with which SOLVER's element stiffness solved the
// velocities and mean stresses, so that S is the stress whose balance the
// solution holds: over the ram face it gives the ram's force, whose power
// equals the viscous power of the solution.  The flow law's own viscosity at
// the point's rate would not: where the body moves nearly rigidly (the billet
// under the ram) flow stress over rate turns a rate of rounding size into a
// deviator of the full flow stress along its direction, which put from -10
// to +37 MPa on the ram pressure of a round bar whose solution carried
// 248 MPa, as the viscosity cap of REOLOG moved the rates of the billet.
// The normal stress n . S . n is stored in the face (ptWork).  The points
// whose outward normal has nz >= 0.999 (the faces across the axis) add their
// normal force and area:
//   axial_force    = sum dA sigma_n w / 1e6       (MN)
//   axial_pressure = axial_force 1e6 / sum dA w   (MPa; 0 without such points)
// dA is the face's area factor (ptMeasure), w the face rule's weight.
// Tetrahedra are passed over.
#include "kalvix/elements/contact_surface.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/nodal_stress.hpp"
#include "platform/f32.hpp"

#include <array>
#include <cmath>

namespace kalvix::step {

using platform::f32;

std::int32_t PNORM(model::Mesh3D& mesh, const elements::FaceRuleTable& face_rules, elements::ExtrusionTask& task)
{
    return platform::guarded_entry("PNORM", [&] {
        const model::Grid3D& grid = mesh.grid;
        const std::int32_t nodes_per_element = grid.elemNodes;
        const double axial = f32(0.999);
        double force = 0.0, area = 0.0;

        elements::SolidNodeData nodes;
        double mean[elements::max_solid_nodes], visc[6], dx[elements::max_solid_nodes], dy[elements::max_solid_nodes],
            dz[elements::max_solid_nodes];
        for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
            if (!grid.is_wedge(e))
                continue;
            elements::gather_solid_nodes(mesh, e, nodes_per_element, nodes);
            for (std::int32_t j = 0; j < nodes_per_element; ++j)
                mean[j] = mesh.result(nodes.node[static_cast<std::size_t>(j)]).meanStress;
            for (std::int32_t v = 0; v < 6; ++v)
                visc[v] = mesh.result(nodes.node[static_cast<std::size_t>(v)]).rateDivisor;
            const std::int32_t faces = mesh.elemFaces(e).faceCount;
            for (std::int32_t k = 1; k <= faces; ++k) {
                const elements::ListedFace listed = elements::listed_face(mesh, e, k, "PNORM", 4, 14);
                const elements::FaceRule& rule = face_rules.integration_rule(listed.type);
                model::ContactFace& face = *listed.face;
                for (std::int32_t p = 1; p <= listed.points; ++p) {
                    double jac[9], inv[9], det = 0.0;
                    elements::JACOBIAN_3D(jac, inv, p, rule.point_count, nodes_per_element, rule.dshape_1.data(),
                                          rule.dshape_2.data(), rule.dshape_3.data(), nodes.x.data(), nodes.y.data(),
                                          nodes.z.data(), det);
                    double ev = 0.0, sm = 0.0;
                    for (std::int32_t j = 1; j <= nodes_per_element; ++j) {
                        const auto i = static_cast<std::size_t>(j - 1);
                        const double d1 = rule.dshape_1(j, p), d2 = rule.dshape_2(j, p), d3 = rule.dshape_3(j, p);
                        dx[i] = inv[0] * d1 + inv[3] * d2 + inv[6] * d3;
                        dy[i] = inv[1] * d1 + inv[4] * d2 + inv[7] * d3;
                        dz[i] = inv[2] * d1 + inv[5] * d2 + inv[8] * d3;
                        ev += dx[i] * nodes.vx[i] + dy[i] * nodes.vy[i] + dz[i] * nodes.vz[i];
                        sm += rule.shape(j, p) * mean[i];
                    }
                    // The linear vertex functions at the point: L_k (1 - z) / 2
                    // below, L_k (1 + z) / 2 above.
                    const elements::LocalPoint& at = rule.points(p);
                    double mu = 0.0;
                    for (int k = 1; k <= 3; ++k)
                        mu += at(k) * (0.5 * (1.0 - at(4)) * visc[k - 1] + 0.5 * (1.0 + at(4)) * visc[k + 2]);
                    const elements::PointRates e = elements::point_strain_rates(
                        nodes_per_element, dx, dy, dz, nodes.vx.data(), nodes.vy.data(), nodes.vz.data());
                    const double em = ev / 3.0;
                    const std::array<double, 6> s = {2.0 * mu * (e[0] - em) + sm, 2.0 * mu * (e[1] - em) + sm,
                                                     2.0 * mu * (e[2] - em) + sm, 2.0 * mu * e[3],
                                                     2.0 * mu * e[4],             2.0 * mu * e[5]};
                    const double nz = face.ptFrame(3)(p);
                    const double sigma_n = normal_stress(s, face.ptFrame(1)(p), face.ptFrame(2)(p), nz);
                    face.ptWork(p) = static_cast<float>(sigma_n);
                    if (nz >= axial) {
                        const double da = face.ptMeasure(p), w = rule.weights(p);
                        force += da * sigma_n * w / 1.0e6;
                        area += da * w;
                    }
                }
            }
        }
        task.axial_force = force;
        task.axial_pressure = area > 0.0 ? force * 1.0e6 / area : 0.0;
        return std::int32_t{0};
    });
}

}  // namespace kalvix::step
