// Vertex and edge picks: reach and its boundaries, the path ends a sequence
// of clicks leaves, Boundary Only, the texture-coordinate space, the console
// lines, and clearing the selection.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestMeshes.h"
#include "io/SeamOpen.h"
#include "select/Picking.h"
#include "select/SelectionFiles.h"
#include "select/ShortestPath.h"
#include "test_util.h"

using namespace testutil;

namespace {

// Reads `text` as a finalized mesh.
void loadMesh(const char* text, Mesh& m) { ASSERT_EQ(load(text, m).result, kReadSuccess); }

std::set<int> selectedVertices(const Mesh& m) {
    std::set<int> r;
    for (const Vertex* v : m.vertices)
        if (v->selected) r.insert(v->index);
    return r;
}

std::set<std::pair<int, int>> selectedHalfEdges(const Mesh& m) {
    std::set<std::pair<int, int>> r;
    for (const HalfEdge* h : m.halfEdges)
        if (h->selected) r.insert({h->origin->index, h->head()->index});
    return r;
}

// A triangle whose vertex 0 keeps the boundary half-edge 0 -> 2 (length 2.5)
// as its own: vertex 0 reaches 1.0 exactly.
constexpr const char* kReachTriangle = "v 0 0 0\nv 2.5 0 0\nv 0 2.5 0\nf 1 2 3\n";

}  // namespace

TEST(VertexReach, IsStrictlyLessThanFourTenthsOfTheStoredEdge) {
    Mesh m;
    loadMesh(kReachTriangle, m);
    const Vertex& v = *m.vertices[0];
    ASSERT_EQ(v.halfEdge->head()->index, 2);
    const double justInside = std::nextafter(1.0, 0.0);
    EXPECT_FALSE(vertexInReach(v, {-1.0, 0, 0}, false));  // d / 2.5 == e
    EXPECT_TRUE(vertexInReach(v, {-justInside, 0, 0}, false));

    // The click itself, including its fast rejection, draws the line at the
    // same place.
    PathEnds ends;
    ConsoleCapture quiet;
    EXPECT_TRUE(pickVertex(m, {-1.0, 0, 0}, {}, ends).empty());
    EXPECT_EQ(pickVertex(m, {-justInside, 0, 0}, {}, ends), std::vector<Vertex*>({m.vertices[0]}));

    // A vertex of no face reaches nothing, not even its own position.
    Mesh lone;
    lone.addVertex({0, 0, 0});
    EXPECT_FALSE(vertexInReach(*lone.vertices[0], {0, 0, 0}, false));
    EXPECT_TRUE(pickVertex(lone, {0, 0, 0}, {}, ends).empty());
}

TEST(EdgeReach, IsStrictlyBelowTheAbsoluteThreshold) {
    // A short edge from (0, 0) to (0.002, 0) and a far third corner; clicks
    // on the perpendicular through the edge's middle.
    Mesh m;
    loadMesh("v 0 0 0\nv 0.002 0 0\nv 0.001 10 0\nf 1 2 3\n", m);
    HalfEdge* h = m.findHalfEdge(0, 1);
    ASSERT_NE(h, nullptr);
    auto s = [&](double offset) {
        const Vector3 p(0.001, -offset, 0);
        const Vector3 a = h->origin->position;
        const Vector3 b = h->head()->position;
        return length(a - p) + length(b - p) - length(a - b);
    };
    // Walk to the offset whose sum is the threshold itself.
    double offset = std::sqrt(0.0035 * 0.0035 - 0.001 * 0.001);
    for (int step = 0; step < 100000 && s(offset) != kEdgeReach; ++step) {
        offset = std::nextafter(offset, s(offset) < kEdgeReach ? 1.0 : 0.0);
    }
    ASSERT_EQ(s(offset), kEdgeReach);
    const double inside = std::nextafter(offset, 0.0);
    ASSERT_LT(s(inside), kEdgeReach);

    EXPECT_FALSE(edgeInReach(*h, {0.001, -offset, 0}, false));
    EXPECT_TRUE(edgeInReach(*h, {0.001, -inside, 0}, false));
    ConsoleCapture quiet;
    EXPECT_TRUE(pickEdge(m, {0.001, -offset, 0}, {}).empty());
    EXPECT_EQ(pickEdge(m, {0.001, -inside, 0}, {}), std::vector<HalfEdge*>({h, h->twin}));
}

// Two close vertices (0 and 1) that both reach the point between them, and
// two far ones (2 and 3); every vertex keeps a boundary edge of length about
// 1, so it reaches about 0.4.
constexpr const char* kPair =
    "v 0 0 0\nv 0.1 0 0\nv 0.05 1 0\nv 0.05 -1 0\n"
    "f 1 2 3\nf 2 1 4\n";

TEST(VertexPick, PathEndsFollowTheClicks) {
    const Vector3 at0(0, 0, 0);          // reaches 0, then 1
    const Vector3 between(0.05, 0, 0);   // reaches 0, then 1
    const Vector3 at2(0.05, 1, 0);
    const Vector3 at3(0.05, -1, 0);
    struct Click {
        Vector3 point;
        bool shift;
    };
    struct Case {
        const char* label;
        std::vector<Click> clicks;
        int start, end;  // -1: null
        std::set<int> selected;
    };
    const std::vector<Case> cases = {
        {"first click fills the start", {{at2, false}}, 2, -1, {2}},
        {"a, b, c: the latest two", {{at2, false}, {at3, false}, {at0, false}}, 3, 0, {0, 2, 3}},
        {"the same vertex twice", {{at2, false}, {at2, false}}, 2, 2, {2}},
        {"the end again: unchanged", {{at2, false}, {at3, false}, {at3, false}}, 2, 3, {2, 3}},
        {"the end again, a later vertex in reach: it becomes the end",
         {{at2, false}, {between, false}, {between, false}}, 0, 1, {0, 1, 2}},
        {"and back", {{at2, false}, {between, false}, {between, false}, {between, false}}, 1, 0, {0, 1, 2}},
        {"shift on the start clears it", {{at2, false}, {at3, false}, {at2, true}}, -1, 3, {3}},
        {"then a plain click fills the start", {{at2, false}, {at3, false}, {at2, true}, {at0, false}}, 0, 3,
         {0, 3}},
        {"shift on the end clears it", {{at2, false}, {at3, false}, {at3, true}}, 2, -1, {2}},
        {"then a plain click becomes the end", {{at2, false}, {at3, false}, {at3, true}, {at0, false}}, 2, 0,
         {0, 2}},
        {"shift unselects every vertex in reach", {{at0, false}, {at0, false}, {at0, false}, {between, true}}, -1, -1,
         {}},
        {"shift on an unselected vertex", {{at2, false}, {at3, true}}, 2, -1, {2}},
    };
    for (const Case& c : cases) {
        Mesh m;
        loadMesh(kPair, m);
        PathEnds ends;
        ConsoleCapture quiet;
        for (const Click& click : c.clicks) {
            PickOptions options;
            options.deselect = click.shift;
            pickVertex(m, click.point, options, ends);
        }
        EXPECT_EQ(ends.start ? ends.start->index : -1, c.start) << c.label;
        EXPECT_EQ(ends.end ? ends.end->index : -1, c.end) << c.label;
        EXPECT_EQ(selectedVertices(m), c.selected) << c.label;
    }
}

TEST(VertexPick, PrintsTheIndexAndThe3DPositionAlsoInTextureSpace) {
    // Texture coordinates far from the positions: a click at vertex 1's
    // texture coordinate reaches it only in texture space.
    Mesh m;
    loadMesh("v 0.123456789 -2 1e-07\nv 1 0 0\nv 0 1 0\n"
             "vt 10 10\nvt 20 10\nvt 10 20\n"
             "f 1/1 2/2 3/3\n",
             m);
    PathEnds ends;
    ConsoleCapture capture;
    PickOptions uv;
    uv.useUV = true;
    EXPECT_TRUE(pickVertex(m, {10, 10, 0}, {}, ends).empty());
    EXPECT_EQ(pickVertex(m, {10, 10, 0}, uv, ends), std::vector<Vertex*>({m.vertices[0]}));
    EXPECT_EQ(capture.lines, Lines({out("Select: 0"), out("0.123457  -2  1e-07")}));
}

TEST(EdgePick, MarksBothHalvesOfEveryEdgeInReachAndNamesTheirEnds) {
    // A unit square of two triangles, clicks on the shared diagonal's middle
    // and on a side.
    Mesh m;
    loadMesh("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", m);
    ConsoleCapture capture;
    pickEdge(m, {0.5, 0.5, 0}, {});
    EXPECT_EQ(selectedHalfEdges(m), (std::set<std::pair<int, int>>{{0, 2}, {2, 0}}));
    pickEdge(m, {1, 0.5, 0}, {});
    EXPECT_EQ(selectedHalfEdges(m), (std::set<std::pair<int, int>>{{0, 2}, {2, 0}, {1, 2}, {2, 1}}));
    PickOptions shift;
    shift.deselect = true;
    pickEdge(m, {0.5, 0.5, 0}, shift);
    EXPECT_EQ(selectedHalfEdges(m), (std::set<std::pair<int, int>>{{1, 2}, {2, 1}}));
    pickEdge(m, {5, 5, 0}, {});  // nothing in reach: no line
    EXPECT_EQ(capture.lines,
              Lines({outPart("Select: 0Select: 2"), outPart("Select: 1Select: 2"), outPart("Select: 0Select: 2")}));
    EXPECT_TRUE(selectedVertices(m).empty());
}

TEST(EdgePick, OnAMeshOpenedWithSeamsMarksOneSideOfASeamAndUnmarksBoth) {
    // The square's diagonal 0-2 is a seam: the second face's side of it is
    // the edge between the copies 4 (of 0) and 5 (of 2), on top of 0-2 in 3-D.
    std::unique_ptr<Mesh> m = std::make_unique<Mesh>();
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjTextWithSeams(testmeshes::kSeamSquare, m), kReadSuccess);
    }
    ASSERT_EQ(m->originalIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 2}));
    using Halves = std::set<std::pair<int, int>>;
    ConsoleCapture capture;
    EXPECT_EQ(pickEdge(*m, {0.5, 0.5, 0}, {}).size(), 2u);
    EXPECT_EQ(selectedHalfEdges(*m), (Halves{{0, 2}, {2, 0}}));
    // In the texture layout the sides lie apart: the other one is reached there.
    PickOptions uv;
    uv.useUV = true;
    pickEdge(*m, {2.5, 0.5, 0}, uv);
    EXPECT_EQ(selectedHalfEdges(*m), (Halves{{0, 2}, {2, 0}, {4, 5}, {5, 4}}));
    PickOptions shift;
    shift.deselect = true;
    pickEdge(*m, {0.5, 0.5, 0}, shift);
    EXPECT_TRUE(selectedHalfEdges(*m).empty());
    EXPECT_EQ(capture.lines, Lines({outPart("Select: 0Select: 2"), outPart("Select: 4Select: 5"),
                                    outPart("Select: 0Select: 2Select: 4Select: 5")}));
    // Without the map to the file's vertices every edge in reach is marked.
    m->originalIndex.clear();
    capture.lines.clear();
    pickEdge(*m, {0.5, 0.5, 0}, {});
    EXPECT_EQ(selectedHalfEdges(*m), (Halves{{0, 2}, {2, 0}, {4, 5}, {5, 4}}));
}

// A fan of three triangles: the centre (vertex 0) is interior, the ring
// vertices lie on the boundary and reach further (their stored edges are the
// long boundary sides).
constexpr const char* kFan =
    "v 0 0 0\nv 1 0 0\nv -0.5 0.8660254 0\nv -0.5 -0.8660254 0\n"
    "f 1 2 3\nf 1 3 4\nf 1 4 2\n";

TEST(BoundaryOnly, PassesOverInteriorVerticesAndEdges) {
    Mesh m;
    loadMesh(kFan, m);
    const Vector3 nearCentre(0.35, 0, 0);  // 0.35 from the centre, 0.65 from vertex 1
    {
        Mesh plain;
        loadMesh(kFan, plain);
        PathEnds ends;
        ConsoleCapture quiet;
        EXPECT_EQ(pickVertex(plain, nearCentre, {}, ends), std::vector<Vertex*>({plain.vertices[0]}));
    }
    PickOptions boundary;
    boundary.boundaryOnly = true;
    PathEnds ends;
    ConsoleCapture capture;
    EXPECT_EQ(pickVertex(m, nearCentre, boundary, ends), std::vector<Vertex*>({m.vertices[1]}));
    EXPECT_EQ(capture.lines, Lines({out("Select: 1"), out("1  0  0")}));  // the centre prints nothing

    capture.lines.clear();
    EXPECT_TRUE(pickEdge(m, {0.5, 0, 0}, boundary).empty());  // the spoke 0-1 is interior
    const std::vector<HalfEdge*> side = pickEdge(m, {0.25, 0.4330127, 0}, boundary);
    ASSERT_EQ(side.size(), 2u);
    EXPECT_EQ(side[0]->twin, side[1]);
    EXPECT_TRUE(side[0]->face == nullptr || side[1]->face == nullptr);
    EXPECT_EQ(capture.lines, Lines({outPart("Select: 1Select: 2")}));
}

TEST(ClearSelection, ClearsMarksButKeepsCones) {
    Mesh m;
    loadMesh(kPair, m);
    for (Vertex* v : m.vertices) v->selected = true;
    for (HalfEdge* h : m.halfEdges) h->selected = true;
    for (Face* f : m.faces) f->marked = true;
    m.vertices[2]->isCone = true;
    m.vertices[2]->coneValue = 0.5;
    clearSelection(m);
    EXPECT_TRUE(selectedVertices(m).empty());
    EXPECT_TRUE(selectedHalfEdges(m).empty());
    for (const Face* f : m.faces) EXPECT_FALSE(f->marked);
    EXPECT_TRUE(m.vertices[2]->isCone);
    EXPECT_EQ(m.vertices[2]->coneValue, 0.5);
}

TEST(Picks, StayOnTheMeshWhereBoundaryFansMeetAtAVertex) {
    // Three triangles touching only at vertex 0: some boundary half-edges
    // there are left without a next. Every pick, the path search and the
    // selection reader must still stay on real half-edges.
    Mesh m;
    loadMesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 1 1 0\nv -1 -1 0\n"
             "f 1 2 6\nf 1 3 4\nf 1 5 7\n",
             m);
    int withoutNext = 0;
    for (const HalfEdge* h : m.halfEdges) withoutNext += h->next == nullptr;
    ASSERT_GT(withoutNext, 0);
    ConsoleCapture quiet;
    PathEnds ends;
    for (const Vertex* v : m.vertices) {
        pickVertex(m, v->position, {}, ends);
        PickOptions boundary;
        boundary.boundaryOnly = true;
        pickVertex(m, v->position, boundary, ends);
    }
    for (const HalfEdge* h : m.halfEdges) pickEdge(m, (h->origin->position + h->head()->position).scaled(0.5), {});
    for (const HalfEdge* h : m.halfEdges) EXPECT_TRUE(h->selected);
    for (const Vertex* a : m.vertices) {
        for (const Vertex* b : m.vertices) {
            for (const HalfEdge* h : shortestPath(m, a, b)) EXPECT_NE(h->twin, nullptr);
        }
    }
    std::istringstream in("e 0 1\ne 0 2\ne 0 3\ne 0 4\ne 0 5\ne 0 6\n");
    clearSelection(m);
    readSelection(in, m);
    EXPECT_EQ(brokenInvariant(m, true), "");
}
