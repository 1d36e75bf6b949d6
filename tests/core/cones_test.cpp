// Cone values: the conversion of the dialog's text, boundary cones, and the
// cone file on streams and through its file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TestMeshes.h"
#include "select/Cones.h"
#include "test_util.h"

using namespace testutil;

namespace {

// Loads a mesh for one test while the capture keeps the reader's console lines out of the test
// output. A failed read is recorded with EXPECT, not ASSERT, so the mesh is still returned and the
// calling test runs on with whatever was read.
std::unique_ptr<Mesh> loadObj(const char* text) {
    auto m = std::make_unique<Mesh>();
    ConsoleCapture quiet;
    EXPECT_EQ(readObjText(text, *m), kReadSuccess);
    return m;
}

std::string written(const Mesh& m) {
    std::ostringstream os;
    writeConeFile(os, m);
    return os.str();
}

// The three vertex fields that cone code may change, taken as plain values so that whole meshes
// can be compared at once. The defaulted comparison is exact on coneValue, with no tolerance.
struct Marks {
    bool isCone;
    bool selected;
    double coneValue;
    bool operator==(const Marks&) const = default;
};

// Lets a failed EXPECT_EQ print readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Marks& m) {
    return os << "{cone " << m.isCone << ", selected " << m.selected << ", value " << m.coneValue << "}";
}

// Entries follow the order of m.vertices, so entry i belongs to the vertex with 0-based index i,
// while the cone file counts from 1.
std::vector<Marks> marks(const Mesh& m) {
    std::vector<Marks> r;
    for (const Vertex* v : m.vertices) r.push_back({v->isCone, v->selected, v->coneValue});
    return r;
}

// The process id in the name keeps test runs going on at the same time apart. Tests within one
// process share the folder, so each removes it when done; creating it again when it already exists
// is no error.
std::filesystem::path tempDir() {
    auto p = std::filesystem::temp_directory_path() / ("vedu-cones-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace

TEST(ConeValue, TextConvertsLikeStrtodInTheCLocaleAndNonFiniteGivesZero) {
    // Conversion stops at the first character that does not fit: "1,5" gives 1 because the comma
    // is no decimal point, and "1e+" falls back to 1 because its exponent has no digits. Overflow
    // such as "1e999" becomes infinite and so 0, while "4.9e-324", the smallest positive double,
    // must survive.
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},   {"2e-1", 0.2},     {"-", 0.0},      {"e", 0.0},       {"", 0.0},
        {"  3", 3.0},   {"+2.5x", 2.5},    {"-.5", -0.5},   {"5.", 5.0},      {"1e", 1.0},
        {"1e+", 1.0},   {"1,5", 1.0},      {"0x10", 16.0},   {"nan", 0.0},     {"inf", 0.0},
        {"-inf", 0.0},  {"1e999", 0.0},    {"-1e999", 0.0}, {"1e-999", 0.0},  {"4.9e-324", 4.9e-324},
        {".", 0.0},     {"-0", 0.0},       {"12abc", 12.0}, {"\t-7E2 ", -700.0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseConeValue(text), value) << '"' << text << '"';
}

TEST(ConeValue, DefaultStreamFormat) {
    EXPECT_EQ(formatConeValue(0.5), "0.5");
    EXPECT_EQ(formatConeValue(1.0), "1");
    EXPECT_EQ(formatConeValue(0.2), "0.2");
    // Six significant digits are kept, so 1234567 loses its last digit. A value needing more
    // digits does not come back exactly from a cone file.
    EXPECT_EQ(formatConeValue(1234567.0), "1.23457e+06");
    EXPECT_EQ(formatConeValue(-1.0 / 3.0), "-0.333333");
}

TEST(BoundaryCones, DiscGetsValueOneOnItsBoundaryAndAClosedMeshNothing) {
    auto disc = loadObj(testmeshes::kGrid);
    disc->vertices[4]->coneValue = 0.25;  // the centre keeps whatever it had
    disc->vertices[0]->coneValue = 3.0;   // a boundary cone value is replaced
    // The grid has nine vertices and only the centre, index 4, is interior, which leaves eight on
    // the boundary.
    EXPECT_EQ(setBoundaryCones(*disc), 8);
    for (const Vertex* v : disc->vertices) {
        const Marks expected = v->index == 4 ? Marks{false, false, 0.25} : Marks{true, true, 1.0};
        EXPECT_EQ((Marks{v->isCone, v->selected, v->coneValue}), expected) << v->index;
    }

    auto closed = loadObj(testmeshes::kTetrahedron);
    EXPECT_EQ(setBoundaryCones(*closed), 0);
    EXPECT_EQ(marks(*closed), std::vector<Marks>(4, Marks{false, false, 0.0}));
}

TEST(ConeFile, ListsSelectedVerticesConesTwiceOthersWithTheirValence) {
    auto m = loadObj(testmeshes::kGrid);
    // The pointer indexes vertices from 0; it stays valid because nothing adds vertices to the
    // mesh afterwards.
    Vertex** v = m->vertices.data();
    v[2]->selected = v[2]->isCone = true;
    v[2]->coneValue = 0.5;
    v[4]->selected = true;  // interior, six neighbours
    v[8]->selected = true;  // corner on the diagonal, three neighbours
    v[8]->coneValue = 7.0;  // not a cone: the value is not written
    v[6]->isCone = true;    // a cone that is not selected is not listed
    v[6]->coneValue = 2.0;
    v[1]->selected = v[1]->isCone = true;
    v[1]->coneValue = 1.0 / 3.0;
    // Lines come in vertex order, not in the order of marking: v[1] was marked last but is written
    // first, as id 2.
    EXPECT_EQ(written(*m), "2 0.333333 0.333333\n3 0.5 0.5\n5 0 6\n9 0 3\n");
}

TEST(ConeFile, ReadingSelectsAndSetsValuesAndReportsIdsOutOfBounds) {
    auto m = loadObj(testmeshes::kGrid);  // nine vertices
    // Set beforehand so that the line "6 0 6" can show that isCone is left alone; starting from
    // false, a reader that cleared it would pass unnoticed.
    m->vertices[5]->isCone = true;
    std::istringstream in(
        "3 0.5 0.5\n"
        "6 0 6\n"       // x and y differ: value 0, isCone stays as it was
        "0 1 1\n"       // out of bounds
        "10 1 1\n"      // out of bounds
        "9\t2e-1   0.2\n"
        "1 4 4 2 x 1\n"  // the line "2 x 1" cannot be read: reading ends
        "7 1 1\n");
    ConsoleCapture cap;
    // Counts the ids 3, 6, 9 and 1; the two out of bounds are reported but not counted. Numbers
    // are taken in threes whatever the line breaks, so "1 4 4" is accepted, "2 x" stops the
    // reading, and vertex 7 is never reached.
    EXPECT_EQ(readConeFile(in, *m), 4);
    const Line bounds = out("ID of a vertex in the cone singularities file is out of bounds.");
    EXPECT_EQ(cap.lines, Lines({bounds, bounds}));
    std::vector<Marks> expected(9, Marks{false, false, 0.0});
    expected[2] = {true, true, 0.5};
    expected[5] = {true, true, 0.0};
    expected[8] = {true, true, 0.2};
    expected[0] = {true, true, 4.0};
    EXPECT_EQ(marks(*m), expected);
}

TEST(ConeFile, RoundTripThroughTheFileRestoresConesValuesAndSelection) {
    const auto dir = tempDir();
    const std::string path = (dir / "cones.txt").string();
    auto a = loadObj(testmeshes::kOctahedron);
    a->vertices[0]->selected = a->vertices[0]->isCone = true;
    a->vertices[0]->coneValue = -1.25;
    a->vertices[5]->selected = a->vertices[5]->isCone = true;
    // A cone of value 0 is written as "6 0 0". Its equal numbers keep it a cone on loading,
    // whereas the selected vertex 3 is written with 0 and its valence, which differ. The other
    // value, -1.25, fits in six digits, so the exact comparison below holds.
    a->vertices[5]->coneValue = 0.0;
    a->vertices[3]->selected = true;
    ASSERT_TRUE(saveConeFile(path, *a));

    auto b = loadObj(testmeshes::kOctahedron);
    ASSERT_TRUE(loadConeFile(path, *b));
    EXPECT_EQ(marks(*b), marks(*a));

    // A failed save keeps the old file; a file that cannot be opened loads
    // nothing.
    EXPECT_FALSE(saveConeFile("/dev/full", *a));
    EXPECT_FALSE(saveConeFile((dir / "no" / "such.txt").string(), *a));
    auto c = loadObj(testmeshes::kOctahedron);
    EXPECT_FALSE(loadConeFile((dir / "missing.txt").string(), *c));
    const std::string fifo = (dir / "pipe").string();
    // mkfifo fails when the name already exists, so this relies on the folder being removed after
    // each run.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(loadConeFile(fifo, *c));  // refused at once, no waiting for a writer
    EXPECT_EQ(marks(*c), std::vector<Marks>(6, Marks{false, false, 0.0}));
    std::filesystem::remove_all(dir);
}

TEST(ConeFile, LastVertexLoadsThroughAFileWithoutFinalLineEnd) {
    const auto dir = tempDir();
    const std::string path = (dir / "last.txt").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "4 1.5 1.5";
    auto m = loadObj(testmeshes::kTetrahedron);
    ConsoleCapture cap;
    ASSERT_TRUE(loadConeFile(path, *m));
    // Id 4 equals the vertex count of the tetrahedron, the highest id in bounds, so no line may be
    // reported for it.
    EXPECT_TRUE(cap.lines.empty());
    EXPECT_EQ(marks(*m).back(), (Marks{true, true, 1.5}));
    std::filesystem::remove_all(dir);
}
