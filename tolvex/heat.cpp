#include "tolvex/heat.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/node_fields.hpp"

#include "platform/c_text.hpp"
#include "platform/f32.hpp"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tolvex {

using platform::f32;

namespace {

constexpr int NP = points_on_line;

struct Sample {
    double vx, vy, h, ti;
    double crossing;  // the time the point takes to cross its element's extent along its flow, s
};

// The temperatures of the line's points after each step, step by step.
struct LineHistory {
    std::vector<double> t;
    void add(const std::vector<double>& PT) { t.insert(t.end(), PT.begin() + 1, PT.end()); }
};

// The radial extent of the mesh at a height: the least and the largest radius
// where the straight sides of its elements cross it.  The elements go into
// bands of height once, so that a look-up visits only those of its band.
class Sections {
public:
    explicit Sections(const ModuleData& d) : d_(d)
    {
        double y1 = -1e300;
        for (int n = 1; n <= d.sizes.nn; ++n) {
            y0_ = std::min(y0_, d.f.xy(2, n));
            y1 = std::max(y1, d.f.xy(2, n));
        }
        const int count = std::max(1, std::min(256, d.sizes.ne));
        height_ = y1 > y0_ ? (y1 - y0_) / count : 1.0;
        // The entry and exit faces are looked at from just inside: their
        // nodes' heights differ in the last bits.
        inside_ = 1e-6 * (y1 - y0_);
        y1_ = y1;
        bands_.assign(static_cast<std::size_t>(count), {});
        for (int e = 1; e <= d.sizes.ne; ++e) {
            double lo = 1e300, hi = -1e300;
            for (int k = 1; k <= 3; ++k) {
                const double y = d.f.xy(2, corner(k, e));
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
            for (int b = band(lo); b <= band(hi); ++b)
                bands_[static_cast<std::size_t>(b)].push_back(e);
        }
    }

    // Inner and outer radius at height y (mm); false where no element reaches.
    bool at(double y, double& inner, double& outer) const
    {
        inner = 1e300;
        outer = -1e300;
        y = std::clamp(y, y0_ + inside_, std::max(y0_ + inside_, y1_ - inside_));
        for (const int e : bands_[static_cast<std::size_t>(band(y))])
            for (int k = 1; k <= 3; ++k) {
                const int a = corner(k, e), b = corner(k % 3 + 1, e);
                const double xa = d_.f.xy(1, a), ya = d_.f.xy(2, a), xb = d_.f.xy(1, b), yb = d_.f.xy(2, b);
                if ((ya - y) * (yb - y) > 0.0)
                    continue;
                if (ya == yb) {
                    inner = std::min({inner, xa, xb});
                    outer = std::max({outer, xa, xb});
                } else {
                    const double x = xa + (y - ya) * (xb - xa) / (yb - ya);
                    inner = std::min(inner, x);
                    outer = std::max(outer, x);
                }
            }
        return outer > inner;
    }

private:
    int corner(int k, int e) const { return std::abs(d_.f.elem_conn(k, e)); }
    int band(double y) const
    {
        const double b = std::floor((y - y0_) / height_);
        return static_cast<int>(std::clamp(b, 0.0, static_cast<double>(bands_.size() - 1)));
    }

    const ModuleData& d_;
    double y0_ = 1e300, y1_ = 0.0, height_ = 1.0, inside_ = 0.0;
    std::vector<std::vector<int>> bands_;
};

// The mean of the line's temperature profile at one step over the shares a to
// b (a <= b) of its flow: the points' shares F[j] of the entry section (its
// area from the bore or the axis over the whole) order them, the profile
// runs linear between them.  Where nothing of a to b lies within the line
// the nearest point's temperature stands.
double share_mean(const std::vector<double>& F, const double* T, double a, double b, double own)
{
    a = std::max(a, F[0]);
    b = std::min(b, F[NP - 1]);
    if (!(b > a))
        return own;
    double heat = 0.0;
    for (int j = 0; j + 1 < NP; ++j) {
        const double lo = std::max(a, F[j]), hi = std::min(b, F[j + 1]);
        if (!(hi > lo))
            continue;
        const double span = F[j + 1] - F[j];
        const auto at = [&](double f) { return span > 0.0 ? T[j] + (T[j + 1] - T[j]) * (f - F[j]) / span : T[j]; };
        heat += (hi - lo) * (at(lo) + at(hi)) / 2.0;
    }
    return heat / (b - a);
}

// The node temperatures of a sweep.
//
// A point of the line stands for a fixed share of the flow: its share of the
// entry section.  A node is placed by its share of the section at its height
// (from the bore or the axis, by area) and takes the line at the step whose
// point came nearest to it in share and height (squared distance below 1e10
// mm^2, the share scaled by the entry's radial extent), the earliest in the
// sweep on a tie: the points are kept as the sweep meets them and the nodes
// are given their temperatures once, at the end, through a grid of the
// points.  (The locator keeps the last of equally near points, so it is
// handed the points last first.)  A point that stands where it stood the
// step before is not kept again: the earlier one wins every tie, and a line
// held still would heap up copies that the grid's look-up ties to each other
// in pairs.
//
// A node does not take that point's temperature but the line's mean over the
// node's own ring: half the area between it and its neighbour on either
// side (the farthest radial reach of the elements it belongs to), the share
// a mean over the section linear between the nodes gives it.  The friction heat
// stays in a skin far thinner than an element where the wire runs fast; a
// node that took the skin's temperature would spread it over its whole ring,
// and the exit section would hold several times the heat the line carries.
// Placing by shares keeps each point's heat with its share of the section
// where the flow solution's streamlines draw together or apart more than its
// section does.  So the mean over a section is the line's mean over the
// flow, a uniform profile gives its own temperature, and the heat balance of
// the pass is that of the line.
class NearestPoints {
public:
    NearestPoints(std::vector<double> shares, double scale_mm)
        : shares_(std::move(shares)), scale_(scale_mm), last_y_(shares_.size(), std::nan(""))
    {}

    // The j-th (0-based) point of the line at a step, its temperature the
    // index-th of the line's history.
    void add(int j, double y_mm, int index)
    {
        double& last = last_y_[static_cast<std::size_t>(j)];
        if (y_mm == last)
            return;
        last = y_mm;
        points_.push_back({scale_ * shares_[static_cast<std::size_t>(j)], y_mm, index});
    }

    void give_temperatures(const LineHistory& line) const
    {
        if (points_.empty())
            return;
        ModuleData& d = data();
        const int nn = d.sizes.nn;
        // Each node's radial reach inwards and outwards within its elements, mm.
        std::vector<double> inward(static_cast<std::size_t>(nn) + 1, 0.0), outward(inward);
        for (int e = 1; e <= d.sizes.ne; ++e)
            for (int a = 1; a <= d.sizes.nn_el; ++a) {
                const int i = std::abs(d.f.elem_conn(a, e));
                if (i < 1 || i > nn)
                    continue;
                for (int b = 1; b <= d.sizes.nn_el; ++b) {
                    const int j = std::abs(d.f.elem_conn(b, e));
                    if (j < 1 || j > nn)
                        continue;
                    const double dx = d.f.xy(1, j) - d.f.xy(1, i);
                    outward[static_cast<std::size_t>(i)] = std::max(outward[static_cast<std::size_t>(i)], dx);
                    inward[static_cast<std::size_t>(i)] = std::max(inward[static_cast<std::size_t>(i)], -dx);
                }
            }
        const Sections sections(d);
        std::vector<platform::ScanLocator::Element> last_first(points_.size());
        std::transform(points_.rbegin(), points_.rend(), last_first.begin(), [](const Point& p) {
            platform::ScanLocator::Element e;
            e.cx = e.xmin = e.xmax = p.x;
            e.cy = e.ymin = e.ymax = p.y;
            return e;
        });
        // The locator takes the entries over: one entry per kept point, a
        // copy of them was the sweep's largest.
        const platform::ScanLocator locator(std::move(last_first), platform::CentroidMeasure::squared_distance,
                                            std::nextafter(1e10, 0.0));
        const int count = static_cast<int>(points_.size());
        for (int i = 1; i <= nn; ++i) {
            const double x = d.f.xy(1, i), y = d.f.xy(2, i);
            double inner = 0.0, outer = 0.0;
            const bool placed = sections.at(y, inner, outer);
            const double bore = std::max(inner, 0.0);
            const auto share = [&](double r) {
                return placed ? std::clamp((r * r - bore * bore) / (outer * outer - bore * bore), 0.0, 1.0) : 0.0;
            };
            const double f = share(std::clamp(x, bore, std::max(outer, bore)));
            const int k = locator.nearest(scale_ * f, y);
            if (k < 0)
                continue;
            const int index = points_[static_cast<std::size_t>(count - 1 - k)].index;
            const double* T = &line.t[static_cast<std::size_t>(index - index % NP)];
            const double own = T[index % NP];
            // The node's ring: half the area between it and its neighbour on
            // either side, as a mean over the section weights the nodes.
            const double lo = (share(x - inward[static_cast<std::size_t>(i)]) + f) / 2.0;
            const double hi = (f + share(x + outward[static_cast<std::size_t>(i)])) / 2.0;
            d.f.temp(i) = placed ? share_mean(shares_, T, lo, hi, own) : own;
        }
    }

private:
    struct Point {
        double x, y;  // the share scaled to mm, the height in mm
        int index;    // in the line's history
    };
    std::vector<double> shares_;  // of the points 0 .. NP-1
    double scale_;
    std::vector<double> last_y_;  // the height each point was last kept at
    std::vector<Point> points_;
};

// The flow at a point of the line: the values of the element found for it,
// no further than the element's corners hold.  A point the flow carried just
// beyond the mesh (past the exit face, or out of the surface where the die
// turns the flow) takes the element of the nearest centroid, and that
// element's linear field continued out to the point can give a negative rate
// or stress intensity, a heat sink, or a source many times the largest in the
// mesh, and the line's temperatures then run away.  Within the element the
// bound changes nothing.
Sample sample_at(const PointLocator& locator, double x_mm, double y_mm)
{
    int element, outside;
    locator.find(x_mm, y_mm, element, outside);
    Sample s;
    double ex, ey, exy, et;
    INTERP_CORNERS(element, x_mm, y_mm, s.vx, s.vy, s.h, ex, ey, exy, et, s.ti);
    {
        const SolverFields& f = data().f;
        const auto within_corners = [&](double value, auto&& at) {
            double lo = 1e300, hi = -1e300;
            for (int k = 1; k <= 3; ++k) {
                const double c = at(std::abs(f.elem_conn(k, element)));
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
            return std::clamp(value, lo, hi);
        };
        s.vx = within_corners(s.vx, [&](int n) { return f.v(1, n); });
        s.vy = within_corners(s.vy, [&](int n) { return f.v(2, n); });
        s.h = within_corners(s.h, [&](int n) { return f.h(n); });
        s.ti = within_corners(s.ti, [&](int n) { return f.ti(n); });
        // The element's extent along the point's flow (mm) over its speed
        // (m/s), in seconds.
        const double speed = std::hypot(s.vx, s.vy);
        double lo = 1e300, hi = -1e300;
        for (int k = 1; k <= 3; ++k) {
            const int n = std::abs(f.elem_conn(k, element));
            const double along = speed > 0.0 ? (f.xy(1, n) * s.vx + f.xy(2, n) * s.vy) / speed : 0.0;
            lo = std::min(lo, along);
            hi = std::max(hi, along);
        }
        s.crossing = speed > 0.0 ? (hi - lo) / speed / kMillimetresPerMetre : 1e300;
    }
    return s;
}

}  // namespace

HeatReport HEAT_SOLVE()
{
    const ModuleData& d = data();
    const auto& xy = d.f.xy;
    HeatLine line;
    line.z_in = 1e10;
    line.z_out = -1e10;
    line.r_out = -1e10;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        line.z_in = std::min(line.z_in, xy(2, n));
        line.z_out = std::max(line.z_out, xy(2, n));
        line.r_out = std::max(line.r_out, xy(1, n));
    }
    line.r_in = 1e10;
    for (int n = 1; n <= d.sizes.nn; ++n)
        if (xy(2, n) < line.z_in + f32(0.001))
            line.r_in = std::min(line.r_in, xy(1, n));

    const HeatParams& h = d.heat;
    line.z_contact_start = h.z_contact_start;
    line.z_contact_end = h.z_contact_end;
    line.alpha_free = h.alpha_free;
    line.alpha_contact = h.alpha_contact;
    line.t_entry = h.t_entry;
    line.t_ambient = h.t_ambient;
    return HEAT_PROFILE(line);
}

HeatReport HEAT_PROFILE(const HeatLine& line)
{
    ModuleData& d = data();
    const Material& mat = d.mat(1);
    HeatReport rep;

    // The line in metres.
    const double r_in = line.r_in / kMillimetresPerMetre;
    const double r_out = line.r_out / kMillimetresPerMetre;
    const double z_in = line.z_in / kMillimetresPerMetre;
    const double z_out = line.z_out / kMillimetresPerMetre;
    const double alpha_free = line.alpha_free, alpha_contact = line.alpha_contact;
    const double z_start = line.z_contact_start, z_end = line.z_contact_end;
    const double t_entry = line.t_entry, t_ambient = line.t_ambient;

    // Point spacing, transit time and the time-step rule: n = t / (2 h^2 / a)
    // within 100 and 1000, a the diffusivity.
    if (!(d.vmax_in > 0.0)) {
        rep.failure = "no inflow speed (largest input speed is 0)";
        return rep;
    }
    const double h = (r_out - r_in) / (NP - 1);
    if (!(h > 0.0)) {
        rep.failure = "no radial extent at the entry plane";
        return rep;
    }
    const double t = (z_out - z_in) / d.vmax_in;
    const double a = mat.D(3) / (mat.D(1) * mat.D(2));
    double n = t / (2.0 * h * h / a);
    if (n > max_planned_heat_steps)
        n = max_planned_heat_steps;
    if (n < min_planned_heat_steps)
        n = min_planned_heat_steps;
    const double dt = t / n;
    rep.steps_planned = n;
    rep.dt = dt;
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        rep.failure = "time step is not positive (check the thermal constants and the mesh length)";
        return rep;
    }

    const PointLocator locator;
    // Points 1..NP (index 0 unused).
    std::vector<double> PR(NP + 1), PZ(NP + 1), PT(NP + 1), PQ(NP + 1), PVX(NP + 1), PVY(NP + 1), PTI(NP + 1);
    std::vector<double> sub(NP + 1), diag(NP + 1), super(NP + 1), rhs(NP + 1);
    LineHistory history;

    double r = r_in;
    for (int j = 1; j <= NP; ++j) {
        if (j > 1)
            r += h;
        PR[j] = r;
        PZ[j] = z_in;
        PT[j] = t_entry;
        const Sample s = sample_at(locator, kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j]);
        PQ[j] = f32(0.9) * s.ti * s.h * kHeatSourcePerTiH;
        PVX[j] = s.vx;
        PVY[j] = s.vy;
        PTI[j] = s.ti * kPascalsPerMegapascal;
    }
    // Each point's share of the entry section.
    std::vector<double> shares(NP);
    for (int j = 1; j <= NP; ++j)
        shares[static_cast<std::size_t>(j - 1)] = (PR[j] * PR[j] - r_in * r_in) / (r_out * r_out - r_in * r_in);
    NearestPoints met(std::move(shares), line.r_out - line.r_in);

    const double g1 = 0.7886751294136047, g2 = 0.21132487058639526;
    const double gauss[2][2] = {{g1, g2}, {g2, g1}};
    const int max_steps = static_cast<int>(std::ceil(n)) * max_heat_steps_factor;
    // The step from a point of the line on: the planned one, or less where a
    // point would cross its element in fewer than heat_steps_per_element
    // steps, down to 1 / finest_heat_step of the planned step.
    const auto step_from = [&](double crossing, double now) {
        return std::max(std::min(now, crossing / heat_steps_per_element), dt / finest_heat_step);
    };
    double step = dt;
    for (int j = 1; j <= NP; ++j)
        step = step_from(sample_at(locator, kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j]).crossing, step);
    // The time the line has run, in planned steps.
    double elapsed = 0.0;

    for (;;) {
        if (rep.steps >= max_heat_line_steps) {
            rep.failure = "the line of points did not leave the mesh within " + std::to_string(max_heat_line_steps) +
                          " steps (" + platform::c_number(elapsed) + " of the planned length)";
            met.give_temperatures(history);
            return rep;
        }
        if (elapsed >= max_steps) {
            rep.failure = "the line of points did not leave the mesh within " + std::to_string(max_steps) + " steps" +
                          (rep.steps == max_steps ? std::string()
                                                  : " of the planned length (" + std::to_string(rep.steps) + " in all)");
            met.give_temperatures(history);
            return rep;
        }
        ++rep.steps;
        elapsed += step / dt;

        std::fill(sub.begin(), sub.end(), 0.0);
        std::fill(diag.begin(), diag.end(), 0.0);
        std::fill(super.begin(), super.end(), 0.0);
        std::fill(rhs.begin(), rhs.end(), 0.0);
        for (int e = 1; e <= NP - 1; ++e) {
            const double r1 = PR[e], r2 = PR[e + 1];
            const double L = r2 - r1;
            const double T1 = PT[e], T2 = PT[e + 1];
            const double Tm = (T1 + T2) / 2.0;
            const double Qm = (PQ[e] + PQ[e + 1]) / 2.0;
            const double cap = 2.0 * (mat.D(1) + mat.D(4) * Tm) * (mat.D(2) + mat.D(5) * Tm) * L;
            const double k = mat.D(3) + mat.D(6) * Tm;
            double S = 0.0, q = 0.0;
            if (e == NP - 1) {
                double alpha = alpha_free;
                const double z49 = kMillimetresPerMetre * PZ[NP - 1];
                if (z_start <= z49 && z49 <= z_end) {
                    alpha = alpha_contact;
                    // The friction power on the die's surface, the surface
                    // point's slip speed times the friction stress, per unit
                    // of its axial length: a cone's surface is longer than
                    // its axis by the ratio of the slip speed to the axial
                    // speed.
                    const double slip = std::hypot(PVX[NP], PVY[NP]);
                    q = (PVY[NP] > 0.0 ? slip * slip / PVY[NP] : PVY[NP]) * PTI[NP] * d.friction * f32(0.9);
                }
                S = 2.0 * alpha * PR[NP];
            }
            // Every term is four times its integral over the element: each
            // of the two points weighs 1 instead of L / 2, and the capacity,
            // the source and the surface terms carry a further 2 L / L.  The
            // conduction's integral of r k (dN/dr)^2, L / 2 per point times
            // k / L^2, takes the same factor as 2 r k / L; with r k / L the
            // line conducted at half the material's conductivity.
            const double conduction = 2.0 * k / L;
            double K11 = 0.0, K12 = 0.0, K22 = 0.0, F1 = 0.0, F2 = 0.0;
            for (const auto& g : gauss) {
                const double N1 = g[0], N2 = g[1];
                const double rg = N1 * r1 + N2 * r2;
                const double Tg = N1 * T1 + N2 * T2;
                K11 += N1 * N1 * rg * cap / step + rg * conduction;
                K12 += N1 * N2 * rg * cap / step - rg * conduction;
                K22 += N2 * N2 * rg * cap / step + rg * conduction + S;
                F1 += N1 * rg * cap * Tg / step + N1 * rg * 2.0 * Qm * L;
                F2 += N2 * rg * cap * Tg / step + N2 * rg * 2.0 * Qm * L + S * t_ambient + 2.0 * PR[NP] * q;
            }
            diag[e] += K11;
            diag[e + 1] += K22;
            super[e] += K12;
            sub[e + 1] += K12;
            rhs[e] += F1;
            rhs[e + 1] += F2;
        }

        // LAPACK keeps the sub-diagonal from its first entry: row i + 1's
        // entry left of the diagonal is dl[i - 1].
        const lapack_int info =
            LAPACKE_dgtsv(LAPACK_COL_MAJOR, NP, 1, &sub[2], &diag[1], &super[1], &rhs[1], NP);
        if (info != 0) {
            rep.failure = info > 0 ? "the heat conduction system is singular at row " + std::to_string(info)
                                   : "the heat conduction system was refused by the solver";
            met.give_temperatures(history);
            return rep;
        }
        const int first = static_cast<int>(history.t.size());
        for (int j = 1; j <= NP; ++j) {
            PT[j] = rhs[j];
            met.add(j - 1, kMillimetresPerMetre * PZ[j], first + j - 1);
        }
        history.add(PT);

        // The flow at the points where they stand, and the step that takes
        // them on: its source heats them in the next step.
        step = dt;
        for (int j = 1; j <= NP; ++j) {
            const Sample s = sample_at(locator, kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j]);
            PQ[j] = s.h * s.ti * kHeatSourcePerTiH;
            PVX[j] = s.vx;
            PVY[j] = s.vy;
            PTI[j] = s.ti * kPascalsPerMegapascal;
            step = step_from(s.crossing, step);
        }
        for (int j = 1; j <= NP; ++j) {
            PR[j] += PVX[j] * step;
            PZ[j] += PVY[j] * step;
        }
        double z_min = 1e10;
        for (int j = 1; j <= NP; ++j)
            z_min = std::min(z_min, PZ[j]);
        if (!(z_min <= z_out))
            break;
    }
    met.give_temperatures(history);
    return rep;
}

}  // namespace tolvex
