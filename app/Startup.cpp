#include "app/Startup.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <string_view>

#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "viewer/GLViewer.h"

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

const char* commandLineAnswer(int argc, char** argv) {
    static const char* const usage =
        "Usage: vedu [toolkit options] [FILE...]\n"
        "Opens each FILE in order as File > Open would: a mesh (.obj, .con),\n"
        "then side files for it (.fc face list, .vt texture coordinates).\n"
        "\n"
        "  -h, --help     show this text and exit\n"
        "  --version      show the version and exit\n"
        "\n"
        "Options of the Qt toolkit (for example -platform, -display) work as usual.\n";
    static const char* const version = "vedu " VEDU_VERSION "\n";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            break;
        }
        if (a == "-h" || a == "--help") {
            return usage;
        }
        if (a == "--version") {
            return version;
        }
    }
    return nullptr;
}

QStringList filesToOpen(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!optionsEnded && a == QStringLiteral("--")) {
            optionsEnded = true;
        } else {
            files.append(a);
        }
    }
    return files;
}

int runVedu(int argc, char** argv) {
    // Answered before the toolkit starts, so they need no display.
    if (const char* answer = commandLineAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return 0;
    }
    setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    if (!hasOpenGL()) {
        qWarning("This system has no OpenGL support. Exiting.");
        return -1;
    }
    MainWindow* window = openMainWindow();
    // The toolkit has taken its own options out of the arguments; the rest
    // are files, opened once the event loop runs and the window is up.
    const QStringList files = filesToOpen(QCoreApplication::arguments());
    if (!files.isEmpty()) {
        QTimer::singleShot(0, window, [window, files] {
            for (const QString& file : files) {
                window->glViewer->meshUI->openFile(file);
            }
        });
    }
    const int result = QApplication::exec();
    delete window;
    return result;
}
