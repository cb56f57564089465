// Die zones and the surface values of the friction term.
#include "kalvix/elements/die_zones.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cmath>
#include <string>

namespace kalvix::elements {

using platform::f32;

namespace {

// Surface nodes whose friction factor is cleared after the zone values: the
// symmetry plane x = 0.
bool frictionless_code(std::int8_t code) { return code == 5 || code == 69; }

double node_z(const model::Mesh3D& mesh, const model::SurfaceNode& s) { return mesh.grid.coord(s.node).z; }

// The section area `k` by which dVp0 divides; zero stops the run.
double divisor_area(const ExtrusionTask& task, int k)
{
    const double a = task.section_area(k);
    if (a == 0.0)
        platform::fatal_stop("dVp0: section area " + std::to_string(k) + " is 0, the zone speeds are undefined");
    return a;
}

// dVp0 finds the speed of every zone.
bool zone_speeds_defined(const ExtrusionTask& task)
{
    switch (task.zone_count) {
    case 1: return true;
    case 2: return task.section_area(1) != 0.0;
    case 3: return task.section_area(1) != 0.0 && task.section_area(2) != 0.0;
    default: return false;
    }
}

}  // namespace

double ram_end_start(const ExtrusionTask& task)
{
    const std::int16_t n = task.zone_count;
    const double top = task.zone_plane(n);
    const double floor = n == 1 ? task.zone_base : task.zone_plane(n - 1);
    return top - ram_end_share * (top - floor);
}

std::int32_t ZONE_BOUND_VAL(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    const double tol = f32(0.01);
    const double p1 = task.zone_plane(1), p2 = task.zone_plane(2);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        model::SurfaceNode& node = mesh.surfNode(s);
        node.friction = static_cast<float>(task.friction(2));
        const double z = node_z(mesh, node);
        if (task.zone_count == 3) {
            if (z >= p1 + tol)
                node.friction = static_cast<float>(task.friction(3));
            if (z >= p2 + tol)
                node.friction = static_cast<float>(task.friction(1));
        } else if (task.zone_count == 2) {
            if (z >= p1 + tol)
                node.friction = static_cast<float>(task.friction(1));
        }
        if (frictionless_code(mesh.grid.nodeCode(node.node)))
            node.friction = 0.0f;
    }
    return 0;
}

std::int32_t DIE_PLANE_GAP(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    if (task.zone_count < 1 || task.zone_count > 3)
        return 0;
    const double v = task.extrusion_velocity;
    const double start = ram_end_start(task);
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
        if (mesh.grid.coord(i).z <= start)
            continue;
        model::NodeResult& r = mesh.result(i);
        r.vx = 0.0f;
        r.vy = 0.0f;
        r.vz = static_cast<float>(-v);
        const std::int32_t s = mesh.grid.surfIndex(i);
        if (s > 0)
            mesh.surfNode(s).friction = 1.0f;
    }
    return 0;
}

std::int32_t dVp0(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    const double v = task.extrusion_velocity;
    const std::int16_t zones = task.zone_count;
    double u1 = 0.0, u2 = 0.0, u3 = 0.0;
    if (zones == 1) {
        u1 = v;
    } else if (zones == 2) {
        u1 = (task.section_area(2) / divisor_area(task, 1)) * v;
        u2 = v;
    } else if (zones == 3) {
        u1 = (task.section_area(3) / divisor_area(task, 1)) * v;
        u2 = (task.section_area(3) / divisor_area(task, 2)) * v;
        u3 = v;
    } else {
        platform::fatal_stop("error in dVp0");
    }

    const double base = f32(0.1) * std::fabs(v);
    const double tol = f32(1.0e-5);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
        model::SurfaceNode& node = mesh.surfNode(s);
        const double z = node_z(mesh, node);
        double speed = std::fabs(u1);
        if (zones >= 2 && z >= task.zone_plane(1) + tol)
            speed = std::fabs(u2);
        if (zones == 3 && z >= task.zone_plane(2) + tol)
            speed = std::fabs(u3);
        const double slip = 1.0 - static_cast<double>(node.friction);
        node.dvp = static_cast<float>(std::fabs(slip * slip * speed + base));
    }
    return 0;
}

void restore_surface_values(model::Mesh3D& mesh, const ExtrusionTask& task)
{
    ZONE_BOUND_VAL(mesh, task);
    if (zone_speeds_defined(task))
        dVp0(mesh, task);
}

std::int32_t DVP_M(model::Mesh3D& mesh)
{
    return platform::guarded_entry("DVP_M", [&] {
        // The sliding value is the node's own speed: the friction term
        // divides the friction stress by it, so that at the speed of the
        // solution the stress is the factor's m k, and the heat element takes
        // it as the speed of the friction heat.  Lowering it for the nodes
        // faster than half the fastest (by (vmax / 2 v)^4) made the friction
        // at the die opening up to 16 m k.
        const double e = f32(1.0e-8);
        for (std::int32_t s = 1; s <= mesh.surfCount; ++s) {
            model::SurfaceNode& node = mesh.surfNode(s);
            const model::NodeResult& r = mesh.result(node.node);
            const double v = std::sqrt(r.vx * r.vx + r.vy * r.vy + r.vz * r.vz);
            node.dvp = static_cast<float>(v + e);
        }
        return std::int32_t{0};
    });
}

}  // namespace kalvix::elements
