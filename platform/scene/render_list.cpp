/*
 * Flattens a frame tree into world-space vertex lists whose colours already contain the lighting.
 * One walk collects the lights from the whole tree, and it must finish before the second walk
 * shades the first mesh, because a light shines on meshes in other frames too. The second walk
 * turns the visuals into triangles, lines or points. The result is a snapshot: after a frame moves
 * or a mesh changes, the list has to be built again.
 */
#include "platform/scene/render_list.hpp"

#include <algorithm>
#include <cmath>

namespace platform::scene {

namespace {

struct PointLight {
    Vec3 position;
    Colour colour;
};

struct Lights {
    Colour ambient{0, 0, 0, 1};
    std::vector<PointLight> points;
};

// Ambient lights are summed into one colour; other lights become points at the world position of
// their frame's origin, so a light moves with its frame.
void gather_lights(const Frame& frame, Lights& lights)
{
    for (const Light& l : frame.lights()) {
        if (l.kind == Light::Kind::ambient) {
            // The sum may pass 1, since clamping waits until lit() has multiplied by the base
            // colour: two ambients of 0.6 give 1.2, and a base of 0.5 then shows as 0.6.
            lights.ambient.r += l.colour.r;
            lights.ambient.g += l.colour.g;
            lights.ambient.b += l.colour.b;
        } else {
            lights.points.push_back({frame.transform_to_world({}), l.colour});
        }
    }
    for (const auto& child : frame.children())
        gather_lights(*child, lights);
}

// A zero vector stays zero instead of dividing by zero, so a face without area gets a zero normal
// and receives ambient light alone.
Vec3 unit(const Vec3& v)
{
    const float len = length(v);
    return len > 0 ? v * (1 / len) : Vec3{};
}

// Normal of a polygon by Newell's method (any winding, any corner count).
Vec3 polygon_normal(const std::vector<Vec3>& world, std::span<const int> corners)
{
    // For the unit square (0,0), (1,0), (1,1), (0,1) in the xy plane the sum is (0, 0, 2), twice
    // the area, which unit() reduces to (0, 0, 1).
    Vec3 n;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vec3& a = world[corners[i]];
        const Vec3& b = world[corners[(i + 1) % corners.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return unit(n);
}

Colour lit(const Colour& base, const Lights& lights, const Vec3& at, const Vec3& normal)
{
    float r = lights.ambient.r, g = lights.ambient.g, b = lights.ambient.b;
    for (const PointLight& l : lights.points) {
        // The absolute value lights both sides of a face. Distance does not weaken the light, and
        // a light exactly at the point adds nothing because unit() returns zero.
        const float k = std::fabs(dot(normal, unit(l.position - at)));
        r += l.colour.r * k;
        g += l.colour.g * k;
        b += l.colour.b * k;
    }
    return {std::min(1.0f, base.r * r), std::min(1.0f, base.g * g), std::min(1.0f, base.b * b), base.a};
}

// Vertices are transformed once and then shared by the faces. Normals are taken from these world
// positions, so a non-uniform scale needs no separate normal matrix.
void add_mesh(const Mesh& mesh, const Matrix4& world_transform, unsigned device_quality,
              const Lights& lights, RenderList& out)
{
    const unsigned q = quality::effective(device_quality, mesh.quality());
    const bool light = q & quality::light_on;
    // A shade value other than flat is treated as Gouraud.
    const bool gouraud = (q & quality::shade_mask) != quality::shade_flat;
    const unsigned fill = q & quality::fill_mask;

    std::vector<Vec3> world(mesh.vertices().size());
    for (std::size_t i = 0; i < world.size(); ++i)
        world[i] = transform_point(mesh.vertices()[i], world_transform);

    std::vector<Vec3> face_normal(mesh.face_count());
    for (int f = 0; f < mesh.face_count(); ++f)
        face_normal[f] = polygon_normal(world, mesh.face(f));
    std::vector<Vec3> vertex_normal;
    // A vertex normal is the normalised sum of the unit normals of its faces, so large and small
    // faces weigh the same. Neighbouring faces should share a winding, as opposite normals cancel
    // in the sum.
    if (light && gouraud) {
        vertex_normal.assign(world.size(), Vec3{});
        for (int f = 0; f < mesh.face_count(); ++f)
            for (const int c : mesh.face(f))
                vertex_normal[c] = vertex_normal[c] + face_normal[f];
        for (Vec3& n : vertex_normal)
            n = unit(n);
    }

    auto corner_colour = [&](int f, int c) {
        const Colour base = mesh.colour_source() == ColourSource::vertex ? mesh.vertex_colour(c) : mesh.colour();
        if (!light)
            return base;
        if (gouraud)
            return lit(base, lights, world[c], vertex_normal[c]);
        // Flat shading lights the face once at the mean of its corners, so differences between
        // corners can come only from their base colours.
        Vec3 centre;
        const auto corners = mesh.face(f);
        for (const int k : corners)
            centre = centre + world[k];
        centre = centre * (1.0f / static_cast<float>(corners.size()));
        return lit(base, lights, centre, face_normal[f]);
    };

    for (int f = 0; f < mesh.face_count(); ++f) {
        const auto corners = mesh.face(f);
        if (fill == quality::fill_points) {
            for (const int c : corners)
                out.points.push_back({world[c], corner_colour(f, c)});
        } else if (fill == quality::fill_wireframe) {
            // The modulo joins the last corner back to the first and closes the outline. An edge
            // shared by two faces is emitted twice.
            for (std::size_t i = 0; i < corners.size(); ++i) {
                const int a = corners[i], b = corners[(i + 1) % corners.size()];
                out.lines.push_back({world[a], corner_colour(f, a)});
                out.lines.push_back({world[b], corner_colour(f, b)});
            }
        } else {
            // Splits the polygon into a fan around its first corner: corners 0 1 2 3 give 0 1 2
            // and 0 2 3. Faces with fewer than three corners yield nothing.
            for (std::size_t k = 2; k < corners.size(); ++k) {
                for (const int c : {corners[0], corners[k - 1], corners[k]}) {
                    const DrawVertex v{world[c], corner_colour(f, c)};
                    (v.colour.a < 1 ? out.transparent_triangles : out.triangles).push_back(v);
                }
            }
        }
    }
}

void add_frame(const Frame& frame, unsigned device_quality, const Lights& lights, RenderList& out)
{
    // A mesh shared by several frames is added once for each of them, with that frame's own
    // transform.
    const Matrix4 world = frame.world_transform();
    for (const auto& mesh : frame.visuals())
        add_mesh(*mesh, world, device_quality, lights, out);
    for (const auto& child : frame.children())
        add_frame(*child, device_quality, lights, out);
}

}  // namespace

RenderList build_render_list(const Frame& root, unsigned device_quality)
{
    Lights lights;
    gather_lights(root, lights);
    RenderList out;
    // Backgrounds set on frames below the root have no effect.
    out.background = root.background();
    add_frame(root, device_quality, lights, out);
    return out;
}

}  // namespace platform::scene
