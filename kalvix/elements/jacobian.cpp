/*
 * Sums node coordinates times tabulated shape-function derivatives into the Jacobian at one
 * integration point, takes its determinant, and leaves the inverse to GAUSS_SOLVE. The two solid
 * routines share one summation helper and DET3, which is what keeps their determinants identical;
 * a change to either helper reaches both. The plane routine sums its four entries itself. No state
 * is kept between calls.
 */
#include "kalvix/elements/jacobian.hpp"

#include "kalvix/elements/dense.hpp"

#include "platform/accessor.hpp"

#include <cassert>
#include <cstddef>

namespace kalvix::elements {

namespace {

// Entry (node, point) of a node x point table stored by columns.
PLATFORM_ACCESSOR double at(const double* table, std::int32_t node_count, std::int32_t node, std::int32_t point)
{
    // Nodes and points count from 1 and the node runs fastest: with 15 nodes, node 2 of point 3 is
    // at 2 * 15 + 1 = 31.
    return table[static_cast<std::size_t>(point - 1) * static_cast<std::size_t>(node_count) +
                 static_cast<std::size_t>(node - 1)];
}

// The 3 x 3 Jacobian at one point, cleared first: row r the derivatives of
// x, y, z along local coordinate r, summed node by node.
void form_jacobian_3d(double* jacobian, std::int32_t point, std::int32_t node_count, const double* d1,
                      const double* d2, const double* d3, const double* x, const double* y, const double* z)
{
    for (int k = 0; k < 9; ++k)
        jacobian[k] = 0.0;
    const double* d[3] = {d1, d2, d3};
    for (std::int32_t i = 1; i <= node_count; ++i)
        for (int r = 0; r < 3; ++r) {
            // Here r counts from 0, so r, r + 3 and r + 6 are the x, y and z columns of one row.
            const double dr = at(d[r], node_count, i, point);
            jacobian[r] += dr * x[i - 1];
            jacobian[r + 3] += dr * y[i - 1];
            jacobian[r + 6] += dr * z[i - 1];
        }
}

}  // namespace

double DET3(const double* a)
{
    const auto m = [a](int r, int c) { return a[r - 1 + 3 * (c - 1)]; };
    // Regrouping or reordering these products can change the last bits of the determinant.
    return m(1, 1) * m(2, 2) * m(3, 3) + m(1, 2) * m(2, 3) * m(3, 1) + m(2, 1) * m(3, 2) * m(1, 3) -
           m(1, 3) * m(2, 2) * m(3, 1) - m(1, 1) * m(2, 3) * m(3, 2) - m(1, 2) * m(2, 1) * m(3, 3);
}

std::int32_t JACOBIAN_3D(double* jacobian, double* inverse, std::int32_t point, std::int32_t point_count,
                         std::int32_t node_count, const double* d1, const double* d2, const double* d3, const double* x,
                         const double* y, const double* z, double& determinant)
{
    // With NDEBUG defined the assertion disappears and point_count has no other use, hence the
    // cast to void.
    assert(point >= 1 && point <= point_count);
    (void)point_count;
    for (int k = 0; k < 9; ++k)
        inverse[k] = 0.0;
    form_jacobian_3d(jacobian, point, node_count, d1, d2, d3, x, y, z);
    // Taken before GAUSS_SOLVE receives the array, so the value cannot depend on what the solve
    // does to it.
    determinant = DET3(jacobian);
    GAUSS_SOLVE(3, jacobian, inverse);
    return 0;
}

double jacobian_determinant_3d(const ElementTypeTable& type, std::int32_t point, const double* x, const double* y,
                               const double* z)
{
    assert(point >= 1 && point <= type.point_count);
    double jacobian[9];
    form_jacobian_3d(jacobian, point, type.node_count, type.dshape_1.data(), type.dshape_2.data(),
                     type.dshape_3.data(), x, y, z);
    return DET3(jacobian);
}

std::int32_t JACOBIAN_2D(double* jacobian, double* inverse, std::int32_t point, std::int32_t point_count,
                         std::int32_t node_count, const double* d1, const double* d2, const double* x, const double* y,
                         double& determinant)
{
    assert(point >= 1 && point <= point_count);
    (void)point_count;
    for (int k = 0; k < 4; ++k) {
        jacobian[k] = 0.0;
        inverse[k] = 0.0;
    }
    // Column by column: J(1,1), J(2,1), J(1,2), J(2,2).
    for (std::int32_t k = 1; k <= node_count; ++k) {
        const double a = at(d1, node_count, k, point);
        const double b = at(d2, node_count, k, point);
        jacobian[0] += a * x[k - 1];
        jacobian[2] += a * y[k - 1];
        jacobian[1] += b * x[k - 1];
        jacobian[3] += b * y[k - 1];
    }
    // Stored by columns, 2, 0, 1, 3 means J(1,2) = 1 and J(2,1) = 0, giving 2 * 3 - 1 * 0 = 6.
    determinant = jacobian[0] * jacobian[3] - jacobian[2] * jacobian[1];
    GAUSS_SOLVE(2, jacobian, inverse);
    return 0;
}

}  // namespace kalvix::elements
