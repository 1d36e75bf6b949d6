// The distortion plots' legend: the area-weighted histogram over the ramp's
// coordinate range, the layout and its size rule, and its PostScript.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "distortion/Distortion.h"
#include "distortion/Legend.h"
#include "distortion/PlotColours.h"
#include "export/EpsWriter.h"
#include "io/ObjReader.h"
#include "mesh/Mesh.h"

using namespace distortion;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kC = std::exp(3.0);  // the default cut-off

// The bins that hold area, with their shares.
std::vector<std::pair<int, double>> filled(const Histogram& h) {
    std::vector<std::pair<int, double>> out;
    for (std::size_t k = 0; k < h.bins.size(); ++k) {
        if (h.bins[k] != 0.0) out.emplace_back(static_cast<int>(k), h.bins[k]);
    }
    return out;
}

std::string temporaryPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("vedu_legend_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name))
        .string();
}

}  // namespace

// ---- the face areas ----

TEST(LegendFaceAreas, AreTheSurfaceTrianglesOfTheFirstThreeCorners) {
    // 3 -------- 2     7 ---- 6
    // |      /   |     |      |   face 0 (0,1,2) and face 1 (0,2,3): area 1 each;
    // |  /       |     |      |   face 2, the quad 4 5 6 7, measured on 4 5 6: 1/2
    // 0 -------- 1     4 ---- 5
    const std::string path = temporaryPath("areas.obj");
    {
        std::ofstream out(path);
        out << "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
               "v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\n"
               "f 1 2 3\nf 1 3 4\nf 5 6 7 8\n";
    }
    Mesh mesh;
    {
        testutil::ConsoleCapture quiet;
        ASSERT_EQ(readObj(path, mesh), kReadSuccess);
    }
    std::filesystem::remove(path);
    const std::vector<double> areas = faceAreas(mesh);
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_DOUBLE_EQ(areas[0], 1.0);
    EXPECT_DOUBLE_EQ(areas[1], 1.0);
    EXPECT_DOUBLE_EQ(areas[2], 0.5);
}

// ---- the histogram ----

struct HistogramCase {
    const char* name;
    int mode;
    std::vector<double> values;
    std::vector<double> areas;
    double logCutOff;
    std::vector<std::pair<int, double>> bins;  // filled bins of 32 and their shares
    double beyond;
    int measured;
    int leftOut;
};

void PrintTo(const HistogramCase& c, std::ostream* os) { *os << c.name; }

class HistogramCases : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(HistogramCases, SharesOfTheMeasuredArea) {
    const HistogramCase& c = GetParam();
    const Histogram h = histogram(c.mode, c.values, c.areas, c.logCutOff);
    ASSERT_EQ(h.bins.size(), static_cast<std::size_t>(kLegendBins));
    const auto got = filled(h);
    ASSERT_EQ(got.size(), c.bins.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, c.bins[i].first) << "bin " << i;
        EXPECT_NEAR(got[i].second, c.bins[i].second, 1e-12) << "bin " << c.bins[i].first;
    }
    EXPECT_NEAR(h.beyondCutOff, c.beyond, 1e-12);
    EXPECT_EQ(h.measuredFaces, c.measured);
    EXPECT_EQ(h.leftOut, c.leftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Legend, HistogramCases,
    ::testing::Values(
        // Quasi-conformal 1 lies at coordinate 0, C at 1 (the last bin), 2C
        // beyond it; each weighs by its area, not by its count.
        HistogramCase{"QuasiConformalAreaWeighted", kQuasiConformalPlot, {1.0, 1.0, kC, 2.0 * kC}, {1.0, 3.0, 2.0, 2.0},
                      3.0, {{0, 0.5}, {31, 0.5}}, 0.25, 4, 0},
        // (q - 1) / (C - 1) = 0.52, 0.96/32 and 1.5/32: bins 16, 0 and 1.
        HistogramCase{"QuasiConformalBins", kQuasiConformalPlot,
                      {1.0 + 0.52 * (kC - 1.0), 1.0 + 0.03 * (kC - 1.0), 1.0 + 1.5 / 32.0 * (kC - 1.0)}, {1.0, 1.0, 2.0},
                      3.0, {{0, 0.25}, {1, 0.5}, {16, 0.25}}, 0.0, 3, 0},
        // Area ratio over ln(value) / 6 + 1/2: just above 1/C in the first
        // bin, 1 at the middle, e^1.6 at 0.77, just below C in the last;
        // below 1/C and above C are beyond: two faces of six, whatever
        // their areas.
        HistogramCase{"AreaRatioOverTheLogScale", kAreaPlot,
                      {1.01 / kC, 1.0, std::exp(1.6), 0.99 * kC, 0.5 / kC, 3.0 * kC}, {1.0, 1.0, 1.0, 1.0, 2.0, 2.0}, 3.0,
                      {{0, 3.0 / 8.0}, {16, 1.0 / 8.0}, {24, 1.0 / 8.0}, {31, 3.0 / 8.0}}, 1.0 / 3.0, 6, 0},
        // Stretch with cut-off 2: 4 is beyond, 0.51 near the low end is not.
        HistogramCase{"StretchWithItsOwnCutOff", kStretchPlot, {0.51, 4.0}, {1.0, 1.0}, std::log(2.0),
                      {{0, 0.5}, {31, 0.5}}, 0.5, 2, 0},
        // Degenerate faces (NaN) and faces without area stay out of it.
        HistogramCase{"DegenerateAndAreaLessFacesLeftOut", kQuasiConformalPlot, {kNaN, 1.0, 1.0, kC, 2.0},
                      {1.0, 0.0, 1.0, kNaN, 1.0}, 3.0, {{0, 0.5}, {1, 0.5}}, 0.0, 2, 3},
        // Nothing measured: no shares at all.
        HistogramCase{"NothingMeasured", kAreaPlot, {kNaN}, {1.0}, 3.0, {}, 0.0, 0, 1}),
    [](const ::testing::TestParamInfo<HistogramCase>& p) { return std::string(p.param.name); });

TEST(LegendHistogram, OfAMeasuredMeshMatchesItsTables) {
    // The unit square as (0,1,2) and (0,2,3), its texture stretched at the
    // top: quasi-conformal 1 and (3 + sqrt 5) / 2, each face half the area.
    Mesh mesh;
    {
        testutil::ConsoleCapture quiet;
        ASSERT_EQ(readObjText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 2\n"
                              "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
                              mesh),
                  kReadSuccess);
    }
    testutil::ConsoleCapture quiet;
    const Measures m = measureDistortion(mesh);
    const Histogram h = histogram(kQuasiConformalPlot, m.quasiConformal, faceAreas(mesh), 3.0);
    const int second = static_cast<int>((m.quasiConformal[1] - 1.0) / (kC - 1.0) * kLegendBins);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(filled(h), (std::vector<std::pair<int, double>>{{0, 0.5}, {second, 0.5}}));
    EXPECT_DOUBLE_EQ(h.measuredArea, 1.0);
    // A cut-off of 1.5 puts the second face beyond it.
    EXPECT_DOUBLE_EQ(histogram(kQuasiConformalPlot, m.quasiConformal, faceAreas(mesh), std::log(1.5)).beyondCutOff,
                     0.5);
}

TEST(LegendHistogram, NoBinsWithoutAPlot) {
    EXPECT_TRUE(histogram(kNoPlot, {1.0}, {1.0}, 3.0).bins.empty());
    EXPECT_TRUE(histogram(kAreaPlot, {1.0}, {1.0}, 3.0, 0).bins.empty());
}

// ---- the layout ----

namespace {

LegendContent content(int mode, std::vector<double> bins = {}, double beyond = 0.0, double logCutOff = 3.0) {
    LegendContent c;
    c.mode = mode;
    c.logCutOff = logCutOff;
    c.histogram.bins = bins.empty() ? std::vector<double>(kLegendBins, 0.0) : std::move(bins);
    c.histogram.beyondCutOff = beyond;
    c.key = 7;
    return c;
}

bool inside(const LegendRect& r, const LegendRect& in) {
    return r.x >= in.x && r.y >= in.y && r.x + r.width <= in.x + in.width && r.y + r.height <= in.y + in.height;
}

std::vector<std::string> labelTexts(const LegendLayout& l) {
    std::vector<std::string> t;
    for (const LegendLabel& label : l.labels) t.push_back(label.text);
    return t;
}

}  // namespace

TEST(LegendLayout, RampEndsBarsAndLabelsInAFullSizeView) {
    std::vector<double> bins(kLegendBins, 0.0);
    bins[0] = 0.6;
    bins[5] = 0.3;
    bins[31] = 0.1;
    const auto layout = legendLayout(700, 560, 1.0, content(kQuasiConformalPlot, bins, 0.1));
    ASSERT_TRUE(layout);
    const LegendLayout& l = *layout;
    // Bottom right, at full size.
    EXPECT_EQ(l.frame.width, kLegendWidth);
    EXPECT_EQ(l.frame.height, kLegendHeight);
    EXPECT_EQ(l.frame.x + l.frame.width, 690);
    EXPECT_EQ(l.frame.y + l.frame.height, 550);

    ASSERT_EQ(l.rampCells.size(), static_cast<std::size_t>(kLegendBins));
    EXPECT_EQ(l.rampCells.front().colour, (LegendColour{76, 76, 255}));  // ramp entry 0
    EXPECT_EQ(l.rampCells.back().colour, (LegendColour{255, 76, 76}));   // ramp entry 255
    EXPECT_EQ(l.rampCells.front().x, l.ramp.x);
    EXPECT_EQ(l.rampCells.back().x + l.rampCells.back().width, l.ramp.x + l.ramp.width);
    for (std::size_t k = 1; k < l.rampCells.size(); ++k) {
        EXPECT_EQ(l.rampCells[k].x, l.rampCells[k - 1].x + l.rampCells[k - 1].width) << "cells side by side";
    }

    // One bar per filled bin, over its cell and in its colour, heights in
    // proportion to the shares, the tallest reaching the top.
    ASSERT_EQ(l.bars.size(), 3u);
    const int cells[] = {0, 5, 31};
    const double shares[] = {0.6, 0.3, 0.1};
    for (std::size_t i = 0; i < 3; ++i) {
        const LegendRect& bar = l.bars[i];
        const LegendRect& cell = l.rampCells[static_cast<std::size_t>(cells[i])];
        EXPECT_EQ(bar.x, cell.x);
        EXPECT_EQ(bar.width, cell.width);
        EXPECT_EQ(bar.colour, cell.colour);
        EXPECT_EQ(bar.y + bar.height, l.ramp.y) << "standing on the ramp";
        EXPECT_NEAR(bar.height, l.bars[0].height * shares[i] / 0.6, 1.0);
    }
    EXPECT_EQ(labelTexts(l), (std::vector<std::string>{"Quasi-conformal", "1", "20.0855",
                                                       "beyond cut-off: 10% of faces"}));
    for (const LegendRect& r : l.rects) EXPECT_TRUE(inside(r, l.frame));
    EXPECT_EQ(l.rects.front(), l.frame);  // the border first, then everything over it
}

TEST(LegendLayout, AreaAndStretchLabelBothEndsAndTheMiddle) {
    for (const auto& [mode, name] : {std::pair{kAreaPlot, "Area ratio"}, std::pair{kStretchPlot, "Squared stretch"}}) {
        const auto l = legendLayout(700, 560, 1.0, content(mode, {}, 0.00001, std::log(4.0)));
        ASSERT_TRUE(l);
        EXPECT_EQ(labelTexts(*l),
                  (std::vector<std::string>{name, "0.25", "1", "4", "beyond cut-off: <0.1% of faces"}));
        EXPECT_EQ(l->labels[1].align, LegendAlign::Left);
        EXPECT_EQ(l->labels[2].align, LegendAlign::Centre);
        EXPECT_EQ(l->labels[3].align, LegendAlign::Right);
        EXPECT_EQ(l->labels[1].x, l->ramp.x);
        EXPECT_EQ(l->labels[3].x, l->ramp.x + l->ramp.width);
        EXPECT_TRUE(l->bars.empty());  // no area: no bars
    }
    EXPECT_FALSE(legendLayout(700, 560, 1.0, content(kNoPlot)));
}

TEST(LegendLayout, NeverMoreThanAQuarterOfTheViewShrinksThenHides) {
    const LegendContent c = content(kAreaPlot);
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (int w = 20; w <= 1200; w += 23) {
            for (int h = 20; h <= 1000; h += 19) {
                const auto l = legendLayout(w, h, scale, c);
                const double factor =
                    std::min({1.0, w / (2.0 * kLegendWidth * scale), h / (2.0 * kLegendHeight * scale)});
                ASSERT_EQ(static_cast<bool>(l), factor >= kLegendMinimumFactor) << w << " x " << h << " at " << scale;
                if (!l) continue;
                const LegendRect& f = l->frame;
                EXPECT_LE(f.width * 2, w);
                EXPECT_LE(f.height * 2, h);
                EXPECT_LE(4.0 * f.width * f.height, static_cast<double>(w) * h);
                EXPECT_TRUE(inside(f, LegendRect{0, 0, w, h, {}}));
                EXPECT_NEAR(f.width, kLegendWidth * scale * factor, 1.0);  // shrunk in the view's proportion
                for (const LegendRect& r : l->rects) ASSERT_TRUE(inside(r, f));
                for (const LegendLabel& label : l->labels) {
                    EXPECT_GE(label.size, 1);
                    EXPECT_GT(label.baseline, f.y);
                    EXPECT_LT(label.baseline, f.y + f.height);
                }
            }
        }
    }
    // A small window: smaller, not gone; smaller still: gone.
    const auto small = legendLayout(300, 250, 1.0, c);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->frame.width, 150);
    EXPECT_LT(small->labels[0].size, 12);
    EXPECT_FALSE(legendLayout(230, 400, 1.0, c));
    EXPECT_FALSE(legendLayout(400, 150, 1.0, c));
}

// ---- the PostScript ----

TEST(LegendEps, StringsEscapeParenthesesAndBackslashes) {
    EXPECT_EQ(postScriptString("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
    EXPECT_EQ(postScriptString("12.5%"), "(12.5%)");
    EXPECT_EQ(postScriptString("\xc3\xa9\n"), "(\\303\\251\\012)");
}

TEST(LegendEps, FeedbackPictureEndsWithTheLegendBeforeItsTrailer) {
    EpsView view;
    view.viewport[2] = 700.0f;
    view.viewport[3] = 560.0f;
    EpsWriter plain;
    std::ostringstream without;
    plain.writeEps(without, view, 0, nullptr);

    std::vector<double> bins(kLegendBins, 0.0);
    bins[2] = 1.0;
    const auto layout = legendLayout(700, 560, 1.0, content(kQuasiConformalPlot, bins));
    ASSERT_TRUE(layout);
    EpsWriter writer;
    writer.legend = layout;
    std::ostringstream with;
    writer.writeEps(with, view, 0, nullptr);

    // The same picture with the legend put in before the trailer.
    const std::string trailer = "\ngrestore\nshowpage\n";
    const std::string a = without.str();
    const std::string b = with.str();
    ASSERT_TRUE(a.ends_with(trailer));
    ASSERT_TRUE(b.ends_with(trailer));
    const std::string body = a.substr(0, a.size() - trailer.size());
    ASSERT_TRUE(b.starts_with(body));
    const std::string legend = b.substr(body.size(), b.size() - body.size() - trailer.size());
    EXPECT_TRUE(legend.starts_with("\n% Legend\ngsave\n"));
    EXPECT_TRUE(legend.ends_with("grestore\n"));

    // Labels in Helvetica; the bar of bin 2 as a rectangle in the colour of
    // its cell, y counted up from the bottom.
    EXPECT_NE(legend.find("/Helvetica findfont 12 scalefont setfont\n"), std::string::npos);
    EXPECT_NE(legend.find("moveto (Quasi-conformal) show\n"), std::string::npos);
    EXPECT_NE(legend.find("moveto (1) show\n"), std::string::npos);
    EXPECT_NE(legend.find("moveto (20.0855) dup stringwidth pop neg 0 rmoveto show\n"), std::string::npos);
    EXPECT_NE(legend.find("(beyond cut-off: 0% of faces) show"), std::string::npos);
    ASSERT_EQ(layout->bars.size(), 1u);
    const LegendRect& bar = layout->bars[0];
    const LegendColour& c = bar.colour;
    std::ostringstream expected;
    expected << c.r / 255.0 << ' ' << c.g / 255.0 << ' ' << c.b / 255.0 << " setrgbcolor\n"
             << bar.x << ' ' << 560 - bar.y - bar.height << ' ' << bar.width << ' ' << bar.height << " rectfill\n";
    EXPECT_NE(legend.find(expected.str()), std::string::npos) << legend;
    std::size_t fills = 0;
    for (std::size_t at = legend.find(" rectfill\n"); at != std::string::npos; at = legend.find(" rectfill\n", at + 1)) {
        ++fills;
    }
    EXPECT_EQ(fills, layout->rects.size());

    // Set back to none, the picture is the plain one again.
    writer.legend.reset();
    std::ostringstream again;
    writer.writeEps(again, view, 0, nullptr);
    EXPECT_EQ(again.str(), a);
}
