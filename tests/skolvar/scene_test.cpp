// The retained-mode scene: transforms, frames, projection, picking and the
// draw lists the renderer gets.
#include "platform/scene/render_list.hpp"
#include "platform/scene/viewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace platform::scene;

void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(SceneTransform, RotationsTurnLikeTheUsualMatricesForRowVectors)
{
    const float h = std::numbers::pi_v<float> / 2;
    expect_near(transform_point({1, 0, 0}, rotation({0, 1, 0}, h)), {0, 0, -1});
    expect_near(transform_point({0, 1, 0}, rotation({1, 0, 0}, h)), {0, 0, 1});
    expect_near(transform_point({1, 0, 0}, rotation({0, 0, 1}, h)), {0, 1, 0});
    // An axis of any length, and none at all.
    expect_near(transform_point({1, 0, 0}, rotation({0, 5, 0}, h)), {0, 0, -1});
    EXPECT_EQ(rotation({0, 0, 0}, 1.0f), Matrix4());
}

TEST(SceneTransform, CombineBeforeActsInTheFrameAndAfterInTheParent)
{
    const Matrix4 shift = translation({1, 0, 0});
    const Matrix4 twice = scaling(2, 2, 2);
    // Scale after the shift: the shift grows too.
    expect_near(transform_point({0, 0, 0}, combine(shift, twice, Combine::after)), {2, 0, 0});
    // Scale before the shift: the shift stays.
    expect_near(transform_point({0, 0, 0}, combine(shift, twice, Combine::before)), {1, 0, 0});
    EXPECT_EQ(combine(shift, twice, Combine::replace), twice);

    const Matrix4 m = rotation({1, 2, 3}, 0.7f) * scaling(2, 2, 2) * translation({1, -2, 3});
    const Matrix4 id = m * affine_inverse(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(id.rows()[i], Matrix4().rows()[i], 1e-5f);
}

TEST(SceneFrame, MoveTurnsAboutTheFrameOriginAndKeepsItsPosition)
{
    Frame root;
    Frame* body = root.create_child("body");
    body->add_translation(Combine::after, {1, 2, 3});
    body->set_rotation({0, 1, 0}, std::numbers::pi_v<float> / 2);
    body->move(1.0f);
    expect_near(body->position(), {1, 2, 3});
    expect_near(body->transform_to_world({1, 0, 0}), {1, 2, 2});
    // The rotation stays set: each move turns once more.
    body->move(1.0f);
    expect_near(body->transform_to_world({1, 0, 0}), {0, 2, 3});

    Frame* child = body->create_child("child");
    child->set_position({0, 1, 0});
    expect_near(child->transform_to_world({0, 0, 0}), {1, 3, 3});
}

TEST(SceneFrame, VisualsAreSharedAndFoundByIdentity)
{
    Frame frame;
    auto mesh = std::make_shared<Mesh>();
    auto other = std::make_shared<Mesh>();
    frame.add_visual(mesh);
    frame.add_visual(mesh);
    EXPECT_EQ(frame.visuals().size(), 1u);
    EXPECT_TRUE(frame.has_visual(mesh.get()));
    EXPECT_FALSE(frame.has_visual(other.get()));
    EXPECT_FALSE(frame.has_visual(nullptr));
    frame.delete_visual(mesh.get());
    EXPECT_FALSE(frame.has_visual(mesh.get()));
}

struct SquareScene {
    Frame root;
    Frame* camera = root.create_child("camera");
    Frame* body = root.create_child("body");
    std::shared_ptr<Mesh> square = std::make_shared<Mesh>();
    Viewport viewport{&root, camera, 400, 300};

    SquareScene()
    {
        camera->set_position({0, 0, -5});
        square->set_geometry({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {4}, {0, 1, 2, 3});
        square->set_quality(quality::fill_solid);
        body->add_visual(square);
    }
};

TEST(SceneViewport, ProjectsToPixelsWithTheDepthBetweenTheClipPlanes)
{
    SquareScene s;
    // The field 0.5 spans half the smaller side at unit distance: 300 px per unit.
    const Vec4 centre = s.viewport.transform({0, 0, 0});
    EXPECT_FLOAT_EQ(centre.x / centre.w, 200);
    EXPECT_FLOAT_EQ(centre.y / centre.w, 150);
    EXPECT_FLOAT_EQ(centre.w, 5);
    EXPECT_GT(centre.z, 0);
    EXPECT_LT(centre.z, centre.w);
    const Vec4 corner = s.viewport.transform({1, 1, 0});
    EXPECT_FLOAT_EQ(corner.x / corner.w, 200 + 300.0f / 5);
    EXPECT_FLOAT_EQ(corner.y / corner.w, 150 - 300.0f / 5);
    // Behind the camera w is negative; beyond the back plane z exceeds w.
    EXPECT_LT(s.viewport.transform({0, 0, -6}).w, 0);
    const Vec4 far = s.viewport.transform({0, 0, 200});
    EXPECT_GT(far.z, far.w);

    // The OpenGL clip transform puts the same point at the same place.
    const Vec4 clip = transform_homogeneous(Vec4{1, 1, 0, 1}, s.viewport.clip_transform());
    EXPECT_FLOAT_EQ((clip.x / clip.w + 1) * 200, corner.x / corner.w);
    EXPECT_FLOAT_EQ((1 - clip.y / clip.w) * 150, corner.y / corner.w);
}

TEST(SceneViewport, PicksTheNearestSolidFaceAndItsFramePath)
{
    SquareScene s;
    Frame* front = s.root.create_child("front");
    auto near_square = std::make_shared<Mesh>();
    near_square->set_geometry({{0, 0, -1}, {1, 0, -1}, {1, 1, -1}}, {3}, {0, 1, 2});
    near_square->set_quality(quality::fill_solid);
    front->add_visual(near_square);

    auto hits = s.viewport.pick(200 + 30, 150 - 10);  // world (0.5, 0.17) in front
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].frame, front);
    EXPECT_EQ(hits[0].visual, near_square);
    EXPECT_EQ(hits[1].frame, s.body);
    ASSERT_EQ(hits[1].path.size(), 2u);
    EXPECT_EQ(hits[1].path[0], &s.root);
    EXPECT_EQ(hits[1].face, 0);
    expect_near(hits[1].local, {0.5f, 1.0f / 6, 0}, 1e-3f);

    EXPECT_TRUE(s.viewport.pick(5, 5).empty());
    // Wire-frame visuals are not picked.
    s.square->set_quality(quality::fill_wireframe);
    near_square->set_quality(quality::fill_wireframe);
    EXPECT_TRUE(s.viewport.pick(200, 150).empty());
}

TEST(SceneRenderList, QualityLightingAndColourSource)
{
    SquareScene s;
    s.root.create_child()->add_light({Light::Kind::ambient, {0.5f, 0.5f, 0.5f, 1}});
    Frame* lamp = s.root.create_child();
    lamp->set_position({0, 0, -2});
    lamp->add_light({Light::Kind::point, {0.25f, 0.25f, 0.25f, 1}});
    s.square->set_colour({1, 0, 0, 1});
    s.square->set_vertex_colour(2, {0, 0, 1, 1});

    struct Case {
        unsigned device, mesh;
        ColourSource source;
        std::size_t triangles, lines;
        Colour first;  // colour of the first corner drawn
    };
    const unsigned solid_flat_lit = quality::fill_solid | quality::light_on;
    const Case cases[] = {
        // Unlit: the colour as it stands, from the face or the vertex.
        {0x89, quality::fill_solid | quality::shade_gouraud, ColourSource::vertex, 6, 0, {1, 0, 0, 1}},
        // Lit flat: ambient 0.5 plus the lamp straight in front, 0.25.
        {0x89, solid_flat_lit, ColourSource::face, 6, 0, {0.75f, 0, 0, 1}},
        // A wire-frame device draws every mesh as lines.
        {0x49, solid_flat_lit, ColourSource::face, 0, 8, {0.75f, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        s.square->set_quality(c.mesh);
        s.square->set_colour_source(c.source);
        const RenderList list = build_render_list(s.root, c.device);
        EXPECT_EQ(list.triangles.size(), c.triangles);
        EXPECT_EQ(list.lines.size(), c.lines);
        const DrawVertex& v = list.triangles.empty() ? list.lines.front() : list.triangles.front();
        EXPECT_NEAR(v.colour.r, c.first.r, 1e-3f);
        EXPECT_NEAR(v.colour.g, c.first.g, 1e-3f);
        EXPECT_NEAR(v.colour.b, c.first.b, 1e-3f);
    }
    // The blue vertex shows only with colours from the vertices.
    s.square->set_quality(quality::fill_solid);
    s.square->set_colour_source(ColourSource::vertex);
    EXPECT_EQ(build_render_list(s.root, 0x89).triangles[2].colour, (Colour{0, 0, 1, 1}));

    // See-through meshes are drawn apart, after the opaque ones.
    s.square->set_colour({0, 1, 1, 0.5f});
    const RenderList list = build_render_list(s.root, 0x89);
    EXPECT_TRUE(list.triangles.empty());
    EXPECT_EQ(list.transparent_triangles.size(), 6u);
}

TEST(SceneQuality, EachFieldTakesTheLowerOfDeviceAndMesh)
{
    EXPECT_EQ(quality::effective(137, 136), 136u);  // Gouraud device, flat mesh
    EXPECT_EQ(quality::effective(73, 136), 72u);    // wire-frame device
    EXPECT_EQ(quality::effective(137, 129), 129u);  // unlit mesh
    EXPECT_EQ(quality::effective(137, 64), 64u);
}

}  // namespace
