#include "viewer/GLViewer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/MeshUI.h"

GLViewer::GLViewer(QWidget* parent) : QOpenGLWidget(parent) {}

GLViewer::~GLViewer() { delete meshUI; }

void GLViewer::initializeGL() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (meshUI != nullptr) {
        meshUI->initGLState();
    }
}

void GLViewer::resizeGL(int w, int h) {
    if (w <= 0 || h <= 0) {
        return;
    }
    camera.viewWidth = w;
    camera.viewHeight = h;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(w) / static_cast<double>(h);
    gluPerspective(50.0, aspect, static_cast<double>(camera.nearPlane),
                   static_cast<double>(camera.nearPlane + 20.0f * camera.sceneRadius));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLViewer::paintGL() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLViewer::updateProjection() {
    // Before the first show there is no context; the first resizeGL then
    // applies the current camera anyway.
    if (context() == nullptr) {
        return;
    }
    makeCurrent();
    resizeGL(camera.viewWidth, camera.viewHeight);
    doneCurrent();
}
