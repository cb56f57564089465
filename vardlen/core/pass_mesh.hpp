// The meshes of a drawing pass.
//
// A PassMesh is an axisymmetric mesh of 6-node triangles in the half-plane of
// the pass contours: node x is the radius, y the axial position.  Vertex
// (corner) nodes are numbered first, mid-side nodes after them; in an element,
// nodes 0, 1 and 2 are the corners, node 3 lies on the edge 0-2, node 4 on the
// edge 0-1 and node 5 on the edge 1-2.  Node numbers are 0-based here and
// 1-based in the files.
//
// Node codes: 0 interior, 1 free boundary, 5 on the axis, 8 held to no radial
// speed (the cylinders before and after the die, a tube's bore there), 9 in
// contact with the die, 10 in the exit section; 64 is added on vertex nodes.
//
// GeneratePassMesh meshes the contour that WriteMeshContour has written to
// "cont.tmp" through the contour mesher and reads its "gr2d.tmp"; the other
// operations classify, relax and query the mesh and integrate the strain
// history along the streamlines of a solved pass.
#pragma once

#include "vardlen/core/contour.hpp"

#include "exchange/mesh_file.hpp"
#include "platform/scan_locator.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vardlen {

// The one rule for a surface of the workpiece along a pass (mm, the axis of
// the pass y, the material moving towards larger y): a surface at r0 up to
// the die cone's start, straight through the cone to r1 at its end, and at r1
// from there on.  The die's profile is the surface from D0/2 to D1/2, a
// tube's bore the one from d0/2 to d1/2; the contours, the boundary codes,
// the chaining of passes, the strain history and the material lines all take
// their radii from it.
inline double ConeFraction(double y, double coneStart, double coneEnd)
{
    if (!(coneEnd > coneStart))
        return y < coneStart ? 0.0 : 1.0;
    return y <= coneStart ? 0.0 : y >= coneEnd ? 1.0 : (y - coneStart) / (coneEnd - coneStart);
}

inline double WallRadius(double y, double coneStart, double coneEnd, double r0, double r1)
{
    return r0 + (r1 - r0) * ConeFraction(y, coneStart, coneEnd);
}

struct MeshNode {
    double x = 0.0, y = 0.0;    // radial and axial coordinate, mm
    double vx = 0.0, vy = 0.0;  // radial and axial velocity
    double S0 = 0.0;            // mean stress, MPa
    int code = 0;               // node code
    double T = 20.0;            // temperature, deg C
    double strain = 0.0;        // accumulated effective strain
    double H = 0.0;             // effective strain rate, 1/s
    double Ti = 1.0;            // shear stress intensity, MPa
    double r1 = 0.0, r2 = 0.0, r3 = 0.0, r4 = 0.0;      // strain-rate components (r3 shear)
    double Sx = 0.0, Sy = 0.0, Sxy = 0.0, Stg = 0.0;    // radial, axial, shear, hoop stress
    double h1 = 0.0, h2 = 0.0, h3 = 0.0, h4 = 0.0;      // strain history (h3 shear)
    double triaxiality = 0.0;   // S0 / Ti
    double limitStrain = 0.0;
    double damage = 0.0;        // equivalent strain rate integrated over limitStrain
};

struct MeshElement {
    std::array<int, 6> nodeIndex{};  // 0-based; corners 0..2, then edges 0-2, 0-1, 1-2
};

// The die-profile correction of a pass: up to 12 points (Z, dR), Z measured
// from the die exit towards the entry.
class DieCorrection {
public:
    static constexpr int kPoints = 12;

    int correctionCount = kPoints;        // points taking part in the interpolation
    std::array<double, kPoints> correctionDR{};
    std::array<double, kPoints> correctionZ{};
    std::array<double, kPoints> lagrangeWeights{};
    double correctionMax = 0.0;
    double correctionMin = 0.0;

    // Lagrange interpolation through the points in use, of which the first two
    // (die exit and bearing entry) contribute nothing; 0 below 3 points.
    double EvalCorrection(double z);

    // 1 when the twelve dR values are not all equal, else 0.
    int HasCorrection();
};

// The material (Lagrange) line of a pass and the grid it sweeps.
//
// The line is a row of points across the entry section; tracing moves it with
// the velocity field of the solved pass, accumulates the strain and its
// history along the way and records every row it passes through as a row of
// grid points, so that the grid's quadrilaterals show how the material
// deforms.  The grid points keep the sampled damage and limit strain in their
// Sxy and Stg slots.  The line is a picture of the pass: none of the pass's
// results comes from it.
class MaterialLineSet {
public:
    // A line that has not left the mesh after this many rows stops there (a
    // pass at rest or flowing upstream would never let it go).  An ordinary
    // pass takes about a hundred rows.
    static constexpr int kMaxRows = 2000;
    // The rows after which the pace of a line tells whether it can leave the
    // pass within kMaxRows rows.
    static constexpr int kPaceRows = 10;

    // The product of the elongations of the passes the line has come
    // through, 1 where it started: the rows of the grid lie that much further
    // apart than those of a line just started, as the material they mark.
    double cumulativeElongation = 0.0;
    // Whether TraceLagrangeLines carried the whole line past the exit of its
    // pass; only such a line is continued in the next pass.
    bool throughThePass = false;
    int gridPointCount = 0;
    int gridQuadCount = 0;
    int rowCount = 0;
    std::vector<MeshNode> gridPoints;
    std::vector<MeshElement> gridQuads;  // nodeIndex[0..3]: four grid points
    std::vector<MeshNode> linePoints;
    int linePointCount = 24;
    double lineSpacing = 0.0;
    double lineMinX = 0.0, lineMaxX = 0.0, lineMinY = 0.0, lineMaxY = 0.0;

    // Bounding box of the line points.  Returns 1.
    int UpdateLineExtents();
    // Moves the line along the axis so that its most advanced point lies at z.
    // Returns 1.
    int ShiftLine(double z);
    // Mirrors the line about the mean axial position of its points (the wire
    // enters the next die the other way round).  Returns 1.
    int MirrorLine();
};

// Values of the mesh fields at a point.  InterpolateAtPoint fills h1..h4,
// InterpolateQuadratic fills r1..r4; the other of the two sets stays 0.
struct PointValues {
    double vx = 0.0, vy = 0.0, H = 0.0;
    double h1 = 0.0, h2 = 0.0, h3 = 0.0, h4 = 0.0;
    double r1 = 0.0, r2 = 0.0, r3 = 0.0, r4 = 0.0;
    double S0 = 0.0, Sx = 0.0, Sy = 0.0;
    double damage = 0.0, limitStrain = 0.0, T = 0.0, Ti = 0.0;
};

class PassMesh {
public:
    // A streamline of IntegrateHistory ends after this many steps even when it
    // has not left the mesh upstream (a node at rest or moving upstream).  A
    // node at the largest speed crosses the mesh in 500 steps.
    static constexpr int kMaxStreamlineSteps = 20000;
    static constexpr int kDivisions = 72;  // division count of the contour mesher
    // The point location of FindElement: the area tolerance of its inside
    // test and the starting bound of its scan (a squared distance).
    static constexpr double kInsideTolerance = 1e-6;
    static constexpr double kScanStartBound = 1e10;

    MaterialLineSet materialLines;
    std::unique_ptr<ContourPointSet> contour;
    DieCorrection correction;
    std::vector<MeshNode> nodes;        // vertex nodes first
    std::vector<MeshElement> elements;
    int contourCount = 1;
    int nodeCount = 0;
    int vertexCount = 0;
    int elementCount = 0;
    int nodesPerElement = 6;
    int cornersPerElement = 3;
    std::string fileName = "gr2d.tmp";
    // The division count GeneratePassMesh gives the contour mesher: kDivisions
    // in every calculation; tests refine a mesh with it.
    int divisions = kDivisions;
    // The division count the mesh is made with: `divisions`, or fewer for a
    // graded contour that, spaced at that count, would have more points than
    // the contour mesher takes (the long thin wall of a tube with a long
    // bearing).  Fewer by a sixth at a time, down to a third of `divisions`;
    // between 64 and 36 divisions the figures of such a pass lie within 5 %.
    // Set by WriteContours; 0 before.
    int meshDivisions = 0;
    int MeshDivisions() const { return meshDivisions > 0 ? meshDivisions : divisions; }
    // The next count to try after `count`, 0 when none is left.
    int FewerDivisions(int count) const { return count * 5 / 6 >= divisions / 3 ? count * 5 / 6 : 0; }
    // Whether the contour is spaced finely somewhere (a light pass's, toward
    // its die cone) and is meshed by the graded mesher, whose element size
    // follows the contour's spacing; else by the plain one.
    bool graded = false;
    // The contour of a pass with a long cone before it was spaced finely at
    // the die's corners: meshed by the plain mesher instead where the graded
    // mesher turns an element over (InvertedElements).
    std::unique_ptr<ContourPointSet> plainContour;
    // A tube's pass with a long cone: meshed plainly and solved, and meshed
    // finely at the die's corners and solved again only when its flow on
    // the plain mesh does not keep the volume (solve_pass in
    // route_commands.cpp).
    bool cornersOnRetry = false;
    std::string tablePath;              // pass table of WritePassTable
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    double entryRadius = 0.0, exitRadius = 0.0;  // D0/2 and D1/2 of the pass
    double coneStart = 0.0, coneEnd = 0.0;       // axial start and end of the die cone
    std::array<double, 4> passDiameters{};       // D0, d0, D1, d1
    // The strain history (h1..h4) and damage the workpiece brings into the
    // pass, across its wall: at the inner surface (the axis of a wire),
    // half-way and at the outer surface.  Zero for the first pass and after
    // annealing; CarryPassState sets it with the nodes' values.
    std::array<PointValues, 3> enteringState{};

    // The nodes on a tube's bore (vertex and mid-side), in the order of their
    // axial position; empty for a wire.  FindBoreNodes takes them from the
    // straight rule of passDiameters, MoveBore moves them, BoreRadius reads
    // the bore off them.
    std::vector<int> boreNodes;

    // Why the last operation that returned 0 refused its work.
    std::string lastError;

    // The size of the elements the contour mesher gives a contour enclosing
    // `area` mm^2 with `divisions` divisions: the perimeter of the circle of
    // that area over the division count (smaller only where the contour
    // turns).
    static double BaseElementSize(double area, int divisions)
    {
        return 2.0 * std::sqrt(3.141592653589793 * area) / divisions;
    }

    // Meshes the contour just written to "cont.tmp" through the contour mesher
    // (the graded one for a graded contour) with MeshDivisions() and reads
    // "gr2d.tmp"; both files are removed afterwards.  Returns 1, or 0
    // with lastError set and the mesh left empty when "gr2d.tmp" is missing or
    // its counts or node numbers do not describe a mesh.
    int GeneratePassMesh();

    // Reads a mesh file in the layout of "gr2d.tmp" (element, node and vertex
    // counts, 1-based connectivity, then x, y and kind of every node).  Returns
    // 1, or 0 with lastError set and the mesh unchanged.
    int ReadMeshFile(const std::string& path);

    // Takes the nodes (with their kind as the node code), the elements and the
    // counts of a mesh file, and its extents.
    void LoadMeshFile(const exchange::MeshFile& file);

    // Codes 0/1 (free boundary) from the mid-side nodes used by one element
    // only, with 64 added on vertex nodes.
    int ClassifyNodes();

    // Moves the interior vertex nodes to the mean of their neighbours until no
    // node moves by more than 0.1 (at most 20 sweeps) and puts the interior
    // mid-side nodes on their edges.  Returns the number of sweeps that moved a
    // node by more than 0.1.
    int RelaxMesh();
    // The elements whose corners run the other way round from the first
    // element's, or lie on a line.
    int InvertedElements() const;

    int UpdateMeshExtents();
    int MapContourToNodes();

    // The element that contains (x, y), else the nearest candidate found; -1 for
    // a mesh without elements.  The scan visits the elements in order and
    // examines those whose corner centroid is at least as near (squared
    // distance, starting bound 1e10) as every one examined before.
    int FindElement(double x, double y) const;

    // Whether the corner triangle of `element` holds (x, y): the areas of the
    // point with its three edges exceed its own by at most 1e-6.
    bool ContainsPoint(int element, double x, double y) const;

    // Linear interpolation over the corners of `element` (extrapolating outside).
    PointValues InterpolateAtPoint(int element, double x, double y) const;

    // Quadratic interpolation over the six nodes of `element` (extrapolating
    // outside).
    PointValues InterpolateQuadratic(int element, double x, double y) const;

    // The same within the element: a point outside takes the values at the
    // element's edge (its negative area coordinates clamped to 0), never an
    // extrapolation.  The strain history integrates its rates this way.
    PointValues InterpolateQuadraticWithin(int element, double x, double y) const;

    // After the pass is solved: integrates damage and strain history of every
    // vertex node back along its streamline to the entry of the mesh, and gives
    // the mid-side nodes the mean of their edge.  A streamline stays within
    // the die's profile and, on a tube, outside its bore (BoreRadius); a point off its element takes the values at the
    // element's edge (InterpolateQuadraticWithin), never its field
    // extrapolated.
    int IntegrateHistory();

    // A material line started across the entry section: linePointCount
    // points from the inner to the outer surface, with the first grid row
    // sampled there.  Returns 1; 0 with lastError set for a mesh without
    // elements or an entry section the point locator cannot place.
    int StartMaterialLine();

    // Advances the material line through the solved pass in time steps of
    // lineSpacing x cumulativeElongation / (largest vertex speed), keeping it
    // inside the die profile, until it has passed the exit, and builds the
    // grid.  Returns 1 with materialLines.throughThePass set.  Returns 0 with
    // lastError set, and the whole rows made so far kept as the grid, when the
    // line ends before it has passed the exit: the mesh has no elements or no
    // velocities, the line has not left the mesh after kMaxRows rows or, after
    // kPaceRows rows, moves so slowly that it cannot leave within kMaxRows
    // rows even at twice the elongation of the pass (passDiameters) times its
    // pace, or one of its points leaves the velocity field (the field carries
    // it beyond every number, or so far off that no element of the mesh lies
    // within 1e5 mm of it and the point locator cannot place it).
    int TraceLagrangeLines();

    // Writes the pass table to tablePath: the axis nodes and the die-contact
    // nodes with their coordinates, velocities, stresses, strain rate and
    // temperature.  Returns 1; 0 with lastError set when the file cannot be
    // written.
    int WritePassTable();

    static double TriangleArea(double xa, double ya, double xb, double yb, double xc, double yc);

    // FindElement for the many look-ups on a mesh that does not move meanwhile
    // (the streamlines of IntegrateHistory, the material lines): the element of
    // the scan, from grids of the elements built once
    // (platform/scan_locator.hpp).
    class ElementLocator {
    public:
        explicit ElementLocator(const PassMesh& mesh);
        int Find(double x, double y) const;

    private:
        const PassMesh& mesh_;
        platform::ScanLocator locator_;
    };

    // A tube's bore, free through the die, lies where the flow puts it: a
    // streamline of the solved pass (v . n = 0 on it).  The operations below
    // find it on the mesh, trace it through a solved flow and move the wall
    // onto it; a wire has no bore and they leave its mesh as it is.
    //
    // The boundary nodes within `across` of the bore's straight rule (d0/2
    // through the cone to d1/2 of passDiameters), sorted by y.  Returns their
    // count (0 for a wire).
    int FindBoreNodes(double across);

    // The bore's radius at y: the line through the bore nodes, level beyond
    // its ends; the straight rule of passDiameters when there are none.
    double BoreRadius(double y) const;
    // The same rule, its line built once, for many look-ups on a mesh that
    // does not move meanwhile.
    std::function<double(double)> BoreRule() const;

    // The bore the solved flow gives: the streamline dr/dy = vx/vy through the
    // bore nodes' velocities (the trapezoid rule over them), started at the
    // first bore node, which the entry holds: `radii` gets the radius for
    // every bore node (none for a wire).  Returns 1; 0 with lastError set and
    // `radii` empty when the flow does not carry the bore downstream (a node
    // with vy <= 0) or gives no number.
    int TraceBore(std::vector<double>& radii);

    // Moves the bore nodes to `radii` (one per bore node) and every node of
    // the wall with them, by its share of the way from the outer surface to
    // the bore (the outer surface stays, as the die holds it).  Returns 1;
    // 0 with lastError set and the mesh unchanged when a radius is missing or
    // not a number or an element would turn over.
    int MoveBore(const std::vector<double>& radii);

    // Moves the bore of the pass's contours (`contour`, and `plainContour`
    // when there is one) from the straight rule of passDiameters to the one
    // from r0 at the entry through the cone to r1, and the points of the
    // entry and exit faces with it, each by its share of the way from the
    // outer surface to the bore: the contours the pass would have been given
    // with that bore, to be meshed anew where the mesh cannot follow the
    // bore (MoveBore).  Returns 1; 0 with lastError set and the contours
    // unchanged when there is none or the new bore does not lie inside the
    // outer surface.
    int MoveContourBore(double r0, double r1);

    // Removes nodes, elements and counts.
    void ClearMesh();

    // The two corners of the edge that mid-side position m (3, 4 or 5) lies on.
    static std::array<int, 2> EdgeCorners(int m);

private:
    PointValues Quadratic(int element, double x, double y, bool within) const;
};

}  // namespace vardlen
