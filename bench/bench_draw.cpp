// Frame-time benchmark of the mesh drawing, in a real GL context (run it
// under Xvfb).
//
//   bench_draw [--repetitions=N] [benchmark flags] FILE.obj
//
// Opens the mesh, then times whole frames (clear, drawing, glFinish) of the
// document drawing in wireframe, flat, smooth, textured (smooth) and
// texture-coordinate layout (wireframe), and under a quasi-conformal plot in
// wireframe, flat, smooth and the layout, each beside a baseline that sends
// the same triangles (and, for wireframe, the same lines) with the same
// attributes (for a plot, one 1-D texture coordinate per corner) in one
// client-side glDrawArrays call. The row plot_legend is plot_smooth with
// the plot's colour legend drawn over it (its histogram made once, as the
// view keeps it); the table ends with what the legend adds to that frame.
// The rows side_wire and side_smooth are the window with side by side on:
// the 3-D view and the layout beside it, each in half the width and with a
// drawing of its own, as one frame; their baseline is the single view's
// frame of the same mode, and the table gives the ratio of the two. The
// layout's drawing leaves out the triangles that cover no pixel centre, as
// the window's does. The
// rows side_wire_pick and side_smooth_pick are the frame after a pick with
// side by side on: one vertex's selection changes before every frame, the
// 3-D view draws everything, the layout starts from the copy of its surface
// that it keeps (as the window's layout does) and draws the marks over it.
// Frames are repeated N
// times (default 5) in random order over all benchmarks; at the end a table
// gives the median frame of each and the ratio to its baseline.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"
#include "distortion/Distortion.h"
#include "distortion/Legend.h"
#include "distortion/PlotColours.h"
#include "io/ObjReader.h"
#include "io/ReadResult.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "viewer/Camera.h"
#include "viewer/GLViewer.h"
#include "viewer/KeptSurface.h"
#include "viewer/MeshDrawing.h"

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 600;

struct Mode {
    const char* name;
    int drawMode;
    bool drawUV;
    bool textureOn;
    bool plot = false;  // under the quasi-conformal plot
    bool legend = false;  // with the plot's legend over it
    bool side = false;    // the 3-D view and the layout side by side
    bool pick = false;    // side by side, a pick before every frame
};

constexpr Mode kModes[] = {
    {"wireframe", 1, false, false},          {"flat", 2, false, false},
    {"smooth", 3, false, false},             {"textured", 3, false, true},
    {"uv_layout", 1, true, false},           {"plot_wire", 1, false, false, true},
    {"plot_flat", 2, false, false, true},    {"plot_smooth", 3, false, false, true},
    {"plot_uv", 1, true, false, true},       {"plot_legend", 3, false, false, true, true},
    {"side_wire", 1, false, false, false, false, true},
    {"side_smooth", 3, false, false, false, false, true},
    {"side_wire_pick", 1, false, false, false, false, true, true},
    {"side_smooth_pick", 3, false, false, false, false, true, true},
};

Mesh* gMesh = nullptr;
// The cameras of the 3-D view and of the layout, fitted once as a view's
// camera is when the document opens (frames do not fit it again).
Camera gCamera;
Camera gLayoutCamera;
MeshDrawing* gDrawing = nullptr;
MeshDrawing* gLayoutDrawing = nullptr;  // the layout view's, beside the 3-D view
std::map<std::string, std::unique_ptr<KeptSurface>>* gKept = nullptr;  // the layout's, by pick row
std::vector<float>* gPlotCoord = nullptr;  // per face, quasi-conformal plot at the default cut-off
distortion::LegendContent* gLegend = nullptr;  // of that plot
LegendOverlay* gOverlay = nullptr;

// The view's fixed state, then a small checker as the 2-D texture.
void initState() {
    GLViewer::applyFixedGLState();
    std::vector<unsigned char> image(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                image[static_cast<std::size_t>((y * 64 + x) * 3 + c)] = ((x / 8 + y / 8) % 2) != 0 ? 255 : 40;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The plots' colour ramp, as the view loads it.
    const auto ramp = distortion::colourRamp();
    glTexImage1D(GL_TEXTURE_1D, 0, 3, distortion::kRampSize, 0, GL_RGB, GL_UNSIGNED_BYTE, ramp.data());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

// The frame of a view `width` pixels wide from `left`, cleared.
void beginFrame(bool drawUV, int left = 0, int width = kWidth) {
    const Camera& camera = drawUV ? gLayoutCamera : gCamera;
    glViewport(left, 0, width, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, static_cast<double>(width) / kHeight, camera.nearPlane,
                   camera.nearPlane + 20.0f * camera.sceneRadius);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, 0, width, kHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // A slightly turned view: both sides of the surface, some of it culled.
    glTranslatef(static_cast<float>(camera.translation.x), static_cast<float>(camera.translation.y),
                 static_cast<float>(camera.translation.z));
    glRotatef(drawUV ? 0.0f : 35.0f, 1.0f, 0.3f, 0.0f);
}

// The window's frame with side by side on: the 3-D view in the left half,
// the layout in the right half, each from its own drawing.
void drawSideBySide(const Mode& m) {
    KeptSurface* kept = nullptr;
    if (m.pick) {
        auto& slot = (*gKept)[m.name];
        if (slot == nullptr) slot = std::make_unique<KeptSurface>();
        kept = slot.get();
    }
    const int half = kWidth / 2;
    beginFrame(false, 0, half);
    gDrawing->drawFrame(*gMesh, m.drawMode, false, m.textureOn, gCamera, std::nullopt);
    beginFrame(true, half, kWidth - half);
    gLayoutDrawing->drawFrame(*gMesh, m.drawMode, true, m.textureOn, gCamera, std::nullopt, kept);
    glFinish();
}

void drawDocument(const Mode& m) {
    if (m.side) {
        drawSideBySide(m);
        return;
    }
    beginFrame(m.drawUV);
    static const auto ramp = distortion::colourRamp();
    std::optional<PlotFrame> plot;
    if (m.plot) plot = PlotFrame{gPlotCoord, 1, ramp.data(), distortion::kRampSize};
    gDrawing->drawFrame(*gMesh, m.drawMode, m.drawUV, m.textureOn, gCamera, plot);
    if (m.legend) {
        // What the view does with every frame: the layout for its size, and
        // the legend's picture (painted once) over the frame.
        if (const auto layout = distortion::legendLayout(kWidth, kHeight, 1.0, *gLegend)) gOverlay->draw(*layout);
    }
    glFinish();
}

// The same triangles (and lines) with the same attributes, one call each.
struct Baseline {
    std::vector<float> points, uvPoints, faceNormals, vertexNormals, texCoords, linePoints, uvLinePoints;
    std::vector<float> plotCoords;  // the face's plot coordinate at each corner
};
Baseline* gBase = nullptr;

void buildBaseline() {
    gBase = new Baseline();
    Baseline& b = *gBase;
    auto push = [](std::vector<float>& out, const Vector3& v, int n) {
        out.push_back(static_cast<float>(v.x));
        out.push_back(static_cast<float>(v.y));
        if (n == 3) out.push_back(static_cast<float>(v.z));
    };
    for (const Face* face : gMesh->faces) {
        for (const HalfEdge* h : faceSides(face)) {
            const Vertex* v = h->origin;
            b.plotCoords.push_back((*gPlotCoord)[static_cast<std::size_t>(face->index)]);
            push(b.points, v->position, 3);
            push(b.uvPoints, v->texCoord, 3);
            push(b.faceNormals, face->normal, 3);
            push(b.vertexNormals, v->normal, 3);
            push(b.texCoords, v->texCoord, 2);
            push(b.linePoints, v->position, 3);
            push(b.linePoints, h->next->origin->position, 3);
            push(b.uvLinePoints, v->texCoord, 3);
            push(b.uvLinePoints, h->next->origin->texCoord, 3);
        }
    }
}

void drawBaseline(const Mode& m) {
    const Baseline& b = *gBase;
    beginFrame(m.drawUV);
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, (m.drawUV ? b.uvPoints : b.points).data());
    const auto corners = static_cast<GLsizei>(b.points.size() / 3);
    if (m.drawMode == 1) {
        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 0.97f, 0.97f);
    } else {
        glEnable(GL_LIGHTING);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, (m.drawMode == 2 ? b.faceNormals : b.vertexNormals).data());
    }
    if (m.textureOn) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, b.texCoords.data());
    }
    if (m.plot) {
        glEnable(GL_TEXTURE_1D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(1, GL_FLOAT, 0, b.plotCoords.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, corners);
    if (m.drawMode == 1 && !m.textureOn && !m.plot) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glColor3f(0.06f, 0.1f, 0.1f);
        glVertexPointer(3, GL_FLOAT, 0, (m.drawUV ? b.uvLinePoints : b.linePoints).data());
        glDrawArrays(GL_LINES, 0, 2 * corners);
    }
    glPopClientAttrib();
    glPopAttrib();
    glFinish();
}

// The legend by itself over a cleared frame: what it costs the frame,
// measured apart from the mesh drawing's own variation.
void benchLegendAlone(benchmark::State& state) {
    const auto frame = [] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (const auto layout = distortion::legendLayout(kWidth, kHeight, 1.0, *gLegend)) gOverlay->draw(*layout);
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
}

// A pick: the selection of the vertex in the middle changes.
void pickOnce() {
    Vertex* v = gMesh->vertices[gMesh->vertices.size() / 2];
    v->selected = !v->selected;
    ++gMesh->marksRevision;
}

void benchFrame(benchmark::State& state, const Mode* m, bool baseline) {
    // Side by side is measured against the single view's frame.
    Mode single = *m;
    single.side = false;
    single.pick = false;
    const auto frame = [&] {
        if (m->pick) pickOnce();  // before the single view's frame too
        if (m->side) {
            drawDocument(baseline ? single : *m);
        } else {
            (baseline ? drawBaseline : drawDocument)(*m);
        }
    };
    frame();  // warm: arrays built, code paths touched
    for (auto _ : state) {
        frame();
    }
    state.counters["faces"] = static_cast<double>(gMesh->faces.size());
}

const bench::Usage kUsage{
    .program = "bench_draw",
    .text = "bench_draw [--repetitions=N] [--benchmark_...] FILE.obj",
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = bench::parseArguments(argc, argv, kUsage);
    if (!args) return 2;
    if (!bench::initializeBenchmark(argv[0], *args)) return 2;
    if (args->files.size() != 1) {
        bench::printUsage(kUsage);
        return 2;
    }
    const std::string& file = args->files[0];
    const int repetitions = args->repetitions;

    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "bench_draw: no OpenGL context (run under xvfb-run)\n");
        return 2;
    }
    QOpenGLFramebufferObject fbo(kWidth, kHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo.bind();
    std::printf("renderer: %s, %d x %d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight);

    const std::unique_ptr<Mesh> mesh = bench::readMesh(file);
    if (mesh == nullptr) {
        std::fprintf(stderr, "bench_draw: cannot open %s\n", file.c_str());
        return 2;
    }
    gMesh = mesh.get();
    gCamera.fitToMesh(*gMesh, false);
    gLayoutCamera.fitToMesh(*gMesh, true);
    std::vector<float> plotCoord;
    distortion::LegendContent legend;
    {
        const bench::Quiet quiet;
        const distortion::Measures measures = distortion::measureDistortion(*mesh);
        plotCoord = distortion::plotCoordinates(distortion::kQuasiConformalPlot, measures.quasiConformal, 3.0);
        legend.mode = distortion::kQuasiConformalPlot;
        legend.histogram = distortion::histogram(distortion::kQuasiConformalPlot, measures.quasiConformal,
                                                 distortion::faceAreas(*mesh), 3.0);
        legend.key = 1;
    }
    gPlotCoord = &plotCoord;
    gLegend = &legend;
    LegendOverlay overlay;
    gOverlay = &overlay;
    MeshDrawing drawing;
    gDrawing = &drawing;
    MeshDrawing layoutDrawing;
    layoutDrawing.dropUncoveredTriangles = true;  // as the window's layout view
    gLayoutDrawing = &layoutDrawing;
    std::map<std::string, std::unique_ptr<KeptSurface>> kept;  // freed while the context is current
    gKept = &kept;
    initState();
    buildBaseline();

    for (const Mode& m : kModes) {
        for (bool baseline : {true, false}) {
            const std::string name = std::string(baseline ? "baseline/" : "draw/") + m.name;
            bench::timed(benchmark::RegisterBenchmark(name.c_str(), benchFrame, &m, baseline), repetitions, 3);
        }
    }
    bench::timed(benchmark::RegisterBenchmark("draw/legend_alone", benchLegendAlone), repetitions, 30);
    bench::CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%zu triangles, median frame of %d x 3 frames\n%-12s %12s %12s %8s\n", mesh->faces.size(),
                repetitions, "mode", "baseline ms", "draw ms", "ratio");
    for (const Mode& m : kModes) {
        const double base = reporter.median(std::string("baseline/") + m.name) * 1e3;
        const double draw = reporter.median(std::string("draw/") + m.name) * 1e3;
        if (base <= 0.0 || draw <= 0.0) continue;
        std::printf("%-12s %12.1f %12.1f %7.2fx\n", m.name, base, draw, draw / base);
    }
    for (const char* side : {"side_wire", "side_smooth", "side_wire_pick", "side_smooth_pick"}) {
        const double single = reporter.median(std::string("baseline/") + side);
        const double both = reporter.median(std::string("draw/") + side);
        if (single > 0.0 && both > 0.0) {
            std::printf("side by side (%s): %.1f ms, single view %.1f ms, %.2fx (at most 2.1x)\n", side, both * 1e3,
                        single * 1e3, both / single);
        }
    }
    const double plain = reporter.median("draw/plot_smooth");
    const double withLegend = reporter.median("draw/plot_legend");
    if (plain > 0.0 && withLegend > 0.0) {
        std::printf("legend: %.2f ms on, %.2f ms off, %+.1f %% of the plot_smooth frame\n", withLegend * 1e3,
                    plain * 1e3, (withLegend / plain - 1.0) * 100.0);
        // The clear is counted in: an upper bound of the legend's share.
        const double alone = reporter.median("draw/legend_alone");
        std::printf("legend alone over a cleared frame: %.3f ms, %.2f %% of the plot_smooth frame\n", alone * 1e3,
                    alone / plain * 100.0);
    }
    for (const auto& [name, copy] : kept) {
        std::printf("%s: layout surface from its copy in %llu frames, drawn in %llu\n", name.c_str(),
                    static_cast<unsigned long long>(copy->restores()), static_cast<unsigned long long>(copy->copies()));
    }
    std::printf("layout surface: its last drawing left out %zu of %zu triangles (they cover no pixel centre)\n",
                layoutDrawing.droppedTriangles(), gMesh->faces.size());
    std::printf("arrays kept by the drawing: %.1f MB\n", static_cast<double>(drawing.cachedBytes()) / 1e6);
    std::fflush(stdout);
    delete gBase;
    return 0;
}
