// Placing the vertices of a body: centring a lone workpiece in the unit box,
// and blowing a body up about its centre for its wire-frame copy.
#pragma once

#include "platform/scene/transform.hpp"

#include <vector>

namespace skolvar {

// Centre of the bounding box to the origin, longest side to [-1, 1].  A body
// whose vertices all coincide goes to the origin.
void NormalizeWorkpiece(std::vector<platform::scene::Vec3>& vertices);

// (p - c) * factor + c about the bounding-box centre c.
void ScaleAboutCenter(std::vector<platform::scene::Vec3>& vertices, float factor);

}  // namespace skolvar
