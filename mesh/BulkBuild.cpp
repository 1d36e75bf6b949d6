// Building all faces of a mesh at once, for meshes whose faces all agree in
// orientation (every file of a consistent mesh): the sides are sorted by edge
// instead of looked up one by one in the hash table, which leaves the edge
// set in its sorted form directly.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"

bool Mesh::addFacesInBulk(std::vector<int>& corners, const std::vector<std::uint32_t>& faceStart,
                          const std::function<void()>& beforeBuilding) {
    if (!faces.empty() || !halfEdges.empty() || faceStart.empty()) return false;
    // Progress in thousandths, at the end of each step: the shares are what
    // the steps took on large meshes (making the pairs takes most).
    static constexpr std::uint64_t kDoneAfter[] = {0, 5, 27, 66, 160, 231, 289, 850, 877, 975, 998, 1000};
    const auto stepsDone = [](int k) { progress::report(kDoneAfter[k], 1000); };
    const std::size_t sides = corners.size();
    const std::size_t faceCountToAdd = faceStart.size() - 1;
    if (sides >= std::numeric_limits<std::uint32_t>::max()) return false;

    // The side leaving corner s ends at the corner after it in its face:
    // worked out for triangles, listed for other faces.
    bool triangles = sides == 3 * faceCountToAdd;
    for (std::size_t f = 0; triangles && f < faceCountToAdd; ++f) triangles = faceStart[f] == 3 * f;
    std::vector<std::uint32_t> nextCorner;
    if (!triangles) {
        nextCorner.resize(sides);
        parallelFor(faceCountToAdd, 1 << 14, [&](std::size_t b, std::size_t e) {
            for (std::size_t f = b; f < e; ++f) {
                const std::uint32_t first = faceStart[f];
                const std::uint32_t end = faceStart[f + 1];
                for (std::uint32_t s = first; s < end; ++s) nextCorner[s] = s + 1 < end ? s + 1 : first;
            }
        });
    }
    stepsDone(1);
    const auto next = [&](std::uint32_t s) -> std::uint32_t {
        if (triangles) return s % 3 == 2 ? s - 2 : s + 1;
        return nextCorner[s];
    };
    // The sides by edge: counted out by their smaller vertex (a counting
    // sort, which keeps the face order within a vertex), then by the larger
    // one within each vertex's few sides. That is the edge-key order.
    const std::size_t nv = vertices.size();
    std::vector<std::uint32_t> start(nv + 1, 0);
    for (std::size_t s = 0; s < sides; ++s) {
        const int i = corners[s];
        const int j = corners[next(static_cast<std::uint32_t>(s))];
        ++start[static_cast<std::size_t>(std::min(i, j)) + 1];
    }
    stepsDone(2);
    for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> order(sides);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t s = 0; s < sides; ++s) {
            const int i = corners[s];
            const int j = corners[next(static_cast<std::uint32_t>(s))];
            order[fill[static_cast<std::size_t>(std::min(i, j))]++] = static_cast<std::uint32_t>(s);
        }
    }
    stepsDone(3);
    const auto higher = [&](std::uint32_t s) { return std::max(corners[s], corners[next(s)]); };
    for (std::size_t v = 0; v < nv; ++v) {
        // Stable by the larger vertex, so that sides of one edge stay in face
        // order. Most runs are a vertex's few sides: an insertion sort. A
        // vertex of high valence (a fan listed out of order) gets a merge
        // sort instead, which keeps it from taking quadratic time.
        constexpr std::uint32_t kShortRun = 32;
        if (start[v + 1] - start[v] > kShortRun) {
            std::stable_sort(order.begin() + start[v], order.begin() + start[v + 1],
                             [&](std::uint32_t a, std::uint32_t b) { return higher(a) < higher(b); });
            continue;
        }
        for (std::uint32_t k = start[v] + 1; k < start[v + 1]; ++k) {
            const std::uint32_t s = order[k];
            const int h = higher(s);
            std::uint32_t m = k;
            for (; m > start[v] && higher(order[m - 1]) > h; --m) order[m] = order[m - 1];
            order[m] = s;
        }
    }

    stepsDone(4);
    // One edge per run of sides with the same two vertices: one side, or two
    // running opposite ways. Anything else is for face-by-face adding to
    // decide.
    std::size_t edges = 0;
    for (std::size_t v = 0; v < nv; ++v) {
        for (std::uint32_t k = start[v]; k < start[v + 1];) {
            const int h = higher(order[k]);
            std::uint32_t run = 1;
            while (k + run < start[v + 1] && higher(order[k + run]) == h) ++run;
            if (run > 2) return false;
            if (run == 2 && corners[order[k]] == corners[order[k + 1]]) return false;  // the same direction twice
            k += run;
            ++edges;
        }
    }

    stepsDone(5);
    // From here on the mesh is built: the caller may let go of what it kept
    // in case it had to add the faces one by one.
    if (beforeBuilding) beforeBuilding();

    stepsDone(6);
    // The pairs, in key order. The first side of an edge in face order makes
    // it, as adding face by face would: its half-edge leaves the side's
    // first corner, the twin leaves the second, which makes the twin that
    // vertex's half-edge unless a later made side ends there too.
    std::vector<HalfEdge*> sideHalf(sides);
    std::vector<HalfEdgeSet::Entry> entries;
    entries.reserve(edges);
    std::vector<std::uint32_t> latestMade(nv, std::numeric_limits<std::uint32_t>::max());
    std::vector<HalfEdge*> latestTwin(nv, nullptr);
    for (std::size_t v = 0; v < nv; ++v) {
        if ((v & 0xFFFF) == 0xFFFF) {
            progress::report(kDoneAfter[6] + (kDoneAfter[7] - kDoneAfter[6]) * v / nv, 1000);
        }
        for (std::uint32_t k = start[v]; k < start[v + 1];) {
            const std::uint32_t made = order[k];
            const bool two = k + 1 < start[v + 1] && higher(order[k + 1]) == higher(made);
            const int i = corners[made];
            const int j = corners[next(made)];
            HalfEdge* a = newEdge(i, j);
            HalfEdge* b = a->twin;
            sideHalf[made] = a;
            if (two) sideHalf[order[k + 1]] = b;
            entries.push_back({HalfEdgeSet::packKey(i, j), i < j ? a : b});
            const auto head = static_cast<std::size_t>(j);
            if (latestMade[head] == std::numeric_limits<std::uint32_t>::max() || made > latestMade[head]) {
                latestMade[head] = made;
                latestTwin[head] = b;
            }
            k += two ? 2 : 1;
        }
    }
    stepsDone(7);
    std::vector<std::uint32_t>().swap(order);
    std::vector<std::uint32_t>().swap(start);
    std::vector<int>().swap(corners);
    for (std::size_t v = 0; v < nv; ++v)
        if (latestTwin[v] != nullptr) vertices[v]->halfEdge = latestTwin[v];

    stepsDone(8);
    // The faces, in order, with their sides linked around them.
    faces.reserve(faceCountToAdd);
    for (std::size_t f = 0; f < faceCountToAdd; ++f) {
        Face* face = facePool_.create();
        face->index = static_cast<std::int32_t>(f);
        face->halfEdge = sideHalf[faceStart[f]];
        faces.push_back(face);
    }
    stepsDone(9);
    parallelFor(faceCountToAdd, 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t f = b; f < e; ++f) {
            Face* face = faces[f];
            for (std::uint32_t s = faceStart[f]; s < faceStart[f + 1]; ++s) {
                sideHalf[s]->face = face;
                sideHalf[s]->next = sideHalf[next(s)];
            }
        }
    });
    stepsDone(10);
    halfEdges.adoptSorted(std::move(entries));
    stepsDone(11);
    return true;
}

void Mesh::truncateVertices(std::size_t n) {
    while (vertices.size() > n) {
        vertices.pop_back();
        vertexPool_.popBack();
    }
}
