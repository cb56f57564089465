#include "tolvex/element_stiffness.hpp"

#include "tolvex/module_data.hpp"
#include "tolvex/triangle_rule.hpp"

#include "kalvix/elements/fixed_dof.hpp"

#include "platform/accessor.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdlib>

namespace tolvex {

using platform::f32;

namespace {

// 1-based view of the caller's element system.
struct ElemSystem {
    double* K;
    double* F;
    int n;
    PLATFORM_ACCESSOR double& k(int i, int j) { return K[static_cast<std::ptrdiff_t>(j - 1) * n + (i - 1)]; }
    PLATFORM_ACCESSOR double& f(int i) { return F[i - 1]; }
};

int node_of(int element, int local)
{
    return std::abs(data().f.elem_conn(local, element));
}

int code_byte(int node)
{
    return data().f.node_code(node) & 0xFF;
}

// The boundary node record of a node, or null off the boundary.
const BndNode* boundary_record(int node)
{
    const int m = data().bnd.map(node);
    return m >= 1 ? &data().bnd.node(m) : nullptr;
}

// The boundary record of a die-contact node (codes 9 and 73), or null for
// any other node.
const BndNode* contact_record(int node)
{
    const int code = code_byte(node);
    return code == 9 || code == 73 ? boundary_record(node) : nullptr;
}

// Values of one integration point: global shape derivatives and the point's
// viscosity, radius and volume weight.
struct PointValues {
    Six bx, by, N;
    double M[3];
    double mu, r, dV;
};

PointValues point_values(const Six& x, const Six& y, int element, int p)
{
    const ModuleData& d = data();
    const ElemRule& rule = d.rule;
    Mat2 J, Jinv;
    double det;
    JACOBIAN_TRI(J, Jinv, p, rule.npts, 6, rule.dN_dL1, rule.dN_dL2, x.data(), y.data(), det);
    PointValues v;
    v.mu = 0.0;
    v.r = 0.0;
    for (int i = 1; i <= 6; ++i) {
        const double d1 = rule.dN_dL1(i, p), d2 = rule.dN_dL2(i, p);
        // J[0] = (dx/dL1, dy/dL1), J[1] = (dx/dL2, dy/dL2).
        v.bx[i - 1] = (J[1][1] * d1 - J[0][1] * d2) / det;
        v.by[i - 1] = (J[0][0] * d2 - J[1][0] * d1) / det;
        v.N[i - 1] = rule.N(i, p);
        v.mu += rule.N(i, p) * d.f.visc(node_of(element, i));
        v.r += rule.N(i, p) * x[i - 1];
    }
    for (int i = 1; i <= 3; ++i)
        v.M[i - 1] = rule.M(i, p);
    v.dV = det * rule.weight(p);
    return v;
}

// The viscous terms of one point, shared by both formulations.
void add_viscous(ElemSystem& s, const PointValues& v, bool axisymmetric)
{
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            const double bxi = v.bx[i - 1], byi = v.by[i - 1], bxj = v.bx[j - 1], byj = v.by[j - 1];
            const int ix = i, iy = 6 + i, jx = j, jy = 6 + j;
            if (axisymmetric) {
                const double c = v.mu * v.dV;
                s.k(ix, jx) += c * (v.r * (2.0 * bxi * bxj + byi * byj) + 2.0 * v.N[i - 1] * v.N[j - 1] / v.r);
                s.k(ix, jy) += c * v.r * byi * bxj;
                s.k(iy, jx) += c * v.r * bxi * byj;
                s.k(iy, jy) += c * v.r * (bxi * bxj + 2.0 * byi * byj);
            } else {
                const double c = v.mu * v.dV;
                s.k(ix, jx) += c * (2.0 * bxi * bxj + byi * byj);
                s.k(ix, jy) += c * byi * bxj;
                s.k(iy, jx) += c * bxi * byj;
                s.k(iy, jy) += c * (bxi * bxj + 2.0 * byi * byj);
            }
        }
}

bool axisymmetric()
{
    return data().run_mode.problem_kind != 1;
}

}  // namespace

double side_measure(int element)
{
    const ModuleData& d = data();
    const BndElem& be = d.bnd.elem(element);
    double s = 0.0;
    for (int k = 1; k <= be.nsides; ++k) {
        const BndSide& side = d.bnd.side(be.sides(k));
        const SideRule& rule = d.side_rule(be.codes(k));
        for (int p = 1; p <= 3; ++p)
            s += side.jac(p) * rule.weight(p);
    }
    return s;
}

int ELEM_MIXED(int element, double* K, double* F, int n)
{
    ElemSystem s{K, F, n};
    Six x, y;
    element_coords(element, x, y);
    const bool axi = axisymmetric();
    for (int p = 1; p <= data().rule.npts; ++p) {
        const PointValues v = point_values(x, y, element, p);
        add_viscous(s, v, axi);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 3; ++j) {
                // Pressure coupling: the (axisymmetric) divergence of the
                // velocity of node i against the pressure function of corner j.
                const double div_x = axi ? v.r * v.bx[i - 1] + v.N[i - 1] : v.bx[i - 1];
                const double div_y = axi ? v.r * v.by[i - 1] : v.by[i - 1];
                const double cx = v.dV * v.M[j - 1] * div_x;
                const double cy = v.dV * v.M[j - 1] * div_y;
                s.k(i, 12 + j) += cx;
                s.k(6 + i, 12 + j) += cy;
                s.k(12 + j, i) += cx;
                s.k(12 + j, 6 + i) += cy;
            }
    }
    return 0;
}

int ELEM_PENALTY(int element, double* K, double* F, int n)
{
    ElemSystem s{K, F, n};
    Six x, y;
    element_coords(element, x, y);
    const bool axi = axisymmetric();
    const double lambda = 10.0 * data().visc_mean;
    for (int p = 1; p <= data().rule.npts; ++p) {
        const PointValues v = point_values(x, y, element, p);
        add_viscous(s, v, axi);
        // lambda times the volume integral of div u div w: in the axisymmetric
        // body div u = (r du_r/dr + u_r + r du_z/dz) / r, integrated with r dA.
        const double c = axi ? lambda * v.dV / v.r : lambda * v.dV;
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) {
                const double dxi = axi ? v.r * v.bx[i - 1] + v.N[i - 1] : v.bx[i - 1];
                const double dyi = axi ? v.r * v.by[i - 1] : v.by[i - 1];
                const double dxj = axi ? v.r * v.bx[j - 1] + v.N[j - 1] : v.bx[j - 1];
                const double dyj = axi ? v.r * v.by[j - 1] : v.by[j - 1];
                s.k(i, j) += c * dxi * dxj;
                s.k(i, 6 + j) += c * dxi * dyj;
                s.k(6 + i, j) += c * dyi * dxj;
                s.k(6 + i, 6 + j) += c * dyi * dyj;
            }
    }
    return 0;
}

int CONTACT_PENALTY(int element, double* K, double* F, int n)
{
    ElemSystem s{K, F, n};
    const double se = side_measure(element);
    if (!(se > f32(1e-9)))
        return 0;
    for (int j = 1; j <= 6; ++j) {
        const int node = node_of(element, j);
        const BndNode* b = contact_record(node);
        if (!b || b->held)
            continue;  // no contact, no normal off the boundary; a held node needs no penalty
        // se is an area: scaled by the size of the pass, the penalty keeps its
        // weight against the viscous terms at any size.
        const double h = se * data().f.visc(node) * b->penalty * 1e4 * data().size_scale;
        const double nx = b->normal[0], ny = b->normal[1];
        s.k(j, j) += h * nx * nx;
        s.k(j, 6 + j) += h * nx * ny;
        s.k(6 + j, j) += h * nx * ny;
        s.k(6 + j, 6 + j) += h * ny * ny;
        s.f(j) += h * nx * b->v_normal;
        s.f(6 + j) += h * ny * b->v_normal;
    }
    return 0;
}

int FRICTION_TERM(int element, double* K, double* F, int n)
{
    ElemSystem s{K, F, n};
    const ModuleData& d = data();
    const double se = side_measure(element);
    for (int j = 1; j <= 6; ++j) {
        const int node = node_of(element, j);
        const int code = code_byte(node);
        if (code != 9 && code != 11 && code != 73 && code != 75)
            continue;
        const BndNode* b = boundary_record(node);
        if (!b)
            continue;  // no tangent off the boundary
        const double w = j <= 3 ? f32(5.0 / 9.0) : f32(8.0 / 9.0);
        const double vs = std::max(b->slide_speed, f32(1e-4) * d.vmax_in);
        const double ti = d.f.ti(node);
        const double g = 1.0 - std::exp(-f32(0.722) * std::fabs(d.f.sx(node)) / ti);
        // se is an area, as for the contact penalty: scaled by the size of the
        // pass.
        const double o = g * b->friction * ti * (w * f32(0.01) * se * d.f.xy(1, node)) / vs * d.size_scale;
        // Resists sliding along the die: o t t^T on the node's velocity block.
        const double tx = b->tangent[0], ty = b->tangent[1];
        s.k(j, j) += o * tx * tx;
        s.k(j, 6 + j) += o * tx * ty;
        s.k(6 + j, j) += o * tx * ty;
        s.k(6 + j, 6 + j) += o * ty * ty;
    }
    return 0;
}

int HOLD_CONTACT(int element, double* K, double* F, int n)
{
    ElemSystem s{K, F, n};
    for (int j = 1; j <= 6; ++j) {
        const BndNode* b = contact_record(node_of(element, j));
        if (!b || !b->held)
            continue;
        // The node's unknowns turned into its frame, u = T u' with the
        // columns of T the normal and the tangent: K' = T^T K T, F' = T^T F.
        const double nx = b->normal[0], ny = b->normal[1], tx = b->tangent[0], ty = b->tangent[1];
        const int un = j, ut = 6 + j;
        for (int c = 1; c <= n; ++c) {
            const double kx = s.k(un, c), ky = s.k(ut, c);
            s.k(un, c) = nx * kx + ny * ky;
            s.k(ut, c) = tx * kx + ty * ky;
        }
        for (int r = 1; r <= n; ++r) {
            const double kx = s.k(r, un), ky = s.k(r, ut);
            s.k(r, un) = nx * kx + ny * ky;
            s.k(r, ut) = tx * kx + ty * ky;
        }
        const double fx = s.f(un), fy = s.f(ut);
        s.f(un) = nx * fx + ny * fy;
        s.f(ut) = tx * fx + ty * fy;
        kalvix::elements::APPLY_FIXED_DOF(un, b->v_normal, n, K, F);
    }
    return 0;
}

void HELD_TO_XY(std::span<double> solution, int nn)
{
    for (int node = 1; node <= nn; ++node) {
        const BndNode* b = contact_record(node);
        if (!b || !b->held)
            continue;
        double& vx = solution[static_cast<std::size_t>(node - 1)];
        double& vy = solution[static_cast<std::size_t>(nn + node - 1)];
        const double vn = vx, vt = vy;
        vx = b->normal[0] * vn + b->tangent[0] * vt;
        vy = b->normal[1] * vn + b->tangent[1] * vt;
    }
}

int FIX_VELOCITIES(int element, double* K, double* F, int n)
{
    const SolverFields& f = data().f;
    for (int j = 1; j <= 6; ++j) {
        const int node = node_of(element, j);
        switch (code_byte(node)) {
        case 5: case 11: case 69: case 75:
            kalvix::elements::APPLY_FIXED_DOF(j, 0.0, n, K, F);
            break;
        case 8: case 72:
            kalvix::elements::APPLY_FIXED_DOF(j, f.v(1, node), n, K, F);
            break;
        case 10: case 74:
            kalvix::elements::APPLY_FIXED_DOF(6 + j, f.v(2, node), n, K, F);
            break;
        default:
            break;
        }
    }
    return 0;
}

int ELEM_STIFF(int element, double* K, double* F, int n)
{
    for (int i = 0; i < n * n; ++i)
        K[i] = 0.0;
    for (int i = 0; i < n; ++i)
        F[i] = 0.0;
    const int formulation = data().run_mode.formulation;
    if (formulation == 1)
        ELEM_MIXED(element, K, F, n);
    else if (formulation == 3)
        ELEM_PENALTY(element, K, F, n);
    CONTACT_PENALTY(element, K, F, n);
    FRICTION_TERM(element, K, F, n);
    FIX_VELOCITIES(element, K, F, n);
    HOLD_CONTACT(element, K, F, n);
    return 0;
}

}  // namespace tolvex
