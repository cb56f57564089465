/*
 * Builds the small dense system of one section triangle in two steps that share the caller's EM
 * and R. ELEM_2D sums gradient products and the source load over the integration points, and
 * ELEM_2D_BC then prescribes values on the finished sums, so it has to run second. Neither
 * function clears the arrays, so the caller must zero them before each new element.
 */
#include "kalvix/elements/section_element.hpp"

#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/jacobian.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace kalvix::elements {

namespace {

constexpr std::int32_t tri6_nodes = 6;

// Turns local node k of an element into a grid node number that can be used as an index: a stored
// -17 names node 17.
std::int32_t grid_node(const kalvix::contour::Grid2D& grid, std::int32_t k, std::int32_t element)
{
    return std::abs(grid.connectivity(k, element));  // the sign is the frontal solver's last-appearance mark
}

}  // namespace

std::int32_t ELEM_2D(std::int32_t element, std::int32_t n, const ElementTypeTable& element_type, double* EM,
                     double* R, const kalvix::contour::Grid2D& grid, double source)
{
    assert(n == tri6_nodes && element_type.node_count == tri6_nodes);
    std::array<double, tri6_nodes> x{}, y{}, dx{}, dy{};
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto& p = grid.xy(grid_node(grid, k, element));
        x[static_cast<std::size_t>(k - 1)] = p.x;
        y[static_cast<std::size_t>(k - 1)] = p.y;
    }
    // Column-major view of EM with 1-based indices: for n = 6, em(2, 3) is EM[2 * 6 + 1] = EM[13].
    const auto em = [EM, n](std::int32_t i, std::int32_t j) -> double& {
        return EM[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)];
    };
    for (std::int32_t p = 1; p <= element_type.point_count; ++p) {
        double J[4], Jinv[4], det = 0.0;
        JACOBIAN_2D(J, Jinv, p, element_type.point_count, n, element_type.dshape_1.data(),
                    element_type.dshape_2.data(), x.data(), y.data(), det);
        for (std::int32_t k = 1; k <= n; ++k) {
            const double d1 = element_type.dshape_1(k, p);
            const double d2 = element_type.dshape_2(k, p);
            // Chain rule with Jinv stored by columns: entries 0 and 2 carry d/dx of the two local
            // coordinates, entries 1 and 3 carry d/dy. Swapping 1 and 2 would transpose the
            // inverse and give wrong gradients on skewed triangles.
            dx[static_cast<std::size_t>(k - 1)] = Jinv[0] * d1 + Jinv[2] * d2;
            dy[static_cast<std::size_t>(k - 1)] = Jinv[1] * d1 + Jinv[3] * d2;
        }
        const double w = std::abs(det) * element_type.weights(p);
        for (std::int32_t j = 1; j <= n; ++j)
            for (std::int32_t i = 1; i <= n; ++i) {
                const auto a = static_cast<std::size_t>(i - 1);
                const auto b = static_cast<std::size_t>(j - 1);
                em(i, j) += (dx[a] * dx[b] + dy[a] * dy[b]) * w;
            }
        for (std::int32_t i = 1; i <= n; ++i)
            R[i - 1] += w * element_type.shape(i, p) * source;
    }
    return 0;
}

std::int32_t ELEM_2D_BC(std::int32_t element, std::int32_t n, const kalvix::contour::Grid2D& grid, double* EM,
                        double* R)
{
    // k is the local position, which is also the row and column in EM; the grid number serves only
    // to look up the kind. Nodes of other kinds stay unknowns, and their rows are not prescribed
    // here.
    for (std::int32_t k = 1; k <= grid.nodes_per_element; ++k) {
        const std::uint8_t kind = grid.node_kind(grid_node(grid, k, element));
        if (kind == 1 || kind == 65)
            APPLY_FIXED_DOF(k, 0.0, n, EM, R);
        else if (kind == 2 || kind == 66)
            APPLY_FIXED_DOF(k, 1.0, n, EM, R);
    }
    return 0;
}

}  // namespace kalvix::elements
