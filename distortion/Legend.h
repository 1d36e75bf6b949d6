#pragma once

// The colour legend of a distortion plot: the ramp with its end values, the
// plot's name, and a histogram of the shown measure over the faces,
// area-weighted, in the ramp's colours, with the share of the measured
// faces whose measure lies beyond the cut-off.
//
// All of it is plain data: histogram() sums the faces once per measurement
// and cut-off, legendLayout() turns a histogram into rectangles and labels
// in the pixels of a view of a given size. The view paints them, the PNG
// snapshot paints them at the picture's size, and the EPS writer turns them
// into PostScript.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Mesh;

namespace distortion {

// Bars of the histogram, one per ramp cell shown under them.
inline constexpr int kLegendBins = 32;

// The area of every face's triangle of its first three corners on the
// surface (the triangle the measures compare), by Face::index.
std::vector<double> faceAreas(const Mesh& mesh);

struct Histogram {
    // Share of the measured area whose plot coordinate falls into each of
    // the equal bins over [0, 1] (bin k holds k/n <= t < (k+1)/n, the last
    // one also t = 1); the shares sum to 1 when any area was measured.
    std::vector<double> bins;
    double measuredArea = 0.0;  // sum of the areas of the faces counted
    int measuredFaces = 0;      // faces counted
    int leftOut = 0;            // faces with no measure (degenerate) or no usable area
    // Share of the measured faces beyond the cut-off C: quasi-conformal
    // distortion above C; area ratio or squared stretch above C or below
    // 1/C. 0 when nothing was measured.
    double beyondCutOff = 0.0;

    bool operator==(const Histogram&) const = default;
};

// The histogram of `table` (a measure per face, NaN for degenerate faces)
// under plot `mode` and cut-off e^logCutOff, each face weighted by its entry
// of `areas`. Faces whose measure is NaN, or whose area is not a positive
// number, are left out; so are entries beyond the shorter of the two tables.
// No bins for a mode that shows no plot or a bin count below 1.
Histogram histogram(int mode, const std::vector<double>& table, const std::vector<double>& areas,
                    double logCutOff, int binCount = kLegendBins);

// What the view needs to show the legend of the plot it draws.
struct LegendContent {
    int mode = 0;  // PlotMode
    double logCutOff = 3.0;
    Histogram histogram;
    std::uint64_t key = 0;  // changes whenever the plot's coordinates do

    bool operator==(const LegendContent&) const = default;
};

struct LegendColour {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;

    bool operator==(const LegendColour&) const = default;
};

// A filled rectangle in view pixels, origin at the top left, y down.
struct LegendRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    LegendColour colour;

    bool operator==(const LegendRect&) const = default;
};

enum class LegendAlign { Left, Centre, Right };

// A line of text: `x` is where its left end, middle or right end goes (by
// `align`), `baseline` the y of its baseline; `size` the font's pixel size.
struct LegendLabel {
    std::string text;
    int x = 0;
    int baseline = 0;
    int size = 10;
    LegendAlign align = LegendAlign::Left;
    LegendColour colour;

    bool operator==(const LegendLabel&) const = default;
};

struct LegendLayout {
    LegendRect frame;  // the whole legend: nothing of it lies outside
    // In drawing order: the border, the panel, the histogram's bars and the
    // ramp's cells.
    std::vector<LegendRect> rects;
    std::vector<LegendLabel> labels;  // the plot's name, the ramp's end values, the share beyond the cut-off
    // Where the ramp and its cells are, for those who look at the picture.
    LegendRect ramp;
    std::vector<LegendRect> rampCells;  // also in `rects`
    std::vector<LegendRect> bars;       // also in `rects`; empty bins have none

    bool operator==(const LegendLayout&) const = default;
};

// The legend's size at scale 1, in pixels, and the smallest fraction of it
// that is still shown.
inline constexpr int kLegendWidth = 200;
inline constexpr int kLegendHeight = 126;
inline constexpr double kLegendMinimumFactor = 0.6;

// The legend in the bottom right corner of a view of viewWidth x viewHeight
// pixels. `scale` is the size of a nominal pixel in view pixels (the
// screen's device pixel ratio; a picture's size over the view's). The
// legend keeps to half the view's width and half its height, so it never
// covers more than a quarter of the view: in a small view it shrinks, and
// below kLegendMinimumFactor of its size it is not shown (nothing). Nothing
// either for content that shows no plot.
std::optional<LegendLayout> legendLayout(int viewWidth, int viewHeight, double scale, const LegendContent& content);

// The colour of ramp cell k of n: ramp entries 0 (blue) to 255 (red) spread
// evenly over the cells, both ends included.
LegendColour rampCellColour(int k, int n);

// The plot's name as the legend shows it.
std::string plotName(int mode);

}  // namespace distortion
