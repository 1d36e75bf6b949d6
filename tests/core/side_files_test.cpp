// The side inputs of File > Open: the face list and the texture-coordinate
// list, on streams and through their files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/MeshWriters.h"
#include "io/SideFiles.h"
#include "test_util.h"

using namespace testutil;

namespace {

// A strip of four triangles over six vertices.
constexpr const char* kStrip =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nf 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\n";

std::vector<bool> texturedFlags(const Mesh& m) {
    std::vector<bool> r;
    for (const Face* f : m.faces) r.push_back(f->textured);
    return r;
}

std::vector<Vector3> texCoords(const Mesh& m) {
    std::vector<Vector3> r;
    for (const Vertex* v : m.vertices) r.push_back(v->texCoord);
    return r;
}

std::filesystem::path tempDir() {
    auto p = std::filesystem::temp_directory_path() / ("vedu-side-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace

TEST(FaceList, MarksTheListedFacesUpToTheFirstUnreadableToken) {
    struct Case {
        const char* text;
        std::vector<bool> textured;
    };
    const Case cases[] = {
        {"2\n0\n", {true, false, true, false}},
        {"3 -1 4 99 1", {false, true, false, true}},  // out of range skipped, no final line end
        {"1 x 2", {false, true, false, false}},       // reading stops at x
        {"", {false, false, false, false}},
        {"99999999999999999999 0", {false, false, false, false}},  // overflow stops the read
    };
    for (const Case& c : cases) {
        Mesh m;
        ASSERT_EQ(load(kStrip, m).result, kReadSuccess);
        std::istringstream in(c.text);
        readFaceList(in, &m);
        EXPECT_EQ(texturedFlags(m), c.textured) << c.text;
    }
    std::istringstream in("0 1 2");
    readFaceList(in, nullptr);  // no document: everything skipped
}

TEST(TexCoordList, SkipsATokenAndSetsUAndVPerVertex) {
    Mesh m;
    ASSERT_EQ(load(kStrip, m).result, kReadSuccess);
    m.vertices[0]->texCoord = Vector3(9, 9, 7);
    m.vertices[5]->texCoord = Vector3(5, 5, 5);
    // Five entries for six vertices; the last vertex keeps what it had.
    std::istringstream in("vt 0.25 0.5\n7 1e-1 -2\nx 1 1\ny 2 2\nz 3 3\n");
    readTexCoordList(in, m);
    EXPECT_TRUE(m.hasUV);
    EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0.25, 0.5, 7));  // w stays
    EXPECT_EQ(m.vertices[1]->texCoord, Vector3(0.1, -2, 0));
    EXPECT_EQ(m.vertices[4]->texCoord, Vector3(3, 3, 0));
    EXPECT_EQ(m.vertices[5]->texCoord, Vector3(5, 5, 5));

    Mesh n;
    ASSERT_EQ(load(kStrip, n).result, kReadSuccess);
    std::istringstream bad("a 1 b\n");  // u read, v not: that vertex is left alone
    readTexCoordList(bad, n);
    EXPECT_TRUE(n.hasUV);
    EXPECT_EQ(n.vertices[0]->texCoord, Vector3());
}

// Which of the two .vt layouts a file is read in, through the file path. The
// strip's six vertices start at (9, 9, 7), so a component that is kept
// shows as 9 or 7.
TEST(TexCoordListFile, TellsTheWriterLayoutFromTheTagLayout) {
    const std::string uvwLine = "Texture coordinates read as u v w per vertex.";
    const Vector3 kept(9, 9, 7);
    const std::string longGap(300, ' ');
    struct Case {
        const char* what;
        std::string text;
        std::vector<Vector3> texCoords;
        Lines lines;
    };
    const Case cases[] = {
        {"writer layout, five lines for six vertices: the last vertex keeps its coordinates",
         "0.25 0.5 0\n1 0 0.5\n0.333333333333 1 -2\n2 2 2\n1e-07 3 0.125\n",
         {{0.25, 0.5, 0}, {1, 0, 0.5}, {0.333333333333, 1, -2}, {2, 2, 2}, {1e-07, 3, 0.125}, kept},
         {out(uvwLine)}},
        {"writer layout with CRLF line ends, blank lines and a plus sign",
         "\r\n0.5 0.25 1\r\n\r\n  +0.5\t0.75 -1  \r\n0 0 0\r\n1 1 1\r\n2 2 2\r\n3 3 3\r\n",
         {{0.5, 0.25, 1}, {0.5, 0.75, -1}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
         {out(uvwLine)}},
        {"writer layout: only as many lines as the mesh has vertices are looked at",
         "0.5 0 0\n0.5 1 0\n0.5 2 0\n0.5 3 0\n0.5 4 0\n0.5 5 0\n# written by hand\n",
         {{0.5, 0, 0}, {0.5, 1, 0}, {0.5, 2, 0}, {0.5, 3, 0}, {0.5, 4, 0}, {0.5, 5, 0}},
         {out(uvwLine)}},
        {"tag layout with whole-number tags: read as always",
         "0 0.25 0.5\n1 0.75 0.5\n2 1 1\n3 0.125 2\n4 5 6\n5 -1 -2\n",
         {{0.25, 0.5, 7}, {0.75, 0.5, 7}, {1, 1, 7}, {0.125, 2, 7}, {5, 6, 7}, {-1, -2, 7}},
         {}},
        {"tag layout with fractional tags, two vertices on the first line",
         "0.5 0.1 0.2 0.5 0.3 0.4\n0.5 0.5 0.6\n0.5 0.7 0.8\n",
         {{0.1, 0.2, 7}, {0.3, 0.4, 7}, {0.5, 0.6, 7}, {0.7, 0.8, 7}, kept, kept},
         {}},
        {"tag layout with word tags", "vt 0.25 0.5\nvt 1 0\n", {{0.25, 0.5, 7}, {1, 0, 7}, kept, kept, kept, kept}, {}},
        {"empty file: nothing read", "", {kept, kept, kept, kept, kept, kept}, {}},
        {"only blank lines: nothing read", "\n  \n\r\n", {kept, kept, kept, kept, kept, kept}, {}},
        // The writer's text of u values that are all whole numbers cannot be
        // told from tags: it is read as tag u v, so v and w land in u and v.
        {"writer layout whose u values are all whole numbers: read as tag u v",
         "0 0.5 0.25\n1 0.5 0.25\n0 1 0\n1 1 0\n0 0 0.5\n1 0 0.5\n",
         {{0.5, 0.25, 7}, {0.5, 0.25, 7}, {1, 0, 7}, {1, 0, 7}, {0, 0.5, 7}, {0, 0.5, 7}},
         {}},
        {"a line that is no number ends the writer layout: the whole file is read as tag u v",
         "0.5 0.25 0\nnan 0 0\n0.5 0.25 0\n",
         {{0.25, 0, 7}, {0, 0, 7}, {0.25, 0, 7}, kept, kept, kept},
         {}},
        {"a header line: read as tag u v, which stops at the first token that is no number",
         "u v w\n0.5 0.25 0\n", {kept, kept, kept, kept, kept, kept}, {}},
        // Longer than any line the writer makes: read as tag u v, from the
        // text already looked at on into the rest of the file, with the
        // number that straddles the two read whole.
        {"a line too long for the writer layout",
         "0.5" + longGap.substr(0, 250) + "0.123456789 0.75" + longGap + "\n1.5 0.25 0.5\n",
         {{0.123456789, 0.75, 7}, {0.25, 0.5, 7}, kept, kept, kept, kept},
         {}},
    };
    const auto dir = tempDir();
    for (const Case& c : cases) {
        const std::string path = (dir / "uv.vt").string();
        std::ofstream(path, std::ios::binary) << c.text;
        Mesh m;
        ASSERT_EQ(load(kStrip, m).result, kReadSuccess);
        for (Vertex* v : m.vertices) v->texCoord = kept;
        ConsoleCapture cap;
        EXPECT_TRUE(readTexCoordListFile(path, m)) << c.what;
        EXPECT_TRUE(m.hasUV) << c.what;
        EXPECT_EQ(texCoords(m), c.texCoords) << c.what;
        EXPECT_EQ(cap.lines, c.lines) << c.what;
    }
    std::filesystem::remove_all(dir);
}

// What Save Parameterization writes reads back as the same coordinates, to
// the twelve digits written, on a mesh large enough that the file is read in
// several blocks.
TEST(TexCoordListFile, ReadsBackWhatTheWriterWrote) {
    Mesh saved;
    addVertices(saved, 5000);
    for (Vertex* v : saved.vertices) {
        const double i = v->index;
        v->texCoord = Vector3(i / 3.0, 1.0 - i / 7.0, std::sqrt(i) * 1e-3);
    }
    saved.vertices[0]->texCoord = Vector3(0, 1, 0);  // whole numbers on some lines do not matter
    saved.hasUV = true;
    const auto dir = tempDir();
    const std::string path = (dir / "saved.vt").string();
    ASSERT_EQ(writeTexCoords(path, &saved), kReadSuccess);

    Mesh opened;
    addVertices(opened, 5000);
    ConsoleCapture cap;
    ASSERT_TRUE(readTexCoordListFile(path, opened));
    EXPECT_EQ(cap.lines, Lines({out("Texture coordinates read as u v w per vertex.")}));
    EXPECT_TRUE(opened.hasUV);
    for (std::size_t i = 0; i < saved.vertices.size(); ++i) {
        const Vector3 a = saved.vertices[i]->texCoord;
        const Vector3 b = opened.vertices[i]->texCoord;
        EXPECT_NEAR(b.x, a.x, 1e-11 * (1 + std::abs(a.x))) << i;
        EXPECT_NEAR(b.y, a.y, 1e-11 * (1 + std::abs(a.y))) << i;
        EXPECT_NEAR(b.z, a.z, 1e-11 * (1 + std::abs(a.z))) << i;
    }
    // Written again, the coordinates give the same text.
    std::ostringstream first;
    std::ostringstream again;
    writeTexCoords(first, saved);
    writeTexCoords(again, opened);
    EXPECT_EQ(again.str(), first.str());

    // The same number of vertices in the tag layout, decided on its first
    // line and read on through the rest of the file.
    std::ofstream tagged(path, std::ios::binary | std::ios::trunc);
    tagged << "# tag u v\n";
    for (int i = 0; i < 5000; ++i) tagged << i << ' ' << i * 0.5 << ' ' << -i << '\n';
    tagged.close();
    Mesh m;
    addVertices(m, 5000);
    ConsoleCapture quiet;
    ASSERT_TRUE(readTexCoordListFile(path, m));
    // "#" is vertex 0's tag, "tag" its u: reading stops at once.
    EXPECT_EQ(m.vertices[0]->texCoord, Vector3());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "t 1 2\n";
    std::ofstream append(path, std::ios::binary | std::ios::app);
    for (int i = 1; i < 5000; ++i) append << i << ' ' << i * 0.5 << ' ' << -i << '\n';
    append.close();
    ASSERT_TRUE(readTexCoordListFile(path, m));
    EXPECT_EQ(m.vertices[0]->texCoord, Vector3(1, 2, 0));
    EXPECT_EQ(m.vertices[4999]->texCoord, Vector3(4999 * 0.5, -4999, 0));
    EXPECT_TRUE(quiet.lines.empty());
    std::filesystem::remove_all(dir);
}

TEST(SideFiles, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    const auto dir = tempDir();
    const std::string fifo = (dir / "list.fc").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: open() would block
    const std::string regular = (dir / "list.vt").string();
    std::ofstream(regular) << "t 0.5 0.75";  // no final line end

    for (const std::string& path : {fifo, dir.string(), std::string("/dev/zero"), (dir / "missing").string()}) {
        Mesh m;
        ASSERT_EQ(load(kStrip, m).result, kReadSuccess);
        EXPECT_FALSE(readFaceListFile(path, &m)) << path;
        EXPECT_FALSE(readTexCoordListFile(path, m)) << path;
        EXPECT_FALSE(m.hasUV) << path;  // nothing changed
    }
    Mesh m;
    ASSERT_EQ(load(kStrip, m).result, kReadSuccess);
    EXPECT_TRUE(readTexCoordListFile(regular, m));
    EXPECT_EQ(m.vertices[0]->texCoord, Vector3(0.5, 0.75, 0));
    std::filesystem::remove_all(dir);
}
