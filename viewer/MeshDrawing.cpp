#include "viewer/MeshDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "export/EpsWriter.h"
#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Traversal.h"
#include "viewer/Camera.h"
#include "viewer/TexturePlane.h"

namespace {

inline float f(double x) { return static_cast<float>(x); }

inline const Vector3& pointOf(const Vertex* v, bool drawUV) { return drawUV ? v->texCoord : v->position; }

inline void vertex(const Vertex* v, bool drawUV) {
    const Vector3& p = pointOf(v, drawUV);
    glVertex3f(f(p.x), f(p.y), f(p.z));
}

inline void normal(const Vector3& n) { glNormal3f(f(n.x), f(n.y), f(n.z)); }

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

// ---- face by face ----

// One face as a polygon: the face's own colour and normal calls, then per
// corner the vertex normal (smooth), the texture coordinate and the point.
void facePolygon(const Face* face, int drawMode, bool drawUV, bool withTexCoords, bool plain) {
    glBegin(GL_POLYGON);
    if (plain) {
        if (drawMode == 1) {
            glColor3f(1.0f, 0.97f, 0.97f);
            glNormal3f(0.0f, 0.0f, -1.0f);
        }
        if (face->marked) {
            glColor3f(0.9f, 0.7f, 0.7f);
            glNormal3f(0.0f, 0.0f, -1.0f);
        }
        if (drawMode == 2) {
            normal(face->normal);
        }
    } else if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
    } else if (drawMode == 2) {
        normal(face->normal);
    }
    for (const HalfEdge* h : faceSides(face)) {
        const Vertex* v = h->origin;
        if (drawMode == 3) {
            normal(v->normal);
        }
        if (withTexCoords) {
            glTexCoord2f(f(v->texCoord.x), f(v->texCoord.y));
        }
        vertex(v, drawUV);
    }
    glEnd();
}

void drawPlainImmediate(const Mesh& mesh, int drawMode, bool drawUV) {
    glLineWidth(1.0f);
    for (const Face* face : mesh.faces) {
        facePolygon(face, drawMode, drawUV, false, true);
    }
    if (drawMode != 1) {
        return;
    }
    for (const Face* face : mesh.faces) {
        for (const HalfEdge* h : faceSides(face)) {
            glColor3f(0.06f, 0.1f, 0.1f);
            glBegin(GL_LINES);
            vertex(h->origin, drawUV);
            vertex(h->next->origin, drawUV);
            glEnd();
        }
    }
}

void drawTexturedImmediate(const Mesh& mesh, int drawMode, bool drawUV) {
    for (const Face* face : mesh.faces) {
        if (face->textured) {
            facePolygon(face, drawMode, drawUV, true, false);
        }
    }
    glDisable(GL_TEXTURE_2D);
    for (const Face* face : mesh.faces) {
        if (!face->textured) {
            facePolygon(face, drawMode, drawUV, false, false);
        }
    }
}

// The plot face by face: the faces with a coordinate in list order, each
// polygon with its own coordinate at every corner, then the others in the
// neutral grey.
void drawPlotImmediate(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                       bool marks) {
    glColor3f(0.6f, 0.6f, 0.6f);
    bool anyNeutral = false;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face* face = mesh.faces[i];
        const float t = faceCoord[i];
        if (std::isnan(t)) {
            anyNeutral = true;
            continue;
        }
        glBegin(GL_POLYGON);
        if (drawMode == 1) {
            glColor3f(1.0f, 0.97f, 0.97f);
        } else if (drawMode == 2) {
            normal(face->normal);
        }
        for (const HalfEdge* h : faceSides(face)) {
            if (drawMode == 3) {
                normal(h->origin->normal);
            }
            glTexCoord1f(t);
            vertex(h->origin, drawUV);
        }
        glEnd();
    }
    if (!anyNeutral) {
        return;
    }
    if (marks) glPassThrough(feedback::kPlotFacesEnd);  // the grey faces show no ramp colour
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    glTexCoord1f(0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        if (std::isnan(faceCoord[i])) {
            glBegin(GL_POLYGON);
            for (const HalfEdge* h : faceSides(mesh.faces[i])) {
                vertex(h->origin, drawUV);
            }
            glEnd();
        }
    }
}

// ---- overlays ----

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

}  // namespace

// ---- the cache ----

// Adds the time until it goes to arraysSeconds_, unless an outer one is
// counting already (lineIndex builds cornerIndex on its way).
class MeshDrawing::BuildTimer {
public:
    explicit BuildTimer(MeshDrawing& d) : d_(d), outer_(!d.building_) {
        if (outer_) {
            d_.building_ = true;
            start_ = std::chrono::steady_clock::now();
        }
    }
    ~BuildTimer() {
        if (outer_) {
            d_.arraysSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            d_.building_ = false;
        }
    }
    BuildTimer(const BuildTimer&) = delete;
    BuildTimer& operator=(const BuildTimer&) = delete;

private:
    MeshDrawing& d_;
    bool outer_;
    std::chrono::steady_clock::time_point start_;
};

void MeshDrawing::forget() {
    cache_ = Cache();
    marks_ = Marks();
    arraysSeconds_ = 0.0;
}

std::shared_ptr<void> MeshDrawing::takeArrays() {
    auto taken = std::make_shared<Cache>(std::move(cache_));
    forget();
    return taken;
}

namespace {

template <typename T, typename A>
std::size_t bytesOf(const std::vector<T, A>& v) {
    return v.capacity() * sizeof(T);
}

template <typename T, typename A>
void release(std::vector<T, A>& v) {
    std::vector<T, A>().swap(v);
}

}  // namespace

std::size_t MeshDrawing::cachedBytes() const {
    const Cache& c = cache_;
    return bytesOf(marks_.vertices) + bytesOf(marks_.halfEdges) + bytesOf(c.faceFirst) + bytesOf(c.boundary) + bytesOf(c.cornerIndex) + bytesOf(c.lineIndex) +
           bytesOf(c.vertexPoint) + bytesOf(c.vertexTex) + bytesOf(c.vertexNormal) + bytesOf(c.cornerPoint) +
           bytesOf(c.cornerNormal) + bytesOf(c.cornerTex) + bytesOf(c.plotCoord);
}

void MeshDrawing::prepare(const Mesh& mesh) {
    Cache& c = cache_;
    if (c.mesh == &mesh && c.vertexCount == mesh.vertices.size() && c.faceCount == mesh.faces.size() &&
        c.halfEdgeCount == mesh.halfEdges.size()) {
        return;
    }
    forget();
    const BuildTimer timer(*this);
    c.mesh = &mesh;
    c.vertexCount = mesh.vertices.size();
    c.faceCount = mesh.faces.size();
    c.halfEdgeCount = mesh.halfEdges.size();
    if (mesh.boundaryListed()) {
        // Every half-edge with a face is a corner of it: no walk over the
        // faces is needed to count them, and three per face means triangles
        // only.
        c.cornerCount = mesh.halfEdges.size() - mesh.boundarySides().size();
        c.allTriangles = c.cornerCount == 3 * c.faceCount;
    } else {
        std::size_t corners = 0;
        for (const Face* face : mesh.faces) {
            const int n = cornerCount(face);
            if (n != 3) c.allTriangles = false;
            corners += static_cast<std::size_t>(n);
        }
        c.cornerCount = corners;
    }
    if (!c.allTriangles) {
        c.faceFirst.reserve(c.faceCount + 1);
        std::uint32_t at = 0;
        for (const Face* face : mesh.faces) {
            c.faceFirst.push_back(at);
            at += static_cast<std::uint32_t>(cornerCount(face));
        }
        c.faceFirst.push_back(at);
    }
    // Both halves of every boundary edge, in edge-key order, those with a
    // next.
    if (mesh.boundaryListed()) {
        for (const HalfEdge* b : mesh.boundarySides()) {
            const HalfEdge* low = b->origin->index < b->head()->index ? b : b->twin;
            const HalfEdge* const halves[2] = {low, low->twin};
            for (const HalfEdge* h : halves) {
                if (h->next != nullptr) c.boundary.push_back(h);
            }
        }
    } else {
        for (const HalfEdge* h : mesh.halfEdges) {
            if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) c.boundary.push_back(h);
        }
    }
}

std::uint32_t MeshDrawing::firstCorner(std::size_t face) const {
    return cache_.allTriangles ? static_cast<std::uint32_t>(3 * face) : cache_.faceFirst[face];
}

std::uint32_t MeshDrawing::cornersOf(std::size_t face) const {
    return cache_.allTriangles ? 3u : cache_.faceFirst[face + 1] - cache_.faceFirst[face];
}

// forEachCorner over ranges of faces on several threads: visit may only
// write what belongs to corner k.
template <typename Visit>
void MeshDrawing::forEachCornerInParallel(Visit visit) const {
    const std::vector<Face*>& faces = cache_.mesh->faces;
    parallelFor(faces.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const Face* face = faces[i];
            std::size_t k = firstCorner(i);
            const HalfEdge* h = face->halfEdge;
            if (cornersOf(i) == 3) {
                visit(k, face, h->next->origin);
                visit(k + 1, face, h->next->next->origin);
                visit(k + 2, face, h->origin);
                continue;
            }
            for (const HalfEdge* s : faceSides(face)) visit(k++, face, s->origin);
        }
    });
}

// The corners in the order the arrays keep them: face by face, each from its
// first side along next; a polygon of three corners comes back from the
// pipeline (and from feedback) starting at its second corner, while
// GL_TRIANGLES keeps the order given, so triangles are kept from their second
// corner on.
template <typename Visit>
void MeshDrawing::forEachCorner(Visit visit) const {
    std::size_t k = 0;
    for (const Face* face : cache_.mesh->faces) {
        const HalfEdge* h = face->halfEdge;
        if (cornersOf(static_cast<std::size_t>(face->index)) == 3) {
            visit(k++, face, h->next->origin);
            visit(k++, face, h->next->next->origin);
            visit(k++, face, h->origin);
            continue;
        }
        for (const HalfEdge* e : faceSides(face)) visit(k++, face, e->origin);
    }
}

namespace {

inline void put3(float* p, const Vector3& a) {
    p[0] = f(a.x);
    p[1] = f(a.y);
    p[2] = f(a.z);
}

}  // namespace

void MeshDrawing::keepOnly(const Layout& want) {
    Cache& c = cache_;
    if (!want.cornerIndex) release(c.cornerIndex);
    if (!want.lineIndex) release(c.lineIndex);
    if (want.vertexPoint == 0) release(c.vertexPoint);
    if (!want.vertexTex) release(c.vertexTex);
    if (!want.vertexNormal) release(c.vertexNormal);
    if (want.cornerPoint == 0) release(c.cornerPoint);
    if (want.cornerNormal == 0) release(c.cornerNormal);
    if (!want.cornerTex) release(c.cornerTex);
    if (!want.plot) {
        release(c.plotCoord);
        c.plotKey = 0;
    }
}

const std::uint32_t* MeshDrawing::cornerIndex() {
    Cache& c = cache_;
    if (c.cornerIndex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        c.cornerIndex.resize(c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face*, const Vertex* v) {
            c.cornerIndex[k] = static_cast<std::uint32_t>(v->index);
        });
    }
    return c.cornerIndex.data();
}

// Every face side from its corner to the next, face by face, as vertex
// pairs; taken from the corner indices (triangles are kept from their
// second corner on). Without corner indices yet, both are made in one pass.
const std::uint32_t* MeshDrawing::lineIndex() {
    Cache& c = cache_;
    if (c.lineIndex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        const bool withCorners = c.cornerIndex.empty();
        if (withCorners) c.cornerIndex.resize(c.cornerCount);
        c.lineIndex.resize(2 * c.cornerCount);
        std::uint32_t* corner = c.cornerIndex.data();
        std::uint32_t* line = c.lineIndex.data();
        const std::vector<Face*>& faces = c.mesh->faces;
        parallelFor(c.faceCount, 1 << 15, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) {
                const std::uint32_t first = firstCorner(i);
                const std::uint32_t n = cornersOf(i);
                std::uint32_t* t = corner + first;
                std::uint32_t* out = line + 2 * static_cast<std::size_t>(first);
                if (n == 3) {  // kept as c1 c2 c0: the sides c0 c1, c1 c2, c2 c0
                    if (withCorners) {
                        const HalfEdge* h = faces[i]->halfEdge;
                        t[0] = static_cast<std::uint32_t>(h->next->origin->index);
                        t[1] = static_cast<std::uint32_t>(h->next->next->origin->index);
                        t[2] = static_cast<std::uint32_t>(h->origin->index);
                    }
                    const std::uint32_t pairs[6] = {t[2], t[0], t[0], t[1], t[1], t[2]};
                    std::copy(pairs, pairs + 6, out);
                    continue;
                }
                if (withCorners) {
                    std::uint32_t k = 0;
                    for (const HalfEdge* side : faceSides(faces[i])) t[k++] = static_cast<std::uint32_t>(side->origin->index);
                }
                for (std::uint32_t k = 0; k < n; ++k) {
                    out[2 * k] = t[k];
                    out[2 * k + 1] = t[k + 1 < n ? k + 1 : 0];
                }
            }
        });
    }
    return c.lineIndex.data();
}

const float* MeshDrawing::vertexPoints(bool drawUV) {
    Cache& c = cache_;
    const int want = drawUV ? 2 : 1;
    if (c.vertexPointOf != want || c.vertexPoint.empty()) {
        const BuildTimer timer(*this);
        c.vertexPoint.resize(3 * c.vertexCount);
        parallelFor(c.vertexCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) put3(&c.vertexPoint[3 * i], pointOf(c.mesh->vertices[i], drawUV));
        });
        c.vertexPointOf = want;
    }
    return c.vertexPoint.data();
}

const float* MeshDrawing::vertexTexCoords() {
    Cache& c = cache_;
    if (c.vertexTex.empty() && c.vertexCount > 0) {
        const BuildTimer timer(*this);
        c.vertexTex.resize(2 * c.vertexCount);
        for (std::size_t i = 0; i < c.vertexCount; ++i) {
            const Vector3& t = c.mesh->vertices[i]->texCoord;
            c.vertexTex[2 * i] = f(t.x);
            c.vertexTex[2 * i + 1] = f(t.y);
        }
    }
    return c.vertexTex.data();
}

const float* MeshDrawing::vertexNormals() {
    Cache& c = cache_;
    if (c.vertexNormal.empty() && c.vertexCount > 0) {
        const BuildTimer timer(*this);
        c.vertexNormal.resize(3 * c.vertexCount);
        parallelFor(c.vertexCount, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) put3(&c.vertexNormal[3 * i], c.mesh->vertices[i]->normal);
        });
    }
    return c.vertexNormal.data();
}

const float* MeshDrawing::cornerPoints(bool drawUV) {
    Cache& c = cache_;
    const int want = drawUV ? 2 : 1;
    if (c.cornerPointOf != want || c.cornerPoint.empty()) {
        const BuildTimer timer(*this);
        c.cornerPoint.resize(3 * c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face*, const Vertex* v) { put3(&c.cornerPoint[3 * k], pointOf(v, drawUV)); });
        c.cornerPointOf = want;
    }
    return c.cornerPoint.data();
}

// Per corner: the face's normal (flat shading) or the corner's vertex normal.
const float* MeshDrawing::cornerNormals(bool ofFaces) {
    Cache& c = cache_;
    const int want = ofFaces ? 1 : 2;
    if (c.cornerNormalOf != want || c.cornerNormal.empty()) {
        const BuildTimer timer(*this);
        c.cornerNormal.resize(3 * c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face* face, const Vertex* v) {
            put3(&c.cornerNormal[3 * k], ofFaces ? face->normal : v->normal);
        });
        c.cornerNormalOf = want;
    }
    return c.cornerNormal.data();
}

const float* MeshDrawing::cornerTexCoords() {
    Cache& c = cache_;
    if (c.cornerTex.empty() && c.cornerCount > 0) {
        const BuildTimer timer(*this);
        c.cornerTex.resize(2 * c.cornerCount);
        forEachCornerInParallel([&](std::size_t k, const Face*, const Vertex* v) {
            c.cornerTex[2 * k] = f(v->texCoord.x);
            c.cornerTex[2 * k + 1] = f(v->texCoord.y);
        });
    }
    return c.cornerTex.data();
}

const float* MeshDrawing::plotCoords(const std::vector<float>& faceCoord, std::uint64_t key) {
    Cache& c = cache_;
    if (c.plotKey != key || c.plotCoord.size() != c.cornerCount) {
        const BuildTimer timer(*this);
        c.plotCoord.resize(c.cornerCount);
        c.plotNeutralFaces = 0;
        float* p = c.plotCoord.data();
        for (std::size_t i = 0; i < c.faceCount; ++i) {
            float t = faceCoord[i];
            if (std::isnan(t)) {
                ++c.plotNeutralFaces;
                t = 0.0f;
            }
            std::fill(p + firstCorner(i), p + firstCorner(i) + cornersOf(i), t);
        }
        c.plotKey = key;
    }
    return c.plotCoord.data();
}

// ---- array drawing ----

// One draw call over the corners [first, first + count): the arrays
// themselves when they are per corner, through the corners' vertex indices
// when the arrays are per vertex.
void MeshDrawing::drawCorners(unsigned mode, std::uint32_t first, std::uint32_t count) const {
    if (indexed_) {
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, cache_.cornerIndex.data() + first);
    } else {
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }
}

// The faces i in list order for which include(i) holds: consecutive
// triangles as one call, every larger face as a polygon of its own, and with
// `marked` a face it says so of in the highlight colour, as a call of its own.
template <typename Include, typename Marked>
void MeshDrawing::drawRunsWhere(Include include, Marked marked) {
    std::uint32_t runFirst = 0;
    std::uint32_t runCount = 0;
    auto flush = [&] {
        if (runCount > 0) {
            drawCorners(GL_TRIANGLES, runFirst, runCount);
            runCount = 0;
        }
    };
    for (std::size_t i = 0; i < cache_.faceCount; ++i) {
        if (!include(i)) {
            flush();
            continue;
        }
        const std::uint32_t first = firstCorner(i);
        const std::uint32_t count = cornersOf(i);
        const bool highlight = marked(i);
        if (count == 3 && !highlight) {
            if (runCount == 0) {
                runFirst = first;
            }
            runCount += 3;
            continue;
        }
        flush();
        if (highlight) {
            glColor3f(0.9f, 0.7f, 0.7f);
        }
        drawCorners(count == 3 ? GL_TRIANGLES : GL_POLYGON, first, count);
        if (highlight) {
            glColor3f(1.0f, 0.97f, 0.97f);
        }
    }
    flush();
}

void MeshDrawing::drawAllFaces() {
    if (cache_.allTriangles) {
        drawCorners(GL_TRIANGLES, 0, static_cast<std::uint32_t>(cache_.cornerCount));
        return;
    }
    drawRunsWhere([](std::size_t) { return true; }, [](std::size_t) { return false; });
}

void MeshDrawing::drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    glLineWidth(1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (drawMode == 2) {
        // Flat shading: every corner carries its face's normal, so the
        // arrays are per corner.
        keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = 1});
        indexed_ = false;
        glVertexPointer(3, GL_FLOAT, 0, cornerPoints(drawUV));
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, cornerNormals(true));
        drawAllFaces();
        return;
    }
    // Per vertex, the corners drawn through their vertex indices.
    keepOnly({.cornerIndex = true, .lineIndex = drawMode == 1, .vertexPoint = drawUV ? 2 : 1,
              .vertexNormal = drawMode == 3});
    indexed_ = true;
    if (drawMode == 1) lineIndex();  // with the corner indices, in one pass
    cornerIndex();
    glVertexPointer(3, GL_FLOAT, 0, vertexPoints(drawUV));
    if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
        glNormal3f(0.0f, 0.0f, -1.0f);
        const std::vector<Face*>& faces = mesh.faces;
        drawRunsWhere([](std::size_t) { return true; }, [&faces](std::size_t i) { return faces[i]->marked; });
        const std::uint32_t* lines = lineIndex();
        glColor3f(0.06f, 0.1f, 0.1f);
        glDrawElements(GL_LINES, static_cast<GLsizei>(cache_.lineIndex.size()), GL_UNSIGNED_INT, lines);
    } else {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, vertexNormals());
        drawAllFaces();
    }
}

void MeshDrawing::drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    glEnableClientState(GL_VERTEX_ARRAY);
    if (drawMode == 2) {
        keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = 1, .cornerTex = true});
        indexed_ = false;
        glVertexPointer(3, GL_FLOAT, 0, cornerPoints(drawUV));
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, cornerNormals(true));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, cornerTexCoords());
    } else {
        keepOnly({.cornerIndex = true, .vertexPoint = drawUV ? 2 : 1, .vertexTex = true,
                  .vertexNormal = drawMode == 3});
        indexed_ = true;
        cornerIndex();
        glVertexPointer(3, GL_FLOAT, 0, vertexPoints(drawUV));
        if (drawMode == 1) {
            glColor3f(1.0f, 0.97f, 0.97f);
        } else {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0, vertexNormals());
        }
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, vertexTexCoords());
    }
    const std::vector<Face*>& faces = mesh.faces;
    const auto none = [](std::size_t) { return false; };
    drawRunsWhere([&faces](std::size_t i) { return faces[i]->textured; }, none);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    drawRunsWhere([&faces](std::size_t i) { return !faces[i]->textured; }, none);
}

void MeshDrawing::drawPlotArrays(int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                                 std::uint64_t key) {
    // Each face has one coordinate at all its corners: the arrays are per
    // corner.
    keepOnly({.cornerPoint = drawUV ? 2 : 1, .cornerNormal = drawMode == 1 ? 0 : (drawMode == 2 ? 1 : 2),
              .plot = true});
    indexed_ = false;
    const Cache& c = cache_;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, cornerPoints(drawUV));
    if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
    } else {
        glColor3f(0.6f, 0.6f, 0.6f);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, cornerNormals(drawMode == 2));
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 0, plotCoords(faceCoord, key));
    const auto none = [](std::size_t) { return false; };
    if (c.plotNeutralFaces == 0) {
        drawAllFaces();
        return;
    }
    const float* coord = faceCoord.data();
    drawRunsWhere([coord](std::size_t i) { return !std::isnan(coord[i]); }, none);
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesEnd);  // the grey faces show no ramp colour
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    glTexCoord1f(0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    drawRunsWhere([coord](std::size_t i) { return std::isnan(coord[i]); }, none);
}

void MeshDrawing::drawPlot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                           std::uint64_t key) {
    if (faceCoord.size() != mesh.faces.size()) {
        return;  // coordinates of another document
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_1D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesBegin);
    if (immediate) {
        drawPlotImmediate(mesh, drawMode, drawUV, faceCoord, markPlotFaces);
    } else {
        prepare(mesh);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        drawPlotArrays(drawMode, drawUV, faceCoord, key);
        glPopClientAttrib();
    }
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesEnd);
    glDisable(GL_TEXTURE_1D);
}

// ---- the marks ----

// The selected vertices (in index order) and half-edges (in set order), looked
// for again only when the marks have changed since the last frame.
void MeshDrawing::drawMarks(const Mesh& mesh, bool drawUV) {
    Marks& m = marks_;
    if (m.mesh != &mesh || m.revision != mesh.marksRevision || m.vertexCount != mesh.vertices.size() ||
        m.halfEdgeCount != mesh.halfEdges.size()) {
        const BuildTimer timer(*this);
        m.mesh = &mesh;
        m.revision = mesh.marksRevision;
        m.vertexCount = mesh.vertices.size();
        m.halfEdgeCount = mesh.halfEdges.size();
        m.vertices.clear();
        m.halfEdges.clear();
        // A mesh as its reader left it has no marks; only commands set them,
        // and they count.
        if (mesh.marksRevision != 0) {
            for (const Vertex* v : mesh.vertices) {
                if (v->selected) m.vertices.push_back(v);
            }
            for (const HalfEdge* h : mesh.halfEdges) {
                if (h->selected && h->next != nullptr) m.halfEdges.push_back(h);
            }
        }
    }
    glColor3f(0.2f, 0.2f, 0.6f);
    glPointSize(7.0f);
    glBegin(GL_POINTS);
    for (const Vertex* v : m.vertices) {
        pointColour(v);
        vertex(v, drawUV);
    }
    glEnd();
    glColor3f(0.4f, 0.0f, 0.6f);
    glLineWidth(1.5f);
    for (const HalfEdge* h : m.halfEdges) {
        line(h, drawUV);
    }
}

// ---- the frame ----

void MeshDrawing::drawFrame(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                            const std::function<bool()>& plot) {
    glPushAttrib(GL_CURRENT_BIT);
    setLightingAndMaterials(drawMode);
    if (plot && plot()) {
        // The plot drew the surface.
    } else if (textureOn) {
        beginTexturing(camera);
        if (immediate) {
            drawTexturedImmediate(mesh, drawMode, drawUV);
        } else {
            prepare(mesh);
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            drawTexturedArrays(mesh, drawMode, drawUV);
            glPopClientAttrib();
        }
    } else if (immediate) {
        drawPlainImmediate(mesh, drawMode, drawUV);
    } else {
        prepare(mesh);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        drawPlainArrays(mesh, drawMode, drawUV);
        glPopClientAttrib();
    }
    glDisable(GL_LIGHTING);
    drawMarks(mesh, drawUV);
    glColor3f(0.4f, 0.6f, 0.0f);
    glLineWidth(1.5f);
    if (immediate) {
        for (const HalfEdge* h : mesh.halfEdges) {
            if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) {
                line(h, drawUV);
            }
        }
    } else {
        prepare(mesh);
        for (const HalfEdge* h : cache_.boundary) {
            line(h, drawUV);
        }
    }
    glPopAttrib();
}
