#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_spans.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::free_attributes;
using contour_fixtures::make_contour;
using platform::f32;

class ContourSpans : public testing::Test {
protected:
    void SetUp() override
    {
        contour_state().reset();
    }
};

// A rectangle 1 <= x <= 11, 0 <= y <= 2 whose bottom edge (points 1 to
// 2 n + 1, left to right, at the given x) runs along kind contour 1; the kind
// contour has the same bottom points and closes below.  Points 1 to `on_last`
// lie on it (kind 1, their place there = their own location).
struct Strip {
    Contour2D contour;
    PointAttributes attrs;
    KindContours kinds;
    KindMarkers markers;
    SizeLawParams params;
};

std::vector<double> even_bottom(int segments)
{
    std::vector<double> x;
    for (int i = 0; i <= 2 * segments; ++i)
        x.push_back(1.0 + 10.0 * i / (2 * segments));
    return x;
}

Strip make_strip(const std::vector<double>& bottom_x, std::int32_t on_last = -1)
{
    Strip s;
    std::vector<Point2> bottom;
    for (double x : bottom_x)
        bottom.push_back({x, 0.0});
    std::vector<Point2> pts = bottom;
    for (const Point2& p : std::vector<Point2>{{11, 1}, {11, 2}, {6, 2}, {1, 2}, {1, 1}})
        pts.push_back(p);
    s.contour = make_contour(pts);
    std::vector<Point2> kind = bottom;
    for (const Point2& p : std::vector<Point2>{{11, -1}, {6, -1}, {1, -1}})
        kind.push_back(p);
    s.kinds[0] = make_contour(kind);
    const std::int32_t nb = static_cast<std::int32_t>(bottom.size());
    s.attrs = free_attributes(s.contour.points);
    for (std::int32_t p = 1; p <= (on_last < 0 ? nb : on_last); ++p) {
        s.attrs.kind(p) = 1;
        s.attrs.on_kind(p) = 1;
        s.attrs.kind_at(p) = point_location(p);
    }
    for (auto& m : s.markers)
        m = platform::Array1<std::int32_t>(static_cast<std::int32_t>(kind.size()), 0);
    s.params.base_size = 1.0;
    s.params.min_factor = f32(0.1);
    return s;
}

struct Split {
    std::int32_t count = 0;
    platform::Array1<SpanRecord> spans;
    platform::Array1<VertexRecord> vertices;
};

Split split(Strip& s)
{
    Split r;
    SPAN_SPLIT(s.markers, s.kinds, s.contour, s.attrs, s.params, r.count, r.spans, r.vertices);
    return r;
}

std::vector<std::int32_t> breakpoints(const Contour2D& c, PointAttributes& a)
{
    std::int32_t count = 0;
    platform::Array1<RawSpan> raw;
    CONT_POINT_CODES(c, a, count, raw);
    std::vector<std::int32_t> points;
    for (std::int32_t k = 1; k <= count; k += 2) {
        EXPECT_EQ(raw(k).first, raw(k).last);
        points.push_back(raw(k).first);
    }
    return points;
}

bool same_place(const SegmentLocation& a, const SegmentLocation& b) { return a.segment == b.segment && a.xi == b.xi; }

TEST_F(ContourSpans, PointsAtTheirPlacesAsStartsAndEndsOfStretches)
{
    const Contour2D c = make_contour(contour_fixtures::square8());
    EXPECT_TRUE(same_place(point_location(6), {3, 0.0}));
    EXPECT_TRUE(same_place(point_location(5), {3, -1.0}));
    EXPECT_TRUE(same_place(point_end_location(6, c), {3, 0.0}));
    EXPECT_TRUE(same_place(point_end_location(5, c), {2, 1.0}));
    EXPECT_TRUE(same_place(point_end_location(1, c), {4, 1.0}));
}

TEST_F(ContourSpans, BreakpointsOfFreePoints)
{
    // A polygon whose point 1, (10, 10), is a corner: the edge before it comes
    // from `from`, the edge after it runs to (20, 10).  The normal jump there is
    // 1 - cos of the turn.
    auto corner = [](Point2 from, Point2 third) {
        return make_contour(contour_fixtures::with_midpoints({{10, 10}, {20, 10}, third, {0, 0}, from}));
    };
    const double s = std::sqrt(1.0 - 0.49);
    struct Case {
        const char* name;
        Contour2D contour;
        bool first_is_break;
    } cases[] = {
        // Jump 0.3 at a re-entrant corner: the middle of the neighbours lies outside.
        {"jump 0.3, re-entrant", corner({10 - 7, 10 + 10 * s}, {20, 0}), true},
        // Jump 0.3 at a convex corner: the middle of the neighbours lies inside.
        {"jump 0.3, convex", corner({10 - 7, 10 - 10 * s}, {20, 0}), false},
        // Jump exactly 0.2 (normals (0.6, 0.8) and (0, 1)), re-entrant: none.
        {"jump 0.2", corner({2, 16}, {20, 0}), false},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        PointAttributes a = free_attributes(k.contour.points);
        const std::vector<std::int32_t> b = breakpoints(k.contour, a);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b.front() == 1, k.first_is_break);
    }

    // Free corners count at odd points only, and only until the first
    // breakpoint while no point lies on a kind contour: of the corners 3, 7, 11
    // and 15 of a square of two segments per side, only 3; none when the
    // corners fall on even points.
    std::vector<Point2> sq;
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 4; ++k) {
            const double t = 2.5 * k;
            const Point2 p[] = {{1 + t, 0}, {11, t}, {11 - t, 10}, {1, 10 - t}};
            sq.push_back(p[side]);
        }
    std::rotate(sq.begin(), sq.begin() + 14, sq.end());
    Contour2D square = make_contour(sq);
    PointAttributes a = free_attributes(16);
    EXPECT_EQ(breakpoints(square, a), std::vector<std::int32_t>{3});
    std::rotate(sq.begin(), sq.begin() + 1, sq.end());
    square = make_contour(sq);
    EXPECT_TRUE(breakpoints(square, a).empty());

    // Of a stretch of free points on the axis only its first and last points.
    const Contour2D workpiece = make_contour(contour_fixtures::workpiece176());
    PointAttributes wa = free_attributes(workpiece.points);
    const std::vector<std::int32_t> wb = breakpoints(workpiece, wa);
    EXPECT_EQ(wb, (std::vector<std::int32_t>{1, 81}));
}

TEST_F(ContourSpans, BreakpointsOfPointsOnKindContours)
{
    Strip s = make_strip(even_bottom(10));
    s.attrs.kind(5) = 13;
    s.attrs.kind(7) = 14;
    s.attrs.kind(9) = 12;
    // 1 and 21 end the stretch on the kind contour; 13 (now 31), 14 (now 41) and
    // 12 are special points; 11 is both, and enters once.
    s.attrs.kind(1) = 11;
    EXPECT_EQ(breakpoints(s.contour, s.attrs), (std::vector<std::int32_t>{1, 5, 7, 9, 21}));
    EXPECT_EQ(s.attrs.kind(5), 31);
    EXPECT_EQ(s.attrs.kind(7), 41);
    // Stretch kinds: the kind contour number of the starting point when it and
    // the next point and the stretch's end lie on the kind contour.
    std::int32_t count = 0;
    platform::Array1<RawSpan> raw;
    CONT_POINT_CODES(s.contour, s.attrs, count, raw);
    ASSERT_EQ(count, 10);
    const std::int32_t vertex_kinds[] = {11, 31, 41, 12, 1};
    const std::int32_t span_kinds[] = {1, 1, 1, 2, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(raw(2 * k + 1).kind, vertex_kinds[k]) << k;
        EXPECT_EQ(raw(2 * k + 2).kind, span_kinds[k]) << k;
    }
    // A start of kind 10 makes a stretch of kind 0.
    Strip t = make_strip(even_bottom(10));
    t.attrs.kind(1) = 10;
    t.markers[0](11) = 5006;
    const Split r = split(t);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.spans(1).kind, 0);
}

TEST_F(ContourSpans, StretchesRunFromBreakpointToBreakpoint)
{
    // The strip: the stretch on the kind contour and the way back.
    Strip s = make_strip(even_bottom(10));
    Split r = split(s);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.spans(1).kind, 1);
    EXPECT_TRUE(same_place(r.spans(1).start, {1, -1.0}));
    EXPECT_TRUE(same_place(r.spans(1).end, {10, 1.0}));
    EXPECT_TRUE(same_place(r.spans(2).start, {11, -1.0}));
    EXPECT_TRUE(same_place(r.spans(2).end, {13, 1.0}));  // ends at point 1
    EXPECT_TRUE(same_place(r.spans(1).kind_end, {11, -1.0}));
    EXPECT_EQ(r.spans(2).end_xy.x, 1.0);
    EXPECT_EQ(r.vertices(2).point, 21);
    EXPECT_TRUE(same_place(r.vertices(2).at, {11, -1.0}));

    // The stretch ends at an even point: its end is that segment's middle.
    Strip e = make_strip(even_bottom(10), 20);
    r = split(e);
    EXPECT_TRUE(same_place(r.spans(1).end, {10, 0.0}));

    // A single breakpoint: one stretch from it back to it, once round for an
    // odd point.  A circle touching the axis at point 9 only.
    const Contour2D circle = make_contour(contour_fixtures::circle_points(16, 5.0, 5.0, 5.0));
    Strip c;
    c.contour = circle;
    c.attrs = free_attributes(16);
    c.params = s.params;
    r = split(c);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.vertices(1).point, 9);
    EXPECT_TRUE(same_place(r.spans(1).start, {5, -1.0}));
    EXPECT_TRUE(same_place(r.spans(1).end, {4, 1.0}));

    // No breakpoint: nothing at all.
    Strip none;
    none.contour = make_contour(contour_fixtures::circle_points(16, 5.0, 8.0, 5.0));
    none.attrs = free_attributes(16);
    none.params = s.params;
    PointAttributes new_attrs;
    Contour2D rebuilt;
    LocatedContour located;
    CONT_SEGMENTS(none.markers, none.kinds, none.params, none.attrs, none.contour, DensityTable(1000, 1.0),
                  new_attrs, rebuilt, located);
    EXPECT_EQ(rebuilt.points, 0);
    EXPECT_EQ(rebuilt.segments, 0);
    EXPECT_EQ(located.contour.points, 0);
    EXPECT_EQ(located.contour.segments, 0);
    EXPECT_TRUE(located.at.empty());
}

TEST_F(ContourSpans, StretchesOnAKindContourSplitAtItsMarkedPoints)
{
    // Bottom segments 1 and 2 of lengths 0.3 and 1.7, then eight of length 1.
    std::vector<double> uneven = {1.0, 1.15, 1.3, 2.15, 3.0};
    for (int x = 4; x <= 11; ++x) {
        uneven.push_back(x - 0.5);
        uneven.push_back(x);
    }
    struct Case {
        const char* name;
        std::int32_t on_last;                            // last point on the kind contour
        std::vector<std::pair<std::int32_t, std::int32_t>> marks;  // point, marker
        std::vector<double> inserted_x;
    } cases[] = {
        // 0.3 from the start, 0.3 x the shorter segment (0.09) and 0.3 x the
        // longer (0.51) apart: the shorter decides.
        {"end point between a short and a long segment", 21, {{3, 1002}}, {1.3}},
        {"end point and middle point, in walk order", 21, {{14, 7}, {11, 5006}}, {6.0, 7.5}},
        {"marks at the stretch's own ends", 21, {{1, 10001}, {21, 10011}}, {}},
        // The stretch ends at point 20 (x = 10.5); point 19 (x = 10) is 0.5 from it.
        {"a mark nearer the end than 0.3 of its segment", 20, {{19, 9010}}, {10.0}},
        {"ends on neighbouring segments", 3, {{2, 1}}, {}},
        {"ends on one segment", 2, {{2, 1}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Strip s = make_strip(uneven, k.on_last);
        for (const auto& [p, m] : k.marks)
            s.markers[0](p) = m;
        const Split r = split(s);
        const std::int32_t n = static_cast<std::int32_t>(k.inserted_x.size());
        ASSERT_EQ(r.count, 2 + n);
        for (std::int32_t i = 1; i <= n; ++i) {
            const VertexRecord& v = r.vertices(1 + i);
            EXPECT_EQ(v.point, 0);
            EXPECT_EQ(v.kind, 1);
            EXPECT_EQ(v.xy.x, k.inserted_x[static_cast<std::size_t>(i - 1)]);
            Point2 at;
            CONT_POINT_AT_LOC(v.at, s.contour, at);
            EXPECT_NEAR(at.x, v.xy.x, 1e-6);  // the search steps 0.001 in xi
            // Each piece ends where the next begins.
            EXPECT_TRUE(same_place(r.spans(i).end, v.at));
            EXPECT_TRUE(same_place(r.spans(i + 1).start, v.at));
            EXPECT_TRUE(same_place(r.spans(i).kind_end, v.kind_at));
            EXPECT_EQ(r.spans(i + 1).kind, 1);
        }
        EXPECT_EQ(r.spans(1 + n).end_xy.x, s.contour.xy(k.on_last).x);
    }
    // The place of a marker: the middle of its segment, or the end of the
    // segment it names first (|m| / 1000).
    Strip s = make_strip(uneven);
    s.markers[0](14) = 7;
    s.markers[0](11) = 5006;
    const Split r = split(s);
    EXPECT_TRUE(same_place(r.vertices(2).kind_at, {5, 1.0}));
    EXPECT_TRUE(same_place(r.vertices(3).kind_at, {7, 0.0}));
}

// A stretch that runs across point 1 of the contour: the place of a point
// inserted into it is searched on both sides of point 1.
TEST_F(ContourSpans, InsertedPointsFindTheirPlaceAcrossPointOne)
{
    Strip s = make_strip(even_bottom(10));
    // Rotate the contour so that the bottom edge runs from its point 13 across
    // point 1 to point 7.
    std::vector<Point2> pts(s.contour.xy.begin(), s.contour.xy.end());
    std::rotate(pts.begin(), pts.begin() + 14, pts.end());
    s.contour = make_contour(pts);
    PointAttributes a = free_attributes(26);
    for (std::int32_t p = 1; p <= 21; ++p) {
        const std::int32_t q = (p + 11) % 26 + 1;
        a.kind(q) = 1;
        a.on_kind(q) = 1;
        a.kind_at(q) = point_location(p);
    }
    s.attrs = a;
    s.markers[0](17) = 8009;  // (9, 0): the contour's point 3, past point 1
    s.markers[0](5) = 2003;   // (3, 0): the contour's point 17, before point 1
    const Split r = split(s);
    ASSERT_EQ(r.count, 4);
    EXPECT_EQ(r.spans(1).kind, 0);  // from 7 to 13
    EXPECT_TRUE(same_place(r.spans(2).start, {7, -1.0}));
    EXPECT_TRUE(same_place(r.spans(4).end, {3, 1.0}));
    const double expected_x[] = {3.0, 9.0};
    for (int i = 0; i < 2; ++i) {
        Point2 p;
        CONT_POINT_AT_LOC(r.vertices(3 + i).at, s.contour, p);
        EXPECT_NEAR(p.x, expected_x[i], 1e-6);
        EXPECT_EQ(p.y, 0.0);
    }
}

double distance_to_straight_contour(const Point2& q, const Contour2D& c)
{
    double best = 1e300;
    for (std::int32_t i = 1; i <= c.points; ++i) {
        const Point2& a = c.xy(i);
        const Point2& b = c.xy(i == c.points ? 1 : i + 1);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
    }
    return best;
}

// The drawing workpiece with the die along its bearing and cone as kind
// contour 1.
TEST_F(ContourSpans, RebuiltWorkpieceLiesOnItsContourAndOnTheDieWhereItTouchesIt)
{
    contour_fixtures::WorkpieceOnDie w = contour_fixtures::workpiece_on_die();
    Contour2D& contour = w.contour;
    const KindContours& kinds = w.kinds;
    SizeLawParams params;
    params.divisions = params.turn_divisions = 72;
    DensityTable density = make_density_table();
    CONT_DENSITY(params, contour, density);

    PointAttributes new_attrs;
    Contour2D rebuilt;
    LocatedContour located;
    CONT_SEGMENTS(w.markers, kinds, params, w.attrs, contour, density, new_attrs, rebuilt, located);

    ASSERT_GT(rebuilt.points, 60);
    EXPECT_EQ(rebuilt.points % 2, 0);
    EXPECT_EQ(rebuilt.segments, rebuilt.points / 2);
    EXPECT_EQ(new_attrs.count, rebuilt.points);
    EXPECT_EQ(located.contour.points, rebuilt.points);
    EXPECT_EQ(located.at.size(), rebuilt.points);
    const double size = w.height;
    std::int32_t on_die = 0, inserted = 0, copied = 0;
    for (std::int32_t k = 1; k <= rebuilt.points; ++k) {
        SCOPED_TRACE(k);
        const Point2& p = rebuilt.xy(k);
        EXPECT_EQ(located.contour.xy(k).x, p.x);
        EXPECT_LT(distance_to_straight_contour(p, contour), 1e-9 * size);
        if (new_attrs.source_point(k) != 0) {
            ++copied;
            EXPECT_EQ(p.x, contour.xy(new_attrs.source_point(k)).x);
            EXPECT_EQ(p.y, contour.xy(new_attrs.source_point(k)).y);
        }
        if (new_attrs.on_kind(k) != 1)
            continue;
        ++on_die;
        const bool point_of_die = new_attrs.source_point(k) == 0 && new_attrs.kind_at(k).xi == 1.0;
        inserted += point_of_die;
        EXPECT_EQ(new_attrs.kind(k), 1);
        EXPECT_LT(distance_to_straight_contour(p, kinds[0]), 1e-9 * size);
        Point2 q;
        CONT_POINT_AT_LOC(new_attrs.kind_at(k), kinds[0], q);
        EXPECT_LT(std::hypot(q.x - p.x, q.y - p.y), 1e-9 * size);
        // Snapped points carry the die's unit normal, the inserted corner the
        // mean of the normals of its two segments.
        const double length = std::hypot(new_attrs.normal(k).x, new_attrs.normal(k).y);
        if (point_of_die) {
            EXPECT_NEAR(length, 1.0, 0.01);
        } else if (new_attrs.source_point(k) == 0) {
            EXPECT_NEAR(length, 1.0, 1e-12);
        }
    }
    EXPECT_EQ(copied, 4);  // the breakpoints 1, 81, 97 and 161
    EXPECT_GE(inserted, 1);
    EXPECT_GT(on_die, 10);
    // The axis stretch stays on the axis.
    EXPECT_EQ(rebuilt.xy(2).x, 0.0);
}

using ContourSpansDeathTest = ContourSpans;

TEST_F(ContourSpansDeathTest, WorkListsAndKindContoursBeyondTheirLimitsAreRefused)
{
    // A stretch on kind contour 5.
    Strip k5 = make_strip(even_bottom(10));
    for (std::int32_t p = 1; p <= 21; ++p)
        k5.attrs.kind(p) = 5;
    EXPECT_EXIT(split(k5), testing::ExitedWithCode(1), "names kind contour 5; there are kind contours 1 to 4 only");

    // 31 marked points inside one stretch.
    Strip many = make_strip(even_bottom(20));
    for (std::int32_t p = 3; p <= 33; ++p)
        many.markers[0](p) = p % 2 == 0 ? p / 2 : (p - 1) / 2 * 1000 + (p + 1) / 2;
    EXPECT_EXIT(split(many), testing::ExitedWithCode(1), "more than 30 marked points of kind contour 1");

    // 1002 breakpoints: every point special.
    Contour2D big = make_contour(contour_fixtures::circle_points(1002, 50.0, 60.0, 60.0));
    PointAttributes special = free_attributes(1002);
    for (std::int32_t p = 1; p <= 1002; ++p) {
        special.on_kind(p) = 1;
        special.kind(p) = 12;
    }
    EXPECT_EXIT(breakpoints(big, special), testing::ExitedWithCode(1),
                "contour of 1002 points has more than 1000 breakpoints");

    // A contour beyond the density table, and a rebuilt one beyond 1000 points.
    Strip s = make_strip(even_bottom(10));
    PointAttributes new_attrs;
    Contour2D rebuilt;
    LocatedContour located;
    const DensityTable ones(1000, 1.0);
    EXPECT_EXIT(CONT_SEGMENTS(s.markers, s.kinds, s.params, special, big, ones, new_attrs, rebuilt, located),
                testing::ExitedWithCode(1), "1002 points exceeds the limit of 1000 points");
    s.params.base_size = 0.02;
    EXPECT_EXIT(CONT_SEGMENTS(s.markers, s.kinds, s.params, s.attrs, s.contour, ones, new_attrs, rebuilt, located),
                testing::ExitedWithCode(1), "the boundary of the contour of 26 points needs more than 1000 nodes");

    // A marker that names a segment the kind contour does not have.
    Strip bad = make_strip(even_bottom(10));
    bad.markers[0](11) = 40;
    EXPECT_EXIT(split(bad), testing::ExitedWithCode(1), "mark 40 of point 11 of kind contour 1 names segment 40");
}

}  // namespace
