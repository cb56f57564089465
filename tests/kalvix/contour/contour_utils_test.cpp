/*
 * Checks geometry routines on closed contours made of three-point segments, with shapes small
 * enough to work the expected numbers out by hand. Each contour starts as a list of points that
 * make_contour turns into a Contour2D, with points and segments numbered from 1. Many routines
 * return results through reference arguments, and some also change the contour or read a starting
 * distance from such an argument, so the tests preset those arguments and keep copies for
 * comparison. The geometric tolerance lives in the shared contour state, which its test resets
 * before and after use.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;

// The result is zero-based while contour points count from 1, so point i is entry i - 1. It is an
// independent copy, usable as a snapshot before a routine moves the contour.
std::vector<Point2> points_of(const Contour2D& c)
{
    std::vector<Point2> pts;
    for (std::int32_t i = 1; i <= c.points; ++i)
        pts.push_back(c.xy(i));
    return pts;
}

// Compares coordinates exactly, without a tolerance. That suits routines that only reorder points;
// one that recomputes coordinates could fail here through rounding alone.
bool same_points(const Contour2D& a, const Contour2D& b)
{
    if (a.points != b.points || a.segments != b.segments)
        return false;
    for (std::int32_t i = 1; i <= a.points; ++i)
        if (a.xy(i).x != b.xy(i).x || a.xy(i).y != b.xy(i).y)
            return false;
    return true;
}

// Counter-clockwise from the origin, with corners at odd points and side middles at even ones.
// Segment s runs through points 2s - 1, 2s and 2s + 1, which gives four segments: bottom, right,
// top and left. The expected numbers of many tests rest on this order.
const std::vector<Point2> unit_square = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};

TEST(SegmentAccess, LastSegmentOfAClosedContourEndsAtPointOne)
{
    const Contour2D c = make_contour(unit_square);
    Segment seg;
    // Segment 4 takes points 7, 8 and then 1, because point 9 does not exist and the chain closes
    // on its start.
    CONT_SEG(4, c, seg);
    EXPECT_EQ(seg[0].y, 1.0);
    EXPECT_EQ(seg[1].y, 0.5);
    EXPECT_EQ(seg[2].x, 0.0);
    EXPECT_EQ(seg[2].y, 0.0);

    PointAttributes data;
    data.on_kind = platform::Array1<std::int32_t>(8, 0);
    std::int32_t code = -1;
    CONT_SEG_CODE(4, c, seg, data, code);
    EXPECT_EQ(code, 0);
    // The code is a weighted sum of the flags at the three points. The middle point alone gives 4;
    // with both end points set as well the sum is 14, so the ends add 10 together. Flag 1 belongs
    // to this segment only through the wrap to point 1.
    data.on_kind(8) = 1;
    CONT_SEG_CODE(4, c, seg, data, code);
    EXPECT_EQ(code, 4);
    data.on_kind(7) = data.on_kind(1) = 1;
    CONT_SEG_CODE(4, c, seg, data, code);
    EXPECT_EQ(code, 14);
}

TEST(ContourArea, SignedByOrientationAndIndependentOfPosition)
{
    std::vector<Point2> cw(unit_square.rbegin(), unit_square.rend());
    std::vector<Point2> high = unit_square;
    // The offset is a multiple of one half, so the shifted coordinates stay exact in double
    // precision. What the looser bound below allows for is rounding in the area sum, where terms
    // may be about 100000 times larger than the result.
    for (Point2& p : high)
        p.y += 100000.5;
    EXPECT_DOUBLE_EQ(CONT_AREA(make_contour(unit_square)), 1.0);
    EXPECT_DOUBLE_EQ(CONT_AREA(make_contour(cw)), -1.0);
    EXPECT_NEAR(CONT_AREA(make_contour(high)), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(CONT_AREA(make_contour(contour_fixtures::lshape12())), 64.0);
}

TEST(ContourOrientation, EveryFixtureEndsClockwiseAtTheLeastXWithTheGreatestYAndStaysSo)
{
    const std::vector<std::vector<Point2>> fixtures = {contour_fixtures::circle64(), contour_fixtures::square8(),
                                                       contour_fixtures::lshape12(),
                                                       contour_fixtures::workpiece176()};
    for (const auto& pts : fixtures) {
        // Both directions are needed: one of them must be turned round, the other at most rotated.
        // Reversing an even number of points also puts the former even points, the side middles,
        // at odd places.
        for (bool reversed : {false, true}) {
            std::vector<Point2> input = pts;
            if (reversed)
                input.assign(pts.rbegin(), pts.rend());
            Contour2D c = make_contour(input);
            CONT_ORIENT(1, c);
            EXPECT_LT(CONT_AREA(c), 0.0);
            double least_x = 1e300, top_y = -1e300;
            for (const Point2& p : points_of(c))
                least_x = std::min(least_x, p.x);
            for (const Point2& p : points_of(c))
                if (p.x == least_x)
                    top_y = std::max(top_y, p.y);
            EXPECT_EQ(c.xy(1).x, least_x);
            EXPECT_EQ(c.xy(1).y, top_y);
            // A second call must find nothing left to do, so even a rotation by one point would
            // show up here.
            Contour2D again = c;
            CONT_ORIENT(1, again);
            EXPECT_TRUE(same_points(c, again)) << pts.size() << " points";
        }
    }
}

TEST(ContourOrientation, ClockwiseContourIsOnlyRotated)
{
    // Reversal leaves the corner (0, 1) at point 2 and a side middle at point 1. Orienting
    // therefore has to rotate by one place, which brings the corners back to odd points.
    std::vector<Point2> cw(unit_square.rbegin(), unit_square.rend());  // starts at (0, 0.5)
    Contour2D c = make_contour(cw);
    CONT_ORIENT(1, c);
    // (0, 1) is point 7 of the input's reversal order: rotation keeps the order.
    const std::vector<Point2> expected = {{0, 1}, {0.5, 1}, {1, 1}, {1, 0.5}, {1, 0}, {0.5, 0}, {0, 0}, {0, 0.5}};
    EXPECT_TRUE(same_points(c, make_contour(expected)));
}

TEST(ContourReverse, TwiceGivesBackTheContour)
{
    const Contour2D original = make_contour(contour_fixtures::lshape12());
    Contour2D c = original;
    // Point 1 stays where it is and the old last point follows it. With 12 points, old point i
    // lands at 14 - i for i from 2 on, so even points stay even and middles remain middles.
    CONT_REVERSE(c);
    EXPECT_EQ(c.xy(1).x, original.xy(1).x);
    EXPECT_EQ(c.xy(2).y, original.xy(12).y);
    CONT_REVERSE(c);
    EXPECT_TRUE(same_points(c, original));
}

TEST(ContourRange, MovesNegativeAndNearAxisPointsOntoTheAxis)
{
    // CONT_MINMAX changes the contour before measuring it: -0.5 and 0.005 both become 0, while
    // 0.02 is far enough from the axis to stay. Without the move the least x would be -0.5.
    Contour2D c = make_contour({{-0.5, 0}, {1, 0}, {0.005, 3}, {100, 2}, {0.02, 5}, {3, 1}});
    Point2 lo, hi;
    CONT_MINMAX(c, lo, hi);
    EXPECT_EQ(lo.x, 0.0);
    EXPECT_EQ(hi.x, 100.0);
    EXPECT_EQ(lo.y, 0.0);
    EXPECT_EQ(hi.y, 5.0);
    EXPECT_EQ(c.xy(1).x, 0.0);
    EXPECT_EQ(c.xy(3).x, 0.0);
    EXPECT_EQ(c.xy(5).x, 0.02);
}

TEST(ContourStartPoint, LeastXWithGreatestOrLeastY)
{
    // Points 2, 4 and 6 share the least x of 0, with y values 2, 5 and 5. The sign of the first
    // argument selects the greatest or the least y among them.
    Contour2D c = make_contour({{1, 0}, {0, 2}, {3, 3}, {0, 5}, {2, 1}, {0, 5}});
    EXPECT_EQ(CONT_START_POINT(1, c), 4);  // greatest y, the earlier of two equal
    EXPECT_EQ(CONT_START_POINT(-1, c), 2);
}

TEST(InsideTest, PointsInsideAndOutsideIncludingHalfLinesThroughEndPoints)
{
    // Several query points lie on 45-degree lines through corners; from (0.5, -0.5), for example,
    // such lines meet (0, 0) and (1, 0). A crossing at an end point belongs to two segments, so
    // simply counting hits per segment could give the wrong parity.
    const Contour2D square = make_contour(unit_square);
    const Contour2D ell = make_contour(contour_fixtures::lshape12());
    struct Case {
        const Contour2D* c;
        Point2 q;
        bool inside;
    } cases[] = {
        {&square, {0.5, 0.3}, true},
        {&square, {1.5, 0.3}, false},
        {&square, {0.5, 0.5}, true},    // both half-lines leave through corners
        {&square, {0.5, -0.5}, false},  // both half-lines touch the square at a corner
        {&square, {-0.5, 0.5}, false},  // a half-line through two corners
        {&ell, {2, 2}, true},
        {&ell, {2, 8}, true},
        {&ell, {7, 7}, false},
        {&ell, {3, 3}, true},  // half-line along d1 leaves through the reflex corner
        {&ell, {5, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CONT_INSIDE(*c.c, c.q), c.inside) << c.q.x << ", " << c.q.y;
}

TEST(CornerMeasures, NormalJumpAndConvexity)
{
    const Contour2D square = make_contour(unit_square);
    // The jump behaves as one minus the cosine of the angle between the normals on both sides of
    // the point: a quarter turn gives 1 - 0 = 1, and a smooth joint gives nearly 0.
    EXPECT_NEAR(CONT_NORMAL_JUMP(3, square), 1.0, 1e-15);
    EXPECT_EQ(CONT_CONVEX_AT(3, square), 1.0);
    const Contour2D circle = make_contour(contour_fixtures::circle64());
    EXPECT_NEAR(CONT_NORMAL_JUMP(5, circle), 0.0, 1e-3);  // parabolas through circle points
    Contour2D ell = make_contour(contour_fixtures::lshape12());
    EXPECT_EQ(CONT_CONVEX_AT(7, ell), 0.0);  // the reflex corner (4, 4)
    EXPECT_EQ(CONT_CONVEX_AT(1, ell), 1.0);
    Point2 n;
    CONT_POINT_NORMAL(square, n, 1);  // outward normals of a counter-clockwise chain point inward
    // Point 1 joins the left side, with normal (1, 0), and the bottom side, with normal (0, 1).
    // The result is their plain mean (0.5, 0.5), whose length is about 0.71, so callers must not
    // take it for a unit vector.
    EXPECT_NEAR(n.x, 0.5, 1e-15);
    EXPECT_NEAR(n.y, 0.5, 1e-15);
}

TEST(NearestPlaces, RefinementDividesItsStepAndBetweenSamplesOnlyTheInterval)
{
    const Contour2D c = make_contour(contour_fixtures::circle64());
    ContourHit hit;
    // The distance is an input as well as a result: a place counts only if it is nearer than this,
    // so the search starts from a huge value.
    hit.dist = 1e10;
    // This point is 12 away from (10, 10) at an angle of 0.3, outside the circle of radius 10, so
    // the exact distance to the circle is 2.
    const Point2 q{10.0 + 12.0 * std::cos(0.3), 10.0 + 12.0 * std::sin(0.3)};
    CONT_NEAREST(0.1, hit, q, c);
    ASSERT_EQ(hit.found, 1);
    double step = 0.1;
    // The step is passed by reference and comes back divided by 200, ready for the next
    // refinement: 0.1 becomes 0.0005 and then 0.0000025.
    CONT_NEAREST_REFINE(step, hit, q, c);
    EXPECT_DOUBLE_EQ(step, 0.1 / 200.0);
    EXPECT_NEAR(hit.dist, 2.0, 2e-3);
    CONT_NEAREST_REFINE(step, hit, q, c);
    EXPECT_DOUBLE_EQ(step, 0.1 / 200.0 / 200.0);

    // An interval whose start, 0.5, lies after its end, 0.2, holds no samples, so the marker 99
    // must survive. The second call has a real interval, and although its query point is far away
    // the answer stays above -0.2 and at most 0.1.
    SegmentLocation out{99, 9.0};
    CONT_NEAREST_BETWEEN(c, {3, 0.5}, {3, 0.2}, out, q);
    EXPECT_EQ(out.segment, 99);
    CONT_NEAREST_BETWEEN(c, {3, -0.2}, {3, 0.1}, out, {-100.0, -100.0});
    EXPECT_EQ(out.segment, 3);
    EXPECT_GT(out.xi, -0.2);
    EXPECT_LE(out.xi, 0.1);
}

TEST(LocatePoint, SharedEndPointGoesToTheEarlierSegment)
{
    const Contour2D c = make_contour(unit_square);
    SegmentLocation loc;
    // Point (1, 0) is the end of segment 1 and the start of segment 2; the first match wins and
    // gives xi = 1. Point (0, 0) also ends segment 4, yet is reported as the start of segment 1.
    CONT_LOCATE_POINT(loc, {1, 0}, c);
    EXPECT_EQ(loc.segment, 1);
    EXPECT_EQ(loc.xi, 1.0);
    CONT_LOCATE_POINT(loc, {0, 0}, c);
    EXPECT_EQ(loc.segment, 1);
    EXPECT_EQ(loc.xi, -1.0);
    // Starting from -1 shows that 0 is written as the "not found" answer. (1, 0.5) is point 4, a
    // side middle, which does not count as an end point.
    std::int32_t k = -1;
    CONT_FIND_END_POINT(k, {1, 1}, c);
    EXPECT_EQ(k, 5);
    CONT_FIND_END_POINT(k, {1, 0.5}, c);
    EXPECT_EQ(k, 0);
}

TEST(GeometricTolerance, StartsAtZeroAndFollowsTheSize)
{
    // The tolerance is shared state, so an earlier test could have left a value behind. The reset
    // at the end keeps this test's 2.5 from reaching later ones.
    contour_state().reset();
    EXPECT_EQ(geom_tol(), 0.0);
    SET_GEOM_TOL(2.5);
    // The factor is 0.001 rounded to single precision, so the product is about 0.00250000012 and
    // not exactly 0.0025.
    EXPECT_EQ(geom_tol(), 2.5 * platform::f32(0.001));
    EXPECT_NEAR(geom_tol(), 0.0025000001, 1e-10);
    contour_state().reset();
}

TEST(GrowableArrays, KeepTheirLeadingEntries)
{
    platform::Array1<std::int32_t> a(10);
    for (int i = 1; i <= 10; ++i)
        a(i) = i * i;
    // The new size is the sum of the last two arguments, whatever the old size was: 10 + 5 = 15,
    // then 0 + 7 = 7 although the array held 15. A negative sum, 2 - 9, gives an empty array.
    GROW_ARRAY(a, 10, 5);
    ASSERT_EQ(a.size(), 15);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(a(i), i * i);
    GROW_ARRAY(a, 0, 7);
    EXPECT_EQ(a.size(), 7);
    GROW_ARRAY(a, 2, -9);
    EXPECT_EQ(a.size(), 0);

    platform::Matrix1<double> m(3, 2);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i)
            m(i, j) = 10 * i + j;
    // Both dimensions grow, so an entry's place in storage changes. Values that encode their
    // indices, such as 32 at row 3 and column 2, reveal a copy that did not follow rows and
    // columns.
    GROW_REAL_ARRAY_2D(m, 3, 1, 2, 1);
    ASSERT_EQ(m.rows(), 4);
    ASSERT_EQ(m.cols(), 3);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(m(i, j), 10 * i + j);
}

}  // namespace

// ---------------------------------------------------------------- routines no other routine calls

namespace {

// The unit square with values 1..8 at its points (entry p for point p).
DensityTable square_values()
{
    DensityTable v = make_density_table();
    for (std::int32_t p = 1; p <= 8; ++p)
        v(p) = p;
    return v;
}

TEST(PointsAndValuesAtAPlace, QuadraticInTheSegmentAndPointOneAfterTheLast)
{
    const Contour2D c = make_contour(unit_square);
    const DensityTable v = square_values();
    struct Case {
        const char* what;
        SegmentLocation loc;
        std::int32_t n;  // point count of the value table
        ValuedPoint point;
        double value;
    };
    // At xi = 0.5 the quadratic weights are -0.125, 0.75 and 0.375. On the last segment the values
    // 7, 8 and 1 give -0.875 + 6 + 0.375 = 5.5, where linear interpolation from 8 to 1 would give
    // 4.5.
    const Case cases[] = {
        {"segment start", {1, -1.0}, 8, {1.0, 0.0, 0.0}, 1.0},
        {"middle point", {2, 0.0}, 8, {4.0, 1.0, 0.5}, 4.0},
        {"between, on a straight side", {1, 0.5}, 8, {2.5, 0.75, 0.0}, 2.5},
        {"the last segment ends at point 1", {4, 1.0}, 8, {1.0, 0.0, 0.0}, 1.0},
        // Values 7, 8 and (past the limit n) value 1 again: quadratic.
        {"between on the last segment", {4, 0.5}, 8, {5.5, 0.0, 0.25}, 5.5},
        // A table limit below the segment's point numbers: past it, point 1.
        {"table limit 6", {4, 0.0}, 6, {8.0, 0.0, 0.5}, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ValuedPoint p;
        CONT_POINT_3D_AT_LOC(k.loc, v, c, p);
        EXPECT_DOUBLE_EQ(p.v, k.point.v);
        EXPECT_DOUBLE_EQ(p.x, k.point.x);
        EXPECT_DOUBLE_EQ(p.y, k.point.y);
        double out = -1.0;
        // This routine wraps at the count k.n and the one above at the contour's own. With a limit
        // of 6, point 8 is past the end and reads point 1, so the value is 1 while p.v is 8.
        CONT_VALUE_AT_LOC(k.loc, v, k.n, out);
        EXPECT_DOUBLE_EQ(out, k.value);
    }
}

TEST(ContourExtent, BoxOfTheRangeAfterTheAxisMoveAndShiftsOfPointsAndCentre)
{
    struct Case {
        const char* what;
        std::vector<Point2> pts;
        ContourBox box;
    };
    const Case cases[] = {
        {"unit square", unit_square, {0.5, 0.5, 1.0, 1.0}},
        // A point left of the axis goes onto it first: the box starts at 0.
        {"point left of the axis", {{-0.5, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, {1.0, 1.0, 2.0, 2.0}},
        {"away from the axis", {{3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {4, 3}, {3, 3}, {3, 2}}, {4.0, 2.0, 2.0, 2.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Contour2D c = make_contour(k.pts);
        ContourBox box;
        CONT_EXTENT(box, c);
        EXPECT_EQ(box.cx, k.box.cx);
        EXPECT_EQ(box.cy, k.box.cy);
        EXPECT_EQ(box.width, k.box.width);
        EXPECT_EQ(box.height, k.box.height);
        EXPECT_GE(c.xy(1).x, 0.0);

        // The snapshot must follow CONT_EXTENT, which may already have moved points onto the axis.
        // Taken earlier, it would hold x = -0.5 for point 1 in the second case and the shift would
        // seem wrong.
        const std::vector<Point2> before = points_of(c);
        CONT_SHIFT({0.25, -2.0}, box, c);
        EXPECT_EQ(box.cx, k.box.cx + 0.25);
        EXPECT_EQ(box.cy, k.box.cy - 2.0);
        for (std::int32_t i = 1; i <= c.points; ++i) {
            EXPECT_EQ(c.xy(i).x, before[static_cast<std::size_t>(i - 1)].x + 0.25);
            EXPECT_EQ(c.xy(i).y, before[static_cast<std::size_t>(i - 1)].y - 2.0);
        }
    }
    // A contour without points: only the centre moves.
    Contour2D empty;
    ContourBox box;
    CONT_SHIFT({1.0, 1.0}, box, empty);
    EXPECT_EQ(box.cx, 1.0);
    EXPECT_EQ(box.cy, 1.0);
}

TEST(NormalDifferenceAtAPlace, ComparesTheComponentTheGivenNormalIsSteeperInWithoutSigns)
{
    // The unit square counter-clockwise: the normal of the bottom side is
    // (0, 1), of the right side (-1, 0).
    const Contour2D c = make_contour(unit_square);
    struct Case {
        const char* what;
        Point2 a;
        SegmentLocation loc;
        double diff;
    };
    // The larger component of the given normal picks which one is compared, and absolute values
    // are subtracted. For (0.8, 0.6) that is x, and against (-1, 0) the result is 1 - 0.8, written
    // below with its rounding in double precision.
    const Case cases[] = {
        {"same normal", {0, 1}, {1, 0.0}, 0.0},
        {"opposite normal: the sign does not count", {0, -1}, {1, 0.5}, 0.0},
        {"a quarter turn", {0, 1}, {2, 0.0}, 1.0},
        {"steeper in x", {0.8, 0.6}, {2, -0.5}, 0.19999999999999996},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_DOUBLE_EQ(CONT_NORMAL_DIFF_AT(c, k.a, k.loc), k.diff);
    }
}

TEST(NearestCorner, NearestEndPointWhoseNormalTurnsMoreThanTheThreshold)
{
    const Contour2D square = make_contour(unit_square);
    const Contour2D circle = make_contour(contour_fixtures::circle64());
    struct Case {
        const char* what;
        const Contour2D* c;
        double thr;
        Point2 q;
        double dmin;  // in
        bool found;
        Point2 p;
    };
    // Corners of the square have a jump of 1, and the threshold must be exceeded, not just
    // reached. From (0.5, 0.5) the four corners tie at about 0.71 and the last, point 7, wins; the
    // side middles are nearer at 0.5 but are not end points.
    const Case cases[] = {
        {"the nearest corner", &square, 0.5, {0.9, 1.2}, 10.0, true, {1, 1}},
        {"a quarter turn is not above a threshold of 1", &square, 1.0, {0.9, 1.2}, 10.0, false, {}},
        {"farther than the distance given", &square, 0.5, {0.9, 1.2}, 0.1, false, {}},
        {"equal distances: the later point", &square, 0.5, {0.5, 0.5}, 10.0, true, {0, 1}},
        {"a smooth contour has no corner", &circle, 0.5, {10, 10}, 100.0, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        double dmin = k.dmin;
        // A marker away from every contour used here, so an unchanged value proves that a failed
        // search leaves p alone.
        Point2 p{-7.0, -7.0};
        CONT_NEAREST_CORNER(k.thr, k.q, *k.c, dmin, p);
        if (!k.found) {
            EXPECT_EQ(dmin, k.dmin);
            EXPECT_EQ(p.x, -7.0);
            continue;
        }
        EXPECT_EQ(p.x, k.p.x);
        EXPECT_EQ(p.y, k.p.y);
        EXPECT_DOUBLE_EQ(dmin, std::hypot(k.q.x - k.p.x, k.q.y - k.p.y));
    }
}

TEST(LineHit, NearestCrossingOnEitherSideWithinTheDistanceGiven)
{
    const Contour2D c = make_contour(unit_square);
    struct Case {
        const char* what;
        Point2 q, dir;
        double dist;  // in
        bool found;
        double d;
        SegmentLocation at;
    };
    // The line runs both ways from q, and its direction need not have unit length. From (0.5,
    // 0.25) along (1, 1) the nearer crossing is behind, at (0.25, 0): a quarter of the direction's
    // length back, which is sqrt(0.125), at xi = -0.5 on segment 1.
    const Case cases[] = {
        {"behind the point counts too", {0.25, 0.5}, {1, 0}, 10.0, true, 0.25, {4, 0.0}},
        {"equal distances: the later segment", {0.5, 0.5}, {1, 0}, 10.0, true, 0.5, {4, 0.0}},
        {"a slanted line", {0.5, 0.25}, {1, 1}, 10.0, true, std::sqrt(0.125), {1, -0.5}},
        {"nothing within the distance given", {0.5, 0.5}, {0, 1}, 0.25, false, 0.25, {}},
        {"a line that misses the contour", {5, 5}, {1, 0}, 10.0, false, 10.0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ContourHit hit;
        hit.dist = k.dist;
        // An arbitrary value showing that, unlike CONT_NEAREST, this routine does not report
        // through found. A caller recognises a hit by the shorter distance or by a segment number
        // other than 0.
        hit.found = 3;
        CONT_LINE_HIT(hit, k.q, k.dir, c);
        EXPECT_EQ(hit.found, 3);  // not touched
        if (!k.found) {
            EXPECT_EQ(hit.dist, k.dist);
            EXPECT_EQ(hit.at.segment, 0);
            continue;
        }
        EXPECT_DOUBLE_EQ(hit.dist, k.d);
        EXPECT_EQ(hit.at.segment, k.at.segment);
        EXPECT_NEAR(hit.at.xi, k.at.xi, 1e-12);
    }
}

TEST(Overlap, APointOfEitherContourInsideTheOther)
{
    const auto square_at = [](double x0, double y0, double side) {
        std::vector<Point2> pts;
        for (const Point2& p : unit_square)
            pts.push_back({x0 + side * p.x, y0 + side * p.y});
        return make_contour(pts);
    };
    struct Case {
        const char* what;
        Contour2D a, b;
        bool overlap;
    };
    // Containment is tried both ways because the larger square has no point inside the smaller
    // one; testing the points of only one contour would miss one of the two cases.
    const Case cases[] = {
        {"apart", square_at(0, 0, 1), square_at(3, 0, 1), false},
        {"b inside a", square_at(0, 0, 4), square_at(1.3, 1.3, 1), true},
        {"a inside b", square_at(1.3, 1.3, 1), square_at(0, 0, 4), true},
        {"crossing", square_at(0, 0, 1), square_at(0.6, 0.6, 1), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(CONT_OVERLAP(k.a, k.b), k.overlap);
    }
}

}  // namespace
