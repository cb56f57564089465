// The check of a cross-section contour file before the section meshing.
#include "kalvix/model/section_check.hpp"

#include "kalvix/contour/contour_utils.hpp"
#include "kalvix/model/contour_file.hpp"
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

// Point k of a polygon of n points, k counted from 1 and round the end.
const Point2& at(const Contour2D& c, std::int32_t k) { return c.xy((k - 1) % c.points + 1); }

// Twice the signed area of the triangle a, b, c.
double turn(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// q on the segment a-b, given that the three lie on one line.
bool within(const Point2& a, const Point2& b, const Point2& q)
{
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
           q.y <= std::max(a.y, b.y);
}

// The closed segments a-b and c-d have a point in common.
bool segments_meet(const Point2& a, const Point2& b, const Point2& c, const Point2& d)
{
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    const double t1 = turn(a, b, c), t2 = turn(a, b, d), t3 = turn(c, d, a), t4 = turn(c, d, b);
    if (((t1 > 0 && t2 < 0) || (t1 < 0 && t2 > 0)) && ((t3 > 0 && t4 < 0) || (t3 < 0 && t4 > 0)))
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

// q strictly inside the polygon (crossing count of a ray towards +x).
bool inside(const Contour2D& c, const Point2& q)
{
    bool in = false;
    for (std::int32_t k = 1; k <= c.points; ++k) {
        const Point2& a = at(c, k);
        const Point2& b = at(c, k + 1);
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
    }
    return in;
}

// The first pair of edges (by their first points) of a and b that meet.
std::optional<std::pair<std::int32_t, std::int32_t>> edges_meet(const Contour2D& a, const Contour2D& b)
{
    for (std::int32_t i = 1; i <= a.points; ++i)
        for (std::int32_t j = 1; j <= b.points; ++j)
            if (segments_meet(at(a, i), at(a, i + 1), at(b, j), at(b, j + 1)))
                return std::pair{i, j};
    return std::nullopt;
}

// The first pair of edges of c that meet otherwise than neighbours at their
// common point.
std::optional<std::pair<std::int32_t, std::int32_t>> self_meeting(const Contour2D& c)
{
    const std::int32_t n = c.points;
    for (std::int32_t i = 1; i <= n; ++i) {
        // The next edge meets this one beyond their common point only when
        // it turns straight back.
        const Point2 &a = at(c, i), &b = at(c, i + 1), &d = at(c, i + 2);
        if (turn(a, b, d) == 0 && (within(a, b, d) || within(b, d, a)))
            return std::pair{i, i + 1 > n ? 1 : i + 1};
        for (std::int32_t j = i + 2; j <= n; ++j) {
            if (i == 1 && j == n)
                continue;  // neighbours round the end
            if (segments_meet(a, b, at(c, j), at(c, j + 1)))
                return std::pair{i, j};
        }
    }
    return std::nullopt;
}

struct Check {
    const std::string& file;
    ContourFileRead read;
    ContourSlots slots;
    std::vector<Contour2D> contours = std::vector<Contour2D>(crs_slot_count + 1);

    std::string role(std::int32_t slot) const { return slot_role(slot, read.layout); }
    std::string fault(const std::string& what) const { return file + ": " + what; }

    std::string shape_fault(std::int32_t slot) const
    {
        const Contour2D& c = contours[static_cast<std::size_t>(slot)];
        const std::string who = role(slot);
        if (c.points > contour::max_contour_points)
            return fault(who + " has " + std::to_string(c.points) + " points; the meshing takes at most " +
                         std::to_string(contour::max_contour_points));
        double largest_x = 0.0;
        for (std::int32_t k = 1; k <= c.points; ++k) {
            const Point2& p = c.xy(k);
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return fault(who + ": point " + std::to_string(k) + " " + point_text(p) + " is not a finite number");
            if (std::fabs(p.x) > largest_coordinate || std::fabs(p.y) > largest_coordinate)
                return fault(who + ": point " + std::to_string(k) + " " + point_text(p) +
                             " lies outside the meshing's box of +-" + platform::c_number(largest_coordinate));
            largest_x = std::max(largest_x, p.x);
        }
        for (std::int32_t k = 1; k <= c.points; ++k)
            if (c.xy(k).x < -y_axis_band * largest_x)
                return fault(who + ": point " + std::to_string(k) + " " + point_text(c.xy(k)) +
                             " lies at x < 0; the sections lie at x >= 0");
        for (std::int32_t k = 1; k <= c.points; ++k)
            if (at(c, k).x == at(c, k + 1).x && at(c, k).y == at(c, k + 1).y)
                return fault(who + ": points " + std::to_string(k) + " and " +
                             std::to_string(k % c.points + 1) + " lie at one place " + point_text(c.xy(k)));
        if (!(std::fabs(contour::CONT_AREA(c)) > 0.0))
            return fault(who + " encloses no area");
        if (const auto e = self_meeting(c))
            return fault(who + " crosses or touches itself: the edges from point " + std::to_string(e->first) +
                         " and from point " + std::to_string(e->second) + " meet");
        return {};
    }

    // Slot `in` inside slot `out`; `may_touch`: the two may meet.
    std::string nesting_fault(std::int32_t in, std::int32_t out, bool may_touch) const
    {
        const Contour2D& a = contours[static_cast<std::size_t>(in)];
        const Contour2D& b = contours[static_cast<std::size_t>(out)];
        const std::string where = role(in) + " and " + role(out);
        if (!may_touch) {
            if (const auto e = edges_meet(a, b))
                return fault(where + " meet: the edge from point " + std::to_string(e->first) + " of the first and from point " +
                             std::to_string(e->second) + " of the second");
            if (!inside(b, a.xy(1)))
                return fault(role(in) + " does not lie inside " + role(out));
            return {};
        }
        for (std::int32_t k = 1; k <= a.points; ++k) {
            const Point2& q = a.xy(k);
            if (inside(b, q))
                continue;
            double d = HUGE_VAL;
            for (std::int32_t j = 1; j <= b.points; ++j)
                d = std::min(d, segment_distance(at(b, j), at(b, j + 1), q));
            if (d > axis_band)
                return fault(role(in) + " does not lie inside " + role(out) + ": its point " + std::to_string(k) +
                             " " + point_text(q) + " lies outside");
        }
        return {};
    }

    bool touches_axis(std::int32_t slot) const
    {
        Contour2D copy = contours[static_cast<std::size_t>(slot)];
        std::int32_t code = 0;
        CONT_AXIS_CODE(copy, code);
        return code > 0;
    }

    std::string nested_fault() const
    {
        const std::int32_t last = read.count == 4 && read.layout == 1 ? 4 : 5;
        const std::int32_t regions = read.count - read.layout + 1;
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // (inner, outer)
        if (read.layout == 2)
            pairs.emplace_back(4, 1);
        pairs.emplace_back(1, 2);
        if (regions >= 3)
            pairs.emplace_back(2, 3);
        if (regions >= 4)
            pairs.emplace_back(3, last);
        for (const auto& [in, out] : pairs)
            if (std::string f = nesting_fault(in, out, touches_axis(in) && touches_axis(out)); !f.empty())
                return f;
        return {};
    }

    std::string separate_fault() const
    {
        for (std::int32_t i = 1; i <= read.count; ++i) {
            if (i == 3)
                continue;
            if (std::string f = nesting_fault(i, 3, false); !f.empty())
                return f;
            for (std::int32_t j = i + 1; j <= read.count; ++j) {
                if (j == 3)
                    continue;
                const Contour2D& a = contours[static_cast<std::size_t>(i)];
                const Contour2D& b = contours[static_cast<std::size_t>(j)];
                if (edges_meet(a, b) || inside(b, a.xy(1)) || inside(a, b.xy(1)))
                    return fault(role(i) + " and " + role(j) + " overlap; separate sections lie apart");
            }
        }
        return {};
    }
};

}  // namespace

std::string section_file_fault(const std::string& path, std::int32_t process_type)
{
    Check check{path, {}, {}};
    ContourEntries entries = contour_file_state().entries;
    std::string error;
    if (!read_contour_file(path, entries, check.slots, check.read, error))
        return error;
    if (const std::string fault = section_roles_fault(check.read, process_type); !fault.empty())
        return check.fault(fault);
    for (std::int32_t slot = 1; slot <= check.read.count; ++slot) {
        CRS_TO_CONT(check.contours[static_cast<std::size_t>(slot)], slot, check.slots);
        if (std::string f = check.shape_fault(slot); !f.empty())
            return f;
    }
    return separate_section_type(process_type) ? check.separate_fault() : check.nested_fault();
}

}  // namespace kalvix::model
