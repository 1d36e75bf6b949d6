/*
 * Draws the mesh view with fixed-function OpenGL, turns mouse events into camera moves and picks,
 * and lays the plot's legend over the frame. paintGL leaves the camera in the model-view matrix,
 * and unproject later reads that matrix back together with the depth buffer, so a pick refers to
 * the last frame drawn. unproject and updateProjection can run outside Qt's paint calls and so
 * take a CurrentContext guard first. PaintHold, paintEvent and paintGL share a counter and two
 * flags that decide whether a repaint happens now or after the last hold ends.
 */
#include "viewer/GLViewer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "viewer/CameraGL.h"


namespace {

// Directional lights fixed relative to the eye.
struct Light {
    GLenum id;
    GLfloat position[4];
    GLfloat diffuse[4];
    GLfloat specular[4];
};

constexpr Light kLights[] = {
    {GL_LIGHT0, {0.0f, 0.4f, 1.6f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}},
    {GL_LIGHT1, {-0.1f, 0.1f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, {0.05f, 0.05f, 0.05f, 1.0f}},
    {GL_LIGHT2, {0.1f, 0.1f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, {0.05f, 0.05f, 0.05f, 1.0f}},
    {GL_LIGHT3, {0.0f, 0.0f, -1.6f, 0.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, {0.05f, 0.05f, 0.05f, 1.0f}},
};

}  // namespace

GLViewer::GLViewer(QWidget* parent)
    : QOpenGLWidget(parent), mouseDrag(&camera, [this] { update(); }) {}

GLViewer::~GLViewer() = default;

GLViewer::CurrentContext::CurrentContext(GLViewer& view)
    : view_(view), previous_(QOpenGLContext::currentContext()) {
    // The surface is noted before the switch below, because the destructor needs it to make the
    // earlier context current again.
    if (previous_ != nullptr) {
        previousSurface_ = previous_->surface();
    }
    if (view_.context() != nullptr && previous_ != view_.context()) {
        view_.makeCurrent();  // also binds the widget's framebuffer, which holds the last frame
        switched_ = true;
    }
}

GLViewer::CurrentContext::~CurrentContext() {
    // A guard that changed nothing undoes nothing, so an inner guard that ends does not take the
    // context away from the outer one.
    if (!switched_) {
        return;
    }
    view_.doneCurrent();
    if (previous_ != nullptr && previousSurface_ != nullptr) {
        previous_->makeCurrent(previousSurface_);
    }
}

bool GLViewer::CurrentContext::ready() const {
    return view_.context() != nullptr && QOpenGLContext::currentContext() == view_.context();
}

void GLViewer::CurrentContext::bindViewFramebuffer() {
    if (ready()) {
        view_.makeCurrent();  // with the context current already, this binds the widget's framebuffer
    }
}

void GLViewer::applyFixedGLState() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClearDepth(1.0);

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LEQUAL);
    // Pushes filled faces slightly back in depth, so that lines along their edges pass the
    // GL_LEQUAL test. The depth that unproject reads on a face includes this small shift.
    glPolygonOffset(1.0f, 1.0f);

    // Given while the model-view matrix is the identity.
    for (const Light& light : kLights) {
        // GL transforms a light position by the model-view matrix at this call and stores the
        // result in eye space, so under the identity the lights stay put while the camera turns
        // the mesh.
        glLightfv(light.id, GL_POSITION, light.position);
        glLightfv(light.id, GL_DIFFUSE, light.diffuse);
        glLightfv(light.id, GL_SPECULAR, light.specular);
    }

    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);

    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    for (const Light& light : kLights) {
        glEnable(light.id);
    }
}

void GLViewer::initializeGL() {
    frameShown_ = false;  // a new context: nothing drawn in it yet
    applyFixedGLState();
    if (content != nullptr) {
        content->initGLState();
    }
}

void GLViewer::resizeGL(int w, int h) {
    // An empty size keeps the last camera size and projection, and never reaches the division for
    // the aspect ratio.
    if (w <= 0 || h <= 0) {
        return;
    }
    // The camera works in logical pixels, like the mouse; the framebuffer
    // has device pixels.
    camera.viewWidth = w;
    camera.viewHeight = h;
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, static_cast<GLsizei>(std::lround(w * ratio)), static_cast<GLsizei>(std::lround(h * ratio)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(w) / static_cast<double>(h);
    // The far plane lies 20 scene radii behind the near one: near 1 and radius 2 give 41. GL keeps
    // the result, so a change to either value needs updateProjection.
    gluPerspective(50.0, aspect, static_cast<double>(camera.nearPlane),
                   static_cast<double>(camera.nearPlane + 20.0f * camera.sceneRadius));
    glMatrixMode(GL_MODELVIEW);
    // The camera is gone from this matrix until the next paintGL; saveImage therefore applies it
    // again itself, so that picking still works.
    glLoadIdentity();
}

void GLViewer::paintGL() {
    ++framesPainted_;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    applyCameraTransform(camera);
    if (content != nullptr) {
        paintingOnScreen_ = true;
        content->drawMesh();
        paintingOnScreen_ = false;
        if (const auto legend = content->legend()) {
            GLint viewport[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_VIEWPORT, viewport);
            // A snapshot 2700 pixels wide of a view 900 wide sets 3, so the legend keeps its share
            // of the picture.
            const double scale = legendScale > 0.0 ? legendScale : devicePixelRatioF();
            if (const auto layout = distortion::legendLayout(viewport[2], viewport[3], scale, *legend)) {
                legendOverlay_.draw(*layout);
            }
        }
    }
    frameShown_ = true;
}

void GLViewer::paintEvent(QPaintEvent* event) {
    if (holds_ > 0 && frameShown_) {
        paintPutOff_ = true;  // the last frame stays on screen
        return;
    }
    QOpenGLWidget::paintEvent(event);
}

void GLViewer::resizeEvent(QResizeEvent* event) {
    // Cleared before the base class runs, so that a paint it triggers is made in full even under a
    // hold.
    frameShown_ = false;  // the framebuffer is made anew at the new size
    QOpenGLWidget::resizeEvent(event);
}

GLViewer::PaintHold::PaintHold(GLViewer& view) : view_(view) { ++view_.holds_; }

GLViewer::PaintHold::~PaintHold() {
    // Holds nest: with two alive, the first to end takes the count from 2 to 1 and nothing
    // happens. However many paints were put off, one update follows.
    if (--view_.holds_ == 0 && view_.paintPutOff_) {
        view_.paintPutOff_ = false;
        view_.update();
    }
}

void GLViewer::renderScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Acts on the matrix the caller left selected, so the model-view matrix must be selected
    // before the call or another one is overwritten.
    glLoadIdentity();
    applyCameraTransform(camera);
    if (content != nullptr) {
        content->drawMesh();
    }
}

void GLViewer::updateProjection() {
    // Before the first show there is no context; the first resizeGL then
    // applies the current camera anyway.
    if (context() == nullptr) {
        return;
    }
    const CurrentContext current(*this);
    resizeGL(camera.viewWidth, camera.viewHeight);
}

Vector3 GLViewer::unproject(double x, double y) {
    const CurrentContext current(*this);
    GLdouble modelView[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);

    // Mouse positions are logical pixels; the framebuffer has device pixels.
    const double ratio = devicePixelRatioF();
    const auto winX = static_cast<float>(x * ratio);
    // GL counts rows from the bottom. With a viewport 600 high at ratio 1, y = 0 gives 600, which
    // the clamp below turns into row 599 for the depth read, while gluUnProject still gets 600.
    const auto winY = static_cast<float>(viewport[3] - y * ratio);

    // The pixel read stays inside the framebuffer: the top row of the widget
    // maps just past it. Background leaves the depth at 1.
    const GLint readX = std::clamp(static_cast<GLint>(winX), 0, std::max(viewport[2] - 1, 0));
    const GLint readY = std::clamp(static_cast<GLint>(winY), 0, std::max(viewport[3] - 1, 0));
    GLfloat depth = 1.0f;
    glReadPixels(readX, readY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

    GLdouble ox = 0.0;
    GLdouble oy = 0.0;
    GLdouble oz = 0.0;
    gluUnProject(static_cast<double>(winX), static_cast<double>(winY), static_cast<double>(depth), modelView,
                 projection, viewport, &ox, &oy, &oz);
    return {ox, oy, oz};
}

void GLViewer::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int button = static_cast<int>(event->button());
    if (content != nullptr && content->picking() && button == MouseDrag::LeftButton) {
        // Shift held at the press deselects.
        const Vector3 point = unproject(event->position().x(), event->position().y());
        content->pick(event->modifiers().testFlag(Qt::ShiftModifier), point);
        update();
    }
    // mouseMoveEvent passes no button, so the one handed over here is all the drag is told.
    const bool pans = !turns && button == MouseDrag::RightButton;
    mouseDrag.press(at.x(), at.y(), pans ? MouseDrag::LeftButton : button);
    event->accept();
}

void GLViewer::mouseReleaseEvent(QMouseEvent* event) {
    mouseDrag.release();
    event->accept();
}

void GLViewer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    mouseDrag.move(at.x(), at.y());
    event->accept();
}

// ---- the plot's legend ----

void LegendOverlay::paint(QPainter& painter, const distortion::LegendLayout& layout) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const distortion::LegendRect& r : layout.rects) {
        painter.fillRect(QRect(r.x, r.y, r.width, r.height), QColor(r.colour.r, r.colour.g, r.colour.b));
    }
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const distortion::LegendLabel& l : layout.labels) {
        QFont font(QStringLiteral("Helvetica"));
        font.setPixelSize(l.size);
        painter.setFont(font);
        painter.setPen(QColor(l.colour.r, l.colour.g, l.colour.b));
        const QString text = QString::fromStdString(l.text);
        int x = l.x;
        if (l.align != distortion::LegendAlign::Left) {
            const int advance = QFontMetrics(font).horizontalAdvance(text);
            // For x = 100 and an advance of 41, centred text starts at 80 and right-aligned text
            // at 59.
            x -= l.align == distortion::LegendAlign::Centre ? advance / 2 : advance;
        }
        painter.drawText(QPoint(x, l.baseline), text);
    }
    painter.restore();
}

void LegendOverlay::draw(const distortion::LegendLayout& layout) {
    const distortion::LegendRect& frame = layout.frame;
    if (frame.width <= 0 || frame.height <= 0) {
        return;
    }
    if (!painted_ || !(*painted_ == layout)) {
        QImage picture(frame.width, frame.height, QImage::Format_RGBA8888);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            // Layout coordinates count from the view's corner; the shift puts the frame's own
            // corner at the picture's (0, 0).
            painter.translate(-frame.x, -frame.y);
            paint(painter, layout);
        }
        image_ = picture.mirrored();
        painted_ = layout;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Window coordinates for the raster position, the fragments of the
    // picture untouched by depth, lights and textures.
    glPushAttrib(GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(viewport[2]), 0.0, static_cast<double>(viewport[3]), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Matches the image, whose rows of 4-byte pixels follow each other without gaps; values left
    // by other code would skew or shift the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // The raster position is the frame's lower left corner: viewport height 600, y 20 and height
    // 100 give 480. It must lie inside the viewport, since GL draws nothing from a clipped raster
    // position.
    glRasterPos2i(frame.x, viewport[3] - frame.y - frame.height);
    glDrawPixels(image_.width(), image_.height(), GL_RGBA, GL_UNSIGNED_BYTE, image_.constBits());
    // The model-view matrix is still selected, so its stack is popped first; glPopAttrib at the
    // end brings back the matrix mode the caller had.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}
