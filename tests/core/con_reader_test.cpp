// The CON reader: statements, the broken files it refuses and why, the side
// lengths it keeps, and its file path (missing files, FIFOs, huge headers).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "common/MeshCompare.h"
#include "common/TestMeshes.h"
#include "io/ConReader.h"
#include "io/ObjReader.h"
#include "mesh/Traversal.h"
#include "test_util.h"

using namespace testutil;

namespace {

struct ConLoad {
    ReadResult result;
    Lines lines;
};

ConLoad loadCon(std::string_view text, Mesh& m) {
    ConsoleCapture cap;
    const ReadResult r = readConText(text, m);
    return {r, cap.lines};
}

// The reader's own lines: those before the boundary-loop line of finalize.
Lines readerLines(const Lines& all) {
    Lines r;
    for (const Line& l : all) {
        if (l.text.rfind("This mesh has", 0) == 0 || l.text.find("are ears") != std::string::npos) break;
        r.push_back(l);
    }
    return r;
}

bool hasReport(const Lines& all) {
    for (const Line& l : all)
        if (l.text == "*--------------------*") return true;
    return false;
}

struct TempDir : testutil::ScratchFolder {
    TempDir() : testutil::ScratchFolder("vedu-con-") {}
};

Lines counts(int faces, int vertices) {
    return {out("Numfaces " + std::to_string(faces)), out("Numverts " + std::to_string(vertices))};
}

// A file read through its path, with its result and console lines.
ConLoad loadConFile(const std::string& path, Mesh& m) {
    ConsoleCapture cap;
    const ReadResult r = readCon(path, m);
    return {r, cap.lines};
}

// A header "n 0", then a comment that pads the file to `bytes` bytes, then
// `rest` (faces and vertices that follow the comment's line).
std::string paddedCon(long long n, std::size_t bytes, const std::string& rest = "") {
    std::string text = std::to_string(n) + " 0\n#";
    const std::size_t fixed = text.size() + 1 + rest.size();
    text += std::string(bytes > fixed ? bytes - fixed : 0, 'x');
    return text + "\n" + rest;
}

// The address sanitizer adds its shadow memory and red zones to every
// allocation: the bounds of memory below grow by this factor there.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kMemoryFactor = 2;
#else
constexpr long long kMemoryFactor = 1;
#endif

// Kilobytes of a "Vm..." line of /proc/self/status, or -1.
long long statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key + ":") {
            long long kb = -1;
            status >> kb;
            return kb;
        }
    return -1;
}

// What reading `path` takes of resident memory at its peak, in bytes above
// what the process held before it, and the reader's result. It reads in a
// child process: there the high-water mark starts again from the memory in
// use (reset explicitly, and a forked process starts its own anyway), so
// nothing the tests did before hides the reading's peak. -1 when the memory
// cannot be measured.
std::pair<long long, int> peakOfReading(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        long long result[2] = {-1, -1};
        const long long before = statusKilobytes("VmHWM");
        {
            Mesh m;
            ConsoleCapture quiet;
            result[1] = readCon(path, m);
            const long long after = statusKilobytes("VmHWM");
            if (before >= 0 && after >= 0) result[0] = (after - before) * 1024;
        }
        const bool written = ::write(fds[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    long long result[2] = {-1, -1};
    if (child < 0 || ::read(fds[0], result, sizeof result) != static_cast<ssize_t>(sizeof result)) result[0] = -1;
    ::close(fds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return {result[0], static_cast<int>(result[1])};
}

}  // namespace

TEST(ConReader, StatementsResultsAndConsoleLines) {
    struct Case {
        const char* name;
        std::string con;
        ReadResult result;
        int vertices;
        int faces;
        Lines lines;  // the reader's lines, before the validation's
    };
    const std::string tri = "3 1\n";
    const std::vector<Case> cases = {
        {"one triangle", tri + "f 1 2 3 1 1 1\n", kReadSuccess, 3, 1, counts(1, 3)},
        {"corner above the vertex count", tri + "f 1 2 4 1 1 1\n", kReadFailed, 3, 0, {}},
        {"corner zero", tri + "f 0 1 2 1 1 1\n", kReadFailed, 3, 0, {}},
        {"corner beyond every integer", tri + "f 1 2 99999999999999999999999 1 1 1\n", kReadFailed, 3, 0, {}},
        {"side used twice in one direction", "4 2\nf 1 2 3 1 1 1\nf 1 2 4 1 1 1\n", kReadNonManifold, 4, 1, {}},
        {"extra vertex numbered after the header's", tri + "v 1 2 3\nf 1 2 4 1 1 1\n", kReadSuccess, 4, 1,
         counts(1, 4)},
        {"no header vertices", "-5 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 1 1 1\n", kReadSuccess, 3, 1,
         counts(1, 3)},
        {"comments and skipped statements of any length",
         tri + "# " + std::string(400, 'x') + " f 1 2 4 1 1 1\nvn " + std::string(5000, 'y') +
             " f 9 9 9 1 1 1\nf 1 2 3 1 1 1 # after a face\n",
         kReadSuccess, 3, 1, counts(1, 3)},
        {"comment right after the header", "3 1 # counts\nf 1 2 3 1 1 1\n", kReadSuccess, 3, 1, counts(1, 3)},
        {"CRLF line ends", "3 1\r\n# c\r\nf 1 2 3 1 1 1\r\nx y\r\n", kReadSuccess, 3, 1, counts(1, 3)},
        {"face over two lines", tri + "f 1 2 3\n1 1 1\n", kReadSuccess, 3, 1, counts(1, 3)},
        {"malformed vertex number ends the read", tri + "v 1 x 1\nf 1 2 3 1 1 1\n", kReadSuccess, 4, 0,
         counts(0, 4)},
        {"empty file", "", kReadFailed, 0, 0, {out("The file does not start with the vertex and face counts.")}},
        {"header without its second count", "3\nf 1 2 3 1 1 1\n", kReadFailed, 0, 0,
         {out("The file does not start with the vertex and face counts.")}},
        {"statement in place of the header", "v 0 0 0\nf 1 1 1 1 1 1\n", kReadFailed, 0, 0,
         {out("The file does not start with the vertex and face counts.")}},
        {"lone minus as a count", "- 3\n", kReadFailed, 0, 0,
         {out("The file does not start with the vertex and face counts.")}},
        {"vertex count beyond the index range", "2147483648 1\n", kReadFailed, 0, 0,
         {out("Vertex count 2147483648 in the header exceeds the index range.")}},
        {"twenty bytes asking for two billion vertices", "2000000000 1\nf 1 2 3", kReadFailed, 0, 0,
         {out("Vertex count 2000000000 in the header is too large for a file of 20 bytes.")}},
        {"more vertices than a short file can use", "5000 0\n", kReadFailed, 0, 0,
         {out("Vertex count 5000 in the header is too large for a file of 7 bytes.")}},
        {"face with two readable corners", tri + "f 1 2 x 1 1 1\n", kReadFailed, 3, 0,
         {out("Face 0 has fewer than three corners.")}},
        {"face cut off after two corners", tri + "f 1 2", kReadFailed, 3, 0,
         {out("Face 0 has fewer than three corners.")}},
        {"face with a repeated corner", "4 2\nf 1 2 3 1 1 1\nf 2 4 2 1 1 1\n", kReadFailed, 4, 1,
         {out("Face 1 repeats a corner.")}},
        {"negative length", "4 2\nf 1 2 3 1 1 1\nf 2 1 4 1 -0.5 1\n", kReadFailed, 4, 2,
         {out("Face 1 has a side length that is missing, negative or not finite.")}},
        {"nan length", tri + "f 1 2 3 1 nan 1\n", kReadFailed, 3, 1,
         {out("Face 0 has a side length that is missing, negative or not finite.")}},
        {"infinite length", tri + "f 1 2 3 inf 1 1\n", kReadFailed, 3, 1,
         {out("Face 0 has a side length that is missing, negative or not finite.")}},
        {"length too large for a double", tri + "f 1 2 3 1 1 1e999\n", kReadFailed, 3, 1,
         {out("Face 0 has a side length that is missing, negative or not finite.")}},
        {"lengths cut off", tri + "f 1 2 3 1 1", kReadFailed, 3, 1,
         {out("Face 0 has a side length that is missing, negative or not finite.")}},
        {"dangling exponent in a length", tri + "f 1 2 3 1 1 2e\n", kReadFailed, 3, 1,
         {out("Face 0 has a side length that is missing, negative or not finite.")}},
    };
    for (const Case& c : cases) {
        Mesh m;
        const ConLoad l = loadCon(c.con, m);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(m.faceCount(), c.faces) << c.name;
        EXPECT_EQ(readerLines(l.lines), c.lines) << c.name;
        EXPECT_EQ(hasReport(l.lines), c.result == kReadSuccess) << c.name;
        EXPECT_EQ(brokenInvariant(m, c.result == kReadSuccess), "") << c.name;
    }
}

TEST(ConReader, OneTriangleIsAtTheOriginWithTheFileLengthsAndTheReport) {
    Mesh m;
    const ConLoad l = loadCon("3 1\nf 1 2 3 1 1 1\n", m);
    ASSERT_EQ(l.result, kReadSuccess);
    const Lines expected = {out("Numfaces 1"),
                            out("Numverts 3"),
                            err("Face(s) 0 are ears. This could cause a problem when mapping to unit disk."),
                            err("This mesh has 1 boundary loop(s)."),
                            out("*--------------------*"),
                            out("* Faces:    1"),
                            out("* Edges:    3"),
                            out("* Vertices: 3"),
                            out("*--------------------*"),
                            out("")};
    EXPECT_EQ(l.lines, expected);
    for (const Vertex* v : m.vertices) EXPECT_EQ(v->position, Vector3()) << v->index;
    for (const HalfEdge* h : m.halfEdges) EXPECT_EQ(h->length, 1.0);
    EXPECT_FALSE(m.hasUV);
    EXPECT_FALSE(m.faces[0]->textured);
}

TEST(ConReader, TextureStatementMarksEveryFaceTexturedWithoutFlips) {
    Mesh m;
    const ConLoad l = loadCon("4 2\nf 1 2 3 1 1 1\nt 0.25 0.5\nf 3 2 4 1 1 1\n", m);
    ASSERT_EQ(l.result, kReadSuccess);
    EXPECT_TRUE(m.hasUV);
    for (const Face* f : m.faces) {
        EXPECT_TRUE(f->textured);
        EXPECT_FALSE(f->marked);
    }
    for (const Vertex* v : m.vertices) EXPECT_EQ(v->texCoord, Vector3());
    EXPECT_NE(std::find(l.lines.begin(), l.lines.end(), err("Has UV")), l.lines.end());
    for (const Line& line : l.lines) EXPECT_EQ(line.text.rfind("Flipped", 0), std::string::npos);
}

// A square of two triangles over the diagonal 1-3 (1-based), every half with
// a length of its own; read through the file, without a final line end.
TEST(ConReader, EachHalfEdgeKeepsItsFacesLengthAndBoundaryHalvesTheirTwins) {
    TempDir dir;
    const std::string path = dir.write("square.con",
                                       "4 2\n"
                                       "f 1 2 3 1.5 2.5 3.5\n"
                                       "f 1 3 4 4.5 5.5 6.5");
    Mesh m;
    ConsoleCapture quiet;
    ASSERT_EQ(readCon(path, m), kReadSuccess);
    ASSERT_EQ(m.faceCount(), 2);
    struct Side {
        int from, to;  // 0-based
        double length;
    };
    const Side sides[] = {
        {0, 1, 1.5}, {1, 2, 2.5}, {2, 0, 3.5},  // first face
        {0, 2, 4.5}, {2, 3, 5.5}, {3, 0, 6.5},  // second face: 0->2 differs from 2->0
        {1, 0, 1.5}, {2, 1, 2.5}, {3, 2, 5.5}, {0, 3, 6.5},  // boundary: their twins' lengths
    };
    for (const Side& s : sides) {
        const HalfEdge* h = m.findHalfEdge(s.from, s.to);
        ASSERT_NE(h, nullptr) << s.from << "->" << s.to;
        EXPECT_EQ(h->length, s.length) << s.from << "->" << s.to;
    }
    EXPECT_EQ(m.halfEdges.size(), 10u);
}

TEST(ConReader, FilesThatCannotBeReadGiveTwelveWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.path("pipe.con");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path("missing.con"), dir.path(""), fifo}) {
        Mesh m;
        ConsoleCapture cap;
        EXPECT_EQ(readCon(path, m), kReadFailed) << path;
        EXPECT_EQ(m.vertexCount(), 0) << path;
        EXPECT_TRUE(cap.lines.empty()) << path;
    }
}

// A file large enough on disk for its header (sparse: it takes no space) is
// still refused when its vertices would not fit into memory; the reader does
// not look past the header.
TEST(ConReader, HeaderCountBeyondTheMachinesMemoryIsRefused) {
    TempDir dir;
    const std::string path = dir.write("huge.con", "2000000000 1\n");
    std::filesystem::resize_file(path, 2100000000u);
    Mesh m;
    ConsoleCapture cap;
    EXPECT_EQ(readCon(path, m), kReadFailed);
    EXPECT_EQ(m.vertexCount(), 0);
    EXPECT_EQ(cap.lines, Lines({out("Vertex count 2000000000 in the header needs more memory than this machine has.")}));
}

TEST(ConReader, HeaderMayAskForVerticesNoFaceUses) {
    Mesh m;
    const ConLoad l = loadCon("4000 0\nf 1 2 3 1 1 1\n", m);
    ASSERT_EQ(l.result, kReadSuccess);
    EXPECT_EQ(m.vertexCount(), 4000);
    EXPECT_EQ(readerLines(l.lines), counts(1, 4000));
    EXPECT_NE(std::find(l.lines.begin(), l.lines.end(), err("Vertex 3 is not connected.")), l.lines.end());
}

// The file is read in chunks of 1 MiB: a face whose numbers straddle the end
// of the first chunk at every position reads as it does from memory.
TEST(ConReader, NumbersAcrossTheChunkBoundaryReadAsFromMemory) {
    TempDir dir;
    const std::string face = "f 1 22 3 1.25e-3 +2.5 17.000000000000000000000001\n";
    const std::string tail = "f 22 1 4 4 5 6\n";
    for (std::size_t cut = 0; cut <= face.size(); ++cut) {
        std::string text = "30 3\n#";
        text += std::string((std::size_t{1} << 20) - cut - text.size() - 1, 'x');
        text += "\n" + face + tail;
        ASSERT_EQ(text.find(face), (std::size_t{1} << 20) - cut);
        Mesh fromFile, fromMemory;
        ConsoleCapture quiet;
        ASSERT_EQ(readCon(dir.write("cut.con", text), fromFile), kReadSuccess) << cut;
        ASSERT_EQ(readConText(text, fromMemory), kReadSuccess) << cut;
        ASSERT_EQ(fromFile.faceCount(), 2) << cut;
        std::vector<double> a, b;
        for (const HalfEdge* h : fromFile.halfEdges) a.push_back(h->length);
        for (const HalfEdge* h : fromMemory.halfEdges) b.push_back(h->length);
        EXPECT_EQ(a, b) << cut;
        EXPECT_EQ(fromFile.findHalfEdge(0, 21)->length, 1.25e-3) << cut;
        EXPECT_EQ(fromFile.findHalfEdge(2, 0)->length, 17.0) << cut;
        EXPECT_EQ(fromFile.findHalfEdge(21, 0)->length, 4.0) << cut;
    }
}

// Adding the faces all at once or one by one gives the same results, mesh
// and console lines: on real meshes (written as CON files with their 3-D
// side lengths, in file order and shuffled), and on files that end early or
// fail after vertices and texture marks came between the faces.
TEST(ConReader, BulkAndFaceByFaceAddingAgree) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* file : {"blub_open.obj", "spot_triangulated.obj", "pizza.obj"}) {
        Mesh obj;
        {
            ConsoleCapture quiet;
            ASSERT_EQ(readObj(testmeshes::fixturePath(file), obj), kReadSuccess) << file;
        }
        std::vector<std::string> faces;
        for (const Face* f : obj.faces) {
            std::ostringstream line;
            line.precision(17);
            line << "f";
            for (const HalfEdge* h : faceSides(f)) line << ' ' << h->origin->index + 1;
            for (const HalfEdge* h : faceSides(f)) line << ' ' << length(h->head()->position - h->origin->position);
            faces.push_back(line.str() + "\n");
        }
        const std::string head = std::to_string(obj.vertexCount()) + " " + std::to_string(obj.faceCount()) + "\nt 0 0\n";
        std::string text = head;
        for (const std::string& f : faces) text += f;
        inputs.emplace_back(file, text);
        std::mt19937 random(3);
        std::shuffle(faces.begin(), faces.end(), random);
        text = head;
        for (std::size_t k = 0; k < faces.size(); ++k) text += faces[k] + (k % 500 == 0 ? "# note\nv 1 2 3\n" : "");
        inputs.emplace_back(std::string(file) + ", shuffled", text);
    }
    const char* square = "4 2\nf 1 2 3 1 1 1.5\n";
    inputs.emplace_back("the same face twice", std::string(square) + "v 5 5 5\nt 0 0\nf 1 2 3 1 1 1.5\nv 6 6 6\n");
    inputs.emplace_back("a face that does not fit, then a broken one",
                        std::string(square) + "v 5 5 5\nf 2 3 1 1 1 1\nt 1 1\nf 1 2\n");
    inputs.emplace_back("a face that does not fit and has no lengths", std::string(square) + "f 2 3 1 1\n");
    inputs.emplace_back("a broken length after good faces", std::string(square) + "t 0 0\nf 1 3 4 1 1 -1\nv 1 1 1\n");
    inputs.emplace_back("a corner past the vertices", std::string(square) + "f 1 3 5 1 1 1\n");
    inputs.emplace_back("a repeated corner", std::string(square) + "v 0 0 1\nf 1 5 5 1 1 1\n");
    inputs.emplace_back("no faces", "3 0\nv 1 1 1\nt 0 0\n");
    inputs.emplace_back("an edge of three faces", "5 3\nf 1 2 3 1 1 1\nf 2 1 4 1 1 1\nf 1 2 5 1 1 1\n");
    for (const auto& [name, text] : inputs) {
        Mesh bulk, byFace;
        const ConLoad a = loadCon(text, bulk);
        ConsoleCapture cap;
        const ReadResult r = readConText(text, byFace, ConReadOptions{false});
        EXPECT_EQ(a.result, r) << name;
        EXPECT_EQ(a.lines, cap.lines) << name;
        EXPECT_EQ(bulk.vertexCount(), byFace.vertexCount()) << name;
        EXPECT_EQ(bulk.faceCount(), byFace.faceCount()) << name;
        EXPECT_EQ(bulk.hasUV, byFace.hasUV) << name;
        if (r == kReadSuccess) {
            EXPECT_EQ(meshDifference(bulk, byFace), "") << name;
        }
    }
    // Reading ends at a face that does not fit: the vertex and the texture
    // mark after it were never read.
    Mesh m;
    const ConLoad l = loadCon(std::string(square) + "v 5 5 5\nf 2 3 1 1 1 1\nt 1 1\nv 6 6 6\nf 1 2\n", m);
    EXPECT_EQ(l.result, kReadNonManifold);
    EXPECT_TRUE(l.lines.empty());
    EXPECT_EQ(m.vertexCount(), 5);
    EXPECT_FALSE(m.hasUV);
}

// Numbers beyond the range of every integer saturate instead of wrapping
// around at 2^64 to a small one: 2^64 + 3 is no corner 3 and no count 3.
TEST(ConReader, NumbersBeyondEveryIntegerDoNotWrapAround) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string con;
        ReadResult result;
        int vertices;
        int faces;
        bool indexRangeLine;  // refused with "Vertex count ... exceeds the index range."
    };
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::vector<Case> cases = {
        {"corner 2^64 + 3", "3 1\nf 1 2 18446744073709551619 1 1 1\n", kReadFailed, 3, 0, false},
        {"corner 10 * 2^64 + 3", "3 1\nf 1 2 184467440737095516163 1 1 1\n", kReadFailed, 3, 0, false},
        {"corner -(2^64 - 3)", "3 1\nf 1 2 -18446744073709551613 1 1 1\n", kReadFailed, 3, 0, false},
        {"count 2^64 + 3", "18446744073709551619 1\nf 1 2 3 1 1 1\n", kReadFailed, 0, 0, true},
        {"count 2^63 - 1", "9223372036854775807 1\nf 1 2 3 1 1 1\n", kReadFailed, 0, 0, true},
        {"count -(2^64 - 3) makes no vertices", "-18446744073709551613 0\n" + vertices + "f 1 2 3 1 1 1\n",
         kReadSuccess, 3, 1, false},
        {"count 3 with leading zeros", "00000000000000000000003 1\nf 1 2 3 1 1 1\n", kReadSuccess, 3, 1, false},
    };
    for (const Case& c : cases) {
        Mesh m;
        const ConLoad l = loadConFile(dir.write("wrap.con", c.con), m);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(m.faceCount(), c.faces) << c.name;
        if (c.indexRangeLine) {
            ASSERT_EQ(l.lines.size(), 1u) << c.name;
            EXPECT_EQ(l.lines[0].text.rfind("Vertex count ", 0), 0u) << c.name;
            EXPECT_NE(l.lines[0].text.find(" in the header exceeds the index range."), std::string::npos) << c.name;
        } else if (c.result == kReadFailed) {
            EXPECT_EQ(l.lines, Lines{}) << c.name;
        } else {
            EXPECT_EQ(readerLines(l.lines), counts(c.faces, c.vertices)) << c.name;
        }
    }
}

// Header vertices that no face uses are paid for by the file's bytes, 16
// bytes of vertex records for each (and a few thousand spare ones besides);
// those the faces use are paid for by the face statements. A header asking
// for more unused ones is refused before any vertex is made.
TEST(ConReader, HeaderVerticesNoFaceUsesArePaidForByTheFileSize) {
    TempDir dir;
    constexpr std::size_t kBytes = 100000;
    const long long limit = conUnusedVertexLimit(kBytes);
    ASSERT_GT(limit, kConSpareVertices);
    ASSERT_LE((limit - kConSpareVertices) * 96, 16 * static_cast<long long>(kBytes));
    const std::string face = "f 1 2 3 1 1 1\n";
    const auto refusal = [](long long n, long long unused) {
        return Lines{out("Vertex count " + std::to_string(n) + " in the header leaves " + std::to_string(unused) +
                         " vertices that no face uses, too many for a file of " + std::to_string(kBytes) +
                         " bytes.")};
    };
    struct Case {
        const char* name;
        long long n;
        std::string rest;
        ReadResult result;
        int vertices;
        Lines lines;  // the reader's lines
    };
    const std::string extra = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string pastHeader = "f " + std::to_string(limit + 2) + " " + std::to_string(limit + 3) + " " +
                                   std::to_string(limit + 4) + " 1 1 1\n";
    const auto all = [](long long n) { return static_cast<int>(n); };
    const std::vector<Case> cases = {
        {"as many as the file pays for", limit, "", kReadSuccess, all(limit), counts(0, all(limit))},
        {"one more", limit + 1, "", kReadFailed, 0, refusal(limit + 1, limit + 1)},
        {"three more, used by a face", limit + 3, face, kReadSuccess, all(limit + 3), counts(1, all(limit + 3))},
        {"four more, three used by a face", limit + 4, face, kReadFailed, 0, refusal(limit + 4, limit + 1)},
        {"four more, three used by two faces", limit + 4, face + "f 3 2 1 1 1 1\n", kReadFailed, 0,
         refusal(limit + 4, limit + 1)},
        {"one more, a face on the vertices after the header's", limit + 1, extra + pastHeader, kReadFailed, 0,
         refusal(limit + 1, limit + 1)},
        {"four more, used by a face that does not fit", limit + 4, face + "f 1 2 4 1 1 1\n", kReadNonManifold,
         all(limit + 4), {}},
        {"one more, reading stopped by a broken face", limit + 1, "f 1 2 x 1 1 1\n", kReadFailed, 0,
         refusal(limit + 1, limit + 1)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("unused.con", paddedCon(c.n, kBytes, c.rest));
        ASSERT_EQ(std::filesystem::file_size(path), kBytes) << c.name;
        Mesh m;
        const ConLoad l = loadConFile(path, m);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(readerLines(l.lines), c.lines) << c.name;
        EXPECT_EQ(brokenInvariant(m, c.result == kReadSuccess), "") << c.name;
    }
}

// "20000000 1" and NUL bytes up to 20 MB: twenty million vertices no face
// uses, which would take about 2 GB, are refused, and reading the file
// takes a small part of its size.
TEST(ConReader, ShortHeaderFileOfNulBytesIsRefusedWithoutTakingItsVertices) {
    TempDir dir;
    constexpr std::size_t kBytes = 20000000;
    const std::string path = dir.write("nul.con", "20000000 1\n");
    std::filesystem::resize_file(path, kBytes);
    Mesh m;
    const ConLoad l = loadConFile(path, m);
    EXPECT_EQ(l.result, kReadFailed);
    EXPECT_EQ(m.vertexCount(), 0);
    EXPECT_EQ(l.lines, Lines({out("Vertex count 20000000 in the header leaves 20000000 vertices that no face uses, "
                                  "too many for a file of 20000000 bytes.")}));

    const auto [peak, result] = peakOfReading(path);
    ASSERT_GE(peak, 0) << "the peak memory could not be measured";
    EXPECT_EQ(result, kReadFailed);
    EXPECT_LE(peak, kMemoryFactor * static_cast<long long>(kBytes)) << "bytes at the peak of reading a file of " << kBytes;
}

// A header that only the file's size pays for, at the limit: its vertices
// take about 16 bytes per byte of the file, and reading it not much more.
TEST(ConReader, HeaderPaidForByTheFileSizeTakesSixteenBytesPerByte) {
    TempDir dir;
    constexpr std::size_t kBytes = 8000000;
    const long long n = conUnusedVertexLimit(kBytes);
    const std::string path = dir.write("paid.con", paddedCon(n, kBytes, "f 1 2 3 1 1 1\n"));
    const auto [peak, result] = peakOfReading(path);
    ASSERT_GE(peak, 0) << "the peak memory could not be measured";
    EXPECT_EQ(result, kReadSuccess);
    // The records of the unused vertices, the spare ones, and what reading
    // and validating a mesh of a few hundred thousand vertices takes besides.
    EXPECT_LE(peak, kMemoryFactor * static_cast<long long>(16 * kBytes + kConSpareVertices * 128 + 2 * kBytes))
        << "bytes at the peak of reading a file of " << kBytes;
}
