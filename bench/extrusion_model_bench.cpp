// Benchmark of the model build GEN_GR3D and the field transfer PERENOS_3D.
//
// Three set-ups from contour files (a square bar through a round die, process
// type 5; the same with a second die, type 3; two square strands in a round
// container, type 7), each meshed at the mesh levels 1 to 6 (GEN_2D_MECH) and
// built into a complete model; then the first at mesh level 6 with more
// layers (layer level 1 to 5).  Per build: the model size, the time of the
// whole chain, and the shares of its two searches, the element order
// (ELEM_NEIGHBOURS, once per build) and the surface normals (NORM_NDS, twice
// per build), each timed apart on the same grid or model.  Then PERENOS_3D
// of every field (selector 2) from the model of level k to that of level k +
// 1 of the first set-up, by mesh level and by layer level.  Runs in the current directory (it writes the
// contour file and "extrud.tk2").
//
//   extrusion_model_bench [repeats]     best of `repeats` runs (default 3)
#include "bench/bench_measure.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "support/contour_file_writer.hpp"
#include "support/reference_elements.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::model::Mesh3D;

struct SetUp {
    const char* fixture;
    std::int32_t process_type;
};

ExtrusionTask prepared(const SetUp& s, std::int32_t level, std::int8_t layers = 1)
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.process_type = s.process_type;
    task.mesh_level = static_cast<std::int8_t>(level);
    task.top_zone_length = 30.0;
    task.middle_zone_length = 8.0;
    task.extrusion_velocity = 1.0;
    task.friction.fill(0.3);
    task.temp_billet = 450.0;
    task.temp_tool = 400.0;
    task.contour_file = "bench.crs";
    kalvix::model::contour_file_state().reset();
    kalvix::model::section_mesh_state().reset();
    testing_support::write_contour_fixture("bench.crs", s.fixture);
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    kalvix::model::GEN_2D_MECH(task, box[0], box[1], box[2], box[3]);
    kalvix::taskfile::READ_FILE_2D_EXP(task);
    kalvix::elements::DATA_INPUT_CALC(task);
    task.grid3d_mode = layers;
    return task;
}

// Best wall time (ms) of `repeats` runs of `run`.
double best_ms(int repeats, const std::function<void()>& run)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, 1000.0 * bench::seconds_since(t0));
    }
    return best;
}

Mesh3D build(ExtrusionTask task)
{
    const auto& t = testing_support::built_element_tables();
    Mesh3D mesh;
    mesh.body = 1;
    kalvix::model::GEN_GR3D(mesh, task, t.FR_WEDGE15, t.FR_TETRA10, t.ET_TRI6_7, t.ET_WEDGE15, t.ET_TETRA10);
    return mesh;
}

// One row of the build table: the model of `task` and the time shares.
Mesh3D build_row(const SetUp& s, const ExtrusionTask& task, std::int32_t level, int repeats)
{
    Mesh3D mesh;
    bench::PeakMemory memory;
    memory.start();
    const double build_ms = best_ms(repeats, [&] { mesh = build(task); });
    const double peak = memory.peak_mb();

    // The element order on the builder's grid, as the chain meets it.
    ExtrusionTask copy = task;
    Mesh3D grid_only;
    grid_only.body = 1;
    if (copy.section_count >= 3)
        kalvix::model::BUILD_GR3D_B(grid_only, copy);
    else
        kalvix::model::BUILD_GR3D_A(grid_only, copy);
    const double order_ms = best_ms(repeats, [&] {
        kalvix::model::Grid3D g = grid_only.grid;
        std::int32_t w0 = 0, w1 = 0;
        kalvix::model::ELEM_NEIGHBOURS(g, w0, w1);
    });
    const double normals_ms = 2.0 * best_ms(repeats, [&] { kalvix::model::NORM_NDS(mesh, task); });
    std::printf("%-22s %4d %5d %6d %8d %8d %8d %8d %10.1f %8.1f%% %8.1f%% %8.1f\n", s.fixture, s.process_type, level,
                task.grid3d_mode, mesh.grid.elemCount, mesh.grid.nodeCount, mesh.surfCount, mesh.contCount, build_ms,
                100.0 * order_ms / build_ms, 100.0 * normals_ms / build_ms, peak);
    std::fflush(stdout);
    return mesh;
}

void transfer_rows(const std::vector<Mesh3D>& models, int repeats)
{
    std::printf("%5s %15s %13s %10s %16s\n", "k", "source elements", "target nodes", "transfer", "per node (us)");
    for (std::size_t k = 0; k + 1 < models.size(); ++k) {
        const Mesh3D& source = models[k];
        Mesh3D target = models[k + 1];
        const std::int32_t selector = 2;
        const double ms = best_ms(repeats, [&] { kalvix::model::PERENOS_3D(source, target, selector); });
        std::printf("%5zu %15d %13d %10.1f %16.2f\n", k + 1, source.grid.elemCount, target.grid.nodeCount, ms,
                    1000.0 * ms / target.grid.nodeCount);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const SetUp setups[] = {{"square-tool1", 5}, {"square-tool1-tool2", 3}, {"container-two-squares", 7}};
    const char* header = "%-22s %4s %5s %6s %8s %8s %8s %8s %10s %9s %9s %8s\n";
    std::printf("GEN_GR3D at the mesh levels 1 to 6 (best of %d, ms; process type 7 meshes at level 2)\n", repeats);
    std::printf(header, "set-up", "type", "level", "layers", "elements", "nodes", "surface", "faces", "build", "order",
                "normals", "peak MB");
    std::vector<Mesh3D> by_level;
    for (const SetUp& s : setups)
        for (std::int32_t level = 1; level <= 6; ++level) {
            Mesh3D mesh = build_row(s, prepared(s, level), level, repeats);
            if (s.process_type == 5)
                by_level.push_back(std::move(mesh));
        }

    std::printf("\nGEN_GR3D of %s at mesh level 6 with more layers (layer level 1 to 5)\n", setups[0].fixture);
    std::printf(header, "set-up", "type", "level", "layers", "elements", "nodes", "surface", "faces", "build", "order",
                "normals", "peak MB");
    std::vector<Mesh3D> by_layers;
    for (std::int8_t layers = 1; layers <= 5; ++layers)
        by_layers.push_back(build_row(setups[0], prepared(setups[0], 6, layers), 6, repeats));

    std::printf("\nPERENOS_3D, selector 2, from mesh level k to k + 1 of %s (best of %d, ms)\n", setups[0].fixture,
                repeats);
    transfer_rows(by_level, repeats);
    std::printf("\nPERENOS_3D, selector 2, from layer level k to k + 1 at mesh level 6\n");
    transfer_rows(by_layers, repeats);
    return 0;
}
