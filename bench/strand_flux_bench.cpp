// The flow of separate sections (process type 7) at several billet zones:
// for each layout of strands and each process length, a plain C host
// prepares and calculates the task in fresh processes, as a host makes the
// calls, and this program measures the stored flow with the end-to-end
// tests' own rules (tests/kalvix/driver/extrusion_checks.hpp):
//   - the flux through whole sections at 1/6, 1/2 and 5/6 of every zone
//     against the ram's v A;
//   - each strand's share of the flow through the strands' sections (the
//     wedges nearest its centre), against an even share of v A;
//   - the offset and twist of each strand (the integral results) and the
//     turn of its flow as the checker fits it;
//   - the wedges, the time and the processor time of the prepare and the
//     calculate call, and the passes of the calculation.
//
//   strand_flux_bench [--library PATH]... [--rounds N] [--points N]
//                     [--options "NAME=VALUE ..."] [--keep DIR] [LAYOUT [LENGTH]]
//
// LAYOUT is one of "two", "apart", "three", "four", "rectangles", or of the
// strands r 2 at 5 mm from the axis of a container r 10 (below; "two" when
// none is given, "all" for every one, "table" for the strands at 5 mm: the
// layouts whose strands meet the same flow, turned about the axis, and pairs
// on and off a mirror line x or y), LENGTH a process length in
// mm (10, 20 and 40 when none is given).  Friction 0, ram speed 10 mm/s, the host's table of a
// constant shear flow stress (sigma0 = 100 MPa), the tool lengths a host
// passes where it has none (0.003 to 0.006 mm).  Several --library options
// (each a libkalvix.so with its libvembly.so and libulmaxa.so beside it) run
// every case with each library in turn, alternated, --rounds times, so that
// two builds are compared under the same load of the machine.  --points sets
// the points of each round strand's contour (32), --options adds arguments
// of the host (extrusion_host.c), and --keep copies the stores of each case
// into DIR (the last case's stay).  --contour FILE with --centres "X,Y X,Y ..."
// runs the contour file FILE as the layout "file", its strands about those
// centres (the shares and the twists by strand).  --old-library PATH (a
// libkalvix.so of another build) evaluates the integral results once more
// through that build's INT_MAIN on the solved store, and prints its twists
// beside this build's.  Beside each twist: the flow's turn over the whole
// free profile (as the checker fits it) and the spin of the settled zone,
// the lower half of the free profile (the rigid spin of each level about its
// centroid).
#include "bench/bench_measure.hpp"
#include "extrusion_checks.hpp"
#include "extrusion_runs.hpp"
#include "support/compound_check.hpp"
#include "support/contour_file_writer.hpp"
#include "support/scratch_dir.hpp"

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvix::model::Mesh3D;

std::string keep_dir;       // --keep DIR
int circle_points = 32;     // --points N
std::string extra_options;  // --options "NAME=VALUE ..."
std::string contour_text;   // --contour FILE
std::string old_library;    // --old-library PATH

struct Layout {
    const char* name;
    const char* what;
    double container_radius;
    std::vector<std::pair<double, double>> centres;
    double radius = 0.0;               // round strands
    double width = 0.0, height = 0.0;  // rectangular strands
};

// Round strands r 2 at 5 mm from the axis of a container r 10, at the
// given angles (degrees from x, counter-clockwise).
Layout ring_layout(const char* name, const char* what, std::vector<double> angles)
{
    Layout l{name, what, 10.0, {}, 2.0};
    for (const double a : angles)
        l.centres.emplace_back(50.0 + 5.0 * std::cos(a * std::numbers::pi / 180.0),
                               50.0 + 5.0 * std::sin(a * std::numbers::pi / 180.0));
    return l;
}

const Layout layouts[] = {
    {"two", "two strands r 2.5 at x 45.5 and 54.5 in r 10", 10.0, {{45.5, 50.0}, {54.5, 50.0}}, 2.5},
    {"apart", "two strands r 2.5 at x 45 and 55 in r 10", 10.0, {{45.0, 50.0}, {55.0, 50.0}}, 2.5},
    {"three", "three strands r 2 at x 44.5, 50, 55.5 in r 10", 10.0, {{44.5, 50.0}, {50.0, 50.0}, {55.5, 50.0}}, 2.0},
    {"four", "four strands r 1.8 on a square of side 6 in r 10", 10.0,
     {{53.0, 53.0}, {47.0, 53.0}, {47.0, 47.0}, {53.0, 47.0}}, 1.8},
    {"rectangles", "three strands 3 x 2 mm at x 45.5, 50, 54.5 in r 12", 12.0,
     {{45.5, 50.0}, {50.0, 50.0}, {54.5, 50.0}}, 0.0, 3.0, 2.0},
    // Strands r 2 at 5 mm from the axis: layouts whose strands all meet the
    // same flow, each again turned about the axis, and mirror pairs.
    ring_layout("diagonals", "four strands r 2 at 5 mm, 45, 135, 225, 315 deg", {45, 135, 225, 315}),
    ring_layout("axes", "four strands r 2 at 5 mm, 0, 90, 180, 270 deg", {0, 90, 180, 270}),
    ring_layout("four37", "four strands r 2 at 5 mm, 82, 172, 262, 352 deg", {82, 172, 262, 352}),
    ring_layout("triangle", "three strands r 2 at 5 mm, 90, 210, 330 deg", {90, 210, 330}),
    ring_layout("triangle90", "three strands r 2 at 5 mm, 180, 300, 60 deg", {180, 300, 60}),
    ring_layout("triangle37", "three strands r 2 at 5 mm, 127, 247, 7 deg", {127, 247, 7}),
    ring_layout("pair", "two strands r 2 at 5 mm, 0 and 180 deg", {0, 180}),
    ring_layout("pair37", "two strands r 2 at 5 mm, 37 and 217 deg", {37, 217}),
    ring_layout("bent", "two strands r 2 at 5 mm, 90 and 180 deg", {90, 180}),
    ring_layout("bent37", "two strands r 2 at 5 mm, 7 and 97 deg", {7, 97}),
};

// The layouts of one run of the handedness table ("table").
const char* const table_layouts[] = {"diagonals", "axes", "four37", "triangle", "triangle90", "triangle37",
                                     "pair", "pair37", "bent", "bent37"};

std::string contours_of(const Layout& l)
{
    if (!contour_text.empty())
        return contour_text;
    const char* names[] = {"WPIECE", "TOOL1", "TOOL3", "TOOL4"};
    std::string text;
    char line[160];
    for (std::size_t k = 0; k < l.centres.size(); ++k) {
        const auto [x, y] = l.centres[k];
        if (l.radius > 0.0)
            std::snprintf(line, sizeof line, "contour %s\ncircle %.6f %.6f %.6f %d\n", names[k], x, y, l.radius,
                          circle_points);
        else
            std::snprintf(line, sizeof line, "contour %s\nsquare %.6f %.6f %.6f %.6f\n", names[k], x - l.width / 2,
                          y - l.height / 2, x + l.width / 2, y + l.height / 2);
        text += line;
        if (k == 1) {
            std::snprintf(line, sizeof line, "contour TOOL2\ncircle 50 50 %.6f 48\n", l.container_radius);
            text += line;
        }
    }
    return text;
}

// The layout of --contour and --centres.
Layout file_layout{"file", "the contour file", 0.0, {}};

// The processor time (user and system) of the finished children so far.
double children_seconds()
{
    rusage use{};
    ::getrusage(RUSAGE_CHILDREN, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// One host call in a fresh process with `library`: its level, its time and
// the processor time it took.
int host_call(const std::string& library, int state, const std::string& options, double& seconds, double& cpu)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = children_seconds();
    int status = 0;
    const std::string out = testing_support::run_capture(std::string("'") + EXTRUSION_HOST + "' '" + library + "' " +
                                                             std::to_string(state) + " bar bar.crs " + options +
                                                             " 2>>host.err",
                                                         status);
    seconds = bench::seconds_since(t0);
    cpu = children_seconds() - c0;
    int result = -1, level = -1;
    const std::size_t at = out.rfind("result ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "result %d state %d", &result, &level) != 2)
        return -1;
    return level;
}

void run_case(const Layout& l, double length, const std::string& library)
{
    testing_support::ScratchDir dir;
    testing_support::write_contour_file("bar.crs", contours_of(l));
    char options[400];
    std::snprintf(options, sizeof options,
                  "type=7 v=10 friction=0 top=%g k=57.735 tool1=0.003 tool2=0.004 tool3=0.005 tool4=0.006 %s", length,
                  extra_options.c_str());
    double prepare = 0.0, calculate = 0.0, prepare_cpu = 0.0, calculate_cpu = 0.0;
    std::printf("%s, process length %g, %s\n", l.what, length, library.c_str());
    if (host_call(library, 0, options, prepare, prepare_cpu) != 100) {
        std::printf("  prepare call failed: %s\n", testing_support::read_bytes("host.err").c_str());
        return;
    }
    std::filesystem::copy_file("bar", "prepared");
    std::filesystem::remove("Corvel.log");
    if (host_call(library, 100, options, calculate, calculate_cpu) != 1000) {
        std::printf("  calculate call failed: %s\n", testing_support::read_bytes("host.err").c_str());
        return;
    }
    if (!keep_dir.empty()) {
        std::filesystem::create_directories(keep_dir);
        for (const char* f : {"bar", "prepared", "bar.crs"})
            std::filesystem::copy_file(f, std::filesystem::path(keep_dir) / f,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const auto prepared = driver_testing::restore("prepared");
    const auto solved = driver_testing::restore("bar");
    const Mesh3D& field = solved->mesh;
    const kalvix::elements::ExtrusionTask& task = prepared->task;
    const double container = driver_testing::plane_flux(field, task.zone_plane(task.zone_count)).area;
    const double flux = driver_testing::ram_speed * container;
    std::printf("  %d wedges; prepare %.1f s (%.1f s of processor), calculate %.1f s (%.1f s of processor, %d "
                "passes); ram face %.3f mm2\n",
                field.grid.elemCount, prepare, prepare_cpu, calculate, calculate_cpu, bench::solver_passes(),
                container);
    const std::vector<driver_testing::ZoneSpan> zones = driver_testing::zone_spans(prepared->mesh.grid, task);
    for (std::size_t zone = 0; zone < zones.size(); ++zone) {
        std::printf("  zone %zu, z %.2f .. %.2f: flux", zone + 1, zones[zone].lower, zones[zone].upper);
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = zones[zone].lower + f * (zones[zone].upper - zones[zone].lower);
            std::printf(" %+.2f %%", 100.0 * (driver_testing::plane_flux(field, z).flux - flux) / flux);
        }
        std::printf("\n");
    }
    // Each strand's share of the flow, against an even share of v A (the
    // strands of one layout have one shape): the wedges nearest its centre.
    const auto nearest_to = [&](std::size_t s) {
        return [&l, s](double x, double y) {
            const auto [cx, cy] = l.centres[s];
            for (const auto& [ox, oy] : l.centres)
                if (std::hypot(x - ox, y - oy) < std::hypot(x - cx, y - cy))
                    return false;
            return true;
        };
    };
    const double die = task.zone_plane(1);
    std::printf("  shares (1/6, 1/2, 5/6 of the strands' zone):");
    for (std::size_t s = 0; s < l.centres.size(); ++s) {
        std::printf(" strand %zu", s + 1);
        for (const double f : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
            const double z = zones[0].lower + f * (zones[0].upper - zones[0].lower);
            const double even = flux / static_cast<double>(l.centres.size());
            std::printf(" %+.2f", 100.0 * (driver_testing::plane_flux(field, z, nearest_to(s)).flux - even) / even);
        }
        std::printf(" %%;");
    }
    // The integral results come by section grid (results 2s - 1 and 2s of
    // section s), in the order the meshing visited the strands: each is
    // printed for the strand whose centre lies nearest the middle of its grid.
    std::int32_t tetrahedra = 0;
    for (std::int32_t e = 1; e <= field.grid.elemCount; ++e)
        tetrahedra += field.grid.is_wedge(e) ? 0 : 1;
    // A line a layout at a glance: each strand's share of the strands' flux at
    // the middle of the strands' zone, the twists, the ram pressure.
    std::vector<double> percent;
    double through = 0.0;
    for (std::size_t s = 0; s < l.centres.size(); ++s) {
        percent.push_back(
            driver_testing::plane_flux(field, 0.5 * (zones[0].lower + zones[0].upper), nearest_to(s)).flux);
        through += percent.back();
    }
    for (double& p : percent)
        p *= 100.0 / through;
    std::printf("\n  at a glance (%d tetrahedra): shares of the strands' flow", tetrahedra);
    for (const double p : percent)
        std::printf(" %.2f", p);
    std::printf(" %% (spread %.2f points); ram pressure %.2f MPa; twists",
                *std::max_element(percent.begin(), percent.end()) - *std::min_element(percent.begin(), percent.end()),
                driver_testing::plastic_power(field) / flux);
    for (std::size_t s = 0; s < l.centres.size(); ++s) {
        std::int32_t section = 0;
        for (std::int32_t k = 1; k <= static_cast<std::int32_t>(l.centres.size()); ++k) {
            const kalvix::contour::Grid2D& grid = solved->task.sections(k);
            double mx = 0.0, my = 0.0;
            for (std::int32_t j = 1; j <= grid.node_count; ++j) {
                mx += grid.xy(j).x / grid.node_count;
                my += grid.xy(j).y / grid.node_count;
            }
            if (nearest_to(s)(mx, my))
                section = k;
        }
        std::printf(" %+.2f", section > 0 ? solved->task.profile_result(2 * section) : 0.0);
    }
    std::printf("\n  twists:");
    const kalvix::elements::ExtrusionTask& results = solved->task;
    // The other build's figures, from the same solved store.
    kalvix::elements::ExtrusionTask old_results = solved->task;
    if (!old_library.empty()) {
        void* other = ::dlopen(old_library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        void* entry = other != nullptr ? ::dlsym(other, "INT_MAIN") : nullptr;
        if (entry == nullptr) {
            std::printf("  no INT_MAIN in %s\n", old_library.c_str());
        } else {
            Mesh3D copy = solved->mesh;
            reinterpret_cast<decltype(&kalvix::driver::INT_MAIN)>(entry)(old_results, copy);
        }
    }
    double free_low = HUGE_VAL, free_high = -HUGE_VAL;
    for (std::int32_t n = 1; n <= field.grid.nodeCount; ++n)
        if (field.grid.nodeCode(n) == 1 || field.grid.nodeCode(n) == 65) {
            free_low = std::min(free_low, field.grid.coord(n).z);
            free_high = std::max(free_high, field.grid.coord(n).z);
        }
    const double settled = free_low + 0.5 * (free_high - free_low);
    for (std::size_t s = 0; s < l.centres.size(); ++s) {
        const auto nearer = nearest_to(s);
        std::int32_t section = 0;
        for (std::int32_t k = 1; k <= static_cast<std::int32_t>(l.centres.size()); ++k) {
            const kalvix::contour::Grid2D& grid = results.sections(k);
            double mx = 0.0, my = 0.0;
            for (std::int32_t j = 1; j <= grid.node_count; ++j) {
                mx += grid.xy(j).x / grid.node_count;
                my += grid.xy(j).y / grid.node_count;
            }
            if (nearer(mx, my))
                section = k;
        }
        const double turn = driver_testing::profile_turn(field, task.zone_base, die, nearer);
        const double spin = driver_testing::profile_spin(field, free_low, settled, nearer);
        std::printf(" strand %zu offset %.3f twist %+.2f (flow %+.2f, settled spin %+.2f", s + 1,
                    section > 0 ? results.profile_result(2 * section - 1) : 0.0,
                    section > 0 ? results.profile_result(2 * section) : 0.0, turn, spin);
        if (!old_library.empty())
            std::printf(", other build's twist %+.2f", section > 0 ? old_results.profile_result(2 * section) : 0.0);
        std::printf(");");
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> libraries;
    int rounds = 1;
    std::vector<std::string> rest;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--library" && k + 1 < argc)
            libraries.push_back(argv[++k]);
        else if (a == "--keep" && k + 1 < argc)
            keep_dir = std::filesystem::absolute(argv[++k]).string();
        else if (a == "--points" && k + 1 < argc)
            circle_points = std::atoi(argv[++k]);
        else if (a == "--options" && k + 1 < argc)
            extra_options = argv[++k];
        else if (a == "--contour" && k + 1 < argc)
            contour_text = testing_support::read_bytes(argv[++k]);
        else if (a == "--centres" && k + 1 < argc) {
            file_layout.centres.clear();
            std::string list = argv[++k];
            for (char& c : list)
                if (c == ',')
                    c = ' ';
            std::istringstream in(list);
            double x = 0.0, y = 0.0;
            while (in >> x >> y)
                file_layout.centres.emplace_back(x, y);
        } else if (a == "--old-library" && k + 1 < argc)
            old_library = std::filesystem::absolute(argv[++k]).string();
        else if (a == "--rounds" && k + 1 < argc)
            rounds = std::atoi(argv[++k]);
        else
            rest.push_back(a);
    }
    if (libraries.empty())
        libraries.push_back(KALVIX_LIBRARY);
    std::vector<double> lengths{10.0, 20.0, 40.0};
    if (rest.size() > 1)
        lengths = {std::atof(rest[1].c_str())};
    if (rest.empty())
        rest.push_back("two");
    if (!contour_text.empty()) {
        if (file_layout.centres.empty()) {
            std::fprintf(stderr, "strand_flux_bench: --contour needs --centres\n");
            return 2;
        }
        for (const double length : lengths)
            for (int r = 0; r < rounds; ++r)
                for (const std::string& library : libraries)
                    run_case(file_layout, length, library);
        return 0;
    }
    bool known = rest[0] == "all" || rest[0] == "table";
    for (const Layout& l : layouts)
        known = known || rest[0] == l.name;
    const auto chosen = [&](const Layout& l) {
        if (rest[0] == "table")
            return std::find_if(std::begin(table_layouts), std::end(table_layouts),
                                [&](const char* n) { return std::string(n) == l.name; }) != std::end(table_layouts);
        return rest[0] == "all" || rest[0] == l.name;
    };
    if (!known || lengths.front() <= 0.0) {
        std::fprintf(stderr, "strand_flux_bench: no layout \"%s\" or no length; see the head of the source\n",
                     rest[0].c_str());
        return 2;
    }
    for (const Layout& l : layouts) {
        if (!chosen(l))
            continue;
        for (const double length : lengths)
            for (int r = 0; r < rounds; ++r)
                for (const std::string& library : libraries)
                    run_case(l, length, library);
    }
    return 0;
}
