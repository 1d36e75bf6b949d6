/*
 * Takes the program from its command line to its exit code, leaving as early as it can. runVedu
 * drives the steps: help and version texts first, then subcommands, both before a QApplication
 * exists. For the window, the surface format is set, the application object is built, the
 * remaining arguments become a file list, and OpenGL is probed before the window is made. The
 * files travel in that list to a callback that runs in the event loop.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/Batch.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "viewer/GLViewer.h"

void setDefaultSurfaceFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    // Contexts and surfaces made later start from this default, so the probe in hasOpenGL tests
    // the same format the window will ask for.
    QSurfaceFormat::setDefaultFormat(format);
}

bool hasOpenGL() {
    QOpenGLContext context;
    if (!context.create()) {
        return false;
    }
    QOffscreenSurface surface;
    // The format the context really got may differ from the one requested; using it here keeps the
    // surface compatible with makeCurrent.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid()) {
        return false;
    }
    const bool current = context.makeCurrent(&surface);
    if (current) {
        // Releases the context before the locals go, since the surface is destroyed ahead of it.
        context.doneCurrent();
    }
    return current;
}

MainWindow* openMainWindow() {
    MainWindow* window = MainWindow::instance();
    window->createControllers();
    window->resize(700, 600);
    window->show();
    // qApp is sender and receiver here, so the application object must exist before this function
    // is called.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    return window;
}

// The first matching word wins: "--version --help" gives the version. The scan covers subcommand
// arguments too, so "report --help" also gets the usage. The returned text is static and must not
// be freed.
const char* commandLineAnswer(int argc, char** argv) {
    static const char* const usage =
        "Usage: vedu [toolkit options] [FILE...]\n"
        "       vedu report FILE... [--threads N]\n"
        "       vedu measure FILE... [--csv DIR] [--table FILE.csv] [--threads N]\n"
        "       vedu convert IN OUT [--threads N]\n"
        "\n"
        "Without a subcommand, starts the window and opens each FILE in order as\n"
        "File > Open would: a mesh (.obj, .con), then side files for it (.fc face\n"
        "list, .vt texture coordinates).\n"
        "  --seams FILE.obj  instead opens FILE.obj as File > Open with UV seams: every\n"
        "                 face corner keeps its own texture coordinate, and the mesh\n"
        "                 is cut open along the seams of its texture atlas\n"
        "\n"
        "The subcommands need no display. They open the files in the same order and\n"
        "print what the window's console shows for each, then the text of the\n"
        "window's warning box, if any, on standard error as 'vedu: FILE: TEXT', and\n"
        "last 'vedu: FILE: result CODE' (10 read, 11 not manifold, 12 not read).\n"
        "  report         only that\n"
        "  measure        also the distortion summary of Error plots > Compute\n"
        "                 distorion for the mesh open after each file\n"
        "    --csv DIR    and its per-face table as DIR/NAME.csv (NAME: the file's\n"
        "                 name without folder and ending; DIR is made if missing)\n"
        "    --table FILE.csv  one row per file: name, faces, edges, vertices, the\n"
        "                 summary's six figures, degenerate faces, result code\n"
        "  convert        reads the mesh IN and writes OUT by its ending, as File >\n"
        "                 Save Mesh and the parameterization save do: .obj, .n\n"
        "                 (normals), .xml, .spa (spherical, into OUT followed by\n"
        "                 .xml), .vt, .fc; pictures (.eps, .png) need the window\n"
        "  --seams FILE.obj  opens that file with UV seams, as above (convert: IN only)\n"
        "  --threads N    use at most N threads (default: as the window does)\n"
        "  --             ends the options: the words after it are files\n"
        "Exit status: 0 every file read and written, 1 some file not (standard\n"
        "error names it), 2 a usage error.\n"
        "\n"
        "  -h, --help     show this text and exit\n"
        "  --version      show the version and the licence and exit\n"
        "\n"
        "Options of the Qt toolkit (for example -platform, -display) work as usual.\n";
    // VEDU_VERSION has to expand to a string literal, because it is joined to its neighbours at
    // compile time.
    static const char* const version =
        "vedu " VEDU_VERSION "\n"
        "Copyright (c) 2026 The Vedu developers\n"
        "MIT License: you may use, copy, modify and distribute this program freely,\n"
        "provided the copyright and permission notice are kept with it.\n"
        "There is NO WARRANTY. The full text is in LICENSE and, when installed,\n"
        "in /usr/share/doc/vedu/copyright.\n";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // What follows is a file name, so "vedu -- --help" returns null here.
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

// For "vedu --seams a.obj b.vt" the result is a.obj with seams, then b.vt without. After the first
// "--", a further "--" or "--seams" counts as a file name.
std::optional<QList<FileToOpen>> filesToOpenWithSeams(const QStringList& arguments) {
    QList<FileToOpen> files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!optionsEnded && a == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && a == QStringLiteral("--seams")) {
            // With "vedu --seams", i is 1 and the size 2, so the whole list is given up, including
            // files already collected.
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            // The increment consumes the name, so the loop does not add it a second time.
            files.append({arguments[++i], true});
        } else {
            files.append({a, false});
        }
    }
    return files;
}

// A usage error gives an empty list here, the same as no files at all.
QStringList filesToOpen(const QStringList& arguments) {
    QStringList names;
    if (const auto files = filesToOpenWithSeams(arguments)) {
        for (const FileToOpen& file : *files) {
            names.append(file.name);
        }
    }
    return names;
}

int runVedu(int argc, char** argv) {
    // Answered before the toolkit starts, so they need no display.
    if (const char* answer = commandLineAnswer(argc, argv)) {
        std::fputs(answer, stdout);
        return 0;
    }
    // The work from the shell runs on the core alone: no application
    // object, so no display is needed.
    if (argc > 1 && batch::isSubcommand(argv[1])) {
        // The program name is dropped: "vedu report a.obj" passes "report" and "a.obj".
        return batch::run(std::vector<std::string>(argv + 1, argv + argc));
    }
    setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    // The toolkit has taken its own options out of the arguments; the rest
    // are files, opened once the event loop runs and the window is up. A
    // usage error is told before any window or GL context is made.
    const std::optional<QList<FileToOpen>> files = filesToOpenWithSeams(QCoreApplication::arguments());
    if (!files) {
        std::fputs("vedu: --seams needs a file after it (vedu --seams FILE.obj)\n", stderr);
        return 2;
    }
    if (!hasOpenGL()) {
        qWarning("This system has no OpenGL support. Exiting.");
        return -1;
    }
    MainWindow* window = openMainWindow();
    if (!files->isEmpty()) {
        // The list is copied into the callback, and window as the context object cancels the call
        // if it is destroyed first.
        QTimer::singleShot(0, window, [window, files = *files] {
            for (const FileToOpen& file : files) {
                window->glViewer->meshUI->openFile(file.name, file.withSeams);
            }
        });
    }
    const int result = QApplication::exec();
    // Widgets must go before the QApplication, which is a local destroyed on return.
    delete window;
    return result;
}
