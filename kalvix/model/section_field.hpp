// The section field: an axial displacement of a built model from a scalar
// problem on its last section grid, and the text deck "sigma.fem".
//
// SIGMA_INIT(model, task, triElements, wedgeFaces), run by the model build
// when the section-field depth sigma_switch is 1.0 or more:
//   1. The field grid w is section grid section_count when that is 3 or
//      more, else zone_count (the last section grid).  Its nodes that lie on
//      a node of an earlier section grid get kind 2 (66 on a corner) and the
//      value 1; of the others, those on a point of contour 3 kind 1 (65) and
//      the value 0; the rest are free (0, 64), value 0.  Matches are within
//      0.001 in x-y.
//   2. SOL_DEF mode 100 solves the scalar problem on grid w (the triangle
//      table and the wedge face rules in both of its element slots); the
//      grid's node values then hold the field phi, 1 on the earlier sections,
//      0 on contour 3.
//   3. Grid w's connectivity is made positive again.
//   4. Every model node with z <= z2 - 0.001 over a node q of grid w (the
//      first within 0.001 in x-y) moves towards smaller z by phi(q) d, d the
//      depth; an inside node (code 0 or 64) at or above the first die plane
//      zp1 by phi(q) d (z2 - z) / (z2 - zp1) only, fading to nothing at z2.
//      z2 is zone_plane(3) when that is at least zone_plane(2), else
//      zone_plane(2).
//   5. "sigma.fem" is written in the current directory (SIGMA_DECK).
//   6. Grid w keeps kinds 1 and 65; kinds 2 and 66 go back to 0 and 64, and
//      every value to 0.
// The tolerance 0.001 is a single-precision value.
//
// "sigma.fem", the deck of the field grid's corner triangles (no reader in
// the system), one record per line:
//   the element count E, a blank before it
//   the corner-node count Nc, a blank before it
//   per corner node: " " F8.2 x, " " F8.2 y, " O ", F10.7 phi, " ",
//                    F10.7 phi, " ", "  20.0 1 1 "           (54 characters)
//   per element: its three corners as I6 each, " 1 0 1 M "   (27 characters)
// A number too wide for its field fills the field with asterisks.
//
// Fatal stops: a field grid the task does not hold ("SIGMA_INIT: section grid
// w is missing, the task holds n"); a deck that cannot be created ("sigma.fem:
// cannot be created").
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/element_tables.hpp"
#include "kalvix/elements/records.hpp"
#include "kalvix/model/mesh3d.hpp"

#include <cstdint>
#include <string>

namespace kalvix::model {

// The section field runs when the depth is at least section_field_on.  Its
// value 0 is held on contour section_field_floor of the task: without that
// contour the field is 1 everywhere, and the whole die face, not only the
// region round the opening, moves down by the depth, off the die plane by
// which the die face's codes are set (a round bar so built lost 24 % of its
// flux through the profile and did not settle).
inline constexpr double section_field_on = 1.0;
inline constexpr std::int32_t section_field_floor = 3;

std::int32_t SIGMA_INIT(Mesh3D& model, elements::ExtrusionTask& task, const elements::ElementTypeTable& triElements,
                        const elements::FaceRuleTable& wedgeFaces);

// Writes the deck of `grid` (its corner nodes, node values and corner
// triangles) to the file `path`.
void SIGMA_DECK(const contour::Grid2D& grid, const std::string& path);

}  // namespace kalvix::model
