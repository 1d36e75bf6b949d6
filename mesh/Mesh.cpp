#include "mesh/Mesh.h"

#include <cmath>

#include <algorithm>
#include <utility>

void Bounds::add(const Vector3& p) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
}

void Bounds::add(const Bounds& o) {
    lo = {std::fmin(lo.x, o.lo.x), std::fmin(lo.y, o.lo.y), std::fmin(lo.z, o.lo.z)};
    hi = {std::fmax(hi.x, o.hi.x), std::fmax(hi.y, o.hi.y), std::fmax(hi.z, o.hi.z)};
}

Mesh::~Mesh() {
    // The pools own the element storage; drop the containers first so that no
    // pointer into freed storage is left behind.
    halfEdges.clear();
    vertices.clear();
    faces.clear();
}

void Mesh::reserveFaces(std::size_t n) { faces.reserve(n); }

Vertex* Mesh::addVertex(const Vector3& position) {
    Vertex* v = vertexPool_.create();
    v->position = position;
    v->index = static_cast<std::int32_t>(vertices.size());
    vertices.push_back(v);
    return v;
}

HalfEdge* Mesh::newEdge(int i, int j) {
    HalfEdge* a = halfEdgePool_.create();
    HalfEdge* b = halfEdgePool_.create();
    a->origin = vertices[static_cast<std::size_t>(i)];
    b->origin = vertices[static_cast<std::size_t>(j)];
    a->twin = b;
    b->twin = a;
    return a;
}

HalfEdge* Mesh::obtainEdge(int i, int j, bool& created) {
    created = false;
    const HalfEdgeSet::Probe probe = halfEdges.probe(i, j);
    if (HalfEdge* h = probe.found) {
        // A free half-edge made earlier as the outer half of a neighbour's side
        // is reused; one that already has a face means the directed side is
        // taken.
        return h->face ? nullptr : h;
    }
    // The two halves are created, inserted and removed together, so a lone
    // j -> i half-edge cannot exist here.
    HalfEdge* a = newEdge(i, j);
    HalfEdge* b = a->twin;
    halfEdges.insertPairAt(probe, a, b);
    b->origin->halfEdge = b;
    created = true;
    return a;
}

HalfEdge* Mesh::addEdge(int i, int j) {
    singleFans_ = false;
    const int n = vertexCount();
    if (i < 0 || j < 0 || i >= n || j >= n || i == j) return nullptr;
    bool created = false;
    return obtainEdge(i, j, created);
}

Face* Mesh::addFace(std::span<const int> corners) {
    singleFans_ = false;
    const std::size_t n = corners.size();
    if (n < 3) return nullptr;
    const int vcount = vertexCount();
    for (const int c : corners)
        if (c < 0 || c >= vcount) return nullptr;
    if (hasRepeatedCorner(corners)) return nullptr;
    for (std::size_t k = 0; k < n; ++k) halfEdges.prefetch(corners[k], corners[(k + 1) % n]);

    Face* f = facePool_.create();
    f->index = static_cast<std::int32_t>(faces.size());

    // Everything this call changes is logged, so that a failed side can undo
    // it all and leave the mesh as it was.
    undo_.clear();
    HalfEdge* first = nullptr;
    HalfEdge* prev = nullptr;
    for (std::size_t k = 0; k < n; ++k) {
        const int i = corners[k];
        const int j = corners[(k + 1) % n];
        Vertex* head = vertices[static_cast<std::size_t>(j)];
        HalfEdge* headWas = head->halfEdge;
        bool isNew = false;
        HalfEdge* h = obtainEdge(i, j, isNew);
        if (!h) {
            rollBack();
            facePool_.popBack();
            return nullptr;
        }
        undo_.push_back({h, h->next, head, headWas, isNew});
        h->face = f;
        if (prev) prev->next = h;
        else first = h;
        prev = h;
    }

    prev->next = first;
    f->halfEdge = first;
    faces.push_back(f);
    return f;
}

void Mesh::rollBack() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        if (it->created) {
            halfEdges.erasePair(it->h);
            it->head->halfEdge = it->headWas;
            // Created pairs are the most recent pool elements, newest last.
            halfEdgePool_.popBack();
            halfEdgePool_.popBack();
        } else {
            it->h->face = nullptr;
            it->h->next = it->next;
        }
    }
    undo_.clear();
}

bool Mesh::hasRepeatedCorner(std::span<const int> corners) {
    const std::size_t n = corners.size();
    if (n <= 16) {
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                if (corners[a] == corners[b]) return true;
        return false;
    }
    scratch_.clear();
    scratch_.insert(scratch_.end(), corners.begin(), corners.end());
    std::sort(scratch_.begin(), scratch_.end());
    return std::adjacent_find(scratch_.begin(), scratch_.end()) != scratch_.end();
}
