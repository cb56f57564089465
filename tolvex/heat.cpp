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

int HEAT_SOLVE(HeatReport* report)
{
    const ModuleData& d = data();
    const auto& xy = d.f.xy;
    double z_in = 1e10, z_out = -1e10, r_out = -1e10;
    for (int n = 1; n <= d.sizes.nn; ++n) {
        z_in = std::min(z_in, xy(2, n));
        z_out = std::max(z_out, xy(2, n));
        r_out = std::max(r_out, xy(1, n));
    }
    double r_in = 1e10;
    for (int n = 1; n <= d.sizes.nn; ++n)
        if (xy(2, n) < z_in + f32(0.001))
            r_in = std::min(r_in, xy(1, n));

    HeatParams h = d.heat;
    return HEAT_PROFILE(r_in, r_out, h.z_contact_start, h.z_contact_end, z_in, z_out, h.alpha_free, h.alpha_contact,
                        h.t_entry, h.t_ambient, h.t_spare, report);
}

int HEAT_PROFILE(double& r_in, double& r_out, double& z_start, double& z_end, double& z_in, double& z_out,
                 double& alpha_free, double& alpha_contact, double& t_entry, double& t_ambient, double& /*t_spare*/,
                 HeatReport* report)
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    const Material& mat = d.mat(1);
    HeatReport local;
    HeatReport& rep = report ? *report : local;
    rep = HeatReport{};

    r_in /= 1000.0;
    r_out /= 1000.0;
    z_in /= 1000.0;
    z_out /= 1000.0;

    const double h = (r_out - r_in) / (NP - 1);
    const double t = (z_out - z_in) / d.vmax_in;
    const double a = mat.D(3) / (mat.D(1) * mat.D(2));
    double n = t / (2.0 * h * h / a);
    if (n > 1000.0)
        n = 1000.0;
    if (n < 100.0)
        n = 100.0;
    const double dt = t / n;
    rep.steps_planned = n;
    rep.dt = dt;
    if (!(d.vmax_in > 0.0)) {
        rep.failure = "no inflow speed (largest input speed is 0)";
        return 0;
    }
    if (!(h > 0.0)) {
        rep.failure = "no radial extent at the entry plane";
        return 0;
    }
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        rep.failure = "time step is not positive (check the thermal constants and the mesh length)";
        return 0;
    }

    const PointLocator locator;
    // Points 1..NP (index 0 unused).
    std::vector<double> PR(NP + 1), PZ(NP + 1), PT(NP + 1), PQ(NP + 1), PVY(NP + 1), PTI(NP + 1);
    std::vector<double> dist2(static_cast<std::size_t>(d.sizes.nn) + 1, 1e10);
    std::vector<double> sub(NP + 1), diag(NP + 1), super(NP + 1), rhs(NP + 1);

    double r = r_in;
    for (int j = 1; j <= NP; ++j) {
        if (j > 1)
            r += h;
        PR[j] = r;
        PZ[j] = z_in;
        PT[j] = t_entry;
        const Sample s = sample_at(locator, 1000.0 * PR[j], 1000.0 * PZ[j]);
        PQ[j] = f32(0.9) * s.ti * s.h * 1e9;
        PVY[j] = s.vy;
        PTI[j] = s.ti * 1e6;
    }

    const double g1 = 0.7886751294136047, g2 = 0.21132487058639526;
    const double gauss[2][2] = {{g1, g2}, {g2, g1}};
    const int max_steps = static_cast<int>(std::ceil(n)) * max_heat_steps_factor;

    for (;;) {
        if (rep.steps == max_steps) {
            rep.failure = "the line of points did not leave the mesh within " + std::to_string(max_steps) + " steps";
            return 0;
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
                const double z49 = 1000.0 * PZ[NP - 1];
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
            return 0;
        }
        for (int j = 1; j <= NP; ++j)
            PT[j] = rhs[j];

        for (int i = 1; i <= d.sizes.nn; ++i)
            for (int j = 1; j <= NP; ++j) {
                const double dy = f.xy(2, i) - 1000.0 * PZ[j];
                const double dx = f.xy(1, i) - 1000.0 * PR[j];
                const double d2 = dy * dy + dx * dx;
                if (d2 < dist2[static_cast<std::size_t>(i)]) {
                    dist2[static_cast<std::size_t>(i)] = d2;
                    f.temp(i) = PT[j];
                }
            }

        for (int j = 1; j <= NP; ++j) {
            const Sample s = sample_at(locator, 1000.0 * PR[j], 1000.0 * PZ[j]);
            PQ[j] = s.h * s.ti * 1e9;
            PVY[j] = s.vy;
            PTI[j] = s.ti * 1e6;
            PR[j] += s.vx * dt;
            PZ[j] += s.vy * dt;
        }
        double z_min = 1e10;
        for (int j = 1; j <= NP; ++j)
            z_min = std::min(z_min, PZ[j]);
        if (!(z_min <= z_out))
            break;
    }
    return 0;
}

}  // namespace tolvex
