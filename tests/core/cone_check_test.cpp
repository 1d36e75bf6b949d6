// The cone sum check: the cones' curvature against 2 pi times the Euler
// characteristic, on a disc, closed meshes of genus 0, a torus and the cube,
// through cone and selection files, and against the meshes' own angle
// defects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <utility>
#include <vector>

#include "common/TestMeshes.h"
#include "mesh/Traversal.h"
#include "select/ConeCheck.h"
#include "select/Cones.h"
#include "select/SelectionFiles.h"
#include "test_util.h"

using namespace testutil;

namespace {

std::unique_ptr<Mesh> loadObj(const std::string& text) {
    auto m = std::make_unique<Mesh>();
    ConsoleCapture quiet;
    EXPECT_EQ(readObjText(text, *m), kReadSuccess);
    return m;
}

using Cones = std::vector<std::pair<int, double>>;  // vertex index, cone value

void setCones(Mesh& m, const Cones& cones) {
    for (const auto& [index, value] : cones) {
        Vertex* v = m.vertices[static_cast<std::size_t>(index)];
        v->isCone = true;
        v->coneValue = value;
    }
}

Cones allWithValue(std::initializer_list<int> indices, double value) {
    Cones c;
    for (int i : indices) c.emplace_back(i, value);
    return c;
}

Cones joined(Cones a, const Cones& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::filesystem::path tempDir() {
    auto p = std::filesystem::temp_directory_path() / ("vedu-cone-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

// The 3 x 3 grid of testmeshes::kGrid, a disc (Euler characteristic 1):
//
//   6---7---8
//   |   |   |      corners 0, 2, 6, 8; the middles of the sides 1, 3, 5, 7;
//   3---4---5      4 is the one interior vertex
//   |   |   |
//   0---1---2
const Cones kSquareCorners = allWithValue({0, 2, 6, 8}, 0.5);      // right angles: pi/2 of curvature each
const Cones kStraightSides = allWithValue({1, 3, 5, 7}, 1.0);      // no curvature
const Cones kStraightBoundary = allWithValue({0, 1, 2, 3, 5, 6, 7, 8}, 1.0);

}  // namespace

TEST(ConeSum, FiguresAndLineForEachKindOfMesh) {
    struct Case {
        const char* label;
        std::string obj;
        Cones cones;
        double prescribed;
        int coneCount;
        int chi;
        int freeBoundary;
        bool consistent;
        std::string line;
    };
    const std::string unusedVertex = std::string(testmeshes::kTetrahedron) + "v 5 5 5\n";
    const std::vector<Case> cases = {
        // A disc: chi 1, Gauss-Bonnet asks 2 pi.
        {"disc without cones", testmeshes::kGrid, {}, 0.0, 0, 1, 8, false,
         "Cone sum: 0 pi prescribed at 0 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): 2 pi left to 8 "
         "free boundary vertices."},
        {"disc with square corners only", testmeshes::kGrid, kSquareCorners, 2.0, 4, 1, 4, false,
         "Cone sum: 2 pi prescribed at 4 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): 0 pi left to 4 "
         "free boundary vertices."},
        {"disc with one boundary vertex free", testmeshes::kGrid,
         joined(kSquareCorners, allWithValue({1, 3, 5}, 1.0)), 2.0, 7, 1, 1, false,
         "Cone sum: 2 pi prescribed at 7 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): 0 pi left to 1 "
         "free boundary vertex."},
        {"disc as a square", testmeshes::kGrid, joined(kSquareCorners, kStraightSides), 2.0, 8, 1, 0, true,
         "Cone sum: 2 pi prescribed at 8 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): consistent."},
        {"disc with a straight boundary", testmeshes::kGrid, kStraightBoundary, 0.0, 8, 1, 0, false,
         "Cone sum: 0 pi prescribed at 8 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): off by -2 pi."},
        {"disc with a straight boundary and an interior cone", testmeshes::kGrid,
         joined(kStraightBoundary, {{4, 0.0}}), 2.0, 9, 1, 0, true,
         "Cone sum: 2 pi prescribed at 9 cones, Gauss-Bonnet asks 2 pi (Euler characteristic 1): consistent."},
        // Closed meshes of genus 0: chi 2, 4 pi.
        {"octahedron without cones", testmeshes::kOctahedron, {}, 0.0, 0, 2, 0, false,
         "Cone sum: 0 pi prescribed at 0 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by -4 pi."},
        {"octahedron, six cones of 4/3 (rounded)", testmeshes::kOctahedron,
         allWithValue({0, 1, 2, 3, 4, 5}, 4.0 / 3.0), 6 * (2 - 4.0 / 3.0), 6, 2, 0, true,
         "Cone sum: 4 pi prescribed at 6 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): consistent."},
        {"tetrahedron, four cones of 1", testmeshes::kTetrahedron, allWithValue({0, 1, 2, 3}, 1.0), 4.0, 4, 2, 0,
         true, "Cone sum: 4 pi prescribed at 4 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): consistent."},
        {"tetrahedron, one cone", testmeshes::kTetrahedron, {{2, 1.5}}, 0.5, 1, 2, 0, false,
         "Cone sum: 0.5 pi prescribed at 1 cone, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by -3.5 pi."},
        {"a vertex of no face counts nowhere", unusedVertex, joined(allWithValue({0, 1, 2, 3}, 1.0), {{4, 0.0}}), 4.0,
         4, 2, 0, true,
         "Cone sum: 4 pi prescribed at 4 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): consistent."},
        // The cube: eight corners of 1.5 carry pi/2 each.
        {"cube", testmeshes::kCube, allWithValue({0, 1, 2, 3, 4, 5, 6, 7}, 1.5), 4.0, 8, 2, 0, true,
         "Cone sum: 4 pi prescribed at 8 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): consistent."},
        {"cube with one corner flattened", testmeshes::kCube,
         joined(allWithValue({0, 1, 2, 3, 4, 5, 6}, 1.5), {{7, 1.0}}), 4.5, 8, 2, 0, false,
         "Cone sum: 4.5 pi prescribed at 8 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by 0.5 pi."},
        // A torus: chi 0, nothing to prescribe in all.
        {"torus without cones", testmeshes::kTorus, {}, 0.0, 0, 0, 0, true,
         "Cone sum: 0 pi prescribed at 0 cones, Gauss-Bonnet asks 0 pi (Euler characteristic 0): consistent."},
        {"torus with a pair of cones", testmeshes::kTorus, {{0, 1.5}, {7, 2.5}}, 0.0, 2, 0, 0, true,
         "Cone sum: 0 pi prescribed at 2 cones, Gauss-Bonnet asks 0 pi (Euler characteristic 0): consistent."},
        {"torus with one cone", testmeshes::kTorus, {{3, 1.0}}, 1.0, 1, 0, 0, false,
         "Cone sum: 1 pi prescribed at 1 cone, Gauss-Bonnet asks 0 pi (Euler characteristic 0): off by 1 pi."},
        // An annulus of quadrilaterals: chi 0 as well, two boundary loops.
        {"annulus with a straight boundary", testmeshes::kAnnulus,
         allWithValue({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1.0), 0.0, 16, 0, 0, true,
         "Cone sum: 0 pi prescribed at 16 cones, Gauss-Bonnet asks 0 pi (Euler characteristic 0): consistent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto mesh = loadObj(c.obj);
        setCones(*mesh, c.cones);
        const ConeSum sum = coneSum(*mesh);
        EXPECT_NEAR(sum.prescribed, c.prescribed, 1e-12);
        EXPECT_EQ(sum.cones, c.coneCount);
        EXPECT_EQ(sum.eulerCharacteristic, c.chi);
        EXPECT_EQ(sum.required, 2.0 * c.chi);
        EXPECT_EQ(sum.freeBoundaryVertices, c.freeBoundary);
        EXPECT_EQ(sum.consistent, c.consistent);
        EXPECT_EQ(sum.line, c.line);
    }
}

// Within the tolerance is consistent; just beyond it is off, and says by how
// much.
TEST(ConeSum, ToleranceIsOneBillionthOfPi) {
    struct Case {
        double lastCorner;  // the cube's other seven corners are 1.5
        bool consistent;
        std::string verdict;
    };
    const Case cases[] = {
        {1.5 + 0.9e-9, true, "consistent."},
        {1.5 - 0.9e-9, true, "consistent."},
        {1.5 + 2e-9, false, "off by -2e-09 pi."},
        {1.5 - 2e-9, false, "off by 2e-09 pi."},
    };
    for (const Case& c : cases) {
        auto mesh = loadObj(testmeshes::kCube);
        setCones(*mesh, joined(allWithValue({0, 1, 2, 3, 4, 5, 6}, 1.5), {{7, c.lastCorner}}));
        const ConeSum sum = coneSum(*mesh);
        EXPECT_EQ(sum.consistent, c.consistent) << c.lastCorner;
        EXPECT_TRUE(sum.line.ends_with("): " + c.verdict)) << sum.line;
    }
}

// "Set 0 curvature for boundary" then one interior cone that takes what a
// disc needs; the boundary command leaves nothing free.
TEST(ConeSum, BoundaryConesLeaveNoVertexFree) {
    auto disc = loadObj(testmeshes::kGrid);
    setBoundaryCones(*disc);
    EXPECT_EQ(coneSum(*disc).freeBoundaryVertices, 0);
    EXPECT_FALSE(coneSum(*disc).consistent);
    setCones(*disc, {{4, 0.0}});
    EXPECT_TRUE(coneSum(*disc).consistent);

    auto closed = loadObj(testmeshes::kTetrahedron);
    EXPECT_EQ(setBoundaryCones(*closed), 0);
    EXPECT_EQ(coneSum(*closed).cones, 0);
}

// The cones as the two side files bring them in, read through their paths.
TEST(ConeSum, ConesReadFromConeAndSelectionFiles) {
    struct Case {
        const char* file;
        const char* content;
        bool (*load)(const std::string&, Mesh&);
        std::string line;
    };
    const std::string cubeConsistent =
        "Cone sum: 4 pi prescribed at 8 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): consistent.";
    const Case cases[] = {
        {"cube.cones", "1 1.5 1.5\n2 1.5 1.5\n3 1.5 1.5\n4 1.5 1.5\n5 1.5 1.5\n6 1.5 1.5\n7 1.5 1.5\n8 1.5 1.5\n",
         loadConeFile, cubeConsistent},
        // x and y differ: selected with a value, but no cone.
        {"partly.cones", "1 1.5 1.5\n2 1.5 3\n", loadConeFile,
         "Cone sum: 0.5 pi prescribed at 1 cone, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by -3.5 pi."},
        {"cube.txt", "v 0\nc 1.5\nv 1\nc 1.5\nv 2\nc 1.5\nv 3\nc 1.5\nv 4\nc 1.5\nv 5\nc 1.5\nv 6\nc 1.5\nv 7\nc 1.5\n",
         loadSelectionFile, cubeConsistent},
        {"plain.txt", "v 0\nv 1\ne 0 1\n", loadSelectionFile,
         "Cone sum: 0 pi prescribed at 0 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by -4 pi."},
    };
    const auto dir = tempDir();
    for (const Case& c : cases) {
        const std::string path = (dir / c.file).string();
        std::ofstream(path) << c.content;
        auto mesh = loadObj(testmeshes::kCube);
        {
            ConsoleCapture quiet;  // the selection reader's own lines
            ASSERT_TRUE(c.load(path, *mesh)) << c.file;
        }
        EXPECT_EQ(coneSum(*mesh).line, c.line) << c.file;
    }
    std::filesystem::remove_all(dir);
}

// Discrete Gauss-Bonnet: with every vertex given the cone value of its own
// angle sum (divided by pi), the cones prescribe each vertex's angle defect,
// and the defects of any mesh add up to 2 pi chi. Ties the topological count
// to the geometry on every test mesh, closed or with boundary.
TEST(ConeSum, OwnAngleSumsAreAlwaysConsistent) {
    std::vector<testmeshes::TestMesh> meshes = testmeshes::all();
    meshes.push_back({"cube", testmeshes::kCube, "", true, false});
    meshes.push_back({"small torus", testmeshes::kTorus, "", true, false});
    for (const testmeshes::TestMesh& t : meshes) {
        SCOPED_TRACE(t.name);
        auto mesh = testmeshes::load(t);
        ASSERT_NE(mesh, nullptr);
        std::vector<double> angleSum(mesh->vertices.size(), 0.0);
        for (const Face* f : mesh->faces) {
            for (const HalfEdge* h : faceSides(f)) {
                // The corner at h's head, between h and the side after it.
                const Vector3 a = h->origin->position - h->head()->position;
                const Vector3 b = h->next->head()->position - h->head()->position;
                const double cosine = dot(a, b) / (length(a) * length(b));
                angleSum[static_cast<std::size_t>(h->head()->index)] += std::acos(std::clamp(cosine, -1.0, 1.0));
            }
        }
        for (Vertex* v : mesh->vertices) {
            v->isCone = true;
            v->coneValue = angleSum[static_cast<std::size_t>(v->index)] / std::numbers::pi;
        }
        const ConeSum sum = coneSum(*mesh);
        EXPECT_EQ(sum.freeBoundaryVertices, 0);
        EXPECT_NEAR(sum.prescribed, sum.required, 1e-7);
        if (t.closed) {
            EXPECT_EQ(sum.eulerCharacteristic % 2, 0);
        }
    }
}
