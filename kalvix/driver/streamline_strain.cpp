/*
 * Estimates the strain each corner node has gathered by following the flow backwards from it and
 * summing rate times time step. Every step asks Point_UZ for the velocity and rate at the current
 * point, which are those of one nearby node and not interpolated. Mid-side nodes are filled
 * afterwards from the corners, so the corner pass has to be complete first.
 */
#include "kalvix/driver/streamline_strain.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>

namespace kalvix::driver {

namespace {

using model::Mesh3D;
using model::NodeResult;

double speed_of(double vx, double vy, double vz) { return std::sqrt(vx * vx + vy * vy + vz * vz); }

// Corners with these codes keep the strain 0 given to every node at the start.
bool untraced_code(std::int8_t c) { return c == 8 || c == 72 || c == 10 || c == 74; }

}  // namespace

void Point_UZ(const double& x, const double& y, const double& z, const Mesh3D& mesh, double& vx, double& vy,
              double& vz, double& rate)
{
    const double t = platform::f32(0.001);
    double d_min = 1e10;
    std::int32_t chosen = 0;
    std::int32_t i = 1;
    while (i <= mesh.grid.nodeCount) {
        const model::Point3& p = mesh.grid.coord(i);
        const double d = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z);
        // The start value 1e10 is a squared distance, so a point more than 1e5 from every suitable
        // node ends in the fatal stop. Nodes with too small a vz cannot be chosen, yet their
        // distance still sets the stride below.
        if (d <= d_min && std::abs(static_cast<double>(mesh.result(i).vz)) >= t) {
            d_min = d;
            chosen = i;
        }
        // The stride grows with the squared distance: for d_min = 1, d = 9 moves on by 2, d = 15
        // by 4 and d = 30 by 10.
        if (d <= 8.0 * d_min)
            i += 1;
        else if (d < 10.0 * d_min)
            i += 2;
        else if (d < 20.0 * d_min)
            i += 4;
        else
            i += 10;
    }
    if (chosen == 0)
        platform::fatal_stop(point_uz_stop);
    const NodeResult& r = mesh.result(chosen);
    vx = r.vx;
    vy = r.vy;
    vz = r.vz;
    const double divisor = r.rateDivisor;
    // The lower limit on the divisor prevents a division by zero and bounds the rate.
    rate = static_cast<double>(r.flowStress) / (divisor < t ? t : divisor);
}

std::int32_t STREAMLINE_STRAIN(Mesh3D& mesh)
{
    model::Grid3D& g = mesh.grid;
    double z_max = 0.0, z_min = 1e10, v_max = 0.0;
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        const double z = g.coord(n).z;
        if (z > z_max)
            z_max = z;
        if (z <= z_min)
            z_min = z;
        NodeResult& r = mesh.result(n);
        const double s = speed_of(r.vx, r.vy, r.vz);
        if (s > v_max)
            v_max = s;
        r.effStrain = 0.0f;
    }
    if (v_max == 0.0)
        return 0;  // a model at rest: no strain, and no time step to take

    const double h = (z_max - z_min) / 40.0;
    const double top = z_max - platform::f32(1e-5);
    const double cap = platform::f32(0.01);
    for (std::int32_t n = 1; n <= g.cornerCount; ++n) {
        if (untraced_code(g.nodeCode(n)))
            continue;
        double x = g.coord(n).x, y = g.coord(n).y, z = g.coord(n).z;
        double dt = h / v_max;
        double sum = 0.0;
        for (std::int32_t step = 0; step < 1000 && z < top; ++step) {
            double vx = 0.0, vy = 0.0, vz = 0.0, rate = 0.0;
            Point_UZ(x, y, z, mesh, vx, vy, vz, rate);
            const double increment = dt * rate;
            x -= dt * vx;
            y -= dt * vy;
            z -= dt * vz;
            sum += increment;
            // The speed is not zero here, since a chosen node has |vz| of at least 0.001. The new
            // step covers a path of h at the speed just sampled.
            dt = h / speed_of(vx, vy, vz);
            // The first test also guarantees a positive rate for the division. With rate 5 and h /
            // |v| = 0.01, an increment of 0.05 cuts the next step to 0.002, which adds about 0.01
            // if the rate holds.
            if (increment >= cap && cap / rate <= dt)
                dt = cap / rate;
        }
        mesh.result(n).effStrain = static_cast<float>(sum);
    }

    // Each row is a mid-side node followed by the two corners of its edge. Targets are local nodes
    // 7 to 15 and sources 1 to 6, so within an element no mean feeds another and the row order is
    // free.
    static constexpr std::int32_t means[9][3] = {{10, 1, 4}, {11, 2, 5}, {12, 3, 6}, {14, 4, 5}, {13, 4, 6},
                                                 {15, 5, 6}, {8, 1, 2},  {7, 1, 3},  {9, 2, 3}};
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        for (const auto& m : means) {
            const float a = mesh.result(g.node(m[1], e)).effStrain;
            const float b = mesh.result(g.node(m[2], e)).effStrain;
            mesh.result(g.node(m[0], e)).effStrain = (a + b) / 2.0f;
        }
    }
    return 0;
}

}  // namespace kalvix::driver
