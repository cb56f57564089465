// Layer regularisation of the swept 3D grid of 15-node wedges.
//
// The wedges of a grid swept along z stand in layers.  REGULAR_3D moves only
// free nodes and only along z: a free corner node (code exactly 64) goes to the
// mean z of its layer's three corners in each wedge that holds it, a free
// mid-side node (code exactly 0) halfway in z between the two corners of its
// edge; every other code keeps its node, and x and y never change.  Elements
// are visited in order and a node shared by several wedges keeps the value of
// the last one.  Passes repeat, at most max_regular_passes, until no wedge moves
// a corner of its first layer by more than the single-precision 0.0001; a final
// sweep then puts the free mid-side nodes back on the middles of their edges.
//
// Only 15-node wedges take part: an element whose shape flag marks a
// tetrahedron, or whose entries 11 to 15 are 0, is left as it is.
#pragma once

#include "kalvix/model/mesh3d.hpp"

#include <cstdint>

namespace kalvix::contour {

inline constexpr int max_regular_passes = 20;

// What the last call did, for tests and benchmarks: the passes it ran and the
// largest first-layer change of its last pass (part of contour_state()).
struct Regular3DState {
    int passes = 0;
    double last_change = 0.0;
};
Regular3DState& regular_3d_state();

}  // namespace kalvix::contour
