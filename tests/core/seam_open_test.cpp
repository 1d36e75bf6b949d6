// Opening an OBJ file with its UV seams: the real meshes and made-up atlases
// against a cut into wedges worked out here from the file's text alone, the
// Split line, files without seams, corners without a texture number, and
// saving with seams.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/MeshCompare.h"
#include "io/MeshWriters.h"
#include "io/ObjReader.h"
#include "io/SeamOpen.h"
#include "io/SideFiles.h"
#include "mesh/Mesh.h"
#include "mesh/StructureCheck.h"
#include "mesh/Traversal.h"
#include "test_util.h"

using namespace testutil;

namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) { return std::string(VEDU_FIXTURES_DIR) + "/real/" + name; }

// A folder of the test's own, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/vedu-seams-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<int> corners(const Face* f) {
    std::vector<int> c;
    for (const HalfEdge* h : faceSides(f)) c.push_back(h->origin->index);
    return c;
}

// ---------------------------------------------------------------------------
// The cut into wedges worked out from the file's text, without the program's
// reader or cutting. The faces as the reader keeps them: each as written if
// none of its directed sides belongs to a face before it, else turned round
// if that fits, else the read fails. A corner names the texture number its
// face gives where that number has an entry read before the face; a corner
// without a number, or with one that has no entry, names none (the same as
// none). The corners of every vertex are joined across each interior edge
// whose two faces name the same at both its ends; the other interior edges
// are the seams, and each vertex at the end of a seam becomes one vertex per
// group of its corners.
struct Expected {
    bool fits = true;        // false: some face fits in neither orientation
    std::size_t turned = 0;  // faces turned round
    std::vector<double> positions;  // x, y, z per file vertex
    std::vector<double> uv;         // u, v per "vt"
    std::vector<std::vector<int>> faceV, faceT;  // per face as kept, per corner (0-based; none -1)
    std::size_t seamEdges = 0;
    std::size_t splitVertices = 0;
    std::size_t distinctPairs = 0;       // distinct (v, vt) among the corners
    std::vector<std::vector<int>> faceNewV;  // per face corner: the vertex of the cut mesh
    std::vector<int> original;               // per vertex of the cut mesh
    std::size_t edges = 0;                   // edges of the uncut mesh
    // Per vertex of the cut mesh: its coordinate, from the number its corners
    // name, or where they name none the file vertex's as a plain open gives
    // it (the last corner in the file that gives one: its number with an
    // entry, or without a number its vertex's own number).
    std::vector<std::pair<double, double>> texCoord;
};

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

Expected expectedCutOfText(const std::string& text) {
    Expected x;
    std::istringstream in(text);
    std::string line;
    std::set<std::pair<int, int>> sidesTaken;
    std::vector<int> plainT;  // per file vertex: the entry a plain open gives it, or -1
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "v") {
            double a, b, c;
            s >> a >> b >> c;
            x.positions.insert(x.positions.end(), {a, b, c});
            plainT.push_back(-1);
        } else if (word == "vt") {
            double a, b;
            s >> a >> b;
            x.uv.insert(x.uv.end(), {a, b});
        } else if (word == "f") {
            const int entries = static_cast<int>(x.uv.size() / 2);
            std::vector<int> v, t, given;
            std::string corner;
            while (s >> corner) {
                const std::size_t slash = corner.find('/');
                const bool numbered = slash != std::string::npos && corner[slash + 1] != '/';
                const int a = std::atoi(corner.c_str()) - 1;
                const int n = numbered ? std::atoi(corner.c_str() + slash + 1) - 1 : -1;
                v.push_back(a);
                t.push_back(n >= 0 && n < entries ? n : -1);
                given.push_back(numbered ? t.back() : (entries > 0 && a < entries ? a : -1));
            }
            const auto fits = [&](const std::vector<int>& c) {
                for (std::size_t k = 0; k < c.size(); ++k)
                    if (sidesTaken.count({c[k], c[(k + 1) % c.size()]}) != 0) return false;
                return true;
            };
            if (!fits(v)) {
                std::reverse(v.begin(), v.end());
                std::reverse(t.begin(), t.end());
                std::reverse(given.begin(), given.end());
                if (!fits(v)) {
                    x.fits = false;
                    return x;
                }
                ++x.turned;
            }
            for (std::size_t k = 0; k < v.size(); ++k) {
                sidesTaken.insert({v[k], v[(k + 1) % v.size()]});
                if (given[k] >= 0) plainT[static_cast<std::size_t>(v[k])] = given[k];
            }
            x.faceV.push_back(v);
            x.faceT.push_back(t);
        }
    }
    // Corners numbered face by face.
    std::vector<int> start{0};
    for (const auto& f : x.faceV) start.push_back(start.back() + static_cast<int>(f.size()));
    UnionFind wedges(static_cast<std::size_t>(start.back()));
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> sides;  // edge -> (corner at lower, at higher)
    for (std::size_t f = 0; f < x.faceV.size(); ++f) {
        const std::size_t n = x.faceV[f].size();
        for (std::size_t k = 0; k < n; ++k) {
            const int a = x.faceV[f][k], b = x.faceV[f][(k + 1) % n];
            const int ca = start[f] + static_cast<int>(k), cb = start[f] + static_cast<int>((k + 1) % n);
            sides[{std::min(a, b), std::max(a, b)}].push_back(a < b ? std::pair(ca, cb) : std::pair(cb, ca));
        }
    }
    std::vector<int> cornerT;
    for (const auto& t : x.faceT) cornerT.insert(cornerT.end(), t.begin(), t.end());
    const std::size_t nv = x.positions.size() / 3;
    std::vector<bool> onSeam(nv, false);
    x.edges = sides.size();
    for (const auto& [edge, s] : sides) {
        if (s.size() != 2) continue;
        const auto [p0, p1] = s[0];
        const auto [q0, q1] = s[1];
        if (cornerT[p0] == cornerT[q0] && cornerT[p1] == cornerT[q1]) {
            wedges.join(p0, q0);
            wedges.join(p1, q1);
        } else {
            ++x.seamEdges;
            onSeam[static_cast<std::size_t>(edge.first)] = onSeam[static_cast<std::size_t>(edge.second)] = true;
        }
    }
    // The wedge of each vertex's first corner keeps the vertex; the others
    // follow all the file's vertices, by vertex, in the order of their first
    // corners.
    std::vector<std::vector<int>> wedgesOf(nv);  // roots in order of first corner
    std::set<std::pair<int, int>> pairs;
    for (std::size_t f = 0; f < x.faceV.size(); ++f) {
        for (std::size_t k = 0; k < x.faceV[f].size(); ++k) {
            const int c = start[f] + static_cast<int>(k);
            const int root = wedges.find(c);
            auto& w = wedgesOf[static_cast<std::size_t>(x.faceV[f][k])];
            if (std::find(w.begin(), w.end(), root) == w.end()) w.push_back(root);
            pairs.insert({x.faceV[f][k], cornerT[c]});
        }
    }
    x.distinctPairs = pairs.size();
    const auto entry = [&](int t) {
        const auto k = 2 * static_cast<std::size_t>(t);
        return std::pair(x.uv[k], x.uv[k + 1]);
    };
    const auto plain = [&](std::size_t v) { return plainT[v] >= 0 ? entry(plainT[v]) : std::pair(0.0, 0.0); };
    std::map<int, int> vertexOfRoot;
    x.original.resize(nv);
    std::iota(x.original.begin(), x.original.end(), 0);
    for (std::size_t v = 0; v < nv; ++v) x.texCoord.push_back(plain(v));
    for (std::size_t v = 0; v < nv; ++v) {
        if (wedgesOf[v].empty()) continue;
        if (!onSeam[v]) {
            for (const int root : wedgesOf[v]) vertexOfRoot[root] = static_cast<int>(v);
            continue;
        }
        if (wedgesOf[v].size() > 1) ++x.splitVertices;
        for (std::size_t w = 0; w < wedgesOf[v].size(); ++w) {
            const int root = wedgesOf[v][w];
            std::size_t made = v;
            if (w > 0) {
                made = x.original.size();
                x.original.push_back(static_cast<int>(v));
                x.texCoord.push_back(plain(v));
            }
            vertexOfRoot[root] = static_cast<int>(made);
            if (cornerT[root] >= 0) x.texCoord[made] = entry(cornerT[root]);
        }
    }
    for (std::size_t f = 0; f < x.faceV.size(); ++f) {
        std::vector<int> nv2;
        for (std::size_t k = 0; k < x.faceV[f].size(); ++k)
            nv2.push_back(vertexOfRoot[wedges.find(start[f] + static_cast<int>(k))]);
        x.faceNewV.push_back(nv2);
    }
    return x;
}

Expected expectedCut(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return expectedCutOfText(text.str());
}

// What an open printed and made.
struct Opened {
    ReadResult result = 0;
    Lines lines;
    std::unique_ptr<Mesh> mesh;
    SeamSplit split;
};

// `read(mesh, split)` opens with seams, from a file or from text.
template <typename Read>
Opened openedWithSeams(Read&& read) {
    Opened o;
    ConsoleCapture capture;
    o.result = read(o.mesh, &o.split);
    o.lines = capture.lines;
    return o;
}

Opened openWithSeams(const std::string& path) {
    return openedWithSeams([&](std::unique_ptr<Mesh>& m, SeamSplit* s) { return readObjWithSeams(path, m, {}, s); });
}

Opened openWithSeamsText(const std::string& text) {
    return openedWithSeams([&](std::unique_ptr<Mesh>& m, SeamSplit* s) { return readObjTextWithSeams(text, m, {}, s); });
}

Opened openPlain(const std::string& path) {
    Opened o;
    o.mesh = std::make_unique<Mesh>();
    ConsoleCapture capture;
    o.result = readObj(path, *o.mesh);
    o.lines = capture.lines;
    return o;
}

Opened openPlainText(const std::string& text) {
    Opened o;
    o.mesh = std::make_unique<Mesh>();
    ConsoleCapture capture;
    o.result = readObjText(text, *o.mesh);
    o.lines = capture.lines;
    return o;
}

std::string splitLine(std::size_t n, std::size_t m) {
    return "Split " + std::to_string(n) + " vertices along " + std::to_string(m) + " seam edges.";
}

// Element for element: positions, texture coordinates, normals, faces,
// edges and the original-vertex map.
void expectSameMesh(const Mesh& a, const Mesh& b) {
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    ASSERT_EQ(a.faceCount(), b.faceCount());
    EXPECT_EQ(a.edgeCount(), b.edgeCount());
    EXPECT_EQ(a.hasUV, b.hasUV);
    EXPECT_EQ(a.originalIndex, b.originalIndex);
    for (int i = 0; i < a.vertexCount(); ++i) {
        ASSERT_EQ(a.vertices[i]->position, b.vertices[i]->position) << "vertex " << i;
        ASSERT_EQ(a.vertices[i]->texCoord, b.vertices[i]->texCoord) << "vertex " << i;
        ASSERT_EQ(a.vertices[i]->normal, b.vertices[i]->normal) << "vertex " << i;
    }
    for (int f = 0; f < a.faceCount(); ++f) {
        ASSERT_EQ(corners(a.faces[f]), corners(b.faces[f])) << "face " << f;
        ASSERT_EQ(a.faces[f]->marked, b.faces[f]->marked) << "face " << f;
    }
}

// ---------------------------------------------------------------------------

// The textured real meshes with their seams, against the cut worked out from
// the text.
class RealMesh : public ::testing::TestWithParam<const char*> {};

TEST_P(RealMesh, OpensAsTheCutIntoWedgesWorkedOutFromTheFile) {
    const std::string path = fixture(GetParam());
    const Expected x = expectedCut(path);
    const Opened o = openWithSeams(path);
    ASSERT_EQ(o.result, kReadSuccess);
    const Mesh& m = *o.mesh;
    EXPECT_EQ(brokenInvariant(m, true), "");

    ASSERT_GT(x.seamEdges, 0u);
    EXPECT_EQ(o.split.seamEdges, x.seamEdges);
    EXPECT_EQ(o.split.splitVertices, x.splitVertices);
    ASSERT_EQ(m.vertexCount(), static_cast<int>(x.original.size()));
    ASSERT_EQ(m.faceCount(), static_cast<int>(x.faceV.size()));
    std::vector<std::int32_t> original(x.original.begin(), x.original.end());
    EXPECT_EQ(m.originalIndex, original);
    // Each seam edge is open: two boundary edges instead of one interior one.
    EXPECT_EQ(m.edgeCount(), static_cast<int>(x.edges + x.seamEdges));

    for (std::size_t f = 0; f < x.faceV.size(); ++f) {
        ASSERT_EQ(corners(m.faces[f]), x.faceNewV[f]) << "face " << f;
        std::size_t k = 0;
        for (const HalfEdge* h : faceSides(m.faces[f])) {
            const auto t = static_cast<std::size_t>(x.faceT[f][k++]);
            ASSERT_EQ(h->origin->texCoord, Vector3(x.uv[2 * t], x.uv[2 * t + 1], 0.0)) << "face " << f;
        }
    }
    for (int i = 0; i < m.vertexCount(); ++i) {
        const auto o3 = 3 * static_cast<std::size_t>(x.original[static_cast<std::size_t>(i)]);
        ASSERT_EQ(m.vertices[i]->position, Vector3(x.positions[o3], x.positions[o3 + 1], x.positions[o3 + 2]));
    }

    // The console: the reader's warnings as in a plain open (about the
    // fixtures' "mtllib" lines), the Split line, then the report of the cut
    // mesh.
    const Lines report = {out("*--------------------*"), out("* Faces:    " + std::to_string(m.faceCount())),
                          out("* Edges:    " + std::to_string(m.edgeCount())),
                          out("* Vertices: " + std::to_string(m.vertexCount())), out("*--------------------*"),
                          out("")};
    const auto split = std::find(o.lines.begin(), o.lines.end(), out(splitLine(x.splitVertices, x.seamEdges)));
    ASSERT_NE(split, o.lines.end());
    const Opened plain = openPlain(path);
    const Lines before(o.lines.begin(), split);
    EXPECT_EQ(before, Lines(plain.lines.begin(), plain.lines.begin() + static_cast<std::ptrdiff_t>(before.size())));
    for (const Line& l : before) EXPECT_EQ(l.text.rfind("warning, line: ", 0), 0u) << l;
    ASSERT_GE(o.lines.end() - split, static_cast<std::ptrdiff_t>(report.size() + 1));
    EXPECT_EQ(Lines(o.lines.end() - static_cast<std::ptrdiff_t>(report.size()), o.lines.end()), report);
}

// Where every face goes in at once the reader builds the cut mesh from the
// corners as read; face by face it reads the file's mesh and cuts that. The
// same mesh, element for element, and the same lines.
TEST_P(RealMesh, BuiltAtOnceAsTheCutOfTheMeshRead) {
    const std::string path = fixture(GetParam());
    const Opened atOnce = openWithSeams(path);
    ObjReadOptions options;
    options.allFacesAtOnce = false;
    const Opened cutAfter = openedWithSeams(
        [&](std::unique_ptr<Mesh>& m, SeamSplit* s) { return readObjWithSeams(path, m, options, s); });
    EXPECT_TRUE(atOnce.split.builtAtOnce);
    EXPECT_FALSE(cutAfter.split.builtAtOnce);
    ASSERT_EQ(atOnce.result, cutAfter.result);
    EXPECT_EQ(atOnce.lines, cutAfter.lines);
    EXPECT_EQ(atOnce.split.splitVertices, cutAfter.split.splitVertices);
    EXPECT_EQ(atOnce.split.seamEdges, cutAfter.split.seamEdges);
    EXPECT_EQ(brokenInvariant(*atOnce.mesh, true), "");
    EXPECT_EQ(meshDifference(*atOnce.mesh, *cutAfter.mesh), "");
    EXPECT_EQ(atOnce.mesh->originalIndex, cutAfter.mesh->originalIndex);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealMesh,
                         ::testing::Values("spot_triangulated.obj", "blub_open.obj", "drop_tri.obj", "pizza.obj"));

// A small OBJ file of the kind atlases come in, made up from `seed`: a grid
// of triangles or quads, perhaps closed round into a tube, perhaps with
// holes; faces in a shuffled order, some written the other way round; each
// face of a chart whose corners name one number per vertex, some charts
// sharing numbers; some corners naming no number or one without an entry,
// written a or a//n; perhaps a vertex no face uses, perhaps no line end at
// the end of the file.
std::string madeUpAtlas(unsigned seed) {
    std::mt19937 rng(seed);
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    const int w = 2 + below(4), h = 2 + below(4);
    const bool tube = w >= 3 && chance(0.4);
    const bool quads = chance(0.25);
    const int columns = tube ? w : w + 1;
    const auto vertex = [&](int i, int j) { return j * columns + (tube ? i % columns : i); };
    std::vector<std::vector<int>> faces;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            if (quads) {
                faces.push_back({a, b, c, d});
            } else if (chance(0.5)) {
                faces.push_back({a, b, c});
                faces.push_back({a, c, d});
            } else {
                faces.push_back({a, b, d});
                faces.push_back({b, c, d});
            }
        }
    if (chance(0.3)) {
        std::vector<std::vector<int>> kept;
        for (auto& f : faces)
            if (!chance(0.15)) kept.push_back(f);
        if (!kept.empty()) faces = kept;
    }
    std::shuffle(faces.begin(), faces.end(), rng);
    if (!chance(0.3)) {
        // Mostly each face after one it shares two corners with, so that
        // turned faces can be turned back.
        std::vector<std::vector<int>> ordered{faces.back()};
        faces.pop_back();
        std::set<int> seen(ordered[0].begin(), ordered[0].end());
        while (!faces.empty()) {
            std::size_t k = 0;
            for (std::size_t i = 0; i < faces.size(); ++i) {
                const auto known = [&](int v) { return seen.count(v) != 0; };
                if (std::count_if(faces[i].begin(), faces[i].end(), known) >= 2) {
                    k = i;
                    break;
                }
            }
            seen.insert(faces[k].begin(), faces[k].end());
            ordered.push_back(faces[k]);
            faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(k));
        }
        faces = ordered;
    }
    const double turn = std::array{0.0, 0.0, 0.1, 0.3}[static_cast<std::size_t>(below(4))];
    for (auto& f : faces) {
        if (chance(turn)) std::reverse(f.begin(), f.end());
        std::rotate(f.begin(), f.begin() + below(static_cast<int>(f.size())), f.end());
    }
    const int vertices = columns * (h + 1) + (chance(0.2) ? 1 : 0);
    const int charts = 1 + below(4);
    std::map<std::pair<int, int>, int> number;  // (vertex, chart) -> texture number
    const auto numberOf = [&](int v, int chart) {
        const auto it = number.find({v, chart});
        if (it != number.end()) return it->second;
        const bool shared = !number.empty() && chance(0.15);
        const int n = shared ? std::next(number.begin(), below(static_cast<int>(number.size())))->second
                             : static_cast<int>(number.size()) + 1;
        return number[{v, chart}] = n;
    };
    std::vector<std::string> faceLines;
    int largest = 0;
    for (const auto& f : faces) {
        const int chart = below(charts);
        const bool noNumbers = chance(0.08);
        std::string l = "f";
        for (const int v : f) {
            const std::string a = " " + std::to_string(v + 1);
            const double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            if (noNumbers || r < 0.04) {
                l += chance(0.5) ? a : a + "//1";
            } else if (r < 0.06) {
                l += a + "/-";  // a number without an entry, filled in below
            } else {
                const int n = numberOf(v, chart);
                largest = std::max(largest, n);
                l += a + "/" + std::to_string(n);
            }
        }
        faceLines.push_back(l);
    }
    // Enough entries for every number given and for each vertex's own.
    const int entries = std::max(largest, vertices);
    std::string text;
    for (int v = 0; v < vertices; ++v)
        text += "v " + std::to_string(below(10)) + " " + std::to_string(below(10)) + " " + std::to_string(below(10)) +
                "\n";
    for (int t = 0; t < entries; ++t)
        text += "vt " + std::to_string(below(1000) / 1000.0) + " " + std::to_string(below(1000) / 1000.0) + "\n";
    for (std::string& l : faceLines) {
        for (std::size_t at; (at = l.find("/-")) != std::string::npos;)
            l.replace(at, 2, "/" + std::to_string(entries + 5));
        text += l + "\n";
    }
    if (chance(0.3)) text.pop_back();
    return text;
}

// Made-up atlases, opened from their files: faces turned round (the road
// through the file's mesh), quads, holes, tubes, corners naming no number,
// charts sharing numbers, all against the cut worked out from the text; and
// each saved and opened again.
TEST(SeamOpen, MadeUpAtlasesOpenAsTheCutWorkedOutFromTheTextAndReopenAsSaved) {
    const TempDir dir;
    const std::string path = (dir.path / "atlas.obj").string();
    int cut = 0, turned = 0;
    for (unsigned seed = 0; seed < 400; ++seed) {
        const std::string text = madeUpAtlas(seed);
        std::ofstream(path, std::ios::binary) << text;
        const Expected x = expectedCutOfText(text);
        const Opened plain = openPlain(path);
        const Opened o = openWithSeams(path);
        ASSERT_EQ(o.result, plain.result) << "seed " << seed << "\n" << text;
        if (plain.result != kReadSuccess) {
            EXPECT_EQ(o.lines, plain.lines) << "seed " << seed;
            continue;
        }
        ASSERT_TRUE(x.fits) << "seed " << seed << "\n" << text;
        const Mesh& m = *o.mesh;
        ASSERT_EQ(brokenInvariant(m, true), "") << "seed " << seed;
        const auto reversed = std::count(o.lines.begin(), o.lines.end(), out("A face was reversed"));
        EXPECT_EQ(static_cast<std::size_t>(reversed), x.turned) << "seed " << seed;
        ASSERT_EQ(o.split.seamEdges, x.seamEdges) << "seed " << seed << "\n" << text;
        ASSERT_EQ(o.split.splitVertices, x.splitVertices) << "seed " << seed << "\n" << text;
        const Line split = out(splitLine(x.splitVertices, x.seamEdges));
        EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), split), x.seamEdges > 0 ? 1 : 0) << "seed " << seed;
        ASSERT_EQ(m.vertexCount(), static_cast<int>(x.original.size())) << "seed " << seed << "\n" << text;
        if (x.splitVertices > 0) {
            const std::vector<std::int32_t> original(x.original.begin(), x.original.end());
            EXPECT_EQ(m.originalIndex, original) << "seed " << seed;
        } else {
            EXPECT_TRUE(m.originalIndex.empty()) << "seed " << seed;
        }
        EXPECT_EQ(m.edgeCount(), static_cast<int>(x.edges + x.seamEdges)) << "seed " << seed;
        ASSERT_EQ(m.faceCount(), static_cast<int>(x.faceV.size())) << "seed " << seed;
        for (std::size_t f = 0; f < x.faceV.size(); ++f)
            ASSERT_EQ(corners(m.faces[f]), x.faceNewV[f]) << "seed " << seed << " face " << f << "\n" << text;
        for (int i = 0; i < m.vertexCount(); ++i) {
            const auto from = static_cast<std::size_t>(x.original[static_cast<std::size_t>(i)]);
            const Vector3 position(x.positions[3 * from], x.positions[3 * from + 1], x.positions[3 * from + 2]);
            ASSERT_EQ(m.vertices[i]->position, position) << "seed " << seed << " vertex " << i;
            const auto [u, v] = x.texCoord[static_cast<std::size_t>(i)];
            ASSERT_EQ(m.vertices[i]->texCoord, Vector3(u, v, 0.0))
                << "seed " << seed << " vertex " << i << "\n" << text;
        }
        // Saved and opened with seams again: the same mesh and the same lines,
        // but for the faces the first open turned round.
        const std::string saved = (dir.path / "saved.obj").string();
        ASSERT_EQ(writeObj(saved, &m), kReadSuccess);
        const Opened again = openWithSeams(saved);
        ASSERT_EQ(again.result, kReadSuccess) << "seed " << seed;
        Lines lines = o.lines;
        std::erase(lines, out("A face was reversed"));
        EXPECT_EQ(again.lines, lines) << "seed " << seed;
        expectSameMesh(*again.mesh, m);

        cut += x.splitVertices > 0 ? 1 : 0;
        turned += x.splitVertices > 0 && x.turned > 0 ? 1 : 0;
    }
    // The made-up files reach both roads.
    EXPECT_GT(cut, 150);
    EXPECT_GT(turned, 50);
}

TEST(SeamOpen, SpotHasFourWedgesMoreThanDistinctVertexTexturePairsAndOnlyItsAtlasFlips) {
    const std::string path = fixture("spot_triangulated.obj");
    const Expected x = expectedCut(path);
    EXPECT_EQ(x.original.size(), x.distinctPairs + 4);

    const Opened plain = openPlain(path);
    const auto flipped = [](const Lines& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [](const Line& l) { return l.text.rfind("Flipped triangle ", 0) == 0; });
    };
    EXPECT_GT(flipped(plain.lines), 100);
    // With seams, the flipped triangles are those of the file's own
    // coordinates corner by corner.
    long expectedFlipped = 0;
    for (std::size_t f = 0; f < x.faceT.size(); ++f) {
        const auto uv = [&](int k) { return std::pair(x.uv[2 * x.faceT[f][k]], x.uv[2 * x.faceT[f][k] + 1]); };
        const auto [a, b, c] = std::tuple(uv(0), uv(1), uv(2));
        if ((b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first) < 0.0)
            ++expectedFlipped;
    }
    const Opened seams = openWithSeams(path);
    EXPECT_EQ(flipped(seams.lines), expectedFlipped);
    EXPECT_LT(expectedFlipped, flipped(plain.lines));
    // The cut mesh is shaded as the uncut surface: every wedge has the
    // normal of its file vertex in the plain open.
    for (int i = 0; i < seams.mesh->vertexCount(); ++i) {
        const Vector3 a = seams.mesh->vertices[i]->normal;
        const Vector3 b = plain.mesh->vertices[static_cast<std::size_t>(seams.mesh->originalIndex[i])]->normal;
        ASSERT_NEAR(a.x, b.x, 1e-12);
        ASSERT_NEAR(a.y, b.y, 1e-12);
        ASSERT_NEAR(a.z, b.z, 1e-12);
    }
}

// Files without seams open exactly as File > Open opens them: every console
// line on both streams, and the mesh.
class WithoutSeams : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(WithoutSeams, OpenExactlyAsAPlainOpen) {
    const std::string& text = GetParam().second;
    const Opened plain = openPlainText(text);
    const Opened seams = openWithSeamsText(text);
    EXPECT_EQ(seams.result, plain.result);
    EXPECT_EQ(seams.lines, plain.lines);
    EXPECT_EQ(seams.split.seamEdges, 0u);
    if (plain.result == kReadSuccess) expectSameMesh(*seams.mesh, *plain.mesh);
    EXPECT_TRUE(seams.mesh->originalIndex.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutSeams,
    ::testing::Values(
        // A coordinate per vertex, one turned face, a statement warned about.
        std::pair("PerVertexAndReversed", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\n"
                                                      "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                                                      "f 1/1 2/2 3/3\nf 2/2 3/3 4/4\n")),
        // No texture coordinates at all.
        std::pair("NoTexture", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 5 5 5\nf 1 2 3\nf 2 4 3\n")),
        // Corners without a number and one whose number has no entry meet
        // along the shared edge: both name none, so no seam.
        std::pair("NoneMeetsMissing", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                                  "vt 1 1\nf 1/1 2 3/3\nf 2/9 4/4 3/3\n")),
        // Reads that fail keep their result and lines.
        std::pair("OutOfRange", std::string("v 0 0 0\nv 1 0 0\nf 1/1 2/1 3/1\n")),
        std::pair("NonManifold", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\n"
                                             "f 1 2 3\nf 2 1 4\nf 1 2 5\n"))),
    [](const auto& param) { return std::string(param.param.first); });

// A bumpy grid of n x n squares, each cut into two triangles, as OBJ text:
// with `chartPerFace` every face names texture coordinates of its own (a
// seam round every face), else one chart with a seam along the column x = 3.
std::string bumpyGrid(int n, bool chartPerFace) {
    std::string text;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * x + 3 * y) % 5) +
                    "\n";
    int vt = 0;
    const auto corner = [&](int x, int y, bool right) {
        const int v = y * (n + 1) + x + 1;
        if (chartPerFace) {
            text += "vt " + std::to_string(x) + " " + std::to_string(y) + "\n";
            ++vt;
            return std::to_string(v) + "/" + std::to_string(vt);
        }
        // Two numbers on the column x = 3: one for the faces left of it,
        // one for those right of it.
        const int t = x == 3 && right ? (n + 1) * (n + 1) + y + 1 : v;
        return std::to_string(v) + "/" + std::to_string(t);
    };
    if (!chartPerFace) {
        for (int k = 0; k < (n + 1) * (n + 1) + n + 1; ++k) text += "vt 0.5 0.5\n";
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool right = x >= 3;
            const std::string a = corner(x, y, right), b = corner(x + 1, y, right), c = corner(x + 1, y + 1, right);
            const std::string d = corner(x, y, right), e = corner(x + 1, y + 1, right), f = corner(x, y + 1, right);
            text += "f " + a + " " + b + " " + c + "\nf " + d + " " + e + " " + f + "\n";
        }
    return text;
}

// Every wedge is shaded as the uncut surface, whether the seams reach few
// faces or all of them.
TEST(SeamOpen, WedgesTakeTheNormalOfTheUncutSurface) {
    for (const bool chartPerFace : {false, true}) {
        const std::string text = bumpyGrid(12, chartPerFace);
        const Opened seams = openWithSeamsText(text);
        const Opened plain = openPlainText(text);
        ASSERT_EQ(seams.result, kReadSuccess);
        ASSERT_GT(seams.split.seamEdges, 0u) << chartPerFace;
        ASSERT_EQ(seams.mesh->originalIndex.size(), seams.mesh->vertices.size());
        for (int i = 0; i < seams.mesh->vertexCount(); ++i) {
            const Vector3 a = seams.mesh->vertices[i]->normal;
            const Vector3 b = plain.mesh->vertices[static_cast<std::size_t>(seams.mesh->originalIndex[i])]->normal;
            ASSERT_NEAR(a.x, b.x, 1e-12) << chartPerFace << " vertex " << i;
            ASSERT_NEAR(a.y, b.y, 1e-12) << chartPerFace << " vertex " << i;
            ASSERT_NEAR(a.z, b.z, 1e-12) << chartPerFace << " vertex " << i;
        }
    }
}

TEST(SeamOpen, RealFilesWithoutTextureCoordinatesOpenAsAPlainOpen) {
    for (const char* name : {"torus.obj", "mountain.obj"}) {
        const Opened plain = openPlain(fixture(name));
        const Opened seams = openWithSeams(fixture(name));
        EXPECT_EQ(seams.result, kReadSuccess) << name;
        EXPECT_EQ(seams.lines, plain.lines) << name;
        expectSameMesh(*seams.mesh, *plain.mesh);
    }
}

// Two triangles on the square 1 2 4 3, sharing the edge 2-3:
//
//   3 ------- 4
//   | \   B   |       A = f 1 2 3, B = f 2 4 3
//   |   \     |
//   |  A  \   |       vt: 1 (0 0), 2 (0.25 0.25), 3 (1 0), 4 (0 1), 5 (1 1)
//   1 ------- 2
//
// A names vt 3 at vertex 2, B names none there (or a number with no
// entry): 2-3 is a seam. Opening it parts the two triangles, so both its
// ends become two, B's copies appended (4 of vertex 2, 5 of vertex 3). A
// corner naming none takes the vertex's coordinate as a plain open gives it:
// the vertex's own number as texture number without a "vt" in the corner,
// the coordinate left as it was for a number with no entry.
struct CornerCase {
    const char* name;
    const char* faceB;
    Vector3 copyCoordinate;  // of vertex 4, B's copy of vertex 2
};

class CornerWithoutTexture : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerWithoutTexture, IsASeamAgainstANumberAndTakesThePlainCoordinate) {
    const std::string text = std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                         "vt 0 0\nvt 0.25 0.25\nvt 1 0\nvt 0 1\nvt 1 1\n"
                                         "f 1/1 2/3 3/4\n") +
                             GetParam().faceB + "\n";
    const Opened o = openWithSeamsText(text);
    ASSERT_EQ(o.result, kReadSuccess);
    const Mesh& m = *o.mesh;
    ASSERT_EQ(m.vertexCount(), 6);
    EXPECT_EQ(m.originalIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 2}));
    EXPECT_EQ(corners(m.faces[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(corners(m.faces[1]), (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(m.vertices[1]->texCoord, Vector3(1, 0, 0));
    EXPECT_EQ(m.vertices[4]->texCoord, GetParam().copyCoordinate);
    EXPECT_EQ(m.vertices[2]->texCoord, Vector3(0, 1, 0));
    EXPECT_EQ(m.vertices[5]->texCoord, Vector3(0, 1, 0));
    EXPECT_EQ(m.vertices[3]->texCoord, Vector3(1, 1, 0));
    const Lines expected = {out(splitLine(2, 1)),
                            err("Face(s) 0, 1 are ears. This could cause a problem when mapping to unit disk."),
                            err("This mesh has 2 boundary loop(s)."),
                            err("Has UV"),
                            out("*--------------------*"),
                            out("* Faces:    2"),
                            out("* Edges:    6"),
                            out("* Vertices: 6"),
                            out("*--------------------*"),
                            out("")};
    EXPECT_EQ(o.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CornerWithoutTexture,
                         ::testing::Values(CornerCase{"NoNumber", "f 2 4/5 3/4", Vector3(0.25, 0.25, 0)},
                                           CornerCase{"NumberWithoutEntry", "f 2/9 4/5 3/4", Vector3(1, 0, 0)}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SeamOpen, TheReadersLinesComeBeforeTheSplitLine) {
    // Face B runs along 2 -> 3 as A does, so it is turned round; its corners
    // keep their numbers, and 2-3 is a seam at vertex 2.
    const Opened o = openWithSeamsText(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0.5 0.5\n"
        "f 1/1 2/2 3/3\nusemtl x\nf 4/4 2/5 3/3\n");
    ASSERT_EQ(o.result, kReadSuccess);
    ASSERT_GE(o.lines.size(), 3u);
    EXPECT_EQ(o.lines[0], out("warning, line:  x ignored."));
    EXPECT_EQ(o.lines[1], out("A face was reversed"));
    EXPECT_EQ(o.lines[2], out(splitLine(2, 1)));
    ASSERT_EQ(o.mesh->vertexCount(), 6);
    EXPECT_EQ(o.mesh->vertices[4]->texCoord, Vector3(0.5, 0.5, 0));
    EXPECT_EQ(o.mesh->vertices[1]->texCoord, Vector3(1, 0, 0));
}

// Saved with seams and opened again with seams: the same console and the
// same mesh; opened plainly, the file's vertices once each.
TEST(SeamOpen, SavedWithSeamsReopensAsTheSameMesh) {
    const TempDir dir;
    for (const char* name : {"spot_triangulated.obj", "blub_open.obj"}) {
        const Opened first = openWithSeams(fixture(name));
        ASSERT_EQ(first.result, kReadSuccess);
        const std::string saved = (dir.path / name).string();
        ASSERT_EQ(writeObj(saved, first.mesh.get()), kReadSuccess);

        const Opened again = openWithSeams(saved);
        ASSERT_EQ(again.result, kReadSuccess);
        // The same lines from the Split line on (the fixture's own warnings,
        // about statements the saved file does not have, come before it).
        const auto fromSplit = [](const Lines& lines) {
            const auto at = std::find_if(lines.begin(), lines.end(),
                                         [](const Line& l) { return l.text.rfind("Split ", 0) == 0; });
            return Lines(at, lines.end());
        };
        EXPECT_EQ(fromSplit(again.lines), fromSplit(first.lines)) << name;
        EXPECT_EQ(fromSplit(first.lines).size(), first.lines.size() - (std::string(name) == "blub_open.obj" ? 1 : 0));
        expectSameMesh(*again.mesh, *first.mesh);

        const Expected x = expectedCut(fixture(name));
        const Opened plain = openPlain(saved);
        ASSERT_EQ(plain.result, kReadSuccess);
        EXPECT_EQ(plain.mesh->vertexCount(), static_cast<int>(x.positions.size() / 3)) << name;
        EXPECT_EQ(plain.mesh->faceCount(), first.mesh->faceCount());
        EXPECT_TRUE(plain.mesh->originalIndex.empty());
    }
}

// The side files number the cut mesh's own vertices and faces.
TEST(SeamOpen, SideFilesNumberTheVerticesAndFacesOfTheCutMesh) {
    const Opened o = openWithSeams(fixture("spot_triangulated.obj"));
    ASSERT_EQ(o.result, kReadSuccess);
    Mesh& m = *o.mesh;
    const int n = m.vertexCount();
    ASSERT_GT(n, 2930);  // more than the file has

    std::ostringstream written;
    writeTexCoords(written, m);
    const std::string lines = written.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), n);

    // A ".vt" file with an entry per vertex of the cut mesh reaches the last
    // (an appended wedge).
    const TempDir dir;
    const std::string vt = (dir.path / "coords.vt").string();
    {
        std::ofstream f(vt);
        for (int i = 0; i < n; ++i) f << "x " << i << " 0.5\n";
    }
    ASSERT_TRUE(readTexCoordListFile(vt, m));
    EXPECT_EQ(m.vertices[n - 1]->texCoord.x, n - 1);
    EXPECT_EQ(m.vertices[n - 1]->texCoord.y, 0.5);

    // A ".fc" file marks faces by their index.
    for (Face* f : m.faces) f->textured = false;
    const std::string fc = (dir.path / "faces.fc").string();
    {
        std::ofstream f(fc);
        f << m.faceCount() - 1 << "\n" << m.faceCount() << "\n";
    }
    ASSERT_TRUE(readFaceListFile(fc, &m));
    std::ostringstream list;
    writeFaceList(list, &m);
    EXPECT_TRUE(list.str() == std::to_string(m.faceCount() - 1) + "\n");
}

}  // namespace

// The corner list for the window's first frame: the corners of the mesh the
// open leaves, face by face from Face::halfEdge along next, where the reader
// built it at once; empty where it was cut from the file's mesh (a face was
// turned), whose corners are not the cut mesh's.
TEST(SeamOpen, HandsOverTheCornersOfTheMeshItLeavesWhereItWasBuiltAtOnce) {
    // A square cut along its diagonal; the same with the second face listed
    // the other way round, so that it is turned.
    const std::string atOnce = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 2 0\nvt 2 1\nvt 3 1\n"
                               "f 1/1 2/2 3/3\nf 1/4 3/6 4/5\n";
    const std::string turned = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 2 0\nvt 2 1\nvt 3 1\n"
                               "f 1/1 2/2 3/3\nf 1/4 4/5 3/6\n";
    const std::string noSeams = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    for (const auto& [text, builtAtOnce] : {std::pair{atOnce, true}, {turned, false}, {noSeams, true}}) {
        std::unique_ptr<Mesh> mesh;
        std::vector<int> corners = {7};  // whatever was there goes
        ObjReadOptions options;
        options.faceCorners = &corners;
        {
            ConsoleCapture quiet;
            ASSERT_EQ(readObjTextWithSeams(text, mesh, options), kReadSuccess);
        }
        std::vector<int> expected;
        for (const Face* f : mesh->faces)
            for (const HalfEdge* h : faceSides(f)) expected.push_back(h->origin->index);
        EXPECT_EQ(corners, builtAtOnce ? expected : std::vector<int>()) << text;
        EXPECT_EQ(mesh->vertexCount(), text == noSeams ? 4 : 6) << text;
    }
}
