#include <gtest/gtest.h>

#include <sstream>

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
