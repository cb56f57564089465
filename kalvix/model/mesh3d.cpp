// Invariants of the 3D model record.
#include "kalvix/model/mesh3d.hpp"

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/jacobian.hpp"
#include "kalvix/elements/task_defaults.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace kalvix::model {

namespace {

// Checks the 3D model record and reports what is wrong as text, an empty text meaning no fault was
// found; the record itself is never changed. mesh3d_fault runs grid3d_fault first and goes on to
// results and surface data only when the grid passes, because its later lookups rely on the counts
// and array sizes tested there. grid3d_shape_fault looks at geometry instead: collapsed wedges,
// coinciding nodes and folded wedges. It follows node numbers from the connectivity into the
// coordinates without testing them, so grid3d_fault has to pass before it is called.
std::string element_text(std::int32_t e, const std::string& what)
{
    return "element " + std::to_string(e) + ": " + what;
}

double distance(const Point3& p, const Point3& q) { return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z); }

std::string point_text(const Point3& p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

// The determinants of the Jacobian of wedge e at the points of `rule`
// (jacobian_determinant_3d: without the inverse, which a singular Jacobian
// would announce on standard output); and the point of each point's place.
struct WedgeJacobian {
    std::array<double, 15> x{}, y{}, z{};
    // Entry p - 1 belongs to integration point p. The sign is kept as computed, so negative values
    // are normal in a grid of negative orientation.
    std::vector<double> det;

    // Element e must be a wedge: 15 local nodes are read, and a tetrahedron holds 0 in entries 11
    // to 15, which is no valid number in the 1-based coord.
    WedgeJacobian(const Grid3D& g, std::int32_t e, const elements::ElementTypeTable& rule)
    {
        for (std::int32_t k = 1; k <= 15; ++k) {
            const Point3& p = g.coord(g.node(k, e));
            x[static_cast<std::size_t>(k - 1)] = p.x;
            y[static_cast<std::size_t>(k - 1)] = p.y;
            z[static_cast<std::size_t>(k - 1)] = p.z;
        }
        for (std::int32_t p = 1; p <= rule.point_count; ++p)
            det.push_back(elements::jacobian_determinant_3d(rule, p, x.data(), y.data(), z.data()));
    }

    // Interpolates the position of integration point p as the sum of the 15 node positions, each
    // weighted by its shape function there.
    Point3 place(const elements::ElementTypeTable& rule, std::int32_t p) const
    {
        Point3 at{0.0, 0.0, 0.0};
        for (std::int32_t k = 1; k <= 15; ++k) {
            const std::size_t i = static_cast<std::size_t>(k - 1);
            const double n = rule.shape(k, p);
            at = {at.x + n * x[i], at.y + n * y[i], at.z + n * z[i]};
        }
        return at;
    }
};

// The wedges whose Jacobian does not keep the grid's orientation at every
// point of the integration rule of the element matrices: the count, and the
// first of them with the point where it strays most.  The orientation is the
// sign of the determinant summed over every point of every wedge: the wedges
// of a sound grid all have it everywhere (the sweep gives them a negative
// determinant in the local node order), and folded ones are few.
std::string inverted_wedges(const Grid3D& g)
{
    elements::ElementTables tables;
    elements::build_element_tables(tables);
    const elements::ElementTypeTable& rule = tables.ET_WEDGE15;
    // Smallest and largest determinant per element, indexed from 1 with slot 0 idle. Keeping them
    // lets the second pass judge every wedge without computing its Jacobian again.
    std::vector<std::pair<double, double>> range(static_cast<std::size_t>(g.elemCount) + 1, {0.0, 0.0});
    double total = 0.0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        const WedgeJacobian j(g, e, rule);
        const auto [lo, hi] = std::minmax_element(j.det.begin(), j.det.end());
        range[static_cast<std::size_t>(e)] = {*lo, *hi};
        // With the weights the sum is the signed volume, so a few small folded wedges cannot
        // outvote the rest of the grid.
        for (std::int32_t p = 1; p <= rule.point_count; ++p)
            total += j.det[static_cast<std::size_t>(p - 1)] * rule.weights(p);
    }
    const double orientation = total > 0.0 ? 1.0 : -1.0;
    std::int32_t inverted = 0;
    std::string first;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        const auto [lo, hi] = range[static_cast<std::size_t>(e)];
        // A wedge passes when its extreme value still has the grid's sign: for a negative grid,
        // determinants from -3 to -1 pass and -3 to 0.5 fail. A determinant of exactly 0 fails in
        // either orientation.
        if (orientation > 0.0 ? lo > 0.0 : hi < 0.0)
            continue;
        if (inverted++ > 0)
            continue;
        const WedgeJacobian j(g, e, rule);
        std::int32_t worst = 1;
        // Multiplying by the orientation makes the worst point the smallest value in both cases.
        // In a negative grid, determinants -2 and 0.5 compare as 2 and -0.5, so the second point
        // is chosen and -0.5 is reported.
        for (std::int32_t p = 2; p <= rule.point_count; ++p)
            if (orientation * j.det[static_cast<std::size_t>(p - 1)] <
                orientation * j.det[static_cast<std::size_t>(worst - 1)])
                worst = p;
        first = "element " + std::to_string(e) + " at its integration point " + std::to_string(worst) + " of " +
                std::to_string(rule.point_count) + ", " + point_text(j.place(rule, worst)) +
                ", where its Jacobian is " + std::to_string(orientation * j.det[static_cast<std::size_t>(worst - 1)]);
    }
    if (inverted == 0)
        return {};
    return "wedges whose Jacobian is not positive throughout: " + first + " (" + std::to_string(inverted) +
           " wedges)";
}

}  // namespace

double grid_tolerance(const Grid3D& g)
{
    if (g.nodeCount < 1)
        return 0.0;
    Point3 lo = g.coord(1), hi = g.coord(1);
    for (std::int32_t i = 2; i <= g.nodeCount; ++i) {
        const Point3& p = g.coord(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Scales with the model: a box of 300 by 400 by 1200 has a diagonal of 1300 and gives a
    // tolerance of 0.0013.
    return 1e-6 * distance(lo, hi);
}

// Runs all three searches even after one has found something and joins their texts with "; ", so
// one call can report every kind of fault. Each text names one example and a total.
std::string grid3d_shape_fault(const Grid3D& g)
{
    if (g.nodeCount < 1)
        return {};
    const double tol = grid_tolerance(g);

    std::string fault;
    std::int32_t flat = 0;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        if (!g.is_wedge(e))
            continue;
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::int32_t a = g.node(k, e), b = g.node(k + 3, e);
            if (distance(g.coord(a), g.coord(b)) > tol)
                continue;
            if (flat++ == 0)
                fault = std::string("wedges of no height: ") + "element " + std::to_string(e) + " has its corners " +
                        std::to_string(a) + " and " + std::to_string(b) + " at " + point_text(g.coord(a));
            // Leaving at the first collapsed edge counts a wedge once, even when two or three of
            // its vertical edges have no length.
            break;
        }
    }
    if (flat > 0)
        fault += " (" + std::to_string(flat) + " wedges)";

    // Nodes in order of x; each is compared with those that follow it within
    // the tolerance along x.
    std::vector<std::int32_t> order(static_cast<std::size_t>(g.nodeCount));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return g.coord(a).x < g.coord(b).x || (g.coord(a).x == g.coord(b).x && a < b);
    });
    std::int32_t pairs = 0;
    std::string first_pair;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Point3& p = g.coord(order[i]);
        // The order by x allows the early stop: once the gap along x exceeds the tolerance, no
        // later node can be nearer, so the search avoids comparing every node with every other.
        for (std::size_t j = i + 1; j < order.size() && g.coord(order[j]).x - p.x <= tol; ++j) {
            // A distance equal to the tolerance still counts as one place. This matters when all
            // nodes coincide: the box has no diagonal, the tolerance is 0, and the pairs are still
            // found.
            if (distance(p, g.coord(order[j])) > tol)
                continue;
            // Pairs are counted, not places: three nodes at one point give three pairs. The pair
            // named is the first in order of x, not the one with the lowest numbers.
            if (pairs++ == 0)
                first_pair = "nodes in one place: nodes " + std::to_string(std::min(order[i], order[j])) + " and " +
                             std::to_string(std::max(order[i], order[j])) + " at " + point_text(p);
        }
    }
    if (pairs > 0)
        fault += (fault.empty() ? "" : "; ") + first_pair + " (" + std::to_string(pairs) + " pairs)";
    if (const std::string inverted = inverted_wedges(g); !inverted.empty())
        fault += (fault.empty() ? "" : "; ") + inverted;
    return fault;
}

// Returns at the first broken rule, and the order matters: counts and array sizes are settled
// before the element loop uses them as index limits.
std::string grid3d_fault(const Grid3D& g)
{
    if (g.elemCount < 0 || g.nodeCount < 0 || g.cornerCount < 0 || g.cornerCount > g.nodeCount)
        return "counts: " + std::to_string(g.elemCount) + " elements, " + std::to_string(g.nodeCount) + " nodes, " +
               std::to_string(g.cornerCount) + " corners";
    if (g.elemNodes != 15 && g.elemNodes != 10)
        return "elemNodes is " + std::to_string(g.elemNodes);
    if (g.elemCorners != 6 && g.elemCorners != 4)
        return "elemCorners is " + std::to_string(g.elemCorners);
    if (g.coord.size() != g.nodeCount || g.nodeCode.size() != g.nodeCount || g.surfIndex.size() != g.nodeCount)
        return "per-node arrays are not sized to nodeCount";
    if (g.conn.rows() != g.elemNodes || g.conn.cols() != g.elemCount || g.elemShape.size() != g.elemCount)
        return "per-element arrays are not sized to elemNodes x elemCount";
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        std::int32_t nodes = 0;
        std::int32_t corners = 0;
        ELEM_NODE_COUNTS(nodes, corners, g.elemShape(e));
        if (nodes > g.elemNodes)
            return element_text(e, "a wedge in a grid of " + std::to_string(g.elemNodes) + " nodes per element");
        std::array<std::int32_t, 15> seen{};
        for (std::int32_t k = 1; k <= nodes; ++k) {
            // node() drops the sign, so an entry stored negative as a mark passes here, while a 0
            // within the element's own nodes is caught by the lower limit.
            const std::int32_t n = g.node(k, e);
            if (n < 1 || n > g.nodeCount)
                return element_text(e, "local node " + std::to_string(k) + " is " + std::to_string(n));
            // Fails when exactly one side holds. With cornerCount 100, local node 7 of a wedge
            // naming node 80 is a mid-side position filled by a vertex node.
            if ((k <= corners) != (n <= g.cornerCount))
                return element_text(e, "local node " + std::to_string(k) + " (node " + std::to_string(n) +
                                           ") is on the wrong side of cornerCount " + std::to_string(g.cornerCount));
            seen[static_cast<std::size_t>(k - 1)] = n;
        }
        // Only the first `nodes` entries are sorted and compared; the unused zeros behind a
        // tetrahedron's 10 would otherwise look like repeated nodes.
        std::sort(seen.begin(), seen.begin() + nodes);
        if (std::adjacent_find(seen.begin(), seen.begin() + nodes) != seen.begin() + nodes)
            return element_text(e, "names a node twice");
        for (std::int32_t k = nodes + 1; k <= g.elemNodes; ++k)
            if (g.conn(k, e) != 0)
                return element_text(e, "entry " + std::to_string(k) + " past its node count is not 0");
    }
    return {};
}

std::string mesh3d_fault(const Mesh3D& mesh)
{
    const Grid3D& g = mesh.grid;
    std::string fault = grid3d_fault(g);
    if (!fault.empty())
        return fault;
    if (mesh.result.size() != g.nodeCount)
        return "result is not sized to nodeCount";
    if (mesh.elemFaces.size() != g.elemCount)
        return "elemFaces is not sized to elemCount";
    // Before the topology is built surfIndex still holds the sweep's end-plane marks, which would
    // fail the test of surface numbers below.
    if (mesh.surfCount <= 0)
        return {};
    if (mesh.surfNode.size() != mesh.surfCount || mesh.contElem.size() != mesh.contCount)
        return "surface arrays are not sized to surfCount and contCount";
    for (std::int32_t k = 1; k <= g.nodeCount; ++k) {
        const std::int32_t s = g.surfIndex(k);
        // The range is tested before surfNode(s) is read. Two nodes sharing one surface number
        // also fail, since the entry can name only one of them.
        if (s != 0 && (s < 1 || s > mesh.surfCount || mesh.surfNode(s).node != k))
            return "node " + std::to_string(k) + ": surfIndex " + std::to_string(s) + " does not lead back to it";
    }
    for (std::int32_t c = 1; c <= mesh.contCount; ++c) {
        const ContactFace& face = mesh.contElem(c);
        if (face.elem < 1 || face.elem > g.elemCount)
            return "contact face " + std::to_string(c) + " names element " + std::to_string(face.elem);
        const ElementContactList& list = mesh.elemFaces(face.elem);
        bool listed = false;
        // Contact number and local face must match in the same list entry; finding each in a
        // different entry is not enough.
        for (std::int32_t j = 1; j <= list.faceCount; ++j)
            listed = listed || (list.faceContElem(j) == c && list.faceLocal(j) == face.face);
        if (!listed)
            return "contact face " + std::to_string(c) + " is not in the list of element " + std::to_string(face.elem);
    }
    return {};
}

}  // namespace kalvix::model
