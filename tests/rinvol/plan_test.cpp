#include "angles.hpp"
#include "decomposition_checks.hpp"
#include "rinvol/density.hpp"
#include "rinvol/geometry.hpp"
#include "rinvol/plan.hpp"
#include "rinvol/run.hpp"
#include "support/child_process.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace rinvol;
using testing_support::ScratchDir;
using rinvol_checks::degree;

// A square with a short edge at its top left corner: (0, 3.9) lies on the left
// side, so the corners stay the square's.
exchange::ContourFile square_with_a_short_edge()
{
    return testing_support::region_file({{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3.9}}});
}

Decomposition& planned(const exchange::ContourFile& f)
{
    Decomposition& d = rinvol_checks::load(f);
    decompose();
    plan_mesh();
    return d;
}

TEST(RinvolPlan, TheUniformDensitySplitsNothingAndSpacesEveryPolygonAlike)
{
    ScratchDir dir;
    for (const auto& fixture : {testing_support::l_hexagon(), square_with_a_short_edge()}) {
        auto f = fixture;
        f.uniform_share = -1.0;
        Decomposition& d = rinvol_checks::load(f);
        decompose();
        const int32_t polygons = d.poly_count;
        plan_mesh();
        const WorkingStore& s = state().store;
        EXPECT_EQ(d.poly_count, polygons);
        const double area = 0.5 * rinvol_checks::region_area2(f);
        for (int32_t p = 1; p <= d.poly_count; ++p) {
            EXPECT_DOUBLE_EQ(s.poly_density(p), 1.0 / area) << p;
            EXPECT_DOUBLE_EQ(s.poly_spacing(p), std::sqrt(2.0 * area / f.target_triangles)) << p;
        }
    }
}

TEST(RinvolPlan, NothingIsSplitWhenNoPolygonCanHoldTheLeastCountForASplit)
{
    ScratchDir dir;
    auto f = square_with_a_short_edge();
    f.min_split_triangles = f.target_triangles;
    EXPECT_EQ(planned(f).poly_count, 1);
    f.min_split_triangles = 480;
    EXPECT_GT(planned(f).poly_count, 1);
}

// Splitting keeps the decomposition convex, closed and of the region's area;
// the shares are normalised, graded within a factor 4 across every shared
// edge, and the spacings follow them.
TEST(RinvolPlan, SplittingKeepsTheDecompositionAndGradesTheShares)
{
    ScratchDir dir;
    std::vector<testing_support::RegionFixture> cases = testing_support::region_fixtures();
    cases.push_back({"square with a short edge", square_with_a_short_edge()});
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
        cases.push_back({"star " + std::to_string(seed), testing_support::random_star(seed, 5 + seed % 30, seed % 2)});
    for (auto& c : cases) {
        for (const double share : {0.01, 0.5}) {
            c.file.uniform_share = share;
            std::vector<std::string> found;
            const auto result = testing_support::run_catching_stops([&] {
                Decomposition& d = planned(c.file);
                const WorkingStore& s = state().store;
                found = rinvol_checks::problems(d, true);
                const double expected = rinvol_checks::region_area2(c.file);
                if (std::abs(rinvol_checks::total_area2(d) - expected) > 1e-12 * expected)
                    found.push_back("the polygons do not cover the region");
                double sum = 0.0;
                for (int32_t p = 1; p <= d.poly_count; ++p) {
                    sum += s.poly_density(p) * s.poly_area(p);
                    const double spacing = std::sqrt(2.0 / c.file.target_triangles / s.poly_density(p));
                    if (std::abs(s.poly_spacing(p) - spacing) > 1e-12 * spacing)
                        found.push_back("polygon " + std::to_string(p) + " has the spacing " +
                                        std::to_string(s.poly_spacing(p)));
                    d.for_each_in_loop(d.poly_head(p), [&](int32_t v) {
                        const int32_t t = d.use(v).twin;
                        if (t > 0 && s.poly_density(d.use(t).polygon) < 0.25 * s.poly_density(p) * (1 - 1e-12))
                            found.push_back("polygon " + std::to_string(d.use(t).polygon) + " beside polygon " +
                                            std::to_string(p) + " has less than a quarter of its share");
                    });
                }
                if (std::abs(sum - 1.0) > 1e-12)
                    found.push_back("the shares add up to " + std::to_string(sum));
            });
            if (result.status == 1 && result.error.find("lie on one line") != std::string::npos)
                continue;  // the collinear-entry stop of the decomposition
            EXPECT_TRUE(result.status == 0 && found.empty())
                << c.name << ", share " << share << " (status " << result.status << "):\n"
                << result.error << rinvol_checks::listed(found);
        }
    }
}

// The star polygon of the 4 x 4 square: seen from its centre every side spans
// 90 degrees; two angle spacings or more give the side points at even steps.
TEST(RinvolPlan, TheStarPolygonAddsPointsAtEvenStepsOfTheAngle)
{
    ScratchDir dir;
    rinvol_checks::load(testing_support::square_4x4());
    INIT_TOLERANCE(0.0);
    const Decomposition& d = state().store.dec;
    struct Case {
        double spacing_degrees;
        int32_t c;
    };
    for (const Case& k : {Case{30, 12}, Case{44, 8}, Case{46, 4}, Case{60, 4}}) {
        SCOPED_TRACE(k.spacing_degrees);
        std::vector<double> x(40), y(40);
        std::vector<int32_t> tags(40);
        const StarPolygon star = star_polygon(d, 1, k.spacing_degrees * degree, Span<double>(x.data(), 1, 40),
                                              Span<double>(y.data(), 1, 40), Span<int32_t>(tags.data(), 1, 40));
        EXPECT_EQ(star.c, k.c);
        EXPECT_EQ(star.centre.x, 2.0);
        EXPECT_EQ(star.centre.y, 2.0);
        EXPECT_EQ(star.tag(1), 1);
        EXPECT_EQ(star.tag(star.c + 1), 1);
        EXPECT_EQ(star.x(star.c + 1), star.x(1));
    }
    // At 30 degrees: (2, 2) seen at -135 degrees, then the bottom side at -105
    // and -75 degrees, carried by the edge of vertex-use 1.
    std::vector<double> x(20), y(20);
    std::vector<int32_t> tags(20);
    const StarPolygon star = star_polygon(d, 1, 30 * degree, Span<double>(x.data(), 1, 20),
                                          Span<double>(y.data(), 1, 20), Span<int32_t>(tags.data(), 1, 20));
    EXPECT_EQ(star.tag(2), -1);
    EXPECT_EQ(star.tag(3), -1);
    EXPECT_EQ(star.tag(4), 2);
    EXPECT_NEAR(star.y(2), -2.0, 1e-15);
    EXPECT_NEAR(star.x(2), -2.0 / std::tan(75 * degree), 1e-15);
    EXPECT_NEAR(star.x(3), 2.0 / std::tan(75 * degree), 1e-15);
}

// A polygon denser at its short edge: the first chord cuts off the sector of
// the densest fan triangle, which holds the short edge.
TEST(RinvolPlan, TheSectorChordCutsOffTheDensestSector)
{
    ScratchDir dir;
    Decomposition& d = rinvol_checks::load(square_with_a_short_edge());
    decompose();
    WorkingStore& s = state().store;
    const RunParameters& p = s.parameters;
    // The tables as the planning lays them out, and the star polygon behind.
    const IntWork iw(s.int_work);
    const RealWork rw(s.real_work);
    PolygonTables t;
    t.position_point = iw.part(1, d.use_count, 1);
    t.poly_first_position = iw.part(d.use_count + 1, 2, 1);
    t.poly_width2 = rw.part(1, 1, 1);
    t.edge_size2 = rw.part(2, d.use_count, 1);
    t.node_size2 = rw.part(d.use_count + 2, d.point_count, 1);
    const RealWork scratch = rw.from(d.use_count + d.point_count + 2, 1);
    PREPARE_POLYGONS(true, d, t, Span<double>(s.poly_area), scratch);
    DensityModel model;
    model.heuristic = true;
    model.tables = &t;
    model.d = &d;
    model.width2 = t.poly_width2(1);
    model.sources = SIZE_SOURCES(1, model.width2, t, iw.from(d.use_count + 3, 1));
    const StarPolygon star = star_polygon(d, 1, p.angle_spacing, scratch.part(1, 30, 1), scratch.part(31, 30, 1),
                                          iw.part(200, 30, 1));
    const Span<double> fan = scratch.part(61, 30, 1);
    const DensityStats stats = DENSITY_INTEGRAL(star.c, star.x, star.y, star.centre, s.poly_area(1), model, fan);
    const ChordEnds ends = SECTOR_CHORD(p.angle_tolerance, star, s.poly_area(1), stats.mean, fan, d);
    ASSERT_GT(ends.s1, 0);
    // The star points of (0, 4) and (0, 3.9) lie on the boundary from s1
    // counterclockwise to s2, the part the split makes a polygon of its own.
    const auto point_at = [&](int32_t k) { return Point{star.centre.x + star.x(k), star.centre.y + star.y(k)}; };
    int32_t found = 0;
    for (int32_t k = ends.s1; k != ends.s2; k = k % star.c + 1)
        for (const Point q : {Point{0, 4}, Point{0, 3.9}})
            if (std::abs(point_at(k).x - q.x) < 1e-12 && std::abs(point_at(k).y - q.y) < 1e-12)
                ++found;
    EXPECT_EQ(found, 2);
}

// No chord when none makes an angle with the sides of at least the angle
// tolerance, nor when none makes a positive angle at all (a tolerance of 0,
// where the best pair would otherwise stay unset).
TEST(RinvolPlan, BestChordOfTooSmallAngles)
{
    ScratchDir dir;
    rinvol_checks::load(testing_support::square_4x4());
    INIT_TOLERANCE(0.0);
    const Decomposition& d = state().store.dec;
    std::vector<double> x(20), y(20);
    std::vector<int32_t> tags(20);
    const StarPolygon star = star_polygon(d, 1, 30 * degree, Span<double>(x.data(), 1, 20),
                                          Span<double>(y.data(), 1, 20), Span<int32_t>(tags.data(), 1, 20));
    // Points 1 to 4 lie on the bottom side: every chord among them runs along it.
    EXPECT_EQ(BEST_CHORD(0.0, star, d, {1, 2}, {3, 4}).s1, -1);
    // From the bottom side to the top side: the best chords stand upright,
    // passing a tolerance of 89 degrees and failing one of 91; the first
    // pair in order wins the tie.
    const ChordEnds ends = BEST_CHORD(89 * degree, star, d, {2, 3}, {8, 9});
    EXPECT_EQ(ends.s1, 2);
    EXPECT_EQ(ends.s2, 9);
    EXPECT_EQ(BEST_CHORD(91 * degree, star, d, {2, 3}, {8, 9}).s1, -1);
}

using RinvolPlanDeathTest = testing::Test;

TEST(RinvolPlanDeathTest, APolygonThatNoChordSplitsStopsNamingIt)
{
    ScratchDir dir;
    auto f = square_with_a_short_edge();
    f.angle_tolerance = 80.0;
    EXPECT_EXIT(planned(f), testing::ExitedWithCode(1),
                "rinvol: no chord splits polygon [0-9]+ \\(from \\([-0-9.e]+, [-0-9.e]+\\)\\) at the angle tolerance or "
                "more from its sides");
}

}  // namespace
