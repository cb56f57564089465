// Geometry of one 3-point quadratic segment.
//
// A segment is X(xi) = N1(xi) P1 + N2(xi) P2 + N3(xi) P3 for xi in -1..1, with
// the shape functions of the 3-node line: xi = -1 is the first point, 0 the
// middle point, +1 the last point.  The routines take the three points of one
// segment, as the segment access of the contour utilities takes them out of a
// contour.  A missing line crossing is the parameter -10.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>

namespace kalvix::contour {

inline constexpr double no_crossing = -10.0;

double SHAPE_L3(std::int32_t k, double xi);
double DSHAPE_L3(std::int32_t k, double xi);

// Point and weight k of the n-point Gauss-Legendre rule (n = 1..5, values as
// stored in single precision); xi and w are left unchanged for k or n outside.
void GAUSS_LEG(std::int32_t k, std::int32_t n, double& xi, double& w);

void SEG_POINT_2D(double xi, const Segment& seg, Point2& p);
void SEG_POINT_3D(double xi, const ValuedSegment& seg, ValuedPoint& p);
void SEG_VALUE(double xi, const std::array<double, 3>& v, double& out);
void SEG_POINT_DIST(double xi, const Segment& seg, const Point2& q, Point2& p, double& d);
// Distance in x and y only; the values take no part.
void SEG_POINT_DIST_3D(double xi, const ValuedSegment& seg, const ValuedPoint& q, ValuedPoint& p,
                       double& d);

// Unit normal (the tangent turned a quarter turn to the left) and tangent length
// per unit of xi.
void SEG_NORMAL(double xi, const Segment& seg, Point2& n, double& len);
// Arc length by the 5-point rule.
double SEG_LENGTH(const Segment& seg);
// Difference of two directions by the component the first one is steeper in,
// magnitudes only (a direction and its reverse give 0).
double NORMAL_DIFF(const Point2& a, const Point2& b);

// Parameter where the line through q along dir crosses the segment, or -10; the
// result may lie outside -1..1.
double SEG_LINE_CROSS(const Segment& seg, const Point2& dir, const Point2& q);
// The same, for points q near the segment only (reads geom_tol).
double SEG_BOX_CROSS(const Segment& seg, const Point2& dir, const Point2& q);

// Mean curvature magnitude over the 5 rule points (0 below 0.2) and the turning
// sign (+1 to the left).
void SEG_CURV_SIZE(const Segment& seg, double& kappa, std::int32_t& sign);

}  // namespace kalvix::contour
