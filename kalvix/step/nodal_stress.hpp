// Nodal stresses of the workpiece and the ram pressure.
//
// After a direct solution of the velocities (SOL_DEF mode 1), ELEM_STRESS
// turns them into a stress tensor at every node and keeps two results of it:
//   - the normal stress n . S . n of every surface node (SurfaceNode
//     normalStress, with the node's unit outward normal);
//   - the mean normal stress of the ram-face nodes (codes 10 and 74: every
//     velocity component prescribed) as axial_pressure, and that mean times
//     the section area as axial_force, in newtons (PNORM writes the same
//     field in meganewtons).
// The area is the last of section_area(1..3) above 1e-5; with none of them
// above it the force is 0.
//
// The nodal strain rates are the element strain rates (ELEM_REOLOG's
// point-weighted sums) averaged over the elements around the node with the
// element volumes as weights.  The point weights of a wedge sum to 1, those of
// a tetrahedron to 1/6: a tetrahedron's sums are divided by its weight sum so
// that both give point means.  A node that belongs to no element gets zero
// rates.  The stress follows from the rates, the node's viscosity
// (rateDivisor) and its mean stress by LEVY_MISES.  Units: mm, mm/s, 1/s, MPa,
// MPa s.
#pragma once

#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/elements/rheology.hpp"
#include "platform/array1.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kalvix::step {

using elements::RateTensor;

// xx, yy, zz, xy, yz, zx, a seventh value that stays 0, the mean stress.
using StressTensor = platform::FixedArray1<float, 8>;

// stress(i) = 2 mu (rate(i) - rate(8)) + stress(8) for i = 1..3 (the mean
// stress comes in as stress(8)); stress(i) = 2 mu rate(i) for i = 4..6;
// stress(7) and stress(8) are left alone.  Returns 0.
std::int32_t LEVY_MISES(StressTensor& stress, const RateTensor& rate, double viscosity);

// n . S . n of the stress components s = xx, yy, zz, xy, yz, zx along the
// unit normal (nx, ny, nz).
double normal_stress(const std::array<double, 6>& s, double nx, double ny, double nz);

// The volume-weighted nodal strain rates of the mesh, node n at index n - 1.
// Wedges integrate with wedge_type, tetrahedra with tetra_type.
std::vector<RateTensor> nodal_strain_rates(const model::Mesh3D& mesh, const elements::ElementTypeTable& wedge_type,
                                           const elements::ElementTypeTable& tetra_type);

// Surface normal stresses, axial_pressure and axial_force (above).  Returns 0.
std::int32_t ELEM_STRESS(model::Mesh3D& mesh, const elements::ElementTypeTable& wedge_type,
                         const elements::ElementTypeTable& tetra_type, elements::ExtrusionTask& task);

}  // namespace kalvix::step
