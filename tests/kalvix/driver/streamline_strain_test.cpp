// The streamline strain under a uniform axial flow, and the nearest-node
// probe with its strides through the node numbering.
#include "kalvix/driver/streamline_strain.hpp"
#include "support/mesh_block.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kalvix::model::Mesh3D;
using kalvix::model::Point3;

// The block [0, 2] x [0, 1] x [0, 4] in 2 x 1 x 4 cells: the bottom z = 0
// held (8, 72), the top z = 4 moving in (10, 74), the rest as the block's
// surface codes.  Uniform vz = -speed, and the rate flow_stress / 1.
Mesh3D axial_flow_block(double speed, float rate)
{
    testing_support::WedgeBlockShape shape;
    shape.lx = 2.0;
    shape.lz = 4.0;
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 1, 4, shape));
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        const std::int8_t corner = n <= mesh.grid.cornerCount ? 64 : 0;
        const double z = mesh.grid.coord(n).z;
        if (z == 0.0)
            mesh.grid.nodeCode(n) = static_cast<std::int8_t>(8 + corner);
        else if (z == 4.0)
            mesh.grid.nodeCode(n) = static_cast<std::int8_t>(10 + corner);
        mesh.result(n).vz = static_cast<float>(-speed);
        mesh.result(n).flowStress = rate;
        mesh.result(n).rateDivisor = 1.0f;
        mesh.result(n).effStrain = -1.0f;
    }
    return mesh;
}

TEST(StreamlineStrain, UniformFlowGivesRateTimesTimeToTheTop)
{
    // h = 4 / 40 = 0.1 and r h / V = 0.05: no step is capped.  A corner at z
    // takes ceil((4 - 1e-5 - z) / h) steps of h / V, each adding r h / V.
    const double V = 2.0, r = 1.0, h = 0.1;
    Mesh3D mesh = axial_flow_block(V, static_cast<float>(r));
    EXPECT_EQ(kalvix::driver::STREAMLINE_STRAIN(mesh), 0);
    const auto& g = mesh.grid;
    for (std::int32_t n = 1; n <= g.cornerCount; ++n) {
        const double z = g.coord(n).z;
        const int code = g.nodeCode(n);
        const double steps = std::ceil((4.0 - static_cast<double>(1e-5f) - z) / h);
        const double expected = code == 72 || code == 74 ? 0.0 : r * (h / V) * steps;
        EXPECT_NEAR(mesh.result(n).effStrain, expected, 1e-6) << "node " << n << " at z = " << z;
    }
    // The mid-side nodes take the mean of their edge's corners.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (int m = 0; m < 9; ++m) {
            const auto& edge = testing_support::wedge15_edges[static_cast<std::size_t>(m)];
            const float a = mesh.result(g.node(edge[0], e)).effStrain;
            const float b = mesh.result(g.node(edge[1], e)).effStrain;
            EXPECT_EQ(mesh.result(g.node(7 + m, e)).effStrain, (a + b) / 2.0f) << "element " << e << ", node " << 7 + m;
        }
}

TEST(StreamlineStrain, CappedStepsEndAfterAThousand)
{
    // Rate 1024: the first step adds 102.4, then every step is cut to
    // 0.01 / r and adds 0.01; a corner at the bottom of the traced part
    // (z = 1, code 65) does not reach the top in the 999 steps left.
    Mesh3D mesh = axial_flow_block(1.0, 1024.0f);
    kalvix::driver::STREAMLINE_STRAIN(mesh);
    const std::int32_t node = 1 + 3 * 2;  // corner (0, 0, 1)
    ASSERT_EQ(mesh.grid.coord(node).z, 1.0);
    EXPECT_NEAR(mesh.result(node).effStrain, 102.4 + 999 * static_cast<double>(0.01f), 1e-3);
}

TEST(StreamlineStrain, ModelAtRestHasNoStrain)
{
    Mesh3D mesh = axial_flow_block(0.0, 1.0f);
    EXPECT_EQ(kalvix::driver::STREAMLINE_STRAIN(mesh), 0);
    for (const auto& r : mesh.result)
        EXPECT_EQ(r.effStrain, 0.0f);
}

// Loose nodes for the probe: node k at position[k - 1], vx = k (so the chosen
// node shows), vz = -1 unless listed slow.
Mesh3D probe_line(const std::vector<Point3>& position, const std::vector<std::int32_t>& slow = {})
{
    Mesh3D mesh;
    mesh.grid.nodeCount = static_cast<std::int32_t>(position.size());
    mesh.grid.coord.assign(mesh.grid.nodeCount);
    mesh.result.assign(mesh.grid.nodeCount);
    for (std::int32_t n = 1; n <= mesh.grid.nodeCount; ++n) {
        mesh.grid.coord(n) = position[static_cast<std::size_t>(n - 1)];
        mesh.result(n).vx = static_cast<float>(n);
        mesh.result(n).vz = -1.0f;
        mesh.result(n).flowStress = 3.0f;
        mesh.result(n).rateDivisor = 2.0f;
    }
    for (const std::int32_t n : slow)
        mesh.result(n).vz = 0.0009f;
    return mesh;
}

TEST(PointUZ, NearestNodeAlongItsStrides)
{
    // The probe sits at the origin.  After node 1 (d = 1) the squared
    // distance d of node 2 sets the stride: up to 8 one node, below 10 two,
    // below 20 four, from 20 on ten.  The `count` nodes after node 2 lie on
    // the probe.
    const auto line = [](Point3 second, int count) {
        std::vector<Point3> p = {{1.0, 0.0, 0.0}, second};
        p.insert(p.end(), static_cast<std::size_t>(count), Point3{});
        return p;
    };
    struct Case {
        const char* name;
        Mesh3D mesh;
        std::int32_t chosen;
    };
    const std::vector<Case> cases = {
        {"d = 8: stride 1 reaches node 3", probe_line(line({2, 2, 0}, 1)), 3},
        {"d = 9: stride 2 jumps node 3", probe_line(line({3, 0, 0}, 2)), 4},
        {"d = 10: stride 4 jumps nodes 3 to 5", probe_line(line({3, 1, 0}, 4)), 6},
        {"d = 19: stride 4 jumps past the last node", probe_line(line({3, 3, 1}, 3)), 1},
        {"d = 20: stride 10 jumps nodes 3 to 11", probe_line(line({4, 2, 0}, 10)), 12},
        {"equal distances: the later node", probe_line({{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}}), 3},
        {"slow nodes are never chosen", probe_line({{0, 0, 0}, {0.5, 0, 0}, {0, 0, 0}}, {1, 3}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double vx = 0.0, vy = -1.0, vz = 0.0, rate = 0.0;
        kalvix::driver::Point_UZ(0.0, 0.0, 0.0, c.mesh, vx, vy, vz, rate);
        EXPECT_EQ(vx, static_cast<double>(c.chosen));
        EXPECT_EQ(vy, 0.0);
        EXPECT_EQ(vz, -1.0);
        EXPECT_EQ(rate, 1.5);
    }
}

TEST(PointUZ, SmallDivisorGivesFlowStressOverTheTolerance)
{
    Mesh3D mesh = probe_line({{0, 0, 0}});
    mesh.result(1).rateDivisor = 0.0005f;
    double vx = 0.0, vy = 0.0, vz = 0.0, rate = 0.0;
    kalvix::driver::Point_UZ(0.0, 0.0, 0.0, mesh, vx, vy, vz, rate);
    EXPECT_DOUBLE_EQ(rate, 3.0 / static_cast<double>(0.001f));
}

TEST(PointUZDeath, NoNodeToChoose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto probe = [](const Mesh3D& mesh, double x) {
        double vx = 0.0, vy = 0.0, vz = 0.0, rate = 0.0;
        kalvix::driver::Point_UZ(x, 0.0, 0.0, mesh, vx, vy, vz, rate);
    };
    const std::string text = "ERROR DETECTED in Point_UZ subroutine in Solver.dll";
    const std::vector<Point3> two = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_EXIT(probe(probe_line(two, {1, 2}), 0.0), testing::ExitedWithCode(1), testing::HasSubstr(text));
    // Every node farther than 1e5: its squared distance exceeds the start 1e10.
    EXPECT_EXIT(probe(probe_line(two), 2e5), testing::ExitedWithCode(1), testing::HasSubstr(text));
}

}  // namespace
