/*
 * Summarises a per-face measure as an area-weighted histogram and lays it out as a small legend.
 * faceAreas supplies the weights, histogram sorts the faces into bins by the same plot coordinate
 * that colours the mesh, and legendLayout turns the bins into rectangles and labels without
 * painting anything. Bars and ramp cells share their edges and colours, so each bar stands on the
 * cell it belongs to.
 */
#include "distortion/Legend.h"

#include <algorithm>
#include <cmath>

#include "distortion/Distortion.h"
#include "distortion/PlotColours.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"

namespace distortion {

namespace {

constexpr LegendColour kBorderColour{150, 150, 150};
constexpr LegendColour kPanelColour{250, 250, 250};
constexpr LegendColour kTextColour{30, 30, 30};

// Whether `value` lies beyond the cut-off C = e^logCutOff under `mode`.
bool beyond(int mode, double value, double logCutOff) {
    // This measure is compared with the upper limit only. The other two are ratios, so shrinking
    // counts as much as growing: with logCutOff 3, values above about 20.09 or below about 0.0498
    // are beyond.
    if (mode == kQuasiConformalPlot) return value > std::exp(logCutOff);
    return value > std::exp(logCutOff) || value < std::exp(-logCutOff);
}

// A share as a percentage with one decimal; "<0.1" and ">99.9" for shares
// that would read as none or all without being so.
std::string percent(double share) {
    // 0.0005 is half of the last decimal shown: 0.0004 would round to 0 and prints "<0.1", while
    // 0.1234 becomes 123 / 10 = 12.3.
    if (share > 0.0 && share < 0.0005) return "<0.1";
    if (share < 1.0 && share > 0.9995) return ">99.9";
    return toText(std::round(share * 1000.0) / 10.0);
}

}  // namespace

std::vector<double> faceAreas(const Mesh& mesh) {
    // Faces with fewer than three corners or an index outside the table keep area 0, which
    // histogram() leaves out.
    std::vector<double> areas(mesh.faces.size(), 0.0);
    for (const Face* face : mesh.faces) {
        const Vector3* corner[3] = {nullptr, nullptr, nullptr};
        int n = 0;
        for (const HalfEdge* h : faceSides(face)) {
            corner[n++] = &h->origin->position;
            if (n == 3) break;
        }
        if (n == 3 && face->index >= 0 && static_cast<std::size_t>(face->index) < areas.size()) {
            // Half the length of the cross product of two edges: corners (0,0,0), (3,0,0) and
            // (0,4,0) give 12 / 2 = 6.
            areas[static_cast<std::size_t>(face->index)] =
                0.5 * length(cross(*corner[1] - *corner[0], *corner[2] - *corner[0]));
        }
    }
    return areas;
}

Histogram histogram(int mode, const std::vector<double>& table, const std::vector<double>& areas,
                    double logCutOff, int binCount) {
    Histogram h;
    if ((mode != kQuasiConformalPlot && mode != kAreaPlot && mode != kStretchPlot) || binCount < 1) {
        return h;
    }
    h.bins.assign(static_cast<std::size_t>(binCount), 0.0);
    int beyondFaces = 0;
    const std::size_t n = std::min(table.size(), areas.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double value = table[i];
        const double area = areas[i];
        // The coordinate is clamped to 0..1, so values beyond the cut-off are still counted, in
        // the first or last bin.
        const double t = plotCoordinate(mode, value, logCutOff);
        // The negated comparison also rejects a NaN area, which would spoil every sum it entered.
        if (std::isnan(t) || !(area > 0.0) || !std::isfinite(area)) {
            ++h.leftOut;
            continue;
        }
        // With 32 bins, t = 0.5 goes to bin 16; t = 1 would give 32 and is brought back to 31.
        const int bin = std::min(static_cast<int>(t * binCount), binCount - 1);
        h.bins[static_cast<std::size_t>(bin)] += area;
        h.measuredArea += area;
        ++h.measuredFaces;
        // Counts faces, not area, unlike the bins.
        if (beyond(mode, value, logCutOff)) ++beyondFaces;
    }
    h.leftOut += static_cast<int>(std::max(table.size(), areas.size()) - n);
    if (h.measuredArea > 0.0) {
        for (double& b : h.bins) b /= h.measuredArea;
    }
    if (h.measuredFaces > 0) {
        h.beyondCutOff = static_cast<double>(beyondFaces) / h.measuredFaces;
    }
    return h;
}

LegendColour rampCellColour(int k, int n) {
    static const auto ramp = colourRamp();
    // Spreads n cells over entries 0 to 255: of 32 cells, cell 1 takes round(255 / 31) = 8 and
    // cell 31 takes 255. A single cell takes entry 0, which also avoids dividing by zero.
    const int entry = n <= 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(k) * (kRampSize - 1) / (n - 1)));
    const auto at = static_cast<std::size_t>(3 * std::clamp(entry, 0, kRampSize - 1));
    return {ramp[at], ramp[at + 1], ramp[at + 2]};
}

std::string plotName(int mode) {
    switch (mode) {
        case kQuasiConformalPlot: return "Quasi-conformal";
        case kAreaPlot: return "Area ratio";
        case kStretchPlot: return "Squared stretch";
        default: return std::string();
    }
}

std::optional<LegendLayout> legendLayout(int viewWidth, int viewHeight, double scale, const LegendContent& content) {
    const int mode = content.mode;
    if ((mode != kQuasiConformalPlot && mode != kAreaPlot && mode != kStretchPlot) || viewWidth <= 0 ||
        viewHeight <= 0 || !(scale > 0.0) || !std::isfinite(scale)) {
        return std::nullopt;
    }
    // Half the view's width and half its height at most.
    const double factor = std::min({1.0, 0.5 * viewWidth / (kLegendWidth * scale),
                                    0.5 * viewHeight / (kLegendHeight * scale)});
    // At scale 1 a view 240 pixels wide gives 120 / 200 = 0.6 and still shows the legend if it is
    // high enough; 239 pixels do not.
    if (factor < kLegendMinimumFactor) {
        return std::nullopt;
    }
    const double unit = scale * factor;
    const auto px = [unit](double v) { return static_cast<int>(std::lround(v * unit)); };

    LegendLayout l;
    // Rounding to whole pixels could exceed half the view, so the size is limited once more.
    const int width = std::min(px(kLegendWidth), viewWidth / 2);
    const int height = std::min(px(kLegendHeight), viewHeight / 2);
    const int margin = px(10);
    l.frame = {viewWidth - margin - width, viewHeight - margin - height, width, height, kBorderColour};
    const int fx = l.frame.x;
    const int fy = l.frame.y;
    const int border = std::max(1, px(1));
    l.rects.push_back(l.frame);
    l.rects.push_back({fx + border, fy + border, width - 2 * border, height - 2 * border, kPanelColour});

    const int x0 = fx + px(8);
    const int innerWidth = width - 2 * px(8);
    const int barsTop = fy + px(26);
    const int rampTop = fy + px(80);
    const int rampBottom = fy + px(92);
    const int n = kLegendBins;
    // Every edge is rounded from the left end, not summed from cell widths, so neighbours meet
    // without gaps and the last edge is exact. An inner width of 184 puts the first edges at 0, 6,
    // 12 and 17.
    const auto cellX = [&](int k) { return x0 + static_cast<int>(std::lround(static_cast<double>(k) * innerWidth / n)); };

    // Bars, tallest to the full height; a bin with any area shows at least
    // one pixel.
    const std::vector<double>& bins = content.histogram.bins;
    double tallest = 0.0;
    for (double b : bins) tallest = std::max(tallest, b);
    // An empty histogram, or one with another bin count, gets no bars; the ramp and labels are
    // still laid out.
    if (tallest > 0.0 && static_cast<int>(bins.size()) == n) {
        const int room = rampTop - barsTop;
        for (int k = 0; k < n; ++k) {
            const double share = bins[static_cast<std::size_t>(k)];
            if (!(share > 0.0)) continue;
            // At unit 1 the room is 54 pixels: half the tallest share gives 27, and a share that
            // rounds to 0 is raised to 1.
            const int h = std::max(1, static_cast<int>(std::lround(share / tallest * room)));
            const LegendRect bar{cellX(k), rampTop - h, cellX(k + 1) - cellX(k), h, rampCellColour(k, n)};
            l.bars.push_back(bar);
            l.rects.push_back(bar);
        }
    }
    l.ramp = {x0, rampTop, cellX(n) - x0, rampBottom - rampTop, kBorderColour};
    for (int k = 0; k < n; ++k) {
        const LegendRect cell{cellX(k), rampTop, cellX(k + 1) - cellX(k), rampBottom - rampTop, rampCellColour(k, n)};
        l.rampCells.push_back(cell);
        l.rects.push_back(cell);
    }

    const int titleSize = std::max(1, px(12));
    const int textSize = std::max(1, px(10));
    l.labels.push_back({plotName(mode), x0, fy + px(19), titleSize, LegendAlign::Left, kTextColour});
    const double cutOff = std::exp(content.logCutOff);
    const int valuesBaseline = rampBottom + px(12);
    const int right = cellX(n);
    // This scale starts at the neutral value 1. The others run logarithmically from 1/C to C,
    // which puts 1 in the middle.
    if (mode == kQuasiConformalPlot) {
        l.labels.push_back({"1", x0, valuesBaseline, textSize, LegendAlign::Left, kTextColour});
    } else {
        l.labels.push_back({toText(1.0 / cutOff), x0, valuesBaseline, textSize, LegendAlign::Left, kTextColour});
        l.labels.push_back({"1", (x0 + right) / 2, valuesBaseline, textSize, LegendAlign::Centre, kTextColour});
    }
    l.labels.push_back({toText(cutOff), right, valuesBaseline, textSize, LegendAlign::Right, kTextColour});
    l.labels.push_back({"beyond cut-off: " + percent(content.histogram.beyondCutOff) + "% of faces", x0,
                        fy + px(118), textSize, LegendAlign::Left, kTextColour});
    return l;
}

}  // namespace distortion
