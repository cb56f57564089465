// Element Jacobians, DET3, GAUSS_SOLVE and BOX_6P.
#include "kalvix/elements/dense.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/shape_functions.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "support/reference_elements.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kalvix::elements::DET3;
using kalvix::elements::ElementTypeTable;
using kalvix::elements::GAUSS_SOLVE;
using kalvix::elements::JACOBIAN_3D;
using kalvix::elements::jacobian_determinant_3d;
using kalvix::elements::LocalPoint;
using testing_support::ElementNodes;
using testing_support::local_point;

using Mat3 = std::array<double, 9>;  // by columns


// Both matrices are stored by columns, so entry (row, col) is at row + 3 * col. Rows of J follow
// the local directions and its columns x, y and z; in the inverse the roles are exchanged.
struct PointJacobian {
    Mat3 J{}, inv{};
    double det = 0.0;
};

// Derivative tables of one element type at some points (node x point).
struct DerivativeTables {
    // The node count is also the stride from one point to the next in the tables, so it has to
    // match the element whose coordinates are passed along with them.
    int nodes = 0;
    int points = 0;
    std::vector<double> n, d1, d2, d3;
};

using ShapeAt = void (*)(const LocalPoint&, std::int32_t, std::int32_t, double*, double*, double*, double*);

// Evaluates the shape routine at freely chosen points, where tables_of takes the values of a built
// element type. The node count must be the one the routine writes for, since it gets bare pointers
// and cannot check the sizes.
DerivativeTables tables_at(ShapeAt shape_at, int nodes, const std::vector<LocalPoint>& points)
{
    DerivativeTables t{nodes, static_cast<int>(points.size()), {}, {}, {}, {}};
    const std::size_t size = static_cast<std::size_t>(nodes) * points.size();
    // The vectors get their full size before the first call, because the routine writes through
    // data() and nothing grows them later.
    t.n.resize(size);
    t.d1.resize(size);
    t.d2.resize(size);
    t.d3.resize(size);
    // Points are numbered from 1 for the routine, hence the j - 1 when reading the vector.
    for (int j = 1; j <= t.points; ++j)
        shape_at(points[static_cast<std::size_t>(j - 1)], j, t.points, t.n.data(), t.d1.data(), t.d2.data(), t.d3.data());
    return t;
}

// Brings a built element type into the same form as tables_at, so that jacobian_at serves both.
// The result holds its own vectors and does not depend on the table afterwards.
DerivativeTables tables_of(const ElementTypeTable& e)
{
    return {e.node_count, e.point_count, e.shape.vec(), e.dshape_1.vec(), e.dshape_2.vec(), e.dshape_3.vec()};
}

// Runs the routine for point p, counted from 1, and hands back its three results. The status is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value. A status
// of 0 does not mean the element is regular: the planar wedge below passes this check too.
PointJacobian jacobian_at(const DerivativeTables& t, const ElementNodes& n, int p)
{
    PointJacobian r;
    r.J.fill(9.0);  // cleared by the routine
    // With nonzero values here, the zero inverse expected of a flat element can only have been
    // written by the routine.
    r.inv.fill(9.0);
    EXPECT_EQ(JACOBIAN_3D(r.J.data(), r.inv.data(), p, t.points, t.nodes, t.d1.data(), t.d2.data(), t.d3.data(),
                          n.x.data(), n.y.data(), n.z.data(), r.det),
              0);
    return r;
}

// Works on its own copy, so one reference element can serve several cases. A factor of 0 flattens
// the element, and exchanging x and y reverses its orientation and with it the sign of the
// determinant.
ElementNodes transformed(ElementNodes n, double sx, double sy, double sz, bool swap_xy)
{
    for (std::size_t i = 0; i < n.size(); ++i) {
        n.x[i] *= sx;
        n.y[i] *= sy;
        n.z[i] *= sz;
        // The exchange follows the scaling, so sx always belongs to the original x coordinate even
        // when that ends up as y.
        if (swap_xy)
            std::swap(n.x[i], n.y[i]);
    }
    return n;
}

// Points with dyadic coordinates summing exactly to 1, so that the Jacobians
// of the reference elements come out exact.
const std::vector<LocalPoint> wedge_points = {local_point(0.25, 0.25, 0.5, 0.5), local_point(0.5, 0.25, 0.25, -0.75),
                                              local_point(0.125, 0.625, 0.25, 0.0)};
// All four coordinates count towards the sum here, as in 0.125 + 0.25 + 0.5 + 0.125 = 1. For the
// wedge points it is the first three, and the fourth varies independently.
const std::vector<LocalPoint> tetra_points = {local_point(0.25, 0.25, 0.25, 0.25), local_point(0.125, 0.25, 0.5, 0.125),
                                              local_point(0.5, 0.125, 0.125, 0.25)};

// Each reference element has the identity as its Jacobian, so a uniform scale s must give s times
// the identity and the determinant s cubed, for example 2 * 2 * 2 = 8. Exact comparison is
// possible because the scales and points are dyadic.
TEST(Jacobian3D, ReferenceScaledAndMirroredElements)
{
    struct Case {
        std::string name;
        double scale;
        bool mirrored;
        double det;
    };
    const Case cases[] = {{"identity", 1.0, false, 1.0}, {"scaled by 2", 2.0, false, 8.0}, {"mirrored", 1.0, true, -1.0}};
    const std::pair<DerivativeTables, ElementNodes> elements[] = {
        {tables_at(kalvix::elements::DSHAPE_WEDGE15, 15, wedge_points), testing_support::reference_wedge()},
        {tables_at(kalvix::elements::DSHAPE_TETRA10, 10, tetra_points), testing_support::reference_tetra()}};
    for (const auto& [tables, reference] : elements)
        for (const Case& c : cases) {
            const ElementNodes n = transformed(reference, c.scale, c.scale, c.scale, c.mirrored);
            for (int p = 1; p <= tables.points; ++p) {
                const PointJacobian r = jacobian_at(tables, n, p);
                EXPECT_EQ(r.det, c.det) << c.name << " point " << p;
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 3; ++col) {
                        // Mirroring exchanges x and y: the columns of J and
                        // the rows of its inverse 1 and 2 change places.
                        const int mapped = c.mirrored && col < 2 ? 1 - col : col;
                        // In the mirrored case column 0 maps to 1, so the 1 is expected in row 1,
                        // at index 1. Column 2 stays in place.
                        EXPECT_EQ(r.J[static_cast<std::size_t>(row + 3 * col)], row == mapped ? c.scale : 0.0) << c.name;
                        const int mapped_row = c.mirrored && row < 2 ? 1 - row : row;
                        // The exchange of two axes is its own inverse, so the pattern is that of J
                        // with the reciprocal scale; 1 / 2 is exact as well.
                        EXPECT_EQ(r.inv[static_cast<std::size_t>(row + 3 * col)], mapped_row == col ? 1.0 / c.scale : 0.0)
                            << c.name;
                    }
            }
        }
}

// The determinant alone forms no inverse and so prints nothing.
TEST(Jacobian3D, PlanarElementPrintsTheMessageAndLeavesAZeroInverse)
{
    const auto& t = testing_support::built_element_tables();
    // With every z equal to 0 the third column of J vanishes, which makes the determinant exactly
    // 0 rather than merely small.
    const ElementNodes flat = transformed(testing_support::reference_wedge(), 1.0, 1.0, 0.0, false);
    testing::internal::CaptureStdout();
    const PointJacobian r = jacobian_at(tables_of(t.ET_WEDGE15), flat, 5);
    const std::string out = testing::internal::GetCapturedStdout();
    // Comparing the whole output also shows that the message appears just once.
    EXPECT_EQ(out, " Couldn't find a non-zero pivot: solution rubbish\n");
    EXPECT_EQ(r.det, 0.0);
    for (double v : r.inv)
        EXPECT_EQ(v, 0.0);

    // Reading the captured text ended the first capture, so a second one is needed for the
    // determinant routine.
    testing::internal::CaptureStdout();
    const double det = jacobian_determinant_3d(t.ET_WEDGE15, 5, flat.x.data(), flat.y.data(), flat.z.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(det, 0.0);
}

// Straight-sided distorted elements: the determinant integrates to the volume
// (to the single-precision digits of the rules), and the global derivatives
// reproduce the gradient of a linear field.
TEST(Jacobian3D, DistortedElementsGiveTheirVolumeAndExactLinearGradients)
{
    const auto& t = testing_support::built_element_tables();
    const std::array<double, 3> grad = {0.7, -1.3, 2.1};
    struct Case {
        const ElementTypeTable& e;
        ElementNodes n;
        double volume;
    };
    const Case cases[] = {{t.ET_WEDGE15, testing_support::distorted_wedge(), testing_support::distorted_wedge_volume},
                          {t.ET_TETRA10, testing_support::distorted_tetra(), testing_support::distorted_tetra_volume}};
    for (const Case& c : cases) {
        double volume = 0.0;
        for (int p = 1; p <= c.e.point_count; ++p) {
            const PointJacobian r = jacobian_at(tables_of(c.e), c.n, p);
            EXPECT_GT(r.det, 0.0);
            // Equality without a tolerance: both routines have to arrive at the same bits, so a
            // change to the arithmetic of one must be made in the other.
            EXPECT_EQ(jacobian_determinant_3d(c.e, p, c.n.x.data(), c.n.y.data(), c.n.z.data()), r.det);
            volume += c.e.weights(p) * r.det;
            std::array<double, 3> g{};
            for (int i = 1; i <= c.e.node_count; ++i) {
                const std::size_t k = static_cast<std::size_t>(i - 1);
                // The constant 3 must drop out of the gradient, because the derivatives of the
                // shape functions sum to zero over the nodes. A table that breaks this shows up in
                // g.
                const double f = 3.0 + grad[0] * c.n.x[k] + grad[1] * c.n.y[k] + grad[2] * c.n.z[k];
                const double d[3] = {c.e.dshape_1(i, p), c.e.dshape_2(i, p), c.e.dshape_3(i, p)};
                // Global derivative = inverse Jacobian times local derivatives, summed over the
                // nodes with their values f.
                for (int row = 0; row < 3; ++row)
                    for (int m = 0; m < 3; ++m)
                        g[static_cast<std::size_t>(row)] += r.inv[static_cast<std::size_t>(row + 3 * m)] * d[m] * f;
            }
            // The gradients do not involve the weights, so they can be held to a much tighter
            // bound than the volume.
            for (std::size_t row = 0; row < 3; ++row)
                EXPECT_NEAR(g[row], grad[row], 1e-12) << c.e.node_count << "-node element, point " << p;
        }
        EXPECT_NEAR(volume, c.volume, 1e-6 * c.volume) << c.e.node_count << "-node element";
    }
}

// The three falling products are 50 + 96 + 84 = 230 and the rising ones 105 + 48 + 80 = 233, which
// leaves -3. Small integers keep this exact.
TEST(Det3, SumsTheRuleOfSarrus)
{
    const Mat3 a = {1, 2, 3, 4, 5, 6, 7, 8, 10};  // columns (1,2,3), (4,5,6), (7,8,10)
    EXPECT_EQ(DET3(a.data()), -3.0);
}

TEST(Jacobian2D, SignedDeterminantAndSingularTriangle)
{
    const DerivativeTables e = tables_at(kalvix::elements::TRI6_SHAPE, 6, {local_point(0.25, 0.25, 0.5, 0.0)});
    // Counter-clockwise unit triangle scaled by 3: J = 3 I; clockwise (x and y
    // exchanged): det -9.
    const std::vector<double> x = {3, 0, 0, 1.5, 1.5, 0}, y = {0, 3, 0, 0, 1.5, 1.5};
    std::array<double, 4> J{}, inv{};
    double det = 0.0;
    kalvix::elements::JACOBIAN_2D(J.data(), inv.data(), 1, 1, 6, e.d1.data(), e.d2.data(), x.data(), y.data(), det);
    EXPECT_EQ(det, 9.0);
    EXPECT_EQ(J, (std::array<double, 4>{3, 0, 0, 3}));
    EXPECT_EQ(inv, (std::array<double, 4>{1.0 / 3.0, 0, 0, 1.0 / 3.0}));
    // Passing y for x mirrors the triangle: J becomes [[0, 3], [3, 0]] with determinant 0 - 3 * 3
    // = -9, and its inverse has 1/3 off the diagonal.
    kalvix::elements::JACOBIAN_2D(J.data(), inv.data(), 1, 1, 6, e.d1.data(), e.d2.data(), y.data(), x.data(), det);
    EXPECT_EQ(det, -9.0);
    EXPECT_EQ(inv, (std::array<double, 4>{0, 1.0 / 3.0, 1.0 / 3.0, 0}));

    // All six nodes coincide at (2, 2), so both columns of J are zero.
    const std::vector<double> same(6, 2.0);
    testing::internal::CaptureStdout();
    kalvix::elements::JACOBIAN_2D(J.data(), inv.data(), 1, 1, 6, e.d1.data(), e.d2.data(), same.data(), same.data(),
                                  det);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Couldn't find a non-zero pivot: solution rubbish\n");
    EXPECT_EQ(det, 0.0);
    // The array still held the thirds of the previous call, so these zeros come from the routine
    // itself.
    EXPECT_EQ(inv, (std::array<double, 4>{}));
}

// The second argument is the matrix and the third receives its inverse, both by columns. The cases
// have a zero, a tiny and a rounded leading entry, where eliminating without a row exchange would
// fail or lose digits.
TEST(GaussSolve, ExchangesRowsForTheLargestPivot)
{
    // [[0, 1], [1, 0]] needs an exchange and is its own inverse.
    const std::array<double, 4> swap = {0, 1, 1, 0};
    std::array<double, 4> b{};
    EXPECT_EQ(GAUSS_SOLVE(2, swap.data(), b.data()), 0);
    EXPECT_EQ(b, swap);

    // [[1e-300, 1], [1, 1]]: taking the tiny diagonal as the pivot would wipe
    // out entry (1, 1); with the exchange the inverse is [[-1, 1], [1, ~0]].
    const std::array<double, 4> tiny = {1e-300, 1, 1, 1};
    EXPECT_EQ(GAUSS_SOLVE(2, tiny.data(), b.data()), 0);
    EXPECT_EQ(b[0], -1.0);
    EXPECT_EQ(b[1], 1.0);
    EXPECT_EQ(b[2], 1.0);
    EXPECT_NEAR(b[3], 0.0, 1e-15);
    EXPECT_EQ(tiny[0], 1e-300);  // the input is left alone

    // A wedge Jacobian whose (1, 1) entry should be zero but carries rounding:
    // the inverse still matches the exact one.
    const std::array<double, 9> jac = {3e-17, 0, 2.5, 4, 0, 0, 0, 10, 0};
    std::array<double, 9> inv{};
    GAUSS_SOLVE(3, jac.data(), inv.data());
    // Solving the rows 3e-17 x + 4 y, 10 z and 2.5 x gives the factors 0.25, 0.1 and 0.4. The
    // small entry is -3e-17 * 0.4 / 4 = -3e-18.
    const std::array<double, 9> exact = {0, 0.25, 0, 0, 0, 0.1, 0.4, -3e-17 / 10, 0};
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(inv[k], exact[k], 1e-15) << k;
}

// The status is 0 even for a singular matrix, so the printed message is the only signal. A caller
// that needs a defined result in that case has to set it beforehand.
TEST(GaussSolve, ZeroColumnPrintsOnceAndLeavesTheResultAlone)
{
    // The second column is zero in every row, so no row exchange can supply a pivot.
    const std::array<double, 9> a = {1, 2, 3, 0, 0, 0, 4, 5, 7};
    std::array<double, 9> b;
    b.fill(-5.0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GAUSS_SOLVE(3, a.data(), b.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Couldn't find a non-zero pivot: solution rubbish\n");
    for (double v : b)
        EXPECT_EQ(v, -5.0);
}

TEST(GaussSolve, InvertsLargerMatricesThanTheWorkBufferOnTheStack)
{
    // The size matters: it has to stay above that of the stack buffer, or the test no longer
    // reaches the other path.
    const int n = 9;
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0), b(a.size());
    for (int i = 0; i < n; ++i) {
        // Tridiagonal with 4 on the diagonal and -1 beside it. The diagonal outweighs the rest of
        // its row (4 against at most 2), so the matrix is well away from singular.
        a[static_cast<std::size_t>(i + n * i)] = 4.0;
        if (i + 1 < n)
            a[static_cast<std::size_t>(i + 1 + n * i)] = a[static_cast<std::size_t>(i + n * (i + 1))] = -1.0;
    }
    GAUSS_SOLVE(n, a.data(), b.data());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Entry (i, j) of the product a * b, which must be the identity. This needs no known
            // inverse to compare with.
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += a[static_cast<std::size_t>(i + n * k)] * b[static_cast<std::size_t>(k + n * j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
        }
}

TEST(Box6P, HalfTheBoundingBoxOfTheFirstSixPoints)
{
    using kalvix::elements::BOX_6P;
    // A right prism over the triangle (0,0), (2,0), (0,3), height 4: volume 12.
    // The seventh entries lie far out and are never read, whatever the count.
    const double x[7] = {0, 2, 0, 0, 2, 0, 100}, y[7] = {0, 0, 3, 0, 0, 3, -100}, z[7] = {1, 1, 1, 5, 5, 5, 100};
    // The count has no influence on the result: the box is 2 * 3 * 4 = 24 and half of it 12, even
    // for a count of 0.
    for (std::int32_t count : {0, 6, 7, 15}) {
        // Starts at a value no volume can have, so a call that leaves v unwritten is noticed.
        double v = -1.0;
        EXPECT_EQ(BOX_6P(count, x, y, z, v), 0);
        EXPECT_EQ(v, 12.0) << "count " << count;
    }
    // Equal z values give the box no height, so the volume is exactly 0. Six entries suffice here.
    const double flat[6] = {2, 2, 2, 2, 2, 2};
    double v = -1.0;
    BOX_6P(6, x, y, flat, v);
    EXPECT_EQ(v, 0.0);
}

}  // namespace
