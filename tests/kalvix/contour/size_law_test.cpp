/*
 * Checks how a closed contour gets a density at each of its points: area and division counts fix a
 * size law, curvature picks a size factor from it, density is the reciprocal of that factor, and
 * smoothing then raises close neighbours. CONT_DENSITY runs the whole chain, writes the law back
 * into its parameter record and leaves it in the shared state, where SIZE_FUNC and the accessors
 * read it. Other tests build the law step by step in the order save, setup, preset, slopes, or
 * work on the current record directly.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "kalvix/contour/size_law.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using platform::f32;
using std::numbers::pi;

class SizeLaw : public testing::Test {
protected:
    void SetUp() override { contour_state().reset(); }
    void TearDown() override { contour_state().reset(); }
    // GoogleTest builds a new fixture for each test, so tests do not share the table, but loops
    // within one test reuse it.
    DensityTable density = make_density_table();
};

TEST_F(SizeLaw, DivisionCountsBelowFiveAreReplaced)
{
    const Contour2D c = make_contour(contour_fixtures::square8());
    struct Case {
        // The two counts are replaced as a pair: with 4 divisions even a turn count of 60 becomes
        // 30. Five is the smallest count that is kept.
        int divisions, turn, want_divisions, want_turn;
    } cases[] = {{4, 60, 28, 30}, {-3, 7, 28, 30}, {5, 60, 5, 60}, {72, 72, 72, 72}};
    for (const Case& k : cases) {
        SizeLawParams p;
        p.divisions = k.divisions;
        p.turn_divisions = k.turn;
        CONT_DENSITY(p, c, density);
        EXPECT_EQ(p.divisions, k.want_divisions);
        EXPECT_EQ(p.turn_divisions, k.want_turn);
    }
}

TEST_F(SizeLaw, StraightPolygonHasDensityOneEverywhere)
{
    for (const auto& pts : {contour_fixtures::square8(), contour_fixtures::lshape12(), contour_fixtures::workpiece176()}) {
        const Contour2D c = make_contour(pts);
        SizeLawParams p;
        p.divisions = p.turn_divisions = 72;
        CONT_DENSITY(p, c, density);
        for (std::int32_t i = 1; i <= c.points; ++i)
            EXPECT_NEAR(density(i), 1.0, 1e-12) << "point " << i << " of " << c.points;
        // Entries past the last point must read 0. ASSERT stops at the first bad one instead of
        // reporting thousands.
        for (std::int32_t i = c.points + 1; i <= max_contour_points; ++i)
            ASSERT_EQ(density(i), 0.0);
    }
}

TEST_F(SizeLaw, CircleWithEqualCountsGetsTheLawOfItsRadius)
{
    const double r = 10.0;
    const int n = 72;
    const Contour2D c = make_contour(contour_fixtures::circle64());
    SizeLawParams p;
    p.divisions = p.turn_divisions = n;
    CONT_DENSITY(p, c, density);
    // The polygon through 64 points holds 0.16 % less area than the circle.
    EXPECT_NEAR(p.area, pi * r * r, 0.0017 * pi * r * r);
    // The law takes its radius from the area. The root halves the 0.16 % deficit to 0.08 %, which
    // fits the 0.1 % tolerance. For r = 10 and n = 72 the flat, knee and largest curvatures are
    // 0.1, 1.8 and 12.
    EXPECT_NEAR(p.base_size, 2 * pi * r / n, 0.001 * 2 * pi * r / n);
    EXPECT_NEAR(p.flat_curv, 1 / r, 0.001 / r);
    EXPECT_NEAR(p.knee_curv, n / (4 * r), 0.001 * n / (4 * r));
    EXPECT_NEAR(p.max_curv, 5 * n / (3 * r), 0.001 * 5 * n / (3 * r));
    EXPECT_DOUBLE_EQ(p.mid_curv, (2 * p.knee_curv + p.max_curv) / 3);
    EXPECT_EQ(p.min_factor, platform::f32(0.1));
    // Four times the single-precision 0.1, widened to double.
    EXPECT_EQ(p.knee_factor, 0.4000000059604645);
    EXPECT_EQ(SIZE_BASE(), p.base_size);
    EXPECT_EQ(SIZE_KNEE_CURV(), p.knee_curv);
    EXPECT_EQ(SIZE_FLAT_CURV(), p.flat_curv);
    EXPECT_EQ(SIZE_MAX_CURV(), p.max_curv);
    for (std::int32_t i = 1; i <= c.points; ++i)
        EXPECT_NEAR(density(i), 1.0, 1e-12);  // curvature 0.1 counts as straight

    // A circle of radius 2 is curved enough to count, and stays near density 1.
    const Contour2D small = make_contour(contour_fixtures::circle_points(64, 2.0, 3.0, 3.0));
    // The record is reused, so this also shows that the law is rebuilt: the new flat curvature is
    // 1/2, equal to that of the circle. Under the old law the factor would be 1 - 0.6 * 0.4 / 1.7
    // = 0.86 and the density 1.16.
    CONT_DENSITY(p, small, density);
    for (std::int32_t i = 1; i <= small.points; ++i)
        EXPECT_NEAR(density(i), 1.0, 0.01);
}

TEST_F(SizeLaw, SizeFactorRunsFromOneToTheKneeAndBeyond)
{
    SizeLawParams p;
    p.area = pi * 100.0;
    p.divisions = p.turn_divisions = 72;
    SIZE_PAR_SAVE(p);
    SIZE_PAR_SETUP();
    SIZE_PRESET();
    SIZE_SLOPES();
    const SizeLawParams& law = size_law_state().current;
    // The argument is also an output: SIZE_FUNC clamps it to the range from flat to knee
    // curvature, so it has to be set again before the next call.
    double kappa = 0.0;
    EXPECT_DOUBLE_EQ(SIZE_FUNC(kappa), 1.0);
    EXPECT_EQ(kappa, law.flat_curv);
    kappa = 1e6;
    EXPECT_EQ(1.0 / SIZE_FUNC(kappa), 1.0 / 0.4000000059604645);
    EXPECT_EQ(kappa, law.knee_curv);
    kappa = 1e6;
    EXPECT_DOUBLE_EQ(SIZE_FUNC_FULL(kappa), platform::f32(0.1));
    kappa = 1e6;
    // The middle curvature is a third of the way from knee to largest curvature, so the factor has
    // dropped a third of the way from 0.4 to 0.1.
    EXPECT_NEAR(SIZE_FUNC_MID(kappa), 0.3, 1e-8);
    kappa = (law.flat_curv + law.knee_curv) / 2.0;
    EXPECT_NEAR(SIZE_FUNC(kappa), (1.0 + law.knee_factor) / 2.0, 1e-12);
}

TEST_F(SizeLaw, EndPointsTakeTheMeanOfTheirNeighbours)
{
    // A square of side 2 closed by a curved last segment; the points lie beyond
    // the smoothing reach of each other, and the many divisions per turn make
    // the curve count.
    const Contour2D c = make_contour({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 1}});
    SizeLawParams p;
    p.divisions = 40;
    p.turn_divisions = 400;
    CONT_DENSITY(p, c, density);
    Segment last;
    // Segment 4 wraps round: it consists of points 7, 8 and 1. Odd points are segment ends and
    // even points are middles, so point 8 carries the curvature of this segment alone.
    CONT_SEG(4, c, last);
    double kappa = 0.0;
    std::int32_t sign = 0;
    SEG_CURV_SIZE(last, kappa, sign);
    const double curved = 1.0 / SIZE_FUNC(kappa);
    EXPECT_GT(curved, 1.0);
    EXPECT_EQ(density(8), curved);
    EXPECT_NEAR(density(2), 1.0, 1e-12);
    EXPECT_EQ(density(1), (density(8) + density(2)) / 2.0);
    EXPECT_EQ(density(7), (density(6) + density(8)) / 2.0);
}

TEST_F(SizeLaw, SmoothingRaisesNeighboursByTheFourthPowerOfTheRemainingDistance)
{
    const double h = 1.0;
    // With h = 1 the reach is 3.5. At distance 1 the gap of 1.5 is scaled by (2.5 / 3.5)^4 = 0.26,
    // which gives about 1.39. The larger density is never lowered.
    struct Case {
        double d;
        double expected;
    } cases[] = {{1.0, 1.0 + 1.5 * std::pow((3.5 - 1.0) / 3.5, 4)},
                 {3.0, 1.0 + 1.5 * std::pow(0.5 / 3.5, 4)},
                 {3.5, 1.0},
                 {5.0, 1.0}};
    for (const Case& k : cases) {
        const Contour2D c = make_contour({{0, 0}, {k.d, 0}});
        // Smoothing works in place, so both densities are set again for every case.
        density(1) = 1.0;
        density(2) = 2.5;
        SIZE_LAW(h, c, density);
        EXPECT_NEAR(density(1), k.expected, 1e-14) << "d=" << k.d;
        EXPECT_EQ(density(2), 2.5);
    }
    const Contour2D c = make_contour({{0, 0}, {1, 0}});
    density(1) = density(2) = 1.7;
    SIZE_LAW(h, c, density);
    EXPECT_EQ(density(1), 1.7);
    EXPECT_EQ(density(2), 1.7);
}

TEST_F(SizeLaw, RemapBetweenTwoLawsKeepsTheCurvature)
{
    SizeLawParams ref;
    ref.area = 100.0;
    ref.divisions = ref.turn_divisions = 48;
    SIZE_PAR_SAVE(ref);
    SIZE_PAR_SETUP();
    SIZE_PRESET();
    SIZE_SLOPES();
    // Copies the finished law back into the record, so reference and current law are the same
    // here.
    SIZE_PAR_RESTORE(ref);
    SIZE_REF_SLOPES(ref);
    // Remapping under the same law gives the density back.
    for (double d0 : {1.0, 1.7, 2.5, 5.0}) {
        double d = d0;
        EXPECT_NEAR(SIZE_REMAP(ref, d), d0, 1e-12);
        EXPECT_NEAR(d, 1.0 / d0, 1e-12);
    }
    double cap = 50.0;
    // The ceiling is the second argument divided by the smallest factor, so 50 drops to about 20.
    SIZE_CAP(cap, 2.0);
    EXPECT_DOUBLE_EQ(cap, 2.0 / platform::f32(0.1));
}

using SizeLawDeathTest = SizeLaw;

// The factor updates that no other routine calls, on the current record.
TEST_F(SizeLaw, FinePresetSetsTheSmallestFactorAndTheKneeFromIt)
{
    SizeLawParams& p = size_law_state().current;
    // Two different start values show that the preset does not depend on what was there before.
    for (const double before : {0.0, 0.5}) {
        p.min_factor = p.knee_factor = before;
        SIZE_PRESET_FINE();
        EXPECT_EQ(p.min_factor, 0.07999999821186066);  // 0.08 in single precision
        EXPECT_EQ(p.knee_factor, 4.0 * 0.07999999821186066);
    }
    SIZE_PRESET();
    EXPECT_EQ(p.min_factor, 0.10000000149011612);
}

TEST_F(SizeLaw, MinimumBlendAveragesWithATenthOfTheValue)
{
    SizeLawParams& p = size_law_state().current;
    struct Case {
        double min_factor, x, expected;
    };
    // The result is half of min_factor + 0.1 x and is not clamped, so a negative x can make it
    // negative. The knee value 7 only shows that this field is left alone.
    const Case cases[] = {
        {0.1, 1.0, (f32(0.1) + 0.1) / 2.0},
        {0.2, 0.0, 0.1},
        {0.0, -2.0, -f32(0.1)},
    };
    for (const Case& c : cases) {
        p.min_factor = c.min_factor;
        p.knee_factor = 7.0;
        SIZE_MIN_BLEND(c.x);
        EXPECT_EQ(p.min_factor, c.expected) << c.min_factor << ", " << c.x;
        EXPECT_EQ(p.knee_factor, 7.0);
    }
}

TEST_F(SizeLaw, KneeUpdateReportsItsChangeAndNeverFallsBelowTheMinimum)
{
    SizeLawParams& p = size_law_state().current;
    struct Case {
        const char* what;
        double min_factor, knee_factor, x;
        double knee, change;
    };
    // For the third case 12 * 0.01 * 0.5 = 0.06 is raised to 0.1, but the reported change is 0.4 -
    // 0.06 = 0.34, not 0.3.
    const Case cases[] = {
        {"12 m^2 x", 0.1, 0.4, 10.0, 12.0 * 0.1 * 0.1 * 10.0, std::fabs(0.4 - 12.0 * 0.1 * 0.1 * 10.0)},
        {"no change", 0.5, 3.0, 1.0, 3.0, 0.0},
        {"raised to the minimum", 0.1, 0.4, 0.5, 0.1, std::fabs(0.4 - 12.0 * 0.1 * 0.1 * 0.5)},
        {"negative x: the change from the unraised value", 0.1, 0.4, -1.0, 0.1, std::fabs(0.4 + 0.12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.min_factor = c.min_factor;
        p.knee_factor = c.knee_factor;
        double change = -1.0;
        SIZE_KNEE_UPDATE(c.x, change);
        EXPECT_DOUBLE_EQ(p.knee_factor, c.knee);
        EXPECT_DOUBLE_EQ(change, c.change);
        EXPECT_EQ(p.min_factor, c.min_factor);
    }
}

TEST_F(SizeLawDeathTest, RefusesContoursItCannotHandle)
{
    SizeLawParams p;
    p.divisions = p.turn_divisions = 72;
    Contour2D empty;
    EXPECT_EXIT(CONT_DENSITY(p, empty, density), testing::ExitedWithCode(1), "has no points");
    // Neighbouring three-point segments share their ends, so a closed contour needs an even number
    // of points.
    const Contour2D open = make_contour({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}});
    EXPECT_EXIT(CONT_DENSITY(p, open, density), testing::ExitedWithCode(1), "5 points is not closed");
    // 8002 is the first even count above the limit, so the contour still counts as closed.
    const Contour2D big = make_contour(contour_fixtures::circle_points(8002, 10.0, 10.0, 10.0));
    EXPECT_EXIT(CONT_DENSITY(p, big, density), testing::ExitedWithCode(1), "8002 points exceeds the limit of 8000");
    // The path runs out and back along one line, so its signed area cancels to 0.
    const Contour2D flat = make_contour({{0, 0}, {1, 0}, {2, 0}, {1, 0}});
    EXPECT_EXIT(CONT_DENSITY(p, flat, density), testing::ExitedWithCode(1), "encloses no area");
}

}  // namespace
