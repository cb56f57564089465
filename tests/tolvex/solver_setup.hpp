// Module data for the solver routines, set up without a file: either a fixture
// pass loaded the way an entry call does (fresh module data, run mode, rules,
// "solver.tmp" read from the current scratch directory), or a small mesh given
// node by node.
//
// Loads a fixture pass into the solver's module data the way an entry call
// does: fresh module data, run mode, rules, "solver.tmp" read from the current
// (scratch) directory.
#pragma once

#include "pass_fixture.hpp"

#include "tolvex/exchange_file.hpp"
#include "tolvex/module_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tolvex_fixture {

inline tolvex::ModuleData& load_pass(const SolverInput& p, int update_on = 1)
{
    tolvex::reset_data();
    tolvex::ModuleData& d = tolvex::data();
    d.run_mode.update_on = update_on;
    tolvex::INI_WORK(d.rule, d.side_rules);
    write_input_form(p);
    tolvex::READ_SOLVER_TMP();
    return d;
}

struct MeshNode {
    double x, y;
    int code;
    double vx = 0.0, vy = 0.0;
};

// A mesh given node by node (corners first) with rules set up; velocity
// speed scale, friction and material as given, everything else zero.
inline tolvex::ModuleData& set_mesh(const std::vector<MeshNode>& nodes, const std::vector<std::array<int, 6>>& conn,
                                    double friction = 0.1)
{
    tolvex::reset_data();
    tolvex::ModuleData& d = tolvex::data();
    tolvex::INI_WORK(d.rule, d.side_rules);
    d.friction = friction;
    d.sizes.nn = static_cast<int>(nodes.size());
    d.sizes.ne = static_cast<int>(conn.size());
    const int nn = d.sizes.nn;
    d.f.xy.assign(2, nn);
    d.f.v.assign(2, nn);
    d.f.node_code.assign(nn);
    for (tolvex::Array1<double>* a : {&d.f.def, &d.f.s0, &d.f.temp, &d.f.h, &d.f.ti, &d.f.sx, &d.f.sy, &d.f.sxy,
                                      &d.f.stg, &d.f.hist1, &d.f.hist2, &d.f.hist3, &d.f.hist4, &d.f.ex, &d.f.ey,
                                      &d.f.exy, &d.f.et, &d.f.visc, &d.f.ti_in})
        a->assign(nn, 0.0);
    int nv = 0;
    for (int i = 1; i <= nn; ++i) {
        const MeshNode& n = nodes[static_cast<std::size_t>(i - 1)];
        d.f.xy(1, i) = n.x, d.f.xy(2, i) = n.y;
        d.f.v(1, i) = n.vx, d.f.v(2, i) = n.vy;
        d.f.node_code(i) = n.code;
        d.vmax_in = std::max(d.vmax_in, std::sqrt(n.vx * n.vx + n.vy * n.vy));
    }
    d.f.elem_conn.assign(6, d.sizes.ne);
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int k = 1; k <= 6; ++k) {
            d.f.elem_conn(k, e) = conn[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(k - 1)];
            if (k <= 3)
                nv = std::max(nv, std::abs(d.f.elem_conn(k, e)));
        }
    d.sizes.nv = nv;
    d.sizes.neq = 2 * nn + nv;
    d.mat.nmat = 1;
    d.mat(1).law = 3;
    d.mat(1).c = {100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    return d;
}

}  // namespace tolvex_fixture
