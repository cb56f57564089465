// The calculation object of the drawing route application.
//
// PassCalculation holds everything vardlen knows about one drawing route: the
// route header, the current material and the material database, the grain
// model, the values of each of the 20 passes (PassData), the workpiece and die
// meshes of every pass and the results of each pass (PassResults).  The
// dialog copies its values into it, the calculation fills it, route documents
// store and restore part of it.  The route commands and the batch run are
// given the object they work on; the program's dialog works on one object for
// the whole run.
//
// Units: millimetres, degrees Celsius, newtons and megapascals; angles in
// radians (the dialog shows degrees).  Pass indices are 0-based: entry i belongs
// to pass i + 1.
//
// Files of the calculation, all in the current directory: "material.reo" (read),
// "cont.tmp" and "gr2d.tmp" (the mesher's exchange), "solver.tmp" (the solver's
// exchange), "conturs.txt" (the workpiece contours of the route); route
// documents *.mvp at documentPath.
#pragma once

#include "vardlen/core/grain_model.hpp"
#include "vardlen/core/material_database.hpp"
#include "vardlen/core/pass_mesh.hpp"
#include "vardlen/core/pass_slots.hpp"
#include "vardlen/core/viewer_body.hpp"

#include "exchange/iteration_log.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vardlen {

// Degrees to radians and back, with the factors the route documents were made
// with (not pi/180 to full precision).
inline constexpr double kDegreesToRadians = 0.017453292222222222;
inline constexpr double kRadiansToDegrees = 57.295780490442965;

// Axial length of the die cone of a pass: (D0 - D1) / (2 tan alpha).
double ConeLength(double entryDiameter, double exitDiameter, double dieAngle);

// Axial length L2a of a bearing of length L2 at angle beta (radians) after a
// cone of angle alpha: L2 sin(alpha) cos(beta) / sin(alpha - beta).  With
// beta = 0 it is L2.
double BearingLengthL2a(double alpha, double beta, double bearing);

// The values of one pass: its diameters, die, drawing conditions and heat
// data, as the take-over of the dialog, the tool parameters and route
// documents set them.
struct PassData {
    double spareValue1 = 0.0;         // kept in route documents only
    double elongation = 0.0;          // (entryDiameter / exitDiameter)^2
    double entryDiameter = 0.0;       // D0 of the pass: D1 of the pass before
    double entryInnerDiameter = 0.0;  // 0 for solid wire
    double exitDiameter = 0.0;        // D1
    double exitInnerDiameter = 0.0;
    double friction = 0.0;            // Ftr
    double coneLength = 0.0;          // L1
    double toolConeLength = 0.0;      // L1a of the tool parameters (the take-over derives it)
    double bearingLength = 0.0;       // L2
    double toolBearingLength = 0.0;   // L2a of the tool parameters (the take-over derives it)
    double dieAngle = 0.0;            // Alf, radians
    double bearingAngle = 0.0;        // Beta of the tool parameters, radians
    double filletRadius = 0.0;
    double entryZoneLength = 0.0;     // 1.5 coneLength
    double spareValue2 = 0.0;         // kept in route documents only
    double wireTemperature = 0.0;     // T0
    double heatTransferCoefficient = 4000.0;  // Alfa at the die contact
    double heatParameterA = 0.0;
    double dieTemperature = 150.0;
    double heatParameterB = 0.0;
    double dieZoneStart = 0.0;
    double dieZoneEnd = 0.0;
    double drawingSpeed = 0.0;        // V1
    int annealFlag = 0;               // ANL: the carried history is cleared before the pass
    int reverseFlag = 0;              // BW: the wire runs through the pass the other way round
    double spareValue3 = 0.0, spareValue4 = 0.0, spareValue5 = 0.0;  // kept in route documents only

    bool operator==(const PassData&) const = default;
};

// A figure a pass has none of (see PassResults::updated): not a number, so
// that the results list shows "-" and the charts no bar.
inline constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// Where the parts of a pass's workpiece lie along its axis (mm, the material
// moving towards larger z): the wire before the die from z = 0, the cone from
// coneStart, the bearing, and the wire after the die up to the exit section.
struct PassLayout {
    double coneStart = 0.0;  // the length of the wire before the die
    double cone = 0.0;       // the cone's axial length
    double bearing = 0.0;    // the bearing's axial length
    double exitZone = 0.0;   // the length of the wire after the die
    double coneEnd() const { return coneStart + cone; }
    double bearingEnd() const { return coneStart + cone + bearing; }
    double exitEnd() const { return bearingEnd() + exitZone; }
};

// The least area reduction, 1 - (D1/D0)^2 in %, of a pass the calculation
// takes: its meshes are graded to hold the die cone of every lighter pass
// down to it (1 % through 20 deg, bearings to 2 D1, at any wire size).
inline constexpr double kLeastAreaReduction = 1.0;

// What the calculation gives one pass.
struct PassResults {
    double meanExitTemperature = 0.0;  // Tsr, deg C
    double radialForce = 0.0;          // Px, N
    double contactStress = 0.0;        // Sx, MPa
    double drawingForce = 0.0;         // Py, N
    double drawingStress = 0.0;        // Sy, MPa
    double strength = 0.0;             // Rm, MPa

    // How the pass solver's iteration ended, from its log: the number of
    // iterations, the convergence measures of the last one and those of them
    // still at or above their limits (none when it converged).
    int iterations = 0;
    exchange::IterationMeasures lastMeasures;
    std::vector<exchange::Measure> openMeasures;
    // The solver's strain and temperature updates ran.  When they never ran
    // (its log says so) the nodes hold the strain and temperature the pass
    // was given: the pass has no Tsr and no Rm (kNoFigure).
    bool updated = true;

    // A die cannot pull: radialForce and contactStress are always those of
    // the bands of the die contact that press (a negative radial stress), and
    // tensileForce is the pull of the other bands, N (0 or positive).
    // tensileContact marks a pass whose pull outweighs its pressure.
    bool tensileContact = false;
    double tensileForce = 0.0;

    // How far the solved flow keeps the volume: the largest difference of
    // the volume flux through the entry face or a cross-section from that
    // through the exit face, in % of the latter, as the pass solver's
    // post-processing measured it (its log's volume balance note); kNoFigure
    // when the log gives none.  A pass beyond kVolumeBalanceLimit is marked.
    double volumeDifference = kNoFigure;
};

// The largest difference of the volume balance, %, of a pass whose flow is
// taken as keeping its volume.
inline constexpr double kVolumeBalanceLimit = 1.0;

class PassCalculation {
public:
    PassCalculation();

    // The route header.
    GrainModel grainModel;
    int spareWord1 = 0;            // kept in route documents only
    std::string documentPath;
    int passCount = kPassSlots;    // passes of the route (rows with IsPass(D1))
    double finalDiameter = 0.0;    // D1 of the last pass
    double initialDiameter = 0.0;  // D0
    double dieOuterDiameter = 0.0; // 5 D0
    double dieFaceDiameter = 0.0;  // 2 D0
    double dieReliefDiameter = 0.0;// D0
    double dieInletLength = 0.0;   // D0 / 3
    double dieReliefLength = 0.0;  // D0 / 2
    int spareWord2 = 0;            // kept in route documents only

    // The material.
    int materialIndex = 0;         // 0-based, order of "material.reo"
    std::string materialName;
    MaterialRecord currentMaterial;
    MaterialDatabase materials;

    // The passes, entry i for pass i + 1, and their results.
    std::array<PassData, kPassSlots> passes;
    std::array<PassResults, kPassSlots> results;

    // The passes of the route that have entries: passCount within 0..20.
    int RoutePasses() const { return std::clamp(passCount, 0, kPassSlots); }

    // One field of every pass or of every result, in pass order (the result
    // columns and charts).
    PassValues Column(double PassData::*field) const;
    PassValues Column(double PassResults::*field) const;

    std::array<PassMesh, kPassSlots> workpieceMesh;  // the mesh that goes to the solver
    std::array<PassMesh, kPassSlots> dieMesh;        // the die ring, for the viewer

    std::array<PassCurveSet, 4> viewerBodies;

    // Why the last operation that returned 0 refused its work.
    std::string lastError;

    // The axial layout of pass i: its cone and bearing (the tool parameters'
    // where they give a bearing at least as long as the plain one), with the
    // wire before and after the die each as long as cone and bearing together
    // and at least as long as the entry radius: over a shorter length the
    // wire of a short bearing and a steep die is still deforming, and a
    // section held there draws it too lightly (8 % through 20 deg with a
    // bearing of 0.01 D1 drew 36 % below the pass with the wire a radius
    // long).
    PassLayout Layout(int pass) const;

    // Builds the workpiece and die contours of passes 0..passCount-1 into their
    // meshes and writes "conturs.txt".  Returns 1, or 0 with lastError set and
    // nothing built when a pass has no proper die cone (a die angle of 0, a
    // pass that does not reduce the diameter), reduces the area by less than
    // kLeastAreaReduction, or has a die correction whose points share a Z.
    // The workpiece contour of a light pass, whose cone is shorter than four
    // base sizes of its mesh, is re-spaced finely along the cone, that of any
    // other pass of a solid wire finely at the two corners of its die
    // contact (GradeTowardCone), and meshed by the graded mesher; the
    // contour as built is kept as the mesh's plainContour, for the plain
    // mesher where the graded one turns an element over.  A wire's pass with
    // a long cone whose graded contour has more points than the contour
    // mesher takes keeps the plain contour and mesher, and so does a tube's
    // pass with a long cone, marked PassMesh::cornersOnRetry (see
    // CornerContour).
    int WriteContours();

    // The workpiece contour of pass i, built for its bore as it stands (the
    // one the pass before hands on), graded toward the two corners of its
    // die contact as a wire's heavy pass is, and in `count` the division
    // count to mesh it with: the mesh's, or fewer (a sixth at a time, down
    // to a third) for a contour that has more points than the contour
    // mesher takes at that count (a thin tube wall's).  Null for a light
    // pass and for one whose graded contour has too many points even so.
    std::unique_ptr<ContourPointSet> CornerContour(int pass, int& count);

    // Writes "conturs.txt": the pass count, then for each pass of the route
    // its index and the points of its workpiece mesh's contour, the one
    // meshed.  Returns 1, or 0 with lastError set when the file cannot be
    // written.
    int WriteContourList();

    // Turns the free-boundary nodes of the workpiece meshes of passes
    // 0..passCount-1 into the solver's boundary nodes: 5 on the axis, 10 in the
    // exit section (drawn at drawingSpeed), 9 in contact with the die (the
    // outer surface of cone and bearing; a tube's bore is never in contact);
    // 64 more on vertex nodes; with `only` 0 or more, those of that pass
    // alone (a mesh made anew).  Returns 1.
    int AssignBoundaryCodes(int only = -1);

    // Writes and reads the route document at documentPath (8010 bytes).  Both
    // return 1; 0 with lastError set when the file cannot be written or read or
    // is no route document, in which case ReadDocument changes nothing and
    // WriteDocument leaves the file that was there as it was (the document is
    // written beside it and renamed over it once whole).
    int WriteDocument();
    int ReadDocument();

    // Starts the route anew, as a new calculation object would hold it: every
    // value of the passes that a route document does not hold goes back to
    // its start value (the tube walls, the tool parameters L1a, L2a, Beta and
    // the fillet radius, what the take-over and the contours work out, the
    // solver's iteration record), and so do the workpiece and die meshes
    // (but for their settings: the pass table's name, the division count) and
    // the viewer bodies.  What a document holds stays, the die corrections
    // included.  Run after a document is read, so that the route it holds is
    // computed alike whatever was opened or edited before.
    void StartNewRoute();

    // Writes pass i to "solver.tmp" for the pass solver, and reads the solver's
    // result back into the workpiece mesh and the pass totals.  Both return 1;
    // 0 with lastError set when the file cannot be written, or when the result
    // is missing or does not belong to the mesh (then nothing is changed).
    int WriteSolverInput(int pass);
    int ReadSolverOutput(int pass);
    // How the solver's iteration of the 0-based pass ended, from its log
    // ("solver_k.log") into results[pass], and whether its strain and
    // temperature updates ran.  Returns 1; 0 with lastError set, and the
    // pass taken as converged and updated, when the log cannot be read.
    int ReadIterationLog(int pass);

    // Triaxiality S0 / Ti and limit strain of every node of the solved pass i.
    // Returns 1.
    int ComputeFractureStrain(int pass);

    // Carries the exit state of the solved pass i (history values and damage,
    // sampled at the inner and outer surface and half-way across the exit
    // section) into the nodes of the workpiece mesh of pass i + 1 and its
    // enteringState: mode +1 as it is, -1 with the shear history negated (the
    // wire runs through the next die the other way round), 0 cleared
    // (annealed).  A node takes the values of its relative position across
    // the wall of its own section of pass i + 1 (entry, cone or exit), from
    // the inner (-1) to the outer surface (+1), interpolated through the
    // three samples and never beyond them.  A pass whose iteration did not
    // converge (results[i].openMeasures) hands on no samples of its own
    // field: each sample is what it was given (its enteringState) plus the
    // homogeneous strain of its reduction (the hoop strain of the mean
    // diameter, the wall's strain and the axial strain of constant volume).
    // Returns 1; 0 with lastError set when pass i has no mesh to sample.
    int CarryPassState(int pass, int mode);

    // Starts the material line of pass i: mode 0 across the entry section of
    // the first pass; modes 1 and 2 continue the line of pass i - 1 (2 mirrors
    // it first) with the elongation of pass i - 1 added to its cumulative
    // elongation.  A line of pass i - 1 that did not get through that pass
    // (materialLines.throughThePass), or that is longer along the axis than
    // the mesh of pass i, starts anew across the entry of pass i as in mode 0,
    // its points keeping the strain and history they carried.  Returns 1; 0
    // with lastError set when the mesh of pass i has no elements.
    int SeedMaterialLines(int mode, int pass);

    // Radial die force and mean contact stress over the die contact surface,
    // mean exit temperature over the exit section and strength behind the die
    // for every pass of the route.  A pass without contact edges, exit edges
    // or nodes behind the die gets 0 for that result.  A die cannot pull: in
    // every pass the force and mean stress are those of the bands of the
    // contact that press, the pull of the others going to tensileForce; a
    // pass whose pull outweighs its pressure (the radial stress over all its
    // contact sums to a pull) gets tensileContact set as well.  A pass whose
    // strain and temperature updates never ran (not results.updated) gets no
    // exit temperature and no strength (kNoFigure): its nodes hold the
    // temperature and strain it was given, not its own.  Returns 1.
    int ComputeIntegralParameters();
    // The same for the 0-based pass j alone, as soon as it is solved.
    void ComputeIntegralParameters(int j);

    // Outer minus inner diameter at the exit of a tube drawn without a
    // mandrel (sinking), with die angle a, friction mu, entry wall c (outer
    // minus inner diameter) and entry and exit outer radius R0, R1: the root
    // of the wall model that keeps the wall at least half as thick and the
    // bore open, but no wider than at the entry.  NaN when the model has no
    // such wall; `why` then says which limit the model's wall lies beyond.
    static double ScanMinimum(double a, double mu, double c, double R0, double R1, std::string* why = nullptr);

    // The pass tables "Pass_1.inf" onwards of the passes among 0..passCount-1
    // that `which` names.  Returns 1; 0 with lastError set when a table could
    // not be written (the others are still written), its pass then marked in
    // `unwritten`.
    int WriteAllPassTables(const PassMask& which, PassMask& unwritten);

    // Builds the three viewer bodies of pass i: the workpiece and the die as
    // half a revolution of their section meshes, and the material-line grid.
    // A pass that has not been meshed gives empty bodies.  Returns 1.
    int BuildViewerBody(int pass);

    // Writes the viewer bodies to "visual_k.tmp" for k = 1..20, to
    // "visual.tmp" for any other k.  Returns 1; 0 with lastError set when the
    // file cannot be written.
    int WriteViewerFile(int k);
    static std::string ViewerFileName(int k);

    // Builds and writes the viewer file of every pass of the route that
    // `which` names.  Returns 1; 0 with lastError set when a file could not be
    // written, its pass then marked in `unwritten`.
    int WriteAllViewerFiles(const PassMask& which, PassMask& unwritten);

    // Moves the grain through the solved pass a step after another while its
    // centre lies within the pass, solving it at every step with the grain
    // solver, and writes "GrainPar.txt" anew with one line per step.  A pass
    // that the grain does not reach (it has left the die in an earlier pass)
    // takes no step and leaves "GrainPar.txt" with the record of the pass the
    // grain went through.  Returns 1; 0 with lastError set when the pass has
    // no mesh or no drawing speed, or when a step failed: an exchange or
    // result file, the grain solver (its text, or the iteration in which it
    // stopped without one), or a grain still in the pass after
    // GrainModel::kMaxSteps steps; the message names the pass, the step and
    // where the grain stood, and "GrainPar.txt" holds the steps before it.
    int RunGrainStep(int pass);

    // The workpiece and die contours of pass i before WriteContours re-spaces
    // the workpiece's (GradeTowardCone): 44 points (the workpiece's), 14 (the
    // die's), each contour refined twice (4 x 44 and 2 x 14), the workpiece's
    // corner of cone and bearing rounded by the pass's fillet radius.
    void BuildPassContours(int pass, std::unique_ptr<ContourPointSet>& work, std::unique_ptr<ContourPointSet>& die);

private:
    // Bearing length e and cone length c that the contours of pass i use.
    void ContourLengths(int pass, double& e, double& c) const;
    bool CheckContourGeometry(int pass);
    // The workpiece contour re-spaced toward its die cone.  A light pass (a
    // cone shorter than four base sizes): points a sixth of the cone apart
    // there (an eighth of the base size at most, a 128th at least), spaced
    // further by a quarter of the distance from the cone (the growth of the
    // graded mesher) up to the base size.  Any other pass (of a solid wire):
    // an eighth of the base size at the cone's two ends, where the wire meets
    // the cone and where the bearing starts, growing by a quarter of the
    // distance from the nearer of them up to the base size.  Every point
    // where the contour turns, and the end of the bearing, stays.
    void GradeTowardCone(int pass, ContourPointSet& work, double baseSize) const;
    // `work`, graded from `plain` at `count` divisions, graded again from it
    // with fewer divisions (a sixth at a time, down to a third) while it has
    // more points than the contour mesher takes; `count` ends at the
    // divisions it was graded with.  `area` is the contour's enclosed area.
    void FewerDivisionsToFit(int pass, const ContourPointSet& plain, double area, ContourPointSet& work,
                             int& count) const;
};


}  // namespace vardlen
