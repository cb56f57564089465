// Cost of the element matrices against the frontal solve they feed.
//
// Blocks of 15-node wedges shaped like a piece of a swept profile (a small
// cross-section, long along z), turned about z so that no edge lies along an
// axis: the top moves in at vz = -1 (codes 10, 74), the sides touch the tool
// (codes 9, 73: friction faces and the normal contact term, friction factor
// 0.3, sliding scale 1, normal stress -10), the bottom is free (1, 65).  For
// each block the program times ELEM_MATRIX per element for the flow (kind 1,
// 51 unknowns) and the heat problem (kind 3, 15 unknowns: exchange with the
// tool on the sides and with the air at the bottom, fixed temperatures at the
// top), and FRONT_SOLVE of the flow system, which calls ELEM_MATRIX once per
// element itself; it prints both and the share of the solve that forming the
// element matrices takes (target: at most a quarter).
//
//   element_matrix_bench [repeats]
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/solvers/front_solve.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kalvix::model::Mesh3D;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

volatile double sink = 0.0;

Mesh3D profile_block(std::int32_t nx, std::int32_t ny, std::int32_t nz)
{
    testing_support::WedgeBlockShape shape;
    shape.lx = nx;
    shape.ly = ny;
    shape.lz = nz;
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(nx, ny, nz, shape));
    const double top = nz;
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k) {
        const auto& p = mesh.grid.coord(k);
        const std::int8_t corner = k <= mesh.grid.cornerCount ? 64 : 0;
        std::int8_t& code = mesh.grid.nodeCode(k);
        if (p.z == top)
            code = static_cast<std::int8_t>(10 + corner);
        else if (code != corner && p.z > 0.0)
            code = static_cast<std::int8_t>(9 + corner);
        auto& r = mesh.result(k);
        r.vz = -1.0f;
        r.vx = static_cast<float>(0.01 * p.x * (top - p.z) / top);
        r.temperature = static_cast<float>(400.0 + 2.0 * p.z);
        r.rateDivisor = 0.5f;
    }
    for (auto& s : mesh.surfNode) {
        s.friction = 0.3f;
        s.dvp = 1.0f;
        s.surfValue = 50.0f;
    }
    for (auto& f : mesh.contElem)
        for (std::int32_t q = 1; q <= f.pointCount; ++q) {
            f.ptMeasure(q) = 1.0f;  // unit cells: every face's area is the sum of its weights
            f.ptWork(q) = -10.0f;
        }
    testing_support::turn_about_z(mesh);
    return mesh;
}

// Microseconds per element of ELEM_MATRIX for one kind, the best of `repeats`
// sweeps over all elements.
double element_us(const Mesh3D& mesh, const kalvix::elements::ExtrusionTask& task, std::int32_t kind,
                  std::int32_t n, long repeats)
{
    const auto& t = kalvix::elements::element_tables();
    std::vector<std::int32_t> list(static_cast<std::size_t>(n));
    std::vector<double> K(static_cast<std::size_t>(n * n)), F(static_cast<std::size_t>(n));
    double best = 1e30, acc = 0.0;
    for (long r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e) {
            kalvix::elements::ELEM_MATRIX(n, e, list.data(), kind, mesh, K.data(), F.data(), t.ET_WEDGE15,
                                          t.FR_WEDGE15, task);
            acc += K[0] + F[0];
        }
        best = std::min(best, seconds_since(t0));
    }
    sink = acc;
    return best * 1e6 / mesh.grid.elemCount;
}

}  // namespace

int main(int argc, char** argv)
{
    const long repeats = argc > 1 ? std::max(1L, std::atol(argv[1])) : 3;
    auto& tables = kalvix::elements::element_tables();
    kalvix::elements::build_element_tables(tables);
    kalvix::elements::ExtrusionTask task = testing_support::mises_task();
    task.temp_third = 2000.0;
    task.temp_tool = 450.0;
    task.zone_plane(1) = 1e6;  // heat of plastic work everywhere

    struct Size {
        std::int32_t nx, ny, nz;
    };
    const Size sizes[] = {{5, 5, 20}, {6, 6, 111}};
    std::printf("%-12s %9s %9s %14s %14s %12s %12s %10s\n", "block", "wedges", "equations", "kind 1 us/el",
                "kind 3 us/el", "forming s", "FRONT_SOLVE s", "share");
    for (const Size& s : sizes) {
        const Mesh3D mesh = profile_block(s.nx, s.ny, s.nz);
        task.z_max = s.nz;
        const std::int32_t elements = mesh.grid.elemCount;
        const std::int32_t neq = 3 * mesh.grid.nodeCount + mesh.grid.cornerCount;
        const double flow_us = element_us(mesh, task, kalvix::elements::kind_flow, 51, repeats);
        const double heat_us = element_us(mesh, task, kalvix::elements::kind_heat, 15, repeats);

        Mesh3D marked = mesh;
        testing_support::mark_last_occurrences(marked);
        std::vector<double> x(static_cast<std::size_t>(neq));
        kalvix::solvers::FrontSolveStats stats;
        const auto t0 = Clock::now();
        const std::int32_t nfront = std::min(neq, 4000);
        kalvix::solvers::FRONT_SOLVE(neq, 51, 1, nfront, 1 << 24, 1 << 24,
                                     kalvix::elements::ElementMatrixRoutine{kalvix::elements::kind_flow, marked,
                                                                            tables.ET_WEDGE15, tables.FR_WEDGE15, task},
                                     x, elements, nullptr, &stats);
        const double solve_s = seconds_since(t0);
        double vz = 0.0;
        for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
            vz = std::min(vz, x[static_cast<std::size_t>(2 * mesh.grid.nodeCount + k - 1)]);
        sink = vz;

        const double forming_s = flow_us * 1e-6 * elements;
        char name[32];
        std::snprintf(name, sizeof name, "%dx%dx%d", s.nx, s.ny, s.nz);
        std::printf("%-12s %9d %9d %14.1f %14.1f %12.3f %12.3f %9.1f%%\n", name, elements, neq, flow_us, heat_us,
                    forming_s, solve_s, 100.0 * forming_s / solve_s);
        std::printf("%-12s largest front %d, %lld spills\n", "", stats.largest_front,
                    static_cast<long long>(stats.spills));
    }
    return 0;
}
