// The geometric tolerance of the contour meshing, and growable arrays.
//
// Coordinates are compared against one absolute tolerance that follows the mesh
// size of the contour in hand: geom_tol = 0.001 x the base element size.  The
// boundary placement and the triangulator set it at their start; it keeps the
// last value set for the rest of the process.
#pragma once

#include "platform/array1.hpp"

#include <algorithm>
#include <cstdint>

namespace kalvix::contour {

// Process-wide state of the tolerance (part of contour_state()).
struct GeomTolState {
    double geom_tol = 0.0;
};
GeomTolState& geom_tol_state();

// geom_tol = size x 0.001 (the single-precision 0.001).
void SET_GEOM_TOL(double size);
inline double geom_tol() { return geom_tol_state().geom_tol; }

// Enlarges a growable array to max(keep + add, 0) elements, keeping its first
// `keep` elements; the others have no defined value.  Serves every element type
// (integers, reals, points, places, hits).
template <class T>
void GROW_ARRAY(platform::Array1<T>& a, std::int32_t keep, std::int32_t add)
{
    platform::Array1<T> grown(std::max<std::int32_t>(keep + add, 0));
    const std::int32_t kept = std::min<std::int32_t>(keep, static_cast<std::int32_t>(grown.size()));
    for (std::int32_t i = 1; i <= kept; ++i)
        grown(i) = a(i);
    a = std::move(grown);
}

// The same for a two-dimensional array of reals, one count pair per dimension.
void GROW_REAL_ARRAY_2D(platform::Matrix1<double>& a, std::int32_t keep1, std::int32_t add1,
                        std::int32_t keep2, std::int32_t add2);

}  // namespace kalvix::contour
