#include <cmath>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <sstream>
#include <iterator>
#include <random>
#include <fstream>

#include "common/MeshCompare.h"
#include "common/TestMeshes.h"
#include "mesh/Progress.h"
#include "test_util.h"

using namespace testutil;
using Lines = std::vector<Line>;

namespace {

// Lines of a load without the boundary-loop line and the report, which the
// validation tests cover.
Lines readerLines(const Lines& all) {
    Lines r;
    for (const Line& l : all) {
        if (l.text.rfind("* ", 0) == 0 || l.text.rfind("*---", 0) == 0 || l.text.empty() ||
            l.text.rfind("This mesh has", 0) == 0 || l.text.find("are ears") != std::string::npos)
            continue;
        r.push_back(l);
    }
    return r;
}

bool hasReport(const Lines& all) {
    for (const Line& l : all)
        if (l.text == "*--------------------*") return true;
    return false;
}

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

struct TempDir : testutil::ScratchFolder {
    TempDir() : testutil::ScratchFolder("vedu-test-") {}
};

}  // namespace

TEST(ObjReader, StatementsAndTheirConsoleLines) {
    struct Case {
        const char* name;
        std::string obj;
        ReadResult result;
        int faces;
        Lines lines;  // reader lines and validation findings other than loops and ears
    };
    const std::vector<Case> cases = {
        {"vertices only", "v 0 0 0\nv 1 1 1\n", kReadSuccess, 0, {err("Vertex 0 is not connected.")}},
        {"forward reference", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", kReadFailed, 0, {}},
        {"unknown statement", std::string(kTriangle) + "vn 0 0 1\nf 1 2 3\n", kReadSuccess, 1,
         {out("warning, line:  0 0 1 ignored.")}},
        {"three texture components",
         std::string(kTriangle) + "vt 0.5 0.25 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", kReadSuccess, 1,
         {out("warning, line:  ignored."), err("Has UV")}},
        {"fourth vertex component", "v 0 0 0 1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", kReadSuccess, 1,
         {out("warning, line:  ignored.")}},
        {"reversed face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nf 1 2 3\nf 1 2 4\n", kReadSuccess, 2,
         {out("A face was reversed")}},
        {"third face on an edge", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nf 1 2 3\nf 2 1 4\nf 1 2 5\n",
         kReadNonManifold, 2, {}},
        {"face continues on the next line", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n4\n", kReadSuccess, 1, {}},
        {"comment of any length", std::string(kTriangle) + "#" + std::string(400, 'x') + " v 9 9 9\nf 1 2 3\n",
         kReadSuccess, 1, {}},
        {"control characters in an ignored line are escaped",
         std::string(kTriangle) + "g \x1b[2J\x07name\x0dmore\nf 1 2 3\n", kReadSuccess, 1,
         {out("warning, line:  \\x1b[2J\\x07name\\x0dmore ignored.")}},
        {"CRLF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvn 0 0 1\r\nf 1 2 3\r\n", kReadSuccess, 1,
         {out("warning, line:  0 0 1 ignored.")}},
        {"no final newline", std::string(kTriangle) + "f 1 2 3", kReadSuccess, 1, {}},
        {"empty file", "", kReadSuccess, 0, {}},
        {"face before any vertex", "f 1 2 3\nv 0 0 0\n", kReadFailed, 0, {}},
        {"malformed number ends the read", std::string(kTriangle) + "v 1 x 1\nf 1 2 3\n", kReadSuccess, 0,
         {err("Vertex 0 is not connected.")}},
        {"nan ends the read", std::string(kTriangle) + "f 1 2 3\nv nan 0 0\nf 1 2 4\n", kReadSuccess, 1,
         {err("Vertex 3 is not connected.")}},
        {"inf ends the read", std::string(kTriangle) + "f 1 2 3\nv 0 -inf 0\n", kReadSuccess, 1,
         {err("Vertex 3 is not connected.")}},
        {"huge exponent ends the read", std::string(kTriangle) + "f 1 2 3\nv 0 1e999 0\n", kReadSuccess, 1,
         {err("Vertex 3 is not connected.")}},
        {"tiny exponent reads as zero", std::string(kTriangle) + "v 1e-999 0 1\nf 1 2 3\nf 2 4 3\n", kReadSuccess, 2,
         {}},
        {"slash oddities", std::string(kTriangle) + "f 1/ 2// 3///\n", kReadSuccess, 0,
         {out("warning, face with fewer than three corners ignored."), out("warning, line:  3/// ignored."),
          err("Vertex 0 is not connected.")}},
        {"repeated corner dropped", std::string(kTriangle) + "f 1 2 2 3 1\n", kReadSuccess, 1, {}},
        {"face along its own side", std::string(kTriangle) + "f 1 2 3 2\n", kReadSuccess, 1, {}},
        {"dangling exponent ends the read", std::string(kTriangle) + "f 1 2 3\nv 1 2 3e\nf 1 2 4\n", kReadSuccess, 1,
         {err("Vertex 3 is not connected.")}},
        {"face of two corners", std::string(kTriangle) + "f 1 2\nf 1 2 3\n", kReadSuccess, 1,
         {out("warning, face with fewer than three corners ignored.")}},
    };
    for (const Case& c : cases) {
        Mesh m;
        const Loaded l = load(c.obj, m);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(m.faceCount(), c.faces) << c.name;
        EXPECT_EQ(readerLines(l.lines), c.lines) << c.name;
        EXPECT_EQ(hasReport(l.lines), c.result == kReadSuccess) << c.name;
        EXPECT_EQ(brokenInvariant(m, c.result == kReadSuccess), "") << c.name;
    }
}

TEST(ObjReader, CornerNumbersOutOfRangeFail) {
    for (const char* corner : {"0", "-5", "-1", "4", "2147483648", "100000000000000000000",
                               "99999999999999999999999999999999999999999999"}) {
        Mesh m;
        const Loaded l = load(std::string(kTriangle) + "f 1 2 " + corner + "\n", m);
        EXPECT_EQ(l.result, kReadFailed) << corner;
        EXPECT_TRUE(l.lines.empty()) << corner;
        EXPECT_EQ(m.vertexCount(), 3);
    }
}

TEST(ObjReader, TextureCoordinatesFollowTheirCorners) {
    {
        Mesh m;
        load(std::string(kTriangle) + "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\nf 1/1 2/2 3/3\n", m);
        EXPECT_TRUE(m.hasUV);
        EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0.1, 0.2, 0));
        EXPECT_EQ(m.vertices[2]->texCoord, Vector3(0.5, 0.6, 0));
    }
    {  // without texture numbers the list runs parallel to the vertices
        Mesh m;
        load(std::string(kTriangle) + "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\nf 3 1 2\n", m);
        EXPECT_EQ(m.vertices[1]->texCoord, Vector3(0.3, 0.4, 0));
    }
    {  // a//n: the normal numbers are read and ignored
        Mesh m;
        const Loaded l = load(std::string(kTriangle) + "f 1//4 2//5 3//6\n", m);
        EXPECT_EQ(l.result, kReadSuccess);
        EXPECT_EQ(m.faceCount(), 1);
        EXPECT_FALSE(m.hasUV);
    }
    {  // a reversed face keeps each corner's texture coordinate
        Mesh m;
        load("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 0.7 0.8\nvt 0.9 0.1\n"
             "f 1/1 2/2 3/3\nf 1/5 2/1 4/4\n",
             m);
        ASSERT_EQ(m.faceCount(), 2);
        EXPECT_EQ(m.faces[1]->halfEdge->origin->index, 3);  // added as (4, 2, 1)
        EXPECT_EQ(m.vertices[3]->texCoord, Vector3(0.7, 0.8, 0));
        EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0.9, 0.1, 0));
        EXPECT_EQ(m.vertices[1]->texCoord, Vector3(0, 0, 0));
    }
    {  // a texture number without an entry leaves the vertex as it was
        Mesh m;
        const Loaded l =
            load("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.25 0.5\nvt 1 0\nvt 0 1\n"
                 "f 1/1 2/2 3/3\nf 2/9 4 3/0\n",
                 m);
        EXPECT_EQ(l.result, kReadSuccess);
        EXPECT_EQ(m.vertices[1]->texCoord, Vector3(1, 0, 0));  // 9 has no entry
        EXPECT_EQ(m.vertices[3]->texCoord, Vector3(0, 0, 0));  // vt 4 does not exist
        EXPECT_EQ(m.vertices[2]->texCoord, Vector3(0, 1, 0));  // 0 is no texture number
    }
    {  // faces before the first "vt" carry no texture indices
        Mesh m;
        load("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nvt 0.5 0.5\nvt 0.25 0.25\nf 2/2 4/1 3/1\n", m);
        EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0, 0, 0));
        EXPECT_EQ(m.vertices[1]->texCoord, Vector3(0.25, 0.25, 0));
    }
}

TEST(ObjReader, LargeFacesLongLinesAndGarbage) {
    {
        std::string obj;
        for (int i = 0; i < 1000; ++i)
            obj += "v " + std::to_string(std::cos(i * 0.00628)) + " " + std::to_string(std::sin(i * 0.00628)) + " 0\n";
        obj += "f";
        for (int i = 1; i <= 1000; ++i) {
            obj += ' ';
            obj += std::to_string(i);
        }
        obj += "\n";
        Mesh m;
        EXPECT_EQ(load(obj, m).result, kReadSuccess);
        EXPECT_EQ(m.faceCount(), 1);
        EXPECT_EQ(m.edgeCount(), 1000);
    }
    {  // a long face of one repeated corner is dropped quickly
        std::string obj = std::string(kTriangle) + "f";
        for (int i = 0; i < 200000; ++i) obj += " 1";
        Mesh m;
        EXPECT_EQ(readerLines(load(obj + "\n", m).lines),
                  (Lines{out("warning, face with fewer than three corners ignored."), err("Vertex 0 is not connected.")}));
    }
    {
        const std::string rest(1 << 20, 'a');
        Mesh m;
        const Loaded l = load(std::string(kTriangle) + "g " + rest + "\n#" + rest + "\nf 1 2 3\n", m);
        EXPECT_EQ(l.result, kReadSuccess);
        EXPECT_EQ(m.faceCount(), 1);
        ASSERT_FALSE(l.lines.empty());
        EXPECT_EQ(l.lines[0], out("warning, line:  " + rest + " ignored."));
    }
    {
        std::string garbage;
        std::uint32_t x = 12345;
        for (int i = 0; i < 20000; ++i) {
            x = x * 1103515245u + 12345u;
            garbage.push_back(static_cast<char>(x >> 24));
        }
        Mesh m;
        // Bytes that never form a statement are warned about and skipped.
        const ReadResult r = load(garbage, m).result;
        EXPECT_EQ(r, kReadSuccess);
        EXPECT_EQ(m.vertexCount(), 0);
        EXPECT_EQ(brokenInvariant(m, true), "");
    }
}

TEST(ObjReader, FilesReadInChunksLikeText) {
    // More than one read chunk, with a token across the chunk border and a
    // line longer than a chunk.
    std::string obj;
    for (int i = 0; i < 60000; ++i) obj += "v " + std::to_string(i) + ".125 " + std::to_string(i % 7) + " 0.5\n";
    obj += "vn " + std::string(3 << 20, 'z') + "\n";
    for (int i = 1; i + 2 <= 60000; i += 2) obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    TempDir dir;
    const std::string path = dir.write("chunks.obj", obj);
    Mesh fromFile, fromText;
    Lines fileLines;
    {
        ConsoleCapture cap;
        EXPECT_EQ(readObj(path, fromFile), kReadSuccess);
        fileLines = cap.lines;
    }
    const Loaded text = load(obj, fromText);
    EXPECT_EQ(fileLines, text.lines);
    ASSERT_EQ(fromFile.vertexCount(), fromText.vertexCount());
    for (int i = 0; i < fromFile.vertexCount(); ++i)
        ASSERT_EQ(fromFile.vertices[i]->position, fromText.vertices[i]->position);
    EXPECT_EQ(keyOrder(fromFile), keyOrder(fromText));
}

TEST(ObjReader, FilesThatAreNotRegularOrCannotBeOpened) {
    TempDir dir;
    const std::string fifo = dir.path("pipe.obj");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: open() would block
    const std::string device = dir.path("zero.obj");
    std::filesystem::create_symlink("/dev/zero", device);  // would never end
    for (const std::string& path : {dir.path("missing.obj"), dir.path(""), fifo, device}) {
        Mesh m;
        m.hasUV = true;
        ConsoleCapture cap;
        EXPECT_EQ(readObj(path, m), kReadFailed) << path;
        EXPECT_FALSE(m.hasUV);
        EXPECT_TRUE(cap.lines.empty());
    }
}

// Inputs met from outside, read through the file path with chunks of many
// sizes: the result and mesh must be those of reading the text from memory,
// and what the reader promises.
TEST(ObjReader, FilePathAgreesWithMemoryAtEveryChunkSize) {
    const std::string tri(kTriangle);
    struct Case {
        const char* name;
        std::string obj;
        ReadResult result;
        int vertices;
        int faces;
    };
    const std::string wrapped = "18446744073709551617";  // 2^64 + 1
    const std::vector<Case> cases = {
        {"long integer at the end without a line end", tri + "f 1 2 00000000000000000000000000000000003", kReadSuccess,
         3, 1},
        {"long integer before the line end", tri + "f 1 2 00000000000000000000000000000000003\n", kReadSuccess, 3, 1},
        {"token longer than the read buffer", "v " + std::string(1 << 20, '1') + " 0 0\n", kReadSuccess, 1, 0},
        {"indices beyond 2^64", tri + "f " + wrapped + " 18446744073709551618 18446744073709551619\n", kReadFailed, 3,
         0},
        {"index of 2^64 + 1 after valid ones", tri + "f 1 2 " + wrapped + "\n", kReadFailed, 3, 0},
        {"negative index beyond -2^64", tri + "f 1 2 -" + wrapped + "\n", kReadFailed, 3, 0},
        {"index 2^31", tri + "f 1 2 2147483648\n", kReadFailed, 3, 0},
        {"index 10^20", tri + "f 1 2 100000000000000000000\n", kReadFailed, 3, 0},
        {"digits across many chunks at the end", tri + "f 1 2 " + std::string(5000, '0') + "3", kReadSuccess, 3, 1},
        {"comment at the end without a line end", tri + "f 1 2 3\n# no line end", kReadSuccess, 3, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("case.obj", c.obj);
        Mesh text;
        const Loaded fromText = load(c.obj, text);
        EXPECT_EQ(fromText.result, c.result) << c.name;
        EXPECT_EQ(text.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(text.faceCount(), c.faces) << c.name;
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{31},
                                        std::size_t{33}, std::size_t{4096}, std::size_t{1} << 20}) {
            Mesh file;
            ConsoleCapture cap;
            EXPECT_EQ(readObj(path, file, ObjReadOptions{chunk, -1, true}), c.result) << c.name << ", chunk " << chunk;
            EXPECT_EQ(cap.lines, fromText.lines) << c.name << ", chunk " << chunk;
            EXPECT_EQ(meshDifference(file, text), "") << c.name << ", chunk " << chunk;
        }
    }
}

TEST(ObjReader, AFileTruncatedWhileItIsReadEndsWhereItWasCut) {
    // Someone cuts the file to a third after the first block was read: the
    // reader sees the end there, as in a file without a final line end.
    std::string obj;
    for (int i = 0; i < 30000; ++i) obj += "v " + std::to_string(i) + " 0 " + std::to_string(i % 3) + "\n";
    for (int i = 1; i + 2 <= 30000; i += 2) obj += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
                                                   std::to_string(i + 2) + "\n";
    TempDir dir;
    const std::string path = dir.write("cut.obj", obj);
    bool cut = false;
    progress::ScopedSink truncate([&](std::uint64_t, std::uint64_t) {
        if (!cut) {
            cut = true;
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(obj.size() / 3)), 0);
        }
    });
    Mesh m;
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    EXPECT_EQ(readObj(path, m, ObjReadOptions{4096, -1, true}), kReadSuccess);
    EXPECT_TRUE(cut);
    EXPECT_LT(m.vertexCount(), 30000);
    EXPECT_GT(m.vertexCount(), 0);
    EXPECT_EQ(brokenInvariant(m, true), "");
}

TEST(ObjReader, TextureNumbersBeyond2To64DoNotWrapAround) {
    // vt number 2^64 + 3 must not name vt 3: the corner keeps its coordinate.
    Mesh m;
    const Loaded l = load(std::string(kTriangle) + "vt 0.5 0.5\nvt 0.25 0.25\nvt 0.75 0.75\n" +
                              "f 1/1 2/2 3/18446744073709551619\n",
                          m);
    ASSERT_EQ(l.result, kReadSuccess);
    EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0.5, 0.5, 0));
    EXPECT_EQ(m.vertices[2]->texCoord, Vector3(0, 0, 0));
}

TEST(ObjReader, CapacityFollowsWhatTheFileHolds) {
    // Many vertices, one face and a long comment after it: the comment must
    // not be taken for faces to come.
    std::string obj;
    for (int i = 0; i < 20000; ++i) obj += "v " + std::to_string(i) + " 0 0\n";
    obj += "f 1 2 3\n#" + std::string(4 << 20, 'c') + "\n";
    TempDir dir;
    Mesh m;
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    ASSERT_EQ(readObj(dir.write("comment.obj", obj), m), kReadSuccess);
    EXPECT_LE(m.faces.capacity(), 16u);

    // A real mesh gets its faces reserved from the start without much to spare.
    Mesh real;
    ASSERT_EQ(readObj(testmeshes::fixturePath("boat.obj"), real), kReadSuccess);
    EXPECT_GE(real.faces.capacity(), real.faces.size());
    EXPECT_LE(real.faces.capacity(), real.faces.size() + real.faces.size() / 4);
}

TEST(ObjReader, RealMeshes) {
    struct Case {
        const char* file;
        int faces, vertices, loops, genus;
        bool uv;
    };
    const Case cases[] = {
        {"spot_triangulated.obj", 5856, 2930, 0, 0, true}, {"blub.obj", 14208, 7106, 0, 0, true},
        {"drop_tri.obj", 6000, 3002, 0, 0, true},          {"boat.obj", 32416, 16210, 0, 0, true},
        {"pizza.obj", 49954, 24916, 1, 73, true},          {"blub_open.obj", 11648, 5857, 1, 0, true},
        {"torus.obj", 4608, 2304, 0, 1, false},            {"mountain.obj", 50562, 25600, 1, 0, false},
    };
    for (const Case& c : cases) {
        Mesh m;
        ConsoleCapture cap;
        ASSERT_EQ(readObj(std::string(VEDU_FIXTURES_DIR) + "/real/" + c.file, m), kReadSuccess) << c.file;
        EXPECT_EQ(m.faceCount(), c.faces) << c.file;
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.file;
        EXPECT_EQ(m.vertexCount() - m.edgeCount() + m.faceCount(), 2 - 2 * c.genus - c.loops) << c.file;
        EXPECT_EQ(m.hasUV, c.uv) << c.file;
        // Texture coordinates are kept per vertex (the last face naming a
        // vertex decides), so seams make some triangles flipped; each one
        // printed is marked and no other.
        int flipped = 0;
        for (const Line& l : cap.lines) {
            EXPECT_EQ(l.text.find("not manifold"), std::string::npos) << c.file;
            EXPECT_EQ(l.text.find("not connected"), std::string::npos) << c.file;
            EXPECT_EQ(l.text.find("reversed"), std::string::npos) << c.file;
            if (l.text.rfind("Flipped triangle ", 0) == 0) {
                ++flipped;
                EXPECT_TRUE(m.faces[std::stoul(l.text.substr(17))]->marked) << c.file;
            }
        }
        EXPECT_EQ(flipped, std::count_if(m.faces.begin(), m.faces.end(), [](const Face* f) { return f->marked; }))
            << c.file;
        if (!c.uv) {
            EXPECT_EQ(flipped, 0) << c.file;
        }
        EXPECT_NE(std::find(cap.lines.begin(), cap.lines.end(),
                            err("This mesh has " + std::to_string(c.loops) + " boundary loop(s).")),
                  cap.lines.end())
            << c.file;
        EXPECT_EQ(brokenInvariant(m, true), "") << c.file;
    }
}

TEST(ObjReader, NumbersReadToTheCorrectlyRoundedDouble) {
    // Short decimals, long mantissas, exponents and signs: every coordinate
    // equals what strtod makes of the same text.
    std::uint64_t x = 88172645463325252ull;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<std::string> tokens;
    for (int i = 0; i < 3000; ++i) {
        std::string t = (next() % 3 == 0) ? "-" : "";
        const int intDigits = static_cast<int>(next() % 12);
        const int fracDigits = static_cast<int>(next() % 24);
        for (int k = 0; k < intDigits; ++k) t += static_cast<char>('0' + next() % 10);
        if (intDigits == 0) t += '0';
        if (fracDigits > 0) {
            t += '.';
            for (int k = 0; k < fracDigits; ++k) t += static_cast<char>('0' + next() % 10);
        }
        if (next() % 5 == 0) {
            t += 'e';
            t += std::to_string(static_cast<int>(next() % 40) - 20);
        }
        tokens.push_back(t);
    }
    std::string obj;
    for (std::size_t i = 0; i + 2 < tokens.size(); i += 3) {
        for (const char* part : {"v ", tokens[i].c_str(), " ", tokens[i + 1].c_str(), "\t", tokens[i + 2].c_str(), "\n"})
            obj += part;
    }
    Mesh m;
    ASSERT_EQ(load(obj, m).result, kReadSuccess);
    ASSERT_EQ(m.vertices.size(), tokens.size() / 3);
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vector3& p = m.vertices[i]->position;
        EXPECT_EQ(p.x, std::strtod(tokens[3 * i].c_str(), nullptr)) << tokens[3 * i];
        EXPECT_EQ(p.y, std::strtod(tokens[3 * i + 1].c_str(), nullptr)) << tokens[3 * i + 1];
        EXPECT_EQ(p.z, std::strtod(tokens[3 * i + 2].c_str(), nullptr)) << tokens[3 * i + 2];
    }
}

// The ways of reading (threads or none, faces in bulk or one by one, chunks
// of any size) give the same mesh and the same console lines, on the real
// meshes and on shuffled ones whose faces point every way.
TEST(ObjReader, ThreadsAndBulkBuildingChangeNothing) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* file : {"spot_triangulated.obj", "pizza.obj", "mountain.obj", "blub_open.obj"}) {
        std::ifstream in(testmeshes::fixturePath(file), std::ios::binary);
        inputs.emplace_back(file, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    {
        // The boat with its faces in random order, then also with a third
        // of them turned around and comments and unknown statements between
        // them: faces that no longer fit are turned back or end the read,
        // which adding in bulk must leave to the face-by-face reading.
        std::ifstream in(testmeshes::fixturePath("boat.obj"));
        std::vector<std::string> head, faces;
        for (std::string line; std::getline(in, line);) (line.rfind("f ", 0) == 0 ? faces : head).push_back(line);
        std::mt19937 random(5);
        std::shuffle(faces.begin(), faces.end(), random);
        std::string shuffled, turned;
        for (const std::string& l : head) shuffled += l + "\n";
        turned = shuffled;
        for (std::size_t k = 0; k < faces.size(); ++k) {
            shuffled += faces[k] + "\n";
            std::string f = faces[k];
            if (k % 3 == 0) {
                std::istringstream corners(f.substr(2));
                std::vector<std::string> cs(std::istream_iterator<std::string>(corners), {});
                std::reverse(cs.begin(), cs.end());
                f = "f";
                for (const std::string& c : cs) f += " " + c;
            }
            turned += f + (k % 997 == 0 ? "\n# a comment\nvn 0 0 1\n" : "\n");
        }
        inputs.emplace_back("shuffled boat", shuffled);
        inputs.emplace_back("shuffled boat, faces turned", turned);
        // A small mesh whose second face must be turned around.
        inputs.emplace_back("one face turned", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 3 4\n");
        // Faces of four and five corners beside a triangle, with texture
        // coordinates read between them: the sides' order and the textures
        // the corners take do not follow from three corners a face.
        // A closed fan of 300 triangles around vertex 1, listed in reverse
        // order: the centre's sides are far more than a vertex usually has
        // and come unsorted.
        std::string fan = "v 0 0 1\n";
        constexpr int kFan = 300;
        for (int k = 0; k < kFan; ++k) {
            fan += "v " + std::to_string(std::cos(k * 2 * M_PI / kFan)) + " " +
                   std::to_string(std::sin(k * 2 * M_PI / kFan)) + " 0\n";
        }
        for (int k = kFan - 1; k >= 0; --k) {
            fan += "f 1 " + std::to_string(k + 2) + " " + std::to_string((k + 1) % kFan + 2) + "\n";
        }
        inputs.emplace_back("a fan listed in reverse", fan);
        inputs.emplace_back("quads, a pentagon and textures",
                            "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 1 2 0\nv 3 1 0\nv 3 2 0\n"
                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 5/3 4/4\nvt 0.5 0.5\n"
                            "f 2/5 3/1 6/2 5/3\nf 4 5 7\nf 5/2 6/3 8/4 9/5 7/1\n");
    }
    TempDir dir;
    for (const auto& [name, text] : inputs) {
        Mesh reference;
        Lines referenceLines;
        ReadResult referenceResult = 0;
        {
            ConsoleCapture cap;
            referenceResult = readObjText(text, reference, ObjReadOptions{std::size_t{1} << 30, 0, false});
            referenceLines = cap.lines;
        }
        const std::string path = dir.write("input.obj", text);
        for (const ObjReadOptions options : {ObjReadOptions{65536, 3, true}, ObjReadOptions{65536, 3, false},
                                             ObjReadOptions{4 << 20, -1, true}, ObjReadOptions{1000, 1, true}}) {
            Mesh m;
            ConsoleCapture cap;
            ASSERT_EQ(readObj(path, m, options), referenceResult) << name;
            EXPECT_EQ(cap.lines, referenceLines) << name << ", workers " << options.workers;
            EXPECT_EQ(meshDifference(m, reference), "") << name << ", workers " << options.workers;
        }
    }
}

// The texture numbers corner by corner, for a reader of atlases with seams:
//
//   4 ------ 3          face 0: 1/1 2/2 3/3
//   |  \   1 | \        face 1: 1/1 4/4 3/5, turned to 3 4 1 (its side 3->1
//   |    \   |   5       is face 0's), so its corners run 3, 4, 1
//   |  0   \ | 2 /      face 2: 2/9 (no such vt) 5 (none) 3/3
//   1 ------ 2 /
//
// Vertex 3 has coordinate 3 in faces 0 and 2 and coordinate 5 in face 1: a
// seam runs along the side 1-3. Without the turned face the faces go in
// all at once, and the numbers are the same in the file's corner order. The
// face corners the mesh was built from are kept only when the faces went in
// all at once.
TEST(ObjReader, TextureNumbersCornerByCornerFollowTheMeshsCorners) {
    const std::string head = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0.5 0\n"
                             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n";
    const struct {
        const char* name;
        std::string obj;
        std::vector<std::uint32_t> faceStart;
        std::vector<std::int32_t> corners;
        std::vector<int> vertices;  // of the mesh's corners, 0-based
        bool allAtOnce;
    } cases[] = {
        {"with a turned face", head + "f 1/1 2/2 3/3\nf 1/1 4/4 3/5\nf 2/9 5 3/3\n", {0, 3, 6, 9},
         {0, 1, 2, 4, 3, 0, -1, -1, 2}, {0, 1, 2, 2, 3, 0, 1, 4, 2}, false},
        {"all at once", head + "f 1/1 2/2 3/3\nf 1/1 3/5 4/4\nf 2/9 5 3/3\n", {0, 3, 6, 9},
         {0, 1, 2, 0, 4, 3, -1, -1, 2}, {0, 1, 2, 0, 2, 3, 1, 4, 2}, true},
        {"a face of four corners and one of two", head + "f 1/1 2/2 3/3 4/4\nf 2/2 5/5\nf 2/1 5 3/3\n",
         {0, 4, 7}, {0, 1, 2, 3, 0, -1, 2}, {0, 1, 2, 3, 1, 4, 2}, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.write("seams.obj", c.obj);
        Mesh plain;
        const Loaded expected = load(c.obj, plain);
        ASSERT_EQ(expected.result, kReadSuccess) << c.name;
        for (const int workers : {0, 2}) {
            ObjTextureCorners corners;
            corners.corners = {7, 7};  // whatever was there goes
            ObjReadOptions options;
            options.chunkBytes = 16;
            options.workers = workers;
            options.textureCorners = &corners;
            std::vector<int> faceCorners = {7};  // whatever was there goes
            options.faceCorners = &faceCorners;
            Mesh m;
            ConsoleCapture cap;
            ASSERT_EQ(readObj(path, m, options), kReadSuccess) << c.name;
            // The mesh and the console are those of a plain read.
            EXPECT_EQ(cap.lines, expected.lines) << c.name;
            EXPECT_EQ(meshDifference(m, plain), "") << c.name;

            EXPECT_EQ(corners.texCoords, std::vector<double>({0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5})) << c.name;
            EXPECT_EQ(corners.faceStart, c.faceStart) << c.name;
            EXPECT_EQ(std::vector<std::int32_t>(corners.corners.begin(), corners.corners.end()), c.corners) << c.name;
            ASSERT_EQ(corners.faceStart.size(), m.faces.size() + 1) << c.name;
            std::vector<int> vertices;
            for (const Face* f : m.faces) {
                const HalfEdge* h = f->halfEdge;
                do {
                    vertices.push_back(h->origin->index);
                    h = h->next;
                } while (h != f->halfEdge);
            }
            EXPECT_EQ(vertices, c.vertices) << c.name;
            EXPECT_EQ(faceCorners, c.allAtOnce ? c.vertices : std::vector<int>()) << c.name;
        }
    }
}
