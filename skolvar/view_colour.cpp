// Colouring the workpiece by a result function.
#include "skolvar/core/colour_scale.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_view.hpp"

#include <QApplication>
#include <QComboBox>

namespace skolvar {

using namespace platform::scene;

namespace {
// The light flag is left out, so the function colours are shown without shading by the scene's
// lights.
constexpr unsigned quality_gouraud_unlit_solid = quality::shade_gouraud | quality::fill_solid;  // 129
}

// Reads its whole input from the frame: the Function list gives the name and the scale position,
// bar controls 4 and 5 the grey scale and the vertex marker. Callers therefore set the list entry
// first, as OnExitMenuLoop does.
void CSkolvarView::ColorByFunction()
{
    CMainFrame* frame = Frame();
    if (!frame || !frame->FunctionList())
        return;
    m_vertexMarker = frame->GetBarControl(5) == 1;
    const int position = frame->FunctionList()->currentIndex();
    const QString name = frame->FunctionList()->currentText();
    if (name == text::none) {
        frame->SetPaneText(0, text::restore_colour);
        RestoreStandardColor();
        return;
    }
    frame->SetPaneText(0, "Function " + name);
    m_grey = frame->GetBarControl(4) == 1;

    const std::string key = name.toStdString();
    const int n = m_functions.GetCount();
    const float minimum = m_functions.GetMinByName(key);
    const float maximum = m_functions.GetMaxByName(key);
    if (maximum - minimum <= 0) {
        // All values equal (or no such function): nothing to tell apart.
        SetStandardColor();
        frame->SetBarControl(1, 0);
        return;
    }
    const auto& mesh = m_meshes[workpiece_mesh];
    if (!mesh)
        return;
    // The early returns all lie above this override, so the restore after the loop matches it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mesh->set_colour_source(ColourSource::vertex);
    mesh->set_quality(quality_gouraud_unlit_solid);
    // A vertex that refuses its colour is reported and the loop goes on with the next one.
    for (int i = 0; i < n; ++i) {
        const Rgb c = ValueToColor(m_grey, minimum, maximum, m_functions.GetValueByName(key, i), position);
        if (!mesh->set_vertex_colour(i, {c.r, c.g, c.b, 1}))
            prompts().message(this, text::vertex_colour_failed);
    }
    QApplication::restoreOverrideCursor();
    RenderScene();
}

void CSkolvarView::SetGrayscale(bool on)
{
    if (!m_loaded)
        return;
    m_grey = on;
    ColorByFunction();
}

void CSkolvarView::RestoreStandardColor()
{
    if (const auto& mesh = m_meshes[workpiece_mesh]) {
        // With the face source the single mesh colour applies again and the vertex colours of the
        // last function no longer show.
        mesh->set_colour_source(ColourSource::face);
        mesh->set_colour({1, 0, 0, 1});
    }
    RenderScene();
}

// Sets the mesh colour alone; unlike RestoreStandardColor it neither switches the colour source
// nor redraws.
void CSkolvarView::SetStandardColor()
{
    if (const auto& mesh = m_meshes[workpiece_mesh])
        mesh->set_colour({1, 0, 0, 1});
}

}  // namespace skolvar
