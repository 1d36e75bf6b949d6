#pragma once

#include <QOpenGLWidget>

#include "viewer/Camera.h"

class MeshUI;

// The 3-D view: central widget of the main window. Owns the camera and the
// document controller attached to it.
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

    Camera camera;
    MeshUI* meshUI = nullptr;  // owned; attached by MainWindow::createControllers

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
};
