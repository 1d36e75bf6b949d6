// The flattening: the map's angles, cut lengths and flips measured
// independently of the code that made them, shapes whose maps are known,
// the error texts, flattening again, and the solver's two solves.

#include "flatten/Flatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestMeshes.h"
#include "flatten/SparseSolver.h"
#include "io/ObjReader.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "select/ShortestPath.h"

namespace {

constexpr double kPi = std::numbers::pi;

// ---- meshes made here ----

struct Shape {
    std::vector<Vector3> points;
    std::vector<std::array<int, 3>> triangles;  // 0-based
};

std::unique_ptr<Mesh> build(const Shape& s) {
    std::ostringstream obj;
    obj.precision(17);
    for (const Vector3& p : s.points) obj << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
    for (const auto& t : s.triangles) obj << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto mesh = std::make_unique<Mesh>();
    EXPECT_EQ(readObjText(obj.str(), *mesh), kReadSuccess);
    return mesh;
}

// An n x n grid of squares split in two, on the height field z(x, y); vertex
// j * (n + 1) + i at (i, j) / n.
//
//   6---7---8
//   | / | / |
//   3---4---5
//   | / | / |
//   0---1---2
Shape grid(int n, const std::function<double(double, double)>& z = [](double, double) { return 0.0; }) {
    Shape s;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = static_cast<double>(i) / n, y = static_cast<double>(j) / n;
            s.points.push_back({x, y, z(x, y)});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            s.triangles.push_back({a, a + 1, a + n + 2});
            s.triangles.push_back({a, a + n + 2, a + n + 1});
        }
    }
    return s;
}

// Rings around vertex 0 (the apex or pole), `sectors` vertices a ring:
// vertex 1 + r * sectors + k is the k-th of ring r + 1. `place(r, k)` gives
// the position.
Shape rings(int count, int sectors, const std::function<Vector3(int, int)>& place) {
    Shape s;
    s.points.push_back(place(0, 0));
    for (int r = 1; r <= count; ++r) {
        for (int k = 0; k < sectors; ++k) s.points.push_back(place(r, k));
    }
    const auto at = [&](int r, int k) { return 1 + (r - 1) * sectors + (k % sectors); };
    for (int k = 0; k < sectors; ++k) s.triangles.push_back({0, at(1, k), at(1, k + 1)});
    for (int r = 1; r < count; ++r) {
        for (int k = 0; k < sectors; ++k) {
            s.triangles.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            s.triangles.push_back({at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
    }
    return s;
}

// A pyramid-like cone whose apex angle is exactly c pi: `sectors` planar
// strips of apex angle c pi / sectors each.
Shape coneSurface(double c, int count, int sectors) {
    const double alpha = c * kPi / sectors;
    const double sin2 = (1.0 - std::cos(alpha)) / (1.0 - std::cos(2.0 * kPi / sectors));
    const double sb = std::sqrt(sin2), cb = std::sqrt(1.0 - sin2);
    return rings(count, sectors, [&](int r, int k) {
        const double t = 2.0 * kPi * k / sectors;
        return Vector3{r * sb * std::cos(t), r * sb * std::sin(t), -r * cb};
    });
}

Shape hemisphere(int count, int sectors) {
    return rings(count, sectors, [&](int r, int k) {
        const double polar = 0.5 * kPi * r / count, t = 2.0 * kPi * k / sectors;
        return Vector3{std::sin(polar) * std::cos(t), std::sin(polar) * std::sin(t), std::cos(polar)};
    });
}

// Torus of n steps along the large circle and m around the tube; vertex
// i * m + j.
Shape torus(int n, int m) {
    Shape s;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double a = 2.0 * kPi * i / n, b = 2.0 * kPi * j / m;
            s.points.push_back({(2.0 + std::cos(b)) * std::cos(a), (2.0 + std::cos(b)) * std::sin(a), std::sin(b)});
        }
    }
    const auto at = [&](int i, int j) { return (i % n) * m + (j % m); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return s;
}

void selectEdge(Mesh& mesh, int a, int b) {
    HalfEdge* h = mesh.findHalfEdge(a, b);
    ASSERT_NE(h, nullptr) << a << "-" << b;
    h->selected = h->twin->selected = true;
}

void selectPath(Mesh& mesh, const std::vector<int>& vertices) {
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) selectEdge(mesh, vertices[i], vertices[i + 1]);
}

void setCone(Mesh& mesh, int v, double c) {
    mesh.vertices[v]->isCone = true;
    mesh.vertices[v]->coneValue = c;
}

// ---- measures of a map, made here from the texture coordinates ----

double cornerAngle(const Vector3& at, const Vector3& a, const Vector3& b) {
    const double ux = a.x - at.x, uy = a.y - at.y, vx = b.x - at.x, vy = b.y - at.y;
    return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
}

// The angle sum in the map of every source vertex over all its copies.
std::vector<double> angleSums(const cut::CutMesh& c, int sourceVertices) {
    std::vector<double> sum(static_cast<std::size_t>(sourceVertices), 0.0);
    for (const Face* f : c.mesh->faces) {
        const HalfEdge* h = f->halfEdge;
        for (int k = 0; k < 3; ++k, h = h->next) {
            sum[c.original[h->origin->index]] +=
                cornerAngle(h->origin->texCoord, h->next->origin->texCoord, h->next->next->origin->texCoord);
        }
    }
    return sum;
}

// The largest relative difference between the two sides of a cut edge.
double worstCutMismatch(const cut::CutMesh& c) {
    std::map<std::pair<int, int>, std::vector<double>> sides;
    for (const HalfEdge* h : c.mesh->boundarySides()) {
        int a = c.original[h->origin->index], b = c.original[h->head()->index];
        if (a > b) std::swap(a, b);
        const Vector3 d = h->head()->texCoord - h->origin->texCoord;
        sides[{a, b}].push_back(std::sqrt(dot(d, d)));
    }
    double worst = 0.0;
    for (const auto& [edge, lengths] : sides) {
        if (lengths.size() == 2) worst = std::max(worst, std::abs(lengths[0] - lengths[1]) / lengths[0]);
    }
    return worst;
}

int countFlips(const Mesh& m) {
    int flips = 0;
    for (const Face* f : m.faces) {
        const Vector3& a = f->halfEdge->origin->texCoord;
        const Vector3& b = f->halfEdge->next->origin->texCoord;
        const Vector3& c = f->halfEdge->next->next->origin->texCoord;
        flips += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0;
    }
    return flips;
}

// The angle a source vertex must get: c pi for a cone, 2 pi inside, none
// (NaN) for a free boundary vertex.
double expectedAngle(const Mesh& source, int v) {
    const Vertex* x = source.vertices[v];
    if (x->isCone) return x->coneValue * kPi;
    if (x->halfEdge->face == nullptr) return std::nan("");
    return 2.0 * kPi;
}

flatten::Result flattenQuietly(flatten::Flattener& f, const Mesh& m) {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    return f.flatten(m);
}

// Every accuracy property of the map of `source`.
void expectAccurate(const Mesh& source, const flatten::Result& r) {
    ASSERT_TRUE(r.ok()) << r.error;
    const Mesh& m = *r.cut.mesh;
    EXPECT_TRUE(m.hasUV);
    const std::vector<double> sums = angleSums(r.cut, source.vertexCount());
    for (int v = 0; v < source.vertexCount(); ++v) {
        const double want = expectedAngle(source, v);
        if (!std::isnan(want)) {
            EXPECT_NEAR(sums[v], want, 1e-6) << "vertex " << v;
        }
    }
    EXPECT_LE(worstCutMismatch(r.cut), 1e-6);
    EXPECT_EQ(countFlips(m), 0);
    EXPECT_EQ(r.flipped, 0);
    // In the unit square, touching (0, 0), the larger side 1.
    double lox = 1, loy = 1, hix = 0, hiy = 0;
    for (const Vertex* w : m.vertices) {
        lox = std::min(lox, w->texCoord.x);
        loy = std::min(loy, w->texCoord.y);
        hix = std::max(hix, w->texCoord.x);
        hiy = std::max(hiy, w->texCoord.y);
    }
    EXPECT_NEAR(lox, 0.0, 1e-12);
    EXPECT_NEAR(loy, 0.0, 1e-12);
    EXPECT_NEAR(std::max(hix, hiy), 1.0, 1e-12);
    for (const Face* f : m.faces) EXPECT_TRUE(f->textured);
}

double bump(double x, double y) { return 0.15 * std::sin(3.0 * x) * std::cos(2.0 * y) + 0.1 * x * y; }

}  // namespace

// ---- the accuracy list on cut, coned meshes ----

struct AccuracyCase {
    const char* name;
    std::function<std::unique_ptr<Mesh>()> make;
};

void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.name; }

class FlattenAccuracy : public testing::TestWithParam<AccuracyCase> {};

TEST_P(FlattenAccuracy, AnglesCutLengthsAndNoFlips) {
    auto mesh = GetParam().make();
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    expectAccurate(*mesh, r);
}

// A bumpy 30 x 30 grid cut from the middle of the bottom side up a vertical
// line to its middle, cones along it (1.5, 2.5, ...).
std::unique_ptr<Mesh> bumpyWithSlit(int cones, bool straightBoundary) {
    const int n = 30;
    auto mesh = build(grid(n, bump));
    std::vector<int> path;
    for (int j = 0; j <= n / 2; ++j) path.push_back(j * (n + 1) + n / 2);
    selectPath(*mesh, path);
    for (int k = 0; k < cones; ++k) setCone(*mesh, path[path.size() - 1 - 2 * k], k % 2 ? 2.5 : 1.5);
    if (straightBoundary) {
        // A rectangle: every boundary vertex straight, the corners right angles.
        for (const Vertex* v : mesh->vertices) {
            if (v->halfEdge->face == nullptr) setCone(*mesh, v->index, 1.0);
        }
        for (int corner : {0, n, n * (n + 1), n * (n + 1) + n}) setCone(*mesh, corner, 0.5);
        // The cones inside add up to (2 - 1.5) + (2 - 2.5) ... = 0 for an even count.
    }
    return mesh;
}

// A closed mesh cut along a tree through its cones: the fixture blub cut
// along shortest paths from vertex 0 to four others, each a cone.
std::unique_ptr<Mesh> blubWithCones() {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    auto mesh = std::make_unique<Mesh>();
    EXPECT_EQ(readObj(testmeshes::fixturePath("blub.obj"), *mesh), kReadSuccess);
    const int n = mesh->vertexCount();
    const int ends[] = {n / 5, 2 * n / 5, 3 * n / 5, 4 * n / 5};
    for (int e : ends) {
        for (HalfEdge* h : shortestPath(*mesh, mesh->vertices[0], mesh->vertices[e])) {
            h->selected = h->twin->selected = true;
        }
    }
    // Gauss-Bonnet on the sphere: the curvature (2 - c) pi adds up to 4 pi.
    setCone(*mesh, 0, 1.0);
    for (int e : ends) setCone(*mesh, e, 1.25);
    return mesh;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenAccuracy,
    testing::Values(AccuracyCase{"free_boundary", [] { return bumpyWithSlit(0, false); }},
                    AccuracyCase{"slit_with_cones", [] { return bumpyWithSlit(6, false); }},
                    AccuracyCase{"rectangle_with_cones", [] { return bumpyWithSlit(4, true); }},
                    AccuracyCase{"closed_with_cone_tree", blubWithCones}),
    [](const testing::TestParamInfo<AccuracyCase>& i) { return std::string(i.param.name); });

TEST(Flatten, FreeBoundaryIsNearlyConformalOnASmoothMesh) {
    auto mesh = build(grid(50, bump));  // 5000 faces
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    expectAccurate(*mesh, r);
    EXPECT_LE(r.measures.statistics.averageQuasiConformal, 1.01);
    EXPECT_TRUE(r.measures.degenerateFaces.empty());
}

// ---- shapes with known maps ----

TEST(Flatten, FlatSquareMapsByASimilarity) {
    auto mesh = build(grid(8));
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    ASSERT_TRUE(r.ok()) << r.error;
    for (const Face* face : r.cut.mesh->faces) {
        EXPECT_NEAR(r.measures.quasiConformal[face->index], 1.0, 1e-9);
        EXPECT_NEAR(r.measures.areaRatio[face->index], 1.0, 1e-9);
    }
    // The square's side becomes the unit: every edge keeps its length.
    const Mesh& m = *r.cut.mesh;
    for (const HalfEdge* h : m.halfEdges) {
        const Vector3 d = h->head()->texCoord - h->origin->texCoord;
        EXPECT_NEAR(std::sqrt(dot(d, d)), h->length, 1e-9);
    }
}

TEST(Flatten, ConeSurfaceOpensIntoASectorOfItsAngle) {
    for (double c : {0.5, 1.0, 1.5}) {
        auto mesh = build(coneSurface(c, 6, 24));
        setCone(*mesh, 0, c);
        std::vector<int> ruling = {0};
        for (int r = 1; r <= 6; ++r) ruling.push_back(1 + (r - 1) * 24);
        selectPath(*mesh, ruling);
        flatten::Flattener f;
        const flatten::Result r = flattenQuietly(f, *mesh);
        expectAccurate(*mesh, r);
        // An isometry: the apex at the centre of a circular arc of rim
        // vertices, the opening angle c pi.
        const Mesh& m = *r.cut.mesh;
        const Vector3 apex = m.vertices[0]->texCoord;
        double lo = 1e9, hi = 0;
        for (const Vertex* w : m.vertices) {
            if (r.cut.original[w->index] < 1 + 5 * 24) continue;
            const Vector3 d = w->texCoord - apex;
            lo = std::min(lo, std::sqrt(dot(d, d)));
            hi = std::max(hi, std::sqrt(dot(d, d)));
        }
        EXPECT_NEAR(hi / lo, 1.0, 1e-9) << c;
        EXPECT_NEAR(angleSums(r.cut, mesh->vertexCount())[0], c * kPi, 1e-9) << c;
        // 1e-6: the factor is 1 + sqrt(2 e) for a rounding error e.
        for (double q : r.measures.quasiConformal) EXPECT_NEAR(q, 1.0, 1e-6) << c;
    }
}

TEST(Flatten, HemisphereMapsOntoADisc) {
    auto mesh = build(hemisphere(12, 32));
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    expectAccurate(*mesh, r);
    const Mesh& m = *r.cut.mesh;
    const Vector3 centre = m.vertices[0]->texCoord;  // the pole
    double lo = 1e9, hi = 0;
    for (const HalfEdge* h : m.boundarySides()) {
        const Vector3 d = h->origin->texCoord - centre;
        lo = std::min(lo, std::sqrt(dot(d, d)));
        hi = std::max(hi, std::sqrt(dot(d, d)));
    }
    EXPECT_NEAR(hi / lo, 1.0, 1e-9);
    EXPECT_NEAR(centre.x, 0.5, 1e-9);
    EXPECT_NEAR(centre.y, 0.5, 1e-9);
    // Coarse (12 rings): the linear faces follow the curved map to first
    // order only.
    EXPECT_LE(r.measures.statistics.averageQuasiConformal, 1.07);
}

TEST(Flatten, TorusCutAlongTwoGeneratorsNeedsNoCones) {
    const int n = 24, m = 12;
    auto mesh = build(torus(n, m));
    std::vector<int> aroundTube, alongCircle;
    for (int j = 0; j <= m; ++j) aroundTube.push_back(j % m);
    for (int i = 0; i <= n; ++i) alongCircle.push_back((i % n) * m);
    selectPath(*mesh, aroundTube);
    selectPath(*mesh, alongCircle);
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    expectAccurate(*mesh, r);
    EXPECT_EQ(r.cut.splitVertices, static_cast<std::size_t>(n + m - 1));
}

// ---- every error, and that nothing is made ----

struct ErrorCase {
    const char* name;
    std::function<std::unique_ptr<Mesh>()> make;
    std::string text;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class FlattenErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(FlattenErrors, NamesTheProblem) {
    auto mesh = GetParam().make();
    flatten::Flattener f;
    const flatten::Result r = flattenQuietly(f, *mesh);
    EXPECT_EQ(r.error, GetParam().text);
    EXPECT_EQ(r.cut.mesh, nullptr);
    EXPECT_FALSE(f.canFlattenAgain());
}

std::unique_ptr<Mesh> ring() {
    // The grid without its middle square's two triangles: two boundary loops.
    Shape s = grid(3);
    s.triangles.erase(s.triangles.begin() + 8, s.triangles.begin() + 10);
    return build(s);
}

std::unique_ptr<Mesh> closedTorusSlit() {
    // A slit of two edges (a single edge between two vertices inside could
    // not be opened: its two sides would join the same two vertices).
    auto mesh = build(torus(8, 6));
    selectPath(*mesh, {0, 1, 2});
    return mesh;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenErrors,
    testing::Values(
        ErrorCase{"two_loops", ring, "The cut leaves 2 boundary loops; a disc has one."},
        ErrorCase{"closed", [] { return build(torus(8, 6)); },
                  "The cut leaves no boundary; cut the mesh open along a path."},
        ErrorCase{"torus_slit", closedTorusSlit, "The cut leaves a surface of genus 1; cut it open along more edges."},
        ErrorCase{"cone_off_the_cut",
                  [] {
                      auto m = build(grid(4));
                      setCone(*m, 12, 1.5);
                      return m;
                  },
                  "The cone at vertex 12 is not on the cut; cut the mesh through it."},
        ErrorCase{"gauss_bonnet",
                  [] {
                      auto m = build(grid(4));
                      for (const Vertex* v : m->vertices) {
                          if (v->halfEdge->face == nullptr) setCone(*m, v->index, 1.0);
                      }
                      setCone(*m, 0, 0.25);
                      return m;
                  },
                  "The cone angles give the cut mesh a curvature of 0.75 pi; a disc needs 2 pi."},
        ErrorCase{"cone_angle",
                  [] {
                      auto m = build(grid(4));
                      setCone(*m, 3, 0.0);
                      return m;
                  },
                  "The cone at vertex 3 has the angle 0 pi; a cone angle must be positive."},
        ErrorCase{"quads", [] { return testmeshes::load({"annulus", testmeshes::kAnnulus, "", false, false}); },
                  "Face 0 has 4 corners; only a triangle mesh can be flattened."}),
    [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// ---- flatten again ----

TEST(Flatten, AgainAfterConeEditsMatchesAFreshFlatten) {
    auto source = bumpyWithSlit(4, false);
    flatten::Flattener f;
    flatten::Result first = flattenQuietly(f, *source);
    ASSERT_TRUE(first.ok()) << first.error;
    ASSERT_TRUE(f.canFlattenAgain());
    Mesh& document = *first.cut.mesh;

    struct Edit {
        int vertex;
        double value;
        bool reused;  // no new factorization
    };
    // Vertex 15 * 31 + 15 is the slit's tip, 31 * 0 + 15 where it meets the
    // boundary (a boundary vertex), 15 * 31 + 15 - 31 one step down the slit.
    const Edit edits[] = {{15 * 31 + 15, 1.25, true}, {14 * 31 + 15, 2.5, true}, {15, 1.5, false}};
    for (const Edit& e : edits) {
        // Set on the copy with the highest index (the last wedge).
        int copy = -1;
        for (const Vertex* w : document.vertices) {
            if (first.cut.original[w->index] == e.vertex) copy = w->index;
        }
        ASSERT_GE(copy, 0);
        setCone(document, copy, e.value);
        setCone(*source, e.vertex, e.value);
        flatten::Result again;
        {
            console::ScopedSink quiet([](console::Stream, std::string_view) {});
            again = f.again(document);
        }
        ASSERT_TRUE(again.ok()) << again.error;
        EXPECT_EQ(again.reused, e.reused) << e.vertex;
        for (const Vertex* w : document.vertices) {
            if (first.cut.original[w->index] == e.vertex) {
                EXPECT_EQ(w->coneValue, e.value);
            }
        }
        flatten::Flattener fresh;
        const flatten::Result want = flattenQuietly(fresh, *source);
        ASSERT_TRUE(want.ok());
        for (const Vertex* w : document.vertices) {
            const Vector3 d = w->texCoord - want.cut.mesh->vertices[w->index]->texCoord;
            ASSERT_LE(std::sqrt(dot(d, d)), 1e-9) << "after the edit of " << e.vertex;
        }
        EXPECT_EQ(again.flipped, want.flipped);
    }
}

TEST(Flatten, AgainRefusesABadEditAndKeepsTheMap) {
    auto source = bumpyWithSlit(2, false);
    flatten::Flattener f;
    flatten::Result first = flattenQuietly(f, *source);
    ASSERT_TRUE(first.ok());
    Mesh& document = *first.cut.mesh;
    const Vector3 before = document.vertices[100]->texCoord;
    setCone(document, 3 * 31 + 3, 1.5);  // not on the cut
    const flatten::Result r = f.again(document);
    EXPECT_EQ(r.error, flatten::coneOffCutText(3 * 31 + 3));
    EXPECT_EQ(document.vertices[100]->texCoord, before);
    Mesh other;
    EXPECT_FALSE(f.again(other).ok());
}

// ---- the solver ----

TEST(SparseSolver, SolvesTheWholeSystemAndItsLeadingBlock) {
    // A random sparse symmetric diagonally dominant matrix.
    const int n = 200, leading = 150;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<Eigen::Triplet<double>> t;
    for (int k = 0; k < 800; ++k) {
        const int a = pick(random), b = pick(random);
        if (a == b) continue;
        t.emplace_back(a, b, -1.0);
        t.emplace_back(b, a, -1.0);
        t.emplace_back(a, a, 1.0);
        t.emplace_back(b, b, 1.0);
    }
    for (int i = 0; i < n; ++i) t.emplace_back(i, i, 0.1);
    flatten::SparseSolver::Matrix a(n, n);
    a.setFromTriplets(t.begin(), t.end());
    auto solver = flatten::makeSparseSolver();
    ASSERT_TRUE(solver->factor(a, leading));
    const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(n, -1.0, 2.0);
    Eigen::VectorXd x = b;
    solver->solve(x);
    EXPECT_LE((Eigen::MatrixXd(a) * x - b).norm(), 1e-10);
    Eigen::VectorXd y = b.head(leading);
    solver->solveLeading(y);
    EXPECT_LE((Eigen::MatrixXd(a.topLeftCorner(leading, leading)) * y - b.head(leading)).norm(), 1e-10);
    EXPECT_GT(solver->factorNonZeros(), 0u);
    // Not positive definite: refused.
    flatten::SparseSolver::Matrix bad = -a;
    EXPECT_FALSE(flatten::makeSparseSolver()->factor(bad, leading));
}
