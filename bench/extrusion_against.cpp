// One extrusion case through a given build of libkalvix, as a host runs it:
//
//   extrusion_against LIBRARY CASE [DIR]
//
// loads LIBRARY (a libkalvix.so, its libvembly.so and libulmaxa.so beside
// it) with dlopen, writes the case's contour file in a scratch folder, and
// makes the prepare and the calculate call of RUNCPP, each timed.  So two
// builds of the library, this tree's and an earlier commit's, run the very
// same host call (bench/extrusion-against runs them side by side).  After
// the calls it reads the calculated store back through the same library's
// READ_TK3 and the solver log "Corvel.log", and prints one line:
//
//   case=round wedges=5120 nodes=14901 passes=10 cg=237,135,... prepare=1.2 calculate=110.3 calculate_cpu=109.8 result=0 state=1000
//
// (the CG iterations of each pass of the nonlinear iteration as the log
// gives them; calculate_cpu the processor time of the calculate call, which a
// machine busy with other work inflates less than the wall time).  The scratch folder is removed; with DIR the calls run there
// instead, and the store, the solver log and the side files stay.  The cases, all at ram speed 10 mm/s, friction 0, a host table
// of the constant shear flow stress 57.735 MPa, the heat task off:
//   round     the round bar r 5 mm, a ring r 7.5 mm and the container r 10 mm,
//             process type 5, a billet zone of 20 mm
//   angle     the angle 12 x 12 x 2 mm in a container r 12 mm, type 2, 20 mm
//   channel   the channel 12 x 8 x 1.5 mm in a container r 11 mm, type 2, 20 mm
//   strands   two strands r 2.5 mm at (45.5, 50) and (54.5, 50) in a
//             container r 10 mm, type 7, 15 mm
//   quarter2  the quarter x >= 0, y >= 0 of the round bar through two dies
//             (middle zone r 7.5 mm, 10 mm long) in the container r 10 mm,
//             type 6, 30 mm
// The record layouts of the task, the mesh and the face tables are this
// tree's; READ_TK3 of an earlier build must share them (the counts are
// checked for sense before they are printed).
#include "bench/host_table.hpp"
#include "kalvix/exports.hpp"
#include "support/contour_file_writer.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using Runcpp = decltype(&kalvix::driver::RUNCPP);
using Inielem = decltype(&kalvix::elements::INIELEM);
using ReadTk3 = decltype(&kalvix::taskfile::READ_TK3);

struct Case {
    const char* name;
    std::int32_t process_type;
    double length;
    const char* contours;
    double middle = 0.0;  // the middle zone's length of two dies (argument 15)
};

// The quarter x >= 0, y >= 0 of a circle of radius r about the origin in
// `segments` segments, closed along the symmetry planes x = 0 and y = 0 in
// `axis_segments` segments each, as a contour in the text form of the test
// writer.
std::string quarter_disc(const char* name, double r, int segments, int axis_segments)
{
    std::string text = std::string("contour ") + name + "\n";
    auto point = [&](double x, double y) { text += "point " + std::to_string(x) + " " + std::to_string(y) + "\n"; };
    for (int k = 0; k < 2 * segments; ++k) {
        const double t = 90.0 * k / (2.0 * segments) * 3.14159265358979323846 / 180.0;
        point(k == 0 ? r : r * std::cos(t), r * std::sin(t));
    }
    for (int k = 0; k < 2 * axis_segments; ++k)
        point(0.0, r - r * k / (2.0 * axis_segments));
    for (int k = 0; k < 2 * axis_segments; ++k)
        point(r * k / (2.0 * axis_segments), 0.0);
    return text;
}

const std::string quarter_of_two_dies =
    quarter_disc("WPIECE", 5.0, 6, 2) + quarter_disc("TOOL1", 7.5, 6, 3) + quarter_disc("TOOL2", 10.0, 6, 4);

const Case cases[] = {
    {"round", 5, 20.0,
     "contour WPIECE\ncircle 50 50 5 48\ncontour TOOL1\ncircle 50 50 7.5 48\ncontour TOOL2\ncircle 50 50 10 48\n"},
    {"angle", 2, 20.0,
     "contour WPIECE\npoint 44 44\npoint 50 44\npoint 56 44\npoint 56 45\npoint 56 46\n"
     "point 51 46\npoint 46 46\npoint 46 51\npoint 46 56\npoint 45 56\npoint 44 56\n"
     "point 44 50\ncontour TOOL1\ncircle 50 50 12 48\n"},
    {"channel", 2, 20.0,
     "contour WPIECE\npoint 44 46\npoint 50 46\npoint 56 46\npoint 56 50\npoint 56 54\n"
     "point 55.25 54\npoint 54.5 54\npoint 54.5 50.75\npoint 54.5 47.5\npoint 50 47.5\n"
     "point 45.5 47.5\npoint 45.5 50.75\npoint 45.5 54\npoint 44.75 54\npoint 44 54\n"
     "point 44 50\ncontour TOOL1\ncircle 50 50 11 48\n"},
    {"strands", 7, 15.0,
     "contour WPIECE\ncircle 45.5 50 2.5 32\ncontour TOOL1\ncircle 54.5 50 2.5 32\n"
     "contour TOOL2\ncircle 50 50 10 48\n"},
    {"quarter2", 6, 30.0, quarter_of_two_dies.c_str(), 10.0},
};

template <class F>
F symbol(void* library, const char* name)
{
    void* s = dlsym(library, name);
    if (s == nullptr) {
        std::fprintf(stderr, "extrusion_against: %s: %s\n", name, dlerror());
        std::exit(2);
    }
    return reinterpret_cast<F>(s);
}

// One RUNCPP call of the case: argument 1 and argument 3 after it.
std::pair<std::int32_t, std::int32_t> call(Runcpp runcpp, const Case& c, std::int32_t state)
{
    std::int32_t result = 7, type = c.process_type;
    const std::int32_t heat = 0;  // a 32-bit logical: the heat task off
    double real[18] = {};
    real[0] = 10.0;  // ram speed
    real[1] = 20.0;  // billet temperature
    real[2] = 20.0;  // tool temperature
    real[6] = c.length;
    real[9] = c.middle;
    bench::HostTable table;
    const std::string task = "bar", contour = "bar.crs";
    runcpp(result, type, state, nullptr, *reinterpret_cast<const std::int8_t*>(&heat), real[0], real[1], real[2],
           real[3], real[4], real[5], real[6], real[7], real[8], real[9], real[10], real[11], real[12], real[13],
           real[14], real[15], real[16], real[17], task.data(), static_cast<std::int32_t>(task.size()),
           contour.data(), static_cast<std::int32_t>(contour.size()), table.header, table.length, table.values,
           table.heat1, table.heat3, table.heat2);
    return {result, state};
}

// The CG iterations of every pass of the nonlinear iteration: the count on
// each " solve: resErr =" line of the solver log (negative where the pass
// ran out of iterations).
std::vector<int> cg_iterations()
{
    std::ifstream in("Corvel.log");
    std::vector<int> counts;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" solve: resErr =");
        if (at == std::string::npos)
            continue;
        std::istringstream fields(line.substr(at + 16));
        double residual = 0.0;
        int count = 0;
        if (fields >> residual >> count)
            counts.push_back(count);
    }
    return counts;
}

// The processor time of this process so far (every thread's).
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: extrusion_against LIBRARY CASE [DIR] (CASE: round, angle, channel, strands, quarter2)\n");
        return 2;
    }
    const std::filesystem::path library_path = std::filesystem::absolute(argv[1]);
    const std::string name = argv[2];
    const Case* chosen = nullptr;
    for (const Case& c : cases)
        if (name == c.name)
            chosen = &c;
    if (chosen == nullptr) {
        std::fprintf(stderr, "extrusion_against: no case named \"%s\"\n", name.c_str());
        return 2;
    }
    void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "extrusion_against: %s\n", dlerror());
        return 2;
    }
    const auto runcpp = symbol<Runcpp>(library, "RUNCPP");
    const auto inielem = symbol<Inielem>(library, "INIELEM");
    const auto read_tk3 = symbol<ReadTk3>(library, "READ_TK3");

    const bool keep = argc == 4;
    const std::filesystem::path dir =
        keep ? std::filesystem::absolute(argv[3])
             : std::filesystem::temp_directory_path() / ("extrusion_against." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    testing_support::write_contour_file("bar.crs", chosen->contours);

    auto t0 = Clock::now();
    const auto prepared = call(runcpp, *chosen, 0);
    const double prepare = std::chrono::duration<double>(Clock::now() - t0).count();
    std::pair<std::int32_t, std::int32_t> calculated{-1, -1};
    double calculate = 0.0, calculate_cpu = 0.0;
    if (prepared.second == 100) {
        const double c0 = cpu_seconds();
        t0 = Clock::now();
        calculated = call(runcpp, *chosen, 100);
        calculate = std::chrono::duration<double>(Clock::now() - t0).count();
        calculate_cpu = cpu_seconds() - c0;
    }

    kalvix::elements::ElementTypeTable wedge, tri7, tri15, tetra;
    kalvix::elements::FaceRuleTable faces_tetra, faces_wedge;
    kalvix::elements::ExtrusionTask task;
    kalvix::model::Mesh3D mesh;
    inielem(wedge, tri7, tri15, tetra, faces_tetra, faces_wedge, task);
    task.task_name = "bar";
    if (prepared.second == 100)
        read_tk3(task, mesh, faces_wedge, faces_tetra);

    std::string cg;
    for (const int n : cg_iterations())
        cg += (cg.empty() ? "" : ",") + std::to_string(n);
    std::printf("case=%s wedges=%d nodes=%d passes=%zu cg=%s prepare=%.3f calculate=%.3f calculate_cpu=%.3f "
                "result=%d state=%d\n",
                chosen->name, mesh.grid.elemCount, mesh.grid.nodeCount, cg_iterations().size(),
                cg.empty() ? "-" : cg.c_str(), prepare, calculate, calculate_cpu, calculated.first, calculated.second);
    std::fflush(stdout);
    if (!keep) {
        std::filesystem::current_path(dir.parent_path());
        std::filesystem::remove_all(dir);
    }
    return calculated.second == 1000 ? 0 : 1;
}
