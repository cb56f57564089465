// A route started after another: opened from a document, it starts as a new
// session would hold it, whatever the calculation held before, and a document
// that is refused changes nothing, its path included; a wire typed in after a
// tube keeps no bore of the tube.
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <type_traits>

using vardlen::kPassSlots;
using vardlen::OpenRouteDocument;
using vardlen::PassCalculation;
using vardlen::PassData;

namespace {

// A three-pass route document with a die correction in pass 2 and results,
// and the remains of a longer route in the passes after it.
void write_route(const char* path)
{
    PassCalculation calc;
    const double d1[] = {4.3968, 3.8664, 3.4};
    for (int i = 0; i < kPassSlots; ++i) {
        PassData& p = calc.passes[i];
        p.exitDiameter = i < 3 ? d1[i] : 0.0;
        p.entryDiameter = i == 0 ? 5.0 : i < 4 ? d1[i - 1] : 0.0;
        p.bearingLength = 1.0;
        p.dieAngle = 6.0 * vardlen::kDegreesToRadians;
        p.coneLength = 2.5 + i;
        p.dieTemperature = 150.0 + i;
        p.spareValue4 = 0.5 * i;
        calc.results[i].radialForce = -1000.0 * (i + 1);
    }
    calc.initialDiameter = 5.0;
    calc.workpieceMesh[1].correction.correctionCount = 5;
    calc.workpieceMesh[1].correction.correctionZ[3] = 2.0;
    calc.workpieceMesh[1].correction.correctionDR[3] = 0.01;
    calc.documentPath = path;
    ASSERT_EQ(calc.WriteDocument(), 1);
}

// A calculation after a session's work: every value of every pass set (the
// tool parameters of each pass, the tube walls, what the take-over and the
// contours work out), the solver's iteration record, meshes of every pass.
void work_on(PassCalculation& calc)
{
    static_assert(std::is_trivially_copyable_v<PassData>);
    for (int i = 0; i < kPassSlots; ++i) {
        std::memset(static_cast<void*>(&calc.passes[i]), 0x3f, sizeof(PassData));
        calc.results[i].iterations = 31;
        calc.results[i].openMeasures.push_back(exchange::Measure{});
        for (vardlen::PassMesh* mesh : {&calc.workpieceMesh[i], &calc.dieMesh[i]}) {
            mesh->nodes.resize(6);
            mesh->elements.resize(1);
            mesh->nodeCount = 6;
            mesh->elementCount = 1;
            mesh->contour = std::make_unique<vardlen::ContourPointSet>(44);
            mesh->materialLines.gridPointCount = 24;
            mesh->correction.correctionZ[1] = 9.0;
            mesh->divisions = 96;  // a refined mesh, as a test asks for
        }
    }
    calc.viewerBodies[0].vertexCount = 100;
}

}  // namespace

TEST(StartRoute, OpenedDocumentStartsAsANewSessionWouldHoldIt)
{
    testing_support::ScratchDir scratch;
    write_route("b.mvp");
    PassCalculation fresh;
    ASSERT_EQ(OpenRouteDocument(fresh, "b.mvp"), 1);

    PassCalculation used;
    work_on(used);
    ASSERT_EQ(OpenRouteDocument(used, "b.mvp"), 1) << used.lastError;
    EXPECT_EQ(used.documentPath, "b.mvp");
    for (int i = 0; i < kPassSlots; ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        EXPECT_EQ(used.passes[i], fresh.passes[i]);
        EXPECT_EQ(used.passes[i].toolBearingLength, 0.0);
        EXPECT_EQ(used.passes[i].exitInnerDiameter, 0.0);
        EXPECT_EQ(used.results[i].radialForce, fresh.results[i].radialForce);
        EXPECT_EQ(used.results[i].iterations, 0);
        EXPECT_TRUE(used.results[i].openMeasures.empty());
        // The meshes go; the die correction is the document's.
        for (const vardlen::PassMesh* mesh : {&used.workpieceMesh[i], &used.dieMesh[i]}) {
            EXPECT_EQ(mesh->nodeCount, 0);
            EXPECT_TRUE(mesh->nodes.empty());
            EXPECT_EQ(mesh->contour, nullptr);
            EXPECT_EQ(mesh->materialLines.gridPointCount, 0);
            EXPECT_EQ(mesh->divisions, 96);
        }
        const vardlen::DieCorrection& got = used.workpieceMesh[i].correction;
        const vardlen::DieCorrection& stored = fresh.workpieceMesh[i].correction;
        EXPECT_EQ(got.correctionCount, stored.correctionCount);
        EXPECT_EQ(got.correctionZ, stored.correctionZ);
        EXPECT_EQ(got.correctionDR, stored.correctionDR);
        EXPECT_EQ(used.dieMesh[i].correction.correctionZ[1], 0.0);
        EXPECT_EQ(used.workpieceMesh[i].tablePath, "Pass_" + std::to_string(i + 1) + ".inf");
    }
    EXPECT_EQ(used.passes[2].exitDiameter, 3.4);
    EXPECT_EQ(used.passes[7].spareValue4, 3.5);
    EXPECT_EQ(used.workpieceMesh[1].correction.correctionDR[3], 0.01);
    EXPECT_EQ(used.viewerBodies[0].vertexCount, 0);
}

TEST(StartRoute, RefusedDocumentLeavesTheCalculationAndItsPathAsTheyWere)
{
    testing_support::ScratchDir scratch;
    write_route("b.mvp");
    PassCalculation calc;
    ASSERT_EQ(OpenRouteDocument(calc, "b.mvp"), 1);
    calc.passes[1].toolBearingLength = 1.25;  // the tool parameters of the route

    // The document cut short, and a file that is not there.
    std::filesystem::copy_file("b.mvp", "cut.mvp");
    std::filesystem::resize_file("cut.mvp", 4000);
    for (const char* path : {"cut.mvp", "missing.mvp"}) {
        EXPECT_EQ(OpenRouteDocument(calc, path), 0) << path;
        EXPECT_FALSE(calc.lastError.empty()) << path;
        EXPECT_EQ(calc.documentPath, "b.mvp") << path;
        EXPECT_EQ(calc.passes[1].toolBearingLength, 1.25) << path;
        EXPECT_EQ(calc.passes[2].exitDiameter, 3.4) << path;
    }
}

TEST(StartRoute, WireTakenOverAfterATubeHasNoBore)
{
    testing_support::ScratchDir scratch;
    std::filesystem::copy_file(EXAMPLES_DIR "/material.reo", "material.reo");
    const auto calc = std::make_unique<PassCalculation>();
    vardlen::DrawingDialogData d;
    d.valueD0 = 20.0;
    d.valued0 = 16.0;
    const double d1[] = {18.0, 16.5, 15.0};
    for (int i = 0; i < 3; ++i)
        d.passD1[i] = d1[i];
    vardlen::HeadlessWindow window;
    vardlen::TransferDialogData(*calc, d, window);
    ASSERT_GT(calc->passes[1].exitInnerDiameter, 0.0);

    d.valued0 = 0.0;
    vardlen::TransferDialogData(*calc, d, window);
    for (int i = 0; i < kPassSlots; ++i) {
        EXPECT_EQ(calc->passes[i].entryInnerDiameter, 0.0) << "pass " << i + 1;
        EXPECT_EQ(calc->passes[i].exitInnerDiameter, 0.0) << "pass " << i + 1;
    }
}
