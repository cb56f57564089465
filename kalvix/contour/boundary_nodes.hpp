// Boundary nodes of a closed contour, placed at equal density-weighted arc
// length.
//
// CONT_NODES turns an oriented contour and its density table into the closed
// chain of boundary nodes of the 6-node mesh: every segment end point of the
// input stays a node, each input segment is divided into as many boundary
// segments as its weighted length holds base sizes (at least one), and every
// middle node lies on the input contour, on the perpendicular bisector of its
// chord.  The division of one stretch is CONT_RESAMPLE.
#pragma once

#include "kalvix/contour/contour2d.hpp"

#include <cstdint>

namespace kalvix::contour {

// A stretch of a contour from `start` forward (through increasing segment
// numbers, from the last segment on to the first) to `end`.
struct SpanRecord {
    std::int32_t kind = 0;  // 0: on no kind contour; 1..4: the kind contour it runs along
    SegmentLocation start;
    SegmentLocation end;
    SegmentLocation kind_start;
    Point2 start_xy;
    SegmentLocation kind_end;
    Point2 end_xy;
};

// The point that opens the stretch of the same index.
struct VertexRecord {
    std::int32_t kind = 0;
    std::int32_t point = 0;  // contour point number; 0 for a point between contour points
    SegmentLocation at;
    SegmentLocation kind_at;
    Point2 xy;  // read only when point is 0
};

// Process-wide values of the resampler, overwritten by every call: the weighted
// length, the division count and the half step of the last stretch (part of
// contour_state()).
struct ResamplerState {
    double length = 0.0;
    std::int32_t count = 0;
    double half_step = 0.0;
};
ResamplerState& resampler_state();

// The limits of the boundary placement, each a fatal stop with a message naming
// the count: a closed contour of at most max_contour_points points with a
// density table that covers it, and a boundary of at most `room` nodes placed
// on a contour of input_points points (max_contour_points for a contour
// rebuilt to be meshed, max_boundary_nodes for the boundary of a mesh).
void check_placement_input(const Contour2D& contour, const DensityTable& density);
void check_boundary_room(std::int32_t nodes, std::int32_t input_points, std::int32_t room = max_contour_points);

// Boundary nodes of a closed contour (at most max_contour_points points, and
// at most max_boundary_nodes nodes); sets geom_tol from size.  Stops the
// process when the boundary would need more nodes than that.
void CONT_NODES(double size, const Contour2D& contour, Contour2D& nodes, const DensityTable& density);

void SPAN_INIT(const Contour2D& contour, std::int32_t& count, platform::Array1<SpanRecord>& spans,
               platform::Array1<VertexRecord>& vertices);

// Divides one stretch into N segments of equal weighted length: the chain of
// 2N+1 points from the start to the end of the stretch, and the place of each
// new point on the contour (entries 1 and 2N+1 unset).  step is the parameter
// step of the walk along the segments, size the weighted length of one segment.
void CONT_RESAMPLE(double step, double size, const DensityTable& density, const Contour2D& contour,
                   const SpanRecord& span, Contour2D& chain, platform::Array1<SegmentLocation>& locations);

// The stages of CONT_RESAMPLE, through the resampler's values.
void CONT_LENGTH(double step, const DensityTable& density, const Contour2D& contour, const SpanRecord& span);
void RESAMPLE_COUNT(double size);
void RESAMPLE_WALK(double step, const DensityTable& density, const Contour2D& contour, const SpanRecord& span,
                   Contour2D& chain, platform::Array1<SegmentLocation>& locations);
void RESAMPLE_MIDNODES(const Contour2D& contour, Contour2D& chain, platform::Array1<SegmentLocation>& locations);

}  // namespace kalvix::contour
