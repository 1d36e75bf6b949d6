// The side inputs of File > Open: the face list and the texture-coordinate
// list, on streams and through their files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
