// Independent measures of a solved extrusion model, for the end-to-end tests:
// the checker's own shape functions of the 15-node wedge and its own
// integration rules (7 points on a triangle, 3 Gauss points along the wedge),
// nothing of the library's element tables.
//
//   layer_fluxes      the volume flux through every layer plane: the planes
//                     z = const on which the triangular faces of the wedges
//                     lie, each face counted once, flux = integral of v . n dA
//                     with n = -e_z (along the extrusion, which runs towards
//                     smaller z), so that the flux is positive
//   plastic_power     integral over the wedges of (flow stress) x sqrt(2
//                     e':e') dV, e' the deviatoric strain rate: the power of a
//                     rigid-plastic body whose flow stress holds the shear
//                     yield stress k (sqrt(2 e':e') is then the rate conjugate
//                     to k)
//   largest_swirl     the largest tangential velocity about an axis parallel
//                     to z through (cx, cy)
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <map>

namespace driver_testing {

// The flux and the area of one layer plane.
struct LayerFlux {
    double flux = 0.0;
    double area = 0.0;
    int faces = 0;
};

// By the plane's z, rounded to 1e-6.  Faces whose six nodes do not share one
// z are left out and counted in `bent_faces`.
std::map<long long, LayerFlux> layer_fluxes(const kalvix::model::Mesh3D& mesh, int* bent_faces = nullptr);

double plastic_power(const kalvix::model::Mesh3D& mesh);

double largest_swirl(const kalvix::model::Mesh3D& mesh, double cx, double cy);

// The volume of the wedges by the checker's own rule.
double wedge_volume(const kalvix::model::Mesh3D& mesh);

}  // namespace driver_testing
