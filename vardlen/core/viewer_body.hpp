// One 3D body of the viewer files.
//
// The viewer shows a pass as three shaded bodies built from the axisymmetric
// pass data: the workpiece, the die ring and the grid of the material line.
// Each body holds its vertices with a copy of the node values and its faces
// (three vertex numbers, four for the grid), 0-based.
#pragma once

#include <vector>

namespace vardlen {

class PassCurveSet {
public:
    std::vector<double> X, Y, Z;  // vertex coordinates, mm
    // Node values copied to every vertex.
    std::vector<double> vx, vy, S0, T, h1, h2, h3, limitStrain, Sx, Sy, Sxy, Stg, H, Ti, strain,
        triaxiality, damage;
    int vertexCount = 0;
    int faceCount = 0;
    int angularSteps = 24;       // steps of the surface of revolution
    double sweepAngle = 3.1415926;
    std::vector<int> faces;
};

}  // namespace vardlen
