// The curved 6-node triangles of a section grid, made sound where they can be.
#include "kalvix/model/curved_triangles.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kalvix::model {

using contour::Grid2D;
using contour::Point2;
using platform::f32;

namespace {

// Local points (L1, L2) at which the Jacobian is taken: the corners, the
// middles of the edges, and the seven points of the triangle rule of the
// wedges (the centroid and the two orbits of three).
std::vector<std::array<double, 2>> check_points()
{
    const double a1 = f32(0.05971587), b1 = (1.0 - a1) / 2.0;
    const double b2 = f32(0.10128651), a2 = 1.0 - 2.0 * b2;
    const double third = f32(1.0 / 3.0);
    return {{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}, {0.5, 0.0}, {0.5, 0.5}, {0.0, 0.5}, {third, third},
            {a1, b1},   {b1, a1},   {b1, b1},   {a2, b2},   {b2, a2},   {b2, b2}};
}

// The Jacobian determinant of the element at (L1, L2), L3 = 1 - L1 - L2,
// with the derivatives along L1 and L2 (L3 taking up the difference).
double jacobian_at(const std::array<Point2, 6>& p, double l1, double l2)
{
    const double l3 = 1.0 - l1 - l2;
    // Corners L(2L - 1); middles 4: c3-c1 (4 L3 L1), 5: c1-c2 (4 L1 L2),
    // 6: c2-c3 (4 L2 L3).
    const double d1[6] = {4.0 * l1 - 1.0, 0.0, -(4.0 * l3 - 1.0), 4.0 * (l3 - l1), 4.0 * l2, -4.0 * l2};
    const double d2[6] = {0.0, 4.0 * l2 - 1.0, -(4.0 * l3 - 1.0), -4.0 * l1, 4.0 * l1, 4.0 * (l3 - l2)};
    double xa = 0.0, ya = 0.0, xb = 0.0, yb = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        xa += d1[k] * p[k].x;
        ya += d1[k] * p[k].y;
        xb += d2[k] * p[k].x;
        yb += d2[k] * p[k].y;
    }
    return xa * yb - xb * ya;
}

std::array<Point2, 6> element_points(const Grid2D& g, std::int32_t e)
{
    std::array<Point2, 6> p;
    for (std::int32_t k = 1; k <= 6; ++k) {
        p[static_cast<std::size_t>(k - 1)] = g.xy(g.connectivity(k, e));
    }
    return p;
}

// The least Jacobian of the element over the points of check_points(), as
// it stands (not scaled by the element's size): moving a node far away
// does not make it look better.
double least_det(const Grid2D& g, std::int32_t e)
{
    static const std::vector<std::array<double, 2>> points = check_points();
    const std::array<Point2, 6> p = element_points(g, e);
    double least = HUGE_VAL;
    for (const auto& l : points)
        least = std::min(least, jacobian_at(p, l[0], l[1]));
    return least;
}

bool is_free(const Grid2D& g, std::int32_t node)
{
    return node <= g.vertex_count && node <= g.node_code.size() && g.node_code(node) == 0;
}

// Puts the middle nodes of the edges of element e that meet `node` on the
// middles of those edges.
void centre_middles(Grid2D& g, std::int32_t e, std::int32_t node)
{
    static constexpr int edges[3][3] = {{4, 3, 1}, {5, 1, 2}, {6, 2, 3}};
    for (const auto& edge : edges) {
        const std::int32_t a = g.connectivity(edge[1], e), b = g.connectivity(edge[2], e);
        if (a != node && b != node)
            continue;
        g.xy(g.connectivity(edge[0], e)) = Point2{(g.xy(a).x + g.xy(b).x) / 2.0, (g.xy(a).y + g.xy(b).y) / 2.0};
    }
}

struct Unfold {
    Grid2D& g;
    std::vector<std::vector<std::int32_t>> around;  // the elements of each corner node

    explicit Unfold(Grid2D& grid) : g(grid), around(static_cast<std::size_t>(grid.vertex_count) + 1)
    {
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            for (std::int32_t k = 1; k <= 3; ++k)
                around[static_cast<std::size_t>(g.connectivity(k, e))].push_back(e);
    }

    double least_around(std::int32_t node) const
    {
        double least = HUGE_VAL;
        for (std::int32_t e : around[static_cast<std::size_t>(node)])
            least = std::min(least, least_det(g, e));
        return least;
    }

    void place(std::int32_t node, const Point2& at)
    {
        g.xy(node) = at;
        for (std::int32_t e : around[static_cast<std::size_t>(node)])
            centre_middles(g, e, node);
    }

    // Moves `node` to the best of the places tried around it, where the
    // least Jacobian of its elements is largest; stays where none is better.
    void improve(std::int32_t node)
    {
        const Point2 start = g.xy(node);
        double size = 0.0, count = 0.0;
        for (std::int32_t e : around[static_cast<std::size_t>(node)])
            for (std::int32_t k = 1; k <= 3; ++k) {
                const Point2& q = g.xy(g.connectivity(k, e));
                size += std::hypot(q.x - start.x, q.y - start.y);
                count += 1.0;
            }
        size /= std::max(count - static_cast<double>(around[static_cast<std::size_t>(node)].size()), 1.0);
        Point2 best_at = start;
        double best = least_around(node);
        constexpr int directions = 16;
        for (const double reach : {0.1, 0.2, 0.35, 0.5})
            for (int d = 0; d < directions; ++d) {
                const double angle = 2.0 * std::numbers::pi * d / directions;
                const Point2 at{start.x + reach * size * std::cos(angle), start.y + reach * size * std::sin(angle)};
                place(node, at);
                const double q = least_around(node);
                if (q > best) {
                    best = q;
                    best_at = at;
                }
            }
        place(node, best_at);
    }

    std::int32_t folded() const
    {
        std::int32_t n = 0;
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            n += tri6_least_jacobian(g, e) <= 0.0;
        return n;
    }
};

// The local slot (4, 5, 6) of the middle of the edge between the corner
// slots a and b (1..3), in either order.
int middle_slot(int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    return lo == 1 ? (hi == 2 ? 5 : 4) : 6;
}

// Flips the edge between corner slots a and b of element e with the
// neighbour across it, where the least Jacobian of the two elements after
// the flip is larger than before; returns whether it flipped.  The quadrangle
// p, s, q, r of the two elements (p -> q in e, q -> p in the neighbour)
// becomes the elements p, s, r and s, q, r; the middle node of p-q goes to
// the middle of r-s.
bool flip_if_better(Grid2D& g, std::int32_t e, int a, int b)
{
    const std::int32_t p0 = g.connectivity(a, e), q0 = g.connectivity(b, e);
    // e with p -> q counter-clockwise: the corner slots in the order of e.
    const bool forward = b == a % 3 + 1;
    const std::int32_t p = forward ? p0 : q0, q = forward ? q0 : p0;
    std::int32_t other = 0;
    for (std::int32_t f = 1; f <= g.element_count && other == 0; ++f) {
        if (f == e)
            continue;
        int has = 0;
        for (int k = 1; k <= 3; ++k)
            has += g.connectivity(k, f) == p || g.connectivity(k, f) == q;
        if (has == 2)
            other = f;
    }
    if (other == 0)
        return false;
    const auto slot_of = [&](std::int32_t el, std::int32_t node) {
        for (int k = 1; k <= 3; ++k)
            if (g.connectivity(k, el) == node)
                return k;
        return 0;
    };
    const auto third = [&](std::int32_t el) {
        for (int k = 1; k <= 3; ++k)
            if (g.connectivity(k, el) != p && g.connectivity(k, el) != q)
                return g.connectivity(k, el);
        return std::int32_t{0};
    };
    const auto middle = [&](std::int32_t el, std::int32_t x, std::int32_t y) {
        return g.connectivity(middle_slot(slot_of(el, x), slot_of(el, y)), el);
    };
    const std::int32_t r = third(e), s = third(other);
    // The other diagonal must not be an edge already.
    for (std::int32_t f = 1; f <= g.element_count; ++f) {
        int has = 0;
        for (int k = 1; k <= 3; ++k)
            has += g.connectivity(k, f) == r || g.connectivity(k, f) == s;
        if (has >= 2 || r == s)
            return false;
    }
    const std::int32_t m_pq = middle(e, p, q), m_pr = middle(e, p, r), m_qr = middle(e, q, r);
    const std::int32_t m_ps = middle(other, p, s), m_qs = middle(other, q, s);
    const double before = std::min(least_det(g, e), least_det(g, other));

    std::array<std::int32_t, 6> old_e{}, old_other{};
    for (int k = 1; k <= 6; ++k) {
        old_e[static_cast<std::size_t>(k - 1)] = g.connectivity(k, e);
        old_other[static_cast<std::size_t>(k - 1)] = g.connectivity(k, other);
    }
    const Point2 old_middle = g.xy(m_pq);
    // Corners c1, c2, c3 counter-clockwise, then the middles of c3-c1,
    // c1-c2, c2-c3.
    const std::array<std::int32_t, 6> new_e{p, s, r, m_pr, m_ps, m_pq};
    const std::array<std::int32_t, 6> new_other{s, q, r, m_pq, m_qs, m_qr};
    for (int k = 1; k <= 6; ++k) {
        g.connectivity(k, e) = new_e[static_cast<std::size_t>(k - 1)];
        g.connectivity(k, other) = new_other[static_cast<std::size_t>(k - 1)];
    }
    g.xy(m_pq) = Point2{(g.xy(r).x + g.xy(s).x) / 2.0, (g.xy(r).y + g.xy(s).y) / 2.0};
    if (std::min(least_det(g, e), least_det(g, other)) > before)
        return true;
    for (int k = 1; k <= 6; ++k) {
        g.connectivity(k, e) = old_e[static_cast<std::size_t>(k - 1)];
        g.connectivity(k, other) = old_other[static_cast<std::size_t>(k - 1)];
    }
    g.xy(m_pq) = old_middle;
    return false;
}

}  // namespace

double tri6_least_jacobian(const Grid2D& g, std::int32_t e)
{
    const std::array<Point2, 6> p = element_points(g, e);
    double longest = 0.0;
    for (std::size_t a = 0; a < 3; ++a) {
        const Point2& q = p[a];
        const Point2& r = p[(a + 1) % 3];
        longest = std::max(longest, std::hypot(q.x - r.x, q.y - r.y));
    }
    return longest > 0.0 ? least_det(g, e) / (longest * longest) : 0.0;
}

std::int32_t unfold_curved_triangles(Grid2D& g)
{
    std::int32_t folded = Unfold(g).folded();
    for (int round = 0; folded > 0 && round < 8; ++round) {
        // The inner corners of the folded elements moved first; then, for an
        // element still folded, its edges across which the other diagonal of
        // the two elements does better flipped.
        Unfold u(g);
        for (std::int32_t e = 1; e <= g.element_count; ++e) {
            if (tri6_least_jacobian(g, e) > 0.0)
                continue;
            for (std::int32_t k = 1; k <= 3; ++k)
                if (const std::int32_t node = g.connectivity(k, e); is_free(g, node))
                    u.improve(node);
        }
        for (std::int32_t e = 1; e <= g.element_count; ++e)
            for (int a = 1; a <= 3 && tri6_least_jacobian(g, e) <= 0.0; ++a)
                flip_if_better(g, e, a, a % 3 + 1);
        folded = Unfold(g).folded();
    }
    return folded;
}

}  // namespace kalvix::model
