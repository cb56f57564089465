// Improvement of the front's triangulation: Laplacian smoothing of the interior
// nodes, a renumbering of the nodes that keeps the largest elimination front
// small, the element order that follows it, and the link of every boundary
// corner to its boundary point.
#include "kalvix/contour/triangulator.hpp"
#include "platform/fatal.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kalvix::contour {

namespace {

TriangulatorState& st() { return triangulator_state(); }

// Both helpers read the tables of NODE_ADJACENCY, which use the node numbers from before the
// renumbering.
std::int32_t neighbour_count(std::int32_t i) { return st().adjacency_count(i); }
std::int32_t neighbour(std::int32_t i, std::int32_t k) { return st().adjacency(k, i); }

}  // namespace

// Lists for each node the other corners of its triangles. Going through ordered pairs makes the
// relation symmetric, which the counters in NODE_ORDER depend on.
void NODE_ADJACENCY(const TriGrid2D& grid)
{
    TriangulatorState& s = st();
    s.adjacency_count = platform::Array1<std::int32_t>(grid.node_count, 0);
    s.adjacency = platform::Matrix1<std::int32_t>(max_neighbours, grid.node_count, 0);
    for (std::int32_t e = 1; e <= grid.element_count; ++e) {
        for (int k = 1; k <= 3; ++k) {
            const std::int32_t a = grid.connectivity(k, e);
            for (int l = 1; l <= 3; ++l) {
                if (l == k)
                    continue;
                const std::int32_t b = grid.connectivity(l, e);
                // An inner edge belongs to two triangles and would otherwise be listed twice:
                // triangles 1-2-3 and 2-3-4 give node 2 the neighbours 1, 3 and 4.
                bool listed = false;
                for (std::int32_t m = 1; m <= s.adjacency_count(a) && !listed; ++m)
                    listed = s.adjacency(m, a) == b;
                if (listed)
                    continue;
                // Tested before the write, so a node with exactly max_neighbours is still
                // accepted.
                if (s.adjacency_count(a) == max_neighbours)
                    platform::fatal_stop("Contour meshing: node " + std::to_string(a) +
                                         " of the triangulation has more than " + std::to_string(max_neighbours) +
                                         " neighbours (boundary of " + std::to_string(s.point_count) + " points)");
                ++s.adjacency_count(a);
                s.adjacency(s.adjacency_count(a), a) = b;
            }
        }
    }
}

// Takes x and y of three corners in turn and is positive for counter-clockwise order: (0,0),
// (1,0), (0,1) gives 0.5.
double SIGNED_AREA(const std::array<double, 6>& t)
{
    return ((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) / 2.0;
}

// Moves each interior node to the mean of its neighbours, working on the copy t. The grid receives
// a sweep only after all its triangles have passed the area test, so it always holds the last good
// state. Needs NODE_ADJACENCY first, and every interior node must have a neighbour, since the sums
// are divided by the count.
void SMOOTH_INTERIOR(const TriWork2D& work, std::int32_t sweeps, TriGrid2D& grid)
{
    const std::int32_t n = grid.node_count;
    platform::Array1<Point2> t(n);
    for (std::int32_t i = 1; i <= n; ++i)
        t(i) = grid.xy(i);
    for (std::int32_t sweep = 1; sweep <= sweeps; ++sweep) {
        // Nodes up to corner_count are the boundary corners and stay fixed.
        for (std::int32_t i = work.corner_count + 1; i <= n; ++i) {
            double sx = 0.0, sy = 0.0;
            const std::int32_t count = neighbour_count(i);
            for (std::int32_t k = 1; k <= count; ++k) {
                sx += t(neighbour(i, k)).x;
                sy += t(neighbour(i, k)).y;
            }
            // Written in place, so later nodes of the same sweep already see this new position.
            t(i) = Point2{sx / count, sy / count};
        }
        // Only the sign of the minimum matters, so any positive start value would do.
        double least = 1.0;
        for (std::int32_t e = 1; e <= grid.element_count; ++e) {
            const Point2& a = t(grid.connectivity(1, e));
            const Point2& b = t(grid.connectivity(2, e));
            const Point2& c = t(grid.connectivity(3, e));
            least = std::min(least, SIGNED_AREA({a.x, a.y, b.x, b.y, c.x, c.y}));
        }
        if (least <= 0.0)
            return;  // the sweep folded a triangle: keep the sweep before
        for (std::int32_t i = 1; i <= n; ++i)
            grid.xy(i) = t(i);
    }
}

// Assigns breadth-first levels from root, which has level 1. Each pass takes the unassigned nodes
// that touch the previous level; nodes marked during the pass carry l, not l - 1, and cannot pull
// in others early. Nodes that root cannot reach keep level 0.
void LEVEL_STRUCTURE(std::int32_t root, std::int32_t n, std::int32_t& depth, std::int32_t& width,
                     platform::Array1<std::int32_t>& level)
{
    level = platform::Array1<std::int32_t>(n, 0);
    level(root) = 1;
    std::int32_t assigned = 1;
    depth = 1;
    width = 1;
    if (assigned == n)
        return;
    for (std::int32_t l = 2; l <= n; ++l) {
        std::int32_t c = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (level(i) != 0)
                continue;
            bool next = false;
            for (std::int32_t k = 1; k <= neighbour_count(i) && !next; ++k)
                next = level(neighbour(i, k)) == l - 1;
            if (!next)
                continue;
            level(i) = l;
            depth = l;
            ++c;
            // Leaves as soon as the last node is placed, so width covers only the levels completed
            // before this one.
            if (++assigned == n)
                return;
        }
        width = std::max(width, c);
    }
}

// Looks for a root with a deep and narrow level structure, because starting at an end of the mesh
// tends to keep the elimination front small. Returns the nodes of the last level followed by the
// root itself.
void START_CANDIDATES(std::int32_t n, platform::Array1<std::int32_t>& candidates, std::int32_t& count)
{
    candidates = platform::Array1<std::int32_t>(n + 1, 0);  // the last level and the root
    std::int32_t root = 1;
    platform::Array1<std::int32_t> level, other;
    for (;;) {
        std::int32_t depth = 0, width = 0;
        LEVEL_STRUCTURE(root, n, depth, width, level);
        count = 0;
        for (std::int32_t i = 1; i <= n; ++i)
            if (level(i) == depth)
                candidates(++count) = i;
        const std::int32_t last_level = count;
        candidates(++count) = root;
        bool moved = false;
        for (std::int32_t k = 1; k <= last_level; ++k) {
            const std::int32_t v = candidates(k);
            std::int32_t d = 0, w = 0;
            LEVEL_STRUCTURE(v, n, d, w, other);
            // Depth, or width at equal depth, improves strictly with every move, so the outer loop
            // must end. The comparison values move along, so the best node of the level becomes
            // the next root.
            if (d > depth || (d == depth && w < width)) {
                root = v;
                depth = d;
                width = w;
                moved = true;
            }
        }
        if (!moved)
            return;
    }
}

void NODE_ORDER(std::int32_t n, const platform::Array1<std::int32_t>& candidates, std::int32_t count,
                platform::Array1<std::int32_t>& new_number, platform::Array1<std::int32_t>& working)
{
    // A node becomes active when a neighbour is numbered and leaves the front
    // when it is numbered itself.  The next node is the active one that adds
    // the fewest new active nodes; ties go to the one whose first numbered
    // neighbour was numbered earliest, then to the lowest node number.
    std::int32_t best = n;
    bool numbered_all = false;
    std::vector<char> active(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> inactive_neighbours(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> first_numbered(static_cast<std::size_t>(n) + 1);
    std::vector<std::int32_t> open;  // active, not yet numbered
    // Each candidate gets a complete greedy numbering of its own, and the one with the smallest
    // largest front is kept.
    for (std::int32_t ci = 1; ci <= count; ++ci) {
        const std::int32_t start = candidates(ci);
        working = platform::Array1<std::int32_t>(n, 0);
        std::fill(active.begin(), active.end(), 0);
        for (std::int32_t i = 1; i <= n; ++i)
            inactive_neighbours[static_cast<std::size_t>(i)] = neighbour_count(i);
        std::fill(first_numbered.begin(), first_numbered.end(), n);
        open.clear();
        // Lowers the counter of every neighbour, so inactive_neighbours stays the number of nodes
        // that numbering a node would newly activate. Must run once per node, which the active
        // flag ensures.
        auto activate = [&](std::int32_t v) {
            active[static_cast<std::size_t>(v)] = 1;
            for (std::int32_t k = 1; k <= neighbour_count(v); ++k)
                --inactive_neighbours[static_cast<std::size_t>(neighbour(v, k))];
        };
        auto number = [&](std::int32_t v, std::int32_t k) {
            working(v) = k;
            for (std::int32_t m = 1; m <= neighbour_count(v); ++m) {
                std::int32_t& f = first_numbered[static_cast<std::size_t>(neighbour(v, m))];
                f = std::min(f, k);
            }
        };
        number(start, 1);
        activate(start);
        // From here on acc equals the number of open nodes: first the neighbours of the start,
        // later changed by each increment.
        std::int32_t acc = neighbour_count(start);
        for (std::int32_t k = 1; k <= neighbour_count(start); ++k) {
            const std::int32_t v = neighbour(start, k);
            if (!active[static_cast<std::size_t>(v)]) {
                activate(v);
                open.push_back(v);
            }
        }
        std::int32_t front = acc;
        bool complete = true;
        for (std::int32_t k = 2; k <= n; ++k) {
            // Nodes are still unnumbered but none is reachable from those already numbered.
            if (open.empty())
                platform::fatal_stop("Contour meshing: the triangulation is not connected (boundary of " +
                                     std::to_string(st().point_count) + " points)");
            std::size_t pick = 0;
            for (std::size_t o = 1; o < open.size(); ++o) {
                const auto v = static_cast<std::size_t>(open[o]);
                const auto p = static_cast<std::size_t>(open[pick]);
                if (inactive_neighbours[v] != inactive_neighbours[p]) {
                    if (inactive_neighbours[v] < inactive_neighbours[p])
                        pick = o;
                } else if (first_numbered[v] != first_numbered[p]) {
                    if (first_numbered[v] < first_numbered[p])
                        pick = o;
                } else if (open[o] < open[pick]) {
                    pick = o;
                }
            }
            const std::int32_t v = open[pick];
            // The order within open is irrelevant, because the last tie-break compares node
            // numbers.
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
            // Read before the neighbours of v are activated, which would bring the counter to
            // zero. The 1 is v itself leaving the front: two inactive neighbours raise acc by one.
            const std::int32_t increment = inactive_neighbours[static_cast<std::size_t>(v)] - 1;
            number(v, k);
            acc += increment;
            front = std::max(front, acc);
            // A candidate must beat the best front strictly, so the earlier one wins a tie and
            // hopeless runs stop early. The partly filled working array is then discarded.
            if (front >= best) {
                complete = false;
                break;
            }
            for (std::int32_t m = 1; m <= neighbour_count(v); ++m) {
                const std::int32_t u = neighbour(v, m);
                if (!active[static_cast<std::size_t>(u)]) {
                    activate(u);
                    open.push_back(u);
                }
            }
        }
        if (complete) {
            new_number = working;
            best = front;
            numbered_all = true;
        }
    }
    if (!numbered_all)  // every candidate gave up: keep the numbering as it is
        for (std::int32_t i = 1; i <= n; ++i)
            new_number(i) = i;
}

// element_order(p) is the old element that goes to place p. Corners renumbered to 7, 3 and 9 give
// the key 3. It reads the connectivity in old node numbers and so has to run before
// TRI_APPLY_ORDER.
void TRI_ELEM_ORDER(const TriGrid2D& grid, const platform::Array1<std::int32_t>& new_number,
                    platform::Array1<std::int32_t>& element_order)
{
    // An element goes where its smallest new corner number puts it; elements of
    // the same smallest number keep their order.
    const std::int32_t ne = grid.element_count;
    std::vector<std::int32_t> order(static_cast<std::size_t>(ne));
    std::vector<std::int32_t> key(static_cast<std::size_t>(ne) + 1);
    for (std::int32_t e = 1; e <= ne; ++e) {
        order[static_cast<std::size_t>(e - 1)] = e;
        key[static_cast<std::size_t>(e)] = std::min({new_number(grid.connectivity(1, e)),
                                                     new_number(grid.connectivity(2, e)),
                                                     new_number(grid.connectivity(3, e))});
    }
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)];
    });
    element_order = platform::Array1<std::int32_t>(ne);
    for (std::int32_t p = 1; p <= ne; ++p)
        element_order(p) = order[static_cast<std::size_t>(p - 1)];
}

// Carries out both permutations. new_number leads from old to new and old_number back: if node 5
// becomes 2, old_number(2) is 5 and position 2 receives the point of node 5.
void TRI_APPLY_ORDER(TriWork2D& work, const platform::Array1<std::int32_t>& new_number,
                     platform::Array1<std::int32_t>& old_number,
                     const platform::Array1<std::int32_t>& element_order)
{
    TriGrid2D& grid = work.grid;
    const std::int32_t n = grid.node_count;
    // Zero means no link, and it remains for interior nodes and for boundary points that are not
    // corners.
    for (std::int32_t j = 1; j <= work.point_count; ++j)
        work.point_node(j) = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        grid.node_code(i) = 0;
    old_number = platform::Array1<std::int32_t>(n);
    for (std::int32_t i = 1; i <= n; ++i)
        old_number(new_number(i)) = i;

    // A permutation cannot be written directly over its source, so points and corners are gathered
    // in temporary arrays first.
    platform::Array1<Point2> xy(n);
    for (std::int32_t k = 1; k <= n; ++k)
        xy(k) = grid.xy(old_number(k));
    for (std::int32_t k = 1; k <= n; ++k)
        grid.xy(k) = xy(k);

    platform::Matrix1<std::int32_t> corners(3, grid.element_count);
    for (std::int32_t p = 1; p <= grid.element_count; ++p)
        for (int r = 1; r <= 3; ++r)
            corners(r, p) = new_number(grid.connectivity(r, element_order(p)));
    for (std::int32_t p = 1; p <= grid.element_count; ++p)
        for (int r = 1; r <= 3; ++r)
            grid.connectivity(r, p) = corners(r, p);

    // The corners were nodes 1 to corner_count before the renumbering, hence the lookup through
    // new_number. The two tables refer to each other, from point to node and from node to point.
    for (std::int32_t i = work.corner_count; i >= 1; --i) {
        const std::int32_t j = work.point_count + 1 - 2 * i;
        work.point_node(j) = new_number(i);
        grid.node_code(new_number(i)) = j;
    }
}

// Expects the grid as TRI_FRONT leaves it, with the corners as its first nodes. Smoothing moves
// points but changes no connections, so a single adjacency table serves both it and the numbering.
void TRI_IMPROVE(TriWork2D& work)
{
    TriGrid2D& grid = work.grid;
    const std::int32_t n = grid.node_count;
    NODE_ADJACENCY(grid);
    SMOOTH_INTERIOR(work, 10, grid);
    platform::Array1<std::int32_t> candidates;
    std::int32_t count = 0;
    START_CANDIDATES(n, candidates, count);
    // new_number needs its full size here because NODE_ORDER may fill it entry by entry.
    platform::Array1<std::int32_t> new_number(n), working, old_number, element_order;
    NODE_ORDER(n, candidates, count, new_number, working);
    TRI_ELEM_ORDER(grid, new_number, element_order);
    TRI_APPLY_ORDER(work, new_number, old_number, element_order);
    // The adjacency still uses the old node numbers and no longer fits the grid.
    st().adjacency_count.clear();
    st().adjacency.clear();
}

}  // namespace kalvix::contour
