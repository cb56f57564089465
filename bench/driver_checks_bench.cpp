// The integral results of the profile and the model checks on growing
// prisms of wedges.
//
// A prism of nx x ny x nz unit cells (two wedges each): the free end at
// z = 0, the die from 80 % of the height, the top plane held; a velocity
// field that turns and shifts the end.  Timed, each on its own copy of the
// model: INT_MAIN (its trace runs over every mesh node for every corner of
// the section grid), POTOK_CONTR, SOLVE_CONTR (one ELEM_MATRIX per element,
// the residual and scale vectors of N reals; the element matrices of the
// plain viscous law), JACOB_CONTR, and the model check a calculate call runs
// on the model it loads (the grid's layout, model::grid3d_fault, then
// model::grid3d_shape_fault, whose Jacobians at 42 points a wedge cost the
// most).  For each size: nodes, elements, the seconds of each call and the
// peak resident memory of SOLVE_CONTR.
//
// Arguments: sizes as nx,ny,nz (default 8,8,20 12,12,30 16,16,40).
#include "bench_measure.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "support/section_grids.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;

struct Size {
    std::int32_t nx, ny, nz;
};

Mesh3D prism(const Size& s)
{
    testing_support::WedgeBlockShape shape;
    shape.lx = s.nx;
    shape.ly = s.ny;
    shape.lz = s.nz;
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(s.nx, s.ny, s.nz, shape));
    const double die = 0.8 * s.nz;
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const auto& p = mesh.grid.coord(n);
        const std::int8_t corner = n <= mesh.grid.cornerCount ? 64 : 0;
        std::int8_t& code = mesh.grid.nodeCode(n);
        if (p.z == s.nz)
            code = static_cast<std::int8_t>(8 + corner);
        else if (code - corner == 1 && p.z >= die)
            code = static_cast<std::int8_t>(9 + corner);
        auto& r = mesh.result(n);
        r.vx = static_cast<float>(0.01 + 0.002 * (p.y - s.ny / 2.0));
        r.vy = static_cast<float>(-0.002 * (p.x - s.nx / 2.0));
        r.vz = static_cast<float>(-1.0 - 0.01 * p.z);
    }
    return mesh;
}

template <class Call>
double timed(Call&& call)
{
    const auto t0 = std::chrono::steady_clock::now();
    call();
    return bench::seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Size> sizes;
    for (int i = 1; i < argc; ++i) {
        Size s{};
        if (std::sscanf(argv[i], "%d,%d,%d", &s.nx, &s.ny, &s.nz) == 3)
            sizes.push_back(s);
    }
    if (sizes.empty())
        sizes = {{8, 8, 20}, {12, 12, 30}, {16, 16, 40}};

    kalvix::elements::ElementTables& t = kalvix::elements::element_tables();
    kalvix::elements::build_element_tables(t);
    std::printf("%-10s %8s %8s %10s %10s %10s %10s %10s %10s\n", "size", "nodes", "elements", "INT_MAIN", "POTOK",
                "SOLVE", "JACOB", "LOAD CHECK", "SOLVE MB");
    for (const Size& s : sizes) {
        const Mesh3D model = prism(s);
        ExtrusionTask task = testing_support::mises_task();
        task.law.law_model = 0;
        task.sections.assign(1, testing_support::rectangle_grid(s.nx, s.ny, s.nx, s.ny));
        task.section_count = 0;
        task.zone_base = 0.0;
        task.zone_plane(1) = s.nz;
        task.section_area(1) = static_cast<double>(s.nx) * s.ny;

        Mesh3D traced = model;
        const double t_int = timed([&] { kalvix::driver::INT_MAIN(task, traced); });
        double flow = 0.0, residual = 0.0, deviation = 0.0;
        const double t_potok = timed([&] { kalvix::driver::POTOK_CONTR(model, t.FR_WEDGE15, flow); });
        bench::PeakMemory mem;
        mem.start();
        const double t_solve =
            timed([&] { kalvix::driver::SOLVE_CONTR(model, t.ET_WEDGE15, t.FR_WEDGE15, task, residual); });
        const double solve_mb = mem.peak_mb();
        const double t_jacob = timed(
            [&] { kalvix::driver::JACOB_CONTR(model.grid, task, t.ET_WEDGE15, t.ET_TETRA10, deviation); });
        std::string fault;
        const double t_check = timed([&] {
            fault = kalvix::model::grid3d_fault(model.grid);
            if (fault.empty())
                fault = kalvix::model::grid3d_shape_fault(model.grid);
        });
        if (!fault.empty())
            std::printf("the model check finds: %s\n", fault.c_str());
        const std::string name = std::to_string(s.nx) + "x" + std::to_string(s.ny) + "x" + std::to_string(s.nz);
        std::printf("%-10s %8d %8d %10.4f %10.4f %10.4f %10.4f %10.4f %10.1f\n", name.c_str(), model.grid.nodeCount,
                    model.grid.elemCount, t_int, t_potok, t_solve, t_jacob, t_check, solve_mb);
    }
    return 0;
}
