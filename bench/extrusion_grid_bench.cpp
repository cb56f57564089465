// Time of the 3D grid builder, the element order and the surface topology on
// grids of about 1,400 to 20,000 wedges, with the reverse Cuthill-McKee
// ordering of Boost.Graph on the same element graph as a peer.
//
// The grids: builder A with three sections, each an m x m square of 2 m^2
// triangles, at layer level 2 (7 layers: 14 m^2 wedges).  For each grid:
//   build      BUILD_GR3D_A
//   graph      the element graph through the elements around each node, and
//              as the search is stated, comparing every pair of elements
//   order      ELEM_NEIGHBOURS (its graph, the root search stopping a level
//              structure at the best width so far, the renumbering), and the
//              stated root search, a full level structure from every root
//              (both pair search and stated root search up to `full_limit`
//              wedges, default 11000)
//   rcm        Boost's reverse Cuthill-McKee on the element graph
//   topol      TOPOL_3D on the grid as the builder codes it
// Widths: the widest level from ELEM_NEIGHBOURS's root and from the start
// vertex of Boost's ordering; bandwidth: the largest difference of the new
// numbers of two neighbouring elements.
//
//   extrusion_grid_bench [full_limit]
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/model/elem_order.hpp"
#include "kalvix/model/grid_builder.hpp"
#include "kalvix/model/topology.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/cuthill_mckee_ordering.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::elements::ExtrusionTask;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

Mesh3D build(std::int32_t m, double& ms)
{
    ExtrusionTask task;
    kalvix::elements::set_task_defaults(task);
    task.zone_base = 100.0;
    task.zone_plane(1) = 110.0;
    task.zone_plane(2) = 115.0;
    task.top_zone_length = 20.0;
    task.zone_count = 3;
    task.grid3d_mode = 2;
    task.sections.assign(3, testing_support::rectangle_grid(m, m, 20.0, 20.0));
    Mesh3D mesh;
    mesh.body = 1;
    const auto t0 = Clock::now();
    BUILD_GR3D_A(mesh, task);
    ms = ms_since(t0);
    return mesh;
}

// Largest difference of the numbers of two neighbours, `place` giving the
// number of each element (0-based).
std::int32_t bandwidth(const ElementGraph& graph, const std::vector<std::int32_t>& place)
{
    std::int32_t widest = 0;
    for (std::int32_t e = 1; e <= graph.elemCount; ++e)
        for (std::int32_t u : graph.neighbours(e))
            widest = std::max(widest, std::abs(place[static_cast<std::size_t>(e - 1)] -
                                               place[static_cast<std::size_t>(u - 1)]));
    return widest;
}

std::int32_t level_width(const ElementGraph& graph, std::int32_t start)
{
    platform::Array1<std::int32_t> number(graph.elemCount, 0);
    std::int32_t width = 0;
    LEVEL_STRUCT(start, graph, number, graph.elemCount, width);
    return width;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int32_t full_limit = argc > 1 ? std::atoi(argv[1]) : 11000;
    std::printf("builder A, three sections of m x m squares, 7 layers; times in ms (one run each)\n");
    std::printf("%4s %7s %7s | %8s | %9s %9s | %9s %9s | %8s | %7s | %9s %9s %9s | %7s %7s\n", "m", "wedges", "nodes",
                "build", "graph", "pairs", "order", "stated", "rcm", "topol", "width", "rcm width", "max width",
                "band", "rcm band");
    for (const std::int32_t m : {10, 19, 27, 38}) {
        double build_ms = 0.0;
        Mesh3D mesh = build(m, build_ms);
        const Grid3D built = mesh.grid;
        const std::int32_t ne = built.elemCount;

        auto t0 = Clock::now();
        const ElementGraph graph = element_graph(built);
        const double graph_ms = ms_since(t0);
        double pairs_ms = -1.0;
        double stated_ms = -1.0;
        std::int32_t stated_max = -1;
        if (ne <= full_limit) {
            t0 = Clock::now();
            const ElementGraph pairs = testing_support::all_pairs_graph(built);
            pairs_ms = ms_since(t0);
            if (pairs.adj != graph.adj)
                std::printf("the two element graphs differ\n");
            // The stated root search: a full level structure from every root.
            platform::Array1<std::int32_t> number(ne, 0);
            t0 = Clock::now();
            for (std::int32_t r = 1; r <= ne; ++r) {
                std::int32_t w = 0;
                LEVEL_STRUCT(r, graph, number, ne, w);
                stated_max = std::max(stated_max, w);
            }
            stated_ms = ms_since(t0);
        }

        std::int32_t min_width = 0;
        std::int32_t max_width = 0;
        t0 = Clock::now();
        ELEM_NEIGHBOURS(mesh.grid, min_width, max_width);
        const double order_ms = ms_since(t0);
        const ElementGraph ordered = element_graph(mesh.grid);
        std::vector<std::int32_t> identity(static_cast<std::size_t>(ne));
        for (std::int32_t e = 0; e < ne; ++e)
            identity[static_cast<std::size_t>(e)] = e;
        const std::int32_t band = bandwidth(ordered, identity);

        // Boost's reverse Cuthill-McKee on the graph of the built grid.
        using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS,
                                                 boost::property<boost::vertex_color_t, boost::default_color_type,
                                                                 boost::property<boost::vertex_degree_t, int>>>;
        BoostGraph bg(static_cast<std::size_t>(ne));
        for (std::int32_t e = 1; e <= ne; ++e)
            for (std::int32_t u : graph.neighbours(e))
                if (u > e)
                    boost::add_edge(static_cast<std::size_t>(e - 1), static_cast<std::size_t>(u - 1), bg);
        std::vector<std::size_t> rcm(static_cast<std::size_t>(ne));
        t0 = Clock::now();
        boost::cuthill_mckee_ordering(bg, rcm.rbegin(), boost::get(boost::vertex_color, bg),
                                      boost::make_degree_map(bg));
        const double rcm_ms = ms_since(t0);
        std::vector<std::int32_t> place(static_cast<std::size_t>(ne));
        for (std::size_t k = 0; k < rcm.size(); ++k)
            place[rcm[k]] = static_cast<std::int32_t>(k);
        const std::int32_t rcm_band = bandwidth(graph, place);
        // The start vertex of the Cuthill-McKee order is the last of the reverse.
        const std::int32_t rcm_width = level_width(graph, static_cast<std::int32_t>(rcm.back()) + 1);

        t0 = Clock::now();
        TOPOL_3D(mesh);
        const double topol_ms = ms_since(t0);

        auto cell = [](double v) {
            static char text[4][16];
            static int k = 0;
            k = (k + 1) % 4;
            if (v < 0)
                std::snprintf(text[k], sizeof text[k], "%s", "-");
            else
                std::snprintf(text[k], sizeof text[k], "%.1f", v);
            return text[k];
        };
        char widest[16] = "-";
        if (stated_max >= 0)
            std::snprintf(widest, sizeof widest, "%d", stated_max);
        std::printf("%4d %7d %7d | %8.1f | %9.1f %9s | %9.1f %9s | %8.1f | %7.1f | %9d %9d %9s | %7d %7d\n", m, ne,
                    built.nodeCount, build_ms, graph_ms, cell(pairs_ms), order_ms, cell(stated_ms), rcm_ms,
                    topol_ms, min_width, rcm_width, widest, band, rcm_band);
    }
    std::printf("width: widest level from ELEM_NEIGHBOURS's root; rcm width: from the start of Boost's order;\n"
                "max width: the largest over all roots (stated search); band: bandwidth of the element graph\n");
    return 0;
}
