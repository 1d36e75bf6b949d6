// The GL side of the EPS export: feedback capture of the view and the state
// the pictures need, read from the view's context.

#include <GL/gl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "export/EpsCapture.h"
#include "export/EpsWriter.h"
#include "mesh/Mesh.h"
#include "viewer/CameraGL.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"

static_assert(feedback::kPassThroughToken == GL_PASS_THROUGH_TOKEN && feedback::kPointToken == GL_POINT_TOKEN &&
              feedback::kLineToken == GL_LINE_TOKEN && feedback::kPolygonToken == GL_POLYGON_TOKEN &&
              feedback::kBitmapToken == GL_BITMAP_TOKEN && feedback::kDrawPixelToken == GL_DRAW_PIXEL_TOKEN &&
              feedback::kCopyPixelToken == GL_COPY_PIXEL_TOKEN &&
              feedback::kLineResetToken == GL_LINE_RESET_TOKEN);

namespace {

// The smallest buffer, as many floats as the classic fixed buffer held.
constexpr std::size_t kMinimumFloats = 6'000'000;

EpsView readViewState() {
    EpsView state;
    glGetFloatv(GL_VIEWPORT, state.viewport);
    GLfloat clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    std::copy(clear, clear + 3, state.clearColour);
    glGetFloatv(GL_POINT_SIZE, &state.pointSize);
    return state;
}

// Room for what the view draws of the open document, from its counts
// alone: every face as a polygon (clipping at the window's edges may add
// corners), the wireframe's edge lines, and some room for the boundary and
// selected edges and the selected vertices. A scene that needs more is
// captured again with a larger buffer.
std::size_t estimateFloats(const SceneFacts& scene) {
    const Mesh* mesh = scene.mesh;
    if (mesh == nullptr) return kMinimumFloats;
    constexpr std::size_t vertex = feedback::kVertexFloats;
    constexpr std::size_t line = 1 + 2 * vertex;
    const std::size_t faces = mesh->faces.size();
    const std::size_t halfEdges = mesh->halfEdges.size();  // at least the corners of all faces
    std::size_t floats = 4096 + 2 * faces + vertex * (halfEdges + 2 * faces);
    if (scene.drawMode == 1) floats += line * halfEdges;
    floats += line * (halfEdges / 8) + (1 + vertex) * (mesh->vertices.size() / 8);
    return std::max(floats, kMinimumFloats);
}

// Has the drawing mark a plot's faces in the feedback buffer while the
// object lives.
class PlotMarks {
public:
    PlotMarks(MeshDrawing* drawing, bool on) : drawing_(drawing) {
        if (drawing_ != nullptr) {
            was_ = drawing_->markPlotFaces;
            drawing_->markPlotFaces = on;
        }
    }
    ~PlotMarks() {
        if (drawing_ != nullptr) drawing_->markPlotFaces = was_;
    }
    PlotMarks(const PlotMarks&) = delete;
    PlotMarks& operator=(const PlotMarks&) = delete;

private:
    MeshDrawing* drawing_;
    bool was_ = false;
};

}  // namespace

bool writeFeedbackEps(GLViewer& view, const char* fileName, EpsWriter settings) {
    EpsWriter& writer = settings;
    std::unique_ptr<float[]> buffer;
    GLint count = -1;
    EpsView state;
    const SceneFacts scene = view.content != nullptr ? view.content->sceneFacts() : SceneFacts{};
    // When the view may draw a distortion plot, the capture takes the
    // texture coordinates too, which carry the plot's colours, and has the
    // drawing mark the plot's faces in the buffer (without the marks
    // nothing changes).
    const bool withPlot = scene.plot;
    const GLenum type = withPlot ? GL_3D_COLOR_TEXTURE : GL_3D_COLOR;
    {
        const GLViewer::CurrentContext current(view);
        if (!current.ready()) return false;
        const PlotMarks marks(scene.drawing, withPlot);
        const auto limit = std::min<std::size_t>(writer.largestBufferFloats, std::numeric_limits<GLsizei>::max());
        std::size_t floats = writer.firstBufferFloats;
        if (floats == 0) {
            floats = estimateFloats(scene);
            if (withPlot) floats = floats / feedback::kVertexFloats * feedback::kTexturedVertexFloats;
        }
        floats = std::clamp<std::size_t>(floats, 1, std::max<std::size_t>(limit, 1));
        // A scene larger than the buffer is captured again with twice the
        // room, until it fits or no buffer large enough can be had.
        for (;;) {
            buffer.reset(new (std::nothrow) float[floats]);
            if (!buffer) break;
            glFeedbackBuffer(static_cast<GLsizei>(floats), type, buffer.get());
            glRenderMode(GL_FEEDBACK);
            view.initializeGL();
            view.resizeGL(view.camera.viewWidth, view.camera.viewHeight);
            view.renderScene();
            count = glRenderMode(GL_RENDER);
            if (count >= 0) break;
            buffer.reset();
            if (floats >= limit) break;
            floats = floats > limit / 2 ? limit : 2 * floats;
        }
        state = readViewState();
    }
    view.update();  // the capture replayed the view's GL set-up
    if (count < 0 || !buffer) return false;
    // The plot's legend as the view shows it, in the viewport's pixels.
    writer.legend.reset();
    if (const auto content = view.content != nullptr ? view.content->legend() : std::nullopt) {
        writer.legend = distortion::legendLayout(static_cast<int>(state.viewport[2]),
                                                 static_cast<int>(state.viewport[3]), view.devicePixelRatioF(),
                                                 *content);
    }
    if (withPlot) {
        std::vector<float> records;
        try {
            records = feedback::plotColouredRecords(buffer.get(), static_cast<std::size_t>(count));
        } catch (const std::bad_alloc&) {
            return false;  // no room for the coloured copy
        }
        buffer.reset();
        return writer.saveFeedbackEps(fileName, state, records.size(), records.data());
    }
    return writer.saveFeedbackEps(fileName, state, static_cast<std::size_t>(count), buffer.get());
}

bool writeProjectedEps(GLViewer& view, const char* fileName, const Mesh* mesh, bool drawUV) {
    if (mesh == nullptr) return false;
    EpsWriter writer;
    Projection projection;
    EpsView state;
    {
        const GLViewer::CurrentContext current(view);
        if (!current.ready()) return false;
        // The matrices the view paints with: its projection for its own
        // size, then the camera on the model-view matrix, as a frame leaves
        // them (whatever ran in the context since the last frame).
        view.resizeGL(view.camera.viewWidth, view.camera.viewHeight);
        applyCameraTransform(view.camera);
        glGetDoublev(GL_MODELVIEW_MATRIX, projection.modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection.projection);
        glGetIntegerv(GL_VIEWPORT, projection.viewport);
        state = readViewState();
    }
    return writer.saveProjectedEps(fileName, *mesh, drawUV, state, projection);
}
