// Mirror lines of a layout of separate sections, and the pieces that make
// its section grids exact mirror images.
//
// A layout whose contours (the container and every strand) are, as point
// sets, mirror images of one another about a line through the container's
// middle parallel to x or y is meshed on one side of that line only, and the
// other side is the reflection of that grid: the flow of a mirror-symmetric
// layout then has no spin that the grids' handedness gives it, and mirror
// images share the flow alike.  With both lines a quarter is meshed.
//
//   layout_mirrors         the mirror lines of a layout, and which contour
//                          each contour maps to;
//   mirror_contour         a contour made its own exact mirror image: the
//                          part on the positive side kept, the rest its
//                          reflection, a segment end point on the line where
//                          the contour crosses it;
//   mirrored_contour       the reflection of a contour, of its orientation;
//   mirrored_grid          the reflection of a grid, its triangles
//                          counter-clockwise;
//   side_arc, side_piece   the arc of a contour on the positive side of some
//                          lines, and the closed piece that arc bounds
//                          together with rows of points along the lines
//                          (around the arcs of contours that cross them).
// The positive side of a line x = a is x >= a, of y = a y >= a.
#pragma once

#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/grid2d.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kalvix::model {

struct MirrorLine {
    int axis = 0;     // 0: the line x = at, 1: the line y = at
    double at = 0.0;
};

struct LayoutMirrors {
    std::vector<MirrorLine> lines;
    // Per line: the contour each contour 1..count maps to (index 0 unused).
    std::vector<std::array<std::int32_t, 6>> partner;
    double tolerance = 0.0;  // the distance within which points coincide
};

// The lines x = a and y = b through the middle of the box of the container
// (contour `container` of 1..count) about which the whole set of contours is
// mirror-symmetric: every point of each contour lies within 1e-4 of the
// container's size of a point of the reflection of one contour of as many
// points (the container's of itself).  No line for fewer than 4 container
// points.
LayoutMirrors layout_mirrors(const platform::Array1<contour::Contour2D>& contours, std::int32_t count,
                             std::int32_t container);

// The frame a layout of separate sections is meshed in: the layout turned
// about the container's centroid so that the meshing sees one layout however
// the die is turned about its axis, and a mirror line through the axis at any
// angle lies parallel to x.  Each contour's key point is its centroid (a
// round one's the middle of its box).  The lines tried are those from the
// centroid through each strand's key point and those halving the angle of
// each pair of them; a line about which every contour maps onto one of its
// own (layout_mirrors in the turned frame, round contours compared as their
// circles) is a mirror line.  Of the mirror lines the one through most
// strands, then through the strand of lowest number, then halving the pair
// of lowest numbers, becomes the line y = centroid, the lowest-numbered
// strand off the axis on its side x > centroid (or, across it, above it).
// Without a mirror line the lowest-numbered strand off the axis lies on that
// line, and the frame is the layout's mirror image about it where the first
// strand off the line (all on it: the first whose shape leans, its product of
// inertia) lies below it, so that a layout and its mirror image are meshed
// as exact mirror images; without a strand off the axis the frame is the
// layout's own.  Every coordinate in the frame is rounded to single
// precision, as the contour file keeps it, so that a layout and the same
// layout turned give the very same contours there.
struct LayoutFrame {
    contour::Point2 centre{};
    double cos = 1.0, sin = 0.0;  // the turn from the frame to the layout
    bool turned = false;
    bool reflected = false;  // the frame is the layout's mirror image (about y = centre.y)
    contour::Point2 to_layout(const contour::Point2& p) const;
    contour::Point2 to_frame(const contour::Point2& p) const;
};
LayoutFrame layout_frame(const platform::Array1<contour::Contour2D>& contours, std::int32_t count,
                         std::int32_t container);
// A contour in the frame: its points turned and rounded, a round one
// (`round`) given its points anew evenly on its circle, from the frame's
// direction x, as many and in the same sense.  In a frame turned or
// reflected the points of a contour that is no circle are rounded to
// 2^-10 mm: a layout given turned came with its points some 1e-6 mm off the
// layout's in the frame, and a pair of squares near the container that was
// taken as given had an element fold over turned.
contour::Contour2D contour_in_frame(const contour::Contour2D& c, const LayoutFrame& f, bool round);
// A contour or grid turned back from the frame into the layout.
void contour_to_layout(contour::Contour2D& c, const LayoutFrame& f);
void grid_to_layout(contour::Grid2D& g, const LayoutFrame& f);

// The turns that map a layout of separate sections onto itself, in its
// frame: its n strands (three or more, none on the axis) are the turns of
// the lead strand, the one whose key point lies on the ray from the middle
// of the container's box along x, by multiples of 360/n degrees about that
// middle, in a round container.  Round strands are compared as circles
// (their box middles and mean radii), others point for point, within 1e-4
// of the container's size.  n = 0 where the layout is not so.
struct LayoutTurns {
    std::int32_t n = 0;
    contour::Point2 centre{};
    std::int32_t lead = 0;
    std::array<std::int32_t, 6> turn{};  // per strand: the multiple of 360/n that turns the lead onto it
    double tolerance = 0.0;
};
LayoutTurns layout_turns(const platform::Array1<contour::Contour2D>& contours, std::int32_t count,
                         std::int32_t container);
contour::Point2 turned_point(const contour::Point2& p, const contour::Point2& centre, double angle);
// A contour or grid turned about `centre` by `angle` (radians, counter-
// clockwise); the order of the points and the triangles' sense stay.
contour::Contour2D turned_contour(const contour::Contour2D& c, const contour::Point2& centre, double angle);
contour::Grid2D turned_grid(const contour::Grid2D& g, const contour::Point2& centre, double angle);

// The piece of the section of a layout with n turns (layout_turns) that is
// meshed once, and the container made exactly the union of its images.  The
// arc of the container's circle from 0 to 180 / n degrees keeps the segment
// end points the container has inside it (none within a third of its mean
// spacing of either end), and the whole circle is that arc reflected and
// turned, in the container's own sense.  The piece is bounded by that arc,
// a row of points along the ray at 180 / n degrees into the centre, a row
// out along the ray at 0 degrees to the lead strand, the lead's arc above
// that ray (the lead an exact mirror image of itself about it,
// mirror_contour), and a row on to the container; rows graded as side_piece
// grades them, from the strand's spacing at the centre.  False where the
// lead reaches the centre or near the ray at 180 / n degrees, or has no arc
// above the ray.
bool sector_piece(const contour::Contour2D& container, const contour::Contour2D& lead, const LayoutTurns& turns,
                  double eps, contour::Contour2D& piece, contour::Contour2D& whole_container);

// The signed distance of p from the line, positive on its positive side.
double mirror_side(const contour::Point2& p, const MirrorLine& m);
contour::Point2 mirrored_point(const contour::Point2& p, const MirrorLine& m);
contour::Contour2D mirrored_contour(const contour::Contour2D& c, const MirrorLine& m);
contour::Grid2D mirrored_grid(const contour::Grid2D& g, const MirrorLine& m);

// Makes a closed contour of 3-point segments that crosses the line twice an
// exact mirror image of itself about it: its segment end points on the
// positive side (farther than eps) run in one stretch, kept; where the
// contour crosses the line on either end of the stretch, the end point
// nearer the crossing moves onto the line, to where the segment's curve
// crosses it, and the middle point of its changed segment onto the middle of
// its piece of curve; the other side is the reflection of the kept half.
// A round contour (`round`) instead has the kept half respaced evenly on its
// circle (about the middle of its box, of the mean distance of its end points
// from it) between the two crossings, in as many segments as its own spacing
// gives that arc.  False, the contour left as it is, where it does not cross
// the line in one such stretch or keeps no segment end point on the positive
// side.
bool mirror_contour(contour::Contour2D& c, const MirrorLine& m, double eps, bool round = false);

// The arc of a contour on the positive side of every line of `lines` (within
// eps): its points from the first to the last segment end point of the one
// stretch of end points there, both on a line.  Empty where there is no
// such stretch.
std::vector<contour::Point2> side_arc(const contour::Contour2D& c, const std::vector<MirrorLine>& lines, double eps);

// The closed piece on the positive side of `lines` (one line, or two of
// different axes meeting at their crossing) bounded by the arc of `outer`
// (side_arc), then by rows of points along the lines back to the arc's
// start, round the arcs of `crossing` (contours that cross the lines, inside
// `outer`; each from the end the rows meet first) on the way; a row turns at
// the crossing of two lines.  Each row is an odd count of points, segments
// graded from the spacing at one end to the other's.  Flags 0.  False
// where an arc is missing, a row would run back, or the piece is not of the
// orientation of `outer`.
bool side_piece(const contour::Contour2D& outer, const std::vector<const contour::Contour2D*>& crossing,
                const std::vector<MirrorLine>& lines, double eps, contour::Contour2D& piece);

}  // namespace kalvix::model
