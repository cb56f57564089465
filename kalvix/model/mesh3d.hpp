// Mesh3D, the 3D model record of the extrusion solver.
//
// One Mesh3D holds one body of the model (the workpiece or the tool body): the
// swept grid of 15-node wedges and 10-node tetrahedra with one node code per
// node, the results at every node, and the surface data (contact faces, their
// lists per element and the surface nodes) on which the contact, friction and
// heat terms work.  The library keeps two instances, the workpiece and the
// tool body; every routine that works on the model takes one by reference.
//
// All arrays are 1-based (node, element, contact-face and surface-node numbers
// start at 1) and owned by the record.  The z axis is the extrusion axis; the
// material moves towards smaller z.
//
// Local node order of a 15-node wedge in `conn`: 1 to 3 the vertices on the
// lower plane (smaller z), 4 to 6 the vertices above 1 to 3; 7 the middle of
// edge 1-3, 8 of edge 1-2, 9 of edge 2-3; 10, 11, 12 the middles of the vertical
// edges 1-4, 2-5, 3-6; 13 the middle of edge 4-6, 14 of edge 4-5, 15 of edge
// 5-6.  A 10-node tetrahedron: 1 to 4 the vertices, 5 the middle of edge 1-2,
// 6 of 2-3, 7 of 3-1, 8 of 1-4, 9 of 2-4, 10 of 3-4.  In a grid of 15 nodes per
// element a tetrahedron uses entries 1 to 10 and holds 0 in entries 11 to 15.
//
// Node numbering: nodes 1..cornerCount are the vertex nodes; they carry their
// node code plus 64.  A node is a surface node when its code is neither 0 nor
// 64.
//
// Names used for these records elsewhere: the contact face is also called the
// contact element (`contElem`), and the per-element list of contact faces the
// element faces (`elemFaces`).
#pragma once

#include "platform/array1.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace kalvix::model {

struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Results at one node, eight 32-bit reals.  Effective strain rate =
// flowStress / rateDivisor.  The builders set temperature 20.0, rateDivisor 1.0
// and flowStress 1.0 at every node.
struct NodeResult {
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;  // axial component
    float meanStress = 0.0f;
    float temperature = 0.0f;
    float effStrain = 0.0f;
    float rateDivisor = 0.0f;
    float flowStress = 0.0f;
};
static_assert(sizeof(NodeResult) == 8 * sizeof(float));

// One element face on the model surface, with fourteen arrays of 32-bit reals
// over its face points.  Numbered 1 to 14 as the element routines count them:
//   1 to 3    ptVel(1..3)     surface velocity along n, t1, t2
//   4 to 12   ptFrame(1..9)   unit normal n (x, y, z), tangent t1, tangent t2
//   13        ptMeasure       area factor: the surface Jacobian of the point
//   14        ptWork          normal stress at the point (step working value)
struct ContactFace {
    std::int32_t elem = 0;        // element that owns the face
    std::int8_t pointCount = 0;   // 7 triangular face, 9 quadrilateral face of a wedge
    std::int8_t face = 0;         // local face number, 1..5 wedge, 1..4 tetrahedron
    platform::FixedArray1<platform::Array1<float>, 3> ptVel;
    platform::FixedArray1<platform::Array1<float>, 9> ptFrame;
    platform::Array1<float> ptMeasure;
    platform::Array1<float> ptWork;

    // Array k (1..14) of the numbering above.
    platform::Array1<float>& point_array(int k)
    {
        return k <= 3 ? ptVel(k) : k <= 12 ? ptFrame(k - 3) : k == 13 ? ptMeasure : ptWork;
    }
    const platform::Array1<float>& point_array(int k) const
    {
        return const_cast<ContactFace*>(this)->point_array(k);
    }
    // Sizes all fourteen arrays to `count` points, cleared.
    void size_points(std::int8_t count)
    {
        pointCount = count;
        for (int k = 1; k <= 14; ++k)
            point_array(k).assign(count, 0.0f);
    }
};

// The contact faces of one element.
struct ElementContactList {
    std::int8_t faceCount = 0;                  // 0 for most elements
    platform::Array1<std::int32_t> faceContElem;  // ContactFace numbers
    platform::Array1<std::int8_t> faceLocal;      // their local face numbers
};

// One surface node.
struct SurfaceNode {
    std::int32_t node = 0;
    float friction = 0.0f;      // friction factor of the die zone of the node
    float nx = 0.0f;            // unit outward normal
    float ny = 0.0f;
    float nz = 0.0f;
    float refNormalVel = 0.0f;  // point-weighted mean of ptVel(1) around the node
    float dvp = 0.0f;           // velocity factor of the node
    float normalStress = 0.0f;  // n.sigma.n at the node
    float surfValue = 0.0f;     // surface value of the task, rescaled by the velocity correction
};

// Shape flags: an odd flag is a 15-node wedge, an even one a 10-node
// tetrahedron; only the lowest bit counts.
inline constexpr std::int32_t shape_wedge = -1;
inline constexpr std::int32_t shape_tetrahedron = 0;
inline constexpr bool is_wedge_shape(std::int32_t shape) { return (shape & 1) != 0; }

// Nodes and corners of an element from its shape flag: 15 and 6 for a wedge,
// 10 and 4 for a tetrahedron.
inline void ELEM_NODE_COUNTS(std::int32_t& nodes, std::int32_t& corners, std::int32_t shape)
{
    nodes = is_wedge_shape(shape) ? 15 : 10;
    corners = is_wedge_shape(shape) ? 6 : 4;
}

// The edges of the 10-node tetrahedron: corners a and b, and the local number
// of the mid-side node between them.
struct TetEdge {
    std::int32_t a;
    std::int32_t b;
    std::int32_t mid;
};
inline constexpr TetEdge tet_edges[6] = {{1, 2, 5}, {2, 3, 6}, {3, 1, 7}, {1, 4, 8}, {2, 4, 9}, {3, 4, 10}};

// The grid part of a Mesh3D.
struct Grid3D {
    std::int32_t elemCount = 0;    // NE
    std::int32_t nodeCount = 0;    // NN
    std::int32_t elemNodes = 0;    // 15 (wedges, also with some tetrahedra) or 10 (tetrahedra only)
    std::int32_t cornerCount = 0;  // NV, vertex nodes 1..NV
    std::int32_t elemCorners = 0;  // 6 or 4
    // After the topology is built: the node's number among the surface nodes
    // (0 inside); before that the end-plane mark of the sweep.
    platform::Array1<std::int32_t> surfIndex;
    platform::Array1<Point3> coord;
    // elemNodes x NE, element after element; an entry may be stored negative
    // as a mark: every reader takes the absolute value.
    platform::Matrix1<std::int32_t> conn;
    platform::Array1<std::int8_t> nodeCode;
    // Odd (the builders write -1): 15-node wedge; even: 10-node tetrahedron.
    platform::Array1<std::int32_t> elemShape;

    // Node at local position k of element e.
    std::int32_t node(std::int32_t k, std::int32_t e) const { return std::abs(conn(k, e)); }
    bool is_wedge(std::int32_t e) const { return is_wedge_shape(elemShape(e)); }
    // Corners of element e: 6 for a wedge, 4 for a tetrahedron.
    std::int32_t corners_of(std::int32_t e) const { return is_wedge(e) ? 6 : 4; }
};

struct Mesh3D {
    std::int8_t body = 0;  // 1 workpiece, 2 tool body, 0 no tool body built
    Grid3D grid;
    platform::Array1<NodeResult> result;
    // Per element: |largest / smallest eigenvalue| of the element stiffness
    // matrix in the last iteration, and the height along z over the shortest
    // base edge.
    platform::Array1<double> elemRatio;
    platform::Array1<double> elemAspect;
    std::int32_t contCount = 0;  // NF
    std::int32_t surfCount = 0;  // NS
    platform::Array1<ContactFace> contElem;
    platform::Array1<ElementContactList> elemFaces;
    platform::Array1<SurfaceNode> surfNode;
};

// Invariants of a grid, checked by the tests after every routine that builds
// or changes one.  The sizes match the counts (conn elemNodes x elemCount;
// coord, nodeCode and surfIndex one per node; elemShape one per element);
// elemNodes is 15 or 10 and a wedge needs 15; every element names distinct
// nodes in 1..nodeCount, its corners among 1..cornerCount and its other nodes
// above cornerCount, and holds 0 past its own node count.  Returns an empty
// text when they all hold, else the first broken one, naming the element or
// node.
std::string grid3d_fault(const Grid3D& grid);

// The grid invariants plus the per-node and per-element records: `result` one
// per node and `elemFaces` one per element, as the builders leave them; and,
// once the topology is built (surfCount above 0), surfNode(surfIndex(k)).node
// = k for every surface node, each contact face naming its element and listed
// in that element's faces.
std::string mesh3d_fault(const Mesh3D& mesh);

// A millionth of the diagonal of the grid's box: node coordinates within it
// of one another are one place.  0 for a grid without nodes.
double grid_tolerance(const Grid3D& grid);

// The places where a grid that keeps its invariants still cannot carry a
// solution: a wedge with a vertical edge of no length (a corner of its top
// face on the corner below it); two nodes in one place, which leave the
// elements on either side unconnected; and a wedge whose Jacobian is not
// positive at every one of the 42 integration points of the element matrices
// (a wedge folded over, or one whose curved sides cross), positive taken in
// the grid's orientation (the sign of its whole volume's determinant: the
// sweep gives every wedge a negative determinant in the local node order).
// Such a wedge adds its stiffness with the wrong sign over part of its
// volume, and the solution near it is void.  "No length" and "one place" are
// within the grid's tolerance.  Empty when there is none, else the count
// of each, naming the first wedge, the first pair and the first folded wedge
// with the place of its least Jacobian.
std::string grid3d_shape_fault(const Grid3D& grid);

}  // namespace kalvix::model
