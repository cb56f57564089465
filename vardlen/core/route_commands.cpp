#include "vardlen/core/route_commands.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

namespace vardlen {

namespace {

std::string pass_name(int i) { return "Pass " + std::to_string(i + 1); }

// The mesh steps of one contour: "cont.tmp", the mesher, "gr2d.tmp", codes,
// relaxation, extents and the contour's nearest nodes.
bool mesh_contour(PassMesh& mesh, std::string& why)
{
    if (!mesh.contour) {
        why = "no contour";
        return false;
    }
    if (!mesh.contour->WriteMeshContour()) {
        mesh.ClearMesh();
        why = mesh.contour->lastError;
        return false;
    }
    if (!mesh.GeneratePassMesh()) {
        why = mesh.lastError;
        return false;
    }
    mesh.ClassifyNodes();
    mesh.RelaxMesh();
    mesh.UpdateMeshExtents();
    mesh.MapContourToNodes();
    return true;
}

// The grain model of a "Micro scale" calculation, placed near the outer
// surface at the entry of the first pass.
bool set_up_grain_model(PassCalculation& calc, const DrawingDialogData& dialog, std::string& why)
{
    GrainModel& g = calc.grainModel;
    if (!g.ReadGrainMesh()) {
        why = g.lastError;
        return false;
    }
    g.grainSize = dialog.grainDiameter;
    g.sampleCount = 2;
    g.sampleX[0] = 50.0;
    g.sampleY[0] = 50.0;
    g.sampleX[1] = 50.0;
    g.sampleY[1] = 57.0;
    g.MapSamplesToNodes();
    g.targetX = calc.entryDiameter[0] / 2.0 - 2.0 * g.grainSize;
    g.targetY = 2.0 * g.grainSize;
    if (!g.PlaceGrainMesh()) {
        why = g.lastError;
        return false;
    }
    g.UpdateGrainBox();
    if (!g.WriteGrainViewerFile(0) || !g.StartGrainLog()) {
        why = g.lastError;
        return false;
    }
    return true;
}

// A tube's bore must lie within its outer diameter: at or beyond it the wall,
// meshes and results mean nothing.  Empty when the route is a wire or its
// bore fits.
std::string bore_too_wide(const DrawingDialogData& d)
{
    if (d.valued0 > 0.0 && d.valued0 >= d.valueD0)
        return "inner diameter " + platform::c_number(d.valued0) + " must be smaller than every outer diameter, D0 = " +
               platform::c_number(d.valueD0);
    return {};
}

// The bore of a tube narrows from pass to pass as the take-over has worked
// out its walls; a thick tube reduced hard would close it, and a mesh across
// the axis means nothing.  Empty when the bore stays open.
std::string bore_closed(const PassCalculation& calc, const DrawingDialogData& d, int passes)
{
    if (!(d.valued0 >= 0.0001))  // a solid wire, as the take-over decides
        return {};
    for (int i = 0; i < passes; ++i)
        if (!(calc.exitInnerDiameter[i] > 0.0))
            return "inner diameter " + platform::c_number(d.valued0) + " closes the bore: pass " + std::to_string(i + 1) +
                   " would end with an inner diameter of " + platform::c_number(calc.exitInnerDiameter[i]);
    return {};
}

}  // namespace

int RefreshPassResults(DrawingDialogData& d, DrawingDialogWindow& w)
{
    w.UpdateData(true);
    PassCalculation& calc = the_calculation();
    for (int i = 0; i < kPassRows; ++i)
        calc.dieAngle[i] = d.passAlf[i] * kDegreesToRadians;
    for (int i = 0; i < kPassRows; ++i) {
        const double out = calc.exitDiameter[i];
        const double el = out >= 0.001 ? (calc.entryDiameter[i] / out) * (calc.entryDiameter[i] / out) : 0.0;
        d.resultColumns[kColumnElongation][i] = el;
        calc.elongation[i] = el;
        d.passEL[i] = el;
    }
    return w.UpdateData(false) ? 1 : 0;
}

int TransferDialogData(DrawingDialogData& d, DrawingDialogWindow& w)
{
    PassCalculation& calc = the_calculation();
    for (int i = 0; i < kPassRows; ++i) {
        calc.friction[i] = d.passFtr[i];
        calc.dieAngle[i] = d.passAlf[i] * kDegreesToRadians;
    }
    calc.entryDiameter[0] = d.valueD0;
    for (int i = 1; i < kPassRows; ++i)
        calc.entryDiameter[i] = d.passD1[i - 1];
    for (int i = 0; i < kPassRows; ++i)
        calc.exitDiameter[i] = d.passD1[i];

    // Every row with a D1 counts, also one after an empty row.
    int passes = 0;
    for (int i = 0; i < kPassRows; ++i)
        if (calc.exitDiameter[i] >= 0.01) {
            ++passes;
            calc.finalDiameter = calc.exitDiameter[i];
            d.lastD1 = calc.exitDiameter[i];
        }
    calc.passCount = passes;

    // The inner diameters of a tube follow from its walls.
    calc.entryInnerDiameter[0] = d.valued0;
    if (d.valued0 >= 0.0001)
        for (int i = 0; i < passes; ++i) {
            const double wall = PassCalculation::ScanMinimum(
                calc.dieAngle[i], calc.friction[i], calc.entryDiameter[i] - calc.entryInnerDiameter[i],
                calc.entryDiameter[i] / 2.0, calc.exitDiameter[i] / 2.0);
            calc.exitInnerDiameter[i] = calc.exitDiameter[i] - wall;
            if (i + 1 < kPassRows)
                calc.entryInnerDiameter[i + 1] = calc.exitDiameter[i] - wall;
        }

    calc.finalDiameter = d.lastD1;
    calc.initialDiameter = d.valueD0;
    for (int i = 0; i < kPassRows; ++i) {
        calc.drawingSpeed[i] = d.passV1[i];
        calc.coneLength[i] = ConeLength(calc.entryDiameter[i], calc.exitDiameter[i], calc.dieAngle[i]);
        calc.entryZoneLength[i] = 1.5 * calc.coneLength[i];
        calc.bearingLength[i] = d.passL2[i];
    }
    calc.dieOuterDiameter = 5.0 * d.valueD0;
    calc.dieFaceDiameter = 2.0 * d.valueD0;
    calc.dieReliefDiameter = d.valueD0;
    calc.dieInletLength = d.valueD0 * 0.3333333333333333;
    calc.dieReliefLength = 0.5 * d.valueD0;
    for (int i = 0; i < kPassRows; ++i) {
        calc.annealFlag[i] = d.passANL[i];
        calc.reverseFlag[i] = d.passBW[i];
        calc.wireTemperature[i] = d.valueT0;
        calc.heatParameterA[i] = 100.0;
        calc.heatParameterB[i] = 30.0;
        calc.dieZoneStart[i] = calc.bearingLength[i] + calc.coneLength[i];
        calc.dieZoneEnd[i] = 2.0 * (calc.bearingLength[i] + calc.coneLength[i]);
    }
    RefreshPassResults(d, w);
    calc.currentMaterial.ReadMaterialRecord(calc.materialIndex + 1);
    return 1;
}

void OnOptimiseD1(DrawingDialogData& d, DrawingDialogWindow& w)
{
    w.UpdateData(true);
    PassCalculation& calc = the_calculation();
    int passes = 0;
    for (int i = 0; i < kPassRows; ++i)
        if (calc.exitDiameter[i] >= 0.01) {
            ++passes;
            d.lastD1 = calc.exitDiameter[i];
        }
    calc.passCount = passes;
    // Without passes or without D0 there is no route to divide.
    if (passes > 0 && d.valueD0 > 0.0) {
        const double lambda = std::exp(std::log((d.valueD0 / d.lastD1) * (d.valueD0 / d.lastD1)) / passes);
        for (int i = 0; i < passes; ++i) {
            d.resultColumns[kColumnElongation][i] = lambda;
            calc.elongation[i] = lambda;
        }
        const double q = std::exp(0.5 * std::log(lambda));
        d.passD1[0] = d.valueD0 / q;
        for (int k = 1; k < passes; ++k)
            d.passD1[k] = d.passD1[k - 1] / q;
    }
    w.UpdateData(false);
}

CalcOutcome OnCalc(DrawingDialogData& d, DrawingDialogWindow& w)
{
    PassCalculation& calc = the_calculation();
    CalcOutcome out;

    // The viewer buttons of the earlier route off; the dialog's values read.
    const int before = std::clamp(calc.passCount, 0, kPassRows);
    if (before > 0)
        w.EnableViewerButtons(0, before - 1, false);
    std::array<std::string, kPassRows> titles;
    for (int i = 0; i < kPassRows; ++i)
        titles[i] = pass_name(i);
    w.UpdateData(true);
    // A route that cannot be computed is refused before meshing: a tube bore
    // wider than the tube or closing on the way, a material that cannot be read.
    if (const std::string wide = bore_too_wide(d); !wide.empty()) {
        out.refused = true;
        out.problems.push_back(wide);
        return out;
    }
    TransferDialogData(d, w);
    RefreshPassResults(d, w);
    const int passes = std::clamp(calc.passCount, 0, kPassRows);
    out.passCount = passes;

    for (const std::string& why : {bore_closed(calc, d, passes), calc.currentMaterial.lastError})
        if (!why.empty()) {
            out.refused = true;
            out.problems.push_back(why);
            return out;
        }

    // The contours of every pass ("conturs.txt"); a pass without a die cone
    // refuses the route.
    if (!calc.WriteContours()) {
        out.refused = true;
        out.problems.push_back(calc.lastError);
        return out;
    }

    // The per-pass files of an earlier run go; a refused route has left them.
    static const std::pair<const char*, const char*> kPassFiles[] = {
        {"visual_", ".tmp"}, {"solver_", ".log"}, {"Pass_", ".inf"}};
    for (const auto& [stem, ending] : kPassFiles)
        for (int k = 1; k <= PassCalculation::kPassSlots; ++k) {
            std::error_code missing_is_fine;
            std::filesystem::remove(stem + std::to_string(k) + ending, missing_is_fine);
        }

    // The first material line's elongation; the grain placed at the entry.
    calc.workpieceMesh[0].materialLines.cumulativeElongation = 1.0;
    bool grain = d.microScale == 1;
    if (grain) {
        std::string why;
        if (!set_up_grain_model(calc, d, why)) {
            out.problems.push_back("The grain model: " + why);
            grain = false;
        }
    }

    // The workpiece and die meshes of every pass, with its starting state.
    std::array<bool, kPassRows> meshed{};
    for (int i = 0; i < passes; ++i) {
        PassMesh& work = calc.workpieceMesh[i];
        std::string why;
        meshed[i] = mesh_contour(work, why);
        if (!meshed[i])
            out.problems.push_back(pass_name(i) + ": the workpiece was not meshed: " + why);
        work.entryRadius = calc.entryDiameter[i] / 2.0;
        work.exitRadius = calc.exitDiameter[i] / 2.0;
        work.coneStart = calc.bearingLength[i] + calc.coneLength[i];
        work.coneEnd = calc.bearingLength[i] + 2.0 * calc.coneLength[i];
        work.passDiameters = {calc.entryDiameter[i], calc.entryInnerDiameter[i], calc.exitDiameter[i],
                              calc.exitInnerDiameter[i]};
        if (!mesh_contour(calc.dieMesh[i], why))
            out.problems.push_back(pass_name(i) + ": the die was not meshed: " + why);
        if (i > 0)
            work.materialLines.cumulativeElongation =
                calc.elongation[i - 1] * calc.workpieceMesh[i - 1].materialLines.cumulativeElongation;
        for (MeshNode& n : work.nodes) {
            n.T = d.valueT0;
            n.strain = n.h1 = n.h2 = n.h3 = n.h4 = 0.0;
        }
        for (const int column : {kColumnSx, kColumnPx, kColumnPy, kColumnSy, kColumnRm, kColumnTsr})
            d.resultColumns[column][i] = 0.0;
    }

    // The passes, solved and chained one after the other; the grain steps
    // through each solved pass.
    calc.AssignBoundaryCodes();
    w.ShowMinimised();
    w.SetWindowText("Run begin...");
    std::array<bool, kPassRows> solved{};
    for (int i = 0; i < passes; ++i) {
        const bool chained = i == 0 || solved[i - 1];
        if (meshed[i] && !chained)
            out.problems.push_back(pass_name(i) + ": not solved, the pass before it failed");
        if (meshed[i] && chained) {
            if (!calc.WriteSolverInput(i)) {
                out.problems.push_back(pass_name(i) + ": " + calc.lastError);
            } else {
                const std::int32_t index = i;
                library_entries().solver(index);
                if (!calc.ReadSolverOutput(i)) {
                    out.problems.push_back(pass_name(i) + ": no solver result: " + calc.lastError);
                } else {
                    solved[i] = true;
                    calc.ComputeFractureStrain(i);
                    calc.workpieceMesh[i].IntegrateHistory();
                    if (grain && !calc.RunGrainStep(i))
                        out.problems.push_back(calc.lastError);
                    if (i < passes - 1 && meshed[i + 1]) {
                        const int mode = calc.annealFlag[i + 1] ? 0 : calc.reverseFlag[i + 1] ? -1 : 1;
                        calc.CarryPassState(i, mode);
                    }
                }
            }
        }
        w.SetWindowText(titles[i]);
    }

    // The material lines through the solved passes.
    w.SetWindowText("Solve OK");
    w.ShowMaximised();
    for (int i = 0; i < passes; ++i) {
        if (!solved[i])
            continue;
        const int mode = i == 0 ? 0 : calc.reverseFlag[i] ? 2 : 1;
        PassMesh& work = calc.workpieceMesh[i];
        if (!calc.SeedMaterialLines(mode, i))
            out.problems.push_back(pass_name(i) + ": " + calc.lastError);
        else if (!work.TraceLagrangeLines())
            out.problems.push_back(pass_name(i) + ": " + work.lastError);
    }
    w.SetWindowText("GenLineLagrange OK");

    // The integral results into the results list; the viewer buttons on.
    w.UpdateData(true);
    calc.ComputeIntegralParameters();
    for (int i = 0; i < passes; ++i) {
        d.resultColumns[kColumnSx][i] = calc.contactStress[i];
        d.resultColumns[kColumnPx][i] = calc.radialForce[i];
        d.resultColumns[kColumnSy][i] = calc.drawingStress[i];
        d.resultColumns[kColumnPy][i] = calc.drawingForce[i];
        d.resultColumns[kColumnRm][i] = calc.strength[i];
        d.resultColumns[kColumnTsr][i] = calc.meanExitTemperature[i];
    }
    w.FillResultList();
    w.SetWindowText("GetIntegralParameters OK");
    w.UpdateData(false);
    if (passes > 0)
        w.EnableViewerButtons(0, passes - 1, true);

    // The pass tables and viewer files of every pass.
    if (!calc.WriteAllPassTables())
        out.problems.push_back(calc.lastError);
    if (!calc.WriteAllViewerFiles())
        out.problems.push_back(calc.lastError);
    w.SetWindowText("WriteAllPass OK");
    return out;
}

void TakeDocumentValues(DrawingDialogData& d)
{
    const PassCalculation& calc = the_calculation();
    for (int i = 0; i < kPassRows; ++i) {
        d.passFtr[i] = calc.friction[i];
        d.passAlf[i] = calc.dieAngle[i] * kRadiansToDegrees;
        d.passD1[i] = calc.exitDiameter[i];
        d.passV1[i] = calc.drawingSpeed[i];
        d.passL2[i] = calc.bearingLength[i];
        d.passEL[i] = calc.elongation[i];
        d.passANL[i] = calc.annealFlag[i];
        d.passBW[i] = calc.reverseFlag[i];
    }
    d.valueD0 = calc.initialDiameter;
    d.resultColumns[kColumnElongation] = calc.elongation;
    d.resultColumns[kColumnSx] = calc.contactStress;
    d.resultColumns[kColumnPx] = calc.radialForce;
    d.resultColumns[kColumnPy] = calc.drawingForce;
    d.resultColumns[kColumnSy] = calc.drawingStress;
    d.resultColumns[kColumnRm] = calc.strength;
    d.resultColumns[kColumnTsr] = calc.meanExitTemperature;
}

int WritePassViewerFile(int pass)
{
    PassCalculation& calc = the_calculation();
    calc.BuildViewerBody(std::clamp(pass, 0, kPassRows - 1));
    return calc.WriteViewerFile(0);
}

}  // namespace vardlen
