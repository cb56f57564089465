// Finishing and measuring grids of 6-node triangles: node marking, smoothing,
// shape quality, grid areas, and the nesting of two contours.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"

#include <cstdint>

namespace kalvix::contour {

// Brings the mid-side rows of every element from the triangulator's order
// (1-2, 2-3, 3-1) into the Grid2D order (3-1, 1-2, 2-3), counts the corner
// nodes and sets the node kinds.  A boundary node keeps its code (the contour
// point it sits on) only when bit 0 of that point's flag is set, else gets -1.
// Not idempotent: a grid is marked exactly once.
void MARK_NODES_2D(TriGrid2D& grid, const Contour2D& contour);

// Moves the interior corner nodes by Laplacian smoothing (at most 20 passes,
// until no node moves more than 0.1), then puts the mid-side node of every edge
// with an interior corner at the midpoint of its edge.
void SMOOTH_GR2D(TriGrid2D& grid);
// Worst ratio of largest to smallest angle sine over the triangles (1 for
// equilateral ones); 1000 for a degenerate or very small triangle.
void QUALITY_GR2D(const TriGrid2D& grid, double& q);
// Distance of (x1, y1) and (x2, y2): both x first, then both y.
double DIST_2D(double x1, double x2, double y1, double y2);

// Heron areas: TRI_AREA_2D takes the x values, then the y values (a product
// that rounding makes negative counts as area 0); HERON_AREA the points one
// after the other, with the absolute value under the root.
void TRI_AREA_2D(double x1, double x2, double x3, double y1, double y2, double y3, double& area);
void HERON_AREA(double x1, double y1, double x2, double y2, double x3, double y3, double& area);

// Whether one of two closed contours lies inside the other: 2 b inside a,
// 1 a inside b, 0 neither.
void CONT_NESTING(const Contour2D& a, const Contour2D& b, std::int32_t& result);
void CONT_DIAMETER(const Contour2D& c, double& d);
void CONT_DIST_RANGE(const Contour2D& a, const Contour2D& b, double& dmin, double& dmax);
bool IS_BOUNDARY_KIND(std::uint8_t kind);

}  // namespace kalvix::contour
