// The process-wide state of the contour meshing, in one object.
//
// Some stages of the meshing keep values from one call to the next: the
// geometric tolerance (geom_tol.hpp), the current size law and its slopes
// (size_law.hpp), the arc-length resampler's last walk (boundary_nodes.hpp),
// the advancing front (triangulator.hpp) and what the last layer
// regularisation did (regular_3d.hpp).  Each part is the record of its own
// stage, reached through that stage's accessor (geom_tol_state(), ...); all of
// them live here, and one reset returns the whole meshing to the state of a
// freshly loaded library (tests).  One calculation at a time per process; no
// locks.
#pragma once

#include "kalvix/contour/boundary_nodes.hpp"
#include "kalvix/contour/geom_tol.hpp"
#include "kalvix/contour/regular_3d.hpp"
#include "kalvix/contour/size_law.hpp"
#include "kalvix/contour/triangulator.hpp"

namespace kalvix::contour {

struct ContourState {
    GeomTolState geom_tol;
    SizeLawState size_law;
    ResamplerState resampler;
    TriangulatorState triangulator;
    Regular3DState regular_3d;

    void reset() { *this = ContourState{}; }
};

ContourState& contour_state();

}  // namespace kalvix::contour
