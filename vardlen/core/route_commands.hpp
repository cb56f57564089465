// The route commands of the main dialog, on the dialog's values and the few
// window services they need, so that the dialog and the batch run share them:
//
//   TransferDialogData   the dialog's values taken over into the calculation
//                        object (angles to radians, pass count, tube walls,
//                        cone lengths, heat data, the chosen material)
//   RefreshPassResults   the elongation of every row and its column
//   EqualElongationD1    the D1 of an equal-elongation route
//   OnOptimiseD1         "Optimisation D1": the route's D1 set to them
//   ForgetResults        the results of passes whose values have changed, gone
//   OnCalc               "Calc": the whole route, meshed, solved pass by pass,
//                        chained, traced, its results listed and its pass tables
//                        and viewer files written, with the progress in the
//                        window title
//   WritePassViewerFile  the viewer file "visual.tmp" of one pass ("3D k")
//   OpenRouteDocument    a route document read and started anew ("Open")
//   TakeDocumentValues   a route document just read, into the dialog's values
//
// All work on the calculation object they are given, in the current directory.
#pragma once

#include "vardlen/core/drawing_dialog_data.hpp"
#include "vardlen/core/pass_calculation.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vardlen {

// Takes the dialog's values, as last exchanged, over into the calculation
// object and reads the chosen material afresh from "material.reo" (an index
// that names none of its records leaves the material as it was, and
// currentMaterial.lastError says so: MaterialIndexProblem); ends with
// RefreshPassResults, which exchanges.  Returns 1.
int TransferDialogData(PassCalculation& calc, DrawingDialogData& dialog, DrawingDialogWindow& window);

// Exchanges, takes the die angles over, and sets the elongation
// (D_in / D_out)^2 of all 20 rows (0 for a row without D1) in the
// calculation, the elongation result column and the elongation cells.
// Returns the result of writing the values back to the controls.
int RefreshPassResults(PassCalculation& calc, DrawingDialogData& dialog, DrawingDialogWindow& window);

// What "Optimisation D1" makes of a route: the D1 of its passes such that
// every pass has the same elongation and the last pass still ends at its D1.
// The passes are those of the calculation object (its D1 of at least 0.01);
// the D1 rewritten are those of the first as many rows as there are passes,
// the rows the take-over then counts, so a route with an empty row before a
// pass is refused, naming the row.  Without passes, or without D0, there is
// nothing to divide (not `divided`, the D1 as they are).
struct EqualElongationRoute {
    std::string refused;    // why the route cannot be divided; empty when it can
    int passes = 0;         // the passes of the route
    double lastD1 = 0.0;    // the D1 of its last pass
    bool divided = false;   // the D1 of the passes were worked out
    double elongation = 0.0;  // of every pass
    PassValues D1{};        // the D1 of every row, those of the passes rewritten
};
EqualElongationRoute EqualElongationD1(const PassCalculation& calc, const DrawingDialogData& d);

// "Optimisation D1": exchanges, and sets the D1 of the rows and the
// elongation of the passes to those of EqualElongationD1; a route that is
// refused changes nothing and the message is returned (empty when the route
// was divided or had nothing to divide).
std::string OnOptimiseD1(PassCalculation& calc, DrawingDialogData& dialog, DrawingDialogWindow& window);

// The results of the passes from the 0-based `first` on no longer belong to
// the route's values (a value they were computed from has changed): they are
// cleared in the calculation (so that a document saved now holds none) and in
// the dialog's result columns, and each of these passes gets the mark
// kNotCalculatedPassMark until the next calculation.  The elongation column
// is an input of the route and stays.
void ForgetResults(PassCalculation& calc, DrawingDialogData& dialog, int first);

// What a calculation left undone.
struct CalcOutcome {
    int passCount = 0;              // passes of the route
    bool refused = false;           // the route was refused before any pass was meshed
    std::vector<std::string> problems;  // one line per failure, in the order met
    PassMask failed{};              // the passes without results (not meshed, solved or chained)
    // One line per pass meshed more coarsely than planned: its graded mesh
    // turned an element over and it was meshed plainly, or its contour had
    // more points than the contour mesher takes and was spaced with fewer
    // divisions.  Its figures stand, within the few per cent such meshes
    // differ by.
    std::vector<std::string> meshWarnings;
    // One line per pass that was solved, but whose iteration ended with a
    // convergence measure above its limit (see NonConvergence): its results
    // are those of the solver's last iteration; or whose iteration log could
    // not be read.
    std::vector<std::string> convergenceWarnings;
    // One line per solved pass whose die contact held the wire in tension
    // more than it pressed it (see TensileContact): its results stand, its Px
    // and Sx those of the contact that presses, as for every pass.
    std::vector<std::string> contactWarnings;
    // One line per solved pass whose material line ends inside the pass:
    // the pass keeps its results, its picture the rows of the line traced.
    std::vector<std::string> lineWarnings;
    // One line per solved pass whose flow does not keep its volume, or whose
    // balance is not known (see VolumeNotKept): its results stand, marked.
    std::vector<std::string> volumeWarnings;
    // Why the grain model of a "Micro scale" calculation failed: it could not
    // be set up, or a grain step failed (the grain stops there, "GrainPar.txt"
    // keeps the steps it made).  Not a problem of the route: its passes keep
    // their results.  Empty when the grain went through or was not asked for.
    std::string grainFailure;
    bool ok() const { return problems.empty(); }
};

// What the iteration of a solved pass left open, for the user: "Pass 1 did
// not converge in 31 iterations: the strain measure Krit_Def ended at
// 0.0018202, above its limit 0.001; its results are those of the last
// iteration (solver_1.log)", and for a pass whose strain and temperature
// updates never ran (PassResults::updated) that it shows no Tsr and no Rm.
// Empty when the pass converged.
std::string NonConvergence(const PassResults& results, int pass);

// How much the die can warm the wire of pass `pass`, deg C: the heat its
// surfaces can take from the die temperature while the wire passes (the
// contact coefficient Alfa over the cone and the bearing, the free one over
// the wire before and after the die, each times the die's excess over the
// entry temperature, which the wire only loses as it warms) over the heat
// capacity `capacity` (J/(m^3 K)) of the volume drawn through in that time;
// never more than that excess, and 0 for a die no hotter than the entry.
double DieWarming(const PassCalculation& calc, int pass, double capacity);

// Why the figures of the solved pass are not results, when its mean exit
// temperature Tsr breaks the heat balance: below the lower of the entry and
// die temperatures, or above the entry temperature by more than the drawing
// work could warm the wire (Sy, the work of a cubic metre, over its heat
// capacity) and the die could add (DieWarming), in either case by more than
// ExitTemperatureTolerance of that rise.  Empty when Tsr lies within, and
// for a pass without Tsr (PassResults::updated).
std::string ExitTemperatureProblem(const PassCalculation& calc, int pass);

// How far a mean exit temperature may lie outside the heat balance, deg C,
// for the largest rise `rise` the balance allows over the entry temperature
// and the pass's volume balance `volumeDifference` (PassResults): the heat
// solution's measured accuracy, a share of that rise and kHeatBalanceFloor.
// The heat line keeps the heat the velocity field gives it, so the share
// follows the flow: kHeatBalanceShare where the flow keeps its volume (within
// kVolumeBalanceLimit), kVolumeNotKeptHeatShare for a pass marked "volume
// not kept" (a sunk tube, whose line's streamlines draw together more than
// the section does) and for one whose balance is not known (not a number).  Where the flow keeps its
// volume the mean exit temperature lay at 0.51 to 0.996 of the ceiling, never
// above it (steel of 0.1 to 100 mm at 1 to 50 m/s, copper and aluminium, the
// light passes of the tests, the example routes at entry and die
// temperatures of 20 to 300 C, a sweep sample; tolvex/README.md); where it
// does not it has run up to 1.06, and 1.19 in a 20 m/s pass 10.8 % off.
// The floor covers passes that warm the wire by a degree or less, where the
// solver's temperature measure (0.001 of the hottest node between heat
// sweeps) leaves more than the share.
inline constexpr double kHeatBalanceShare = 0.02;
inline constexpr double kVolumeNotKeptHeatShare = 0.10;
inline constexpr double kHeatBalanceFloor = 0.05;
double ExitTemperatureTolerance(double rise, double volumeDifference);

// What the user is told of a pass whose die contact holds the wire in
// tension more than it presses it (PassResults::tensileContact): the pull,
// the pressing force, and that Px counts only the contact that presses (as
// it does in every pass).
std::string TensileContact(const PassResults& results, int pass);

// What the user is told of a pass whose flow does not keep its volume
// (PassResults::volumeDifference above kVolumeBalanceLimit) or whose volume
// balance is not known (not a number); empty for a pass within it.
std::string VolumeNotKept(const PassResults& results, int pass);

// The mark of a pass in the results list: kFailedPassMark when it has no
// results (not `done`), else those of kNotConvergedPassMark,
// kTensileContactPassMark and kVolumeNotKeptPassMark or
// kVolumeNotKnownPassMark that apply, ", " between them, or none.
std::string PassMark(bool done, const PassResults& results);

// "Calc": the whole route.  The progress titles follow the calculation as
// always ("Run begin...", "Pass 1" onwards, "Solve OK", "GenLineLagrange OK",
// "GetIntegralParameters OK", "WriteAllPass OK") and name the passes a stage
// left undone: "Pass 2 failed", "Solve: passes 2 and 3 failed",
// "GenLineLagrange: pass 11 traced in part", "WriteAllPass: pass 3 not
// written in full".  What failed on the way (a pass without mesh or solver
// result, the passes after it, which cannot be chained, or a file that could
// not be made) is returned, and so is every solved pass whose iteration did
// not converge, whose die contact pulled or whose material line ends before
// the exit, and a grain model that failed (grainFailure).  A route with a
// value it cannot use (RouteValueProblems) is refused first; a tube whose
// inner diameter d0 is not below D0 is refused before the
// take-over; a tube whose bore would close in a pass, a route whose material
// cannot be read or whose geometry has no die cone, or a pass that reduces
// the area by less than kLeastAreaReduction, is refused after it.  A refused
// route is not meshed, writes no file and leaves the files of an earlier
// run.  A pass whose drawing stress Sy is above the strength Rm of what
// leaves its die fails as soon as it is solved (its exit would stretch on
// and break), naming both figures.
//
// The mesher and the pass solver are called in child processes
// (call_library), so that a library's fatal stop fails its pass and not the
// route.  A pass that failed (no mesh, no solver result, not chained, a
// mean exit temperature outside the heat balance of ExitTemperatureProblem) gets
// no pass table and no viewer file, no results in the list and the mark
// kFailedPassMark in its row (passMarks); the passes before it keep theirs.
// A solved pass keeps its results whatever its material line does.
CalcOutcome OnCalc(PassCalculation& calc, DrawingDialogData& dialog, DrawingDialogWindow& window);

// What the dialog says of a calculation once its titles have run their
// course, in one message: what failed ("The route was not calculated:", or
// "... not calculated in full:", then one line per problem), a grain model
// that failed, and the warnings of the passes with results, each kind under
// a heading of its own ("The iteration of these passes did not converge:",
// "The die contact of these passes held the wire in tension more than it
// pressed it:", "The material line of these passes ends inside the pass:"),
// an empty line between the parts.  Empty when there is nothing to say.
std::string CalcReport(const CalcOutcome& outcome);

// Builds the viewer bodies of the 0-based pass and writes them to
// "visual.tmp", the file the viewer opens.  Returns 1; 0 with the
// calculation's lastError set when the file cannot be written.
int WritePassViewerFile(PassCalculation& calc, int pass);

// "Open": reads the route document at `path` into the calculation and starts
// its route anew (PassCalculation::StartNewRoute), so that it is computed as
// in a new session whatever was opened or edited before.  Returns 1 with
// documentPath = path; 0 with lastError set when the file cannot be read or
// is no route document, and then the calculation is as it was, its
// documentPath included.
int OpenRouteDocument(PassCalculation& calc, const std::string& path);

// Copies what a route document holds of the dialog (the pass table with its
// angles in degrees, D0 and the result columns) from the calculation object,
// as "Open" shows it after ReadDocument; a pass whose record holds no result
// (all six 0: saved before it was calculated) gets the mark
// kNotCalculatedPassMark, the others none.  The values no document holds
// (T0, d0, grain diameter, "Micro scale", the path) stay as they are.
void TakeDocumentValues(const PassCalculation& calc, DrawingDialogData& dialog);

// The tool parameters of the route's passes (0 .. passCount - 1) that a
// route document does not hold: one line per pass with a bearing angle Beta
// or a fillet radius other than 0, "pass 2: Beta 5, R_fillet 0.5".  Opened
// again, or run in a batch, the document's route is calculated without them.
std::vector<std::string> ToolParametersNotInDocument(const PassCalculation& calc);

// Window services without a window: the titles are kept and handed to
// onTitle, the values stay as they are (no controls to exchange with).
class HeadlessWindow : public DrawingDialogWindow {
public:
    std::vector<std::string> titles;
    std::function<void(const std::string&)> onTitle;
    int resultListFillings = 0;

    bool UpdateData(bool) override { return true; }
    void SetWindowText(const std::string& title) override
    {
        titles.push_back(title);
        if (onTitle)
            onTitle(title);
    }
    void ShowMinimised() override {}
    void ShowMaximised() override {}
    void EnableViewerButtons(int, int, bool) override {}
    int FillResultList() override
    {
        ++resultListFillings;
        return 1;
    }
};

}  // namespace vardlen
