/*
 * Converts between world space and the pixels of a camera's picture, and finds the faces under a
 * pixel. The camera looks along its own +z axis from its origin. Projection to pixels, the matrix
 * for OpenGL and the picking ray share pixel_scale() and the same camera transform, so a change to
 * one must be matched in the others or clicks will miss what is drawn.
 */
#include "platform/scene/viewport.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform::scene {

namespace {

// Ray parameter of the hit of origin + t dir with triangle (a, b, c), from either side.
std::optional<float> hit_triangle(const Vec3& origin, const Vec3& dir, const Vec3& a, const Vec3& b,
                                  const Vec3& c)
{
    // With edges taken from a, u and v are the weights of b and c at the hit; it lies inside when
    // neither is negative and their sum is at most 1.
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 p = cross(dir, e2);
    const float det = dot(e1, p);
    // Zero means the ray runs parallel to the triangle or the triangle has no area. The sign is
    // not tested, which is what admits hits from behind.
    if (det == 0)
        return std::nullopt;
    const float inv = 1 / det;
    const Vec3 s = origin - a;
    const float u = dot(s, p) * inv;
    if (u < 0 || u > 1)
        return std::nullopt;
    const Vec3 q = cross(s, e1);
    const float v = dot(dir, q) * inv;
    if (v < 0 || u + v > 1)
        return std::nullopt;
    // May be negative for a hit behind the origin; pick() drops those.
    return dot(e2, q) * inv;
}

}  // namespace

Viewport::Viewport(const Frame* root, const Frame* camera, int width, int height)
    : root_(root), camera_(camera), width_(width), height_(height)
{
}

void Viewport::resize(int width, int height)
{
    width_ = width;
    height_ = height;
}

float Viewport::pixel_scale() const
{
    return static_cast<float>(std::min(width_, height_)) / (2 * field_);
}

Vec4 Viewport::transform(const Vec3& world) const
{
    const Vec3 c = transform_point(world, affine_inverse(camera_->world_transform()));
    const float s = pixel_scale();
    // Homogeneous pixels, to be divided by w, the camera depth. The half sizes are multiplied by
    // depth so that they survive the division as the picture's centre. Y is negated because pixel
    // rows grow downwards, and depth runs from 0 at front_ to 1 at back_.
    return {s * c.x + 0.5f * width_ * c.z, -s * c.y + 0.5f * height_ * c.z,
            (c.z - front_) * back_ / (back_ - front_), c.z};
}

Matrix4 Viewport::clip_transform() const
{
    const float s = pixel_scale();
    Matrix4 p;
    // The lower bound of 1 avoids a division by zero while the picture has no size.
    p(0, 0) = 2 * s / std::max(width_, 1);
    p(1, 1) = 2 * s / std::max(height_, 1);
    // Together with the entry at (3, 2) this gives -1 at front_ and 1 at back_ after division by
    // w, the depth range OpenGL expects.
    p(2, 2) = (back_ + front_) / (back_ - front_);
    p(2, 3) = 1;
    p(3, 2) = -2 * front_ * back_ / (back_ - front_);
    // Clears the identity's 1, so that w is exactly the camera depth.
    p(3, 3) = 0;
    return affine_inverse(camera_->world_transform()) * p;
}

std::vector<PickHit> Viewport::pick(int x, int y) const
{
    std::vector<PickHit> hits;
    const Matrix4 camera_world = camera_->world_transform();
    const Matrix4 to_camera = affine_inverse(camera_world);
    const float s = pixel_scale();
    const Vec3 origin = transform_point(Vec3{}, camera_world);
    // Undoes transform() at depth 1: in the 800 x 600 example pixel (700, 300) gives the camera
    // direction (0.5, 0, 1).
    const Vec3 dir = transform_direction({(x - 0.5f * width_) / s, -(y - 0.5f * height_) / s, 1},
                                         camera_world);

    std::vector<const Frame*> path;
    // A lambda cannot name itself, so it is passed in as self to recurse. While a frame is
    // visited, path holds the frames from the root down to it.
    auto visit = [&](auto&& self, const Frame& frame) -> void {
        path.push_back(&frame);
        const Matrix4 world = frame.world_transform();
        const Matrix4 to_local = affine_inverse(world);
        // The ray is brought into the frame's coordinates instead of transforming the vertices. It
        // is not normalised, so its parameter t means the same in both spaces.
        const Vec3 o = transform_point(origin, to_local);
        const Vec3 d = transform_direction(dir, to_local);
        for (const auto& mesh : frame.visuals()) {
            // Meshes that ask for points or wireframe cannot be picked; the device's quality plays
            // no part here.
            if ((mesh->quality() & quality::fill_mask) != quality::fill_solid)
                continue;
            const auto& v = mesh->vertices();
            for (int f = 0; f < mesh->face_count(); ++f) {
                const auto corners = mesh->face(f);
                for (std::size_t k = 2; k < corners.size(); ++k) {
                    const auto t = hit_triangle(o, d, v[corners[0]], v[corners[k - 1]], v[corners[k]]);
                    if (!t || *t <= 0)
                        continue;
                    const Vec3 local = o + d * *t;
                    const float depth = transform_point(transform_point(local, world), to_camera).z;
                    // Hits exactly on the front or back plane are left out too.
                    if (depth <= front_ || depth >= back_)
                        continue;
                    hits.push_back({&frame, path, mesh, f, local, depth});
                    // One hit per face is enough; a ray through the diagonal shared by two fan
                    // triangles would otherwise count twice.
                    break;
                }
            }
        }
        for (const auto& child : frame.children())
            self(self, *child);
        path.pop_back();
    };
    visit(visit, *root_);
    // Nearest first; hits at equal depth keep the order in which the tree was walked.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PickHit& a, const PickHit& b) { return a.depth < b.depth; });
    return hits;
}

}  // namespace platform::scene
