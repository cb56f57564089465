/*
 * Turns the solved nodal fields into a few figures for the whole pass by integrating them over the
 * axisymmetric mesh. PASS_POST adds up power in the elements and along the die sides, divides it
 * by the exit throughput and stores the totals in the shared module data. VOLUME_BALANCE only
 * reads that data: it picks the sections, gets the flux of each from section_flux and returns
 * their spread. Both need a finished solve, and both take connectivity through std::abs because a
 * negative sign there is only a marker.
 */
#include "tolvex/pass_post.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>
#include <cmath>
#include <cstdlib>

namespace tolvex {

int PASS_POST(std::string* failure)
{
    ModuleData& d = data();
    const SolverFields& f = d.f;
    const ElemRule& rule = d.rule;
    // This pi cancels out of the drawing stress, where it stands in both the power and the area,
    // but it stays in the force. It is about 5e-8 too small in relative terms, so areas here
    // differ slightly from the sections below.
    const double pi = platform::f32(3.1415925);  // 3.141592502593994
    const double two_pi = 2.0 * pi;

    double p_def = 0.0;
    for (int e = 1; e <= d.sizes.ne; ++e) {
        Six x, y, ti, h;
        element_coords(e, x, y);
        for (int k = 1; k <= 6; ++k) {
            const int n = std::abs(f.elem_conn(k, e));
            ti[k - 1] = f.ti(n);
            h[k - 1] = f.h(n);
        }
        for (int q = 1; q <= rule.npts; ++q) {
            double xq = 0.0, tq = 0.0, hq = 0.0;
            for (int k = 1; k <= 6; ++k) {
                xq += rule.N(k, q) * x[k - 1];
                tq += rule.N(k, q) * ti[k - 1];
                hq += rule.N(k, q) * h[k - 1];
            }
            Mat2 J, Jinv;
            double det;
            JACOBIAN_TRI(J, Jinv, q, rule.npts, 6, rule.dN_dL1, rule.dN_dL2, x.data(), y.data(), det);
            // Each Gauss point stands for a ring of circumference 2 pi xq. The factor 1000 is also
            // in the friction power and in the divisor, so it must change in all three places or
            // in none.
            p_def += hq * xq * 1000.0 * two_pi * tq * det * rule.weight(q);
        }
    }

    double p_fric = 0.0;
    for (int s = 1; s <= d.sizes.nside; ++s) {
        const auto& nodes = d.bnd.side(s).nodes;
        const int a = nodes[0], b = nodes[1], c = nodes[2];
        // The corner codes alone decide; the mid-side node b enters the means below whatever its
        // own code is.
        if (f.node_code(a) != 73 || f.node_code(c) != 73)
            continue;
        auto speed = [&](int n) { return std::sqrt(f.v(1, n) * f.v(1, n) + f.v(2, n) * f.v(2, n)); };
        const double t_mean = (f.ti(a) + f.ti(b) + f.ti(c)) / 3.0;
        const double v_mean = (speed(a) + speed(b) + speed(c)) / 3.0;
        const double x_mean = (f.xy(1, a) + f.xy(1, b) + f.xy(1, c)) / 3.0;
        // The length is taken straight from corner to corner, so a mid-side node off that line
        // does not lengthen the side.
        const double chord = std::sqrt((f.xy(1, a) - f.xy(1, c)) * (f.xy(1, a) - f.xy(1, c)) +
                                       (f.xy(2, a) - f.xy(2, c)) * (f.xy(2, a) - f.xy(2, c)));
        p_fric += t_mean * d.friction * v_mean * 1000.0 * x_mean * two_pi * chord;
    }

    // The exit section runs from the innermost to the outermost exit node: from
    // the axis for a wire, from the bore for a tube, whose section is a ring.
    double r_min = 0.0, r_max = 0.0, v_max = 0.0;
    bool exit_found = false;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        const int code = f.node_code(n);
        if (code != 10 && code != 74)
            continue;
        // The first exit node sets r_min, since a start at 0 would turn every ring into a disc.
        // With radii from 2 to 5 the area is pi (25 - 4) = 21 pi.
        r_min = exit_found ? std::min(r_min, f.xy(1, n)) : f.xy(1, n);
        exit_found = true;
        r_max = std::max(r_max, f.xy(1, n));
        v_max = std::max(v_max, f.v(2, n));
    }
    const double area = pi * r_max * r_max - pi * r_min * r_min;
    const double divisor = v_max * area * 1000.0;
    // The negated comparison also catches a divisor that is not a number. The return value is 0 on
    // both paths, so a caller learns of the failure from the text or the zero totals.
    if (!exit_found || !(divisor > 0.0)) {
        // Without an exit section the power has nothing to be divided by.
        d.totals = {0.0, 0.0};
        if (failure)
            *failure = !exit_found ? "no exit node (code 10 or 74)"
                                   : "no exit node has a positive axial speed";
        return 0;
    }
    d.totals.draw_stress = (p_fric + p_def) / divisor;
    d.totals.draw_force = area * d.totals.draw_stress;
    if (failure)
        failure->clear();
    return 0;
}

namespace {

// The flux through y = Y: over every element the line crosses.  A face (Y
// the smallest or largest y of the mesh) is met by the sides of its
// elements, whose corners lie on it up to `tolerance`; a section within is to
// lie further than that from every corner (VOLUME_BALANCE moves it).
double section_flux(double Y, double tolerance)
{
    const ModuleData& d = data();
    const SolverFields& f = d.f;
    const double pi = 3.141592653589793;
    // Gauss points and weights on [0, 1].
    const double g[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)};
    const double w[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
    double flux = 0.0;
    for (int e = 1; e <= d.sizes.ne; ++e) {
        int n[6];
        for (int k = 0; k < 6; ++k)
            n[k] = std::abs(f.elem_conn(k + 1, e));
        // Corners within the tolerance get exactly the value Y, which makes the equality tests
        // below reliable.
        const auto snapped = [&](double y) { return std::fabs(y - Y) <= tolerance ? Y : y; };
        const double y0 = snapped(f.xy(2, n[0])), y1 = snapped(f.xy(2, n[1])), y2 = snapped(f.xy(2, n[2]));
        if (Y < std::min({y0, y1, y2}) || Y > std::max({y0, y1, y2}))
            continue;
        // The points of the corner triangle's edges on the line, in area
        // coordinates.
        std::array<std::array<double, 3>, 4> at{};
        int count = 0;
        const double ys[3] = {y0, y1, y2};
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3;
            // A side lying on the line is the whole crossing and replaces any point found before
            // it. On a face only one element owns such a side; inside the mesh two would, and the
            // flux would count twice.
            if (ys[a] == Y && ys[b] == Y) {
                at[0] = {0.0, 0.0, 0.0};
                at[0][static_cast<std::size_t>(a)] = 1.0;
                at[1] = {0.0, 0.0, 0.0};
                at[1][static_cast<std::size_t>(b)] = 1.0;
                count = 2;
                break;
            }
            if ((ys[a] - Y) * (ys[b] - Y) <= 0.0 && ys[a] != ys[b] && count < 4) {
                // For ends at y = 1 and 3 and a line at 1.5, t is 0.25, so the point takes 0.75 of
                // corner a and 0.25 of corner b.
                const double t = (Y - ys[a]) / (ys[b] - ys[a]);
                std::array<double, 3> L{0.0, 0.0, 0.0};
                L[static_cast<std::size_t>(a)] = 1.0 - t;
                L[static_cast<std::size_t>(b)] = t;
                at[static_cast<std::size_t>(count++)] = L;
            }
        }
        if (count < 2)
            continue;
        const auto x_of = [&](const std::array<double, 3>& L) {
            return L[0] * f.xy(1, n[0]) + L[1] * f.xy(1, n[1]) + L[2] * f.xy(1, n[2]);
        };
        // The crossing: from the innermost to the outermost of its points.
        int lo = 0, hi = 0;
        for (int k = 1; k < count; ++k) {
            if (x_of(at[static_cast<std::size_t>(k)]) < x_of(at[static_cast<std::size_t>(lo)]))
                lo = k;
            if (x_of(at[static_cast<std::size_t>(k)]) > x_of(at[static_cast<std::size_t>(hi)]))
                hi = k;
        }
        const std::array<double, 3>& A = at[static_cast<std::size_t>(lo)];
        const std::array<double, 3>& B = at[static_cast<std::size_t>(hi)];
        const double length = x_of(B) - x_of(A);
        // An element that touches the line with a single corner gets that corner from two edges;
        // the crossing has no length and adds nothing.
        if (!(length > 0.0))
            continue;
        for (int q = 0; q < 3; ++q) {
            const double L1 = A[0] + g[q] * (B[0] - A[0]);
            const double L2 = A[1] + g[q] * (B[1] - A[1]);
            const double L3 = A[2] + g[q] * (B[2] - A[2]);
            // The mid-side nodes are ordered 1-3, 1-2, 2-3; the shape functions must keep this
            // order to match the connectivity.
            const double N[6] = {L1 * (2.0 * L1 - 1.0), L2 * (2.0 * L2 - 1.0), L3 * (2.0 * L3 - 1.0),
                                 4.0 * L1 * L3,         4.0 * L1 * L2,         4.0 * L2 * L3};
            double vy = 0.0, x = 0.0;
            for (int k = 0; k < 6; ++k) {
                vy += N[k] * f.v(2, n[k]);
                x += N[k] * f.xy(1, n[k]);
            }
            // The sign of vy is kept, so backward flow reduces the flux.
            flux += w[q] * length * 2.0 * pi * x * vy;
        }
    }
    return flux;
}

}  // namespace

exchange::VolumeBalance VOLUME_BALANCE()
{
    const ModuleData& d = data();
    const SolverFields& f = d.f;
    exchange::VolumeBalance b;
    const int nn = d.sizes.nn;
    if (nn <= 0 || d.sizes.ne <= 0)
        return b;
    double y_min = f.xy(2, 1), y_max = f.xy(2, 1);
    for (int i = 2; i <= nn; ++i) {
        y_min = std::min(y_min, f.xy(2, i));
        y_max = std::max(y_max, f.xy(2, i));
    }
    const double span = y_max - y_min;
    // In mm^2 times m/s, which is cm^3/s.
    const double tolerance = 1e-9 * span;
    b.entry = section_flux(y_min, tolerance);
    b.exit = section_flux(y_max, tolerance);

    std::vector<double> at;
    for (int k = 1; k <= 24; ++k)
        at.push_back(y_min + span * k / 25.0);
    // The contact zone is cut to the mesh; if the two do not overlap, z1 is not above z0 and no
    // die sections are added.
    const double z0 = std::max(d.heat.z_contact_start, y_min), z1 = std::min(d.heat.z_contact_end, y_max);
    // Sections sit at the middle of twelve equal slices: a zone from 10 to 22 gives 10.5, 11.5 and
    // so on to 21.5.
    if (z1 > z0)
        for (int k = 0; k < 12; ++k)
            at.push_back(z0 + (z1 - z0) * (k + 0.5) / 12.0);
    const double nudge = 1e-6 * span;
    bool first = true;
    for (double Y : at) {
        // Off every corner.
        for (int tries = 0; tries < 100; ++tries) {
            bool on_corner = false;
            // The band is twice the tolerance, so section_flux cannot snap a corner onto a section
            // that passes here. One nudge is a thousand tolerances and clears the node that caused
            // it, but may meet another, hence the repeated tries.
            for (int i = 1; i <= nn && !on_corner; ++i)
                on_corner = std::fabs(f.xy(2, i) - Y) <= 2.0 * tolerance;
            if (!on_corner)
                break;
            Y += nudge;
        }
        const double q = section_flux(Y, tolerance);
        b.sectionLeast = first ? q : std::min(b.sectionLeast, q);
        b.sectionMost = first ? q : std::max(b.sectionMost, q);
        first = false;
        ++b.sections;
    }
    // The least and the greatest section flux are enough, because the one furthest from the exit
    // flux is always one of them.
    double largest = std::fabs(b.entry - b.exit);
    if (b.sections > 0)
        largest = std::max({largest, std::fabs(b.sectionLeast - b.exit), std::fabs(b.sectionMost - b.exit)});
    // In percent of the exit flux: entry 99, exit 100 and sections from 98.5 to 100.2 give 1.5. A
    // zero exit flux gives not-a-number instead of a division by zero.
    b.largestDifference = b.exit != 0.0 ? 100.0 * largest / std::fabs(b.exit)
                                        : std::numeric_limits<double>::quiet_NaN();
    return b;
}

}  // namespace tolvex
