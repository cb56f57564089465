/*
 * Checks the closed outlines a drawing route gives its workpiece and die, and the two files they
 * are written to. The helpers set up a one-pass route and rebuild its workpiece outline on
 * request, because WriteContours leaves a re-spaced one in the mesh. Refinement moves point k of
 * the 44-point outline to index 4k, which is why the tests look points up by 4 * k. They call
 * WriteContours before reading the die zone limits or the die ring of the mesh. The files have
 * relative names, so the scratch directory has to exist before anything is written.
 */
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

using testing_support::read_bytes;
using vardlen::ContourPointSet;
using vardlen::PassCalculation;
using vardlen_test::i32_at;
using vardlen_test::polygon_area;
using vardlen_test::r8_at;
using vardlen_test::set_die;
using vardlen_test::set_pass;

namespace {

// The fixture pass: D0 = 10, D1 = 9, solid wire, 6 degrees, bearing 1.
std::unique_ptr<PassCalculation> fixture_route()
{
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 1;
    set_die(*c, 10.0);
    set_pass(*c, 0, 10.0, 9.0, 6.0, 1.0);
    return c;
}

// The workpiece contour of the first pass as it is built, before
// WriteContours re-spaces it for the mesher.
std::unique_ptr<ContourPointSet> built_work(PassCalculation& c)
{
    std::unique_ptr<ContourPointSet> work, die;
    // Both pointers are filled here; the die ring is freed on return and the caller owns the
    // workpiece contour.
    c.BuildPassContours(0, work, die);
    return work;
}

// Builds the contour anew at each call from the route as it then stands, so a change to the route
// shows in the next value read.
double r_of(PassCalculation& c, int k) { return built_work(c)->radialCoords[k]; }
double z_of(PassCalculation& c, int k) { return built_work(c)->axialCoords[k]; }

TEST(PassContours, FixturePassGeometry)
{
    testing_support::ScratchDir dir;
    auto c = fixture_route();
    // Half the loss in diameter over the tangent of the die angle: 0.5 / tan(6 deg) = 0.5 /
    // 0.105104 = 4.7572.
    EXPECT_DOUBLE_EQ(c->passes[0].coneLength, 4.757182308856388);
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;

    const std::unique_ptr<ContourPointSet> built = built_work(*c);
    const ContourPointSet& work = *built;
    const ContourPointSet& die = *c->dieMesh[0].contour;
    // Two refinements double the count, 44 to 88 to 176, and segmentCount holds the count before
    // the last doubling.
    ASSERT_EQ(work.pointCount, 176);
    EXPECT_EQ(work.segmentCount, 88);
    ASSERT_EQ(die.pointCount, 28);
    // The 44 points before refinement are every fourth point after it.
    EXPECT_NEAR(std::fabs(polygon_area(work, 4)), 81.78984790120352, 1e-12);
    // Midpoints lie on the straight edges, so refining must not change the area. By parts, entry 5
    // S, cone 4.75 L1, bearing 4.5 and exit 4.5 S give 28.79 + 22.60 + 4.50 + 25.91 = 81.79.
    EXPECT_NEAR(std::fabs(polygon_area(work)), 81.78984790120352, 1e-12);

    // Cone and bearing together, 5.757, which here exceeds the entry radius of 5. Wire before the
    // die, die zone and wire behind it are then equally long, and the contour ends at 3 S = 17.27.
    const double S = 1.0 + c->passes[0].coneLength;
    EXPECT_EQ(c->passes[0].dieZoneStart, S);
    EXPECT_EQ(c->passes[0].dieZoneEnd, 2 * S);
    // Solid wire: the inner surface (points 0 to 20) lies on the axis.
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(r_of(*c, 4 * k), 0.0) << "point " << k;
    EXPECT_EQ(r_of(*c, 4 * 21), 9.0 / 4);
    EXPECT_EQ(r_of(*c, 4 * 43), 10.0 / 4);
    EXPECT_DOUBLE_EQ(z_of(*c, 4 * 20), 3 * S);
    // The cone runs straight from D0/2 at z = S to D1/2 at z = S + L1.
    for (int j = 0; j <= 12; ++j) {
        // j runs against the drawing direction: point 28 is the corner with the bearing, at radius
        // 4.5, and point 40 the start of the cone, at radius 5.
        const int k = 4 * (28 + j);
        EXPECT_NEAR(r_of(*c, k), 4.5 + j * 0.5 / 12, 1e-14) << "cone point " << j;
        EXPECT_NEAR(z_of(*c, k), S + c->passes[0].coneLength * (1 - j / 12.0), 1e-14) << "cone point " << j;
    }
    // The die ring meets the workpiece along the bearing.
    EXPECT_EQ(die.radialCoords[0], r_of(*c, 4 * 26));
    // The die ring is indexed directly, as its 28 points carry no factor 4.
    EXPECT_EQ(die.axialCoords[4], z_of(*c, 4 * 24));
    EXPECT_EQ(die.radialCoords[26], r_of(*c, 4 * 27));
}

TEST(PassContours, ContourFileHasItsHeaderAndPoints)
{
    testing_support::ScratchDir dir;
    auto c = fixture_route();
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;

    struct Case {
        ContourPointSet* contour;
        int points;
        // The integer at byte 44 is 16 per point, kept within bounds: 2816 becomes 2600 and 448
        // becomes 480.
        int node_value;
    };
    const std::unique_ptr<ContourPointSet> built = built_work(*c);
    for (const Case& k : {Case{built.get(), 176, 2600},  // 16 x 176 lowered
                          Case{c->dieMesh[0].contour.get(), 28, 480}}) {     // 16 x 28 raised
        SCOPED_TRACE(k.points);
        ASSERT_EQ(k.contour->WriteMeshContour(), 1);
        const std::string f = read_bytes("cont.tmp");
        // Five doubles and six 32-bit integers make the 64-byte header, and each point adds two
        // doubles: 2880 bytes for the workpiece, 512 for the die.
        ASSERT_EQ(f.size(), 64u + 16u * k.points);
        EXPECT_EQ(r8_at(f, 0), 1e-7);
        EXPECT_EQ(r8_at(f, 8), 30.0);
        EXPECT_EQ(r8_at(f, 16), 10.0);
        EXPECT_EQ(r8_at(f, 24), 0.01);
        EXPECT_EQ(r8_at(f, 32), 0.01);
        EXPECT_EQ(i32_at(f, 40), 480);
        EXPECT_EQ(i32_at(f, 44), k.node_value);
        EXPECT_EQ(i32_at(f, 48), 1);  // one closed contour
        EXPECT_EQ(i32_at(f, 52), k.points);
        EXPECT_EQ(i32_at(f, 56), 1);  // one sub-contour
        EXPECT_EQ(i32_at(f, 60), k.points);
        for (int p = 0; p < k.points; ++p) {
            EXPECT_EQ(r8_at(f, 64 + 16 * p), k.contour->radialCoords[p]);
            EXPECT_EQ(r8_at(f, 72 + 16 * p), k.contour->axialCoords[p]);
        }
    }
}

TEST(PassContours, ContourListHoldsEveryPassOfTheRoute)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 3;
    set_die(*c, 10.0);
    set_pass(*c, 0, 10.0, 9.0, 6.0, 1.0);
    set_pass(*c, 1, 9.0, 8.2, 7.0, 0.8);
    set_pass(*c, 2, 8.2, 7.5, 8.0, 0.6);
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;

    std::ifstream in("conturs.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Each pass: its index, then its re-spaced contour, point by point.
    std::size_t at = 1;
    ASSERT_EQ(lines[0], "3");
    for (int i = 0; i < 3; ++i) {
        // This is the re-spaced contour, so its point count is read from it and not taken as 176.
        const ContourPointSet& work = *c->workpieceMesh[i].contour;
        ASSERT_GT(work.pointCount, 0);
        ASSERT_LT(at + static_cast<std::size_t>(work.pointCount), lines.size() + 1);
        EXPECT_EQ(lines[at], std::to_string(i) + " ");
        for (int k = 0; k < work.pointCount; ++k) {
            char line[64];
            // The axial coordinate comes first here, whereas cont.tmp puts the radial one first.
            std::snprintf(line, sizeof line, "%d\t%f\t%f ", k, work.axialCoords[k], work.radialCoords[k]);
            EXPECT_EQ(lines[at + 1 + static_cast<std::size_t>(k)], line);
        }
        at += 1 + static_cast<std::size_t>(work.pointCount);
    }
    EXPECT_EQ(lines.size(), at);
    EXPECT_EQ(lines[2], "0\t0.000000\t0.000000 ");
}

TEST(PassContours, TubeWallRunsFromTheInnerToTheOuterDiameter)
{
    testing_support::ScratchDir dir;
    auto c = std::make_unique<PassCalculation>();
    c->passCount = 1;
    set_die(*c, 20.0);
    set_pass(*c, 0, 20.0, 18.0, 10.0, 2.0, 14.0, 12.5);
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;
    for (const int k : {0, 1, 2})
        EXPECT_EQ(r_of(*c, 4 * k), 7.0);
    for (const int k : {19, 20})
        EXPECT_EQ(r_of(*c, 4 * k), 6.25);
    // Points 21 and 43 lie midway through the wall, at the mean of both radii: (9 + 6.25) / 2 =
    // 7.625 at the exit and (10 + 7) / 2 = 8.5 at the entry.
    EXPECT_EQ(r_of(*c, 4 * 21), (18.0 + 12.5) / 4);
    EXPECT_EQ(r_of(*c, 4 * 43), (20.0 + 14.0) / 4);
}

TEST(PassContours, DieCorrectionShiftsTheBearingEntryAndBendsTheCone)
{
    testing_support::ScratchDir dir;
    auto c = fixture_route();
    const double L1 = c->passes[0].coneLength;
    auto& dc = c->workpieceMesh[0].correction;

    // Twelve equal values: no bend, but the bearing entry moves out by dR.
    dc.correctionDR.fill(0.05);
    for (int k = 0; k < 12; ++k)
        dc.correctionZ[k] = k * (1.0 + L1) / 11;
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;
    EXPECT_DOUBLE_EQ(r_of(*c, 4 * 28), 4.55);
    // The entry end of the cone stays at radius 5, so the remaining 0.45 is spread over twelve
    // steps of 0.0375.
    for (int j = 1; j <= 11; ++j)
        EXPECT_NEAR(r_of(*c, 4 * (28 + j)), 4.55 + j * (1.0 - 0.1) / 24, 1e-14) << "cone point " << j;

    // A bump in the middle of the cone bends it by the interpolated value.
    dc.correctionDR[6] = 0.2;
    ASSERT_EQ(c->WriteContours(), 1) << c->lastError;
    for (int j = 1; j <= 11; ++j) {
        // Correction Z counts back from the exit end of the bearing, so cone point j lies at the
        // bearing length plus j twelfths of the cone; j = 6 gives 1 + 2.379 = 3.379.
        const double k = dc.EvalCorrection(1.0 + j * L1 / 12);
        EXPECT_NEAR(r_of(*c, 4 * (28 + j)), 4.55 + j * (1.0 - 0.1) / 24 + k, 1e-14) << "cone point " << j;
    }
}

TEST(PassContours, ToolLengthsReplaceThePlainOnesOnlyWhenTheBearingIsNotShorter)
{
    testing_support::ScratchDir dir;
    auto c = fixture_route();
    const double L1 = c->passes[0].coneLength;

    c->passes[0].toolBearingLength = 0.5;  // shorter than the bearing of the pass table: ignored
    c->passes[0].toolConeLength = 99.0;
    ASSERT_EQ(c->WriteContours(), 1);
    EXPECT_EQ(c->passes[0].dieZoneStart, 1.0 + L1);

    c->passes[0].toolBearingLength = 1.25;
    c->passes[0].toolConeLength = L1 - 0.25;
    ASSERT_EQ(c->WriteContours(), 1);
    EXPECT_EQ(c->passes[0].dieZoneStart, 1.25 + (L1 - 0.25));
    // The tool lengths add up to the same 5.757 as the plain ones, so the zone start hardly tells
    // them apart. The corner does: it moves from 10.514 to 10.264.
    EXPECT_DOUBLE_EQ(z_of(*c, 4 * 28), c->passes[0].dieZoneStart + L1 - 0.25);
}

TEST(PassContours, FilletRoundsTheCornerOfConeAndBearing)
{
    testing_support::ScratchDir dir;
    auto plain = fixture_route();
    ASSERT_EQ(plain->WriteContours(), 1);
    auto rounded = fixture_route();
    rounded->passes[0].filletRadius = 2.0;
    ASSERT_EQ(rounded->WriteContours(), 1);

    const std::unique_ptr<ContourPointSet> built_a = built_work(*plain), built_b = built_work(*rounded);
    const ContourPointSet& a = *built_a;
    const ContourPointSet& b = *built_b;
    // The corner moves by R / sin(half) - R, half being half the angle between
    // the bearing and the cone.
    const double half = (3.1415926 - plain->passes[0].dieAngle) / 2;
    const double moved = std::hypot(b.radialCoords[112] - a.radialCoords[112],
                                    b.axialCoords[112] - a.axialCoords[112]);
    EXPECT_NEAR(moved, 2.0 / std::sin(half) - 2.0, 1e-9);
    int changed = 0;
    for (int k = 0; k < 176; ++k) {
        const bool same = a.radialCoords[k] == b.radialCoords[k] && a.axialCoords[k] == b.axialCoords[k];
        if (!same) {
            ++changed;
            // Index 112 is the corner, point 28 before refinement; the rounding may reach at most
            // 14 refined points to either side.
            EXPECT_LE(std::abs(k - 112), 14) << "point " << k;
        }
    }
    EXPECT_GT(changed, 1);
}

TEST(PassContours, RouteWithoutAProperDieConeIsRefused)
{
    struct Case {
        const char* what;
        void (*spoil)(PassCalculation&);
        std::string message;
    };
    const Case cases[] = {
        {"die angle 0", [](PassCalculation& c) { set_pass(c, 1, 9.0, 8.0, 0.0, 1.0); },
         "Pass 2: the die cone has no length (cone length inf mm); the die angle must lie above 0 "
         "and D1 below the entry diameter"},
        {"no reduction", [](PassCalculation& c) { set_pass(c, 1, 9.0, 9.0, 6.0, 1.0); },
         "Pass 2: the die cone has no length (cone length 0.000000 mm); the die angle must lie "
         "above 0 and D1 below the entry diameter"},
        {"die correction points on one Z",
         [](PassCalculation& c) {
             auto& dc = c.workpieceMesh[1].correction;
             // Twelve equal values count as no correction, so one has to differ before the Z
             // values matter.
             dc.correctionDR[5] = 0.1;
             for (int k = 0; k < 12; ++k)
                 dc.correctionZ[k] = k;
             // Repeats the Z of index 3; the message counts points from 1, hence 4 and 8.
             dc.correctionZ[7] = 3.0;
         },
         "Pass 2: die correction points 4 and 8 share Z = 3.000000 mm"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testing_support::ScratchDir dir;
        auto c = std::make_unique<PassCalculation>();
        c->passCount = 2;
        set_die(*c, 10.0);
        set_pass(*c, 0, 10.0, 9.0, 6.0, 1.0);
        set_pass(*c, 1, 9.0, 8.0, 6.0, 1.0);
        k.spoil(*c);
        EXPECT_EQ(c->WriteContours(), 0);
        EXPECT_EQ(c->lastError, k.message);
        EXPECT_FALSE(std::filesystem::exists("conturs.txt"));
        // Only pass 2 is spoiled, yet the sound first pass must get no contour either: a route is
        // refused as a whole.
        EXPECT_FALSE(c->workpieceMesh[0].contour);
    }
}

TEST(PassContours, RefinementPutsMidpointsBetweenThePoints)
{
    ContourPointSet c(4);
    c.radialCoords = {0, 2, 2, 0};
    c.axialCoords = {0, 0, 4, 4};
    ASSERT_EQ(c.RefineContour(), 1);
    EXPECT_EQ(c.pointCount, 8);
    // Remains the number of points before refinement, not the new one.
    EXPECT_EQ(c.segmentCount, 4);
    // Old points land on even indices and midpoints on odd ones; the last midpoint, (0, 2), closes
    // the ring between the last point and the first.
    EXPECT_EQ(c.radialCoords, (std::vector<double>{0, 1, 2, 2, 2, 1, 0, 0}));
    EXPECT_EQ(c.axialCoords, (std::vector<double>{0, 0, 0, 2, 4, 4, 4, 2}));
}

}  // namespace
