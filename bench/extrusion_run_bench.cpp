// The whole extrusion calculation of a round bar through RUNCPP: the time of
// the prepare call and of every step of the calculate call, and the size of
// the model.
//
// A bar of radius 5 mm from a billet of radius 10 mm (R = 4) through a flat
// die, friction 0, ram speed 10 mm/s, a host table of the constant shear flow
// stress 57.735 MPa: process type 2 (the layer level 1 of the model builder)
// and type 1 (layer level 2), with the heat task off and on (a third contour,
// the billet section of the pre-heating, between the two).  The steps are
// timed through the driver's seam: a step runs from the node statistics at
// its start to the store at its end.  One BLAS thread is advised
// (OPENBLAS_NUM_THREADS=1).
#include "bench/bench_measure.hpp"
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "support/contour_file_writer.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    const char* name;
    std::int32_t process_type;
    std::int32_t heat;
    const char* contours;
};

struct StepTimes {
    Clock::time_point start;
    std::vector<double> steps;
};

std::int32_t call(std::int32_t state, const Run& run)
{
    std::int32_t result = 7, unused = 0, heat = run.heat, type = run.process_type;
    double real[24] = {};
    real[6] = 10.0;      // ram speed
    real[7] = 450.0;     // billet
    real[8] = 400.0;     // tool
    real[9] = 40.0;      // heat length: one second of pre-heating
    real[10] = 20000.0;  // heat transfer of the contact faces
    real[12] = 30.0;     // zone length
    std::int32_t header[7] = {0, 0, 0, 0, 2, 2, 2};
    std::int32_t table_length = 14;
    double table[14] = {0.0, 100.0, 1.0e-4, 1.0e5, 0.0, 2000.0};
    for (int k = 6; k < 14; ++k)
        table[k] = 57.735;
    const double heat1 = 896.0, heat3 = 75.0, heat2 = 2000.0;
    const std::string task = "bar", contour = "bar.crs";
    kalvix::driver::RUNCPP(result, type, state, &unused, *reinterpret_cast<const std::int8_t*>(&heat), real[6],
                           real[7], real[8], real[9], real[10], real[11], real[12], real[13], real[14], real[15],
                           real[16], real[17], real[18], real[19], real[20], real[21], real[22], real[23],
                           task.data(), static_cast<std::int32_t>(task.size()), contour.data(),
                           static_cast<std::int32_t>(contour.size()), header, table_length, table, heat1, heat3,
                           heat2);
    if (result != 0)
        std::fprintf(stderr, "%s: RUNCPP with state %d returned %d\n", run.name, state, result);
    return state;
}

}  // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("extrusion_run_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    const char* two = "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 10 48\n";
    const char* three =
        "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n";
    const Run runs[] = {
        {"type 2, heat off", 2, 0, two},
        {"type 1, heat off", 1, 0, two},
        {"type 2, heat on", 2, 1, three},
    };

    std::printf("%-18s %8s %8s %10s %10s %6s  %s\n", "run", "wedges", "nodes", "prepare s", "calc s", "steps",
                "step s");
    for (const Run& run : runs) {
        testing_support::write_contour_file("bar.crs", run.contours);
        kalvix::driver::DriverState& d = kalvix::driver::driver_state();
        d.reset();
        StepTimes times;
        const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
        d.seam.reolog_aver = [&](const kalvix::model::Mesh3D& mesh, kalvix::elements::ExtrusionTask& task) {
            times.start = Clock::now();
            library.reolog_aver(mesh, task);
        };
        d.seam.write_tk3 = [&](kalvix::elements::ExtrusionTask& task, kalvix::model::Mesh3D& mesh,
                               const kalvix::elements::FaceRuleTable& faces) {
            library.write_tk3(task, mesh, faces);
            if (task.level == kalvix::elements::level_step_stored)
                times.steps.push_back(bench::seconds_since(times.start));
        };

        auto t0 = Clock::now();
        call(0, run);
        const double prepare = bench::seconds_since(t0);
        const std::int32_t wedges = d.workpiece.grid.elemCount, nodes = d.workpiece.grid.nodeCount;
        t0 = Clock::now();
        call(100, run);
        const double calculate = bench::seconds_since(t0);

        std::printf("%-18s %8d %8d %10.3f %10.3f %6zu ", run.name, wedges, nodes, prepare, calculate,
                    times.steps.size());
        for (double s : times.steps)
            std::printf(" %.3f", s);
        std::printf("\n");
    }
    kalvix::driver::driver_state().reset();
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}
