// The contact velocity check: the miss of every contact node along its
// normal, the two measures and the adapted surface values.
#include "kalvix/exports.hpp"
#include "support/mesh_block.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvix::elements::DEL_NEPR;
using testing_support::Mesh3D;

Mesh3D block()
{
    Mesh3D mesh = testing_support::mesh_of_block(testing_support::make_wedge_block(2, 1, 1));
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s)
        mesh.surfNode(s).surfValue = 50.0f;
    return mesh;
}

// Makes surface node s a contact node whose miss n.v - q is `miss` (normal
// along z, vz = 0, q = -miss).
void contact(Mesh3D& mesh, std::int32_t s, float miss, std::int8_t code = 9)
{
    auto& node = mesh.surfNode(s);
    mesh.grid.nodeCode(node.node) = code;
    node.nx = node.ny = 0.0f;
    node.nz = 1.0f;
    node.refNormalVel = -miss;
    mesh.result(node.node).vz = 0.0f;
}

TEST(DelNepr, NoContactNodesGiveZeroAndChangeNothing)
{
    Mesh3D mesh = block();
    for (std::int32_t i = 1; i <= mesh.grid.nodeCount; ++i)
        mesh.result(i).vz = 5.0f;
    double largest = -1.0, norm = -1.0;
    EXPECT_EQ(DEL_NEPR(mesh, largest, norm, 1.0), 0);
    EXPECT_EQ(largest, 0.0);
    EXPECT_EQ(norm, 0.0);
    for (std::int32_t s = 1; s <= mesh.surfCount; ++s)
        EXPECT_EQ(mesh.surfNode(s).surfValue, 50.0f);
}

TEST(DelNepr, MeasuresAreTheLargestMissAndTheNormOverTheCount)
{
    Mesh3D mesh = block();
    // Four contact nodes (codes 9 and 73) that miss by 1 and a node of code 8 that does not count.
    for (std::int32_t s = 1; s <= 4; ++s)
        contact(mesh, s, 1.0f, s % 2 ? 9 : 73);
    contact(mesh, 5, 7.0f, 8);
    double largest = 0.0, norm = 0.0;
    DEL_NEPR(mesh, largest, norm, 10.0);
    EXPECT_EQ(largest, 1.0);
    EXPECT_EQ(norm, 0.5);  // sqrt(4) / 4, not a root mean square
    contact(mesh, 2, -3.0f);
    DEL_NEPR(mesh, largest, norm, 10.0);
    EXPECT_EQ(largest, 3.0);
    EXPECT_DOUBLE_EQ(norm, std::sqrt(12.0) / 4.0);
    // The miss uses the whole normal and all three velocity components.
    auto& node = mesh.surfNode(1);
    node.nx = 0.6f;
    node.ny = 0.0f;
    node.nz = 0.8f;
    node.refNormalVel = 1.0f;
    mesh.result(node.node) = {2.0f, 9.0f, 4.0f, 0.0f, 20.0f, 0.0f, 1.0f, 1.0f};
    DEL_NEPR(mesh, largest, norm, 100.0);
    EXPECT_NEAR(largest, 3.4, 1e-6);  // 0.6 x 2 + 0.8 x 4 - 1
}

TEST(DelNepr, SurfaceValuesScaledAtTheLimits)
{
    const double limit = static_cast<float>(0.01);  // 0.01 v at v = 1, a 32-bit value
    const struct {
        double v;
        float miss;
        float scale;
    } cases[] = {
        {1.0, static_cast<float>(limit), 1.5f},   // exactly 0.01 v
        {1.0, -static_cast<float>(limit), 0.5f},  // exactly -0.01 v
        {1.0, 0.005f, 1.0f},
        {1.0, -0.005f, 1.0f},
        {1.0, 2.0f, 1.5f},
        {0.0, 1e-6f, 1.5f},
        {0.0, -1e-6f, 0.5f},
        {0.0, 0.0f, 0.75f},  // both in turn
    };
    for (const auto& c : cases) {
        Mesh3D mesh = block();
        contact(mesh, 3, c.miss);
        double largest = 0.0, norm = 0.0;
        DEL_NEPR(mesh, largest, norm, c.v);
        EXPECT_EQ(mesh.surfNode(3).surfValue, 50.0f * c.scale) << c.v << " " << c.miss;
    }
}

}  // namespace
