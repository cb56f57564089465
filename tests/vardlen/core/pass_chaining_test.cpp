// Carrying a pass's exit state into the next pass, the limit strain, the
// integral results and the exit wall of a tube pass.
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

using vardlen::MeshNode;
using vardlen::PassCalculation;
using vardlen::PassMesh;
using vardlen_test::rectangle_mesh;

namespace {

// Two passes through 6 deg dies with bearing 1: a solid wire 10 -> 9 -> 8,
// or a tube whose bores are `bores` (entry of pass 1, exit of pass 1, exit of
// pass 2).  The first pass's mesh spans its exit section and carries h1 = x,
// h2 = 2 - x, h3 = 1 + x, h4 = 3 and damage = x / 2 (linear fields, which the
// three samples reproduce exactly); the second pass's mesh is a rectangle from
// x0 to x1 holding 99 everywhere.
struct Route {
    std::array<double, 3> D;
    std::array<double, 3> bores;
    double x0, x1;
};

std::unique_ptr<PassCalculation> two_passes(const Route& r)
{
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 2;
    for (int i = 0; i < 2; ++i) {
        vardlen::PassData& p = c->passes[i];
        p.entryDiameter = r.D[i];
        p.exitDiameter = r.D[i + 1];
        p.entryInnerDiameter = r.bores[i];
        p.exitInnerDiameter = r.bores[i + 1];
        p.dieAngle = 6.0 * vardlen::kDegreesToRadians;
        p.bearingLength = 1.0;
        p.coneLength = vardlen::ConeLength(r.D[i], r.D[i + 1], p.dieAngle);
    }
    rectangle_mesh(r.bores[1] / 2, r.D[1] / 2, 0.0, 20.0, 4, 10).load_into(c->workpieceMesh[0]);
    for (MeshNode& n : c->workpieceMesh[0].nodes) {
        n.h1 = n.x;
        n.h2 = 2.0 - n.x;
        n.h3 = 1.0 + n.x;
        n.h4 = 3.0;
        n.damage = n.x / 2.0;
    }
    rectangle_mesh(r.x0, r.x1, 0.0, 30.0, 8, 24).load_into(c->workpieceMesh[1]);
    for (MeshNode& n : c->workpieceMesh[1].nodes)
        n.h1 = n.h2 = n.h3 = n.h4 = n.damage = 99.0;
    return c;
}

// The radius of the exit section of pass 1 that a node of pass 2 takes its
// values from: the node's relative position across the wall of its own
// section of pass 2 (entry, cone or exit), the wall's surface for a node off
// the wall.
double source_radius(const PassCalculation& c, const MeshNode& n)
{
    // The cone where the contour of pass 2 puts it: from the end of the wire
    // before the die, as long as cone and bearing together and at least the
    // entry radius.
    const vardlen::PassData& p = c.passes[1];
    const double L1 = p.coneLength, S = std::max(L1 + p.bearingLength, p.entryDiameter / 2.0);
    const double f = std::clamp((n.y - S) / L1, 0.0, 1.0);
    const double ro = (p.entryDiameter + (p.exitDiameter - p.entryDiameter) * f) / 2.0;
    const double ri = (p.entryInnerDiameter + (p.exitInnerDiameter - p.entryInnerDiameter) * f) / 2.0;
    const double at = std::clamp((n.x - ri) / (ro - ri), 0.0, 1.0);
    const double t = c.passes[0].exitInnerDiameter / 2.0, R = c.passes[0].exitDiameter / 2.0;
    return t + at * (R - t);
}

TEST(CarryPassState, ModesCarryMirrorOrClearTheHistory)
{
    struct Case {
        int mode;
        double h3_sign;
        bool cleared;
    };
    for (const Case m : {Case{+1, 1.0, false}, Case{-1, -1.0, false}, Case{0, 0.0, true}}) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        auto c = two_passes({{10.0, 9.0, 8.0}, {0.0, 0.0, 0.0}, 0.0, 4.5});
        ASSERT_EQ(c->CarryPassState(0, m.mode), 1);
        // What pass 2 is given, sampled on the axis, half-way and at the
        // surface of the exit section of pass 1.
        const auto& given = c->workpieceMesh[1].enteringState;
        for (int s = 0; s < 3; ++s) {
            const double x = 4.5 * s / 2.0;
            EXPECT_NEAR(given[s].h1, m.cleared ? 0.0 : x, 1e-12);
            EXPECT_NEAR(given[s].h3, m.h3_sign * (1.0 + x), 1e-12);
            EXPECT_NEAR(given[s].damage, m.cleared ? 0.0 : x / 2.0, 1e-12);
        }
        for (const MeshNode& n : c->workpieceMesh[1].nodes) {
            if (m.cleared) {
                EXPECT_EQ(n.h1, 0.0);
                EXPECT_EQ(n.h3, 0.0);
                EXPECT_EQ(n.damage, 0.0);
                continue;
            }
            const double x = source_radius(*c, n);
            EXPECT_NEAR(n.h1, x, 1e-12);
            EXPECT_NEAR(n.h2, 2.0 - x, 1e-12);
            EXPECT_NEAR(n.h3, m.h3_sign * (1.0 + x), 1e-12);
            EXPECT_NEAR(n.h4, 3.0, 1e-12);
            EXPECT_NEAR(n.damage, x / 2.0, 1e-12);
        }
    }
}

// The wall of a tube moves inward by more than its thickness in one pass:
// every node of the next pass takes the values of its relative position
// across its own section, never values beyond the three samples (a node at
// the bore of the exit section is the inner sample, not a quadratic carried
// far past it).
TEST(CarryPassState, TubeWallIsCarriedByRelativePositionWithinTheSamples)
{
    struct Case {
        const char* what;
        Route route;
    };
    const Case cases[] = {
        {"thin wall 10/9.6 -> 9.5 -> 9", {{10.0, 9.5, 9.0}, {9.6, 9.1, 8.6}, 4.2, 4.8}},
        {"thick wall 10/4 -> 9.5 -> 9", {{10.0, 9.5, 9.0}, {4.0, 3.5, 3.0}, 1.4, 4.8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = two_passes(k.route);
        ASSERT_EQ(c->CarryPassState(0, +1), 1);
        const double t = k.route.bores[1] / 2.0, R = k.route.D[1] / 2.0;
        int inner = 0, outer = 0;
        for (const MeshNode& n : c->workpieceMesh[1].nodes) {
            const double x = source_radius(*c, n);
            EXPECT_NEAR(n.h1, x, 1e-12) << "node at " << n.x << ", " << n.y;
            EXPECT_GE(n.h1, t - 1e-12);
            EXPECT_LE(n.h1, R + 1e-12);
            EXPECT_NEAR(n.damage, x / 2.0, 1e-12);
            inner += x == t;
            outer += x == R;
        }
        EXPECT_GT(inner, 10);  // nodes at and inside the bore of their section
        EXPECT_GT(outer, 10);
    }
}

// A pass whose iteration did not converge hands on what it was given plus
// the homogeneous strain of its reduction, whatever history its unconverged
// field holds (here 0 to 4.5 across the exit, where the reduction gives
// 0.21): a wire 10 -> 9 stretches by ln(100/81) and thins by half of that
// across and around; a tube 10/9.6 -> 9.5/9.1 keeps its wall and stretches
// by what its mean diameter loses.
TEST(CarryPassState, PassThatDidNotConvergeHandsOnWhatItWasGivenAndItsHomogeneousStrain)
{
    struct Case {
        const char* what;
        Route route;
        double hoop, wall;
    };
    const Case cases[] = {
        {"wire 10 -> 9 -> 8", {{10.0, 9.0, 8.0}, {0.0, 0.0, 0.0}, 0.0, 4.5}, std::log(0.9), std::log(0.9)},
        {"tube 10/9.6 -> 9.5/9.1 -> 9/8.6", {{10.0, 9.5, 9.0}, {9.6, 9.1, 8.6}, 4.2, 4.8}, std::log(18.6 / 19.6), 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const int mode : {+1, -1}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            auto c = two_passes(k.route);
            c->results[0].openMeasures = {exchange::Measure::def};
            // Given to pass 1: 0.1, 0.2 and 0.3 of strain history and damage
            // across its wall, and shear of the opposite sign.
            for (int s = 0; s < 3; ++s) {
                vardlen::PointValues& v = c->workpieceMesh[0].enteringState[s];
                v.h1 = v.h4 = -0.05 * (s + 1);
                v.h2 = 0.1 * (s + 1);
                v.h3 = -0.1 * (s + 1);
                v.damage = 0.1 * (s + 1);
            }
            ASSERT_EQ(c->CarryPassState(0, mode), 1);
            const auto& given = c->workpieceMesh[1].enteringState;
            for (int s = 0; s < 3; ++s) {
                SCOPED_TRACE("sample " + std::to_string(s));
                EXPECT_NEAR(given[s].h1, -0.05 * (s + 1) + k.wall, 1e-12);
                EXPECT_NEAR(given[s].h2, 0.1 * (s + 1) - k.hoop - k.wall, 1e-12);
                EXPECT_NEAR(given[s].h3, -0.1 * (s + 1) * mode, 1e-12);
                EXPECT_NEAR(given[s].h4, -0.05 * (s + 1) + k.hoop, 1e-12);
                EXPECT_NEAR(given[s].damage, 0.1 * (s + 1), 1e-12);
            }
            // The nodes of pass 2 take them by their place across the wall,
            // never beyond them.
            const double lowest = 0.1 - k.hoop - k.wall, highest = 0.3 - k.hoop - k.wall;
            for (const MeshNode& n : c->workpieceMesh[1].nodes) {
                EXPECT_GE(n.h2, lowest - 1e-12);
                EXPECT_LE(n.h2, highest + 1e-12);
            }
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

    // A pass whose strain and temperature updates never ran holds the
    // temperature and strain it was given: no Tsr, no Rm, the same contact.
    c->results[0].updated = false;
    ASSERT_EQ(c->ComputeIntegralParameters(), 1);
    EXPECT_TRUE(std::isnan(c->results[0].meanExitTemperature));
    EXPECT_TRUE(std::isnan(c->results[0].strength));
    EXPECT_NEAR(c->results[0].radialForce, band * -106.0, 1e-9 * band * 106.0);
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
        mesh.nodes[k].Sx = -1.0;
    }
    mesh.elementCount = 1;
    c->ComputeIntegralParameters();
    EXPECT_DOUBLE_EQ(c->results[0].radialForce, -3.1415926 * 1.0 * std::sqrt(2.0));
}

// A die presses and never pulls: the bands of the contact where the radial
// stress is a pull (as over a bearing that holds a wire under a high drawing
// stress) count neither in the radial force nor in the mean contact stress,
// and a pass whose pull outweighs its pressure is told apart.
TEST(ComputeIntegralParameters, OnlyTheContactThatPressesCounts)
{
    struct Case {
        const char* what;
        double at4, at6, at8;       // the radial stress of the contact nodes at y = 4, 6 and 8
        double pressing, pulling;   // the mean stresses of the bands 4-6 and 6-8 that press and pull
        double pressingBands;       // how many bands press
        bool tensileContact;
    };
    const Case cases[] = {
        {"no pull", -100.0, -100.0, -100.0, -100.0, 0.0, 2.0, false},
        {"a pull below the pressure", -200.0, -100.0, 140.0, -150.0, 20.0, 1.0, false},
        {"a pull above the pressure", -100.0, -100.0, 400.0, -100.0, 150.0, 1.0, true},
    };
    const double band = 3.1415926 * 4.0 * 2.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = marked_pass();
        for (MeshNode& n : c->workpieceMesh[0].nodes)
            n.Sx = n.y <= 4.0 ? k.at4 : n.y <= 6.0 ? k.at6 : k.at8;
        c->ComputeIntegralParameters();
        const vardlen::PassResults& r = c->results[0];
        EXPECT_NEAR(r.radialForce, k.pressing * k.pressingBands * band, 1e-9 * band * 200.0);
        EXPECT_NEAR(r.contactStress, k.pressing, 1e-9 * 200.0);
        EXPECT_NEAR(r.tensileForce, k.pulling * band, 1e-9 * band * 200.0);
        EXPECT_EQ(r.tensileContact, k.tensileContact);
    }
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

// The exit wall of a tube drawn without a mandrel is the root of the wall
// model's equation (its residual F below), never its spurious zero at u = 0
// where F vanishes for every wall, with the bore no wider than it came in and
// still open; beyond that the model has no wall and says which limit it
// crosses.
TEST(ScanMinimum, ExitWallOfASinkingPassIsTheModelsRootWithinItsLimits)
{
    const double a6 = 6.0 * vardlen::kDegreesToRadians;
    const auto residual = [](double a, double mu, double c, double R0, double R1, double h) {
        const double g = R1 / R0, B = 1.0 + mu / std::tan(a), u = 1.0 - (h + c) / (R0 + R1);
        return (1.0 - u) * std::log((g + 3.0 * u * u) / (1.0 + 3.0 * u * u)) + 2.0 * B * u * std::log(h / c) -
               std::log(g);
    };
    struct Case {
        const char* what;
        double D0, d0, D1, a, mu;
        double bore;       // exit bore; NaN: no wall
        const char* why;   // the limit named when there is no wall
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"thin wall: thins a little", 10.0, 9.6, 9.5, a6, 0.03, 9.1084, ""},
        {"20/16 -> 18", 20.0, 16.0, 18.0, 8.0 * vardlen::kDegreesToRadians, 0.05, 14.2065, ""},
        {"thick wall 10/4: the bore narrows", 10.0, 4.0, 9.5, a6, 0.03, 3.5308, ""},
        {"thick wall 10/1: the wall thickens", 10.0, 1.0, 9.5, a6, 0.03, 0.4094, ""},
        {"10/2 -> 8: the wall would close the bore", 10.0, 2.0, 8.0, a6, 0.03, none,
         "its wall would thicken to the exit radius, 4 mm, or beyond and close the bore"},
        {"no die angle", 10.0, 4.0, 9.5, 0.0, 0.03, none,
         "the wall model takes a die angle above 0, a wall and an outer diameter that shrinks"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const double c = k.D0 - k.d0, R0 = k.D0 / 2.0, R1 = k.D1 / 2.0;
        std::string why = "stale";
        const double h = PassCalculation::ScanMinimum(k.a, k.mu, c, R0, R1, &why);
        if (std::isnan(k.bore)) {
            EXPECT_TRUE(std::isnan(h)) << h;
            EXPECT_EQ(why, k.why);
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_NEAR(k.D1 - h, k.bore, 1e-4);
        EXPECT_LE(k.D1 - h, k.d0);  // sinking never widens the bore
        EXPECT_GE(h, c / 2.0);
        EXPECT_NEAR(residual(k.a, k.mu, c, R0, R1, h), 0.0, 1e-12);
        EXPECT_GT(std::fabs(1.0 - (h + c) / (R0 + R1)), 0.05);  // far from u = 0
        EXPECT_EQ(PassCalculation::ScanMinimum(k.a, k.mu, c, R0, R1), h);
    }
}

}  // namespace
