// The EPS text: number format, prologues and trailers, the primitives of
// hand-made feedback buffers in depth order, the projected drawing of small
// meshes, and files written whole or not at all.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "distortion/PlotColours.h"
#include "export/EpsWriter.h"
#include "io/TextBuffer.h"
#include "io/ObjReader.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"

namespace {

namespace fs = std::filesystem;
using testutil::ConsoleCapture;

// ---- helpers ----

// A feedback buffer built record by record.
struct Buffer {
    std::vector<float> data;
    struct V {
        float x, y, z, r, g, b;
    };
    void vertex(const V& v) {
        for (float f : {v.x, v.y, v.z, v.r, v.g, v.b, 1.0f}) data.push_back(f);
    }
    Buffer& point(const V& v) {
        data.push_back(feedback::kPointToken);
        vertex(v);
        return *this;
    }
    Buffer& line(const V& a, const V& b, bool reset = false) {
        data.push_back(reset ? feedback::kLineResetToken : feedback::kLineToken);
        vertex(a);
        vertex(b);
        return *this;
    }
    Buffer& polygon(const std::vector<V>& corners) {
        data.push_back(feedback::kPolygonToken);
        data.push_back(static_cast<float>(corners.size()));
        for (const V& v : corners) vertex(v);
        return *this;
    }
};

const EpsView kView = [] {
    EpsView v;
    v.viewport[2] = 700.0f;
    v.viewport[3] = 600.0f;
    v.clearColour[0] = 1.0f;
    v.clearColour[1] = 0.5f;
    v.clearColour[2] = 0.25f;
    v.pointSize = 1.0f;
    return v;
}();

constexpr const char* kFeedbackHead =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 700 600\n"
    "%%Page: 1 1\n"
    "%%EndComments\n\n"
    "gsave\n\n"
    "/threshold 0.05 def\n"
    "\n% RGB color command - r g b C\n"
    "/C { setrgbcolor } bind def\n"
    "\n% Point - x_center y_center PointSize/2 0 360 r g b P\n"
    "/P { C arc fill } bind def\n"
    "\n% Segment - x2 y2 x1 y1 r g b S\n"
    "/S { C moveto lineto stroke } bind def\n"
    "\n% Flat-shaded triangle - x3 y3 x2 y2 x1 y1 r g b T\n"
    "/T { C newpath moveto lineto lineto closepath gsave fill grestore stroke} bind def\n";

constexpr const char* kBackground =
    "\n0.1 setlinewidth\n"
    "1 0.5 0.25 setrgbcolor\n"
    "0 0 700 600 rectfill\n\n";

constexpr const char* kTrailer = "\ngrestore\nshowpage\n";

// The whole feedback picture of `buffer`.
std::string feedbackEps(const Buffer& buffer, EpsView view = kView) {
    std::ostringstream out;
    EpsWriter().writeEps(out, view, buffer.data.size(), buffer.data.data());
    return out.str();
}

// What writeEps puts between the background and the trailer.
std::string primitives(const Buffer& buffer, EpsView view = kView) {
    const std::string eps = feedbackEps(buffer, view);
    const std::size_t start = eps.find(kBackground);
    EXPECT_NE(start, std::string::npos);
    EXPECT_TRUE(eps.ends_with(kTrailer));
    const std::size_t from = start + std::strlen(kBackground);
    return eps.substr(from, eps.size() - std::strlen(kTrailer) - from);
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("vedu-eps-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// ---- the feedback picture ----

TEST(FeedbackEps, PrologueAndTrailerAreWrittenExactly) {
    ConsoleCapture console;
    const std::string eps = feedbackEps(Buffer());
    ASSERT_TRUE(eps.starts_with(kFeedbackHead));
    ASSERT_TRUE(eps.ends_with(std::string(kBackground) + kTrailer));
    EXPECT_TRUE(console.lines.empty());

    // Between them: the smooth-shading procedures, whole lines, each defined
    // once and in this order.
    const std::string block = eps.substr(std::strlen(kFeedbackHead),
                                         eps.size() - std::strlen(kFeedbackHead) - std::strlen(kBackground) -
                                             std::strlen(kTrailer));
    ASSERT_TRUE(block.ends_with("\n"));
    const std::string lines = "\n" + block;
    std::size_t at = 0;
    for (const char* name : {"/bd ", "/triangle ", "/computediff1 ", "/computediff3 ", "/middlecolor ",
                             "/gouraudtriangle "}) {
        const std::string definition = std::string("\n") + name;
        const std::size_t found = lines.find(definition);
        ASSERT_NE(found, std::string::npos) << name;
        EXPECT_GE(found, at) << name;
        EXPECT_EQ(occurrences(lines, definition), 1) << name;
        at = found;
    }
    EXPECT_TRUE(block.starts_with("/bd { bind def } bind def\n"));
}

TEST(FeedbackEps, EachTokenKindBecomesItsPostScript) {
    struct Case {
        const char* label;
        Buffer buffer;
        const char* expected;
    };
    const Buffer::V red{120, 80, 0.5f, 1, 0, 0};
    const std::vector<Case> cases = {
        {"point", Buffer().point(red), "120 80 0.5 0 360 1 0 0 P\n"},
        {"line of one colour", Buffer().line({1, 2, 0.5f, 0.2f, 0.3f, 0.4f}, {10, 20, 0.5f, 0.2f, 0.3f, 0.4f}),
         "10 20 1 2 0.2 0.3 0.4 S\n"},
        {"line reset", Buffer().line({1, 2, 0.5f, 0, 0, 0}, {3, 4, 0.5f, 0, 0, 0}, true), "3 4 1 2 0 0 0 S\n"},
        {"flat triangle", Buffer().polygon({{0, 0, 0.5f, 0, 1, 0}, {10, 0, 0.5f, 0, 1, 0}, {0, 10, 0.5f, 0, 1, 0}}),
         "0 10 10 0 0 0 0 1 0 T\n"},
        {"flat quadrilateral",
         Buffer().polygon({{0, 0, 0.5f, 0, 0, 1}, {10, 0, 0.5f, 0, 0, 1}, {10, 10, 0.5f, 0, 0, 1},
                           {0, 10, 0.5f, 0, 0, 1}}),
         "newpath\n0 0 1 setrgbcolor\n0 0 moveto\n10 0 lineto\n10 10 lineto\n0 10 lineto\nclosepath fill\n\n"},
        {"smooth triangle", Buffer().polygon({{0, 0, 0.5f, 1, 0, 0}, {10, 0, 0.5f, 0, 1, 0}, {0, 10, 0.5f, 0, 0, 1}}),
         "[0 10 0 0 0 10] [1 0 0] [0 1 0] [0 0 1 ] gouraudtriangle\n"},
        {"smooth quadrilateral: a fan from the first corner",
         Buffer().polygon({{0, 0, 0.5f, 1, 0, 0}, {10, 0, 0.5f, 0, 1, 0}, {10, 10, 0.5f, 0, 0, 1},
                           {0, 10, 0.5f, 1, 1, 1}}),
         "[0 10 10 0 0 10] [1 0 0] [0 1 0] [0 0 1 ] gouraudtriangle\n"
         "[0 10 0 0 10 10] [1 0 0] [0 0 1] [1 1 1 ] gouraudtriangle\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(primitives(c.buffer), c.expected) << c.label;
        EXPECT_TRUE(console.lines.empty()) << c.label;
    }

    // The point's radius is half the GL point size.
    EpsView big = kView;
    big.pointSize = 7.0f;
    EXPECT_EQ(primitives(Buffer().point(red), big), "120 80 3.5 0 360 1 0 0 P\n");
}

TEST(FeedbackEps, LinesOfTwoColoursAreSubdivided) {
    // 100 pixels from black to red: 1 x 100 x 0.06 = 6 steps, 7 strokes,
    // half steps at the ends in the ends' own colours.
    const std::string ps = primitives(Buffer().line({0, 0, 0.5f, 0, 0, 0}, {100, 0, 0.5f, 1, 0, 0}));
    EXPECT_EQ(occurrences(ps, "lineto stroke\n"), 7);
    EXPECT_TRUE(ps.starts_with("0 0 0 setrgbcolor\n0 0 moveto\n8.33333 0 lineto stroke\n"
                               "0.0833333 0 0 setrgbcolor\n8.33333 0 moveto\n25 0 lineto stroke\n"))
        << ps;
    EXPECT_TRUE(ps.ends_with("0.916667 0 0 setrgbcolor\n91.6667 0 moveto\n100 0 lineto stroke\n")) << ps;

    // A short line of a small colour change: one step.
    const std::string short1 = primitives(Buffer().line({0, 0, 0.5f, 0, 0, 0}, {10, 0, 0.5f, 0.5f, 0, 0}));
    EXPECT_EQ(short1, "0 0 0 setrgbcolor\n0 0 moveto\n5 0 lineto stroke\n0.25 0 0 setrgbcolor\n5 0 moveto\n"
                      "10 0 lineto stroke\n");
}

TEST(FeedbackEps, PrimitivesAreWrittenFarthestFirstByTheirNearestPoint) {
    Buffer b;
    b.polygon({{0, 0, 0.2f, 1, 0, 0}, {10, 0, 0.9f, 1, 0, 0}, {0, 10, 0.9f, 1, 0, 0}});  // nearest 0.2
    b.line({0, 0, 0.95f, 0, 0, 1}, {5, 5, 0.4f, 0, 0, 1});                                // nearest 0.4
    b.point({3, 3, 0.6f, 0, 1, 0});                                                        // 0.6
    b.point({4, 4, 0.1f, 0, 0, 0});                                                        // 0.1
    b.point({5, 5, 0.6f, 1, 1, 0});                                                        // 0.6, after the other
    EXPECT_EQ(primitives(b),
              "3 3 0.5 0 360 0 1 0 P\n"
              "5 5 0.5 0 360 1 1 0 P\n"
              "5 5 0 0 0 0 1 S\n"
              "0 10 10 0 0 0 1 0 0 T\n"
              "4 4 0.5 0 360 0 0 0 P\n");
}

TEST(FeedbackEps, SortingKeepsTheComparatorsOrderAndTiesInDrawingOrder) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-40, 40);  // many ties
    std::uniform_real_distribution<float> depth(-2.0f, 2.0f);
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}}) {
        std::vector<DepthEntry> entries;
        for (std::size_t i = 0; i < n; ++i) {
            const float d = i % 3 == 0 ? depth(random) : static_cast<float>(level(random)) / 40.0f;
            entries.push_back({i, i % 11 == 0 ? -0.0f : d});
        }
        std::vector<DepthEntry> expected = entries;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const DepthEntry& a, const DepthEntry& b) { return compareDepth(a, b) < 0; });
        sortFarthestFirst(entries);
        ASSERT_EQ(entries.size(), expected.size());
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(entries[i].index, expected[i].index) << i;
    }
    EXPECT_GT(compareDepth({0, 0.25f}, {1, 0.5f}), 0);
    EXPECT_LT(compareDepth({0, 0.5f}, {1, 0.25f}), 0);
    EXPECT_EQ(compareDepth({0, 0.5f}, {1, 0.5f}), 0);
}

// A picture of more primitives than are formatted in one go (it is written
// in slices on several threads, in rounds) has the text of its primitives
// one after the other in depth order, as a small one does.
TEST(FeedbackEps, ALargePictureIsWrittenAsPrimitivesOneByOneInDepthOrder) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 999);  // many ties
    std::uniform_real_distribution<float> coordinate(0.0f, 700.0f);
    struct Record {
        std::size_t offset, floats;
        float depth;
    };
    std::vector<Record> records;
    Buffer all;
    for (int i = 0; i < 600'000; ++i) {
        const float z = static_cast<float>(level(random)) / 1000.0f;
        const float x = coordinate(random), y = coordinate(random);
        const float c = static_cast<float>(i % 7) / 7.0f;
        const std::size_t offset = all.data.size();
        if (i % 5 == 0) {
            all.polygon({{x, y, z, c, 0, 1}, {x + 3, y, z, c, 0, 1}, {x, y + 3, z, 1, c, 0}});
        } else if (i % 5 == 1) {
            all.line({x, y, z, c, 0, 0}, {x + 2, y + 1, z, c, 0, 0});
        } else {
            all.point({x, y, z, 0, c, 0});
        }
        records.push_back({offset, all.data.size() - offset, z});
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.depth > b.depth; });
    // The records in depth order, written a few thousand at a time: each
    // piece is already in order, and small enough to be written in one go.
    std::string expected;
    for (std::size_t first = 0; first < records.size(); first += 5000) {
        std::vector<float> piece;
        for (std::size_t k = first; k < std::min(records.size(), first + 5000); ++k) {
            const auto from = all.data.begin() + static_cast<std::ptrdiff_t>(records[k].offset);
            piece.insert(piece.end(), from, from + static_cast<std::ptrdiff_t>(records[k].floats));
        }
        std::ostringstream text;
        EpsWriter().writeSortedPrimitives(text, piece.size(), piece.data());
        expected += text.str();
    }
    std::ostringstream out;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    {
        progress::ScopedSink sink([&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
        EpsWriter().writeSortedPrimitives(out, all.data.size(), all.data.data());
    }
    ASSERT_EQ(out.str().size(), expected.size());
    EXPECT_TRUE(out.str() == expected);
    // Progress after each round of slices, up to the end.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> rounds = {{524288, 600000}, {600000, 600000}};
    EXPECT_EQ(reports, rounds);
}

TEST(FeedbackEps, AnUnexpectedTokenWritesNoPrimitive) {
    for (const float token : {feedback::kPassThroughToken, feedback::kBitmapToken, feedback::kDrawPixelToken,
                              feedback::kCopyPixelToken}) {
        Buffer b;
        b.point({1, 1, 0.5f, 0, 0, 0});
        b.data.push_back(token);
        b.data.push_back(0.0f);
        ConsoleCapture console;
        EXPECT_EQ(primitives(b), "");
        EXPECT_EQ(console.lines, testutil::Lines({testutil::err("Incomplete implementation.  Unexpected token " +
                                                                 std::to_string(static_cast<int>(token)))}));
    }
}

TEST(FeedbackEps, ARecordRunningPastTheEndIsNotRead) {
    Buffer b;
    b.point({1, 1, 0.5f, 0, 0, 0});
    b.data.push_back(feedback::kPolygonToken);
    b.data.push_back(1e9f);  // far more vertices than follow
    b.data.push_back(1.0f);
    EXPECT_EQ(primitives(b), "1 1 0.5 0 360 0 0 0 P\n");
    Buffer cut;
    cut.point({1, 1, 0.5f, 0, 0, 0});
    cut.data.resize(5);  // half a point
    EXPECT_EQ(primitives(cut), "");
}

TEST(FeedbackEps, FilesAreWrittenWholeOrNotAtAll) {
    TempDir dir;
    Buffer b;
    for (int i = 0; i < 20000; ++i) b.point({static_cast<float>(i), 1, 0.5f, 0, 0, 0});
    const std::string name = dir.file("view.eps");
    EpsWriter writer;
    ASSERT_TRUE(writer.saveFeedbackEps(name, kView, b.data.size(), b.data.data()));
    EXPECT_EQ(contents(name), feedbackEps(b));

    EXPECT_FALSE(writer.saveFeedbackEps("/dev/full", kView, b.data.size(), b.data.data()));
    EXPECT_FALSE(writer.saveFeedbackEps(dir.file("missing/view.eps"), kView, 0, nullptr));

    // A write that fails half-way leaves the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Buffer other;
    for (int i = 0; i < 20000; ++i) other.point({1, static_cast<float>(i), 0.5f, 0, 0, 0});
    const bool ok = writer.saveFeedbackEps(name, kView, other.data.size(), other.data.data());
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(contents(name), feedbackEps(b));
}

// ---- the colours of a distortion plot ----

namespace {

// A GL_3D_COLOR_TEXTURE buffer built record by record: each vertex carries
// its texture coordinate s (t = r = 0, q = 1).
struct TexturedBuffer {
    std::vector<float> data;
    struct V {
        float x, y, z, r, g, b, s;
    };
    void vertex(const V& v) {
        for (float f : {v.x, v.y, v.z, v.r, v.g, v.b, 1.0f, v.s, 0.0f, 0.0f, 1.0f}) data.push_back(f);
    }
    TexturedBuffer& mark(float value) {
        data.insert(data.end(), {feedback::kPassThroughToken, value});
        return *this;
    }
    TexturedBuffer& point(const V& v) {
        data.push_back(feedback::kPointToken);
        vertex(v);
        return *this;
    }
    TexturedBuffer& line(const V& a, const V& b) {
        data.push_back(feedback::kLineToken);
        vertex(a);
        vertex(b);
        return *this;
    }
    TexturedBuffer& polygon(const std::vector<V>& corners) {
        data.push_back(feedback::kPolygonToken);
        data.push_back(static_cast<float>(corners.size()));
        for (const V& v : corners) vertex(v);
        return *this;
    }
};

std::vector<float> coloured(const TexturedBuffer& b) {
    return feedback::plotColouredRecords(b.data.data(), b.data.size());
}

// The lit colour c of a vertex modulated by ramp entry k.
Buffer::V modulated(Buffer::V v, int k) {
    static const auto ramp = distortion::colourRamp();
    const auto at = static_cast<std::size_t>(3 * k);
    v.r *= static_cast<float>(ramp[at]) / 255.0f;
    v.g *= static_cast<float>(ramp[at + 1]) / 255.0f;
    v.b *= static_cast<float>(ramp[at + 2]) / 255.0f;
    return v;
}

}  // namespace

// Between the plot's marks every vertex colour is multiplied by the ramp
// entry of its coordinate; around them colours stay as lit, and the marks
// themselves are gone.
TEST(PlotFeedback, ThePlotsFacesTakeTheRampColourOfTheirCoordinates) {
    const Buffer::V grey{0, 0, 0.5f, 0.5f, 0.5f, 0.5f};
    auto at = [](Buffer::V v, float x, float y) {
        v.x = x;
        v.y = y;
        return v;
    };
    auto tex = [](const Buffer::V& v, float s) { return TexturedBuffer::V{v.x, v.y, v.z, v.r, v.g, v.b, s}; };
    const Buffer::V a = at(grey, 0, 0), b = at(grey, 10, 0), c = at(grey, 0, 10);
    TexturedBuffer in;
    in.polygon({tex(a, 0.7f), tex(b, 0.7f), tex(c, 0.7f)});  // before the plot: the s is not a colour
    in.mark(feedback::kPlotFacesBegin);
    in.polygon({tex(a, 0.0f), tex(b, 0.0f), tex(c, 0.0f)});  // one coordinate per face
    in.polygon({tex(a, 0.25f), tex(b, 0.5f), tex(c, 1.0f)});  // one per corner
    in.polygon({tex(a, -0.5f), tex(b, 1.5f), tex(c, std::nanf(""))});  // clamped like the texture
    in.mark(feedback::kPlotFacesEnd);
    in.line(tex(a, 0.9f), tex(b, 0.9f));  // overlays after the plot
    in.point(tex(c, 0.9f));
    in.mark(feedback::kPlotFacesEnd);  // a second end changes nothing

    Buffer expected;
    expected.polygon({a, b, c});
    expected.polygon({modulated(a, 0), modulated(b, 0), modulated(c, 0)});
    expected.polygon({modulated(a, 64), modulated(b, 128), modulated(c, 255)});
    expected.polygon({modulated(a, 0), modulated(b, 255), modulated(c, 0)});
    expected.line(a, b);
    expected.point(c);
    EXPECT_EQ(coloured(in), expected.data);

    // A face of one coordinate stays one flat colour: blue at the ramp's
    // low end on a white-lit face.
    const Buffer::V white{0, 0, 0.5f, 1, 1, 1};
    TexturedBuffer face;
    face.mark(feedback::kPlotFacesBegin);
    face.polygon({tex(at(white, 0, 0), 0.0f), tex(at(white, 10, 0), 0.0f), tex(at(white, 0, 10), 0.0f)});
    const std::vector<float> records = coloured(face);
    std::ostringstream out;
    EpsWriter().writeSortedPrimitives(out, records.size(), records.data());
    EXPECT_EQ(out.str(), "0 10 10 0 0 0 0.298039 0.298039 1 T\n");
}

// Without the marks a capture with texture coordinates gives the very text
// of one without them.
TEST(PlotFeedback, WithoutTheMarksTheColoursAreTheCapturedOnes) {
    TexturedBuffer in;
    Buffer plain;
    for (int i = 0; i < 50; ++i) {
        const float x = static_cast<float>(i), c = static_cast<float>(i) / 50.0f;
        in.polygon({{x, 0, 0.5f, c, 0.2f, 0.3f, 0.1f}, {x + 5, 0, 0.4f, c, 0.2f, 0.3f, 0.1f},
                    {x, 5, 0.6f, 0.1f, c, 0.3f, 0.9f}});
        plain.polygon({{x, 0, 0.5f, c, 0.2f, 0.3f}, {x + 5, 0, 0.4f, c, 0.2f, 0.3f}, {x, 5, 0.6f, 0.1f, c, 0.3f}});
        in.line({x, 1, 0.3f, c, c, c, 0.5f}, {x, 9, 0.3f, 0, 0, 0, 0.5f});
        plain.line({x, 1, 0.3f, c, c, c}, {x, 9, 0.3f, 0, 0, 0});
        in.point({x, 2, 0.2f, 0, 0, c, 0.5f});
        plain.point({x, 2, 0.2f, 0, 0, c});
    }
    const std::vector<float> records = coloured(in);
    EXPECT_EQ(records, plain.data);
    std::ostringstream out;
    EpsWriter().writeEps(out, kView, records.size(), records.data());
    EXPECT_EQ(out.str(), feedbackEps(plain));
}

// Records the marks do not explain are passed on for the text to report;
// a record running past the end of the data ends it.
TEST(PlotFeedback, OtherTokensArePassedOnAndCutRecordsEndTheData) {
    TexturedBuffer in;
    in.point({1, 1, 0.5f, 0, 0, 0, 0});
    in.mark(3.0f);  // someone else's pass-through
    {
        ConsoleCapture console;
        const std::vector<float> records = coloured(in);
        Buffer expected;
        expected.point({1, 1, 0.5f, 0, 0, 0});
        expected.data.insert(expected.data.end(), {feedback::kPassThroughToken, 3.0f});
        EXPECT_EQ(records, expected.data);
        std::ostringstream out;
        EpsWriter().writeSortedPrimitives(out, records.size(), records.data());
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(console.lines, testutil::Lines({testutil::err("Incomplete implementation.  Unexpected token 1792")}));
    }

    TexturedBuffer cut;
    cut.point({1, 1, 0.5f, 0, 0, 0, 0});
    cut.polygon({{0, 0, 0.5f, 0, 0, 0, 0}, {1, 0, 0.5f, 0, 0, 0, 0}, {0, 1, 0.5f, 0, 0, 0, 0}});
    cut.data.resize(cut.data.size() - 3);  // the polygon's last vertex is cut short
    Buffer first;
    first.point({1, 1, 0.5f, 0, 0, 0});
    EXPECT_EQ(coloured(cut), first.data);
    TexturedBuffer huge;
    huge.data = {feedback::kPolygonToken, 1e9f, 0.0f};
    EXPECT_TRUE(coloured(huge).empty());
    huge.data = {feedback::kPolygonToken, std::nanf("")};
    EXPECT_TRUE(coloured(huge).empty());
}

// ---- the projected drawing ----

namespace {

// Identity matrices map object (x, y) in [-1, 1] to a 200 x 100 window:
// window x = (x + 1) * 100, y = (y + 1) * 50, z = (z + 1) / 2.
Projection windowProjection() {
    Projection p;
    p.viewport[2] = 200;
    p.viewport[3] = 100;
    return p;
}

EpsView projectedView() {
    EpsView v;
    v.viewport[2] = 200.0f;
    v.viewport[3] = 100.0f;
    return v;
}

constexpr const char* kProjectedPrologue =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 200 100\n"
    "%%Page: 1 1\n"
    "%%EndComments\n\n"
    "gsave\n\n"
    "/threshold 0.05 def\n"
    "\n% RGB color command - r g b C\n"
    "/C { setrgbcolor } bind def\n"
    "/C1 { 0.99  0.99  0.99 setrgbcolor } bind def\n"
    "/C2 { 0.33  0.33  0.33 setrgbcolor } bind def\n"
    "\n% Point - x_center y_center PointSize/2 0 360 r g b P\n"
    "/P { C arc fill } bind def\n"
    "\n% Segment - x2 y2 x1 y1 r g b S\n"
    "/S { C moveto lineto stroke } bind def\n"
    "\n% Flat-shaded triangle - r g b x3 y3 x2 y2 x1 y1 r g b T\n"
    "/T { C1 newpath moveto lineto lineto closepath gsave fill grestore C2 stroke} bind def\n"
    "\n% Flat-shaded triangle (no stroke) - x3 y3 x2 y2 x1 y1 r g b T\n"
    "/L { C newpath moveto lineto lineto closepath gsave fill grestore stroke} bind def\n"
    "\n0.1 setlinewidth\n"
    "1 1 1 setrgbcolor\n"
    "0 0 200 100 rectfill\n\n";

// The face lines of the projected drawing of `obj`.
std::string projectedFaces(const char* obj, bool drawUV = false, const Projection& p = windowProjection()) {
    Mesh mesh;
    {
        ConsoleCapture quiet;
        EXPECT_EQ(readObjText(obj, mesh), kReadSuccess);
    }
    std::ostringstream out;
    EpsWriter().writeProjected(out, mesh, drawUV, projectedView(), p);
    const std::string eps = out.str();
    EXPECT_TRUE(eps.starts_with(kProjectedPrologue)) << eps;
    return eps.substr(std::min(eps.size(), std::strlen(kProjectedPrologue)));
}

}  // namespace

// A drawing of many faces reports how many it has written, to the end.
TEST(ProjectedEps, ReportsItsProgressToTheEnd) {
    std::string obj;
    constexpr int n = 201;  // 200 x 200 squares, two triangles each
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
            obj += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    }
    Mesh mesh;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjText(obj, mesh), kReadSuccess);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::ostringstream out;
    {
        progress::ScopedSink sink([&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
        EpsWriter().writeProjected(out, mesh, false, projectedView(), windowProjection());
    }
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{65536, 80000}, {80000, 80000}};
    EXPECT_EQ(reports, expected);
}

TEST(ProjectedEps, APrologueWithoutTrailer) {
    EpsWriter writer;
    Mesh empty;
    std::ostringstream out;
    writer.writeProjected(out, empty, false, projectedView(), windowProjection());
    EXPECT_EQ(out.str(), kProjectedPrologue);  // no grestore, no showpage
    EXPECT_EQ(writer.fillColour, Vector3(0.99, 0.99, 0.99));
    EXPECT_EQ(writer.outlineColour, Vector3(0.33, 0.33, 0.33));
}

TEST(ProjectedEps, TrianglesFacingTheViewAreWrittenOthersNot) {
    // Counter-clockwise in the window.
    EXPECT_EQ(projectedFaces("v -1 -1 0\nv 0 -1 0\nv -1 0 0\nf 1 2 3\n"), "0 0 100 0 0 50 T\n");
    // The same triangle seen from behind.
    EXPECT_EQ(projectedFaces("v -1 -1 0\nv 0 -1 0\nv -1 0 0\nf 1 3 2\n"), "");
    // One corner inside the window is enough; none inside is not.
    EXPECT_EQ(projectedFaces("v 0.5 0.5 0\nv 3 0.5 0\nv 0.5 3 0\nf 1 2 3\n"), "150 75 400 75 150 200 T\n");
    EXPECT_EQ(projectedFaces("v 1.5 1.5 0\nv 3 1.5 0\nv 1.5 3 0\nf 1 2 3\n"), "");
}

TEST(ProjectedEps, AQuadrilateralIsAFanWithItsSidesStroked) {
    EXPECT_EQ(projectedFaces("v -1 -1 0\nv 0 -1 0\nv 0 0 0\nv -1 0 0\nf 1 2 3 4\n"),
              "0 0 100 0 100 50 0.99 0.99 0.99 L\n"
              "100 0 100 50 0.33 0.33 0.33 S\n"
              "0 0 100 50 0 50 0.99 0.99 0.99 L\n"
              "100 50 0 50 0.33 0.33 0.33 S\n"
              "0 0 100 0 0.33 0.33 0.33 S\n"
              "0 0 0 50 0.33 0.33 0.33 S\n");
}

TEST(ProjectedEps, FacesAreWrittenFarToNearByCentroid) {
    // Three triangles at window depths 0.5, 0.9 and 0.25 (object z 0, 0.8,
    // -0.5), listed in that order.
    const char* obj =
        "v -1 -1 0\nv 0 -1 0\nv -1 0 0\n"
        "v -1 -1 0.8\nv 1 -1 0.8\nv -1 1 0.8\n"
        "v 0 0 -0.5\nv 1 0 -0.5\nv 0 1 -0.5\n"
        "f 1 2 3\nf 4 5 6\nf 7 8 9\n";
    EXPECT_EQ(projectedFaces(obj), "0 0 200 0 0 100 T\n0 0 100 0 0 50 T\n100 50 200 50 100 100 T\n");
}

TEST(ProjectedEps, TheTextureLayoutUsesTheTextureCoordinates) {
    // Positions face away; the layout faces the view.
    const char* obj = "v 0 0 0\nv 0 1 0\nv 1 0 0\nvt -1 -1\nvt 0 -1\nvt -1 0\nf 1/1 2/2 3/3\n";
    EXPECT_EQ(projectedFaces(obj, false), "");
    EXPECT_EQ(projectedFaces(obj, true), "0 0 100 0 0 50 T\n");
}

// The layout hides nothing: a flipped texture triangle is filled in the
// view's pink and outlined side by side; one seen from behind is drawn as
// it is. In 3-D the same faces are culled as ever.
TEST(ProjectedEps, TheTextureLayoutDrawsEveryFaceTheFlippedOnesInPink) {
    //  (-1,0) 2
    //         |\     texture triangle 1 2 3 runs clockwise:
    //         | \    flipped, Face::marked
    //  (-1,-1)1--3 (0,-1)
    const char* flipped = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt -1 -1\nvt -1 0\nvt 0 -1\nf 1/1 2/2 3/3\n";
    const char* layoutUp = "v 0 0 0\nv 0 1 0\nv 1 0 0\nvt -1 -1\nvt 0 -1\nvt -1 0\nf 1/1 2/2 3/3\n";
    Projection mirrored = windowProjection();
    mirrored.modelView[0] = -1.0;  // the layout seen from behind
    struct Case {
        const char* label;
        const char* obj;
        bool drawUV;
        Projection projection;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"flipped, layout", flipped, true, windowProjection(),
         "0 0 0 50 100 0 0.9 0.7 0.7 L\n"
         "0 50 100 0 0.33 0.33 0.33 S\n"
         "0 0 0 50 0.33 0.33 0.33 S\n"
         "0 0 100 0 0.33 0.33 0.33 S\n"},
        {"flipped, 3-D", flipped, false, windowProjection(), "100 50 200 50 100 100 T\n"},
        {"layout from behind", layoutUp, true, mirrored, "200 0 100 0 200 50 T\n"},
        {"3-D from behind", "v -1 -1 0\nv 0 -1 0\nv -1 0 0\nf 1 3 2\n", false, windowProjection(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projectedFaces(c.obj, c.drawUV, c.projection), c.expected) << c.label;
    }
}

TEST(ProjectedEps, ProjectionDividesByW) {
    Projection p = windowProjection();
    // A perspective divide: w = -z_eye, as gluPerspective makes it.
    p.projection[11] = -1.0;
    p.projection[15] = 0.0;
    Vector3 out(7, 7, 7);
    EXPECT_TRUE(p.project({0.5, 0.25, -2.0}, out));
    EXPECT_DOUBLE_EQ(out.x, (0.5 / 2.0 * 0.5 + 0.5) * 200.0);
    EXPECT_DOUBLE_EQ(out.y, (0.25 / 2.0 * 0.5 + 0.5) * 100.0);
    EXPECT_DOUBLE_EQ(out.z, (-2.0 / 2.0) * 0.5 + 0.5);
    const Vector3 before = out;
    EXPECT_FALSE(p.project({0.5, 0.25, 0.0}, out));  // in the eye's plane
    EXPECT_EQ(out, before);
    // A face with a corner there is left out rather than written with
    // numbers PostScript cannot read.
    EXPECT_EQ(projectedFaces("v -1 -1 -2\nv 1 -1 -2\nv 0 1 0\nf 1 2 3\n", false, p), "");
}

TEST(ProjectedEps, FilesAreWrittenWholeOrNotAtAll) {
    TempDir dir;
    Mesh mesh;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(readObjText("v -1 -1 0\nv 0 -1 0\nv -1 0 0\nf 1 2 3\n", mesh), kReadSuccess);
    }
    EpsWriter writer;
    const std::string name = dir.file("wire.eps");
    ASSERT_TRUE(writer.saveProjectedEps(name, mesh, false, projectedView(), windowProjection()));
    EXPECT_EQ(contents(name), std::string(kProjectedPrologue) + "0 0 100 0 0 50 T\n");
    EXPECT_FALSE(writer.saveProjectedEps("/dev/full", mesh, false, projectedView(), windowProjection()));
    EXPECT_FALSE(writer.saveProjectedEps(dir.file("missing/wire.eps"), mesh, false, projectedView(),
                                         windowProjection()));
    EXPECT_EQ(contents(name), std::string(kProjectedPrologue) + "0 0 100 0 0 50 T\n");
}
