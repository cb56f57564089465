/*
 * Cuts convex polygons until the density inside them varies little, and turns the densities into
 * triangle shares and spacings. MESH_REGION divides the caller's two work arrays into tables and
 * scratch and hands them to a Splitter, whose first pass fixes the scale from density to share and
 * whose second pass cuts the marked polygons. A negative entry in the density list is the mark for
 * "still to examine", and run and examine communicate through that sign. The examination overlays
 * its lists on the same work arrays, so the order of its steps matters. The tables keep describing
 * the polygons as they stood before the first cut.
 */
#include "rinvol/plan.hpp"

#include "rinvol/decompose.hpp"
#include "rinvol/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace rinvol {

namespace {

std::string count_text(std::int64_t v)
{
    return std::to_string(v);
}

std::string polygon_text(const Decomposition& d, int32_t polygon)
{
    return "polygon " + count_text(polygon) + " (from " + point_text(d.at(d.poly_head(polygon))) + ")";
}

// `needed` is 64-bit so that callers can form sums such as 3 * maxlen + np0 + 2 without
// overflowing int32; they widen the first factor before multiplying.
void check_room(std::int64_t needed, int32_t room, const char* kind, const std::string& what)
{
    if (needed > room)
        stop(what + " needs " + count_text(needed) + " " + kind + " work entries, more than the " +
             count_text(room) + " it is given");
}

// Brings an index back onto the ring 1..c by at most one turn, so k must lie in 1-c..2c: with c =
// 5, 0 becomes 5 and 6 becomes 1.
int32_t wrapped(int32_t k, int32_t c)
{
    if (k < 1)
        return k + c;
    if (k > c)
        return k - c;
    return k;
}

// The interior angle of the polygon at a star point.
double star_angle(const StarPolygon& star, const Decomposition& d, int32_t k)
{
    // A positive tag is a vertex-use with its own interior angle; a negative one is a point added
    // inside an edge, where the boundary runs straight.
    const int32_t tag = star.tag(k);
    return tag > 0 ? d.use_angle(tag) : pi();
}

// The splitting of the polygons, with what every examination shares.
class Splitter {
public:
    Splitter(const RunParameters& p, DensityFunction density, Decomposition& d, PolygonValues v,
             const PolygonTables& t, IntWork iw, RealWork rw)
        : p_(p), callback_(density), d_(d), v_(v), t_(t), iw_(iw), rw_(rw)
    {
    }

    void run();

private:
    DensityModel model_for(int32_t polygon, Span<int32_t> list) const;
    void examine(int32_t cur, const DensityModel& model);
    int32_t chord_end_use(const StarPolygon& star, int32_t k);
    double loop_area(int32_t head);

    const RunParameters& p_;
    DensityFunction callback_;
    Decomposition& d_;
    PolygonValues v_;
    const PolygonTables& t_;
    IntWork iw_;
    RealWork rw_;
    double c1_ = 0.0;  // share = c1 x mean density + c0
    double c0_ = 0.0;
    // Entries at the start of iw_ taken by the size sources of the model in use; examine puts its
    // tags behind them.
    int32_t source_count_ = 0;
};

// The sources are laid out in `list`, so the model holds good until those entries are overwritten.
// Tables and decomposition are pointed at, not owned.
DensityModel Splitter::model_for(int32_t polygon, Span<int32_t> list) const
{
    DensityModel m;
    m.heuristic = p_.use_heuristic;
    m.callback = callback_;
    m.tables = &t_;
    m.d = &d_;
    if (m.heuristic) {
        m.width2 = t_.poly_width2(polygon);
        m.sources = SIZE_SOURCES(polygon, m.width2, t_, list);
    }
    return m;
}

void Splitter::run()
{
    // Splitting raises poly_count, but the tables cover just these first polygons, so their number
    // is kept.
    const int32_t np0 = d_.poly_count;
    int32_t maxlen = 0;
    for (int32_t polygon = 1; polygon <= np0; ++polygon)
        maxlen = std::max(maxlen, t_.poly_first_position(polygon + 1) - t_.poly_first_position(polygon));
    if (p_.use_heuristic)
        check_room(2 * static_cast<std::int64_t>(maxlen), iw_.capacity(), "integer", "the size sources");
    // The first pass integrates in both density models, so its lists need
    // their room in both.
    check_room(3 * static_cast<std::int64_t>(maxlen) + np0 + 2, rw_.capacity(), "real",
               "the density of " + count_text(np0) + " polygons of up to " + count_text(maxlen) + " positions");

    // First pass: the mean density and its spread over every polygon.
    const RealWork spread = rw_;
    // x and y have maxlen + 1 entries for the closing point, fan has maxlen. With np0 = 4 and
    // maxlen = 6, spread takes 1..4, x 5..11, y 12..18 and fan 19..24, which is the 3 * 6 + 4 + 2
    // checked above.
    const RealWork x = rw_.from(np0 + 1, 1);
    const RealWork y = rw_.from(np0 + maxlen + 2, 1);
    const RealWork fan = rw_.from(np0 + 2 * maxlen + 3, 1);
    double total_area = 0.0;
    double total_integral = 0.0;
    for (int32_t polygon = 1; polygon <= np0; ++polygon) {
        const DensityModel model = model_for(polygon, iw_);
        DensityStats stats;
        // Without sources the density is the constant 1 / width2 over the polygon, so no
        // integration is needed.
        if (model.heuristic && model.sources.count == 0) {
            stats.mean = 1.0 / model.width2;
            stats.integral = stats.mean * v_.area(polygon);
        } else {
            const int32_t first = t_.poly_first_position(polygon);
            const int32_t c = t_.poly_first_position(polygon + 1) - first;
            Point centre;
            for (int32_t j = 0; j < c; ++j) {
                centre.x += d_.xy(t_.position_point(first + j)).x;
                centre.y += d_.xy(t_.position_point(first + j)).y;
            }
            centre.x /= c;
            centre.y /= c;
            for (int32_t j = 1; j <= c; ++j) {
                const Point& q = d_.xy(t_.position_point(first + j - 1));
                x(j) = q.x - centre.x;
                y(j) = q.y - centre.y;
            }
            x(c + 1) = x(1);
            y(c + 1) = y(1);
            stats = DENSITY_INTEGRAL(c, x, y, centre, v_.area(polygon), model, fan);
        }
        v_.density(polygon) = stats.mean;
        spread(polygon) = stats.spread;
        total_area += v_.area(polygon);
        total_integral += stats.integral;
    }

    // The scale makes the shares of the whole region add up to 1: c1 x integral + c0 x area = (1 -
    // u) + u for a uniform share u. The target count times w times a polygon's area is therefore
    // the number of triangles it should hold.
    if (p_.use_heuristic) {
        c1_ = (1.0 - p_.uniform_share) / total_integral;
        c0_ = p_.uniform_share / total_area;
    } else {
        c1_ = 1.0 / total_integral;
        c0_ = 0.0;
    }
    for (int32_t polygon = 1; polygon <= np0; ++polygon) {
        // Both tests must hold for a mark. With a target of 1000, w = 0.5 and area 0.1 the polygon
        // would hold 50 triangles; if that exceeds the least count and the density varies too
        // much, -0.5 is stored.
        const double w = c1_ * v_.density(polygon) + c0_;
        const bool varies = w * p_.variation_limit < c1_ * spread(polygon);
        const bool large = p_.min_split_triangles < p_.target_triangles * w * v_.area(polygon);
        v_.density(polygon) = varies && large ? -w : w;
    }

    // Second pass: every polygon marked for a split, and every polygon cut
    // from it, is examined until it is left whole.
    for (int32_t polygon = 1; polygon <= np0; ++polygon) {
        if (v_.density(polygon) >= 0.0)
            continue;
        // The pieces have no table entries of their own, so they are examined with the model of
        // the polygon they were cut from.
        const DensityModel model = model_for(polygon, iw_);
        source_count_ = model.heuristic ? model.sources.count : 0;
        // Pieces are numbered from here on. If polygon 3 is cut while there are 10 polygons, the
        // walk visits 3, then 11, 12 and so on, until it passes the growing poly_count.
        const int32_t first_new = d_.poly_count + 1;
        for (int32_t cur = polygon;;) {
            while (v_.density(cur) < 0.0)
                examine(cur, model);
            const int32_t next = cur == polygon ? first_new : cur + 1;
            if (next > d_.poly_count)
                break;
            cur = next;
        }
    }
}

int32_t Splitter::chord_end_use(const StarPolygon& star, int32_t k)
{
    const int32_t tag = star.tag(k);
    if (tag > 0)
        return tag;
    return SPLIT_EDGE(Point{star.centre.x + star.x(k), star.centre.y + star.y(k)}, -tag, d_);
}

// Overwrites the start of rw_, where examine keeps its star polygon, so it may be called only once
// both chord ends have become vertex-uses.
double Splitter::loop_area(int32_t head)
{
    const int32_t n = d_.loop_size(head);
    check_room(2 * static_cast<std::int64_t>(n), rw_.capacity(), "real",
               "the area of polygon " + count_text(d_.use(head).polygon));
    const RealWork x = rw_;
    const RealWork y = rw_.from(n + 1, 1);
    int32_t k = 0;
    d_.for_each_in_loop(head, [&](int32_t v) {
        ++k;
        x(k) = d_.at(v).x;
        y(k) = d_.at(v).y;
    });
    return 0.5 * POLYGON_AREA2(n, x, y);
}

void Splitter::examine(int32_t cur, const DensityModel& model)
{
    // The centre sees the boundary under one full turn, so the edges together gain no more than 2
    // pi / spacing points. With spacing 0.5 and 5 vertices, m = 5 + 12 = 17: x takes 1..18, y
    // 19..36 and fan 37..53.
    const auto steps = static_cast<int32_t>(2.0 * pi() / p_.angle_spacing);
    const std::int64_t m = static_cast<std::int64_t>(d_.loop_size(d_.poly_head(cur))) + steps;
    check_room(source_count_ + m + 1, iw_.capacity(), "integer", "the star polygon of " + polygon_text(d_, cur));
    check_room(3 * m + 2, rw_.capacity(), "real", "the star polygon of " + polygon_text(d_, cur));
    const auto room = static_cast<int32_t>(m);

    const StarPolygon star = star_polygon(d_, cur, p_.angle_spacing, rw_.part(1, room + 1, 1),
                                          rw_.part(room + 2, room + 1, 1), iw_.part(source_count_ + 1, room + 1, 1));
    const RealWork fan = rw_.from(2 * room + 3, 1);
    const DensityStats stats = DENSITY_INTEGRAL(star.c, star.x, star.y, star.centre, v_.area(cur), model, fan);
    const double w = c1_ * stats.mean + c0_;
    v_.density(cur) = w;
    // Written as a negation so that a NaN on either side leaves the polygon whole instead of
    // cutting it without end.
    if (!(c1_ * stats.spread > p_.variation_limit * w && p_.target_triangles * w * v_.area(cur) > p_.min_split_triangles))
        return;

    ChordEnds ends = SECTOR_CHORD(p_.angle_tolerance, star, v_.area(cur), stats.mean, fan, d_);
    if (ends.s1 < 0) {
        check_room(3 * static_cast<std::int64_t>(star.c) + m + 2, rw_.capacity(), "real",
                   "the diameter chord of " + polygon_text(d_, cur));
        // This scratch starts right behind the c + 1 used entries of y and may run over the fan
        // values, which SECTOR_CHORD was the last to read.
        ends = DIAMETER_CHORD(p_.angle_tolerance, star, d_, rw_.from(star.c + room + 3, 1));
    }
    if (ends.s1 < 0)
        stop("no chord splits " + polygon_text(d_, cur) +
             " at the angle tolerance or more from its sides, neither at its densest sector nor across its diameter");

    const int32_t u1 = chord_end_use(star, ends.s1);
    const int32_t u2 = chord_end_use(star, ends.s2);
    ADD_DIAGONAL(u1, u2, d_);
    const int32_t added = d_.poly_count;
    // One half is measured and the other is the remainder, so the two areas still add up to that
    // of the polygon before the cut.
    const double a = loop_area(d_.poly_head(cur));
    v_.area(added) = v_.area(cur) - a;
    v_.area(cur) = a;
    // The sign sends both halves back to examine; the magnitude is provisional and is replaced
    // there.
    v_.density(cur) = -w;
    v_.density(added) = -w;
}

}  // namespace

StarPolygon star_polygon(const Decomposition& d, int32_t polygon, double angle_spacing, Span<double> x,
                         Span<double> y, Span<int32_t> tags)
{
    StarPolygon star;
    const int32_t head = d.poly_head(polygon);
    int32_t k = 0;
    d.for_each_in_loop(head, [&](int32_t v) {
        ++k;
        star.centre.x += d.at(v).x;
        star.centre.y += d.at(v).y;
    });
    star.centre.x /= k;
    star.centre.y /= k;
    star.x = x;
    star.y = y;
    star.tag = tags;

    const auto relative = [&](int32_t v) { return Point{d.at(v).x - star.centre.x, d.at(v).y - star.centre.y}; };
    // The closing point counts too, so the shortest list must hold c + 1 entries.
    const int32_t room = std::min({x.capacity(), y.capacity(), tags.capacity()});
    int32_t n = 0;
    const auto append = [&](const Point& q, int32_t tag) {
        if (n == room)
            stop("the star polygon of " + polygon_text(d, polygon) + " has more than " + count_text(room) + " points");
        ++n;
        star.x(n) = q.x;
        star.y(n) = q.y;
        star.tag(n) = tag;
    };
    Point p1 = relative(head);
    append(p1, head);
    double theta0 = std::atan2(p1.y, p1.x);
    for (int32_t before = head, e = d.next(head);; before = e, e = d.next(e)) {
        const Point p0 = p1;
        p1 = relative(e);
        double theta1 = std::atan2(p1.y, p1.x);
        // atan2 jumps from pi to -pi, while the walk needs angles that keep rising. After 3.0 a
        // raw -2.5 becomes 3.78; carried on as theta0, it lifts a following -1.0 to 5.28.
        if (theta1 < theta0)
            theta1 += 2.0 * pi();
        const double turn = theta1 - theta0;
        if (turn >= 2.0 * angle_spacing) {
            // Points where rays from the centre at even steps of the turn
            // meet the edge.
            const auto steps = static_cast<int32_t>(turn / angle_spacing);
            // With at least two steps, delta lies between one and one and a half spacings: a turn
            // of 1.3 at spacing 0.5 gives 2 steps of 0.65 and one added point.
            const double delta = turn / steps;
            const double ex = p1.x - p0.x;
            const double ey = p1.y - p0.y;
            // Crossing the ray t (cos phi, sin phi) with the edge direction leaves t as the one
            // unknown. For the edge (1, -1) to (1, 1), cr = 2, and at phi = 0 t = 2 / 2 puts the
            // point at (1, 0).
            const double cr = ey * p0.x - ex * p0.y;
            for (int32_t r = 1; r < steps; ++r) {
                const double phi = theta0 + r * delta;
                const double t = cr / (std::cos(phi) * ey - std::sin(phi) * ex);
                append(Point{t * std::cos(phi), t * std::sin(phi)}, -before);
            }
        }
        append(p1, e);
        theta0 = theta1;
        if (e == head)
            break;
    }
    star.c = n - 1;
    return star;
}

ChordEnds BEST_CHORD(double angle_tolerance, const StarPolygon& star, const Decomposition& d,
                     std::array<int32_t, 2> first_pair, std::array<int32_t, 2> second_pair)
{
    ChordEnds ends;
    double best = 0.0;
    for (const int32_t p : first_pair) {
        for (const int32_t q : second_pair) {
            if (q == p)
                continue;
            const double angle_p = star_angle(star, d, p);
            const double angle_q = star_angle(star, d, q);
            // The chord divides the interior angle at an end into alpha, towards the next star
            // point, and the rest, towards the previous one. A chord running along a side makes
            // one part zero and cannot beat the initial best of 0. Reading p + 1 is valid at p = c
            // because the ring repeats its first point.
            const double alpha_p = VERTEX_ANGLE(star.at(q), star.at(p), star.at(p + 1));
            const double alpha_q = VERTEX_ANGLE(star.at(p), star.at(q), star.at(q + 1));
            const double v = std::min({alpha_p, angle_p - alpha_p, alpha_q, angle_q - alpha_q});
            if (v > best) {
                best = v;
                ends.s1 = p;
                ends.s2 = q;
            }
        }
    }
    // Also no chord when none made a positive angle (an angle tolerance of 0).
    if (ends.s1 < 0 || best < angle_tolerance)
        return ChordEnds{};
    return ends;
}

ChordEnds SECTOR_CHORD(double angle_tolerance, const StarPolygon& star, double area, double mean,
                       Span<const double> fan_mean, const Decomposition& d)
{
    const int32_t c = star.c;
    const auto area2 = [&](int32_t t) { return star.x(t) * star.y(t + 1) - star.x(t + 1) * star.y(t); };
    int32_t t = 1;
    for (int32_t k = 2; k <= c; ++k)
        if (fan_mean(k) > fan_mean(t))
            t = k;
    double acc = area2(t);
    // lo and hi are the candidates just outside the sector, which consists of the fan triangles lo
    // + 1 to hi - 1. Triangle k spans the star points k and k + 1.
    int32_t lo = wrapped(t - 1, c);
    int32_t hi = wrapped(t + 1, c);
    // The sector grows by the denser neighbour while it is at least as dense
    // as the mean, up to half the polygon's area (twice the area against the
    // area: the sums are doubled).
    for (int32_t grown = 0; grown < c; ++grown) {
        const int32_t pick = fan_mean(lo) < fan_mean(hi) ? hi : lo;
        if (!(fan_mean(pick) >= mean))
            break;
        acc += area2(pick);
        // Leaves before lo or hi moves, so the triangle that would exceed half the area stays
        // outside the sector.
        if (acc > area)
            break;
        if (pick == lo)
            lo = wrapped(lo - 1, c);
        else
            hi = wrapped(hi + 1, c);
    }
    // Triangles 4 to 6 leave lo = 3 and hi = 7, and are bounded by the star points 4 and 7.
    int32_t a = wrapped(lo + 1, c);
    int32_t b = hi;
    // Beyond a half turn the ends change places, so that the alternative ends a - 1 and b + 1
    // widen the narrower side of the chord.
    if (VERTEX_ANGLE(star.at(b), Point{0.0, 0.0}, star.at(a)) > pi())
        std::swap(a, b);
    return BEST_CHORD(angle_tolerance, star, d, {a, wrapped(a - 1, c)}, {b, wrapped(b + 1, c)});
}

ChordEnds DIAMETER_CHORD(double angle_tolerance, const StarPolygon& star, const Decomposition& d, RealWork scratch)
{
    const int32_t c = star.c;
    const RealWork cx = scratch;
    const RealWork cy = scratch.from(c + 1, 1);
    int32_t corners = 0;
    for (int32_t k = 1; k <= c; ++k) {
        const int32_t tag = star.tag(k);
        // Added points and straight vertices are left out, so the diameter is sought among true
        // corners.
        if (tag > 0 && d.use_angle(tag) < pi() - tolerance()) {
            ++corners;
            cx(corners) = star.x(k);
            cy(corners) = star.y(k);
        }
    }
    if (corners < 3)
        return ChordEnds{};
    const PolygonDiameter dia = POLYGON_DIAMETER(corners, cx, cy);
    const int32_t i = std::min(dia.first, dia.second);
    const int32_t j = std::max(dia.first, dia.second);

    // The star points of the two corners.
    const auto find_point = [&](int32_t corner, int32_t from) {
        // The corner coordinates were copied from the star points, hence the exact comparison.
        // Corners are a subsequence of the star points, so corner number `corner` cannot stand
        // before that star index.
        for (int32_t k = from; k <= c; ++k)
            if (star.x(k) == cx(corner) && star.y(k) == cy(corner))
                return k;
        return 0;
    };
    const int32_t pi_ = find_point(i, i);
    const int32_t pj = pi_ > 0 ? find_point(j, std::max(pi_ + 1, j)) : 0;
    if (pj == 0)
        return ChordEnds{};

    // Where the perpendicular bisector of the diameter crosses the chain
    // from pi_ to pj and the chain from pj back round to pi_.
    const double dx = star.x(pj) - star.x(pi_);
    const double dy = star.y(pj) - star.y(pi_);
    const double mx = 0.5 * (star.x(pi_) + star.x(pj));
    const double my = 0.5 * (star.y(pi_) + star.y(pj));
    // Negative on the side of pi_, positive on that of pj. For a diameter from (0, 0) to (4, 0),
    // the point (1, 1) gives -4 and (3, 1) gives 4, so these two bracket the bisector and become a
    // pair of candidate ends.
    const auto along = [&](int32_t k) { return (star.x(k) - mx) * dx + (star.y(k) - my) * dy; };
    int32_t a2 = pi_ + 1;
    while (a2 < pj && along(a2) < 0.0)
        ++a2;
    int32_t b2 = wrapped(pj + 1, c);
    for (int32_t steps = 0; steps < c && along(b2) > 0.0; ++steps)
        b2 = wrapped(b2 + 1, c);
    return BEST_CHORD(angle_tolerance, star, d, {a2 - 1, a2}, {wrapped(b2 - 1, c), b2});
}

void MESH_REGION(const RunParameters& p, DensityFunction density, Decomposition& d, PolygonValues v, IntWork iw,
                 RealWork rw)
{
    const int32_t np = d.poly_count;
    const int32_t nu = d.use_count;
    const int32_t n = d.point_count;
    check_room(static_cast<std::int64_t>(np) + nu + 1, iw.capacity(), "integer",
               "the position list of " + count_text(np) + " polygons and " + count_text(nu) + " vertex-uses");
    PolygonTables t;
    t.position_point = iw.part(1, nu, 1);
    t.poly_first_position = iw.part(nu + 1, np + 1, 1);
    RealWork scratch = rw;
    if (p.use_heuristic) {
        check_room(static_cast<std::int64_t>(n) + np + nu, rw.capacity(), "real",
                   "the sizes of " + count_text(np) + " polygons, " + count_text(nu) + " edges and " + count_text(n) +
                       " points");
        t.poly_width2 = rw.part(1, np, 1);
        t.edge_size2 = rw.part(np + 1, nu, 1);
        t.node_size2 = rw.part(np + nu + 1, n, 1);
        scratch = rw.from(n + np + nu + 1, 1);
    }
    // Must come before the splitter, which reads the tables and areas. The sizes of the heuristic
    // model sit at the front of rw, so the scratch starts behind them.
    PREPARE_POLYGONS(p.use_heuristic, d, t, v.area, scratch);
    Splitter(p, density, d, v, t, iw.from(nu + np + 2, 1), scratch).run();

    // The tables are finished with, so the heap may reuse iw from its start; poly_count is read
    // again because the cuts have raised it.
    check_room(2 * static_cast<std::int64_t>(d.poly_count), iw.capacity(), "integer",
               "the grading heap of " + count_text(d.poly_count) + " polygons");
    GRADE_SPACING(p.target_triangles, d, v.area, v.density, v.spacing, iw.part(1, d.poly_count, 1),
                  iw.part(d.poly_count + 1, d.poly_count, 1));
}

}  // namespace rinvol
