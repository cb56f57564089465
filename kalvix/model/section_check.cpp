// The check of a cross-section contour file before the section meshing.
#include "kalvix/model/section_check.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/contour/grid_finish.hpp"
#include "kalvix/model/contour_file.hpp"
#include "kalvix/model/grid_join.hpp"
#include "kalvix/model/section_contours.hpp"
#include "kalvix/model/section_mesh.hpp"
#include "platform/c_text.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kalvix::model {

using contour::Point2;

namespace {

// The coordinate box of the meshing (CONT_MINMAX starts from it).
const double largest_coordinate = 1.0e6;
// The band about the y axis within which the meshing moves points onto it
// (CONT_MINMAX), and the one within which a point lies on an axis
// (CONT_AXIS_CODE).
const double y_axis_band = platform::f32(0.0001);
const double axis_band = platform::f32(0.05);

std::string point_text(const Point2& p)
{
    return "(" + platform::c_number(p.x) + ", " + platform::c_number(p.y) + ")";
}

// A contour as the polygon through its points, a point that repeats the
// one before it left out; each point keeps its number in the contour.
struct Polygon {
    std::vector<Point2> xy;
    std::vector<std::int32_t> number;

    explicit Polygon(const Contour2D& c)
    {
        for (std::int32_t k = 1; k <= c.points; ++k) {
            const Point2& p = c.xy(k);
            const Point2& next = c.xy(k % c.points + 1);
            if (p.x != next.x || p.y != next.y || (k == c.points && xy.empty())) {
                xy.push_back(p);
                number.push_back(k);
            }
        }
    }
    std::size_t size() const { return xy.size(); }
    // Point i, counted from 0 and round the end.
    const Point2& at(std::size_t i) const { return xy[i % xy.size()]; }
};

// Twice the signed area of the triangle a, b, c.
double turn(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int side(double t) { return (t > 0.0) - (t < 0.0); }

// q on the segment a-b, given that the three lie on one line.
bool within(const Point2& a, const Point2& b, const Point2& q)
{
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
           q.y <= std::max(a.y, b.y);
}

bool boxes_apart(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    return std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
           std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y);
}

// The closed segments a-b and c-d cross each other, each through the
// inside of the other.
bool segments_cross(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    if (boxes_apart(a, b, c, d))
        return false;
    return side(turn(a, b, c)) * side(turn(a, b, d)) < 0 && side(turn(c, d, a)) * side(turn(c, d, b)) < 0;
}

// The closed segments a-b and c-d have a point in common.
bool segments_meet(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    if (boxes_apart(a, b, c, d))
        return false;
    const double t1 = turn(a, b, c), t2 = turn(a, b, d), t3 = turn(c, d, a), t4 = turn(c, d, b);
    if (side(t1) * side(t2) < 0 && side(t3) * side(t4) < 0)
        return true;
    return (t1 == 0 && within(a, b, c)) || (t2 == 0 && within(a, b, d)) || (t3 == 0 && within(c, d, a)) ||
           (t4 == 0 && within(c, d, b));
}

double segment_distance(const Point2& a, const Point2& b, const Point2& q)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y);
}

// q strictly inside the polygon (crossing count of a ray towards +x), or
// within `on` of its edges.
bool inside_or_on(const Polygon& c, const Point2& q, double on)
{
    bool in = false;
    double nearest = HUGE_VAL;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const Point2& a = c.at(k);
        const Point2& b = c.at(k + 1);
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
        nearest = std::min(nearest, segment_distance(a, b, q));
    }
    return in || nearest <= on;
}

// The first pair of edges of c (by the numbers of their first points) that
// meet otherwise than neighbours at their common point.
std::optional<std::pair<std::int32_t, std::int32_t>> self_meeting(const Polygon& c)
{
    const std::size_t n = c.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The next edge meets this one beyond their common point only when
        // it turns straight back.
        const Point2 &a = c.at(i), &b = c.at(i + 1), &d = c.at(i + 2);
        if (turn(a, b, d) == 0 && (within(a, b, d) || within(b, d, a)))
            return std::pair{c.number[i], c.number[(i + 1) % n]};
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;  // neighbours round the end
            if (segments_meet(a, b, c.at(j), c.at(j + 1)))
                return std::pair{c.number[i], c.number[j]};
        }
    }
    return std::nullopt;
}

// A contour as the meshing sees it: each segment the curve through its end
// points and its middle point, X(s) = A (1 - s) + B s + 4 s (1 - s) D for s in
// 0..1, D the middle point's offset from the middle of the chord A-B; here as
// a chain of straight pieces that stay within a thousandth of the chord of
// the curve (D / n^2 for n equal pieces).  Each piece keeps the number of its
// segment's first point.
struct CurveChain {
    std::vector<Point2> xy;
    std::vector<std::int32_t> number;

    explicit CurveChain(const Contour2D& c)
    {
        for (std::int32_t k = 1; k + 1 <= c.points; k += 2) {
            const Point2& a = c.xy(k);
            const Point2& m = c.xy(k + 1);
            const Point2& b = c.xy(k + 2 > c.points ? 1 : k + 2);
            const Point2 d{m.x - (a.x + b.x) / 2.0, m.y - (a.y + b.y) / 2.0};
            const double chord = std::hypot(b.x - a.x, b.y - a.y);
            const double bend = std::hypot(d.x, d.y);
            const double allowed = 1e-3 * chord;
            const int most = 32;
            int pieces = 1;
            if (bend >= allowed * most * most)
                pieces = most;
            else if (bend > 0.0)
                pieces = std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / allowed))));
            for (int j = 0; j < pieces; ++j) {
                const double t = static_cast<double>(j) / pieces;
                const double w = 4.0 * t * (1.0 - t);
                xy.push_back({a.x * (1.0 - t) + b.x * t + w * d.x, a.y * (1.0 - t) + b.y * t + w * d.y});
                number.push_back(k);
            }
        }
    }
};

// The first two pieces of a chain (by the numbers of their segments) that
// cross each other, each through the inside of the other, and where; pieces
// that follow each other are left out.  A sweep over the pieces sorted by
// their smallest x.
struct Crossing {
    std::int32_t first = 0, second = 0;
    Point2 at;
};
std::optional<Crossing> chain_crossing(const CurveChain& c)
{
    const std::size_t n = c.xy.size();
    if (n < 4)
        return std::nullopt;
    auto end = [&](std::size_t i) -> const Point2& { return c.xy[(i + 1) % n]; };
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    auto xmin = [&](std::size_t i) { return std::min(c.xy[i].x, end(i).x); };
    auto xmax = [&](std::size_t i) { return std::max(c.xy[i].x, end(i).x); };
    std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        return xmin(p) < xmin(q) || (xmin(p) == xmin(q) && p < q);
    });
    std::optional<Crossing> found;
    for (std::size_t u = 0; u < n; ++u) {
        const std::size_t i = order[u];
        for (std::size_t v = u + 1; v < n && xmin(order[v]) <= xmax(i); ++v) {
            const std::size_t j = order[v];
            const std::size_t gap = i > j ? i - j : j - i;
            if (gap <= 1 || gap == n - 1)
                continue;
            const Point2 &a = c.xy[i], &b = end(i), &p = c.xy[j], &q = end(j);
            if (!segments_cross(a, b, p, q))
                continue;
            const std::int32_t lo = std::min(c.number[i], c.number[j]), hi = std::max(c.number[i], c.number[j]);
            if (found && std::pair{found->first, found->second} <= std::pair{lo, hi})
                continue;
            const double ta = turn(p, q, a), tb = turn(p, q, b);
            const double f = ta / (ta - tb);
            found = Crossing{lo, hi, Point2{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}};
        }
    }
    return found;
}

struct Check {
    explicit Check(const std::string& path) : file(path) {}

    const std::string& file;
    ContourFileRead read;
    ContourSlots slots;
    // The contours of the slots 1 to the contour count, in slot order.
    std::vector<Contour2D> contours;
    std::vector<Polygon> polygons;

    std::string role(std::int32_t slot) const { return slot_role(slot, read.layout); }
    std::string fault(const std::string& what) const { return file + ": " + what; }
    const Contour2D& contour(std::int32_t slot) const { return contours[static_cast<std::size_t>(slot - 1)]; }
    const Polygon& polygon(std::int32_t slot) const { return polygons[static_cast<std::size_t>(slot - 1)]; }

    std::string shape_fault(std::int32_t slot) const
    {
        const Contour2D& c = contour(slot);
        const std::string who = role(slot);
        if (c.points > contour::max_contour_points)
            return fault(who + " has " + std::to_string(c.points) + " points; the meshing takes at most " +
                         std::to_string(contour::max_contour_points));
        double largest_x = 0.0, largest_y = 0.0;
        for (std::int32_t k = 1; k <= c.points; ++k) {
            const Point2& p = c.xy(k);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return fault(who + ": point " + std::to_string(k) + " " + point_text(p) + " is not a finite number");
            if (std::fabs(p.x) > largest_coordinate || std::fabs(p.y) > largest_coordinate)
                return fault(who + ": point " + std::to_string(k) + " " + point_text(p) +
                             " lies outside the meshing's box of +-" + platform::c_number(largest_coordinate));
            largest_x = std::max(largest_x, p.x);
            largest_y = std::max(largest_y, p.y);
        }
        for (std::int32_t k = 1; k <= c.points; ++k)
            if (c.xy(k).x < -y_axis_band * largest_x)
                return fault(who + ": point " + std::to_string(k) + " " + point_text(c.xy(k)) +
                             " lies at x < 0; the sections lie at x >= 0");
        // The model takes the nodes on the planes x = 0 and y = 0 for nodes on
        // symmetry planes; a section reaching below y = 0 would have its wall
        // there taken for one.
        for (std::int32_t k = 1; k <= c.points; ++k)
            if (c.xy(k).y < -y_axis_band * largest_y)
                return fault(who + ": point " + std::to_string(k) + " " + point_text(c.xy(k)) +
                             " lies at y < 0; the sections lie at y >= 0 (x = 0 and y = 0 are the symmetry planes "
                             "of a model cut by them)");
        if (!(std::fabs(contour::CONT_AREA(c)) > 0.0))
            return fault(who + " encloses no area");
        if (const auto e = self_meeting(polygon(slot)))
            return fault(who + " crosses or touches itself: the edges from point " + std::to_string(e->first) +
                         " and from point " + std::to_string(e->second) + " meet");
        // The meshing keeps every segment end point of the contour, coarsened
        // where it is sampled finer than it takes (coarsen_section_contour),
        // and at least one node between two; the 3D build joins nodes within
        // join_match_distance.
        Contour2D coarse = c;
        coarsen_section_contour(coarse);
        const double shortest = 2.0 * join_match_distance;
        for (std::int32_t k = 1; k <= coarse.segments; ++k)
            if (const double length = segment_curve_length(coarse, k); !(length > shortest)) {
                const Point2& a = coarse.xy(2 * k - 1);
                const Point2& b = coarse.xy(2 * k + 1 > coarse.points ? 1 : 2 * k + 1);
                return fault(who + ": the stretch from " + point_text(a) + " to " + point_text(b) + " is " +
                             platform::c_number(std::round(length * 1000.0) / 1000.0) +
                             " mm long between two corners; the 3D build joins points " +
                             "within " + platform::c_number(join_match_distance) +
                             " mm, and the model needs such a stretch longer than " + platform::c_number(shortest) +
                             " mm: make the feature there larger or leave it out");
            }
        if (const auto x = chain_crossing(CurveChain(c)))
            return fault(who + " crosses itself: its segments from point " + std::to_string(x->first) +
                         " and from point " + std::to_string(x->second) + " cross near " + point_text(x->at) +
                         " (a segment is the curve through its two end points and its middle point; a straight "
                         "edge has its middle point on it)");
        return {};
    }

    // Slot `in` inside slot `out`: every point and edge middle of `in` lies
    // inside `out` or within `on` of its edges, and, unless the two share the
    // axis band, no edge of the one crosses an edge of the other.
    std::string nesting_fault(std::int32_t in, std::int32_t out) const
    {
        const Polygon& a = polygon(in);
        const Polygon& b = polygon(out);
        const bool axis = touches_axis(in) && touches_axis(out);
        double on = axis_band;
        if (!axis) {
            // Rounding only.
            double largest = 0.0;
            for (const Point2& p : b.xy)
                largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
            on = 1e-9 * largest;
        }
        for (std::size_t i = 0; i < a.size() && !axis; ++i)
            for (std::size_t j = 0; j < b.size(); ++j)
                if (segments_cross(a.at(i), a.at(i + 1), b.at(j), b.at(j + 1)))
                    return fault(role(in) + " crosses " + role(out) + ": the edge from its point " +
                                 std::to_string(a.number[i]) + " crosses the edge from point " +
                                 std::to_string(b.number[j]) + " of the other");
        for (std::size_t i = 0; i < a.size(); ++i) {
            const Point2 &p = a.at(i), &q = a.at(i + 1);
            const Point2 middle{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
            if (!inside_or_on(b, p, on) || !inside_or_on(b, middle, on))
                return fault(role(in) + " does not lie inside " + role(out) + ": the edge from its point " +
                             std::to_string(a.number[i]) + " " + point_text(p) + " lies outside");
        }
        return {};
    }

    bool touches_axis(std::int32_t slot) const
    {
        Contour2D copy = contour(slot);
        std::int32_t code = 0;
        CONT_AXIS_CODE(copy, code);
        return code != 0;
    }

    // Two nested contours that both meet the symmetry planes bound one piece
    // between them, which the meshing takes when each leaves the planes in
    // one stretch.
    std::string cut_fault(std::int32_t in, std::int32_t out) const
    {
        if (!touches_axis(in) || !touches_axis(out))
            return {};
        for (const std::int32_t slot : {in, out})
            if (const std::int32_t n = plane_stretch_count(contour(slot)); n != 1)
                return fault(role(slot) + " and " + role(slot == in ? out : in) +
                             " both meet the symmetry planes x = 0, y = 0 (a model cut by them), where " +
                             role(slot) + " leaves the planes in " + std::to_string(n) +
                             " stretches; the meshing takes contours that run along the planes in one piece and "
                             "leave them once");
        return {};
    }

    std::string nested_fault() const
    {
        const std::int32_t regions = nested_region_count(read.count, read.layout);
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // (inner, outer)
        if (read.layout == 2)
            pairs.emplace_back(4, 1);
        pairs.emplace_back(1, 2);
        if (regions >= 3)
            pairs.emplace_back(2, 3);
        if (regions >= 4)
            pairs.emplace_back(3, region_outline_slot(4, read.layout));
        for (const auto& [in, out] : pairs) {
            if (std::string f = nesting_fault(in, out); !f.empty())
                return f;
            if (std::string f = cut_fault(in, out); !f.empty())
                return f;
        }
        return {};
    }

    // A profile with a corner sharper than the model takes, or a wall
    // thinner than its section mesh resolves (wall_divisions): the
    // workpiece, with its tool '3' as a hole, or every strand of separate
    // sections.  Both on the contours as the meshing coarsens them.
    std::string profile_fault(std::int32_t process_type) const
    {
        std::int32_t n = 0, m = 0;
        SECT_DIVISIONS(section_mesh_level(process_type, entry_mesh_level), n, m);
        const bool separate = separate_section_type(process_type);
        const auto mm = [](double v) { return platform::c_number(std::round(v * 1000.0) / 1000.0); };
        for (std::int32_t slot = 1; slot <= read.count; ++slot) {
            if (separate ? slot == 3 : slot != 1)
                continue;
            const Contour2D* hole = !separate && read.layout == 2 ? &contour(4) : nullptr;
            Contour2D coarse = contour(slot), coarse_hole;
            coarsen_section_contour(coarse);
            if (hole != nullptr) {
                coarse_hole = *hole;
                coarsen_section_contour(coarse_hole);
            }
            if (const Corner c = sharpest_corner(coarse, hole != nullptr ? &coarse_hole : nullptr);
                c.angle < least_corner_angle)
                return fault(role(slot) + " has a corner of " + platform::c_number(std::round(c.angle * 10.0) / 10.0) +
                             " degrees at " + point_text(c.at) + "; the model takes corners from " +
                             platform::c_number(least_corner_angle) + " degrees on: make the corner blunter");
            const WallDivisions d = wall_divisions(contour(slot), hole, n);
            if (d.resolved)
                continue;
            return fault(role(slot) + " has a wall " + mm(d.wall.thickness) + " mm thick at " + point_text(d.wall.at) +
                         "; the model resolves walls of this profile from " +
                         platform::c_number(std::ceil(d.least * 1000.0) / 1000.0) + " mm on (" +
                         platform::c_number(wall_elements) + " elements of its section mesh across the wall, at most " +
                         std::to_string(most_wall_divisions(n)) + " divisions of the size law): make the wall thicker");
        }
        return {};
    }

    std::string separate_fault() const
    {
        for (std::int32_t i = 1; i <= read.count; ++i) {
            if (i == 3)
                continue;
            if (std::string f = nesting_fault(i, 3); !f.empty())
                return f;
            for (std::int32_t j = i + 1; j <= read.count; ++j) {
                if (j == 3)
                    continue;
                const Polygon& a = polygon(i);
                const Polygon& b = polygon(j);
                bool apart = !inside_or_on(b, a.at(0), 0.0) && !inside_or_on(a, b.at(0), 0.0);
                for (std::size_t p = 0; p < a.size() && apart; ++p)
                    for (std::size_t q = 0; q < b.size() && apart; ++q)
                        apart = !segments_meet(a.at(p), a.at(p + 1), b.at(q), b.at(q + 1));
                if (!apart)
                    return fault(role(i) + " and " + role(j) + " overlap or touch; separate sections lie apart");
            }
        }
        return {};
    }
};

}  // namespace

std::string section_file_fault(const std::string& path, std::int32_t process_type)
{
    Check check(path);
    ContourEntries entries = contour_file_state().entries;
    std::string error;
    if (!read_contour_file(path, entries, check.slots, check.read, error))
        return error;
    if (const std::string fault = section_roles_fault(check.read, process_type); !fault.empty())
        return check.fault(fault);
    for (std::int32_t slot = 1; slot <= check.read.count; ++slot) {
        CRS_TO_CONT(check.contours.emplace_back(), slot, check.slots);
        check.polygons.emplace_back(check.contours.back());
        if (std::string f = check.shape_fault(slot); !f.empty())
            return f;
    }
    if (std::string f = separate_section_type(process_type) ? check.separate_fault() : check.nested_fault(); !f.empty())
        return f;
    return check.profile_fault(process_type);
}

namespace {

// The file read for a query, against a copy of the reader's table as the
// check reads it; false for a file that cannot be read.
bool read_for_query(const std::string& path, ContourSlots& slots, ContourFileRead& read)
{
    ContourEntries entries = contour_file_state().entries;
    std::string error;
    return read_contour_file(path, entries, slots, read, error);
}

}  // namespace

double section_file_extent(const std::string& path)
{
    ContourSlots slots;
    ContourFileRead read;
    if (!read_for_query(path, slots, read) || read.count < 1)
        return 0.0;
    contour::Contour2D workpiece;
    CRS_TO_CONT(workpiece, 1, slots);
    double extent = 0.0;
    contour::CONT_DIAMETER(workpiece, extent);
    return extent;
}

double section_file_thinnest_wall(const std::string& path)
{
    ContourSlots slots;
    ContourFileRead read;
    if (!read_for_query(path, slots, read) || read.count < 1)
        return 0.0;
    contour::Contour2D workpiece, hole;
    CRS_TO_CONT(workpiece, 1, slots);
    const bool holed = read.layout == 2 && read.count >= 4;
    if (holed)
        CRS_TO_CONT(hole, 4, slots);
    return thinnest_wall(workpiece, holed ? &hole : nullptr).thickness;
}

std::int32_t section_file_contour_count(const std::string& path)
{
    ContourSlots slots;
    ContourFileRead read;
    return read_for_query(path, slots, read) ? read.count : 0;
}

}  // namespace kalvix::model
