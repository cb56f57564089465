/*
 * Moves a pass between the exchange file and the module data. Reading sets the sizes first, then
 * allocates the nodal fields, copies nodes, elements, materials and heat values, checks the mesh
 * and finally derives the strain. Writing gathers the same fields, with the computed stresses,
 * strain rates and totals, into a result record under the same file name. Records in the file
 * structures count from 0, nodes and elements in the module data from 1.
 */
#include "tolvex/exchange_file.hpp"

#include "tolvex/module_data.hpp"

#include "exchange/solver_file.hpp"

#include "platform/binio.hpp"
#include "platform/c_text.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvex {

using platform::BinaryReader;
using platform::BinaryWriter;
using platform::f32;

namespace {

// Accumulated strain from the four strain components (the same measure as the
// strain update forms, without its cap).
double strain_from_components(double h1, double h2, double h3, double h4)
{
    // Only differences of h1, h2 and h4 enter, so three equal values give 0, while h3 is the shear
    // term and counts by itself: h3 = 0.5 with the others 0 gives sqrt(4 * 0.25) = 1.
    const double c = f32(2.0 / 3.0);
    return std::sqrt(c * ((h1 - h2) * (h1 - h2) + (h2 - h4) * (h2 - h4) + (h4 - h1) * (h4 - h1)) +
                     4.0 * h3 * h3);
}

// Needs nn and neq set beforehand. Each field is refilled, so nothing from an earlier call
// survives, and the boundary map starts at -1, meaning no record, until BOUND_NODES fills it. The
// connectivity is sized by the reader instead.
void size_fields(ModuleData& d)
{
    SolverFields& f = d.f;
    const int nn = d.sizes.nn;
    f.vp.assign(d.sizes.neq, 0.0);
    f.xy.assign(2, nn, 0.0);
    f.v.assign(2, nn, 0.0);
    f.node_code.assign(nn, 0);
    d.bnd.map.assign(nn, -1);
    for (Array1<double>* a : {&f.def, &f.s0, &f.temp, &f.h, &f.ti, &f.sx, &f.sy, &f.sxy, &f.stg,
                              &f.hist1, &f.hist2, &f.hist3, &f.hist4, &f.ex, &f.ey, &f.exy, &f.et,
                              &f.visc, &f.ti_in})
        a->assign(nn, 0.0);
}

// The counts of the file must describe a mesh the solver can index: every node
// number within 1..NN, corners within 1..NV, every node used, every corner node
// used as a corner, and a material record for every material an element needs.
void check_mesh(BinaryReader& in, const ModuleData& d)
{
    const int nn = d.sizes.nn;
    const int nv = d.sizes.nv;
    const SolverFields& f = d.f;
    // Every node lies somewhere: a coordinate that is not a number leaves the
    // point location of the strain and heat sweeps without an element.
    for (int i = 1; i <= nn; ++i)
        if (!std::isfinite(f.xy(1, i)) || !std::isfinite(f.xy(2, i)))
            in.fail("node " + std::to_string(i) + " lies at (" + platform::c_number(f.xy(1, i)) + ", " +
                    platform::c_number(f.xy(2, i)) + "), not at a point of the plane");
    std::vector<char> used(static_cast<std::size_t>(nn) + 1, 0);
    std::vector<char> corner(static_cast<std::size_t>(nn) + 1, 0);
    for (int e = 1; e <= d.sizes.ne; ++e) {
        for (int k = 1; k <= 6; ++k) {
            // The sign is ignored here as elsewhere. Widening to long long first lets even the
            // most negative 32-bit number be taken absolute without overflow, so it fails the
            // range test like any other bad number.
            const long long n = std::llabs(f.elem_conn(k, e));
            const int limit = k <= 3 ? nv : nn;
            if (n < 1 || n > limit) {
                in.fail("element " + std::to_string(e) + " names node " +
                        std::to_string(f.elem_conn(k, e)) + " at position " + std::to_string(k) +
                        (k <= 3 ? " (corner nodes are 1.." : " (nodes are 1..") +
                        std::to_string(limit) + ")");
                return;
            }
            used[static_cast<std::size_t>(n)] = 1;
            if (k <= 3)
                corner[static_cast<std::size_t>(n)] = 1;
        }
    }
    // The numbering must put the nv corners first and the midside nodes after them. A node without
    // an element would leave its velocity equations empty, and a number up to nv that is nobody's
    // corner would do the same to a pressure equation.
    for (int n = 1; n <= nn; ++n) {
        if (!used[static_cast<std::size_t>(n)]) {
            in.fail("node " + std::to_string(n) + " belongs to no element");
            return;
        }
        if (n <= nv && !corner[static_cast<std::size_t>(n)]) {
            in.fail("node " + std::to_string(n) + " is numbered as a corner node but is no element's corner");
            return;
        }
    }
    // An element counts as material 2 when all three corners carry code 2 or 3: corner codes 2, 3,
    // 2 need a second record, 2, 3, 5 do not. Midside codes play no part. The node numbers can be
    // used as indices here because the loop above has checked their range.
    if (d.mat.nmat < 2) {
        for (int e = 1; e <= d.sizes.ne; ++e) {
            bool second = true;
            for (int k = 1; k <= 3; ++k) {
                const int code = f.node_code(std::abs(f.elem_conn(k, e)));
                second = second && (code == 2 || code == 3);
            }
            if (second) {
                in.fail("element " + std::to_string(e) +
                        " is of material 2, but the file holds one material record");
                return;
            }
        }
    }
}

}  // namespace

// The run mode must be set before the call, as it selects the form of the input and whether the
// size scale applies.
void READ_SOLVER_TMP()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    BinaryReader in(exchange::solver_file_name, platform::OnError::stop);
    exchange::SolverInput input;
    exchange::read_solver_input(in, d.run_mode.update_on == 0, input);

    d.friction = input.friction;
    d.sizes.nn = static_cast<int>(input.nodes.size());
    d.sizes.nv = input.vertex_count;
    d.sizes.ne = static_cast<int>(input.elements.size());
    d.sizes.nn_el = 6;
    d.sizes.np_el = 3;
    d.sizes.ndof_el = 15;
    // Two velocities per node and one pressure per corner: a single triangle with 6 nodes and 3
    // corners has 2 * 6 + 3 = 15 unknowns, the same as ndof_el.
    d.sizes.neq = 2 * d.sizes.nn + d.sizes.nv;
    size_fields(d);

    // The largest input speed (the first of equal ones) is the speed scale of
    // the pass.
    d.vmax_in = 0.0;
    for (int i = 1; i <= d.sizes.nn; ++i) {
        const exchange::SolverInputNode& n = input.nodes[static_cast<std::size_t>(i - 1)];
        f.xy(1, i) = n.x;
        f.xy(2, i) = n.y;
        f.node_code(i) = n.code;
        // Holds only until the end of the read, where the strain from the four history components
        // replaces it.
        f.def(i) = n.def;
        f.v(1, i) = n.vx;
        f.v(2, i) = n.vy;
        const double s = std::sqrt(n.vx * n.vx + n.vy * n.vy);
        if (s > d.vmax_in)
            d.vmax_in = s;
        f.s0(i) = n.s0;
        f.temp(i) = n.temp;
        f.hist1(i) = n.hist[0];
        f.hist2(i) = n.hist[1];
        f.hist3(i) = n.hist[2];
        f.hist4(i) = n.hist[3];
        f.h(i) = n.h;
        f.ti(i) = n.ti;
        f.ti_in(i) = n.ti;
    }

    // The size of a drawing pass, from the largest radius of its workpiece.
    double radius = 0.0;
    for (int i = 1; i <= d.sizes.nn; ++i)
        radius = std::max(radius, f.xy(1, i));
    // A workpiece with a quarter of the reference radius gets a scale of 4. Grain meshes, and
    // meshes with no positive radius, keep 1, which also avoids a division by zero.
    d.size_scale = d.run_mode.update_on == 1 && radius > 0.0 ? kReferenceRadius / radius : 1.0;

    // Signs are stored as read, so users must take absolute values until ELEM_ORDER has rewritten
    // the rows.
    f.elem_conn.assign(6, d.sizes.ne, 0);
    for (int e = 1; e <= d.sizes.ne; ++e)
        for (int k = 1; k <= 6; ++k)
            f.elem_conn(k, e) = input.elements[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(k - 1)];

    d.mat.nmat = static_cast<int>(input.materials.size());
    for (int m = 1; m <= d.mat.nmat; ++m) {
        const exchange::SolverMaterial& read = input.materials[static_cast<std::size_t>(m - 1)];
        Material& mat = d.mat(m);
        mat.law = read.law;
        mat.c = read.c;
        mat.d = read.d;
    }

    HeatParams& h = d.heat;
    h.alpha_contact = input.heat[0];
    h.alpha_free = input.heat[1];
    h.t_ambient = input.heat[2];
    h.t_spare = input.heat[3];
    h.z_contact_start = input.heat[4];
    h.z_contact_end = input.heat[5];
    h.t_entry = input.heat[6];
    // Without a value in the file the earlier one stays: 0 in a drawing pass, which clears it
    // first, and whatever the module data holds in a grain sample.
    if (input.grain_value)
        d.grain_value = *input.grain_value;

    // Comes after the materials, whose count it needs, and before node numbers from the file are
    // used as indices by later steps.
    check_mesh(in, d);

    for (int i = 1; i <= d.sizes.nn; ++i)
        f.def(i) = strain_from_components(f.hist1(i), f.hist2(i), f.hist3(i), f.hist4(i));
}

// Nodes go out in their input order, since renumbering touches only elements. For the elements
// just the count is written, so the new element order does not show in the result.
void WRITE_SOLVER_TMP()
{
    const ModuleData& d = data();
    const SolverFields& f = d.f;
    exchange::SolverResult result;
    result.friction = d.friction;
    result.vertex_count = d.sizes.nv;
    result.element_count = d.sizes.ne;
    result.nodes.resize(static_cast<std::size_t>(d.sizes.nn));
    // The values are matched to the record by position, so their order here must follow its field
    // order.
    for (int i = 1; i <= d.sizes.nn; ++i)
        result.nodes[static_cast<std::size_t>(i - 1)] = {
            f.xy(1, i), f.xy(2, i), f.node_code(i), f.def(i), f.v(1, i), f.v(2, i), f.s0(i), f.temp(i), f.ex(i),
            f.ey(i),    f.exy(i),   f.et(i),        f.h(i),   f.ti(i),   f.sx(i),   f.sy(i), f.sxy(i), f.stg(i)};
    // A grain sample computes no totals of its own and passes on those already in the module data.
    result.draw_stress = d.totals.draw_stress;
    result.draw_force = d.totals.draw_force;
    BinaryWriter out(exchange::solver_file_name, platform::OnError::stop);
    exchange::write_solver_result(out, result);
    out.close();
}

}  // namespace tolvex
