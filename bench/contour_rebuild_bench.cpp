// Cost of the grid and contour services beside the mesher:
//   - GRID_MERGE_COUNT with GRID_MERGE of two meshed squares side by side, at
//     growing division counts (both test every pair of nodes);
//   - REGULAR_3D on perturbed blocks of 15-node wedges of growing size;
//   - CONT_SEGMENTS on the drawing workpiece with the die as kind contour, and
//     SEG_DENSITY, DENS_TABLE_SEG and SIZE_GRADATION on the same contour.
//
//   contour_rebuild_bench [repeats]
#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_spans.hpp"
#include "kalvix/contour/density_tables.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/contour/grid_merge.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/contour/regular_3d.hpp"
#include "kalvix/exports.hpp"
#include "support/wedge_grid3d.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kalvix::contour;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Best and mean time of `repeats` runs of body(); setup() runs untimed before each.
template <class Setup, class Body>
std::pair<double, double> timed(int repeats, Setup&& setup, Body&& body)
{
    // Starts above any real run time, so the first run replaces it. Callers must pass at least one
    // repeat: with none, this value would be returned as the best time and the mean would be 0/0.
    double best = 1e30, total = 0.0;
    // Three runs of 4, 6 and 5 ms give a best of 4 and a mean of 5; the best is the figure less
    // disturbed by other load on the machine.
    for (int r = 0; r < repeats; ++r) {
        setup();
        // The clock is read after setup() and before body(), so copying or clearing a large
        // structure in setup() does not count.
        const auto t0 = Clock::now();
        body();
        const double ms = ms_since(t0);
        best = std::min(best, ms);
        total += ms;
    }
    return {best, total / repeats};
}

void merge_series(int repeats)
{
    std::printf("GRID_MERGE_COUNT + GRID_MERGE of two unit squares side by side, %d runs each\n", repeats);
    std::printf("%10s %9s %9s %9s %12s %12s\n", "divisions", "nodes A", "nodes B", "nodes C", "best ms", "mean ms");
    // The division count grows fourfold from first to last. A test of every pair of nodes grows
    // with the product of the two node counts, so the times should rise much faster than the node
    // columns.
    for (std::int32_t divisions : {24, 48, 72, 96}) {
        const TriGrid2D a = contour_fixtures::meshed_square(0.0, divisions, false);
        const TriGrid2D b = contour_fixtures::meshed_square(1.0, divisions, false);
        TriGrid2D c;
        // Each run starts from an empty c, and the count must come before the merge because both
        // work on the same c. After the last run c still holds its merged grid, whose node count
        // is printed below.
        const auto [best, mean] = timed(repeats, [&] { c = TriGrid2D{}; }, [&] {
            GRID_MERGE_COUNT(a, b, c);
            GRID_MERGE(a, b, c);
        });
        std::printf("%10d %9d %9d %9d %12.3f %12.3f\n", divisions, a.node_count, b.node_count, c.node_count, best,
                    mean);
    }
}

kalvix::model::Grid3D wedge_grid(std::int32_t n)
{
    testing_support::WedgeBlockShape shape;
    // Sides of length n with n cells along each make unit cells at every size, so only the number
    // of cells changes between rows: n = 5 gives 125 cells and 250 wedges, n = 30 gives 27000
    // cells and 54000 wedges.
    shape.lx = shape.ly = shape.lz = static_cast<double>(n);
    shape.distortion = 0.2;
    return testing_support::grid3d_of_block(testing_support::make_wedge_block(n, n, n, shape), shape.lx, shape.ly,
                                            shape.lz);
}

void regular_series(int repeats)
{
    std::printf("REGULAR_3D on a perturbed block of n^3 cells of two wedges, %d runs each\n", repeats);
    std::printf("%5s %9s %9s %7s %12s %12s\n", "n", "elements", "nodes", "passes", "best ms", "mean ms");
    for (std::int32_t n : {5, 10, 20, 30}) {
        const kalvix::model::Grid3D original = wedge_grid(n);
        kalvix::model::Grid3D g;
        // REGULAR_3D works on g in place, so each run gets a new copy of the perturbed block;
        // without it, later runs would start from an already treated grid.
        const auto [best, mean] = timed(repeats, [&] { g = original; }, [&] { REGULAR_3D(g); });
        // The pass count is read from state shared outside g, once all runs are over, so it must
        // be read before anything else calls REGULAR_3D.
        std::printf("%5d %9d %9d %7d %12.3f %12.3f\n", n, g.elemCount, g.nodeCount, regular_3d_state().passes, best,
                    mean);
    }
}

void workpiece_series(int repeats)
{
    const contour_fixtures::WorkpieceOnDie w = contour_fixtures::workpiece_on_die();
    const Contour2D& input = w.contour;
    const PointAttributes& attrs = w.attrs;
    SizeLawParams params;
    params.divisions = params.turn_divisions = 72;
    DensityTable density = make_density_table();
    CONT_DENSITY(params, input, density);

    std::printf("drawing workpiece of %d points, die as kind contour, %d runs each\n", input.points, repeats);
    std::printf("%-40s %8s %12s %12s\n", "routine", "points", "best ms", "mean ms");
    // These live outside the lambdas so that setup can reset them before each run and the last
    // run's rebuilt contour is still there for the printed point count.
    Contour2D contour;
    PointAttributes work_attrs, new_attrs;
    Contour2D rebuilt;
    LocatedContour located;
    // Not const, unlike in the other series, because std::tie assigns later timings to the same
    // two names.
    auto [best, mean] = timed(
        repeats,
        [&] {
            contour = input;
            work_attrs = attrs;
            new_attrs = PointAttributes{};
            rebuilt = Contour2D{};
            located = LocatedContour{};
        },
        [&] { CONT_SEGMENTS(w.markers, w.kinds, params, work_attrs, contour, density, new_attrs, rebuilt, located); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "CONT_SEGMENTS", rebuilt.points, best, mean);

    CONT_DENSITY(params, input, density);
    SegDensity sd;
    // The empty setup leaves sd in place between runs. This timing also produces the sd that both
    // DENS_TABLE_SEG calls below need, so it cannot be moved after them.
    std::tie(best, mean) = timed(repeats, [] {}, [&] { SEG_DENSITY(input, attrs, sd); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "SEG_DENSITY", input.points, best, mean);
    GaussDensityTable own, raised;
    // Built once, untimed and with no other tables, to serve as the single table handed to the
    // timed call that follows.
    DENS_TABLE_SEG(input, sd, own, {});
    std::tie(best, mean) = timed(repeats, [] {}, [&] { DENS_TABLE_SEG(input, sd, raised, {&own, 1}); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "DENS_TABLE_SEG raised by one table", input.points, best, mean);
    platform::Array1<std::int32_t> codes;
    platform::Array1<double> curvature;
    std::tie(best, mean) = timed(repeats, [] {}, [&] { SIZE_GRADATION(input, codes, curvature); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "SIZE_GRADATION", input.points, best, mean);
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and max turns that or a negative count into 1,
    // which keeps the division by repeats in timed() valid.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    merge_series(repeats);
    std::printf("\n");
    regular_series(repeats);
    std::printf("\n");
    workpiece_series(repeats);
    return 0;
}
