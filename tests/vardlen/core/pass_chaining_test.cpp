// Carrying a pass's exit state into the next pass, the limit strain, the
// integral results and the exit wall of a tube pass.
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen::PassMesh;
using vardlen_test::rectangle_mesh;

namespace {

// Two solid-wire passes 10 -> 9 -> 8 with 6 deg dies and bearing 1; the
// first pass's mesh carries h1 = x, h2 = 2 - x, h3 = 1 + x, h4 = 3 and
// damage = x / 2 (linear fields, which the three samples reproduce exactly).
std::unique_ptr<PassCalculation> two_passes(double inner = 0.0)
{
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 2;
    const double D[3] = {10.0, 9.0, 8.0};
    for (int i = 0; i < 2; ++i) {
        c->passes[i].entryDiameter = D[i];
        c->passes[i].exitDiameter = D[i + 1];
        c->passes[i].dieAngle = 6.0 * vardlen::kDegreesToRadians;
        c->passes[i].bearingLength = 1.0;
        c->passes[i].coneLength = vardlen::ConeLength(D[i], D[i + 1], c->passes[i].dieAngle);
    }
    c->passes[0].exitInnerDiameter = inner;
    rectangle_mesh(inner / 2, 4.5, 0.0, 20.0, 4, 10).load_into(c->workpieceMesh[0]);
    for (MeshNode& n : c->workpieceMesh[0].nodes) {
        n.h1 = n.x;
        n.h2 = 2.0 - n.x;
        n.h3 = 1.0 + n.x;
        n.h4 = 3.0;
        n.damage = n.x / 2.0;
    }
    rectangle_mesh(inner / 2, 4.5, 0.0, 30.0, 4, 12).load_into(c->workpieceMesh[1]);
    for (MeshNode& n : c->workpieceMesh[1].nodes)
        n.h1 = n.h2 = n.h3 = n.h4 = n.damage = 99.0;
    return c;
}

TEST(CarryPassState, ModesCarryMirrorOrClearTheHistory)
{
    // x of the exit section of pass 1 that a node of pass 2 takes its values
    // from: the same radius behind the cone, the radius scaled from the cone
    // wall at the node's y onto the exit radius inside the cone.
    const auto source_radius = [](const PassCalculation& c, const MeshNode& n) {
        const double L1 = c.passes[1].coneLength, L2 = c.passes[1].bearingLength;
        if (L1 + L2 < n.y && n.y <= 2 * L1 + L2) {
            const double wall = 4.0 + 0.5 * (2 * L1 + L2 - n.y) / L1;
            return n.x / wall * 4.5;
        }
        return n.x;
    };
    struct Case {
        int mode;
        double h3_sign;
        bool cleared;
    };
    for (const Case m : {Case{+1, 1.0, false}, Case{-1, -1.0, false}, Case{0, 0.0, true}}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        auto c = two_passes();
        ASSERT_EQ(c->CarryPassState(0, m.mode), 1);
        int in_cone = 0;
        for (const MeshNode& n : c->workpieceMesh[1].nodes) {
            const double x = source_radius(*c, n);
            in_cone += x != n.x;
            if (m.cleared) {
                EXPECT_EQ(n.h1, 0.0);
                EXPECT_EQ(n.h3, 0.0);
                EXPECT_EQ(n.damage, 0.0);
                continue;
            }
            EXPECT_NEAR(n.h1, x, 1e-12);
            EXPECT_NEAR(n.h2, 2.0 - x, 1e-12);
            EXPECT_NEAR(n.h3, m.h3_sign * (1.0 + x), 1e-12);
            EXPECT_NEAR(n.h4, 3.0, 1e-12);
            EXPECT_NEAR(n.damage, x / 2.0, 1e-12);
        }
        EXPECT_GT(in_cone, 5);  // both branches were taken
    }
}

TEST(CarryPassState, TubeSamplesSpanTheWall)
{
    auto c = two_passes(6.0);  // inner radius 3 at the exit of pass 1
    ASSERT_EQ(c->CarryPassState(0, +1), 1);
    for (const MeshNode& n : c->workpieceMesh[1].nodes) {
        if (n.y < c->passes[1].coneLength + c->passes[1].bearingLength) {  // ahead of the cone
            EXPECT_NEAR(n.h1, n.x, 1e-12);
        }
    }
}

TEST(ComputeFractureStrain, TriaxialityIsClampedForTheLimitStrain)
{
    struct Case {
        double S0, Ti, triaxiality, eta;
    };
    const Case cases[] = {
        {-50.0, 100.0, -0.5, -0.5},
        {-500.0, 100.0, -5.0, -3.5},  // clamped below
        {300.0, 100.0, 3.0, 1.0},     // clamped above
        {100.0, 100.0, 1.0, 1.0},
        {-80.0, 0.0, -3.5, -3.5},     // no shear stress: all pressure
        {80.0, 0.0, 1.0, 1.0},        // all tension
        {0.0, 0.0, 0.0, 0.0},         // no stress at all
    };
    auto c = std::make_unique<PassCalculation>();
    c->currentMaterial.fractureConstant = 0.3;
    PassMesh& mesh = c->workpieceMesh[0];
    for (const Case& k : cases) {
        MeshNode n;
        n.S0 = k.S0;
        n.Ti = k.Ti;
        mesh.nodes.push_back(n);
    }
    mesh.nodeCount = static_cast<int>(mesh.nodes.size());
    ASSERT_EQ(c->ComputeFractureStrain(0), 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE("S0 " + std::to_string(cases[k].S0) + ", Ti " + std::to_string(cases[k].Ti));
        EXPECT_EQ(mesh.nodes[k].triaxiality, cases[k].triaxiality);
        EXPECT_DOUBLE_EQ(mesh.nodes[k].limitStrain, std::exp(-cases[k].eta) * 0.3 * 1.732051);
    }
    // The limit strain stays positive.
    c->currentMaterial.fractureConstant = 0.0;
    c->ComputeFractureStrain(0);
    EXPECT_EQ(mesh.nodes[0].limitStrain, 0.00001);
}

// A wire of radius 2 from y = 0 to 12 with the die contact on the outer
// surface between y = 4 and 8 and the exit section at y = 12.
std::unique_ptr<PassCalculation> marked_pass()
{
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 1;
    c->passes[0].coneLength = 3.0;
    c->passes[0].bearingLength = 1.0;
    PassMesh& mesh = c->workpieceMesh[0];
    rectangle_mesh(0.0, 2.0, 0.0, 12.0, 4, 6).load_into(mesh);
    for (int k = 0; k < mesh.vertexCount; ++k) {
        MeshNode& n = mesh.nodes[k];
        if (n.x == 2.0 && n.y >= 4.0 && n.y <= 8.0)
            n.code = 73;
        if (n.y == 12.0)
            n.code = 74;
    }
    for (MeshNode& n : mesh.nodes) {
        n.Sx = -100.0 - n.y;      // contact stress rising along the die
        n.T = 20.0 + 10.0 * n.x;  // hotter at the surface
        n.Ti = n.y;
    }
    return c;
}

TEST(ComputeIntegralParameters, ContactExitAndStrengthOfAMarkedPass)
{
    auto c = marked_pass();
    ASSERT_EQ(c->ComputeIntegralParameters(), 1);
    // Contact bands: 3.1415926 x 2R x dy with Sx falling linearly from -104 to -108.
    const double band = 3.1415926 * 4.0 * 4.0;
    EXPECT_NEAR(c->results[0].radialForce, band * -106.0, 1e-9 * band * 106.0);
    EXPECT_NEAR(c->results[0].contactStress, -106.0, 1e-12);
    // Exit rings of the four edges 0-0.5-1-1.5-2: area 3.1415926 (xa + xb) dx,
    // mean T of the edge.
    double heat = 0.0, area = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double xa = 0.5 * k, xb = 0.5 * (k + 1);
        const double a = 3.1415926 * (xa + xb) * 0.5;
        heat += a * (20.0 + 5.0 * (xa + xb));
        area += a;
    }
    EXPECT_NEAR(c->results[0].meanExitTemperature, heat / area, 1e-12);
    // The nodes beyond y = 8 lie at y = 9, 10, 11 and 12, nine of each.
    EXPECT_NEAR(c->results[0].strength, 1.7321 * 10.5, 1e-12);
}

TEST(ComputeIntegralParameters, ElementWithAllCornersInContactGivesItsThirdEdge)
{
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 1;
    PassMesh& mesh = c->workpieceMesh[0];
    rectangle_mesh(0.0, 1.0, 0.0, 1.0, 1, 1).load_into(mesh);
    // Element 0 has corners (0,0), (1,0), (1,1): its edge 3-1 runs from (1,1) to (0,0).
    for (int k = 0; k < mesh.vertexCount; ++k) {
        mesh.nodes[k].code = 73;
        mesh.nodes[k].Sx = 1.0;
    }
    mesh.elementCount = 1;
    c->ComputeIntegralParameters();
    EXPECT_DOUBLE_EQ(c->results[0].radialForce, 3.1415926 * 1.0 * std::sqrt(2.0));
}

TEST(ComputeIntegralParameters, PassWithoutContactExitOrMaterialBehindTheDieGivesZeros)
{
    auto c = marked_pass();
    c->passes[0].coneLength = 100.0;  // no node lies behind the die
    for (MeshNode& n : c->workpieceMesh[0].nodes)
        n.code = 64;
    c->ComputeIntegralParameters();
    EXPECT_EQ(c->results[0].radialForce, 0.0);
    EXPECT_EQ(c->results[0].contactStress, 0.0);
    EXPECT_EQ(c->results[0].meanExitTemperature, 0.0);
    EXPECT_EQ(c->results[0].strength, 0.0);
}

TEST(ScanMinimum, StaysWithinTheWallAndKeepsTheWallWithoutAResidual)
{
    const double a = 8.0 * vardlen::kDegreesToRadians;
    // A tube 20 x 16 drawn to 18: outer minus inner diameter at the exit lies
    // between 2 + 2/1000 and 4.
    const double wall = PassCalculation::ScanMinimum(a, 0.05, 4.0, 10.0, 9.0);
    EXPECT_GE(wall, 2.0 + 0.002);
    EXPECT_LE(wall, 4.0);
    // No die angle: every residual is infinite, the scan keeps c / 2.
    EXPECT_EQ(PassCalculation::ScanMinimum(0.0, 0.05, 4.0, 10.0, 9.0), 2.0);
}

}  // namespace
