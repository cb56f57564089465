// Rheology of the mesh: nodal flow stresses and viscosities, and the first
// velocity field.
//
// The velocity solution treats the workpiece as a non-linear viscous fluid:
// every NodeResult carries the flow stress and the viscosity (rateDivisor,
// flow stress / effective strain rate) with which the next solution works.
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
// Fatal stops, naming the routine and the value: a zero first section area in
// INIT_VELOCITY_3D; in REOLOG_FIRST fewer than two non-zero section areas (a
// zero area that a three-zone model divides by), coinciding zone planes or
// zone_base, a zero extrusion velocity.
#pragma once

#include "kalvix/elements/records.hpp"
#include "platform/export.hpp"

namespace kalvix::elements {

// Writes mean_flow_stress, temp_max and temp_min.
PLATFORM_EXPORT void REOLOG_AVER(const model::Mesh3D& mesh, ExtrusionTask& task);

// Two-zone model (zone_plane(3) <= zone_plane(2)), z0 = zone_base, z1, z2 the
// planes, lambda = A_max / (sum of the areas - A_max), r = lambda / ((z2 - z1)
// / (0.2 lambda V)), rmin = 0.01 r:
//   z <= z1  strain lambda, rate (z - z0) / (z1 - z0) r + rmin
//   z > z1   strain (z2 - z) lambda / (z2 - z1) + 0.01, rate (z2 - z) r / (z2 - z1) + rmin.
// Three-zone model: lambda1 = A_max / A2, lambda2 = A_max / min(A1, A2, A3),
// the rates r1 over z2..z3 and r2 over z1..z2, each rule below replacing the
// one before: z <= z1 strain lambda2; z >= z2 falling from lambda1 + 0.01 at
// z2 to 0.01 at z3; z1 <= z <= z2 falling from lambda2 to lambda1.  The strain
// stored is this estimate, unbounded by the flow law.  Writes visc_max and
// visc_min.
PLATFORM_EXPORT void REOLOG_FIRST(model::Mesh3D& mesh, ExtrusionTask& task);

void INIT_VELOCITY_3D(model::Mesh3D& mesh, const ExtrusionTask& task);

}  // namespace kalvix::elements
