// One drawing pass (TOLVEX) on solid-wire pass meshes of growing size:
// iterations, wall time per iteration, peak memory and the widest front.
//
// D0 = 5 mm to D1 = 4.5 mm, die semi-angle 6 degrees, bearing 1 mm, friction
// 0.05, flow stress 100 MPa.  Each size runs in a child process of its own, in
// a fresh temporary directory, so that its peak memory is its own.
//
//   tolvex_pass_bench            the three sizes (about 200, 800, 3200 elements)
#include "pass_fixture.hpp"

#include "tolvex/entry.hpp"
#include "tolvex/module_data.hpp"
#include "tolvex/progon.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Size {
    int nr;
    double h;
};

int run(const Size& s)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    std::filesystem::current_path(pattern);

    tolvex_fixture::PassGeometry g;
    g.nr = s.nr;
    g.h = s.h;
    g.friction = 0.05;
    const tolvex_fixture::SolverInput p = tolvex_fixture::drawing_pass(g);
    tolvex_fixture::write_input_form(p);

    const auto t0 = std::chrono::steady_clock::now();
    tolvex::drawing_pass(0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const tolvex::ModuleData& d = tolvex::data();
    const int iterations = d.iter.iterations;
    std::printf("%8zu %8zu %8d %6d %10s %10.3f %12.1f %10.1f %8d %12.4f\n", p.elements.size(), p.nodes.size(),
                2 * static_cast<int>(p.nodes.size()) + p.vertex_count, iterations, d.iter.converged ? "yes" : "no", seconds,
                1000.0 * seconds / iterations, static_cast<double>(usage.ru_maxrss) / 1024.0,
                tolvex::data().front_report.plan.width, d.totals.draw_stress);
    std::fflush(stdout);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(pattern);
    return 0;
}

}  // namespace

int main()
{
    const Size sizes[] = {{6, 0.35}, {12, 0.18}, {24, 0.09}};
    std::printf("%8s %8s %8s %6s %10s %10s %12s %10s %8s %12s\n", "elements", "nodes", "eqs", "iters", "converged",
                "time [s]", "per iter[ms]", "peak [MB]", "front", "stress [MPa]");
    std::fflush(stdout);
    for (const Size& s : sizes) {
        const pid_t child = fork();
        if (child == 0)
            std::_Exit(run(s));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("pass of %d x %.2f failed\n", s.nr, s.h);
    }
    return 0;
}
