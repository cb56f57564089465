// The viewer's view: the 3D scene of one drawing pass and everything done to
// it.  The scene holds a body frame with the three body frames "Det" (the
// workpiece), "UpVal" and "DownVal" (the upper and lower tool), a camera at
// (0, 0, -5) and three lights.  The view loads viewer mesh files into the
// bodies, colours the workpiece by a result function, moves the body frame by
// keys and mouse, picks workpiece vertices, and records view actions.
#pragma once

#include "platform/scene/scene_view.hpp"
#include "skolvar/core/function_set.hpp"
#include "skolvar/core/view_recording.hpp"

#include <QPoint>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace skolvar {

class CMainFrame;

// Mouse flags as the view's handlers take them.
namespace mouse {
constexpr unsigned left = 0x1, right = 0x2, shift = 0x4, control = 0x8, middle = 0x10;
}

class CSkolvarView : public platform::scene::SceneView {
    Q_OBJECT
public:
    // The six meshes: the bodies, then their wire-frame copies.
    enum MeshIndex { workpiece_mesh, upper_mesh, lower_mesh, workpiece_wire, upper_wire, lower_wire };

    CSkolvarView();
    ~CSkolvarView() override;

    int OnCreate();
    void OnActivateView(bool activate);
    void ResetViewState();

    // Scene and rendering.
    void CreateScene();
    void RenderScene();
    void MoveOneStep();
    // A point in body-frame coordinates to client pixels; (0, 0) when it is
    // behind the camera, beyond the clip planes or there is no scene.
    void ProjectToScreen(const platform::scene::Vec3& point, int& x, int& y) const;

    // Mesh files.
    void LoadMeshFile(const QString& path);
    void OnFileOpen();

    // Colouring.
    void ColorByFunction();
    void SetGrayscale(bool on);
    void RestoreStandardColor();
    void SetStandardColor();

    // Navigation and picking; OnKeyDown returns whether the key goes on to
    // the default processing.
    bool OnKeyDown(int code);
    void OnMouseMove(unsigned flags, QPoint point);
    void OnRButtonUp(unsigned flags, QPoint point);
    void ShowFunctionMenu(QPoint point);
    void OnMenuSelect(int item);
    void OnExitMenuLoop();
    void PickVertex(int x, int y);
    void SetStandardView(int index);
    void SetVertexMarker(bool on);
    static bool FrameHasVisual(const platform::scene::Frame* frame, const platform::scene::Mesh* visual);

    // View recording.
    void OnRecord();
    void RecordEvent(int code);
    void OnOpenView();
    void OnPlay();

    // What the frame, the legend and the tests look at.
    const CFunctionSet& Functions() const { return m_functions; }
    platform::scene::Frame* BodyFrame() const { return m_body; }
    platform::scene::Frame* BodyPart(int index) const { return m_parts[index]; }
    const std::shared_ptr<platform::scene::Mesh>& BodyMesh(int index) const { return m_meshes[index]; }
    platform::scene::Viewport* Viewport() const { return m_viewport.get(); }
    bool IsLoaded() const { return m_loaded; }
    bool DeviceCreated() const { return m_deviceCreated; }
    float Magnification() const { return m_magnify; }
    float AccumulatedScale() const { return m_scale; }
    unsigned Quality() const { return m_quality; }
    QPoint MarkerPosition() const { return m_marker; }
    bool VertexMarker() const { return m_vertexMarker; }
    bool Grayscale() const { return m_grey; }
    const QString& FileName() const { return m_fileName; }
    const ViewRecorder& Recorder() const { return m_recorder; }
    // The axis triad's lines (origin to x, y and z end), empty while nothing is loaded.
    std::vector<std::pair<QPoint, QPoint>> TriadLines() const;

protected:
    void paint_overlay(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CMainFrame* Frame() const;
    void ReleaseMeshes();
    void SetToolColours();

    // Rubber band of the right-button zoom, client pixels.
    QPoint m_bandStart, m_bandEnd;
    bool m_bandShown = false;
    float m_magnify = 1.0f;

    std::unique_ptr<platform::scene::Frame> m_scene;
    platform::scene::Frame* m_camera = nullptr;
    platform::scene::Frame* m_body = nullptr;
    std::array<platform::scene::Frame*, 3> m_parts{};  // "Det", "UpVal", "DownVal"
    std::unique_ptr<platform::scene::Viewport> m_viewport;
    std::array<std::shared_ptr<platform::scene::Mesh>, 6> m_meshes;

    float m_rotationStep = 0.1f;
    float m_scale = 1.0f;
    QPoint m_previousMouse;
    bool m_loaded = false;
    std::vector<platform::scene::Vec3> m_readCoords;
    float m_xOffset = 0, m_yOffset = 0, m_zOffset = 0, m_coordScale = 1;
    CFunctionSet m_functions;
    QPoint m_marker;
    bool m_grey = false;
    bool m_vertexMarker = false;
    int m_lastPopupItem = 0;
    ViewRecorder m_recorder;
    unsigned m_quality = 137;
    bool m_deviceCreated = false;
    bool m_fileOpened = false;
    QString m_fileName;
};

}  // namespace skolvar
