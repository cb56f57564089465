/*
 * Shows a scene either through an OpenGL child surface or, without one, as a plain background
 * drawn by QPainter; create_device() makes the switch. An OpenGL paint builds a fresh render list,
 * so scene changes need no notice beyond a call to render(). The frames and the viewport are
 * borrowed: they must outlive their use here or be replaced through set_scene().
 */
#include "platform/scene/scene_view.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>

#include <cstddef>

namespace platform::scene {

namespace {

const char* const vertex_shader = R"(
attribute vec3 position;
attribute vec4 colour;
uniform mat4 clip;
varying vec4 v_colour;
void main()
{
    gl_Position = clip * vec4(position, 1.0);
    v_colour = colour;
}
)";

// Lighting is already in the vertex colours; their interpolation across a triangle is what
// produces Gouraud shading.
const char* const fragment_shader = R"(
varying vec4 v_colour;
void main()
{
    gl_FragColor = v_colour;
}
)";

}  // namespace

// The OpenGL child that covers the view. It reads the owner's scene, viewport and quality at paint
// time and keeps no copy of them.
class SceneView::Surface : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit Surface(SceneView* owner) : QOpenGLWidget(owner), owner_(owner)
    {
        // Mouse events pass through to the SceneView below, and without focus here the keys go
        // there as well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    ~Surface() override
    {
        // The shader program frees OpenGL objects, which needs this widget's context to be
        // current.
        makeCurrent();
        delete program_;
        doneCurrent();
    }

protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        program_ = new QOpenGLShaderProgram;
        program_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex_shader);
        program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment_shader);
        // Locations must be bound before linking to take effect; paintGL() and draw() rely on 0
        // and 1.
        program_->bindAttributeLocation("position", 0);
        program_->bindAttributeLocation("colour", 1);
        program_->link();
    }

    void paintGL() override
    {
        const Colour bg = owner_->root_ ? owner_->root_->background() : Colour{1, 1, 1, 1};
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Without a scene, a viewport or a linked program, the background and the overlay are
        // still painted.
        if (owner_->root_ && owner_->viewport_ && program_->isLinked()) {
            const RenderList list = build_render_list(*owner_->root_, owner_->device_quality_);
            program_->bind();
            const Matrix4 clip = owner_->viewport_->clip_transform();
            // The matrix is stored by rows but OpenGL reads it by columns. That transposes it, so
            // clip * v in the shader equals the row-vector product v M used elsewhere.
            glUniformMatrix4fv(program_->uniformLocation("clip"), 1, GL_FALSE, clip.rows().data());
            glEnable(GL_DEPTH_TEST);
            // Less-or-equal lets a later line or point win over something drawn earlier at the
            // same depth.
            glDepthFunc(GL_LEQUAL);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            // Solid faces sit a little behind lines drawn on the same surface.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1, 1);
            draw(list.triangles, GL_TRIANGLES);
            glDisable(GL_POLYGON_OFFSET_FILL);
            draw(list.lines, GL_LINES);
            draw(list.points, GL_POINTS);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Transparent triangles are tested against the opaque depth but do not write their
            // own, so one does not hide another behind it. They blend in list order, without
            // sorting by distance.
            glDepthMask(GL_FALSE);
            draw(list.transparent_triangles, GL_TRIANGLES);
            // Depth writes must be on again before the next paint, because glClear() obeys the
            // depth mask.
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            glDisableVertexAttribArray(0);
            glDisableVertexAttribArray(1);
            glDisable(GL_DEPTH_TEST);
            program_->release();
        }
        // QPainter issues OpenGL calls of its own on this surface, so it starts after the scene's
        // state has been put back.
        QPainter painter(this);
        owner_->paint_overlay(painter);
    }

private:
    // The attribute pointers refer straight to the vector's memory, so no array buffer may be
    // bound and the vector must live until glDrawArrays() returns.
    void draw(const std::vector<DrawVertex>& v, GLenum mode)
    {
        if (v.empty())
            return;
        const auto* base = reinterpret_cast<const char*>(v.data());
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), base + offsetof(DrawVertex, position));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), base + offsetof(DrawVertex, colour));
        glDrawArrays(mode, 0, static_cast<GLsizei>(v.size()));
    }

    SceneView* owner_;
    QOpenGLShaderProgram* program_ = nullptr;
};

SceneView::SceneView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Mouse moves are reported even with no button held.
    setMouseTracking(true);
}

SceneView::~SceneView() = default;

// Either pointer may be null. The viewport is sized at once because no resize event need follow,
// but a new picture has to be requested through render().
void SceneView::set_scene(const Frame* root, Viewport* viewport)
{
    root_ = root;
    viewport_ = viewport;
    if (viewport_)
        viewport_->resize(width(), height());
}

bool SceneView::create_device()
{
    if (surface_)
        return true;
    // A trial context tells whether OpenGL works before a surface is made; on failure the view
    // stays in its QPainter mode.
    QOpenGLContext probe;
    if (!probe.create())
        return false;
    surface_ = new Surface(this);
    surface_->setGeometry(rect());
    // A child added to a widget that is already visible stays hidden until shown.
    surface_->show();
    return true;
}

// Takes effect at the next paint and does not schedule one.
void SceneView::set_device_quality(unsigned q)
{
    device_quality_ = q;
}

void SceneView::render()
{
    if (surface_)
        surface_->update();
    update();
}

QImage SceneView::grab_picture()
{
    // Both branches paint afresh, overlay included.
    if (surface_)
        return surface_->grabFramebuffer();
    return grab().toImage();
}

void SceneView::paint_overlay(QPainter&) {}

void SceneView::paintEvent(QPaintEvent*)
{
    // The surface covers the whole widget and paints the background and overlay itself.
    if (surface_)
        return;
    QPainter painter(this);
    const Colour bg = root_ ? root_->background() : Colour{1, 1, 1, 1};
    painter.fillRect(rect(), QColor::fromRgbF(bg.r, bg.g, bg.b));
    paint_overlay(painter);
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    if (surface_)
        surface_->setGeometry(rect());
    // The viewport must follow the widget's size, or projection and picking would no longer match
    // the picture.
    if (viewport_)
        viewport_->resize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

}  // namespace platform::scene
