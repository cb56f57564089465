// Measures, point reduction, bridges and chains of section contours.
//
// The section mesher joins the nested contours of a cross-section into
// regions bounded by one closed contour each.  Before it joins two contours
// it measures and thins them:
//   CONT_AXIS_CODE  which points lie on the coordinate axes (and snaps x
//                   values within 0.05 of the y axis to 0): 0 none, 1 on the
//                   x axis only, 2 on the y axis only, 3 on both with exactly
//                   one point at the origin, -1 anything else;
//   CONT_ROUNDNESS  smallest over largest distance of the points i and
//                   points/2 + i - 1 (1 for an evenly sampled circle);
//   CONT_BOX        bounding box;
//   CONT_THIN       drops the segment end points of X that lie far from Y,
//                   off the y axis, on a straight stretch and between edges
//                   that are not long;
//   CONT_SIMPLIFY   drops end points in short straight runs and evens out
//                   the spacing of what remains.
// Both reductions keep the point storage and leave (0, 0) past the new count.
//
// A ring between an inner contour A and an outer contour B (both closed, of
// even length, of one orientation) is cut along two straight bridges:
// BRIDGE_PAIRS picks their end points A(i1)-B(j1) (the closest pair) and
// A(i2)-B(j2) (B(j2) far along B), BRIDGE_POINTS the odd count of interior
// points of a bridge (1 to 23, about its length in mean point spacings),
// BRIDGE_GRADING the grading factor from the spacings at its ends (+-0.4 at
// most), GRADE_POINTS re-spaces a row of points by it, and JOIN_CONTOURS
// builds the two halves C and D.  CHAIN_CONTOURS cuts a region with up to
// four holes into two along bridges that link the contours in a given order.
//
// Segment end points are the odd-numbered points; bridges start and end only
// at them.  Every decimal constant acts as its single-precision value.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "platform/array1.hpp"

#include <cstdint>
#include <vector>

namespace kalvix::model {

using contour::Contour2D;

void CONT_AXIS_CODE(Contour2D& c, std::int32_t& code);
void CONT_ROUNDNESS(const Contour2D& c, double& ratio);
void CONT_BOX(const Contour2D& c, double& xmin, double& xmax, double& ymin, double& ymax);
void CONT_THIN(Contour2D& x, const Contour2D& y);
void CONT_SIMPLIFY(Contour2D& x);

// The least angle of a corner of a profile that the model takes, degrees:
// the region's angle between the sides that meet at a segment end point
// (section_check.hpp refuses a sharper one).  Below it the flux through the
// billet next to the die strays past 1 % (kalvix/model/README.md, Corners:
// a wedge of 30 degrees -0.86 %, of 20 degrees -1.33 %).
inline constexpr double least_corner_angle = 30.0;

// The thinnest wall of the region inside `outer` and outside `hole` (none:
// nullptr): from five points along every segment of both contours (each
// segment the two straight pieces through its three points), along the
// segment's normal into the region, the distance to the first other segment
// the ray meets; the shortest of them, and the point it starts from.  The
// orientation of either contour does not matter.  With WallRays::from_hole
// only the hole's points send rays: a ring cut by the symmetry planes has its
// two contours run along the same axis, and a ray from the outer contour's
// piece of it beside the hole crosses the hole.
// A wall lies between sides that face each other.  Two straight sides of
// one contour that meet at a corner (a segment is straight where its middle
// point lies on its chord; collinear segments make one side) run at its angle
// to each other, and a ray from the one that first meets the other where
// the two run at least least_corner_angle apart crosses the corner's wedge,
// which narrows to nothing at its tip however blunt the corner: it measures
// no wall.  So every corner the model takes (a sharper one is refused before
// as a corner) has no wall, and a side's subdivision changes none; a wedge
// whose sides run less apart, cut off short, is a wall at its cut.  The end
// points of straight segments send rays too where the region's angle lets
// them in (90 degrees or more), counted where they meet a straight segment:
// a wall between straight sides that do not run alike is thinnest at an end
// of a side, wherever its segments end.  A curved segment (a circle's, an
// arc's) is measured as the rays meet it, corner or none.  A region whose
// every ray crosses a corner's wedge (a triangle) has no two sides that face
// each other: its wall is the diameter of the largest circle inside it.  A
// thickness of 0 when no ray meets a segment (a contour of fewer than two
// segments).
struct Wall {
    double thickness = 0.0;
    contour::Point2 at;  // where the ray starts; the circle's centre for a region without walls
};
enum class WallRays { both, from_hole };
Wall thinnest_wall(const Contour2D& outer, const Contour2D* hole = nullptr, WallRays rays = WallRays::both);

// The sharpest corner of the region inside `outer` and outside `hole`: at a
// segment end point, the region's angle between the tangents of the two
// segments that meet there, 0 to 360 degrees (below 180 a corner that points
// out of the region).  A side cut into segments along a line, or a circle's
// segments, meet at 180 degrees or near it, whatever their number.  180 for a
// contour of fewer than two segments.
struct Corner {
    double angle = 180.0;
    contour::Point2 at;
};
Corner sharpest_corner(const Contour2D& outer, const Contour2D* hole = nullptr);

// The signed area of the polygon through `p` (positive counter-clockwise).
double polygon_area(const std::vector<contour::Point2>& p);

// Stops the process when B has fewer than two distinct segment end points.
void BRIDGE_PAIRS(const Contour2D& a, const Contour2D& b, std::int32_t& i1, std::int32_t& i2, std::int32_t& j1,
                  std::int32_t& j2);
void BRIDGE_POINTS(const Contour2D& a, const Contour2D& b, std::int32_t i, std::int32_t j, std::int32_t& n);
void BRIDGE_GRADING(const Contour2D& a, const Contour2D& b, std::int32_t i, std::int32_t j, double& g);
// Points 2..n-1 of the row (x(k), y(k)) moved along the line from point 1 to
// point n by the quadratic map that takes the middle to L (1 + g) / 2.  A row
// of zero length is left as it is.
void GRADE_POINTS(std::int32_t n, platform::Array1<double>& x, platform::Array1<double>& y, double g);
// C and D get their own storage.  Flags: -1 on points copied from B, 0 on
// points of A and on bridge interiors.
void JOIN_CONTOURS(const Contour2D& a, const Contour2D& b, std::int32_t i1, std::int32_t j1, std::int32_t i2,
                   std::int32_t j2, std::int32_t nb1, std::int32_t nb2, Contour2D& c, Contour2D& d);
// The ring between A (inner) and B (outer) as two halves: the four services
// above in their order.
void JOIN_RING(const Contour2D& a, const Contour2D& b, Contour2D& c, Contour2D& d);

// A model cut by its symmetry planes x = 0 and y = 0 (points within 0.05 of
// them lie on them) has contours that run along the planes: the region
// between two such contours is no ring but one piece.  plane_stretch_count
// gives the number of stretches in which a contour leaves the planes (0 for
// a contour that never meets them).  join_cut_ring bounds the region between
// an inner contour A and an outer contour B that both leave the planes in one
// stretch: B's stretch, a row of points along the planes to the end of A's
// stretch, A's stretch backward, a row along the planes back to B's (a row
// whose ends lie on different planes turns at the origin).  A contour that
// touches the planes at one point only leaves them in no stretch.  The stretches
// begin and end at segment end points.  Flags: 0 on the points of A inside
// its stretch (they become interior where the grid of A's region meets this
// one), -1 on every other point, which stays on the boundary.  A or B leaving
// the planes in more or fewer stretches than one stops the process.
std::int32_t plane_stretch_count(const Contour2D& c);
void join_cut_ring(const Contour2D& a, const Contour2D& b, Contour2D& c);

// Merges runs of segments shorter than `shortest` (along the curve) into
// segments of at least that length, each from a kept end point through the
// point halfway along the run to the next; an end point where the contour
// turns by more than `largest_turn` (radians) is kept, and no merged segment
// turns by more.  A contour without a short segment is left as it is; so is
// every segment that needs no merging.  Returns whether it changed.
bool coarsen_contour(Contour2D& c, double shortest, double largest_turn);

// A contour of the host's file sampled finer than the section meshing takes
// (a circle of many hundred points out of a CAD program): its points lie
// closer than the 3D build can keep apart (it joins nodes within 0.05 mm), and
// its boundary is finer than the size law meshes the rings around it.  Before
// the meshing, coarsen_section_contour merges its segments shorter than
// shortest_section_segment, the larger of 0.12 mm (the points of a segment
// then lie 0.06 mm apart) and the side of a square of the contour's area over
// 82.75 (a circle of up to 330 points keeps them all; a finer one keeps 83 to
// 165 segments), keeping every point where the contour turns by more than 30
// degrees.  A contour sampled no finer is left as it is.
double shortest_section_segment(const Contour2D& c);
// The length of segment k along its curve.
double segment_curve_length(const Contour2D& c, std::int32_t k);
bool coarsen_section_contour(Contour2D& c);

// Links contours(order(1)), ..., contours(order(n)) and back to the first;
// contour order(1) bounds the region, the others are holes in it.  The
// bridges cut the region into C and D: C takes the bounding contour from
// where the last bridge arrives to where the first leaves, and every hole
// from where its bridge in arrives to where its bridge out leaves, each
// followed by the next bridge; D the rest.  Which arc of each contour C takes
// is chosen by geometry: the bounding contour forward and every hole
// backward (right for contours of one orientation), else the first other
// choice that makes both halves simple polygons of the bounding contour's
// orientation whose areas add up to the region's.  Returns whether there is
// such a choice; where there is none (bridges that cross one another or a
// hole), C and D are the usual arcs, and the region cannot be meshed from
// them.  C and D grow to the counts they need; their flags are left alone.
bool CHAIN_CONTOURS(std::int32_t n, const platform::FixedArray1<std::int8_t, 5>& order,
                    const platform::Array1<Contour2D>& contours, Contour2D& c, Contour2D& d);

}  // namespace kalvix::model
