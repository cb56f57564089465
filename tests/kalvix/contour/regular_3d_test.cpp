#include "kalvix/contour/contour_state.hpp"
#include "kalvix/contour/regular_3d.hpp"
#include "kalvix/exports.hpp"
#include "platform/f32.hpp"
#include "support/shared_library.hpp"
#include "support/wedge_grid3d.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace kalvix::contour;
using kalvix::model::Grid3D;
using kalvix::model::Point3;

class Regular3D : public testing::Test {
protected:
    void SetUp() override { contour_state().reset(); }
};

constexpr std::int8_t fixed_corner = 65;

// A stack of n wedges over the triangle (0,0) (1,0) (0,1), layer planes at
// z = 0, 1, ..., n.  Node numbers: corner c of plane L is 3 L + c; then the
// in-plane mid-side nodes of every plane (edges 1-3, 1-2, 2-3); then the
// mid-side nodes across each layer (edges 1-4, 2-5, 3-6).  Corners are free
// (64) and mid-side nodes free (0) until a test says otherwise.
struct Stack {
    std::int32_t layers;
    Grid3D grid;

    std::int32_t corner(std::int32_t plane, int c) const { return 3 * plane + c; }
    std::int32_t plane_mid(std::int32_t plane, int j) const { return 3 * (layers + 1) + 3 * plane + j; }
    std::int32_t across_mid(std::int32_t layer, int j) const { return 6 * (layers + 1) + 3 * (layer - 1) + j; }
    double& z(std::int32_t node) { return grid.coord(node).z; }
    std::int8_t& code(std::int32_t node) { return grid.nodeCode(node); }
};

Stack stack_of(std::int32_t layers)
{
    Stack s{layers, {}};
    Grid3D& g = s.grid;
    const Point3 tri[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int edge[3][2] = {{1, 3}, {1, 2}, {2, 3}};
    g.elemCount = layers;
    g.nodeCount = 6 * (layers + 1) + 3 * layers;
    g.elemNodes = 15;
    g.cornerCount = 3 * (layers + 1);
    g.elemCorners = 6;
    g.coord.assign(g.nodeCount);
    g.nodeCode.assign(g.nodeCount, 0);
    g.elemShape.assign(layers, -1);
    g.conn.assign(15, layers);
    auto mid = [](const Point3& a, const Point3& b) {
        return Point3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    };
    for (std::int32_t p = 0; p <= layers; ++p) {
        for (int c = 1; c <= 3; ++c) {
            g.coord(s.corner(p, c)) = Point3{tri[c - 1].x, tri[c - 1].y, static_cast<double>(p)};
            g.nodeCode(s.corner(p, c)) = 64;
        }
        for (int j = 1; j <= 3; ++j)
            g.coord(s.plane_mid(p, j)) = mid(g.coord(s.corner(p, edge[j - 1][0])), g.coord(s.corner(p, edge[j - 1][1])));
    }
    for (std::int32_t k = 1; k <= layers; ++k) {
        for (int j = 1; j <= 3; ++j) {
            g.coord(s.across_mid(k, j)) = mid(g.coord(s.corner(k - 1, j)), g.coord(s.corner(k, j)));
            g.conn(j, k) = s.corner(k - 1, j);
            g.conn(3 + j, k) = s.corner(k, j);
            g.conn(6 + j, k) = s.plane_mid(k - 1, j);
            g.conn(9 + j, k) = s.across_mid(k, j);
            g.conn(12 + j, k) = s.plane_mid(k, j);
        }
    }
    return s;
}

std::vector<Point3> coords(const Grid3D& g) { return {g.coord.begin(), g.coord.end()}; }

bool same_bits(const std::vector<Point3>& a, const std::vector<Point3>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return false;
    return true;
}

TEST_F(Regular3D, PlanarLayersStayBitIdenticalAfterOnePass)
{
    for (std::int32_t layers : {1, 4}) {
        SCOPED_TRACE(layers);
        Stack s = stack_of(layers);
        // Planes at uneven heights, mid-side nodes at the middles.
        for (std::int32_t p = 0; p <= layers; ++p)
            for (int c = 1; c <= 3; ++c)
                s.z(s.corner(p, c)) = 0.37 * p * p + 0.1;
        for (std::int32_t p = 0; p <= layers; ++p)
            for (int j = 1; j <= 3; ++j)
                s.z(s.plane_mid(p, j)) = 0.37 * p * p + 0.1;
        for (std::int32_t k = 1; k <= layers; ++k)
            for (int j = 1; j <= 3; ++j)
                s.z(s.across_mid(k, j)) = (s.z(s.corner(k - 1, j)) + s.z(s.corner(k, j))) / 2.0;
        const std::vector<Point3> before = coords(s.grid);
        EXPECT_EQ(REGULAR_3D(s.grid), 0);
        EXPECT_TRUE(same_bits(coords(s.grid), before));
        EXPECT_EQ(regular_3d_state().passes, 1);
        EXPECT_EQ(regular_3d_state().last_change, 0.0);
    }
}

TEST_F(Regular3D, FreeCornersSettleOnTheMeanOfTheirLayer)
{
    struct Case {
        const char* name;
        double lift;  // of the free first-layer corner 1, its neighbours fixed at z = 0
        int passes;
    } cases[] = {
        // Each pass takes the corner to a third of its height; the change of a
        // pass is twice that third: 0.6 / 3^k <= 0.0001 first for k = 8.
        {"lifted by 0.3", 0.3, 8},
        {"lifted too far to settle in 20 passes", 3.0e6, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Stack s = stack_of(1);
        for (int c = 2; c <= 3; ++c)
            s.code(s.corner(0, c)) = fixed_corner;
        for (int c = 1; c <= 3; ++c)
            s.code(s.corner(1, c)) = fixed_corner;
        s.z(s.corner(0, 1)) = k.lift;
        REGULAR_3D(s.grid);
        double expected = k.lift;
        for (int pass = 1; pass <= k.passes; ++pass)
            expected = (expected + 0.0 + 0.0) / 3.0;
        EXPECT_EQ(regular_3d_state().passes, k.passes);
        EXPECT_EQ(s.z(s.corner(0, 1)), expected);
        EXPECT_EQ(s.z(s.corner(0, 2)), 0.0);
        // The free mid-side nodes of its edges follow it.
        EXPECT_EQ(s.z(s.plane_mid(0, 1)), expected / 2.0);
        EXPECT_EQ(s.z(s.across_mid(1, 1)), (expected + 1.0) / 2.0);
    }
    // Between neighbours at different heights the corner settles where it is
    // the mean of the three.
    Stack s = stack_of(1);
    s.code(s.corner(0, 2)) = fixed_corner;
    s.code(s.corner(0, 3)) = fixed_corner;
    s.z(s.corner(0, 1)) = 0.3;
    s.z(s.corner(0, 2)) = 0.03;
    s.z(s.corner(0, 3)) = -0.06;
    REGULAR_3D(s.grid);
    EXPECT_GT(regular_3d_state().passes, 1);
    EXPECT_NEAR(s.z(s.corner(0, 1)), -0.015, 1e-4);
}

TEST_F(Regular3D, OnlyFreeMidSideNodesMoveAndSecondLayersDoNotCount)
{
    // A mid-side node across the layer between z = 0 and z = 2.
    for (const std::int8_t code : {std::int8_t{0}, std::int8_t{5}}) {
        SCOPED_TRACE(static_cast<int>(code));
        Stack s = stack_of(1);
        for (int c = 1; c <= 3; ++c) {
            s.code(s.corner(1, c)) = fixed_corner;
            s.z(s.corner(1, c)) = 2.0;
            s.z(s.plane_mid(1, c)) = 2.0;
        }
        s.z(s.across_mid(1, 1)) = 0.7;
        s.code(s.across_mid(1, 1)) = code;
        REGULAR_3D(s.grid);
        EXPECT_EQ(s.z(s.across_mid(1, 1)), code == 0 ? 1.0 : 0.7);
        EXPECT_EQ(s.z(s.across_mid(1, 2)), 1.0);
    }
    // Free corners only on the second layer: they move, but the first pass ends
    // the iteration.
    Stack s = stack_of(1);
    for (int c = 1; c <= 3; ++c)
        s.code(s.corner(0, c)) = fixed_corner;
    s.z(s.corner(1, 1)) = 4.0;
    REGULAR_3D(s.grid);
    EXPECT_EQ(regular_3d_state().passes, 1);
    EXPECT_EQ(s.z(s.corner(1, 1)), 2.0);
    EXPECT_EQ(s.z(s.corner(1, 2)), 2.0);
    EXPECT_EQ(s.z(s.plane_mid(1, 2)), 2.0);  // edge 4-5
}

TEST_F(Regular3D, NegativeEntriesAndElementsThatAreNoWedges)
{
    // Negative entries name the node of their absolute value.
    Stack s = stack_of(4);
    Stack t = stack_of(4);
    for (Stack* x : {&s, &t}) {
        x->z(x->corner(2, 1)) = 2.4;
        x->code(x->corner(0, 1)) = fixed_corner;
    }
    for (std::int32_t e = 1; e <= 4; e += 2)
        for (int k = 1; k <= 15; k += 3)
            t.grid.conn(k, e) = -t.grid.conn(k, e);
    REGULAR_3D(s.grid);
    REGULAR_3D(t.grid);
    EXPECT_TRUE(same_bits(coords(s.grid), coords(t.grid)));
    EXPECT_NE(s.z(s.corner(2, 1)), 2.4);

    // A tetrahedron (even shape flag) and an element whose entries 11 to 15 are
    // 0 keep their nodes where they are, even nodes shared with a wedge.
    for (const bool by_flag : {true, false}) {
        SCOPED_TRACE(by_flag ? "shape flag" : "empty entries");
        Stack u = stack_of(2);
        u.z(u.corner(2, 1)) = 2.5;  // top corner of the second element only
        u.z(u.corner(1, 1)) = 1.25; // shared by both elements
        if (by_flag)
            u.grid.elemShape(2) = 2;
        for (int k = 11; k <= 15; ++k)
            u.grid.conn(k, 2) = by_flag ? u.grid.conn(k, 2) : 0;
        for (int k = 1; k <= 3; ++k)
            u.code(u.corner(0, k)) = fixed_corner;
        REGULAR_3D(u.grid);
        EXPECT_EQ(u.z(u.corner(2, 1)), 2.5);
        EXPECT_EQ(u.z(u.across_mid(2, 1)), 1.5);
        EXPECT_EQ(u.z(u.corner(1, 1)), (1.25 + 1.0 + 1.0) / 3.0);  // moved by the wedge below
    }
    Stack tets = stack_of(1);
    tets.grid.elemNodes = 10;
    tets.grid.conn.assign(10, 1, 1);
    tets.z(1) = 5.0;
    REGULAR_3D(tets.grid);
    EXPECT_EQ(tets.z(1), 5.0);
}

// A block of 2 x 2 x 4 cells of two wedges each, its inside corners moved at
// random: corners on the box fixed (65), inside corners free (64), mid-side
// nodes on the box coded 1, inside ones free.
TEST_F(Regular3D, PerturbedBlockEndsWithPlanarFreeLayersAndUntouchedCodedNodes)
{
    testing_support::WedgeBlockShape shape;
    shape.lx = 2.0;
    shape.ly = 2.0;
    shape.lz = 4.0;
    shape.distortion = 0.2;
    shape.seed = 7;
    const testing_support::WedgeBlock block = testing_support::make_wedge_block(2, 2, 4, shape);
    Grid3D g = testing_support::grid3d_of_block(block, shape.lx, shape.ly, shape.lz);
    const std::vector<Point3> before = coords(g);
    std::int32_t free_corners = 0;
    for (std::int32_t n = 1; n <= g.cornerCount; ++n)
        free_corners += g.nodeCode(n) == 64 && before[static_cast<std::size_t>(n - 1)].z != std::round(before[static_cast<std::size_t>(n - 1)].z);
    ASSERT_GE(free_corners, 3);

    REGULAR_3D(g);
    EXPECT_LT(regular_3d_state().passes, max_regular_passes);
    for (std::int32_t n = 1; n <= g.nodeCount; ++n) {
        SCOPED_TRACE(n);
        const Point3& b = before[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(g.coord(n).x, b.x);
        EXPECT_EQ(g.coord(n).y, b.y);
        if (g.nodeCode(n) != 64 && g.nodeCode(n) != 0) {
            EXPECT_EQ(g.coord(n).z, b.z);
        }
        // Every layer of the block is the plane z = k: free corners settle there.
        if (g.nodeCode(n) == 64) {
            EXPECT_NEAR(g.coord(n).z, std::round(b.z), 1e-4);
        }
    }
    // Free mid-side nodes sit on the middles of their edges.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (int m = 0; m < 9; ++m) {
            const std::int32_t node = g.node(7 + m, e);
            if (g.nodeCode(node) != 0)
                continue;
            const auto& edge = testing_support::wedge15_edges[static_cast<std::size_t>(m)];
            EXPECT_EQ(g.coord(node).z, (g.coord(g.node(edge[0], e)).z + g.coord(g.node(edge[1], e)).z) / 2.0);
        }
}

TEST(Regular3DExport, ExportedUnderItsPlainName)
{
    void* lib = testing_support::open_library(KALVIX_LIBRARY);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "REGULAR_3D"), nullptr);
    EXPECT_EQ(dlsym(lib, "GRID_MERGE"), nullptr);
    EXPECT_EQ(dlsym(lib, "CONT_SEGMENTS"), nullptr);
    dlclose(lib);
}

}  // namespace
