// Building a mesh from edges worked out beforehand. A mesh cut open from a
// finalized one knows every edge, its two sides and its key already, so
// nothing is sorted or looked up here: the elements are made in the pools in
// the order addFacesInBulk makes them, and every pass runs on several
// threads.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/Parallel.h"

namespace {

constexpr std::uint32_t kNoCorner = PreparedEdge::kNoCorner;

// Runs f(index, element) for every element of the stretches of pool storage,
// `first` being the index of the first; the stretches go to different
// threads.
template <typename T, typename F>
void forEachIn(const std::vector<std::span<T>>& stretches, std::size_t first, F&& f) {
    std::vector<std::size_t> start(stretches.size());
    std::size_t at = first;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        start[k] = at;
        at += stretches[k].size();
    }
    const auto run = [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            T* data = stretches[k].data();
            const std::size_t n = stretches[k].size();
            for (std::size_t i = 0; i < n; ++i) f(start[k] + i, data + i);
        }
    };
    if (at - first < (std::size_t{1} << 14)) {
        run(0, stretches.size());
    } else {
        parallelFor(stretches.size(), 1, run);
    }
}

// Raises `slot` to `value` unless it holds more already.
void raiseTo(std::uint32_t& slot, std::uint32_t value) {
    std::atomic_ref<std::uint32_t> a(slot);
    std::uint32_t was = a.load(std::memory_order_relaxed);
    while (was < value && !a.compare_exchange_weak(was, value, std::memory_order_relaxed)) {
    }
}

void raiseTo(std::uint64_t& slot, std::uint64_t value) {
    std::atomic_ref<std::uint64_t> a(slot);
    std::uint64_t was = a.load(std::memory_order_relaxed);
    while (was < value && !a.compare_exchange_weak(was, value, std::memory_order_relaxed)) {
    }
}

std::uint64_t keyOf(const HalfEdge* h) { return HalfEdgeSet::packKey(h->origin->index, h->head()->index); }

}  // namespace

void Mesh::addVertices(std::size_t n) {
    const std::size_t first = vertices.size();
    const auto stretches = vertexPool_.extendUnconstructed(n);
    vertices.resize(first + n);
    forEachIn(stretches, first, [this](std::size_t i, Vertex* v) {
        std::construct_at(v);
        v->index = static_cast<std::int32_t>(i);
        vertices[i] = v;
    });
}

void Mesh::adoptPreparedEdges(std::span<const int> corners, std::span<const std::uint32_t> faceStart,
                              std::span<const PreparedEdge> edges, std::vector<HalfEdge*>& sides) {
    const std::size_t sideCount = corners.size();
    const std::size_t faceCountToAdd = faceStart.empty() ? 0 : faceStart.size() - 1;
    const bool triangles = sideCount == 3 * faceCountToAdd;
    std::vector<std::uint32_t> faceOf;
    if (!triangles) {
        faceOf.resize(sideCount);
        parallelFor(faceCountToAdd, 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t f = b; f < e; ++f)
                for (std::uint32_t s = faceStart[f]; s < faceStart[f + 1]; ++s) faceOf[s] = static_cast<std::uint32_t>(f);
        });
    }
    const auto next = [&](std::uint32_t s) -> std::uint32_t {
        if (triangles) return s % 3 == 2 ? s - 2 : s + 1;
        const std::uint32_t f = faceOf[s];
        return s + 1 < faceStart[f + 1] ? s + 1 : faceStart[f];
    };

    // The faces, and both halves of every edge side by side in key order.
    const auto faceStretches = facePool_.extendUnconstructed(faceCountToAdd);
    faces.resize(faceCountToAdd);
    forEachIn(faceStretches, 0, [this](std::size_t i, Face* f) {
        std::construct_at(f);
        f->index = static_cast<std::int32_t>(i);
        faces[i] = f;
    });
    std::vector<HalfEdge*> half(2 * edges.size());
    forEachIn(halfEdgePool_.extendUnconstructed(half.size()), 0, [&half](std::size_t i, HalfEdge* h) {
        std::construct_at(h);
        half[i] = h;
    });

    // Each edge: its halves, the sides they are, its entry in the edge set;
    // and per vertex the latest side in face order that made an edge ending
    // there, whose twin becomes the vertex's half-edge as when adding the
    // faces one by one.
    sides.resize(sideCount);
    std::vector<HalfEdgeSet::Entry> entries(edges.size());
    std::vector<std::uint32_t> latest(vertices.size(), 0);  // made side + 1
    parallelFor(edges.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const PreparedEdge& edge = edges[k];
            HalfEdge* a = half[2 * k];
            HalfEdge* t = half[2 * k + 1];
            const int i = corners[edge.made];
            const int j = corners[next(edge.made)];
            a->origin = vertices[static_cast<std::size_t>(i)];
            t->origin = vertices[static_cast<std::size_t>(j)];
            a->twin = t;
            t->twin = a;
            sides[edge.made] = a;
            if (edge.other != kNoCorner) sides[edge.other] = t;
            entries[k] = {edge.key, i < j ? a : t};
            raiseTo(latest[static_cast<std::size_t>(j)], edge.made + 1);
        }
    });
    parallelFor(faceCountToAdd, 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            Face* face = faces[f];
            face->halfEdge = sides[faceStart[f]];
            for (std::uint32_t s = faceStart[f]; s < faceStart[f + 1]; ++s) {
                HalfEdge* h = sides[s];
                h->face = face;
                h->next = sides[next(s)];
                h->visited = true;  // what finalize's walks take a face side for
            }
        }
    });
    parallelFor(vertices.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t v = b; v < e; ++v)
            if (latest[v] != 0) vertices[v]->halfEdge = sides[latest[v] - 1]->twin;
    });
    preparedBoundary_.clear();
    for (std::size_t k = 0; k < edges.size(); ++k)
        if (edges[k].other == kNoCorner) preparedBoundary_.push_back(half[2 * k + 1]);
    halfEdges.adoptSorted(std::move(entries));
}

int Mesh::linkListedBoundaries() {
    boundarySides_.swap(preparedBoundary_);
    std::vector<HalfEdge*>().swap(preparedBoundary_);
    boundaryListed_ = true;
    const std::vector<HalfEdge*>& boundary = boundarySides_;

    // 1. Boundary vertices point at the boundary half-edge leaving them with
    //    the largest key.
    std::vector<std::uint64_t> best(vertices.size(), 0);  // key + 1
    parallelFor(boundary.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            raiseTo(best[static_cast<std::size_t>(boundary[k]->origin->index)], keyOf(boundary[k]) + 1);
    });
    parallelFor(boundary.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            HalfEdge* h = boundary[k];
            if (best[static_cast<std::size_t>(h->origin->index)] == keyOf(h) + 1) h->origin->halfEdge = h;
        }
    });

    // 2. At each boundary vertex, turn from its boundary half-edge h across
    //    the faces to the boundary half-edge arriving there and link it to h.
    //    The turns read only face sides and each writes the half-edge
    //    arriving at its own vertex, so they run side by side.
    parallelFor(boundary.size(), 1 << 13, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            HalfEdge* h = boundary[k];
            if (h->origin->halfEdge != h) continue;
            HalfEdge* g = h;
            while (g->twin->face) g = g->twin->next;
            g->twin->next = h;
        }
    });

    // 3. The loops, counted as finalize counts them: only walks that close.
    int count = 0;
    for (HalfEdge* start : boundary) {
        if (start->visited) continue;
        HalfEdge* g = start;
        for (;;) {
            g->visited = true;
            g = g->next;
            if (g == start) {
                ++count;
                break;
            }
            if (!g || g->visited) break;
        }
    }
    return count;
}
