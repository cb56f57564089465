/*
 * Holds the scene's data operations: combining quality words, editing meshes, and linking and
 * moving frames. Mesh edits raise the revision counter when they change something. A frame stores
 * just its transform relative to its parent, and world transforms are worked out on request by
 * climbing the parent pointers, so moving a frame carries its descendants along with nothing to
 * refresh.
 */
#include "platform/scene/scene.hpp"

#include <algorithm>
#include <cassert>

namespace platform::scene {

namespace quality {
// Masked fields can be compared in place because their values rise with quality. Device 0x89 with
// mesh 0x41 gives shade 1, no light and fill 0x40, that is 0x41.
unsigned effective(unsigned device, unsigned mesh)
{
    const unsigned shade = std::min(device & shade_mask, mesh & shade_mask);
    const unsigned light = device & mesh & light_on;
    const unsigned fill = std::min(device & fill_mask, mesh & fill_mask);
    return shade | light | fill;
}
}  // namespace quality

// Corner counts become running offsets: counts 3 and 4 give face_start_ 0, 3, 7. The corner
// indices are not checked here, so the caller must keep them below the vertex count.
void Mesh::set_geometry(std::vector<Vec3> vertices, std::vector<int> corner_counts,
                        std::vector<int> corners)
{
    vertices_ = std::move(vertices);
    corners_ = std::move(corners);
    // face_start_ ends with one entry past the last face.
    face_start_.assign(1, 0);
    face_start_.reserve(corner_counts.size() + 1);
    for (const int n : corner_counts)
        face_start_.push_back(face_start_.back() + n);
    assert(face_start_.back() == static_cast<int>(corners_.size()));
    // New vertices take the mesh's current colour, which is white only if set_colour() has not
    // changed it. Earlier vertex colours are lost.
    vertex_colours_.assign(vertices_.size(), colour_);
    ++revision_;
}

// The span points into corners_, so it lasts until the next set_geometry(). f must lie between 0
// and face_count() - 1.
std::span<const int> Mesh::face(int f) const
{
    const int begin = face_start_[f];
    return {corners_.data() + begin, static_cast<std::size_t>(face_start_[f + 1] - begin)};
}

void Mesh::set_colour(const Colour& c)
{
    colour_ = c;
    // Overwrites colours given earlier by set_vertex_colour(), so both colour sources now agree.
    std::fill(vertex_colours_.begin(), vertex_colours_.end(), c);
    ++revision_;
}

bool Mesh::set_vertex_colour(int vertex, const Colour& c)
{
    if (vertex < 0 || vertex >= vertex_count())
        return false;
    vertex_colours_[vertex] = c;
    ++revision_;
    return true;
}

// The returned pointer stays valid when more children are added, since the vector moves the owning
// pointers and not the frames.
Frame* Frame::create_child(std::string name)
{
    children_.push_back(std::make_unique<Frame>(std::move(name)));
    children_.back()->parent_ = this;
    return children_.back().get();
}

// Row 3 is the translation; rotation and scale in the upper rows stay as they are.
void Frame::set_position(const Vec3& p)
{
    transform_(3, 0) = p.x;
    transform_(3, 1) = p.y;
    transform_(3, 2) = p.z;
}

void Frame::set_rotation(const Vec3& axis, float angle)
{
    rotation_axis_ = axis;
    rotation_angle_ = angle;
}

void Frame::move(float delta)
{
    const float angle = rotation_angle_ * delta;
    if (angle == 0 || length(rotation_axis_) == 0)
        return;
    // Turn the orientation about the axis and keep the origin where it is.
    const Vec3 origin = position();
    // Multiplying on the right turns about the parent's origin. Without clearing the position
    // first, a frame at (5, 0, 0) turned a quarter about y would swing to (0, 0, -5).
    set_position({});
    transform_ = transform_ * rotation(rotation_axis_, angle);
    set_position(origin);
}

Matrix4 Frame::world_transform() const
{
    Matrix4 m = transform_;
    // With row vectors the nearest transform comes first: own, then parent, then grandparent.
    for (const Frame* f = parent_; f; f = f->parent_)
        m = m * f->transform_;
    return m;
}

Vec3 Frame::transform_to_world(const Vec3& local) const
{
    return transform_point(local, world_transform());
}

// Null and meshes already present are ignored, so a frame lists a mesh at most once.
void Frame::add_visual(std::shared_ptr<Mesh> mesh)
{
    if (mesh && !has_visual(mesh.get()))
        visuals_.push_back(std::move(mesh));
}

void Frame::delete_visual(const Mesh* mesh)
{
    std::erase_if(visuals_, [mesh](const std::shared_ptr<Mesh>& v) { return v.get() == mesh; });
}

bool Frame::has_visual(const Mesh* mesh) const
{
    return mesh && std::any_of(visuals_.begin(), visuals_.end(),
                               [mesh](const std::shared_ptr<Mesh>& v) { return v.get() == mesh; });
}

}  // namespace platform::scene
