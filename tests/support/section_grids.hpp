// Section grids of 6-node triangles for the tests and benchmarks of the
// extrusion model: hand-made grids of one and two triangles, a structured
// rectangle of any size, and the grids that GEN_GR2D meshes from a square and
// a circle.  Node order and kinds as every Grid2D: corners first (kind 0x40,
// 0x41 on the boundary), then the mid-side nodes (0x01 on the boundary);
// element nodes: corners counter-clockwise, then the middles of sides 3-1,
// 1-2, 2-3.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace testing_support {

using kalvix::contour::Contour2D;
using kalvix::contour::Grid2D;

using kalvix::contour::Point2;

// A grid of the given corners and corner triangles (counter-clockwise): the
// mid-side nodes are made at the edge middles, numbered after the corners in
// the order the triangles meet them; the nodes of edges that only one
// triangle uses are boundary nodes.
Grid2D triangle_grid(const std::vector<Point2>& corners, const std::vector<std::array<std::int32_t, 3>>& triangles);
// The triangle (0,0), (2,0), (0,2); every node on the boundary.
Grid2D one_triangle_grid();
// The unit square cut by its diagonal (0,0)-(1,1) into two triangles.
Grid2D two_triangle_grid();
// The rectangle [0, lx] x [0, ly] in nx x ny cells, each cut into two
// triangles by its diagonal from lower left to upper right.
Grid2D rectangle_grid(std::int32_t nx, std::int32_t ny, double lx, double ly);

// A contour of the given points (points / 2 segments).
Contour2D contour_of(const std::vector<Point2>& points);
// The closed polygon through `corners`, each edge cut into `segments`
// straight segments of equal length, each with its middle point.
Contour2D polygon_contour(const std::vector<Point2>& corners, int segments = 1);

// The quarter disc x, y >= 0 of the given radius in `rings` rings of
// triangles around the centre (ring k has 2k + 1 corners); the mid-side
// nodes of the arc lie on the circle, and `area` holds the sum of the corner
// triangles.  Every node of the arc and of the two axes is a boundary node;
// with two rings or more, no triangle has sides on both the arc and an axis.
Grid2D quarter_disc_grid(double radius, std::int32_t rings);

// The disc of radius radii.back() around the origin, in rings at the given
// radii (ascending) of `sectors` corners each, the first at angle `start`
// (radians); the corner triangles have straight sides.  The grid of the first
// k radii is the inner part of the grid of more radii, node for node (same
// numbers and positions); its outer ring is a boundary there and inside the
// larger disc.
Grid2D ring_disc_grid(const std::vector<double>& radii, std::int32_t sectors, double start = 0.0);
// The corners of that ring of radius r, counter-clockwise from `start`.
Contour2D ring_contour(double radius, std::int32_t sectors, double start = 0.0);

// Closed contours of 3-point segments, counter-clockwise: the square
// [0, side]^2 by its corners and edge middles, and a circle of `points` points.
Contour2D square_contour(double side);
Contour2D circle_contour(double radius, double cx, double cy, std::int32_t points);
// The quarter disc x, y >= 0 of the given radius as a closed polygon, as a
// model cut by its symmetry planes has it: from the origin along the x axis
// in pieces ending at `axis` (ascending, below the radius), the arc in 32
// straight pieces, and back down the y axis.
Contour2D quarter_contour(double radius, const std::vector<double>& axis = {});
// GEN_GR2D's grid of a contour, with the mesher's process state reset first;
// `divisions` are the mesher's two division counts.
Grid2D meshed_grid(Contour2D contour, std::int32_t divisions = 32);
// The fixtures of the builder tests: a 10 x 10 square and a circle of radius 20.
Grid2D square_section();
Grid2D circle_section();

// Area of a grid of 6-node triangles through the isoparametric map of every
// element (a 3-point rule, exact for the quadratic Jacobian of a triangle
// with curved sides).
double isoparametric_area(const Grid2D& grid);

}  // namespace testing_support
