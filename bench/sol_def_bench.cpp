// The direct step solution SOL_DEF (mode 1) against UMFPACK on the same
// assembled matrix.
//
// Flow blocks of wedges (the unit cube in nx x ny x nz cells, the top face
// moving in, the bottom held) of growing size.  SOL_DEF runs as the step loop
// calls it: ELEM_MATRIX forms the element systems while FRONT_SOLVE
// eliminates.  It runs twice: with the default cap of 512000000 units, where
// every eliminated equation stays in memory, and with a cap of four times the
// front's own storage, where the buffers spill to a scratch file.  UMFPACK
// factorises and solves the matrix assembled from the same element systems
// (symbolic, numeric and solve phases; forming and assembly not timed, their
// time printed apart).  For each size: equations, the front, time and peak
// resident memory of each run, the ratios to UMFPACK and how far the
// solutions lie apart.
//
// Run by scripts/bench (one BLAS thread).  Arguments: sizes as nx,ny,nz.
#include "bench_measure.hpp"
#include "kalvix/elements/element_matrix.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/step/front_size.hpp"
#include "kalvix/step/sol_def.hpp"
#include "support/element_problems.hpp"
#include "umfpack_run.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kalvix::model::Mesh3D;

struct Run {
    double seconds = 0.0, peak_mb = 0.0;
    std::int32_t front = 0, spills = 0;
    std::vector<double> x;  // vx, vy, vz of the nodes and the corner mean stresses
};

std::vector<double> solution_of(const Mesh3D& mesh)
{
    const std::int32_t nn = mesh.grid.nodeCount;
    std::vector<double> x(static_cast<std::size_t>(3 * nn + mesh.grid.cornerCount));
    for (std::int32_t i = 1; i <= nn; ++i) {
        const auto& r = mesh.result(i);
        x[static_cast<std::size_t>(i - 1)] = r.vx;
        x[static_cast<std::size_t>(nn + i - 1)] = r.vy;
        x[static_cast<std::size_t>(2 * nn + i - 1)] = r.vz;
    }
    for (std::int32_t i = 1; i <= mesh.grid.cornerCount; ++i)
        x[static_cast<std::size_t>(3 * nn + i - 1)] = mesh.result(i).meanStress;
    return x;
}

Run sol_def(const Mesh3D& block, kalvix::elements::ExtrusionTask task, std::int32_t cap)
{
    const auto& t = kalvix::elements::element_tables();
    Mesh3D mesh = block;
    task.band_memory = cap;
    Run out;
    bench::PeakMemory mem;
    mem.start();
    const auto t0 = std::chrono::steady_clock::now();
    kalvix::step::SOL_DEF(mesh, t.ET_WEDGE15, t.FR_WEDGE15, t.ET_TETRA10, t.FR_TETRA10, kalvix::elements::kind_flow,
                          task);
    out.seconds = bench::seconds_since(t0);
    out.peak_mb = mem.peak_mb();
    out.front = task.band_stats.mech.front;
    out.spills = task.band_stats.mech.spills;
    out.x = solution_of(mesh);
    return out;
}

// The element systems of the block assembled in compressed columns.
bench::SparseSystem assembled(const Mesh3D& mesh, const kalvix::elements::ExtrusionTask& task, double& forming_s)
{
    const auto& t = kalvix::elements::element_tables();
    constexpr std::int32_t ncn = 51;
    const std::int32_t n = 3 * mesh.grid.nodeCount + mesh.grid.cornerCount;
    bench::TripletSystem triplets(n);
    std::vector<std::int32_t> list(ncn);
    std::vector<double> est(ncn * ncn), r(ncn);
    const auto t0 = std::chrono::steady_clock::now();
    for (std::int32_t e = 1; e <= mesh.grid.elemCount; ++e) {
        kalvix::elements::ELEM_MATRIX(ncn, e, list.data(), kalvix::elements::kind_flow, mesh, est.data(), r.data(),
                                      t.ET_WEDGE15, t.FR_WEDGE15, task);
        triplets.add_element(ncn, list.data(), est.data(), r.data());
    }
    forming_s = bench::seconds_since(t0);
    return triplets.compressed();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<bench::BlockSize> sizes = bench::block_sizes(argc, argv, {{3, 3, 6}, {4, 4, 8}, {6, 6, 12}, {8, 8, 16}});
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // large blocks go back to the system when freed
    kalvix::elements::build_element_tables(kalvix::elements::element_tables());
    kalvix::elements::ExtrusionTask task = testing_support::mises_task();
    task.band_scale = 1.0;

    std::printf("SOL_DEF mode 1 on flow blocks of wedges, against UMFPACK on the assembled matrix\n");
    std::printf("in memory: cap 512000000; spilling: cap 4 x FRONT_WORDS(front)\n\n");
    std::printf("%9s %7s %5s | %8s %8s | %8s %8s %6s | %8s %8s %8s | %7s %7s %7s | %8s\n", "block", "N", "front",
                "mem s", "mem MB", "spill s", "spill MB", "spills", "umf s", "umf MB", "form s", "t ratio",
                "m ratio", "ms ratio", "rel.diff");
    for (const bench::BlockSize& s : sizes) {
        const Mesh3D block = testing_support::flow_block(s.nx, s.ny, s.nz);
        const Run in_memory = sol_def(block, task, 512000000);
        const std::int64_t tight = 4 * kalvix::step::FRONT_WORDS(in_memory.front);
        const Run spilling = sol_def(block, task, static_cast<std::int32_t>(std::min<std::int64_t>(tight, 512000000)));

        kalvix::elements::ExtrusionTask solved = task;
        solved.z_max = 1.0;
        double forming_s = 0.0;
        const bench::SparseSystem system = assembled(block, solved, forming_s);
        const bench::UmfpackRun u = bench::umfpack_run(system);

        char name[32];
        std::snprintf(name, sizeof name, "%dx%dx%d", s.nx, s.ny, s.nz);
        std::printf("%9s %7d %5d | %8.2f %8.1f | %8.2f %8.1f %6d | %8.2f %8.1f %8.2f | %7.2f %7.2f %7.2f | %8.1e\n",
                    name, system.n, in_memory.front, in_memory.seconds, in_memory.peak_mb, spilling.seconds,
                    spilling.peak_mb, spilling.spills, u.seconds, u.peak_mb, forming_s, in_memory.seconds / u.seconds,
                    in_memory.peak_mb / u.peak_mb, spilling.peak_mb / u.peak_mb,
                    bench::relative_difference(in_memory.x, u.x));
        if (spilling.x != in_memory.x)
            std::printf("  the spilling run differs from the in-memory run\n");
        std::fflush(stdout);
    }
    return 0;
}
