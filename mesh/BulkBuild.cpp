// Building all faces of a mesh at once, for meshes whose faces all agree in
// orientation (every file of a consistent mesh): the sides are sorted by edge
// instead of looked up one by one in the hash table, which leaves the edge
// set in its sorted form directly.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/Parallel.h"
#include "mesh/Progress.h"
#include "mesh/Unfilled.h"

namespace {

// The face sides of a list of faces sorted by edge, as adding them all at
// once needs them: counted out by their smaller vertex (a counting sort, on
// several threads), then sorted by the larger one and, for the two sides of
// one edge, by face order within each vertex's few sides. That is the
// edge-key order.
struct SortedSides {
    bool triangles = true;
    std::vector<std::uint32_t> nextCorner;  // listed for faces of more than three corners
    std::vector<std::uint32_t> start;       // per vertex, its sides' run in `order`
    std::unique_ptr<std::uint32_t[]> order;  // the sides (corners) in edge-key order
    std::vector<std::uint32_t> edgeStart;   // per vertex, its first edge; the last entry is the edge count

    // The side leaving corner s ends at the corner after it in its face.
    std::uint32_t next(std::uint32_t s) const {
        if (triangles) return s % 3 == 2 ? s - 2 : s + 1;
        return nextCorner[s];
    }
};

// Sorts the sides of `corners`; false when they cannot go in at once (some
// directed side occurs twice, or an edge has more than two sides).
// `stepsDone(k)` reports the end of step k (1 to 4).
template <class StepsDone>
bool sortSides(std::span<const int> corners, const std::vector<std::uint32_t>& faceStart, std::size_t nv,
               SortedSides& out, StepsDone&& stepsDone) {
    const std::size_t sides = corners.size();
    const std::size_t faceCountToAdd = faceStart.size() - 1;
    bool triangles = sides == 3 * faceCountToAdd;
    for (std::size_t f = 0; triangles && f < faceCountToAdd; ++f) triangles = faceStart[f] == 3 * f;
    out.triangles = triangles;
    std::vector<std::uint32_t>& nextCorner = out.nextCorner;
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
    const auto next = [&out](std::uint32_t s) { return out.next(s); };
    const auto lower = [&](std::size_t s) {
        return static_cast<std::size_t>(std::min(corners[s], corners[next(static_cast<std::uint32_t>(s))]));
    };
    std::vector<std::uint32_t>& start = out.start;
    start.assign(nv + 1, 0);
    parallelFor(sides, 1 << 16, [&](std::size_t b, std::size_t e) {
        for (std::size_t s = b; s < e; ++s)
            std::atomic_ref<std::uint32_t>(start[lower(s) + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    stepsDone(2);
    for (std::size_t v = 0; v < nv; ++v) start[v + 1] += start[v];
    out.order = unfilled<std::uint32_t>(sides);  // each place taken once below
    std::uint32_t* const order = out.order.get();
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        parallelFor(sides, 1 << 16, [&](std::size_t b, std::size_t e) {
            for (std::size_t s = b; s < e; ++s) {
                const std::uint32_t at =
                    std::atomic_ref<std::uint32_t>(fill[lower(s)]).fetch_add(1, std::memory_order_relaxed);
                order[at] = static_cast<std::uint32_t>(s);
            }
        });
    }
    stepsDone(3);
    const auto higher = [&](std::uint32_t s) { return std::max(corners[s], corners[next(s)]); };
    // Per vertex, on several threads: its sides sorted by the larger vertex,
    // and the number of edges they make (0xFFFFFFFF where they cannot be
    // added at once).
    constexpr std::uint32_t kRefused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t>& edgeStart = out.edgeStart;
    edgeStart.assign(nv + 1, 0);
    std::atomic<bool> refused{false};
    parallelFor(nv, 1 << 14, [&](std::size_t vb, std::size_t ve) {
        for (std::size_t v = vb; v < ve; ++v) {
            // By the larger vertex, and sides of one edge in face order. Most
            // runs are a vertex's few sides: an insertion sort. A vertex of
            // high valence (a fan listed out of order) gets std::sort
            // instead, which keeps it from taking quadratic time.
            constexpr std::uint32_t kShortRun = 32;
            if (start[v + 1] - start[v] > kShortRun) {
                std::sort(order + start[v], order + start[v + 1], [&](std::uint32_t a, std::uint32_t b) {
                    const int ha = higher(a), hb = higher(b);
                    return ha != hb ? ha < hb : a < b;
                });
            } else {
                for (std::uint32_t k = start[v] + 1; k < start[v + 1]; ++k) {
                    const std::uint32_t s = order[k];
                    const int h = higher(s);
                    std::uint32_t m = k;
                    for (; m > start[v]; --m) {
                        const int hp = higher(order[m - 1]);
                        if (hp < h || (hp == h && order[m - 1] < s)) break;
                        order[m] = order[m - 1];
                    }
                    order[m] = s;
                }
            }
            // One edge per run of sides with the same two vertices: one side,
            // or two running opposite ways. Anything else is for face-by-face
            // adding to decide.
            std::uint32_t count = 0;
            for (std::uint32_t k = start[v]; k < start[v + 1];) {
                const int h = higher(order[k]);
                std::uint32_t run = 1;
                while (k + run < start[v + 1] && higher(order[k + run]) == h) ++run;
                if (run > 2 || (run == 2 && corners[order[k]] == corners[order[k + 1]])) {
                    count = kRefused;
                    break;
                }
                k += run;
                ++count;
            }
            if (count == kRefused) {
                refused.store(true, std::memory_order_relaxed);
                return;
            }
            edgeStart[v + 1] = count;
        }
    });
    stepsDone(4);
    if (refused.load()) return false;
    for (std::size_t v = 0; v < nv; ++v) edgeStart[v + 1] += edgeStart[v];
    return true;
}

}  // namespace


bool Mesh::addFacesInBulk(std::vector<int>& corners, const std::vector<std::uint32_t>& faceStart,
                          const std::function<void()>& beforeBuilding, bool keepCorners) {
    if (!faces.empty() || !halfEdges.empty() || faceStart.empty()) return false;
    singleFans_ = false;
    // Progress in thousandths, at the end of each step: the shares are what
    // the steps took on large meshes (making the pairs takes most).
    static constexpr std::uint64_t kDoneAfter[] = {0, 5, 27, 66, 160, 231, 289, 850, 877, 975, 998, 1000};
    const auto stepsDone = [](int k) { progress::report(kDoneAfter[k], 1000); };
    const std::size_t sides = corners.size();
    const std::size_t faceCountToAdd = faceStart.size() - 1;
    if (sides >= std::numeric_limits<std::uint32_t>::max()) return false;
    const std::size_t nv = vertices.size();
    SortedSides sorted;
    if (!sortSides(std::span<const int>(corners), faceStart, nv, sorted, stepsDone)) return false;
    const auto next = [&sorted](std::uint32_t s) { return sorted.next(s); };
    const auto higher = [&](std::uint32_t s) { return std::max(corners[s], corners[next(s)]); };
    std::vector<std::uint32_t>& start = sorted.start;
    const std::uint32_t* const order = sorted.order.get();
    std::vector<std::uint32_t>& edgeStart = sorted.edgeStart;
    const std::size_t edges = edgeStart[nv];

    stepsDone(5);
    // From here on the mesh is built: the caller may let go of what it kept
    // in case it had to add the faces one by one.
    if (beforeBuilding) beforeBuilding();

    stepsDone(6);
    // The pairs, in key order, made per vertex on several threads (the
    // edges of a run of vertices are a run of pairs in the pool). The first
    // side of an edge in face order makes it, as adding face by face would:
    // its half-edge leaves the side's first corner, the twin leaves the
    // second, which makes the twin that vertex's half-edge unless a later
    // made side ends there too.
    const auto stretches = halfEdgePool_.extendUnconstructed(2 * edges);
    std::vector<std::size_t> stretchFirst(stretches.size() + 1, 0);
    for (std::size_t k = 0; k < stretches.size(); ++k) stretchFirst[k + 1] = stretchFirst[k] + stretches[k].size();
    // Every side is a half of one edge and every edge gets its entry: both
    // are written whole below.
    auto sideHalf = unfilled<HalfEdge*>(sides);
    HalfEdgeSet::Entries entries(edges);
    UnfilledVector<std::uint32_t> latest = filledInParallel(nv, std::uint32_t{0});  // made side + 1
    constexpr std::size_t kChunk = 1 << 14;    // vertices
    const std::size_t chunks = (nv + kChunk - 1) / kChunk;
    // The faceless halves, in key order, each written at its place in the
    // list by the chunk that makes it: every edge has two halves and every
    // side is one, so a chunk of vertices makes as many as its edges' halves
    // outnumber its sides.
    std::vector<std::size_t> facelessFirst(chunks + 1, 0);
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t vb = c * kChunk;
        const std::size_t ve = std::min(nv, vb + kChunk);
        facelessFirst[c + 1] = facelessFirst[c] + 2 * (edgeStart[ve] - edgeStart[vb]) - (start[ve] - start[vb]);
    }
    UnfilledVector<HalfEdge*> boundary(facelessFirst[chunks]);  // each place written once below
    // Per vertex, the place + 1 of the last faceless half leaving it, which
    // finalize's linking makes its half-edge.
    UnfilledVector<std::uint32_t> lastFaceless = filledInParallel(boundary.empty() ? 0 : nv, std::uint32_t{0});
    parallelFor(chunks, 1, [&](std::size_t c0, std::size_t c1) {
        for (std::size_t c = c0; c < c1; ++c) {
            const std::size_t vb = c * kChunk;
            const std::size_t ve = std::min(nv, vb + kChunk);
            std::size_t e = edgeStart[vb];
            if (e == edgeStart[ve]) continue;
            std::size_t placed = facelessFirst[c];
            // The stretch and place of half-edge 2 e, then on one by one.
            std::size_t k = static_cast<std::size_t>(
                std::upper_bound(stretchFirst.begin(), stretchFirst.end(), 2 * e) - stretchFirst.begin() - 1);
            std::size_t p = 2 * e - stretchFirst[k];
            const auto take = [&]() {
                if (p == stretches[k].size()) {
                    ++k;
                    p = 0;
                }
                return stretches[k].data() + p++;
            };
            for (std::size_t v = vb; v < ve; ++v) {
                for (std::uint32_t r = start[v]; r < start[v + 1];) {
                    const std::uint32_t made = order[r];
                    const bool two = r + 1 < start[v + 1] && higher(order[r + 1]) == higher(made);
                    const int i = corners[made];
                    const int j = corners[next(made)];
                    HalfEdge* a = std::construct_at(take());
                    HalfEdge* b = std::construct_at(take());
                    a->origin = vertices[static_cast<std::size_t>(i)];
                    b->origin = vertices[static_cast<std::size_t>(j)];
                    a->twin = b;
                    b->twin = a;
                    sideHalf[made] = a;
                    if (two) {
                        sideHalf[order[r + 1]] = b;
                    } else {
                        // Later places hold larger keys: the highest raise wins.
                        boundary[placed] = b;
                        raiseTo(lastFaceless[static_cast<std::size_t>(j)], static_cast<std::uint32_t>(++placed));
                    }
                    entries[e++] = {HalfEdgeSet::packKey(i, j), i < j ? a : b};
                    raiseTo(latest[static_cast<std::size_t>(j)], made + 1);
                    r += two ? 2 : 1;
                }
            }
        }
    });
    stepsDone(7);
    sorted.order.reset();
    std::vector<std::uint32_t>().swap(start);
    std::vector<std::uint32_t>().swap(edgeStart);
    if (!keepCorners) std::vector<int>().swap(corners);
    // A vertex's half-edge: the twin of the latest side made that ends there,
    // as adding face by face leaves it; at the boundary the last faceless
    // half leaving it, as the linking would re-point it.
    parallelFor(nv, 1 << 15, [&](std::size_t b, std::size_t e) {
        for (std::size_t v = b; v < e; ++v) {
            if (!lastFaceless.empty() && lastFaceless[v] != 0) {
                vertices[v]->halfEdge = boundary[lastFaceless[v] - 1];
            } else if (latest[v] != 0) {
                vertices[v]->halfEdge = sideHalf[latest[v] - 1]->twin;
            }
        }
    });
    UnfilledVector<std::uint32_t>().swap(latest);
    UnfilledVector<std::uint32_t>().swap(lastFaceless);

    stepsDone(8);
    // The faces, in order, with their sides linked around them.
    const auto faceStretches = facePool_.extendUnconstructed(faceCountToAdd);
    faces.resize(faceCountToAdd);
    parallelFor(faceStretches.size(), 1, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k) {
            std::size_t f = 0;
            for (std::size_t q = 0; q < k; ++q) f += faceStretches[q].size();
            for (Face& slot : faceStretches[k]) {
                Face* face = std::construct_at(&slot);
                face->index = static_cast<std::int32_t>(f);
                face->halfEdge = sideHalf[faceStart[f]];
                faces[f++] = face;
            }
        }
    });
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
    // The faceless halves, in key order, for finalize.
    preparedBoundary_ = std::move(boundary);
    halfEdges.adoptSorted(std::move(entries));
    preparedFor_ = {true, faces.size(), halfEdges.size(), true};
    stepsDone(11);
    return true;
}

void Mesh::truncateVertices(std::size_t n) {
    while (vertices.size() > n) {
        vertices.pop_back();
        vertexPool_.popBack();
    }
}

std::unique_ptr<std::uint32_t[]> bulkOppositeSides(std::span<const int> corners,
                                                  const std::vector<std::uint32_t>& faceStart,
                                                  std::size_t vertexCount) {
    if (faceStart.size() < 2 || corners.size() >= std::numeric_limits<std::uint32_t>::max()) return nullptr;
    SortedSides sorted;
    if (!sortSides(corners, faceStart, vertexCount, sorted, [](int) {})) return nullptr;
    // Every side lies in one vertex's runs: each entry is written once.
    auto across = unfilled<std::uint32_t>(corners.size());
    const auto higher = [&](std::uint32_t s) { return std::max(corners[s], corners[sorted.next(s)]); };
    parallelFor(vertexCount, 1 << 14, [&](std::size_t vb, std::size_t ve) {
        for (std::size_t v = vb; v < ve; ++v) {
            for (std::uint32_t r = sorted.start[v]; r < sorted.start[v + 1];) {
                const std::uint32_t a = sorted.order[r];
                if (r + 1 < sorted.start[v + 1] && higher(sorted.order[r + 1]) == higher(a)) {
                    const std::uint32_t b = sorted.order[r + 1];
                    across[a] = b;
                    across[b] = a;
                    r += 2;
                } else {
                    across[a] = PreparedEdge::kNoCorner;
                    ++r;
                }
            }
        }
    });
    return across;
}
