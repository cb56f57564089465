// A small retained-mode 3D scene: a tree of frames carrying meshes and lights.
//
// A frame holds a transform relative to its parent (row vectors, see
// transform.hpp), its visuals (meshes, shared between frames like any
// reference-counted object), its lights, and a pending rotation that move()
// applies.  A mesh holds vertices, polygon faces, a colour per face and per
// vertex, which of the two is drawn, and a quality word that says how it is
// shaded, lit and filled.  The scene is plain data: the viewport (viewport.hpp)
// projects and picks on it, and the renderer (scene_view.hpp) draws it with
// OpenGL.
#pragma once

#include "platform/scene/transform.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::scene {

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// Quality word of a mesh or of the device: shading in bits 0-2, lighting in
// bit 3, fill in bits 6-8.  What is drawn takes, field by field, the lower of
// the device's quality and the mesh's.
namespace quality {
constexpr unsigned shade_flat = 0x0;
constexpr unsigned shade_gouraud = 0x1;
constexpr unsigned shade_mask = 0x7;
constexpr unsigned light_on = 0x8;
constexpr unsigned fill_points = 0x0;
constexpr unsigned fill_wireframe = 0x40;
constexpr unsigned fill_solid = 0x80;
constexpr unsigned fill_mask = 0x1c0;

unsigned effective(unsigned device, unsigned mesh);
}  // namespace quality

enum class ColourSource { face, vertex };

class Mesh {
public:
    // Replaces the geometry: `corner_counts[f]` corners of face f follow one
    // another in `corners` (0-based vertex indices).  Vertex colours start white.
    void set_geometry(std::vector<Vec3> vertices, std::vector<int> corner_counts,
                      std::vector<int> corners);

    int vertex_count() const { return static_cast<int>(vertices_.size()); }
    const std::vector<Vec3>& vertices() const { return vertices_; }
    int face_count() const { return face_start_.empty() ? 0 : static_cast<int>(face_start_.size()) - 1; }
    std::span<const int> face(int f) const;

    // The colour of every face and every vertex.
    void set_colour(const Colour& c);
    const Colour& colour() const { return colour_; }
    // False when the vertex does not exist.
    bool set_vertex_colour(int vertex, const Colour& c);
    const Colour& vertex_colour(int vertex) const { return vertex_colours_[vertex]; }

    void set_colour_source(ColourSource s) { source_ = s; ++revision_; }
    ColourSource colour_source() const { return source_; }
    void set_quality(unsigned q) { quality_ = q; ++revision_; }
    unsigned quality() const { return quality_; }

    // Raised by every change, so that a renderer can tell what to rebuild.
    std::uint64_t revision() const { return revision_; }

private:
    std::vector<Vec3> vertices_;
    std::vector<int> face_start_;
    std::vector<int> corners_;
    std::vector<Colour> vertex_colours_;
    Colour colour_;
    ColourSource source_ = ColourSource::face;
    unsigned quality_ = quality::shade_gouraud | quality::light_on | quality::fill_solid;
    std::uint64_t revision_ = 0;
};

struct Light {
    enum class Kind { ambient, point };
    Kind kind = Kind::ambient;
    Colour colour;
};

class Frame {
public:
    explicit Frame(std::string name = {}) : name_(std::move(name)) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // A new child, owned by this frame.
    Frame* create_child(std::string name = {});
    const std::vector<std::unique_ptr<Frame>>& children() const { return children_; }
    Frame* parent() const { return parent_; }

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // Transform relative to the parent.
    const Matrix4& transform() const { return transform_; }
    void add_transform(Combine how, const Matrix4& m) { transform_ = combine(transform_, m, how); }
    void add_translation(Combine how, const Vec3& t) { add_transform(how, translation(t)); }
    void add_scale(Combine how, float sx, float sy, float sz) { add_transform(how, scaling(sx, sy, sz)); }
    void add_rotation(Combine how, const Vec3& axis, float angle) { add_transform(how, rotation(axis, angle)); }
    // Sets the origin's position relative to the parent.
    void set_position(const Vec3& p);
    Vec3 position() const { return {transform_(3, 0), transform_(3, 1), transform_(3, 2)}; }

    // The rotation that move() applies: about `axis`, given in the parent's
    // coordinates and through the frame's own origin, by `angle` per unit of time.
    void set_rotation(const Vec3& axis, float angle);
    void move(float delta);

    Matrix4 world_transform() const;
    Vec3 transform_to_world(const Vec3& local) const;

    void add_visual(std::shared_ptr<Mesh> mesh);
    void delete_visual(const Mesh* mesh);
    bool has_visual(const Mesh* mesh) const;
    const std::vector<std::shared_ptr<Mesh>>& visuals() const { return visuals_; }

    void add_light(const Light& light) { lights_.push_back(light); }
    const std::vector<Light>& lights() const { return lights_; }

    // Background of the picture, read from the root frame.
    void set_background(const Colour& c) { background_ = c; }
    const Colour& background() const { return background_; }

private:
    std::string name_;
    Frame* parent_ = nullptr;
    std::vector<std::unique_ptr<Frame>> children_;
    Matrix4 transform_;
    Vec3 rotation_axis_;
    float rotation_angle_ = 0;
    std::vector<std::shared_ptr<Mesh>> visuals_;
    std::vector<Light> lights_;
    Colour background_{0, 0, 0, 1};
};

}  // namespace platform::scene
