// Die zones and the surface values of the friction term.
//
// The workpiece lies along z and the zone planes P1 < P2 (< P3) of the task
// cut it into zone_count axial zones; the material flows towards smaller z,
// from the top zone (the billet) to zone 1 (the profile), which begins at
// zone_base:
//
//   zone_count  zone 1     zone 2         zone 3     top plane
//   2           z < P1     z >= P1        -          P2
//   3           z < P1     P1 <= z < P2   z >= P2    P3
//
// Every SurfaceNode carries a friction factor and a sliding-velocity scale
// (dvp), which the friction term reads:
//   ZONE_BOUND_VAL  friction factor of the node's zone: friction(2) in zone 1,
//                   friction(3) in the middle zone of three, friction(1) in
//                   the top zone; a node counts as higher up from the plane
//                   + 0.01 on.  Nodes of the codes 5 and 69 (the symmetry
//                   plane x = 0) then get 0.  Codes 7 and 71 keep their
//                   zone's factor: when the set-up runs it they mark only the
//                   ram face, which DIE_PLANE_GAP marks next, and in a stored
//                   model they also mark the die face, which takes the
//                   friction of zone 1 like the profile below it.
//   DIE_PLANE_GAP   the ram end of the billet, the third of the top zone
//                   next to the top plane, moves rigidly at (0, 0, -V), V
//                   the ram speed; its surface nodes get the friction
//                   factor 1.
//   dVp0            first scales from the speeds continuity gives each zone:
//                   |(1 - f)^2 U_zone + 0.1 |V||.
//   DVP_M           scales from the current node speeds: every surface node
//                   its own speed |v| + 1e-8 (the friction stress at the speed
//                   of the solution is then the factor's m k at every node).
// The model set-up runs the first three once; the step loop and the iterative
// solvers run DVP_M after each velocity solution.  A load from the result
// storage, which holds no surface values, gives them back through
// restore_surface_values.  Every decimal constant (0.01, 0.1, 1e-5, 1e-8) is
// a single-precision value.
//
// Fatal stops: "error in dVp0" for a zone_count outside 1..3; a zero section
// area by which dVp0 would divide.
#pragma once

#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

// Friction factor of every SurfaceNode.  Returns 0.
std::int32_t ZONE_BOUND_VAL(model::Mesh3D& mesh, const ExtrusionTask& task);

// The ram end of the billet: the nodes above ram_end_start (task) move at
// (0, 0, -V), and those on the surface get the friction factor 1; a node
// exactly on that plane keeps what it has.  Any zone_count outside 1..3 has no
// top plane and changes nothing.  Returns 0.
//
// The ram face itself takes its speed here: its nodes (codes 7, 10 and their
// corner forms) keep through every solution the velocity that they start
// with, as does the die face, which the set-up codes 7 after this step and
// which must keep the velocity 0 that the first rheology gave it.  The rest of
// the region only starts the iteration from the rigid billet.  So the region
// is a length of the model: the share ram_end_share of the top zone, between
// the top plane (P1, P2, P3 for a zone_count of 1, 2, 3) and the plane below
// it (zone_base, P1, P2), whatever the ram speed, and it never reaches the die
// face or the profile.  A third leaves the two thirds next to the die, where
// the billet deforms, to the iteration.
inline constexpr double ram_end_share = 1.0 / 3.0;
double ram_end_start(const ExtrusionTask& task);
std::int32_t DIE_PLANE_GAP(model::Mesh3D& mesh, const ExtrusionTask& task);

// First sliding-velocity scales.  Zone speeds: U1 = V for one zone;
// U1 = (A2 / A1) V, U2 = V for two; U1 = (A3 / A1) V, U2 = (A3 / A2) V, U3 = V
// for three.  A node takes the speed of zone 2 from P1 + 1e-5 on and of zone 3
// from P2 + 1e-5 on.  Returns 0.
std::int32_t dVp0(model::Mesh3D& mesh, const ExtrusionTask& task);

// The surface values of the model set-up once more, on a model loaded from a
// store that does not hold them: the friction factors of ZONE_BOUND_VAL, then
// the sliding-velocity scales of dVp0 when the task's zones give their speeds
// (zone_count 1 to 3, no zero section area among those dVp0 divides by; else
// the scales stay as they are, and a load never stops for them).
// DIE_PLANE_GAP is not repeated: its velocities are in the store, and its
// friction factor 1 at the ram end is left out on purpose, so that the
// calculation takes the friction of the task's zones over the whole surface:
// that factor makes the billet stick to the container near the ram whatever
// friction the task asks for, none included.
void restore_surface_values(model::Mesh3D& mesh, const ExtrusionTask& task);

}  // namespace kalvix::elements
