// Process geometry of the extrusion model and the box routines.
//
// The model lies along z; the material flows towards smaller z.  Zone 1, the
// modelled profile, begins at zone_base = 100.0 and ends at zone_plane(1);
// zone 2 (and zone 3 of the process types 3, 4 and 6) follow above it.
// DATA_INPUT_CALC derives these positions from the lengths the host passes;
// it runs after the section grids are read and again after a task is restored
// from the result storage, which does not hold them.
//
// MAX_MIN_XY with CORRECT_MAX_MIN gives the square box of a 2D grid (the
// pre-heating stage); MAX_MIN_XYZ the square box of a rotated 3D grid (the
// host's viewer).
#pragma once

#include "kalvix/contour/grid2d.hpp"
#include "kalvix/elements/records.hpp"

#include <cstdint>

namespace kalvix::elements {

// The host's view box, twelve 64-bit reals in this order.  With the angles
// alpha and beta (radians) a point (x, y, z) has the rotated coordinates
//   u = cos b z - sin b x,  w = cos b x + sin b z,  v = cos a y - sin a u.
struct ViewBox {
    double alpha = 0.0;
    double beta = 0.0;
    double spare1 = 0.0;  // not used here
    double spare2 = 0.0;
    double w_min = 0.0;
    double w_max = 0.0;
    double v_min = 0.0;
    double v_max = 0.0;
    double u_min = 0.0;
    double u_max = 0.0;
    double tail1 = 0.0;  // set to 0
    double tail2 = 0.0;
};
static_assert(sizeof(ViewBox) == 12 * sizeof(double));

// The length of the profile that the model gives a long billet, 2.5 times the
// section extent (the largest point distance of the profile's contour) plus
// 5 mm: enough for the flow below the die to settle.  A billet zone (the
// process length) shorter than that shortens the profile to its own length,
// but never below the share shortest_profile_share: a profile much shorter
// than its width leaves the flow no room to turn into the bar, and its thin
// layers next to the die let the flux through the die stray (on the round bar
// of radius 5 mm by 2.5 % at 5 mm, 12 % at 0.5 mm and half at 0.06 mm).
inline constexpr double shortest_profile_share = 0.5;
double full_profile_length(const ExtrusionTask& task);
double full_profile_length(double section_extent);

// A tool length of the host (arguments 13, 18, 19, 20) of at most 0.01 mm
// (the single-precision value) means that there is no tool at that contour:
// hosts pass lengths of a few thousandths for "none".  Every reader of a tool
// length takes it through these two, so that such a length gives the model of
// a length 0: has_tool(task, k), and the length itself or 0.
bool has_tool(const ExtrusionTask& task, int k);
double tool_length_or_none(const ExtrusionTask& task, int k);

}  // namespace kalvix::elements
