// SIZE_GRADATION: the characteristic points of a contour and its design
// curvatures, rule by rule.
#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/density_tables.hpp"
#include "kalvix/contour/segment_geometry.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>

namespace kalvix::contour {

using platform::f32;

namespace {

// Curvature, turn sign and length of every segment, the working copy of the
// curvatures, and the point codes, with the neighbour arithmetic of a closed
// contour.
struct Grading {
    // Segment s runs from point 2s - 1 over its middle 2s to 2s + 1, where the last segment ends
    // at point 1.
    std::int32_t n = 0;  // segments
    std::int32_t points = 0;
    // The base element size, to which most lengths are compared, and three curvature thresholds.
    double h = 0.0, flat = 0.0, knee = 0.0, max = 0.0;
    // The marking steps test `kappa` and write raised values to `adjusted`, so no rule reacts to a
    // value raised by an earlier one. The last step copies them over.
    platform::Array1<double> kappa, adjusted, length;
    platform::Array1<std::int32_t> sign;
    // Refers to the caller's code array, so marks are written straight into the result; 0 means
    // unmarked.
    platform::Array1<std::int32_t>& code;

    std::int32_t prev(std::int32_t s) const { return s == 1 ? n : s - 1; }
    // Point numbers past the last point stand for point 1.
    std::int32_t point(std::int32_t p) const { return p > points ? 1 : p; }
    // Segments 3 and 4 give 3004. The two numbers can be told apart only while b is below 1000.
    std::int32_t pair(std::int32_t a, std::int32_t b) const { return a * 1000 + b; }
    // The codes of the two end points of segment t, between u, t and s.
    void mark_ends(std::int32_t u, std::int32_t t, std::int32_t s)
    {
        // For u, t, s = 3, 4, 5 point 7 gets 3004 and point 9 gets 4005.
        code(2 * t - 1) = pair(u, t);
        code(point(2 * t + 1)) = pair(t, s);
    }
};

// Step 2: the middle of every closed run of strongly curved convex segments.
void mark_curved_runs(Grading& g)
{
    std::int32_t r = 0;
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const bool curved = g.sign(s) > 0 && g.kappa(s) > g.knee;
        // A run goes on while the curvature differs by less than 5 from that of the segment
        // before.
        if (curved && std::fabs(g.kappa(g.prev(s)) - g.kappa(s)) < 5.0) {
            ++r;
            continue;
        }
        // The run covers segments s - r to s - 1, and its middle lies r points after its first.
        // With s = 6 and r = 2 that is point 9, between segments 4 and 5, coded 4005; with r = 3
        // it is point 8, the middle of segment 4, coded 4.
        if (r > 0) {
            const std::int32_t p = g.point(2 * (s - r) - 1 + r);
            std::int32_t a = (p - 1) / 2;
            if (a == 0)
                a = g.n;
            const std::int32_t b = (p + 1) / 2;
            if (r % 2 == 0) {
                if (g.sign(a) > 0 && g.sign(b) > 0)
                    g.code(p) = g.pair(a, b);
            } else if (g.sign(a) > 0) {
                g.code(p) = p / 2;
            }
            r = 0;
        }
        // A curved segment that ended a run by its jump in curvature opens the next one.
        if (curved)
            r = 1;
    }
}

// Step 3: short arcs between straight segments.
void mark_short_arcs(Grading& g)
{
    const double h = g.h, k1 = g.knee;
    for (std::int32_t s = 1; s <= g.n; ++s) {
        // The segment judged is t, the middle one of u, t, s; walking s once round the contour
        // makes each segment t once.
        const std::int32_t t = g.prev(s), u = g.prev(t);
        const double kt = g.kappa(t);
        if (!(g.kappa(u) == 0.0 && g.kappa(s) == 0.0 && kt > 0.0 && kt < k1))
            continue;
        const double lt = g.length(t);
        const bool concave = g.sign(t) < 0;
        // The shorter the arc, the stronger the change: below 0.1 h one mark at the middle, above
        // that marks at both ends. With knee 2, a convex arc of curvature 1 and length 0.2 h is
        // raised to 4, a concave one to 2.4. From 0.5 h to 0.7 h the ends are marked but the
        // curvature stays.
        if (lt < f32(0.1) * h) {
            g.code(2 * t) = t;
            g.adjusted(t) = concave ? k1 : 1.5 * k1;
        } else if (lt < f32(0.3) * h) {
            g.mark_ends(u, t, s);
            g.adjusted(t) = concave ? f32(1.2) * k1 : 2.0 * k1;
        } else if (lt < 0.5 * h) {
            g.mark_ends(u, t, s);
            g.adjusted(t) = concave ? (k1 + kt) / 2.0 : k1;
        } else if (lt < f32(0.7) * h) {
            g.mark_ends(u, t, s);
        }
    }
}

// Step 4: short straight segments between arcs.
void mark_short_straights(Grading& g)
{
    const double h = g.h, k1 = g.knee;
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const std::int32_t t = g.prev(s), u = g.prev(t);
        const double ks = g.kappa(s), ku = g.kappa(u);
        // Here t is straight, while the step before needs it curved, so the two steps never adjust
        // the same segment.
        if (!(ku > 0.0 && g.kappa(t) == 0.0 && ks > 0.0))
            continue;
        const double lt = g.length(t);
        const double lmax = std::max(g.length(s), g.length(u));
        const double kmax = std::max(ks, ku);
        // With knee 2 and neighbours of curvature 3 and 5, lengths of 0.05, 0.2, 0.4 and 0.6 h
        // give 5, 5, 4 and 4. Only `adjusted` changes, so t still counts as straight in the arc
        // end test.
        if (lt < f32(0.1) * h) {
            g.code(2 * t) = t;
            g.adjusted(t) = kmax;
        } else if (lt < f32(0.3) * h) {
            // The ends are marked only if neither neighbour is longer than the straight; otherwise
            // one mark at the middle stands for it.
            if (lmax <= lt)
                g.mark_ends(u, t, s);
            else
                g.code(2 * t) = t;
            g.adjusted(t) = std::max(2.0 * k1, kmax);
        } else if (lt < 0.5 * h) {
            g.mark_ends(u, t, s);
            g.adjusted(t) = std::max((ks + ku) / 2.0, 2.0 * k1);
        } else if (lt < f32(0.7) * h) {
            g.mark_ends(u, t, s);
            g.adjusted(t) = 2.0 * k1;
        }
    }
}

// Steps 5 and 6: inflections and corners.
void mark_inflections_and_corners(Grading& g, const Contour2D& contour)
{
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const std::int32_t t = g.prev(s);
        // Both sides must exceed the flat limit, so a sign change on a nearly straight piece is no
        // inflection. A code set earlier at this point is replaced.
        if (g.sign(t) * g.sign(s) < 0 && g.kappa(s) > g.flat && g.kappa(t) > g.flat)
            g.code(2 * s - 1) = g.pair(t, s);
    }
    const double short_limit = f32(0.1) * g.h;
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const std::int32_t t = g.prev(s), e = 2 * s - 1;
        // Corners are sought only at points that no earlier rule has marked.
        if (g.code(e) != 0)
            continue;
        const double jump = CONT_NORMAL_JUMP(e, contour);
        bool corner = false;
        // A jump between 0.05 and 0.2 makes a corner when both segments are longer than 0.1 h. Any
        // other jump needs a short, tight arc on at least one side.
        if (jump <= f32(0.05) || jump >= f32(0.2))
            corner = (g.kappa(s) > 2.0 * g.knee && g.length(s) < short_limit) ||
                     (g.kappa(t) > 2.0 * g.knee && g.length(t) < short_limit);
        else
            corner = g.length(s) > short_limit && g.length(t) > short_limit;
        if (corner)
            g.code(e) = g.pair(t, s);
    }
}

// Step 7: where an arc meets a straight segment.
void mark_arc_ends(Grading& g)
{
    // x is the curvature on the far side of the arc. An arc under the length limit fails only if
    // it is below the knee, its far neighbour is straight and its middle is already marked. The
    // limits 0.3 and 0.5 are plain lengths, not shares of h.
    auto arc_test = [&](std::int32_t t, double x) {
        const double kt = g.kappa(t);
        const bool weak = kt >= g.knee || x != 0.0 || g.code(2 * t) == 0;
        if (g.sign(t) == 1)
            return kt < f32(1.4) * g.max && (g.length(t) >= f32(0.3) || weak);
        return kt < 2.0 * g.max && (g.length(t) >= 0.5 || weak);
    };
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const std::int32_t t = g.prev(s), u = g.prev(t), e = 2 * s - 1;
        const bool arc_t = g.kappa(t) > g.flat;
        if (g.code(e) == 0 && g.kappa(s) == 0.0 && arc_t && g.code(2 * s) == 0 && arc_test(t, g.kappa(u)))
            g.code(e) = g.pair(t, s);
        // The first point of segment t, for the mirrored test with the straight before the arc.
        // For s = 1 and 8 points, t is segment 4 and this is point 7.
        const std::int32_t before = e == 1 ? g.points - 1 : e - 2;
        if (g.code(before) == 0 && g.kappa(u) == 0.0 && arc_t && g.code(2 * u) == 0 && arc_test(t, g.kappa(s)))
            g.code(before) = g.pair(u, t);
    }
}

// Step 8: short convex arcs marked at both ends and in the middle; then the
// adjusted curvatures take over.
void adjust_marked_arcs(Grading& g)
{
    for (std::int32_t s = 1; s <= g.n; ++s) {
        const double ks = g.kappa(s), ls = g.length(s);
        if (g.sign(s) == 1 && ks > 0.0 && g.code(2 * s - 1) != 0 && g.code(2 * s) != 0 &&
            g.code(g.point(2 * s + 1)) != 0) {
            // With base size 1, knee 2 and maximum 10, an arc of curvature 4 becomes 6 at length
            // 0.15 and 4.8 at length 0.3. The result replaces what an earlier step put into
            // `adjusted`.
            if (ks < g.max && ls < f32(0.2) * g.h)
                g.adjusted(s) = 1.5 * ks;
            else if (ls < f32(0.4) * g.h && ks < (g.max + g.knee) / 2.0)
                g.adjusted(s) = f32(1.2) * ks;
        }
        // Overwriting inside the loop is harmless, as each round reads the curvature of its own
        // segment only.
        g.kappa(s) = g.adjusted(s);
    }
}

}  // namespace

void SIZE_GRADATION(const Contour2D& contour, platform::Array1<std::int32_t>& codes,
                    platform::Array1<double>& curvature)
{
    const std::int32_t n = contour.segments;
    const std::int32_t np = contour.points;
    // Both outputs are replaced whatever they held. The codes are created before the working
    // record, which keeps a reference to them.
    codes = platform::Array1<std::int32_t>(np, 0);
    curvature = platform::Array1<double>(np, 0.0);
    Grading g{n, np, SIZE_BASE(), SIZE_FLAT_CURV(), SIZE_KNEE_CURV(), SIZE_MAX_CURV(),
              platform::Array1<double>(n), platform::Array1<double>(n), platform::Array1<double>(n),
              platform::Array1<std::int32_t>(n), codes};
    for (std::int32_t s = 1; s <= n; ++s) {
        Segment seg;
        CONT_SEG(s, contour, seg);
        SEG_CURV_SIZE(seg, g.kappa(s), g.sign(s));
        g.length(s) = SEG_LENGTH(seg);
        // Starting as a copy lets segments that no rule touches keep their curvature when the
        // adjusted values take over.
        g.adjusted(s) = g.kappa(s);
    }
    mark_curved_runs(g);
    mark_short_arcs(g);
    mark_short_straights(g);
    mark_inflections_and_corners(g, contour);
    mark_arc_ends(g);
    adjust_marked_arcs(g);

    // Design curvatures: end points lean to the more curved side ...
    for (std::int32_t s = 1; s <= n; ++s) {
        // Curvatures 3 and 6 on the two sides give 5.
        const double a = g.kappa(g.prev(s)), b = g.kappa(s);
        curvature(2 * s - 1) = (2.0 * std::max(a, b) + std::min(a, b)) / 3.0;
    }
    // ... sharp corners get at least a share of the knee curvature ...
    for (std::int32_t s = 1; s <= n; ++s) {
        const std::int32_t e = 2 * s - 1;
        if (CONT_NORMAL_JUMP(e, contour) <= f32(0.8))
            continue;
        // A zero here turns the code negative, replacing any earlier one: between segments 3 and 4
        // it becomes -3004. With knee 2 the curvature is then at least 1.8, in the other case at
        // least 1.6.
        if (CONT_CONVEX_AT(e, contour) == 0.0) {
            codes(e) = -g.pair(g.prev(s), s);
            curvature(e) = std::max(curvature(e), f32(0.9) * g.knee);
        } else {
            curvature(e) = std::max(curvature(e), f32(0.8) * g.knee);
        }
    }
    // ... and middle points follow their segment, or their ends on short ones.
    for (std::int32_t s = 1; s <= n; ++s) {
        // Reads the end values after the corner rule has raised them, so this loop must stay last.
        // Ends of 3 and 6 give 5 on a segment up to 0.3 h and 3.75 up to 0.6 h, but never less
        // than the segment's own curvature.
        const double a = curvature(2 * s - 1), b = curvature(g.point(2 * s + 1));
        const double ls = g.length(s), ks = g.kappa(s);
        if (ls > f32(0.6) * g.h)
            curvature(2 * s) = ks;
        else if (ls <= f32(0.3) * g.h)
            curvature(2 * s) = std::max((2.0 * std::max(a, b) + std::min(a, b)) / 3.0, ks);
        else
            curvature(2 * s) = std::max((3.0 * std::min(a, b) + std::max(a, b)) / 4.0, ks);
    }
}

}  // namespace kalvix::contour
