/*
 * Checks what finalizing a mesh prints and what it leaves in normals, lengths, flags and boundary
 * links. Most tests pass OBJ text through `load`, which captures the console while the mesh is
 * read, and compare the captured lines, in order and with their stream, with expected ones. Others
 * add vertices and faces by hand and call `finalize` themselves, after the last face. The last
 * test runs `finalize` and the separate checks on two equal meshes and compares everything both
 * leave.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "mesh/Traversal.h"
#include "test_util.h"

using namespace testutil;
using Lines = std::vector<Line>;

namespace {

// `edges` counts whole edges, not half-edges: a single triangle has 3. The empty line at the end
// belongs to the report.
Lines report(int faces, int edges, int vertices) {
    return {out("*--------------------*"), out("* Faces:    " + std::to_string(faces)),
            out("* Edges:    " + std::to_string(edges)), out("* Vertices: " + std::to_string(vertices)),
            out("*--------------------*"), out("")};
}

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each edge is used by two faces in opposite directions, so the surface is closed. The winding
// makes the normals point outwards: face 0 runs 1, 3, 2 and faces -z.
constexpr const char* kTetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n";

}  // namespace

// The ears of a large mesh in face order, listed in pieces and joined: single
// triangles (ears) between closed tetrahedra (none), over many pieces.
TEST(Finalize, ListsTheEarsOfALargeMeshInOrder) {
    std::string obj;
    std::string ears;
    int vertices = 0, faces = 0;
    // Returns the number of the new vertex counted from 1, as OBJ faces need it, while the
    // messages count faces from 0.
    const auto vertex = [&](int x, int y, int z) {
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
        return ++vertices;
    };
    // 10000 tetrahedra give 40000 faces and 40000 single triangles follow them, 80000 in all. The
    // first tetrahedron takes faces 0 to 3, the next four triangles are ears 4 to 7, and after
    // another tetrahedron the list goes on with 12.
    for (int b = 0; b < 50000; ++b) {
        if (b % 5 == 0) {
            const int a = vertex(b, 0, 0), c = vertex(b + 1, 0, 0), d = vertex(b, 1, 0), e = vertex(b, 0, 1);
            for (const auto& [i, j, k] : {std::array{a, d, c}, std::array{a, c, e}, std::array{c, d, e},
                                          std::array{d, a, e}})
                obj += "f " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + "\n";
            faces += 4;
        } else {
            const int a = vertex(b, 0, 0), c = vertex(b + 1, 0, 0), d = vertex(b, 1, 0);
            obj += "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
            // Must come before `faces` is raised, because the old count is the index of the
            // triangle just written.
            ears += (ears.empty() ? "Face(s) " : ", ") + std::to_string(faces);
            ++faces;
        }
    }
    Mesh m;
    const Loaded l = load(obj, m);
    ASSERT_EQ(l.result, kReadSuccess);
    ASSERT_GT(m.faces.size(), std::size_t{1} << 16);  // several pieces of the list
    ASSERT_FALSE(l.lines.empty());
    EXPECT_EQ(l.lines.front(), err(ears + " are ears. This could cause a problem when mapping to unit disk."));
}

TEST(Finalize, ReportsOfSmallSurfaces) {
    struct Case {
        const char* name;
        const char* obj;
        Lines lines;
    };
    // The lines come in a fixed order: ears, boundary loops, manifold, unconnected vertex,
    // texture, report. Edge counts follow from the faces: the annulus has 8 * 3 = 24 face sides
    // and 8 boundary edges, so (24 + 8) / 2 = 16 edges. Each of its triangles has just one
    // boundary edge but all corners on the boundary, and all eight are listed. In the flipped case
    // the texture corners of face 1 run (0,0), (0,1), (1,0), clockwise, while those of face 0 run
    // counter-clockwise.
    const std::vector<Case> cases = {
        {"single triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         concat({err("Face(s) 0 are ears. This could cause a problem when mapping to unit disk."),
                 err("This mesh has 1 boundary loop(s).")},
                report(1, 3, 3))},
        {"tetrahedron", kTetrahedron, concat({err("This mesh has 0 boundary loop(s).")}, report(4, 6, 4))},
        {"square of two ears", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n",
         concat({err("Face(s) 0, 1 are ears. This could cause a problem when mapping to unit disk."),
                 err("This mesh has 1 boundary loop(s).")},
                report(2, 5, 4))},
        // Square annulus: outer ring 1-4, inner ring 5-8, eight triangles.
        {"annulus",
         "v 0 0 0\nv 3 0 0\nv 3 3 0\nv 0 3 0\nv 1 1 0\nv 2 1 0\nv 2 2 0\nv 1 2 0\n"
         "f 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n",
         concat({err("Face(s) 0, 1, 2, 3, 4, 5, 6, 7 are ears. This could cause a problem when mapping to unit "
                     "disk."),
                 err("This mesh has 2 boundary loop(s).")},
                report(8, 16, 8))},
        // Two tetrahedra sharing vertex 4 (index 3) only.
        {"two closed surfaces touching at a vertex",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 2\nv 0 1 2\nv 0 0 2\n"
         "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n"
         "f 4 5 6\nf 4 6 7\nf 4 7 5\nf 5 7 6\n",
         concat({err("This mesh has 0 boundary loop(s)."), err("Mesh is not manifold - more then one disk at vertex 3")},
                report(8, 12, 7))},
        {"unused vertices, only the first named",
         "v 0 0 0\nv 5 5 5\nv 1 0 0\nv 0 1 0\nv 6 6 6\nf 1 3 4\n",
         concat({err("Face(s) 0 are ears. This could cause a problem when mapping to unit disk."),
                 err("This mesh has 1 boundary loop(s)."), err("Vertex 1 is not connected.")},
                report(1, 3, 5))},
        {"flipped texture triangle",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\nvt 0 0\nvt 0 1\nvt 1 0\n"
         "f 4/1 5/3 6/2\nf 1/1 2/2 3/3\n",
         concat({err("Face(s) 0, 1 are ears. This could cause a problem when mapping to unit disk."),
                 err("This mesh has 2 boundary loop(s)."), err("Has UV"), out("Flipped triangle 1")},
                report(2, 6, 6))},
    };
    for (const Case& c : cases) {
        Mesh m;
        const Loaded l = load(c.obj, m);
        EXPECT_EQ(l.result, kReadSuccess) << c.name;
        EXPECT_EQ(l.lines, c.lines) << c.name;
        // An empty string means no rule is broken. This holds for the surfaces with a manifold or
        // connection message too: they are reported, yet still load as consistent structures.
        EXPECT_EQ(brokenInvariant(m, true), "") << c.name;
        for (const Vertex* v : m.vertices) EXPECT_FALSE(v->isCone) << c.name;
    }
}

TEST(Finalize, NormalsLengthsAndTextureFlags) {
    Mesh m;
    load(kTetrahedron, m);
    // The mean of the four corners lies inside the tetrahedron, so a positive dot product below
    // means that the vertex normal points outwards.
    const Vector3 centre(0.25, 0.25, 0.25);
    for (const Vertex* v : m.vertices) {
        EXPECT_NEAR(length(v->normal), 1.0, 1e-12);
        EXPECT_GT(dot(v->normal, v->position - centre), 0.0) << "vertex " << v->index;
    }
    EXPECT_EQ(m.faces[0]->normal, Vector3(0, 0, -1));
    for (const HalfEdge* h : m.halfEdges) {
        EXPECT_DOUBLE_EQ(h->length, length(h->head()->position - h->origin->position));
        // Compared exactly, unlike the line above, which allows rounding: both halves of an edge
        // must hold the same value.
        EXPECT_EQ(h->length, h->twin->length);
    }
    for (const Face* f : m.faces) EXPECT_FALSE(f->textured);

    Mesh uv;
    load("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", uv);
    EXPECT_TRUE(uv.faces[0]->textured);
    EXPECT_FALSE(uv.faces[0]->marked);
}

TEST(Finalize, DegenerateFacesAndUnusedVerticesKeepZeroNormals) {
    Mesh m;
    // The three corners lie on one line, so the cross product is zero, and vertex 3 belongs to no
    // face. Dividing by a zero length would give NaN, which fails the comparisons with the zero
    // vector.
    load("v 0 0 0\nv 1 0 0\nv 2 0 0\nv 7 7 7\nf 1 2 3\n", m);
    EXPECT_EQ(m.faces[0]->normal, Vector3());
    for (const Vertex* v : m.vertices) EXPECT_EQ(v->normal, Vector3());
}

TEST(Finalize, NormalsAreUnitAtExtremeFiniteCoordinates) {
    // The squares of the cross product overflow at 1e300, its length at
    // 1e308, and everything underflows at 1e-300; each normal must still be
    // a unit vector in the direction of the faces.
    for (const char* scale : {"1e150", "1e300", "1e308", "1.7e308", "1e-200", "1e-300", "4e-320"}) {
        const std::string s(scale);
        // Both triangles run counter-clockwise seen from +z, so every normal is (0, 0, 1) at any
        // scale. At 1e308 even an edge overflows: from the third vertex to the fourth, y changes
        // by -2e308, beyond the range of a double. At 4e-320 the coordinates are subnormal.
        const std::string obj = "v 0 0 0\nv " + s + " 0 0\nv 0 " + s + " 0\nv -" + s + " -" + s +
                                " 0\nf 1 2 3\nf 1 3 4\n";
        Mesh m;
        ASSERT_EQ(load(obj, m).result, kReadSuccess) << scale;
        for (const Face* f : m.faces) {
            EXPECT_NEAR(f->normal.z, 1.0, 1e-15) << scale;
            EXPECT_NEAR(length(f->normal), 1.0, 1e-15) << scale;
        }
        for (const Vertex* v : m.vertices) {
            EXPECT_NEAR(v->normal.z, 1.0, 1e-15) << scale;
            EXPECT_NEAR(length(v->normal), 1.0, 1e-15) << scale;
        }
    }
}

TEST(Finalize, BoundaryLinksFormLoopsAndLengthsGivenAreKept) {
    Mesh m;
    ConsoleCapture quiet;
    addVertices(m, 4);
    m.addFace({0, 1, 2});
    m.addFace({0, 2, 3});
    // A marker value, set before `finalize(true)`, which must leave given lengths alone;
    // recomputed lengths would replace it.
    for (HalfEdge* h : m.halfEdges) h->length = 42.0;
    m.finalize(true);
    for (const HalfEdge* h : m.halfEdges) {
        EXPECT_EQ(h->length, 42.0);
        // Only half-edges without a face lie on the boundary. Each must lead to another boundary
        // half-edge that starts where it ends, here around the four sides of the outline.
        if (h->face) continue;
        ASSERT_NE(h->next, nullptr);
        EXPECT_EQ(h->next->origin, h->head());
        EXPECT_EQ(h->next->face, nullptr);
    }
    for (const Vertex* v : m.vertices) EXPECT_EQ(v->halfEdge->face, nullptr);
    // Turning around a boundary vertex visits each half-edge leaving it once.
    const Vertex* v0 = m.vertices[0];
    // Vertex 0 has edges to 1, 2 and 3, so three half-edges leave it. The limit of 10 turns a walk
    // that never comes back to its start into a failed count instead of a hang.
    int turned = 0;
    for (const HalfEdge* g : outgoing(v0)) {
        EXPECT_EQ(g->origin, v0);
        if (++turned > 10) break;
    }
    EXPECT_EQ(turned, 3);
    EXPECT_EQ(valence(v0), 3);
}

TEST(Finalize, EndsWhereSeveralBoundaryFansMeet) {
    // Three triangles around vertex 1 that touch only there: a vertex with
    // three boundary fans. The loop walk and the manifold turn must end.
    Mesh m;
    const Loaded l = load(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 1 1 0\nv -1 -1 0\n"
        "f 1 2 6\nf 1 3 4\nf 1 5 7\n",
        m);
    EXPECT_EQ(l.result, kReadSuccess);
    // The triangles share no edge, which gives 3 * 3 = 9 edges, yet one boundary loop is expected,
    // not three.
    const Lines expected = concat(
        {err("Face(s) 0, 1, 2 are ears. This could cause a problem when mapping to unit disk."),
         err("This mesh has 1 boundary loop(s)."), err("Mesh is not manifold - more then one disk at vertex 0")},
        report(3, 9, 7));
    EXPECT_EQ(l.lines, expected);
}

TEST(Finalize, SameResultAsTheChecksOneByOne) {
    // finalize does the per-face work of several checks in one walk; the
    // lines, their order and the fields must be those of the checks run one
    // after the other.
    const std::vector<std::pair<int, std::vector<std::vector<int>>>> meshes = {
        {3, {{0, 1, 2}}},
        {7, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {3, 4, 5}, {3, 5, 6}, {3, 6, 4}, {4, 6, 5}}},
        {8, {{0, 1, 2, 3}, {4, 5, 1, 0}, {1, 5, 6}}},
    };
    // The meshes cover a lone triangle, two tetrahedra that share only vertex 3, and a mix of
    // quads and a triangle in which vertex 7 is unused.
    for (const auto& [n, faceList] : meshes) {
        auto build = [&](Mesh& m) {
            for (int i = 0; i < n; ++i) {
                m.addVertex(Vector3(i % 3, (i * 7) % 5, i * 0.5));
                // These coordinates also give flipped triangles: in the first mesh the corners are
                // (0,0), (3,1), (2,0), and 3 * 0 - 1 * 2 = -2 is negative.
                m.vertices.back()->texCoord = Vector3((i * 3) % 4, i % 2, 0);
            }
            // A failed ASSERT leaves only this lambda, not the test around it.
            for (const auto& f : faceList) ASSERT_NE(m.addFace(f), nullptr);
            m.hasUV = true;
        };
        // Two meshes built alike, because either run changes the mesh it works on.
        Mesh fused, single;
        build(fused);
        build(single);
        Lines fusedLines, singleLines;
        {
            // The inner block ends this capture before `finalizeOneCheckAtATime` starts its own.
            ConsoleCapture cap;
            fused.finalize(false);
            fusedLines = cap.lines;
        }
        // finalize marks every face textured; none of the checks before
        // the flipped-triangle one reads the mark.
        for (Face* f : single.faces) f->textured = true;
        singleLines = finalizeOneCheckAtATime(single);
        EXPECT_EQ(fusedLines, singleLines);
        EXPECT_EQ(keyOrder(fused), keyOrder(single));
        // Walking both sets in step pairs the right half-edges only because their key order,
        // compared just above, is the same.
        auto fe = fused.halfEdges.begin();
        for (const HalfEdge* h : single.halfEdges) {
            EXPECT_EQ(h->length, (*fe)->length);
            // Pointers of two meshes can never be equal, so only whether a link exists is
            // compared.
            EXPECT_EQ(h->next == nullptr, (*fe)->next == nullptr);
            ++fe;
        }
        for (std::size_t i = 0; i < fused.faces.size(); ++i) {
            EXPECT_EQ(fused.faces[i]->normal, single.faces[i]->normal);
            EXPECT_EQ(fused.faces[i]->marked, single.faces[i]->marked);
            EXPECT_TRUE(fused.faces[i]->textured);
        }
        for (std::size_t i = 0; i < fused.vertices.size(); ++i) {
            EXPECT_EQ(fused.vertices[i]->normal, single.vertices[i]->normal);
            const HalfEdge* a = fused.vertices[i]->halfEdge;
            const HalfEdge* b = single.vertices[i]->halfEdge;
            // A vertex without faces may have no half-edge. Both sides must agree on that before
            // the heads are followed, and the heads are compared by index because the objects
            // differ.
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a) {
                EXPECT_EQ(a->head()->index, b->head()->index);
            }
        }
    }
}
