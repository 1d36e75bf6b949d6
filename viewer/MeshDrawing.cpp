#include "viewer/MeshDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "mesh/Mesh.h"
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
void drawPlotImmediate(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord) {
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

void drawVertexPoints(const Mesh& mesh, bool drawUV) {
    glColor3f(0.2f, 0.2f, 0.6f);
    glPointSize(7.0f);
    glBegin(GL_POINTS);
    for (const Vertex* v : mesh.vertices) {
        if (!v->selected) {
            continue;
        }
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
        vertex(v, drawUV);
    }
    glEnd();
}

void drawSelectedEdges(const Mesh& mesh, bool drawUV) {
    glColor3f(0.4f, 0.0f, 0.6f);
    glLineWidth(1.5f);
    for (const HalfEdge* h : mesh.halfEdges) {
        if (h->selected && h->next != nullptr) {
            line(h, drawUV);
        }
    }
}

}  // namespace

// ---- the cache ----

void MeshDrawing::forget() { cache_ = Cache(); }

std::size_t MeshDrawing::cachedBytes() const {
    const Cache& c = cache_;
    return c.faceFirst.capacity() * sizeof(std::uint32_t) + c.cornerVertex.capacity() * sizeof(const Vertex*) +
           c.boundary.capacity() * sizeof(const HalfEdge*) +
           (c.position.capacity() + c.uvPoint.capacity() + c.texCoord.capacity() + c.vertexNormal.capacity() +
            c.faceNormal.capacity() + c.plotCoord.capacity()) *
               sizeof(float) +
           c.edgeLines.capacity() * sizeof(std::uint32_t);
}

void MeshDrawing::prepare(const Mesh& mesh) {
    Cache& c = cache_;
    if (c.mesh == &mesh && c.vertexCount == mesh.vertices.size() && c.faceCount == mesh.faces.size() &&
        c.halfEdgeCount == mesh.halfEdges.size()) {
        return;
    }
    forget();
    c.mesh = &mesh;
    c.vertexCount = mesh.vertices.size();
    c.faceCount = mesh.faces.size();
    c.halfEdgeCount = mesh.halfEdges.size();
    c.faceFirst.reserve(c.faceCount + 1);
    c.cornerVertex.reserve(3 * c.faceCount);
    for (const Face* face : mesh.faces) {
        c.faceFirst.push_back(static_cast<std::uint32_t>(c.cornerVertex.size()));
        for (const HalfEdge* h : faceSides(face)) {
            c.cornerVertex.push_back(h->origin);
        }
        const std::size_t first = c.faceFirst.back();
        if (c.cornerVertex.size() - first != 3) {
            c.allTriangles = false;
        } else {
            // A polygon of three corners comes back from the pipeline (and
            // from feedback) starting at its second corner; GL_TRIANGLES keeps
            // the order given. Store triangles that way round.
            std::rotate(c.cornerVertex.begin() + static_cast<std::ptrdiff_t>(first),
                        c.cornerVertex.begin() + static_cast<std::ptrdiff_t>(first) + 1, c.cornerVertex.end());
        }
    }
    c.faceFirst.push_back(static_cast<std::uint32_t>(c.cornerVertex.size()));
    for (const HalfEdge* h : mesh.halfEdges) {
        if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) {
            c.boundary.push_back(h);
        }
    }
}

namespace {

template <typename Get>
void fillCorners(std::vector<float>& out, const std::vector<const Vertex*>& corners, int width, Get get) {
    out.resize(corners.size() * static_cast<std::size_t>(width));
    float* p = out.data();
    for (const Vertex* v : corners) {
        const Vector3& a = get(v);
        p[0] = f(a.x);
        p[1] = f(a.y);
        if (width == 3) {
            p[2] = f(a.z);
        }
        p += width;
    }
}

}  // namespace

const std::vector<float>& MeshDrawing::points(bool drawUV) {
    std::vector<float>& out = drawUV ? cache_.uvPoint : cache_.position;
    if (out.empty() && !cache_.cornerVertex.empty()) {
        fillCorners(out, cache_.cornerVertex, 3,
                    [drawUV](const Vertex* v) -> const Vector3& { return pointOf(v, drawUV); });
    }
    return out;
}

const std::vector<float>& MeshDrawing::texCoords() {
    if (cache_.texCoord.empty() && !cache_.cornerVertex.empty()) {
        fillCorners(cache_.texCoord, cache_.cornerVertex, 2,
                    [](const Vertex* v) -> const Vector3& { return v->texCoord; });
    }
    return cache_.texCoord;
}

const std::vector<float>& MeshDrawing::vertexNormals() {
    if (cache_.vertexNormal.empty() && !cache_.cornerVertex.empty()) {
        fillCorners(cache_.vertexNormal, cache_.cornerVertex, 3,
                    [](const Vertex* v) -> const Vector3& { return v->normal; });
    }
    return cache_.vertexNormal;
}

const std::vector<float>& MeshDrawing::faceNormals() {
    Cache& c = cache_;
    if (c.faceNormal.empty() && !c.cornerVertex.empty()) {
        c.faceNormal.resize(3 * c.cornerVertex.size());
        float* p = c.faceNormal.data();
        for (std::size_t i = 0; i < c.faceCount; ++i) {
            const Vector3& n = c.mesh->faces[i]->normal;
            for (std::uint32_t k = c.faceFirst[i]; k < c.faceFirst[i + 1]; ++k) {
                p[0] = f(n.x);
                p[1] = f(n.y);
                p[2] = f(n.z);
                p += 3;
            }
        }
    }
    return c.faceNormal;
}

const std::vector<std::uint32_t>& MeshDrawing::edgeLines() {
    Cache& c = cache_;
    if (c.edgeLines.empty() && !c.cornerVertex.empty()) {
        c.edgeLines.reserve(2 * c.cornerVertex.size());
        for (std::size_t i = 0; i < c.faceCount; ++i) {
            const std::uint32_t first = c.faceFirst[i];
            const std::uint32_t end = c.faceFirst[i + 1];
            if (end - first == 3) {  // stored from the second corner on
                for (const std::uint32_t k : {first + 2, first, first + 1}) {
                    c.edgeLines.push_back(k);
                    c.edgeLines.push_back(k + 1 < end ? k + 1 : first);
                }
                continue;
            }
            for (std::uint32_t k = first; k < end; ++k) {
                c.edgeLines.push_back(k);
                c.edgeLines.push_back(k + 1 < end ? k + 1 : first);
            }
        }
    }
    return c.edgeLines;
}

const std::vector<float>& MeshDrawing::plotCoords(const std::vector<float>& faceCoord, std::uint64_t key) {
    Cache& c = cache_;
    if (c.plotKey != key || c.plotCoord.size() != c.cornerVertex.size()) {
        c.plotCoord.resize(c.cornerVertex.size());
        c.plotNeutralFaces = 0;
        float* p = c.plotCoord.data();
        for (std::size_t i = 0; i < c.faceCount; ++i) {
            float t = faceCoord[i];
            if (std::isnan(t)) {
                ++c.plotNeutralFaces;
                t = 0.0f;
            }
            std::fill(p + c.faceFirst[i], p + c.faceFirst[i + 1], t);
        }
        c.plotKey = key;
    }
    return c.plotCoord;
}

// ---- array drawing ----

// The faces i in list order for which include(i) holds: consecutive
// triangles as one call, every larger face as a polygon of its own.
template <typename Include>
void MeshDrawing::drawRunsWhere(Include include) {
    const Cache& c = cache_;
    GLint runFirst = 0;
    GLsizei runCount = 0;
    auto flush = [&] {
        if (runCount > 0) {
            glDrawArrays(GL_TRIANGLES, runFirst, runCount);
            runCount = 0;
        }
    };
    for (std::size_t i = 0; i < c.faceCount; ++i) {
        if (!include(i)) {
            flush();
            continue;
        }
        const GLint first = static_cast<GLint>(c.faceFirst[i]);
        const GLsizei count = static_cast<GLsizei>(c.faceFirst[i + 1] - c.faceFirst[i]);
        if (count == 3) {
            if (runCount == 0) {
                runFirst = first;
            }
            runCount += 3;
            continue;
        }
        flush();
        glDrawArrays(GL_POLYGON, first, count);
    }
    flush();
}

// The faces in list order, restricted to the textured ones (only = 1), the
// untextured ones (only = 0) or all (only = -1). Consecutive triangles go out
// as one call; a face of more corners, and with highlightMarked a marked
// face in its own colour, as a call of its own.
void MeshDrawing::drawFaceRuns(const Mesh& mesh, int only, bool highlightMarked) {
    const Cache& c = cache_;
    if (only < 0 && !highlightMarked && c.allTriangles) {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(c.cornerVertex.size()));
        return;
    }
    GLint runFirst = 0;
    GLsizei runCount = 0;
    auto flush = [&] {
        if (runCount > 0) {
            glDrawArrays(GL_TRIANGLES, runFirst, runCount);
            runCount = 0;
        }
    };
    const bool readFlags = only >= 0 || highlightMarked;
    for (std::size_t i = 0; i < c.faceCount; ++i) {
        const Face* face = readFlags ? mesh.faces[i] : nullptr;
        if (only >= 0 && face->textured != (only == 1)) {
            flush();
            continue;
        }
        const GLint first = static_cast<GLint>(c.faceFirst[i]);
        const GLsizei count = static_cast<GLsizei>(c.faceFirst[i + 1] - c.faceFirst[i]);
        const bool marked = highlightMarked && face->marked;
        if (count == 3 && !marked) {
            if (runCount == 0) {
                runFirst = first;
            }
            runCount += 3;
            continue;
        }
        flush();
        if (marked) {
            glColor3f(0.9f, 0.7f, 0.7f);
        }
        glDrawArrays(count == 3 ? GL_TRIANGLES : GL_POLYGON, first, count);
        if (marked) {
            glColor3f(1.0f, 0.97f, 0.97f);
        }
    }
    flush();
}

void MeshDrawing::drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    glLineWidth(1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, points(drawUV).data());
    if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
        glNormal3f(0.0f, 0.0f, -1.0f);
        drawFaceRuns(mesh, -1, true);
        const std::vector<std::uint32_t>& lines = edgeLines();
        glColor3f(0.06f, 0.1f, 0.1f);
        glDrawElements(GL_LINES, static_cast<GLsizei>(lines.size()), GL_UNSIGNED_INT, lines.data());
    } else {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, (drawMode == 2 ? faceNormals() : vertexNormals()).data());
        drawFaceRuns(mesh, -1, false);
    }
}

void MeshDrawing::drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, points(drawUV).data());
    if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
    } else {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, (drawMode == 2 ? faceNormals() : vertexNormals()).data());
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords().data());
    drawFaceRuns(mesh, 1, false);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    drawFaceRuns(mesh, 0, false);
}

void MeshDrawing::drawPlotArrays(int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                                 std::uint64_t key) {
    const Cache& c = cache_;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, points(drawUV).data());
    if (drawMode == 1) {
        glColor3f(1.0f, 0.97f, 0.97f);
    } else {
        glColor3f(0.6f, 0.6f, 0.6f);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, (drawMode == 2 ? faceNormals() : vertexNormals()).data());
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(1, GL_FLOAT, 0, plotCoords(faceCoord, key).data());
    if (c.plotNeutralFaces == 0) {
        if (c.allTriangles) {
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(c.cornerVertex.size()));
        } else {
            drawRunsWhere([](std::size_t) { return true; });
        }
        return;
    }
    const float* coord = faceCoord.data();
    drawRunsWhere([coord](std::size_t i) { return !std::isnan(coord[i]); });
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    glTexCoord1f(0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    drawRunsWhere([coord](std::size_t i) { return std::isnan(coord[i]); });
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
    if (immediate) {
        drawPlotImmediate(mesh, drawMode, drawUV, faceCoord);
    } else {
        prepare(mesh);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        drawPlotArrays(drawMode, drawUV, faceCoord, key);
        glPopClientAttrib();
    }
    glDisable(GL_TEXTURE_1D);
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
    drawVertexPoints(mesh, drawUV);
    drawSelectedEdges(mesh, drawUV);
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
