// The save formats: OBJ, the two parameterization lists, texture
// coordinates, normals and the face list, byte for byte; an OBJ read back as
// the same mesh; files that cannot be written whole.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/TestMeshes.h"
#include "io/MeshWriters.h"
#include "io/SeamOpen.h"
#include "mesh/Traversal.h"
#include "test_util.h"

using namespace testutil;

namespace {

namespace fs = std::filesystem;

// Holds a scratch folder for one test. The process id in the name keeps test processes running at
// the same time apart, but two Dir objects alive in one process would share the folder, and the
// first one destroyed would delete it for both.
struct Dir {
    fs::path path = fs::temp_directory_path() / ("vedu-writers-" + std::to_string(::getpid()));
    Dir() { fs::create_directories(path); }
    ~Dir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // Directory iteration has no defined order, so the names are sorted; a list compared with this
    // one must be sorted the same way.
    std::vector<std::string> entries() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(path)) r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
};

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string too,
// so a test expecting empty text has to check existence separately.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a writer on a string stream. Callers pass a lambda, which picks the stream overload of a
// writer that also has one taking a file name.
template <typename Write>
std::string text(Write write) {
    std::ostringstream out;
    write(out);
    return out.str();
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns one. After a failed read the mesh is still handed back, with the failure recorded.
std::unique_ptr<Mesh> loaded(const char* obj) {
    auto m = std::make_unique<Mesh>();
    EXPECT_EQ(load(obj, *m).result, kReadSuccess);
    return m;
}

constexpr const char* kTriangle = "v 0.5 1 -2\nv 1 0 0\nv 0 1 0\nvt 0.5 1\nvt 0.25 0\nvt 0 0\nf 1/1 2/2 3/3\n";
constexpr const char* kGridObj = testmeshes::kGrid;

// The list starts at the half-edge where the walk around the face begins, so comparing two lists
// checks the starting corner as well as the cyclic order.
std::vector<int> corners(const Face* f) {
    std::vector<int> r;
    for (const HalfEdge* h : faceSides(f)) r.push_back(h->origin->index);
    return r;
}

// Sends a number through twelve-digit text and back, as saving and loading a texture coordinate
// does: 1/3 becomes 0.333333333333, which is a different double.
double twelveDigits(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.12g", v);
    return std::strtod(s, nullptr);
}

}  // namespace

// ---- the formats ----

TEST(WriteObj, PositionsReadBackExactlyAndTextureCoordinatesHaveTwelveDigits) {
    auto m = loaded(kTriangle);
    // The same value 1/3 goes into a position and a texture coordinate to show both precisions:
    // sixteen digits, enough to read back the same double, against twelve.
    m->vertices[1]->position = Vector3(1.0 / 3.0, 0.1, 0.0);
    m->vertices[1]->texCoord = Vector3(1.0 / 3.0, 2.0 / 3.0, 5.0);  // w is not written
    m->vertices[2]->position = Vector3(1e-7, 1234567.0, 1e6);
    m->vertices[2]->texCoord = Vector3(1e-7, 123456789012345.0, 0.0);
    EXPECT_EQ(text([&](std::ostream& o) { writeObj(o, *m); }),
              "v 0.5  1  -2\n"
              "v 0.3333333333333333  0.1  0\n"
              "v 1e-07  1234567  1e+06\n"
              "vt 0.5 1\n"
              "vt 0.333333333333 0.666666666667\n"
              "vt 1e-07 1.23456789012e+14\n"
              "f 1/1 2/2 3/3\n");
}

TEST(WriteObj, WithoutTextureCoordinatesOnlyVAndFLinesStillWithSlashes) {
    // A quadrilateral written from its first corner, and a triangle that the
    // reader turned around ("5 3 2"), written from where its half-edge starts.
    auto m = loaded("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nf 1 2 3 4\nf 2 3 5\n");
    // The quadrilateral already uses the direction 2 -> 3, so the triangle given as 2 3 5 can only
    // join it with that side reversed, as 3 -> 2. That is why its line comes out as 5 3 2.
    ASSERT_FALSE(m->hasUV);
    EXPECT_EQ(text([&](std::ostream& o) { writeObj(o, *m); }),
              "v 0  0  0\nv 1  0  0\nv 1  1  0\nv 0  1  0\nv 2  0  0\nf 1/1 2/2 3/3 4/4\nf 5/5 3/3 2/2\n");
}

TEST(WriteXml, UAndVPerVertexWithACommaAndTheClosingTagAfterAnEmptyLine) {
    auto m = loaded(kTriangle);
    // The third component is 7 at each vertex so that it would show up in the text if it were
    // written.
    m->vertices[0]->texCoord = Vector3(0, 0, 7);
    m->vertices[1]->texCoord = Vector3(1, 0, 7);
    m->vertices[2]->texCoord = Vector3(0.5, 1, 7);
    EXPECT_EQ(text([&](std::ostream& o) { writeXml(o, *m); }),
              "<parameterization>\n0 0, \n1 0, \n0.5 1, \n\n</parameterization>\n");
    m->vertices[2]->texCoord = Vector3(1.0 / 3.0, -1e-9, 0);
    EXPECT_EQ(text([&](std::ostream& o) { writeXml(o, *m); }),
              "<parameterization>\n0 0, \n1 0, \n0.333333333333 -1e-09, \n\n</parameterization>\n");
}

TEST(WriteSphericalXml, AnglesOfTheUnitSphereWithTwelveDigits) {
    // The expected pairs are atan2(x, y) and acos(z) of the texture coordinate. For (1, 0, 0) this
    // gives pi/2 and pi/2, for (0, -1, 0) it gives pi and pi/2, and at the poles, where x and y
    // are both zero, the first angle is 0.
    const struct {
        Vector3 uvw;
        std::string line;
    } rows[] = {
        {{0, 1, 0}, "0 1.57079632679, "},
        {{1, 0, 0}, "1.57079632679 1.57079632679, "},
        {{-1, 0, 0}, "-1.57079632679 1.57079632679, "},
        {{0, -1, 0}, "3.14159265359 1.57079632679, "},
        {{0, 0, 1}, "0 0, "},
        {{0, 0, -1}, "0 3.14159265359, "},
        {{0.5, 0.5, std::sqrt(0.5)}, "0.785398163397 0.785398163397, "},
        // Outside the sphere the arc cosine is no number, written as a
        // stream writes it.
        {{0, 1, 2}, "0 " + text([](std::ostream& o) { o << std::acos(2.0); }) + ", "},
    };
    auto m = std::make_unique<Mesh>();
    std::string expected = "<parameterization>\n";
    for (const auto& r : rows) {
        // All positions are equal, so the differing lines can come from the texture coordinates
        // alone. No faces are needed.
        m->addVertex(Vector3())->texCoord = r.uvw;
        expected += r.line + "\n";
    }
    expected += "\n</parameterization>\n";
    EXPECT_EQ(text([&](std::ostream& o) { writeSphericalXml(o, *m); }), expected);
}

TEST(WriteSphericalXml, WritesTheChosenNameWithXmlAppended) {
    Dir dir;
    auto m = loaded(kTriangle);
    EXPECT_EQ(writeSphericalXml(dir.file("a.spa"), m.get()), kReadSuccess);
    // The whole listing is compared, which also shows that no file named a.spa and no temporary
    // file remains.
    EXPECT_EQ(dir.entries(), std::vector<std::string>({"a.spa.xml"}));
    EXPECT_EQ(fileText(dir.file("a.spa.xml")), text([&](std::ostream& o) { writeSphericalXml(o, *m); }));
}

TEST(WriteTexCoords, ThreeNumbersPerVertexWithoutHeader) {
    auto m = loaded(kTriangle);
    // Here the third component does reach the file, unlike in the OBJ and XML formats.
    m->vertices[1]->texCoord = Vector3(1.0 / 3.0, 0.5, -2);
    EXPECT_EQ(text([&](std::ostream& o) { writeTexCoords(o, *m); }), "0.5 1 0\n0.333333333333 0.5 -2\n0 0 0\n");
}

TEST(WriteNormals, TheFirstNormalSharesItsLineWithTheSecondAndLaterLinesStartWithAComma) {
    const Vector3 normals[] = {{0, 0, 1}, {1.0 / 3.0, -0.5, 1e-7}, {-1, 0, 0}};
    const std::string texts[] = {"0  0  1", "0.333333  -0.5  1e-07", "-1  0  0"};
    // Indexed by the number of vertices. The first line break comes after the second normal, so
    // with a single normal the closing tag follows it on the same line.
    const std::string expected[] = {
        "<normals>\n</normals>\n",
        "<normals>\n" + texts[0] + "</normals>\n",
        "<normals>\n" + texts[0] + ", " + texts[1] + "\n</normals>\n",
        "<normals>\n" + texts[0] + ", " + texts[1] + "\n, " + texts[2] + "\n</normals>\n",
    };
    for (int n = 0; n <= 3; ++n) {
        Mesh m;
        for (int i = 0; i < n; ++i) m.addVertex(Vector3())->normal = normals[i];
        EXPECT_EQ(text([&](std::ostream& o) { writeNormals(o, &m); }), expected[n]) << n << " vertices";
    }
    EXPECT_EQ(text([](std::ostream& o) { writeNormals(o, nullptr); }), expected[0]);
}

TEST(WriteFaceList, IndicesOfTheTexturedFacesInFaceOrder) {
    auto m = loaded(kGridObj);
    // Clears the flag on all faces first, because the loaded mesh may already have it set.
    for (Face* f : m->faces) f->textured = false;
    // Marked out of order on purpose: the output must follow the face order, and its indices count
    // from 0.
    for (int i : {6, 1, 2}) m->faces[static_cast<std::size_t>(i)]->textured = true;
    EXPECT_EQ(text([&](std::ostream& o) { writeFaceList(o, m.get()); }), "1\n2\n6\n");
    EXPECT_EQ(text([](std::ostream& o) { writeFaceList(o, nullptr); }), "");
}

// ---- a saved mesh opens as the same mesh ----

TEST(WriteObj, EveryTestMeshReadsBackAsTheSameMesh) {
    Dir dir;
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        auto original = testmeshes::load(t);
        ASSERT_NE(original, nullptr) << t.name;
        // The plain pass has to come first, since the awkward one changes the original in place.
        // Both save under the same name, so the second also overwrites an existing file.
        for (const bool awkward : {false, true}) {
            SCOPED_TRACE(t.name + (awkward ? " with awkward numbers" : ""));
            if (awkward) {
                // Numbers that need all seventeen digits, and some that need
                // an exponent.
                for (Vertex* v : original->vertices) {
                    const double k = v->index;
                    v->position = Vector3(v->position.x / 3.0 + 1e-9 * k, v->position.y * 1e7 - 0.1,
                                          std::ldexp(v->position.z + 1.0, -40));
                    v->texCoord = Vector3(v->texCoord.x / 7.0, v->texCoord.y * 1e-5 + 0.2, 0.0);
                }
            }
            const std::string file = dir.file(t.name + ".obj");
            ASSERT_EQ(writeObj(file, original.get()), kReadSuccess);
            Mesh back;
            ReadResult result = 0;
            {
                ConsoleCapture quiet;
                result = readObj(file, back);
            }
            ASSERT_EQ(result, kReadSuccess);
            ASSERT_EQ(back.vertexCount(), original->vertexCount());
            ASSERT_EQ(back.faceCount(), original->faceCount());
            EXPECT_EQ(back.hasUV, original->hasUV);
            for (std::size_t i = 0; i < original->vertices.size(); ++i) {
                const Vertex* a = original->vertices[i];
                const Vertex* b = back.vertices[i];
                // Positions must match to the last bit, while texture coordinates are compared
                // below after rounding to the twelve digits that were saved.
                ASSERT_EQ(b->position, a->position) << "vertex " << i;
                if (original->hasUV) {
                    ASSERT_EQ(b->texCoord.x, twelveDigits(a->texCoord.x)) << "vertex " << i;
                    ASSERT_EQ(b->texCoord.y, twelveDigits(a->texCoord.y)) << "vertex " << i;
                }
            }
            for (std::size_t i = 0; i < original->faces.size(); ++i) {
                ASSERT_EQ(corners(back.faces[i]), corners(original->faces[i])) << "face " << i;
            }
        }
    }
}

// ---- the files ----

namespace {

struct FileWriter {
    const char* name;
    // The writers are overloaded, and this pointer type selects the overload that takes a file
    // name.
    ReadResult (*write)(const std::string&, const Mesh*);
    const char* suffix;  // what the writer appends to the name it is given
    bool needsMesh;      // refuses (12) without a mesh, creating nothing
};

const FileWriter kFileWriters[] = {
    {"obj", &writeObj, "", true},     {"xml", &writeXml, "", true},     {"spa", &writeSphericalXml, ".xml", true},
    {"vt", &writeTexCoords, "", true}, {"n", &writeNormals, "", false}, {"fc", &writeFaceList, "", false},
};

}  // namespace

TEST(MeshFiles, WithoutAMeshTheMeshWritersCreateNothingButNormalsAndFaceListAreWritten) {
    Dir dir;
    for (const FileWriter& w : kFileWriters) {
        SCOPED_TRACE(w.name);
        const std::string name = dir.file(std::string("none.") + w.name);
        const std::string written = name + w.suffix;
        EXPECT_EQ(w.write(name, nullptr), w.needsMesh ? kReadFailed : kReadSuccess);
        // Existence is tested by itself because an empty face list and a missing file both read as
        // empty text.
        EXPECT_EQ(fs::exists(written), !w.needsMesh);
    }
    EXPECT_EQ(fileText(dir.file("none.n")), "<normals>\n</normals>\n");
    EXPECT_EQ(fileText(dir.file("none.fc")), "");
}

// A full device, a missing folder, and a write cut short by the file size
// limit: 12 every time, and the file that was there stays as it was.
TEST(MeshFiles, AFileThatCannotBeWrittenWholeFailsAndKeepsTheOldFile) {
    Dir dir;
    auto m = loaded(kGridObj);
    // Eight one-digit indices with their line breaks make 16 bytes. This is the shortest output in
    // the table, and it must exceed the 8-byte limit set below for the write to be cut short.
    ASSERT_EQ(text([&](std::ostream& o) { writeFaceList(o, m.get()); }).size(), 16u);  // all eight faces
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const FileWriter& w : kFileWriters) {
        SCOPED_TRACE(w.name);
        const std::string full = dir.file(std::string("full.") + w.name);
        // Writes to /dev/full fail with "no space left", and the link itself must survive the
        // attempt.
        fs::create_symlink("/dev/full", full + w.suffix);
        EXPECT_EQ(w.write(full, m.get()), kReadFailed);
        EXPECT_TRUE(fs::is_symlink(full + w.suffix));

        EXPECT_EQ(w.write(dir.file(std::string("no/such/folder/x.") + w.name), m.get()), kReadFailed);

        const std::string old = dir.file(std::string("old.") + w.name);
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the limit drops.
        std::ofstream(old + w.suffix) << "old\n";
        rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // Lowers the soft limit alone; the hard limit stays, so the process may raise the soft one
        // again afterwards.
        small.rlim_cur = 8;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked after the limit is restored, because the limit covers the
        // whole process, including test output sent to a file.
        const ReadResult result = w.write(old, m.get());
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(result, kReadFailed);
        EXPECT_EQ(fileText(old + w.suffix), "old\n");
    }
    std::signal(SIGXFSZ, SIG_DFL);
    // Nothing left behind: the links and the old files only.
    std::vector<std::string> expected;
    for (const FileWriter& w : kFileWriters) {
        expected.push_back(std::string("full.") + w.name + w.suffix);
        expected.push_back(std::string("old.") + w.name + w.suffix);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

// A mesh opened with its seams is written with them: the file's vertices
// once each, a texture coordinate per wedge, and v/vt corners. The square of
// two triangles whose shared edge 2-3 is a seam (its ends became two each):
TEST(WriteObj, AMeshCutAlongSeamsKeepsThemAndOneWithoutSplitVerticesIsWrittenAsBefore) {
    std::unique_ptr<Mesh> m;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjTextWithSeams("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                       "vt 0 0\nvt 0.1 0\nvt 0 1\nvt 1 1\nvt 0.3 0.7\n"
                                       "f 1/1 2/2 3/3\nf 2/5 4/4 3/3\n",
                                       m),
                  kReadSuccess);
    }
    // Vertices 4 and 5 are the second triangle's copies of file vertices 1 and 2, the two ends of
    // the seam.
    ASSERT_EQ(m->originalIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 2}));
    // Corner 3/6 is mesh vertex 5: its original index 2 gives v 3, and its own place gives vt 6.
    // The coordinate 0 1 therefore appears twice, although both faces named vt 3 in the input.
    EXPECT_EQ(text([&](std::ostream& out) { writeObj(out, *m); }),
              "v 0  0  0\nv 1  0  0\nv 0  1  0\nv 1  1  0\n"
              "vt 0 0\nvt 0.1 0\nvt 0 1\nvt 1 1\nvt 0.3 0.7\nvt 0 1\n"
              "f 1/1 2/2 3/3\nf 2/5 4/4 3/6\n");
    // Without the map, the same mesh is written a vertex per line as always.
    m->originalIndex.clear();
    EXPECT_EQ(text([&](std::ostream& out) { writeObj(out, *m); }),
              "v 0  0  0\nv 1  0  0\nv 0  1  0\nv 1  1  0\nv 1  0  0\nv 0  1  0\n"
              "vt 0 0\nvt 0.1 0\nvt 0 1\nvt 1 1\nvt 0.3 0.7\nvt 0 1\n"
              "f 1/1 2/2 3/3\nf 5/5 4/4 6/6\n");
}
