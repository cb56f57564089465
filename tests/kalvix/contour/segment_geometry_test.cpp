/*
 * Checks the geometry of three-point quadratic segments against values that can be worked out by
 * hand: shape functions, Gauss points, length, normal, curvature, crossings and distances. Points
 * 1, 2 and 3 of a segment lie at xi = -1, 0 and 1, and the routines mostly hand results back
 * through reference arguments. The box crossing test alone relies on shared state, because the
 * tolerance it sets lives beyond the call.
 */
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace kalvix::contour;
using platform::f32;

TEST(ShapeFunctions, InterpolateTheThreePointsAndSumToOne)
{
    const double at[] = {-1.0, 0.0, 1.0};
    for (int m = 0; m < 3; ++m)
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(SHAPE_L3(k, at[m]), k == m + 1 ? 1.0 : 0.0) << "k=" << k << " xi=" << at[m];
    for (double xi : {-0.9, -0.3, 0.25, 0.77}) {
        EXPECT_NEAR(SHAPE_L3(1, xi) + SHAPE_L3(2, xi) + SHAPE_L3(3, xi), 1.0, 1e-15);
        EXPECT_NEAR(DSHAPE_L3(1, xi) + DSHAPE_L3(2, xi) + DSHAPE_L3(3, xi), 0.0, 1e-15);
    }
    // An index outside 1 to 3 yields 0 instead of failing.
    EXPECT_EQ(SHAPE_L3(4, 0.5), 0.0);
    EXPECT_EQ(DSHAPE_L3(0, 0.5), 0.0);
}

TEST(GaussLegendre, StoredSinglePrecisionRuleAndUntouchedOutputsOutsideIt)
{
    // The start values 7 and 8 show whether the outputs were written. The arguments are point,
    // then rule size: point 3 of 2 and a six-point rule leave them alone, yet the one-point rule
    // answers even for point 5.
    double xi = 7.0, w = 8.0;
    GAUSS_LEG(3, 2, xi, w);
    EXPECT_EQ(xi, 7.0);
    EXPECT_EQ(w, 8.0);
    GAUSS_LEG(1, 6, xi, w);
    EXPECT_EQ(xi, 7.0);
    GAUSS_LEG(5, 1, xi, w);
    EXPECT_EQ(xi, 0.0);
    EXPECT_EQ(w, 2.0);
    GAUSS_LEG(1, 5, xi, w);
    EXPECT_EQ(xi, f32(-0.90618));
    EXPECT_EQ(w, f32(0.236927));
    double sum = 0.0;
    for (int k = 1; k <= 5; ++k) {
        GAUSS_LEG(k, 5, xi, w);
        sum += w;
    }
    // The rounded weights add up to slightly more than 2, so integrated lengths carry the same
    // excess.
    EXPECT_NEAR(sum, 2.000001, 1e-7);
}

TEST(StraightSegment, LengthIsTheChordTimesTheStoredWeightsAndItHasNoCurvature)
{
    const Segment seg{{{1, 1}, {2.5, 3}, {4, 5}}};  // chord 5
    // The middle point halves the chord, so the integrand is constant at 2.5, and 2.5 * 2.000001 =
    // 5.0000025.
    EXPECT_NEAR(SEG_LENGTH(seg), 5.0 * 1.0000005, 1e-6);
    double kappa = -1.0;
    std::int32_t sign = 0;
    SEG_CURV_SIZE(seg, kappa, sign);
    EXPECT_EQ(kappa, 0.0);
    EXPECT_EQ(sign, 1);
    for (double xi : {-1.0, -0.4, 0.0, 0.9}) {
        Point2 n;
        double len = 0.0;
        SEG_NORMAL(xi, seg, n, len);
        // The length is that of the derivative by xi, half the chord. The unit normal is the
        // direction (0.6, 0.8) turned left.
        EXPECT_DOUBLE_EQ(len, 2.5);
        EXPECT_DOUBLE_EQ(n.x, -0.8);
        EXPECT_DOUBLE_EQ(n.y, 0.6);
    }
}

TEST(SegmentCurvature, ArcOfThirtyDegreesGivesMeanCurvatureAndTurningSign)
{
    auto arc = [](double r, bool ccw) {
        Segment seg;
        for (int k = 0; k < 3; ++k) {
            const double a = (ccw ? k : 2 - k) * 15.0 * std::numbers::pi / 180.0;
            seg[static_cast<std::size_t>(k)] = Point2{r * std::cos(a), r * std::sin(a)};
        }
        return seg;
    };
    // Reversing the arc flips the sign but not the curvature. At radius 10 the curvature 0.1 is
    // reported as 0 with sign 1 in both directions.
    struct Case {
        double r;
        bool ccw;
        double kappa;
        int sign;
    } cases[] = {{2.0, true, 0.4865, 1}, {2.0, false, 0.4865, -1}, {10.0, true, 0.0, 1}, {10.0, false, 0.0, 1}};
    for (const Case& c : cases) {
        double kappa = 0.0;
        std::int32_t sign = 0;
        SEG_CURV_SIZE(arc(c.r, c.ccw), kappa, sign);
        EXPECT_NEAR(kappa, c.kappa, 5e-4) << "r=" << c.r << " ccw=" << c.ccw;
        EXPECT_EQ(sign, c.sign) << "r=" << c.r << " ccw=" << c.ccw;
    }
}

TEST(LineCrossing, ParameterOrMissingForTheTableOfCases)
{
    const Segment straight{{{0, 0}, {1, 0}, {2, 0}}};
    const Segment parabola{{{-1, 1}, {0, 0}, {1, 1}}};
    // On the parabola y = xi^2, the line y = 4 has roots 2 and -2. The result -2 is outside the
    // segment too, so a caller must check the range itself.
    struct Case {
        const char* what;
        const Segment* seg;
        Point2 dir;
        Point2 q;
        double expected;
    } cases[] = {
        {"no direction", &straight, {0, 0}, {1, 0}, no_crossing},
        {"perpendicular through the middle", &straight, {0, 1}, {1, 5}, 0.0},
        {"perpendicular through the end", &straight, {0, 1}, {2, -3}, 1.0},
        {"parallel", &straight, {1, 0}, {0, 1}, no_crossing},
        {"tangent to the curve", &parabola, {1, 0}, {0, 0}, no_crossing},
        {"first root outside, second taken", &parabola, {1, 0}, {0, 4}, -2.0},
        {"first root inside", &parabola, {1, 0}, {0, 0.25}, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SEG_LINE_CROSS(*c.seg, c.dir, c.q), c.expected, 1e-12) << c.what;
}

TEST(NormalDifference, ComparesMagnitudesOfTheSteeperComponent)
{
    // Opposite normals compare as equal.
    EXPECT_EQ(NORMAL_DIFF({0, 1}, {0, -1}), 0.0);
    EXPECT_NEAR(NORMAL_DIFF({0.6, 0.8}, {0.8, 0.6}), 0.2, 1e-15);
    EXPECT_NEAR(NORMAL_DIFF({0.8, 0.6}, {0.6, 0.8}), 0.2, 1e-15);
}

TEST(BoxCrossing, LimitsTheCrossingToPointsNearTheSegment)
{
    contour_state().reset();
    SET_GEOM_TOL(1.0);  // geom_tol about 0.001
    const Segment seg{{{0, 0}, {1, 0}, {2, 0}}};
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {0.0005, 0.0005}), -1.0);
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {1.0, 0.5}), no_crossing);   // beyond the margin in y
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {3.0, 0.0}), no_crossing);   // beyond the margin in x
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {1.0, 0.001}), 0.0);
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {2.0 - 1e-7, 0.001}), 1.0);  // within 1e-6 of the end
    // A height of 0.002 is twice the tolerance and still crosses, so the margin is wider than
    // geom_tol. The point is too far from the end to be snapped to -1.
    EXPECT_EQ(SEG_BOX_CROSS(seg, {0, 1}, {1e-7 + 0.0015, 0.002}), 0.0015 + 1e-7 - 1.0);
    contour_state().reset();
}

TEST(SegmentPoints, ValuedDistanceIgnoresTheValue)
{
    // The value comes first in each point, then x and y.
    const ValuedSegment seg{{{1, 0, 0}, {5, 1, 1}, {9, 2, 0}}};
    ValuedPoint p;
    double d = -1.0;
    SEG_POINT_DIST_3D(0.0, seg, ValuedPoint{-3.0, 1.0, 1.0}, p, d);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(p.v, 5.0);
    double v = 0.0;
    SEG_VALUE(0.5, {1.0, 5.0, 9.0}, v);
    // The weights at 0.5 are -0.125, 0.75 and 0.375: -0.125 + 3.75 + 3.375 = 7.
    EXPECT_DOUBLE_EQ(v, 7.0);
    Point2 q;
    SEG_POINT_DIST(1.0, Segment{{{0, 0}, {1, 1}, {3, 4}}}, {0, 0}, q, d);
    EXPECT_DOUBLE_EQ(d, 5.0);
}

}  // namespace
