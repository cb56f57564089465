// The host's mesh services: point values along a contour, offsets of the
// contact nodes, the axial stretch and the nearest contour point.
#include "kalvix/exports.hpp"
#include "coded_nodes.hpp"
#include "support/grid3d_checks.hpp"
#include "support/section_grids.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace kalvix::model;
using kalvix::contour::Contour2D;
using kalvix::contour::Point2;
using kalvix::elements::ContourPointValues;
using testing_support::contour_of;
using model_tests::CodedNode;
using model_tests::surface_nodes;

ContourPointValues values_for(const Contour2D& c)
{
    ContourPointValues v;
    for (auto* a : {&v.length, &v.angle, &v.dir_x, &v.dir_y, &v.offset})
        a->assign(c.points, 0.0);
    v.given_mark.assign(c.points, 0);
    return v;
}

// Points along y = 0 at the given x.
Contour2D line_contour(const std::vector<double>& xs)
{
    std::vector<Point2> points;
    for (double x : xs)
        points.push_back({x, 0.0});
    return contour_of(points);
}

TEST(Interpol, FillsAGapLinearlyInArcLengthAndMarksTheFilledPoints)
{
    const Contour2D c = line_contour({0, 1, 3, 4, 6, 7, 9, 10, 12, 13});
    ContourPointValues v = values_for(c);
    for (std::int32_t i = 1; i <= c.points; ++i) {
        v.length(i) = -5.0;
        v.angle(i) = -5.0;
    }
    v.given_mark(3) = 1;
    v.length(3) = 2.0;
    v.angle(3) = 10.0;
    v.given_mark(7) = 3;
    v.length(7) = 8.0;
    v.angle(7) = 40.0;
    INTERPOL(c, v);
    const std::vector<double> length = {-5, -5, 2, 3, 5, 6, 8, -5, -5, -5};
    const std::vector<double> angle = {-5, -5, 10, 15, 25, 30, 40, -5, -5, -5};
    const std::vector<std::int32_t> mark = {0, 0, 1, -1, -1, -1, -1, 0, 0, 0};
    for (std::int32_t i = 1; i <= c.points; ++i) {
        EXPECT_DOUBLE_EQ(v.length(i), length[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_DOUBLE_EQ(v.angle(i), angle[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_EQ(v.given_mark(i), mark[static_cast<std::size_t>(i - 1)]) << i;
    }
}

TEST(Interpol, OneGapPerPassAtMostThirtyThreePasses)
{
    // 41 given points, every third point of 123, with 40 gaps between them.
    std::vector<double> xs;
    for (int i = 0; i < 123; ++i)
        xs.push_back(i);
    const Contour2D c = line_contour(xs);
    ContourPointValues v = values_for(c);
    for (std::int32_t i = 1; i <= 121; i += 3) {
        v.given_mark(i) = 1;
        v.length(i) = i;
    }
    INTERPOL(c, v);
    std::int32_t filled = 0, open = 0;
    for (std::int32_t i = 1; i < 121; i += 3) {
        const bool done = v.given_mark(i + 1) == -1 && v.given_mark(i + 2) == -1;
        EXPECT_EQ(done, v.length(i + 1) == i + 1) << i;
        (done ? filled : open) += 1;
        if (!done) {
            EXPECT_EQ(v.given_mark(i + 1), 0) << i;
        }
    }
    EXPECT_EQ(filled, 33);
    EXPECT_EQ(open, 7);
    // The stretch across the end of the list stays.
    EXPECT_EQ(v.given_mark(122), 0);
    EXPECT_EQ(v.given_mark(123), 0);
}

TEST(Interpol, TheFirstAndTheLastPointCountAsNeighbours)
{
    // Given 1 and 10 only: the scan takes them as adjacent, no gap is filled.
    const Contour2D c = line_contour({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ContourPointValues v = values_for(c);
    v.given_mark(1) = v.given_mark(10) = 1;
    INTERPOL(c, v);
    for (std::int32_t i = 2; i <= 9; ++i)
        EXPECT_EQ(v.given_mark(i), 0) << i;
}

TEST(Axay, ContactNodesOfThePlaneGiveTheirContourPointsDirectionAndOffset)
{
    const Contour2D c = contour_of({{0, 0}, {5, 0}, {5.0005, 0}, {9, 9}});
    ContourPointValues v = values_for(c);
    for (std::int32_t i = 1; i <= c.points; ++i) {
        v.length(i) = 2.0;
        v.angle(i) = 90.0;
    }
    v.angle(1) = 30.0;
    const double zref = 50.0;
    const Mesh3D mesh = surface_nodes({{{0, 0, zref + 0.0009}, 73, 0, 0.6f, 0.8f},
                                       {{5.0004, 0, zref}, 9, 0, -1.0f, 0.0f},     // points 2 and 3 in reach: 2
                                       {{9, 9, zref + 0.002}, 73, 0, 1.0f, 0.0f},  // off the plane
                                       {{9, 9, zref}, 65, 0, 1.0f, 0.0f}},         // no contact node
                                      0);
    AXAY(mesh, c, v, zref);
    EXPECT_EQ(v.dir_x(1), static_cast<double>(0.6f));
    EXPECT_EQ(v.dir_y(1), static_cast<double>(0.8f));
    EXPECT_NEAR(v.offset(1), 1.0, 1e-5);
    EXPECT_EQ(v.dir_x(2), -1.0);
    // 90 degrees through the single-precision 3.1416.
    EXPECT_NEAR(v.offset(2), 2.0 * 0.9999999999934, 1e-13);
    EXPECT_NE(v.offset(2), 2.0);
    EXPECT_EQ(v.offset(3), 0.0);
    EXPECT_EQ(v.offset(4), 0.0);
    EXPECT_EQ(v.dir_x(4), 0.0);
}

TEST(UgolTorm3d, FullHalfAndNoMoveOverTheLocalLength)
{
    const Contour2D c = contour_of({{0, 0}, {10, 0}});
    ContourPointValues v = values_for(c);
    v.length(1) = 4.0;
    v.dir_x(1) = 1.0;
    v.dir_y(1) = 0.5;
    v.offset(1) = 2.0;
    // Point 2 has length 0: nothing on it moves.
    v.offset(2) = 3.0;
    v.dir_x(2) = 1.0;
    const double zref = 20.0;
    struct Case {
        double z;
        std::int8_t code;
        double f;
    };
    const std::vector<Case> cases = {
        {20.0, 73, 1.0},       // at zref: the full offset
        {18.0, 9, 0.5},        // half the length below: half of it
        {20.005, 7, 1.00125},  // up to 0.01 above zref still moves
        {20.02, 71, 0.0},      // above zref + 0.01: stays
        {16.01, 73, 0.0},      // up to 0.01 above zref - L: stays
        {16.011, 73, 0.0},     // f at most 0.01: no move
        {16.05, 73, 0.0125},   // f just above 0.01
        {19.0, 65, 0.0},       // no contact code
    };
    std::vector<CodedNode> nodes;
    for (const Case& k : cases)
        nodes.push_back({{0.005, 0.0, k.z}, k.code});
    nodes.push_back({{10.0, 0.0, 20.0}, 73});
    Mesh3D mesh = surface_nodes(nodes, 0);
    UGOL_TORM_3D(mesh, c, v, zref);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Point3 p = mesh.grid.coord(static_cast<std::int32_t>(i + 1));
        EXPECT_NEAR(p.x, 0.005 + 2.0 * cases[i].f, 1e-12) << cases[i].z;
        EXPECT_NEAR(p.y, 1.0 * cases[i].f, 1e-12) << cases[i].z;
        EXPECT_EQ(p.z, cases[i].z);
    }
    EXPECT_EQ(mesh.grid.coord(static_cast<std::int32_t>(cases.size() + 1)).x, 10.0);
}

TEST(Grd3dCorPjs, StretchesTheBandToTheLocalLengthAndRecentresTheWedges)
{
    // One wedge from z = 0 to 10, its corners on the contour points; the
    // contact codes on all nodes but the middle of edge 1-4.
    Mesh3D mesh;
    mesh.grid = testing_support::swept_grid(testing_support::one_triangle_grid(), 1, 0.0, 10.0);
    Grid3D& g = mesh.grid;
    for (std::int32_t i = 1; i <= g.nodeCount; ++i)
        g.nodeCode(i) = static_cast<std::int8_t>(i <= g.cornerCount ? 73 : 9);
    g.nodeCode(g.node(10, 1)) = 0;
    // A skewed mid-side node that the re-centring puts back.
    g.coord(g.node(8, 1)).x += 0.3;
    const Contour2D c = contour_of({{0, 0}, {2, 0}, {0, 2}});
    ContourPointValues v = values_for(c);
    for (std::int32_t i = 1; i <= c.points; ++i)
        v.length(i) = 6.0;
    const double start = 0.0, nominal = 10.0;
    GRD3D_COR_PJS(c, v, mesh, start, nominal);
    // z + (10 - z) / 10 (10 - 6): 0 -> 4, 10 stays.
    for (int k = 1; k <= 3; ++k)
        EXPECT_DOUBLE_EQ(g.coord(g.node(k, 1)).z, 4.0) << k;
    for (int k = 4; k <= 6; ++k)
        EXPECT_DOUBLE_EQ(g.coord(g.node(k, 1)).z, 10.0) << k;
    const std::int32_t edges[9][2] = {{1, 3}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 6}, {4, 5}, {5, 6}};
    for (int m = 0; m < 9; ++m) {
        const Point3 a = g.coord(g.node(edges[m][0], 1)), b = g.coord(g.node(edges[m][1], 1));
        const Point3 mid = g.coord(g.node(m + 7, 1));
        EXPECT_DOUBLE_EQ(mid.x, (a.x + b.x) / 2) << m + 7;
        EXPECT_DOUBLE_EQ(mid.y, (a.y + b.y) / 2) << m + 7;
        EXPECT_DOUBLE_EQ(mid.z, (a.z + b.z) / 2) << m + 7;
    }
}

TEST(FindNodCont, NearestPointTheLaterOnATieNoneOnAnEmptyContour)
{
    const Contour2D c = contour_of({{0, 0}, {2, 0}, {1, 1}, {1, -1}});
    std::int32_t p = -1;
    FIND_NOD_CONT(c, 0.1, 0.0, p);
    EXPECT_EQ(p, 1);
    FIND_NOD_CONT(c, 1.0, 0.0, p);  // four points at distance 1: the last
    EXPECT_EQ(p, 4);
    FIND_NOD_CONT(Contour2D{}, 1.0, 0.0, p);
    EXPECT_EQ(p, 0);
}

TEST(HostServicesDeath, PointValuesShorterThanTheContourAndContactNodesWithoutSurfaceRecordsStop)
{
    const Contour2D c = contour_of({{0, 0}, {1, 0}, {1, 1}});
    ContourPointValues v = values_for(c);
    v.angle.assign(2, 0.0);
    EXPECT_EXIT(INTERPOL(c, v), testing::ExitedWithCode(1),
                testing::StrEq("INTERPOL: the contour has 3 points but its point values hold 2\n"));
    v = values_for(c);
    Mesh3D mesh = surface_nodes({{{0, 0, 0}, 73}}, 0);
    mesh.grid.surfIndex(1) = 0;
    const double zref = 0.0;
    EXPECT_EXIT(AXAY(mesh, c, v, zref), testing::ExitedWithCode(1),
                testing::StrEq("AXAY: contact node 1 has no surface node record (the model's topology is not "
                               "built)\n"));
}

}  // namespace
