// The element stiffness of the iterative mechanical step: volume terms,
// prescribed velocities, the sign change and the eigenvalue check.
#include "kalvix/step/element_stiffness.hpp"

#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/elements/solid_point.hpp"
#include "kalvix/solvers/solver_support.hpp"
#include "kalvix/step/element_geometry.hpp"
#include "platform/f32.hpp"
#include "platform/text_format.hpp"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

namespace kalvix::step {

namespace {

using elements::ElementMatrixView;

// The volume terms of both forms: `penalty` selects the single-precision
// factors and the penalty on the volume change instead of the coupling.
void volume_terms(const SolvData& data, std::int32_t element, double* EM, std::int32_t n, bool penalty)
{
    const elements::ElementTypeTable& type = data.feElemType;
    const std::int32_t ne = type.node_count;
    const std::int32_t nv = type.vertex_count;
    assert(3 * ne + (penalty ? 0 : nv) <= n);
    const ElementMatrixView K(EM, n);
    const double c43 = penalty ? platform::f32(4.0 / 3.0) : 4.0 / 3.0;
    const double c23 = penalty ? platform::f32(2.0 / 3.0) : 2.0 / 3.0;
    const double lambda = data.penaltyFactor;

    const ElementGeometry nodes = element_geometry(data.feVrtxMap, data.feCoord, element, ne);
    std::array<double, max_solid_nodes> visc{};
    for (std::int32_t a = 1; a <= ne; ++a)
        visc[static_cast<std::size_t>(a - 1)] = data.feNodeVisc(nodes.node_of(a));
    elements::PointDerivatives g;
    for (std::int32_t p = 1; p <= type.point_count; ++p) {
        point_gradients(type, p, nodes, g);
        // -|det J|, whatever the orientation of the element's numbering.
        const double det = g.det >= 0.0 ? -g.det : g.det;
        double mu = 0.0;
        for (std::int32_t v = 1; v <= nv; ++v)
            mu += visc[static_cast<std::size_t>(v - 1)] * type.vertex_shape(v, p);
        const double D = det * type.weights(p);
        const double muD = mu * D;

        elements::add_viscous_blocks(K, ne, g, muD, c43, c23);
        if (!penalty) {
            elements::add_pressure_coupling(K, ne, nv, g, D, type, p);
            continue;
        }
        // The penalty on the volume change: 2/3 lambda D N_k,a N_l,b on every
        // velocity block, the product pair formed alike for an entry and its
        // transpose.
        for (std::int32_t b = 1; b <= ne; ++b) {
            const auto kb = static_cast<std::size_t>(b - 1);
            const double Nb[3] = {g.b[kb], g.c[kb], g.d[kb]};
            for (std::int32_t a = 1; a <= ne; ++a) {
                const auto ka = static_cast<std::size_t>(a - 1);
                const double Na[3] = {g.b[ka], g.c[ka], g.d[ka]};
                for (std::int32_t k = 0; k < 3; ++k)
                    for (std::int32_t l = 0; l < 3; ++l)
                        K(k * ne + a, l * ne + b) += c23 * (Na[k] * Nb[l]) * lambda * D;
            }
        }
    }
}

// The eigenvalue solver of the check, kept from call to call with its
// storage for the last order.
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>& eigen_solver(std::int32_t n)
{
    static Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
    static std::int32_t order = 0;
    if (order != n) {
        solver = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(n);
        order = n;
    }
    return solver;
}

}  // namespace

void ELEM_STIFF_3D_MIXED(const SolvData& data, std::int32_t element, double* EM, double* /*RHS*/, std::int32_t n)
{
    volume_terms(data, element, EM, n, false);
}

void ELEM_STIFF_3D_PENALTY(const SolvData& data, std::int32_t element, double* EM, double* /*RHS*/, std::int32_t n)
{
    volume_terms(data, element, EM, n, true);
}

void ELEM_STIFF_3D_FIXED(const SolvData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    const std::int32_t ne = data.feElemType.node_count;
    for (std::int32_t a = 1; a <= ne; ++a) {
        const std::int32_t g = data.feVrtxMap(a, element);
        // Codes 7 and 10 keep the node's current velocity, the others hold
        // their components at 0.
        const std::int8_t code = data.feNodeCode(g);
        const bool current = elements::code_family(code) == 7 || elements::code_family(code) == 10;
        const elements::PrescribedComponents fixed = elements::prescribed_components(code);
        for (std::int32_t c = 0; c < 3; ++c)
            if (fixed.fixed[static_cast<std::size_t>(c)])
                elements::APPLY_FIXED_DOF(c * ne + a, current ? data.feSolution(3 * g - 2 + c) : 0.0, n, EM, RHS);
    }
}

void ELEM_STIFF_3D_ASPECT(const SolvData& data, std::int32_t element, double& aspect)
{
    const auto at = [&](std::int32_t a) { return data.feCoord(data.feVrtxMap(a, element)); };
    const model::Point3 p1 = at(1), p2 = at(2), p3 = at(3), p4 = at(4);
    const auto edge = [](const model::Point3& u, const model::Point3& v) {
        return std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y));
    };
    const double h = std::min({edge(p1, p2), edge(p2, p3), edge(p3, p1)});
    aspect = std::abs(p1.z - p4.z) / h;
}

void eigenvalues_by_magnitude(std::int32_t n, const double* a, double* eval, std::int32_t element)
{
    // Eigen's tridiagonal QR on the lower triangle (the matrix is symmetric),
    // in this thread and in the process's own arithmetic: the same bits for
    // the same matrix whatever the BLAS and its threads.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>& solver = eigen_solver(n);
    solver.compute(Eigen::Map<const Eigen::MatrixXd>(a, n, n), Eigen::EigenvaluesOnly);
    if (solver.info() != Eigen::Success)
        solvers::STOP_MSG(platform::TextLine()
                              .a(" ELEM_STIFF_3D: the eigenvalues do not converge, element =")
                              .i(element, 10)
                              .str());
    std::copy(solver.eigenvalues().data(), solver.eigenvalues().data() + n, eval);
    std::stable_sort(eval, eval + n, [](double u, double v) { return std::abs(u) > std::abs(v); });
}

void ELEM_STIFF_3D(SolvData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    const auto size = static_cast<std::size_t>(n);
    std::fill(EM, EM + size * size, 0.0);
    std::fill(RHS, RHS + size, 0.0);

    if (n == 51)
        ELEM_STIFF_3D_MIXED(data, element, EM, RHS, n);
    else
        ELEM_STIFF_3D_PENALTY(data, element, EM, RHS, n);
    if (data.feElemFaces(element).faceCount != 0) {
        ELEM_STIFF_3D_CONTACT(data, element, EM, RHS, n);
        ELEM_STIFF_3D_FRICTION(data, element, EM, RHS, n);
    }
    ELEM_STIFF_3D_FIXED(data, element, EM, RHS, n);

    for (std::size_t i = 0; i < size * size; ++i)
        EM[i] = -EM[i];
    for (std::size_t i = 0; i < size; ++i)
        RHS[i] = -RHS[i];

    // The eigenvalue ratio: an element matrix with an entry that is not a
    // number has none (the eigenvalues of such a matrix are not defined).
    double ratio = std::numeric_limits<double>::quiet_NaN();
    if (std::all_of(EM, EM + size * size, [](double v) { return std::isfinite(v); })) {
        static std::vector<double> eval;
        eval.resize(size);
        eigenvalues_by_magnitude(n, EM, eval.data(), element);
        ratio = std::abs(eval.front() / eval.back());
    }
    double aspect = 0.0;
    ELEM_STIFF_3D_ASPECT(data, element, aspect);
    data.feElemRatio(element) = ratio;
    data.feElemAspect(element) = aspect;
    regularise_element(ratio, EM, n);
}

void regularise_element(double ratio, double* EM, std::int32_t n)
{
    // A singular or nearly singular element (free rigid motions, no
    // viscosity) gets a small diagonal on its 45 velocity rows.
    const ElementMatrixView K(EM, n);
    for (std::int32_t i = 1; i <= 45; ++i)
        if (ratio >= platform::f32(1.0e19))
            K(i, i) += platform::f32(1.0e-9);
}

solvers::modSmStruct::ElementStiffness element_stiffness_routine(SolvData& data)
{
    return {[](void* context, std::int32_t element, double* em, double* rhs, std::int32_t order) {
                ELEM_STIFF_3D(*static_cast<SolvData*>(context), element, em, rhs, order);
            },
            &data};
}

}  // namespace kalvix::step
