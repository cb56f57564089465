// Mesh density and spacing of the mesh planning.
//
// The mesh density at a point is the inverse squared element size wanted
// there.  Two models:
//   - heuristic (use_heuristic): every polygon allows an element size up to
//     its minimum width; boundary edges and points whose size is smaller are
//     size sources, and away from a source the size grows as half the
//     distance to it, never below the source's own size;
//   - callback: the density is the value of a function of the point (the run
//     passes UNIT_SIZE, a uniform density).
//
// PREPARE_POLYGONS lays out per polygon its area, the squared minimum width of
// its corners and the position list of its boundary (one position per
// vertex-use, polygon after polygon), with the heuristic the squared size of
// every position's edge and of every point.  SIZE_SOURCES lists the sources
// of one polygon, DENSITY_INTEGRAL integrates the density over a star
// polygon by fan triangles.  GRADE_SPACING, once the polygons are split,
// raises every triangle share to at least a quarter of each neighbour's,
// normalises the shares and gives each polygon its spacing
// sqrt(2 / (target triangles x share)): the length of the legs of a right
// isosceles triangle of the share's area.
#pragma once

#include "rinvol/store.hpp"

namespace rinvol {

// The density at (x, y): positive, proportional to the inverse squared element
// size wanted there; only ratios matter.
using DensityFunction = double (*)(const double& x, const double& y);

// The uniform density: 1.
double UNIT_SIZE(const double& x, const double& y);

// Rotating calipers over a convex counterclockwise polygon of n >= 3 points
// x(1..n), y(1..n).  A walk that does not close as a convex counterclockwise
// polygon's does stops the run.
struct PolygonWidth {
    int32_t vertex = 0;      // the vertex ...
    int32_t edge_start = 0;  // ... against the line of the edge from this vertex
    double width2 = 0.0;     // squared minimum width
};
PolygonWidth POLYGON_WIDTH(int32_t n, Span<const double> x, Span<const double> y);

struct PolygonDiameter {
    int32_t first = 0;  // the two vertices farthest apart, the first such pair found
    int32_t second = 0;
    double length2 = 0.0;
};
PolygonDiameter POLYGON_DIAMETER(int32_t n, Span<const double> x, Span<const double> y);

// The lists PREPARE_POLYGONS lays out in the work arrays.  A position is a
// vertex-use in the list of all polygons' boundaries (polygon 1 first, each
// from its head); it stands for the edge that leaves its vertex-use.
struct PolygonTables {
    Span<int32_t> position_point;       // point of each position, 1..uses
    Span<int32_t> poly_first_position;  // 1..polygons + 1 (one past the last position)
    Span<double> poly_width2;           // heuristic: squared minimum width of each polygon's corners
    Span<double> edge_size2;            // heuristic: squared size of each position's edge
    Span<double> node_size2;            // heuristic: squared size at each point, 0 when not set
};

// Fills the tables and `poly_area` (from the corners) for polygons
// 1..d.poly_count.  `scratch` takes the corners of one polygon; a polygon with
// more corners than half of it, or with fewer than three, stops the run.
void PREPARE_POLYGONS(bool heuristic, const Decomposition& d, const PolygonTables& t, Span<double> poly_area,
                      RealWork scratch);

// The size sources of one polygon: -p for a point finer in a neighbouring
// polygon, +j for a position whose edge is finer than the polygon's width.
// `wrap` is the polygon's first position when its closing edge is the last
// source (its segment ends there), else 0.
struct SizeSources {
    int32_t count = 0;
    int32_t wrap = 0;
    Span<int32_t> list;  // entries 1..count
};
// `list` needs room for two entries per position of the polygon.
SizeSources SIZE_SOURCES(int32_t polygon, double width2, const PolygonTables& t, Span<int32_t> list);

// What the density of one polygon is drawn from.
struct DensityModel {
    bool heuristic = false;
    DensityFunction callback = nullptr;
    double width2 = 0.0;  // heuristic: the polygon's own size
    SizeSources sources;
    const PolygonTables* tables = nullptr;
    const Decomposition* d = nullptr;
};

// The density at q (absolute coordinates).
double density_at(const DensityModel& m, const Point& q);

struct DensityStats {
    double integral = 0.0;
    double mean = 0.0;    // integral / area
    double spread = 0.0;  // standard deviation over the polygon
};

// The density over the star polygon of c points x(1..c+1), y(1..c+1) (the last
// repeating the first) relative to `centre`, by three points on each fan
// triangle (centre, point i, point i+1); `area` is the polygon's area as
// stored.  fan_mean(i) takes the mean density of fan triangle i.
DensityStats DENSITY_INTEGRAL(int32_t c, Span<const double> x, Span<const double> y, const Point& centre,
                              double area, const DensityModel& model, Span<double> fan_mean);

// A max-heap of polygon numbers keyed by `key`: heap(k) is the polygon at
// place k, where(polygon) its place.  Ties go to the left child, and equal
// keys never move.
void HEAP_SIFT_DOWN(int32_t k, int32_t size, Span<const double> key, Span<int32_t> heap, Span<int32_t> where);
void HEAP_SIFT_UP(int32_t k, Span<const double> key, Span<int32_t> heap, Span<int32_t> where);

// On entry `density` holds the triangle share of every polygon.  Densest
// first, every neighbour across a twin edge is raised to at least a quarter of
// the share; then the shares are normalised (sum of share x area = 1) and
// spacing = sqrt((2 / target_triangles) / share).  `heap` and `where` take
// d.poly_count entries each.
void GRADE_SPACING(int32_t target_triangles, const Decomposition& d, Span<const double> area, Span<double> density,
                   Span<double> spacing, Span<int32_t> heap, Span<int32_t> where);

}  // namespace rinvol
