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
#include "platform/export.hpp"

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

// From section_extent, top_zone_length, middle_zone_length, tool_length and
// process_type: profile_length = min(2.5 section_extent + 5, top_zone_length),
// zone_base 100, zone_plane(1..3), and tool_plane(k) = zone_plane(1) -
// tool_length(k) for the tool lengths above 0.01 (single precision), else 0.
// Returns 0.
PLATFORM_EXPORT std::int32_t DATA_INPUT_CALC(ExtrusionTask& task);

// Box of the grid's nodes, widened by 0.1 of the mean extent on every side,
// then made square by CORRECT_MAX_MIN.  Returns 0.
PLATFORM_EXPORT std::int32_t MAX_MIN_XY(const contour::Grid2D& grid, double& xmax, double& xmin, double& ymax,
                                        double& ymin);

// Makes the box square: the larger extent applies to both axes, the lower
// corner stays.  Returns 0.
PLATFORM_EXPORT std::int32_t CORRECT_MAX_MIN(double& xmax, double& xmin, double& ymax, double& ymin);

// Ranges of w, v and u over the grid's nodes; the w and v ranges are made
// equal, then widened with s = w extent + v extent: v_max + s/6, v_min - s/4,
// w_max + s/4, w_min - s/6.  The u range keeps its extremes.  Returns 0.
PLATFORM_EXPORT std::int32_t MAX_MIN_XYZ(ViewBox& box, const model::Grid3D& grid);

}  // namespace kalvix::elements
