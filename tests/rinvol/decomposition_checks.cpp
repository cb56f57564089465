/*
 * Loads contour input into the global store and judges the resulting decomposition for the tests.
 * A test writes the input, which also empties the store, then reads it back and may cut it up. The
 * polygon loops are then walked to collect faults as text and to sum areas, which can be compared
 * with an area taken straight from the input file. Faults are returned, not asserted, so the
 * caller decides what counts as failure.
 */
#include "decomposition_checks.hpp"

#include "rinvol/geometry.hpp"
#include "support/contour_regions.hpp"

#include <cmath>
#include <numbers>

namespace rinvol_checks {

using namespace rinvol;

void write_input(const exchange::ContourFile& file, Build build)
{
    exchange::write_contour_file(input_file_name(build), file);
    state().reset();
}

// The reference points into the global state, so a later load changes what an earlier caller's
// reference shows.
Decomposition& read_input(Build build, bool set_up)
{
    read_contour_input(build);
    if (set_up)
        set_up_decomposition(build);
    return state().store.dec;
}

Decomposition& load(const exchange::ContourFile& file, Build build, bool set_up)
{
    write_input(file, build);
    return read_input(build, set_up);
}

// An empty result means no fault was found. Pass convex as false while reflex corners may remain,
// for instance after a single bridge or diagonal.
std::vector<std::string> problems(const Decomposition& d, bool convex)
{
    std::vector<std::string> found;
    const auto fault = [&](int32_t v, const std::string& what) {
        found.push_back("vertex-use " + std::to_string(v) + " at " + point_text(d.at(v)) + ": " + what);
    };
    // Records are numbered from 1, so slot 0 stays unused.
    std::vector<int> seen(static_cast<std::size_t>(d.use_count) + 1, 0);
    for (int32_t p = 1; p <= d.poly_count; ++p) {
        const int32_t head = d.poly_head(p);
        std::vector<int32_t> loop;
        // The bound ends the walk after use_count + 1 records, so a chain that circles without
        // meeting its head cannot hang the test.
        for (int32_t v = head; loop.size() <= static_cast<std::size_t>(d.use_count); v = d.next(v)) {
            loop.push_back(v);
            if (d.next(v) == head)
                break;
        }
        // The records of an unclosed polygon are not tallied, so the last pass reports them as
        // well.
        if (d.next(loop.back()) != head) {
            found.push_back("polygon " + std::to_string(p) + " does not close");
            continue;
        }
        double area2 = 0.0;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const int32_t v = loop[i];
            if (v < 1 || v > d.use_count) {
                found.push_back("polygon " + std::to_string(p) + " holds record " + std::to_string(v));
                continue;
            }
            ++seen[static_cast<std::size_t>(v)];
            // Adding the size before the modulo wraps the first record to the last one: for i = 0
            // in a loop of 4 it picks index 3.
            const int32_t before = loop[(i + loop.size() - 1) % loop.size()];
            const Point& a = d.at(v);
            const Point& b = d.at(d.next(v));
            // Shoelace sum, twice the signed area: the unit square walked counterclockwise gives 0
            // + 1 + 1 + 0 = 2.
            area2 += a.x * b.y - b.x * a.y;
            if (d.use(v).polygon != p)
                fault(v, "polygon field " + std::to_string(d.use(v).polygon) + " on the loop of " + std::to_string(p));
            // VERTEX_ANGLE counts a cosine within the tolerance of +-1 as
            // exactly +-1, so an angle within acos(1 - tolerance) (0.8 degrees
            // at the least tolerance) of 0 or pi snaps to it, while the angles
            // on both sides of a diagonal are kept as differences.
            const double angle = VERTEX_ANGLE(d.at(before), a, b);
            const double stored = d.use_angle(v);
            // Twice the snapping band, plus a little for rounding: a band of 0.8 degrees allows a
            // difference of 1.6.
            const double snap = 2.0 * std::acos(1.0 - tolerance()) + 1e-9;
            if (std::abs(angle - stored) > snap)
                fault(v, "angle " + std::to_string(stored) + " where the loop makes " + std::to_string(angle));
            // Both angles are tested because they may differ by up to snap. Exactly pi passes, as
            // points inserted on a straight side have it.
            if (convex && (stored > pi() + tolerance() || angle > pi() + tolerance()))
                fault(v, "reflex angle " + std::to_string(stored));
            const int32_t t = d.use(v).twin;
            if (t > 0) {
                // Twins run along one segment in opposite directions, so each must start at the
                // point where the other ends. With uses 1 to 6 at points 1 to 3 and uses 3 to 5 at
                // points 3 to 1, uses 1 and 3 match.
                if (d.use(t).twin != v)
                    fault(v, "twin " + std::to_string(t) + " does not point back");
                else if (d.use(t).point != d.use(d.next(v)).point || d.use(d.next(t)).point != d.use(v).point)
                    fault(v, "twin " + std::to_string(t) + " runs along another segment");
            }
        }
        // Written as a negation so that an area that is not a number is reported too, along with
        // zero and clockwise loops.
        if (!(area2 > 0.0))
            found.push_back("polygon " + std::to_string(p) + " is not counterclockwise");
    }
    // Zero means a record no closed loop reaches, two or more a record visited repeatedly.
    for (int32_t v = 1; v <= d.use_count; ++v)
        if (seen[static_cast<std::size_t>(v)] != 1)
            fault(v, "on " + std::to_string(seen[static_cast<std::size_t>(v)]) + " polygon loops");
    return found;
}

// Twice the area over all polygons. An edge walked once each way cancels out, so diagonals and
// bridges leave the sum unchanged.
double total_area2(const Decomposition& d)
{
    double sum = 0.0;
    for (int32_t p = 1; p <= d.poly_count; ++p)
        d.for_each_in_loop(d.poly_head(p), [&](int32_t v) {
            const Point& a = d.at(v);
            const Point& b = d.at(d.next(v));
            sum += a.x * b.y - b.x * a.y;
        });
    return sum;
}

double region_area2(const exchange::ContourFile& file)
{
    double sum = 0.0;
    // In this mode the points lie curve after curve in the list. The first curve counts positive
    // and the rest are subtracted: doubled areas of 32 and 3 give 29.
    if (file.input_mode == 1) {
        std::size_t k = 0;
        for (std::size_t c = 0; c < file.curve_sizes.size(); ++c) {
            testing_support::Outline o(file.points.begin() + static_cast<std::ptrdiff_t>(k),
                                       file.points.begin() + static_cast<std::ptrdiff_t>(k + file.curve_sizes[c]));
            k += static_cast<std::size_t>(file.curve_sizes[c]);
            sum += (c == 0 ? 1.0 : -1.0) * testing_support::outline_area2(o);
        }
        return sum;
    }
    std::size_t k = 0;
    for (std::size_t c = 0; c < file.curve_sizes.size(); ++c) {
        testing_support::Outline o;
        for (std::int32_t j = 0; j < file.curve_sizes[c]; ++j, ++k) {
            // The sign and an offset of 100000 are stripped to get the point number, counted from
            // 1: -100003 becomes 3.
            std::int32_t p = std::abs(file.curve_points[k]);
            if (p > 100000)
                p -= 100000;
            o.push_back(file.points[static_cast<std::size_t>(p - 1)]);
        }
        // Code 0 adds the curve and a positive code subtracts it; a negative code contributes
        // nothing, though k has still moved past its entries.
        if (file.curve_codes[c] == 0)
            sum += testing_support::outline_area2(o);
        else if (file.curve_codes[c] > 0)
            sum -= testing_support::outline_area2(o);
    }
    return sum;
}

// Returns copies in loop order beginning at first, so they stay valid when the store changes.
std::vector<Point> loop_points(const Decomposition& d, std::int32_t first)
{
    std::vector<Point> points;
    d.for_each_in_loop(first, [&](int32_t v) { points.push_back(d.at(v)); });
    return points;
}

// Keeps failure output short: 15 problems give 12 lines and then "... 3 more"; none give an empty
// string.
std::string listed(const std::vector<std::string>& problems)
{
    std::string s;
    for (std::size_t k = 0; k < problems.size() && k < 12; ++k)
        s += "  " + problems[k] + "\n";
    if (problems.size() > 12)
        s += "  ... " + std::to_string(problems.size() - 12) + " more\n";
    return s;
}

}  // namespace rinvol_checks
