// The CON reader in chunks on worker threads against one piece on one
// thread: the shared meshes written as CON files, and small files whose
// faults fall on every chunk edge. Every reading must give the same result,
// console lines and mesh, lengths included.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/MeshCompare.h"
#include "common/TestMeshes.h"
#include "io/ConReader.h"
#include "mesh/Mesh.h"
#include "test_util.h"

using namespace testutil;

namespace {

struct TempDir : testutil::ScratchFolder {
    TempDir() : testutil::ScratchFolder("vedu-con-chunks-") {}
};

struct Reading {
    ReadResult result;
    Lines lines;
};

// The reading every other must match: the whole text in one chunk, parsed
// on the calling thread.
Reading readWhole(std::string_view text, Mesh& m, bool allFacesAtOnce) {
    ConReadOptions options;
    options.allFacesAtOnce = allFacesAtOnce;
    options.chunkBytes = text.size() + 1;
    options.workers = 0;
    ConsoleCapture cap;
    const ReadResult r = readConText(text, m, options);
    return {r, cap.lines};
}

Reading readFile(const std::string& path, Mesh& m, const ConReadOptions& options) {
    ConsoleCapture cap;
    const ReadResult r = readCon(path, m, options);
    return {r, cap.lines};
}

// The text of a finalized triangle mesh as a CON file: its counts, a "t"
// line when it has texture coordinates, and a face line per face with the
// lengths of its sides.
std::string conText(const Mesh& mesh) {
    std::string text = std::to_string(mesh.vertexCount()) + " " + std::to_string(mesh.faceCount()) + "\n";
    text += "# written from an OBJ file\n";
    if (mesh.hasUV) text += "t 0 0\n";
    char line[160];
    for (const Face* f : mesh.faces) {
        const HalfEdge* a = f->halfEdge;
        const HalfEdge* b = a->next;
        const HalfEdge* c = b->next;
        std::snprintf(line, sizeof line, "f %d %d %d %.6g %.6g %.6g\n", a->origin->index + 1, b->origin->index + 1,
                      c->origin->index + 1, a->length, b->length, c->length);
        text += line;
    }
    return text;
}

// Reads `text` from a file in chunks of every size in `chunkSizes` with
// none to three worker threads, faces in bulk and one by one, and compares
// each reading with reading the whole text on one thread.
void expectSameInChunks(const std::string& name, const std::string& text, const std::vector<std::size_t>& chunkSizes) {
    TempDir dir;
    const std::string path = dir.write("input.con", text);
    for (const bool bulk : {true, false}) {
        Mesh reference;
        const Reading whole = readWhole(text, reference, bulk);
        for (const std::size_t chunk : chunkSizes) {
            for (const int workers : {0, 2}) {
                ConReadOptions options;
                options.allFacesAtOnce = bulk;
                options.chunkBytes = chunk;
                options.workers = workers;
                Mesh m;
                const Reading r = readFile(path, m, options);
                const std::string how = name + ", chunks of " + std::to_string(chunk) + ", " +
                                        std::to_string(workers) + " workers" + (bulk ? "" : ", face by face");
                ASSERT_EQ(r.result, whole.result) << how;
                ASSERT_EQ(r.lines, whole.lines) << how;
                ASSERT_EQ(meshDifference(reference, m), "") << how;
            }
        }
    }
}

std::vector<std::size_t> everySizeUpTo(std::size_t n) {
    std::vector<std::size_t> sizes;
    for (std::size_t k = 1; k <= n; ++k) sizes.push_back(k);
    return sizes;
}

TEST(ConChunks, SharedMeshesReadAlikeOnThreadsAndOnOne) {
    TempDir dir;
    int converted = 0;
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        const std::unique_ptr<Mesh> obj = testmeshes::load(t);
        ASSERT_NE(obj, nullptr) << t.name;
        bool triangles = true;
        for (const Face* f : obj->faces) triangles = triangles && f->halfEdge->next->next->next == f->halfEdge;
        if (!triangles) continue;
        ++converted;
        const std::string text = conText(*obj);
        const std::string path = dir.write(t.name + ".con", text);
        Mesh reference;
        const Reading whole = readWhole(text, reference, true);
        ASSERT_EQ(whole.result, kReadSuccess) << t.name;
        EXPECT_EQ(reference.faceCount(), obj->faceCount()) << t.name;
        EXPECT_EQ(reference.hasUV, obj->hasUV) << t.name;
        for (const auto& [chunk, workers] : {std::pair<std::size_t, int>{4096, 3}, {65536, 1}, {1000, 0},
                                             {std::size_t{1} << 20, -1}, {777, 7}}) {
            ConReadOptions options;
            options.chunkBytes = chunk;
            options.workers = workers;
            Mesh m;
            const Reading r = readFile(path, m, options);
            const std::string how = t.name + ", chunks of " + std::to_string(chunk) + ", workers " +
                                    std::to_string(workers);
            EXPECT_EQ(r.result, whole.result) << how;
            EXPECT_EQ(r.lines, whole.lines) << how;
            EXPECT_EQ(meshDifference(reference, m), "") << how;
        }
    }
    EXPECT_GE(converted, 8);
}

// Small files whose statements, faults and stops fall on the edges of
// chunks of every size: each must read as the whole text on one thread
// reads it, and that reading gives the result and last reader line shown.
TEST(ConChunks, FaultsAtEveryChunkEdgeReadAsInOnePiece) {
    const struct {
        const char* name;
        std::string text;
        ReadResult result;
        std::string lastLine;  // of the reader, before the report of finalize
    } cases[] = {
        {"one triangle", "3 1\nf 1 2 3 1 1 1\n", kReadSuccess, "Numverts 3"},
        {"header and face over several lines", "3\n1\nf 1 2\n3\n1 1\n1\n", kReadSuccess, "Numverts 3"},
        {"corner naming no vertex in a later chunk", "3 2\nf 1 2 3 1 1 1\n# c\nf 1 3 9 1 1 1\nf 3 2 1 1 1 1\n",
         kReadFailed, ""},
        {"face whose corners run out", "4 2\nf 1 2 3 1 1 1\nf 1 3\nf 3 2 4 1 1 1\n", kReadFailed,
         "Face 1 has fewer than three corners."},
        {"corner out of range before corners run out", "4 2\nf 1 9\n", kReadFailed, ""},
        {"repeated corner", "4 2\nf 1 2 3 1 1 1\nf 1 3 1 1 1 1\n", kReadFailed, "Face 1 repeats a corner."},
        {"length missing at the end", "4 2\nf 1 2 3 1 1 1\nf 1 3 4 1 1", kReadFailed,
         "Face 1 has a side length that is missing, negative or not finite."},
        {"negative length", "4 2\nf 1 2 3 1 1 1\nf 1 3 4 1 -1 1\n", kReadFailed,
         "Face 1 has a side length that is missing, negative or not finite."},
        {"vertices made by statements in earlier chunks",
         "0 0\nv 0 0 0\nv 1 0 0\n#x\nv 0 1 0\nf 1 2 3 1 1 1.4142\nv 1 1 0\nf 3 2 4 1.4142 1 1\n", kReadSuccess,
         "Numverts 4"},
        {"vertex statement whose numbers run out ends the file", "3 1\nf 1 2 3 1 1 1\nv 1 2\nf 3 2 1 1 1 1\n",
         kReadSuccess, "Numverts 4"},
        {"texture statement after the first face", "4 2\nf 1 2 3 1 1 1\nt 0 0\nf 3 2 4 1 1 1\n", kReadSuccess,
         "Numverts 4"},
        {"side used twice in one direction", "4 2\nf 1 2 3 1 1 1\n#c\nt 1 1\nv 5 5 5\nf 1 2 4 1 1 1\n",
         kReadNonManifold, ""},
        {"header too large for the file", "99999 1\nf 1 2 3 1 1 1\n", kReadFailed,
         "Vertex count 99999 in the header is too large for a file of 22 bytes."},
        {"no header", "#c\n3 1\nf 1 2 3 1 1 1\n", kReadFailed,
         "The file does not start with the vertex and face counts."},
        {"statements after an unknown one on the same line", "3 1\nfoo f 1 2 3 1 1 1\nf 1 2 3 1 1 1\n",
         kReadSuccess, "Numverts 3"},
        {"exponent mark without digits", "3 1\nf 1 2 3 1 1 1e\n", kReadFailed,
         "Face 0 has a side length that is missing, negative or not finite."},
        {"numbers glued to one word", "3 1\nf 1+2+3+1+1+1+\nf\n", kReadFailed,
         "Face 1 has fewer than three corners."},
    };
    for (const auto& c : cases) {
        Mesh m;
        const Reading whole = readWhole(c.text, m, true);
        EXPECT_EQ(whole.result, c.result) << c.name;
        Lines reader;
        for (const Line& l : whole.lines) {
            if (l.text.rfind("This mesh has", 0) == 0 || l.text.find("are ears") != std::string::npos) break;
            reader.push_back(l);
        }
        EXPECT_EQ(reader.empty() ? std::string() : reader.back().text, c.lastLine) << c.name;
        expectSameInChunks(c.name, c.text, everySizeUpTo(c.text.size() + 1));
    }
}

// Lines longer than the file reader holds whole: a comment, a run of junk
// where a statement starts and where a number is due, a long word after
// the header, a number of a million digits and one longer than any number.
TEST(ConChunks, LongLinesReadAsInOnePiece) {
    const std::string face = "f 1 2 3 1 1 1\n";
    const std::string junk(70000, 'x');
    const struct {
        const char* name;
        std::string text;
        ReadResult result;
    } cases[] = {
        {"long comment", "3 1\n#" + junk + "\n" + face, kReadSuccess},
        {"long comment at the end", "3 1\n" + face + "#" + junk, kReadSuccess},
        {"long unknown word", "3 1\nab" + junk + " f 1 2 3 1 1 1\n" + face, kReadSuccess},
        {"long word after the header", "3 1 " + junk + "\n" + face, kReadSuccess},
        {"long junk where a corner is due", "3 1\nf 1 2\nq" + junk + "\n" + face, kReadFailed},
        {"one-letter statement on a long line", "4 2\nf 1 2 3 1 1 1 " + junk + "\nf 3 2 4 1 1 1\n", kReadSuccess},
        {"long line of spaces then a face", "3 1\n#" + std::string(70000, ' ') + "\n" + face, kReadSuccess},
        {"nul bytes", "3 1\n" + face + std::string(70000, '\0'), kReadSuccess},
        {"length of many digits", "3 1\nf 1 2 3 1 1 " + std::string(200000, '1') + "\n", kReadFailed},
        {"length longer than any number", "3 1\nf 1 2 3 1 1 1" + std::string((std::size_t{1} << 20) + 10, '0') + "\n",
         kReadFailed},
    };
    for (const auto& c : cases) {
        Mesh m;
        EXPECT_EQ(readWhole(c.text, m, true).result, c.result) << c.name;
        expectSameInChunks(c.name, c.text, {100, 4096, 65536, std::size_t{1} << 20});
    }
}

}  // namespace
