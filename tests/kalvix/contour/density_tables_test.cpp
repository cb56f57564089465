#include "contour_fixtures.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/density_tables.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using platform::f32;
using platform::round32;

class DensityTables : public testing::Test {
protected:
    void SetUp() override
    {
        contour_state().reset();
    }
};

// Makes the size law of the contour the current one.
SizeLawParams law_of(const Contour2D& c, std::int32_t divisions)
{
    SizeLawParams p;
    p.divisions = p.turn_divisions = divisions;
    DensityTable density = make_density_table();
    CONT_DENSITY(p, c, density);
    return p;
}

PointAttributes on_kind_flags(std::int32_t n, std::int32_t flag)
{
    PointAttributes a = contour_fixtures::free_attributes(n);
    a.on_kind = platform::Array1<std::int32_t>(n, flag);
    return a;
}

// Curvature value and turn sign of segment s.
std::pair<double, std::int32_t> curvature_of(const Contour2D& c, std::int32_t s)
{
    Segment seg;
    CONT_SEG(s, c, seg);
    double kappa = 0.0;
    std::int32_t sign = 0;
    SEG_CURV_SIZE(seg, kappa, sign);
    return {kappa, sign};
}

double length_of(const Contour2D& c, std::int32_t s)
{
    Segment seg;
    CONT_SEG(s, c, seg);
    return SEG_LENGTH(seg);
}

// A rectangle x = 1..21, y = 0..w, one segment per side.
Contour2D strip(double w)
{
    return make_contour({{1, 0}, {11, 0}, {21, 0}, {21, w / 2}, {21, w}, {11, w}, {1, w}, {1, w / 2}});
}

TEST_F(DensityTables, SegmentDensitiesFollowCurvatureAndTheWidthAcross)
{
    // A counter-clockwise circle of radius 2: convex segments, wide region.
    const Contour2D circle = make_contour(contour_fixtures::circle_points(64, 2.0, 5.0, 5.0));
    law_of(circle, 72);
    double first[2] = {};
    for (const std::int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        SegDensity sd;
        SEG_DENSITY(circle, on_kind_flags(64, flag), sd);
        ASSERT_EQ(sd.density.size(), 32);
        for (std::int32_t i = 1; i <= 32; ++i) {
            const double kappa = curvature_of(circle, i).first;
            ASSERT_GT(kappa, 0.0);
            // Graded as 1.4 times more curved when no point lies on another contour.
            double graded = flag == 0 ? f32(1.4) * kappa : kappa;
            EXPECT_EQ(sd.density(i), 1.0 / SIZE_FUNC_MID(graded));
            EXPECT_EQ(sd.code(i), flag * 14);
            EXPECT_GE(sd.density(i), 1.0);
            EXPECT_LE(sd.density(i), 1.0 / 0.3);
        }
        first[flag] = sd.density(1);
    }
    EXPECT_GT(first[0], first[1] + 0.01);

    // Straight strips at 8 divisions: the long sides face each other across w.
    struct Case {
        double w;
        bool narrow;
    } cases[] = {{20.0, false}, {1.0, true}, {0.01, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        const Contour2D c = strip(k.w);
        const SizeLawParams p = law_of(c, 8);
        SegDensity sd;
        SEG_DENSITY(c, on_kind_flags(8, 0), sd);
        const double across = std::min(f32(1.3) * p.base_size / k.w, 2.0 / p.min_factor);
        for (std::int32_t i : {1, 3})
            EXPECT_EQ(sd.density(i), k.narrow ? across : 1.0) << i;
        for (std::int32_t i : {2, 4})
            EXPECT_EQ(sd.density(i), 1.0) << i;
    }
    EXPECT_EQ(std::min(f32(1.3) * SIZE_BASE() / 0.01, 2.0 / f32(0.1)), 2.0 / f32(0.1));
}

// Freeing a segment-density record empties both its tables, whether they were
// filled or not, and leaves it ready to be filled again alike.
TEST_F(DensityTables, FreedSegmentDensitiesAreEmptyAndFillAgainAlike)
{
    const Contour2D c = strip(1.0);
    law_of(c, 8);
    SegDensity filled;
    SEG_DENSITY(c, on_kind_flags(8, 0), filled);
    const std::vector<double> first = filled.density.vec();
    ASSERT_FALSE(first.empty());
    SegDensity never_filled;
    for (SegDensity* sd : {&filled, &never_filled}) {
        SEG_DENSITY_FREE(*sd);
        EXPECT_TRUE(sd->density.empty());
        EXPECT_TRUE(sd->code.empty());
        SEG_DENSITY_FREE(*sd);  // a second free changes nothing
        EXPECT_TRUE(sd->density.empty());
    }
    SEG_DENSITY(c, on_kind_flags(8, 0), filled);
    EXPECT_EQ(filled.density.vec(), first);
}

// A table of one segment whose five points all lie at y with value w.
GaussDensityTable single(Point2 y, double w)
{
    GaussDensityTable t;
    t.segments = 1;
    t.values = platform::Matrix1<ValuedPoint>(5, 1, ValuedPoint{w, y.x, y.y});
    return t;
}

double int_pow(double x, int e)
{
    double r = 1.0;
    for (int k = 0; k < e; ++k)
        r *= x;
    return r;
}

TEST_F(DensityTables, RaisesComeFromDenserPointsWithinReach)
{
    const double h = 1.0;
    enum Variant { by_tables, in_table, by_table };
    struct Case {
        const char* name;
        Variant variant;
        std::int32_t segment;  // of the raised point, for IN_TABLE
        Point2 at;             // of the table points; the raised point is at (0, 0) with value 1
        double w;
        double expected;
    } cases[] = {
        {"by tables at half reach", by_tables, 0, {1.0, 0.0}, 2.0, 1.0 + 1.0 / 128},
        {"by table at half reach", by_table, 0, {0.0, 2.0}, 2.0, 1.0 + 1.0 / 32},
        {"in table, own segment", in_table, 1, {f32(2.8) / 2, 0.0}, 2.0, 1.0 + round32(int_pow(0.5, 7))},
        {"in table, two segments apart", in_table, 3, {f32(2.8) / 2, 0.0}, 2.0, 1.0 + round32(int_pow(0.5, 5))},
        {"in table, far apart", in_table, 20, {f32(2.8) / 2, 0.0}, 2.0, 1.0 + round32(int_pow(0.5, 3))},
        {"at exactly the reach", by_tables, 0, {2.0, 0.0}, 5.0, 1.0},
        {"a less dense point", by_table, 0, {0.5, 0.0}, 0.5, 1.0},
        {"within reach but outside the window", by_table, 0, {3.5, 0.0}, 2.0, 1.0},
        {"single precision candidates", by_tables, 0, {1.0 / 3, 0.0}, 2.0,
         1.0 + round32(1.0 / int_pow(2.0, 7) * int_pow(2.0 - 1.0 / 3, 7))},
        {"double precision candidates", by_table, 0, {1.0 / 3, 0.0}, 2.0,
         1.0 + 1.0 / int_pow(4.0, 5) * int_pow(4.0 - 1.0 / 3, 5)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const GaussDensityTable t = single(k.at, k.w);
        ValuedPoint p{1.0, 0.0, 0.0};
        switch (k.variant) {
        case by_tables: {
            const GaussDensityTable sets[] = {single({50, 50}, 9.0), t};
            DENS_RAISE_BY_TABLES(h, sets, p);
            break;
        }
        case in_table: DENS_RAISE_IN_TABLE(h, t, k.segment, p); break;
        case by_table: DENS_RAISE_BY_TABLE(h, t, p); break;
        }
        EXPECT_EQ(p.v, k.expected);
    }
    EXPECT_NE(round32(1.0 / int_pow(2.0, 7) * int_pow(2.0 - 1.0 / 3, 7)),
              1.0 / int_pow(2.0, 7) * int_pow(2.0 - 1.0 / 3, 7));
}

TEST_F(DensityTables, SegmentTablesAreRaisedByTheOtherContoursButNotOnTheAxis)
{
    // Square of side 10 whose left side lies on the axis.
    const Contour2D square = make_contour(contour_fixtures::square8());
    const double h = law_of(square, 72).base_size;
    SegDensity sd;
    sd.code = platform::Array1<std::int32_t>(4, 0);
    sd.density = platform::Array1<double>(4);
    for (std::int32_t i = 1; i <= 4; ++i)
        sd.density(i) = 1.0 + 0.25 * (i - 1);

    GaussDensityTable plain;
    DENS_TABLE_SEG(square, sd, plain, {});
    ASSERT_EQ(plain.segments, 4);
    ASSERT_EQ(plain.points_per_segment, 5);
    for (std::int32_t i = 1; i <= 4; ++i) {
        Segment seg;
        CONT_SEG(i, square, seg);
        for (std::int32_t k = 1; k <= 5; ++k) {
            double xi = 0.0, w = 0.0;
            GAUSS_LEG(k, 5, xi, w);
            Point2 p;
            SEG_POINT_2D(xi, seg, p);
            EXPECT_EQ(plain.values(k, i).v, sd.density(i));
            EXPECT_EQ(plain.values(k, i).x, p.x);
            EXPECT_EQ(plain.values(k, i).y, p.y);
        }
        EXPECT_EQ(plain.values(3, i).x, square.xy(2 * i).x);
    }

    // Dense points of another contour half a base size from the middles of the
    // bottom side (segment 1) and of the left side on the axis (segment 4).
    const GaussDensityTable sets[] = {single({5.0, -0.5 * h}, 4.0), single({-0.5 * h, 5.0}, 4.0)};
    GaussDensityTable raised;
    DENS_TABLE_SEG(square, sd, raised, sets);
    const double q = 2.0 * h;
    EXPECT_NEAR(raised.values(3, 1).v, 1.0 + 3.0 * int_pow((q - 0.5 * h) / q, 7), 1e-6);
    EXPECT_EQ(raised.values(1, 1).v, 1.0);  // beyond 2 h of the dense point
    for (std::int32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(raised.values(k, 4).v, sd.density(4));
        EXPECT_EQ(raised.values(k, 3).v, sd.density(3));
    }
    std::vector<GaussDensityTable> tables = {plain, raised};
    DENS_TABLES_FREE(tables);
    EXPECT_TRUE(tables[0].values.vec().empty());
}

TEST_F(DensityTables, MeansSmoothingAndRemapping)
{
    // A rectangle 20 x 5 of four straight segments, values 1 to 4 by segment:
    // the arc-length mean is (20 + 10 + 60 + 20) / 50.
    const Contour2D c = make_contour({{1, 0}, {11, 0}, {21, 0}, {21, 2.5}, {21, 5}, {11, 5}, {1, 5}, {1, 2.5}});
    const SizeLawParams law = law_of(c, 8);
    GaussDensityTable t;
    t.segments = 4;
    t.values = platform::Matrix1<ValuedPoint>(5, 4);
    for (std::int32_t i = 1; i <= 4; ++i)
        for (std::int32_t k = 1; k <= 5; ++k)
            t.values(k, i).v = i;
    double mean = 0.0;
    DENS_TABLE_MEAN(t, c, mean);
    EXPECT_NEAR(mean, 2.2, 1e-6);
    for (ValuedPoint& p : t.values.vec())
        p.v = 1.7;
    DENS_TABLE_MEAN(t, c, mean);
    EXPECT_NEAR(mean, 1.7, 1e-12);

    // Smoothing raises the neighbours of a dense point from the values before
    // the pass: the two points beside it get the same raise.
    SegDensity sd;
    SEG_DENSITY(c, on_kind_flags(8, 0), sd);
    GaussDensityTable s;
    DENS_TABLE_SEG(c, sd, s, {});
    for (ValuedPoint& p : s.values.vec())
        p.v = 1.0;
    s.values(3, 1).v = 3.0;
    const GaussDensityTable before = s;
    DENS_TABLE_SMOOTH(s);
    EXPECT_EQ(s.values(3, 1).v, 3.0);
    EXPECT_GT(s.values(2, 1).v, 1.0);
    EXPECT_NEAR(s.values(2, 1).v, s.values(4, 1).v, 1e-12);
    ValuedPoint expected = before.values(2, 1);
    DENS_RAISE_IN_TABLE(law.base_size, before, 1, expected);
    EXPECT_EQ(s.values(2, 1).v, expected.v);
    // The middle of the opposite side, 5 away and two segments on: exponent 5.
    const double q = f32(2.8) * law.base_size;
    EXPECT_EQ(s.values(3, 3).v, 1.0 + round32(2.0 / int_pow(q, 5) * int_pow(q - 5.0, 5)));

    // Remapping: under the law it was made with a table keeps its values; under
    // another law the density of a curvature becomes the density of the same
    // curvature there (the knee and the largest curvature of the old law).
    SIZE_REF_SLOPES(law);
    GaussDensityTable r = before;
    DENS_TABLE_REMAP(law, r);
    for (std::size_t j = 0; j < r.values.vec().size(); ++j)
        EXPECT_NEAR(r.values.vec()[j].v, before.values.vec()[j].v, 1e-12);
    const SizeLawParams other = law_of(make_contour(contour_fixtures::circle64()), 48);
    ASSERT_LT(other.flat_curv, law.knee_curv);
    ASSERT_GT(other.max_curv, law.max_curv);
    r.values(1, 1).v = 1.0 / law.knee_factor;
    r.values(2, 1).v = 1.0 / law.min_factor;
    DENS_TABLE_REMAP(law, r);
    double knee = law.knee_curv, top = law.max_curv;
    EXPECT_NEAR(r.values(1, 1).v, 1.0 / SIZE_FUNC_FULL(knee), 1e-9);
    EXPECT_NEAR(r.values(2, 1).v, 1.0 / SIZE_FUNC_FULL(top), 1e-9);
}

TEST_F(DensityTables, WorkRecordsAndCurvatureTables)
{
    // Three nodes; a dense table point on node 1; boundary points on nodes 1
    // and 3 and one without a node.
    TriWork2D work;
    work.grid.node_count = 3;
    work.grid.xy = platform::Array1<Point2>(3);
    work.grid.xy(1) = {0, 0};
    work.grid.xy(2) = {100, 0};
    work.grid.xy(3) = {1, 0};
    work.point_count = 3;
    work.point_node = platform::Array1<std::int32_t>(3);
    work.point_node(1) = 1;
    work.point_node(2) = 0;
    work.point_node(3) = 3;
    work.point_density = platform::Array1<double>(3, -1.0);
    DENS_TO_WORK(1.0, work, single({0, 0}, 3.0));
    EXPECT_NEAR(work.grid.value(1), 3.0, 1e-12);
    EXPECT_EQ(work.grid.value(2), f32(0.9));
    EXPECT_NEAR(work.grid.value(3), f32(0.9) + (3.0 - f32(0.9)) * int_pow(0.75, 5), 1e-12);
    EXPECT_EQ(work.point_density(1), work.grid.value(1));
    EXPECT_EQ(work.point_density(2), -1.0);
    EXPECT_EQ(work.point_density(3), work.grid.value(3));

    // Curvature tables: the density of the interpolated curvature.
    const Contour2D c = make_contour(contour_fixtures::circle64());
    const SizeLawParams law = law_of(c, 72);
    platform::Array1<double> curvature(64, law.knee_curv);
    curvature(3) = 0.0;  // the end of segment 1
    GaussDensityTable t;
    DENS_TABLE_CURV(c, curvature, t);
    ASSERT_EQ(t.segments, 32);
    EXPECT_NEAR(t.values(3, 5).v, 1.0 / law.knee_factor, 1e-9);
    EXPECT_EQ(t.values(3, 1).v, t.values(3, 5).v);  // the middle takes the middle point's value
    EXPECT_LT(t.values(5, 1).v, t.values(1, 1).v);  // nearer the flat end
    EXPECT_EQ(t.values(3, 7).x, c.xy(14).x);
}

// A polygon of long straight sides (counter-clockwise): convex right-angled
// corners at points 1, 3, 5 and 9, a re-entrant one at point 7, a shallow turn
// (normal jump 0.1) at point 11 and a turn with a jump of 0.56 at point 13.
Contour2D corner_polygon()
{
    const double fg = 6.0 / 0.9;  // from F to G, heading 180 + 25.84 degrees
    return make_contour(contour_fixtures::with_midpoints(
        {{0, 0}, {20, 0}, {20, 10}, {12, 10}, {12, 14}, {6, 14}, {0, 14 - fg * std::sqrt(1.0 - 0.81)}}));
}

// A square of side 10 with rounded corners of radius 1, counter-clockwise from
// the start of its bottom side; the corner arcs have 2, 3, 2 and 2 segments.
Contour2D rounded_square()
{
    std::vector<Point2> pts;
    const double r = 1.0;
    auto side = [&](Point2 a, Point2 b) {
        pts.push_back(a);
        pts.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    };
    auto arc = [&](Point2 c, double from_deg, int segments) {
        for (int k = 0; k < 2 * segments; ++k) {
            const double a = (from_deg + 90.0 * k / (2 * segments)) * std::numbers::pi / 180.0;
            pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    };
    side({r, 0}, {10 - r, 0});
    arc({10 - r, r}, -90, 2);
    side({10, r}, {10, 10 - r});
    arc({10 - r, 10 - r}, 0, 3);
    side({10 - r, 10}, {r, 10});
    arc({r, 10 - r}, 90, 2);
    side({0, 10 - r}, {0, r});
    arc({r, r}, 180, 2);
    return make_contour(pts);
}

// A rectangle whose top side bends by a short concave arc (radius 4, turn 0.1)
// between two straight segments: segment 4 is the arc.
Contour2D dented_rectangle()
{
    const double r = 4.0, phi = 0.1;
    const Point2 t1{10, 10};
    const Point2 mid{10 - r * std::sin(phi / 2), 10 + r - r * std::cos(phi / 2)};
    const Point2 t2{10 - r * std::sin(phi), 10 + r - r * std::cos(phi)};
    const Point2 t3{0, t2.y + t2.x * std::tan(phi)};
    return make_contour({{0, 0}, {10, 0}, {20, 0}, {20, 5}, {20, 10}, {15, 10}, t1, mid, t2,
                         {t2.x / 2, (t2.y + t3.y) / 2}, t3, {0, t3.y / 2}});
}

TEST_F(DensityTables, GradationMarksCharacteristicPoints)
{
    {
        SCOPED_TRACE("polygon of long straight sides");
        const Contour2D c = corner_polygon();
        const SizeLawParams law = law_of(c, 12);
        for (std::int32_t s = 1; s <= c.segments; ++s)
            ASSERT_GT(length_of(c, s), f32(0.7) * law.base_size);
        EXPECT_NEAR(CONT_NORMAL_JUMP(11, c), 0.1, 1e-12);
        EXPECT_GT(CONT_NORMAL_JUMP(13, c), 0.5);
        platform::Array1<std::int32_t> codes;
        platform::Array1<double> curvature;
        SIZE_GRADATION(c, codes, curvature);
        std::vector<std::int32_t> expected_codes(14, 0);
        expected_codes[6] = -3004;  // point 7, between segments 3 and 4, re-entrant
        expected_codes[10] = 5006;  // point 11
        EXPECT_EQ(codes.vec(), expected_codes);
        std::vector<double> expected_curvature(14, 0.0);
        for (int p : {1, 3, 5, 9})
            expected_curvature[static_cast<std::size_t>(p - 1)] = f32(0.8) * law.knee_curv;
        expected_curvature[6] = f32(0.9) * law.knee_curv;
        EXPECT_EQ(curvature.vec(), expected_curvature);
    }
    {
        SCOPED_TRACE("runs of strongly curved segments");
        const Contour2D c = rounded_square();
        const SizeLawParams law = law_of(c, 8);
        ASSERT_GT(curvature_of(c, 2).first, law.knee_curv);
        platform::Array1<std::int32_t> codes;
        platform::Array1<double> curvature;
        SIZE_GRADATION(c, codes, curvature);
        EXPECT_EQ(codes(5), 2003);   // two arcs: the point between them
        EXPECT_EQ(codes(12), 6);     // three arcs: the middle of the middle one
        EXPECT_EQ(codes(19), 9010);
        EXPECT_EQ(codes(25), 0);     // the run still open at the last segment
    }
    {
        SCOPED_TRACE("short concave arc between straight segments");
        const Contour2D c = dented_rectangle();
        const SizeLawParams law = law_of(c, 10);
        const auto [kappa, sign] = curvature_of(c, 4);
        ASSERT_EQ(sign, -1);
        ASSERT_GT(kappa, 0.0);
        ASSERT_LT(kappa, law.knee_curv);
        ASSERT_LT(length_of(c, 4), f32(0.1) * law.base_size);
        platform::Array1<std::int32_t> codes;
        platform::Array1<double> curvature;
        SIZE_GRADATION(c, codes, curvature);
        EXPECT_EQ(codes(8), 4);
        EXPECT_EQ(curvature(8), law.knee_curv);
        EXPECT_EQ(codes(7), 0);
        EXPECT_EQ(codes(9), 0);
    }
    {
        SCOPED_TRACE("every contour");
        const std::vector<Contour2D> contours = {corner_polygon(), rounded_square()};
        law_of(contours[0], 12);
        std::vector<GaussDensityTable> tables;
        std::vector<platform::Array1<std::int32_t>> codes;
        SIZE_GRADATION_ALL(contours, tables, codes);
        ASSERT_EQ(tables.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            platform::Array1<std::int32_t> one_codes;
            platform::Array1<double> curvature;
            SIZE_GRADATION(contours[k], one_codes, curvature);
            GaussDensityTable one;
            DENS_TABLE_CURV(contours[k], curvature, one);
            EXPECT_EQ(codes[k].vec(), one_codes.vec());
            ASSERT_EQ(tables[k].values.vec().size(), one.values.vec().size());
            for (std::size_t j = 0; j < one.values.vec().size(); ++j)
                EXPECT_EQ(tables[k].values.vec()[j].v, one.values.vec()[j].v);
        }
    }
}

using DensityTablesDeathTest = DensityTables;

TEST_F(DensityTablesDeathTest, TablesThatDoNotMatchTheirContourAreRefused)
{
    const Contour2D c = make_contour(contour_fixtures::square8());
    law_of(c, 24);
    SegDensity sd;
    sd.density = platform::Array1<double>(3, 1.0);
    GaussDensityTable t;
    EXPECT_EXIT(DENS_TABLE_SEG(c, sd, t, {}), testing::ExitedWithCode(1),
                "the segment densities of 3 entries does not match a contour of 4 segments");
    EXPECT_EXIT(DENS_TABLE_CURV(c, platform::Array1<double>(7, 0.0), t), testing::ExitedWithCode(1),
                "the point curvatures of 7 entries does not match a contour of 8 points");
}

}  // namespace
