/*
 * Drives the advancing-front triangulator both as a chain and one routine at a time. The chain
 * tests build a TriWork2D from a boundary, run TRI_FRONT, then TRI_IMPROVE and TRI_MIDNODES or the
 * ordering steps singly, and check the numbering, orientation and counts left in work.grid. The
 * tests of single routines write the front by hand into the shared record that
 * triangulator_state() returns, because routines such as POINT_CHECK and FRONT_SELECT take no
 * front as an argument. Nodes, elements and boundary points count from 1 in these tables, while
 * the literal point lists count from 0, hence the i - 1 in the filling loops.
 */
#include "contour_fixtures.hpp"
#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/mesher.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/contour/triangulator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace {

using namespace kalvix::contour;
using contour_fixtures::make_contour;
using std::numbers::pi;

class Triangulator : public testing::Test {
protected:
    void SetUp() override
    {
        contour_state().reset();
    }
    void TearDown() override { contour_state().reset(); }
};

// A work record from a clockwise spaced boundary, densities 1.
TriWork2D work_from(const std::vector<Point2>& clockwise)
{
    TriWork2D work;
    const Contour2D spaced = make_contour(clockwise);
    // Boundary points alternate between a corner at odd and a segment middle at even indices, so
    // there are half as many corners as points: six points make a triangle, eight a square.
    work.corner_count = spaced.segments;
    work.point_count = spaced.points;
    work.boundary_xy = spaced.xy;
    // 0 is no valid node number, so a point that never gets its node still shows after
    // TRI_MIDNODES.
    work.point_node = platform::Array1<std::int32_t>(spaced.points, 0);
    work.point_density = platform::Array1<double>(spaced.points, 1.0);
    ALLOC_WORK_2D(work);
    return work;
}

// The work record of the mesher for a fixture, boundary part filled.
TriWork2D work_for(std::vector<Point2> pts, int divisions, SizeLawParams& params)
{
    // The size law is also a result here: callers hand params.base_size to TRI_FRONT afterwards,
    // so they must use the same record that went through the spacing.
    Contour2D contour = make_contour(pts);
    params.divisions = params.turn_divisions = divisions;
    Contour2D spaced;
    CONT_SPACING(1, contour, spaced, params);
    TriWork2D work;
    CONT_TO_WORK(spaced, work, params);
    CONT_SIZE_FACTORS(spaced, work);
    ALLOC_WORK_2D(work);
    return work;
}

double signed_area(const TriGrid2D& g, std::int32_t e)
{
    // Positive for corners in counter-clockwise order, which the tests below require of the
    // triangles they check.
    const Point2 &a = g.xy(g.connectivity(1, e)), &b = g.xy(g.connectivity(2, e)), &c = g.xy(g.connectivity(3, e));
    return SIGNED_AREA({a.x, a.y, b.x, b.y, c.x, c.y});
}

// Every triangle as its three corner points, rotated to start at the least.
std::multiset<std::vector<double>> corner_triangles(const TriGrid2D& g)
{
    // A multiset keeps duplicates, so a triangle stored twice is noticed. Coordinates are compared
    // exactly, which holds as long as renumbering moves points without recomputing them.
    std::multiset<std::vector<double>> out;
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        std::vector<std::pair<double, double>> p;
        for (int r = 1; r <= 3; ++r)
            p.push_back({g.xy(g.connectivity(r, e)).x, g.xy(g.connectivity(r, e)).y});
        // Rotating keeps the cyclic order, where sorting would hide a reversed triangle: (1,0),
        // (0,1), (0,0) becomes (0,0), (1,0), (0,1), while its mirror image gives a different
        // sequence.
        std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
        out.insert({p[0].first, p[0].second, p[1].first, p[1].second, p[2].first, p[2].second});
    }
    return out;
}

TEST(VectorAngle, CounterClockwiseFromTheFirstDirection)
{
    // The angle is taken at p0, from the direction of p1 counter-clockwise to that of p2, and
    // covers the full turn: from +y to +x it is 270 degrees and not 90. Equal directions give 0,
    // whatever their lengths.
    struct Case {
        Point2 p1, p0, p2;
        double angle;
    } cases[] = {{{1, 0}, {0, 0}, {0, 1}, pi / 2},
                 {{0, 1}, {0, 0}, {1, 0}, 3 * pi / 2},
                 {{3, 2}, {2, 2}, {1, 2}, pi},
                 {{1, 1}, {0, 0}, {2, 2}, 0.0},
                 {{1, 0}, {0, 0}, {1, -1}, 7 * pi / 4}};
    for (const Case& c : cases)
        EXPECT_NEAR(VEC_ANGLE(c.p1.x, c.p1.y, c.p0.x, c.p0.y, c.p2.x, c.p2.y), c.angle, 1e-12) << c.angle;
}

TEST_F(Triangulator, ThreeCornersMakeOneTriangleWithTheContourMiddlesAsMidSideNodes)
{
    TriWork2D work = work_from({{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {1, 0}});
    TRI_FRONT(1, 1.0, work);
    ASSERT_EQ(work.grid.element_count, 1);
    ASSERT_EQ(work.grid.node_count, 3);
    EXPECT_EQ(work.grid.connectivity(1, 1), 1);
    EXPECT_EQ(work.grid.connectivity(2, 1), 2);
    EXPECT_EQ(work.grid.connectivity(3, 1), 3);
    // The boundary runs clockwise, yet triangle 1, 2, 3 has a positive area, so the front has to
    // number the corners against the direction of the boundary.
    EXPECT_GT(signed_area(work.grid, 1), 0.0);
    TRI_IMPROVE(work);
    TRI_MIDNODES(work);
    ASSERT_EQ(work.grid.node_count, 6);
    for (std::int32_t j = 1; j <= 6; ++j) {
        const std::int32_t node = work.point_node(j);
        ASSERT_GE(node, 1);
        EXPECT_EQ(work.grid.node_code(node), j);
        // Compared exactly: a boundary node must carry the coordinates of its boundary point, not
        // a midpoint computed anew.
        EXPECT_EQ(work.grid.xy(node).x, work.boundary_xy(j).x);
        EXPECT_EQ(work.grid.xy(node).y, work.boundary_xy(j).y);
        // Corners hold nodes 1 to 3; middles sit at even points and get their nodes after all
        // corners, so 4 to 6.
        EXPECT_EQ(j % 2 == 0, node > 3) << "point " << j;
    }
}

TEST_F(Triangulator, FrontOfFourBoundaryVerticesGetsAnInteriorNodeFirst)
{
    TriWork2D work = work_from({{0, 0}, {0, 0.5}, {0, 1}, {0.5, 1}, {1, 1}, {1, 0.5}, {1, 0}, {0.5, 0}});
    TRI_FRONT(1, 1.0, work);
    // Four corners plus one interior node, joined to the four sides, give 5 nodes and 4 triangles.
    // Cutting the square along a diagonal would give 4 and 2.
    EXPECT_EQ(work.grid.node_count, 5);
    EXPECT_EQ(work.grid.element_count, 4);
    for (std::int32_t e = 1; e <= work.grid.element_count; ++e)
        EXPECT_GT(signed_area(work.grid, e), 0.0);
}

TEST_F(Triangulator, ImprovementRenumbersWithoutChangingTheTriangles)
{
    SizeLawParams params;
    TriWork2D work = work_for(contour_fixtures::lshape12(), 32, params);
    TRI_FRONT(1, params.base_size, work);
    TriGrid2D& g = work.grid;
    const auto before = corner_triangles(g);
    const std::int32_t n = g.node_count;

    // The steps of the renumbering are called one by one here, so that both permutations can be
    // inspected before TRI_APPLY_ORDER uses them.
    NODE_ADJACENCY(g);
    platform::Array1<std::int32_t> candidates, working, old_number, order;
    std::int32_t count = 0;
    START_CANDIDATES(n, candidates, count);
    ASSERT_GE(count, 2);
    platform::Array1<std::int32_t> new_number(n);
    NODE_ORDER(n, candidates, count, new_number, working);
    TRI_ELEM_ORDER(g, new_number, order);
    std::vector<std::int32_t> nodes(new_number.begin(), new_number.end());
    std::vector<std::int32_t> elements(order.begin(), order.end());
    std::sort(nodes.begin(), nodes.end());
    std::sort(elements.begin(), elements.end());
    // A sorted permutation of 1 to n reads 1, 2, 3 and so on; a number given twice or left out
    // shifts an entry and fails here. The elements get the same check below.
    for (std::int32_t i = 1; i <= n; ++i)
        ASSERT_EQ(nodes[static_cast<std::size_t>(i - 1)], i);
    for (std::int32_t e = 1; e <= g.element_count; ++e)
        ASSERT_EQ(elements[static_cast<std::size_t>(e - 1)], e);
    TRI_APPLY_ORDER(work, new_number, old_number, order);
    EXPECT_EQ(corner_triangles(g), before);

    // Elements follow their least new corner number.
    std::int32_t previous = 0;
    for (std::int32_t e = 1; e <= g.element_count; ++e) {
        const std::int32_t least = std::min({g.connectivity(1, e), g.connectivity(2, e), g.connectivity(3, e)});
        EXPECT_GE(least, previous);
        previous = least;
    }
    // Boundary corners know their odd boundary point and back.
    std::int32_t boundary = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Code 0 marks an interior node; any other value is the index of the boundary point the
        // node stands for.
        const std::int32_t j = g.node_code(i);
        if (j == 0)
            continue;
        ++boundary;
        EXPECT_EQ(j % 2, 1);
        EXPECT_EQ(work.point_node(j), i);
    }
    // Without this count the loop would also pass if renumbering had lost some of the codes.
    EXPECT_EQ(boundary, work.corner_count);
}

TEST_F(Triangulator, MidSideNodesAreSharedAndEveryBoundaryPointIsANode)
{
    SizeLawParams params;
    TriWork2D work = work_for(contour_fixtures::circle64(), 32, params);
    TRI_FRONT(1, params.base_size, work);
    TRI_IMPROVE(work);
    const std::int32_t corners = work.grid.node_count;
    const std::int32_t ne = work.grid.element_count;
    for (std::int32_t e = 1; e <= ne; ++e)
        ASSERT_GT(signed_area(work.grid, e), 0.0);
    TRI_MIDNODES(work);
    // Each triangle has three sides; an inner side belongs to two triangles and a boundary side to
    // one. So 3 * ne plus the boundary sides counts every side twice, and half of it is the number
    // of mid-side nodes. Four triangles in a square give (12 + 4) / 2 = 8; unshared nodes would
    // give 12.
    EXPECT_EQ(work.grid.node_count - corners, (3 * ne + work.corner_count) / 2);
    // One slot more than there are points, as codes start at 1 and slot 0 stays unused.
    std::vector<int> seen(static_cast<std::size_t>(work.point_count) + 1, 0);
    for (std::int32_t i = 1; i <= work.grid.node_count; ++i)
        if (work.grid.node_code(i) > 0)
            ++seen[static_cast<std::size_t>(work.grid.node_code(i))];
    for (std::int32_t j = 1; j <= work.point_count; ++j) {
        EXPECT_EQ(seen[static_cast<std::size_t>(j)], 1) << "point " << j;
        EXPECT_EQ(work.grid.node_code(work.point_node(j)), j);
    }
}

// A front set by hand: a unit square, counter-clockwise.
void square_front(double base_size = 1.0)
{
    // Sets just the size, the points and the base size of the front; nodes, angles and densities
    // are not touched, so this suits checks that need geometry alone.
    TriangulatorState& s = triangulator_state();
    const Point2 pts[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    s.front_size = 4;
    s.front_xy = platform::Array1<Point2>(4);
    for (int i = 1; i <= 4; ++i)
        s.front_xy(i) = pts[i - 1];
    s.base_size = base_size;
}

TEST_F(Triangulator, CandidatePointsNeedClearanceAndMustLieInsideTheFront)
{
    square_front();
    // Neither 0 nor 1, so a check that leaves the answer unset cannot pass.
    std::int32_t ok = -1;
    POINT_CHECK(1.0, 0.2, 0.5, 0.2, ok);
    EXPECT_EQ(ok, 1);  // exactly at the clearance limit
    POINT_CHECK(1.0, 0.2, 0.5, 0.19, ok);
    EXPECT_EQ(ok, 0);
    // This point is 1.5 from the nearest edge and so has clearance enough; it takes the winding
    // test to refuse it.
    POINT_CHECK(1.0, 0.2, 2.5, 0.5, ok);
    EXPECT_EQ(ok, 0);  // outside, far from every edge
    // The angles under which the edges are seen add up to a full turn from inside and cancel to 0
    // from outside.
    EXPECT_NEAR(FRONT_WINDING(0.5, 0.5), 2 * pi, 1e-12);
    EXPECT_NEAR(FRONT_WINDING(2.5, 0.5), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(SEG_CLEARANCE(0.5, 0.3, 0, 0, 1, 0), 0.3);
    // The foot of the perpendicular lies beyond the segment, so the distance to the nearer end
    // counts, here 5, and it is scaled down to about 4.5. Above, the foot lies on the segment and
    // the plain distance 0.3 is returned.
    EXPECT_DOUBLE_EQ(SEG_CLEARANCE(3, 4, 0, 0, -1, 0), 0.8999999761581421 * 5);
}

TEST_F(Triangulator, DensityOfAPointFadesFromRefinedBoundaryPoints)
{
    TriWork2D work = work_from({{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 0}});
    triangulator_state().base_size = 1.0;
    double rho = 1.0;
    POINT_DENSITY(work, 5, 5, rho);
    EXPECT_EQ(rho, 1.0);
    // Only the first corner, at (0, 0), is refined, so whatever exceeds 1 below comes from it.
    work.point_density(1) = 3.0;
    rho = 1.0;
    POINT_DENSITY(work, 1.0, 0.0, rho);
    // At distance 1 the weight is ((2.5 - 1) / 2.5)^6 = 0.6^6 = 0.046656, and the excess density
    // of 2 adds about 0.0933. At distance 2.5 the weight has reached 0, so the last call returns
    // exactly 1.
    EXPECT_NEAR(rho, 1.0 + 2.0 * std::pow(1.5 / 2.5, 6), 1e-15);
    rho = 1.0;
    POINT_DENSITY(work, 2.5, 0.0, rho);
    EXPECT_EQ(rho, 1.0);
}

TEST_F(Triangulator, SelectionTiesGoToTheLowerIndexAndInsertionTiesToTheHigher)
{
    TriangulatorState& s = triangulator_state();
    const int k = 8;
    s.front_size = k;
    s.front_xy = platform::Array1<Point2>(k);
    s.front_node = platform::Array1<std::int32_t>(k);
    s.front_density = platform::Array1<double>(k, 1.0);
    s.front_angle = platform::Array1<double>(k);
    s.front_blocked = platform::Array1<std::int32_t>(k, 0);
    // A square of side 2 with its edge midpoints: every edge of length 1, and
    // equal angles set by hand, so that every vertex costs the same.
    const Point2 pts[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int i = 1; i <= k; ++i) {
        s.front_xy(i) = pts[i - 1];
        s.front_node(i) = i;
        s.front_angle(i) = 2.0;
    }
    s.base_size = 1.0;
    s.corner_count = k;
    // In degrees the three limits are about 70, 89 and 30.
    s.narrow_limit = 1.2217304972019767;
    s.wide_limit = 1.5533429885018721;
    s.cut_limit = 0.5235987912027583;
    const double theta = FRONT_SELECT();
    EXPECT_EQ(s.selected, 1);
    EXPECT_EQ(theta, 2.0);
    EXPECT_EQ(FRONT_CLASSIFY(theta), 3);  // wider than 89 degrees
    FRONT_SELECT_INSERT();
    EXPECT_EQ(s.selected, k);
    // A blocked vertex is passed over, and the tie among the rest again goes to the highest index,
    // now 7.
    s.front_blocked(k) = 1;
    FRONT_SELECT_INSERT();
    EXPECT_EQ(s.selected, k - 1);
}

TEST_F(Triangulator, NarrowVertexBetweenBoundaryCornersIsRefinedNotCut)
{
    TriangulatorState& s = triangulator_state();
    const int k = 7;
    s.front_size = k;
    s.front_density = platform::Array1<double>(k, 1.5);
    s.front_node = platform::Array1<std::int32_t>(k);
    s.front_angle = platform::Array1<double>(k, 80.0 * pi / 180.0);
    for (int i = 1; i <= k; ++i)
        s.front_node(i) = i;
    // Nodes numbered up to corner_count are boundary corners, so this makes every vertex of the
    // front one.
    s.corner_count = k;
    s.narrow_limit = 1.2217304972019767;
    s.wide_limit = 1.5533429885018721;
    s.selected = 4;
    s.w = {2, 3, 4, 5, 6};
    // 80 degrees lies between the limits of about 70 and 89. The call also has a side effect: it
    // raises the density of the selected vertex from 1.5 to about 1.8, which the next line checks.
    EXPECT_EQ(FRONT_CLASSIFY(80.0 * pi / 180.0), 5);
    EXPECT_EQ(s.front_density(4), 1.5 * 1.2000000476837158);
    // Below the narrow limit the vertex gets another class.
    EXPECT_EQ(FRONT_CLASSIFY(60.0 * pi / 180.0), 4);
    // The flag outweighs the angle: 100 degrees is beyond the wide limit, where the test above
    // gets class 3.
    s.cut_forced = true;
    EXPECT_EQ(FRONT_CLASSIFY(100.0 * pi / 180.0), 1);
}

// ---------------------------------------------------------------- routines no other routine calls

// A background mesh over the square [0, 4] x [0, 4]: two 6-node triangles in
// the triangulator's node order (mid-sides 1-2, 2-3, 3-1), with f(x, y) at
// every node.
template <class F>
TriWork2D square_background(double x0, F f)
{
    // x0 shifts the whole mesh in x, which lets a test place the background out of reach of its
    // front.
    TriWork2D bg;
    TriGrid2D& g = bg.grid;
    const Point2 nodes[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 2}};
    g.node_count = 9;
    g.element_count = 2;
    g.nodes_per_element = 6;
    g.xy = platform::Array1<Point2>(9);
    g.value = platform::Array1<double>(9);
    for (std::int32_t i = 1; i <= 9; ++i) {
        g.xy(i) = {x0 + nodes[i - 1].x, nodes[i - 1].y};
        g.value(i) = f(g.xy(i).x, g.xy(i).y);
    }
    // Both triangles run counter-clockwise and share the diagonal from node 1 to node 3, with its
    // middle, node 7.
    const std::int32_t elements[2][6] = {{1, 2, 3, 5, 6, 7}, {1, 3, 4, 7, 8, 9}};
    g.connectivity = platform::Matrix1<std::int32_t>(6, 2);
    for (int e = 1; e <= 2; ++e)
        for (int r = 1; r <= 6; ++r)
            g.connectivity(r, e) = elements[e - 1][r - 1];
    return bg;
}

TEST_F(Triangulator, GridInterpolationIsLinearInEachQuarterOfAnElementAndZeroOutside)
{
    // Being linear, f is reproduced by linear interpolation over any quarter, so the expected
    // value is f at the point itself: 1.8125 at (2.5, 1.5).
    const auto f = [](double x, double y) { return 1.0 + x / 4.0 + y / 8.0; };
    const TriWork2D bg = square_background(0.0, f);
    struct Case {
        const char* what;
        Point2 p;
        double v;
    };
    // The mid-side nodes split an element into four quarters: (0.5, 0.1) lies in the one at node
    // 1, (2.5, 1.5) in the middle one between (2, 0), (4, 2) and (2, 2).
    const Case cases[] = {
        {"corner quarter", {0.5, 0.1}, f(0.5, 0.1)},
        {"middle quarter", {2.5, 1.5}, f(2.5, 1.5)},
        {"second element", {1.0, 3.0}, f(1.0, 3.0)},
        {"a node", {4, 4}, f(4, 4)},
        {"on the shared edge", {3, 3}, f(3, 3)},
        {"outside", {5, 1}, 0.0},
        {"left of the mesh", {-0.1, 2}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts off 0, so that the zero expected outside the mesh has to be written by the call.
        double v = -1.0;
        GRID_INTERP(bg, c.p.x, c.p.y, v);
        EXPECT_NEAR(v, c.v, 1e-14);
    }
}

// The placement from a background mesh on the front of the square [0, 4]^2,
// at its corner (0, 0): the bisector runs along the diagonal, the step is the
// base size over the vertex density.
TEST_F(Triangulator, BackgroundPlacementStepsAlongTheBisectorByTheBackgroundDensity)
{
    TriangulatorState& s = triangulator_state();
    const Point2 pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    s.front_size = 4;
    s.front_xy = platform::Array1<Point2>(4);
    s.front_density = platform::Array1<double>(4, 1.0);
    s.front_angle = platform::Array1<double>(4, pi / 2);
    for (int i = 1; i <= 4; ++i)
        s.front_xy(i) = pts[i - 1];
    s.base_size = 1.0;
    s.selected = 1;
    FRONT_WINDOW(1);
    // Share of a unit step along the diagonal that goes into x and into y, so a step of 0.75 ends
    // near (0.53, 0.53).
    const double diagonal = std::sqrt(0.5);

    struct Case {
        const char* what;
        TriWork2D bg;
        double step;  // along the diagonal, 0: nothing placed
        double rho;
    };
    const auto two = [](double, double) { return 2.0; };
    const auto half = [](double, double) { return 0.5; };
    // Density 1/2 means a size of 2, and its mean with the front's 1 is 1.5. The third background
    // starts at x = 10, beyond the front, so no density is found.
    const Case cases[] = {
        // Mean of the sizes 1/2 and 1: three quarters of the base size.
        {"density 2", square_background(0.0, two), 0.75, 2.0},
        {"density 1/2", square_background(0.0, half), 1.5, 0.5},
        {"no background under the trial points", square_background(10.0, two), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double rho = -1.0, x = 0.0, y = 0.0;
        FRONT_POINT_BG(c.bg, rho, x, y);
        EXPECT_EQ(rho, c.rho);
        // With no background the density 0 is the answer, and the point is not looked at.
        if (c.step > 0.0) {
            EXPECT_NEAR(x, c.step * diagonal, 1e-7);
            EXPECT_NEAR(y, c.step * diagonal, 1e-7);
        }
    }
}

TEST(GrowingGrid, ArraysGrowByTheirStepAndKeepTheirLeadingEntries)
{
    struct Case {
        std::int32_t elements, nodes;
        std::int32_t columns, points;  // after growing
    };
    // The new room is counted from the entries in use, not from the old room: the empty grid
    // starts with one column and ends with 800, not 801.
    const Case cases[] = {{0, 0, 800, tri_capacity}, {3, 5, 803, 5 + tri_capacity}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        TriGrid2D g;
        g.nodes_per_element = 6;
        g.element_count = c.elements;
        g.node_count = c.nodes;
        g.connectivity = platform::Matrix1<std::int32_t>(6, std::max(c.elements, 1));
        g.xy = platform::Array1<Point2>(std::max(c.nodes, 1));
        for (std::int32_t e = 1; e <= c.elements; ++e)
            for (int r = 1; r <= 6; ++r)
                g.connectivity(r, e) = 10 * e + r;
        for (std::int32_t i = 1; i <= c.nodes; ++i)
            g.xy(i) = {static_cast<double>(i), -static_cast<double>(i)};
        GROW_ELEMENTS(g);
        GROW_NODES(g);
        ASSERT_EQ(g.connectivity.rows(), 6);
        ASSERT_EQ(g.connectivity.cols(), c.columns);
        ASSERT_EQ(g.xy.size(), c.points);
        for (std::int32_t e = 1; e <= c.elements; ++e)
            for (int r = 1; r <= 6; ++r)
                EXPECT_EQ(g.connectivity(r, e), 10 * e + r);
        for (std::int32_t i = 1; i <= c.nodes; ++i)
            EXPECT_EQ(g.xy(i).y, -static_cast<double>(i));
    }
}

using TriangulatorDeathTest = Triangulator;

TEST_F(Triangulator, TablesGrowBeyondTheirFirstRoom)
{
    TriWork2D work = work_from({{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {1, 0}});
    ALLOC_WORK_2D(work);
    // One entry more than tri_capacity forces a single growth, which leaves the node tables at
    // twice that room.
    for (int i = 1; i <= tri_capacity + 1; ++i)
        ADD_NODE(work.grid, i, -i);
    // The last triangles name nodes up to tri_capacity + 3, which do not exist; only the storing
    // of the numbers is tested.
    for (int i = 1; i <= tri_capacity + 1; ++i)
        ADD_TRIANGLE(work.grid, i, i + 1, i + 2);
    ASSERT_EQ(work.grid.node_count, tri_capacity + 1);
    ASSERT_EQ(work.grid.element_count, tri_capacity + 1);
    EXPECT_EQ(work.grid.xy.size(), 2 * tri_capacity);
    EXPECT_EQ(work.grid.node_code.size(), work.grid.xy.size());  // the node tables grow together
    EXPECT_EQ(work.grid.value.size(), work.grid.xy.size());
    // The first entry, the last one within the first room and the first one after the growth.
    for (const int i : {1, tri_capacity, tri_capacity + 1}) {
        EXPECT_EQ(work.grid.xy(i).x, i);
        EXPECT_EQ(work.grid.xy(i).y, -i);
        EXPECT_EQ(work.grid.connectivity(3, i), i + 2);
    }
}

TEST_F(TriangulatorDeathTest, TablesBeyondTheirRoomStopWithAMessage)
{
    // A fan of 41 triangles gives its centre 42 neighbours.
    TriGrid2D fan;
    // Node 1 is the centre and nodes 2 to 43 are the rim. The fan is open: triangle 41 ends at
    // nodes 42 and 43 and does not return to node 2.
    fan.node_count = 43;
    fan.xy = platform::Array1<Point2>(43);
    fan.connectivity = platform::Matrix1<std::int32_t>(6, 41);
    fan.element_count = 41;
    for (int e = 1; e <= 41; ++e) {
        fan.connectivity(1, e) = 1;
        fan.connectivity(2, e) = e + 1;
        fan.connectivity(3, e) = e + 2;
    }
    // The statement runs in a child process, so its exit leaves this test and its state running;
    // the text is matched as a regular expression against standard error.
    EXPECT_EXIT(NODE_ADJACENCY(fan), testing::ExitedWithCode(1), "node 1 of the triangulation has more than 40 neighbours");

    // Four points are only two corners with their two middles, too few for a triangle.
    TriWork2D two = work_from({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_EXIT(TRI_FRONT(1, 1.0, two), testing::ExitedWithCode(1), "a boundary of 2 corners cannot be triangulated");

    SizeLawParams params;
    TriWork2D circle = work_for(contour_fixtures::circle64(), 32, params);
    triangulator_state().step_limit = 20;
    // The parentheses are escaped because the message is a regular expression. It counts boundary
    // points, 64, whereas the message above counts corners.
    EXPECT_EXIT(TRI_FRONT(1, params.base_size, circle), testing::ExitedWithCode(1),
                "the advancing front did not close after 20 steps \\(boundary of 64 points\\)");
}

}  // namespace
