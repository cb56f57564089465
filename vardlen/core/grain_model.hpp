// The micro-scale grain model.
//
// One grain of the material, a small mesh of 6-node triangles read from
// "gr2d.grd", is placed near the outer surface at the entry of the first pass
// and followed through the deformation zone, solved on its own scale step by
// step by the grain variant of the pass solver.
//
// "gr2d.grd" (binary, raw little-endian): the element count E, the node count
// N and the vertex count (vertex nodes first) as 32-bit integers; per node a
// 64-bit x, a 64-bit y and a 32-bit code; per element six 32-bit node numbers,
// 0-based, corners first.  Unlike the other mesh files the nodes come before
// the elements and the numbers are 0-based.
//
// A grain step gives every grain node the pass solution where it stands,
// sends the grain to the solver in the grain form of "solver.tmp" (the pass
// form with two fixed materials and the time step at the end; the grain's
// boundary holds the pass's velocity, see GrainSolverCode), reads its
// velocities, strain rates and stresses back, moves it on with its solved
// velocities, appends a line to "GrainPar.txt" and writes a viewer file:
// "vis_gr_50.tmp" to "vis_gr_175.tmp" for the steps 50, 75, ... 175,
// "visual.tmp" otherwise.  "GrainPar.txt" holds the steps of the last pass
// the grain went through: a pass that the grain has already left takes no
// step and keeps it.
//
// The grain's history: h1 to h4 add up the radial, axial, shear and hoop
// strain rates of its steps (the solver rebuilds its strain hardening from
// them, as it does for a pass); its `strain` adds up the effective rate H of
// its steps, the shear strain intensity (1.7321 times the equivalent strain),
// so that it never falls while the grain moves on, also where the flow turns
// and the components partly undo each other.
#pragma once

#include "vardlen/core/pass_mesh.hpp"

#include <array>
#include <string>

namespace vardlen {

class GrainModel {
public:
    static constexpr int kMaxSamples = 10;
    // A pass moves the grain at most this many steps: a grain that never
    // leaves the zone (a dead zone, a pass at rest) would otherwise be solved
    // for ever.  An ordinary pass takes some tens of steps.
    static constexpr int kMaxSteps = 500;

    double headerValue = 0.0;  // first value of the grain form of "solver.tmp"
    PassMesh grainMesh;
    double meanVx = 0.0, meanVy = 0.0;
    double centreX = 0.0, centreY = 0.0;
    double boxMinX = 0.0, boxMaxX = 0.0, boxMinY = 0.0, boxMaxY = 0.0;
    double grainSize = 0.05;   // grain diameter, mm
    double targetX = 0.0, targetY = 0.0;
    double timeStep = 0.0;
    int sampleCount = kMaxSamples;
    std::array<double, kMaxSamples> sampleX{}, sampleY{};
    std::array<int, kMaxSamples> sampleNode{};
    std::array<double, kMaxSamples> sampleStrain{}, sampleS0{}, sampleH{};

    std::string meshPath = "gr2d.grd";
    // Why the last operation that returned 0 refused its work.
    std::string lastError;

    // Reads meshPath into grainMesh.  Returns 1, or 0 with lastError set and
    // the mesh unchanged when the file is missing, short, or its counts or
    // node numbers do not describe a mesh of at least one element.
    int ReadGrainMesh();

    // sampleNode[j]: the grain node nearest to sample point j (the first of
    // equally near nodes).  Returns 1.
    int MapSamplesToNodes();

    // Scales and moves the grain so that it is grainSize wide and high,
    // centred at (targetX, targetY).  Returns 1; 0 with lastError set when the
    // grain has no width or no height.
    int PlaceGrainMesh();

    // Bounding box and centre of the grain nodes.  Returns 1.
    int UpdateGrainBox();

    // meanVx, meanVy over the grain nodes.  Returns 1.
    int MeanGrainVelocity();

    // The grain form of "solver.tmp", and reading the solver's result back
    // (velocities, strain rates, stresses; the coordinates and the grain's
    // own strain stay).  Both return 1; 0 with lastError set when the file
    // cannot be written, or when the result is missing or does not belong to
    // the grain (nothing is changed).
    int WriteGrainSolverInput();
    int ReadGrainSolverOutput();

    // The viewer file of grain step k ("vis_gr_k.tmp" for k = 50, 75, 100,
    // 125, 150, 175; "visual.tmp" otherwise): the grain's vertex nodes and
    // corner triangles.  Returns 1; 0 with lastError set when the file cannot
    // be written.
    int WriteGrainViewerFile(int k);

    // Empties "GrainPar.txt" for the record of a new calculation, so that no
    // line of an earlier one is left when the grain takes no step.  Returns 1;
    // 0 with lastError set when the file cannot be written.
    int StartGrainLog();

    // The name of the viewer file of grain step k.
    static std::string GrainViewerFileName(int k);

    // The code under which a grain node of `code` goes to the grain solver.
    // The grain's boundary (code 1, 65 on a vertex node) takes the velocity
    // of the pass: a vertex node its axial component (code 74), a mid-side
    // node its radial one (code 8).  With the radial component alone nothing
    // would hold the grain along the axis, and its system would be singular.
    // Other codes go as they are.
    static int GrainSolverCode(int code, bool vertex);
};

}  // namespace vardlen
