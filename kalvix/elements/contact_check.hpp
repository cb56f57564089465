// The contact velocity check after a direct workpiece step.
//
// At every contact node (code 9 or 73) the solved velocity should meet the
// value q that the node's SurfaceNode holds along its unit outward normal
// (refNormalVel).  DEL_NEPR measures the miss s = n . v - q of every contact
// node and adapts the node's surface value: x 1.5 when s >= 0.01 v, x 0.5
// when s <= -0.01 v (both in turn at s = 0 when v = 0: x 0.75), v being the
// ram speed.  The step loop stores the two measures in nepr_par.
#pragma once

#include "kalvix/elements/records.hpp"
#include "platform/export.hpp"

#include <cstdint>

namespace kalvix::elements {

// largest: the largest |s|; norm: sqrt(sum of s^2) / the number of contact
// nodes (not a root mean square); both 0.0 without contact nodes.  Returns 0.
PLATFORM_EXPORT std::int32_t DEL_NEPR(model::Mesh3D& mesh, double& largest, double& norm, const double& v);

}  // namespace kalvix::elements
