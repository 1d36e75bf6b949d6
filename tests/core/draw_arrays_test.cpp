// The arrays the mesh drawing sends, against the mesh they are built from:
// for every pass and mode, each corner's vertex, point, normal, texture and
// plot coordinate, the side lines, the draw calls, the boundary and the
// marks. No display: the builder is plain code.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/TestMeshes.h"
#include "io/ObjReader.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "viewer/DrawArrays.h"

namespace {

// Two triangles, a quad and a pentagon in z = 0, with texture coordinates
// of their own:
//
//   3 ------ 4 ------ 5 . 8
//   | \      |        |     .
//   |   \    |        |       7
//   |     \  |        |     .
//   0 ------ 1 ------ 2 . 6
//
// faces 0 1 3 and 1 4 3 (triangles), 1 2 5 4 (quad), 2 6 7 8 5 (pentagon).
constexpr const char* kMixed =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 2.5 0 0\nv 3 0.5 0\nv 2.5 1 0\n"
    "vt 0 0\nvt 0.1 0\nvt 0.2 0\nvt 0 0.1\nvt 0.1 0.1\nvt 0.2 0.1\nvt 0.25 0\nvt 0.3 0.05\nvt 0.25 0.1\n"
    "f 1/1 2/2 4/4\nf 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\nf 3/3 7/7 8/8 9/9 6/6\n";

std::unique_ptr<Mesh> load(const std::string& name, const std::string& text) {
    auto mesh = testmeshes::load({name, text, "", false, false});
    EXPECT_NE(mesh, nullptr) << name;
    return mesh;
}

// The meshes every case runs over: closed and bounded, triangles only and
// polygons.
std::vector<std::pair<std::string, std::string>> meshes() {
    std::vector<std::pair<std::string, std::string>> list;
    for (const testmeshes::TestMesh& t : testmeshes::all(false)) list.emplace_back(t.name, t.objText);
    list.emplace_back("torus", testmeshes::kTorus);
    list.emplace_back("mixed", kMixed);
    return list;
}

// A face's corners in the order the arrays keep them: a triangle from its
// second corner on (as GL returns a polygon of three), a larger face from
// its first.
std::vector<const Vertex*> keptCorners(const Face* face) {
    std::vector<const Vertex*> corners;
    for (const HalfEdge* h : faceSides(face)) corners.push_back(h->origin);
    if (corners.size() == 3) corners = {corners[1], corners[2], corners[0]};
    return corners;
}

float single(double x) { return static_cast<float>(x); }

void expectPoint(const float* p, const Vector3& v, const std::string& what) {
    EXPECT_EQ(p[0], single(v.x)) << what;
    EXPECT_EQ(p[1], single(v.y)) << what;
    EXPECT_EQ(p[2], single(v.z)) << what;
}

enum class Pass { Plain, Textured, Plot };

struct ModeCase {
    Pass pass;
    int drawMode;
    bool drawUV;
};

std::string describe(const std::string& mesh, const ModeCase& c) {
    const char* pass = c.pass == Pass::Plain ? "plain" : (c.pass == Pass::Textured ? "textured" : "plot");
    return mesh + " " + pass + " mode " + std::to_string(c.drawMode) + (c.drawUV ? " UV" : "");
}

// Every third face without a plot coordinate, the others one of their own.
std::vector<float> plotCoordinates(const Mesh& mesh) {
    std::vector<float> coord(mesh.faces.size());
    for (std::size_t i = 0; i < coord.size(); ++i)
        coord[i] = i % 3 == 2 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i + 1) / 64.0f;
    return coord;
}

constexpr ModeCase kModes[] = {
    {Pass::Plain, 1, false},    {Pass::Plain, 2, false},    {Pass::Plain, 3, false},    {Pass::Plain, 1, true},
    {Pass::Plain, 2, true},     {Pass::Textured, 1, false}, {Pass::Textured, 2, false}, {Pass::Textured, 3, true},
    {Pass::Plot, 1, false},     {Pass::Plot, 2, false},     {Pass::Plot, 3, false},     {Pass::Plot, 2, true},
};

}  // namespace

TEST(DrawArrays, EveryCornerCarriesItsVertexAttributes) {
    for (const auto& [name, text] : meshes()) {
        const std::unique_ptr<Mesh> mesh = load(name, text);
        ASSERT_NE(mesh, nullptr);
        const std::vector<float> coord = plotCoordinates(*mesh);
        DrawArrays arrays;
        for (const ModeCase& c : kModes) {
            const std::string what = describe(name, c);
            SurfaceArrays a;
            if (c.pass == Pass::Plain) a = arrays.plain(*mesh, c.drawMode, c.drawUV);
            if (c.pass == Pass::Textured) a = arrays.textured(*mesh, c.drawMode, c.drawUV);
            if (c.pass == Pass::Plot) a = arrays.plot(*mesh, c.drawMode, c.drawUV, coord, 7);

            // Per vertex where the attributes are the vertices' (wireframe
            // and smooth of the plain and textured passes), per corner
            // where a face gives them (flat shading, the plots).
            const bool perVertex = c.pass != Pass::Plot && c.drawMode != 2;
            EXPECT_EQ(a.indexed, perVertex) << what;
            EXPECT_EQ(a.normals == nullptr, c.drawMode == 1) << what;
            EXPECT_EQ(a.texCoords != nullptr, c.pass == Pass::Textured) << what;
            EXPECT_EQ(a.plotCoords != nullptr, c.pass == Pass::Plot) << what;
            EXPECT_EQ(a.lines != nullptr, c.pass == Pass::Plain && c.drawMode == 1) << what;

            ASSERT_EQ(arrays.faceCount(), mesh->faces.size()) << what;
            std::size_t corners = 0;
            std::size_t neutral = 0;
            for (std::size_t i = 0; i < mesh->faces.size(); ++i) {
                const Face* face = mesh->faces[i];
                const std::vector<const Vertex*> kept = keptCorners(face);
                ASSERT_EQ(arrays.firstCorner(i), corners) << what << ", face " << i;
                ASSERT_EQ(arrays.cornersOf(i), kept.size()) << what << ", face " << i;
                if (std::isnan(coord[i])) ++neutral;
                for (std::size_t k = 0; k < kept.size(); ++k, ++corners) {
                    const Vertex* v = kept[k];
                    const std::string at = what + ", face " + std::to_string(i) + " corner " + std::to_string(k);
                    // Where the corner's attributes are: its vertex's slot, or its own.
                    std::size_t slot = corners;
                    if (a.indexed) {
                        ASSERT_EQ(a.cornerIndex[corners], static_cast<std::uint32_t>(v->index)) << at;
                        slot = static_cast<std::size_t>(v->index);
                    }
                    expectPoint(a.points + 3 * slot, c.drawUV ? v->texCoord : v->position, at + " point");
                    if (a.normals != nullptr) {
                        expectPoint(a.normals + 3 * slot, c.drawMode == 2 ? face->normal : v->normal, at + " normal");
                    }
                    if (a.texCoords != nullptr) {
                        EXPECT_EQ(a.texCoords[2 * slot], single(v->texCoord.x)) << at;
                        EXPECT_EQ(a.texCoords[2 * slot + 1], single(v->texCoord.y)) << at;
                    }
                    if (a.plotCoords != nullptr) {
                        EXPECT_EQ(a.plotCoords[corners], std::isnan(coord[i]) ? 0.0f : coord[i]) << at;
                    }
                }
            }
            EXPECT_EQ(arrays.cornerCount(), corners) << what;
            EXPECT_EQ(a.neutralFaces, c.pass == Pass::Plot ? neutral : 0u) << what;
        }
    }
}

// The wireframe's lines: every side of every face from its corner to the
// next along the face, face by face, so an inner edge comes twice.
TEST(DrawArrays, WireframeLinesAreTheSidesOfEveryFaceInOrder) {
    for (const auto& [name, text] : meshes()) {
        const std::unique_ptr<Mesh> mesh = load(name, text);
        ASSERT_NE(mesh, nullptr);
        for (const bool drawUV : {false, true}) {
            DrawArrays arrays;
            const SurfaceArrays a = arrays.plain(*mesh, 1, drawUV);
            std::vector<std::uint32_t> want;
            for (const Face* face : mesh->faces) {
                for (const HalfEdge* h : faceSides(face)) {
                    want.push_back(static_cast<std::uint32_t>(h->origin->index));
                    want.push_back(static_cast<std::uint32_t>(h->next->origin->index));
                }
            }
            ASSERT_EQ(a.lineIndices, want.size()) << name;
            EXPECT_EQ(std::vector<std::uint32_t>(a.lines, a.lines + a.lineIndices), want) << name;
        }
    }
}

// The same lines whether the corner indices were there before (smooth first)
// or are made with them.
TEST(DrawArrays, LinesAfterAnotherModeAreTheSame) {
    const std::unique_ptr<Mesh> mesh = load("mixed", kMixed);
    ASSERT_NE(mesh, nullptr);
    DrawArrays fresh, reused;
    const SurfaceArrays direct = fresh.plain(*mesh, 1, false);
    reused.plain(*mesh, 3, false);
    const SurfaceArrays after = reused.plain(*mesh, 1, false);
    ASSERT_EQ(after.lineIndices, direct.lineIndices);
    EXPECT_EQ(std::vector<std::uint32_t>(after.lines, after.lines + after.lineIndices),
              std::vector<std::uint32_t>(direct.lines, direct.lines + direct.lineIndices));
}

// The corners a reader built the mesh from give the arrays the walk over the
// mesh gives, in every mode that draws through them; a list that does not
// fit the mesh (another mesh's, a face's corners changed, one too few) is
// not used.
TEST(DrawArrays, CornersFromTheReaderGiveTheArraysOfTheWalk) {
    std::size_t kept = 0;
    for (const auto& [name, text] : meshes()) {
        Mesh mesh;
        std::vector<int> read;
        ObjReadOptions options;
        options.faceCorners = &read;
        ASSERT_EQ(readObjText(text, mesh, options), kReadSuccess) << name;
        if (read.empty()) continue;  // faces turned around: read one by one
        ++kept;
        std::vector<int> changed = read;
        std::swap(changed[0], changed[1]);
        std::vector<int> short_ = read;
        short_.pop_back();
        const Mesh other;
        const struct {
            const char* what;
            const Mesh* of;
            std::vector<int> corners;
        } lists[] = {{"as read", &mesh, read}, {"of another mesh", &other, read},
                     {"changed", &mesh, changed}, {"short", &mesh, short_}};
        for (const auto& list : lists) {
            for (const int drawMode : {1, 3}) {
                DrawArrays walked, given;
                const SurfaceArrays want = walked.plain(mesh, drawMode, false);
                std::vector<int> corners = list.corners;
                given.adoptFaceCorners(*list.of, std::move(corners));
                const SurfaceArrays got = given.plain(mesh, drawMode, false);
                const std::string what = name + " " + list.what + " mode " + std::to_string(drawMode);
                EXPECT_EQ(std::vector<std::uint32_t>(got.cornerIndex, got.cornerIndex + given.cornerCount()),
                          std::vector<std::uint32_t>(want.cornerIndex, want.cornerIndex + walked.cornerCount()))
                    << what;
                EXPECT_EQ(std::vector<std::uint32_t>(got.lines, got.lines + got.lineIndices),
                          std::vector<std::uint32_t>(want.lines, want.lines + want.lineIndices))
                    << what;
            }
        }
    }
    EXPECT_GE(kept, 2u);  // the torus and the mixed mesh at least
}

namespace {

struct RunCase {
    const char* name;
    std::vector<bool> include;
    std::vector<bool> highlight;
    std::vector<CornerRun> want;
};

}  // namespace

// How a failing comparison shows a draw call.
static void PrintTo(const CornerRun& r, std::ostream* os) {
    *os << (r.polygon ? "polygon" : "triangles") << " " << r.first << "+" << r.count << (r.highlight ? " lit" : "");
}

// The draw calls of the mixed mesh (corners 0-2, 3-5 the triangles, 6-9 the
// quad, 10-14 the pentagon): consecutive triangles in one call, larger faces
// and highlighted ones each in a call of their own, faces left out ending a
// run.
TEST(DrawArrays, RunsJoinConsecutiveTrianglesOnly) {
    const std::unique_ptr<Mesh> mesh = load("mixed", kMixed);
    ASSERT_NE(mesh, nullptr);
    DrawArrays arrays;
    arrays.plain(*mesh, 1, false);
    const RunCase cases[] = {
        {"all", {true, true, true, true}, {false, false, false, false},
         {{false, 0, 6, false}, {true, 6, 4, false}, {true, 10, 5, false}}},
        {"first triangle highlighted", {true, true, true, true}, {true, false, false, false},
         {{false, 0, 3, true}, {false, 3, 3, false}, {true, 6, 4, false}, {true, 10, 5, false}}},
        {"second triangle left out", {true, false, true, true}, {false, false, false, false},
         {{false, 0, 3, false}, {true, 6, 4, false}, {true, 10, 5, false}}},
        {"polygons only", {false, false, true, true}, {false, false, true, false},
         {{true, 6, 4, true}, {true, 10, 5, false}}},
        {"none", {false, false, false, false}, {false, false, false, false}, {}},
    };
    for (const RunCase& c : cases) {
        std::vector<CornerRun> got;
        arrays.forEachRun([&](std::size_t i) { return c.include[i]; }, [&](std::size_t i) { return c.highlight[i]; },
                          [&](const CornerRun& r) { got.push_back(r); });
        EXPECT_EQ(got, c.want) << c.name;
    }
    std::vector<CornerRun> all;
    arrays.forEachRunOfAll([&](const CornerRun& r) { all.push_back(r); });
    EXPECT_EQ(all, cases[0].want);
}

TEST(DrawArrays, ATriangleMeshIsOneCall) {
    const std::unique_ptr<Mesh> mesh = load("torus", testmeshes::kTorus);
    ASSERT_NE(mesh, nullptr);
    DrawArrays arrays;
    arrays.plain(*mesh, 3, false);
    EXPECT_TRUE(arrays.allTriangles());
    std::vector<CornerRun> all;
    arrays.forEachRunOfAll([&](const CornerRun& r) { all.push_back(r); });
    EXPECT_EQ(all, (std::vector<CornerRun>{{false, 0, 72, false}}));
}

// Both halves of every boundary edge that have a next, in set order; none
// on a closed mesh.
TEST(DrawArrays, BoundaryIsEveryHalfOfABoundaryEdgeInSetOrder) {
    for (const auto& [name, text] : meshes()) {
        const std::unique_ptr<Mesh> mesh = load(name, text);
        ASSERT_NE(mesh, nullptr);
        std::vector<const HalfEdge*> want;
        for (const HalfEdge* h : mesh->halfEdges) {
            if ((h->face == nullptr || h->twin->face == nullptr) && h->next != nullptr) want.push_back(h);
        }
        DrawArrays arrays;
        EXPECT_EQ(arrays.boundary(*mesh), want) << name;
    }
}

// What is kept is reused: the next pass of the same mode builds nothing,
// another mode lets go of what it does not draw from, and new plot
// coordinates are copied only under a new key.
TEST(DrawArrays, KeepsWhatTheModeShownNeeds) {
    const std::unique_ptr<Mesh> mesh = load("mixed", kMixed);
    ASSERT_NE(mesh, nullptr);
    DrawArrays arrays;
    const SurfaceArrays first = arrays.plain(*mesh, 3, false);
    const double built = arrays.seconds();
    const std::size_t bytes = arrays.bytes();
    EXPECT_GT(bytes, 0u);
    const SurfaceArrays again = arrays.plain(*mesh, 3, false);
    EXPECT_EQ(again.points, first.points);
    EXPECT_EQ(again.normals, first.normals);
    EXPECT_EQ(arrays.seconds(), built);
    EXPECT_EQ(arrays.bytes(), bytes);

    std::vector<float> coord = plotCoordinates(*mesh);
    arrays.plot(*mesh, 2, false, coord, 1);
    coord[0] = 0.75f;
    EXPECT_NE(arrays.plot(*mesh, 2, false, coord, 1).plotCoords[0], 0.75f);  // same key: the copy stays
    EXPECT_EQ(arrays.plot(*mesh, 2, false, coord, 2).plotCoords[0], 0.75f);

    arrays.forget();
    EXPECT_EQ(arrays.seconds(), 0.0);
    const std::shared_ptr<void> taken = [&] {
        arrays.plain(*mesh, 1, false);
        return arrays.take();
    }();
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(arrays.bytes(), 0u);
}

// The marks are found in index and set order, and looked for again only
// when the mesh says they changed.
TEST(DrawArrays, MarksAreLookedForWhenTheirRevisionChanges) {
    const std::unique_ptr<Mesh> mesh = load("grid", testmeshes::kGrid);
    ASSERT_NE(mesh, nullptr);
    DrawArrays arrays;
    EXPECT_TRUE(arrays.marks(*mesh).vertices.empty());
    mesh->vertices[4]->selected = true;
    mesh->vertices[1]->selected = true;
    EXPECT_TRUE(arrays.marks(*mesh).vertices.empty()) << "no new revision, no new look";
    ++mesh->marksRevision;
    EXPECT_EQ(arrays.marks(*mesh).vertices,
              (std::vector<const Vertex*>{mesh->vertices[1], mesh->vertices[4]}));
    HalfEdge* h = mesh->findHalfEdge(0, 1);
    ASSERT_NE(h, nullptr);
    h->selected = h->twin->selected = true;
    ++mesh->marksRevision;
    std::vector<const HalfEdge*> want;
    for (const HalfEdge* e : mesh->halfEdges) {
        if (e->selected && e->next != nullptr) want.push_back(e);
    }
    EXPECT_EQ(arrays.marks(*mesh).halfEdges, want);
    EXPECT_FALSE(want.empty());

    // A mesh large enough to be looked through in many pieces: marks
    // scattered over all of them, in the same order.
    std::string grid;
    constexpr int kSide = 200;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) grid += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int a = y * kSide + x + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + kSide + 1) +
                    "\nf " + std::to_string(a) + " " + std::to_string(a + kSide + 1) + " " +
                    std::to_string(a + kSide) + "\n";
        }
    const std::unique_ptr<Mesh> large = load("large grid", grid);
    ASSERT_NE(large, nullptr);
    std::vector<const Vertex*> wantVertices;
    for (std::size_t i = 0; i < large->vertices.size(); i += 997) {
        large->vertices[i]->selected = true;
        wantVertices.push_back(large->vertices[i]);
    }
    std::vector<const HalfEdge*> wantHalves;
    std::size_t k = 0;
    for (HalfEdge* e : large->halfEdges) {
        if (k++ % 1013 == 0) e->selected = true;
    }
    for (const HalfEdge* e : large->halfEdges) {
        if (e->selected && e->next != nullptr) wantHalves.push_back(e);
    }
    ASSERT_GT(large->halfEdges.size(), 200000u);
    ++large->marksRevision;
    EXPECT_EQ(arrays.marks(*large).vertices, wantVertices);
    EXPECT_EQ(arrays.marks(*large).halfEdges, wantHalves);
}
