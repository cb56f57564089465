#include "vardlen/core/route_commands.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/pass_solve.hpp"
#include "vardlen/core/route_values.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <utility>

namespace vardlen {

namespace {

std::string pass_name(int i) { return "Pass " + std::to_string(i + 1); }

// The passes among the first `passes` that `which` names, in words: "pass 2",
// "passes 2 and 3", "passes 2, 3 and 5"; empty for none.
std::string passes_named(const PassMask& which, int passes)
{
    std::vector<int> numbers;
    for (int i = 0; i < passes; ++i)
        if (which[i])
            numbers.push_back(i + 1);
    std::string words;
    for (std::size_t k = 0; k < numbers.size(); ++k)
        words += std::string(k == 0 ? "" : k + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[k]);
    return numbers.empty() ? "" : (numbers.size() == 1 ? "pass " : "passes ") + words;
}

// The progress title of a stage: "Solve OK", or what the stage left undone
// and where ("Solve: passes 2 and 3 failed").
std::string stage_title(const char* stage, const PassMask& undone, int passes, const char* what)
{
    const std::string named = passes_named(undone, passes);
    return std::string(stage) + (named.empty() ? " OK" : ": " + named + " " + what);
}

}  // namespace

std::string NonConvergence(const PassResults& r, int pass)
{
    if (r.openMeasures.empty())
        return {};
    std::string measures;
    for (std::size_t k = 0; k < r.openMeasures.size(); ++k) {
        const exchange::Measure m = r.openMeasures[k];
        measures += std::string(k == 0 ? "" : k + 1 == r.openMeasures.size() ? " and " : ", ") + "the " +
                    exchange::meaning_of(m) + " measure " + exchange::name_of(m) + " ended at " +
                    platform::c_number(exchange::value_of(r.lastMeasures, m)) + ", above its limit " +
                    platform::c_number(exchange::limit_of(m));
    }
    const std::string not_updated = r.updated ? ""
                                              : "; its strain and temperature updates never ran (a node moved "
                                                "below a quarter of the drawing speed in every iteration), so "
                                                "it shows no Tsr and no Rm";
    return pass_name(pass) + " did not converge in " + std::to_string(r.iterations) + " iterations: " + measures +
           "; its results are those of the last iteration (" + exchange::iteration_log_name(pass) + ")" +
           not_updated;
}

double DieWarming(const PassCalculation& calc, int pass, double capacity)
{
    const PassData& p = calc.passes[pass];
    const double excess = p.dieTemperature - p.wireTemperature;
    if (!(excess > 0.0))
        return 0.0;
    if (!(capacity > 0.0))
        return excess;
    // The pass's surfaces in metres: the cone and the bearing touch the die,
    // the wire before and after the die meets the free coefficient; all of
    // them exchange heat with the die temperature.
    const PassLayout layout = calc.Layout(pass);
    const double mm = 1e-3;
    const double R0 = p.entryDiameter / 2.0 * mm, R1 = p.exitDiameter / 2.0 * mm;
    const double contact = std::numbers::pi * (R0 + R1) * std::hypot(layout.cone * mm, R0 - R1) +
                           2.0 * std::numbers::pi * R1 * layout.bearing * mm;
    const double free = 2.0 * std::numbers::pi * (R0 * layout.coneStart + R1 * layout.exitZone) * mm;
    const double conductance = std::max(p.heatTransferCoefficient, 0.0) * contact + std::max(p.heatParameterA, 0.0) * free;
    // The volume drawn through in a second.
    const double flow = std::numbers::pi / 4.0 *
                        (p.exitDiameter * p.exitDiameter - p.exitInnerDiameter * p.exitInnerDiameter) * mm * mm *
                        p.drawingSpeed;
    if (!(flow > 0.0))
        return excess;
    return std::min(excess, conductance * excess / (capacity * flow));
}

std::string ExitTemperatureProblem(const PassCalculation& calc, int pass)
{
    const PassData& p = calc.passes[pass];
    const PassResults& r = calc.results[pass];
    if (!r.updated)
        return {};  // no exit temperature was computed
    const double low = std::min(p.wireTemperature, p.dieTemperature);
    const double high = std::max(p.wireTemperature, p.dieTemperature);
    // The heat capacity of a cubic metre, J/(m^3 K), the smaller of its
    // values at the two temperatures: the drawing work of a cubic metre, Sy
    // MJ, warms it by Sy / capacity at most.
    const std::array<double, 5>& m = calc.currentMaterial.materialValues;
    const auto capacity_at = [&m](double T) { return (m[0] + m[3] * T) * (m[1] + m[4] * T); };
    const double capacity = std::min(capacity_at(low), capacity_at(high));
    const bool warming_known = capacity > 0.0;
    const double most = p.wireTemperature + DieWarming(calc, pass, capacity) +
                        (warming_known ? std::max(r.drawingStress, 0.0) * 1e6 / capacity : 0.0);
    const double tolerance = ExitTemperatureTolerance(std::max(most - p.wireTemperature, 0.0), r.volumeDifference);
    const double T = r.meanExitTemperature;
    if (T >= low - tolerance && (!warming_known || T <= most + tolerance))
        return {};
    return pass_name(pass) + ": its mean exit temperature, " + platform::c_number(T) +
           " C, lies outside what the entry and die temperatures and the drawing work allow (" +
           platform::c_number(low) + " to " + platform::c_number(most) + " C, within " +
           platform::c_number(tolerance) + " C): the solution is not sound (" + exchange::iteration_log_name(pass) +
           ")";
}

double ExitTemperatureTolerance(double rise, double volumeDifference)
{
    // A balance that is not known is not taken as kept.
    const double share = volumeDifference <= kVolumeBalanceLimit ? kHeatBalanceShare : kVolumeNotKeptHeatShare;
    return share * rise + kHeatBalanceFloor;
}

std::string TensileContact(const PassResults& r, int pass)
{
    return pass_name(pass) + ": the die holds the wire in tension (" + platform::c_number(r.tensileForce) +
           " N) more than it presses it (" + platform::c_number(-r.radialForce) +
           " N), as over a bearing that keeps a wire under a high drawing stress on the die; a die cannot pull: Px " +
           "counts only the contact that presses";
}

std::string PassMark(bool done, const PassResults& r)
{
    if (!done)
        return kFailedPassMark;
    std::string mark = r.openMeasures.empty() ? "" : kNotConvergedPassMark;
    if (r.tensileContact)
        mark += std::string(mark.empty() ? "" : ", ") + kTensileContactPassMark;
    if (r.volumeDifference > kVolumeBalanceLimit)
        mark += std::string(mark.empty() ? "" : ", ") + kVolumeNotKeptPassMark;
    else if (!(r.volumeDifference <= kVolumeBalanceLimit))
        mark += std::string(mark.empty() ? "" : ", ") + kVolumeNotKnownPassMark;
    return mark;
}

std::string VolumeNotKept(const PassResults& r, int pass)
{
    if (r.volumeDifference <= kVolumeBalanceLimit)
        return {};
    if (!(r.volumeDifference > kVolumeBalanceLimit))
        return pass_name(pass) + ": its volume balance is not known: " + exchange::iteration_log_name(pass) +
               " gives no figure for it, so nothing shows that its flow keeps the volume; its exit temperature "
               "is held to the heat balance as loosely as that of a flow that does not";
    return pass_name(pass) + ": its flow does not keep the volume: the flux through its entry face or a "
           "cross-section differs from that through its exit face by " + platform::c_number(r.volumeDifference) +
           " %, more than " + platform::c_number(kVolumeBalanceLimit) + " % (" + exchange::iteration_log_name(pass) +
           ")";
}

namespace {

// The grain model of a "Micro scale" calculation, placed near the outer
// surface at the entry of the first pass.
bool set_up_grain_model(PassCalculation& calc, const DrawingDialogData& dialog, std::string& why)
{
    // "GrainPar.txt" is started first: a grain that cannot be set up leaves
    // no line of an earlier calculation.
    GrainModel& g = calc.grainModel;
    if (!g.StartGrainLog() || !g.ReadGrainMesh()) {
        why = g.lastError;
        return false;
    }
    g.grainSize = dialog.grainDiameter;
    // The grain's centre, and the middle of its side towards the surface.
    g.sampleCount = 2;
    g.sampleX[0] = 50.0;
    g.sampleY[0] = 50.0;
    g.sampleX[1] = 100.0;
    g.sampleY[1] = 50.0;
    g.MapSamplesToNodes();
    g.targetX = calc.passes[0].entryDiameter / 2.0 - 2.0 * g.grainSize;
    g.targetY = 2.0 * g.grainSize;
    if (!g.PlaceGrainMesh()) {
        why = g.lastError;
        return false;
    }
    g.UpdateGrainBox();
    if (!g.WriteGrainViewerFile(0)) {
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

// The walls of a tube drawn without a mandrel follow from the wall model of
// each pass (ScanMinimum); a pass beyond the model (a thick tube reduced hard,
// whose wall would close the bore) refuses the route, naming the limit.
// Empty when every pass has a wall.
std::string tube_wall_problem(const PassCalculation& calc, const DrawingDialogData& d, int passes)
{
    if (!(d.valued0 >= 0.0001))  // a solid wire, as the take-over decides
        return {};
    for (int i = 0; i < passes; ++i) {
        const PassData& p = calc.passes[i];
        if (p.exitInnerDiameter > 0.0)
            continue;
        std::string why;
        PassCalculation::ScanMinimum(p.dieAngle, p.friction, p.entryDiameter - p.entryInnerDiameter,
                                     p.entryDiameter / 2.0, p.exitDiameter / 2.0, &why);
        if (why.empty())
            why = "it would end with an inner diameter of " + platform::c_number(p.exitInnerDiameter);
        return "pass " + std::to_string(i + 1) + ": the tube " + platform::c_number(p.entryDiameter) + "/" +
               platform::c_number(p.entryInnerDiameter) + " mm drawn to D1 = " + platform::c_number(p.exitDiameter) +
               " mm lies beyond the wall model of a tube drawn without a mandrel: " + why;
    }
    return {};
}

// The bearing L2a and the rest of the cone L1a of the tool parameters, from
// the pass's cone, bearing, die angle and bearing angle Beta as they stand
// now, not as they stood when the tool parameters were last closed: the
// contours use them (ContourLengths) in place of L2 and L1.  A bearing
// without an angle is the plain one, L2a = L2 and L1a = L1 to the bit, so
// that such a pass is computed as the route document (which holds no tool
// lengths) is computed after Open or in a batch run.  With an angle, the
// die correction's point at the bearing entry moves with L2a, as the tool
// parameters place it.
void derive_tool_lengths(PassData& p, DieCorrection& correction)
{
    if (p.bearingAngle == 0.0) {
        p.toolBearingLength = p.bearingLength;
        p.toolConeLength = p.coneLength;
        return;
    }
    const double g = BearingLengthL2a(p.dieAngle, p.bearingAngle, p.bearingLength);
    p.toolBearingLength = g;
    p.toolConeLength = p.bearingLength + p.coneLength - g;
    correction.correctionZ[1] = g;
    correction.correctionDR[1] = g * std::tan(p.bearingAngle);
}

// Reads the route's material afresh from "material.reo" into the current
// material.  The index is the one a document stored, any int: one that names
// no record of the file (below 0, or past its last record) leaves the
// current material as it was, with lastError naming the index.
void read_route_material(PassCalculation& calc)
{
    MaterialRecord& m = calc.currentMaterial;
    if (!m.ReadMaterialRecord(0))  // the record count only
        return;
    if (std::string why = MaterialIndexProblem(calc.materialIndex, m.fileRecordCount); !why.empty()) {
        m.lastError = std::move(why);
        return;
    }
    m.ReadMaterialRecord(calc.materialIndex + 1);
}

}  // namespace

int RefreshPassResults(PassCalculation& calc, DrawingDialogData& d, DrawingDialogWindow& w)
{
    w.UpdateData(true);
    for (int i = 0; i < kPassSlots; ++i) {
        PassData& p = calc.passes[i];
        p.dieAngle = d.passAlf[i] * kDegreesToRadians;
        const double out = p.exitDiameter;
        const double el = out >= 0.001 ? (p.entryDiameter / out) * (p.entryDiameter / out) : 0.0;
        d.resultColumns[kColumnElongation][i] = el;
        p.elongation = el;
        d.passEL[i] = el;
    }
    return w.UpdateData(false) ? 1 : 0;
}

int TransferDialogData(PassCalculation& calc, DrawingDialogData& d, DrawingDialogWindow& w)
{
    for (int i = 0; i < kPassSlots; ++i) {
        PassData& p = calc.passes[i];
        p.friction = d.passFtr[i];
        p.dieAngle = d.passAlf[i] * kDegreesToRadians;
        p.entryDiameter = i == 0 ? d.valueD0 : d.passD1[i - 1];
        p.exitDiameter = d.passD1[i];
    }

    // Every row with a D1 counts, also one after an empty row.
    int passes = 0;
    for (int i = 0; i < kPassSlots; ++i)
        if (IsPass(calc.passes[i].exitDiameter)) {
            ++passes;
            calc.finalDiameter = calc.passes[i].exitDiameter;
            d.lastD1 = calc.passes[i].exitDiameter;
        }
    calc.passCount = passes;

    // The inner diameters of a tube follow from its walls; a wire has none,
    // whatever tube was taken over before.
    for (PassData& p : calc.passes)
        p.entryInnerDiameter = p.exitInnerDiameter = 0.0;
    calc.passes[0].entryInnerDiameter = d.valued0;
    if (d.valued0 >= 0.0001)
        for (int i = 0; i < passes; ++i) {
            PassData& p = calc.passes[i];
            const double wall = PassCalculation::ScanMinimum(p.dieAngle, p.friction, p.entryDiameter - p.entryInnerDiameter,
                                                             p.entryDiameter / 2.0, p.exitDiameter / 2.0);
            p.exitInnerDiameter = p.exitDiameter - wall;
            if (i + 1 < kPassSlots)
                calc.passes[i + 1].entryInnerDiameter = p.exitDiameter - wall;
        }

    calc.finalDiameter = d.lastD1;
    calc.initialDiameter = d.valueD0;
    calc.dieOuterDiameter = 5.0 * d.valueD0;
    calc.dieFaceDiameter = 2.0 * d.valueD0;
    calc.dieReliefDiameter = d.valueD0;
    calc.dieInletLength = d.valueD0 * 0.3333333333333333;
    calc.dieReliefLength = 0.5 * d.valueD0;
    for (int i = 0; i < kPassSlots; ++i) {
        PassData& p = calc.passes[i];
        p.drawingSpeed = d.passV1[i];
        p.coneLength = ConeLength(p.entryDiameter, p.exitDiameter, p.dieAngle);
        p.entryZoneLength = 1.5 * p.coneLength;
        p.bearingLength = d.passL2[i];
        p.annealFlag = d.passANL[i];
        p.reverseFlag = d.passBW[i];
        p.wireTemperature = d.valueT0;
        p.heatParameterA = 100.0;
        p.heatParameterB = 30.0;
        derive_tool_lengths(p, calc.workpieceMesh[i].correction);
        p.dieZoneStart = calc.Layout(i).coneStart;
        p.dieZoneEnd = calc.Layout(i).bearingEnd();
    }
    RefreshPassResults(calc, d, w);
    read_route_material(calc);
    return 1;
}

EqualElongationRoute EqualElongationD1(const PassCalculation& calc, const DrawingDialogData& d)
{
    EqualElongationRoute route;
    route.D1 = d.passD1;
    int gap = -1;  // the first row without a D1 before a row with one
    for (int i = 0; i < kPassSlots; ++i)
        if (IsPass(calc.passes[i].exitDiameter)) {
            if (route.passes < i && gap < 0)
                gap = route.passes;
            ++route.passes;
            route.lastD1 = calc.passes[i].exitDiameter;
        }
    // The rows rewritten are the first as many as there are passes: an empty
    // row among them would take a D1 (and the take-over would count a pass
    // more, from the last D1 to itself).
    if (gap >= 0) {
        route.refused = "Optimisation D1: row " + std::to_string(gap + 1) +
                        " has no D1, but a row after it has one; the passes of a route fill the rows from row 1 on "
                        "without a gap.  Fill in row " +
                        std::to_string(gap + 1) + " or clear the rows after it.";
        return route;
    }
    // Without passes or without D0 there is no route to divide.
    if (route.passes > 0 && d.valueD0 > 0.0) {
        route.divided = true;
        route.elongation =
            std::exp(std::log((d.valueD0 / route.lastD1) * (d.valueD0 / route.lastD1)) / route.passes);
        const double q = std::exp(0.5 * std::log(route.elongation));
        route.D1[0] = d.valueD0 / q;
        for (int k = 1; k < route.passes; ++k)
            route.D1[k] = route.D1[k - 1] / q;
    }
    return route;
}

std::string OnOptimiseD1(PassCalculation& calc, DrawingDialogData& d, DrawingDialogWindow& w)
{
    w.UpdateData(true);
    const EqualElongationRoute route = EqualElongationD1(calc, d);
    calc.passCount = route.passes;
    if (route.passes > 0)
        d.lastD1 = route.lastD1;
    if (!route.refused.empty())
        return route.refused;
    if (route.divided) {
        for (int i = 0; i < route.passes; ++i) {
            d.resultColumns[kColumnElongation][i] = route.elongation;
            calc.passes[i].elongation = route.elongation;
        }
        d.passD1 = route.D1;
    }
    w.UpdateData(false);
    return {};
}

void ForgetResults(PassCalculation& calc, DrawingDialogData& d, int first)
{
    for (int i = std::max(first, 0); i < kPassSlots; ++i) {
        calc.results[i] = PassResults{};
        for (const int column : {kColumnSx, kColumnPx, kColumnPy, kColumnSy, kColumnRm, kColumnTsr})
            d.resultColumns[column][i] = 0.0;
        d.passMarks[i] = kNotCalculatedPassMark;
    }
}

CalcOutcome OnCalc(PassCalculation& calc, DrawingDialogData& d, DrawingDialogWindow& w)
{
    CalcOutcome out;

    // The viewer buttons of the earlier route off; the dialog's values read.
    const int before = std::clamp(calc.passCount, 0, kPassSlots);
    if (before > 0)
        w.EnableViewerButtons(0, before - 1, false);
    std::array<std::string, kPassSlots> titles;
    for (int i = 0; i < kPassSlots; ++i)
        titles[i] = pass_name(i);
    w.UpdateData(true);
    // A route that cannot be computed is refused before meshing: a value it
    // cannot use, a tube bore wider than the tube or a tube pass beyond the
    // wall model, a material that cannot be read.
    out.problems = RouteValueProblems(calc, d);
    if (!out.problems.empty()) {
        out.refused = true;
        return out;
    }
    if (const std::string wide = bore_too_wide(d); !wide.empty()) {
        out.refused = true;
        out.problems.push_back(wide);
        return out;
    }
    TransferDialogData(calc, d, w);
    RefreshPassResults(calc, d, w);
    const int passes = std::clamp(calc.passCount, 0, kPassSlots);
    out.passCount = passes;

    for (const std::string& why : {tube_wall_problem(calc, d, passes), calc.currentMaterial.lastError})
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
        for (int k = 1; k <= kPassSlots; ++k) {
            std::error_code missing_is_fine;
            std::filesystem::remove(stem + std::to_string(k) + ending, missing_is_fine);
        }

    // The grain placed at the entry.
    bool grain = d.microScale == 1;
    if (grain) {
        std::string why;
        if (!set_up_grain_model(calc, d, why)) {
            out.grainFailure = "The grain model: " + why;
            grain = false;
        }
    }

    // The workpiece and die meshes of every pass, with its starting state.
    std::array<bool, kPassSlots> meshed{};
    bool remeshed = false;  // a pass meshed from another contour than listed
    for (int i = 0; i < passes; ++i) {
        std::string why;
        const PassMesh& work = calc.workpieceMesh[i];
        const bool graded = work.graded;
        meshed[i] = MeshPassWorkpiece(calc, i, d.valueT0, why);
        if (!graded && work.graded) {
            remeshed = true;  // graded at the die's corners: its plain mesh turned an element over
        } else if (graded && !work.graded) {
            remeshed = true;
            out.meshWarnings.push_back(pass_name(i) + ": its graded mesh turned an element over; it is meshed from "
                                       "its plain contour instead, which is coarser at the die");
        } else if (work.meshDivisions > 0 && work.meshDivisions < work.divisions) {
            out.meshWarnings.push_back(pass_name(i) + ": its contour, spaced at " + std::to_string(work.divisions) +
                                       " divisions, has more points than the contour mesher takes: it is meshed "
                                       "with " + std::to_string(work.meshDivisions) + " divisions");
        }
        if (!meshed[i])
            out.problems.push_back(pass_name(i) + ": the workpiece was not meshed: " + why);
        if (!MeshPassDie(calc, i, why))
            out.problems.push_back(pass_name(i) + ": the die was not meshed: " + why);
        for (const int column : {kColumnSx, kColumnPx, kColumnPy, kColumnSy, kColumnRm, kColumnTsr})
            d.resultColumns[column][i] = 0.0;
        calc.results[i].openMeasures.clear();
    }
    d.passMarks = {};

    // The passes, solved and chained one after the other; the grain steps
    // through each solved pass.
    calc.AssignBoundaryCodes();
    w.ShowMinimised();
    w.SetWindowText("Run begin...");
    std::array<bool, kPassSlots> solved{};
    std::array<bool, kPassSlots> unsettled{};  // a tube's bore did not settle on its flow
    for (int i = 0; i < passes; ++i) {
        const bool chained = i == 0 || solved[i - 1];
        if (meshed[i] && !chained)
            out.problems.push_back(pass_name(i) + ": not solved, the pass before it failed");
        if (meshed[i] && chained) {
            const RoutePassSolve solve = SolveRoutePass(calc, i, d.valueT0);
            remeshed = remeshed || solve.remeshed;
            if (!solve.failure.empty()) {
                out.problems.push_back(pass_name(i) + ": " + solve.failure);
            } else {
                solved[i] = true;
                if (solve.noteUnwritten)
                    out.convergenceWarnings.push_back(pass_name(i) + ": " + exchange::iteration_log_name(i) +
                                                      " cannot take the note on its bore: " + solve.boreNote);
                unsettled[i] = !solve.boreSettled;
                if (!solve.boreSettled)
                    out.volumeWarnings.push_back(pass_name(i) + ": its bore did not settle on the flow (" +
                                                 solve.boreNote + ")");
                if (!solve.logged)
                    out.convergenceWarnings.push_back(pass_name(i) + ": how its iteration ended is not known: " +
                                                      solve.unread);
                else if (!calc.results[i].openMeasures.empty())
                    out.convergenceWarnings.push_back(NonConvergence(calc.results[i], i));
                calc.ComputeFractureStrain(i);
                calc.workpieceMesh[i].IntegrateHistory();
                // A grain that failed stops where it is: "GrainPar.txt"
                // keeps the steps it made, and the passes go on.
                if (grain && !calc.RunGrainStep(i)) {
                    out.grainFailure = calc.lastError;
                    grain = false;
                }
                if (i < passes - 1 && meshed[i + 1]) {
                    std::string why;
                    bool meshedAnew = false;
                    if (!ChainNextPass(calc, i, d.valueT0, why, meshedAnew)) {
                        out.problems.push_back(pass_name(i + 1) + ": its mesh cannot take the bore pass " +
                                               std::to_string(i + 1) + " leaves: " + why);
                        meshed[i + 1] = false;
                    }
                    remeshed = remeshed || meshedAnew;
                }
            }
        }
        w.SetWindowText(solved[i] ? titles[i] : titles[i] + " failed");
    }
    // "conturs.txt" lists the contours meshed.
    if (remeshed && !calc.WriteContourList())
        out.problems.push_back(calc.lastError);
    PassMask done{};
    for (int i = 0; i < passes; ++i)
        done[i] = solved[i];
    PassMask unsolved{};
    for (int i = 0; i < passes; ++i)
        unsolved[i] = !solved[i];
    w.SetWindowText(stage_title("Solve", unsolved, passes, "failed"));

    // The material lines through the solved passes.  The line is a picture
    // of the pass: one that ends before the exit (it leaves the velocity
    // field, or cannot get through) keeps the rows it made, the pass keeps
    // its results, and the next pass starts a line of its own.
    w.ShowMaximised();
    PassMask cut_short{};
    for (int i = 0; i < passes; ++i) {
        if (!solved[i])
            continue;
        const int mode = i == 0 ? 0 : calc.passes[i].reverseFlag ? 2 : 1;
        PassMesh& work = calc.workpieceMesh[i];
        std::string why;
        if (!calc.SeedMaterialLines(mode, i))
            why = calc.lastError;
        else if (!work.TraceLagrangeLines())
            why = work.lastError;
        if (why.empty())
            continue;
        cut_short[i] = true;
        const MaterialLineSet& line = work.materialLines;
        const int rows = line.linePointCount > 0 ? line.gridPointCount / line.linePointCount : 0;
        out.lineWarnings.push_back(pass_name(i) + ": " + why + "; the pass keeps its results, and its picture shows " +
                               (rows > 0 ? "the " + std::to_string(rows) + " rows of the line traced" : "no line"));
    }
    w.SetWindowText(stage_title("GenLineLagrange", cut_short, passes, "traced in part"));

    // The integral results into the results list, a failed pass marked and
    // without results; the viewer buttons on.
    w.UpdateData(true);
    calc.ComputeIntegralParameters();
    // A pass whose solution breaks the heat balance fails, and so does every
    // pass carried on from it: their entry is that unsound solution's exit.
    int unsound = -1;
    for (int i = 0; i < passes; ++i) {
        if (!done[i])
            continue;
        if (unsound >= 0) {
            out.problems.push_back(pass_name(i) + ": its results are withheld: it was carried on from pass " +
                                   std::to_string(unsound + 1) + ", whose solution is not sound");
            done[i] = false;
        } else if (const std::string why = ExitTemperatureProblem(calc, i); !why.empty()) {
            out.problems.push_back(why);
            done[i] = false;
            unsound = i;
        }
    }
    for (int i = 0; i < passes; ++i) {
        out.failed[i] = !done[i];
        if (!done[i])  // not meshed, solved or chained
            calc.results[i] = PassResults{};
        const PassResults& r = calc.results[i];
        d.passMarks[i] = PassMark(done[i], r);
        if (done[i] && unsettled[i])
            d.passMarks[i] += std::string(d.passMarks[i].empty() ? "" : ", ") + kBoreNotSettledPassMark;
        if (r.tensileContact)
            out.contactWarnings.push_back(TensileContact(r, i));
        if (done[i])
            if (const std::string why = VolumeNotKept(r, i); !why.empty())
                out.volumeWarnings.push_back(why);
        d.resultColumns[kColumnSx][i] = r.contactStress;
        d.resultColumns[kColumnPx][i] = r.radialForce;
        d.resultColumns[kColumnSy][i] = r.drawingStress;
        d.resultColumns[kColumnPy][i] = r.drawingForce;
        d.resultColumns[kColumnRm][i] = r.strength;
        d.resultColumns[kColumnTsr][i] = r.meanExitTemperature;
    }
    w.FillResultList();
    w.SetWindowText("GetIntegralParameters OK");
    w.UpdateData(false);
    if (passes > 0)
        w.EnableViewerButtons(0, passes - 1, true);

    // The pass tables and viewer files of every pass that has results.
    PassMask unwritten{};
    if (!calc.WriteAllPassTables(done, unwritten))
        out.problems.push_back(calc.lastError);
    if (!calc.WriteAllViewerFiles(done, unwritten))
        out.problems.push_back(calc.lastError);
    w.SetWindowText(stage_title("WriteAllPass", unwritten, passes, "not written in full"));
    return out;
}

std::string CalcReport(const CalcOutcome& out)
{
    std::string text;
    const auto add_part = [&text](const std::string& heading, const std::vector<std::string>& lines) {
        if (lines.empty())
            return;
        text += (text.empty() ? "" : "\n\n") + heading;
        for (const std::string& line : lines)
            text += (heading.empty() ? "" : "\n") + line;
    };
    add_part(out.refused ? "The route was not calculated:" : "The route was not calculated in full:", out.problems);
    if (!out.grainFailure.empty())  // it names the grain model itself
        add_part("", {out.grainFailure});
    add_part("These passes are meshed more coarsely than planned:", out.meshWarnings);
    add_part("The iteration of these passes did not converge:", out.convergenceWarnings);
    add_part("The die contact of these passes held the wire in tension more than it pressed it:",
             out.contactWarnings);
    add_part("The material line of these passes ends inside the pass:", out.lineWarnings);
    add_part("The flow of these passes does not keep the volume, or its balance is not known:", out.volumeWarnings);
    return text;
}

int OpenRouteDocument(PassCalculation& calc, const std::string& path)
{
    const std::string before = calc.documentPath;
    calc.documentPath = path;
    if (!calc.ReadDocument()) {
        calc.documentPath = before;
        return 0;
    }
    calc.StartNewRoute();
    return 1;
}

void TakeDocumentValues(const PassCalculation& calc, DrawingDialogData& d)
{
    for (int i = 0; i < kPassSlots; ++i) {
        const PassData& p = calc.passes[i];
        d.passFtr[i] = p.friction;
        d.passAlf[i] = p.dieAngle * kRadiansToDegrees;
        d.passD1[i] = p.exitDiameter;
        d.passV1[i] = p.drawingSpeed;
        d.passL2[i] = p.bearingLength;
        d.passEL[i] = p.elongation;
        d.passANL[i] = p.annealFlag;
        d.passBW[i] = p.reverseFlag;
    }
    d.valueD0 = calc.initialDiameter;
    // A pass whose record holds no result at all was saved before it was
    // calculated, or after its values changed.
    for (int i = 0; i < kPassSlots; ++i) {
        const PassResults& r = calc.results[i];
        const bool none = r.radialForce == 0.0 && r.contactStress == 0.0 && r.drawingForce == 0.0 &&
                          r.drawingStress == 0.0 && r.strength == 0.0 && r.meanExitTemperature == 0.0;
        d.passMarks[i] = none ? kNotCalculatedPassMark : "";
    }
    d.resultColumns[kColumnElongation] = calc.Column(&PassData::elongation);
    d.resultColumns[kColumnSx] = calc.Column(&PassResults::contactStress);
    d.resultColumns[kColumnPx] = calc.Column(&PassResults::radialForce);
    d.resultColumns[kColumnPy] = calc.Column(&PassResults::drawingForce);
    d.resultColumns[kColumnSy] = calc.Column(&PassResults::drawingStress);
    d.resultColumns[kColumnRm] = calc.Column(&PassResults::strength);
    d.resultColumns[kColumnTsr] = calc.Column(&PassResults::meanExitTemperature);
}

std::vector<std::string> ToolParametersNotInDocument(const PassCalculation& calc)
{
    std::vector<std::string> lines;
    for (int i = 0; i < calc.RoutePasses(); ++i) {
        const PassData& p = calc.passes[i];
        std::string values;
        if (p.bearingAngle != 0.0)
            values = "Beta " + platform::c_number(p.bearingAngle * kRadiansToDegrees);
        if (p.filletRadius != 0.0)
            values += (values.empty() ? "" : ", ") + std::string("R_fillet ") + platform::c_number(p.filletRadius);
        if (!values.empty())
            lines.push_back("pass " + std::to_string(i + 1) + ": " + values);
    }
    return lines;
}

int WritePassViewerFile(PassCalculation& calc, int pass)
{
    calc.BuildViewerBody(std::clamp(pass, 0, kPassSlots - 1));
    return calc.WriteViewerFile(0);
}

}  // namespace vardlen
