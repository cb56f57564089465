// The whole extrusion calculation through RUNCPP: the time of the prepare call
// and of the calculate call, the passes of its nonlinear iteration and the
// size of the model, at the layer level the driver gives (4) and, for
// comparison, at the level 1 the model builder would otherwise get.
//
// The cases: a round bar of radius 5 mm and a square bar of 8 x 8 mm from a
// billet of radius 10 mm, through a flat die, friction 0, ram speed 10 mm/s,
// a host table of the constant shear flow stress 57.735 MPa, process type 2
// with the heat task off, a process length (the billet zone) of 30 mm; the
// round bar also as process type 1, with the heat task on (a third contour,
// the billet section of the pre-heating, between the two), and as the half
// x >= 0 of itself, about (0, 50), cut by its symmetry plane (process type
// 5).  Then the layouts beyond a single die: two dies (process type 3: the
// same three circles, the middle one of radius 7.5 mm a middle zone of 10 mm)
// and two strands of radius 2.5 mm at (45, 50) and (55, 50) in the billet of
// radius 10 mm (process type 7).  The level is changed through the driver's
// seam, just before the model builder runs.  Last, the round bar with billet
// zones of 20 and 40 mm at the driver's level: beyond the full profile length
// (30 mm here) the billet zone takes more layers; beside it, from the same
// 20 mm billet zone at the driver's level, two thin-walled profiles: an angle
// 12 x 12 x 2 mm in a container of radius 12 mm and a channel 12 x 8 x 1.5 mm
// in one of radius 11 mm (R about 10), whose section meshes follow their
// walls and whose billets take thinner layers at the die.
//
// An argument chooses the runs whose name and process length, as the table
// prints them, start with it: "angle", or "round, type 2 20" for the round bar
// beside it; none measures them all.
//
// The whole table is printed twice: with one BLAS thread
// (OPENBLAS_NUM_THREADS=1) and with the variable unset, each from a fresh
// process of this program (the BLAS reads it when it is loaded).
#include "bench/bench_measure.hpp"
#include "bench/host_table.hpp"
#include "kalvix/driver/calculation_entry.hpp"
#include "kalvix/driver/driver_state.hpp"
#include "kalvix/exports.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "support/contour_file_writer.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    const char* name;
    std::int32_t process_type;
    std::int32_t heat;
    const char* contours;
    double middle = 0.0;   // the middle zone's length (argument 15) of the three-zone types
    double length = 30.0;  // the process length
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
    real[12] = run.length;
    real[15] = run.middle;
    bench::HostTable table;
    const std::string task = "bar", contour = "bar.crs";
    kalvix::driver::RUNCPP(result, type, state, &unused, *reinterpret_cast<const std::int8_t*>(&heat), real[6],
                           real[7], real[8], real[9], real[10], real[11], real[12], real[13], real[14], real[15],
                           real[16], real[17], real[18], real[19], real[20], real[21], real[22], real[23],
                           task.data(), static_cast<std::int32_t>(task.size()), contour.data(),
                           static_cast<std::int32_t>(contour.size()), table.header, table.length, table.values,
                           table.heat1, table.heat3, table.heat2);
    if (result != 0)
        std::fprintf(stderr, "%s: RUNCPP with state %d returned %d\n", run.name, state, result);
    return state;
}

// The passes of the nonlinear iteration, from the solver log.
int solver_passes()
{
    std::ifstream in("Corvel.log");
    int passes = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("solve: iter =") != std::string::npos)
            ++passes;
    return passes;
}

void measure(const Run& run, std::int8_t level)
{
    testing_support::write_contour_file("bar.crs", run.contours);
    kalvix::driver::DriverState& d = kalvix::driver::driver_state();
    d.reset();
    const kalvix::driver::DriverSeam library = kalvix::driver::library_seam();
    d.seam.gen_gr3d = [&](kalvix::model::Mesh3D& mesh, kalvix::elements::ExtrusionTask& task,
                          const kalvix::elements::ElementTables& tables) {
        task.grid3d_mode = level;
        library.gen_gr3d(mesh, task, tables);
    };
    // A solver log of this run alone.
    kalvix::solvers::solver_support().reset();
    std::filesystem::remove("Corvel.log");

    auto t0 = Clock::now();
    call(0, run);
    const double prepare = bench::seconds_since(t0);
    const std::int32_t wedges = d.workpiece.grid.elemCount, nodes = d.workpiece.grid.nodeCount;
    t0 = Clock::now();
    call(100, run);
    const double calculate = bench::seconds_since(t0);
    kalvix::solvers::solver_support().reset();
    std::printf("%-22s %6.0f %5d %8d %8d %10.3f %10.3f %6d %6d\n", run.name, run.length, level, wedges, nodes,
                prepare, calculate, d.task().step - 1, solver_passes());
    std::fflush(stdout);
}

// The half x >= 0 of a circle of radius r about (0, 50) in 24 segments (the
// 48 points of a whole circle), closed along the plane x = 0 in 4 segments,
// as a contour in the text form of the test writer.
std::string half_circle(const char* name, double r)
{
    std::string text = std::string("contour ") + name + "\n";
    auto point = [&](double x, double y) { text += "point " + std::to_string(x) + " " + std::to_string(y) + "\n"; };
    for (int k = 0; k < 24; ++k) {
        const double t = (-90.0 + 180.0 * k / 24.0) * 3.14159265358979323846 / 180.0;
        point(k == 0 ? 0.0 : r * std::cos(t), 50.0 + r * std::sin(t));
    }
    for (int k = 0; k < 8; ++k)
        point(0.0, 50.0 + r - 2.0 * r * k / 8.0);
    return text;
}

int measure_all(const std::string& only)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("extrusion_run_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    const char* round = "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 10 48\n";
    const char* square = "contour WPIECE\nsquare 46 46 54 54\ncontour TOOL1\ncircle 50 50 10 48\n";
    const char* three =
        "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n";
    const char* strands =
        "contour WPIECE\ncircle 45 50 2.5 32\ncontour TOOL1\ncircle 55 50 2.5 32\ncontour TOOL2\ncircle 50 50 10 48\n";
    const std::string half = half_circle("WPIECE", 5.0) + half_circle("TOOL1", 10.0);
    const Run runs[] = {
        {"round, type 2", 2, 0, round},
        {"square, type 2", 2, 0, square},
        {"round, type 1", 1, 0, round},
        {"round, type 2, heat on", 2, 1, three},
        {"half round, type 5", 5, 0, half.c_str()},
        {"two dies, type 3", 3, 0, three, 10.0},
        {"two strands, type 7", 7, 0, strands},
    };
    std::printf("%-22s %6s %5s %8s %8s %10s %10s %6s %6s\n", "run", "length", "level", "wedges", "nodes", "prepare s",
                "calc s", "steps", "passes");
    const auto chosen = [&](const Run& run) {
        char length[32];
        std::snprintf(length, sizeof length, " %.0f", run.length);
        return (run.name + std::string(length)).starts_with(only);
    };
    for (const Run& run : runs)
        for (const std::int8_t level : {std::int8_t{1}, kalvix::driver::layer_level})
            if (chosen(run))
                measure(run, level);
    const char* angle = "contour WPIECE\npoint 44 44\npoint 50 44\npoint 56 44\npoint 56 45\npoint 56 46\n"
                        "point 51 46\npoint 46 46\npoint 46 51\npoint 46 56\npoint 45 56\npoint 44 56\n"
                        "point 44 50\ncontour TOOL1\ncircle 50 50 12 48\n";
    const char* channel = "contour WPIECE\npoint 44 46\npoint 50 46\npoint 56 46\npoint 56 50\npoint 56 54\n"
                          "point 55.25 54\npoint 54.5 54\npoint 54.5 50.75\npoint 54.5 47.5\npoint 50 47.5\n"
                          "point 45.5 47.5\npoint 45.5 50.75\npoint 45.5 54\npoint 44.75 54\npoint 44 54\n"
                          "point 44 50\ncontour TOOL1\ncircle 50 50 11 48\n";
    const Run at_length[] = {
        {.name = "round, type 2", .process_type = 2, .heat = 0, .contours = round, .length = 20.0},
        {.name = "angle, type 2", .process_type = 2, .heat = 0, .contours = angle, .length = 20.0},
        {.name = "channel, type 2", .process_type = 2, .heat = 0, .contours = channel, .length = 20.0},
        {.name = "round, type 2", .process_type = 2, .heat = 0, .contours = round, .length = 40.0},
    };
    for (const Run& run : at_length)
        if (chosen(run))
            measure(run, kalvix::driver::layer_level);
    kalvix::driver::driver_state().reset();
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--measure")
        return measure_all(argc > 2 ? argv[2] : "");
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.find('\'') != std::string::npos) {
        std::fprintf(stderr, "extrusion_run_bench: a run name holds no quote\n");
        return 2;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int status = 0;
    for (const char* setting : {"env OPENBLAS_NUM_THREADS=1", "env -u OPENBLAS_NUM_THREADS"}) {
        std::printf("%s:\n", setting + 4);
        std::fflush(stdout);
        status |= std::system((std::string(setting) + " '" + self + "' --measure '" + only + "'").c_str());
    }
    return status == 0 ? 0 : 1;
}
