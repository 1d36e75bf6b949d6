// Completion and checks of a freshly read mesh, with its console report.

#include <string>

#include "mesh/Console.h"
#include "mesh/Mesh.h"

namespace {

bool onBoundary(const Vertex* v) { return v->halfEdge && !v->halfEdge->face; }

// Divides by the length unless it is zero: degenerate faces and unused
// vertices keep the zero normal instead of NaN.
void normalize(Vector3& n) {
    const double len = length(n);
    if (len > 0.0) n = n.scaled(1.0 / len);
}

}  // namespace

void Mesh::finalize(bool lengthsGiven) {
    // The mesh is complete: sort the half-edges once and drop the build index.
    halfEdges.compact();
    linkBoundaryLoops();
    checkManifold();
    checkConnected();
    computeNormals();
    if (hasUV) {
        for (Face* f : faces) f->textured = true;
        checkFlippedTriangles();
    }
    if (!lengthsGiven) computeEdgeLengths();
    printReport();
}

void Mesh::linkBoundaryLoops() {
    // 1. Boundary vertices point at a boundary half-edge leaving them: the
    //    last one in key order, that is the one with the largest key. The
    //    passes that do not depend on the order run over the element storage,
    //    which is much faster than the key order on large meshes.
    for (Vertex* v : vertices) v->isCone = false;  // scratch: "re-pointed in this pass"
    halfEdgePool_.forEach([](HalfEdge& h) {
        h.visited = false;
        if (h.face) return;
        Vertex* v = h.origin;
        if (!v->isCone || HalfEdgeSet::packKey(v->index, h.head()->index) > HalfEdgeSet::packKey(v->index, v->halfEdge->head()->index)) {
            v->halfEdge = &h;
            v->isCone = true;
        }
    });
    for (Vertex* v : vertices) v->isCone = false;

    // 2. At each boundary vertex, turn from its boundary half-edge h across the
    //    faces to the boundary half-edge b arriving there, and link b -> h.
    //    The turn g -> g.twin.next never revisits a half-edge and never comes
    //    back to h (h has no face, so it is no face's next), so it ends.
    for (Vertex* v : vertices) {
        HalfEdge* h = v->halfEdge;
        if (!h || h->face) continue;
        HalfEdge* g = h;
        while (g->twin->face) g = g->twin->next;
        g->twin->next = h;
    }

    // 3. Count the loops. Where several boundary fans meet at one vertex, only
    //    the fan of its halfEdge is linked and the others leave open chains;
    //    a walk stops at a half-edge without next or at one already walked,
    //    and only walks that close count as loops.
    int count = 0;
    halfEdgePool_.forEach([](HalfEdge& h) {
        if (h.face) h.visited = true;
    });
    halfEdgePool_.forEach([&count](HalfEdge& h) {
        if (h.visited) return;
        HalfEdge* g = &h;
        for (;;) {
            g->visited = true;
            g = g->next;
            if (g == &h) {
                ++count;
                break;
            }
            if (!g || g->visited) break;
        }
    });

    // 4. Ears: faces with more than two corners on the boundary.
    std::string ears;
    for (const Face* f : faces) {
        int corners = 0;
        const HalfEdge* e = f->halfEdge;
        do {
            if (onBoundary(e->origin)) ++corners;
            e = e->next;
        } while (e != f->halfEdge);
        if (corners > 2) {
            ears += ears.empty() ? "Face(s) " : ", ";
            ears += std::to_string(f->index);
        }
    }
    if (!ears.empty()) console::err(ears + " are ears. This could cause a problem when mapping to unit disk.");

    console::err("This mesh has " + std::to_string(count) + " boundary loop(s).");
}

bool Mesh::checkManifold() {
    halfEdgePool_.forEach([](HalfEdge& h) { h.visited = false; });
    // Turning around v visits only half-edges leaving v, each at most once,
    // and an unlinked boundary fan (next missing) ends the turn early; so all
    // half-edges were reached exactly when the turns counted all of them.
    std::size_t reached = 0;
    for (Vertex* v : vertices) {
        HalfEdge* start = v->halfEdge;
        if (!start) continue;
        HalfEdge* g = start;
        do {
            g->visited = true;
            ++reached;
            g = g->twin->next;
        } while (g && g != start);
    }
    if (reached == halfEdges.size()) return true;
    for (const HalfEdge* h : halfEdges) {
        if (!h->visited) {
            console::err("Mesh is not manifold - more then one disk at vertex " + std::to_string(h->origin->index));
            return false;
        }
    }
    return true;
}

bool Mesh::checkConnected() {
    for (Vertex* v : vertices) v->isCone = false;
    for (const Face* f : faces) {
        const HalfEdge* e = f->halfEdge;
        do {
            e->origin->isCone = true;
            e = e->next;
        } while (e != f->halfEdge);
    }
    bool connected = true;
    for (const Vertex* v : vertices) {
        if (!v->isCone) {
            console::err("Vertex " + std::to_string(v->index) + " is not connected.");
            connected = false;
            break;
        }
    }
    for (Vertex* v : vertices) v->isCone = false;
    return connected;
}

void Mesh::computeNormals() {
    for (Vertex* v : vertices) v->normal = Vector3();
    for (Face* f : faces) {
        const HalfEdge* h0 = f->halfEdge;
        const Vector3& p0 = h0->origin->position;
        const Vector3& p1 = h0->next->origin->position;
        const Vector3& p2 = h0->next->next->origin->position;
        const Vector3 n = cross(p1 - p0, p2 - p0);
        f->normal = n;
        const HalfEdge* e = h0;
        do {
            e->origin->normal += n;  // not yet normalised: larger faces weigh more
            e = e->next;
        } while (e != h0);
        normalize(f->normal);
    }
    for (Vertex* v : vertices) normalize(v->normal);
}

void Mesh::checkFlippedTriangles() {
    console::err("Has UV");
    for (Face* f : faces) {
        const HalfEdge* h0 = f->halfEdge;
        const Vector3& t0 = h0->origin->texCoord;
        const Vector3& t1 = h0->next->origin->texCoord;
        const Vector3& t2 = h0->next->next->origin->texCoord;
        const double area2 = (t1.x - t0.x) * (t2.y - t0.y) - (t1.y - t0.y) * (t2.x - t0.x);
        if (area2 < 0.0) {
            console::out("Flipped triangle " + std::to_string(f->index));
            f->marked = true;
        }
    }
}

void Mesh::computeEdgeLengths() {
    halfEdgePool_.forEach([](HalfEdge& h) { h.length = length(h.head()->position - h.origin->position); });
}

void Mesh::printReport() const {
    console::out("*--------------------*");
    console::out("* Faces:    " + std::to_string(faceCount()));
    console::out("* Edges:    " + std::to_string(edgeCount()));
    console::out("* Vertices: " + std::to_string(vertexCount()));
    console::out("*--------------------*");
    console::out("");
}
