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

namespace kalvix::elements {

void INIT_VELOCITY_3D(model::Mesh3D& mesh, const ExtrusionTask& task);

}  // namespace kalvix::elements
