// Tetrahedral split and top-plane coarsening.
#include "kalvix/model/tet_split.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <vector>

namespace kalvix::model {

using platform::f32;

namespace {

// Corners of tetrahedra 3w-2, 3w-1 and 3w among the corners of wedge w.
constexpr std::int32_t split_corners[3][4] = {{5, 6, 4, 2}, {3, 1, 6, 2}, {6, 1, 4, 2}};

// The order in which the mid-side nodes of a tetrahedron are made.
constexpr TetEdge mid_node_order[6] = {{1, 2, 5}, {1, 3, 7}, {2, 3, 6}, {3, 4, 10}, {2, 4, 9}, {1, 4, 8}};

// In the top plane for the coarsening: z + 0.001 at least the top height.
bool in_top_plane(const Point3& p, double top) { return p.z + f32(0.001) >= top; }

// The corners of tetrahedron e in the top plane, in local order; returns their count.
std::int32_t top_corners(const Grid3D& g, std::int32_t e, double top, std::array<std::int32_t, 4>& corners)
{
    // Returns 0 to 4. Slots past the count may still hold nodes of an earlier call, so callers
    // read the first three only after seeing a count of exactly 3. A count of 4 is a tetrahedron
    // lying flat in the plane, which gives no top face.
    std::int32_t count = 0;
    for (std::int32_t r = 1; r <= 4; ++r) {
        const std::int32_t n = g.node(r, e);
        if (in_top_plane(g.coord(n), top))
            corners[static_cast<std::size_t>(count++)] = n;
    }
    return count;
}

// Area of a top face, taken in the top plane.
double top_face_area(const Grid3D& g, const std::array<std::int32_t, 4>& c, double top)
{
    const Point3& p = g.coord(c[0]);
    const Point3& q = g.coord(c[1]);
    const Point3& s = g.coord(c[2]);
    double area = 0.0;
    // The height passed for all three corners is the plane's own, so z differences within the
    // 0.001 tolerance do not add to the area.
    HERON_AREA_3D(p.x, p.y, top, q.x, q.y, top, s.x, s.y, top, area);
    return area;
}

double squared_distance(const Point3& p, const Point3& q)
{
    // Left as a square: both users only compare or divide distances, so no root is needed.
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// Grows the per-node arrays of T when the mid-side nodes need more room than
// the capacity of the split (two wedges cutting a shared face differently
// give that face two diagonals).
void ensure_node_room(Grid3D& g, std::int32_t n)
{
    if (n <= g.coord.size())
        return;
    // Growing by at least half keeps a run of single additions from resizing each time: with 100
    // entries, asking for 101 makes room for 150. TET_SPLIT trims the surplus at the end.
    const std::int32_t room = std::max<std::int32_t>(n, static_cast<std::int32_t>(g.coord.size()) * 3 / 2);
    g.coord.resize(room);
    g.nodeCode.resize(room, 0);
    g.surfIndex.resize(room, 0);
}

}  // namespace

void HERON_AREA_3D(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
                   double& area)
{
    // Heron's formula from the three side lengths. Sides 3, 4 and 5 give s = 6 and 6 x 3 x 2 x 1 =
    // 36, so the area is 6.
    const double a = std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
    const double b = std::sqrt((x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3) + (z2 - z3) * (z2 - z3));
    const double c = std::sqrt((x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1) + (z3 - z1) * (z3 - z1));
    const double s = (a + b + c) / 2.0;
    // For nearly collinear points rounding can push the product slightly below zero; the absolute
    // value keeps the root from becoming NaN.
    area = std::sqrt(std::abs(s * (s - a) * (s - b) * (s - c)));
}

void MID_POINT(Point3& out, const Point3& p, const Point3& q)
{
    out = {(p.x + q.x) / 2.0, (p.y + q.y) / 2.0, (p.z + q.z) / 2.0};
}

// The limit applies to the square, so points 0.3 apart (0.09) coincide and points 0.32 apart
// (0.1024) do not. It is an absolute length, independent of the mesh size.
bool SAME_POINT(const Point3& p, const Point3& q) { return squared_distance(p, q) <= f32(0.1); }

void CENTROID_3(Point3& out, const Point3& p1, const Point3& p2, const Point3& p3)
{
    out = {(p1.x + p2.x + p3.x) / 3.0, (p1.y + p2.y + p3.y) / 3.0, (p1.z + p2.z + p3.z) / 3.0};
}

void SPLIT_WEDGES(const Grid3D& w, Grid3D& t)
{
    t.elemCount = 3 * w.elemCount;
    t.cornerCount = w.cornerCount;
    t.elemNodes = 10;
    t.elemCorners = 4;
    // Until TET_SPLIT sets the real number, this is a capacity for corners and mid-side nodes
    // together. One wedge with 6 corners and 15 nodes gets 33 entries, of which 18 are used in the
    // end.
    t.nodeCount = 3 * w.cornerCount + w.nodeCount;
    t.coord.assign(t.nodeCount);
    t.nodeCode.assign(t.nodeCount, 0);
    t.surfIndex.assign(t.nodeCount, 0);
    t.conn.assign(10, t.elemCount, -1);
    t.elemShape.assign(t.elemCount, shape_tetrahedron);
    for (std::int32_t e = 1; e <= w.elemCount; ++e) {
        assert(w.is_wedge(e));
        // Wedge e fills columns 3e-2 to 3e, so wedge 2 becomes tetrahedra 4, 5 and 6. Only rows 1
        // to 4 are written here.
        for (std::int32_t s = 0; s < 3; ++s)
            for (std::int32_t r = 1; r <= 4; ++r)
                t.conn(r, 3 * e - 2 + s) = w.node(split_corners[s][r - 1], e);
    }
    // Corners keep their numbers from W, which is why the connectivity above could be copied
    // without renumbering. This relies on W numbering its corner nodes first.
    for (std::int32_t i = 1; i <= w.cornerCount; ++i) {
        t.coord(i) = w.coord(i);
        t.nodeCode(i) = w.nodeCode(i);
        t.surfIndex(i) = w.surfIndex(i);
    }
}

double TET_EDGE_RATIO(const Grid3D& g)
{
    constexpr std::int32_t edges[6][2] = {{1, 2}, {1, 3}, {2, 3}, {3, 4}, {2, 4}, {1, 4}};
    // A regular tetrahedron reaches 1.0. Three perpendicular edges of length 1 give squares 1 and
    // 2, hence 0.5. Because squares are compared, 0.25 stands for edge lengths of 1 to 2.
    double ratio = 1.0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (g.is_wedge(e))
            continue;
        double shortest = 0.0;
        double longest = 0.0;
        for (std::int32_t k = 0; k < 6; ++k) {
            const double d = squared_distance(g.coord(g.node(edges[k][0], e)), g.coord(g.node(edges[k][1], e)));
            shortest = k == 0 ? d : std::min(shortest, d);
            longest = k == 0 ? d : std::max(longest, d);
        }
        ratio = std::min(ratio, shortest / longest);
    }
    return ratio;
}

void MAX_MIN_Z(const Grid3D& g, double& lowest, double& highest)
{
    lowest = f32(1e20);
    highest = -f32(1e20);
    // Corner nodes suffice, and they are the only ones with coordinates when TET_SPLIT calls this.
    // Without corners the start values remain, with lowest above highest.
    for (std::int32_t i = 1; i <= g.cornerCount; ++i) {
        lowest = std::min(lowest, g.coord(i).z);
        highest = std::max(highest, g.coord(i).z);
    }
}

void TOP_MEAN_AREA(const Grid3D& g, double top, double& mean)
{
    double sum = 0.0;
    double count = 0.0;
    std::array<std::int32_t, 4> c{};
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (top_corners(g, e, top, c) != 3)
            continue;
        sum += top_face_area(g, c, top);
        count += 1.0;
    }
    // The count is a whole number held in a double, so the small threshold just means at least one
    // face. A mean of -1.0 makes the area limit in TOP_FACE_TEST negative, which no area can meet.
    mean = count >= f32(1e-5) ? sum / count : -1.0;
}

void ORDER_TOP_FACES(const Grid3D& g, platform::Array1<std::int32_t>& order, double top)
{
    // The array keeps its first size of three entries per wedge while elemCount shrinks, so stale
    // numbers of dropped tetrahedra must be cleared.
    std::fill(order.begin(), order.end(), 0);
    std::vector<double> key(static_cast<std::size_t>(g.elemCount) + 1, 0.0);
    std::array<std::int32_t, 4> c{};
    // The huge key puts tetrahedra without a top face last. Areas 2, 1, none, 1 for elements 1 to
    // 4 give the order 2, 4, 1, 3.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        key[static_cast<std::size_t>(e)] = top_corners(g, e, top, c) == 3 ? top_face_area(g, c, top) : f32(1e20);
    // The bubble passes of the ordering swap only on a strictly greater key, so
    // they give the stable order by key.
    std::vector<std::int32_t> slots(static_cast<std::size_t>(g.elemCount));
    std::iota(slots.begin(), slots.end(), 1);
    std::stable_sort(slots.begin(), slots.end(), [&](std::int32_t p, std::int32_t q) {
        return key[static_cast<std::size_t>(p)] < key[static_cast<std::size_t>(q)];
    });
    for (std::int32_t i = 1; i <= g.elemCount; ++i)
        order(i) = slots[static_cast<std::size_t>(i - 1)];
}

bool TOP_FACE_TEST(const Grid3D& g, std::int32_t e, double limit, double mean, std::array<std::int32_t, 3>& corners,
                   double top)
{
    std::array<std::int32_t, 4> c{};
    if (top_corners(g, e, top, c) != 3)
        return false;
    // Mark 2 belongs to contour-bound nodes, so one such corner is enough to keep the whole face
    // from being collapsed.
    for (std::int32_t k = 0; k < 3; ++k)
        if (g.surfIndex(c[static_cast<std::size_t>(k)]) != 1)
            return false;
    // Written as a negated comparison so that a NaN area is refused as well.
    if (!(top_face_area(g, c, top) <= limit * mean))
        return false;
    // Written only on success; after a false return the caller's array is unchanged.
    corners = {c[0], c[1], c[2]};
    return true;
}

void MERGE_CORNERS(Grid3D& g, std::int32_t& merged, platform::Array1<std::int32_t>& use)
{
    merged = 0;
    // The loops run to the count at entry, while cornerCount drops with every merge; the range
    // test inside skips numbers that no longer exist.
    const std::int32_t m = g.cornerCount;
    for (std::int32_t i = 1; i <= m; ++i) {
        for (std::int32_t j = 1; j <= m; ++j) {
            if (i == j || i > g.cornerCount || j > g.cornerCount)
                continue;
            if (!SAME_POINT(g.coord(i), g.coord(j)))
                continue;
            // The lower node survives with its own coordinates, code, mark and use count; those of
            // the higher one are lost.
            const std::int32_t lo = std::min(i, j);
            const std::int32_t hi = std::max(i, j);
            for (std::int32_t e = 1; e <= g.elemCount; ++e)
                for (std::int32_t r = 1; r <= 4; ++r) {
                    // Closing the gap shifts every number above hi down by one. Merging 5 into 2
                    // turns entries 5 into 2 and 7 into 6. Rows 5 to 10 are not renumbered, so
                    // merging has to come before the mid-side nodes are made.
                    std::int32_t& v = g.conn(r, e);
                    if (v == hi)
                        v = lo;
                    else if (v > hi)
                        --v;
                }
            // The per-node arrays close the same gap as the connectivity. The use counts must move
            // along, or the limit on collapses would be applied to the wrong nodes.
            for (std::int32_t k = hi; k < g.cornerCount; ++k) {
                g.coord(k) = g.coord(k + 1);
                g.nodeCode(k) = g.nodeCode(k + 1);
                g.surfIndex(k) = g.surfIndex(k + 1);
                use(k) = use(k + 1);
            }
            --g.cornerCount;
            ++merged;
        }
    }
}

void DROP_FLAT_TETS(Grid3D& g, std::int32_t& dropped)
{
    std::int32_t kept = 0;
    // Compacts in place: kept does not pass e, so a column is read before it can be overwritten.
    // With tetrahedron 2 of 4 flat, 3 moves to 2 and 4 to 3.
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        bool flat = false;
        for (std::int32_t p = 1; p <= 3 && !flat; ++p)
            for (std::int32_t q = p + 1; q <= 4 && !flat; ++q)
                flat = SAME_POINT(g.coord(g.node(p, e)), g.coord(g.node(q, e)));
        if (flat)
            continue;
        ++kept;
        if (kept != e) {
            for (std::int32_t r = 1; r <= g.conn.rows(); ++r)
                g.conn(r, kept) = g.conn(r, e);
            g.elemShape(kept) = g.elemShape(e);
        }
    }
    // The count of this call alone, not a running total. Columns past the new elemCount keep old
    // data until TET_SPLIT trims them.
    dropped = g.elemCount - kept;
    g.elemCount = kept;
}

void SMOOTH_TOP_PLANE(Grid3D& g, double top)
{
    // Top faces around each corner node, in element order.  Smoothing moves
    // nodes within the top plane only, so the faces stay top faces.
    std::vector<std::vector<std::array<std::int32_t, 2>>> around(static_cast<std::size_t>(g.cornerCount) + 1);
    std::array<std::int32_t, 4> c{};
    // The neighbour lists stay valid through all passes because smoothing changes no connectivity.
    // A neighbour shared by two top faces is listed twice and so weighs double in the mean.
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (top_corners(g, e, top, c) != 3)
            continue;
        // The two other corners of each, in local order.
        around[static_cast<std::size_t>(c[0])].push_back({c[1], c[2]});
        around[static_cast<std::size_t>(c[1])].push_back({c[0], c[2]});
        around[static_cast<std::size_t>(c[2])].push_back({c[0], c[1]});
    }
    for (int pass = 1; pass <= 10; ++pass) {
        double largest = 0.0;
        for (std::int32_t k = 1; k <= g.cornerCount; ++k) {
            // A reference into the grid: nodes later in the same pass already see the moved
            // position, so the result depends on the node order.
            Point3& p = g.coord(k);
            // Contour-bound nodes of mark 2 stay put but still pull their neighbours through the
            // lists.
            if (g.surfIndex(k) != 1 || !in_top_plane(p, top))
                continue;
            double sx = 0.0;
            double sy = 0.0;
            double count = 0.0;
            for (const auto& others : around[static_cast<std::size_t>(k)]) {
                for (std::int32_t o : others) {
                    sx += g.coord(o).x;
                    sy += g.coord(o).y;
                    count += 1.0;
                }
            }
            // A node without top faces has a count of 0; skipping it avoids a division by zero.
            if (!(count >= 0.5))
                continue;
            const double nx = sx / count;
            const double ny = sy / count;
            const double move = std::sqrt((nx - p.x) * (nx - p.x) + (ny - p.y) * (ny - p.y));
            p.x = nx;
            p.y = ny;
            largest = std::max(largest, move);
        }
        if (largest <= 0.25)
            break;
    }
}

void MID_NODE_CODE(std::int8_t, std::int8_t, std::int8_t& code, std::int32_t mark1, std::int32_t mark2,
                   std::int32_t& mark, const Point3& p1, const Point3& p2)
{
    code = 64;
    mark = 0;
    if (std::abs(p1.z - p2.z) <= f32(0.001)) {
        code = 65;
        mark = 1;
    }
    // Comes second so that it overrides the level test: a horizontal edge between two mark 2
    // corners ends with mark 2, not 1.
    if (mark1 == 2 && mark2 == 2) {
        code = 65;
        mark = 2;
    }
}

void TOP_SECTION_GRID(const Grid3D& t, LayerGrid& s, double top)
{
    const double tol = f32(0.001);
    // Two-sided, unlike in_top_plane, and applied to the mid-side nodes too, so these must exist
    // before this runs.
    auto on_top = [&](std::int32_t n) { return std::abs(t.coord(n).z - top) <= tol; };
    s.elemNodes = 6;
    s.elemCorners = 3;
    std::vector<std::int32_t> index(static_cast<std::size_t>(t.nodeCount) + 1, 0);
    std::vector<std::int32_t> nodes;
    std::int32_t corners = 0;
    // Going through T in ascending order gives the top corners the lowest section numbers, since
    // corners precede mid-side nodes in T. That is the corners-first order a LayerGrid needs.
    for (std::int32_t n = 1; n <= t.nodeCount; ++n) {
        if (!on_top(n))
            continue;
        nodes.push_back(n);
        index[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(nodes.size());
        if (n <= t.cornerCount)
            ++corners;
    }
    std::vector<std::array<std::int32_t, 6>> triangles;
    for (std::int32_t e = 1; e <= t.elemCount; ++e) {
        std::int32_t in_plane = 0;
        for (std::int32_t r = 1; r <= 10; ++r)
            in_plane += on_top(t.node(r, e)) ? 1 : 0;
        // Six nodes are one complete face, three corners and three side middles. An edge lying in
        // the plane contributes only three.
        if (in_plane != 6)
            continue;
        std::array<std::int32_t, 6> tri{};
        // Takes the face on local corners 1 to 3; split_corners puts wedge corners 5, 6 and 4
        // there. Local nodes 7, 5 and 6 are the middles of sides 1-3, 1-2 and 2-3, in the side
        // order of LayerGrid::conn.
        constexpr std::int32_t local[6] = {1, 2, 3, 7, 5, 6};
        for (std::size_t k = 0; k < 6; ++k)
            tri[k] = index[static_cast<std::size_t>(t.node(local[k], e))];
        triangles.push_back(tri);
    }
    // Layer count, z range and grading are not set here; the caller has to supply them before a
    // sweep.
    s.elemCount = static_cast<std::int32_t>(triangles.size());
    s.nodeCount = static_cast<std::int32_t>(nodes.size());
    s.cornerCount = corners;
    s.xy.assign(s.nodeCount);
    s.nodeKind.assign(s.nodeCount, 0);
    s.nodeNumber.assign(s.nodeCount, 0);
    s.conn.assign(6, s.elemCount, 0);
    for (std::int32_t e = 1; e <= s.elemCount; ++e)
        for (std::int32_t r = 1; r <= 6; ++r)
            s.conn(r, e) = triangles[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(r - 1)];
    std::int32_t bound = 0;
    for (std::int32_t i = 1; i <= s.nodeCount; ++i) {
        const std::int32_t n = nodes[static_cast<std::size_t>(i - 1)];
        s.xy(i) = {t.coord(n).x, t.coord(n).y};
        if (t.surfIndex(n) == 2) {
            s.nodeKind(i) = 1;
            s.nodeNumber(i) = ++bound;
        }
    }
    // Corners end with kind 64, or 65 when contour-bound; side nodes keep 0 or 1.
    for (std::int32_t i = 1; i <= s.cornerCount; ++i)
        s.nodeKind(i) = static_cast<std::uint8_t>(s.nodeKind(i) + 64);
}

std::int32_t TET_SPLIT(const Grid3D& w, double& limit, Grid3D& t, double& ratio, double& quality, LayerGrid& s)
{
    platform::Array1<std::int32_t> use(w.cornerCount, 0);
    platform::Array1<std::int32_t> order(3 * w.elemCount, 0);
    limit = f32(0.8);

    SPLIT_WEDGES(w, t);
    // The top height and the mean area are taken once, before any collapse, so the size limit does
    // not drift upwards as small faces disappear.
    double lowest = 0.0;
    double top = 0.0;
    MAX_MIN_Z(t, lowest, top);
    double mean = 0.0;
    TOP_MEAN_AREA(t, top, mean);

    // Collapse the small top faces one at a time, smallest first.
    ORDER_TOP_FACES(t, order, top);
    std::int32_t merged = 0;
    std::int32_t dropped = 0;
    std::int32_t i = 1;
    // The loop ends because each collapse raises three use counts and none may pass 4, while a
    // rejected face just advances i.
    while (i <= t.elemCount) {
        std::array<std::int32_t, 3> c{};
        const bool candidate = TOP_FACE_TEST(t, order(i), limit, mean, c, top) &&
                               std::none_of(c.begin(), c.end(), [&](std::int32_t n) { return use(n) >= 4; });
        if (!candidate) {
            ++i;
            continue;
        }
        // Counted before MERGE_CORNERS, which renumbers the nodes and leaves the numbers in c
        // stale.
        for (std::int32_t n : c)
            ++use(n);
        // Computed into a local first, since the next loop overwrites the corners it is made from.
        // Giving all three the same position is what makes the two calls below merge them and drop
        // the collapsed tetrahedra.
        Point3 centre;
        CENTROID_3(centre, t.coord(c[0]), t.coord(c[1]), t.coord(c[2]));
        for (std::int32_t n : c)
            t.coord(n) = centre;
        MERGE_CORNERS(t, merged, use);
        DROP_FLAT_TETS(t, dropped);
        SMOOTH_TOP_PLANE(t, top);
        // Element numbers and areas have both changed, so the old order is useless and the scan
        // must restart.
        ORDER_TOP_FACES(t, order, top);
        i = 1;
    }
    // The last smoothing may have brought corners together again. These calls also run when
    // nothing was collapsed, so the top plane is smoothed at least once.
    DROP_FLAT_TETS(t, dropped);
    SMOOTH_TOP_PLANE(t, top);

    // Mid-side nodes, one per distinct midpoint.
    std::int32_t n = t.cornerCount;
    for (std::int32_t e = 1; e <= t.elemCount; ++e) {
        for (const TetEdge& edge : mid_node_order) {
            const std::int32_t a = t.node(edge.a, e);
            const std::int32_t b = t.node(edge.b, e);
            Point3 m;
            MID_POINT(m, t.coord(a), t.coord(b));
            std::int8_t code = 0;
            std::int32_t mark = 0;
            MID_NODE_CODE(t.nodeCode(a), t.nodeCode(b), code, t.surfIndex(a), t.surfIndex(b), mark, t.coord(a),
                          t.coord(b));
            std::int32_t found = 0;
            // Searches the mid-side nodes made so far, not the corners. Elements sharing an edge
            // find the same node this way, and the node keeps the code and mark from the edge that
            // made it first.
            for (std::int32_t j = t.cornerCount + 1; j <= n && found == 0; ++j)
                if (SAME_POINT(t.coord(j), m))
                    found = j;
            if (found == 0) {
                found = ++n;
                ensure_node_room(t, n);
                t.coord(n) = m;
                t.nodeCode(n) = code;
                t.surfIndex(n) = mark;
            }
            t.conn(edge.mid, e) = found;
        }
    }

    // The finished grid: its own node and element counts.
    t.nodeCount = n;
    t.coord.resize(n);
    t.nodeCode.resize(n);
    t.surfIndex.resize(n);
    // Clears the marks copied from W on nodes whose code is 0 or 64, so a mark remains only beside
    // another code.
    for (std::int32_t k = 1; k <= n; ++k)
        if (t.nodeCode(k) == 0 || t.nodeCode(k) == 64)
            t.surfIndex(k) = 0;
    // Dropped tetrahedra left unused columns at the end; the connectivity is copied to a matrix of
    // the exact width.
    if (t.conn.cols() != t.elemCount) {
        platform::Matrix1<std::int32_t> conn(10, t.elemCount, 0);
        for (std::int32_t e = 1; e <= t.elemCount; ++e)
            for (std::int32_t r = 1; r <= 10; ++r)
                conn(r, e) = t.conn(r, e);
        t.conn = std::move(conn);
        t.elemShape.resize(t.elemCount);
    }

    // One wedge split without coarsening has 18 nodes and 6 corners, so 60 unknowns against 3 x 15
    // + 6 = 51, a ratio of about 1.18.
    ratio = (3.0 * t.nodeCount + t.cornerCount) / (3.0 * w.nodeCount + w.cornerCount);
    quality = TET_EDGE_RATIO(t);
    // Comes last because it reads the final node count and the mid-side entries of conn.
    TOP_SECTION_GRID(t, s, top);
    return 0;
}

}  // namespace kalvix::model
