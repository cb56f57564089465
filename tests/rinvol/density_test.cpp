#include "decomposition_checks.hpp"
#include "rinvol/density.hpp"
#include "rinvol/geometry.hpp"
#include "rinvol/plan.hpp"
#include "support/contour_regions.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace rinvol;
using testing_support::ScratchDir;

struct Polygon {
    std::vector<double> x;
    std::vector<double> y;
    int32_t n() const { return static_cast<int32_t>(x.size()); }
    Span<const double> xs() const { return Span<const double>(x.data(), 1, n()); }
    Span<const double> ys() const { return Span<const double>(y.data(), 1, n()); }
};

// The least over the edges of the largest distance of a vertex from the
// edge's line, squared; the largest squared distance of two vertices.
double brute_width2(const Polygon& p)
{
    double best = 1e300;
    for (int32_t e = 0; e < p.n(); ++e) {
        const int32_t f = (e + 1) % p.n();
        const double ex = p.x[f] - p.x[e];
        const double ey = p.y[f] - p.y[e];
        double far = 0.0;
        for (int32_t v = 0; v < p.n(); ++v) {
            const double c = ex * (p.y[v] - p.y[e]) - ey * (p.x[v] - p.x[e]);
            far = std::max(far, c * c / (ex * ex + ey * ey));
        }
        best = std::min(best, far);
    }
    return best;
}

double brute_diameter2(const Polygon& p)
{
    double best = 0.0;
    for (int32_t a = 0; a < p.n(); ++a)
        for (int32_t b = a + 1; b < p.n(); ++b)
            best = std::max(best, std::pow(p.x[a] - p.x[b], 2) + std::pow(p.y[a] - p.y[b], 2));
    return best;
}

TEST(RinvolDensity, CalipersOfTheSquare)
{
    INIT_TOLERANCE(0.0);
    const Polygon square{{0, 3, 3, 0}, {0, 0, 3, 3}};
    const PolygonWidth w = POLYGON_WIDTH(4, square.xs(), square.ys());
    EXPECT_EQ(w.width2, 9.0);
    EXPECT_EQ(w.vertex, 2);
    EXPECT_EQ(w.edge_start, 4);
    const PolygonDiameter d = POLYGON_DIAMETER(4, square.xs(), square.ys());
    EXPECT_EQ(d.length2, 18.0);
    EXPECT_EQ(d.first, 1);
    EXPECT_EQ(d.second, 3);
}

// Convex polygons against the brute force, among them the quadrilateral of a
// decomposed random star whose edges 2-3 and 4-1 are parallel within the
// tolerance of the steps but not of the first search: there the literal walk
// moved the far vertex past the last point and stopped the run.
TEST(RinvolDensity, CalipersAgreeWithTheBruteForce)
{
    INIT_TOLERANCE(0.0);
    std::vector<Polygon> polygons{
        {{0.19343317447944289, 0.065621401049143879, 0.29263910699836387, 0.22700056267083726},
         {0.49972628344017922, 0.10874377454937845, 0.16817944002169061, 0.50854677503903034}},
        {{0, 4, 3, 1}, {0, 0, 1, 1}},  // trapezoid
        {{0, 1, 0}, {0, 0, 1}},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 300; ++k) {
        // Points on an ellipse at increasing angles, at least a little apart.
        const int n = 3 + k % 12;
        const double a = 0.2 + 3 * unit(random);
        const double b = 0.2 + 3 * unit(random);
        Polygon p;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * (i + 0.1 + 0.8 * unit(random)) / n;
            p.x.push_back(a * std::cos(t) + 5);
            p.y.push_back(b * std::sin(t) - 2);
        }
        polygons.push_back(p);
    }
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const Polygon& p = polygons[k];
        SCOPED_TRACE(k);
        EXPECT_NEAR(POLYGON_WIDTH(p.n(), p.xs(), p.ys()).width2, brute_width2(p), 1e-3 * brute_width2(p));
        const PolygonDiameter d = POLYGON_DIAMETER(p.n(), p.xs(), p.ys());
        EXPECT_NEAR(d.length2, brute_diameter2(p), 1e-3 * brute_diameter2(p));
        const double dx = p.x[static_cast<std::size_t>(d.first - 1)] - p.x[static_cast<std::size_t>(d.second - 1)];
        const double dy = p.y[static_cast<std::size_t>(d.first - 1)] - p.y[static_cast<std::size_t>(d.second - 1)];
        EXPECT_EQ(d.length2, dx * dx + dy * dy);
    }
}

}  // namespace

namespace {

// The tables of PREPARE_POLYGONS in the work arrays, laid out as the mesh
// planning lays them out.
struct Prepared {
    PolygonTables tables;
    RealWork scratch;
    IntWork list;
};

Prepared prepare(bool heuristic)
{
    WorkingStore& s = state().store;
    const Decomposition& d = s.dec;
    const IntWork iw(s.int_work);
    const RealWork rw(s.real_work);
    Prepared p;
    p.tables.position_point = iw.part(1, d.use_count, 1);
    p.tables.poly_first_position = iw.part(d.use_count + 1, d.poly_count + 1, 1);
    p.tables.poly_width2 = rw.part(1, d.poly_count, 1);
    p.tables.edge_size2 = rw.part(d.poly_count + 1, d.use_count, 1);
    p.tables.node_size2 = rw.part(d.poly_count + d.use_count + 1, d.point_count, 1);
    p.scratch = rw.from(d.poly_count + d.use_count + d.point_count + 1, 1);
    p.list = iw.from(d.use_count + d.poly_count + 2, 1);
    PREPARE_POLYGONS(heuristic, d, p.tables, Span<double>(s.poly_area), p.scratch);
    return p;
}

DensityModel heuristic_model(int32_t polygon, const Prepared& p)
{
    DensityModel m;
    m.heuristic = true;
    m.tables = &p.tables;
    m.d = &state().store.dec;
    m.width2 = p.tables.poly_width2(polygon);
    m.sources = SIZE_SOURCES(polygon, m.width2, p.tables, p.list);
    return m;
}

// A square of side s: every edge as large as the width, so no source, and the
// density is 1 / s^2 everywhere.
TEST(RinvolDensity, ASquareHasNoSourceAndAConstantDensity)
{
    ScratchDir dir;
    rinvol_checks::load(testing_support::square_4x4());
    const Prepared p = prepare(true);
    EXPECT_EQ(state().store.poly_area(1), 16.0);
    EXPECT_EQ(p.tables.poly_width2(1), 16.0);
    const DensityModel m = heuristic_model(1, p);
    EXPECT_EQ(m.sources.count, 0);
    for (const Point q : {Point{0.1, 0.1}, Point{2, 2}, Point{3.9, 1}})
        EXPECT_EQ(density_at(m, q), 1.0 / 16.0);
}

// The closing edge of a polygon (last position back to the first) as an edge
// source: its segment ends at the first position.
TEST(RinvolDensity, TheClosingEdgeIsASourceThatEndsAtTheFirstPosition)
{
    ScratchDir dir;
    // (0, 0.5) lies on the left side: the corners are the square's, width 4.
    rinvol_checks::load(testing_support::region_file({{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0.5}}}));
    const Prepared p = prepare(true);
    const DensityModel m = heuristic_model(1, p);
    ASSERT_EQ(m.sources.count, 2);
    EXPECT_EQ(m.sources.list(1), 4);  // (0, 4) -> (0, 0.5), 3.5 long
    EXPECT_EQ(m.sources.list(2), 5);  // (0, 0.5) -> (0, 0), 0.5 long
    EXPECT_EQ(m.sources.wrap, 1);
    // At (3, 0.25) the closing edge is 3 away: (3^2 / 4) beats its own size
    // 0.25, the other edge's 12.25 and the width's 16.
    EXPECT_DOUBLE_EQ(density_at(m, Point{3, 0.25}), 1.0 / 2.25);
    EXPECT_DOUBLE_EQ(density_at(m, Point{0.1, 0.25}), 1.0 / 0.25);
}

// A point shared by two polygons whose edges there differ in length: the
// point takes the smaller size and is a node source of the polygon with the
// longer edges.
TEST(RinvolDensity, APointFinerInAnotherPolygonIsANodeSource)
{
    ScratchDir dir;
    // A large triangle and a small one that touches it at (4, 0).
    rinvol_checks::load(testing_support::curve_set_file({{0, 0}, {4, 0}, {0, 4}, {5, 0}, {5, 1}},
                                                        {{0, {1, 2, 3}}, {0, {2, 4, 5}}}));
    const Prepared p = prepare(true);
    EXPECT_DOUBLE_EQ(p.tables.poly_width2(1), 8.0);
    EXPECT_DOUBLE_EQ(p.tables.poly_width2(2), 0.5);
    EXPECT_DOUBLE_EQ(p.tables.node_size2(2), 0.5);
    const DensityModel big = heuristic_model(1, p);
    ASSERT_GE(big.sources.count, 1);
    EXPECT_EQ(big.sources.list(1), -2);
    EXPECT_EQ(heuristic_model(2, p).sources.count, 0);
    // Near the point the size is the source's; away from it, half the distance.
    EXPECT_DOUBLE_EQ(density_at(big, Point{3.9, 0.05}), 1.0 / 0.5);
    EXPECT_DOUBLE_EQ(density_at(big, Point{2, 0}), 1.0 / 1.0);
}

// Equal keys never move, and the left child wins a tie.
TEST(RinvolDensity, HeapTies)
{
    std::vector<double> key{1.0, 2.0, 2.0};
    std::vector<int32_t> heap{1, 2, 3};
    std::vector<int32_t> where{1, 2, 3};
    const Span<const double> k(key.data(), 1, 3);
    const Span<int32_t> h(heap.data(), 1, 3);
    const Span<int32_t> w(where.data(), 1, 3);
    HEAP_SIFT_DOWN(1, 3, k, h, w);
    EXPECT_EQ(heap, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(where, (std::vector<int32_t>{2, 1, 3}));
    key = {2.0, 2.0, 2.0};
    heap = {1, 2, 3};
    HEAP_SIFT_DOWN(1, 3, k, h, w);
    HEAP_SIFT_UP(3, k, h, w);
    EXPECT_EQ(heap, (std::vector<int32_t>{1, 2, 3}));
}

// Three squares in a row: a share is raised to a quarter of its denser
// neighbour's, the next to a quarter of that; a share already above a quarter
// is left alone.  Then the shares are normalised over the areas.
TEST(RinvolDensity, GradingBetweenNeighbours)
{
    ScratchDir dir;
    struct Case {
        std::vector<double> shares;
        std::vector<double> graded;
    };
    for (const Case& c : {Case{{1, 0.01, 0.01}, {1, 0.25, 0.0625}}, Case{{0.01, 1, 0.01}, {0.25, 1, 0.25}},
                          Case{{1, 0.5, 0.01}, {1, 0.5, 0.125}}}) {
        rinvol_checks::load(testing_support::curve_set_file(
            {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}},
            {{0, {1, -2, 7, 8}}, {0, {2, -3, 6, -7}}, {0, {3, 4, 5, -6}}}));
        WorkingStore& s = state().store;
        const Decomposition& d = s.dec;
        ASSERT_EQ(d.poly_count, 3);
        for (int32_t i = 1; i <= 3; ++i) {
            s.poly_area(i) = 1.0;
            s.poly_density(i) = c.shares[static_cast<std::size_t>(i - 1)];
        }
        const IntWork iw(s.int_work);
        GRADE_SPACING(600, d, Span<double>(s.poly_area), Span<double>(s.poly_density), Span<double>(s.poly_spacing),
                      iw.part(1, 3, 1), iw.part(4, 3, 1));
        const double sum = c.graded[0] + c.graded[1] + c.graded[2];
        for (int32_t i = 1; i <= 3; ++i) {
            const double share = c.graded[static_cast<std::size_t>(i - 1)] / sum;
            EXPECT_DOUBLE_EQ(s.poly_density(i), share) << i;
            EXPECT_DOUBLE_EQ(s.poly_spacing(i), std::sqrt(2.0 / 600 / share)) << i;
        }
    }
}

}  // namespace
