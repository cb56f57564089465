/*
 * Turns curves into closed loops of linked vertex-use records, with the interior angle stored at
 * each record and a sorted list of hole records for the stages that follow. The two SETUP
 * functions share one order of work: count records and loops, check the room, write the loops,
 * compute angles, then list the hole extremes. In the curve-set mode, shared edges are matched
 * through PAIR_EDGE while the region loops are written, and the attached-hole marks are removed
 * before an angle is computed, because a marked point number is no index into the coordinates.
 * Input that does not fit ends the run through stop.
 */
#include "rinvol/setup.hpp"

#include "rinvol/geometry.hpp"

#include <cstdlib>
#include <string>

namespace rinvol {

namespace {

// (y, x) order of points: y first, then x.
bool below(const Point& a, const Point& b)
{
    // The comparison is exact, without tolerance, and false for equal points, so scans keep the
    // first of several equal records and the insertion sorts stay stable.
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

void check_room(int32_t needed, int32_t room, const char* what)
{
    if (needed > room)
        stop(std::to_string(needed) + " " + what + " exceed the room for " + std::to_string(room));
}

std::string point_pair(int32_t p, int32_t q)
{
    return "from point " + std::to_string(p) + " to point " + std::to_string(q);
}

// Finds the attached-hole runs of one region polygon, unmarks their points and
// appends the chosen record of each to the hole vertex list.
void attached_holes(Decomposition& d, int32_t polygon, int32_t offset, IntWork iw, std::string_view source)
{
    // The walk has to begin at an unmarked record, otherwise it could start in the middle of a run
    // and take the wrong point as its attachment.
    const int32_t head = d.poly_head(polygon);
    int32_t start = head;
    while (d.use(start).point > offset) {
        start = d.next(start);
        if (start == head)
            stop(std::string(source) + ": every point of the boundary of region " +
                 std::to_string(d.poly_region(polygon)) + " is marked for an attached hole");
    }

    bool open = false;
    int32_t run_start = 0;
    int32_t attach = 0;
    // Scans the run from run_start up to but not including end. The end record may still carry its
    // mark, so its point number must not be used for coordinates here.
    const auto record = [&](int32_t end) {
        int32_t lowest = run_start;
        int32_t highest = run_start;
        Point low = d.xy(attach);
        Point high = low;
        for (int32_t w = run_start; w != end; w = d.next(w)) {
            const Point& p = d.at(w);
            if (below(p, low)) {
                lowest = w;
                low = p;
            }
            if (below(high, p)) {
                highest = w;
                high = p;
            }
        }
        ++d.attached_count;
        check_room(2 * d.hole_count + d.attached_count, iw.capacity(), "entries of the hole vertex list");
        // The lowest record is preferred, and the highest is taken when the run's first record is
        // itself the lowest. A run of one record yields that record. The entry goes behind the 2 *
        // hole_count slots that HOLE_EXTREMES fills later, so hole_count must already be final.
        iw(2 * d.hole_count + d.attached_count) = lowest != run_start ? lowest : highest;
    };
    // Handles one record of the walk. With offset 100, the points 1, 102, 103, 104, 2, 5 open a
    // run at 102 with attach 2, unmark 103 and 104, and close it at the plain 2, recording one of
    // the records of points 2, 3 and 4.
    const auto visit = [&](int32_t v) {
        const int32_t f = d.use(v).point;
        if (open) {
            if (f <= offset || f - offset == attach) {
                // A run that meets an unmarked point other than its attachment point closes
                // without a record; its points have been unmarked all the same.
                if (f == attach || f > offset)
                    record(v);
                open = false;
                // The attachment point met again with its mark ends one run and starts the next at
                // the same point, so two holes can hang on it.
                if (f > offset) {
                    open = true;
                    run_start = v;
                    d.use(v).point = attach;
                }
            } else {
                d.use(v).point = f - offset;
            }
        } else if (f > offset) {
            open = true;
            run_start = v;
            attach = f - offset;
            d.use(v).point = attach;
        }
    };
    d.for_each_in_loop(start, visit);
    // The start record is visited a second time to close a run that reaches the end of the loop.
    // On the first visit it does nothing, being unmarked with no run open.
    visit(start);
}

}  // namespace

void set_loop_angles(Decomposition& d, int32_t head)
{
    // Keeps three consecutive records u, v, w and sets the angle at the middle one. The successor
    // of head comes first and head itself last, which ends the walk. Point numbers must be free of
    // marks by now.
    int32_t u = head;
    for (int32_t steps = 0; steps <= d.use_count; ++steps) {
        const int32_t v = d.next(u);
        const int32_t w = d.next(v);
        d.use_angle(v) = VERTEX_ANGLE(d.at(u), d.at(v), d.at(w));
        if (v == head)
            return;
        u = v;
    }
    d.open_loop(head);
}

void HOLE_EXTREMES(Decomposition& d, IntWork iw)
{
    const int32_t holes = d.hole_count;
    for (int32_t h = 1; h <= holes; ++h) {
        const int32_t head = d.poly_head(d.poly_count + h);
        int32_t top = head;
        int32_t bottom = head;
        // Top and bottom both start at head, so a record below the bottom cannot also be above the
        // top and one branch per record is enough.
        d.for_each_in_loop(head, [&](int32_t w) {
            if (below(d.at(w), d.at(bottom)))
                bottom = w;
            else if (below(d.at(top), d.at(w)))
                top = w;
        });
        iw(h) = top;
        iw(holes + h) = bottom;
    }
    // Insertion sorts; equal keys keep hole order.
    for (int32_t i = 2; i <= holes; ++i) {
        const int32_t item = iw(i);
        int32_t j = i - 1;
        for (; j >= 1 && below(d.at(iw(j)), d.at(item)); --j)
            iw(j + 1) = iw(j);
        iw(j + 1) = item;
    }
    for (int32_t i = 2; i <= holes; ++i) {
        const int32_t item = iw(holes + i);
        int32_t j = i - 1;
        for (; j >= 1 && below(d.at(item), d.at(iw(holes + j))); --j)
            iw(holes + j + 1) = iw(holes + j);
        iw(holes + j + 1) = item;
    }
}

void SETUP_HOLED_REGION(Decomposition& d, Span<const int32_t> curve_sizes, IntWork iw)
{
    const int32_t holes = d.hole_count;
    int32_t total = 0;
    for (int32_t i = 1; i <= holes + 1; ++i)
        total += curve_sizes(i);
    // Every point is used by exactly one loop in this mode, so record v stands for point v and the
    // point and record counts are equal.
    d.point_count = total;
    d.poly_count = 1;
    d.use_count = total;
    d.attached_count = 0;
    d.poly_region(1) = 1;

    check_room(holes + 1, d.polygon_capacity, "polygon and hole loops");
    check_room(d.use_count, d.use_capacity, "vertex-uses");
    check_room(2 * holes, iw.capacity(), "entries of the hole vertex list");

    // With sizes 4 and 3 the outer loop links 1, 2, 3, 4 and back to 1, while the hole links 5, 7,
    // 6 and back to 5, with its head at 5.
    const int32_t outer = curve_sizes(1);
    for (int32_t v = 1; v <= outer; ++v)
        d.use(v) = VertexUse{v, 1, v == outer ? 1 : v + 1, 0};
    d.poly_head(1) = 1;
    int32_t a = outer + 1;
    for (int32_t i = 2; i <= holes + 1; ++i) {
        const int32_t b = a + curve_sizes(i) - 1;
        for (int32_t v = a; v <= b; ++v)
            d.use(v) = VertexUse{v, 1, v == a ? b : v - 1, 0};
        d.poly_head(i) = a;
        a = b + 1;
    }

    for (int32_t loop = 1; loop <= holes + 1; ++loop)
        set_loop_angles(d, d.poly_head(loop));
    if (holes > 0)
        HOLE_EXTREMES(d, iw);
}

void SETUP_CURVE_SET(Decomposition& d, int32_t attach_offset, const CurveSet& curves, IntWork iw, EdgeHash& hash,
                     std::string_view source)
{
    const int32_t m = curves.curve_count;
    int32_t uses = 0;
    int32_t holes = 0;
    int32_t islands = 0;
    int32_t regions = 0;
    // An island's points count twice, once for its own polygon and once for the hole loop in its
    // parent. A region of 4 points, an island of 3 and a hole of 3 need 4 + 6 + 3 = 13 records and
    // 4 loops.
    for (int32_t i = 1; i <= m; ++i) {
        uses += curves.sizes(i);
        if (curves.codes(i) > 0) {
            ++holes;
        } else if (curves.codes(i) < 0) {
            ++islands;
            uses += curves.sizes(i);
        } else {
            ++regions;
        }
    }
    d.use_count = uses;
    d.poly_count = m - holes;
    d.attached_count = 0;
    // Clearing the heads empties the buckets; free_head and taken are used as the caller set them.
    for (int32_t b = 1; b <= hash.buckets; ++b)
        hash.head(b) = 0;

    check_room(m + islands, d.polygon_capacity, "polygon and hole loops");
    check_room(d.use_count, d.use_capacity, "vertex-uses");
    check_room(2 * (islands + holes), iw.capacity(), "entries of the hole vertex list");

    // The first entry of each curve in the list of signed point numbers.
    const auto first_entry = [&](int32_t curve) {
        int32_t k = 1;
        for (int32_t i = 1; i < curve; ++i)
            k += curves.sizes(i);
        return k;
    };
    // Strips sign and offset, so that both curves along a shared edge give PAIR_EDGE the same
    // numbers whatever their marks: with offset 100, -107 becomes 7.
    const auto unmarked = [&](int32_t e) {
        const int32_t p = std::abs(e);
        return p > attach_offset ? p - attach_offset : p;
    };

    // Region curves: polygons 1..regions, interface edges paired through the
    // edge hash table.
    int32_t v = 0;
    int32_t polygon = 0;
    int32_t open_edges = 0;
    for (int32_t i = 1; i <= m; ++i) {
        curves.map(i) = 0;
        if (curves.codes(i) != 0)
            continue;
        ++polygon;
        d.poly_region(polygon) = i;
        curves.map(i) = polygon;
        d.poly_head(polygon) = v + 1;
        const int32_t first = first_entry(i);
        const int32_t n = curves.sizes(i);
        const int32_t loop_first = v + 1;
        for (int32_t j = 0; j < n; ++j) {
            ++v;
            const int32_t e = curves.points(first + j);
            // The attached-hole offset stays in the stored point number, because attached_holes
            // reads it later; only the sign is dropped.
            d.use(v) = VertexUse{std::abs(e), polygon, j == n - 1 ? loop_first : v + 1, 0};
            if (e <= 0) {
                const int32_t following = curves.points(first + (j == n - 1 ? 0 : j + 1));
                // Record numbers start at 1, so a result of 0 can only mean the first sight of
                // this edge. Otherwise w is the record on the other side, and the two become
                // twins.
                const int32_t w = PAIR_EDGE(unmarked(e), unmarked(following), v, d.point_count, hash);
                if (w != 0) {
                    d.use(v).twin = w;
                    d.use(w).twin = v;
                    --open_edges;
                } else {
                    ++open_edges;
                }
            }
        }
    }
    if (open_edges != 0) {
        // Matched entries have been unlinked, so whatever a bucket still holds is an edge without
        // a partner. The first one found is reported.
        for (int32_t b = 1; b <= hash.buckets; ++b)
            if (hash.head(b) != 0) {
                const EdgeHashEntry& e = hash.pool(hash.head(b));
                stop(std::string(source) + ": the interface edge " + point_pair(e.lo, e.hi) +
                     " has no region curve running along it the other way");
            }
    }

    // Island curves: a polygon of their own and, run the other way, a hole
    // loop of their parent.
    for (int32_t i = 1, r = 0; i <= m; ++i)
        if (curves.codes(i) < 0)
            curves.map(i) = regions + ++r;
    for (int32_t i = 1, r = 0; i <= m; ++i) {
        if (curves.codes(i) >= 0)
            continue;
        ++r;
        const int32_t q = regions + r;
        const int32_t parent = curves.map(-curves.codes(i));
        d.poly_region(q) = i;
        const int32_t first = first_entry(i);
        const int32_t n = curves.sizes(i);
        const int32_t a1 = v + 1;
        // The two loops interleave: with a1 = 5 and n = 3, a takes records 5, 7, 9 and b takes 6,
        // 8, 10. The edge of a(1) runs from point 1 to point 2 of the curve and its twin b(2) runs
        // back.
        const auto a = [&](int32_t j) { return a1 + 2 * (j - 1); };
        const auto b = [&](int32_t j) { return a1 + 2 * (j - 1) + 1; };
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t point = curves.points(first + j - 1);
            d.use(a(j)) = VertexUse{point, q, j == n ? a(1) : a(j + 1), j == n ? b(1) : b(j + 1)};
            d.use(b(j)) = VertexUse{point, parent, j == 1 ? b(n) : b(j - 1), j == 1 ? a(n) : a(j - 1)};
        }
        v += 2 * n;
        d.poly_head(q) = a(1);
        d.poly_head(regions + islands + r) = b(1);
    }

    // Hole curves, run the other way.
    for (int32_t i = 1, loop = regions + 2 * islands; i <= m; ++i) {
        if (curves.codes(i) <= 0)
            continue;
        const int32_t parent = curves.map(curves.codes(i));
        const int32_t first = first_entry(i);
        const int32_t n = curves.sizes(i);
        const int32_t loop_first = v + 1;
        for (int32_t j = 0; j < n; ++j) {
            ++v;
            d.use(v) = VertexUse{curves.points(first + j), parent, j == 0 ? loop_first + n - 1 : v - 1, 0};
        }
        d.poly_head(++loop) = loop_first;
    }
    // Must be set before the next calls: it places the attached-hole records in the work array and
    // bounds the loops below.
    d.hole_count = islands + holes;

    // Only region loops carry offset marks. They must be gone before set_loop_angles looks up
    // coordinates by point number.
    for (int32_t p = 1; p <= regions; ++p)
        attached_holes(d, p, attach_offset, iw, source);
    for (int32_t loop = 1; loop <= d.poly_count + d.hole_count; ++loop)
        set_loop_angles(d, d.poly_head(loop));
    if (d.hole_count > 0)
        HOLE_EXTREMES(d, iw);
}

int32_t PAIR_EDGE(int32_t p, int32_t q, int32_t value, int32_t n, EdgeHash& hash)
{
    const int32_t lo = std::min(p, q);
    const int32_t hi = std::max(p, q);
    // The product is taken in 64 bits because it can pass the 32-bit range: 50000 * 50000 is
    // 2.5e9. For points 7 and 3 with n = 10 and 17 buckets, 37 % 17 + 1 gives bucket 4.
    const auto bucket = static_cast<int32_t>((static_cast<std::int64_t>(lo) * n + hi) % hash.buckets) + 1;
    const auto smaller = [&](const EdgeHashEntry& e) { return e.lo < lo || (e.lo == lo && e.hi < hi); };

    // Buckets are kept in ascending (lo, hi) order, so the search stops either at the match or at
    // the place where a new entry belongs.
    int32_t previous = 0;
    int32_t entry = hash.head(bucket);
    while (entry != 0 && smaller(hash.pool(entry))) {
        previous = entry;
        entry = hash.pool(entry).next;
    }
    const auto link_before = [&](int32_t e) {
        if (previous == 0)
            hash.head(bucket) = e;
        else
            hash.pool(previous).next = e;
    };
    if (entry != 0 && hash.pool(entry).lo == lo && hash.pool(entry).hi == hi) {
        // Only the link of the entry changes when it joins the free list, so its value can still
        // be returned. A third call with the same pair would store it afresh.
        link_before(hash.pool(entry).next);
        hash.pool(entry).next = hash.free_head;
        hash.free_head = entry;
        return hash.pool(entry).value;
    }
    int32_t fresh;
    // Returned entries are reused before new ones are taken, so the capacity limits the edges open
    // at one time, not the total number of edges.
    if (hash.free_head > 0) {
        fresh = hash.free_head;
        hash.free_head = hash.pool(fresh).next;
    } else {
        fresh = ++hash.taken;
        if (fresh > hash.capacity)
            stop(std::string(hash.source) + ": the interface edge " + point_pair(lo, hi) +
                 " has no region curve running along it the other way (more interface edges are open at once than "
                 "the " +
                 std::to_string(hash.capacity) + " that half of the interface marks allow)");
    }
    hash.pool(fresh) = EdgeHashEntry{lo, hi, value, entry};
    link_before(fresh);
    return 0;
}

}  // namespace rinvol
