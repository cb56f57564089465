// The element heat matrix of the iterative heat step: the steady temperature
// equation of a moving, deforming body for one element, which the heat
// assembly asks for element by element at every linear solution of SOLVERH.
// Row and column a belong to local node a; EM is n x n by columns, n the
// nodes per element (15).
//
// Thermal properties at temperature T (heat data, step_data.hpp):
//   A(T) = htPropA + htPropAT T below htPropALimit, (T - htPropALimit)^4 +
//          htPropA from the limit on;  B(T) = htPropB + htPropBT T;
//   kappa(T) = (htConduct + htConductT T) / (A B) x 1.0e6.
//
// ELEM_HEAT_3D clears EM and RHS, then adds:
//   ELEM_HEAT_3D_VOLUME: at every point of the element type, with dV =
//     -|det J| x weight (negative whichever way the nodes are numbered, to
//     match the face terms below, which are subtracted over a positive area;
//     the swept wedges have det J < 0, where dV is det J x weight itself),
//       EM(a, b) += kappa grad N_a . grad N_b dV + N_a (v . grad N_b) dV
//       RHS(a)   += 0.8 sigma rate / (A B) N_a 1.0e6 dV
//     (conduction, advection by the node velocities, heat of plastic work;
//     rate = sigma / divisor, 0 at most 1.0e-4 and in an element with a node
//     of code 1 or 65);
//   ELEM_HEAT_3D_FACES when the element has contact faces: a face with a node
//     of code 5, 6, 69 or 70 adds nothing; one with a node of code 1 or 65
//     exchanges heat with alpha = 150 at T_e = 50, any other with alpha =
//     htHeatTransfer at T_e = htToolTemp.  At every face point, ds =
//     ptMeasure x W, h = alpha 1000 / (A B), the friction heat
//     q = (m sigma u 1.0e6 / (A B)) 0.9 T_e / (T + T_e), and on the face nodes
//     of code 4, 7, 8, 9, 10 (+64): EM(a, b) -= N_a h N_b ds, RHS(a) -=
//     (T_e h + q) N_a ds;
//   ELEM_HEAT_3D_FIXED: every node with z + 0.01 >= htFixPlaneZ keeps its
//     current temperature (APPLY_FIXED_DOF), node after node.
// 0.8, 0.9, 0.01 and 1.0e-4 are single-precision constants.  No checks: a
// zero divisor or A B = 0 computes on.
//
// The advection part is not symmetric; the heat assembly keeps the lower
// triangle of what it is given.
#pragma once

#include "kalvix/step/step_data.hpp"

#include <cstdint>

namespace kalvix::step {

void ELEM_HEAT_3D(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n);

void ELEM_HEAT_3D_VOLUME(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n);
void ELEM_HEAT_3D_FACES(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n);
void ELEM_HEAT_3D_FIXED(const HeatData& data, std::int32_t element, double* EM, double* RHS, std::int32_t n);

// A(T), B(T) and kappa(T) of the heat data.
struct ThermalValues {
    double A = 0.0, B = 0.0, kappa = 0.0;
};
ThermalValues thermal_values(const HeatData& data, double T);

}  // namespace kalvix::step
