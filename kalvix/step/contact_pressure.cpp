// PNORM: normal stresses at the contact-face points and the contact pressure
// of the faces normal to the extrusion axis.
//
// At every point of every contact face of every wedge the strain rates come
// from the nodal velocities (global derivatives through JACOBIAN_3D at the
// face point), the viscosity from FLOW_STRESS at the point's effective rate,
// strain and temperature, and the stress from the rates, that viscosity and
// the interpolated nodal mean stress.  The normal stress n . S . n is stored
// in the face (ptWork).  The points whose outward normal has nz >= 0.999 (the
// faces across the axis) add their normal force and area:
//   axial_force    = sum dA sigma_n w / 1e6       (MN)
//   axial_pressure = axial_force 1e6 / sum dA w   (MPa; 0 without such points)
// dA is the face's area factor (ptMeasure), w the face rule's weight.
// Tetrahedra are passed over.
#include "kalvix/elements/contact_surface.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"

#include <cmath>

namespace kalvix::step {

using platform::f32;

std::int32_t PNORM(model::Mesh3D& mesh, const elements::FaceRuleTable& face_rules, elements::ExtrusionTask& task)
{
    return platform::guarded_entry("PNORM", [&] {
        const model::Grid3D& grid = mesh.grid;
        const std::int32_t nodes = grid.elemNodes;
        const double two_thirds = f32(2.0 / 3.0);
        const double axial = f32(0.999);
        double force = 0.0, area = 0.0;

        double x[15], y[15], z[15], vx[15], vy[15], vz[15], mean[15], temp[15], strain[15];
        double dx[15], dy[15], dz[15];
        for (std::int32_t e = 1; e <= grid.elemCount; ++e) {
            if (!grid.is_wedge(e))
                continue;
            for (std::int32_t j = 1; j <= nodes; ++j) {
                const std::int32_t n = grid.node(j, e);
                const model::Point3& p = grid.coord(n);
                const model::NodeResult& r = mesh.result(n);
                x[j - 1] = p.x;
                y[j - 1] = p.y;
                z[j - 1] = p.z;
                vx[j - 1] = r.vx;
                vy[j - 1] = r.vy;
                vz[j - 1] = r.vz;
                mean[j - 1] = r.meanStress;
                temp[j - 1] = r.temperature;
                strain[j - 1] = r.effStrain;
            }
            const std::int32_t faces = mesh.elemFaces(e).faceCount;
            for (std::int32_t k = 1; k <= faces; ++k) {
                const elements::ListedFace listed = elements::listed_face(mesh, e, k, "PNORM", 4, 14);
                const elements::FaceRule& rule = face_rules.integration_rule(listed.type);
                model::ContactFace& face = *listed.face;
                for (std::int32_t p = 1; p <= listed.points; ++p) {
                    double jac[9], inv[9], det = 0.0;
                    elements::JACOBIAN_3D(jac, inv, p, rule.point_count, nodes, rule.dshape_1.data(),
                                          rule.dshape_2.data(), rule.dshape_3.data(), x, y, z, det);
                    for (std::int32_t j = 1; j <= nodes; ++j) {
                        const double d1 = rule.dshape_1(j, p), d2 = rule.dshape_2(j, p), d3 = rule.dshape_3(j, p);
                        dx[j - 1] = inv[0] * d1 + inv[3] * d2 + inv[6] * d3;
                        dy[j - 1] = inv[1] * d1 + inv[4] * d2 + inv[7] * d3;
                        dz[j - 1] = inv[2] * d1 + inv[5] * d2 + inv[8] * d3;
                    }
                    float exx = 0.0f, eyy = 0.0f, ezz = 0.0f, exy = 0.0f, eyz = 0.0f, ezx = 0.0f;
                    double ev = 0.0, eps = 0.0, t = 0.0, sm = 0.0;
                    for (std::int32_t i = 0; i < nodes; ++i) {
                        exx = static_cast<float>(exx + dx[i] * vx[i]);
                        eyy = static_cast<float>(eyy + dy[i] * vy[i]);
                        ezz = static_cast<float>(ezz + dz[i] * vz[i]);
                        exy = static_cast<float>(exy + 0.5 * (dy[i] * vx[i] + dx[i] * vy[i]));
                        eyz = static_cast<float>(eyz + 0.5 * (dz[i] * vy[i] + dy[i] * vz[i]));
                        ezx = static_cast<float>(ezx + 0.5 * (dx[i] * vz[i] + dz[i] * vx[i]));
                        ev += dx[i] * vx[i] + dy[i] * vy[i] + dz[i] * vz[i];
                        const double shape = rule.shape(i + 1, p);
                        eps += shape * strain[i];
                        t += shape * temp[i];
                        sm += shape * mean[i];
                    }
                    const double a = exx, b = eyy, c = ezz, d = exy, f = eyz, g = ezx;
                    double rate = std::sqrt(two_thirds * ((a - b) * (a - b) + (b - c) * (b - c) + (c - a) * (c - a)) +
                                            4.0 * (d * d + f * f + g * g));
                    double sigma = 0.0, mu = 0.0;
                    elements::FLOW_STRESS(rate, eps, t, sigma, mu, task.law);

                    const double sxx = 2.0 * mu * (a - ev / 3.0) + sm;
                    const double syy = 2.0 * mu * (b - ev / 3.0) + sm;
                    const double szz = 2.0 * mu * (c - ev / 3.0) + sm;
                    const double sxy = 2.0 * mu * d, syz = 2.0 * mu * f, szx = 2.0 * mu * g;
                    const double nx = face.ptFrame(1)(p), ny = face.ptFrame(2)(p), nz = face.ptFrame(3)(p);
                    const double sigma_n = sxx * nx * nx + syy * ny * ny + szz * nz * nz + 2.0 * sxy * nx * ny +
                                           2.0 * syz * ny * nz + 2.0 * szx * nz * nx;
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
