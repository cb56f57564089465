// Filling of the convex polygons with 3-node triangles.
//
// MESH_POLYGONS first divides every edge of the decomposition at the spacing
// of its polygon (of both polygons, as a geometric mean, on a shared edge), so
// that neighbours share the nodes of their common edge (SUBDIVIDE_EDGES), then
// meshes every polygon on its own (MESH_CONVEX_POLYGON):
//   - rows: when the polygon of its corners, moved inward by h / sqrt(2)
//     (OFFSET_POLYGON), still encloses something, that inner polygon is turned
//     so that its diameter points up (ALIGN_DIAMETER) and filled with
//     horizontal rows of nodes h apart, consecutive rows joined by triangles
//     of one edge h and height h (ROW_MESH); the ring between the boundary
//     nodes and the outer row nodes is then a closed strip;
//   - strip: otherwise the boundary nodes alone are triangulated as an open
//     strip between the two ends of the diameter of the corners.
// The strip triangles are improved by diagonal swapping; nothing is moved or
// smoothed afterwards.  New nodes are appended to the points: the edge nodes
// first, then the row nodes polygon by polygon; the triangles of a polygon
// (rows first, then strip) follow those of the polygon before.
#pragma once

#include "rinvol/density.hpp"
#include "rinvol/store.hpp"

namespace rinvol {

// The triangles being built: elements(1..count), counterclockwise.
struct TriangleTable {
    Span<Triangle> elements;
    int32_t count = 0;

    int32_t capacity() const { return elements.capacity(); }
};

// The inner nodes of the edge of every vertex-use: first_node(u) and
// node_count(u), the count negative when the nodes run against the edge.
struct EdgeNodes {
    Span<int32_t> first_node;
    Span<int32_t> node_count;
};

// The whole stage: `spacing` is the spacing of every polygon.
void MESH_POLYGONS(Decomposition& d, Span<const double> spacing, TriangleTable& table, EdgeNodes edges, IntWork iw,
                   RealWork rw);

// Places the inner nodes of every edge: len / h segments, rounded to the count
// whose segment length differs least from h relative to h (n + 1 when the
// remainder exceeds n / (2n + 1)), at least one.
void SUBDIVIDE_EDGES(Decomposition& d, Span<const double> spacing, EdgeNodes edges);

// Meshes one polygon: its c corners cx(1..c+1), cy(1..c+1) (the first
// repeated) and its s boundary nodes nodes(1..s+1), spacing h.  `polygon` names
// it in messages.
void MESH_CONVEX_POLYGON(int32_t polygon, int32_t c, Span<const double> cx, Span<const double> cy, double h,
                         int32_t s, Span<int32_t> nodes, Decomposition& d, TriangleTable& table, IntWork iw,
                         RealWork rw);

// The polygon P0..P(c-1) (x(0..c), y(0..c), P(c) = P0) with edge j moved
// inward by inward(j): its vertices into ox(1..m), oy(1..m), the last also at
// 0; returns m, 0 when nothing is left (or two moved edges are parallel).
// `lines` takes c + 1 entries from 0.
int32_t OFFSET_POLYGON(int32_t c, Span<const double> x, Span<const double> y, Span<const double> inward,
                       Span<double> ox, Span<double> oy, Span<int32_t> lines);

struct Alignment {
    int32_t bottom = 0;  // the position of the lower diameter end
    double cos = 1.0;    // of the turn
    double sin = 0.0;
};

// Turns the polygon x(1..m), y(1..m) about the origin so that the direction
// from one diameter end to the other points along +y, and rotates the lists so
// that the upper end is at m (and at 0).
Alignment ALIGN_DIAMETER(int32_t m, Span<double> x, Span<double> y, int32_t end1, int32_t end2);

// Rows of nodes h apart in the turned polygon x(0..m), y(0..m) (top at 0 and m,
// bottom at a.bottom), centred on its height and on each row's width, appended
// to the points (turned back) with the triangles between consecutive rows.
// The ring of the outer row nodes, counterclockwise from the first node of the
// top row, goes to ring(0..r), ring(r) = ring(0); returns r (0 for a single
// row, whose one node is ring(0)).  `ring` holds entries 0..ring_last.
int32_t ROW_MESH(int32_t polygon, int32_t m, Span<const double> x, Span<const double> y, double h, const Alignment& a,
                 Decomposition& d, TriangleTable& table, int32_t ring_last, Span<int32_t> ring);

// Rotates list(0..n-1) in place so that the entry at position b (mod n) comes
// first.
void ROTATE_LIST(int32_t n, Span<int32_t> list, int32_t b);

}  // namespace rinvol
