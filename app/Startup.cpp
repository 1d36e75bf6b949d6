#include "app/Startup.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGlobal>

#include "app/MainWindow.h"

void setDefaultSurfaceFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

bool hasOpenGL() {
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid()) {
        return false;
    }
    const bool current = context.makeCurrent(&surface);
    if (current) {
        context.doneCurrent();
    }
    return current;
}

MainWindow* openMainWindow() {
    MainWindow* window = MainWindow::instance();
    window->createControllers();
    window->resize(700, 600);
    window->show();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    return window;
}

int runVedu(int argc, char** argv) {
    setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    if (!hasOpenGL()) {
        qWarning("This system has no OpenGL support. Exiting.");
        return -1;
    }
    MainWindow* window = openMainWindow();
    const int result = QApplication::exec();
    delete window;
    return result;
}
