// GAUSS_SOLVE and the section element against LAPACK: inverses by dgetrf and
// dgetri, section problems assembled into a dense system and solved by dgesv.
#include "kalvix/contour/mesher.hpp"
#include "kalvix/elements/dense.hpp"
#include "kalvix/elements/section_element.hpp"
#include "kalvix/elements/task_defaults.hpp"
#include "kalvix/exports.hpp"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using kalvix::contour::Grid2D;
using kalvix::elements::ElementTypeTable;

TEST(GaussSolveReference, EqualsTheLapackInverseOnRandomMatrices)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 2; n <= 6; ++n)
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> a(static_cast<std::size_t>(n * n));
            for (double& v : a)
                v = u(rng);
            for (int i = 0; i < n; ++i)
                a[static_cast<std::size_t>(i * (n + 1))] += n;  // keep the pivots away from zero
            std::vector<double> mine(a.size()), lapack = a;
            kalvix::elements::GAUSS_SOLVE(n, a.data(), mine.data());
            std::vector<lapack_int> ipiv(static_cast<std::size_t>(n));
            ASSERT_EQ(LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, lapack.data(), n, ipiv.data()), 0);
            ASSERT_EQ(LAPACKE_dgetri(LAPACK_COL_MAJOR, n, lapack.data(), n, ipiv.data()), 0);
            for (std::size_t k = 0; k < a.size(); ++k)
                EXPECT_NEAR(mine[k], lapack[k], 1e-12) << n << " x " << n << ", trial " << trial;
        }
}

// --- Section problems on a rectangle -------------------------------------------

constexpr double length = 10.0;
constexpr double width = 2.0;

// The rectangle lies along the unit vector (0.8, 0.6) from (2, 1): no element
// edge is parallel to an axis, so the section element is checked in general
// position.  s is the position along the length.
kalvix::contour::Point2 place(double s, double t) { return {2.0 + 0.8 * s - 0.6 * t, 1.0 + 0.6 * s + 0.8 * t}; }
double along(const kalvix::contour::Point2& p) { return (p.x - 2.0) * 0.8 + (p.y - 1.0) * 0.6; }

// The rectangle 10 x 2 meshed by the mesher; node kinds 1/65 on the end
// s = 0 and 2/66 on the end s = 10 (65 and 66 on corner nodes), none elsewhere.
Grid2D rectangle_grid()
{
    kalvix::contour::Contour2D c;
    const std::vector<kalvix::contour::Point2> pts = {place(0, 0),      place(5, 0),     place(length, 0),
                                                      place(length, 1), place(length, 2), place(5, width),
                                                      place(0, width),  place(0, 1)};
    c.points = static_cast<std::int32_t>(pts.size());
    c.segments = c.points / 2;
    c.xy = platform::Array1<kalvix::contour::Point2>(c.points);
    for (std::int32_t i = 1; i <= c.points; ++i)
        c.xy(i) = pts[static_cast<std::size_t>(i - 1)];
    Grid2D g;
    std::int32_t n1 = 24, n2 = 24;
    kalvix::contour::GEN_GR2D(g, c, n1, n2);
    for (std::int32_t k = 1; k <= g.node_count; ++k) {
        const std::uint8_t corner = k <= g.vertex_count ? 64 : 0;
        const double s = along(g.xy(k));
        g.node_kind(k) = s < 1e-9 ? corner + 1 : s > length - 1e-9 ? corner + 2 : corner;
    }
    return g;
}

// The same grid with every element's corners in the other order: corners
// c1, c3, c2, then the mid-side nodes of the edges c2-c1, c1-c3, c3-c2.
Grid2D clockwise(Grid2D g)
{
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        std::swap(g.connectivity(2, e), g.connectivity(3, e));
        std::swap(g.connectivity(4, e), g.connectivity(5, e));
    }
    return g;
}

struct Element {
    std::vector<double> EM, R;
};

Element element_system(const Grid2D& g, std::int32_t e, const ElementTypeTable& t, double source, bool with_bc)
{
    Element s{std::vector<double>(36, 0.0), std::vector<double>(6, 0.0)};
    EXPECT_EQ(kalvix::elements::ELEM_2D(e, 6, t, s.EM.data(), s.R.data(), g, source), 0);
    if (with_bc) {
        EXPECT_EQ(kalvix::elements::ELEM_2D_BC(e, 6, g, s.EM.data(), s.R.data()), 0);
    }
    return s;
}

// Assembles every element with its prescribed values and solves by dgesv.
std::vector<double> solve(const Grid2D& g, const ElementTypeTable& t, double source)
{
    const std::size_t n = static_cast<std::size_t>(g.node_count);
    std::vector<double> K(n * n, 0.0), F(n, 0.0);
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const Element s = element_system(g, e, t, source, true);
        for (std::size_t j = 0; j < 6; ++j) {
            const std::size_t gj = static_cast<std::size_t>(std::abs(g.connectivity(static_cast<std::ptrdiff_t>(j + 1), e)) - 1);
            F[gj] += s.R[j];
            for (std::size_t i = 0; i < 6; ++i) {
                const std::size_t gi = static_cast<std::size_t>(std::abs(g.connectivity(static_cast<std::ptrdiff_t>(i + 1), e)) - 1);
                K[gi + n * gj] += s.EM[i + 6 * j];
            }
        }
    }
    std::vector<lapack_int> ipiv(n);
    EXPECT_EQ(LAPACKE_dgesv(LAPACK_COL_MAJOR, static_cast<lapack_int>(n), 1, K.data(), static_cast<lapack_int>(n),
                            ipiv.data(), F.data(), static_cast<lapack_int>(n)),
              0);
    return F;
}

class SectionElement : public testing::Test {
protected:
    void SetUp() override
    {
        kalvix::elements::build_element_tables(kalvix::elements::element_tables());
        const Grid2D ccw = rectangle_grid();
        grids = {ccw, clockwise(ccw)};
    }
    const ElementTypeTable& tri7() const { return kalvix::elements::element_tables().ET_TRI6_7; }
    std::vector<Grid2D> grids;
};

TEST_F(SectionElement, SolvesLinearAndQuadraticProblemsExactly)
{
    // Both fields lie in the space of the element, so the solution is exact up
    // to the integration: the gradients of the linear field are reproduced to
    // 64-bit rounding, while the load of the quadratic one carries the
    // single-precision digits of the 7-point rule (about 3e-8 relative, 3e-7
    // at the peak of 12.5).
    struct Case {
        const char* name;
        double source;
        bool right_end_one;
        double (*phi)(double s);
        double tolerance;
    };
    const Case cases[] = {
        {"phi = s / 10 between 0 and 1, f = 0", 0.0, true, [](double s) { return s / length; }, 1e-12},
        {"phi = s (10 - s) / 2, f = 1, 0 on both ends", 1.0, false, [](double s) { return s * (length - s) / 2; },
         1e-6}};
    for (const Case& c : cases)
        for (std::size_t o = 0; o < grids.size(); ++o) {
            Grid2D g = grids[o];
            if (!c.right_end_one)
                for (std::int32_t k = 1; k <= g.node_count; ++k)
                    if ((g.node_kind(k) & 0x3f) == 2)
                        g.node_kind(k) = static_cast<std::uint8_t>(g.node_kind(k) - 1);
            const std::vector<double> phi = solve(g, tri7(), c.source);
            for (std::int32_t k = 1; k <= g.node_count; ++k)
                ASSERT_NEAR(phi[static_cast<std::size_t>(k - 1)], c.phi(along(g.xy(k))), c.tolerance)
                    << c.name << (o ? ", clockwise" : "") << ", node " << k << " at s = " << along(g.xy(k));
        }
}

TEST_F(SectionElement, RowsSumToZeroAndBothOrientationsGiveTheSameMatrices)
{
    const Grid2D& ccw = grids[0];
    const Grid2D& cw = grids[1];
    ASSERT_GT(ccw.element_count, 10);
    // Local position in the clockwise element of each counter-clockwise one.
    const int moved[6] = {0, 2, 1, 4, 3, 5};
    for (std::int32_t e = 1; e <= ccw.element_count; ++e) {
        const Element a = element_system(ccw, e, tri7(), 1.0, false);
        const Element b = element_system(cw, e, tri7(), 1.0, false);
        double scale = 0.0;
        for (double v : a.EM)
            scale = std::max(scale, std::abs(v));
        for (int i = 0; i < 6; ++i) {
            double row = 0.0;
            for (int j = 0; j < 6; ++j) {
                row += a.EM[static_cast<std::size_t>(i + 6 * j)];
                EXPECT_NEAR(a.EM[static_cast<std::size_t>(i + 6 * j)],
                            b.EM[static_cast<std::size_t>(moved[i] + 6 * moved[j])], 1e-13 * scale);
            }
            EXPECT_NEAR(row, 0.0, 1e-13 * scale) << "element " << e << " row " << i + 1;
            EXPECT_NEAR(a.R[static_cast<std::size_t>(i)], b.R[static_cast<std::size_t>(moved[i])], 1e-15);
        }
    }
}

TEST_F(SectionElement, PrescribedNodesKeepTheirDiagonalAndCarryTheValue)
{
    // All six nodes of kind 1: the diagonal alone remains and R is zero; a node
    // of kind 66 gets R(k) = EM(k, k).
    Grid2D g = grids[0];
    for (std::int32_t k = 1; k <= 6; ++k)
        g.node_kind(std::abs(g.connectivity(k, 1))) = k == 2 ? 66 : 1;
    const Element free = element_system(g, 1, tri7(), 1.0, false);
    const Element fixed = element_system(g, 1, tri7(), 1.0, true);
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            const std::size_t at = static_cast<std::size_t>(i + 6 * j);
            EXPECT_EQ(fixed.EM[at], i == j ? free.EM[at] : 0.0);
        }
        EXPECT_EQ(fixed.R[static_cast<std::size_t>(i)], i == 1 ? free.EM[7] : 0.0);
    }
}

TEST_F(SectionElement, DegenerateTriangleAddsNothing)
{
    Grid2D g = grids[0];
    for (std::int32_t k = 1; k <= 6; ++k)
        g.xy(std::abs(g.connectivity(k, 1))) = {3.0, 1.0};
    testing::internal::CaptureStdout();
    const Element s = element_system(g, 1, tri7(), 1.0, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Couldn't find a non-zero pivot"), std::string::npos);
    for (double v : s.EM)
        EXPECT_EQ(v, 0.0);
    for (double v : s.R)
        EXPECT_EQ(v, 0.0);
}

}  // namespace
