// The cut-edge and selection files: what is written, round trips, malformed
// input, the console lines, and the file wrappers (missing files, failed
// writes).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "select/Picking.h"
#include "select/SelectionFiles.h"
#include "select/ShortestPath.h"
#include "test_util.h"

using namespace testutil;

namespace {

// A 3 x 2 vertex strip of four triangles (faces 0..3):
//   3---4---5
//   | / | / |
//   0---1---2
constexpr const char* kStrip =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nf 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\n";

void loadMesh(Mesh& m) { ASSERT_EQ(load(kStrip, m).result, kReadSuccess); }

using HalfEdgeSetOf = std::set<std::pair<int, int>>;

HalfEdgeSetOf selectedHalfEdges(const Mesh& m) {
    HalfEdgeSetOf r;
    for (const HalfEdge* h : m.halfEdges)
        if (h->selected) r.insert({h->origin->index, h->head()->index});
    return r;
}

std::set<int> selectedVertices(const Mesh& m) {
    std::set<int> r;
    for (const Vertex* v : m.vertices)
        if (v->selected) r.insert(v->index);
    return r;
}

void selectEdge(Mesh& m, int a, int b) {
    HalfEdge* h = m.findHalfEdge(a, b);
    ASSERT_NE(h, nullptr);
    h->selected = h->twin->selected = true;
}

std::string cutEdgesText(const Mesh& m) {
    std::ostringstream s;
    writeCutEdges(s, m);
    return s.str();
}

std::string selectionText(const Mesh& m) {
    std::ostringstream s;
    writeSelection(s, m);
    return s.str();
}

std::filesystem::path tempDir() {
    auto p = std::filesystem::temp_directory_path() / ("vedu-selection-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

std::string readWhole(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeWhole(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

const std::string kOutOfBounds = "ID of a vertex in the edges to cut file is out of bounds.";

}  // namespace

TEST(CutEdgeFile, ListsEverySelectedHalfEdgeWithAFaceCountingFromOne) {
    Mesh m;
    loadMesh(m);
    selectEdge(m, 1, 4);  // interior: both halves, each with its face
    selectEdge(m, 0, 1);  // boundary: only the inner half 0 -> 1 (face 0)
    EXPECT_EQ(cutEdgesText(m), "1 2 1\n2 5 1\n5 2 4\n");
    m.findHalfEdge(4, 1)->selected = false;  // a single half is written alone
    EXPECT_EQ(cutEdgesText(m), "1 2 1\n2 5 1\n");
}

TEST(CutEdgeFile, APathWrittenAndReadBackSelectsExactlyTheWrittenHalves) {
    Mesh m;
    loadMesh(m);
    for (HalfEdge* h : shortestPath(m, m.vertices[0], m.vertices[5])) {
        h->selected = h->twin->selected = true;
    }
    const std::string text = cutEdgesText(m);
    // Every written line names an inner half; interior path edges give two.
    std::istringstream in(text);
    Mesh back;
    loadMesh(back);
    {
        ConsoleCapture capture;
        readCutEdges(in, back);
        EXPECT_TRUE(capture.lines.empty());
    }
    HalfEdgeSetOf withFace;
    for (const auto& [a, b] : selectedHalfEdges(m))
        if (m.findHalfEdge(a, b)->face != nullptr) withFace.insert({a, b});
    EXPECT_EQ(selectedHalfEdges(back), withFace);
    EXPECT_EQ(cutEdgesText(back), text);
}

TEST(CutEdgeFile, ReadsTriplesAddingToTheSelectionAndReportsVerticesOutOfBounds) {
    struct Case {
        const char* text;
        HalfEdgeSetOf selected;
        int outOfBounds;
    };
    const std::vector<Case> cases = {
        {"2 5 1\n", {{1, 4}}, 0},
        {"5   2\t4", {{4, 1}}, 0},                           // any white space, no final line end
        {"6 5 4\n", {{5, 4}}, 0},                            // the last vertex, n
        {"0 1 1\n1 7 1\n2 5 1\n", {{1, 4}}, 2},              // 0 and n + 1: out of bounds, reading goes on
        {"99999999999 1 1\n-3 1 1\n", {}, 2},                // numbers far outside too
        {"2 5 2\n", {}, 0},                                  // wrong face: nothing
        {"1 2 0\n", {}, 0},                                  // 1 -> 2 bounds face 0 (numbered 1)
        {"1 6 1\n3 1 1\n", {}, 0},                           // no such half-edge
        {"2 1 5\n", {}, 0},                                  // the outer half of a boundary edge has no face
        {"2 5 1\n1 2\n", {{1, 4}}, 0},                       // an incomplete last line is not applied
        {"2 5 1\n1 2 x 2 5 4\n", {{1, 4}}, 0},               // reading stops at what is not a number
        {"x 2 5 1\n", {}, 0},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        Mesh m;
        loadMesh(m);
        ConsoleCapture capture;
        std::istringstream in(c.text);
        readCutEdges(in, m);
        EXPECT_EQ(selectedHalfEdges(m), c.selected) << c.text;
        EXPECT_EQ(capture.lines, Lines(static_cast<std::size_t>(c.outOfBounds), out(kOutOfBounds))) << c.text;
    }
    // Flags already set stay set.
    Mesh m;
    loadMesh(m);
    selectEdge(m, 0, 1);
    std::istringstream in("2 5 1\n");
    readCutEdges(in, m);
    EXPECT_EQ(selectedHalfEdges(m), (HalfEdgeSetOf{{0, 1}, {1, 0}, {1, 4}}));
}

TEST(SelectionFile, WritesVerticesWithTheirConesThenHalfEdgesCountingFromZero) {
    Mesh m;
    loadMesh(m);
    m.vertices[0]->selected = true;
    m.vertices[4]->selected = true;
    m.vertices[4]->isCone = true;
    m.vertices[4]->coneValue = 0.333333333;
    m.vertices[2]->isCone = true;  // not selected: not written
    m.vertices[2]->coneValue = 1.0;
    selectEdge(m, 1, 4);
    m.findHalfEdge(0, 1)->selected = true;
    EXPECT_EQ(selectionText(m), "v 0\nv 4\nc 0.333333\ne 0 1\ne 1 4\ne 4 1\n");
}

TEST(SelectionFile, ReadsRecordsAndPrintsThePeekedCharacterOfEveryVertexRecord) {
    struct Case {
        const char* text;
        std::set<int> selected;
        HalfEdgeSetOf halfEdges;
        std::vector<int> peeked;
        std::map<int, double> cones;
    };
    const std::vector<Case> cases = {
        {"v 0\nv 4\nc 0.5\ne 1 4\n", {0, 4}, {{1, 4}}, {'v', 'c'}, {{4, 0.5}}},
        {"v 3", {3}, {}, {-1}, {}},                        // end of file right after the number
        {"v 3\n  \n", {3}, {}, {-1}, {}},
        {"v 1c2.25", {1}, {}, {'c'}, {{1, 2.25}}},
        {"v 99\nv -1\nc 3\nv 2\n", {2}, {}, {'v', 'c', -1}, {}},  // no such vertex: nothing, not even the cone
        {"e 4 1\ne 0 5\ne 9 1\n", {}, {{4, 1}}, {}, {}},    // only a half of the mesh is set
        {"# x\nv 2 ?? e 2 5", {2}, {{2, 5}}, {'?'}, {}},     // other characters skipped one by one
        {"v 2\nv x\nv 3\n", {2}, {}, {'v'}, {}},             // an unreadable number ends the reading
        {"v 2\nc\n", {}, {}, {'c'}, {}},                     // so does a c without a value
        {"e 1\ne 1 4\n", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Mesh m;
        loadMesh(m);
        ConsoleCapture capture;
        std::istringstream in(c.text);
        readSelection(in, m);
        EXPECT_EQ(selectedVertices(m), c.selected) << c.text;
        EXPECT_EQ(selectedHalfEdges(m), c.halfEdges) << c.text;
        Lines expected;
        for (int code : c.peeked) expected.push_back(out("in peek *" + std::to_string(code) + "*"));
        EXPECT_EQ(capture.lines, expected) << c.text;
        for (const Vertex* v : m.vertices) {
            const auto it = c.cones.find(v->index);
            EXPECT_EQ(v->isCone, it != c.cones.end()) << c.text << " vertex " << v->index;
            if (it != c.cones.end()) {
                EXPECT_EQ(v->coneValue, it->second) << c.text;
            }
        }
    }
}

TEST(SelectionFile, RoundTripReplacesTheSelectionAndKeepsOtherCones) {
    Mesh m;
    loadMesh(m);
    m.vertices[0]->selected = true;
    m.vertices[5]->selected = true;
    m.vertices[5]->isCone = true;
    m.vertices[5]->coneValue = -0.25;
    selectEdge(m, 1, 5);
    const std::filesystem::path file = tempDir() / "selection.txt";
    ASSERT_TRUE(saveSelectionFile(file.string(), m));
    EXPECT_EQ(readWhole(file), "v 0\nv 5\nc -0.25\ne 1 5\ne 5 1\n");

    Mesh back;
    loadMesh(back);
    back.vertices[3]->selected = true;  // cleared by the load
    selectEdge(back, 0, 1);
    back.faces[2]->marked = true;
    back.vertices[2]->isCone = true;  // not in the file: kept
    back.vertices[2]->coneValue = 1.5;
    ConsoleCapture capture;
    ASSERT_TRUE(loadSelectionFile(file.string(), back));
    EXPECT_EQ(selectedVertices(back), selectedVertices(m));
    EXPECT_EQ(selectedHalfEdges(back), selectedHalfEdges(m));
    EXPECT_FALSE(back.faces[2]->marked);
    EXPECT_TRUE(back.vertices[5]->isCone);
    EXPECT_EQ(back.vertices[5]->coneValue, -0.25);
    EXPECT_TRUE(back.vertices[2]->isCone);
    EXPECT_EQ(back.vertices[2]->coneValue, 1.5);
    EXPECT_EQ(capture.lines, Lines({out("in peek *118*"), out("in peek *99*")}));
    std::filesystem::remove_all(file.parent_path());
}

TEST(SideFileWrappers, ReportMissingFilesAndFailedWritesAndKeepTheOldFile) {
    Mesh m;
    loadMesh(m);
    m.vertices[1]->selected = true;
    selectEdge(m, 1, 4);
    const std::filesystem::path dir = tempDir();
    const std::string missing = (dir / "no-such-folder" / "x.txt").string();

    // Neither kind of file can be made in a missing folder or on a full device.
    for (const std::string& target : {missing, std::string("/dev/full")}) {
        EXPECT_FALSE(saveCutEdgesFile(target, m)) << target;
        EXPECT_FALSE(saveSelectionFile(target, m)) << target;
    }

    // A file that cannot be opened changes nothing; a folder is no file.
    for (const std::string& source : {missing, dir.string()}) {
        EXPECT_FALSE(loadCutEdgesFile(source, m)) << source;
        EXPECT_FALSE(loadSelectionFile(source, m)) << source;
        EXPECT_EQ(selectedVertices(m), std::set<int>({1})) << source;
        EXPECT_EQ(selectedHalfEdges(m), (HalfEdgeSetOf{{1, 4}, {4, 1}})) << source;
    }

    // Through the files, without a final line end.
    const std::filesystem::path cuts = dir / "cuts.txt";
    writeWhole(cuts, "1 2 1\n6 5 4");
    ASSERT_TRUE(loadCutEdgesFile(cuts.string(), m));
    EXPECT_EQ(selectedHalfEdges(m), (HalfEdgeSetOf{{0, 1}, {1, 4}, {4, 1}, {5, 4}}));
    ASSERT_TRUE(saveCutEdgesFile(cuts.string(), m));
    EXPECT_EQ(readWhole(cuts), "1 2 1\n2 5 1\n5 2 4\n6 5 4\n");

    // A save that cannot complete leaves the old file as it was.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool saved = saveSelectionFile(cuts.string(), m);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(saved);
        EXPECT_EQ(readWhole(cuts), "1 2 1\n2 5 1\n5 2 4\n6 5 4\n");
    }
    std::filesystem::remove_all(dir);
}
