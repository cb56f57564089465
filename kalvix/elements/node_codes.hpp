// Node codes of the 3D model.
//
// Every node of a Mesh3D carries one signed code byte that selects its
// boundary condition; a code c and c + 64 act alike (vertex nodes carry the
// +64 form).  The model builder assigns 0 to 10; the element routines also
// accept 11 and 12.  Values 13 to 63 and 77 to 127 act as no condition; 128 to
// 255 (negative bytes) are skipped by the element routines.
//
//   code  prescribed velocity components            surface  tool contact
//   0     none                                      no       no
//   1     none                                      yes      no
//   2     vy, vz (the node's own values)            yes      no
//   3     vx, vz (own)                              yes      yes
//   4     vx, vy = 0                                yes      yes
//   5     vx (own)                                  yes      no
//   6     vy (own)                                  yes      no
//   7     vz (own)                                  yes      yes
//   8     vx, vy, vz = 0                            yes      yes
//   9     none; a contact node                      yes      yes
//   10    vx, vy, vz (own)                          yes      yes
//   11    vx (own), as 5                            yes      no
//   12    vy, vz (own), as 2                        yes      no
//
// "Own" values are the node's NodeResult velocities.  The code tests return a
// 32-bit logical, -1 true and 0 false.
#pragma once

#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

inline constexpr std::int32_t logical_true = -1;
inline constexpr std::int32_t logical_false = 0;

// True for the tool-contact group 3, 4, 7, 8, 9, 10 and their +64 forms: such a
// node starts at the tool temperature, every other node at the billet's.
std::int32_t KONTAKT_T(const std::int8_t& code);

// Largest z of the corner nodes, running in 32 bits from 0.0 (so never below
// 0.0); smallest z of the corner nodes, running from 1.0e10.
float MAX_NOD_VAL(const model::Mesh3D& mesh);
float MIN_NOD_VAL(const model::Mesh3D& mesh);

// True when node `node` lies within 0.001 (single precision) of zone_plane(k),
// k the task's zone_count; false for a zone_count outside 1..3.
std::int32_t NODE_ON_ZONE_PLANE(const std::int32_t& node, const model::Mesh3D& mesh, const ExtrusionTask& task);

}  // namespace kalvix::elements
