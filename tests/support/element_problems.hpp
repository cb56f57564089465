// Pieces of the element problems that the tests and benchmarks of the element
// matrices set up alike: a task whose law is the built-in entry 7 (flow
// stress 1/sqrt(3) at every rate, so that the viscosity is 1/(sqrt(3) H)),
// a model turned about the z axis, the last-occurrence marks that the
// frontal solver reads, and a block of wedges with a flow through it.  Link
// kalvix_elements and mesh_block with it.
#pragma once

#include "kalvix/elements/material.hpp"
#include "kalvix/model/mesh3d.hpp"
#include "support/mesh_block.hpp"
#include "platform/f32.hpp"

#include <cstdint>
#include <vector>

namespace testing_support {

// The law 7 with the thermal constants 896, 2000, 75 of the built-in entries
// and the limit temperature 1200 of the task defaults; the friction blend
// 0.05 / 0.95 of the step loop and the ram speed 1.
inline kalvix::elements::ExtrusionTask mises_task()
{
    kalvix::elements::MaterialTable table;
    table.count = kalvix::elements::builtin_material_count;
    table.entries.assign(table.count);
    kalvix::elements::fill_builtin_materials(table);
    kalvix::elements::ExtrusionTask task;
    task.law = table.entries(7);
    task.law.law_temp_limit = 1200.0;
    task.extrusion_velocity = 1.0;
    task.slide_frac = platform::f32(0.05);
    task.slide_rest = 1.0 - task.slide_frac;
    return task;
}

// Turns the model about the z axis so that x runs along (c, s): with (0.8,
// 0.6) no edge of a block stays parallel to an axis, so the element matrices
// are checked in general position.
inline void turn_about_z(kalvix::model::Mesh3D& mesh, double c = 0.8, double s = 0.6)
{
    for (auto& p : mesh.grid.coord) {
        const double x = p.x, y = p.y;
        p.x = c * x - s * y;
        p.y = s * x + c * y;
    }
}

// The unit cube in nx x ny x nz cells of two wedges, turned about the z
// axis: the bottom z = 0 held (codes 8 and 72), the top z = 1 moving in at
// vz = -1 (codes 10 and 74), the sides free (1 and 65).  The starting
// velocities, which set the viscosity, run from the inflow to rest at the
// bottom.
inline kalvix::model::Mesh3D flow_block(std::int32_t nx = 2, std::int32_t ny = 2, std::int32_t nz = 2)
{
    kalvix::model::Mesh3D mesh = mesh_of_block(make_wedge_block(nx, ny, nz));
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const auto& p = mesh.grid.coord(k);
        const std::int8_t corner = k <= mesh.grid.cornerCount ? 64 : 0;
        std::int8_t& code = mesh.grid.nodeCode(k);
        if (p.z == 0.0)
            code = static_cast<std::int8_t>(8 + corner);
        else if (p.z == 1.0)
            code = static_cast<std::int8_t>(10 + corner);
        auto& r = mesh.result(k);
        r.vx = static_cast<float>(0.3 * p.x * p.z * (1.0 - p.z));
        r.vy = static_cast<float>(-0.2 * p.y * p.z * (1.0 - p.z));
        r.vz = static_cast<float>(-p.z * (2.0 - p.z));
    }
    turn_about_z(mesh);
    return mesh;
}

// Stores each node's last occurrence in element order negative, as the direct
// solution marks the element lists for the frontal solver.
inline void mark_last_occurrences(kalvix::model::Mesh3D& mesh)
{
    std::vector<bool> seen(static_cast<std::size_t>(mesh.grid.nodeCount) + 1, false);
    for (std::int32_t e = mesh.grid.elemCount; e >= 1; --e)
        for (std::int32_t k = 1; k <= mesh.grid.elemNodes; ++k) {
            std::int32_t& v = mesh.grid.conn(k, e);
            if (v > 0 && !seen[static_cast<std::size_t>(v)]) {
                seen[static_cast<std::size_t>(v)] = true;
                v = -v;
            }
        }
}

}  // namespace testing_support
