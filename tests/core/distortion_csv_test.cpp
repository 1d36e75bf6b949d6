// The per-face distortion table as CSV: read back by an RFC 4180 reader of
// its own and compared with the measures and their summary, on the worked
// examples, degenerate and flipped faces, a mesh large enough to be written
// in several batches, a locale with a decimal comma, and the file overload.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "distortion/Distortion.h"
#include "distortion/DistortionCsv.h"
#include "test_util.h"

using namespace testutil;
using namespace distortion;

namespace {

// ---- a small RFC 4180 reader ----

using Record = std::vector<std::string>;

// Records of `text`: fields separated by commas, records by CRLF (a lone LF
// too), fields in double quotes may hold commas, quotes (doubled) and line
// ends. A line end after the last record is optional. Sets `ok` false on a
// quote inside an unquoted field or an unterminated quoted one.
std::vector<Record> readCsv(const std::string& text, bool& ok) {
    ok = true;
    std::vector<Record> records;
    Record record;
    std::string field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field was quoted
    bool any = false;         // the current record has begun
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            if (!field.empty() || wasQuoted) ok = false;
            quoted = wasQuoted = any = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            wasQuoted = false;
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            wasQuoted = any = false;
        } else {
            if (wasQuoted) ok = false;
            field += c;
            any = true;
        }
    }
    if (quoted) ok = false;
    if (any) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

TEST(CsvReader, QuotesCommasAndLineEnds) {
    bool ok = false;
    EXPECT_EQ(readCsv("a,\"b,c\",\"d\"\"e\"\r\n,\"x\r\ny\",\r\n", ok),
              (std::vector<Record>{{"a", "b,c", "d\"e"}, {"", "x\r\ny", ""}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(readCsv("1,2", ok), (std::vector<Record>{{"1", "2"}}));
    EXPECT_TRUE(ok);
    readCsv("a\"b\r\n", ok);
    EXPECT_FALSE(ok);
    readCsv("\"open\r\n", ok);
    EXPECT_FALSE(ok);
}

// ---- reading the table back ----

double parsed(const std::string& field) {
    double value = 0.0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == field.data() + field.size()) << "not a number: '" << field << "'";
    return value;
}

struct Table {
    std::vector<int> face;
    std::vector<double> quasiConformal, areaRatio, stretchSq, surfaceArea, textureArea;
    std::vector<int> degenerate;
};

// The rows of `text`, every one checked for its shape; measures of
// degenerate rows read as NaN.
Table tableOf(const std::string& text) {
    bool ok = false;
    const std::vector<Record> records = readCsv(text, ok);
    EXPECT_TRUE(ok);
    Table t;
    if (records.empty()) {
        ADD_FAILURE() << "no header";
        return t;
    }
    EXPECT_EQ(records[0], (Record{"face", "quasi_conformal", "area_ratio", "stretch_squared", "surface_area",
                                  "texture_area", "degenerate"}));
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& f = records[r];
        if (f.size() != 7) {
            ADD_FAILURE() << "row " << r << " has " << f.size() << " fields";
            continue;
        }
        t.face.push_back(static_cast<int>(parsed(f[0])));
        EXPECT_TRUE(f[6] == "0" || f[6] == "1") << f[6];
        const bool degenerate = f[6] == "1";
        t.degenerate.push_back(degenerate ? 1 : 0);
        std::vector<double>* measures[] = {&t.quasiConformal, &t.areaRatio, &t.stretchSq};
        for (int k = 0; k < 3; ++k) {
            if (degenerate) {
                EXPECT_EQ(f[1 + k], "") << "row " << r;
                measures[k]->push_back(std::nan(""));
            } else {
                measures[k]->push_back(parsed(f[1 + k]));
            }
        }
        t.surfaceArea.push_back(parsed(f[4]));
        t.textureArea.push_back(parsed(f[5]));
    }
    return t;
}

std::string csvOf(const Mesh& mesh, const Measures& m) {
    std::ostringstream out;
    writeDistortionCsv(out, mesh, m);
    return out.str();
}

std::unique_ptr<Mesh> meshOf(const std::string& obj) {
    auto mesh = std::make_unique<Mesh>();
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    EXPECT_EQ(readObjText(obj, *mesh), kReadSuccess);
    return mesh;
}

Measures measured(const Mesh& mesh) {
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    return measureDistortion(mesh);
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The rows hold exactly the measures (every number reads back as the same
// double), one per face in face order; the summary recomputed from the rows
// is the one measured.
void expectRowsAreTheMeasures(const Table& t, const Mesh& mesh, const Measures& m) {
    ASSERT_EQ(t.face.size(), mesh.faces.size());
    double surface = 0.0, texture = 0.0, weightedQc = 0.0, weightedStretch = 0.0;
    double maxQc = -1.0, maxStretch = -1.0, minArea = -1.0, maxArea = -1.0;
    std::vector<int> degenerate;
    for (std::size_t i = 0; i < t.face.size(); ++i) {
        EXPECT_EQ(t.face[i], mesh.faces[i]->index);
        EXPECT_TRUE(same(t.quasiConformal[i], m.quasiConformal[i])) << i;
        EXPECT_TRUE(same(t.areaRatio[i], m.areaRatio[i])) << i;
        EXPECT_TRUE(same(t.stretchSq[i], m.stretchSq[i])) << i;
        if (t.degenerate[i] != 0) {
            degenerate.push_back(t.face[i]);
            continue;
        }
        surface += t.surfaceArea[i];
        texture += std::abs(t.textureArea[i]);
        weightedQc += t.surfaceArea[i] * t.quasiConformal[i];
        weightedStretch += t.surfaceArea[i] * t.stretchSq[i];
        maxQc = std::max(maxQc, t.quasiConformal[i]);
        maxStretch = std::max(maxStretch, t.stretchSq[i]);
        maxArea = std::max(maxArea, t.areaRatio[i]);
        minArea = minArea < 0.0 ? t.areaRatio[i] : std::min(minArea, t.areaRatio[i]);
    }
    const Statistics& s = m.statistics;
    EXPECT_EQ(degenerate, m.degenerateFaces);
    EXPECT_NEAR(surface, s.surfaceAreaSum, 1e-12 * s.surfaceAreaSum);
    EXPECT_NEAR(texture, s.textureAreaSum, 1e-12 * s.textureAreaSum);
    EXPECT_NEAR(weightedQc / surface, s.averageQuasiConformal, 1e-12 * s.averageQuasiConformal);
    EXPECT_NEAR(weightedStretch / surface, s.averageStretchSq, 1e-12 * s.averageStretchSq);
    EXPECT_EQ(maxQc, s.maxQuasiConformal);
    EXPECT_EQ(maxStretch, s.maxStretchSq);
    EXPECT_EQ(minArea, s.minAreaRatio);
    EXPECT_EQ(maxArea, s.maxAreaRatio);
}

// One face: texture twice as wide as the surface.
constexpr const char* kSingleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 2 0\nvt 0 1\nf 1/1 2/2 3/3\n";

// The unit square as faces (0,1,2) and (0,2,3), its texture stretched at
// the top:
//
//   4 (0,1) -- 3 (1,1)       texture   4 (0,2)
//   |       /  |                        |  \.
//   |   1  /   |                        |    3 (1,1)
//   |     /  0 |                        |  /  |
//   1 (0,0) -- 2 (1,0)                  1 --- 2
constexpr const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 2\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

}  // namespace

// The worked examples: their values in the table, read back exactly.
TEST(DistortionCsv, WorkedExamplesReadBackAsTheirMeasures) {
    const double r5 = std::sqrt(5.0);
    const struct {
        const char* name;
        const char* obj;
        std::vector<double> qc, area, stretch, surface, texture;
    } cases[] = {
        {"one face", kSingleObj, {2.0}, {1.0}, {1.25}, {0.5}, {1.0}},
        {"square", kSquareObj, {1.0, (3.0 + r5) / 2.0}, {1.5, 0.75}, {1.5, 1.125}, {0.5, 0.5}, {0.5, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = meshOf(c.obj);
        const Measures m = measured(*mesh);
        const std::string text = csvOf(*mesh, m);
        EXPECT_EQ(text.rfind(std::string(kCsvHeader) + "\r\n", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        const Table t = tableOf(text);
        expectRowsAreTheMeasures(t, *mesh, m);
        ASSERT_EQ(t.face.size(), c.qc.size());
        for (std::size_t i = 0; i < c.qc.size(); ++i) {
            EXPECT_EQ(t.face[i], static_cast<int>(i));
            EXPECT_EQ(t.degenerate[i], 0);
            EXPECT_NEAR(t.quasiConformal[i], c.qc[i], 1e-7) << i;
            EXPECT_NEAR(t.areaRatio[i], c.area[i], 1e-12) << i;
            EXPECT_NEAR(t.stretchSq[i], c.stretch[i], 1e-12) << i;
            EXPECT_NEAR(t.surfaceArea[i], c.surface[i], 1e-15) << i;
            EXPECT_NEAR(t.textureArea[i], c.texture[i], 1e-15) << i;
        }
    }
}

// The text itself, from measures given by hand: shortest digits that read
// back, plain or exponent notation as the general format has them.
TEST(DistortionCsv, ExactText) {
    auto mesh = meshOf(kSquareObj);
    const double nan = std::nan("");
    Measures m;
    m.quasiConformal = {0.1, nan};
    m.areaRatio = {1.0 / 3.0, nan};
    m.stretchSq = {2.5e-7, nan};
    m.degenerateFaces = {1};
    EXPECT_EQ(csvOf(*mesh, m), std::string(kCsvHeader) +
                                   "\r\n"
                                   "0,0.1,0.3333333333333333,2.5e-07,0.5,0.5,0\r\n"
                                   "1,,,,0.5,1,1\r\n");
}

// Degenerate faces have empty measures and the flag; flipped texture
// triangles a negative texture area; a quad is measured on its first
// three corners.
TEST(DistortionCsv, DegenerateFlippedAndQuadFaces) {
    // Face 0: texture = surface. Face 1: texture a segment. Face 2: surface
    // a segment. Face 3: texture mirrored (clockwise). Face 4: a quad, its
    // first three corners a right triangle of legs 2 and 1 whose texture is
    // a unit right triangle.
    auto mesh = meshOf(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "v 2 0 0\nv 3 0 0\nv 2 1 0\n"
        "v 4 0 0\nv 5 0 0\nv 6 0 0\n"
        "v 7 0 0\nv 8 0 0\nv 7 1 0\n"
        "v 10 0 0\nv 12 0 0\nv 12 1 0\nv 10 1 0\n"
        "vt 0 0\nvt 1 0\nvt 0 1\n"
        "vt 2 0\nvt 3 0\nvt 4 0\n"
        "vt 4 0\nvt 5 0\nvt 4 1\n"
        "vt 7 0\nvt 6 0\nvt 7 1\n"
        "vt 10 0\nvt 11 0\nvt 11 1\nvt 10 1\n"
        "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\nf 7/7 8/8 9/9\nf 10/10 11/11 12/12\nf 13/13 14/14 15/15 16/16\n");
    const Measures m = measured(*mesh);
    ASSERT_EQ(m.degenerateFaces, (std::vector<int>{1, 2}));
    const std::string text = csvOf(*mesh, m);
    const Table t = tableOf(text);
    expectRowsAreTheMeasures(t, *mesh, m);
    EXPECT_EQ(t.degenerate, (std::vector<int>{0, 1, 1, 0, 0}));
    // The degenerate rows still give their areas.
    EXPECT_EQ(t.surfaceArea[1], 0.5);
    EXPECT_EQ(t.textureArea[1], 0.0);
    EXPECT_EQ(t.surfaceArea[2], 0.0);
    EXPECT_EQ(t.textureArea[2], 0.5);
    EXPECT_EQ(t.textureArea[3], -0.5);  // flipped
    EXPECT_EQ(t.surfaceArea[4], 1.0);   // first three corners of the quad
    EXPECT_EQ(t.textureArea[4], 0.5);
    EXPECT_NE(text.find("\r\n1,,,,0.5,0,1\r\n"), std::string::npos) << text;
}

TEST(DistortionCsv, NoFacesIsTheHeaderAlone) {
    auto mesh = meshOf("v 0 0 0\nv 1 0 0\nvt 0 0\nvt 1 0\n");
    const Measures m = measured(*mesh);
    EXPECT_EQ(csvOf(*mesh, m), std::string(kCsvHeader) + "\r\n");
}

// A decimal comma and digit grouping in the stream's locale change nothing.
TEST(DistortionCsv, PointAsDecimalSeparatorWhateverTheLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::string obj;
    for (int i = 0; i < 1200; ++i) {  // face indices beyond 999
        const double x = 2.0 * i;
        obj += "v " + std::to_string(x) + " 0 0\nv " + std::to_string(x + 1.0) + " 0 0\nv " + std::to_string(x) +
               " 0.7 0\nvt 0 0\nvt 1.3 0\nvt 0.1 1\n";
        const int v = 3 * i + 1;
        obj += "f " + std::to_string(v) + "/" + std::to_string(v) + " " + std::to_string(v + 1) + "/" +
               std::to_string(v + 1) + " " + std::to_string(v + 2) + "/" + std::to_string(v + 2) + "\n";
    }
    auto mesh = meshOf(obj);
    const Measures m = measured(*mesh);
    const std::string plain = csvOf(*mesh, m);
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new Comma));
    writeDistortionCsv(out, *mesh, m);
    EXPECT_EQ(out.str(), plain);
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::ostringstream global;
    writeDistortionCsv(global, *mesh, m);
    std::locale::global(previous);
    EXPECT_EQ(global.str(), plain);
    expectRowsAreTheMeasures(tableOf(plain), *mesh, m);
}

// More faces than one batch of the writer: every row in its place, numbers
// of all sizes read back exactly.
TEST(DistortionCsv, LargeMeshWrittenInBatchesKeepsFaceOrder) {
    // A 300 x 240 grid of squares, two triangles each (144 000 faces),
    // positions on a wavy sheet, texture coordinates the plane scaled by
    // 1e-3 with a shear: small and irrational numbers everywhere.
    constexpr int nx = 300, ny = 240;
    auto mesh = std::make_unique<Mesh>();
    for (int y = 0; y <= ny; ++y) {
        for (int x = 0; x <= nx; ++x) {
            Vertex* v = mesh->addVertex(Vector3(x, y, 0.3 * std::sin(0.1 * x) * std::cos(0.13 * y)));
            v->texCoord = Vector3(1e-3 * (x + 0.2 * y), 1e-3 * y * (1.0 + 0.001 * x), 0.0);
        }
    }
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const int a = y * (nx + 1) + x, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            ASSERT_NE(mesh->addFace({a, b, c}), nullptr);
            ASSERT_NE(mesh->addFace({a, c, d}), nullptr);
        }
    }
    mesh->hasUV = true;
    const Measures m = measured(*mesh);
    ASSERT_EQ(m.quasiConformal.size(), 144000u);
    EXPECT_TRUE(m.degenerateFaces.empty());
    expectRowsAreTheMeasures(tableOf(csvOf(*mesh, m)), *mesh, m);
}

// ---- the file ----

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TempDir {
    TempDir() {
        char name[] = "/tmp/vedu-csv-XXXXXX";
        path = ::mkdtemp(name) != nullptr ? name : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

TEST(DistortionCsv, FileHoldsTheStreamText) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    auto mesh = meshOf(kSquareObj);
    const Measures m = measured(*mesh);
    const std::string path = dir.path + "/square.csv";
    std::ofstream(path) << "old\n";
    ASSERT_TRUE(writeDistortionCsv(path, *mesh, m));
    EXPECT_EQ(fileText(path), csvOf(*mesh, m));
    expectRowsAreTheMeasures(tableOf(fileText(path)), *mesh, m);
}

TEST(DistortionCsv, FailedWritesKeepTheOldFile) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    auto mesh = meshOf(kSquareObj);
    const Measures m = measured(*mesh);
    // A folder that is not there.
    EXPECT_FALSE(writeDistortionCsv(dir.path + "/no/such/folder/a.csv", *mesh, m));
    // A full device.
    EXPECT_FALSE(writeDistortionCsv("/dev/full", *mesh, m));
    // A write cut short by the file size limit: the old file stays whole.
    const std::string old = dir.path + "/old.csv";
    std::ofstream(old) << "old\n";
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeDistortionCsv(old, *mesh, m);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(fileText(old), "old\n");
    // Measures of another mesh: nothing is written.
    auto other = meshOf(kSingleObj);
    EXPECT_FALSE(writeDistortionCsv(old, *other, m));
    EXPECT_EQ(fileText(old), "old\n");
    // Only the old file: no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"old.csv"});
}
