// Contours of the contour meshing.
//
// A Contour2D is a chain of 3-point quadratic segments: segment s runs through
// the points 2s-1, 2s and 2s+1, where a point number past the last point stands
// for point 1.  A closed contour of n segments has 2n points; a chain of 2n+1
// points and n segments is open (the resampled stretches are such chains).
// The records here are shared by every stage of the meshing and by the section
// meshing of the extrusion model, which include this header.
#pragma once

#include "platform/array1.hpp"

#include <array>
#include <cstdint>

namespace kalvix::contour {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

// A point with a value carried along (the mesh density of the point).
struct ValuedPoint {
    double v = 0.0;
    double x = 0.0;
    double y = 0.0;
};

// The three points of one segment, first, middle and last.
using Segment = std::array<Point2, 3>;
// The three points of one segment with their values.
using ValuedSegment = std::array<ValuedPoint, 3>;

struct Contour2D {
    std::int32_t segments = 0;
    std::int32_t points = 0;
    platform::Array1<Point2> xy;
    // One flag word per point; only the spaced boundary of the mesher has them
    // (bit 0 keeps a boundary node linked to its contour point).
    platform::Array1<std::int32_t> flags;
};

// A place on a contour: segment number and parameter -1..1 on it.  Segment 0
// marks no place.  The end point 2s+1 is both (s, +1) and (s+1, -1).
struct SegmentLocation {
    std::int32_t segment = 0;
    double xi = 0.0;
};

// Per-point data of a contour that runs partly along other ("kind") contours.
struct PointAttributes {
    std::int32_t count = 0;
    platform::Array1<std::int32_t> kind;          // 1..4 kind contour, 0 none, >= 10 special points
    platform::Array1<std::int32_t> on_kind;       // 1 when the point lies on its kind contour
    platform::Array1<std::int32_t> source_point;  // input point copied from, 0 for a new point
    platform::Array1<SegmentLocation> kind_at;    // place on the kind contour
    platform::Array1<double> spare;               // kept for the record layout, never read
    platform::Array1<Point2> normal;              // unit normal of the kind contour at the point
};

// A place found by a nearest-place search.
struct ContourHit {
    std::int32_t unused = 0;
    std::int32_t found = 0;
    double dist = 0.0;  // in: the largest distance accepted; out: distance of the place
    SegmentLocation at;
};

// The contours the mesher takes have at most max_contour_points points.  The
// boundary it places on one, which it meshes on as a contour of its own, has
// at most max_boundary_nodes: a long thin region (a tube's wall of a
// hundredth of its length) needs well over a thousand nodes along its sides
// at the element size its area gives.
inline constexpr int max_contour_points = 1000;
inline constexpr int max_boundary_nodes = 8000;

// Mesh densities, one per contour point (entry p for point p), in tables with
// room for every boundary the mesher places.
using DensityTable = platform::Array1<double>;
inline DensityTable make_density_table() { return DensityTable(max_boundary_nodes, 0.0); }

}  // namespace kalvix::contour
