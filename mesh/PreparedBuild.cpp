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
#include "mesh/Unfilled.h"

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

}  // namespace

void Mesh::addVertices(std::size_t n) { addVertices(n, {}); }

void Mesh::addVertices(std::size_t n, const std::function<void(std::size_t, Vertex&)>& init) {
    const std::size_t first = vertices.size();
    const auto stretches = vertexPool_.extendUnconstructed(n);
    vertices.resize(first + n);
    forEachIn(stretches, first, [this, &init](std::size_t i, Vertex* v) {
        std::construct_at(v);
        v->index = static_cast<std::int32_t>(i);
        if (init) init(i, *v);
        vertices[i] = v;
    });
}

void Mesh::adoptPreparedEdges(std::span<const int> corners, std::span<const std::uint32_t> faceStart,
                              std::span<const PreparedEdge> edges, UnfilledVector<HalfEdge*>& sides) {
    singleFans_ = false;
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

    // Both halves of every edge side by side in key order: half 2 k is the
    // first half of edge k, 2 k + 1 its second. Each half-edge is written
    // once, in full (fresh memory is dear: writing it again costs another
    // pass over all of it), in two passes over the pool's stretches: first
    // the sides and the edge set's entries, then the half-edges from them.
    const auto halfStretches = halfEdgePool_.extendUnconstructed(2 * edges.size());
    std::vector<std::size_t> stretchFirst(halfStretches.size() + 1, 0);
    for (std::size_t k = 0; k < halfStretches.size(); ++k)
        stretchFirst[k + 1] = stretchFirst[k] + halfStretches[k].size();
    // The other half of the one at position p of stretch k (an edge's two
    // halves may lie at the end of one stretch and the start of the next).
    const auto partner = [&](std::size_t k, std::size_t p) -> HalfEdge* {
        const std::span<HalfEdge>& here = halfStretches[k];
        if ((stretchFirst[k] + p) % 2 == 0)
            return p + 1 < here.size() ? here.data() + p + 1 : halfStretches[k + 1].data();
        return p > 0 ? here.data() + p - 1 : halfStretches[k - 1].data() + halfStretches[k - 1].size() - 1;
    };
    // body(stretch, position, half index, half) for every half, stretches
    // on several threads.
    const auto overHalves = [&](auto&& body) {
        const auto run = [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                HalfEdge* data = halfStretches[k].data();
                const std::size_t n = halfStretches[k].size();
                for (std::size_t p = 0; p < n; ++p) body(k, p, stretchFirst[k] + p, data + p);
            }
        };
        if (2 * edges.size() < (std::size_t{1} << 14)) {
            run(0, halfStretches.size());
        } else {
            parallelFor(halfStretches.size(), 1, run);
        }
    };

    // Each edge: the sides its halves are, its entry in the edge set, its
    // faceless half if it has one; and per vertex the latest side in face
    // order that made an edge ending there, whose twin becomes the vertex's
    // half-edge as when adding the faces one by one.
    sides.resize(sideCount);
    HalfEdgeSet::Entries entries(edges.size());
    UnfilledVector<std::uint32_t> latest = filledInParallel(vertices.size(), std::uint32_t{0});  // made side + 1
    std::vector<std::vector<HalfEdge*>> faceless(halfStretches.size());
    overHalves([&](std::size_t k, std::size_t p, std::size_t i, HalfEdge* a) {
        if (i % 2 != 0) return;
        const PreparedEdge& edge = edges[i / 2];
        HalfEdge* t = partner(k, p);
        const int from = corners[edge.made];
        const int to = corners[next(edge.made)];
        sides[edge.made] = a;
        if (edge.other != kNoCorner) {
            sides[edge.other] = t;
        } else {
            faceless[k].push_back(t);
        }
        entries[i / 2] = {edge.key, from < to ? a : t};
        raiseTo(latest[static_cast<std::size_t>(to)], edge.made + 1);
    });

    // The faces, each with the half-edge of its first side.
    const auto faceStretches = facePool_.extendUnconstructed(faceCountToAdd);
    faces.resize(faceCountToAdd);
    forEachIn(faceStretches, 0, [&](std::size_t i, Face* f) {
        std::construct_at(f);
        f->index = static_cast<std::int32_t>(i);
        f->halfEdge = sides[faceStart[i]];
        faces[i] = f;
    });

    // The half-edges, whole: the first half of an edge leaves the corner
    // that made it, the second the corner after it.
    const auto faceOfSide = [&](std::uint32_t s) -> std::size_t { return triangles ? s / 3 : faceOf[s]; };
    overHalves([&](std::size_t k, std::size_t p, std::size_t i, HalfEdge* h) {
        const PreparedEdge& edge = edges[i / 2];
        const bool second = i % 2 != 0;
        const std::uint32_t side = second ? edge.other : edge.made;
        std::construct_at(h);
        h->twin = partner(k, p);
        h->origin = vertices[static_cast<std::size_t>(corners[second ? next(edge.made) : edge.made])];
        if (side != kNoCorner) {
            h->face = faces[faceOfSide(side)];
            h->next = sides[next(side)];
            h->visited = true;  // what finalize's walks take a face side for
        }
    });
    parallelFor(vertices.size(), 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t v = b; v < e; ++v)
            if (latest[v] != 0) vertices[v]->halfEdge = sides[latest[v] - 1]->twin;
    });
    preparedBoundary_ = joinInParallel(faceless);
    halfEdges.adoptSorted(std::move(entries));
    preparedFor_ = {true, faces.size(), halfEdges.size()};
}

int Mesh::linkListedBoundaries() {
    const bool pointed = preparedFor_.pointed;
    boundarySides_.swap(preparedBoundary_);
    UnfilledVector<HalfEdge*>().swap(preparedBoundary_);
    preparedFor_ = {};
    boundaryListed_ = true;
    const std::span<HalfEdge* const> boundary = boundarySides_;

    // 1. Boundary vertices point at the boundary half-edge leaving them with
    //    the largest key (the build may have done so already). The list is in
    //    key order: that is the last one listed, found by its place instead
    //    of its key.
    if (!pointed) {
        UnfilledVector<std::uint32_t> last = filledInParallel(vertices.size(), std::uint32_t{0});  // place + 1
        parallelFor(boundary.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k)
                raiseTo(last[static_cast<std::size_t>(boundary[k]->origin->index)], static_cast<std::uint32_t>(k + 1));
        });
        parallelFor(boundary.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t k = b; k < e; ++k) {
                HalfEdge* h = boundary[k];
                if (last[static_cast<std::size_t>(h->origin->index)] == k + 1) h->origin->halfEdge = h;
            }
        });
    }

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

    // 3. The loops.
    return countBoundaryLoops(boundary);
}
