// Time of the picture exports on a large mesh, in the real window (run it
// under Xvfb), each beside the GL work it cannot do without:
//
//   eps_feedback   the EPS of the smooth-shaded view (capture, sort, write)
//                  against the feedback capture alone, into a new buffer of
//                  just the size it needs;
//   eps_projected  the hidden-line EPS of the wireframe view against one
//                  frame of that view;
//   png            the 2700 x 2025 snapshot (9 in at 300 dpi of an 800 x 600
//                  view, smooth shaded) against one frame of the view drawn
//                  at that size into a framebuffer object; its counters give
//                  the file's size and what stored deflate blocks would take.
//
//   bench_pictures [--repetitions=N] [benchmark flags] FILE.obj OUTPUT_DIR
//
// Every measurement is one whole operation, repeated N times (default 5) in
// random order; the table at the end gives the medians and the ratios.

#include <GL/gl.h>

#include <QApplication>
#include <QFileInfo>
#include <QOpenGLFramebufferObject>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "BenchSupport.h"
#include "ui/Dialogs.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "app/Startup.h"
#include "export/EpsCapture.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "viewer/GLViewer.h"

namespace {

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kPictureWidth = 2700;
constexpr int kPictureHeight = 2025;

// Answers the open dialog with the mesh file.
class OpenWith : public Dialogs {
public:
    explicit OpenWith(QString name) : name_(std::move(name)) {}
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return name_; }

private:
    QString name_;
};

GLViewer* gView = nullptr;
std::string gOut;
std::size_t gFeedbackFloats = 0;
QOpenGLFramebufferObject* gPicture = nullptr;

void check(bool ok, benchmark::State& state, const char* what) {
    if (!ok) state.SkipWithError(what);
}

// The feedback capture of writeFeedbackEps into a buffer of `floats`.
GLint captureOnce(float* buffer, std::size_t floats) {
    const GLViewer::CurrentContext current(*gView);
    glFeedbackBuffer(static_cast<GLsizei>(floats), GL_3D_COLOR, buffer);
    glRenderMode(GL_FEEDBACK);
    gView->initializeGL();
    gView->resizeGL(gView->camera.viewWidth, gView->camera.viewHeight);
    gView->renderScene();
    return glRenderMode(GL_RENDER);
}

// Like the export, each capture has a buffer of its own, just large enough.
void benchCapture(benchmark::State& state) {
    gView->meshUI->drawMode = 3;
    for (auto _ : state) {
        const std::unique_ptr<float[]> buffer(new float[gFeedbackFloats]);
        check(captureOnce(buffer.get(), gFeedbackFloats) >= 0, state, "buffer too small");
    }
}

void benchFeedbackEps(benchmark::State& state) {
    gView->meshUI->drawMode = 3;
    const std::string file = gOut + "/feedback.eps";
    for (auto _ : state) {
        check(writeFeedbackEps(*gView, file.c_str()), state, "writeFeedbackEps failed");
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(QString::fromStdString(file)).size()) / 1e6;
}

void frame() {
    const GLViewer::CurrentContext current(*gView);
    gView->paintGL();
    glFinish();
}

void benchWireframeFrame(benchmark::State& state) {
    gView->meshUI->drawMode = 1;
    for (auto _ : state) frame();
}

void benchProjectedEps(benchmark::State& state) {
    gView->meshUI->drawMode = 1;
    const std::string file = gOut + "/projected.eps";
    for (auto _ : state) {
        check(writeProjectedEps(*gView, file.c_str(), gView->meshUI->mesh.get(), false), state,
              "writeProjectedEps failed");
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(QString::fromStdString(file)).size()) / 1e6;
}

void benchPictureFrame(benchmark::State& state) {
    gView->meshUI->drawMode = 3;
    for (auto _ : state) {
        const GLViewer::CurrentContext current(*gView);
        gPicture->bind();
        gView->resizeGL(kPictureWidth, kPictureHeight);
        glViewport(0, 0, kPictureWidth, kPictureHeight);
        gView->paintGL();
        glFinish();
        gPicture->release();
        gView->resizeGL(kViewWidth, kViewHeight);
    }
}

void benchPng(benchmark::State& state) {
    gView->meshUI->drawMode = 3;
    const std::string file = gOut + "/view.png";
    for (auto _ : state) {
        check(gView->imageSize.saveImage(*gView, file.c_str()), state, "saveImage failed");
    }
    state.counters["KB"] = static_cast<double>(QFileInfo(QString::fromStdString(file)).size()) / 1e3;
    // For comparison, the same picture's rows unfiltered in stored deflate
    // blocks (5 bytes a block of at most 65535), with its chunks around them.
    const double raw = (1.0 + 3.0 * kPictureWidth) * kPictureHeight;
    state.counters["stored_MB"] = (raw + 5.0 * std::ceil(raw / 65535.0) + 100.0) / 1e6;
}

const bench::Usage kUsage{
    .program = "bench_pictures",
    .text = "bench_pictures [--repetitions=N] [--benchmark_...] FILE.obj OUTPUT_DIR",
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    if (args->files.size() != 2) {
        bench::printUsage(kUsage);
        return 2;
    }
    const std::string& meshName = args->files[0];
    const QString meshFile = QString::fromLocal8Bit(meshName.c_str());
    gOut = args->files[1];

    setDefaultSurfaceFormat();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!hasOpenGL()) {
        std::fprintf(stderr, "bench_pictures: no OpenGL (run under xvfb-run)\n");
        return 2;
    }
    MainWindow* window = openMainWindow();
    if (!QTest::qWaitForWindowExposed(window)) return 2;
    gView = window->glViewer;
    window->resize(window->size() + QSize(kViewWidth, kViewHeight) - gView->size());
    for (int i = 0; i < 200 && gView->camera.viewWidth != kViewWidth; ++i) QTest::qWait(10);
    if (gView->size() != QSize(kViewWidth, kViewHeight) || gView->camera.viewWidth != kViewWidth) {
        std::fprintf(stderr, "bench_pictures: the view did not get %d x %d pixels\n", kViewWidth, kViewHeight);
        return 2;
    }
    {
        OpenWith answer(meshFile);
        const ScopedDialogs scoped(answer);
        const bench::Quiet quiet;
        gView->meshUI->openDoc();
    }
    const Mesh* mesh = gView->meshUI->mesh.get();
    if (mesh == nullptr) {
        std::fprintf(stderr, "bench_pictures: cannot open %s\n", meshName.c_str());
        return 2;
    }

    // The capture alone gets exactly the room the scene needs.
    gView->meshUI->drawMode = 3;
    {
        const std::size_t floats = std::size_t{1} << 28;
        const std::unique_ptr<float[]> buffer(new float[floats]);
        const GLint count = captureOnce(buffer.get(), floats);
        if (count < 0) {
            std::fprintf(stderr, "bench_pictures: the scene does not fit in the baseline's buffer\n");
            return 2;
        }
        gFeedbackFloats = static_cast<std::size_t>(count);
    }
    std::unique_ptr<QOpenGLFramebufferObject> picture;
    {
        const GLViewer::CurrentContext current(*gView);
        picture = std::make_unique<QOpenGLFramebufferObject>(
            kPictureWidth, kPictureHeight, QOpenGLFramebufferObject::CombinedDepthStencil, GL_TEXTURE_2D, GL_RGB8);
        gPicture = picture.get();
        std::printf("renderer: %s, view %d x %d, %zu triangles, feedback of the smooth view: %zu floats\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kViewWidth, kViewHeight,
                    mesh->faces.size(), gFeedbackFloats);
    }

    struct Entry {
        const char* name;
        void (*fn)(benchmark::State&);
    };
    const Entry entries[] = {
        {"baseline/capture", benchCapture},     {"eps_feedback", benchFeedbackEps},
        {"baseline/wire_frame", benchWireframeFrame}, {"eps_projected", benchProjectedEps},
        {"baseline/picture_frame", benchPictureFrame}, {"png", benchPng},
    };
    for (const Entry& e : entries) bench::timed(benchmark::RegisterBenchmark(e.name, e.fn), args->repetitions);
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nmedian of %d runs each\n%-14s %-14s %12s %12s %8s\n", args->repetitions, "export", "baseline",
                "baseline ms", "export ms", "ratio");
    const std::pair<const char*, const char*> pairs[] = {
        {"eps_feedback", "baseline/capture"},
        {"eps_projected", "baseline/wire_frame"},
        {"png", "baseline/picture_frame"},
    };
    for (const auto& [exportName, baselineName] : pairs) {
        const double base = reporter.median(baselineName) * 1e3;
        const double time = reporter.median(exportName) * 1e3;
        if (base <= 0.0 || time <= 0.0) continue;
        std::printf("%-14s %-14s %12.1f %12.1f %7.2fx\n", exportName, std::strchr(baselineName, '/') + 1, base, time,
                    time / base);
    }
    std::fflush(stdout);
    gPicture = nullptr;
    {
        const GLViewer::CurrentContext current(*gView);  // the framebuffer object goes while its context is current
        picture.reset();
    }
    delete window;
    return 0;
}
