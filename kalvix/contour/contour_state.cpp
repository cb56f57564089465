/*
 * Keeps the one meshing state in a function-local static, built on first use, and hands out
 * references to its parts, which a reset overwrites in place.
 */
#include "kalvix/contour/contour_state.hpp"

namespace kalvix::contour {

ContourState& contour_state()
{
    static ContourState state;
    return state;
}

GeomTolState& geom_tol_state() { return contour_state().geom_tol; }
SizeLawState& size_law_state() { return contour_state().size_law; }
ResamplerState& resampler_state() { return contour_state().resampler; }
TriangulatorState& triangulator_state() { return contour_state().triangulator; }
Regular3DState& regular_3d_state() { return contour_state().regular_3d; }

}  // namespace kalvix::contour
