/*
 * Owns the single working-data object of the process, fills its integration tables, empties it and
 * checks the mesh in it. INI_WORK has to run again after FREE_ALL, which drops the rule tables
 * along with the solver arrays but leaves the scalars, whereas reset_data clears those too.
 */
#include "tolvex/module_data.hpp"

#include "tolvex/triangle_rule.hpp"

#include "platform/f32.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace tolvex {

using platform::f32;

namespace {
ModuleData& instance()
{
    static ModuleData d;
    return d;
}
}  // namespace

ModuleData& data()
{
    return instance();
}

void reset_data()
{
    // The object is assigned over, not replaced, so references from data() stay valid.
    instance() = ModuleData{};
}

void INI_WORK(ElemRule& rule, std::array<SideRule, 3>& sides)
{
    rule.nnodes = 6;
    rule.ncorners = 3;
    rule.npts = 7;
    QUAD_TABLES(rule);

    // The three Gauss-Legendre points of an edge, from the single-precision 0.6.
    const double r = 0.5 * std::sqrt(f32(0.6));
    // r is about 0.387, so the points lie at 0.887, 0.5 and 0.113 of the side. The weights add up
    // to 2, as on an interval of length 2, not to 1.
    const double s[3] = {0.5 + r, 0.5, 0.5 - r};
    const double w[3] = {f32(5.0 / 9.0), f32(8.0 / 9.0), f32(5.0 / 9.0)};
    // Side k is the side opposite corner k: corner, mid-side node, corner.
    const std::int8_t nodes[3][3] = {{2, 6, 3}, {3, 4, 1}, {1, 5, 2}};

    for (int k = 1; k <= 3; ++k) {
        SideRule& side = sides[static_cast<std::size_t>(k - 1)];
        side.npts = 3;
        side.area_coord.assign(3, 3, 0.0);
        side.weight.assign(3, 0.0);
        side.dN_dL1.assign(6, 3, 0.0);
        side.dN_dL2.assign(6, 3, 0.0);
        side.N.assign(6, 3, 0.0);
        for (int i = 0; i < 3; ++i)
            side.side_nodes[static_cast<std::size_t>(i)] = nodes[k - 1][i];
        for (int p = 1; p <= 3; ++p) {
            const double sp = s[p - 1];
            double L[3];
            // The coordinate of the opposite corner is 0 along the side, and point 1 lies nearest
            // the first node listed: on side 1 it is (0, 0.887, 0.113), close to corner 2.
            if (k == 1) {
                L[0] = 0.0, L[1] = sp, L[2] = 1.0 - sp;
            } else if (k == 2) {
                L[0] = 1.0 - sp, L[1] = 0.0, L[2] = sp;
            } else {
                L[0] = sp, L[1] = 1.0 - sp, L[2] = 0.0;
            }
            side.weight(p) = w[p - 1];
            for (int i = 1; i <= 3; ++i)
                side.area_coord(i, p) = L[i - 1];
            Six N, d1, d2;
            shape_values(L[0], L[1], L[2], N, d1, d2);
            for (int n = 1; n <= 6; ++n) {
                side.N(n, p) = N[n - 1];
                side.dN_dL1(n, p) = d1[n - 1];
                side.dN_dL2(n, p) = d2[n - 1];
            }
        }
    }
}

void FREE_ALL()
{
    ModuleData& d = data();
    d.rule = ElemRule{};
    for (SideRule& s : d.side_rules)
        s = SideRule{};
    d.f = SolverFields{};
    d.bnd = BoundaryRecords{};
}

int MESH_CHECK()
{
    const ModuleData& d = data();
    const SolverFields& f = d.f;
    const int nn = d.sizes.nn;
    const int ne = d.sizes.ne;
    int faults = 0;

    std::vector<int> uses(static_cast<std::size_t>(nn) + 1, 0);
    for (int e = 1; e <= ne; ++e) {
        for (int k = 1; k <= 6; ++k)
            ++uses[static_cast<std::size_t>(std::abs(f.elem_conn(k, e)))];
        Six x, y;
        element_coords(e, x, y);
        // The sign follows the corner order: (0,0), (1,0), (0,1) gives 0.5 and the reverse order
        // -0.5, so one test catches clockwise and flattened elements.
        const double area = 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
        if (area < 1e-6)
            ++faults;
    }
    for (int n = 1; n <= nn; ++n)
        if (uses[static_cast<std::size_t>(n)] == 0)
            ++faults;

    for (int i = 1; i <= nn; ++i) {
        // The count includes the node itself at distance 0, so more than 1 means a neighbour; a
        // coincident pair adds two faults.
        int close = 0;
        for (int j = 1; j <= nn; ++j) {
            const double dx = f.xy(1, i) - f.xy(1, j);
            const double dy = f.xy(2, i) - f.xy(2, j);
            if (std::sqrt(dx * dx + dy * dy) < 0.01)
                ++close;
        }
        if (close > 1)
            ++faults;
    }

    int classified = 0;
    for (int n = 1; n <= nn; ++n) {
        // Bit 64 is masked off, so 74 is judged as 10.
        switch (f.node_code(n) & ~64) {
        case 0: case 1: case 3: case 5: case 8: case 9: case 10: case 11:
            if (f.node_code(n) >= 0 && f.node_code(n) < 128)
                ++classified;
            else
                ++faults;
            break;
        default:
            ++faults;
        }
    }
    // A single unknown code therefore adds two faults, its own and this one.
    if (classified != nn)
        ++faults;
    return faults;
}

}  // namespace tolvex
