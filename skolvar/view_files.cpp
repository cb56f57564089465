// Loading viewer mesh files into the bodies, and the file-open command.
#include "skolvar/core/body_geometry.hpp"
#include "skolvar/core/function_names.hpp"
#include "skolvar/main_frame.hpp"
#include "skolvar/prompts.hpp"
#include "skolvar/resource.hpp"
#include "skolvar/skolvar_doc.hpp"
#include "skolvar/skolvar_view.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include "exchange/viewer_file.hpp"

namespace skolvar {

using namespace platform::scene;
using exchange::ViewerBody;
using exchange::ViewerFile;
using exchange::ViewerFileResult;
using exchange::read_viewer_file;
using exchange::workpiece;
using exchange::upper_tool;
using exchange::lower_tool;

namespace {

namespace q = platform::scene::quality;
constexpr unsigned quality_flat_lit_solid = q::shade_flat | q::light_on | q::fill_solid;  // 136
constexpr unsigned quality_wire = q::shade_flat | q::fill_wireframe;                      // 64

// Ties the wait cursor to a scope. LoadMeshFile can return early after a read error, and the
// destructor takes the cursor off on that path too.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Takes the vertices apart from the body so that a caller can pass a moved or scaled copy. Faces
// still come from the body, so the vertices must keep the body's number and order.
std::shared_ptr<Mesh> make_mesh(std::vector<Vec3> vertices, const ViewerBody& body, ColourSource source,
                                unsigned quality, const Colour& colour)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->set_geometry(std::move(vertices), body.corner_counts, body.corners);
    mesh->set_colour_source(source);
    mesh->set_quality(quality);
    mesh->set_colour(colour);
    return mesh;
}

// The wire-frame copy, a little larger than the body so that it shows on it.
std::shared_ptr<Mesh> make_wire(std::vector<Vec3> vertices, const ViewerBody& body)
{
    // A vertex 10 units from the centre ends up 10.02 units from it, just outside the solid face.
    ScaleAboutCenter(vertices, 1.002f);
    return make_mesh(std::move(vertices), body, ColourSource::face, quality_wire, {0, 0, 0, 1});
}

}  // namespace

// Runs in a fixed order: the names come first because their count n tells the reader how many
// function values belong to each vertex. The names file is looked up relative to the current
// directory, so that must be set before the call. Meshes are only added here; the bodies of an
// earlier load have to be released by the caller.
void CSkolvarView::LoadMeshFile(const QString& path)
{
    CMainFrame* frame = Frame();
    QComboBox* list = frame ? frame->FunctionList() : nullptr;
    if (!list)
        return;

    // The function names, in the Function list after "None".  A new load
    // replaces the names of the previous one, so that each name is listed once.
    const FunctionNames names = read_function_names(text::names_file.toStdString());
    for (const std::string& warning : names.warnings)
        prompts().message(this, QString::fromStdString(warning));
    // Removing from the end stops at one entry, which keeps "None" at index 0.
    while (list->count() > 1)
        list->removeItem(list->count() - 1);
    for (const std::string& name : names.names)
        list->addItem(QString::fromStdString(name));
    const int n = static_cast<int>(names.names.size());

    const ViewerFileResult result = read_viewer_file(path.toStdString(), n, path.toStdString());
    // A file that cannot be opened ends the load without a message and before the title changes; a
    // file that opens but has a read error gets the title and a message.
    if (!result.opened)
        return;
    if (CSkolvarDoc* doc = frame->GetActiveDocument())
        doc->SetTitle(path);
    WaitCursor wait;
    if (!result.error.empty()) {
        prompts().message(this, QString::fromStdString(result.error));
        return;
    }
    for (const std::string& warning : result.warnings)
        prompts().message(this, QString::fromStdString(warning));

    const ViewerFile& file = result.file;
    // PickVertex uses these to turn stored coordinates back into the values it displays.
    m_xOffset = file.x_offset;
    m_yOffset = file.y_offset;
    m_zOffset = file.z_offset;
    m_coordScale = file.scale;

    if (file.present[workpiece]) {
        const ViewerBody& body = file.bodies[workpiece];
        const int vertex_count = static_cast<int>(body.vertices.size());
        m_functions.Init(n, &names.names, vertex_count);
        // The values lie vertex by vertex, n to each: with n = 3, vertex 2 starts at index 6.
        // Without functions there is no row to point to, so the loop is skipped.
        if (n > 0)
            for (int v = 0; v < vertex_count; ++v)
                m_functions.SetVertexValues(v, &body.values[static_cast<std::size_t>(v) * n]);
        // Kept as read, before any normalizing, because the status panes show coordinates from
        // this copy and not from the mesh.
        m_readCoords = body.vertices;
        std::vector<Vec3> vertices = body.vertices;
        // Only a workpiece on its own is normalized. The tools keep their coordinates as read, so
        // normalizing beside them would upset how the bodies fit together.
        if (!file.present[upper_tool] && !file.present[lower_tool])
            NormalizeWorkpiece(vertices);
        // The vertices are copied here and moved away only for the wire copy below, so both meshes
        // start from the same, possibly normalized, positions.
        m_meshes[workpiece_mesh] =
            make_mesh(vertices, body, ColourSource::vertex, quality_flat_lit_solid, {1, 0, 0, 1});
        m_parts[workpiece]->add_visual(m_meshes[workpiece_mesh]);
        m_meshes[workpiece_wire] = make_wire(std::move(vertices), body);
    }
    const Colour tool_colours[2] = {{0.2265f, 0.85f, 0.867f, 1}, {0.2265f, 0.85f, 0.87f, 1}};
    // One number b indexes the file's bodies, the frames and the meshes, so the tool constants
    // must agree with MeshIndex: 1 and 2. Then b - 1 picks the colour and b + 3 the wire slot, 4
    // or 5. The wire copies are not added to a frame here; the keys do that later.
    for (int b : {upper_tool, lower_tool}) {
        if (!file.present[b])
            continue;
        const ViewerBody& body = file.bodies[b];
        m_meshes[b] = make_mesh(body.vertices, body, ColourSource::face, quality_flat_lit_solid, tool_colours[b - 1]);
        m_parts[b]->add_visual(m_meshes[b]);
        m_meshes[b + 3] = make_wire(body.vertices, body);
    }

    // Opens the key and mouse handlers, which ignore input until this is set.
    m_loaded = true;
    frame->SetBarControl(2, 0);
    SetStandardView(0);
}

// Cancelling the dialog returns before anything is touched, so the current scene stays. Otherwise
// the old state is cleared first and the new file loaded after it.
void CSkolvarView::OnFileOpen()
{
    const QString chosen = prompts().open_file(this, text::mesh_filter);
    if (chosen.isEmpty())
        return;
    // The choice leaves the current directory at the file's folder: the file
    // and its "funcname.dat" are read there by name.
    const QFileInfo info(chosen);
    // Must come before LoadMeshFile, which gets the bare file name and finds both files through
    // the current directory.
    QDir::setCurrent(info.absolutePath());
    m_fileName = info.fileName();

    if (m_parts[0] && m_parts[1] && m_parts[2])
        ReleaseMeshes();
    // A file without a workpiece does not refill this, so old coordinates would otherwise remain
    // for PickVertex.
    m_readCoords.clear();
    m_vertexMarker = false;
    m_fileOpened = true;
    if (CMainFrame* frame = Frame()) {
        frame->SetBarControl(1, 0);
        frame->SetBarControl(2, 0);
        frame->SetBarControl(3, 0);
        frame->SetBarControl(4, 0);
        frame->SetBarControl(5, 0);
        frame->SetBarControl(6, 1);
    }
    LoadMeshFile(m_fileName);
    RenderScene();
}

}  // namespace skolvar
