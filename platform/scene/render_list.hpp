// What the renderer draws: every visual of a scene as coloured triangles,
// lines or points in world coordinates, lit and shaded by the lower of the
// device's and the mesh's quality.  Faces are lit from both sides and never
// culled.  Lighting: the ambient lights plus, for every point light, its
// colour times |n . l| (n the face or vertex normal, l the direction to the
// light), times the base colour, clamped to 1.
#pragma once

#include "platform/scene/scene.hpp"

#include <vector>

namespace platform::scene {

struct DrawVertex {
    Vec3 position;
    Colour colour;
};

struct RenderList {
    Colour background;
    std::vector<DrawVertex> triangles;              // opaque
    std::vector<DrawVertex> transparent_triangles;  // alpha below 1, drawn last
    std::vector<DrawVertex> lines;                  // pairs
    std::vector<DrawVertex> points;
};

RenderList build_render_list(const Frame& root, unsigned device_quality);

}  // namespace platform::scene
