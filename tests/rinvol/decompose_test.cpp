#include "angles.hpp"
#include "decomposition_checks.hpp"
#include "rinvol/decompose.hpp"
#include "rinvol/geometry.hpp"
#include "rinvol/setup.hpp"
#include "support/child_process.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace rinvol;
using rinvol_checks::load;
using rinvol_checks::read_input;
using rinvol_checks::write_input;
using rinvol_checks::problems;
using testing_support::region_file;
using testing_support::ScratchDir;
using rinvol_checks::degree;
using rinvol_checks::pi_value;

void expect_use(const Decomposition& d, int32_t v, VertexUse expected)
{
    EXPECT_EQ(d.use(v).point, expected.point) << v;
    EXPECT_EQ(d.use(v).polygon, expected.polygon) << v;
    EXPECT_EQ(d.use(v).successor, expected.successor) << v;
    EXPECT_EQ(d.use(v).twin, expected.twin) << v;
}

TEST(RinvolDecompose, AddDiagonalCutsTheUnitSquare)
{
    ScratchDir dir;
    Decomposition& d = load(region_file({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    ADD_DIAGONAL(1, 3, d);
    EXPECT_EQ(d.poly_count, 2);
    EXPECT_EQ(d.use_count, 6);
    expect_use(d, 1, {1, 1, 6, 3});
    expect_use(d, 3, {3, 2, 5, 1});
    expect_use(d, 5, {1, 2, 2, 0});
    expect_use(d, 6, {3, 1, 4, 0});
    expect_use(d, 2, {2, 2, 3, 0});
    for (int32_t v : {1, 3, 5, 6})
        EXPECT_NEAR(d.use_angle(v), pi_value / 4, 1e-15) << v;
    EXPECT_EQ(d.poly_head(1), 1);
    EXPECT_EQ(d.poly_head(2), 5);
    EXPECT_EQ(d.poly_region(2), d.poly_region(1));
    EXPECT_TRUE(problems(d, true).empty());
}

TEST(RinvolDecompose, SplitEdgeInsertsAStraightPointOnBothSidesOfAnEdge)
{
    ScratchDir dir;
    Decomposition& d = load(region_file({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    EXPECT_EQ(SPLIT_EDGE({0.5, 0}, 1, d), 5);
    EXPECT_EQ(d.point_count, 5);
    EXPECT_EQ(d.xy(5).x, 0.5);
    expect_use(d, 5, {5, 1, 2, 0});
    EXPECT_EQ(d.next(1), 5);
    EXPECT_EQ(d.use_angle(5), pi_value);
    EXPECT_EQ(d.use_count, 5);

    // On an interface edge the twins cross over: e pairs with the twin's new
    // record and the twin with e's.
    load(testing_support::two_squares_sharing_an_edge());
    EXPECT_EQ(SPLIT_EDGE({1, 0.25}, 2, d), 9);
    expect_use(d, 9, {7, 1, 3, 8});
    expect_use(d, 10, {7, 2, 5, 2});
    EXPECT_EQ(d.use(2).twin, 10);
    EXPECT_EQ(d.use(8).twin, 9);
    EXPECT_EQ(d.use_angle(10), pi_value);
    EXPECT_TRUE(problems(d, true).empty());
}

TEST(RinvolDecompose, ConvexRegionsAreLeftAlone)
{
    ScratchDir dir;
    for (const auto& file : {testing_support::square_4x4(), testing_support::two_squares_sharing_an_edge()}) {
        Decomposition& d = load(file);
        const int32_t points = d.point_count;
        const int32_t uses = d.use_count;
        decompose();
        EXPECT_EQ(d.point_count, points);
        EXPECT_EQ(d.use_count, uses);
        EXPECT_TRUE(problems(d, true).empty());
    }
}

TEST(RinvolDecompose, TheLHexagonIsCutByOneSeparatorOfSeventyFiveDegrees)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::l_hexagon());
    WorkingStore& store = state().store;
    const double spacing = store.parameters.angle_spacing;
    EXPECT_NEAR(spacing, 0.5235987755982988, 1e-16);
    EXPECT_NEAR(store.parameters.angle_tolerance, 0.17453292519943295, 1e-16);

    const VisibleList list = visible_points(4, spacing, d, IntWork(store.int_work), RealWork(store.real_work));
    // The trimmed candidates: the four inserted points.
    std::vector<int32_t> candidates{2, 3, 5, 6};
    std::vector<double> scratch(4);
    const SeparatorChoice choice =
        CHOOSE_SEPARATOR(2 * store.parameters.angle_tolerance, list, 3, Span<const int32_t>(candidates.data(), 0, 3),
                         d, RealWork(scratch.data(), 0, 3));
    EXPECT_NEAR(choice.angle, 75 * degree, 1e-12);
    EXPECT_EQ(choice.i2, -1);
    EXPECT_TRUE(choice.i1 == 3 || choice.i1 == 5) << choice.i1;

    load(testing_support::l_hexagon());
    decompose();
    EXPECT_EQ(d.point_count, 7);
    EXPECT_EQ(d.use_count, 9);
    EXPECT_EQ(d.poly_count, 2);
    const Point added = d.xy(7);
    const double along = std::sqrt(3.0) - 1;  // where a 75-degree separator meets its side
    EXPECT_TRUE((std::abs(added.x) < 1e-15 && std::abs(added.y - along) < 1e-12) ||
                (std::abs(added.y) < 1e-15 && std::abs(added.x - along) < 1e-12))
        << added.x << ", " << added.y;
    EXPECT_TRUE(problems(d, true).empty());
}

// No candidate between the successor side and the predecessor side of the
// corner (-0.64,-0.23) gives a single separator of 20 degrees at both ends;
// the pair to (-0.15,-0.59) and (-0.21,0.59) does better.
TEST(RinvolDecompose, TwoSeparatorsFromOneCorner)
{
    ScratchDir dir;
    Decomposition& d = load(region_file({{{0.53, 0.08}, {1.12, 0.81}, {0.63, 1.05}, {-0.01, 1.04}, {-0.21, 0.59},
                                          {-0.5, 0.77}, {-1.2, 0.44}, {-1.08, 0.09}, {-0.64, -0.23}, {-1, -0.87},
                                          {-0.15, -0.59}, {0.16, -0.77}, {0.26, -0.5}, {0.49, -0.27}, {1.2, -0.39}}}));
    WorkingStore& store = state().store;
    const SeparatorEnds ends = RESOLVE_REFLEX(9, store.parameters.angle_spacing, store.parameters.angle_tolerance,
                                              d, IntWork(store.int_work), RealWork(store.real_work));
    ASSERT_EQ(ends.first, 11);  // nearer the successor
    ASSERT_EQ(ends.second, 5);
    const int32_t polygons = d.poly_count;
    ADD_DIAGONAL(9, ends.first, d);
    ADD_DIAGONAL(9, ends.second, d);
    EXPECT_EQ(d.poly_count, polygons + 2);
    EXPECT_LE(d.use_angle(9), pi_value);
    EXPECT_TRUE(problems(d, false).empty());
}

TEST(RinvolDecompose, AHoleIsBridgedIntoItsPolygon)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::square_with_hole());
    const int32_t uses = d.use_count;
    WorkingStore& store = state().store;
    BRIDGE_HOLE(store.int_work(1), store.parameters.angle_spacing, store.parameters.angle_tolerance, d,
                IntWork(store.int_work).from(3, 1), RealWork(store.real_work));
    EXPECT_EQ(d.poly_count, 1);
    const int32_t inserted = d.point_count - 8;
    EXPECT_EQ(d.use_count, uses + 2 + inserted);  // the bridge, and an inserted point on the outer boundary
    const auto loop = rinvol_checks::loop_points(d, d.poly_head(1));
    EXPECT_EQ(static_cast<int32_t>(loop.size()), d.use_count);
    EXPECT_TRUE(problems(d, false).empty());
    EXPECT_NEAR(rinvol_checks::total_area2(d), 2 * (16 - 1.5), 1e-12);
}

TEST(RinvolDecompose, AnOuterVertexInTheBandOfTheHoleTopEndsTheCut)
{
    ScratchDir dir;
    // The right side has a vertex 1e-4 above the top of the hole, within the
    // band of tolerance x 4: the cut ends there, not on the line of the top.
    Decomposition& d = load(region_file({{{0, 0}, {4, 0}, {4, 2.5001}, {4, 4}, {0, 4}},
                                         {{1, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1, 2.5}}}));
    WorkingStore& store = state().store;
    const int32_t points = d.point_count;
    BRIDGE_HOLE(store.int_work(1), store.parameters.angle_spacing, store.parameters.angle_tolerance, d,
                IntWork(store.int_work).from(3, 1), RealWork(store.real_work));
    EXPECT_EQ(d.xy(points + 3).x, 4.0);
    EXPECT_EQ(d.xy(points + 3).y, 2.5001);
    EXPECT_EQ(d.xy(points + 2).x, 0.0);  // a crossing on the left side
    EXPECT_EQ(d.xy(points + 2).y, 2.5);
    EXPECT_TRUE(problems(d, false).empty());
}

// The searches for separator ends are bounded by the candidate list: with no
// candidate, or none that makes a positive angle, no end is chosen (and
// RESOLVE_REFLEX stops naming the vertex rather than reading past the list).
TEST(RinvolDecompose, ChooseSeparatorWithoutAUsableCandidate)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::l_hexagon());
    WorkingStore& store = state().store;
    const VisibleList list =
        visible_points(4, store.parameters.angle_spacing, d, IntWork(store.int_work), RealWork(store.real_work));
    std::vector<double> scratch(2);
    for (const std::vector<int32_t>& candidates : {std::vector<int32_t>{}, std::vector<int32_t>{1}}) {
        const auto m = static_cast<int32_t>(candidates.size()) - 1;
        const SeparatorChoice choice =
            CHOOSE_SEPARATOR(2 * store.parameters.angle_tolerance, list, m,
                             Span<const int32_t>(candidates.data(), 0, m), d, RealWork(scratch.data(), 0, 1));
        EXPECT_EQ(choice.i1, -1) << candidates.size();
        EXPECT_EQ(choice.angle, 0.0);
    }
}

using RinvolDecomposeDeathTest = testing::Test;

// A polygon that runs along both sides of an edge (here a slit, given as an
// interface edge of the curve with itself) and has no reflex vertex away
// from it cannot be cut apart: the walk that looks for one stops with a
// message instead of running on.
TEST(RinvolDecomposeDeathTest, APolygonAlongBothSidesOfAnEdgeWithNothingToCutStops)
{
    ScratchDir dir;
    Decomposition& d = load(testing_support::curve_set_file({{0, 0}, {2, 0}, {2, 2}, {4, 0}, {4, 4}, {0, 4}},
                                                            {{0, {1, -2, -3, 2, 4, 5, 6}}}));
    WorkingStore& store = state().store;
    d.attached_count = 1;   // an attached-hole entry at a corner, not reflex
    store.int_work(1) = 1;
    EXPECT_EXIT(JOIN_HOLES(store.parameters.angle_spacing, store.parameters.angle_tolerance, d,
                           IntWork(store.int_work), RealWork(store.real_work)),
                testing::ExitedWithCode(1),
                "rinvol: polygon 1 runs along both sides of the edge of vertex-use 2 at \\(2, 0\\) and has no reflex "
                "vertex away from such edges");
}

// Every fixture and a few hundred random stars, with and without a hole, each
// with its fatal stops caught: a random star may end in the collinear-entry
// stop of DELAUNAY_CANDIDATES (two visible points within the tolerance of one
// line through the eye, which the mesher refuses), and the test goes on after
// it.
TEST(RinvolDecompose, EveryFixtureAndRandomStarComesOutConvex)
{
    ScratchDir dir;
    std::vector<testing_support::RegionFixture> cases = testing_support::region_fixtures();
    const std::size_t fixtures = cases.size();
    for (std::uint32_t seed = 1; seed <= 200; ++seed)
        for (bool hole : {false, true})
            cases.push_back({"star " + std::to_string(seed) + (hole ? " with a hole" : ""),
                             testing_support::random_star(seed, 5 + static_cast<int>(seed % 40), hole)});
    int collinear_stops = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        // The store is emptied here, where its pages stay in use from one
        // case to the next.
        write_input(c.file);
        std::vector<std::string> found;
        const auto result = testing_support::run_catching_stops([&] {
            Decomposition& d = read_input();
            decompose();
            found = problems(d, true);
            const double expected = rinvol_checks::region_area2(c.file);
            const double area = rinvol_checks::total_area2(d);
            if (std::abs(area - expected) > 1e-12 * std::abs(expected))
                found.push_back("area " + std::to_string(area) + " instead of " + std::to_string(expected));
        });
        if (result.status == 0 && found.empty())
            continue;
        if (k >= fixtures && result.status == 1 && result.error.find("lie on one line") != std::string::npos) {
            ++collinear_stops;
            continue;
        }
        ADD_FAILURE() << c.name << " (status " << result.status << "):\n"
                      << result.error << rinvol_checks::listed(found);
    }
    EXPECT_LE(collinear_stops, 8) << "of " << cases.size() - fixtures << " random stars";
}

}  // namespace
