// Cost of the element-library kernels that run inside every element loop:
// building the six element tables (INIELEM's first two steps), the 3D
// Jacobian with its inverse at one integration point of a wedge and of a
// tetrahedron, and the section element (ELEM_2D with ELEM_2D_BC) of one
// 6-node triangle.
//
//   element_kernels_bench [repeats]
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/section_element.hpp"
#include "kalvix/elements/task_defaults.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Average over the calls made since t0; a count of 1 gives the whole elapsed time, as the table
// timing uses it.
double ns_since(Clock::time_point t0, long calls)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(calls);
}

// A sink the optimiser cannot drop.
volatile double sink = 0.0;

// x, y and z hold one coordinate per node in the element's own node order, so their length must
// match e.node_count. The tables must already be built, since the point count is used as a
// divisor.
double jacobian_ns(const kalvix::elements::ElementTypeTable& e, const std::vector<double>& x,
                   const std::vector<double>& y, const std::vector<double>& z, long calls)
{
    double J[9], inv[9], det = 0.0, acc = 0.0;
    const auto t0 = Clock::now();
    for (long c = 0; c < calls; ++c) {
        // Cycles through the integration points, numbered from 1: with 4 points, calls 0 to 4 take
        // points 1, 2, 3, 4 and 1.
        const std::int32_t p = static_cast<std::int32_t>(c % e.point_count) + 1;
        kalvix::elements::JACOBIAN_3D(J, inv, p, e.point_count, e.node_count, e.dshape_1.data(), e.dshape_2.data(),
                                      e.dshape_3.data(), x.data(), y.data(), z.data(), det);
        // Uses both the determinant and an entry of the inverse, so neither computation can be
        // dropped as unused.
        acc += det + inv[4];
    }
    const double ns = ns_since(t0, calls);
    sink = acc;
    return ns;
}

}  // namespace

int main(int argc, char** argv)
{
    const long repeats = argc > 1 ? std::max(1L, std::atol(argv[1])) : 5;
    auto& tables = kalvix::elements::element_tables();

    double best_tables = 1e30;
    // Twenty builds per repeat, 100 by default, because one build is short. The last build also
    // leaves the tables filled for the kernels timed below.
    for (long r = 0; r < repeats * 20; ++r) {
        const auto t0 = Clock::now();
        kalvix::elements::build_element_tables(tables);
        best_tables = std::min(best_tables, ns_since(t0, 1));
    }

    // A straight-sided wedge and tetrahedron, slightly distorted.
    const std::vector<double> wx = {0, 5, 1, 1, 3.5, 1.5, 0.5, 2.5, 3, 0.5, 4.25, 1.25, 1.25, 2.25, 2.5};
    // Nodes 1-3 and 4-6 are the corners of the two end faces. The rest are edge midpoints: 7, 8, 9
    // of edges 1-3, 1-2, 2-3, then 10-12 of 1-4, 2-5, 3-6, and 13-15 of 4-6, 4-5, 5-6. Node 8, for
    // example, has x = (0 + 5) / 2 = 2.5.
    const std::vector<double> wy = {0, 0, 3, 0.5, 0.5, 2, 1.5, 0, 1.5, 0.25, 0.25, 2.5, 1.25, 0.5, 1.25};
    const std::vector<double> wz = {1, 1, 1, 4, 4, 4, 1, 1, 1, 2.5, 2.5, 2.5, 4, 4, 4};
    // Four corners, then the midpoints of edges 1-2, 2-3, 1-3, 1-4, 2-4 and 3-4; node 5 has x =
    // (3.5 + 0.5) / 2 = 2.
    const std::vector<double> tx = {3.5, 0.5, 0.5, 0.5, 2, 0.5, 2, 2, 0.5, 0.5};
    const std::vector<double> ty = {0.5, 4.5, 0.5, 0.5, 2.5, 2.5, 0.5, 0.5, 2.5, 0.5};
    const std::vector<double> tz = {0, 1, 2, 0, 0.5, 1.5, 1, 0, 0.5, 1};
    const long calls = 2000000 * repeats;
    const double wedge_ns = jacobian_ns(tables.ET_WEDGE15, wx, wy, wz, calls);
    const double tet_ns = jacobian_ns(tables.ET_TETRA10, tx, ty, tz, calls);

    kalvix::contour::Grid2D g;
    g.element_count = 1;
    g.node_count = 6;
    g.nodes_per_element = 6;
    g.vertex_count = 3;
    g.vertices_per_element = 3;
    g.xy = platform::Array1<kalvix::contour::Point2>(6);
    // Three corners, then the midpoints of sides 1-3, 1-2 and 2-3, the same order as nodes 7 to 9
    // of the wedge.
    const kalvix::contour::Point2 p[6] = {{0, 0}, {2, 0.2}, {0.5, 1.8}, {0.25, 0.9}, {1, 0.1}, {1.25, 1}};
    for (int k = 1; k <= 6; ++k)
        g.xy(k) = p[k - 1];
    g.connectivity.assign(6, 1);
    for (int k = 1; k <= 6; ++k)
        g.connectivity(k, 1) = k;
    g.node_kind = platform::Array1<std::uint8_t>(6, 0);
    // Corner 1 and node 5, the midpoint of side 1-2, get nonzero kinds; the other four nodes keep
    // 0.
    g.node_kind(1) = 65;
    g.node_kind(5) = 2;
    std::vector<double> EM(36), R(6);
    const long elements = 200000 * repeats;
    const auto t0 = Clock::now();
    for (long c = 0; c < elements; ++c) {
        // Matrix and vector are cleared for each element so that nothing carries over from the
        // previous pass. The clearing is inside the timed loop and is part of the printed figure.
        std::fill(EM.begin(), EM.end(), 0.0);
        std::fill(R.begin(), R.end(), 0.0);
        kalvix::elements::ELEM_2D(1, 6, tables.ET_TRI6_7, EM.data(), R.data(), g, 1.0);
        kalvix::elements::ELEM_2D_BC(1, 6, g, EM.data(), R.data());
    }
    const double section_ns = ns_since(t0, elements);
    // Reading one entry of each result after the clock has stopped keeps the loop's work
    // observable.
    sink = EM[7] + R[2];

    std::printf("%-44s %12s\n", "kernel", "time");
    std::printf("%-44s %9.1f us\n", "element tables (sizes and contents, best)", best_tables / 1000.0);
    std::printf("%-44s %9.1f ns\n", "JACOBIAN_3D, 15-node wedge, per point", wedge_ns);
    std::printf("%-44s %9.1f ns\n", "JACOBIAN_3D, 10-node tetrahedron, per point", tet_ns);
    std::printf("%-44s %9.1f ns\n", "ELEM_2D + ELEM_2D_BC, 7 points, per element", section_ns);
    return 0;
}
