#include "vardlen/core/route_commands.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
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
    const double share = volumeDifference > kVolumeBalanceLimit ? kVolumeNotKeptHeatShare : kHeatBalanceShare;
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
    return mark;
}

std::string VolumeNotKept(const PassResults& r, int pass)
{
    if (!(r.volumeDifference > kVolumeBalanceLimit))
        return {};
    return pass_name(pass) + ": its flow does not keep the volume: the flux through its entry face or a "
           "cross-section differs from that through its exit face by " + platform::c_number(r.volumeDifference) +
           " %, more than " + platform::c_number(kVolumeBalanceLimit) + " % (" + exchange::iteration_log_name(pass) +
           ")";
}

namespace {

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
    if (mesh.plainContour && mesh.InvertedElements() > 0) {
        // The graded mesher turned an element over on the contour spaced
        // finely at the die's corners or cone: the plain contour and mesher
        // instead, at the full division count.
        mesh.contour = std::move(mesh.plainContour);
        mesh.graded = false;
        mesh.meshDivisions = 0;
        return mesh_contour(mesh, why);
    }
    mesh.UpdateMeshExtents();
    mesh.MapContourToNodes();
    return true;
}

// How pass `p` takes the state of the pass before (CarryPassState): afresh
// after annealing, reversed, or as it comes.
int carry_mode(const PassData& p) { return p.annealFlag ? 0 : p.reverseFlag ? -1 : 1; }

// The workpiece mesh of pass i from its contour, with the pass's extents,
// its bore and its starting state: the temperature T0, no strain, nothing
// carried in.  False with `why` set when the contour cannot be meshed.
bool mesh_workpiece(PassCalculation& calc, int i, double T0, std::string& why)
{
    PassMesh& work = calc.workpieceMesh[i];
    const PassData& p = calc.passes[i];
    const bool meshed = mesh_contour(work, why);
    work.entryRadius = p.entryDiameter / 2.0;
    work.exitRadius = p.exitDiameter / 2.0;
    work.coneStart = calc.Layout(i).coneStart;
    work.coneEnd = calc.Layout(i).coneEnd();
    work.passDiameters = {p.entryDiameter, p.entryInnerDiameter, p.exitDiameter, p.exitInnerDiameter};
    work.FindBoreNodes(1e-6 * p.entryDiameter);
    for (MeshNode& n : work.nodes) {
        n.T = T0;
        n.strain = n.h1 = n.h2 = n.h3 = n.h4 = 0.0;
    }
    work.enteringState = {};
    return meshed;
}

// A tube's bore settles once the streamline of the solved flow lies so near
// it that the flow through the gap, 2 pi r dr v over the section's
// pi (R^2 - r^2) v (dr the largest distance; r and R the bore and the outer
// radius of the entry or of the exit, whichever wall is the thinner), is at
// most this share of the flow through the pass: half of the 0.2 % the
// volume is to be kept to, the rest left to the flow's own balance (0.04 to
// 0.07 % in sunk tubes whose bore is a streamline).  The largest distance
// lies near the exit; there a wall drawn thin lets through it up to twice
// the share the entry's section gives (a lead pass within the entry's
// tolerance kept its volume to 0.21 %, within the exit's to 0.06 %).  Half
// of this share took the example tube a third solve in two of its three
// passes (eight solves instead of six) for 0.04 % instead of 0.12 % in its
// first.  The solves of a pass stop after kBoreSolves when it has not
// settled (each solve brings the bore some fifty times nearer the
// streamline: two settle an ordinary sunk tube), unless its distances
// shrink fast enough to settle within kBoreSolvesAtMost (bore_settles_soon).
constexpr double kBoreFlowShare = 1e-3;
constexpr int kBoreSolves = 6;

// A heavy pass of a soft metal through a long bearing (lead, 29 % through
// 20 deg with a bearing of 1.55 D1) draws its wall thin over the last
// millimetres of the bearing, and the bore there moves out after every
// solve by only half the move before (0.116, 0.049, 0.026, 0.014, 0.0063,
// 0.0028 mm): stopped after six solves, 0.74 % of the volume went through
// the gap.  A pass is therefore solved on past kBoreSolves while the slower
// of its last two shrinks, kept up, brings its distance within the
// tolerance by kBoreSolvesAtMost solves: that pass settles after nine (0.06
// %, in under half the time its six solves and the finer corners' retry
// took).  A bore that keeps moving out stops at kBoreSolves as before: the
// same pass with its figures rounded to the digits the sweep prints moves
// 0.122 to 0.014 mm in six solves, shrinking by 0.46 and then by ever less
// (0.78, then not at all after eight; its solver fails after eleven).
constexpr int kBoreSolvesAtMost = 10;

// Whether a bore `moves` from the streamline after each of its solves so
// far (mm) comes within `tolerance` by kBoreSolvesAtMost solves, each
// shrinking the distance as the slower of the last two did.
bool bore_settles_soon(const std::vector<double>& moves, double tolerance)
{
    const std::size_t n = moves.size();
    if (n < 3 || n >= static_cast<std::size_t>(kBoreSolvesAtMost) || !(moves[n - 2] > 0.0) || !(moves[n - 3] > 0.0))
        return false;
    const double shrink = std::max(moves[n - 1] / moves[n - 2], moves[n - 2] / moves[n - 3]);
    if (!(shrink < 1.0))
        return false;
    return moves[n - 1] * std::pow(shrink, kBoreSolvesAtMost - static_cast<int>(n)) <= tolerance;
}

// One solve of pass i on its mesh as it stands.  Empty, or why it failed.
std::string solve_once(PassCalculation& calc, int i)
{
    if (!calc.WriteSolverInput(i))
        return calc.lastError;
    const std::int32_t index = i;
    if (std::string stop = call_library("the pass solver", [&] { library_entries().solver(index); }); !stop.empty())
        return stop;
    if (!calc.ReadSolverOutput(i))
        return "no solver result: " + calc.lastError;
    return {};
}

// How the solves of a pass went: `failure` names why one failed; for a tube,
// `note` tells where its bore settled (written to the pass's solver log) and
// `settled` whether it did.
struct PassSolve {
    std::string failure;
    std::string note;
    bool settled = true;
    // The exit wall of the first solve's mesh and that of the flow's
    // streamline after each solve, mm; `thinned` while every solve's flow
    // left a thinner exit wall than its mesh had.
    std::string walls;
    bool thinned = true;
};

// Solves pass i.  A tube's bore, free through the die, is a free surface:
// after each solve it is moved onto the streamline of the solved flow and
// the pass, from what it was given, solved again on the moved mesh, until
// the flow through the gap between the bore and the streamline is at most
// kBoreFlowShare of the pass's or kBoreSolves solves are made (up to
// kBoreSolvesAtMost for a bore that is settling slowly).  The exit bore of
// the pass is then the flow's.
PassSolve solve_pass(PassCalculation& calc, int i)
{
    PassSolve out;
    PassMesh& work = calc.workpieceMesh[i];
    PassData& p = calc.passes[i];
    const std::vector<MeshNode> given = work.nodes;
    const double friction = p.friction;
    const double guess = p.exitInnerDiameter;
    // The gap's share of a section pi (R^2 - r^2) is dr 2 r / (R^2 - r^2).
    const auto gap_per_share = [](double R, double r) { return r > 0.0 ? (R * R - r * r) / (2.0 * r) : 0.0; };
    const double entry_gap = gap_per_share(p.entryDiameter / 2.0, p.entryInnerDiameter / 2.0);
    std::vector<double> distances;  // the bore's distance from the streamline after each solve, mm
    for (int solves = 1;; ++solves) {
        out.failure = solve_once(calc, i);
        if (!out.failure.empty() || work.boreNodes.empty())
            return out;
        const auto ended = [&](const std::string& why) {
            out.settled = false;
            out.note = "bore: " + why + " after " + std::to_string(solves) + (solves == 1 ? " solve" : " solves");
        };
        if (!calc.ReadIterationLog(i) || !calc.results[i].openMeasures.empty()) {
            ended("not moved onto the flow, which did not converge,");
            break;
        }
        std::vector<double> radii;
        if (!work.TraceBore(radii)) {
            ended("not moved onto the flow: " + work.lastError + ",");
            break;
        }
        double move = 0.0;
        for (std::size_t j = 0; j < radii.size(); ++j)
            move = std::max(move, std::fabs(radii[j] - work.nodes[work.boreNodes[j]].x));
        distances.push_back(move);
        const double exit_gap = gap_per_share(p.exitDiameter / 2.0, work.nodes[work.boreNodes.back()].x);
        const double tolerance = kBoreFlowShare * std::min(entry_gap, exit_gap);
        const double meshWall = p.exitDiameter / 2.0 - work.nodes[work.boreNodes.back()].x;
        const double flowWall = p.exitDiameter / 2.0 - radii.back();
        if (out.walls.empty())
            out.walls = platform::c_number(meshWall);
        out.walls += ", " + platform::c_number(flowWall);
        out.thinned = out.thinned && flowWall < meshWall;
        if (move <= tolerance) {
            out.note = "bore: a streamline of the flow within " + platform::c_number(move) + " mm (at most " +
                       platform::c_number(tolerance) + " mm) after " + std::to_string(solves) +
                       (solves == 1 ? " solve" : " solves");
            break;
        }
        if (solves >= kBoreSolves && !bore_settles_soon(distances, tolerance)) {
            ended("still " + platform::c_number(move) + " mm off the flow's streamline (more than " +
                  platform::c_number(tolerance) + " mm)");
            break;
        }
        if (!work.MoveBore(radii)) {
            ended("not moved onto the flow: " + work.lastError + ",");
            break;
        }
        for (std::size_t k = 0; k < given.size(); ++k) {
            const double x = work.nodes[k].x;
            work.nodes[k] = given[k];
            work.nodes[k].x = x;
        }
        p.friction = friction;
    }
    const double exitBore = 2.0 * work.nodes[work.boreNodes.back()].x;
    p.exitInnerDiameter = exitBore;
    work.passDiameters[3] = exitBore;
    // A bore that was never traced has no distances to list.
    for (std::size_t k = 0; k < distances.size(); ++k)
        out.note += (k == 0 ? " (off by " : ", ") + platform::c_number(distances[k]);
    if (!distances.empty())
        out.note += " mm)";
    out.note += "; exit bore " + platform::c_number(exitBore) + " mm (guess " + platform::c_number(guess) +
                "), wall " + platform::c_number((p.exitDiameter - exitBore) / 2.0) + " mm";
    return out;
}

// A tube pass whose bore did not settle on its flow, and whose last flow
// lets more than kVolumeBalanceLimit of the volume through that bore (the
// outer surface is held on the die and on the cylinders before and after
// it), has no exit wall it could hand on: it fails, and so does every pass
// after it.  Where every solve's flow left a thinner exit wall than its mesh
// had, the pull draws the wall out through the die faster than the bore can
// follow: heavy passes of lead, heated towards the die's temperature or by
// friction along a long bearing, hold the wall at its flow stress in axial
// tension there and thin it at every solve, with no wall to settle on
// (`sweep drawing --seed 3737 --case 140`, pass 3: 0.0846, 0.062, 0.0461,
// 0.0334 mm, and 0.0214 mm after six solves, 27 to 39 % of the volume
// through the bore).  Empty for a pass that keeps its volume or whose bore
// settled; `r` holds the last solve's iteration log.
std::string unsettled_bore_failure(const PassResults& r, const PassSolve& s)
{
    if (s.settled || !(r.volumeDifference > kVolumeBalanceLimit))
        return {};
    const std::string balance = "its flow does not keep the volume (" + platform::c_number(r.volumeDifference) +
                                " %, more than " + platform::c_number(kVolumeBalanceLimit) + " %)";
    if (s.thinned && !s.walls.empty())
        return "its wall is drawn out through the die: every solve's flow left a thinner exit wall than its mesh "
               "had (" + s.walls + " mm) and the bore did not settle on it (" + s.note + "); " + balance +
               ": the pass leaves no wall to hand on";
    return "its bore did not settle on the flow (" + s.note + ") and " + balance +
           ": the wall it would hand on is not known";
}

// Appends a note to the solver log of pass i, as the solver writes its own
// notes after the iterations.  False when the log cannot take it.
bool append_log_note(int i, const std::string& note)
{
    platform::CFile log(std::fopen(exchange::iteration_log_name(i).c_str(), "a"));
    if (!log)
        return false;
    std::fprintf(log.get(), " %s\n", note.c_str());
    return platform::close_text(log);
}

// Pass i + 1 of a tube takes the exit bore pass i has settled on as its
// entry bore, and the wall model's exit wall for that entry wall as the
// first guess of its exit (the wall it had when the model refuses the new
// one); its mesh's bore moves onto the straight rule between them.  Where
// that move would turn an element over (the wall model's bore, which the
// mesh was made for, lies far from the flow's after some passes, and the
// mesher's elements can be thin), the pass is meshed anew from its contour
// with the new bore.  Returns 1, or 0 with `why` set when neither can be
// done.
int take_entry_bore(PassCalculation& calc, int i, double T0, std::string& why)
{
    PassData& next = calc.passes[i + 1];
    PassMesh& work = calc.workpieceMesh[i + 1];
    if (work.boreNodes.empty())
        return 1;
    next.entryInnerDiameter = calc.passes[i].exitInnerDiameter;
    const double wall = PassCalculation::ScanMinimum(next.dieAngle, next.friction,
                                                     next.entryDiameter - next.entryInnerDiameter,
                                                     next.entryDiameter / 2.0, next.exitDiameter / 2.0);
    if (std::isfinite(wall))
        next.exitInnerDiameter = next.exitDiameter - wall;
    std::vector<double> radii;
    for (const int k : work.boreNodes)
        radii.push_back(WallRadius(work.nodes[k].y, work.coneStart, work.coneEnd, next.entryInnerDiameter / 2.0,
                                   next.exitInnerDiameter / 2.0));
    if (!work.MoveBore(radii)) {
        const std::string fold = work.lastError;
        if (!work.MoveContourBore(next.entryInnerDiameter / 2.0, next.exitInnerDiameter / 2.0)) {
            why = fold + "; " + work.lastError;
            return 0;
        }
        std::string unmeshed;
        if (!mesh_workpiece(calc, i + 1, T0, unmeshed)) {
            why = fold + ", and the pass was not meshed anew with the new bore: " + unmeshed;
            return 0;
        }
        calc.AssignBoundaryCodes(i + 1);
        return 1;
    }
    work.passDiameters[1] = next.entryInnerDiameter;
    work.passDiameters[3] = next.exitInnerDiameter;
    return 1;
}

// A tube's pass with a long cone is meshed plainly and solved; where its
// flow leaves more than this share (%) of the volume between its entry, a
// section and its exit, it is meshed finely at the two corners of its die
// contact and solved again.  The finer corners mend the flow where the
// plain mesh leaks at those corners (up to 0.8 % in heavy sunk tubes of
// the drawing sweep), but it costs up to twice the time: so it is tried
// only where the plain mesh fails the 0.2 % the flow is to keep.
constexpr double kCornerRetryShare = 0.2;

// Solves pass i again on a mesh finely graded at the two corners of its die
// contact when its flow on the plain mesh (`solve`) leaves more than
// kCornerRetryShare of the volume, and keeps the solution whose flow keeps
// the volume better (meshing and solving the plain contour again where the
// finer corners did no better).  The pass's starting state is carried in
// from the pass before each time (its bore as that pass left it).  A graded
// solve that did not converge replaces no converged plain one.  The plain
// contour is meshed again from the exit bore the first plain solve started
// from (`guess`), so that its solve retraces that one: from the bore a
// graded solve left, a soft metal's pass once stalled unconverged at 68 %.
// Returns whether the pass was meshed again; `solve` is the solve kept.
bool solve_at_corners(PassCalculation& calc, int i, double T0, double guess, PassSolve& solve)
{
    PassMesh& work = calc.workpieceMesh[i];
    if (!calc.ReadIterationLog(i) || !(calc.results[i].volumeDifference > kCornerRetryShare))
        return false;
    const double plain_balance = calc.results[i].volumeDifference;
    const bool plain_converged = calc.results[i].openMeasures.empty();
    int count = 0;
    std::unique_ptr<ContourPointSet> corners = calc.CornerContour(i, count);
    if (!corners)
        return false;
    const auto remesh = [&](std::unique_ptr<ContourPointSet> contour, bool graded) {
        work.contour = std::move(contour);
        work.graded = graded;
        work.plainContour.reset();
        work.meshDivisions = graded ? count : 0;
        std::string why;
        if (!mesh_workpiece(calc, i, T0, why))
            return false;
        calc.AssignBoundaryCodes(i);
        return i == 0 || calc.CarryPassState(i - 1, carry_mode(calc.passes[i])) == 1;
    };
    if (remesh(std::move(corners), true) && work.InvertedElements() == 0) {
        PassSolve fine = solve_pass(calc, i);
        if (fine.failure.empty() && calc.ReadIterationLog(i) && calc.results[i].volumeDifference < plain_balance &&
            (calc.results[i].openMeasures.empty() || !plain_converged)) {
            solve = fine;
            return true;
        }
    }
    calc.passes[i].exitInnerDiameter = guess;
    std::unique_ptr<ContourPointSet> plain, die;
    calc.BuildPassContours(i, plain, die);
    if (!remesh(std::move(plain), false)) {
        solve.failure = "its plain mesh could not be made again: " + calc.lastError;
        return true;
    }
    solve = solve_pass(calc, i);
    return true;
}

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
        const bool graded = calc.workpieceMesh[i].graded;
        meshed[i] = mesh_workpiece(calc, i, d.valueT0, why);
        remeshed = remeshed || (graded && !calc.workpieceMesh[i].graded);
        if (!meshed[i])
            out.problems.push_back(pass_name(i) + ": the workpiece was not meshed: " + why);
        if (!mesh_contour(calc.dieMesh[i], why))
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
    for (int i = 0; i < passes; ++i) {
        const bool chained = i == 0 || solved[i - 1];
        if (meshed[i] && !chained)
            out.problems.push_back(pass_name(i) + ": not solved, the pass before it failed");
        if (meshed[i] && chained) {
            const double guess = calc.passes[i].exitInnerDiameter;
            PassSolve solve = solve_pass(calc, i);
            if (solve.failure.empty() && calc.workpieceMesh[i].cornersOnRetry) {
                const bool fine = solve_at_corners(calc, i, d.valueT0, guess, solve);
                remeshed = remeshed || fine;
            }
            // How the last solve's iteration ended, read once for the
            // bore's verdict and the warnings below.
            const bool logged = solve.failure.empty() && calc.ReadIterationLog(i);
            const std::string unread = logged ? std::string() : calc.lastError;
            if (logged)
                solve.failure = unsettled_bore_failure(calc.results[i], solve);
            if (!solve.failure.empty()) {
                out.problems.push_back(pass_name(i) + ": " + solve.failure);
            } else {
                solved[i] = true;
                if (!solve.note.empty() && !append_log_note(i, solve.note))
                    out.convergenceWarnings.push_back(pass_name(i) + ": " + exchange::iteration_log_name(i) +
                                                      " cannot take the note on its bore: " + solve.note);
                if (!solve.settled)
                    out.volumeWarnings.push_back(pass_name(i) + ": its bore did not settle on the flow (" +
                                                 solve.note + ")");
                if (!logged)
                    out.convergenceWarnings.push_back(pass_name(i) + ": how its iteration ended is not known: " +
                                                      unread);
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
                    if (!take_entry_bore(calc, i, d.valueT0, why)) {
                        out.problems.push_back(pass_name(i + 1) + ": its mesh cannot take the bore pass " +
                                               std::to_string(i + 1) + " leaves: " + why);
                        meshed[i + 1] = false;
                    } else {
                        calc.CarryPassState(i, carry_mode(calc.passes[i + 1]));
                    }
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
    add_part("The iteration of these passes did not converge:", out.convergenceWarnings);
    add_part("The die contact of these passes held the wire in tension more than it pressed it:",
             out.contactWarnings);
    add_part("The material line of these passes ends inside the pass:", out.lineWarnings);
    add_part("The flow of these passes does not keep the volume:", out.volumeWarnings);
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
