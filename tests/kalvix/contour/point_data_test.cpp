/*
 * Checks how the points of a rebuilt contour get their place, kind and normal. SNAP_TO_KIND moves
 * the inner points of an open chain onto a kind contour and records where they landed; APPEND_SPAN
 * then adds those inner points to the new contour, and APPEND_VERTEX adds single vertices.
 * Coordinates, attributes and located places grow in step and share one index counted from 1. The
 * remaining tests cover trimming and the refusal of kinds and places outside their range.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/point_data.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using platform::f32;

class PointData : public testing::Test {
protected:
    // The order matters: a reset sets the tolerance back to zero, so it has to be given its value
    // afterwards.
    void SetUp() override
    {
        contour_state().reset();
        SET_GEOM_TOL(1.0);
    }
};

// A kind contour along y = 0 from x = 0 to x = 10 in five segments of length 2
// (x = xi + 1 + 2 (s - 1) on segment s), closed by a curved sixth segment below.
Contour2D line_kind_contour()
{
    // Eleven points on the line and one below make 12 points, hence 6 segments of three points
    // that share their ends. At xi = 0.5 on segment 3, for instance, x is 0.5 + 1 + 4 = 5.5. The
    // line runs towards +x, so its left normal is (0, 1).
    std::vector<Point2> pts;
    for (int i = 0; i <= 10; ++i)
        pts.push_back({static_cast<double>(i), 0.0});
    pts.push_back({5.0, -2.0});
    return make_contour(pts);
}

Contour2D chain_of(const std::vector<Point2>& pts)
{
    Contour2D c = make_contour(pts);
    // A chain is open, so its last point ends the last segment instead of leading back to the
    // first: 5 points make 2 segments.
    c.segments = (c.points - 1) / 2;
    return c;
}

SpanRecord kind_span(std::int32_t kind, SegmentLocation from, SegmentLocation to)
{
    SpanRecord s;
    s.kind = kind;
    s.kind_start = from;
    s.kind_end = to;
    return s;
}

// Whether xi lies on the walk's grid from `from` in steps of h.
bool on_grid(double xi, double from, double h)
{
    // Rounding in the accumulated steps is allowed for by a tolerance of a millionth of a step,
    // far too small to accept a place between two steps.
    const double m = (xi - from) / h;
    return std::fabs(m - std::round(m)) < 1e-6;
}

TEST_F(PointData, SnappingWalksTheKindContourInItsStepAndKeepsTheEndsOfTheChain)
{
    const Contour2D line = line_kind_contour();
    struct Case {
        const char* name;
        SegmentLocation from, to;
        std::vector<Point2> chain;
        // Over several segments the step is fixed at 0.0002. Within one segment it is 0.003 times
        // the length of the stretch in xi, here 0.6 - (-0.8) = 1.4. In the first case x = 1.23456
        // lies 6172.8 steps from the start, so step 6172 or 6173 is close enough.
        double h;  // the walk's step in xi
    } cases[] = {
        {"stretch over several segments", {1, -1.0}, {5, 0.0},
         {{-1, 1}, {1.23456, 0.1}, {4.5, -0.2}, {7.77777, 0.05}, {12, 5}}, f32(0.2) * f32(0.001)},
        {"stretch within one segment", {2, -0.8}, {2, 0.6},
         {{2.2, 0.3}, {2.5, 0.01}, {3.1, -0.4}, {3.3, 0.2}, {3.6, 0.0}}, f32(0.003) * 1.4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Snapping changes the chain in place, so it works on a copy and the table keeps the
        // original points for comparison.
        Contour2D chain = chain_of(k.chain);
        PointAttributes snapped;
        SNAP_TO_KIND(f32(0.001), line, kind_span(1, k.from, k.to), chain, snapped);
        ASSERT_EQ(snapped.count, 5);
        ASSERT_EQ(snapped.kind_at.size(), 5);
        ASSERT_EQ(snapped.normal.size(), 5);
        // The two ends are left alone however far off the line they lie; the first case puts them
        // at (-1, 1) and (12, 5) to show it.
        for (int i : {1, 5}) {
            EXPECT_EQ(chain.xy(i).x, k.chain[static_cast<std::size_t>(i - 1)].x);
            EXPECT_EQ(chain.xy(i).y, k.chain[static_cast<std::size_t>(i - 1)].y);
        }
        for (int i = 2; i <= 4; ++i) {
            SCOPED_TRACE(i);
            const SegmentLocation at = snapped.kind_at(i);
            Point2 p;
            CONT_POINT_AT_LOC(at, line, p);
            // The recorded place and the moved point must describe the same spot exactly, not
            // merely to within the step.
            EXPECT_EQ(chain.xy(i).x, p.x);
            EXPECT_EQ(chain.xy(i).y, 0.0);
            EXPECT_NEAR(chain.xy(i).x, k.chain[static_cast<std::size_t>(i - 1)].x, k.h);
            // The grid starts at the beginning of the stretch on its first segment and afresh at
            // -1 on a later one.
            EXPECT_TRUE(at.segment == k.from.segment ? on_grid(at.xi, k.from.xi, k.h) : on_grid(at.xi, -1.0, k.h))
                << at.segment << " " << at.xi;
            EXPECT_NEAR(snapped.normal(i).x, 0.0, 1e-12);
            EXPECT_NEAR(snapped.normal(i).y, 1.0, 1e-12);
        }
    }
}

// The walk reaches the end of the stretch before the distance to a sought
// point begins to grow: that point and the later ones stay where they are,
// with no place on the kind contour and a zero normal, and are appended as
// points off the kind contour.
TEST_F(PointData, PointsTheWalkDoesNotReachKeepTheirPlacesAndAreAppendedOffTheKindContour)
{
    const Contour2D line = line_kind_contour();
    // The stretch ends at xi = -0.5 on segment 2, which is x = 2.5. The point at 1.5 is passed on
    // the way, but the distance to the one at 4 is still shrinking when the walk stops.
    const SpanRecord span = kind_span(1, {1, -1.0}, {2, -0.5});
    Contour2D chain = chain_of({{0, 0}, {1.5, 0.1}, {4, 0.1}, {6, 0.1}, {2.5, 0}});
    PointAttributes snapped;
    SNAP_TO_KIND(f32(0.001), line, span, chain, snapped);
    EXPECT_EQ(snapped.kind_at(2).segment, 1);
    EXPECT_EQ(chain.xy(2).y, 0.0);
    for (int i : {3, 4}) {
        EXPECT_EQ(chain.xy(i).x, i == 3 ? 4.0 : 6.0);
        EXPECT_EQ(chain.xy(i).y, 0.1);
        EXPECT_EQ(snapped.kind_at(i).segment, 0);
        EXPECT_EQ(snapped.normal(i).x, 0.0);
        EXPECT_EQ(snapped.normal(i).y, 0.0);
    }
    Contour2D rebuilt;
    PointAttributes attrs;
    platform::Array1<SegmentLocation> chain_at(5, SegmentLocation{1, 0.25});
    platform::Array1<SegmentLocation> located;
    APPEND_SPAN(span, chain, rebuilt, snapped, attrs, chain_at, located);
    ASSERT_EQ(rebuilt.points, 3);
    // The kind of the stretch is kept for all three points; on_kind tells which of them really lie
    // on the contour.
    const std::vector<std::int32_t> on_kind = {1, 0, 0};
    EXPECT_EQ(attrs.on_kind.vec(), on_kind);
    EXPECT_EQ(attrs.kind.vec(), (std::vector<std::int32_t>{1, 1, 1}));
}

TEST_F(PointData, AppendedStretchesTakeTheirPointDataFromTheirKind)
{
    // The new contour already holds one point.
    Contour2D rebuilt = make_contour({{-1, -1}});
    // The count says that one point is already there, so new entries must start at index 2 and
    // leave the first as it is.
    PointAttributes attrs;
    attrs.count = 1;
    platform::Array1<SegmentLocation> located(1, SegmentLocation{7, 0.5});

    // A stretch on no kind contour.
    Contour2D chain = chain_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    platform::Array1<SegmentLocation> chain_at(5);
    for (int i = 1; i <= 5; ++i)
        chain_at(i) = SegmentLocation{i, 0.1 * i};
    PointAttributes unused;
    // With kind 0 an empty snap record is enough. Of the five chain points the two ends are left
    // out, so chain points 2 to 4 become new points 2 to 4, at x = 1 to 3.
    APPEND_SPAN(kind_span(0, {}, {}), chain, rebuilt, unused, attrs, chain_at, located);
    ASSERT_EQ(rebuilt.points, 4);
    EXPECT_EQ(attrs.count, 4);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(rebuilt.xy(k).x, k - 1.0);
        EXPECT_EQ(located(k).segment, k);
        EXPECT_EQ(attrs.kind(k), 0);
        EXPECT_EQ(attrs.on_kind(k), 0);
        EXPECT_EQ(attrs.source_point(k), 0);
        EXPECT_EQ(attrs.kind_at(k).segment, 0);
    }
    // The call uses up the chain and its places, so both have to be filled again before the next
    // stretch.
    EXPECT_TRUE(chain.xy.empty());
    EXPECT_TRUE(chain_at.empty());

    // A stretch on kind contour 2, snapped.
    chain = chain_of({{5, 0}, {6, 0}, {7, 0}});
    chain_at = platform::Array1<SegmentLocation>(3, SegmentLocation{9, -0.5});
    PointAttributes snapped;
    snapped.count = 3;
    snapped.kind_at = platform::Array1<SegmentLocation>(3, SegmentLocation{4, 0.75});
    snapped.normal = platform::Array1<Point2>(3, Point2{0.6, 0.8});
    APPEND_SPAN(kind_span(2, {}, {}), chain, rebuilt, snapped, attrs, chain_at, located);
    ASSERT_EQ(rebuilt.points, 5);
    EXPECT_EQ(rebuilt.xy(5).x, 6.0);
    EXPECT_EQ(located(5).segment, 9);
    EXPECT_EQ(attrs.kind(5), 2);
    EXPECT_EQ(attrs.on_kind(5), 1);
    EXPECT_EQ(attrs.source_point(5), 0);
    EXPECT_EQ(attrs.kind_at(5).segment, 4);
    EXPECT_EQ(attrs.kind_at(5).xi, 0.75);
    EXPECT_EQ(attrs.normal(5).y, 0.8);
    EXPECT_TRUE(snapped.kind_at.empty());
    EXPECT_EQ(snapped.normal.size(), 3);  // stays with the caller
    EXPECT_EQ(located(1).segment, 7);
}

TEST_F(PointData, AppendedVerticesCopyTheirPointOrTakeTheKindContoursNormal)
{
    // Kind contour 1 is a circle of radius 5 about (10, 10) by 16 points,
    // counter-clockwise: its left normals point to the centre.
    KindContours kinds;
    kinds[0] = make_contour(contour_fixtures::circle_points(16, 5.0, 10.0, 10.0));
    const Contour2D& circle = kinds[0];
    // Dividing by the radius of 5 makes this a unit vector from point p towards the centre.
    auto inward = [&](std::int32_t p) {
        return Point2{(10.0 - circle.xy(p).x) / 5.0, (10.0 - circle.xy(p).y) / 5.0};
    };

    Contour2D input = make_contour({{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    // Point 3 alone gets attributes that stand out, so a copy taken from the wrong point would be
    // noticed.
    PointAttributes attrs = contour_fixtures::free_attributes(4);
    attrs.kind(3) = 4;
    attrs.on_kind(3) = 1;
    attrs.kind_at(3) = SegmentLocation{6, -0.25};
    attrs.normal(3) = Point2{0.0, -1.0};

    struct Case {
        const char* name;
        VertexRecord vertex;
        Point2 xy;
        std::int32_t kind, on_kind, source;
        Point2 normal;
        double tol;
    } cases[] = {
        {"a contour point", {0, 3, {2, 0.5}, {}, {}}, {5, 6}, 4, 1, 3, {0.0, -1.0}, 0.0},
        {"inserted at a middle point", {1, 0, {2, 0.5}, {3, 0.0}, {9, 9}}, {9, 9}, 1, 1, 0, inward(6), 1e-12},
        {"inserted elsewhere on a segment", {31, 0, {2, 0.5}, {3, 0.5}, {9, 9}}, {9, 9}, 31, 1, 0, inward(7), 2e-2},
        {"inserted on the last segment", {1, 0, {2, 0.5}, {8, -0.25}, {9, 9}}, {9, 9}, 1, 1, 0, inward(1), 2e-2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Contour2D rebuilt;
        PointAttributes out;
        platform::Array1<SegmentLocation> located;
        APPEND_VERTEX(k.vertex, input, rebuilt, attrs, out, kinds, located);
        ASSERT_EQ(rebuilt.points, 1);
        EXPECT_EQ(out.count, 1);
        EXPECT_EQ(rebuilt.xy(1).x, k.xy.x);
        EXPECT_EQ(rebuilt.xy(1).y, k.xy.y);
        EXPECT_EQ(located(1).segment, 2);
        EXPECT_EQ(located(1).xi, 0.5);
        EXPECT_EQ(out.kind(1), k.kind);
        EXPECT_EQ(out.on_kind(1), k.on_kind);
        EXPECT_EQ(out.source_point(1), k.source);
        // A vertex copied from the input brings that point's place on the kind contour, segment 6;
        // an inserted one keeps the place in its own record.
        EXPECT_EQ(out.kind_at(1).segment, k.vertex.point != 0 ? 6 : k.vertex.kind_at.segment);
        EXPECT_NEAR(out.normal(1).x, k.normal.x, k.tol);
        EXPECT_NEAR(out.normal(1).y, k.normal.y, k.tol);
    }
    // The mean normal of an end point differs from the normal in mid-segment.
    EXPECT_GT(std::hypot(inward(7).x - inward(6).x, inward(7).y - inward(6).y), 0.3);
}

TEST_F(PointData, TrimmingCutsTheArraysToTheirCounts)
{
    Contour2D empty = make_contour({{1, 1}, {2, 2}});
    // The count is lowered while the storage keeps two points; zero must give an empty array.
    empty.points = 0;
    CONT_TRIM(empty);
    EXPECT_TRUE(empty.xy.empty());

    Contour2D c = make_contour({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    c.points = 2;
    CONT_TRIM(c);
    ASSERT_EQ(c.xy.size(), 2);
    EXPECT_EQ(c.xy(2).x, 2.0);

    PointAttributes a = contour_fixtures::free_attributes(5);
    a.count = 2;
    a.source_point(2) = 7;
    a.spare = platform::Array1<double>(5);
    ATTR_TRIM(a);
    for (auto size : {a.kind.size(), a.on_kind.size(), a.source_point.size(), a.kind_at.size(), a.normal.size()})
        EXPECT_EQ(size, 2);
    // The spare array is not cut with the others and keeps its five entries.
    EXPECT_EQ(a.spare.size(), 5);
    EXPECT_EQ(a.source_point(2), 7);
}

using PointDataDeathTest = PointData;

TEST_F(PointDataDeathTest, KindContoursAndPlacesOutsideTheTableAreRefused)
{
    KindContours kinds;
    kinds[0] = line_kind_contour();
    const Contour2D input = make_contour({{1, 2}, {3, 4}});
    const PointAttributes attrs;
    Contour2D rebuilt;
    PointAttributes out;
    platform::Array1<SegmentLocation> located;
    // Its place on segment 1 is valid, so the kind number is what gets it refused.
    const VertexRecord kind_five{5, 0, {1, 0.0}, {1, 0.0}, {1, 1}};
    EXPECT_EXIT(APPEND_VERTEX(kind_five, input, rebuilt, attrs, out, kinds, located), testing::ExitedWithCode(1),
                "names kind contour 5; there are kind contours 1 to 4 only");
    // Here the kind is valid and the segment is not: segments count from 1, and 0 is what a point
    // without a place carries.
    const VertexRecord no_place{1, 0, {1, 0.0}, {0, 0.0}, {1, 1}};
    EXPECT_EXIT(APPEND_VERTEX(no_place, input, rebuilt, attrs, out, kinds, located), testing::ExitedWithCode(1),
                "lies on segment 0 of a kind contour of 6 segments");
    Contour2D chain = chain_of({{0, 0}, {1, 1}, {2, 0}});
    PointAttributes snapped;
    // The contour has 6 segments, so an end on segment 7 is the first one past the range.
    EXPECT_EXIT(SNAP_TO_KIND(0.001, kinds[0], kind_span(1, {1, -1.0}, {7, 0.0}), chain, snapped),
                testing::ExitedWithCode(1), "end of a stretch on a kind contour lies on segment 7");
}

}  // namespace
