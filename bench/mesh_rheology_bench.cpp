// Cost of the per-step surface and rheology passes over a whole 3D model, on
// blocks of 15-node wedges of growing size: REOLOG (element strain rates,
// nodal averages, the flow law; it runs after every solution and inside the
// iterative solvers' iterations), the contact-face data CALC_KON_EL +
// EXTRUD_PAR (after every rebuild of the contact faces) and DVP_M (after every
// direct solution).  Prints the best of `repeats` runs per block, per call and
// per element, and the peak memory REOLOG adds.
//
//   mesh_rheology_bench [repeats] [largest cells per edge]
#include "bench_measure.hpp"
#include "kalvix/elements/material.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "support/mesh_block.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

template <class Run>
double best_seconds(long repeats, Run run)
{
    double best = 1e30;
    for (long r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, bench::seconds_since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const long repeats = argc > 1 ? std::max(1L, std::atol(argv[1])) : 3;
    const int largest = argc > 2 ? std::max(2, std::atoi(argv[2])) : 24;
    auto& tables = kalvix::elements::element_tables();
    kalvix::elements::build_element_tables(tables);
    kalvix::elements::MaterialTable materials;
    materials.count = kalvix::elements::builtin_material_count;
    materials.entries.assign(materials.count);
    kalvix::elements::fill_builtin_materials(materials);

    std::printf("%8s %8s %8s | %10s %10s | %12s %10s | %10s\n", "cells", "elements", "nodes", "REOLOG s",
                "us/elem", "faces s", "us/face", "DVP_M s");
    double reolog_peak_mb = 0.0;
    for (int n = 6; n <= largest; n *= 2) {
        testing_support::WedgeBlockShape shape{1.0, 1.0, 2.0, 0.15, 11};
        kalvix::model::Mesh3D mesh =
            testing_support::mesh_of_block(testing_support::make_wedge_block(n, n, 2 * n, shape), {0.0, 0.0, 100.0});
        for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i) {
            const auto& p = mesh.grid.coord(i);
            auto& r = mesh.result(i);
            r.vx = static_cast<float>(0.3 * p.x * p.z);
            r.vy = static_cast<float>(-0.2 * p.y);
            r.vz = static_cast<float>(-(p.z - 100.0) * (p.z - 100.0));
            r.effStrain = 0.5f;
            r.temperature = 450.0f;
        }
        kalvix::elements::ExtrusionTask task;
        task.law = materials.entries(1);
        task.zone_base = 100.0;
        task.zone_plane(2) = 102.0;

        double change = 0.0;
        bench::PeakMemory memory;
        memory.start();
        const double reolog = best_seconds(repeats, [&] { kalvix::elements::REOLOG(mesh, task, tables.ET_WEDGE15, change); });
        reolog_peak_mb = std::max(reolog_peak_mb, memory.peak_mb());
        const double faces = best_seconds(repeats, [&] {
            kalvix::elements::CALC_KON_EL(mesh, tables.FR_WEDGE15, tables.FR_TETRA10);
            kalvix::elements::EXTRUD_PAR(mesh, tables.FR_WEDGE15, tables.FR_TETRA10);
        });
        const double dvp = best_seconds(repeats, [&] { kalvix::elements::DVP_M(mesh); });
        std::printf("%8d %8d %8d | %10.4f %10.2f | %12.4f %10.2f | %10.5f\n", n, mesh.grid.elemCount,
                    mesh.grid.nodeCount, reolog, 1e6 * reolog / mesh.grid.elemCount, faces,
                    1e6 * faces / mesh.contCount, dvp);
    }
    std::printf("peak memory added by REOLOG on the largest block: %.1f MB\n", reolog_peak_mb);
    return 0;
}
