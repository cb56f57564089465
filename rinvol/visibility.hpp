// Visible points of a reflex vertex.
//
// VISIBILITY_POLYGON computes, in place, the visibility polygon of a simple
// counterclockwise polygon V(0..last) seen from an eye E on its boundary
// between V(last) and V(0): one stack pass over the boundary, the stack kept in
// the same lists below the input still to be read.  The pass is a machine of
// six operations (VIS_ADVANCE .. VIS_SCAN_WINDOW), each handling one way the
// boundary moves relative to the eye and naming the one that comes next.
// Codes: k >= 0 is input vertex k, -k a point inside the input edge from
// vertex k-1 to vertex k.
//
// VISIBLE_VERTICES turns the visibility polygon into the visible list: the
// points by polar angle about the eye (counterclockwise from entry 0), a
// window's far end dropped, and points inserted along the visible edges so
// that neighbours are no more than about the angle spacing apart.
//
// DELAUNAY_CANDIDATES keeps the visible points that the chain of circumcircles
// through the eye keeps: the eye's Delaunay neighbours, tried first as
// separator ends.
//
// All lists are windows of the caller's work arrays indexed from 0.  A
// configuration the routines cannot follow (an input that is not a simple
// counterclockwise polygon seen from its boundary, or one degenerate within
// the tolerance) stops the run with a message naming the eye.
#pragma once

#include "rinvol/store.hpp"

namespace rinvol {

// Returns NVIS: entries 0..NVIS of the lists are the visibility polygon, from
// the eye's successor side to its predecessor side.
int32_t VISIBILITY_POLYGON(const Point& eye, int32_t last, Span<double> x, Span<double> y, Span<int32_t> code);

// Returns NV: entries 0..NV of the lists and of `phi` (polar angles) are the
// visible list.  The lists must reach index maxn (the room for inserted
// points is maxn - nvis).
int32_t VISIBLE_VERTICES(double spacing, const Point& eye, int32_t nvis, Span<double> x, Span<double> y,
                         Span<int32_t> code, int32_t maxn, Span<double> phi);

// Returns NS: the candidates are positions candidates(0..NS) of the visible
// list, increasing (NS = -1: none).  cx, cy: scratch of nv + 1 entries.
int32_t DELAUNAY_CANDIDATES(const Point& eye, int32_t nv, Span<const double> x, Span<const double> y,
                            Span<int32_t> candidates, Span<double> cx, Span<double> cy);

}  // namespace rinvol
