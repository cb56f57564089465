// The quadrature of the flux weights of the surface normals.
//
// flux_weights (surface_normals.cpp) integrates over the faces of the wedges
// with the 7-point rule of degree 5 on the end triangles and the 3 x 3 Gauss
// product rule on the side quadrilaterals, both in full double precision, so
// that the weights are exact to rounding on flat faces (a corner's shape
// function integrates to 0 over a flat triangle).  The element library's face
// rules (integration_rules.hpp) are the same rules in the published
// single-precision digits the solver's results depend on; their Gauss point
// alone is 3e-7 off, which would move the flux weights by up to about 1e-6 of
// their scale and nearly every single-precision node normal taken from them.
#pragma once

#include <array>

namespace kalvix::model::flux_quadrature {

// A point of the triangle rule: L1, L2 (L3 = 1 - L1 - L2) and its weight.
struct TrianglePoint {
    double L1, L2, weight;
};

// Degree 5 on the triangle: the centroid and two orbits of three points;
// the weights sum to 1 (halve them for the triangle of area 1/2).
inline constexpr std::array<TrianglePoint, 7> triangle_7 = {{
    {1.0 / 3.0, 1.0 / 3.0, 0.225},
    {0.059715871789770, 0.470142064105115, 0.132394152788506},
    {0.470142064105115, 0.059715871789770, 0.132394152788506},
    {0.470142064105115, 0.470142064105115, 0.132394152788506},
    {0.797426985353087, 0.101286507323456, 0.125939180544827},
    {0.101286507323456, 0.797426985353087, 0.125939180544827},
    {0.101286507323456, 0.101286507323456, 0.125939180544827},
}};

// A point of the Gauss rule on -1..1 and its weight.
struct GaussPoint {
    double x, weight;
};

// 3-point Gauss-Legendre on -1..1 (degree 5); the weights sum to 2.
inline constexpr std::array<GaussPoint, 3> gauss_3 = {{
    {-0.7745966692414834, 5.0 / 9.0},
    {0.0, 8.0 / 9.0},
    {0.7745966692414834, 5.0 / 9.0},
}};

}  // namespace kalvix::model::flux_quadrature
