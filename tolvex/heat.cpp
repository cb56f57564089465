#include "tolvex/heat.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/node_fields.hpp"

#include "platform/f32.hpp"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tolvex {

using platform::f32;

namespace {

constexpr int NP = points_on_line;

struct Sample {
    double vx, vy, h, ti;
};

// The node temperatures of a sweep.  Every node takes the temperature of the
// point that came nearest to it (squared distance below 1e10 mm^2), the
// earliest in the sweep on a tie: the points are kept as the sweep meets them
// and the nodes are given their temperatures once, at the end, through a grid
// of the points.  (The locator keeps the last of equally near points, so it
// is handed the points last first.)
class NearestPoints {
public:
    void add(double x_mm, double y_mm, double temperature)
    {
        platform::ScanLocator::Element p;
        p.cx = p.xmin = p.xmax = x_mm;
        p.cy = p.ymin = p.ymax = y_mm;
        points_.push_back(p);
        temperatures_.push_back(temperature);
    }

    void give_temperatures() const
    {
        if (points_.empty())
            return;
        ModuleData& d = data();
        const std::vector<platform::ScanLocator::Element> last_first(points_.rbegin(), points_.rend());
        const platform::ScanLocator locator(last_first, platform::CentroidMeasure::squared_distance,
                                            std::nextafter(1e10, 0.0));
        const int count = static_cast<int>(points_.size());
        for (int i = 1; i <= d.sizes.nn; ++i) {
            const int k = locator.nearest(d.f.xy(1, i), d.f.xy(2, i));
            if (k >= 0)
                d.f.temp(i) = temperatures_[static_cast<std::size_t>(count - 1 - k)];
        }
    }

private:
    std::vector<platform::ScanLocator::Element> points_;
    std::vector<double> temperatures_;
};

Sample sample_at(const PointLocator& locator, double x_mm, double y_mm)
{
    int element, outside;
    locator.find(x_mm, y_mm, element, outside);
    Sample s;
    double ex, ey, exy, et;
    INTERP_CORNERS(element, x_mm, y_mm, s.vx, s.vy, s.h, ex, ey, exy, et, s.ti);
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
    std::vector<double> PR(NP + 1), PZ(NP + 1), PT(NP + 1), PQ(NP + 1), PVY(NP + 1), PTI(NP + 1);
    std::vector<double> sub(NP + 1), diag(NP + 1), super(NP + 1), rhs(NP + 1);
    NearestPoints met;

    double r = r_in;
    for (int j = 1; j <= NP; ++j) {
        if (j > 1)
            r += h;
        PR[j] = r;
        PZ[j] = z_in;
        PT[j] = t_entry;
        const Sample s = sample_at(locator, kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j]);
        PQ[j] = f32(0.9) * s.ti * s.h * kHeatSourcePerTiH;
        PVY[j] = s.vy;
        PTI[j] = s.ti * kPascalsPerMegapascal;
    }

    const double g1 = 0.7886751294136047, g2 = 0.21132487058639526;
    const double gauss[2][2] = {{g1, g2}, {g2, g1}};
    const int max_steps = static_cast<int>(std::ceil(n)) * max_heat_steps_factor;

    for (;;) {
        if (rep.steps == max_steps) {
            rep.failure = "the line of points did not leave the mesh within " + std::to_string(max_steps) + " steps";
            met.give_temperatures();
            return rep;
        }
        ++rep.steps;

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
                    q = PVY[NP] * PTI[NP] * d.friction * f32(0.9);
                }
                S = 2.0 * alpha * r_out;
            }
            double K11 = 0.0, K12 = 0.0, K22 = 0.0, F1 = 0.0, F2 = 0.0;
            for (const auto& g : gauss) {
                const double N1 = g[0], N2 = g[1];
                const double rg = N1 * r1 + N2 * r2;
                const double Tg = N1 * T1 + N2 * T2;
                K11 += N1 * N1 * rg * cap / dt + rg * k / L;
                K12 += N1 * N2 * rg * cap / dt - rg * k / L;
                K22 += N2 * N2 * rg * cap / dt + rg * k / L + S;
                F1 += N1 * rg * cap * Tg / dt + N1 * rg * 2.0 * Qm * L;
                F2 += N2 * rg * cap * Tg / dt + N2 * rg * 2.0 * Qm * L + S * t_ambient + 2.0 * r_out * q;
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
            met.give_temperatures();
            return rep;
        }
        for (int j = 1; j <= NP; ++j) {
            PT[j] = rhs[j];
            met.add(kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j], PT[j]);
        }

        for (int j = 1; j <= NP; ++j) {
            const Sample s = sample_at(locator, kMillimetresPerMetre * PR[j], kMillimetresPerMetre * PZ[j]);
            PQ[j] = s.h * s.ti * kHeatSourcePerTiH;
            PVY[j] = s.vy;
            PTI[j] = s.ti * kPascalsPerMegapascal;
            PR[j] += s.vx * dt;
            PZ[j] += s.vy * dt;
        }
        double z_min = 1e10;
        for (int j = 1; j <= NP; ++j)
            z_min = std::min(z_min, PZ[j]);
        if (!(z_min <= z_out))
            break;
    }
    met.give_temperatures();
    return rep;
}

}  // namespace tolvex
