#include "vardlen/core/pass_solve.hpp"

#include "platform/c_text.hpp"
#include "vardlen/core/library_entries.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace vardlen {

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
    bool meshed = mesh_contour(work, why);
    int count = 0;
    std::unique_ptr<ContourPointSet> corners;
    if (meshed && !work.graded && work.InvertedElements() > 0 && (corners = calc.CornerContour(i, count))) {
        // The plain contour's mesh turned an element over or left one flat
        // (a bearing far shorter than the contour's other spans, 0.001 D1,
        // gets sixteen points 0.003 mm apart beside spans of 4 mm): meshed
        // from the contour graded at the die's corners, whose spacing grows
        // from there, or from the plain one again where that one turns an
        // element over as well (mesh_contour) or cannot be meshed.
        auto plain = std::make_unique<ContourPointSet>(*work.contour);
        work.plainContour = std::move(work.contour);
        work.contour = std::move(corners);
        work.graded = true;
        work.meshDivisions = count;
        std::string unmeshed;
        if (!mesh_contour(work, unmeshed)) {
            work.contour = std::move(plain);
            work.plainContour.reset();
            work.graded = false;
            work.meshDivisions = 0;
            meshed = mesh_contour(work, why);
        }
    }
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
// it), or whose balance is not known, has no exit wall it could hand on: it
// fails, and so does every pass after it.  Where every solve's flow left a thinner exit wall than its mesh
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
    if (s.settled || r.volumeDifference <= kVolumeBalanceLimit)
        return {};
    const std::string balance = r.volumeDifference > kVolumeBalanceLimit
                                    ? "its flow does not keep the volume (" + platform::c_number(r.volumeDifference) +
                                          " %, more than " + platform::c_number(kVolumeBalanceLimit) + " %)"
                                    : std::string("its volume balance is not known");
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
int take_entry_bore(PassCalculation& calc, int i, double T0, std::string& why, bool& meshedAnew)
{
    meshedAnew = false;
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
        meshedAnew = true;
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
    // A plain flow whose balance is not known is tried again as well.
    if (!calc.ReadIterationLog(i) || calc.results[i].volumeDifference <= kCornerRetryShare)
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
        // A known balance is better than one that is not known.
        const auto better = [plain_balance](double v) { return std::isfinite(v) && !(v >= plain_balance); };
        if (fine.failure.empty() && calc.ReadIterationLog(i) && better(calc.results[i].volumeDifference) &&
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

// A stress in MPa with one decimal, or with as many more as it takes to tell
// it from `other` (up to six).
std::string stress_text(double value, double other)
{
    char text[320];  // room for any double in %.*f
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        char beside[320];
        std::snprintf(beside, sizeof beside, "%.*f", digits, other);
        if (digits >= 6 || std::string(text) != beside)
            return text;
    }
}

// The drawing limit: what leaves the die carries the drawing stress Sy, and
// where Sy is above its strength Rm (its flow stress at the exit's strain,
// temperature and rate, averaged behind the die, as the pass's row shows
// it) the exit stretches on behind the die and breaks: the pass has no
// steady flow to compute, whatever figures the solver reached for it.  Its
// integral results are worked out here, as soon as it is solved, so that
// the passes after it are not solved from it.  Empty for a pass at or
// within the limit, and for one without a strength (its updates never ran,
// or no node lies behind the die).
std::string drawing_limit_failure(PassCalculation& calc, int i)
{
    calc.ComputeIntegralParameters(i);
    const PassResults& r = calc.results[i];
    if (!(r.strength > 0.0) || !(r.drawingStress > r.strength))
        return {};
    const bool tube = calc.passes[i].entryInnerDiameter > 0.0;
    return "its drawing stress Sy " + stress_text(r.drawingStress, r.strength) + " MPa is above the strength Rm " +
           stress_text(r.strength, r.drawingStress) + " MPa of the drawn " + (tube ? "tube" : "wire") +
           ": the exit would stretch on and break";
}

}  // namespace

bool MeshPassWorkpiece(PassCalculation& calc, int i, double T0, std::string& why)
{
    return mesh_workpiece(calc, i, T0, why);
}

bool MeshPassDie(PassCalculation& calc, int i, std::string& why) { return mesh_contour(calc.dieMesh[i], why); }

RoutePassSolve SolveRoutePass(PassCalculation& calc, int i, double T0)
{
    RoutePassSolve out;
    const double guess = calc.passes[i].exitInnerDiameter;
    PassSolve solve = solve_pass(calc, i);
    if (solve.failure.empty() && calc.workpieceMesh[i].cornersOnRetry)
        out.remeshed = solve_at_corners(calc, i, T0, guess, solve);
    // How the last solve's iteration ended, read once for the bore's verdict
    // and the pass's warnings.
    out.logged = solve.failure.empty() && calc.ReadIterationLog(i);
    if (!out.logged)
        out.unread = calc.lastError;
    else
        solve.failure = unsettled_bore_failure(calc.results[i], solve);
    if (solve.failure.empty())
        solve.failure = drawing_limit_failure(calc, i);
    out.failure = solve.failure;
    if (!out.failure.empty())
        return out;
    out.boreNote = solve.note;
    out.boreSettled = solve.settled;
    out.noteUnwritten = !solve.note.empty() && !append_log_note(i, solve.note);
    return out;
}

int ChainNextPass(PassCalculation& calc, int i, double T0, std::string& why, bool& meshedAnew)
{
    if (!take_entry_bore(calc, i, T0, why, meshedAnew))
        return 0;
    calc.CarryPassState(i, carry_mode(calc.passes[i + 1]));
    return 1;
}

}  // namespace vardlen
