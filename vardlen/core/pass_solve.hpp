// The solve of one pass of a route, as "Calc" (OnCalc) runs it pass after
// pass: its meshes made from its contours (MeshPassWorkpiece, MeshPassDie),
// the pass solved in the pass solver, a tube's bore moved onto its flow and
// solved again until it settles, a tube with a long cone solved again on a
// mesh graded at its die corners where the plain one leaks (SolveRoutePass),
// and the state it leaves handed on to the next pass (ChainNextPass).  The
// bore's geometry is in bore_line.cpp; the route's stages around the passes
// (take-over, material lines, results, files) in route_commands.cpp.
//
// All work on the calculation object they are given, in the current
// directory: the solver's exchange files and its log "solver_N.log".
#pragma once

#include "vardlen/core/pass_calculation.hpp"

#include <string>

namespace vardlen {

// The workpiece mesh of pass i (0-based) from its contour, with the pass's
// extents, its bore and its starting state: the temperature T0, no strain,
// nothing carried in.  A graded contour whose mesh turns an element over is
// meshed plainly instead (PassMesh::graded then false); a plain contour
// whose mesh turns one over or leaves one flat, from its contour graded at
// the die's corners (PassCalculation::CornerContour; PassMesh::graded then
// true) where that mesh has none.  False with `why` set when the contour
// cannot be meshed.
bool MeshPassWorkpiece(PassCalculation& calc, int i, double T0, std::string& why);

// The die mesh of pass i from its contour.  False with `why` set when it
// cannot be meshed.
bool MeshPassDie(PassCalculation& calc, int i, std::string& why);

// How the solve of one pass went.
struct RoutePassSolve {
    std::string failure;       // why the pass failed; empty when it was solved
    bool remeshed = false;     // it was meshed again, from another contour than listed
    bool logged = false;       // its last solve's iteration log was read into its results
    std::string unread;        // why that log could not be read
    std::string boreNote;      // a tube's: where its bore settled, as its log notes it
    bool boreSettled = true;   // a tube's bore settled on its flow
    bool noteUnwritten = false;  // the log could not take boreNote
};

// Solves pass i on the meshes it has, with the state carried in: a tube's
// bore is a free surface, moved onto the streamline of the solved flow and
// the pass solved again until the flow through the gap is a small share of
// the pass's (or the solves run out); a tube pass meshed plainly whose flow
// leaks more than a little of its volume is solved again on a mesh graded
// at its die corners, keeping whichever keeps the volume better.  A tube
// whose bore did not settle and whose flow does not keep the volume fails
// (its wall drawn out through the die, or not known), and so does a pass
// whose drawing stress Sy is above the strength Rm of what leaves its die
// (its results are worked out for that: ComputeIntegralParameters).  T0 is
// the route's starting temperature, for a pass meshed again.
RoutePassSolve SolveRoutePass(PassCalculation& calc, int i, double T0);

// Hands the solved pass i on to pass i + 1: a tube's next pass takes the
// exit bore pass i settled on as its entry bore (its mesh's bore moved, or
// the pass meshed anew from its contour with that bore where the move would
// turn an element over), and the strain and temperature pass i leaves are
// carried into its mesh (afresh after annealing, reversed, or as they come).
// Returns 1, with `meshedAnew` set when the next pass was meshed anew (its
// contour now has the new bore); 0 with `why` set when the next mesh cannot
// take the bore.
int ChainNextPass(PassCalculation& calc, int i, double T0, std::string& why, bool& meshedAnew);

}  // namespace vardlen
