#include "tolvex/exchange_file.hpp"

#include "tolvex/module_data.hpp"

#include "platform/binio.hpp"
#include "platform/f32.hpp"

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
    const double c = f32(2.0 / 3.0);
    return std::sqrt(c * ((h1 - h2) * (h1 - h2) + (h2 - h4) * (h2 - h4) + (h4 - h1) * (h4 - h1)) +
                     4.0 * h3 * h3);
}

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
    std::vector<char> used(static_cast<std::size_t>(nn) + 1, 0);
    std::vector<char> corner(static_cast<std::size_t>(nn) + 1, 0);
    for (int e = 1; e <= d.sizes.ne; ++e) {
        for (int k = 1; k <= 6; ++k) {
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

void READ_SOLVER_TMP()
{
    ModuleData& d = data();
    SolverFields& f = d.f;
    BinaryReader in(exchange_file_name, platform::OnError::stop);

    d.friction = in.r8("FRICTION");
    d.sizes.nn = in.i32("NN");
    d.sizes.nv = in.i32("NV");
    d.sizes.ne = in.i32("NE");
    const int nn = d.sizes.nn;
    const int nv = d.sizes.nv;
    const int ne = d.sizes.ne;
    if (nn < 1 || nv < 1 || nv > nn || ne < 1)
        in.fail("bad mesh counts NN = " + std::to_string(nn) + ", NV = " + std::to_string(nv) +
                ", NE = " + std::to_string(ne));
    // Refuse counts that the file cannot hold before sizing anything by them.
    const unsigned long long needed =
        static_cast<unsigned long long>(nn) * input_node_bytes +
        static_cast<unsigned long long>(ne) * element_bytes + 4;
    if (in.remaining() < needed)
        in.fail("file ends after " + std::to_string(in.size()) + " bytes, too short for " +
                std::to_string(nn) + " nodes and " + std::to_string(ne) + " elements");

    d.sizes.nn_el = 6;
    d.sizes.np_el = 3;
    d.sizes.ndof_el = 15;
    d.sizes.neq = 2 * nn + nv;
    size_fields(d);
    d.vmax_in = 0.0;

    for (int i = 1; i <= nn; ++i) {
        f.xy(1, i) = in.r8("node x");
        f.xy(2, i) = in.r8("node y");
        f.node_code(i) = in.i32("node code");
        f.def(i) = in.r8("node Def");
        f.v(1, i) = in.r8("node Vx");
        f.v(2, i) = in.r8("node Vy");
        const double s = std::sqrt(f.v(1, i) * f.v(1, i) + f.v(2, i) * f.v(2, i));
        if (s > d.vmax_in)
            d.vmax_in = s;
        f.s0(i) = in.r8("node S0");
        f.temp(i) = in.r8("node Temp");
        f.hist1(i) = in.r8("node Hist1");
        f.hist2(i) = in.r8("node Hist2");
        f.hist3(i) = in.r8("node Hist3");
        f.hist4(i) = in.r8("node Hist4");
        f.h(i) = in.r8("node H");
        f.ti(i) = in.r8("node Ti");
        f.ti_in(i) = f.ti(i);
    }

    f.elem_conn.assign(6, ne, 0);
    for (int e = 1; e <= ne; ++e)
        for (int k = 1; k <= 6; ++k)
            f.elem_conn(k, e) = in.i32("element node numbers");

    d.mat.nmat = in.i32("NMAT");
    if (d.mat.nmat < 1 || d.mat.nmat > max_materials)
        in.fail("NMAT = " + std::to_string(d.mat.nmat) + ", the file may hold 1 or 2 material records");
    for (int m = 1; m <= d.mat.nmat; ++m) {
        Material& mat = d.mat(m);
        mat.law = in.i32("material LAW");
        for (double& c : mat.c)
            c = in.r8("material constants C1..C7");
        for (double& v : mat.d)
            v = in.r8("material values D1..D6");
    }

    HeatParams& h = d.heat;
    h.alpha_contact = in.r8("ALPHA_CONTACT");
    h.alpha_free = in.r8("ALPHA_FREE");
    h.t_ambient = in.r8("T_AMBIENT");
    h.t_spare = in.r8("T_SPARE");
    h.z_contact_start = in.r8("Z_CONTACT_START");
    h.z_contact_end = in.r8("Z_CONTACT_END");
    h.t_entry = in.r8("T_ENTRY");
    if (d.run_mode.update_on == 0)
        d.grain_value = in.r8("GRAIN_VALUE");

    check_mesh(in, d);

    for (int i = 1; i <= nn; ++i)
        f.def(i) = strain_from_components(f.hist1(i), f.hist2(i), f.hist3(i), f.hist4(i));
}

void WRITE_SOLVER_TMP()
{
    const ModuleData& d = data();
    const SolverFields& f = d.f;
    BinaryWriter out(exchange_file_name, platform::OnError::stop);
    out.r8(d.friction);
    out.i32(d.sizes.nn);
    out.i32(d.sizes.nv);
    out.i32(d.sizes.ne);
    for (int i = 1; i <= d.sizes.nn; ++i) {
        out.r8(f.xy(1, i));
        out.r8(f.xy(2, i));
        out.i32(f.node_code(i));
        out.r8(f.def(i));
        out.r8(f.v(1, i));
        out.r8(f.v(2, i));
        for (const Array1<double>* a : {&f.s0, &f.temp, &f.ex, &f.ey, &f.exy, &f.et, &f.h, &f.ti,
                                        &f.sx, &f.sy, &f.sxy, &f.stg})
            out.r8((*a)(i));
    }
    out.r8(d.totals.draw_stress);
    out.r8(d.totals.draw_force);
    out.close();
}

}  // namespace tolvex
