// Rheology of the mesh: nodal flow stresses and viscosities, and the first
// velocity field.
//
// The velocity solution treats the workpiece as a non-linear viscous fluid:
// every NodeResult carries the flow stress and the viscosity (rateDivisor,
// flow stress / effective strain rate) with which the next solution works.
//   REOLOG            from the current velocities: the effective strain rate
//                     H of every element (ELEM_REOLOG), brought to the nodes
//                     as the power mean of the elements around each node,
//                       rate = sum V <H^2> / sum V <H>
//                     (V the element volume, <> the element's point mean), the
//                     flow law there, then two rules: no node keeps more than
//                     viscosity_range times the smallest viscosity (the
//                     nearly rigid zones of the body, whose rates lie orders
//                     of magnitude below those of the deforming zone, stay
//                     stiff without making the equations needlessly hard), and
//                     the nodes at the profile end (z <= zone_base + 1e-4) and
//                     every node of an element having such a node as a corner
//                     take the largest viscosity after that cap.  Returns the
//                     relative change of the mean viscosity.  The step loop
//                     runs it after every solution, the iterative solvers
//                     inside their iteration.
//                     The power mean makes the viscous power of the element
//                     that interpolates these nodal viscosities, about
//                     (flow / rate) <H^2> V, equal to the power of the flow
//                     law, flow <H> V, where the rate varies across the
//                     elements near the die edge; the plain volume mean of H
//                     would overstate it there, and the ram pressure with it.
//                     A rate that is the same in every element around a node
//                     comes out unchanged.
//   REOLOG_FIRST      first estimate on a new mesh from the process geometry
//                     alone (strain, rate, flow stress, mean stress -10 x
//                     flow), one common viscosity visc_max, then
//                     INIT_VELOCITY_3D.  The model set-up runs it once.
//   REOLOG_AVER       at the start of every step: the mean flow stress of the
//                     surface nodes (of all nodes when there are none) and the
//                     extreme node temperatures.
//   INIT_VELOCITY_3D  rigid flow at the ram speed above the die plane
//                     zone_plane(1), at the profile speed (A_max / A1) V at and
//                     below it, where the mean stress is also cleared; vz = 0
//                     at the codes 2, 3, 7, 8, 9 (and +64).
// Each works on a private copy of the task's law.  Every decimal constant
// (0.2, 0.01, 1e-4, 1e-6, 1e20) is a single-precision value.
//
// Effective strain rate, with tensor shear components e_xy = (du/dy + dv/dx)/2:
//   H = sqrt(2/3 ((e_xx - e_yy)^2 + (e_yy - e_zz)^2 + (e_zz - e_xx)^2)
//            + 4 (e_xy^2 + e_yz^2 + e_zx^2)),
// 2/3 a single-precision constant; the components are summed over the nodes in
// 32-bit reals.
//
// Fatal stops, naming the routine and the value: a node in no element in
// REOLOG; a zero first section area in INIT_VELOCITY_3D; in REOLOG_FIRST fewer
// than two non-zero section areas (a zero area that a three-zone model divides
// by), coinciding zone planes or zone_base, a zero extrusion velocity.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "platform/array1.hpp"

#include <cstdint>

// REOLOG, REOLOG_AVER and REOLOG_FIRST are entry points, declared in
// kalvix/exports.hpp.  The zone models of REOLOG_FIRST:
//   Two-zone model (zone_plane(3) <= zone_plane(2)), z0 = zone_base, z1, z2
//   the planes, lambda = A_max / (sum of the areas - A_max), r = lambda /
//   ((z2 - z1) / (0.2 lambda V)), rmin = 0.01 r:
//     z <= z1  strain lambda, rate (z - z0) / (z1 - z0) r + rmin
//     z > z1   strain (z2 - z) lambda / (z2 - z1) + 0.01, rate (z2 - z) r / (z2 - z1) + rmin.
//   Three-zone model: lambda1 = A_max / A2, lambda2 = A_max / min(A1, A2,
//   A3), the rates r1 over z2..z3 and r2 over z1..z2, each rule below
//   replacing the one before: z <= z1 strain lambda2; z >= z2 falling from
//   lambda1 + 0.01 at z2 to 0.01 at z3; z1 <= z <= z2 falling from lambda2 to
//   lambda1.  The strain stored is this estimate, unbounded by the flow law.

namespace kalvix::elements {

// Weighted sums over the integration points of one element: e_xx, e_yy, e_zz,
// e_xy, e_yz, e_zx, the effective strain rate H and the mean rate (e_xx +
// e_yy + e_zz) / 3.  The wedge's weights sum to 1, so its sums are point means.
using RateTensor = platform::FixedArray1<float, 8>;

// The volumetric strain rate of one element: its smallest and largest value
// at a point (starting at 10000 and -10000), the points where they lie (1-based,
// 0 while none), and the sum of the first three rate sums.
struct DivRecord {
    double min = 0.0;
    double max = 0.0;
    double sum = 0.0;
    std::int8_t point_min = 0;
    std::int8_t point_max = 0;
};

// One element: x, y, z and vx, vy, vz hold its node values in local order
// (type.node_count of them).  volume = sum of det J x weight, signed as the
// node order makes it.  square_sum, when given, receives the weighted sum of
// H^2 over the points (in 64 bits).
void ELEM_REOLOG(const double* x, const double* y, const double* z, const ElementTypeTable& type, const double* vx,
                 const double* vy, const double* vz, RateTensor& rates, double& volume, DivRecord& div,
                 double* square_sum = nullptr);

// The cap of REOLOG: no node's viscosity above this many times the smallest.
// A node at the cap deforms as a linear viscous fluid, whose stress at a rate
// r is the flow stress times r over the cap's rate (the largest rate over
// viscosity_range).  The billet above the die must be stiffer than that
// against the container's friction: a friction stress of at most m k cannot
// shear a material of the shear strength k, which slides whole.  At 100 the
// cap's rate, a hundredth of the rate at the die's edge (3400 s^-1 for an
// angle of 1 mm walls at R 26.5), lay among the rates of the deforming zone,
// and a friction of m 0.049 sheared the whole billet (120 mm above the die
// the axis at 39.7 mm/s, the wall at 31.9 mm/s, the ram at 35.9 mm/s): the
// plastic power of the billet from 8.5 mm above the die to the ram came to
// 278 MPa of ram pressure, beside the 466 MPa of the die's zone.  At 1e3 it
// is 35 MPa, at 1e4 4.5 MPa, the die's zone 459 MPa in both.
inline constexpr double viscosity_range = 1.0e4;

void INIT_VELOCITY_3D(model::Mesh3D& mesh, const ExtrusionTask& task);

}  // namespace kalvix::elements
