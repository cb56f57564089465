// Plane geometry of the mesher: x to the right, y upwards, counterclockwise is
// the positive sense, angles in radians.
//
// Five of the seven routines decide with the tolerance of the run: the angle on
// its cosine, the swap test, the side test and the two intersections.  A
// scaled tolerance is `tolerance()` times the largest absolute coordinate
// difference a routine forms, compared directly with its determinant or dot
// product; parameters along a segment and cosines are bounded by
// `tolerance()` itself.  Every stage takes its geometric decisions here, so
// these rules decide how nearly collinear and nearly cocircular input is met.
#pragma once

#include "rinvol/store.hpp"

#include <string>

namespace rinvol {

// The angle at p0 turned clockwise from the ray towards p1 to the ray towards
// p2, in [0, 2 pi): the interior angle at p0 of a counterclockwise loop running
// p1, p0, p2.  A zero-length side gives pi/2; a cosine within the tolerance
// of +-1 counts as exactly +-1.
double VERTEX_ANGLE(const Point& p1, const Point& p0, const Point& p2);

// The sum over i of a(i) (b(i+1) - b(i-1)), indices cyclic over 1..n (n >= 3):
// twice the signed area when a holds x and b holds y.
double POLYGON_AREA2(int32_t n, Span<const double> a, Span<const double> b);

// Twice the signed area of the triangle p1 p2 p3, positive counterclockwise.
double TRIANGLE_AREA2(const Point& p1, const Point& p2, const Point& p3);

// The diagonal of the counterclockwise quadrilateral p1 p2 p3 p4: -1 take
// p2-p4, +1 take p1-p3, 0 either (cocircular within the tolerance).
int SWAP_TEST(const Point& p1, const Point& p2, const Point& p3, const Point& p4);

// +1 when u lies right of the line p1 -> p2 moved d to its left, -1 left of
// it, 0 on it within the tolerance.
int POINT_LINE_SIDE(const Point& u, const Point& p1, const Point& p2, double d = 0.0);

// Crossing of the segment p1 p2 (or, with `ray`, the ray from p1 through p2)
// with the segment p3 p4.  `x` is written whenever the crossing lies on p3 p4
// within the tolerance, even when the result (a hit on the first segment or
// ray) is false; parallel lines write nothing.
bool SEGMENT_INTERSECT(bool ray, const Point& p1, const Point& p2, const Point& p3, const Point& p4, Point& x);

// Crossing of the line p1 p2 moved d1 to its left with the line p3 p4 moved d2
// to its left: 0 with `x` written, or -1 (parallel within the tolerance) with
// `x` unchanged.
int LINE_INTERSECT(const Point& p1, const Point& p2, const Point& p3, const Point& p4, double d1, double d2,
                   Point& x);

// "(x, y)" for messages.
std::string point_text(const Point& p);

inline double distance2(const Point& a, const Point& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace rinvol
