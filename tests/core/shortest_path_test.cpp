// Shortest edge paths: lengths against an independent Dijkstra, the choice
// among equally short paths against the search rules written out plainly
// here (queue discipline and turning order), the heap itself, and the cases
// without a path.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/TestMeshes.h"
#include "io/ConReader.h"
#include "mesh/StructureCheck.h"
#include "select/ShortestPath.h"
#include "test_util.h"

using namespace testutil;

namespace {

// ---- the search rules, written out on the mesh records ----
//
// A heap of (distance, vertex, half-edge) in an array: push moves up while
// the parent is strictly greater; pop sinks the hole from the root taking
// the right child unless it is strictly greater than the left, takes a lone
// left child, then puts the last entry there and moves it up. The search
// pops, skips taken vertices, records the half-edge, stops at the end,
// marks the vertex taken and pushes every neighbour not taken, turning from
// the vertex's half-edge by twin then next.
struct Entry {
    double d;
    int v;
    HalfEdge* via;
};

struct RuleHeap {
    std::vector<Entry> a;
    void up(std::size_t i, Entry x) {
        while (i > 0 && a[(i - 1) / 2].d > x.d) {
            a[i] = a[(i - 1) / 2];
            i = (i - 1) / 2;
        }
        a[i] = x;
    }
    void push(Entry x) {
        a.push_back(x);
        up(a.size() - 1, x);
    }
    Entry pop() {
        Entry top = a[0];
        Entry x = a.back();
        a.pop_back();
        if (a.empty()) return top;
        std::size_t i = 0;
        while (2 * i + 2 < a.size()) {
            const std::size_t c = a[2 * i + 2].d > a[2 * i + 1].d ? 2 * i + 1 : 2 * i + 2;
            a[i] = a[c];
            i = c;
        }
        if (2 * i + 1 < a.size()) {
            a[i] = a[2 * i + 1];
            i = 2 * i + 1;
        }
        up(i, x);
        return top;
    }
};

std::vector<HalfEdge*> pathByTheRules(const Mesh& m, const Vertex* from, const Vertex* to) {
    std::vector<bool> taken(m.vertices.size(), false);
    std::vector<HalfEdge*> reachedBy(m.vertices.size(), nullptr);
    RuleHeap q;
    q.push({0.0, from->index, nullptr});
    while (!q.a.empty()) {
        const Entry t = q.pop();
        if (taken[t.v]) continue;
        reachedBy[t.v] = t.via;
        if (t.v == to->index) break;
        taken[t.v] = true;
        Vertex* v = m.vertices[t.v];
        HalfEdge* h = v->halfEdge;
        if (h == nullptr) continue;
        do {
            const int w = h->twin->origin->index;
            if (!taken[w]) q.push({t.d + h->length, w, h});
            h = h->twin->next;
        } while (h != nullptr && h != v->halfEdge);
    }
    std::vector<HalfEdge*> path;
    for (HalfEdge* h = reachedBy[to->index]; h != nullptr; h = reachedBy[h->origin->index]) path.push_back(h);
    return path;
}

// ---- distances by a textbook Dijkstra over the half-edge set ----
std::vector<double> distancesFrom(const Mesh& m, int from) {
    std::vector<std::vector<std::pair<int, double>>> out(m.vertices.size());
    for (const HalfEdge* h : m.halfEdges) out[h->origin->index].push_back({h->head()->index, h->length});
    std::vector<double> dist(m.vertices.size(), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    dist[from] = 0.0;
    q.push({0.0, from});
    while (!q.empty()) {
        const auto [d, u] = q.top();
        q.pop();
        if (d > dist[u]) continue;
        for (const auto& [w, len] : out[u]) {
            if (d + len < dist[w]) {
                dist[w] = d + len;
                q.push({dist[w], w});
            }
        }
    }
    return dist;
}

// The path is a chain from `from` to `to`, listed from the `to` end; returns
// its length (summed from the `from` end, like the search's distances).
double chainLength(const std::vector<HalfEdge*>& path, const Vertex* from, const Vertex* to) {
    EXPECT_FALSE(path.empty());
    if (path.empty()) return -1.0;
    EXPECT_EQ(path.front()->head(), to);
    EXPECT_EQ(path.back()->origin, from);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) EXPECT_EQ(path[i]->origin, path[i + 1]->head()) << i;
    double sum = 0.0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) sum += (*it)->length;
    return sum;
}

std::vector<std::pair<int, int>> ends(const std::vector<HalfEdge*>& path) {
    std::vector<std::pair<int, int>> r;
    for (const HalfEdge* h : path) r.emplace_back(h->origin->index, h->head()->index);
    return r;
}

// An n x n grid of vertices in z = 0 with unit spacing, each square split
// along the same diagonal.
std::string gridObj(int n) {
    std::ostringstream s;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) s << "v " << x << ' ' << y << " 0\n";
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x + 1;
            s << "f " << a << ' ' << a + 1 << ' ' << a + n + 1 << '\n';
            s << "f " << a << ' ' << a + n + 1 << ' ' << a + n << '\n';
        }
    }
    return s.str();
}

std::unique_ptr<Mesh> loadText(const std::string& text) {
    auto m = std::make_unique<Mesh>();
    EXPECT_EQ(load(text, *m).result, kReadSuccess);
    return m;
}

}  // namespace

TEST(PathHeap, PopsEqualDistancesInTheOrderOfItsDiscipline) {
    struct Case {
        std::vector<double> pushed;  // entry k gets vertex index k
        std::vector<int> popped;
    };
    const std::vector<Case> cases = {
        // The right child moves up on a tie: not first in, first out.
        {{1, 1, 1, 1}, {0, 2, 1, 3}},
        // A parent moves down only when strictly greater.
        {{3, 1, 2, 1}, {1, 3, 2, 0}},
        {{5}, {0}},
        {{2, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        PathHeap heap;
        for (std::size_t k = 0; k < c.pushed.size(); ++k) heap.push({c.pushed[k], static_cast<int>(k), -1});
        std::vector<int> popped;
        while (!heap.empty()) popped.push_back(heap.pop().vertexIndex);
        EXPECT_EQ(popped, c.popped) << c.pushed.size();
    }
}

TEST(ShortestPath, ChoosesAmongEqualPathsByTheQueueAndTheTurningOrder) {
    // A unit square split along 0-2, every edge of length 1: from 1 to 3 both
    // 1-0-3 and 1-2-3 are shortest. Worked by hand: vertex 1 turns 1->0, 1->2;
    // 0 is taken first and queues 3 and 2 at distance 2; then 2 (at 1)
    // queues 3 at 2 again, behind the entry from 0, which comes out first.
    auto m = loadText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    for (HalfEdge* h : m->halfEdges) h->length = 1.0;
    const auto path = shortestPath(*m, m->vertices[1], m->vertices[3]);
    EXPECT_EQ(ends(path), (std::vector<std::pair<int, int>>{{0, 3}, {1, 0}}));
    EXPECT_EQ(pathByTheRules(*m, m->vertices[1], m->vertices[3]), path);
}

TEST(ShortestPath, FollowsTheRulesBetweenEveryPairOfAGridWithEqualEdges) {
    // Every edge of length 1 (as a connectivity file with equal lengths
    // would give): many ties, each decided by the rules.
    auto m = loadText(gridObj(6));
    for (HalfEdge* h : m->halfEdges) h->length = 1.0;
    PathScratch scratch;
    int tiedChoices = 0;
    for (const Vertex* a : m->vertices) {
        const std::vector<double> dist = distancesFrom(*m, a->index);
        for (const Vertex* b : m->vertices) {
            const auto path = shortestPath(*m, a, b, scratch);
            ASSERT_EQ(path, pathByTheRules(*m, a, b)) << a->index << " -> " << b->index;
            if (a == b) {
                EXPECT_TRUE(path.empty());
                continue;
            }
            EXPECT_EQ(chainLength(path, a, b), dist[b->index]);
            // The reverse path is as long, and often a different one.
            const auto back = shortestPath(*m, b, a, scratch);
            EXPECT_EQ(chainLength(back, b, a), dist[b->index]);
            tiedChoices += back.front()->twin != path.back();
        }
    }
    EXPECT_GT(tiedChoices, 0);
}

TEST(ShortestPath, IsAShortestChainOnEveryTestMesh) {
    std::mt19937 random(7);
    PathScratch scratch;  // reused across meshes, each with a number of its own
    std::uint64_t document = 0;
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        ++document;
        std::unique_ptr<Mesh> m = testmeshes::load(t);
        ASSERT_NE(m, nullptr) << t.name;
        const int n = m->vertexCount();
        std::uniform_int_distribution<int> pick(0, n - 1);
        for (int k = 0; k < 4; ++k) {
            const Vertex* a = m->vertices[pick(random)];
            const Vertex* b = m->vertices[k == 0 ? n - 1 : pick(random)];
            const std::vector<double> dist = distancesFrom(*m, a->index);
            const auto path = shortestPath(*m, a, b, scratch, document);
            EXPECT_EQ(path, shortestPath(*m, a, b)) << t.name;  // a fresh scratch gives the same
            if (a == b || dist[b->index] == std::numeric_limits<double>::infinity()) {
                EXPECT_TRUE(path.empty()) << t.name;
                continue;
            }
            EXPECT_NEAR(chainLength(path, a, b), dist[b->index], 1e-9 * dist[b->index]) << t.name;
            if (n < 2000) {
                EXPECT_EQ(path, pathByTheRules(*m, a, b)) << t.name;
            }
        }
        EXPECT_EQ(brokenInvariant(*m, true), "") << t.name;
    }
}

TEST(ShortestPath, StepsCostTheLengthOfTheHalfEdgeTakenAndOddLengthsFollowTheRules) {
    // Lengths that differ between the two halves of an edge, as a
    // connectivity file may give, then some zero and negative ones: the
    // search still does what the rules say.
    auto m = loadText(gridObj(5));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(1, 4);
    for (HalfEdge* h : m->halfEdges) h->length = length(random);
    PathScratch scratch;
    for (const Vertex* a : m->vertices) {
        const std::vector<double> dist = distancesFrom(*m, a->index);
        for (const Vertex* b : m->vertices) {
            const auto path = shortestPath(*m, a, b, scratch);
            ASSERT_EQ(path, pathByTheRules(*m, a, b));
            if (a != b) {
                EXPECT_EQ(chainLength(path, a, b), dist[b->index]);
            }
        }
    }
    int k = 0;
    for (HalfEdge* h : m->halfEdges) h->length = (k++ % 7) - 2.0;
    scratch.release();  // the lengths changed under the kept adjacency
    for (const Vertex* a : m->vertices)
        for (const Vertex* b : m->vertices) ASSERT_EQ(shortestPath(*m, a, b, scratch), pathByTheRules(*m, a, b));
}

TEST(ShortestPath, RunsOnTheLengthsOfAConnectivityFile) {
    // A square of two triangles whose vertices all sit at the origin: only
    // the file's lengths tell the ways apart. The diagonal 1-3 is long, the
    // way round by 4 the cheapest.
    Mesh m;
    {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        ASSERT_EQ(readConText("4 2\nf 1 2 3 2 3 10\nf 1 3 4 10 1 1\n", m), kReadSuccess);
    }
    const Vertex* v1 = m.vertices[0];
    const Vertex* v3 = m.vertices[2];
    PathScratch scratch;
    // From 1: by 2 costs 2 + 3, by 4 costs 1 + 1 (4->3 is the twin of the
    // boundary side 3->4, whose length 1 it takes), straight 10.
    EXPECT_EQ(ends(shortestPath(m, v1, v3, scratch)), (std::vector<std::pair<int, int>>{{3, 2}, {0, 3}}));
    // Back from 3 the same way, on the boundary halves' lengths.
    EXPECT_EQ(chainLength(shortestPath(m, v3, v1, scratch), v3, v1), 2.0);
}

TEST(ShortestPath, IsEmptyWithoutAPath) {
    // Two triangles apart, and a vertex of no face.
    auto m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\nv 9 9 9\n"
                      "f 1 2 3\nf 4 5 6\n");
    Mesh other;
    addVertices(other, 3);
    PathScratch scratch;
    const Vertex* v0 = m->vertices[0];
    EXPECT_TRUE(shortestPath(*m, v0, v0, scratch).empty());
    EXPECT_TRUE(shortestPath(*m, v0, m->vertices[4], scratch).empty());
    EXPECT_TRUE(shortestPath(*m, v0, m->vertices[6], scratch).empty());
    EXPECT_TRUE(shortestPath(*m, m->vertices[6], v0, scratch).empty());
    EXPECT_TRUE(shortestPath(*m, v0, other.vertices[1], scratch).empty());  // not of this mesh
    EXPECT_TRUE(shortestPath(*m, nullptr, v0, scratch).empty());
    EXPECT_EQ(ends(shortestPath(*m, v0, m->vertices[2], scratch)), (std::vector<std::pair<int, int>>{{0, 2}}));
}

TEST(ShortestPath, KeepsItsScratchSmallAndReleasesIt) {
    auto m = loadText(gridObj(20));
    PathScratch scratch;
    shortestPath(*m, m->vertices.front(), m->vertices.back(), scratch);
    const std::size_t held = scratch.bytes();
    EXPECT_GT(held, 0u);
    // The per-vertex arrays and the adjacency: a few dozen bytes a vertex.
    EXPECT_LT(held, 200u * m->vertices.size());
    shortestPath(*m, m->vertices.back(), m->vertices.front(), scratch);
    EXPECT_EQ(scratch.bytes(), held);  // nothing grows on the next search
    scratch.release();
    EXPECT_EQ(scratch.bytes(), 0u);
    EXPECT_FALSE(scratch.held);
}

// A scratch kept for one document and used for another of the same counts:
// the number the caller gives each document makes it read the adjacency
// again; under one number for both (a caller's slip) the search still gives
// only half-edges of the mesh it is asked about, or none.
TEST(ShortestPath, ScratchBelongsToTheDocumentNumberItWasReadFor) {
    auto square = loadText(gridObj(6));
    auto stretched = loadText(gridObj(6));
    for (Vertex* v : stretched->vertices) {
        v->position.x *= 3.0;
        v->position.y += 0.25 * v->position.x * v->position.x;
    }
    stretched->computeEdgeLengths();
    ASSERT_EQ(square->halfEdges.size(), stretched->halfEdges.size());
    const int last = stretched->vertexCount() - 1;
    const auto from = [](const std::unique_ptr<Mesh>& m) { return m->vertices[0]; };
    const auto to = [last](const std::unique_ptr<Mesh>& m) { return m->vertices[static_cast<std::size_t>(last)]; };

    PathScratch scratch;
    ASSERT_FALSE(shortestPath(*square, from(square), to(square), scratch, 1).empty());
    EXPECT_EQ(scratch.document, 1u);
    const auto fresh = shortestPath(*stretched, from(stretched), to(stretched));
    EXPECT_EQ(shortestPath(*stretched, from(stretched), to(stretched), scratch, 2), fresh);
    EXPECT_EQ(scratch.document, 2u);

    PathScratch slipped;
    shortestPath(*square, from(square), to(square), slipped, 7);
    for (const HalfEdge* h : shortestPath(*stretched, from(stretched), to(stretched), slipped, 7)) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(stretched->findHalfEdge(h->origin->index, h->head()->index), h);
    }
}
