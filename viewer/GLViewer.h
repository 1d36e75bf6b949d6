#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <optional>

#include "distortion/Legend.h"
#include "mesh/Vector3.h"
#include "viewer/Camera.h"
#include "viewer/ImageSize.h"
#include "viewer/MouseDrag.h"
#include "viewer/ViewContent.h"

class MeshUI;
class QOpenGLContext;
class QPainter;
class QSurface;

// A distortion plot's legend over a GL frame: its picture is painted once
// per layout and drawn into the current framebuffer with every frame.
class LegendOverlay {
public:
    // Paints `layout` with `painter`, in the layout's pixels: the rectangles
    // in their order, then the labels.
    static void paint(QPainter& painter, const distortion::LegendLayout& layout);

    // Draws `layout` over the frame of the current GL context, whose
    // viewport is the view the layout was made for. The GL state the frame
    // needs is as it was before.
    void draw(const distortion::LegendLayout& layout);

private:
    std::optional<distortion::LegendLayout> painted_;  // what image_ shows
    QImage image_;  // the legend's frame, RGBA, bottom row first as GL reads it
};

// The 3-D view: central widget of the main window. Owns the camera, draws
// what its content gives it, turns mouse drags into camera moves and window
// pixels into points on the drawn surface.
class GLViewer : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit GLViewer(QWidget* parent);
    ~GLViewer() override;
    GLViewer(const GLViewer&) = delete;
    GLViewer& operator=(const GLViewer&) = delete;

    // Re-applies the projection for the camera's stored view size, after the
    // near plane or the scene radius changed.
    void updateProjection();

    // Clears, applies the camera to the current matrix and draws the mesh,
    // without selecting the model-view matrix first (for feedback capture).
    void renderScene();

    // The object-space point under widget pixel (x, y) (logical pixels, y
    // down), from the depth buffer and the matrices of the last frame: on the
    // drawn surface, or on the far plane over background. Makes the context
    // current when it is not, and then releases it again.
    Vector3 unproject(double x, double y);

    // The toolkit's GL set-up, projection and frame; public so that the
    // exporters can replay them inside their own capture.
    void initializeGL() override;

    // The view's fixed GL state in the current context: model-view identity,
    // white clear colour, culling, depth test, polygon offset under the edge
    // lines, the four eye-fixed lights. initializeGL starts with it.
    static void applyFixedGLState();
    void resizeGL(int w, int h) override;
    void paintGL() override;

    // How many frames paintGL has drawn since the view was made (tests and
    // benchmarks count the paints a command causes).
    long long framesPainted() const { return framesPainted_; }

    // Inside paintGL: the frame goes to the view's own framebuffer, at the
    // view's size (not a snapshot or a capture).
    bool paintingOnScreen() const { return paintingOnScreen_; }

    // While a hold lives the view keeps showing its last frame: paints asked
    // for meanwhile are put off, and one is made when the last hold ends.
    // For commands that replace what the view shows (opening a file), so
    // that the old document is not drawn once more just before it goes,
    // which takes a large part of a second for a mesh of millions of faces.
    // A paint the view cannot do without (there is no last frame to show:
    // the view was resized or its context made anew) is still made.
    class PaintHold {
    public:
        explicit PaintHold(GLViewer& view);
        ~PaintHold();
        PaintHold(const PaintHold&) = delete;
        PaintHold& operator=(const PaintHold&) = delete;

    private:
        GLViewer& view_;
    };

    // Makes the view's GL context current while it lives, and then makes
    // current again what was current before: another context on its
    // surface, or none. When the view's context is current already (inside
    // initializeGL or paintGL, or an outer guard) it changes nothing, so
    // that a framebuffer bound meanwhile stays bound. Before the view has a
    // context it does nothing, and ready() is false.
    class CurrentContext {
    public:
        explicit CurrentContext(GLViewer& view);
        ~CurrentContext();
        CurrentContext(const CurrentContext&) = delete;
        CurrentContext& operator=(const CurrentContext&) = delete;

        // The view's context is current: GL calls reach it.
        bool ready() const;

        // Binds the view's own framebuffer again, after drawing into
        // another one (whose release leaves none bound), so that reads of
        // the last frame find it.
        void bindViewFramebuffer();

    private:
        GLViewer& view_;
        QOpenGLContext* previous_ = nullptr;
        QSurface* previousSurface_ = nullptr;
        bool switched_ = false;
    };

    Camera camera;
    MouseDrag mouseDrag;
    // What the view draws; not owned. Null until the window attaches it.
    ViewContent* content = nullptr;
    // The document controller, not owned and never used by the view: the
    // commands of the selection tool and of the plots find the open
    // document through it. Attached together with `content`.
    MeshUI* meshUI = nullptr;
    ImageSize imageSize;       // print size of PNG snapshots
    // Right drags turn the camera; when false (a view of the flat layout,
    // which never turns) they pan it, as left drags do.
    bool turns = true;
    // Size of a nominal pixel of the plot's legend in framebuffer pixels;
    // 0: the screen's device pixel ratio. A snapshot sets its own scale
    // while it paints.
    double legendScale = 0.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool paintingOnScreen_ = false;
    long long framesPainted_ = 0;
    int holds_ = 0;              // PaintHolds alive
    bool paintPutOff_ = false;   // a paint was asked for while held
    bool frameShown_ = false;    // the framebuffer holds a frame drawn for its size
    LegendOverlay legendOverlay_;
};
