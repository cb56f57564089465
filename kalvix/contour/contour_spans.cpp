/*
 * Rebuilds a closed contour stretch by stretch between breakpoints. CONT_SEGMENTS drives the work:
 * it puts near-axis points on the axis, lets SPAN_SPLIT build parallel lists of vertices and
 * stretches, and appends each vertex followed by the new points of its stretch. SPAN_SPLIT takes
 * the breakpoints from CONT_POINT_CODES and cuts stretches on a kind contour at marked points. A
 * place is a segment number with xi from -1 at the segment's start to 1 at its end.
 */
#include "kalvix/contour/contour_spans.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kalvix::contour {

using platform::f32;
using platform::round32;

namespace {

double distance(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The nearest place to q on the stretch from `from` forward to `to`; a stretch
// that runs across point 1 is searched in its two parts, the later place
// winning equal distances as in one walk.
SegmentLocation nearest_on_stretch(const Contour2D& contour, const SegmentLocation& from, const SegmentLocation& to,
                                   const Point2& q)
{
    SegmentLocation out = from;
    if (from.segment <= to.segment) {
        CONT_NEAREST_BETWEEN(contour, from, to, out, q);
        return out;
    }
    // CONT_NEAREST_BETWEEN counts segments upwards only and would try nothing from segment 9 to
    // segment 2. The walk is therefore cut at point 1, which is the end of the last segment and
    // the start of segment 1.
    SegmentLocation after = SegmentLocation{1, -1.0};
    CONT_NEAREST_BETWEEN(contour, from, SegmentLocation{contour.segments, 1.0}, out, q);
    CONT_NEAREST_BETWEEN(contour, SegmentLocation{1, -1.0}, to, after, q);
    Point2 p_out, p_after;
    CONT_POINT_AT_LOC(out, contour, p_out);
    CONT_POINT_AT_LOC(after, contour, p_after);
    return distance(p_after, q) <= distance(p_out, q) ? after : out;
}

double segment_length(const Contour2D& contour, std::int32_t s)
{
    Segment seg;
    CONT_SEG(s, contour, seg);
    return SEG_LENGTH(seg);
}

std::int32_t marker_at(const platform::Array1<std::int32_t>& markers, std::int32_t k)
{
    return k <= markers.size() ? markers(k) : 0;
}

// A marker names segments of its kind contour.
void check_marker_segment(std::int32_t s, std::int32_t marker, std::int32_t point, std::int32_t kind,
                          const Contour2D& kc)
{
    if (s < 1 || s > kc.segments)
        platform::fatal_stop("Contour meshing: the mark " + std::to_string(marker) + " of point " +
                             std::to_string(point) + " of kind contour " + std::to_string(kind) +
                             " names segment " + std::to_string(s) + " of a contour of " +
                             std::to_string(kc.segments) + " segments");
}

// A point of a kind contour inserted into a stretch.
struct Insertion {
    SegmentLocation at;
    SegmentLocation kind_at;
    Point2 xy;
};

// The marked points of kind contour `kind` that fall inside stretch s and lie
// at least lim from both its ends, in the order of a walk along the kind
// contour from the stretch's start to its end.
std::vector<Insertion> split_points(const SpanRecord& s, const KindMarkers& markers, const KindContours& kind_contours,
                                    const Contour2D& contour, const SizeLawParams& params)
{
    std::vector<Insertion> found;
    const Contour2D& kc = kind_contour(kind_contours, s.kind, "a stretch on a kind contour");
    check_kind_place(kc, s.kind_start, "the start of a stretch on a kind contour");
    check_kind_place(kc, s.kind_end, "the end of a stretch on a kind contour");
    const platform::Array1<std::int32_t>& marks = markers[static_cast<std::size_t>(s.kind - 1)];
    // Segment s holds points 2s-1, 2s and 2s+1, so k1 and k2 are the first and last point numbers
    // to visit. A start in segment 3 at xi 0.5 gives k1 = 7, an end in segment 6 at xi -0.5 gives
    // k2 = 11.
    const std::int32_t k1 = 2 * s.kind_start.segment + (s.kind_start.xi > 0.0 ? 1 : 0);
    const std::int32_t k2 = 2 * s.kind_end.segment - (s.kind_end.xi < 0.0 ? 1 : 0);
    const double size_limit = f32(0.8) * params.base_size * params.min_factor;
    std::int32_t k = k1 - 1;
    // Raising k first visits both k1 and k2, and the wrap carries the walk across point 1. As the
    // places lie at least two segments apart, k1 - 1 cannot equal k2 at the outset.
    while (k != k2) {
        ++k;
        if (k > kc.points)
            k = 1;
        const std::int32_t v = marker_at(marks, k);
        if (v == 0)
            continue;
        const std::int32_t m = std::abs(v);
        double length = 0.0;
        Insertion n;
        if (m < 1000) {
            check_marker_segment(m, v, k, s.kind, kc);
            length = segment_length(kc, m);
            n.kind_at = SegmentLocation{m, 0.0};
        } else {
            // A mark of 4005 gives j2 = 4 and j1 = 5: the point ends segment 4, at xi 1, and
            // segment 5 meets it.
            const std::int32_t j1 = m % 1000;
            const std::int32_t j2 = m / 1000;
            check_marker_segment(j1, v, k, s.kind, kc);
            check_marker_segment(j2, v, k, s.kind, kc);
            length = std::min(segment_length(kc, j1), segment_length(kc, j2));
            n.kind_at = SegmentLocation{j2, 1.0};
        }
        n.xy = kc.xy(k);
        // The clearance is 0.3 of the length but at most size_limit: length 10 with a limit of 2
        // gives 2, not 3. It is measured to the ends of the whole stretch, not to points already
        // found.
        const double lim = std::min(f32(0.3) * length, size_limit);
        if (distance(n.xy, s.start_xy) < lim || distance(n.xy, s.end_xy) < lim)
            continue;
        if (static_cast<std::int32_t>(found.size()) == max_span_insertions)
            platform::fatal_stop("Contour meshing: more than " + std::to_string(max_span_insertions) +
                                 " marked points of kind contour " + std::to_string(s.kind) +
                                 " fall inside one stretch of the contour");
        n.at = nearest_on_stretch(contour, s.start, s.end, n.xy);
        found.push_back(n);
    }
    return found;
}

}  // namespace

// An even point is the middle of its segment; an odd one is taken as the start of the segment
// after it. Point 8 gives segment 4 at xi 0, point 7 gives segment 4 at xi -1.
SegmentLocation point_location(std::int32_t p)
{
    return p % 2 == 0 ? SegmentLocation{p / 2, 0.0} : SegmentLocation{(p + 1) / 2, -1.0};
}

// An odd point ends the segment before it, so point 7 gives segment 3 at xi 1. Point 1 closes the
// last segment: with 16 points it gives segment 8 at xi 1.
SegmentLocation point_end_location(std::int32_t p, const Contour2D& contour)
{
    if (p % 2 == 0)
        return SegmentLocation{p / 2, 0.0};
    if (p == 1)
        return SegmentLocation{contour.points / 2, 1.0};
    return SegmentLocation{(p - 1) / 2, 1.0};
}

void CONT_POINT_CODES(const Contour2D& contour, PointAttributes& attrs, std::int32_t& count,
                      platform::Array1<RawSpan>& raw)
{
    const std::int32_t np = contour.points;
    std::vector<std::int32_t> breaks;
    auto add = [&](std::int32_t p) {
        if (static_cast<std::int32_t>(breaks.size()) == max_breakpoints)
            platform::fatal_stop("Contour meshing: the contour of " + std::to_string(np) + " points has more than " +
                                 std::to_string(max_breakpoints) + " breakpoints");
        breaks.push_back(p);
    };
    // Free corners count only while no breakpoint has been found since the last
    // point on a kind contour.
    std::int32_t contact_mark = 0;
    for (std::int32_t p = 1; p <= np; ++p) {
        const std::int32_t prev = p == 1 ? np : p - 1;
        const std::int32_t next = p == np ? 1 : p + 1;
        // Changed in the caller's attributes before the tests below read the kind; modulo 10 both
        // kinds then give 1 instead of 3 and 4.
        if (attrs.kind(p) == 13)
            attrs.kind(p) = 31;
        if (attrs.kind(p) == 14)
            attrs.kind(p) = 41;
        const std::int32_t found = static_cast<std::int32_t>(breaks.size());
        if (attrs.on_kind(p) == 0) {
            if (contour.xy(p).x == 0.0) {
                // The first and the last point of a stretch on the axis.
                if (contour.xy(next).x != 0.0 || contour.xy(prev).x != 0.0)
                    add(p);
            } else if (p % 2 == 1 && found == contact_mark) {
                // With unit normals and the one after p along an axis, the jump is 1 - cos of the
                // turn: 0.4 is about 53 degrees, 0.2 about 37.
                const double t = round32(CONT_NORMAL_JUMP(p, contour));
                if (t > f32(0.4)) {
                    add(p);
                } else if (t > f32(0.2)) {
                    // A milder turn counts only at a re-entrant corner, where the midpoint of the
                    // two neighbours falls outside the contour.
                    const Point2 m{(contour.xy(prev).x + contour.xy(next).x) / 2.0,
                                   (contour.xy(prev).y + contour.xy(next).y) / 2.0};
                    if (!CONT_INSIDE(contour, m))
                        add(p);
                }
            }
        } else if (attrs.on_kind(p) == 1) {
            // found was taken before p can be added. If p becomes a breakpoint, the count passes
            // contact_mark and free corners are ignored until the next point on a kind contour.
            contact_mark = found;
            const bool stretch_end = attrs.kind(p) < 12 && (attrs.on_kind(prev) == 0 || attrs.on_kind(next) == 0);
            const bool special = attrs.kind(p) > 10;
            if (stretch_end || special)
                add(p);
        }
    }

    const std::int32_t nb = static_cast<std::int32_t>(breaks.size());
    count = 2 * nb;
    raw = platform::Array1<RawSpan>(count);
    for (std::int32_t k = 1; k <= nb; ++k) {
        const std::int32_t p = breaks[static_cast<std::size_t>(k - 1)];
        const std::int32_t q = breaks[static_cast<std::size_t>(k == nb ? 0 : k)];
        raw(2 * k - 1) = RawSpan{attrs.kind(p), p, p};
        std::int32_t s = 0;
        if (attrs.on_kind(p) == 1) {
            const std::int32_t after = p == np ? 1 : p + 1;
            // Two contact points may have a free part between them; the test of the point after p
            // keeps such a stretch at 0.
            if (attrs.on_kind(q) != 0 && attrs.on_kind(after) != 0)
                s = kind_contour_number(attrs.kind(p));
        }
        raw(2 * k) = RawSpan{s, p, q};
    }
}

// The first pass fills one vertex and one stretch per breakpoint and counts insertions; the second
// writes arrays of the final size. vertices(i) opens spans(i) throughout, and CONT_SEGMENTS relies
// on this pairing.
void SPAN_SPLIT(const KindMarkers& markers, const KindContours& kind_contours, const Contour2D& contour,
                PointAttributes& attrs, const SizeLawParams& params, std::int32_t& count,
                platform::Array1<SpanRecord>& spans, platform::Array1<VertexRecord>& vertices)
{
    std::int32_t raw_count = 0;
    platform::Array1<RawSpan> raw;
    CONT_POINT_CODES(contour, attrs, raw_count, raw);
    const std::int32_t n = raw_count / 2;

    std::vector<VertexRecord> v(static_cast<std::size_t>(n));
    std::vector<SpanRecord> s(static_cast<std::size_t>(n));
    std::vector<std::vector<Insertion>> inserted(static_cast<std::size_t>(n));
    std::int32_t total = n;
    for (std::int32_t j = 1; j <= n; ++j) {
        const RawSpan& rv = raw(2 * j - 1);
        const RawSpan& rs = raw(2 * j);
        const std::int32_t p = rs.first;
        const std::int32_t q = rs.last;
        VertexRecord& vj = v[static_cast<std::size_t>(j - 1)];
        vj.kind = rv.kind;
        vj.point = p;
        vj.at = point_location(p);
        vj.kind_at = attrs.kind_at(p);
        vj.xy = contour.xy(p);
        SpanRecord& sj = s[static_cast<std::size_t>(j - 1)];
        sj.kind = rs.kind;
        sj.start = point_location(p);
        sj.end = point_end_location(q, contour);
        sj.kind_start = attrs.kind_at(p);
        sj.start_xy = contour.xy(p);
        sj.kind_end = attrs.kind_at(q);
        sj.end_xy = contour.xy(q);
        // Segments 3 and 4 are too close to search, 3 and 5 are not. The absolute value admits
        // stretches that run across point 1 of the kind contour.
        if (sj.kind != 0 && std::abs(sj.kind_start.segment - sj.kind_end.segment) >= 2) {
            inserted[static_cast<std::size_t>(j - 1)] = split_points(sj, markers, kind_contours, contour, params);
            total += static_cast<std::int32_t>(inserted[static_cast<std::size_t>(j - 1)].size());
        }
    }

    count = total;
    spans = platform::Array1<SpanRecord>(total);
    vertices = platform::Array1<VertexRecord>(total);
    std::int32_t out = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
        const VertexRecord& vj = v[static_cast<std::size_t>(j - 1)];
        const std::vector<Insertion>& ins = inserted[static_cast<std::size_t>(j - 1)];
        // The stretch runs from its start through every inserted point to its end.
        SpanRecord piece = s[static_cast<std::size_t>(j - 1)];
        vertices(++out) = vj;
        // Each inserted point ends one piece and starts the next at the same places, leaving no
        // gap. Insertions A and B between P and Q give P-A, A-B and B-Q; with none, P-Q is written
        // whole.
        for (const Insertion& n_r : ins) {
            SpanRecord head = piece;
            head.end = n_r.at;
            head.kind_end = n_r.kind_at;
            head.end_xy = n_r.xy;
            spans(out) = head;
            piece.start = n_r.at;
            piece.kind_start = n_r.kind_at;
            piece.start_xy = n_r.xy;
            VertexRecord inserted_vertex;
            inserted_vertex.kind = vj.kind;
            // Points are numbered from 1, so 0 marks a vertex that is no input point.
            inserted_vertex.point = 0;
            inserted_vertex.at = n_r.at;
            inserted_vertex.kind_at = n_r.kind_at;
            inserted_vertex.xy = n_r.xy;
            vertices(++out) = inserted_vertex;
        }
        spans(out) = piece;
    }
}

void CONT_SEGMENTS(const KindMarkers& markers, const KindContours& kind_contours, const SizeLawParams& params,
                   PointAttributes& attrs, Contour2D& contour, const DensityTable& density,
                   PointAttributes& new_attrs, Contour2D& new_contour, LocatedContour& new_located)
{
    check_placement_input(contour, density);
    // The order matters: CONT_AXIS_SNAP reads the tolerance set here, and the breakpoint search
    // needs axis points at exactly 0.0.
    SET_GEOM_TOL(params.base_size);
    CONT_AXIS_SNAP(contour);
    std::int32_t n = 0;
    platform::Array1<SpanRecord> spans;
    platform::Array1<VertexRecord> vertices;
    SPAN_SPLIT(markers, kind_contours, contour, attrs, params, n, spans, vertices);

    const double step = f32(0.001);
    new_contour.points = 0;
    new_attrs.count = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        APPEND_VERTEX(vertices(i), contour, new_contour, attrs, new_attrs, kind_contours, new_located.at);
        Contour2D chain;
        platform::Array1<SegmentLocation> chain_at;
        CONT_RESAMPLE(step, params.base_size, density, contour, spans(i), chain, chain_at);
        // Made anew each time, so a free stretch passes on an empty record, not the data of the
        // stretch before.
        PointAttributes snapped;
        if (spans(i).kind != 0)
            SNAP_TO_KIND(step, kind_contour(kind_contours, spans(i).kind, "a stretch on a kind contour"), spans(i),
                         chain, snapped);
        APPEND_SPAN(spans(i), chain, new_contour, snapped, new_attrs, chain_at, new_located.at);
        check_boundary_room(new_contour.points, contour.points);
    }
    // Each segment brings its start and middle point and shares its end with the next one, hence
    // two points per segment.
    new_contour.segments = new_contour.points / 2;
    // Done before the copy below, so both new contours hold the same coordinates.
    CONT_AXIS_SNAP(new_contour);
    Contour2D& located = new_located.contour;
    located.segments = new_contour.segments;
    located.points = new_contour.points;
    located.xy = platform::Array1<Point2>(new_contour.points);
    for (std::int32_t k = 1; k <= new_contour.points; ++k)
        located.xy(k) = new_contour.xy(k);
    new_located.at.resize(new_contour.points);
}

}  // namespace kalvix::contour
