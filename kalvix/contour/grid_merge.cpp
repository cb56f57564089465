#include "kalvix/contour/grid_merge.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kalvix::contour {

namespace {

// A grid without node codes (one that was never marked) has the code 0 everywhere.
std::int32_t code_of(const TriGrid2D& g, std::int32_t i) { return i <= g.node_code.size() ? g.node_code(i) : 0; }

bool coincide(const Point2& p, const Point2& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return dx * dx + dy * dy < grid_merge_limit();
}

// The pairing of the two grids.  Every node of B takes as its partner the
// nearest node of A of its own sort (corner or mid-side) that coincides with
// it, the first in A's order among equally near ones; a node of the other
// sort, or a farther one, is no partner even where it coincides (an inner
// node of a sliver by the common boundary).  The codes are read from the
// partnered pairs in one scan (A's nodes in the outer loop), so that the
// counts and the merge always agree.
struct Pairing {
    std::vector<std::int32_t> partner;  // per node of B: its node of A, 0 none
    std::vector<bool> joint;            // per node of A: its last pair had a code -1
    std::int32_t first = 0;             // the first two nodes of A paired without a code -1
    std::int32_t second = 0;
    std::int32_t paired_nodes = 0;      // nodes of B with a partner
    std::int32_t paired_corners = 0;    // corner nodes of B with a partner
};

double distance2(const Point2& p, const Point2& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    return dx * dx + dy * dy;
}

Pairing pair_nodes(const TriGrid2D& a, const TriGrid2D& b, bool with_codes)
{
    Pairing p;
    p.partner.assign(static_cast<std::size_t>(b.node_count) + 1, 0);
    p.joint.assign(static_cast<std::size_t>(a.node_count) + 1, false);
    for (std::int32_t j = 1; j <= b.node_count; ++j) {
        const bool corner = j <= b.vertex_count;
        std::int32_t& partner = p.partner[static_cast<std::size_t>(j)];
        double nearest = 0.0;
        for (std::int32_t i = 1; i <= a.node_count; ++i) {
            if ((i <= a.vertex_count) != corner || !coincide(a.xy(i), b.xy(j)))
                continue;
            const double d = distance2(a.xy(i), b.xy(j));
            if (partner == 0 || d < nearest) {
                partner = i;
                nearest = d;
            }
        }
        if (partner != 0) {
            ++p.paired_nodes;
            if (corner)
                ++p.paired_corners;
        }
    }
    if (!with_codes)
        return p;
    for (std::int32_t i = 1; i <= a.node_count; ++i)
        for (std::int32_t j = 1; j <= b.node_count; ++j) {
            if (p.partner[static_cast<std::size_t>(j)] != i)
                continue;
            const bool shared = code_of(b, j) == -1 || code_of(a, i) == -1;
            if (!shared) {
                if (p.first != 0 && p.second == 0)
                    p.second = i;
                if (p.first == 0)
                    p.first = i;
            }
            p.joint[static_cast<std::size_t>(i)] = shared;
        }
    return p;
}

}  // namespace

double grid_merge_limit() { return platform::f32(0.0001); }

void GRID_MERGE_COUNT(const TriGrid2D& a, const TriGrid2D& b, TriGrid2D& c)
{
    const Pairing p = pair_nodes(a, b, false);
    c.element_count = a.element_count + b.element_count;
    c.node_count = a.node_count + b.node_count - p.paired_nodes;
    c.vertex_count = a.vertex_count + b.vertex_count - p.paired_corners;
    c.nodes_per_element = a.nodes_per_element;
    c.vertices_per_element = a.vertices_per_element;
}

void GRID_MERGE(const TriGrid2D& a, const TriGrid2D& b, TriGrid2D& c)
{
    const Pairing p = pair_nodes(a, b, true);
    const std::int32_t d = c.vertex_count - a.vertex_count;
    const std::int32_t npe = c.nodes_per_element;
    const std::int32_t vpe = c.vertices_per_element;

    // Cleared over their whole size, enlarged where the caller gave too little room.
    if (c.node_code.size() < c.node_count)
        c.node_code.resize(c.node_count);
    if (c.node_kind.size() < c.node_count)
        c.node_kind.resize(c.node_count);
    if (c.xy.size() < c.node_count)
        c.xy.resize(c.node_count);
    if (c.connectivity.rows() != npe || c.connectivity.cols() < c.element_count)
        c.connectivity.assign(npe, c.element_count);
    std::fill(c.node_code.begin(), c.node_code.end(), 0);
    std::fill(c.node_kind.begin(), c.node_kind.end(), std::uint8_t{0});
    std::fill(c.connectivity.vec().begin(), c.connectivity.vec().end(), 0);

    // A's elements and nodes: corners in place, mid-side nodes shifted by d.
    for (std::int32_t e = 1; e <= a.element_count; ++e)
        for (std::int32_t r = 1; r <= npe; ++r)
            c.connectivity(r, e) = r <= vpe ? a.connectivity(r, e) : a.connectivity(r, e) + d;
    for (std::int32_t i = 1; i <= a.node_count; ++i) {
        const bool corner = i <= a.vertex_count;
        const std::int32_t n = corner ? i : i + d;
        c.xy(n) = a.xy(i);
        c.node_kind(n) = a.node_kind(i);
        if (p.joint[static_cast<std::size_t>(i)])
            c.node_kind(n) = corner ? kind_corner : std::uint8_t{0};
    }

    // B's nodes: a new number for each, either its own place after A's nodes
    // of the same sort or the number its partner has in C.
    std::vector<std::int32_t> number(static_cast<std::size_t>(b.node_count) + 1, 0);
    std::int32_t next_corner = a.vertex_count;
    std::int32_t next_mid = a.node_count + d;
    for (std::int32_t j = 1; j <= b.node_count; ++j) {
        const bool corner = j <= b.vertex_count;
        const std::int32_t partner = p.partner[static_cast<std::size_t>(j)];
        std::int32_t n = 0;
        if (partner >= 1) {
            n = corner ? partner : partner + d;
        } else {
            n = corner ? ++next_corner : ++next_mid;
            c.xy(n) = b.xy(j);
            c.node_kind(n) = b.node_kind(j);
        }
        number[static_cast<std::size_t>(j)] = n;
    }
    for (std::int32_t e = 1; e <= b.element_count; ++e)
        for (std::int32_t r = 1; r <= npe; ++r)
            c.connectivity(r, a.element_count + e) = number[static_cast<std::size_t>(b.connectivity(r, e))];

    // The first two joint nodes of A become boundary nodes, each at its own
    // number in C and of its own sort (a mid-side node of A moved up by d).
    for (const std::int32_t i : {p.first, p.second}) {
        if (i == 0)
            continue;
        if (i <= a.vertex_count)
            c.node_kind(i) = kind_corner | kind_boundary;
        else
            c.node_kind(i + d) = kind_boundary;
    }
}

}  // namespace kalvix::contour
