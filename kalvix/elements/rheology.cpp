// Rheology of the mesh and the first velocity field.
#include "kalvix/elements/rheology.hpp"

#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kalvix::elements {

using platform::f32;

namespace {

// A denominator of `routine`; zero stops the run naming it.
double nonzero(double value, const char* routine, const char* what)
{
    if (value == 0.0)
        platform::fatal_stop(std::string(routine) + ": " + what + " is 0");
    return value;
}

double largest_area(const ExtrusionTask& task)
{
    double amax = task.section_area(5);
    for (int k = 4; k >= 1; --k)
        amax = std::max(amax, task.section_area(k));
    return amax;
}

// Strain and strain rate of REOLOG_FIRST at axial position z.
struct FirstEstimate {
    bool three_zone = false;
    double z0 = 0.0, z1 = 0.0, z2 = 0.0, z3 = 0.0;
    // Two-zone constants.
    double lambda = 0.0, r = 0.0, rmin = 0.0;
    // Three-zone constants.
    double lambda1 = 0.0, lambda2 = 0.0, r1 = 0.0, rmin1 = 0.0, r2 = 0.0, rmin2 = 0.0;

    explicit FirstEstimate(const ExtrusionTask& task)
    {
        static constexpr const char* routine = "REOLOG_FIRST";
        const auto& a = task.section_area;
        const double amax = largest_area(task);
        const double v = task.extrusion_velocity;
        z0 = task.zone_base;
        z1 = task.zone_plane(1);
        z2 = task.zone_plane(2);
        z3 = task.zone_plane(3);
        three_zone = z3 > z2;
        nonzero(v, routine, "extrusion_velocity");
        nonzero(z1 - z0, routine, "zone_plane(1) - zone_base");
        nonzero(z2 - z1, routine, "zone_plane(2) - zone_plane(1)");
        if (!three_zone) {
            lambda = amax / nonzero(a(1) + a(2) + a(3) + a(4) + a(5) - amax, routine,
                                    "the sum of the section areas less the largest (fewer than two non-zero areas)");
            r = lambda / ((z2 - z1) / (lambda * v * f32(0.2)));
            rmin = f32(0.01) * r;
        } else {
            lambda1 = amax / nonzero(a(2), routine, "section_area(2)");
            lambda2 = amax / nonzero(std::min({a(1), a(2), a(3)}), routine, "the smallest of section_area(1..3)");
            r1 = lambda1 / (((z3 - z2) / v) * lambda1 * f32(0.2));
            rmin1 = f32(0.01) * r1;
            r2 = (lambda2 - lambda1) / (((z2 - z1) / v) * lambda2 * 0.5);
            rmin2 = f32(0.01) * r2;
        }
    }

    void at(double z, double& eps, double& rate) const
    {
        if (!three_zone) {
            if (z <= z1) {
                eps = lambda;
                rate = ((z1 - z0) - (z1 - z)) / (z1 - z0) * r + rmin;
            } else {
                const double d = z2 - z, len = z2 - z1;
                eps = d * lambda / len + f32(0.01);
                rate = d * r / len + rmin;
            }
            return;
        }
        if (z <= z1) {
            eps = lambda2;
            rate = ((z1 - z0) - (z1 - z)) / (z1 - z0) * r2 + rmin2;
        }
        if (z >= z2) {
            const double d = z3 - z, len = z3 - z2;
            const double f = 1.0 - (len - d) / len;
            eps = f * lambda1 + f32(0.01);
            rate = f * r1 + rmin1;
        }
        if (z1 <= z && z <= z2) {
            const double d = z2 - z, len = z2 - z1;
            const double f = 1.0 - (len - d) / len;
            eps = f * (lambda2 - lambda1) + lambda1;
            rate = f * (r2 - r1) + r1;
        }
    }
};

}  // namespace

void REOLOG_AVER(const model::Mesh3D& mesh, ExtrusionTask& task)
{
    platform::guarded_entry("REOLOG_AVER", [&] {
        task.temp_max = 0.0;
        task.temp_min = 1.0e9;
        double all_count = 0.0, all_sum = 0.0, surface_count = 0.0, surface_sum = 0.0;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const model::NodeResult& r = mesh.result(i);
            all_count += 1.0;
            all_sum += r.flowStress;
            if (r.temperature >= task.temp_max)
                task.temp_max = r.temperature;
            if (r.temperature <= task.temp_min)
                task.temp_min = r.temperature;
            const std::int8_t code = mesh.grid.nodeCode(i);
            if (code != 0 && code != 64) {
                surface_count += 1.0;
                surface_sum += r.flowStress;
            }
        }
        task.mean_flow_stress = all_sum / all_count;
        if (surface_count > f32(0.0001))
            task.mean_flow_stress = surface_sum / surface_count;
    });
}

void REOLOG_FIRST(model::Mesh3D& mesh, ExtrusionTask& task)
{
    platform::guarded_entry("REOLOG_FIRST", [&] {
        const MaterialLaw law = task.law;
        const FirstEstimate estimate(task);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            model::NodeResult& r = mesh.result(i);
            double eps = 0.0, rate = 0.0;
            estimate.at(mesh.grid.coord(i).z, eps, rate);
            // The flow law bounds its own copies; the node keeps the estimate.
            double strain = eps, temperature = r.temperature, flow = r.flowStress, visc = 0.0;
            FLOW_STRESS(rate, strain, temperature, flow, visc, law);
            r.effStrain = static_cast<float>(eps);
            r.flowStress = static_cast<float>(flow);
            r.rateDivisor = static_cast<float>(visc);
            r.meanStress = static_cast<float>(-10.0 * flow);
        }
        double largest = 0.0, smallest = f32(1.0e20);
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const double visc = mesh.result(i).rateDivisor;
            largest = std::max(largest, visc);
            smallest = std::min(smallest, visc);
        }
        task.visc_max = largest;
        task.visc_min = smallest;
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
            mesh.result(i).rateDivisor = static_cast<float>(largest);
        INIT_VELOCITY_3D(mesh, task);
    });
}

void INIT_VELOCITY_3D(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    const double a1 = nonzero(task.section_area(1), "INIT_VELOCITY_3D", "section_area(1)");
    const double ve = task.extrusion_velocity;
    const double vp = (largest_area(task) / a1) * ve;
    const double die_plane = task.zone_plane(1);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        model::NodeResult& r = mesh.result(i);
        r.vx = 0.0f;
        r.vy = 0.0f;
        if (mesh.grid.coord(i).z > die_plane) {
            r.vz = static_cast<float>(-ve);
        } else {
            r.vz = static_cast<float>(-vp);
            r.meanStress = 0.0f;
        }
        switch (mesh.grid.nodeCode(i)) {
        case 2: case 3: case 7: case 8: case 9:
        case 66: case 67: case 71: case 72: case 73:
            r.vz = 0.0f;
            break;
        default:
            break;
        }
    }
}

}  // namespace kalvix::elements
