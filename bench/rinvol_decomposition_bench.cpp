// Time of the convex decomposition of the stand-alone mesher (reading the
// contour file, set-up, JOIN_HOLES and CONVEX_SPLIT) on two families that
// grow: a comb of rectangular teeth (4 vertices and 2 reflex corners a tooth)
// and a square with a grid of quadrilateral holes.  Each resolution of a
// reflex vertex scans its whole polygon, so the time grows about as the
// square of the size; a comb of 1000 teeth (4002 vertices) is near the
// largest polygon whose resolution fits the integer work array.
//
//   rinvol_decomposition_bench [repeats]
#include "exchange/contour_file.hpp"
#include "rinvol/run.hpp"
#include "support/contour_regions.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using testing_support::Outline;

exchange::ContourFile comb(int teeth)
{
    Outline o{{0, 0}, {2.0 * teeth, 0}};
    for (int k = teeth - 1; k >= 0; --k) {
        const double x = 2.0 * k;
        o.insert(o.end(), {{x + 1.5, 3}, {x + 0.5, 3}});
        if (k > 0)
            o.insert(o.end(), {{x + 0.5, 1}, {x - 0.5, 1}});
    }
    return testing_support::region_file({o});
}

// Holes slightly skewed, so that no two of their sides line up.
exchange::ContourFile holes(int per_side)
{
    const double side = 2.0 * per_side + 1;
    std::vector<Outline> curves{{{0, 0}, {side, 0}, {side, side}, {0, side}}};
    for (int i = 0; i < per_side; ++i)
        for (int j = 0; j < per_side; ++j) {
            const double x = 1 + 2 * i + 0.013 * j;
            const double y = 1 + 2 * j + 0.007 * i;
            curves.push_back({{x, y}, {x + 1, y + 0.1}, {x + 0.9, y + 1}, {x + 0.05, y + 0.9}});
        }
    return testing_support::region_file(curves);
}

void measure(const std::string& name, const exchange::ContourFile& file, int repeats)
{
    exchange::write_contour_file("cont.tmp", file);
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        rinvol::state().reset();
        const auto start = std::chrono::steady_clock::now();
        rinvol::read_contour_input(rinvol::Build::first);
        rinvol::set_up_decomposition(rinvol::Build::first);
        rinvol::decompose();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const rinvol::Decomposition& d = rinvol::state().store.dec;
    std::printf("%-18s %9d %9d %9d %9d %10.2f\n", name.c_str(), file.point_count, d.poly_count, d.point_count,
                d.use_count, best);
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rinvol-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::printf("convex decomposition, angle spacing 30 and tolerance 10 degrees, best of %d\n", repeats);
    std::printf("%-18s %9s %9s %9s %9s %10s\n", "region", "vertices", "polygons", "points", "uses", "best ms");
    for (int teeth : {25, 100, 250, 500, 1000})
        measure("comb of " + std::to_string(teeth), comb(teeth), repeats);
    for (int per_side : {3, 6, 10, 17})
        measure(std::to_string(per_side * per_side) + " holes", holes(per_side), repeats);
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
}
