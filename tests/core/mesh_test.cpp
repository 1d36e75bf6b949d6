#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

using namespace testutil;
using Pairs = std::vector<std::pair<int, int>>;

TEST(Vector3, ArithmeticColourAndTextForm) {
    const Vector3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_DOUBLE_EQ(dot(a, b), 32.0);
    EXPECT_EQ(cross(a, b), Vector3(-3, 6, -3));
    EXPECT_EQ(a.scaled(2), Vector3(2, 4, 6));
    EXPECT_DOUBLE_EQ(length(Vector3(3, 4, 12)), 13.0);
    EXPECT_EQ(Vector3::colour(-0.5, 0.5, 2), Vector3(0, 0.5, 1));

    std::ostringstream os;
    os << Vector3(1.0, -0.25, 1234567.0);
    EXPECT_EQ(os.str(), "1  -0.25  1.23457e+06");
}

TEST(Mesh, SingleFaceIteratesInEdgeKeyOrder) {
    Mesh m;
    addVertices(m, 3);
    ASSERT_NE(m.addFace({0, 1, 2}), nullptr);
    EXPECT_EQ(keyOrder(m), (Pairs{{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}}));
    EXPECT_EQ(m.edgeCount(), 3);
    EXPECT_EQ(brokenInvariant(m, false), "");
}

TEST(Mesh, NeighbourReusesTheOuterHalfOfASharedSide) {
    Mesh m;
    addVertices(m, 4);
    Face* f0 = m.addFace({0, 1, 2});
    HalfEdge* outer = m.findHalfEdge(0, 2);  // made as the twin of side 2 -> 0
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->face, nullptr);
    Face* f1 = m.addFace({0, 2, 3});
    ASSERT_TRUE(f0 && f1);
    EXPECT_EQ(m.faces.size(), 2u);
    EXPECT_EQ(m.halfEdges.size(), 10u);
    EXPECT_EQ(m.edgeCount(), 5);
    EXPECT_EQ(outer->face, f1);
    EXPECT_EQ(f1->halfEdge, outer);
    EXPECT_EQ(f1->index, 1);
    EXPECT_EQ(brokenInvariant(m, false), "");
}

TEST(Mesh, FailedFaceLeavesTheMeshAsItWas) {
    // Same direction of a used side.
    {
        Mesh m;
        addVertices(m, 4);
        m.addFace({0, 1, 2});
        EXPECT_EQ(m.addFace({0, 1, 3}), nullptr);
        EXPECT_EQ(m.faces.size(), 1u);
        EXPECT_EQ(m.halfEdges.size(), 6u);
        EXPECT_EQ(m.vertices[3]->halfEdge, nullptr);
        EXPECT_EQ(brokenInvariant(m, false), "");
    }
    // Failure at the first and at the second side; the roll-back removes the
    // sides it created, restores reused ones and the vertices' halfEdge.
    {
        Mesh m;
        addVertices(m, 5);
        m.addFace({0, 1, 2});
        ASSERT_NE(m.addFace({3, 2, 1}), nullptr);
        const Pairs before = keyOrder(m);
        std::vector<HalfEdge*> heBefore;
        std::vector<HalfEdge*> nextBefore;
        std::vector<Face*> faceBefore;
        for (HalfEdge* h : m.halfEdges) {
            heBefore.push_back(h);
            nextBefore.push_back(h->next);
            faceBefore.push_back(h->face);
        }
        std::vector<HalfEdge*> vertexBefore;
        for (Vertex* v : m.vertices) vertexBefore.push_back(v->halfEdge);

        EXPECT_EQ(m.addFace({1, 2, 4}), nullptr);  // first side 1 -> 2 is taken
        EXPECT_EQ(m.addFace({4, 1, 2}), nullptr);  // second side 1 -> 2 is taken
        EXPECT_EQ(m.findHalfEdge(4, 1), nullptr);
        EXPECT_EQ(m.findHalfEdge(1, 4), nullptr);
        EXPECT_EQ(keyOrder(m), before);
        std::size_t k = 0;
        for (HalfEdge* h : m.halfEdges) {
            EXPECT_EQ(h, heBefore[k]);
            EXPECT_EQ(h->next, nextBefore[k]);
            EXPECT_EQ(h->face, faceBefore[k]);
            ++k;
        }
        for (std::size_t i = 0; i < m.vertices.size(); ++i) EXPECT_EQ(m.vertices[i]->halfEdge, vertexBefore[i]);

        // No face index was consumed.
        Face* f = m.addFace({4, 2, 3});
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->index, 2);
        EXPECT_EQ(brokenInvariant(m, false), "");
    }
}

TEST(Mesh, RefusesFacesThatCannotBeStored) {
    Mesh m;
    addVertices(m, 4);
    const std::vector<std::vector<int>> refused = {
        {}, {0}, {0, 1}, {0, 0, 1}, {0, 1, 1}, {1, 2, 1}, {0, 1, 0, 2}, {0, 1, 2, 1}, {0, 1, 4}, {-1, 1, 2},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(m.addFace(c), nullptr) << "corners " << c.size();
        EXPECT_TRUE(m.halfEdges.empty());
        EXPECT_TRUE(m.faces.empty());
    }
    EXPECT_EQ(m.addEdge(2, 2), nullptr);
    Mesh big;
    addVertices(big, 30);
    std::vector<int> ring;
    for (int i = 0; i < 20; ++i) ring.push_back(i);
    ring[15] = 3;
    EXPECT_EQ(big.addFace(ring), nullptr);
    ring[15] = 25;
    EXPECT_NE(big.addFace(ring), nullptr);
    ASSERT_NE(m.addFace({0, 1, 2, 3}), nullptr);
    EXPECT_EQ(brokenInvariant(m, false), "");
}

TEST(Mesh, UnusedVertexHasNoHalfEdge) {
    Mesh m;
    addVertices(m, 4);
    m.addFace({0, 1, 2});
    EXPECT_EQ(m.vertices[3]->halfEdge, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(m.vertices[i]->halfEdge, nullptr);
}

TEST(Mesh, OrderHoldsAcrossBuildingCompactingAndBuildingAgain) {
    // A strip of triangles added in scrambled order, with iteration and
    // compaction in between: the set always runs in key order and lookups
    // work in both forms.
    const int n = 400;
    Mesh m;
    addVertices(m, n + 2);
    std::vector<int> order;
    for (int k = 0; k < n; ++k) order.push_back((k * 157) % n);
    for (std::size_t s = 0; s < order.size(); ++s) {
        const int k = order[s];
        if (k % 2 == 0)
            ASSERT_NE(m.addFace({k, k + 1, k + 2}), nullptr);
        else
            ASSERT_NE(m.addFace({k + 1, k, k + 2}), nullptr);
        if (s == n / 3) (void)keyOrder(m);
        if (s == n / 2) m.halfEdges.compact();
    }
    const Pairs pairs = keyOrder(m);
    auto key = [](std::pair<int, int> p) {
        return std::make_tuple(std::min(p.first, p.second), std::max(p.first, p.second), p.first, p.second);
    };
    for (std::size_t i = 1; i < pairs.size(); ++i) ASSERT_LT(key(pairs[i - 1]), key(pairs[i]));
    EXPECT_EQ(m.halfEdges.size(), 2u * (2 * n + 1));
    EXPECT_EQ(brokenInvariant(m, false), "");
    m.halfEdges.compact();
    EXPECT_EQ(brokenInvariant(m, false), "");
}

namespace {

// A mesh to finalize: positions and faces (0-based corners).
struct FinalizeCase {
    const char* name;
    std::vector<Vector3> positions;
    std::vector<std::vector<int>> faces;
};

// Positions whose sums come out differently in another order: irrational
// coordinates of different sizes.
Vector3 scattered(int i) {
    return Vector3(std::sqrt(2.0 + i) * 1e3, std::sin(0.7 * i + 0.1), 1.0 / (3.0 + i) + std::cbrt(1.0 + i));
}

// A fan of n triangles around vertex 0 (open: the rim is a boundary), its
// faces in a scrambled order.
FinalizeCase openFan(int n) {
    FinalizeCase c{"open fan", {}, {}};
    c.positions.push_back(Vector3(0, 0, 1));
    for (int i = 0; i <= n; ++i) c.positions.push_back(scattered(i) + Vector3(std::cos(i * 0.1), std::sin(i * 0.1), 0));
    for (int k = 0; k < n; ++k) {
        const int i = (k * 7) % n;  // n prime to 7
        c.faces.push_back({0, i + 1, i + 2});
    }
    return c;
}

// A closed double cone of n triangles around each pole (valence n), faces
// in a scrambled order.
FinalizeCase closedBicone(int n) {
    FinalizeCase c{"closed double cone", {}, {}};
    c.positions.push_back(Vector3(0, 0, 5));
    c.positions.push_back(Vector3(0, 0, -5));
    for (int i = 0; i < n; ++i) c.positions.push_back(scattered(i) + Vector3(10 * std::cos(i * 0.3), 10 * std::sin(i * 0.3), 0));
    for (int k = 0; k < n; ++k) {
        const int i = (k * 11) % n;
        const int a = 2 + i, b = 2 + (i + 1) % n;
        c.faces.push_back({0, a, b});
        c.faces.push_back({1, b, a});
    }
    return c;
}

// Two closed double cones sharing one rim vertex: that vertex has two fans.
FinalizeCase pinchedBicones() {
    FinalizeCase c = closedBicone(30);
    c.name = "two double cones pinched at a vertex";
    const int first = static_cast<int>(c.positions.size());
    const FinalizeCase d = closedBicone(31);
    c.positions.insert(c.positions.end(), d.positions.begin(), d.positions.end());
    for (std::vector<int> f : d.faces) {
        for (int& v : f) v = v == 2 ? 2 : v + first;  // its rim vertex 2 is the first cone's
        c.faces.push_back(f);
    }
    return c;
}

void build(const FinalizeCase& c, Mesh& m, bool inBulk) {
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        m.addVertex(c.positions[i]);
        m.vertices.back()->texCoord = Vector3(c.positions[i].y, c.positions[i].x, 0);
    }
    m.hasUV = true;
    if (inBulk) {
        std::vector<int> corners;
        std::vector<std::uint32_t> start{0};
        for (const auto& f : c.faces) {
            corners.insert(corners.end(), f.begin(), f.end());
            start.push_back(static_cast<std::uint32_t>(corners.size()));
        }
        ASSERT_TRUE(m.addFacesInBulk(corners, start));
    } else {
        for (const auto& f : c.faces) ASSERT_NE(m.addFace(f), nullptr);
    }
}

}  // namespace

TEST(Finalize, VertexNormalsAndChecksAsAddedFaceByFace) {
    // finalize adds a vertex's face normals walking around it; the sums
    // must be those of one pass over the faces in order, to the last bit,
    // also where faces around a vertex are listed out of order, where a
    // vertex has many faces, and where it has several fans (and the check
    // reports it).
    for (const FinalizeCase& c : {openFan(41), closedBicone(37), pinchedBicones()}) {
        SCOPED_TRACE(c.name);
        for (const bool inBulk : {false, true}) {
            SCOPED_TRACE(inBulk ? "built in bulk" : "built face by face");
            Mesh fused, single;
            build(c, fused, inBulk);
            build(c, single, false);
            Lines fusedLines, singleLines;
            {
                ConsoleCapture cap;
                fused.finalize(false);
                fusedLines = cap.lines;
            }
            singleLines = finalizeOneCheckAtATime(single);
            EXPECT_EQ(fusedLines, singleLines);
            EXPECT_EQ(fused.singleFans(), c.name != pinchedBicones().name);
            ASSERT_EQ(fused.vertices.size(), single.vertices.size());
            for (std::size_t i = 0; i < fused.vertices.size(); ++i) {
                EXPECT_EQ(fused.vertices[i]->normal, single.vertices[i]->normal) << "vertex " << i;
                const HalfEdge* a = fused.vertices[i]->halfEdge;
                const HalfEdge* b = single.vertices[i]->halfEdge;
                ASSERT_EQ(a == nullptr, b == nullptr) << "vertex " << i;
                if (a != nullptr) {
                    EXPECT_EQ(a->head()->index, b->head()->index) << "vertex " << i;
                }
            }
            for (std::size_t i = 0; i < fused.faces.size(); ++i) {
                EXPECT_EQ(fused.faces[i]->normal, single.faces[i]->normal) << "face " << i;
                EXPECT_EQ(fused.faces[i]->marked, single.faces[i]->marked) << "face " << i;
            }
            auto fe = fused.halfEdges.begin();
            for (const HalfEdge* h : single.halfEdges) {
                EXPECT_EQ(h->length, (*fe)->length);
                ++fe;
            }
            EXPECT_EQ(brokenInvariant(fused, true), "");
        }
    }
    // The pinched vertex is reported.
    Mesh m;
    build(pinchedBicones(), m, true);
    ConsoleCapture cap;
    m.finalize(false);
    EXPECT_NE(std::find(cap.lines.begin(), cap.lines.end(), err("Mesh is not manifold - more then one disk at vertex 2")),
              cap.lines.end());
    // What finalize found about the fans holds until an edge or face is added.
    Mesh fan;
    build(openFan(5), fan, true);
    fan.finalize(false);
    ASSERT_TRUE(fan.singleFans());
    fan.addVertex(Vector3(7, 7, 7));
    fan.addVertex(Vector3(8, 7, 7));
    ASSERT_NE(fan.addEdge(fan.vertexCount() - 2, fan.vertexCount() - 1), nullptr);
    EXPECT_FALSE(fan.singleFans());
}

TEST(Finalize, CountsManyLoopsAndLongLoops) {
    // Enough boundary half-edges for the loops to be walked on several
    // threads: islands of one triangle (a loop each), one long strip (a
    // single loop through all of it, walked in pieces), and a bow tie whose
    // middle vertex joins two boundary fans (one loop is linked, the other
    // fan stays an open chain).
    constexpr int kIslands = 4000;
    constexpr int kStrip = 30000;
    for (const bool inBulk : {false, true}) {
        Mesh m;
        std::vector<std::vector<int>> faces;
        int v = 0;
        for (int k = 0; k < kIslands; ++k, v += 3) faces.push_back({v, v + 1, v + 2});
        const int strip = v;
        for (int k = 0; k < kStrip; ++k) {
            const int a = strip + 2 * (k / 2);
            faces.push_back(k % 2 == 0 ? std::vector<int>{a, a + 1, a + 2} : std::vector<int>{a + 1, a + 3, a + 2});
        }
        v = strip + kStrip + 2;
        faces.push_back({v, v + 1, v + 2});  // bow tie at v
        faces.push_back({v, v + 3, v + 4});
        v += 5;
        FinalizeCase c{"loops", {}, faces};
        for (int i = 0; i < v; ++i) c.positions.push_back(Vector3(i % 7, (i / 7) % 5, i * 0.01));
        build(c, m, inBulk);
        ConsoleCapture cap;
        m.finalize(false);
        const std::string expected = "This mesh has " + std::to_string(kIslands + 1 + 1) + " boundary loop(s).";
        EXPECT_NE(std::find(cap.lines.begin(), cap.lines.end(), err(expected)), cap.lines.end())
            << (inBulk ? "built in bulk" : "built face by face");
    }
}
