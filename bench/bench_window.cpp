// What the window adds to opening a mesh (run it under Xvfb).
//
//   bench_window [--repetitions=N] FILE.obj
//
// Drives the real main window: with the mesh already open (so the open also
// closes a document), File > Open is triggered with the file's name from a
// scripted dialog, and timed from the trigger until the open returns (the
// old mesh let go, the report printed, the status back at "Ready", the view
// refitted), plus what the first frame after it spends building the
// drawing's arrays (as the drawing counts it). Beside it, in the same process
// and interleaved, the core open alone: readObj into a new mesh. The table
// gives the medians and the fastest rounds, and what the window adds, as a
// share of the core open. Then the open as the user has it, from the Return
// in the file dialog (a scripted dialog that returns as the real one does,
// with the old mesh shown): the time to the open's first console line, to
// its end and to the first frame of the new mesh, against the core open.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "app/Startup.h"
#include "bench/BenchSupport.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "ui/Dialogs.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"

namespace {

using bench::fastest;
using bench::median;
using bench::seconds;

// Answers the file dialog with `name`. With `likeReal` it returns as the
// toolkit's dialog does: a modal dialog runs its loop until accepted (the
// user's Return, whose time is kept), the window is activated again and asks
// for a paint, and events are processed before the name comes back.
struct Names : Dialogs {
    QString name;
    bool likeReal = false;
    GLViewer* view = nullptr;
    std::chrono::steady_clock::time_point returned;
    QString getOpenFileName(QWidget* parent, const QString&, const QString&, const QString&) override {
        if (likeReal) {
            QDialog dialog(parent);
            dialog.resize(400, 300);
            QTimer::singleShot(0, &dialog, &QDialog::accept);
            dialog.exec();
            returned = std::chrono::steady_clock::now();
            view->window()->activateWindow();
            view->update();
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        }
        return name;
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "bench_window: box %s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::exit(2);
    }
};

// "VmHWM:" (the peak) or "VmRSS:" of /proc/self/status, in bytes.
std::size_t statusBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::strtoull(line + std::strlen(key), nullptr, 10);
    }
    std::fclose(f);
    return kb * 1024;
}

// The program as it starts, with the console dropped and the file dialog
// answering `file`: the application, its main window shown.
struct Program {
    Program(char* program, const std::string& file) : argv{program, nullptr} {
        names.name = QString::fromLocal8Bit(file.c_str());
        window = openMainWindow();
    }
    ~Program() { delete window; }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool shown() const { return QTest::qWaitForWindowExposed(window, 30000); }
    QAction* openItem() const {
        for (QAction* a : window->glViewer->meshUI->fileMenu->actions())
            if (a->text() == "&Open") return a;
        return nullptr;
    }

    int argc = 1;
    char* argv[2];
    bool format = (setDefaultSurfaceFormat(), true);  // before the application
    QApplication app{argc, argv};
    bench::Quiet quiet;
    Names names;
    ScopedDialogs scripted{names};
    MainWindow* window = nullptr;
};

// The program as a user has it: the window opens the file, and every draw
// mode (wireframe, flat, smooth; in 3-D and in the UV domain; plain and
// textured) is shown once. Prints the peak resident memory of the process
// and the most the drawing's arrays held, per triangle.
int peakMemory(char* program, const std::string& file) {
    Program p(program, file);
    if (!p.shown()) return 2;
    MainWindow* window = p.window;
    const std::size_t before = statusBytes("VmRSS:");
    MeshUI* ui = window->glViewer->meshUI;
    p.openItem()->trigger();
    if (ui->mesh == nullptr) return 2;
    const std::size_t opened = statusBytes("VmRSS:");
    std::size_t arrays = 0;
    for (const bool textureOn : {false, true}) {
        for (const bool drawUV : {false, true}) {
            for (const int drawMode : {1, 2, 3}) {
                ui->drawMode = drawMode;
                ui->drawUV = drawUV;
                ui->textureOn = textureOn;
                window->glViewer->grabFramebuffer();
                arrays = std::max(arrays, ui->drawing->cachedBytes());
            }
        }
    }
    const double triangles = static_cast<double>(ui->mesh->faceCount());
    const double mb = 1024.0 * 1024.0;
    std::printf("%s, %zu faces, every draw mode shown once\n", file.c_str(), static_cast<std::size_t>(ui->mesh->faceCount()));
    std::printf("window before open  %8.0f MB\n", static_cast<double>(before) / mb);
    std::printf("after open          %8.0f MB\n", static_cast<double>(opened) / mb);
    std::printf("peak resident       %8.0f MB  (%.0f bytes/triangle)\n", static_cast<double>(statusBytes("VmHWM:")) / mb,
                static_cast<double>(statusBytes("VmHWM:")) / triangles);
    std::printf("drawing arrays, most held at once  %6.0f MB  (%.1f bytes/triangle; target <= 100)\n",
                static_cast<double>(arrays) / mb, static_cast<double>(arrays) / triangles);
    return 0;
}

// File > Open as the user has it, from the Return in the file dialog (a
// scripted dialog that returns as the real one does, with the old mesh
// shown): the time until the open's first console line and until its end
// (the open returned, then the view's first paint of the new mesh), each
// against the core open in the same process, interleaved.
int fromTheReturn(Program& p, const std::string& file, int repetitions) {
    GLViewer* view = p.window->glViewer;
    QAction* openItem = p.openItem();
    p.names.likeReal = true;
    p.names.view = view;
    std::vector<double> core, firstLine, end, painted;
    for (int r = 0; r < repetitions; ++r) {
        // The old mesh shown, its arrays built, as before a user's open.
        view->update();
        const long long shown = view->framesPainted();
        while (view->framesPainted() == shown) QTest::qWait(1);
        double c = 0.0;
        auto coreOpen = [&] {
            auto mesh = std::make_unique<Mesh>();
            const auto t0 = std::chrono::steady_clock::now();
            if (readObj(file, *mesh) != kReadSuccess) std::exit(2);
            c = seconds(t0, std::chrono::steady_clock::now());
        };
        if (r % 2 == 0) coreOpen();
        std::chrono::steady_clock::time_point first{};
        {
            const console::ScopedSink firstSeen([&first](console::Stream, std::string_view) {
                if (first == std::chrono::steady_clock::time_point{}) first = std::chrono::steady_clock::now();
            });
            openItem->trigger();
        }
        const auto opened = std::chrono::steady_clock::now();
        const long long before = view->framesPainted();
        while (view->framesPainted() == before) QTest::qWait(1);
        const auto shownNew = std::chrono::steady_clock::now();
        if (r % 2 == 1) coreOpen();
        core.push_back(c);
        firstLine.push_back(seconds(p.names.returned, first));
        end.push_back(seconds(p.names.returned, opened));
        painted.push_back(seconds(p.names.returned, shownNew));
    }
    p.names.likeReal = false;
    const double c = median(core);
    std::printf("\nfrom the Return in the file dialog (old mesh shown), %d rounds, medians\n", repetitions);
    std::printf("          core open s  to first line s  to open's end s  to new frame s  end/core  frame/core\n");
    std::printf("median   %11.3f  %15.3f  %15.3f  %14.3f  %7.2fx  %9.2fx\n", c, median(firstLine), median(end),
                median(painted), median(end) / c, median(painted) / c);
    std::printf("target: the first line at once (no paint of the old mesh), the end within 1.05x the core open\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage{
        .program = "bench_window",
        .text = "bench_window [--repetitions=N] FILE.obj\n       bench_window --peak FILE.obj",
        .defaultRepetitions = 11,
        .googleBenchmark = false,
        .flags = {"--peak"},
    };
    const auto args = bench::parseArguments(argc, argv, usage);
    if (!args) return 2;
    if (args->files.size() != 1) {
        bench::printUsage(usage);
        return 2;
    }
    const int repetitions = args->repetitions;
    const std::string& file = args->files[0];
    if (args->has("--peak")) return peakMemory(argv[0], file);
#ifdef __GLIBC__
    // Freed memory stays with the process, so that each side reads into
    // pages a mesh just let go: otherwise whichever side frees its mesh
    // just before reading pays the page faults of fresh memory, and the
    // comparison measures the allocator.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, std::numeric_limits<int>::max());
#endif
    Program p(argv[0], file);
    if (!p.shown()) return 2;
    MainWindow* window = p.window;
    MeshUI* ui = window->glViewer->meshUI;
    QAction* openItem = p.openItem();
    openItem->trigger();  // a document to replace
    window->glViewer->grabFramebuffer();

    std::vector<double> core, open, arrays, added;
    // The core side replaces a mesh of its own as the window does, so that
    // both read into memory a mesh of the same size has just let go.
    std::unique_ptr<Mesh> coreMesh = std::make_unique<Mesh>();
    if (readObj(file, *coreMesh) != kReadSuccess) return 2;
    for (int r = 0; r < repetitions; ++r) {
        double c = 0.0;
        auto coreOpen = [&] {
            coreMesh.reset();
            const auto t0 = std::chrono::steady_clock::now();
            coreMesh = std::make_unique<Mesh>();
            if (readObj(file, *coreMesh) != kReadSuccess) std::exit(2);
            c = seconds(t0, std::chrono::steady_clock::now());
        };
        // Every other round the core open goes first, so that neither side
        // always finds the memory the other just let go.
        if (r % 2 == 0) coreOpen();
        const auto t0 = std::chrono::steady_clock::now();
        openItem->trigger();
        const double o = seconds(t0, std::chrono::steady_clock::now());
        window->glViewer->grabFramebuffer();
        const double a = ui->drawing->arraysSeconds();
        if (r % 2 == 1) coreOpen();
        core.push_back(c);
        open.push_back(o);
        arrays.push_back(a);
        added.push_back(o + a - c);
    }
    std::vector<double> windowTotal(open.size());
    for (std::size_t i = 0; i < open.size(); ++i) windowTotal[i] = open[i] + arrays[i];
    const double c = median(core), o = median(open), a = median(arrays), d = median(added);
    const double cMin = fastest(core), oMin = fastest(open), aMin = fastest(arrays), wMin = fastest(windowTotal);
    std::printf("%s, %zu faces, %d rounds\n", file.c_str(), static_cast<std::size_t>(ui->mesh->faceCount()), repetitions);
    std::printf("          core open s  window open s  first-frame arrays s  added s  added\n");
    std::printf("median   %11.3f  %13.3f  %20.3f  %7.3f  %5.1f%%\n", c, o, a, d, 100.0 * d / c);
    std::printf("fastest  %11.3f  %13.3f  %20.3f  %7.3f  %5.1f%%\n", cMin, oMin, aMin, wMin - cMin,
                100.0 * (wMin - cMin) / cMin);
    std::printf("added: window open + arrays - core open (median: of the rounds' differences)\n");
    std::printf("target: the window adds at most 5 %% to the core open\n");
    return fromTheReturn(p, file, repetitions);
}
