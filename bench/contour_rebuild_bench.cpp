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
#include "support/wedge_block.hpp"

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
    double best = 1e30, total = 0.0;
    for (int r = 0; r < repeats; ++r) {
        setup();
        const auto t0 = Clock::now();
        body();
        const double ms = ms_since(t0);
        best = std::min(best, ms);
        total += ms;
    }
    return {best, total / repeats};
}

TriGrid2D meshed_square(double x0, std::int32_t divisions)
{
    Contour2D square = contour_fixtures::make_contour({{x0, 0}, {x0 + 0.5, 0}, {x0 + 1, 0}, {x0 + 1, 0.5},
                                                       {x0 + 1, 1}, {x0 + 0.5, 1}, {x0, 1}, {x0, 0.5}});
    SizeLawParams params;
    params.divisions = params.turn_divisions = divisions;
    Contour2D spaced;
    CONT_SPACING(1, square, spaced, params);
    TriWork2D work;
    CONT_TO_WORK(spaced, work, params);
    CONT_SIZE_FACTORS(spaced, work);
    TRIANGULATE_2D(work, params);
    spaced.flags = platform::Array1<std::int32_t>(spaced.points, 0);
    MARK_NODES_2D(work.grid, spaced);
    return std::move(work.grid);
}

void merge_series(int repeats)
{
    std::printf("GRID_MERGE_COUNT + GRID_MERGE of two unit squares side by side, %d runs each\n", repeats);
    std::printf("%10s %9s %9s %9s %12s %12s\n", "divisions", "nodes A", "nodes B", "nodes C", "best ms", "mean ms");
    for (std::int32_t divisions : {24, 48, 72, 96}) {
        const TriGrid2D a = meshed_square(0.0, divisions);
        const TriGrid2D b = meshed_square(1.0, divisions);
        TriGrid2D c;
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
    shape.lx = shape.ly = shape.lz = static_cast<double>(n);
    shape.distortion = 0.2;
    const testing_support::WedgeBlock block = testing_support::make_wedge_block(n, n, n, shape);
    kalvix::model::Grid3D g;
    g.elemCount = block.element_count;
    g.nodeCount = block.node_count;
    g.elemNodes = 15;
    g.cornerCount = block.corner_count;
    g.elemCorners = 6;
    g.coord.assign(g.nodeCount);
    g.nodeCode.assign(g.nodeCount);
    g.elemShape.assign(g.elemCount, -1);
    g.conn.assign(15, g.elemCount);
    const double top = static_cast<double>(n);
    for (std::int32_t v = 1; v <= g.nodeCount; ++v) {
        const kalvix::model::Point3 p{block.coord(v, 0), block.coord(v, 1), block.coord(v, 2)};
        g.coord(v) = p;
        const bool on_box = p.x == 0.0 || p.x == top || p.y == 0.0 || p.y == top || p.z == 0.0 || p.z == top;
        g.nodeCode(v) = static_cast<std::int8_t>((v <= g.cornerCount ? 64 : 0) + (on_box ? 1 : 0));
    }
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (int k = 1; k <= 15; ++k)
            g.conn(k, e) = block.node(k, e);
    return g;
}

void regular_series(int repeats)
{
    std::printf("REGULAR_3D on a perturbed block of n^3 cells of two wedges, %d runs each\n", repeats);
    std::printf("%5s %9s %9s %7s %12s %12s\n", "n", "elements", "nodes", "passes", "best ms", "mean ms");
    for (std::int32_t n : {5, 10, 20, 30}) {
        const kalvix::model::Grid3D original = wedge_grid(n);
        kalvix::model::Grid3D g;
        const auto [best, mean] = timed(repeats, [&] { g = original; }, [&] { REGULAR_3D(g); });
        std::printf("%5d %9d %9d %7d %12.3f %12.3f\n", n, g.elemCount, g.nodeCount, regular_3d_state().passes, best,
                    mean);
    }
}

void workpiece_series(int repeats)
{
    const std::vector<Point2> wp = contour_fixtures::workpiece176();
    const Contour2D input = contour_fixtures::make_contour(wp);
    std::vector<Point2> die(wp.begin() + 96, wp.begin() + 161);
    const double s = die.back().y;
    for (const Point2& p : std::vector<Point2>{{3.0, s}, {3.5, s}, {3.5, 1.5 * s}, {3.5, 2 * s}, {2.875, 2 * s}})
        die.push_back(p);
    KindContours kinds;
    kinds[0] = contour_fixtures::make_contour(die);
    KindMarkers markers;
    markers[0] = platform::Array1<std::int32_t>(kinds[0].points, 0);
    markers[0](17) = 8009;
    PointAttributes attrs;
    attrs.count = input.points;
    attrs.kind.assign(input.points, 0);
    attrs.on_kind.assign(input.points, 0);
    attrs.source_point.assign(input.points, 0);
    attrs.kind_at.assign(input.points);
    attrs.normal.assign(input.points);
    for (std::int32_t p = 97; p <= 161; ++p) {
        attrs.kind(p) = 1;
        attrs.on_kind(p) = 1;
        attrs.kind_at(p) = point_location(p - 96);
    }
    SizeLawParams params;
    params.divisions = params.turn_divisions = 72;
    DensityTable density = make_density_table();
    CONT_DENSITY(params, input, density);

    std::printf("drawing workpiece of %d points, die as kind contour, %d runs each\n", input.points, repeats);
    std::printf("%-40s %8s %12s %12s\n", "routine", "points", "best ms", "mean ms");
    Contour2D contour;
    PointAttributes work_attrs, new_attrs;
    Contour2D rebuilt;
    LocatedContour located;
    auto [best, mean] = timed(
        repeats,
        [&] {
            contour = input;
            work_attrs = attrs;
            new_attrs = PointAttributes{};
            rebuilt = Contour2D{};
            located = LocatedContour{};
        },
        [&] { CONT_SEGMENTS(markers, kinds, params, work_attrs, contour, density, new_attrs, rebuilt, located); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "CONT_SEGMENTS", rebuilt.points, best, mean);

    CONT_DENSITY(params, input, density);
    SegDensity sd;
    std::tie(best, mean) = timed(repeats, [] {}, [&] { SEG_DENSITY(input, attrs, sd); });
    std::printf("%-40s %8d %12.3f %12.3f\n", "SEG_DENSITY", input.points, best, mean);
    GaussDensityTable own, raised;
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
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    merge_series(repeats);
    std::printf("\n");
    regular_series(repeats);
    std::printf("\n");
    workpiece_series(repeats);
    return 0;
}
