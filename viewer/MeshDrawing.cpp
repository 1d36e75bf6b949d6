#include "viewer/MeshDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "export/EpsWriter.h"
#include "mesh/Mesh.h"
#include "viewer/Camera.h"
#include "viewer/TexturePlane.h"

namespace {

inline float f(double x) { return static_cast<float>(x); }

inline void vertex(const Vertex* v, bool drawUV) {
    const Vector3& p = drawUV ? v->texCoord : v->position;
    glVertex3f(f(p.x), f(p.y), f(p.z));
}

constexpr GLfloat kFrontAmbient[] = {0.8f, 0.8f, 0.8f, 1.0f};
constexpr GLfloat kFrontSpecular[] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr GLfloat kFrontDiffuse[] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr GLfloat kBackAmbient[] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat kBackSpecular[] = {0.2f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat kBackDiffuse[] = {0.5f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat kShininess = 108.0f;

void setLightingAndMaterials(int drawMode) {
    if (drawMode == 1) {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_AMBIENT, kFrontAmbient);
    glMaterialfv(GL_FRONT, GL_SPECULAR, kFrontSpecular);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kFrontDiffuse);
    glMaterialf(GL_FRONT, GL_SHININESS, kShininess);
    glMaterialfv(GL_BACK, GL_AMBIENT, kBackAmbient);
    glMaterialfv(GL_BACK, GL_SPECULAR, kBackSpecular);
    glMaterialfv(GL_BACK, GL_DIFFUSE, kBackDiffuse);
    glMaterialf(GL_BACK, GL_SHININESS, kShininess);
}

void beginTexturing(const Camera& camera) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    applyTextureTransform(camera);
    glMatrixMode(GL_MODELVIEW);
}

void line(const HalfEdge* h, bool drawUV) {
    glBegin(GL_LINES);
    vertex(h->origin, drawUV);
    vertex(h->next->origin, drawUV);
    glEnd();
}

// A selected vertex's colour: cones in red shades below 2, green from 2 on
// (exactly 2 black), other vertices blue.
void pointColour(const Vertex* v) {
    if (v->isCone) {
        const double c = v->coneValue;
        if (c < 2.0) {
            glColor3f(f(c / 2.0), 0.0f, 0.0f);
        } else {
            glColor3f(0.0f, f((c - 2.0) / 6.0), 0.0f);
        }
    } else {
        glColor3f(0.2f, 0.2f, 0.6f);
    }
}

// The surface arrays of a pass as GL's client arrays.
void pointArrays(const SurfaceArrays& a) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, a.points);
    if (a.normals != nullptr) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, a.normals);
    }
}

}  // namespace

void MeshDrawing::forget() {
    ++forgets_;
    arrays_.forget();
}

// The ramp goes into the default 1-D texture, the one current for the target
// (no texture names are made), as the plots have always loaded it.
void MeshDrawing::bindRamp(const PlotFrame& plot) {
    glBindTexture(GL_TEXTURE_1D, 0);
    if (rampLoaded_ != plot.rampRgb && plot.rampRgb != nullptr) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage1D(GL_TEXTURE_1D, 0, 3, plot.rampSize, 0, GL_RGB, GL_UNSIGNED_BYTE, plot.rampRgb);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        rampLoaded_ = plot.rampRgb;
    }
}

// One draw call over the run's corners: the arrays themselves when they are
// per corner, through the corners' vertex indices when they are per vertex;
// a highlighted face in its colour, the wireframe fill colour after it.
void MeshDrawing::drawRun(const SurfaceArrays& a, const CornerRun& run) const {
    if (run.highlight) glColor3f(0.9f, 0.7f, 0.7f);
    const GLenum mode = run.polygon ? GL_POLYGON : GL_TRIANGLES;
    const auto count = static_cast<GLsizei>(run.count);
    if (covering_ && !run.polygon) {
        if (windowPoints_ == nullptr || windowPoints_->source() != a.points || windowPoints_->size() != a.pointCount)
            windowPoints_ = std::make_unique<WindowPoints>(a.points, a.pointCount, *covering_, a.indexed);
        coveringCorners(*windowPoints_, a.indexed ? a.cornerIndex : nullptr, run.first, run.count, covered_);
        dropped_ += (run.count - covered_.size()) / 3;
        if (!covered_.empty())
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(covered_.size()), GL_UNSIGNED_INT, covered_.data());
    } else if (a.indexed) {
        glDrawElements(mode, count, GL_UNSIGNED_INT, a.cornerIndex + run.first);
    } else {
        glDrawArrays(mode, static_cast<GLint>(run.first), count);
    }
    if (run.highlight) glColor3f(1.0f, 0.97f, 0.97f);
}

void MeshDrawing::drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    glLineWidth(1.0f);
    const SurfaceArrays a = arrays_.plain(mesh, drawMode, drawUV);
    pointArrays(a);
    const auto draw = [&](const CornerRun& run) { drawRun(a, run); };
    if (drawMode != 1) {
        arrays_.forEachRunOfAll(draw);
        return;
    }
    glColor3f(1.0f, 0.97f, 0.97f);
    glNormal3f(0.0f, 0.0f, -1.0f);
    const auto& faces = mesh.faces;
    arrays_.forEachRun([](std::size_t) { return true; }, [&faces](std::size_t i) { return faces[i]->marked; }, draw);
    glColor3f(0.06f, 0.1f, 0.1f);
    glDrawElements(GL_LINES, static_cast<GLsizei>(a.lineIndices), GL_UNSIGNED_INT, a.lines);
}

void MeshDrawing::drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    const SurfaceArrays a = arrays_.textured(mesh, drawMode, drawUV);
    pointArrays(a);
    if (drawMode == 1) glColor3f(1.0f, 0.97f, 0.97f);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, a.texCoords);
    const auto& faces = mesh.faces;
    const auto none = [](std::size_t) { return false; };
    const auto draw = [&](const CornerRun& run) { drawRun(a, run); };
    arrays_.forEachRun([&faces](std::size_t i) { return faces[i]->textured; }, none, draw);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    arrays_.forEachRun([&faces](std::size_t i) { return !faces[i]->textured; }, none, draw);
}

void MeshDrawing::drawPlotArrays(const Mesh& mesh, int drawMode, bool drawUV, const PlotFrame& plot) {
    const std::vector<float>& faceCoord = *plot.faceCoord;
    const SurfaceArrays a = arrays_.plot(mesh, drawMode, drawUV, faceCoord, plot.key);
    glColor3f(drawMode == 1 ? 1.0f : 0.6f, drawMode == 1 ? 0.97f : 0.6f, drawMode == 1 ? 0.97f : 0.6f);
    pointArrays(a);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 0, a.plotCoords);
    const auto draw = [&](const CornerRun& run) { drawRun(a, run); };
    if (a.neutralFaces == 0) {
        arrays_.forEachRunOfAll(draw);
        return;
    }
    const float* coord = faceCoord.data();
    const auto none = [](std::size_t) { return false; };
    arrays_.forEachRun([coord](std::size_t i) { return !std::isnan(coord[i]); }, none, draw);
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesEnd);  // the grey faces show no ramp colour
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    glTexCoord1f(0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    arrays_.forEachRun([coord](std::size_t i) { return std::isnan(coord[i]); }, none, draw);
}

void MeshDrawing::drawPlot(const Mesh& mesh, int drawMode, bool drawUV, const PlotFrame& plot) {
    if (plot.faceCoord == nullptr || plot.faceCoord->size() != mesh.faces.size()) {
        return;  // coordinates of another document
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    bindRamp(plot);
    glEnable(GL_TEXTURE_1D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesBegin);
    if (replacement != nullptr) {
        replacement->plot(mesh, drawMode, drawUV, *plot.faceCoord, markPlotFaces);
    } else {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        drawPlotArrays(mesh, drawMode, drawUV, plot);
        glPopClientAttrib();
    }
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesEnd);
    glDisable(GL_TEXTURE_1D);
}

// The selected vertices (in index order) and half-edges (in set order).
//
// A point is drawn at the depth of its vertex over all its pixels, so where
// the surface around the vertex turns towards the eye it would cover part
// of the point. The points are drawn nearer the eye instead: the eye space
// shrinks towards the eye by the share of the distance that the point's
// width spans on the screen. Every point stays on its own pixel (it moves
// along its line of sight) and in front of the surface about it, while the
// depth test still hides the points behind the surface.
void MeshDrawing::drawMarks(const Mesh& mesh, bool drawUV) {
    const DrawArrays::Marks& m = arrays_.marks(mesh);
    constexpr float kPointSize = 7.0f;
    glColor3f(0.2f, 0.2f, 0.6f);
    glPointSize(kPointSize);
    if (!m.vertices.empty()) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        // The view's vertical field of view is 50 degrees: a pixel spans
        // 2 tan(25°) / height of the distance to the eye.
        const double height = viewport[3] > 0 ? viewport[3] : 1;
        const double nearer = std::min(0.25, 1.5 * kPointSize * 2.0 * std::tan(25.0 * 3.14159265358979323846 / 180.0) / height);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const auto k = static_cast<GLfloat>(1.0 - nearer);
        glScalef(k, k, k);
        glMultMatrixf(modelView);
        glBegin(GL_POINTS);
        for (const Vertex* v : m.vertices) {
            pointColour(v);
            vertex(v, drawUV);
        }
        glEnd();
        glPopMatrix();
    }
    glColor3f(0.4f, 0.0f, 0.6f);
    glLineWidth(selectedEdgeWidth);
    for (const HalfEdge* h : m.halfEdges) {
        line(h, drawUV);
    }
}

namespace {

// Whether the plot's coordinates fit the mesh: then the surface is the plot.
bool plotFits(const Mesh& mesh, const std::optional<PlotFrame>& plot) {
    return plot && plot->faceCoord != nullptr && plot->faceCoord->size() == mesh.faces.size();
}

std::uint64_t word(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }
std::uint64_t word(double x) { return std::bit_cast<std::uint64_t>(x); }

// Names which faces have a flag set: a sum of well-mixed words of their
// indices, so that any change of the set changes it.
template <class Flag>
std::uint64_t flagDigest(const Mesh& mesh, Flag flag) {
    std::uint64_t sum = 0;
    std::uint64_t i = 0;
    for (const Face* face : mesh.faces) {
        ++i;
        if (flag(face)) {
            std::uint64_t z = i * 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            sum += z ^ (z >> 31);
        }
    }
    return sum;
}

}  // namespace

KeptSurface::SurfaceState MeshDrawing::surfaceState(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn,
                                                    const Camera& camera, const std::optional<PlotFrame>& plot,
                                                    std::uint64_t textureImage) const {
    KeptSurface::SurfaceState s;
    auto& w = s.words;
    w[0] = word(&mesh);
    w[1] = mesh.faces.size();
    w[2] = mesh.vertices.size();
    w[3] = forgets_;
    w[4] = static_cast<std::uint64_t>(drawMode);
    w[5] = (drawUV ? 1 : 0) | (dropUncoveredTriangles ? 2 : 0);
    if (plotFits(mesh, plot)) {
        w[6] = 2;
        w[7] = word(plot->faceCoord);
        w[8] = plot->key;
        w[9] = word(plot->rampRgb);
        w[10] = static_cast<std::uint64_t>(plot->rampSize);
        w[11] = rampReloads_;
    } else if (textureOn) {
        w[6] = 1;
        w[7] = textureImage;
        w[8] = word(camera.textureScale);
        w[9] = word(camera.textureTranslation.x);
        w[10] = word(camera.textureTranslation.y);
        w[11] = word(camera.textureRotation.w);
        w[12] = word(camera.textureRotation.v.x);
        w[13] = word(camera.textureRotation.v.y);
        w[14] = word(camera.textureRotation.v.z);
        w[15] = flagDigest(mesh, [](const Face* f) { return f->textured; });
    } else if (drawMode == 1) {
        w[15] = flagDigest(mesh, [](const Face* f) { return f->marked; });
    }
    return s;
}

namespace {

// The frame's window mapping, where leaving out the triangles that cover no
// pixel centre changes no pixel: filled polygons, rendered (selection and
// feedback report primitives), without antialiasing or multisampling.
std::optional<WindowMapping> coveringMapping() {
    const std::optional<KeptSurface::GLState> gl = KeptSurface::currentGLState();
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (!gl || polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL || sampleBuffers != 0 ||
        glIsEnabled(GL_POLYGON_SMOOTH)) {
        return std::nullopt;
    }
    WindowMapping m;
    std::copy(gl->projection.begin(), gl->projection.end(), m.projection.begin());
    std::copy(gl->modelView.begin(), gl->modelView.end(), m.modelView.begin());
    std::copy(gl->viewport.begin(), gl->viewport.end(), m.viewport.begin());
    return m;
}

}  // namespace

void MeshDrawing::drawSurface(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                              const std::optional<PlotFrame>& plot) {
    setLightingAndMaterials(drawMode);
    covering_.reset();
    windowPoints_.reset();
    dropped_ = 0;
    if (dropUncoveredTriangles && replacement == nullptr && !markPlotFaces) covering_ = coveringMapping();
    if (plotFits(mesh, plot)) {
        drawPlot(mesh, drawMode, drawUV, *plot);
    } else if (textureOn) {
        beginTexturing(camera);
        if (replacement != nullptr) {
            replacement->textured(mesh, drawMode, drawUV);
        } else {
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            drawTexturedArrays(mesh, drawMode, drawUV);
            glPopClientAttrib();
        }
    } else if (replacement != nullptr) {
        replacement->plain(mesh, drawMode, drawUV);
    } else {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        drawPlainArrays(mesh, drawMode, drawUV);
        glPopClientAttrib();
    }
    covering_.reset();
    windowPoints_.reset();
}

void MeshDrawing::drawFrame(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                            const std::optional<PlotFrame>& plot, KeptSurface* kept) {
    glPushAttrib(GL_CURRENT_BIT);
    // A replacement or a capture draws its primitives every time.
    if (replacement != nullptr || markPlotFaces) kept = nullptr;
    const KeptSurface::SurfaceState state =
        kept != nullptr ? surfaceState(mesh, drawMode, drawUV, textureOn, camera, plot, kept->textureImage)
                        : KeptSurface::SurfaceState{};
    if (kept == nullptr || !kept->restore(state)) {
        drawSurface(mesh, drawMode, drawUV, textureOn, camera, plot);
        if (kept != nullptr) kept->keep(state);
    }
    glDisable(GL_LIGHTING);
    drawMarks(mesh, drawUV);
    glColor3f(0.4f, 0.6f, 0.0f);
    glLineWidth(1.5f);
    if (replacement != nullptr) {
        replacement->boundary(mesh, drawUV);
    } else if (const std::size_t halves = arrays_.boundary(mesh).size(); halves > 0) {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, arrays_.boundaryPoints(mesh, drawUV));
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(2 * halves));
        glPopClientAttrib();
    }
    glPopAttrib();
}
