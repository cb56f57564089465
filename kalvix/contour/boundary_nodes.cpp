/*
 * Places boundary nodes on a closed contour at equal density-weighted arc length. CONT_NODES
 * treats each input segment as a stretch of its own and strings the results together into one
 * closed chain: the opening vertex, then the inner points of the resampled piece. For one stretch
 * the steps must run in order, measuring the length, choosing the division, walking to place
 * points and moving the middle nodes, because length, count and half step pass between them
 * through the process-wide resampler_state(). A second resampling therefore must not start before
 * the first is done. Limits that are exceeded stop the process.
 */
#include "kalvix/contour/boundary_nodes.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <cassert>
#include <cmath>
#include <string>
#include <vector>

namespace kalvix::contour {

using platform::f32;

namespace {

// Walks a stretch in parameter steps, calling on_step(increment, point, segment,
// xi) for every step; the increment is the step's distance weighted with the
// density at its far end.  CONT_LENGTH and the placement walk both go through
// here, so the placement meets exactly the length that was measured.
template <class OnStep>
void walk_stretch(double step, const DensityTable& density, const Contour2D& contour, const SpanRecord& span,
                  OnStep&& on_step)
{
    assert(step > 0.0);
    // The walk ends only on meeting span.end.segment, and g stays within 1..segments by wrapping,
    // so a number outside that range would never be met.
    assert(span.end.segment >= 1 && span.end.segment <= contour.segments);
    std::int32_t g = span.start.segment;
    ValuedSegment seg;
    CONT_SEG_3D(g, density, contour, seg);
    ValuedPoint prev;
    SEG_POINT_3D(span.start.xi, seg, prev);
    bool first = true;
    for (;;) {
        // Only the first segment starts part way; the later ones start at -1, the point the
        // previous segment ended on, so prev stays valid across the change.
        const double a = first ? span.start.xi : -1.0;
        const double b = g == span.end.segment ? span.end.xi : 1.0;
        double xi = a;
        while (xi < b) {
            xi += step;
            // The last step is cut short so that it lands exactly on the end. A step of 0.3 from
            // -1 to 1 gives six full steps to 0.8 and one of 0.2.
            if (xi > b)
                xi = b;
            ValuedPoint p;
            double d = 0.0;
            SEG_POINT_DIST_3D(xi, seg, prev, p, d);
            on_step(p.v * d, p, g, xi);
            prev = p;
        }
        if (g == span.end.segment)
            return;
        g = g == contour.segments ? 1 : g + 1;
        CONT_SEG_3D(g, density, contour, seg);
        first = false;
    }
}

// The work contour of CONT_NODES: room for max_boundary_nodes points.
class WorkContour {
public:
    explicit WorkContour(std::int32_t input_points) : input_points_(input_points) {}
    void append(const Point2& p)
    {
        check_boundary_room(static_cast<std::int32_t>(points_.size()) + 1, input_points_, max_boundary_nodes);
        points_.push_back(p);
    }
    const std::vector<Point2>& points() const { return points_; }

private:
    std::int32_t input_points_;
    std::vector<Point2> points_;
};

void APPEND_VERTEX_PLAIN(const VertexRecord& vertex, const Contour2D& contour, WorkContour& work)
{
    work.append(vertex.point != 0 ? contour.xy(vertex.point) : vertex.xy);
}

void APPEND_SPAN_PLAIN(Contour2D& piece, platform::Array1<SegmentLocation>& locations, WorkContour& work)
{
    // Both end points stay out: the first was already appended as this stretch's vertex, and the
    // last is the vertex of the next stretch or, after the last stretch, the contour's first
    // point. A piece of 7 points adds 5, which with its vertex makes 6.
    for (std::int32_t i = 2; i <= piece.points - 1; ++i)
        work.append(piece.xy(i));
    piece.xy.clear();
    locations.clear();
}

}  // namespace

void check_placement_input(const Contour2D& contour, const DensityTable& density)
{
    const std::string n = std::to_string(contour.points);
    if (contour.points > max_contour_points)
        platform::fatal_stop("Contour meshing: a contour of " + n + " points exceeds the limit of " +
                             std::to_string(max_contour_points) + " points");
    if (contour.points % 2 != 0)
        platform::fatal_stop("Contour meshing: a contour of " + n +
                             " points is not closed (a closed contour has an even point count)");
    if (density.size() < contour.points)
        platform::fatal_stop("Contour meshing: a density table of " + std::to_string(density.size()) +
                             " entries does not cover a contour of " + n + " points");
}

void check_boundary_room(std::int32_t nodes, std::int32_t input_points, std::int32_t room)
{
    if (nodes > room)
        platform::fatal_stop("Contour meshing: the boundary of the contour of " + std::to_string(input_points) +
                             " points needs more than " + std::to_string(room) + " nodes");
}

void SPAN_INIT(const Contour2D& contour, std::int32_t& count, platform::Array1<SpanRecord>& spans,
               platform::Array1<VertexRecord>& vertices)
{
    count = contour.segments;
    spans = platform::Array1<SpanRecord>(count);
    vertices = platform::Array1<VertexRecord>(count);
    for (std::int32_t i = 1; i <= count; ++i) {
        spans(i).kind = 0;
        spans(i).start = SegmentLocation{i, -1.0};
        spans(i).end = SegmentLocation{i, 1.0};
        vertices(i).kind = 0;
        vertices(i).point = 2 * i - 1;
        vertices(i).at = SegmentLocation{i, -1.0};
    }
}

void CONT_NODES(double size, const Contour2D& contour, Contour2D& nodes, const DensityTable& density)
{
    SET_GEOM_TOL(size);
    check_placement_input(contour, density);
    std::int32_t n = 0;
    platform::Array1<SpanRecord> spans;
    platform::Array1<VertexRecord> vertices;
    SPAN_INIT(contour, n, spans, vertices);

    WorkContour work(contour.points);
    for (std::int32_t i = 1; i <= n; ++i) {
        APPEND_VERTEX_PLAIN(vertices(i), contour, work);
        Contour2D piece;
        platform::Array1<SegmentLocation> locations;
        CONT_RESAMPLE(f32(0.001), size, density, contour, spans(i), piece, locations);
        APPEND_SPAN_PLAIN(piece, locations, work);
    }
    nodes.points = static_cast<std::int32_t>(work.points().size());
    nodes.xy = platform::Array1<Point2>(nodes.points);
    for (std::int32_t i = 1; i <= nodes.points; ++i)
        nodes.xy(i) = work.points()[static_cast<std::size_t>(i - 1)];
    // Every stretch adds 1 + (2N - 1) = 2N points, so the total is even and halves exactly.
    nodes.segments = nodes.points / 2;
}

void CONT_RESAMPLE(double step, double size, const DensityTable& density, const Contour2D& contour,
                   const SpanRecord& span, Contour2D& chain, platform::Array1<SegmentLocation>& locations)
{
    CONT_LENGTH(step, density, contour, span);
    RESAMPLE_COUNT(size);
    // N divisions take 2N + 1 points: N = 3 gives 7, with the segment ends at odd numbers and the
    // middle nodes at even ones.
    const std::int32_t n = resampler_state().count;
    chain.points = 2 * n + 1;
    chain.segments = n;
    chain.xy = platform::Array1<Point2>(chain.points);
    locations = platform::Array1<SegmentLocation>(chain.points);
    RESAMPLE_WALK(step, density, contour, span, chain, locations);
    RESAMPLE_MIDNODES(contour, chain, locations);
}

void CONT_LENGTH(double step, const DensityTable& density, const Contour2D& contour, const SpanRecord& span)
{
    double length = 0.0;
    walk_stretch(step, density, contour, span,
                 [&](double c, const ValuedPoint&, std::int32_t, double) { length += c; });
    resampler_state().length = length;
}

void RESAMPLE_COUNT(double size)
{
    ResamplerState& r = resampler_state();
    const double ratio = r.length / size;
    // Written as a negation so that NaN, as from 0 / 0, is stopped as well as infinity; it also
    // keeps the rounded ratio within 32 bits.
    if (!(ratio < 1.0e6))
        platform::fatal_stop("Contour meshing: a stretch of weighted length " + std::to_string(r.length) +
                             " cannot be divided into boundary segments of size " + std::to_string(size));
    // Rounds to the nearest count, halves upward: 2.5 gives 3, 2.4 gives 2, and 0.3 gives 0, which
    // is raised to 1 below.
    r.count = static_cast<std::int32_t>(std::round(ratio));
    if (r.count < 1)
        r.count = 1;
    // The small margin makes 2N half steps reach just past the measured length. For length 10 and
    // size 4 the count is 3 and the half step 10.00004 / 6, about 1.666673.
    if (r.count > 1)
        r.half_step = (r.length + f32(1e-5) * size) / r.count / 2.0;
    else
        r.half_step = (r.length + f32(1e-4) * r.length) / 2.0;
}

void RESAMPLE_WALK(double step, const DensityTable& density, const Contour2D& contour, const SpanRecord& span,
                   Contour2D& chain, platform::Array1<SegmentLocation>& locations)
{
    const std::int32_t n = resampler_state().count;
    const double s = resampler_state().half_step;
    ValuedSegment first_seg;
    CONT_SEG_3D(span.start.segment, density, contour, first_seg);
    ValuedPoint start;
    SEG_POINT_3D(span.start.xi, first_seg, start);

    // A new point is placed each time the running weighted length reaches the
    // half step s.  The increment of the step that reaches it is dropped, so
    // each part comes out slightly longer than s.
    auto place = [&](bool carry_excess) {
        // k is the number of the last point set. Point 1 is the start itself, the walk may set 2
        // to 2N, and 2N + 1 is left for the end.
        std::int32_t k = 1;
        chain.xy(1) = Point2{start.x, start.y};
        double r = 0.0;
        walk_stretch(step, density, contour, span, [&](double c, const ValuedPoint& p, std::int32_t g, double xi) {
            if (r + c < s) {
                r += c;
                return;
            }
            if (k < 2 * n) {
                ++k;
                chain.xy(k) = Point2{p.x, p.y};
                locations(k) = SegmentLocation{g, xi};
            }
            // With s = 1.5, r = 1.4 and c = 0.2, carrying starts the next part at 0.1, while
            // dropping starts it at 0 after a part of 1.6.
            r = carry_excess ? r + c - s : 0.0;
        });
        return k;
    };
    std::int32_t k = place(false);
    // For a stretch divided into many parts the dropped increments add up to
    // more than the margin in s, and the walk ends before it has placed all 2N
    // points.  It is then walked again carrying each excess over into the next
    // part, which places every point at equal weighted length to within one step.
    if (k < 2 * n)
        k = place(true);
    // Only a stretch of (nearly) no steps is still short: its missing points go
    // to its end.
    Segment end_seg;
    CONT_SEG(span.end.segment, contour, end_seg);
    Point2 end;
    SEG_POINT_2D(span.end.xi, end_seg, end);
    for (std::int32_t i = k + 1; i <= 2 * n; ++i) {
        chain.xy(i) = end;
        locations(i) = span.end;
    }
    chain.xy(2 * n + 1) = end;
}

void RESAMPLE_MIDNODES(const Contour2D& contour, Contour2D& chain, platform::Array1<SegmentLocation>& locations)
{
    // Only the even points move; the odd ones, the ends of each new segment, are read and left
    // alone.
    for (std::int32_t i = 1; i <= chain.segments; ++i) {
        const Point2 a = chain.xy(2 * i - 1);
        const Point2 b = chain.xy(2 * i + 1);
        const Point2 m{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
        // Unit normal of the chord: the perpendicular bisector runs along it.
        Point2 n;
        double len = 0.0;
        SEG_NORMAL(0.0, Segment{a, m, b}, n, len);
        // A crossing counts only when it is nearer to the chord's middle than this. If none does,
        // the middle node keeps the place the walk gave it.
        double best = 1000.0;
        // Searches the whole contour, not just the stretch, and takes the crossing nearest to the
        // chord's middle, since the bisector can cut the contour several times.
        for (std::int32_t j = 1; j <= contour.segments; ++j) {
            Segment seg;
            CONT_SEG(j, contour, seg);
            const double xi = SEG_LINE_CROSS(seg, n, m);
            // The margin of 0.01 keeps a crossing at a shared segment end from being missed by
            // both neighbours through rounding; the stored xi can thus lie slightly outside -1..1.
            if (xi > -f32(1.01) && xi < f32(1.01)) {
                Point2 q;
                double d = 0.0;
                SEG_POINT_DIST(xi, seg, m, q, d);
                if (d < best) {
                    chain.xy(2 * i) = q;
                    locations(2 * i) = SegmentLocation{j, xi};
                    best = d;
                }
            }
        }
    }
}

}  // namespace kalvix::contour
