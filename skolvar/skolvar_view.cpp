/*
 * Shows the mesh scene and draws the axis triad, vertex marker and selection band over it. The
 * first activation builds the scene and loads the mesh file if it can be read; after that, Qt key
 * and mouse events are turned into the viewer's own codes and flags and passed to its handlers.
 * The scene tree and viewport belong to the view, while the body, part and camera pointers refer
 * into that tree, so they are cleared together with it.
 */
#include "skolvar/skolvar_view.hpp"

#include "skolvar/key_codes.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/viewer_state.hpp"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace skolvar {

using namespace platform::scene;

namespace {
constexpr unsigned quality_solid_gouraud_lit = 137;
}

CSkolvarView::CSkolvarView()
{
    setObjectName("CSkolvarView");
    setContextMenuPolicy(Qt::PreventContextMenu);
    ResetViewState();
    m_fileName = text::mesh_file;
}

CSkolvarView::~CSkolvarView()
{
    // Meshes leave their frames before the scene goes.
    ReleaseMeshes();
    // The members are destroyed before the base class, which must not keep pointers to the scene
    // and viewport until then.
    set_scene(nullptr, nullptr);
}

CMainFrame* CSkolvarView::Frame() const
{
    // Null while the view is not inside a main frame, because window() then returns some other
    // widget.
    return qobject_cast<CMainFrame*>(window());
}

int CSkolvarView::OnCreate()
{
    // The OpenGL context is made with the scene, at the first activation.
    return 0;
}

void CSkolvarView::ResetViewState()
{
    m_quality = quality_solid_gouraud_lit;
    m_marker = QPoint(0, 0);
    m_grey = false;
    // The order matters: meshes are detached while m_parts still points to live frames, and the
    // base class lets go of the scene before it is destroyed.
    ReleaseMeshes();
    set_scene(nullptr, nullptr);
    m_viewport.reset();
    m_scene.reset();
    m_camera = m_body = nullptr;
    m_parts = {};
    m_rotationStep = 0.1f;
    m_scale = 1.0f;
    m_readCoords.clear();
    m_deviceCreated = false;
    m_loaded = false;
}

void CSkolvarView::ReleaseMeshes()
{
    for (auto& mesh : m_meshes) {
        // Each mesh is removed from every existing part before it is freed, so this code need not
        // know which part shows it.
        for (platform::scene::Frame* part : m_parts)
            if (part && mesh)
                part->delete_visual(mesh.get());
        mesh.reset();
    }
}

void CSkolvarView::OnActivateView(bool)
{
    ViewerState& state = viewer_state();
    // The flag lives in the shared viewer state, not in the view, so later activations leave the
    // scene and the loaded mesh alone.
    if (state.first_activation_done)
        return;
    ResetViewState();
    CreateScene();
    // The temporary file only tests that the mesh can be read, and is closed again before loading
    // starts. The name is relative to the current directory; without the file the scene stays
    // empty and no message appears.
    if (QFile(text::mesh_file).open(QIODevice::ReadOnly))
        LoadMeshFile(text::mesh_file);
    state.first_activation_done = true;
    RenderScene();
}

void CSkolvarView::CreateScene()
{
    m_scene = std::make_unique<platform::scene::Frame>("scene");
    m_scene->set_background({1, 1, 1, 1});
    m_body = m_scene->create_child("body");
    m_parts = {m_body->create_child("Det"), m_body->create_child("UpVal"), m_body->create_child("DownVal")};
    m_camera = m_scene->create_child("camera");
    m_camera->set_position({0, 0, -5});

    struct LightSpec {
        Vec3 position;
        Light light;
    };
    const LightSpec lights[] = {{{-5, 0, -2}, {Light::Kind::point, {0.7f, 0.7f, 0.7f, 1}}},
                                {{5, 0, -2}, {Light::Kind::point, {0.7f, 0.7f, 0.7f, 1}}},
                                {{0, 0, -2}, {Light::Kind::ambient, {0.5f, 0.5f, 0.5f, 1}}}};
    for (const LightSpec& l : lights) {
        platform::scene::Frame* frame = m_scene->create_child();
        frame->set_position(l.position);
        frame->add_light(l.light);
    }

    m_viewport = std::make_unique<platform::scene::Viewport>(m_scene.get(), m_camera, width(), height());
    set_scene(m_scene.get(), m_viewport.get());
    m_deviceCreated = create_device();
    // A failed context is reported but does not stop the set-up; m_deviceCreated stays false.
    if (!m_deviceCreated)
        prompts().message(this, text::no_opengl);
    set_device_quality(m_quality);
    RenderScene();
}

void CSkolvarView::RenderScene()
{
    render();
}

void CSkolvarView::MoveOneStep()
{
    if (m_body)
        m_body->move(1.0f);
    RenderScene();
}

// Projects a point given in body coordinates to whole pixels, dropping fractions: a transformed
// (201, 100, 1, 2) gives (100, 50). Points outside the depth range 0 < z < w give (0, 0), which a
// caller cannot tell from a real point in that corner. The range test also means w is positive
// when it divides.
void CSkolvarView::ProjectToScreen(const Vec3& point, int& x, int& y) const
{
    x = y = 0;
    if (!m_body || !m_viewport)
        return;
    const Vec4 h = m_viewport->transform(m_body->transform_to_world(point));
    if (h.w == 0 || !(h.z > 0 && h.z < h.w))
        return;
    x = static_cast<int>(h.x / h.w);
    y = static_cast<int>(h.y / h.w);
}

std::vector<std::pair<QPoint, QPoint>> CSkolvarView::TriadLines() const
{
    if (!m_loaded || !m_body || !m_viewport)
        return {};
    const float w = m_viewport->transform(m_body->position()).w;
    // Projection divides by w, so a length proportional to w keeps the triad about the same size
    // at any distance. With w = 5, a scale of 1 gives 0.25 and a scale of 2 gives 0.125.
    const float length = 0.05f * w / m_scale;
    int px[4], py[4];
    const Vec3 ends[4] = {{0, 0, 0}, {length, 0, 0}, {0, length, 0}, {0, 0, length}};
    for (int k = 0; k < 4; ++k)
        ProjectToScreen(ends[k], px[k], py[k]);

    ViewerState& state = viewer_state();
    // The first drawing measures the longest projected axis and stores it, so that the triad's
    // origin stays put when the body turns later. An axis of 30 by 40 pixels gives 50, which puts
    // the origin at (60, 60).
    if (state.triad_first_drawing) {
        int longest = 0;
        for (int k = 1; k < 4; ++k) {
            const double dx = px[k] - px[0], dy = py[k] - py[0];
            longest = std::max(longest, static_cast<int>(std::ceil(std::sqrt(dx * dx + dy * dy))));
        }
        state.triad_length = longest;
        state.triad_first_drawing = false;
    }
    const int corner = state.triad_length + 10;
    // Moves the projected axes from the body's origin to the corner: with the corner at 60 and the
    // origin at x = 300, an end at x = 340 lands at 100.
    const QPoint shift(corner - px[0], corner - py[0]);
    std::vector<std::pair<QPoint, QPoint>> lines;
    for (int k = 1; k < 4; ++k)
        lines.emplace_back(QPoint(corner, corner), QPoint(px[k], py[k]) + shift);
    return lines;
}

void CSkolvarView::paint_overlay(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor axis_colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const auto lines = TriadLines();
    // There are either no lines or three, in x, y, z order, so k also picks the colour: red,
    // green, blue.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        painter.setPen(QPen(axis_colours[k], 1));
        painter.drawLine(lines[k].first, lines[k].second);
    }
    if (m_vertexMarker) {
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRect(m_marker.x() - 2, m_marker.y() - 2, 4, 4));
    }
    if (m_bandShown) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // normalized() swaps the corners when the drag went up or to the left, which would
        // otherwise give a negative size.
        painter.drawRect(QRect(m_bandStart, m_bandEnd).normalized());
    }
}

namespace {
// Flags are combined, so the left button with Shift gives mouse::left | mouse::shift; other
// buttons and modifiers are ignored.
unsigned mouse_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= mouse::left;
    if (buttons & Qt::RightButton)
        flags |= mouse::right;
    if (buttons & Qt::MiddleButton)
        flags |= mouse::middle;
    if (modifiers & Qt::ShiftModifier)
        flags |= mouse::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= mouse::control;
    return flags;
}
}  // namespace

void CSkolvarView::keyPressEvent(QKeyEvent* event)
{
    // A true result from OnKeyDown() passes the key on to the base class; false ends its handling
    // here.
    if (OnKeyDown(key_code(event->key(), event->modifiers())))
        SceneView::keyPressEvent(event);
}

void CSkolvarView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(mouse_flags(event->buttons(), event->modifiers()), event->position().toPoint());
    SceneView::mouseMoveEvent(event);
}

// Both band corners are set at the press, so a new band does not begin with the end point of the
// last one.
void CSkolvarView::mousePressEvent(QMouseEvent* event)
{
    // The band starts where the right button goes down.
    if (event->button() == Qt::RightButton)
        m_bandStart = m_bandEnd = event->position().toPoint();
    SceneView::mousePressEvent(event);
}

void CSkolvarView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt leaves the released button out of buttons(), so the flags passed here do not contain
    // mouse::right.
    if (event->button() == Qt::RightButton)
        OnRButtonUp(mouse_flags(event->buttons(), event->modifiers()), event->position().toPoint());
    SceneView::mouseReleaseEvent(event);
}

}  // namespace skolvar
