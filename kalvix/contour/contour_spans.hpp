// Contour breakpoints and spans: the span-wise rebuild of a closed contour
// that runs, over some stretches, along up to four kind contours.
//
// CONT_POINT_CODES picks the breakpoints of the contour (the ends of stretches
// on the axis x = 0, the ends of stretches on a kind contour, special points,
// sharp corners); SPAN_SPLIT turns them into stretches (SpanRecord) with their
// opening points (VertexRecord) and splits a stretch on a kind contour at the
// marked points of that kind contour that fall inside it; CONT_SEGMENTS places
// the new points stretch by stretch (resampling, snapping onto the kind
// contour, appending with point data).
//
// Point kinds (PointAttributes.kind): below 10 the kind contour number; from 10
// on the kind contour number is the kind modulo 10, and a kind above 10 makes a
// point on its kind contour a breakpoint.  The kinds 13 and 14 are rewritten as
// 31 and 41.
//
// Limits, each a fatal stop with a message naming the count or the kind: at
// most max_breakpoints breakpoints, at most max_span_insertions points
// inserted into one stretch, kind contours 1 to 4, an input contour and a
// rebuilt contour of at most max_contour_points points.
#pragma once

#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/contour2d.hpp"
#include "kalvix/contour/point_data.hpp"
#include "kalvix/contour/size_law.hpp"

#include <array>
#include <cstdint>

namespace kalvix::contour {

inline constexpr std::int32_t max_breakpoints = 1000;
inline constexpr std::int32_t max_span_insertions = 30;

// Marked points of each kind contour, indexed by its point number: 0 unmarked;
// |m| below 1000 the middle point of segment |m|; |m| of 1000 or more the point
// where segment |m| / 1000 ends and segment |m| % 1000 meets it.  Points past
// the end of a shorter array are unmarked.
using KindMarkers = std::array<platform::Array1<std::int32_t>, kind_contour_count>;

// One entry of the breakpoint list handed from CONT_POINT_CODES to SPAN_SPLIT:
// a vertex (kind of the point, p, p) or a stretch (stretch kind, p, q).
struct RawSpan {
    std::int32_t kind = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// A rebuilt contour with the place on the input contour of each of its points.
struct LocatedContour {
    Contour2D contour;
    platform::Array1<SegmentLocation> at;
};

// Places of contour point p as the start of a stretch, and as its end.
SegmentLocation point_location(std::int32_t p);
SegmentLocation point_end_location(std::int32_t p, const Contour2D& contour);

// The breakpoints as a vertex entry and a stretch entry each (count = twice the
// breakpoints).  A point enters the list once even where it meets both tests of
// a point on its kind contour.
void CONT_POINT_CODES(const Contour2D& contour, PointAttributes& attrs, std::int32_t& count,
                      platform::Array1<RawSpan>& raw);

void SPAN_SPLIT(const KindMarkers& markers, const KindContours& kind_contours, const Contour2D& contour,
                PointAttributes& attrs, const SizeLawParams& params, std::int32_t& count,
                platform::Array1<SpanRecord>& spans, platform::Array1<VertexRecord>& vertices);

// Rebuilds the points of contour into new_contour (points and segments set,
// arrays enlarged as needed), with their attributes in new_attrs and their
// places on contour in new_located.  Sets geom_tol from params.base_size and
// moves points of contour with x at most geom_tol onto the axis.
void CONT_SEGMENTS(const KindMarkers& markers, const KindContours& kind_contours, const SizeLawParams& params,
                   PointAttributes& attrs, Contour2D& contour, const DensityTable& density,
                   PointAttributes& new_attrs, Contour2D& new_contour, LocatedContour& new_located);

}  // namespace kalvix::contour
