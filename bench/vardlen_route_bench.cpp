// A bundled route, by default the five-pass wire (examples/wire-5-pass.mvp,
// copper, 5 mm to 3 mm), computed end to end as "Calc" computes it: wall time
// of the meshing
// (contours, both meshes of every pass through the contour mesher, boundary
// codes), of the solution of each pass (exchange file, pass solver, chaining),
// and of the post-processing (material lines, integral results, pass tables
// and viewer files), the peak memory of the program and of the largest of
// its children (the mesher and the pass solver run in child processes), the
// mesh sizes and the results of every
// pass to full precision.  Runs in a fresh temporary directory.
//
//   vardlen_route_bench [ROUTE.mvp] [runs] [--d0 BORE]
//       the route of examples/ (default wire-5-pass.mvp; wire-20-pass.mvp is
//       the long one) `runs` times (default 1), a tube of the entry bore BORE
//       mm where it is given (tube-3-pass.mvp --d0 16 as the examples' README
//       runs it); the figures of every run are printed
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int run_route(const std::string& route, int run, double d0)
{
    const auto calculation = std::make_unique<vardlen::PassCalculation>();
    vardlen::PassCalculation& c = *calculation;
    c.documentPath = route;
    if (!c.ReadDocument()) {
        std::fprintf(stderr, "vardlen_route_bench: %s\n", c.lastError.c_str());
        return 1;
    }
    vardlen::DrawingDialogData d;
    vardlen::TakeDocumentValues(c, d);  // as "Open" brings the route in
    d.valued0 = d0;

    // Progress titles with their times.
    std::map<std::string, double> at;
    const auto start = Clock::now();
    vardlen::HeadlessWindow window;
    window.onTitle = [&](const std::string& title) {
        // A stage that left something undone says so after a colon
        // ("GenLineLagrange: pass 11 traced in part"); it ends all the same.
        const auto colon = title.find(':');
        const std::string stage = colon == std::string::npos ? title : title.substr(0, colon) + " OK";
        at[stage] = std::chrono::duration<double>(Clock::now() - start).count();
    };
    const vardlen::CalcOutcome outcome = vardlen::OnCalc(c, d, window);
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    if (!outcome.ok()) {
        for (const std::string& p : outcome.problems)
            std::fprintf(stderr, "vardlen_route_bench: %s\n", p.c_str());
        return 1;
    }

    const int n = outcome.passCount;
    std::printf("run %d of %s: %d passes, %.3f s in all\n", run, route.c_str(), n, total);
    std::printf("  meshing (contours, 2 x %d meshes, codes)  %8.3f s\n", n, at["Run begin..."]);
    double before = at["Run begin..."];
    for (int i = 0; i < n; ++i) {
        const double t = at["Pass " + std::to_string(i + 1)];
        const vardlen::PassMesh& m = c.workpieceMesh[i];
        std::printf("  solving pass %d (%4d elements, %4d nodes) %8.3f s\n", i + 1, m.elementCount, m.nodeCount,
                    t - before);
        before = t;
    }
    std::printf("  solving, all passes                     %8.3f s\n", at["Solve OK"] - at["Run begin..."]);
    std::printf("  material lines                          %8.3f s\n", at["GenLineLagrange OK"] - at["Solve OK"]);
    std::printf("  integral results                        %8.3f s\n",
                at["GetIntegralParameters OK"] - at["GenLineLagrange OK"]);
    std::printf("  pass tables and viewer files            %8.3f s\n",
                at["WriteAllPass OK"] - at["GetIntegralParameters OK"]);
    std::printf("  post-processing, all                    %8.3f s\n", at["WriteAllPass OK"] - at["Solve OK"]);
    // The mesher and the pass solver run in child processes of their own.
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("  peak memory, program / largest child    %8.1f / %.1f MB\n", static_cast<double>(self.ru_maxrss) / 1024.0,
                static_cast<double>(children.ru_maxrss) / 1024.0);

    std::printf("  %4s %8s %8s %19s %12s %12s %12s %10s %10s %10s\n", "pass", "D_in", "D_out", "EL", "Py, N",
                "pi r^2 Sy", "Sy, MPa", "Px, N", "Tsr, C", "Rm, MPa");
    for (int i = 0; i < n; ++i) {
        const double r = c.passes[i].exitDiameter / 2.0;
        std::printf("  %4d %8.4f %8.4f %19.16f %12.4f %12.4f %12.4f %10.2f %10.3f %10.3f\n", i + 1,
                    c.passes[i].entryDiameter, c.passes[i].exitDiameter, c.passes[i].elongation, c.results[i].drawingForce,
                    M_PI * r * r * c.results[i].drawingStress, c.results[i].drawingStress, c.results[i].radialForce,
                    c.results[i].meanExitTemperature, c.results[i].strength);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string route = "wire-5-pass.mvp";
    int first = 1;
    if (argc > 1 && std::string(argv[1]).ends_with(".mvp"))
        route = argv[first++];
    int runs = 1;
    double d0 = 0.0;
    for (int k = first; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--d0" && k + 1 < argc) {
            d0 = std::atof(argv[++k]);
        } else if (std::atoi(arg.c_str()) > 0) {
            runs = std::atoi(arg.c_str());
        } else {
            std::fprintf(stderr, "usage: vardlen_route_bench [ROUTE.mvp] [runs] [--d0 BORE]\n");
            return 2;
        }
    }
    if (route.find('/') != std::string::npos || !fs::is_regular_file(fs::path(EXAMPLES_DIR) / route)) {
        std::fprintf(stderr, "vardlen_route_bench: %s is no route of the examples\n", route.c_str());
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "vardlen-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fputs("vardlen_route_bench: cannot create a scratch directory\n", stderr);
        return 1;
    }
    fs::copy_file(EXAMPLES_DIR "/material.reo", fs::path(pattern) / "material.reo");
    fs::copy_file(fs::path(EXAMPLES_DIR) / route, fs::path(pattern) / route);
    fs::current_path(pattern);
    int status = 0;
    for (int run = 1; run <= runs && status == 0; ++run)
        status = run_route(route, run, d0);
    fs::current_path("/");
    fs::remove_all(pattern);
    return status;
}
