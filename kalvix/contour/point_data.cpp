/*
 * Assembles a rebuilt boundary in parallel arrays: coordinates, attributes and contour places
 * share one 1-based index, so an append enlarges them together and moves both counts. For a
 * stretch on a kind contour, SNAP_TO_KIND has to run before APPEND_SPAN, because it overwrites the
 * chain's inner points and fills the places and normals that APPEND_SPAN copies. The two chain
 * ends are left out of both steps; they enter as vertices through APPEND_VERTEX. Segment 0 in a
 * kind place means that the point has no place there. The trims come last, since they cut the
 * arrays to the counts.
 */
#include "kalvix/contour/point_data.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kalvix::contour {

using platform::f32;

namespace {

// Room for entry k of the appended arrays.
template <class T>
void room_for(platform::Array1<T>& a, std::int32_t k)
{
    // An array that is long enough keeps its size, so it can hold more entries than the count says
    // until it is trimmed.
    if (a.size() < k)
        a.resize(k);
}

void attr_room(PointAttributes& attrs, std::int32_t k)
{
    room_for(attrs.kind, k);
    room_for(attrs.on_kind, k);
    room_for(attrs.source_point, k);
    room_for(attrs.kind_at, k);
    room_for(attrs.normal, k);
}

template <class T>
void trim(platform::Array1<T>& a, std::int32_t n)
{
    // The resize has to come first: shrink_to_fit gives back only capacity beyond the current
    // size.
    a.resize(n);
    a.vec().shrink_to_fit();
}

}  // namespace

const Contour2D& kind_contour(const KindContours& table, std::int32_t number, const char* what)
{
    if (number < 1 || number > kind_contour_count)
        platform::fatal_stop(std::string("Contour meshing: ") + what + " names kind contour " +
                             std::to_string(number) + "; there are kind contours 1 to " +
                             std::to_string(kind_contour_count) + " only");
    return table[static_cast<std::size_t>(number - 1)];
}

// Kind 13 gives 3. Kinds 0, 10 and 20 give 0, which kind_contour refuses, as it does the numbers 5
// to 9.
std::int32_t kind_contour_number(std::int32_t kind) { return kind < 10 ? kind : kind % 10; }

// Tests the segment number only; the parameter xi is taken as it is.
void check_kind_place(const Contour2D& kc, const SegmentLocation& at, const char* what)
{
    if (at.segment < 1 || at.segment > kc.segments)
        platform::fatal_stop(std::string("Contour meshing: ") + what + " lies on segment " +
                             std::to_string(at.segment) + " of a kind contour of " + std::to_string(kc.segments) +
                             " segments");
}

// One forward walk serves the whole chain: each point is sought from the place found for the point
// before it, so the chain must run in the same direction as the kind contour.
void SNAP_TO_KIND(double step, const Contour2D& kind_contour, const SpanRecord& span, Contour2D& chain,
                  PointAttributes& snapped)
{
    const SegmentLocation& from = span.kind_start;
    const SegmentLocation& to = span.kind_end;
    check_kind_place(kind_contour, from, "the start of a stretch on a kind contour");
    check_kind_place(kind_contour, to, "the end of a stretch on a kind contour");
    const std::int32_t n = chain.points;
    snapped.count = n;
    // Points the walk does not reach keep no place and a zero normal.
    snapped.kind_at = platform::Array1<SegmentLocation>(n, SegmentLocation{0, 0.0});
    // Both arrays are set to full length before the early return, so APPEND_SPAN finds an entry
    // for every chain point even when nothing is moved.
    snapped.normal = platform::Array1<Point2>(n, Point2{0.0, 0.0});
    if (n < 3)
        return;

    // The step is in units of xi. Ends at -0.5 and 0.5 of one segment give 0.003; equal ends give
    // 0, but the first test in the loop then returns before a step is taken.
    const double h = from.segment == to.segment ? f32(0.003) * std::fabs(to.xi - from.xi) : f32(0.2) * step;
    std::int32_t k = 2;  // the chain point sought
    // The first probe within 1000 of the point becomes its candidate, so a growing distance is
    // judged against a real place.
    double best = 1000.0;
    std::int32_t g = from.segment;
    double xi = from.xi;
    Segment seg;
    CONT_SEG(g, kind_contour, seg);
    // The nearest place so far.
    std::int32_t cand_g = g;
    double cand_xi = xi;
    Point2 cand_p = chain.xy(k);
    for (;;) {
        // Reaching the end returns without storing the candidate, so a point whose distance is
        // still falling there stays where it was.
        if (g == to.segment && xi >= to.xi)
            return;
        Point2 p;
        double d = 0.0;
        bool moved = false;
        // A step past the segment's end is cut to the end itself. From xi = 0.9 with h = 0.2 the
        // probe is made at 1; the walk then stands at -1 of the next segment, or of segment 1
        // after the last.
        if (xi + h >= 1.0) {
            xi = g == to.segment ? to.xi : 1.0;
            SEG_POINT_DIST(xi, seg, chain.xy(k), p, d);
            if (g != to.segment) {
                xi = -1.0;
                g = g == kind_contour.segments ? 1 : g + 1;
                CONT_SEG(g, kind_contour, seg);
                moved = true;
            }
        } else {
            xi += h;
            if (g == to.segment && xi >= to.xi)
                xi = to.xi;
            SEG_POINT_DIST(xi, seg, chain.xy(k), p, d);
        }
        // On a new segment the search starts afresh unless the point lies at
        // its very start; of equal distances the later place wins.
        if ((moved && d > 10.0 * geom_tol()) || d <= best) {
            cand_g = g;
            cand_xi = xi;
            cand_p = p;
            best = d;
            continue;
        }
        // The distance has begun to grow: the candidate is the place of point k.
        chain.xy(k) = cand_p;
        snapped.kind_at(k) = SegmentLocation{cand_g, cand_xi};
        // The walk goes back to the accepted place, as the probe that showed the growth lies
        // beyond it. The segment is loaded again because that probe may have crossed into the next
        // one, and the normal needs the candidate's segment.
        g = cand_g;
        xi = cand_xi;
        CONT_SEG(g, kind_contour, seg);
        double len = 0.0;
        SEG_NORMAL(xi, seg, snapped.normal(k), len);
        ++k;
        best = 1000.0;
        // Point n is the end of the stretch and is not moved.
        if (k == n)
            return;
    }
}

void APPEND_VERTEX(const VertexRecord& vertex, const Contour2D& contour, Contour2D& new_contour,
                   const PointAttributes& attrs, PointAttributes& new_attrs, const KindContours& kind_contours,
                   platform::Array1<SegmentLocation>& locations)
{
    const std::int32_t k = new_contour.points + 1;
    room_for(new_contour.xy, k);
    room_for(locations, k);
    attr_room(new_attrs, k);
    new_contour.points = k;
    new_attrs.count = k;
    locations(k) = vertex.at;
    if (vertex.point != 0) {
        const std::int32_t p = vertex.point;
        new_contour.xy(k) = contour.xy(p);
        new_attrs.kind_at(k) = attrs.kind_at(p);
        new_attrs.normal(k) = attrs.normal(p);
        new_attrs.on_kind(k) = attrs.on_kind(p);
        new_attrs.kind(k) = attrs.kind(p);
        new_attrs.source_point(k) = p;
        return;
    }
    // A point between contour points, on its kind contour.
    new_contour.xy(k) = vertex.xy;
    new_attrs.kind_at(k) = vertex.kind_at;
    new_attrs.on_kind(k) = 1;
    new_attrs.source_point(k) = 0;
    new_attrs.kind(k) = vertex.kind;
    // An inserted point needs a kind that leads to contour 1 to 4; kind 0 or 10 stops the process
    // here.
    const Contour2D& kc =
        kind_contour(kind_contours, kind_contour_number(vertex.kind), "a point inserted into a stretch");
    check_kind_place(kc, vertex.kind_at, "a point inserted into a stretch");
    if (vertex.kind_at.xi == 0.0) {
        CONT_NORMAL_AT(kc, new_attrs.normal(k), vertex.kind_at);
    } else {
        std::int32_t end = 2 * vertex.kind_at.segment + 1;
        if (end > kc.points)
            end = 1;
        CONT_POINT_NORMAL(kc, new_attrs.normal(k), end);
    }
}

void APPEND_SPAN(const SpanRecord& span, Contour2D& chain, Contour2D& new_contour, PointAttributes& snapped,
                 PointAttributes& new_attrs, platform::Array1<SegmentLocation>& chain_locations,
                 platform::Array1<SegmentLocation>& locations)
{
    const std::int32_t n = chain.points;
    const std::int32_t first = new_contour.points + 1;
    // With 7 points in the new contour and a chain of 5, entries 8 to 10 take chain points 2 to 4.
    // A chain of 2 gives last = 7 and adds nothing.
    const std::int32_t last = new_contour.points + n - 2;
    room_for(new_contour.xy, last);
    room_for(locations, last);
    attr_room(new_attrs, last);
    for (std::int32_t k = first; k <= last; ++k) {
        const std::int32_t c = k - first + 2;  // the chain point
        new_contour.xy(k) = chain.xy(c);
        locations(k) = chain_locations(c);
        new_attrs.source_point(k) = 0;
        if (span.kind == 0) {
            new_attrs.kind_at(k) = SegmentLocation{0, 0.0};
            new_attrs.normal(k) = Point2{0.0, 0.0};
            new_attrs.on_kind(k) = 0;
            new_attrs.kind(k) = 0;
        } else {
            new_attrs.kind_at(k) = snapped.kind_at(c);
            new_attrs.normal(k) = snapped.normal(c);
            // A point the walk did not reach is flagged as off the kind contour, yet it still
            // carries the kind of its stretch.
            new_attrs.on_kind(k) = snapped.kind_at(c).segment != 0 ? 1 : 0;
            new_attrs.kind(k) = span.kind;
        }
    }
    // For a chain of fewer than 2 points `last` falls below the present count; the maximum keeps
    // the points already appended.
    new_contour.points = std::max(last, new_contour.points);
    new_attrs.count = new_contour.points;
    // Only the arrays are emptied; chain.points keeps its value, so the chain must be filled again
    // before its next use.
    chain.xy.clear();
    chain_locations.clear();
    if (span.kind != 0)
        snapped.kind_at.clear();
}

void CONT_TRIM(Contour2D& contour) { trim(contour.xy, contour.points); }

void ATTR_TRIM(PointAttributes& attrs)
{
    trim(attrs.kind, attrs.count);
    trim(attrs.on_kind, attrs.count);
    trim(attrs.source_point, attrs.count);
    trim(attrs.kind_at, attrs.count);
    trim(attrs.normal, attrs.count);
}

}  // namespace kalvix::contour
