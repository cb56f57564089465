// Effective strain along the streamlines of a solved model, and the
// nearest-node probe it uses.  Nothing in the library calls them and neither
// is exported; they work on a grid of 15-node wedges.
//
// Point_UZ(x, y, z, mesh, vx, vy, vz, rate): the velocity and the effective
// strain rate (flowStress / rateDivisor, or flowStress / 0.001 when the
// divisor is below 0.001) of the node nearest to the point among those with
// |vz| >= 0.001 (single precision), the later node of equal distance.  The
// search is not exhaustive: from node 1 on, after each node whose squared
// distance is d, with dMin the best so far (from 1e10), the next node number
// is 1 further when d <= 8 dMin, 2 when 8 dMin < d < 10 dMin, 4 when
// 10 dMin <= d < 20 dMin, 10 when d >= 20 dMin; a nearer node jumped over is
// not found.  With no node chosen the run stops with
// "ERROR DETECTED in Point_UZ subroutine in Solver.dll".
//
// STREAMLINE_STRAIN(mesh): sets effStrain of every node to 0, then traces
// every corner node not coded 8, 72, 10 or 74 against the flow up to the top
// of the model: with h = (zMax - zMin) / 40 (zMax from 0.0, zMin from 1e10)
// and dt = h / vMax (vMax the largest node speed), while fewer than 1000
// steps are done and z < zMax - 1e-5: Point_UZ at the point gives v and the
// rate r, the strain grows by dt r, the point moves by -dt v, and the next dt
// is h / |v|, or 0.01 / r when the increment reached 0.01 and 0.01 / r is
// not larger.  The corner takes the sum (32-bit); every wedge then gives its
// mid-side nodes the mean (a + b) / 2 of their edge's corners, element after
// element.  A model at rest (vMax 0) keeps strain 0 everywhere.  The
// constants 0.001, 0.01, 1e-5 and 2.0 are single precision.  Returns 0.
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <cstdint>

namespace kalvix::driver {

// The fatal text of a probe that finds no node.
inline constexpr const char* point_uz_stop = "ERROR DETECTED in Point_UZ subroutine in Solver.dll";

void Point_UZ(const double& x, const double& y, const double& z, const model::Mesh3D& mesh, double& vx, double& vy,
              double& vz, double& rate);

std::int32_t STREAMLINE_STRAIN(model::Mesh3D& mesh);

}  // namespace kalvix::driver
