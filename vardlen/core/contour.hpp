// One closed contour of a pass in the axisymmetric half-plane.
//
// Points are (r, z): the radius (0 on the axis) and the axial position; the
// material moves towards larger z.  The point list is closed and read as
// 3-point quadratic segments: segment s uses points 2s, 2s+1 and 2s+2, the last
// one wrapping to point 0.  WriteMeshContour writes the contour to "cont.tmp"
// for the contour mesher.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vardlen {

class ContourPointSet {
public:
    static constexpr int kMaxSubContours = 5;

    // A contour of `points` zero points (4000 by default) in one sub-contour.
    explicit ContourPointSet(int points = 4000);

    double piValue = 3.1415926;       // the pi of RoundCorner, to seven decimals
    std::vector<int> nearestNode;     // mesh node nearest to each point, -1 before meshing
    int pointCount;
    int segmentCount = 0;
    std::vector<double> radialCoords; // r of each point, mm
    std::vector<double> axialCoords;  // z of each point, mm
    std::string contourName = "default";
    int minNodeCount = 480;           // bounds of the node-count value of "cont.tmp"
    int maxNodeCount = 2600;
    std::string fileName = "cont.tmp";
    int contourMode = 1;              // 1: one closed contour; 2: sub-contours with lists
    int subContourCount = 1;
    std::vector<int> pointMarks;      // written in mode 2
    std::array<int, kMaxSubContours> subContourSizes{};
    std::array<int, kMaxSubContours> subContourTags{};

    // Why the last write was refused.
    std::string lastError;

    // The node-count value of "cont.tmp": 16 per point, raised to minNodeCount,
    // then lowered to maxNodeCount.
    int NodeCountValue() const;

    // Writes "cont.tmp" (fileName) anew.  Returns 1, or 0 with lastError set when
    // the file cannot be written or the mode-2 lists do not fit the contour.
    int WriteMeshContour();

    // Doubles the points: each old point is followed by the midpoint to the next
    // (the last one to point 0), so the contour becomes the polygon through the
    // old points.  Returns 1.
    int RefineContour();

    // Rounds the corner at point `index` with `radius` by moving the points
    // within reach of it.  Radius 0 moves nothing.  Returns 1.
    int RoundCorner(int index, double radius);
};

}  // namespace vardlen
