#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/MeshCompare.h"
#include "common/TestMeshes.h"
#include "cut/Cut.h"
#include "io/ConReader.h"
#include "mesh/Traversal.h"
#include "test_util.h"

using namespace testutil;

namespace {

// A strip of two squares, each split along its rising diagonal:
//
//   3---4---5
//   |  /|  /|
//   | / | / |     faces 0 (0 1 4), 1 (0 4 3), 2 (1 2 5), 3 (1 5 4)
//   |/  |/  |
//   0---1---2
constexpr const char* kStrip =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
    "f 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\n";

// testmeshes::kGrid, 0-based:
//
//   6---7---8
//   |  /|  /|     faces 0 (0 1 4), 1 (0 4 3), 2 (1 2 5), 3 (1 5 4),
//   | / | / |           4 (3 4 7), 5 (3 7 6), 6 (4 5 8), 7 (4 8 7)
//   3---4---5
//   |  /|  /|     vertex 4 is the only interior one
//   | / | / |
//   0---1---2
const char* const kGrid = testmeshes::kGrid;

// Two fans of two triangles each that meet only at vertex 0:
//
//   3---2   5---4
//    \  |\  |  /      faces 0 (0 1 2), 1 (0 2 3) on the left,
//     \ | \ | /             2 (0 4 5), 3 (0 5 6) on the right
//      \|  \|/
//       0---1  6  (0 is shared; 1 and 6 are drawn apart)
constexpr const char* kPinched =
    "v 0 0 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\n"
    "f 1 2 3\nf 1 3 4\nf 1 5 6\nf 1 6 7\n";

// Two tetrahedra that touch at vertex 0 only (each closed on its own).
constexpr const char* kTouchingTetrahedra =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv -1 0 0\nv 0 -1 0\nv 0 0 -1\n"
    "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n"
    "f 1 6 5\nf 1 5 7\nf 5 6 7\nf 1 7 6\n";

// An n x n grid of vertices (row r, column c is vertex r n + c), each square
// split along its rising diagonal: the interior vertices have whole fans.
std::string gridText(int n) {
    std::string t;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) t += "v " + std::to_string(c) + " " + std::to_string(r) + " 0\n";
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c + 1;  // 1-based
            const int b = a + 1;
            const int d = a + n;
            const int e = d + 1;
            t += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(e) + "\n";
            t += "f " + std::to_string(a) + " " + std::to_string(e) + " " + std::to_string(d) + "\n";
        }
    }
    return t;
}

std::unique_ptr<Mesh> read(const std::string& text) {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto m = std::make_unique<Mesh>();
    if (readObjText(text, *m) != kReadSuccess) return nullptr;
    return m;
}

using Edge = std::pair<int, int>;

// A predicate naming the edges given by their end vertices.
std::function<bool(const HalfEdge&)> edges(const std::vector<Edge>& list) {
    std::set<std::uint64_t> keys;
    for (const auto& [a, b] : list) keys.insert(HalfEdgeSet::packKey(a, b));
    return [keys](const HalfEdge& h) { return keys.count(HalfEdgeSet::packKey(h.origin->index, h.head()->index)) > 0; };
}

cut::CutMesh quietCut(const Mesh& m, const std::vector<Edge>& list) { return cut::cutAlong(m, edges(list), false); }

// Boundary loops found by following next from every boundary half-edge.
int boundaryLoops(const Mesh& m) {
    std::set<const HalfEdge*> seen;
    int loops = 0;
    for (const HalfEdge* h : m.halfEdges) {
        if (h->face || seen.count(h)) continue;
        const HalfEdge* g = h;
        bool closed = false;
        while (g && !seen.count(g)) {
            seen.insert(g);
            g = g->next;
            if (g == h) closed = true;
        }
        if (closed) ++loops;
    }
    return loops;
}

bool manifold(Mesh& m) {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    return m.checkManifold();
}

// The corner count of every vertex.
std::vector<int> cornerCounts(const Mesh& m) {
    std::vector<int> n(m.vertices.size(), 0);
    for (const Face* f : m.faces)
        for (const HalfEdge* h : faceSides(f)) ++n[static_cast<std::size_t>(h->origin->index)];
    return n;
}

std::vector<int> corners(const Mesh& m, int face) {
    std::vector<int> c;
    for (const HalfEdge* h : faceSides(m.faces[static_cast<std::size_t>(face)])) c.push_back(h->origin->index);
    return c;
}

}  // namespace

// Hand-counted cuts: vertices, edges, faces, boundary loops, what was split,
// and the vertices appended for the extra wedges (by their source vertex).
TEST(Cut, HandCountedResults) {
    struct Case {
        const char* name;
        std::string obj;
        std::vector<Edge> cut;
        int vertices, edges, faces, loops;
        std::size_t split, cutEdges;
        std::vector<std::int32_t> extras;                     // original of the appended vertices
        std::vector<std::pair<int, std::vector<int>>> faceAt;  // some faces' corners afterwards
    };
    const std::vector<Case> cases = {
        // 1 and 4 are boundary vertices cut once: two wedges each; the left
        // ones hold face 0 and keep their index.
        {"strip cut across", kStrip, {{1, 4}}, 8, 10, 4, 2, 2, 1, {1, 4}, {{0, {0, 1, 4}}, {2, {6, 2, 5}}, {3, {6, 5, 7}}}},
        // The slit ends at the interior vertex 4, which stays whole.
        {"disc cut from the boundary to its middle", kGrid, {{1, 4}}, 10, 17, 8, 1, 1, 1, {1},
         {{2, {9, 2, 5}}, {3, {9, 5, 4}}}},
        // 4 is cut twice: two wedges; the disc falls apart in two.
        {"disc cut across through its middle", kGrid, {{1, 4}, {4, 7}}, 12, 18, 8, 2, 3, 2, {1, 4, 7},
         {{3, {9, 5, 10}}, {7, {10, 8, 11}}, {4, {3, 4, 7}}}},
        // Boundary vertex 1 cut twice: three wedges, one per corner; face 2
        // comes away on its own.
        {"boundary vertex cut twice", kGrid, {{1, 4}, {1, 5}}, 12, 18, 8, 2, 2, 2, {1, 1, 5},
         {{0, {0, 1, 4}}, {2, {9, 2, 5}}, {3, {10, 11, 4}}, {6, {4, 11, 8}}}},
        // A slit inside a 5 x 5 grid: its ends 11 and 13 stay whole, its
        // middle 12 is cut twice; the disc becomes an annulus.
        {"slit inside a disc", gridText(5), {{11, 12}, {12, 13}}, 26, 58, 32, 2, 1, 2, {12}, {}},
        // A single interior edge between two interior vertices: both ends
        // are slit ends, so nothing opens.
        {"lone interior edge", gridText(5), {{12, 13}}, 25, 56, 32, 1, 0, 1, {}, {}},
        // The equator of the octahedron: two hemispheres.
        {"octahedron cut along a loop", testmeshes::kOctahedron, {{0, 2}, {2, 1}, {1, 3}, {3, 0}}, 10, 16, 8, 2, 4,
         4, {0, 1, 2, 3}, {}},
        // Around the tube of the torus: a cylinder.
        {"torus cut around its tube", testmeshes::kTorus, {{0, 1}, {1, 2}, {2, 0}}, 15, 39, 24, 2, 3, 3, {0, 1, 2},
         {}},
        // Around the tube and along it: a disc; vertex 0 on both loops is cut
        // four times.
        {"torus cut along two loops", testmeshes::kTorus, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 6}, {6, 9}, {9, 0}}, 20,
         43, 24, 1, 6, 7, {0, 0, 0, 1, 2, 3, 6, 9}, {}},
        // Vertex 0 already has two fans; cut inside the left one it becomes
        // three wedges (no more than its four corners), each a single fan.
        {"pinched vertex cut in one fan", kPinched, {{0, 2}}, 10, 11, 4, 3, 2, 1, {0, 0, 2},
         {{0, {0, 1, 2}}, {1, {7, 9, 3}}, {2, {8, 4, 5}}}},
        // Cut once at the shared vertex, each tetrahedron's fan there stays
        // whole, but the two fans separate: two closed surfaces.
        {"touching tetrahedra cut at the shared vertex", kTouchingTetrahedra, {{0, 1}}, 8, 12, 8, 0, 1, 1, {0},
         {{0, {0, 2, 1}}, {4, {7, 5, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = read(c.obj);
        ASSERT_TRUE(source);
        cut::CutMesh r = quietCut(*source, c.cut);
        ASSERT_TRUE(r.mesh);
        Mesh& m = *r.mesh;
        EXPECT_EQ(brokenInvariant(m, true), "");
        EXPECT_EQ(m.vertexCount(), c.vertices);
        EXPECT_EQ(m.edgeCount(), c.edges);
        EXPECT_EQ(m.faceCount(), c.faces);
        EXPECT_EQ(boundaryLoops(m), c.loops);
        EXPECT_EQ(r.splitVertices, c.split);
        EXPECT_EQ(r.cutEdges, c.cutEdges);
        EXPECT_TRUE(manifold(m));
        // The original map: the source's vertices keep their place, the
        // extras follow by source vertex.
        ASSERT_EQ(r.original.size(), m.vertices.size());
        for (int v = 0; v < source->vertexCount(); ++v) EXPECT_EQ(r.original[static_cast<std::size_t>(v)], v);
        EXPECT_EQ(std::vector<std::int32_t>(r.original.begin() + source->vertexCount(), r.original.end()), c.extras);
        // Faces keep their order and corners, up to the wedge each corner
        // went to; every vertex sits where its source vertex was.
        for (int f = 0; f < m.faceCount(); ++f) {
            const std::vector<int> now = corners(m, f);
            const std::vector<int> was = corners(*source, f);
            ASSERT_EQ(now.size(), was.size());
            for (std::size_t k = 0; k < now.size(); ++k)
                EXPECT_EQ(r.original[static_cast<std::size_t>(now[k])], was[k]) << "face " << f;
        }
        for (const Vertex* v : m.vertices) {
            EXPECT_TRUE(sameBits(v->position, source->vertices[static_cast<std::size_t>(r.original[v->index])]->position));
        }
        for (const auto& [f, expected] : c.faceAt) EXPECT_EQ(corners(m, f), expected) << "face " << f;
        // No vertex has more wedges than corners.
        const std::vector<int> had = cornerCounts(*source);
        std::vector<int> copies(had.size(), 0);
        for (const std::int32_t o : r.original) ++copies[static_cast<std::size_t>(o)];
        for (std::size_t v = 0; v < had.size(); ++v) EXPECT_LE(copies[v], std::max(1, had[v])) << "vertex " << v;
    }
}

// Cuts that open nothing give back the very mesh, with the same console.
TEST(Cut, NothingToOpenGivesTheSameMesh) {
    struct Case {
        const char* name;
        std::string obj;
        std::vector<Edge> cut;
        std::size_t cutEdges;
    };
    const std::vector<Case> cases = {
        {"no edge", kGrid, {}, 0},
        {"along the boundary", kGrid, {{0, 1}, {1, 2}, {2, 5}}, 0},
        {"boundary edge at a pinched vertex", kPinched, {{0, 1}, {0, 6}}, 0},
        {"lone interior edge", gridText(5), {{12, 13}}, 1},
        {"closed mesh, no edge", testmeshes::kOctahedron, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_unique<Mesh>();
        Lines readLines;
        {
            ConsoleCapture cap;
            ASSERT_EQ(readObjText(c.obj, *source), kReadSuccess);
            readLines = cap.lines;
        }
        ConsoleCapture cap;
        cut::CutMesh r = cut::cutAlong(*source, edges(c.cut));
        EXPECT_EQ(meshDifference(*source, *r.mesh), "");
        EXPECT_EQ(cap.lines, readLines);
        EXPECT_EQ(r.splitVertices, 0u);
        EXPECT_EQ(r.cutEdges, c.cutEdges);
        EXPECT_EQ(r.original.size(), source->vertices.size());
        EXPECT_EQ(manifold(*r.mesh), manifold(*source));
        EXPECT_EQ(r.mesh->singleFans(), manifold(*r.mesh));
    }
}

// The pinched vertex keeps its two fans when no cut touches it, so the cut
// mesh reports it as the source does.
TEST(Cut, UntouchedPinchedVertexStaysPinched) {
    const auto source = read(kPinched);
    ASSERT_TRUE(source);
    EXPECT_FALSE(manifold(*source));
    cut::CutMesh r = quietCut(*source, {{0, 1}});
    EXPECT_FALSE(manifold(*r.mesh));
    EXPECT_FALSE(r.mesh->singleFans());
    EXPECT_EQ(r.mesh->vertexCount(), 7);
}

// Within a vertex the extra wedges follow their first corners; an order key
// per corner changes which wedge comes first.
TEST(Cut, WedgeOrderFollowsTheCornerKey) {
    const auto source = read(kGrid);
    ASSERT_TRUE(source);
    const std::size_t n = cut::cornerStart(*source).back();
    ASSERT_EQ(n, 24u);
    std::vector<std::uint64_t> key(n);
    for (std::size_t s = 0; s < n; ++s) key[s] = n - s;  // last corner first
    cut::Options options;
    options.printReport = false;
    options.cornerOrder = key;
    cut::CutMesh r = cut::cutAlong(*source, edges({{1, 4}, {1, 5}}), options);
    // Vertex 1: wedges {face 3} (its highest corner) keeps 1, then {face 2},
    // then {face 0}. Vertex 5: {faces 3, 6} keeps 5, {face 2} is appended.
    EXPECT_EQ(corners(*r.mesh, 3), (std::vector<int>{1, 5, 4}));
    EXPECT_EQ(corners(*r.mesh, 6), (std::vector<int>{4, 5, 8}));
    EXPECT_EQ(corners(*r.mesh, 2), (std::vector<int>{9, 2, 11}));
    EXPECT_EQ(corners(*r.mesh, 0), (std::vector<int>{0, 10, 4}));
    EXPECT_EQ(r.original, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 5}));
}

// Marks, cone values, texture coordinates, normals and face flags go to
// every copy; a cut edge's selection to both edges it becomes.
TEST(Cut, FlagsCarryOver) {
    auto source = read(kGrid);
    ASSERT_TRUE(source);
    Vertex* v4 = source->vertices[4];
    v4->selected = true;
    v4->isCone = true;
    v4->coneValue = 0.5;
    source->vertices[1]->texCoord = Vector3(1, 0.125, 0);
    source->faces[3]->marked = true;
    HalfEdge* e = source->findHalfEdge(1, 4);
    e->selected = e->twin->selected = true;
    HalfEdge* b = source->findHalfEdge(6, 7);  // a boundary edge
    b->selected = b->twin->selected = true;

    cut::CutMesh r = quietCut(*source, {{1, 4}, {4, 7}});
    const Mesh& m = *r.mesh;
    ASSERT_EQ(m.vertexCount(), 12);
    EXPECT_TRUE(m.hasUV);
    for (const int w : {4, 10}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(m.vertices[w]->selected);
        EXPECT_TRUE(m.vertices[w]->isCone);
        EXPECT_EQ(m.vertices[w]->coneValue, 0.5);
    }
    for (const int w : {1, 9}) EXPECT_TRUE(sameBits(m.vertices[w]->texCoord, Vector3(1, 0.125, 0)));
    for (const Vertex* v : m.vertices) {
        const Vertex* from = source->vertices[static_cast<std::size_t>(r.original[v->index])];
        EXPECT_TRUE(sameBits(v->normal, from->normal)) << v->index;
        EXPECT_EQ(v->selected, from->selected) << v->index;
        EXPECT_EQ(v->isCone, from->isCone) << v->index;
    }
    for (const Face* f : m.faces) {
        EXPECT_EQ(f->marked, f->index == 3) << f->index;
        EXPECT_TRUE(f->textured);
    }
    int selectedHalves = 0;
    for (const HalfEdge* h : m.halfEdges) selectedHalves += h->selected ? 1 : 0;
    EXPECT_EQ(selectedHalves, 6);  // (1 4), (9 10) and (6 7), both halves each
    for (const Edge& s : std::vector<Edge>{{1, 4}, {9, 10}, {6, 7}}) {
        const HalfEdge* h = m.findHalfEdge(s.first, s.second);
        ASSERT_NE(h, nullptr) << s.first << " " << s.second;
        EXPECT_TRUE(h->selected && h->twin->selected);
    }
}

// A CON mesh has every vertex at the origin and its lengths from the file:
// the cut mesh keeps them, on every half of every edge.
TEST(Cut, KeepsTheLengthsOfAConMesh) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vedu_cut_test";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "strip.con").string();
    {
        std::ofstream os(file);
        // The strip above, with a length of its own for every side.
        os << "6 4\nf 1 2 5 1.5 1.25 1.75\nf 1 5 4 1.75 1.125 1.0625\nf 2 3 6 1.5 1.0625 1.375\nf 2 6 5 1.375 "
              "1.5 1.25\n";
    }
    auto source = std::make_unique<Mesh>();
    {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        ASSERT_EQ(readCon(file, *source), kReadSuccess);
    }
    std::filesystem::remove_all(dir);
    cut::CutMesh r = quietCut(*source, {{1, 4}});
    const Mesh& m = *r.mesh;
    ASSERT_EQ(m.vertexCount(), 8);
    ASSERT_EQ(m.edgeCount(), 10);
    for (int f = 0; f < m.faceCount(); ++f) {
        const HalfEdge* g = source->faces[static_cast<std::size_t>(f)]->halfEdge;
        for (const HalfEdge* h : faceSides(m.faces[static_cast<std::size_t>(f)])) {
            EXPECT_GT(h->length, 1.0);
            EXPECT_EQ(h->length, g->length) << "face " << f;
            EXPECT_EQ(h->twin->length, g->twin->length) << "face " << f;
            g = g->next;
        }
    }
    // The two edges the cut edge became both have its length.
    EXPECT_EQ(m.findHalfEdge(1, 4)->length, 1.25);
    EXPECT_EQ(m.findHalfEdge(6, 7)->length, 1.25);
}

// The report and the other lines are those of the cut mesh; printReport
// false drops them; the hook runs before finalize, so texture coordinates it
// gives the wedges are the ones the flipped-triangle check reads.
TEST(Cut, ConsoleAndTheHookBeforeFinalize) {
    const auto source = read(kGrid);
    ASSERT_TRUE(source);
    {
        ConsoleCapture cap;
        cut::CutMesh r = cut::cutAlong(*source, edges({{1, 4}, {4, 7}}));
        const Lines expected = {err("Face(s) 0, 1, 2, 3, 4, 5, 6, 7 are ears. This could cause a problem when mapping "
                                    "to unit disk."),
                                err("This mesh has 2 boundary loop(s)."),
                                err("Has UV"),
                                out("*--------------------*"),
                                out("* Faces:    8"),
                                out("* Edges:    18"),
                                out("* Vertices: 12"),
                                out("*--------------------*"),
                                out("")};
        EXPECT_EQ(cap.lines, expected);
    }
    {
        ConsoleCapture cap;
        cut::CutMesh r = cut::cutAlong(*source, edges({{1, 4}}), false);
        EXPECT_TRUE(cap.lines.empty());
    }
    {
        // Move the right-hand copy of vertex 1 up and right in the texture:
        // face 2 (9 2 5) and face 3 (9 5 4) turn clockwise there.
        cut::Options options;
        std::vector<std::int32_t> seen;
        options.beforeFinalize = [&seen](Mesh& m, std::span<const std::int32_t> original) {
            seen.assign(original.begin(), original.end());
            m.vertices[9]->texCoord = Vector3(3, 2, 0);
        };
        ConsoleCapture cap;
        cut::CutMesh r = cut::cutAlong(*source, edges({{1, 4}}), options);
        EXPECT_EQ(seen, r.original);
        const std::string out = cap.outText();
        EXPECT_NE(out.find("Flipped triangle 2\nFlipped triangle 3\n"), std::string::npos) << out;
        EXPECT_TRUE(r.mesh->faces[2]->marked);
        EXPECT_FALSE(r.mesh->faces[0]->marked);
        EXPECT_TRUE(sameBits(r.mesh->vertices[1]->texCoord, Vector3(1, 0, 0)));
    }
}

// The flag variant gives the same mesh as the predicate, which is asked
// once per face side.
TEST(Cut, SideFlagsAndPredicateAgree) {
    const auto source = read(testmeshes::kTorus);
    ASSERT_TRUE(source);
    const auto named = edges({{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 6}, {6, 9}, {9, 0}});
    std::vector<std::uint8_t> flags;
    std::size_t asked = 0;
    for (const Face* f : source->faces) {
        for (const HalfEdge* h : faceSides(f)) {
            // Name each edge through one half only.
            flags.push_back(named(*h) && h->origin->index < h->head()->index ? 1 : 0);
        }
    }
    cut::CutMesh a = cut::cutAlong(
        *source,
        [&](const HalfEdge& h) {
            ++asked;
            EXPECT_NE(h.face, nullptr);
            return named(h);
        },
        false);
    cut::Options quiet;
    quiet.printReport = false;
    cut::CutMesh b = cut::cutAlongSides(*source, flags, quiet);
    EXPECT_EQ(asked, 72u);
    EXPECT_EQ(meshDifference(*a.mesh, *b.mesh), "");
    EXPECT_EQ(a.original, b.original);
    EXPECT_EQ(a.cutEdges, 7u);
    EXPECT_EQ(b.cutEdges, 7u);
}

// Over every test mesh and the real ones: a cut along every fifth edge
// leaves a sound, manifold mesh whose vertices have no more copies than
// corners, and the counts grow by what the cut opened.
TEST(Cut, SoundOnEveryTestMesh) {
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        SCOPED_TRACE(t.name);
        auto source = testmeshes::load(t);
        ASSERT_TRUE(source);
        std::set<std::uint64_t> keys;
        std::size_t k = 0;
        for (const HalfEdge* h : source->halfEdges) {
            if (k++ % 10 == 0) keys.insert(HalfEdgeSet::packKey(h->origin->index, h->head()->index));
        }
        const bool sourceManifold = manifold(*source);
        cut::CutMesh r = cut::cutAlong(
            *source, [&](const HalfEdge& h) { return keys.count(HalfEdgeSet::packKey(h.origin->index, h.head()->index)); },
            false);
        Mesh& m = *r.mesh;
        EXPECT_EQ(brokenInvariant(m, true), "");
        if (sourceManifold) {
            EXPECT_TRUE(manifold(m));
        }
        EXPECT_EQ(m.faceCount(), source->faceCount());
        EXPECT_GT(r.cutEdges, 0u);
        const std::vector<int> had = cornerCounts(*source);
        std::vector<int> copies(had.size(), 0);
        for (const std::int32_t o : r.original) ++copies[static_cast<std::size_t>(o)];
        for (std::size_t v = 0; v < had.size(); ++v) ASSERT_LE(copies[v], std::max(1, had[v])) << "vertex " << v;
        // Every edge the cut opened adds one edge; every extra wedge adds
        // one vertex.
        const int opened = m.edgeCount() - source->edgeCount();
        EXPECT_GE(opened, 0);
        EXPECT_LE(static_cast<std::size_t>(opened), r.cutEdges);
        EXPECT_EQ(static_cast<std::size_t>(m.vertexCount() - source->vertexCount()),
                  r.original.size() - source->vertices.size());
        for (const Vertex* v : m.vertices) {
            const Vertex* from = source->vertices[static_cast<std::size_t>(r.original[v->index])];
            EXPECT_TRUE(sameBits(v->texCoord, from->texCoord));
        }
    }
}

namespace {

std::string faceName(const Face* f) { return f ? std::to_string(f->index) : "none"; }

// The first difference between two cuts of the same mesh, or an empty
// string: the counts and the original map, then every element of the
// meshes (beyond meshDifference: twins, nexts and faces of every half-edge,
// every vertex's half-edge, the marks) and the boundary list.
std::string cutDifference(const cut::CutMesh& a, const cut::CutMesh& b) {
    if (a.original != b.original) return "original";
    if (a.splitVertices != b.splitVertices) return "split vertices";
    if (a.cutEdges != b.cutEdges) return "cut edges";
    const Mesh& x = *a.mesh;
    const Mesh& y = *b.mesh;
    if (std::string d = meshDifference(x, y); !d.empty()) return d;
    for (std::size_t i = 0; i < x.vertices.size(); ++i) {
        const Vertex* u = x.vertices[i];
        const Vertex* v = y.vertices[i];
        const std::string at = " of vertex " + std::to_string(i);
        if (u->selected != v->selected || u->isCone != v->isCone) return "marks" + at;
        if (std::memcmp(&u->coneValue, &v->coneValue, sizeof u->coneValue) != 0) return "cone value" + at;
        if (u->halfEdge && (faceName(u->halfEdge->face) != faceName(v->halfEdge->face))) return "half-edge face" + at;
    }
    auto hb = y.halfEdges.begin();
    for (const HalfEdge* h : x.halfEdges) {
        const HalfEdge* g = *hb;
        ++hb;
        const std::string at = " of half-edge " + std::to_string(h->origin->index) + " " + std::to_string(h->head()->index);
        if (faceName(h->face) != faceName(g->face)) return "face" + at;
        if (h->selected != g->selected) return "selection" + at;
        if (h->twin->twin != h || g->twin->twin != g) return "twin" + at;
        if ((h->next == nullptr) != (g->next == nullptr)) return "next presence" + at;
        if (h->next && (h->next->origin != h->head() || h->next->origin->index != g->next->origin->index ||
                        faceName(h->next->face) != faceName(g->next->face)))
            return "next" + at;
    }
    if (x.boundaryListed() != y.boundaryListed()) return "boundary listed";
    if (x.boundarySides().size() != y.boundarySides().size()) return "boundary count";
    for (std::size_t k = 0; k < x.boundarySides().size(); ++k) {
        const HalfEdge* h = x.boundarySides()[k];
        const HalfEdge* g = y.boundarySides()[k];
        if (h->origin->index != g->origin->index || h->head()->index != g->head()->index) return "boundary order";
    }
    const Bounds* bx = x.positionBounds();
    const Bounds* by = y.positionBounds();
    if ((bx == nullptr) != (by == nullptr)) return "bounds presence";
    if (bx && (!sameBits(bx->lo, by->lo) || !sameBits(bx->hi, by->hi))) return "bounds";
    return {};
}

// Cuts `source` both ways, through the predicate and the side flags, and
// compares each with the slow road, console lines included.
void expectSameAsRebuilding(const Mesh& source, const std::function<bool(const HalfEdge&)>& isCut,
                            cut::Options options = {}) {
    options.reference = true;
    Lines slowLines, fastLines, flagLines;
    cut::CutMesh slow, fast, flagged;
    {
        ConsoleCapture cap;
        slow = cut::cutAlong(source, isCut, options);
        slowLines = cap.lines;
    }
    options.reference = false;
    {
        ConsoleCapture cap;
        fast = cut::cutAlong(source, isCut, options);
        fastLines = cap.lines;
    }
    std::vector<std::uint8_t> flags;
    for (const Face* f : source.faces)
        for (const HalfEdge* h : faceSides(f)) flags.push_back(isCut(*h) ? 1 : 0);
    {
        ConsoleCapture cap;
        flagged = cut::cutAlongSides(source, flags, options);
        flagLines = cap.lines;
    }
    EXPECT_EQ(cutDifference(slow, fast), "");
    EXPECT_EQ(fastLines, slowLines);
    EXPECT_EQ(cutDifference(slow, flagged), "");
    EXPECT_EQ(flagLines, slowLines);
    EXPECT_EQ(brokenInvariant(*fast.mesh, true), "");
}

// Edge sets to cut along, by what they do to a mesh.
// `few`: only three of them, where each case runs several times.
std::vector<std::pair<std::string, std::function<bool(const HalfEdge&)>>> edgeSets(const Mesh& m, bool few = false) {
    std::vector<std::pair<std::string, std::function<bool(const HalfEdge&)>>> sets;
    for (const std::size_t every : few ? std::vector<std::size_t>{10} : std::vector<std::size_t>{1, 3, 10, 37}) {
        auto keys = std::make_shared<std::set<std::uint64_t>>();
        std::size_t k = 0;
        for (const HalfEdge* h : m.halfEdges) {
            if (k++ % (2 * every) == 0) keys->insert(HalfEdgeSet::packKey(h->origin->index, h->head()->index));
        }
        sets.emplace_back("every " + std::to_string(every) + "th edge", [keys](const HalfEdge& h) {
            return keys->count(HalfEdgeSet::packKey(h.origin->index, h.head()->index)) > 0;
        });
    }
    // Around every seventh face: islands of one face.
    sets.emplace_back("around every 7th face", [](const HalfEdge& h) {
        return h.face->index % 7 == 0 || (h.twin->face != nullptr && h.twin->face->index % 7 == 0);
    });
    // The edges at the lowest vertex: a star of slits from one vertex.
    sets.emplace_back("star at vertex 0", [](const HalfEdge& h) { return h.origin->index == 0 || h.head()->index == 0; });
    if (!few) sets.emplace_back("nothing", [](const HalfEdge&) { return false; });
    return sets;
}

// Marks on the source that the cut carries over.
void markSome(Mesh& m) {
    for (const Vertex* v : m.vertices) {
        Vertex* w = m.vertices[static_cast<std::size_t>(v->index)];
        w->selected = v->index % 5 == 1;
        w->isCone = v->index % 7 == 2;
        w->coneValue = w->isCone ? 0.25 * (v->index % 3) : 0.0;
    }
    std::size_t k = 0;
    for (HalfEdge* h : m.halfEdges) {
        if (k++ % 6 == 0) h->selected = h->twin->selected = true;
    }
    for (Face* f : m.faces) f->marked = f->marked || f->index % 11 == 3;
}

// Writes `m` as a CON file with a length of its own for every side (the
// distance times a factor per side), and reads it back.
std::unique_ptr<Mesh> asCon(const Mesh& m, const std::filesystem::path& file) {
    {
        std::ofstream os(file);
        os << m.vertexCount() << " " << m.faceCount() << "\n";
        for (const Face* f : m.faces) {
            os << "f";
            for (const HalfEdge* h : faceSides(f)) os << " " << h->origin->index + 1;
            int k = 0;
            for (const HalfEdge* h : faceSides(f)) os << " " << (h->length + 0.125 * (1 + (f->index + k++) % 3));
            os << "\n";
        }
    }
    auto con = std::make_unique<Mesh>();
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    if (readCon(file.string(), *con) != kReadSuccess) return nullptr;
    return con;
}

}  // namespace

// The direct build gives the mesh that building the faces again and running
// all of finalize gives, on the small meshes above and every test mesh, for
// several edge sets each.
TEST(CutFast, SameAsRebuildingOnEveryMesh) {
    std::vector<std::pair<std::string, std::unique_ptr<Mesh>>> meshes;
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"strip", kStrip}, {"pinched", kPinched}, {"touching tetrahedra", kTouchingTetrahedra},
             {"grid 5", gridText(5)}, {"torus", testmeshes::kTorus}}) {
        meshes.emplace_back(name, read(text));
    }
    for (const testmeshes::TestMesh& t : testmeshes::all()) meshes.emplace_back(t.name, testmeshes::load(t));
    for (auto& [name, mesh] : meshes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(mesh);
        markSome(*mesh);
        for (const auto& [what, isCut] : edgeSets(*mesh)) {
            SCOPED_TRACE(what);
            expectSameAsRebuilding(*mesh, isCut);
        }
    }
}

// The options: lengths from the positions, a corner order, no report.
TEST(CutFast, SameAsRebuildingWithEveryOption) {
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        SCOPED_TRACE(t.name);
        const auto mesh = testmeshes::load(t);
        ASSERT_TRUE(mesh);
        const std::size_t n = cut::cornerStart(*mesh).back();
        std::vector<std::uint64_t> key(n);
        for (std::size_t s = 0; s < n; ++s) key[s] = (s * 7919) % 1009;  // many ties, broken by face order
        for (const auto& [what, isCut] : edgeSets(*mesh, true)) {
            SCOPED_TRACE(what);
            cut::Options positions;
            positions.lengths = cut::Options::Lengths::FromPositions;
            expectSameAsRebuilding(*mesh, isCut, positions);
            cut::Options ordered;
            ordered.cornerOrder = key;
            expectSameAsRebuilding(*mesh, isCut, ordered);
            cut::Options quiet;
            quiet.printReport = false;
            expectSameAsRebuilding(*mesh, isCut, quiet);
        }
    }
}

// CON meshes keep the lengths of their file on both roads.
TEST(CutFast, SameAsRebuildingOnConMeshes) {
    // A folder of this process's own: other test runs may be at it at once.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vedu_cutfast_test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::unique_ptr<Mesh>> objs;
    objs.push_back(read(gridText(6)));
    objs.push_back(read(testmeshes::kTorus));
    for (const testmeshes::TestMesh& t : testmeshes::all())
        if (t.name == "pizza" || t.name == "spot_triangulated") objs.push_back(testmeshes::load(t));
    int k = 0;
    for (const auto& obj : objs) {
        ASSERT_TRUE(obj);
        SCOPED_TRACE(k);
        const auto con = asCon(*obj, dir / ("mesh" + std::to_string(k++) + ".con"));
        ASSERT_TRUE(con);
        for (const auto& [what, isCut] : edgeSets(*con)) {
            SCOPED_TRACE(what);
            expectSameAsRebuilding(*con, isCut);
        }
    }
    std::filesystem::remove_all(dir);
}

// Texture coordinates given to the wedges before finalize (the positions
// seen from above, mirrored on the extra copies, so that faces of extra
// copies alone turn over) are read by the flipped triangle check the same way
// on both roads.
TEST(CutFast, SameAsRebuildingWithTextureCoordinatesPerWedge) {
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        SCOPED_TRACE(t.name);
        const auto mesh = testmeshes::load(t);
        ASSERT_TRUE(mesh);
        const std::size_t sourceVertices = mesh->vertices.size();
        cut::Options options;
        options.beforeFinalize = [sourceVertices](Mesh& m, std::span<const std::int32_t>) {
            m.hasUV = true;
            for (std::size_t i = 0; i < m.vertices.size(); ++i) {
                const Vector3& p = m.vertices[i]->position;
                m.vertices[i]->texCoord = Vector3(i < sourceVertices ? p.x : -p.x, p.y, 0);
            }
        };
        std::size_t flippedLines = 0;
        for (const auto& [what, isCut] : edgeSets(*mesh, true)) {
            SCOPED_TRACE(what);
            expectSameAsRebuilding(*mesh, isCut, options);
            ConsoleCapture cap;
            cut::CutMesh r = cut::cutAlong(*mesh, isCut, options);
            for (const Line& l : cap.lines) flippedLines += l.text.starts_with("Flipped triangle") ? 1 : 0;
        }
        EXPECT_GT(flippedLines, 0u);
    }
}
