#include "pass_fixture.hpp"
#include "solver_setup.hpp"
#include "support/scratch_dir.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace tolvex;

double factorial(int n)
{
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

class TriangleRule : public testing::Test {
protected:
    void SetUp() override
    {
        reset_data();
        INI_WORK(data().rule, data().side_rules);
    }
    const ElemRule& rule() const { return data().rule; }
};

TEST_F(TriangleRule, IntegratesDegreeFiveExactlyAndNotDegreeSix)
{
    // Integral of L1^a L2^b over the reference triangle: a! b! / (a + b + 2)!.
    for (int degree = 0; degree <= 6; ++degree) {
        double worst = 0.0;
        for (int a = 0; a <= degree; ++a) {
            const int b = degree - a;
            const double exact = factorial(a) * factorial(b) / factorial(a + b + 2);
            double sum = 0.0;
            for (int p = 1; p <= rule().npts; ++p)
                sum += rule().weight(p) * std::pow(rule().area_coord(1, p), a) * std::pow(rule().area_coord(2, p), b);
            worst = std::max(worst, std::fabs(sum - exact) / exact);
        }
        // The points and weights are single-precision values.
        if (degree <= 5)
            EXPECT_LT(worst, 1e-7) << "degree " << degree;
        else
            EXPECT_GT(worst, 1e-2) << "degree " << degree;
    }
}

TEST_F(TriangleRule, ShapeTablesFormAPartitionOfUnity)
{
    double weights = 0.0;
    for (int p = 1; p <= 7; ++p) {
        double n = 0.0, d1 = 0.0, d2 = 0.0, m = 0.0;
        for (int k = 1; k <= 6; ++k) {
            n += rule().N(k, p);
            d1 += rule().dN_dL1(k, p);
            d2 += rule().dN_dL2(k, p);
        }
        for (int k = 1; k <= 3; ++k)
            m += rule().M(k, p);
        // Points 5 to 7 keep their single-precision coordinates, which add up
        // to 1 only within 1.5e-8.
        EXPECT_NEAR(n, 1.0, 1e-7);
        EXPECT_NEAR(d1, 0.0, 1e-14);
        EXPECT_NEAR(d2, 0.0, 1e-14);
        EXPECT_NEAR(m, 1.0, 1e-7);
        weights += rule().weight(p);
    }
    EXPECT_NEAR(weights, 0.5, 2e-8);
    EXPECT_EQ(rule().weight(1), 0.11249999701976776);
    EXPECT_EQ(rule().area_coord(2, 2), 0.47014206647872925);
}

TEST_F(TriangleRule, JacobianIsTwiceTheAreaOnStraightSidedElements)
{
    // Corners (0,0), (3,0.5), (1,2); mid-side nodes on 3-1, 1-2, 2-3.
    const Six x{0.0, 3.0, 1.0, 0.5, 1.5, 2.0};
    const Six y{0.0, 0.5, 2.0, 1.0, 0.25, 1.25};
    const double area = 0.5 * (3.0 * 2.0 - 1.0 * 0.5);
    for (int p = 1; p <= 7; ++p) {
        Mat2 J, Jinv;
        double det;
        JACOBIAN_TRI(J, Jinv, p, 7, 6, rule().dN_dL1, rule().dN_dL2, x.data(), y.data(), det);
        EXPECT_NEAR(det, 2.0 * area, 2e-7 * area);
        EXPECT_NEAR(J[0][0] * Jinv[0][0] + J[0][1] * Jinv[1][0], 1.0, 1e-14);
        EXPECT_NEAR(J[0][0] * Jinv[0][1] + J[0][1] * Jinv[1][1], 0.0, 1e-14);
    }
    double a;
    ELEM_AREA(x, y, a);
    EXPECT_NEAR(a, area, 1e-7 * area);

    // The same element clockwise (corners 2 and 3 swapped, mid-sides to match).
    const Six xc{0.0, 1.0, 3.0, 1.5, 0.5, 2.0};
    const Six yc{0.0, 2.0, 0.5, 0.25, 1.0, 1.25};
    ELEM_AREA(xc, yc, a);
    EXPECT_NEAR(a, -area, 1e-7 * area);
}

TEST(Determinant2x2, ProductOfTheDiagonalLessTheOtherProduct)
{
    struct Case {
        Mat2 A;
        double det;
    };
    const Case cases[] = {
        {{{{1, 0}, {0, 1}}}, 1.0},
        {{{{2, 3}, {1, 4}}}, 5.0},
        {{{{0, 1}, {1, 0}}}, -1.0},
        {{{{2, 4}, {1, 2}}}, 0.0},           // singular
        {{{{1e8, 1.0}, {1.0, 1e-8}}}, 0.0},  // equal products cancel exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(DET_2X2(c.A), c.det) << c.A[0][0] << " " << c.A[0][1] << "; " << c.A[1][0] << " " << c.A[1][1];
}

// The area of the whole mesh is the sum of its elements' areas by the rule:
// the polygon's area for a straight-sided mesh, whatever its element count.
TEST_F(TriangleRule, MeshAreaSumsTheElementAreas)
{
    testing_support::ScratchDir dir;
    struct Case {
        const char* what;
        double d0, d1, angle;
        int nr;
        double area;
    };
    // A wire section from y = 0: entry length 1, the cone, bearing 1 and exit 1.
    const double cone = (2.5 - 2.25) / std::tan(6.0 * std::numbers::pi / 180.0);
    const Case cases[] = {
        {"straight", 4.0, 4.0, 0.0, 2, 2.0 * 3.0},
        {"a cone", 5.0, 4.5, 6.0, 3, 2.5 * 1.0 + (2.5 + 2.25) / 2.0 * cone + 2.25 * 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolvex_fixture::PassGeometry g;
        g.d0 = c.d0;
        g.d1 = c.d1;
        g.die_angle_deg = c.angle;
        g.nr = c.nr;
        tolvex_fixture::load_pass(tolvex_fixture::drawing_pass(g));
        double area = -1.0;
        MESH_AREA(area);
        EXPECT_NEAR(area, c.area, 1e-6 * c.area);
    }
    // A mesh without elements has no area.
    data().sizes.ne = 0;
    double area = -1.0;
    MESH_AREA(area);
    EXPECT_EQ(area, 0.0);
}

TEST_F(TriangleRule, SideRulesSitOnTheirSides)
{
    for (int k = 1; k <= 3; ++k) {
        const SideRule& s = data().side_rule(k);
        ASSERT_EQ(s.npts, 3);
        EXPECT_EQ(s.weight(1) + s.weight(2) + s.weight(3), 0.5555555820465088 + 0.8888888955116272 + 0.5555555820465088);
        // Side k lies opposite corner k, where L_k = 0.
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(s.area_coord(k, p), 0.0);
        // At the middle point the mid-side node of the side has N = 1, all others 0.
        const int mid = s.side_nodes[1];
        for (int n = 1; n <= 6; ++n)
            EXPECT_NEAR(s.N(n, 2), n == mid ? 1.0 : 0.0, 1e-15) << "side " << k << " node " << n;
    }
    EXPECT_EQ(data().side_rule(1).side_nodes, (std::array<std::int8_t, 3>{2, 6, 3}));
    EXPECT_EQ(data().side_rule(2).side_nodes, (std::array<std::int8_t, 3>{3, 4, 1}));
    EXPECT_EQ(data().side_rule(3).side_nodes, (std::array<std::int8_t, 3>{1, 5, 2}));
    EXPECT_EQ(data().side_rule(3).area_coord(1, 1), 0.5 + 0.5 * std::sqrt(0.6000000238418579));
}

TEST(GeometricRoutines, AreasAnglesAndCodes)
{
    double a;
    TRI_AREA(0.0, 0.0, 4.0, 0.0, 0.0, 3.0, a);
    EXPECT_NEAR(a, 6.0, 1e-14);
    TRI_AREA(0.0, 0.0, 1.0, 1.0, 2.0, 2.0, a);
    EXPECT_EQ(a, 0.0);

    double angle;
    ANGLE_AT(0.0, 1.0, 1.0, 0.0, 0.0, 1.0, angle);
    EXPECT_NEAR(angle, std::numbers::pi / 2.0, 1e-15);
    ANGLE_AT(0.0, 1.0, 2.0, 0.0, 0.0, 0.0, angle);  // straight: clamped short of pi
    EXPECT_EQ(angle, std::acos(-0.9999000000025262));

    double ux, uy;
    UNIT_DIRECTION(4.0, 1.0, 5.0, 1.0, ux, uy);
    EXPECT_DOUBLE_EQ(ux, 0.6);
    EXPECT_DOUBLE_EQ(uy, 0.8);

    for (int code = -1; code <= 140; ++code) {
        const int low = code & 63;
        const bool want = (code == low || code == low + 64) && (low == 1 || low == 5 || (low >= 8 && low <= 11));
        EXPECT_EQ(IS_BOUNDARY_CODE(code), want) << code;
    }
}

}  // namespace
