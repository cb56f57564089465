#include "tolvex/pass_post.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tolvex {

int PASS_POST(std::string* failure)
{
    ModuleData& d = data();
    const SolverFields& f = d.f;
    const ElemRule& rule = d.rule;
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
            p_def += hq * xq * 1000.0 * two_pi * tq * det * rule.weight(q);
        }
    }

    double p_fric = 0.0;
    for (int s = 1; s <= d.sizes.nside; ++s) {
        const auto& nodes = d.bnd.side(s).nodes;
        const int a = nodes[0], b = nodes[1], c = nodes[2];
        if (f.node_code(a) != 73 || f.node_code(c) != 73)
            continue;
        auto speed = [&](int n) { return std::sqrt(f.v(1, n) * f.v(1, n) + f.v(2, n) * f.v(2, n)); };
        const double t_mean = (f.ti(a) + f.ti(b) + f.ti(c)) / 3.0;
        const double v_mean = (speed(a) + speed(b) + speed(c)) / 3.0;
        const double x_mean = (f.xy(1, a) + f.xy(1, b) + f.xy(1, c)) / 3.0;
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
        r_min = exit_found ? std::min(r_min, f.xy(1, n)) : f.xy(1, n);
        exit_found = true;
        r_max = std::max(r_max, f.xy(1, n));
        v_max = std::max(v_max, f.v(2, n));
    }
    const double area = pi * r_max * r_max - pi * r_min * r_min;
    const double divisor = v_max * area * 1000.0;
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

}  // namespace tolvex
