// A widget that shows a scene through a viewport with OpenGL.
//
// The widget owns no scene: the program builds the frames and the viewport and
// hands them over.  When an OpenGL context can be made, a QOpenGLWidget child
// draws the scene; otherwise create_device() says so and the widget paints only
// the scene's background.  Either way paint_overlay() draws over the picture
// with QPainter (markers, axes, rubber bands), and the widget itself receives
// the keys and the mouse.
#pragma once

#include "platform/scene/render_list.hpp"
#include "platform/scene/viewport.hpp"

#include <QImage>
#include <QWidget>

namespace platform::scene {

class SceneView : public QWidget {
    Q_OBJECT
public:
    explicit SceneView(QWidget* parent = nullptr);
    ~SceneView() override;

    // The scene and viewport shown from now on; the viewport follows the
    // widget's size.
    void set_scene(const Frame* root, Viewport* viewport);

    // Creates the OpenGL surface; false when no context can be created.
    bool create_device();
    bool has_device() const { return surface_ != nullptr; }

    void set_device_quality(unsigned q);
    unsigned device_quality() const { return device_quality_; }

    // Schedules a new picture.
    void render();

    // The current picture with its overlays, as the screen shows it.
    QImage grab_picture();

protected:
    virtual void paint_overlay(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Surface;
    friend class Surface;

    const Frame* root_ = nullptr;
    Viewport* viewport_ = nullptr;
    Surface* surface_ = nullptr;
    unsigned device_quality_ = quality::shade_gouraud | quality::light_on | quality::fill_solid;
};

}  // namespace platform::scene
