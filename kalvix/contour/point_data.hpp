// Boundary assembly with point data: the appending routines of the span-wise
// rebuild of a contour that runs partly along other contours.
//
// The rebuild (CONT_SEGMENTS) takes the stretches of a contour one by one:
// APPEND_VERTEX appends the point that opens a stretch, CONT_RESAMPLE divides
// the stretch, SNAP_TO_KIND moves the new points of a stretch that lies on a
// kind contour onto that contour, and APPEND_SPAN appends them.  Every appended
// point gets its PointAttributes entry (kind, on-kind flag, source point, place
// and normal on the kind contour) and its place on the input contour.  The
// appending routines write entry `points` + 1 onwards of the new contour, its
// attributes and the location list, enlarging the arrays when they are short;
// CONT_TRIM and ATTR_TRIM cut them to the points they hold.
#pragma once

#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour2d.hpp"

#include <array>
#include <cstdint>

namespace kalvix::contour {

// The kind contours along which a contour may run, numbered 1 to 4.
inline constexpr std::int32_t kind_contour_count = 4;
using KindContours = std::array<Contour2D, kind_contour_count>;

// Kind contour `number`; a number outside 1..4 stops the process with a message
// naming it and `what` (the point or stretch that asked).
const Contour2D& kind_contour(const KindContours& table, std::int32_t number, const char* what);
// The kind contour number of a point kind: the kind itself below 10, otherwise
// the kind modulo 10 (10 and more mark special points).
std::int32_t kind_contour_number(std::int32_t kind);
// Stops the process, naming `what`, when the place `at` names no segment of the
// kind contour kc.
void check_kind_place(const Contour2D& kc, const SegmentLocation& at, const char* what);

// Moves chain points 2 .. points-1 of a resampled stretch of kind span.kind onto
// that kind contour, walking it from span.kind_start to span.kind_end in
// parameter steps (0.2 x step, or 0.003 of the stretch when both ends lie on
// one segment) and stopping for each point where its distance begins to grow.
// snapped gets count = chain.points and new kind_at and normal arrays: the
// place and the unit normal on the kind contour of every moved point.  Points
// that the walk does not reach before the stretch ends stay where they are and
// get no place (segment 0) and a zero normal.  Stops the process when a kind
// place of the stretch lies on no segment of the kind contour.
void SNAP_TO_KIND(double step, const Contour2D& kind_contour, const SpanRecord& span, Contour2D& chain,
                  PointAttributes& snapped);

// Appends the vertex: contour point vertex.point with its attributes (source
// point p), or for point 0 the inserted point vertex.xy on kind contour
// vertex.kind (on_kind 1, the kind contour's normal at vertex.kind_at).
void APPEND_VERTEX(const VertexRecord& vertex, const Contour2D& contour, Contour2D& new_contour,
                   const PointAttributes& attrs, PointAttributes& new_attrs, const KindContours& kind_contours,
                   platform::Array1<SegmentLocation>& locations);
// Appends chain points 2 .. points-1 with their places on the contour, and
// releases the chain's points, its locations and (for a stretch on a kind
// contour, whose points take their places and normals from snapped) snapped's
// kind_at array.
void APPEND_SPAN(const SpanRecord& span, Contour2D& chain, Contour2D& new_contour, PointAttributes& snapped,
                 PointAttributes& new_attrs, platform::Array1<SegmentLocation>& chain_locations,
                 platform::Array1<SegmentLocation>& locations);

// Cut the arrays to exactly `points` (contour) or `count` (the five attribute
// arrays; the spare array is not touched) entries.
void CONT_TRIM(Contour2D& contour);
void ATTR_TRIM(PointAttributes& attrs);

}  // namespace kalvix::contour
