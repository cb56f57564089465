/*
 * Builds the mesh polygon by polygon, appending to two tables that later polygons extend: the
 * points in the decomposition and the triangles. MESH_POLYGONS must divide the edges before it
 * visits the polygons, because each boundary node list is read from the edge records, and a shared
 * edge is divided just once. It carves the node and corner lists from the front of the integer and
 * real work arrays and hands the rest to MESH_CONVEX_POLYGON, whose own lists are overwritten by
 * the next polygon. That method chooses between rows plus a closed strip and a single open strip,
 * and both routes end in the same zipping and swapping step. Lack of room or unusable geometry
 * goes to stop().
 */
#include "rinvol/fill.hpp"

#include "rinvol/geometry.hpp"
#include "rinvol/strip.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace rinvol {

namespace {

std::string polygon_name(int32_t polygon)
{
    return "polygon " + std::to_string(polygon);
}

// Takes both sizes in 64 bits, so that a sum which would overflow int32_t is still compared
// correctly.
void check_room(std::int64_t needed, std::int64_t room, const std::string& what)
{
    if (needed > room)
        stop(what + " needs " + std::to_string(needed) + " entries, more than the " + std::to_string(room) +
             " it is given");
}

[[noreturn]] void points_full(const Decomposition& d)
{
    stop("the point table is full (" + std::to_string(d.point_capacity) + " points)");
}

// Returns the 1-based number of the new point. Callers that number a run of nodes ahead rely on
// consecutive calls giving consecutive numbers.
int32_t add_point(Decomposition& d, const Point& p)
{
    if (d.point_count >= d.point_capacity)
        points_full(d);
    d.xy(++d.point_count) = p;
    return d.point_count;
}

// Rotates list(0..n-1) left by b places (b in 0..n-1).
template <class T>
void rotate_left(int32_t n, Span<T> list, int32_t b)
{
    if (b == 0)
        return;
    T* first = &list(0);
    std::rotate(first, first + b, first + n);
}

}  // namespace

void ROTATE_LIST(int32_t n, Span<int32_t> list, int32_t b)
{
    // The remainder takes the sign of b, so a negative shift needs the correction: b = -1 with n =
    // 5 gives -1, then 4. n must not be zero.
    b %= n;
    if (b < 0)
        b += n;
    rotate_left(n, list, b);
}

void SUBDIVIDE_EDGES(Decomposition& d, Span<const double> spacing, EdgeNodes edges)
{
    // -1 means not yet divided. An edge without inner nodes gets 0 instead, so the twin of a short
    // shared edge is also recognised as done.
    for (int32_t u = 1; u <= d.use_count; ++u)
        edges.first_node(u) = -1;
    for (int32_t polygon = 1; polygon <= d.poly_count; ++polygon) {
        d.for_each_in_loop(d.poly_head(polygon), [&](int32_t u) {
            if (edges.first_node(u) != -1)
                return;
            const Point p = d.at(u);
            const Point q = d.at(d.next(u));
            const double length = std::sqrt(distance2(p, q));
            const int32_t twin = d.use(u).twin;
            // The mean is symmetric, so the result does not depend on which of the two polygons is
            // visited first: spacings 1 and 4 give 2 from either side.
            const double h =
                twin <= 0 ? spacing(polygon) : std::sqrt(spacing(polygon) * spacing(d.use(twin).polygon));
            const double r = length / h;
            // Written as a negation so that NaN also enters the branch. Passing it bounds r by the
            // point capacity, which keeps the conversion to int32_t below in range; a finite but
            // larger r could not fit in the table anyway.
            if (!(r < d.point_capacity)) {
                if (!std::isfinite(r))
                    stop("the edge from " + point_text(p) + " to " + point_text(q) + " of " + polygon_name(polygon) +
                         " cannot be divided at the spacing " + std::to_string(h));
                points_full(d);
            }
            auto n = static_cast<int32_t>(r);
            // For r = 2.45 the remainder 0.45 exceeds 2/5, so three segments of 0.82 h are taken
            // rather than two of 1.22 h; r = 2.3 stays at two. With n = 0 the limit is 0, so a
            // short edge becomes one segment.
            if (r - n > static_cast<double>(n) / (2 * n + 1))
                ++n;
            if (n <= 1) {
                edges.first_node(u) = 0;
                edges.node_count(u) = 0;
            } else {
                // Checked for the whole edge before its first node is numbered, since the record
                // below already promises n - 1 consecutive points.
                if (static_cast<std::int64_t>(d.point_count) + n - 1 > d.point_capacity)
                    points_full(d);
                edges.first_node(u) = d.point_count + 1;
                edges.node_count(u) = n - 1;
                const double sx = (q.x - p.x) / n;
                const double sy = (q.y - p.y) / n;
                Point running = p;
                for (int32_t k = 1; k < n; ++k) {
                    running.x += sx;
                    running.y += sy;
                    add_point(d, running);
                }
            }
            // The twin runs the other way along the same nodes. It keeps the same lowest number,
            // and the negated count tells the reader to go through them backwards.
            if (twin > 0) {
                edges.first_node(twin) = edges.first_node(u);
                edges.node_count(twin) = -edges.node_count(u);
            }
        });
    }
}

void MESH_POLYGONS(Decomposition& d, Span<const double> spacing, TriangleTable& table, EdgeNodes edges, IntWork iw,
                   RealWork rw)
{
    table.count = 0;
    SUBDIVIDE_EDGES(d, spacing, edges);
    // Vertices with an angle of a straight line or more, within the tolerance, are not corners.
    // They stay in the boundary node list but would give OFFSET_POLYGON consecutive parallel
    // edges.
    const double corner_limit = pi() - tolerance();
    for (int32_t polygon = 1; polygon <= d.poly_count; ++polygon) {
        const int32_t head = d.poly_head(polygon);
        std::int64_t c = 0;
        std::int64_t s = 0;
        d.for_each_in_loop(head, [&](int32_t u) {
            if (d.use_angle(u) < corner_limit)
                ++c;
            // Each use contributes its own vertex and its inner nodes; the end vertex belongs to
            // the next use.
            s += std::abs(edges.node_count(u)) + 1;
        });
        check_room(s + 1, iw.capacity(), "the boundary node list of " + polygon_name(polygon));
        // Two lists of c + 1 entries, the extra one for the repeated first corner.
        check_room(2 * c + 2, rw.capacity(), "the corner list of " + polygon_name(polygon));
        const auto corners = static_cast<int32_t>(c);
        const auto nodes_count = static_cast<int32_t>(s);
        const Span<int32_t> nodes = iw.part(1, nodes_count + 1, 1);
        const RealWork cx = rw.part(1, corners + 1, 1);
        const RealWork cy = rw.part(corners + 2, corners + 1, 1);
        int32_t k = 0;
        int32_t corner = 0;
        d.for_each_in_loop(head, [&](int32_t u) {
            if (d.use_angle(u) < corner_limit) {
                ++corner;
                cx(corner) = d.at(u).x;
                cy(corner) = d.at(u).y;
            }
            nodes(++k) = d.use(u).point;
            const int32_t first = edges.first_node(u);
            const int32_t count = edges.node_count(u);
            // Inner nodes are listed in the direction of this loop. With first = 10 and count = -3
            // the second branch gives 12, 11, 10.
            if (count >= 0)
                for (int32_t q = first; q < first + count; ++q)
                    nodes(++k) = q;
            else
                for (int32_t q = first - count - 1; q >= first; --q)
                    nodes(++k) = q;
        });
        // The lists are closed so that edge j can be read as entries j and j + 1 without wrapping
        // round.
        cx(corners + 1) = cx(1);
        cy(corners + 1) = cy(1);
        nodes(nodes_count + 1) = nodes(1);
        MESH_CONVEX_POLYGON(polygon, corners, cx, cy, spacing(polygon), nodes_count, nodes, d, table,
                            iw.from(nodes_count + 2, 1), rw.from(2 * corners + 3, 1));
    }
}

// Cuts the region with one moved line after another in edge order, keeping the surviving vertices
// as a chain. A 4 x 2 rectangle moved in by 0.5 collects (3.5, 0.5), (3.5, 1.5) and (0.5, 1.5),
// and the last line closes it at (0.5, 0.5), giving 4 vertices. The edges must be
// counterclockwise, since inward means to the left of each edge.
int32_t OFFSET_POLYGON(int32_t c, Span<const double> x, Span<const double> y, Span<const double> inward,
                       Span<double> ox, Span<double> oy, Span<int32_t> lines)
{
    const double eps = tolerance();
    const auto vertex = [&](int32_t j) { return Point{x(j), y(j)}; };
    const auto q = [&](int32_t k) { return Point{ox(k), oy(k)}; };
    const auto side = [&](const Point& p, int32_t j) { return POINT_LINE_SIDE(p, vertex(j), vertex(j + 1), inward(j)); };
    // Strict: a vertex lying on the moved line within the tolerance counts as cut off, so no
    // duplicate vertex is kept.
    const auto inside = [&](int32_t k, int32_t j) { return side(q(k), j) < 0; };
    // The crossing of moved lines l1 and l2 into entry k; false when parallel.
    const auto cross = [&](int32_t l1, int32_t l2, int32_t k) {
        Point p;
        if (LINE_INTERSECT(vertex(l1), vertex(l1 + 1), vertex(l2), vertex(l2 + 1), inward(l1), inward(l2), p) != 0)
            return false;
        ox(k) = p.x;
        oy(k) = p.y;
        return true;
    };
    const auto direction = [&](int32_t j) { return std::atan2(y(j + 1) - y(j), x(j + 1) - x(j)); };

    // The inner polygon is the chain of moved lines lines(start..m), vertex k
    // between lines(k-1) and lines(k), vertex `start` closing the chain.
    const double phi0 = direction(0);
    if (!cross(0, 1, 1))
        return 0;
    lines(0) = 0;
    lines(1) = 1;
    int32_t m = 1;
    int32_t start = 0;

    // Phase A: the lines whose edges turn less than a straight angle from
    // edge 0; the chain only loses its last vertices.
    int32_t j = 2;
    for (; j <= c - 1; ++j) {
        double phi = direction(j) - phi0;
        // Brings the turn from edge 0 into 0 to 2 pi, because atan2 jumps from pi to -pi along the
        // way.
        if (phi < 0.0)
            phi += 2.0 * pi();
        // Leaves j at the first edge past the straight angle, which phase B then takes up.
        if (phi > pi() + eps)
            break;
        // Vertices beyond the new line go, and the line that led into the last one dropped becomes
        // the partner for the next crossing. If vertex 3 of 3 is cut off, m becomes 2 and the new
        // vertex 3 lies on lines(2).
        while (m > 0 && !inside(m, j))
            --m;
        // No vertex is left and the line faces edge 0 in parallel, so the two moved lines leave no
        // area between them.
        if (m == 0 && std::abs(phi - pi()) <= eps)
            return 0;
        if (!cross(lines(m), j, m + 1))
            return 0;
        lines(m + 1) = j;
        ++m;
    }
    // The edges of a convex counterclockwise polygon turn past a straight
    // angle before they come back to edge 0.
    if (j > c - 1)
        return 0;

    // Phase B: the lines that may also cut off the start of the chain.
    for (bool first = true; j <= c - 1; ++j, first = false) {
        // A line that leaves the closing vertex inside, or just touches it, cuts nothing off and
        // is skipped. The first line of this phase is exempt because q(start) has not been
        // computed yet; the crossing further down fills it.
        if (!first && side(q(start), j) <= 0)
            continue;
        if (m <= start)
            return 0;
        // The chain may shrink from its end only as far as the start; reaching it means that the
        // line removes the whole polygon.
        while (!inside(m, j)) {
            --m;
            if (m <= start)
                return 0;
        }
        if (!cross(lines(m), j, m + 1))
            return 0;
        lines(m + 1) = j;
        ++m;
        // The line may also cut off vertices at the start. The bound m - 1 spares the vertex just
        // made at m.
        while (start + 1 <= m - 1 && !inside(start + 1, j))
            ++start;
        if (!cross(lines(start), j, start))
            return 0;
        // Repeats the closing vertex behind the chain. m grows by at most one per line and so
        // stays at c - 1 or less, which keeps m + 1 within the c + 1 entries.
        ox(m + 1) = ox(start);
        oy(m + 1) = oy(start);
        lines(m + 1) = lines(start);
    }
    const int32_t count = m - start + 1;
    if (count < 3)
        return 0;
    // Moves the chain down to entry 0. With start = 2 and m = 5, entries 2..6 become 0..4, so the
    // 4 vertices stand at 1..4 and the last is also at 0.
    if (start > 0)
        for (int32_t k = start; k <= m + 1; ++k) {
            ox(k - start) = ox(k);
            oy(k - start) = oy(k);
            lines(k - start) = lines(k);
        }
    return count;
}

Alignment ALIGN_DIAMETER(int32_t m, Span<double> x, Span<double> y, int32_t end1, int32_t end2)
{
    int32_t top = end1;
    int32_t bottom = end2;
    double theta;
    // A level diameter has no upper end, so end1 is made the top: if it lies on the left, a
    // quarter turn clockwise puts end2 below it.
    if (y(end1) == y(end2)) {
        theta = x(end1) < x(end2) ? -pi() / 2.0 : pi() / 2.0;
    } else {
        if (y(end1) < y(end2))
            std::swap(top, bottom);
        // The angle by which the direction from the lower to the upper end falls short of +y.
        theta = pi() / 2.0 - std::atan2(y(top) - y(bottom), x(top) - x(bottom));
    }
    Alignment a;
    a.cos = std::cos(theta);
    a.sin = std::sin(theta);
    for (int32_t k = 1; k <= m; ++k) {
        const double xk = x(k);
        const double yk = y(k);
        x(k) = xk * a.cos - yk * a.sin;
        y(k) = xk * a.sin + yk * a.cos;
    }
    // Shifting left by `top` carries that entry to position m, and the bottom moves with it: m =
    // 6, top = 2, bottom = 5 gives bottom = 3.
    if (top != m) {
        rotate_left(m, x.from(1, 0), top);
        rotate_left(m, y.from(1, 0), top);
        bottom -= top;
        if (bottom < 0)
            bottom += m;
    }
    // Entry 0 was neither turned nor shifted, so it is refreshed from entry m.
    x(0) = x(m);
    y(0) = y(m);
    a.bottom = bottom;
    return a;
}

namespace {

// kappa(t): the nodes of the longer of two rows that lie more than
// tolerance x h beyond the end of the shorter one, less one, where t is the
// overhang in spacings; 0 when there is at most one such node.
int32_t overhang(double t)
{
    const double eps = tolerance();
    // An overhang of 2.5 gives 2. One of 2.0 gives 1, because the third node then lies level with
    // the end of the shorter row. Adding eps first makes 1.9999999999999 count as 2 as well.
    auto k = static_cast<int32_t>(t + eps);
    if (std::abs(t - k) <= eps)
        --k;
    return std::max(k, 0);
}

}  // namespace

int32_t ROW_MESH(int32_t polygon, int32_t m, Span<const double> x, Span<const double> y, double h, const Alignment& a,
                 Decomposition& d, TriangleTable& table, int32_t ring_last, Span<int32_t> ring)
{
    const int32_t kb = a.bottom;
    const double height = y(0) - y(kb);
    const auto k_rows = static_cast<int32_t>(height / h);
    // A node of the turned frame, turned back.
    const auto place = [&](double xt, double yt) { return Point{yt * a.sin + xt * a.cos, yt * a.cos - xt * a.sin}; };
    const auto add_triangle = [&](int32_t p1, int32_t p2, int32_t p3) {
        if (table.count + 1 > table.capacity())
            stop("the triangle table is full (" + std::to_string(table.capacity()) + " triangles)");
        table.elements(++table.count) = Triangle{p1, p2, p3};
    };
    const std::string ring_full = "the ring of the outer row nodes of " + polygon_name(polygon) + " does not fit its " +
                                  std::to_string(ring_last + 1) + " entries";
    // The ring grows from both ends of its array: the left side downwards in ring(1..f), the right
    // side in ring(b..ring_last), which is filled backwards and so reads upwards. Meeting in the
    // middle means that it is full.
    int32_t f = 0;
    int32_t b = ring_last + 1;
    const auto push_front = [&](int32_t q) {
        if (f + 1 >= b)
            stop(ring_full);
        ring(++f) = q;
    };
    const auto push_back = [&](int32_t q) {
        if (b - 1 <= f)
            stop(ring_full);
        ring(--b) = q;
    };

    struct Row {
        int32_t first = 0;
        int32_t last = 0;
        double x0 = 0.0;
        double x1 = 0.0;
    };
    Row previous;
    Row row;
    // jl and jr walk down the left and right sides from the top and are never reset, since the
    // rows only descend. Both stop one short of the bottom vertex, so the edge to the next vertex
    // exists.
    int32_t jl = 0;
    int32_t jr = m;
    // Half of the height left over goes above the first row: a height of 2.6 h gives three rows,
    // the first 0.3 h below the top.
    double yr = y(0) - (height - k_rows * h) / 2.0;
    for (int32_t index = 1; index <= k_rows + 1; ++index, yr -= h) {
        while (jl + 1 < kb && y(jl + 1) > yr)
            ++jl;
        while (jr - 1 > kb && y(jr - 1) > yr)
            --jr;
        const double xl = x(jl) + (x(jl + 1) - x(jl)) * (yr - y(jl)) / (y(jl + 1) - y(jl));
        const double xr = x(jr) + (x(jr - 1) - x(jr)) * (yr - y(jr)) / (y(jr - 1) - y(jr));
        const double width = xr - xl;
        const auto n = static_cast<int32_t>(width / h);
        if (static_cast<std::int64_t>(d.point_count) + n + 1 > d.point_capacity)
            points_full(d);
        // A width of 3.4 h takes four nodes, the first 0.2 h in from the left side.
        row.x0 = xl + (width - n * h) / 2.0;
        double xn = row.x0;
        row.first = d.point_count + 1;
        for (int32_t q = 0; q <= n; ++q) {
            if (q > 0)
                xn += h;
            add_point(d, place(xn, yr));
        }
        row.last = d.point_count;
        row.x1 = xn;

        // The height is the diameter of the polygon, so when it is below h the row is narrower
        // than h as well and holds one node.
        if (k_rows == 0) {
            ring(0) = row.last;
            return 0;
        }
        // The top row is pushed left to right onto the back, so it reads right to left there and
        // its first node, the last entry of the array, closes the ring.
        if (index == 1) {
            ring(0) = row.first;
            for (int32_t q = row.first; q <= row.last; ++q)
                push_back(q);
            previous = row;
            continue;
        }

        // The stretches of the two rows that take part in the triangles.
        int32_t a0;
        int32_t b0;
        int32_t ae;
        int32_t be;
        // Nodes sticking out beyond the other row are left out of the triangles, except the
        // nearest; the outer strip covers them later. The same comparison decides below which row
        // supplies the ring on this side.
        if (previous.x0 >= row.x0) {
            a0 = previous.first;
            b0 = row.first + overhang((previous.x0 - row.x0) / h);
        } else {
            a0 = previous.first + overhang((row.x0 - previous.x0) / h);
            b0 = row.first;
        }
        if (previous.x1 <= row.x1) {
            ae = previous.last;
            be = row.last - overhang((row.x1 - previous.x1) / h);
        } else {
            ae = previous.last - overhang((previous.x1 - row.x1) / h);
            be = row.last;
        }
        // Stretches that cross would never end the triangles below.
        if (a0 > ae || b0 > be)
            stop("rows " + std::to_string(index - 1) + " and " + std::to_string(index) + " of " + polygon_name(polygon) +
                 " cannot be joined");
        if (a0 < ae || b0 < be) {
            int32_t pa = a0;
            int32_t pb = b0;
            double xa = previous.x0 + (a0 - previous.first) * h;
            double xb = row.x0 + (b0 - row.first) * h;
            // Advances the row whose current node is further left, and the lower one on a tie,
            // until both reach their ends. Upper nodes at 0.5 and 1.5 over lower nodes at 0, 1 and
            // 2 (h = 1) give lower, upper, lower: three triangles. Both vertex orders are
            // counterclockwise, as the upper row is the one with larger y.
            while (pa != ae || pb != be) {
                if (pb < be && (xb <= xa || pa == ae)) {
                    add_triangle(pa, pb, pb + 1);
                    ++pb;
                    xb += h;
                } else {
                    add_triangle(pa + 1, pa, pb);
                    ++pa;
                    xa += h;
                }
            }
        }

        // previous.first is already on the ring, so only the nodes after it that overhang are
        // added before stepping down to the new row.
        if (previous.x0 < row.x0) {
            for (int32_t q = previous.first + 1; q <= a0; ++q)
                push_front(q);
            push_front(row.first);
        } else {
            for (int32_t q = b0; q >= row.first; --q)
                push_front(q);
        }
        if (previous.x1 > row.x1) {
            for (int32_t q = previous.last - 1; q >= ae; --q)
                push_back(q);
            push_back(row.last);
        } else {
            for (int32_t q = be; q <= row.last; ++q)
                push_back(q);
        }
        previous = row;
    }

    // The bottom row: a single node is already at the front; else its inner
    // nodes run along the bottom.
    if (previous.first == previous.last)
        ++b;
    else
        for (int32_t q = previous.first + 1; q < previous.last; ++q)
            push_front(q);
    // The tail is copied forward in place, so it must start beyond the last front entry, or unread
    // nodes would be overwritten.
    if (b <= f)
        stop(ring_full);
    for (int32_t k = b; k <= ring_last; ++k)
        ring(++f) = ring(k);
    return f;
}

void MESH_CONVEX_POLYGON(int32_t polygon, int32_t c, Span<const double> cx, Span<const double> cy, double h,
                         int32_t s, Span<int32_t> nodes, Decomposition& d, TriangleTable& table, IntWork iw,
                         RealWork rw)
{
    const std::string name = polygon_name(polygon);
    check_room(static_cast<std::int64_t>(c) + 1, iw.capacity(), "the moved lines of " + name);
    check_room(3 * static_cast<std::int64_t>(c) + 2, rw.capacity(), "the inner polygon of " + name);
    // The three lists lie one after another in rw: c + 1, c + 1 and c entries, which is the 3c + 2
    // checked above.
    const Span<double> ox = rw.part(1, c + 1, 0);
    const Span<double> oy = rw.part(c + 2, c + 1, 0);
    const Span<double> inward = rw.part(2 * c + 3, c, 0);
    const double distance = h / std::sqrt(2.0);
    for (int32_t j = 0; j < c; ++j)
        inward(j) = distance;
    const int32_t m = OFFSET_POLYGON(c, cx.part(1, c + 1, 0), cy.part(1, c + 1, 0), inward, ox, oy, iw.part(1, c + 1, 0));

    const Span<int32_t> list = nodes.from(1, 0);  // nodes(1..s+1) as list(0..s)
    bool closed;
    int32_t na;
    int32_t nb;
    Span<const int32_t> chain_a;
    Span<const int32_t> chain_b;
    int32_t strip_triangles;
    int32_t labels_first;
    if (m > 0) {
        const PolygonDiameter dia = POLYGON_DIAMETER(m, ox.from(1, 1), oy.from(1, 1));
        const Alignment a = ALIGN_DIAMETER(m, ox, oy, dia.first, dia.second);
        // Must match the row count computed in ROW_MESH, because the room for the ring is derived
        // from it.
        const std::int64_t k_rows = static_cast<std::int64_t>((oy(0) - oy(a.bottom)) / h);
        check_room(6 * k_rows + 7, iw.capacity(), "the ring of the rows of " + name);
        const int32_t ring_last = static_cast<int32_t>(6 * k_rows + 6);
        // Reuses the entries that held the moved lines, which are not needed once the inner
        // polygon is known.
        const Span<int32_t> ring = iw.from(1, 0);
        const int32_t r = ROW_MESH(polygon, m, ox, oy, h, a, d, table, ring_last, ring);

        // The strip starts at the boundary node nearest to the first node of
        // the top row among those above it.
        const Point& top = d.xy(ring(0));
        const double y0 = top.x * a.sin + top.y * a.cos;
        // The starting limit also bounds the search: nodes about 316 h or more from the top node
        // are not accepted.
        double best = 100000.0 * h * h;
        int32_t start = 0;
        for (int32_t k = 1; k <= s; ++k) {
            const Point& p = d.xy(nodes(k));
            // With a single row node there is no top row to stay above, so every boundary node is
            // a candidate.
            if (r > 0 && !(p.x * a.sin + p.y * a.cos > y0))
                continue;
            const double dist2 = distance2(p, top);
            if (dist2 < best) {
                best = dist2;
                start = k;
            }
        }
        if (start == 0)
            stop("no boundary node of " + name + " lies above its rows near " + point_text(top) +
                 " to start the strip from");
        // The rotation covers s entries only, so the closing copy in nodes(s + 1) has to be
        // renewed after it.
        ROTATE_LIST(s, list, start - 1);
        nodes(s + 1) = nodes(1);
        closed = true;
        // One triangle stands on each edge of the two closed chains. With a single row node r is 0
        // and the strip is a fan of s triangles.
        strip_triangles = s + r;
        na = s;
        nb = r;
        chain_a = list;
        chain_b = ring;
        // Entries 1..r + 1 of iw still hold the ring, which the zipping reads, so the labels start
        // behind it.
        labels_first = r + 2;
    } else {
        // The diameter is sought over entries 2..c + 1, hence the offset of 1 when its ends are
        // read back.
        const PolygonDiameter dia = POLYGON_DIAMETER(c, cx.from(2, 1), cy.from(2, 1));
        const Point end1{cx(1 + dia.first), cy(1 + dia.first)};
        const Point end2{cx(1 + dia.second), cy(1 + dia.second)};
        // Exact equality is enough, because the corners were copied from the polygon's vertices
        // and not recomputed.
        const auto equals = [&](int32_t k, const Point& e) {
            const Point& p = d.xy(nodes(k));
            return p.x == e.x && p.y == e.y;
        };
        int32_t first = 1;
        while (first <= s && !equals(first, end1))
            ++first;
        if (first > s)
            stop("the diameter end " + point_text(end1) + " of " + name + " is not one of its boundary nodes");
        ROTATE_LIST(s, list, first - 1);
        nodes(s + 1) = nodes(1);
        int32_t p = 2;
        while (p <= s && !equals(p, end2))
            ++p;
        if (p > s)
            stop("the diameter end " + point_text(end2) + " of " + name + " is not one of its boundary nodes");
        // Makes the second side run from end1 to end2 like the first. With s = 6 and p = 4, nodes
        // 1 2 3 4 5 6 become 1 2 3 4 6 5, and node 4 is repeated behind them; chain_b(1..3) is
        // then 6, 5, 4.
        std::reverse(&nodes(1) + p, &nodes(1) + s);  // nodes(p+1..s)
        nodes(s + 1) = nodes(p);
        closed = false;
        // A simple polygon of s nodes always splits into s - 2 triangles.
        strip_triangles = s - 2;
        na = p - 1;
        nb = s - p + 1;
        chain_a = list;
        chain_b = nodes.from(p, 0);
        labels_first = 1;
    }

    if (static_cast<std::int64_t>(table.count) + strip_triangles > table.capacity())
        stop("the triangle table is full (" + std::to_string(table.capacity()) + " triangles)");
    // Four integers per triangle: three edge labels and one mark.
    check_room(labels_first - 1 + 4 * static_cast<std::int64_t>(strip_triangles), iw.capacity(),
               "the strip of " + std::to_string(strip_triangles) + " triangles of " + name);
    const Span<int32_t> labels = iw.part(labels_first, 3 * strip_triangles, 1);
    const Span<int32_t> marks = iw.part(labels_first + 3 * strip_triangles, strip_triangles, 1);
    // The strip is built directly behind the finished triangles, so nothing is copied afterwards;
    // raising the count at the end is what adds it to the table.
    const Span<Triangle> strip = table.elements.part(table.count + 1, strip_triangles, 1);
    const int32_t made = ZIP_CHAINS(closed, na, nb, chain_a, chain_b, d.xy, strip, labels, polygon);
    if (made != strip_triangles)
        stop("the strip of " + name + " has " + std::to_string(made) + " triangles instead of " +
             std::to_string(strip_triangles));
    SWAP_DIAGONALS(closed, strip_triangles, d.xy, strip, labels, marks, polygon);
    table.count += strip_triangles;
}

}  // namespace rinvol
