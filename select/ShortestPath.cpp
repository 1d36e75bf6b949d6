#include "select/ShortestPath.h"

#include "mesh/Traversal.h"

PathCandidate PathHeap::pop() {
    const PathCandidate top = a_[0];
    if (a_.size() == 1) {
        a_.clear();
        return top;
    }
    const PathCandidate last = a_.back();
    a_.pop_back();
    const std::size_t n = a_.size();
    std::size_t hole = 0;
    for (;;) {
        const std::size_t right = 2 * hole + 2;
        if (right >= n) {
            break;
        }
        // The right child, or the left one when the right is strictly
        // greater; computed without a branch, which would be mispredicted
        // about every other time.
        const std::size_t child = right - static_cast<std::size_t>(a_[right].distance > a_[right - 1].distance);
        a_[hole] = a_[child];
        hole = child;
    }
    if (2 * hole + 1 < n) {
        a_[hole] = a_[2 * hole + 1];
        hole = 2 * hole + 1;
    }
    moveUp(hole, last);
    return top;
}

std::size_t PathScratch::bytes() const {
    return firstOut.capacity() * sizeof(std::uint32_t) + outHead.capacity() * sizeof(std::int32_t) +
           outLength.capacity() * sizeof(double) + settled.capacity() * sizeof(std::uint8_t) +
           reachedFrom.capacity() * sizeof(std::int32_t) + queue.capacity() * sizeof(PathCandidate);
}

void PathScratch::release() { *this = PathScratch(); }

namespace {

bool isVertexOf(const Mesh& mesh, const Vertex* v) {
    return v != nullptr && v->index >= 0 && v->index < mesh.vertexCount() &&
           mesh.vertices[static_cast<std::size_t>(v->index)] == v;
}

// The adjacency of `mesh` in turning order, unless the scratch holds it.
void prepareAdjacency(const Mesh& mesh, std::uint64_t document, PathScratch& s) {
    if (s.held && s.document == document && s.vertexCount == mesh.vertices.size() &&
        s.halfEdgeCount == mesh.halfEdges.size()) {
        return;
    }
    s.held = true;
    s.document = document;
    s.vertexCount = mesh.vertices.size();
    s.halfEdgeCount = mesh.halfEdges.size();
    s.firstOut.clear();
    s.outHead.clear();
    s.outLength.clear();
    s.firstOut.reserve(s.vertexCount + 1);
    s.outHead.reserve(s.halfEdgeCount);
    s.outLength.reserve(s.halfEdgeCount);
    Vertex* const* const vertices = mesh.vertices.data();
    const std::size_t n = s.vertexCount;
    for (std::size_t i = 0; i < n; ++i) {
        // Bound by memory: start loading the records a few vertices ahead,
        // each a step further along its chain.
        if (i + 16 < n) {
            __builtin_prefetch(vertices[i + 16]);
        }
        if (i + 8 < n && vertices[i + 8]->halfEdge != nullptr) {
            __builtin_prefetch(vertices[i + 8]->halfEdge);
        }
        if (i + 4 < n && vertices[i + 4]->halfEdge != nullptr) {
            const HalfEdge* h = vertices[i + 4]->halfEdge;
            __builtin_prefetch(h->twin);
            __builtin_prefetch(h->twin->origin);
        }
        s.firstOut.push_back(static_cast<std::uint32_t>(s.outHead.size()));
        for (const HalfEdge* h : outgoing(vertices[i])) {
            s.outHead.push_back(h->twin->origin->index);
            s.outLength.push_back(h->length);
        }
    }
    s.firstOut.push_back(static_cast<std::uint32_t>(s.outHead.size()));
}

// The half-edge from vertex u to vertex w (the one the search stepped along).
HalfEdge* halfEdgeBetween(const Mesh& mesh, std::int32_t u, std::int32_t w) {
    for (HalfEdge* h : outgoing(mesh.vertices[static_cast<std::size_t>(u)])) {
        if (h->twin->origin->index == w) {
            return h;
        }
    }
    return nullptr;  // not reached: the search only steps along such half-edges
}

}  // namespace

std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to, PathScratch& scratch,
                                    std::uint64_t document) {
    std::vector<HalfEdge*> path;
    if (!isVertexOf(mesh, from) || !isVertexOf(mesh, to)) {
        return path;
    }
    PathScratch& s = scratch;
    prepareAdjacency(mesh, document, s);
    s.settled.assign(s.vertexCount, 0);
    s.reachedFrom.assign(s.vertexCount, -1);
    std::uint8_t* const settled = s.settled.data();
    std::int32_t* const reachedFrom = s.reachedFrom.data();
    const std::uint32_t* const first = s.firstOut.data();
    const std::int32_t* const head = s.outHead.data();
    const double* const length = s.outLength.data();
    PathHeap& queue = s.queue;
    queue.clear();

    const std::int32_t target = to->index;
    queue.push({0.0, from->index, -1});
    while (!queue.empty()) {
        const PathCandidate t = queue.pop();
        const auto u = static_cast<std::size_t>(t.vertexIndex);
        if (settled[u]) {
            continue;  // a later, stale entry of a vertex already taken
        }
        reachedFrom[u] = t.fromIndex;
        if (t.vertexIndex == target) {
            break;
        }
        settled[u] = 1;
        // Every neighbour not yet taken is queued, also when it is queued
        // already at a shorter distance: the queue's order among equal
        // distances depends on all its entries.
        for (std::uint32_t k = first[u], end = first[u + 1]; k < end; ++k) {
            const std::int32_t w = head[k];
            if (!settled[w]) {
                queue.push({t.distance + length[k], w, t.vertexIndex});
            }
        }
    }
    // When the end was never taken, reachedFrom[target] is still -1.
    for (std::int32_t at = target, previous = reachedFrom[target]; previous >= 0;
         at = previous, previous = reachedFrom[previous]) {
        HalfEdge* h = halfEdgeBetween(mesh, previous, at);
        if (h == nullptr) {
            return {};  // an adjacency of another mesh: no path rather than a broken one
        }
        path.push_back(h);
    }
    return path;
}

std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to, PathScratch& scratch) {
    return shortestPath(mesh, from, to, scratch, 0);
}

std::vector<HalfEdge*> shortestPath(const Mesh& mesh, const Vertex* from, const Vertex* to) {
    PathScratch scratch;
    return shortestPath(mesh, from, to, scratch);
}
