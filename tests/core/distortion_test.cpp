// The distortion measures, their summary text and the plot colours, on
// numbers and small meshes; and distortion 1 for a similarity map over every
// test mesh.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/TestMeshes.h"
#include "distortion/Distortion.h"
#include "distortion/PlotColours.h"
#include "test_util.h"

using namespace testutil;
using namespace distortion;

namespace {

// NaN serves both as bad input and as the expected result of a degenerate face. It is unequal even
// to itself, so the tests look for it with std::isnan or by its printed text, not with EXPECT_EQ
// on the number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a mesh from OBJ text, with the reader's console output dropped. The sink ends with this
// function, so a ConsoleCapture opened afterwards by the test holds only what the measured call
// prints. A failed read is recorded with EXPECT, since ASSERT can't be used in a function that
// returns a value; the caller gets the mesh object even then.
std::unique_ptr<Mesh> meshOf(const char* obj) {
    auto mesh = std::make_unique<Mesh>();
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    EXPECT_EQ(readObjText(obj, *mesh), kReadSuccess);
    return mesh;
}

}  // namespace

// ---- one face ----

TEST(Jacobian, OfAStretchAndAShear) {
    // Texture (0,0), (2,0), (0,1) onto surface (0,0), (1,0), (0,1): the map
    // halves one direction. Corner 1 is the origin of the frame.
    Jacobian j;
    // The three texture sides come first, then the three surface sides, both in the order 0-1,
    // 1-2, 2-0. Here 0-1 shrinks from 2 to 1, 1-2 from sqrt 5 to sqrt 2, and 2-0 keeps its length
    // 1.
    ASSERT_TRUE(computeJacobian(2.0, std::sqrt(5.0), 1.0, 1.0, std::sqrt(2.0), 1.0, j));
    // Singular values 1 and 1/2 whatever the frame.
    const double det = j.j11 * j.j22 - j.j21 * j.j12;
    EXPECT_NEAR(det, 0.5, 1e-12);
    // Half the sum of the squared singular values: (1 + 1/4) / 2 = 0.625.
    EXPECT_NEAR(stretchSquared(j), (1.0 + 0.25) / 2.0, 1e-12);
    // The larger singular value over the smaller, 1 / 0.5 = 2, so uniform scaling has no effect on
    // it.
    EXPECT_NEAR(quasiConformalFactor(j), 2.0, 1e-12);
    EXPECT_EQ(j.j21, 0.0);
    EXPECT_DOUBLE_EQ(j.j11, 0.5);  // the side 1 -> 0 along x, scaled from 2 to 1
    EXPECT_GT(j.j22, 0.0);
}

TEST(Jacobian, IdentityAndSimilarityGiveFactorOne) {
    Jacobian j;
    // A 3-4-5 triangle onto one twice its size: both singular values are 2, so the factor is 2 / 2
    // = 1 while the squared stretch is (4 + 4) / 2 = 4.
    ASSERT_TRUE(computeJacobian(3.0, 4.0, 5.0, 6.0, 8.0, 10.0, j));
    // A looser bound than for the stretch: near 1 the factor's error is about the root of the
    // rounding error, and the root of 1e-16 is 1e-8.
    EXPECT_NEAR(quasiConformalFactor(j), 1.0, 1e-7);
    EXPECT_NEAR(stretchSquared(j), 4.0, 1e-12);
    // Rounding can make K fall just below 1: the factor stays 1.
    EXPECT_EQ(quasiConformalFactor({1.0, 0.0, 0.0, 1.0 + 1e-16}), 1.0);
}

TEST(Jacobian, DegenerateTrianglesPrintTheirLineAndLeaveTheJacobian) {
    // 1, t, 1 are the sides of a right triangle with unit legs. It fills the sound half of each
    // case, so just one of the two triangles is at fault and both halves get checked.
    const double t = std::sqrt(2.0);
    const struct {
        const char* name;
        double a, b, c, d, e, f;
    } cases[] = {
        {"zero texture side", 0.0, 1.0, 1.0, 1.0, t, 1.0},
        {"zero surface side", 1.0, t, 1.0, 1.0, 1.0, 0.0},
        {"collinear texture", 1.0, 1.0, 2.0, 1.0, t, 1.0},
        {"collinear surface", 1.0, t, 1.0, 2.0, 1.0, 1.0},
        {"texture sides out of order", 1.0, 3.0, 1.0, 1.0, t, 1.0},
        {"negative side", 1.0, t, -1.0, 1.0, t, 1.0},
        {"no number", kNaN, t, 1.0, 1.0, t, 1.0},
        {"infinite side", kInf, t, 1.0, 1.0, t, 1.0},
        // Passes the inequality, but the angle at corner 1 rounds to pi.
        {"sliver", 0.6043345092545155, 1.3940154045617525, 1.998349913816268, 1.0, t, 1.0},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the comparison below proves one line per call and
        // not a total over the cases.
        ConsoleCapture cap;
        // Four recognisable values: a failing call must return false before it writes to the
        // Jacobian, so the caller's old numbers are still there afterwards.
        Jacobian j{7.0, 8.0, 9.0, 10.0};
        EXPECT_FALSE(computeJacobian(c.a, c.b, c.c, c.d, c.e, c.f, j)) << c.name;
        EXPECT_EQ(cap.lines, Lines{out("Degenetate triangle")}) << c.name;
        EXPECT_EQ(j.j11, 7.0) << c.name;
        EXPECT_EQ(j.j22, 10.0) << c.name;
    }
}

TEST(TriangleArea, FromSidesAndDegenerate) {
    {
        ConsoleCapture cap;
        // Sound triangles give the area and print nothing: legs 3 and 4 give 6, unit legs give
        // 0.5.
        EXPECT_NEAR(triangleArea(3.0, 4.0, 5.0), 6.0, 1e-12);
        EXPECT_NEAR(triangleArea(1.0, 1.0, std::sqrt(2.0)), 0.5, 1e-12);
        EXPECT_TRUE(cap.lines.empty());
    }
    // Each of these returns exactly 0 and prints one line, so a caller can test the area against
    // 0. The sliver has its longest side first here, where the Jacobian's case has it last: the
    // flat angle is the one opposite that side, between the second and third arguments.
    for (const auto& s : std::vector<std::vector<double>>{
             {0.0, 1.0, 1.0},
             {1.0, 1.0, 2.0},
             {1.0, 3.0, 1.0},
             {-1.0, 1.0, 1.0},
             {kNaN, 1.0, 1.0},
             {1.998349913816268, 0.6043345092545155, 1.3940154045617525}}) {  // a sliver: its angle rounds to pi
        ConsoleCapture cap;
        EXPECT_EQ(triangleArea(s[0], s[1], s[2]), 0.0) << s[0] << " " << s[1] << " " << s[2];
        EXPECT_EQ(cap.lines, Lines{out("Degenetate triangle")});
    }
}

// ---- the summary text ----

TEST(Report, NumbersInTheDefaultSixDigitFormat) {
    EXPECT_EQ(toText(2.0), "2");
    EXPECT_EQ(toText(std::sqrt(1.25)), "1.11803");
    EXPECT_EQ(toText(std::exp(3.0)), "20.0855");
    EXPECT_EQ(toText(0.75), "0.75");
    // Six significant digits, not six decimals: large and tiny numbers switch to an exponent, and
    // trailing zeros are dropped, as in 1.234e-05 below.
    EXPECT_EQ(toText(1234567.0), "1.23457e+06");
    EXPECT_EQ(toText(0.00001234), "1.234e-05");
    EXPECT_EQ(toText(-1.0), "-1");
    EXPECT_EQ(toText(kNaN), "nan");
    // The sign of a NaN must not reach the text; a plain stream may print it as "-nan" on some
    // platforms.
    EXPECT_EQ(toText(-kNaN), "nan");
}

TEST(Report, EightLinesWithTheirLabels) {
    // Only the six printed fields are set; the area sums are not part of the text.
    Statistics s;
    s.averageQuasiConformal = 2.0;
    // Kept as a square and printed as its root: sqrt(1.25) = 1.11803. The maximum stretch below is
    // printed as stored, 1.125.
    s.averageStretchSq = 1.25;
    s.minAreaRatio = 0.75;
    s.maxAreaRatio = 1.5;
    s.maxQuasiConformal = (3.0 + std::sqrt(5.0)) / 2.0;
    s.maxStretchSq = 1.125;
    EXPECT_EQ(reportLines(s), (std::vector<std::string>{" * Errors: -------------------------  *",
                                                         "Average quasi conformal: 2",
                                                         "Average stretch sqrt:    1.11803",
                                                         "Min area ratio:          0.75",
                                                         "Max area ratio:          1.5",
                                                         "Max quasi conformal:     2.61803",
                                                         "Max streatch:            1.125",
                                                         " * ---------------------------------  *"}));
}

// ---- whole meshes ----

TEST(Measure, NoFacesGivesNanAveragesAndStartExtremes) {
    auto mesh = meshOf("v 0 0 0\nv 1 0 0\nvt 0 0\nvt 1 0\n");
    // The texture coordinates count even though no face refers to them, so the mesh is measured as
    // one with a texture map.
    ASSERT_TRUE(mesh->hasUV);
    ConsoleCapture cap;
    const Measures m = measureDistortion(*mesh);
    EXPECT_TRUE(cap.lines.empty());
    EXPECT_TRUE(m.quasiConformal.empty());
    // With nothing to average the two averages are nan, while the extremes keep their start value
    // of -1, which no real ratio or factor can have.
    const std::vector<std::string> lines = reportLines(m.statistics);
    EXPECT_EQ(lines[1], "Average quasi conformal: nan");
    EXPECT_EQ(lines[2], "Average stretch sqrt:    nan");
    EXPECT_EQ(lines[3], "Min area ratio:          -1");
    EXPECT_EQ(lines[4], "Max area ratio:          -1");
    EXPECT_EQ(lines[5], "Max quasi conformal:     -1");
    EXPECT_EQ(lines[6], "Max streatch:            -1");
}

TEST(Measure, DegenerateFacesAreListedAndLeftOutOfEverySum) {
    // Face 0: a right triangle mapped onto itself. Face 1: its texture
    // triangle is a segment. Face 2: its surface triangle is a segment.
    // Face 3: both are segments. Face 4: another copy of face 0, stretched
    // twice along u in texture space.
    auto mesh = meshOf(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "v 2 0 0\nv 3 0 0\nv 2 1 0\n"
        "v 4 0 0\nv 5 0 0\nv 6 0 0\n"
        "v 7 0 0\nv 8 0 0\nv 9 0 0\n"
        "v 10 0 0\nv 11 0 0\nv 10 1 0\n"
        "vt 0 0\nvt 1 0\nvt 0 1\n"
        "vt 2 0\nvt 3 0\nvt 4 0\n"
        "vt 4 0\nvt 5 0\nvt 4 1\n"
        "vt 7 0\nvt 8 0\nvt 9 0\n"
        "vt 10 0\nvt 12 0\nvt 10 1\n"
        "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\nf 7/7 8/8 9/9\nf 10/10 11/11 12/12\nf 13/13 14/14 15/15\n");
    ConsoleCapture cap;
    const Measures m = measureDistortion(*mesh);
    // Jacobian and texture area for face 1; Jacobian and surface area for
    // face 2; all three for face 3.
    EXPECT_EQ(cap.lines, Lines(7, out("Degenetate triangle")));
    // Indices into the mesh's faces, counted from 0 and in face order, unlike the 1-based numbers
    // in the OBJ text.
    EXPECT_EQ(m.degenerateFaces, (std::vector<int>{1, 2, 3}));
    // A degenerate face keeps its slot, filled with NaN, so the per-face lists can still be
    // indexed by face number.
    for (int i : {1, 2, 3}) {
        EXPECT_TRUE(std::isnan(m.quasiConformal[i])) << i;
        EXPECT_TRUE(std::isnan(m.areaRatio[i])) << i;
        EXPECT_TRUE(std::isnan(m.stretchSq[i])) << i;
    }
    // Only faces 0 and 4 count: texture areas 0.5 and 1, surface areas 0.5
    // and 0.5, so k = 1.5.
    const Statistics& s = m.statistics;
    // Face 2 has a sound texture triangle and face 1 a sound surface triangle, each of area 0.5.
    // Neither may be added, or the sums would be 2 and 1.5 and k would change for the good faces
    // too.
    EXPECT_DOUBLE_EQ(s.textureAreaSum, 1.5);
    EXPECT_DOUBLE_EQ(s.surfaceAreaSum, 1.0);
    EXPECT_NEAR(m.quasiConformal[0], 1.0, 1e-7);
    EXPECT_NEAR(m.quasiConformal[4], 2.0, 1e-12);
    // k times surface area over texture area: 1.5 * 0.5 / 0.5 = 1.5 for face 0 and 1.5 * 0.5 / 1 =
    // 0.75 for face 4.
    EXPECT_NEAR(m.areaRatio[0], 1.5, 1e-12);
    EXPECT_NEAR(m.areaRatio[4], 0.75, 1e-12);
    EXPECT_NEAR(m.stretchSq[0], 1.5, 1e-12);
    // The squared stretch is scaled by k as well: 1.5 * 0.625 = 0.9375.
    EXPECT_NEAR(m.stretchSq[4], 1.5 * (0.25 + 1.0) / 2.0, 1e-12);
    // A plain mean over the two counted faces, (1 + 2) / 2. Weighting by texture area would give
    // (0.5 * 1 + 1 * 2) / 1.5 = 1.67, and dividing by all five faces 0.6.
    EXPECT_NEAR(s.averageQuasiConformal, 1.5, 1e-7);
    EXPECT_NEAR(s.averageStretchSq, (1.5 + 0.9375) / 2.0, 1e-12);
    EXPECT_NEAR(s.maxQuasiConformal, 2.0, 1e-12);
    EXPECT_NEAR(s.minAreaRatio, 0.75, 1e-12);
    EXPECT_NEAR(s.maxAreaRatio, 1.5, 1e-12);
    EXPECT_NEAR(s.maxStretchSq, 1.5, 1e-12);
}

TEST(Measure, OnlyDegenerateFacesReadLikeNoFaces) {
    auto mesh = meshOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 2 0\nf 1/1 2/2 3/3\n");
    // The measuring prints its degenerate lines here too; they are checked in the test above and
    // only dropped in this one.
    console::ScopedSink quiet([](console::Stream, std::string_view) {});
    const Measures m = measureDistortion(*mesh);
    EXPECT_EQ(m.degenerateFaces, std::vector<int>{0});
    const std::vector<std::string> lines = reportLines(m.statistics);
    EXPECT_EQ(lines[1], "Average quasi conformal: nan");
    EXPECT_EQ(lines[3], "Min area ratio:          -1");
    EXPECT_EQ(lines.size(), 8u);
}

// A similarity of space (scale, turn, mirror, shift) as the texture map of
// every test mesh: every face measures 1 on all three measures.
TEST(Measure, SimilarityMapGivesDistortionOneOnEveryTestMesh) {
    for (const testmeshes::TestMesh& t : testmeshes::all()) {
        SCOPED_TRACE(t.name);
        std::unique_ptr<Mesh> mesh = testmeshes::load(t);
        ASSERT_NE(mesh, nullptr);
        // With scale 2.5 the texture areas are 6.25 times the surface areas, so k = 6.25. The map
        // back to the surface has squared stretch 1 / 6.25, and k brings both it and the area
        // ratio to 1.
        const double s = 2.5;
        const double c = std::cos(0.7), n = std::sin(0.7);
        for (Vertex* v : mesh->vertices) {
            const Vector3& p = v->position;
            // Turn about z, mirror in x, scale, shift.
            v->texCoord = Vector3(-s * (c * p.x - n * p.y) + 3.0, s * (n * p.x + c * p.y) - 1.0, s * p.z + 0.5);
        }
        // Set by hand, as the coordinates were written straight into the vertices and not read
        // from a file.
        mesh->hasUV = true;
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        const Measures m = measureDistortion(*mesh);
        // Needed for the maxima below to mean anything: std::max with a NaN as second argument
        // keeps the first, so a degenerate face would pass through the loop unseen.
        EXPECT_TRUE(m.degenerateFaces.empty());
        double worstQc = 0.0, worstArea = 0.0, worstStretch = 0.0;
        for (std::size_t i = 0; i < m.quasiConformal.size(); ++i) {
            worstQc = std::max(worstQc, std::abs(m.quasiConformal[i] - 1.0));
            worstArea = std::max(worstArea, std::abs(m.areaRatio[i] - 1.0));
            worstStretch = std::max(worstStretch, std::abs(m.stretchSq[i] - 1.0));
        }
        EXPECT_LT(worstQc, 1e-4);  // the factor grows like the root of the rounding
        EXPECT_LT(worstArea, 1e-8);
        EXPECT_LT(worstStretch, 1e-8);
        for (const std::string& line : reportLines(m.statistics)) {
            // Picks the six lines with a number: the closing line has no colon, and the heading
            // has one but also the word "Errors".
            if (line.find(':') != std::string::npos && line.find("Errors") == std::string::npos) {
                EXPECT_EQ(line.substr(line.size() - 2), " 1") << line;
            }
        }
    }
}

// ---- plot colours ----

TEST(PlotColours, HsvToRgbBySector) {
    // Hue runs once round the circle from 0 to 1, six sectors of 1/6 each, and 1 is red again. For
    // the violet case, 4.5 sixths at saturation 0.5, blue is full, green is 1 - 0.5 = 0.5, and
    // red, half way up its sector, is 0.75.
    const struct {
        double h, s, v;
        Vector3 rgb;
    } cases[] = {
        {0.0, 0.0, 0.4, {0.4, 0.4, 0.4}},       {0.0, 1.0, 1.0, {1.0, 0.0, 0.0}},
        {1.0, 1.0, 1.0, {1.0, 0.0, 0.0}},       {1.0 / 6.0, 1.0, 1.0, {1.0, 1.0, 0.0}},
        {2.0 / 6.0, 1.0, 1.0, {0.0, 1.0, 0.0}}, {3.0 / 6.0, 1.0, 1.0, {0.0, 1.0, 1.0}},
        {4.0 / 6.0, 1.0, 1.0, {0.0, 0.0, 1.0}}, {5.0 / 6.0, 1.0, 1.0, {1.0, 0.0, 1.0}},
        {0.5 / 6.0, 1.0, 1.0, {1.0, 0.5, 0.0}}, {4.5 / 6.0, 0.5, 1.0, {0.75, 0.5, 1.0}},
        {0.0, 0.0, 2.0, {1.0, 1.0, 1.0}},  // clamped
    };
    for (const auto& c : cases) {
        const Vector3 rgb = hsvToRgb(c.h, c.s, c.v);
        EXPECT_NEAR(rgb.x, c.rgb.x, 1e-12) << c.h;
        EXPECT_NEAR(rgb.y, c.rgb.y, 1e-12) << c.h;
        EXPECT_NEAR(rgb.z, c.rgb.z, 1e-12) << c.h;
    }
}

TEST(PlotColours, RampFromBlueThroughCyanGreenYellowToRed) {
    const auto ramp = colourRamp();
    // The inner stops lie one below 64, 128 and 192: with hue (1 - (k + 1) / 256) * 2/3, entry 63
    // gets 1/2, cyan, and entry 127 gets 1/3, green. Entry 0 is full blue.
    const struct {
        int k, r, g, b;
    } entries[] = {{0, 76, 76, 255}, {63, 76, 255, 255}, {127, 76, 255, 76}, {191, 255, 255, 76}, {255, 255, 76, 76}};
    for (const auto& e : entries) {
        EXPECT_EQ(ramp[3 * e.k], e.r) << e.k;
        EXPECT_EQ(ramp[3 * e.k + 1], e.g) << e.k;
        EXPECT_EQ(ramp[3 * e.k + 2], e.b) << e.k;
    }
    // Entry 1 already moves off blue: hue (1 - 2/256) * 2/3.
    EXPECT_EQ(ramp[3 * 1 + 0], 76);
    EXPECT_GT(ramp[3 * 1 + 1], 76);
}

TEST(PlotColours, CoordinateForEachMeasureAndCutOff) {
    // The cut-off C is passed as its logarithm L, so C = exp(3), about 20.09. Mode 1 runs linearly
    // from 1 to C. Modes 2 and 3 run in the logarithm from 1/C to C with 1 in the middle: sqrt C
    // gives 0.5 + 1.5 / 6 = 0.75. Values outside are held at the ends.
    const double L = 3.0, C = std::exp(3.0);
    const struct {
        const char* name;
        int mode;
        double value, logCutOff, t;
    } cases[] = {
        {"conformal face", 1, 1.0, L, 0.0},
        {"at the cut-off", 1, C, L, 1.0},
        {"beyond the cut-off", 1, 3 * C, L, 1.0},
        {"half way", 1, 1.0 + (C - 1.0) / 2.0, L, 0.5},
        {"area ratio 1", 2, 1.0, L, 0.5},
        {"area ratio C", 2, C, L, 1.0},
        {"area ratio 1/C", 2, 1.0 / C, L, 0.0},
        {"area ratio beyond 1/C", 2, 0.1 / C, L, 0.0},
        {"area ratio sqrt C", 2, std::exp(1.5), L, 0.75},
        {"stretch 1", 3, 1.0, L, 0.5},
        {"stretch C", 3, C, L, 1.0},
        {"stretch beyond C", 3, 5 * C, L, 1.0},
        // A cut-off of exactly 1: every value at the end it lies towards,
        // the neutral value in the middle.
        {"cut-off 1, conformal", 1, 1.0, 0.0, 0.5},
        {"cut-off 1, anisotropic", 1, 1.0001, 0.0, 1.0},
        {"cut-off 1, area ratio 1", 2, 1.0, 0.0, 0.5},
        {"cut-off 1, area above", 2, 1.5, 0.0, 1.0},
        {"cut-off 1, area below", 2, 0.5, 0.0, 0.0},
        {"cut-off 1, stretch 1", 3, 1.0, 0.0, 0.5},
        {"cut-off 1, stretch below", 3, 0.99, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(plotCoordinate(c.mode, c.value, c.logCutOff), c.t, 1e-12) << c.name;
    }
    // A degenerate face (NaN) has no coordinate, under every plot.
    for (int mode : {1, 2, 3}) {
        // NaN must come through the clamping and the special case of cut-off 1, whose logarithm is
        // 0, and not end up as a colour of the ramp.
        EXPECT_TRUE(std::isnan(plotCoordinate(mode, kNaN, L)));
        EXPECT_TRUE(std::isnan(plotCoordinate(mode, kNaN, 0.0)));
    }
}

TEST(PlotColours, FaceColourIsTheRampEntryOrTheNeutralGrey) {
    const auto ramp = colourRamp();
    // The colours are compared exactly, so the bytes are divided by 255 in double here; a division
    // in float would give other values.
    auto entry = [&](int k) { return Vector3(ramp[3 * k] / 255.0, ramp[3 * k + 1] / 255.0, ramp[3 * k + 2] / 255.0); };
    EXPECT_EQ(rampEntry(0.0), 0);
    EXPECT_EQ(rampEntry(0.5), 128);
    // The end of the range must stay on the last entry; one further would read past the ramp.
    EXPECT_EQ(rampEntry(1.0), 255);
    EXPECT_EQ(rampEntry(0.999), 255);
    EXPECT_EQ(rampEntry(0.25), 64);
    EXPECT_EQ(plotColour(1, 1.0, 3.0), entry(0));
    // 100 lies beyond the cut-off of about 20.09, so it is held at the last entry.
    EXPECT_EQ(plotColour(1, 100.0, 3.0), entry(255));
    EXPECT_EQ(plotColour(2, 1.0, 3.0), entry(128));
    EXPECT_EQ(plotColour(3, 1.0, 0.0), entry(128));
    EXPECT_EQ(plotColour(3, 2.0, 0.0), entry(255));
    for (int mode : {1, 2, 3}) {
        EXPECT_EQ(plotColour(mode, kNaN, 3.0), kNeutralColour);
    }
    // The grey is none of the ramp's colours.
    for (int k = 0; k < kRampSize; ++k) {
        EXPECT_NE(entry(k), kNeutralColour);
    }
    // exp(6) is beyond the cut-off exp(3) and is held at 1. The NaN keeps its place, so the list
    // still matches the faces one to one; 0.5 and 1 are exact in float and can be compared with
    // EXPECT_EQ.
    const std::vector<float> t = plotCoordinates(2, {1.0, std::exp(6.0), kNaN}, 3.0);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], 0.5f);
    EXPECT_EQ(t[1], 1.0f);
    EXPECT_TRUE(std::isnan(t[2]));
}
