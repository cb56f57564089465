// The grid search of ScanLocator against the scan it stands for, on a mesh
// with slivers and tolerant containment tests, with both centroid measures.
#include "platform/scan_locator.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using platform::CentroidMeasure;
using platform::ScanLocator;

struct Triangle {
    std::array<double, 3> x, y;
};

double area(double xa, double ya, double xb, double yb, double xc, double yc)
{
    return 0.5 * (xa * yb + ya * xc + xb * yc - ya * xb - yb * xc - xa * yc);
}

// The containment test of the drawing application: the point's areas with
// the edges exceed the triangle's by at most the tolerance.
bool contains(const Triangle& t, double x, double y, double tolerance)
{
    const double excess = std::fabs(area(t.x[0], t.y[0], t.x[1], t.y[1], x, y)) +
                          std::fabs(area(t.x[0], t.y[0], x, y, t.x[2], t.y[2])) +
                          std::fabs(area(x, y, t.x[1], t.y[1], t.x[2], t.y[2])) -
                          std::fabs(area(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]));
    return excess <= tolerance;
}

// A distorted grid of 2 x 12 x 8 triangles over 0..12 x 0..8, both
// orientations, with a few slivers and an overlapping stray triangle.
std::vector<Triangle> mesh()
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    const int nx = 12, ny = 8;
    std::vector<std::array<double, 2>> p;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const bool inner = i > 0 && i < nx && j > 0 && j < ny;
            p.push_back({i + (inner ? jitter(rng) : 0.0), j + (inner ? jitter(rng) : 0.0)});
        }
    const auto at = [&](int i, int j) { return p[static_cast<std::size_t>(j * (nx + 1) + i)]; };
    std::vector<Triangle> t;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            t.push_back({{a[0], b[0], c[0]}, {a[1], b[1], c[1]}});  // counter-clockwise
            t.push_back({{a[0], d[0], c[0]}, {a[1], d[1], c[1]}});  // clockwise
        }
    t.push_back({{3.0, 9.0, 6.0}, {4.0, 4.0005, 4.0}});   // a sliver
    t.push_back({{2.0, 2.5, 2.25}, {6.0, 6.0, 6.001}});   // another
    t.push_back({{4.2, 7.7, 5.1}, {1.3, 2.9, 6.6}});      // a stray one over many others
    return t;
}

// Looks every point up by the grid and by the scan, with both centroid
// measures, and asserts the same answer; `found[m]` counts, for measure m,
// the points found inside an element that `counted` names.
template <class Counted>
void compare_with_scan(const std::vector<Triangle>& triangles, const std::vector<std::array<double, 2>>& points,
                       double tolerance, const Counted& counted, int (&found)[2])
{
    std::vector<ScanLocator::Element> elements;
    for (const Triangle& t : triangles)
        elements.push_back(ScanLocator::triangle(t.x.data(), t.y.data(), tolerance));
    const auto test = [&](int e, double x, double y) {
        return contains(triangles[static_cast<std::size_t>(e)], x, y, tolerance);
    };
    const CentroidMeasure measures[2] = {CentroidMeasure::distance, CentroidMeasure::squared_distance};
    found[0] = found[1] = 0;
    for (int m = 0; m < 2; ++m) {
        const ScanLocator locator(elements, measures[m], 1e10);
        for (const auto& [x, y] : points) {
            const ScanLocator::Found grid = locator.find(x, y, test);
            const ScanLocator::Found scan = locator.scan(x, y, test);
            ASSERT_EQ(grid.element, scan.element) << x << " " << y << " tolerance " << tolerance;
            ASSERT_EQ(grid.inside, scan.inside) << x << " " << y << " tolerance " << tolerance;
            found[m] += grid.inside && counted(grid.element);
        }
    }
}

TEST(ScanLocator, GridSearchFindsWhatTheScanFinds)
{
    const std::vector<Triangle> triangles = mesh();
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> ux(-2.0, 14.0), uy(-2.0, 10.0);
    std::vector<std::array<double, 2>> points;
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k)
            points.push_back({t.x[k], t.y[k]});  // corners and so edges
    for (int k = 0; k < 30000; ++k)
        points.push_back({ux(rng), uy(rng)});
    points.push_back({4.5, 4.0002});  // inside the sliver only

    // A coarse tolerance makes the accepted region reach well beyond each
    // triangle, slivers most of all.
    for (const double tolerance : {1e-6, 1e-3}) {
        int inside[2];
        compare_with_scan(triangles, points, tolerance, [](int) { return true; }, inside);
        EXPECT_GT(inside[0], 10000);
        EXPECT_GT(inside[1], 10000);
    }
}

// Elements whose neighbours are too many to list beforehand, as a mangled
// mesh brings them: slivers that span the whole mesh, laid before and after
// the grid's triangles, and a crowd of equal triangles heaped on one spot.
// Their look-ups search the grid around the point, or every earlier element
// where that is fewer; the answer stays the scan's.
TEST(ScanLocator, SliversAcrossTheMeshAndACrowdOnOneSpot)
{
    std::vector<Triangle> triangles;
    const auto slivers = [&](double y0) {
        for (int k = 0; k < 40; ++k) {
            const double y = y0 + 0.2 * k;
            triangles.push_back({{-1.0, 13.0, 6.0}, {y, y + 0.5, y + 0.35}});
        }
    };
    slivers(0.1);
    for (int j = 0; j < 32; ++j)  // a grid of quarter squares, small beside the slivers
        for (int i = 0; i < 48; ++i) {
            const double x = 0.25 * i, y = 0.25 * j;
            triangles.push_back({{x, x + 0.25, x + 0.25}, {y, y, y + 0.25}});
            triangles.push_back({{x, x, x + 0.25}, {y, y + 0.25, y + 0.25}});
        }
    for (int k = 0; k < 300; ++k)
        triangles.push_back({{5.0, 5.2, 5.1}, {3.0, 3.0, 3.2}});
    slivers(0.2);
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> ux(-2.0, 14.0), uy(-2.0, 10.0), near(5.0, 5.2);
    std::vector<std::array<double, 2>> points;
    for (int k = 0; k < 5000; ++k)
        points.push_back({ux(rng), uy(rng)});
    for (int k = 0; k < 200; ++k)
        points.push_back({near(rng), near(rng) - 2.0});  // in and around the crowd

    const int slivers_end = static_cast<int>(triangles.size()) - 40;
    int in_slivers[2];
    compare_with_scan(triangles, points, 1e-3, [&](int e) { return e < 40 || e >= slivers_end; }, in_slivers);
    EXPECT_GT(in_slivers[0], 100);
    EXPECT_GT(in_slivers[1], 100);
}

TEST(ScanLocator, EdgeCasesOfTheScan)
{
    const auto never = [](int, double, double) { return false; };

    // No element: nothing is found.
    const ScanLocator empty({}, CentroidMeasure::distance, 1e10);
    EXPECT_EQ(empty.find(1.0, 2.0, never).element, -1);

    // Equal centroids: the last of them; beyond the start bound: none; a point
    // that is not a number: none.
    ScanLocator::Element a, b, c;
    a.cx = b.cx = 1.0;
    c.cx = 3.0;
    const ScanLocator three({a, b, c}, CentroidMeasure::squared_distance, 4.0);
    EXPECT_EQ(three.find(1.5, 0.0, never).element, 1);
    EXPECT_EQ(three.nearest(2.9, 0.0), 2);
    EXPECT_EQ(three.find(1.0, 2.5, never).element, -1);  // squared distance 6.25
    EXPECT_EQ(three.find(std::nan(""), 0.0, never).element, -1);

    // A triangle without area accepts points along its whole line: every
    // look-up then scans, and still finds it far away.
    const double x[3] = {0.0, 1.0, 1.0}, y[3] = {0.0, 1.0, 1.0};
    const std::vector<ScanLocator::Element> flat = {ScanLocator::triangle(x, y, 1e-6)};
    const ScanLocator line(flat, CentroidMeasure::distance, 1e10);
    const Triangle t{{0.0, 1.0, 1.0}, {0.0, 1.0, 1.0}};
    const auto on_line = [&](int, double px, double py) { return contains(t, px, py, 1e-6); };
    EXPECT_TRUE(line.find(500.0, 500.0, on_line).inside);
}

// Points without extent strung out along a long, narrow strip, as the heat
// line leaves them, and look-ups far outside it on every side, inside it and
// in its gaps: the nearest point found ring by ring is the scan's.  The
// strip's grid is some 1300 cells long and the far look-ups walk every
// ring of it.
TEST(ScanLocator, NearestPointFarOutsideALongGrid)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> across(0.0, 1.0), along(0.0, 400.0);
    std::vector<ScanLocator::Element> points;
    for (int k = 0; k < 2000; ++k) {
        ScanLocator::Element e;
        e.cx = e.xmin = e.xmax = across(rng);
        e.cy = e.ymin = e.ymax = along(rng) * (k % 7 == 0 ? 1.0 : 0.5);  // a sparse upper half
        points.push_back(e);
    }
    const std::vector<std::array<double, 2>> queries = {
        {0.5, 900.0}, {0.5, -500.0}, {-300.0, 200.0}, {300.0, 200.0}, {-40.0, 1e4},
        {25.0, -3e3}, {0.0, 866.8}, {0.5, 150.0}, {0.9, 350.0}, {1e6, 1e6}};
    for (const CentroidMeasure measure : {CentroidMeasure::distance, CentroidMeasure::squared_distance}) {
        const ScanLocator locator(points, measure, 1e13);
        for (const auto& [x, y] : queries)
            EXPECT_EQ(locator.nearest(x, y), locator.scan(x, y, [](int, double, double) { return false; }).element)
                << x << " " << y;
    }
}

}  // namespace
