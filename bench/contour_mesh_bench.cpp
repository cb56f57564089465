// Time per mesh of the 6-node triangle mesher on circles of growing point
// count, the division count following the point count so that the mesh grows
// towards the triangulator's room of 3500 nodes and 3500 elements.  The nodes
// (corner and mid-side) fill their room first: a circle at 88 divisions is the
// largest of the series that fits (about 1700 elements, 3440 nodes).
//
//   contour_mesh_bench [repeats]
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/exports.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

using namespace kalvix::contour;

Contour2D circle(int n, double r)
{
    Contour2D c;
    c.points = n;
    c.segments = n / 2;
    c.xy = platform::Array1<Point2>(n);
    for (int k = 1; k <= n; ++k) {
        const double a = 2.0 * std::numbers::pi * (k - 1) / n;
        c.xy(k) = Point2{r + r * std::cos(a), r + r * std::sin(a)};
    }
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    struct Case {
        int points, divisions;
    } cases[] = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {72, 72}, {80, 80}, {88, 88}};
    std::printf("circle of radius 10, %d meshes each\n", repeats);
    std::printf("%7s %10s %9s %7s %7s %10s %12s %12s\n", "points", "divisions", "elements", "nodes", "corners",
                "quality", "best ms", "mean ms");
    for (const Case& k : cases) {
        double best = 1e30, total = 0.0;
        Grid2D grid;
        for (int r = 0; r < repeats; ++r) {
            Contour2D c = circle(k.points, 10.0);
            Grid2D g;
            std::int32_t n1 = k.divisions, n2 = k.divisions;
            const auto t0 = std::chrono::steady_clock::now();
            GEN_GR2D(g, c, n1, n2);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            best = std::min(best, ms);
            total += ms;
            grid = std::move(g);
        }
        double q = 0.0;
        QUALITY_GR2D(grid, q);
        std::printf("%7d %10d %9d %7d %7d %10.4f %12.3f %12.3f\n", k.points, k.divisions, grid.element_count,
                    grid.node_count, grid.vertex_count, q, best, total / repeats);
    }
    return 0;
}
