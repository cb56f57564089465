// The camera's view of a scene on a window of width x height pixels.
//
// The camera looks along its own +z with y up.  A perspective with the field
// 0.5 (half the extent of the smaller window side at the front plane, at unit
// distance) maps camera coordinates (x, y, z) to homogeneous screen coordinates
//   X = s x + (W/2) z,  Y = -s y + (H/2) z,  Z = (z - front) back / (back - front),  w = z
// with s = min(W, H) / (2 field), so X/w and Y/w are pixels from the top-left
// corner and 0 < Z < w holds between the front and back planes.
#pragma once

#include "platform/scene/scene.hpp"

#include <vector>

namespace platform::scene {

struct PickHit {
    const Frame* frame = nullptr;           // the frame that carries the visual
    std::vector<const Frame*> path;         // from the root down to `frame`
    std::shared_ptr<Mesh> visual;
    int face = -1;
    Vec3 local;                             // the hit point in `frame`'s coordinates
    float depth = 0;                        // camera z of the hit point
};

class Viewport {
public:
    Viewport(const Frame* root, const Frame* camera, int width, int height);

    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    float field() const { return field_; }
    float front() const { return front_; }
    float back() const { return back_; }

    // World coordinates to homogeneous screen coordinates.
    Vec4 transform(const Vec3& world) const;

    // World coordinates to OpenGL clip coordinates.
    Matrix4 clip_transform() const;

    // The faces of solid-filled visuals under pixel (x, y), nearest first,
    // between the front and back planes.  Wire-frame and point visuals are not
    // picked.
    std::vector<PickHit> pick(int x, int y) const;

private:
    float pixel_scale() const;

    const Frame* root_;
    const Frame* camera_;
    int width_, height_;
    float field_ = 0.5f, front_ = 1.0f, back_ = 100.0f;
};

}  // namespace platform::scene
