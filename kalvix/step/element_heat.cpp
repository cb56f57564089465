// The element heat matrix of the iterative heat step: volume terms, contact
// faces and fixed temperatures.
#include "kalvix/step/element_heat.hpp"

#include "kalvix/elements/fixed_dof.hpp"
#include "kalvix/step/element_geometry.hpp"
#include "platform/f32.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvix::step {

namespace {

using elements::air_temperature;
using elements::air_transfer;
using elements::code_family;
using elements::heat_exchange_code;
using elements::ElementMatrixView;
using platform::f32;

}  // namespace

ThermalValues thermal_values(const HeatData& data, double T)
{
    ThermalValues v;
    if (T < data.htPropALimit)
        v.A = data.htPropA + data.htPropAT * T;
    else {
        const double d2 = (T - data.htPropALimit) * (T - data.htPropALimit);
        v.A = d2 * d2 + data.htPropA;
    }
    v.B = data.htPropB + data.htPropBT * T;
    v.kappa = (data.htConduct + data.htConductT * T) / (v.A * v.B) * 1.0e6;
    return v;
}

void ELEM_HEAT_3D_VOLUME(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    const elements::ElementTypeTable& type = data.htElemType;
    const std::int32_t ne = data.htElemNodes;
    const ElementMatrixView K(EM, n);
    const ElementGeometry nodes = element_geometry(data.htVrtxMap, data.htCoord, element, ne);

    std::array<double, max_solid_nodes> vx{}, vy{}, vz{}, temp{}, sigma{}, divisor{};
    bool no_work_heat = false;
    for (std::int32_t a = 1; a <= ne; ++a) {
        const auto k = static_cast<std::size_t>(a - 1);
        const std::int32_t g = nodes.node_of(a);
        vx[k] = data.htNodeVel(3 * g - 2);
        vy[k] = data.htNodeVel(3 * g - 1);
        vz[k] = data.htNodeVel(3 * g);
        temp[k] = data.htTemp(g);
        sigma[k] = data.htFlowStress(g);
        divisor[k] = data.htNodeVisc(g);
        no_work_heat = no_work_heat || code_family(data.htNodeCode(g)) == 1;
    }

    elements::PointDerivatives g;
    for (std::int32_t p = 1; p <= type.point_count; ++p) {
        point_gradients(type, p, nodes, g);
        double D = 0.0, ux = 0.0, uy = 0.0, uz = 0.0, s = 0.0, T = 0.0;
        for (std::int32_t a = 1; a <= ne; ++a) {
            const auto k = static_cast<std::size_t>(a - 1);
            const double N = type.shape(a, p);
            D += N * divisor[k];
            ux += N * vx[k];
            uy += N * vy[k];
            uz += N * vz[k];
            s += N * sigma[k];
            T += N * temp[k];
        }
        double rate = s / D;
        if (no_work_heat || rate <= f32(1.0e-4))
            rate = 0.0;
        const ThermalValues tv = thermal_values(data, T);
        // Negative whichever way the element's nodes are numbered, as the
        // face terms are subtracted over a positive area; a swept wedge's
        // det J itself.
        const double dV = -std::abs(g.det) * type.weights(p);

        for (std::int32_t b = 1; b <= ne; ++b) {
            const auto kb = static_cast<std::size_t>(b - 1);
            const double advection = ux * g.b[kb] + uy * g.c[kb] + uz * g.d[kb];
            double* column = K.column(b);
            for (std::int32_t a = 1; a <= ne; ++a) {
                const auto ka = static_cast<std::size_t>(a - 1);
                column[ka] += tv.kappa * (g.b[ka] * g.b[kb] + g.c[ka] * g.c[kb] + g.d[ka] * g.d[kb]) * dV +
                              type.shape(a, p) * advection * dV;
            }
        }
        for (std::int32_t a = 1; a <= ne; ++a)
            RHS[a - 1] += f32(0.8) * s * rate / (tv.A * tv.B) * type.shape(a, p) * 1.0e6 * dV;
    }
}

void ELEM_HEAT_3D_FACES(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    const std::int32_t ne = data.htElemNodes;
    const ElementMatrixView K(EM, n);

    std::array<double, max_solid_nodes> temp{}, sigma{}, friction{}, sliding{};
    std::array<std::int8_t, max_solid_nodes> code{};
    for (std::int32_t a = 1; a <= ne; ++a) {
        const auto k = static_cast<std::size_t>(a - 1);
        const std::int32_t g = data.htVrtxMap(a, element);
        temp[k] = data.htTemp(g);
        sigma[k] = data.htFlowStress(g);
        code[k] = data.htNodeCode(g);
        if (const std::int32_t s = data.htSurfIndex(g); s != 0) {
            friction[k] = data.htSurfFrict(s);
            sliding[k] = data.htSurfDvp(s);
        }
    }

    const model::ElementContactList& faces = data.htElemFaces(element);
    for (std::int32_t f = 1; f <= faces.faceCount; ++f) {
        const model::ContactFace& contact = data.htContElem(faces.faceContElem(f));
        const std::int32_t k = faces.faceLocal(f);
        const elements::FaceRule& rule = data.htFaceRules(k);
        const std::int32_t points = k <= 2 ? 7 : 9;
        const std::int32_t face_nodes = points - 1;
        const auto code_of = [&](std::int32_t r) { return code[static_cast<std::size_t>(rule.face_nodes(r) - 1)]; };

        bool closed = false, free_face = false;
        for (std::int32_t r = 1; r <= face_nodes; ++r) {
            const int family = code_family(code_of(r));
            closed = closed || family == 5 || family == 6;
            free_face = free_face || family == 1;
        }
        if (closed)
            continue;
        const double alpha = free_face ? air_transfer : data.htHeatTransfer;
        const double Te = free_face ? air_temperature : data.htToolTemp;

        for (std::int32_t p = 1; p <= points; ++p) {
            double T = 0.0, s = 0.0, m = 0.0, u = 0.0;
            for (std::int32_t j = 1; j <= ne; ++j) {
                const auto kj = static_cast<std::size_t>(j - 1);
                const double N = rule.shape(j, p);
                T += N * temp[kj];
                s += N * sigma[kj];
                m += N * friction[kj];
                u += N * sliding[kj];
            }
            const double ds = contact.ptMeasure(p) * rule.weights(p);
            const ThermalValues tv = thermal_values(data, T);
            const double h = alpha * 1000.0 / (tv.A * tv.B);
            const double q = (m * s * u * 1.0e6 / (tv.A * tv.B)) * f32(0.9) * Te / (T + Te);

            for (std::int32_t r = 1; r <= face_nodes; ++r) {
                if (!heat_exchange_code(code_of(r)))
                    continue;
                const std::int32_t a = rule.face_nodes(r);
                const double Na = rule.shape(a, p);
                for (std::int32_t t = 1; t <= face_nodes; ++t) {
                    if (!heat_exchange_code(code_of(t)))
                        continue;
                    const std::int32_t b = rule.face_nodes(t);
                    K(a, b) -= Na * h * rule.shape(b, p) * ds;
                }
                RHS[a - 1] -= (Te * h + q) * Na * ds;
            }
        }
    }
}

void ELEM_HEAT_3D_FIXED(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    for (std::int32_t i = 1; i <= data.htElemNodes; ++i) {
        const std::int32_t g = data.htVrtxMap(i, element);
        if (data.htCoord(g).z + f32(0.01) >= data.htFixPlaneZ)
            elements::APPLY_FIXED_DOF(i, data.htTemp(g), n, EM, RHS);
    }
}

void ELEM_HEAT_3D(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n)
{
    const auto size = static_cast<std::size_t>(n);
    std::fill(EM, EM + size * size, 0.0);
    std::fill(RHS, RHS + size, 0.0);
    ELEM_HEAT_3D_VOLUME(data, element, EM, RHS, n);
    if (data.htElemFaces(element).faceCount != 0)
        ELEM_HEAT_3D_FACES(data, element, EM, RHS, n);
    ELEM_HEAT_3D_FIXED(data, element, EM, RHS, n);
}

}  // namespace kalvix::step
