#include "rinvol/strip.hpp"

#include "rinvol/geometry.hpp"

#include <string>

namespace rinvol {

namespace {

int32_t previous_position(int32_t p)
{
    return p == 1 ? 3 : p - 1;
}

int32_t next_position(int32_t p)
{
    return p == 3 ? 1 : p + 1;
}

int32_t& vertex(Span<Triangle> triangles, int32_t t, int32_t p)
{
    return triangles(t)[static_cast<std::size_t>(p - 1)];
}

}  // namespace

void ADD_STRIP_TRIANGLE(bool odd, int32_t v1, int32_t v2, int32_t v3, int32_t outside, int32_t& k,
                        Span<Triangle> triangles, Span<int32_t> labels)
{
    ++k;
    triangles(k) = Triangle{v1, v2, v3};
    edge_label(labels, k, 1) = k;
    edge_label(labels, k, 2) = odd ? k - 1 : outside;
    edge_label(labels, k, 3) = odd ? outside : k - 1;
}

int32_t ZIP_CHAINS(bool closed, int32_t na, int32_t nb, Span<const int32_t> a, Span<const int32_t> b,
                   const platform::Array1<Point>& xy, Span<Triangle> triangles, Span<int32_t> labels,
                   int32_t polygon)
{
    const int32_t outside = na + nb + 1;
    const auto at = [&](int32_t p) -> const Point& { return xy(p); };
    int32_t k = 0;
    int32_t i = 0;
    int32_t j = 0;
    const auto advance_a = [&] {
        ADD_STRIP_TRIANGLE(true, a(i + 1), b(j), a(i), outside, k, triangles, labels);
        ++i;
    };
    const auto advance_b = [&] {
        ADD_STRIP_TRIANGLE(false, a(i), b(j + 1), b(j), outside, k, triangles, labels);
        ++j;
    };

    if (closed) {
        const int32_t ia = na;
        const int32_t jb = nb;
        // Every triangle of the ring is to be strictly counterclockwise; then
        // the strip covers the band between the rings exactly once.  A triangle
        // on the edge b(j) -> b(j+1) needs an outer node strictly outside that
        // edge, and the outer nodes that are form one stretch of ring a, so a
        // step along a is taken only while every edge of ring b still to come
        // keeps such a node at or after the new front (a(na) being a(0)).
        const auto sees = [&](int32_t ai, int32_t bj) {
            return POINT_LINE_SIDE(at(a(ai)), at(b(bj)), at(b(bj + 1))) > 0;
        };
        const auto leaves_every_edge_a_node = [&](int32_t from, int32_t bj) {
            for (int32_t r = from; bj < jb; ++bj) {
                while (r <= ia && !sees(r, bj))
                    ++r;
                if (r > ia)
                    return false;
            }
            return true;
        };
        const auto stuck = [&] {
            stop("polygon " + std::to_string(polygon) + ": the strip between its boundary and its rows "
                 "cannot be closed at the boundary node " + point_text(at(a(i))) + " and the row node " +
                 point_text(at(b(j))));
        };
        if (!leaves_every_edge_a_node(0, 0))
            stuck();
        while (i < ia && j < jb) {
            // Along b when the diagonal a(i) - b(j+1) is the better one and
            // a(i) or a(i+1) lies strictly outside the inner edge; then only
            // when the triangle there is counterclockwise, and along a only
            // when that keeps the strip closable, else the other way.
            const int t = SWAP_TEST(at(b(j + 1)), at(b(j)), at(a(i)), at(a(i + 1)));
            const int s1 = POINT_LINE_SIDE(at(a(i)), at(b(j)), at(b(j + 1)));
            const int s2 = POINT_LINE_SIDE(at(a(i + 1)), at(b(j)), at(b(j + 1)));
            const bool prefer_b = t > 0 && (s1 > 0 || s2 > 0);
            const bool b_ok = s1 > 0;
            const auto a_ok = [&] {
                return POINT_LINE_SIDE(at(b(j)), at(a(i)), at(a(i + 1))) < 0 && leaves_every_edge_a_node(i + 1, j);
            };
            if (prefer_b && b_ok)
                advance_b();
            else if (!prefer_b && a_ok())
                advance_a();
            else if (b_ok)
                advance_b();
            else if (a_ok())
                advance_a();
            else
                stuck();
        }
        while (i < ia)
            advance_a();
        while (j < jb) {
            if (!sees(i, j))
                stuck();
            advance_b();
        }
        // The front edge a(0) - b(0) of the first triangle is also the front
        // edge of the last.
        int32_t& previous = edge_label(labels, 1, 2) == 0 ? edge_label(labels, 1, 2) : edge_label(labels, 1, 3);
        previous = k;
        return k;
    }

    // Open form: the first triangle on the common first node, then the front
    // moves towards the common last node, reached only in the last step.
    k = 1;
    triangles(1) = Triangle{a(1), b(1), a(0)};
    edge_label(labels, 1, 1) = 1;
    edge_label(labels, 1, 2) = outside;
    edge_label(labels, 1, 3) = outside;
    if (na + nb <= 3)
        return k;
    i = 1;
    j = 1;
    int32_t ia = na - 1;
    int32_t jb = nb - 1;
    while (i < ia && j < jb) {
        if (SWAP_TEST(at(b(j + 1)), at(b(j)), at(a(i)), at(a(i + 1))) > 0)
            advance_b();
        else
            advance_a();
    }
    if (i < ia) {
        if (j == jb)
            ++ia;
        while (i < ia)
            advance_a();
    } else {
        if (i == ia)
            ++jb;
        do
            advance_b();
        while (j < jb);
    }
    return k;
}

EdgeTriangles FIND_EDGE_TRIANGLES(int32_t label, int32_t n, bool downward, Span<const int32_t> labels)
{
    EdgeTriangles e;
    const auto find_in = [&](int32_t t) {
        for (int32_t p = 1; p <= 3; ++p)
            if (labels(3 * (t - 1) + p) == label)
                return p;
        return 0;
    };
    for (int32_t t = n; t >= 1 && e.t1 == 0; --t)
        if (const int32_t p = find_in(t)) {
            e.t1 = t;
            e.p1 = p;
        }
    if (e.t1 > 0) {
        if (downward) {
            for (int32_t t = e.t1 - 1; t >= 1 && e.t2 == 0; --t)
                if (const int32_t p = find_in(t)) {
                    e.t2 = t;
                    e.p2 = p;
                }
        } else {
            for (int32_t t = 1; t < e.t1 && e.t2 == 0; ++t)
                if (const int32_t p = find_in(t)) {
                    e.t2 = t;
                    e.p2 = p;
                }
        }
    }
    if (e.t2 == 0)
        stop("the strip edge label " + std::to_string(label) + " is not held by two of the triangles 1.." +
             std::to_string(n));
    return e;
}

bool SWAP_EDGE(const EdgeTriangles& e, int32_t limit, int32_t& top, const platform::Array1<Point>& xy,
               Span<Triangle> triangles, Span<int32_t> labels, Span<int32_t> marks)
{
    const int32_t t1 = e.t1;
    const int32_t t2 = e.t2;
    const int32_t p1 = e.p1;
    const int32_t p2 = e.p2;
    const int32_t label = edge_label(labels, t1, p1);
    marks(label) = -1;
    // The edge runs from V to C in t1, opposite A; W is opposite it in t2.
    const int32_t v = vertex(triangles, t1, p1);
    const int32_t c = vertex(triangles, t1, next_position(p1));
    const int32_t a = vertex(triangles, t1, previous_position(p1));
    const int32_t w = vertex(triangles, t2, previous_position(p2));
    if (SWAP_TEST(xy(w), xy(c), xy(a), xy(v)) != 1)
        return false;

    for (const int32_t outer : {edge_label(labels, t1, previous_position(p1)), edge_label(labels, t1, next_position(p1)),
                                edge_label(labels, t2, previous_position(p2)), edge_label(labels, t2, next_position(p2))}) {
        if (outer <= limit && marks(outer) == -1) {
            marks(outer) = top;
            top = outer;
        }
    }
    vertex(triangles, t1, next_position(p1)) = w;
    vertex(triangles, t2, next_position(p2)) = a;
    const int32_t t1_after = edge_label(labels, t1, next_position(p1));
    const int32_t t2_after = edge_label(labels, t2, next_position(p2));
    edge_label(labels, t1, p1) = t2_after;
    edge_label(labels, t2, p2) = t1_after;
    edge_label(labels, t1, next_position(p1)) = label;
    edge_label(labels, t2, next_position(p2)) = label;
    return true;
}

void SWAP_DIAGONALS(bool closed, int32_t strip_triangles, const platform::Array1<Point>& xy, Span<Triangle> triangles,
                    Span<int32_t> labels, Span<int32_t> marks, int32_t polygon)
{
    const int32_t count = strip_triangles;
    for (int32_t k = 1; k <= count; ++k)
        marks(k) = -1;
    // Every swap makes the strip strictly better in the max-min angle sense,
    // so the swaps end; the bound only turns a tolerance cycle into a stop.
    const std::int64_t swap_limit = 16 * static_cast<std::int64_t>(count) * count + 64;
    std::int64_t swaps = 0;
    const int32_t last = closed ? count : count - 1;
    for (int32_t i = 1; i <= last; ++i) {
        const bool closing = i == count;
        const int32_t start = closing ? count : i + 1;
        marks(i) = 0;
        int32_t current = i;
        while (current != 0) {
            int32_t top = marks(current);
            const EdgeTriangles e = FIND_EDGE_TRIANGLES(current, start, !closing, labels);
            if (SWAP_EDGE(e, i, top, xy, triangles, labels, marks) && ++swaps > swap_limit)
                stop("polygon " + std::to_string(polygon) + ": the diagonal swaps of its strip of " +
                     std::to_string(count) + " triangles do not end");
            current = top;
        }
    }
}

}  // namespace rinvol
