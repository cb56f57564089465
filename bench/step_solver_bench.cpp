// One pass of the iterative step SOLVER against UMFPACK on the same
// assembled mixed system.
//
// Flow channels of wedges (mesh_block.hpp: the ram face moving in, the side
// walls holding the flow, the end free; 10 % distortion) of growing size.
// SOLVER runs one pass (max_steps 0) as the step loop calls it, with the
// rheology, the contact stresses and the sliding values of the library and no
// store: the set-up, the sparse structure, the assembly through ELEM_STIFF_3D
// (with the eigenvalue check of every element) and the projected CG solve.
// Besides the pass, the element systems are formed once more on their own
// (all of ELEM_STIFF_3D, and its eigenvalue check alone) and assembled into
// compressed columns, which UMFPACK factorises and solves (symbolic, numeric
// and solve phases; forming and assembly not timed).  For each size:
// unknowns, time and peak resident memory of the pass, its iteration count,
// the time of one assembly on the pass's structure, the element forming
// times (the eigenvalue check also per element), UMFPACK's time
// and memory, the ratios and how far the velocities lie apart.
//
// Run by scripts/bench (one BLAS thread).  Arguments: sizes as nx,ny,nz.
#include "bench_measure.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/solvers/sm_struct.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/step/element_stiffness.hpp"
#include "kalvix/step/iterative_step.hpp"
#include "support/element_problems.hpp"
#include "support/mesh_block.hpp"
#include "umfpack_run.hpp"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kalvix::model::Mesh3D;
using kalvix::step::SolvData;

struct Pass {
    double seconds = 0.0, peak_mb = 0.0, assembly_s = 0.0;
    std::int32_t iterations = 0, unknowns = 0;
    std::vector<double> v;  // vx, vy, vz of every node
};

Pass solver_pass(const Mesh3D& channel, kalvix::elements::ExtrusionTask task)
{
    const auto& t = kalvix::elements::element_tables();
    Mesh3D mesh = channel;
    task.max_steps = 0;
    kalvix::step::iterative_step().routines.write_tk3 = [](kalvix::elements::ExtrusionTask&, Mesh3D&,
                                                           const kalvix::elements::FaceRuleTable&) {};
    Pass out;
    bench::PeakMemory mem;
    mem.start();
    const auto t0 = std::chrono::steady_clock::now();
    kalvix::step::SOLVER(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    out.seconds = bench::seconds_since(t0);
    out.peak_mb = mem.peak_mb();
    // The pass's assembly once more on the structure it leaves: the element
    // systems and their addition into the sparse matrix.
    const auto t1 = std::chrono::steady_clock::now();
    kalvix::solvers::modSmStruct::calcGlobSM();
    out.assembly_s = bench::seconds_since(t1);
    out.iterations = kalvix::step::iterative_step().itCount;
    out.unknowns = kalvix::step::modSolvData().feEqCount;
    for (std::int32_t k = 1; k <= mesh.grid.nodeCount; ++k)
        out.v.insert(out.v.end(), {mesh.result(k).vx, mesh.result(k).vy, mesh.result(k).vz});
    return out;
}

// The element systems of the pass's first assembly, formed again and
// assembled in compressed columns; the forming time with and without the
// eigenvalue check.
bench::SparseSystem assembled(const Mesh3D& mesh, const kalvix::elements::ExtrusionTask& task, double& forming_s,
                              double& eigen_s)
{
    const auto& t = kalvix::elements::element_tables();
    kalvix::step::SOLVER_SETUP(mesh, task, t.ET_WEDGE15, t.FR_WEDGE15);
    SolvData& d = kalvix::step::modSolvData();
    d.feElemRatio.assign(d.feElemCount, 0.0);
    d.feElemAspect.assign(d.feElemCount, 0.0);
    constexpr std::int32_t n = 51;
    bench::TripletSystem triplets(d.feEqCount);
    std::vector<std::int32_t> list(n);
    std::vector<double> em(n * n), rhs(n), eval(n);
    forming_s = eigen_s = 0.0;
    for (std::int32_t e = 1; e <= d.feElemCount; ++e) {
        auto t0 = std::chrono::steady_clock::now();
        kalvix::step::ELEM_STIFF_3D(d, e, em.data(), rhs.data(), n);
        forming_s += bench::seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        kalvix::step::eigenvalues_by_magnitude(n, em.data(), eval.data(), e);
        eigen_s += bench::seconds_since(t0);
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::int32_t c = (i - 1) / 15;
            list[static_cast<std::size_t>(i - 1)] =
                i <= 45 ? 3 * (d.feVrtxMap(i - 15 * c, e) - 1) + c + 1 : 3 * d.feNodeCount + d.feVrtxMap(i - 45, e);
        }
        // The pressure-pressure block is zero, as the sparse structure keeps it.
        triplets.add_element(n, list.data(), em.data(), rhs.data());
    }
    return triplets.compressed();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<bench::BlockSize> sizes = bench::block_sizes(argc, argv, {{3, 3, 4}, {6, 6, 8}, {9, 9, 12}, {12, 12, 14}});
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // large blocks go back to the system when freed
    kalvix::elements::build_element_tables(kalvix::elements::element_tables());
    const kalvix::elements::ExtrusionTask task = testing_support::mises_task();
    kalvix::solvers::open_solver_log();

    std::printf("One SOLVER pass (set-up, structure, assembly with the eigenvalue check, projected CG) against\n");
    std::printf("UMFPACK on the same assembled mixed system; channels of 15-node wedges, 10 %% distortion\n\n");
    std::printf("%9s %7s | %8s %8s %6s %8s | %8s %8s %8s | %8s %8s | %7s %7s | %8s\n", "channel", "unknowns",
                "pass s", "pass MB", "its", "asm s", "form s", "eigen s", "eigen us", "umf s", "umf MB", "t ratio",
                "m ratio", "v diff");
    for (const bench::BlockSize& s : sizes) {
        testing_support::WedgeBlockShape shape;
        shape.lx = s.nx;
        shape.ly = s.ny;
        shape.lz = s.nz;
        shape.distortion = 0.1;
        const Mesh3D channel = testing_support::channel_mesh(s.nx, s.ny, s.nz, shape);
        const Pass pass = solver_pass(channel, task);

        double forming_s = 0.0, eigen_s = 0.0;
        const bench::SparseSystem system = assembled(channel, task, forming_s, eigen_s);
        const bench::UmfpackRun u = bench::umfpack_run(system);
        const std::vector<double> u_v(u.x.begin(), u.x.begin() + static_cast<std::ptrdiff_t>(pass.v.size()));

        char name[32];
        std::snprintf(name, sizeof name, "%dx%dx%d", s.nx, s.ny, s.nz);
        const double eigen_us = 1e6 * eigen_s / static_cast<double>(channel.grid.elemCount);
        std::printf("%9s %7d | %8.3f %8.1f %6d %8.3f | %8.3f %8.3f %8.1f | %8.2f %8.1f | %7.3f %7.3f | %8.1e\n",
                    name, pass.unknowns, pass.seconds, pass.peak_mb, pass.iterations, pass.assembly_s, forming_s,
                    eigen_s, eigen_us, u.seconds, u.peak_mb, pass.seconds / u.seconds, pass.peak_mb / u.peak_mb,
                    bench::relative_difference(pass.v, u_v));
        std::fflush(stdout);
    }
    return 0;
}
