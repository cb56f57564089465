// The micro-scale grain model.
//
// One grain of the material, a small mesh of 6-node triangles read from
// "gr2d.grd", is placed near the outer surface at the entry of the first pass
// and followed through the deformation zone, solved on its own scale step by
// step by the grain variant of the pass solver.
#pragma once

#include "vardlen/pass_mesh.hpp"

#include <array>

namespace vardlen {

class GrainModel {
public:
    static constexpr int kMaxSamples = 10;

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
};

}  // namespace vardlen
