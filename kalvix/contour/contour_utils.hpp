// Whole-contour utilities: segment access, points and values at a place,
// orientation and start point, coordinate range, normals and corner measures,
// the inside test and nearest-place searches.
//
// CONT_ORIENT with the code 1, which every caller uses, leaves a contour
// clockwise, starting at the point of least x with the greatest y and with no
// point of negative x; the segment normals then point out of the region.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <array>
#include <cstdint>

namespace kalvix::contour {

// Box inside a caller's record: centre, width, height.
struct ContourBox {
    double cx = 0.0;
    double cy = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Segment access: the points 2s-1, 2s, 2s+1, a number past the limit standing
// for point 1.
void CONT_SEG(std::int32_t s, const Contour2D& contour, Segment& seg);
void CONT_SEG_3D(std::int32_t s, const DensityTable& v, const Contour2D& contour, ValuedSegment& seg);
void CONT_SEG_VALUES(std::int32_t s, const DensityTable& v, std::int32_t n, std::array<double, 3>& vals);
// code = c1 + 4 c2 + 9 c3 from the on-kind flags of the three points.
void CONT_SEG_CODE(std::int32_t s, const Contour2D& contour, Segment& seg, const PointAttributes& data,
                   std::int32_t& code);

void CONT_POINT_AT(double xi, std::int32_t s, const Contour2D& contour, Point2& p);
void CONT_POINT_AT_LOC(const SegmentLocation& loc, const Contour2D& contour, Point2& p);
void CONT_POINT_3D_AT(double xi, std::int32_t s, const DensityTable& v, const Contour2D& contour,
                      ValuedPoint& p);
void CONT_POINT_3D_AT_LOC(const SegmentLocation& loc, const DensityTable& v, const Contour2D& contour,
                          ValuedPoint& p);
void CONT_VALUE_AT(double xi, std::int32_t s, const DensityTable& v, std::int32_t n, double& out);
void CONT_VALUE_AT_LOC(const SegmentLocation& loc, const DensityTable& v, std::int32_t n, double& out);

// Signed area of the polygon through all points, positive counter-clockwise.
double CONT_AREA(const Contour2D& contour);
void CONT_REVERSE(Contour2D& contour);
std::int32_t CONT_START_POINT(std::int32_t mode, Contour2D& contour);
void CONT_ROTATE(std::int32_t k, Contour2D& contour);
void CONT_ORIENT(std::int32_t mode, Contour2D& contour);
// Coordinate range; moves points of negative x, and points nearer to x = 0 than
// 0.0001 x the greatest x, onto x = 0.
void CONT_MINMAX(Contour2D& contour, Point2& lo, Point2& hi);
void CONT_EXTENT(ContourBox& box, Contour2D& contour);
void CONT_SHIFT(const Point2& d, ContourBox& box, Contour2D& contour);
void CONT_AXIS_SNAP(Contour2D& contour);

// Normals and corners at the segment end point k.
void CONT_NORMAL_AT(const Contour2D& contour, Point2& n, const SegmentLocation& loc);
void CONT_POINT_NORMAL(const Contour2D& contour, Point2& n, std::int32_t k);
double CONT_NORMAL_DIFF_AT(const Contour2D& contour, const Point2& a, const SegmentLocation& loc);
double CONT_NORMAL_JUMP(std::int32_t k, const Contour2D& contour);
double CONT_CONVEX_AT(std::int32_t k, const Contour2D& contour);
void CONT_NEAREST_CORNER(double thr, const Point2& q, const Contour2D& contour, double& dmin, Point2& p);

// Inside test, nearest places and line hits.
bool CONT_INSIDE(const Contour2D& contour, const Point2& q);
bool CONT_OVERLAP(const Contour2D& a, const Contour2D& b);
void CONT_LINE_HIT(ContourHit& hit, const Point2& q, const Point2& dir, const Contour2D& contour);
void CONT_NEAREST(double step, ContourHit& hit, const Point2& q, const Contour2D& contour);
void CONT_NEAREST_REFINE(double& step, ContourHit& hit, const Point2& q, const Contour2D& contour);
void CONT_NEAREST_BETWEEN(const Contour2D& contour, const SegmentLocation& from, const SegmentLocation& to,
                          SegmentLocation& out, const Point2& q);
void CONT_LOCATE_POINT(SegmentLocation& loc, const Point2& p, const Contour2D& contour);
void CONT_FIND_END_POINT(std::int32_t& k, const Point2& p, const Contour2D& contour);

}  // namespace kalvix::contour
