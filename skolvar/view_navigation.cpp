// Keys, mouse, the function popup, picking and the standard views.
#include "skolvar/core/navigation.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_view.hpp"
#include "skolvar/viewer_state.hpp"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <cstdlib>

namespace skolvar {

using namespace platform::scene;

namespace {

namespace q = platform::scene::quality;

// Tool alphas for the transparency indexes 0 to 10.
constexpr int tool_alphas[11] = {0, 25, 51, 76, 102, 127, 152, 178, 204, 229, 255};

// Taking the mesh off the frame does not destroy it, since the caller's shared pointer still holds
// it; the next toggle can add it again.
void toggle_visual(platform::scene::Frame* frame, const std::shared_ptr<Mesh>& mesh)
{
    if (!frame || !mesh)
        return;
    if (frame->has_visual(mesh.get()))
        frame->delete_visual(mesh.get());
    else
        frame->add_visual(mesh);
}

}  // namespace

// Null for either argument gives false, so callers may pass the pointer of a mesh that was not in
// the file.
bool CSkolvarView::FrameHasVisual(const platform::scene::Frame* frame, const Mesh* visual)
{
    return frame && visual && frame->has_visual(visual);
}

void CSkolvarView::SetToolColours()
{
    // The index must stay within 0 to 10; the bracket keys clamp it. Index 5, for example, gives
    // 127 / 255, about half opaque.
    const int alpha = tool_alphas[viewer_state().transparency];
    for (int t : {upper_mesh, lower_mesh})
        if (m_meshes[t])
            m_meshes[t]->set_colour({0x39 / 255.0f, 0xD8 / 255.0f, 0xDD / 255.0f, alpha / 255.0f});
}

// A motion key is applied first, then the switch handles the command keys, and at the end the
// vertex under the cursor is picked again because the scene may have changed beneath it. The key
// goes on to default processing except when a file is loaded but no body exists.
bool CSkolvarView::OnKeyDown(int code)
{
    if (!m_loaded)
        return true;
    const bool any_body = m_parts[0] || m_meshes[workpiece_mesh] || m_meshes[workpiece_wire] || m_parts[1] ||
                          m_meshes[upper_mesh] || m_parts[2] || m_meshes[lower_mesh];
    if (!any_body)
        return false;

    ViewerState& state = viewer_state();
    const BodyMotion motion = key_motion(code, m_rotationStep);
    if (motion.kind != BodyMotion::Kind::none) {
        apply_motion(*m_body, motion, m_scale);
        RecordEvent(code);
        RenderScene();
    }
    switch (code) {
    case key::escape:
        // Undoes the latest band zoom: with a factor of 4 the body is scaled by 0.25 and m_scale
        // is divided by 4. The factor then becomes 1, so a second Escape does not shrink the body
        // again.
        if (m_magnify != 1.0f) {
            const float inverse = 1.0f / m_magnify;
            m_body->add_scale(Combine::before, inverse, inverse, inverse);
            m_scale /= m_magnify;
            m_magnify = 1.0f;
            RenderScene();
        }
        RecordEvent(key::pad_minus);
        break;
    case key::one:
        // When state.fill is set the device draws wire frame, otherwise solid. The old fill flag
        // is cleared before the other is set, so the two never stand together: 137 becomes 73 and
        // the next press gives 137 again.
        state.fill = !state.fill;
        if (state.fill)
            m_quality = (m_quality & ~(q::fill_solid | 0x100u)) | q::fill_wireframe;
        else
            m_quality = (m_quality & ~(q::fill_wireframe | 0x100u)) | q::fill_solid;
        set_device_quality(m_quality);
        RenderScene();
        RecordEvent(code);
        break;
    case key::three:
    case key::four: {
        const int tool = code == key::three ? upper_mesh : lower_mesh;
        platform::scene::Frame* part = m_parts[tool];
        const auto& mesh = m_meshes[tool];
        const auto& wire = m_meshes[tool + 3];
        // Hiding a tool also takes off its wire copy, which would otherwise stay on the screen
        // alone. Showing it brings the wire back only while state.tool_wire is on.
        if (FrameHasVisual(part, mesh.get())) {
            part->delete_visual(mesh.get());
            if (FrameHasVisual(part, wire.get()))
                part->delete_visual(wire.get());
        } else if (part) {
            if (mesh)
                part->add_visual(mesh);
            if (state.tool_wire && wire && !FrameHasVisual(part, wire.get()))
                part->add_visual(wire);
        }
        RenderScene();
        if (code == key::three)
            RecordEvent(code);
        break;
    }
    case key::f2:
        // The wire is toggled only while the workpiece itself is shown.
        if (FrameHasVisual(m_parts[0], m_meshes[workpiece_mesh].get()))
            toggle_visual(m_parts[0], m_meshes[workpiece_wire]);
        RenderScene();
        RecordEvent(code);
        break;
    case key::f3:
        // The flag flips even when both tools are hidden; keys 3 and 4 consult it when they show a
        // tool again.
        state.tool_wire = !state.tool_wire;
        for (int tool : {upper_mesh, lower_mesh})
            if (FrameHasVisual(m_parts[tool], m_meshes[tool].get()))
                toggle_visual(m_parts[tool], m_meshes[tool + 3]);
        RenderScene();
        RecordEvent(code);
        break;
    case key::bracket_left:
    case key::bracket_right:
        state.transparency = code == key::bracket_left ? std::min(state.transparency + 1, 10)
                                                       : std::max(state.transparency - 1, 0);
        SetToolColours();
        RenderScene();
        RecordEvent(code);
        break;
    default:
        break;
    }

    // A key event carries no position, so the pick uses the cursor's current place in client
    // pixels.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    PickVertex(cursor.x(), cursor.y());
    RenderScene();
    return true;
}

void CSkolvarView::OnMouseMove(unsigned flags, QPoint point)
{
    // Without the right button alone, both band corners follow the cursor. Once a right drag
    // begins only the end moves, so the start stays where the cursor last was.
    if (flags != mouse::right)
        m_bandStart = m_bandEnd = point;
    if (!m_loaded)
        return;
    // (0, 0) stands for no earlier position; the first move is then measured from the middle of
    // the screen area.
    if (m_previousMouse == QPoint(0, 0)) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->availableGeometry().size() : QSize(0, 0);
        m_previousMouse = QPoint(size.width() / 2, size.height() / 2);
    }
    PickVertex(point.x(), point.y());
    if (flags == mouse::left && m_body) {
        // The larger distance picks the axis, and a tie counts as vertical. From (100, 100) to
        // (110, 104) dx is 10 and dy 4, so the body turns about y by -m_rotationStep and the move
        // is recorded as the right key.
        const int dx = std::abs(m_previousMouse.x() - point.x());
        const int dy = std::abs(m_previousMouse.y() - point.y());
        int code;
        if (dx > dy) {
            const bool to_left = point.x() < m_previousMouse.x();
            m_body->set_rotation({0, 1, 0}, to_left ? m_rotationStep : -m_rotationStep);
            code = to_left ? key::left : key::right;
        } else {
            const bool upwards = point.y() < m_previousMouse.y();
            m_body->set_rotation({1, 0, 0}, upwards ? m_rotationStep : -m_rotationStep);
            code = upwards ? key::up : key::down;
        }
        RecordEvent(code);
        MoveOneStep();
        // The rotation is set back to zero so that later steps do not go on turning the body; each
        // mouse move turns it by one step.
        m_body->set_rotation({0, 0, 0}, 0);
        MoveOneStep();
    }
    m_previousMouse = point;
    if (flags == mouse::right) {
        m_magnify = 1.0f;
        m_bandEnd = point;
        m_bandShown = true;
        update();
        RenderScene();
    }
}

// The menu runs first and blocks until it closes; only then is the rubber band turned into a zoom.
void CSkolvarView::OnRButtonUp(unsigned, QPoint point)
{
    ShowFunctionMenu(point);
    const float w = static_cast<float>(std::abs(m_bandStart.x() - m_bandEnd.x()));
    const float h = static_cast<float>(std::abs(m_bandStart.y() - m_bandEnd.y()));
    float m = 1.0f;
    // A band without width or height, as after a plain click, keeps the factor 1 and avoids a
    // division by zero. Otherwise the smaller ratio is taken so that the whole band fits: 800 x
    // 600 pixels with a 200 x 100 band gives 4 and 6, hence 4.
    if (w != 0 && h != 0)
        m = std::min(static_cast<float>(width()) / w, static_cast<float>(height()) / h);
    m_magnify = m;
    m_bandShown = false;
    if (m_body) {
        m_body->add_scale(Combine::before, m, m, m);
        m_scale *= m;
    }
    RecordEvent(key::pad_plus);
    RenderScene();
}

// Each action carries its list index as data, the separator n and "Cancel" n + 1. With four
// entries these are 0 to 3, 4 and 5, so OnExitMenuLoop can tell entries from the rest by range
// alone.
void CSkolvarView::ShowFunctionMenu(QPoint point)
{
    CMainFrame* frame = Frame();
    QComboBox* list = frame ? frame->FunctionList() : nullptr;
    QMenu menu(this);
    menu.setObjectName("FunctionMenu");
    const int n = list ? list->count() : 0;
    for (int i = 0; i < n; ++i)
        menu.addAction(list->itemText(i))->setData(i);
    menu.addSeparator()->setData(n);
    menu.addAction(tr("Cancel"))->setData(n + 1);
    connect(&menu, &QMenu::hovered, this, [this](QAction* action) { OnMenuSelect(action->data().toInt()); });
    menu.exec(mapToGlobal(point));
    // The menu's closing notice.
    OnMenuSelect(0);
    OnExitMenuLoop();
}

// Keeps the last two items, moving the newer one to m_lastPopupItem before storing the next.
// Hovering 2 and then 3 leaves 2 there; the closing notice 0 pushes 3 into it, which is what
// OnExitMenuLoop reads. The notice must therefore come exactly once, after the menu closes.
void CSkolvarView::OnMenuSelect(int item)
{
    ViewerState& state = viewer_state();
    m_lastPopupItem = state.latest_popup_item;
    state.latest_popup_item = item;
}

void CSkolvarView::OnExitMenuLoop()
{
    CMainFrame* frame = Frame();
    QComboBox* list = frame ? frame->FunctionList() : nullptr;
    // The separator and "Cancel" are no entries of the list: they change nothing.
    if (!list || m_lastPopupItem < 0 || m_lastPopupItem >= list->count())
        return;
    list->setCurrentIndex(m_lastPopupItem);
    // Called directly because setCurrentIndex does not emit the list's activated signal.
    ColorByFunction();
}

// Finds the face under the pixel, then its nearest corner on the screen, then the vertex number
// whose coordinates and function value go to the status panes. If nothing is hit, the panes and
// the marker stay as they are.
void CSkolvarView::PickVertex(int x, int y)
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->FunctionList() || !m_viewport)
        return;
    const QString name = frame->FunctionList()->currentText();
    const auto hits = m_viewport->pick(x, y);
    if (hits.empty())
        return;
    const PickHit& hit = hits.front();
    // The last frame on the path holds the mesh that was hit. On anything but the workpiece the
    // four panes are emptied.
    if (hit.path.back()->name() != "Det") {
        for (int pane = 0; pane < 4; ++pane)
            frame->SetPaneText(pane, QString());
        return;
    }

    // The corner of the face nearest to the cursor; the later one on a tie.
    const auto corners = hit.visual->face(hit.face);
    const auto& vertices = hit.visual->vertices();
    int nearest = corners[0];
    // Negative means no corner measured yet. Squared distances are enough for comparing, and long
    // long keeps the products from overflowing: offsets (3, 4) give 25 and beat (0, 6) with 36.
    long long best = -1;
    for (const int c : corners) {
        int sx, sy;
        ProjectToScreen(vertices[c], sx, sy);
        const long long d = static_cast<long long>(sx - x) * (sx - x) + static_cast<long long>(sy - y) * (sy - y);
        if (best < 0 || d <= best) {
            best = d;
            nearest = c;
            m_marker = QPoint(sx, sy);
        }
    }
    // The first workpiece vertex at that corner: duplicate vertices of the
    // body share its values.
    int k = nearest;
    // The hit may be on the wire copy, whose scaled positions need not match here. Then k stays at
    // the nearest corner, which is still right because the copy keeps the workpiece's vertex
    // order.
    if (const auto& mesh = m_meshes[workpiece_mesh]) {
        const auto& all = mesh->vertices();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == vertices[nearest]) {
                k = static_cast<int>(i);
                break;
            }
    }
    // Undoes the file's scale and offset: a stored x of 0.5 with scale 20 and offset 3 is shown as
    // 13.000.
    if (k < static_cast<int>(m_readCoords.size())) {
        const Vec3& p = m_readCoords[k];
        frame->SetPaneText(1, QString::asprintf("X= %5.3lf", static_cast<double>(p.x * m_coordScale + m_xOffset)));
        frame->SetPaneText(2, QString::asprintf("Y= %5.3lf", static_cast<double>(p.y * m_coordScale + m_yOffset)));
        frame->SetPaneText(3, QString::asprintf("Z= %5.3lf", static_cast<double>(p.z * m_coordScale + m_zOffset)));
    }
    frame->SetPaneText(0, "Function " + name +
                              QString::asprintf("=%f", static_cast<double>(
                                                           m_functions.GetValueByName(name.toStdString(), k))));
    // The marker needs both a chosen function and bar control 5; otherwise the control is cleared
    // too, so that it agrees with the flag.
    if (name != text::none && frame->GetBarControl(5) == 1) {
        m_vertexMarker = true;
    } else {
        frame->SetBarControl(5, 0);
        m_vertexMarker = false;
    }
    RenderScene();
}

void CSkolvarView::SetStandardView(int index)
{
    if (!Frame())
        return;
    // An index without a standard view yields no value, and the body frame is then left as it is.
    if (const auto view = standard_view(index); view && m_body)
        m_body->add_transform(view->combine, view->matrix);
    m_scale = 1.0f;
    RenderScene();
}

void CSkolvarView::SetVertexMarker(bool on)
{
    // PickVertex and ColorByFunction set this flag again from bar control 5, so a value given here
    // holds only until one of them does so.
    m_vertexMarker = on;
    RenderScene();
}

}  // namespace skolvar
