/*
 * Sends a mesh to GL one polygon or line at a time, walking the mesh's own containers in their
 * order. The three face passes choose colours and normals by drawMode and differ in where texture
 * coordinates come from; the boundary pass sends only lines. They hand nothing to each other
 * except GL state: the current colour and normal and the enable bits carry over from call to call
 * and are not restored, so the order of the calls is part of the result.
 */
#include "ReferenceDrawing.h"

#include <GL/gl.h>

#include <cmath>

#include "export/EpsWriter.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace guitest {

namespace {

inline float f(double x) { return static_cast<float>(x); }

// With drawUV the texture coordinate stands in for the position, so the mesh is laid out in
// texture space.
inline void vertex(const Vertex* v, bool drawUV) {
    const Vector3& p = drawUV ? v->texCoord : v->position;
    glVertex3f(f(p.x), f(p.y), f(p.z));
}

inline void normal(const Vector3& n) { glNormal3f(f(n.x), f(n.y), f(n.z)); }

// One face as a polygon: the face's own colour and normal calls, then per
// corner the vertex normal (smooth), the texture coordinate and the point.
void facePolygon(const Face* face, int drawMode, bool drawUV, bool withTexCoords, bool plain) {
    glBegin(GL_POLYGON);
    if (plain) {
        if (drawMode == 1) {
            glColor3f(1.0f, 0.97f, 0.97f);
            glNormal3f(0.0f, 0.0f, -1.0f);
        }
        // Follows the drawMode 1 calls because the last colour set before a vertex wins; in mode 2
        // the face normal below in turn replaces this one.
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
        // Must precede the vertex call, which captures the normal and texture coordinate current
        // at that moment.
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

// Needs h->next to be non-null, since the end point is the next half-edge's origin.
void line(const HalfEdge* h, bool drawUV) {
    glBegin(GL_LINES);
    vertex(h->origin, drawUV);
    vertex(h->next->origin, drawUV);
    glEnd();
}

}  // namespace

void ReferenceDrawing::plain(const Mesh& mesh, int drawMode, bool drawUV) {
    glLineWidth(1.0f);
    for (const Face* face : mesh.faces) {
        facePolygon(face, drawMode, drawUV, false, true);
    }
    if (drawMode != 1) {
        return;
    }
    // Runs after all the polygons; a side shared by two faces is drawn once for each.
    for (const Face* face : mesh.faces) {
        for (const HalfEdge* h : faceSides(face)) {
            glColor3f(0.06f, 0.1f, 0.1f);
            line(h, drawUV);
        }
    }
}

void ReferenceDrawing::textured(const Mesh& mesh, int drawMode, bool drawUV) {
    for (const Face* face : mesh.faces) {
        if (face->textured) {
            facePolygon(face, drawMode, drawUV, true, false);
        }
    }
    // Stays disabled on return.
    glDisable(GL_TEXTURE_2D);
    for (const Face* face : mesh.faces) {
        if (!face->textured) {
            facePolygon(face, drawMode, drawUV, false, false);
        }
    }
}

// The faces with a coordinate in list order, each polygon with its own
// coordinate at every corner, then the others in the neutral grey.
void ReferenceDrawing::plot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                            bool markPlotFaces) {
    glColor3f(0.6f, 0.6f, 0.6f);
    bool anyNeutral = false;
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face* face = mesh.faces[i];
        // faceCoord runs parallel to mesh.faces and needs an entry for each face; NaN means the
        // face has no coordinate.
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
    if (markPlotFaces) glPassThrough(feedback::kPlotFacesEnd);  // the grey faces show no ramp colour
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_LIGHTING);
    glTexCoord1f(0.0f);
    glColor3f(0.5f, 0.5f, 0.5f);
    // With coordinates 0.2, NaN, 0.7 the first loop draws faces 0 and 2, and this one draws face
    // 1.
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

void ReferenceDrawing::boundary(const Mesh& mesh, bool drawUV) {
    for (const HalfEdge* h : mesh.halfEdges) {
        // The next check keeps line() from following a null pointer.
        if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) {
            line(h, drawUV);
        }
    }
}

}  // namespace guitest
