/*
 * Maps a distortion value to a position on a blue-to-red ramp and from there to a colour.
 * plotCoordinate does the scaling for single values and whole tables alike; plotColour follows it
 * with the ramp lookup that rampEntry matches to the texture's, so both routes agree on the
 * colour.
 */
#include "distortion/PlotColours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace distortion {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where a value lies from the neutral one when the scale has no width: the
// high end, the low end, or the middle for the neutral value itself.
double side(double offset) {
    if (offset > 0.0) return 1.0;
    if (offset < 0.0) return 0.0;
    return offset == 0.0 ? 0.5 : kNaN;
}

}  // namespace

Vector3 hsvToRgb(double h, double s, double v) {
    // Hue 1 is the same red as hue 0, but would land in sector 6 below and come out black.
    if (h == 1.0) {
        h = 0.0;
    }
    if (s == 0.0) {
        return Vector3::colour(v, v, v);
    }
    const double h6 = h * 6.0;
    const double i = std::floor(h6);
    const double f = h6 - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (static_cast<int>(i)) {
        case 0: return Vector3::colour(v, t, p);
        case 1: return Vector3::colour(q, v, p);
        case 2: return Vector3::colour(p, v, t);
        case 3: return Vector3::colour(p, q, v);
        case 4: return Vector3::colour(t, p, v);
        case 5: return Vector3::colour(v, p, q);
        default: return Vector3::colour(0.0, 0.0, 0.0);
    }
}

std::array<unsigned char, 3 * kRampSize> colourRamp() {
    std::array<unsigned char, 3 * kRampSize> ramp{};
    for (int k = 0; k < kRampSize; ++k) {
        // Entry 0 is set to blue, hue 2/3, because the formula starts slightly short of it; entry
        // 255 gives hue 0, red.
        const double h = k == 0 ? 2.0 / 3.0 : (1.0 - static_cast<double>(k + 1) / kRampSize) * 24.0 / 36.0;
        const Vector3 c = hsvToRgb(h, 0.7, 1.0);
        const auto at = static_cast<std::size_t>(3 * k);
        // The cast truncates: a channel of 0.3 gives 76.5 and is stored as 76.
        ramp[at] = static_cast<unsigned char>(c.x * 255.0);
        ramp[at + 1] = static_cast<unsigned char>(c.y * 255.0);
        ramp[at + 2] = static_cast<unsigned char>(c.z * 255.0);
    }
    return ramp;
}

double plotCoordinate(int mode, double value, double logCutOff) {
    if (std::isnan(value)) {
        return kNaN;
    }
    double t = kNaN;
    if (mode == kQuasiConformalPlot) {
        const double offset = value - 1.0;
        const double width = std::exp(logCutOff) - 1.0;
        // A cut-off of 1 leaves no width to divide by, so only the side of the neutral value
        // counts.
        t = width > 0.0 ? offset / width : side(offset);
        if (std::isnan(t)) t = side(offset);  // infinite over infinite
    } else if (mode == kAreaPlot || mode == kStretchPlot) {
        // The logarithm makes reciprocal values symmetric: with logCutOff 3, e^-3 gives 0, 1 gives
        // 0.5 and e^3 gives 1. A value of 0 becomes minus infinity and is clamped to 0; a negative
        // one becomes NaN.
        const double offset = std::log(value);
        const double width = 2.0 * logCutOff;
        t = width > 0.0 ? offset / width + 0.5 : side(offset);
        if (std::isnan(t)) t = side(offset);
    }
    return std::isnan(t) ? kNaN : std::clamp(t, 0.0, 1.0);
}

int rampEntry(double t) {
    // GL gets the coordinate in single precision and takes texel floor(256 t).
    const float u = static_cast<float>(t) * static_cast<float>(kRampSize);
    // t = 1 gives 256, one past the end, and is held at 255.
    return std::clamp(static_cast<int>(std::floor(u)), 0, kRampSize - 1);
}

Vector3 plotColour(int mode, double value, double logCutOff) {
    const double t = plotCoordinate(mode, value, logCutOff);
    if (std::isnan(t)) {
        return kNeutralColour;
    }
    static const auto ramp = colourRamp();
    const auto at = static_cast<std::size_t>(3 * rampEntry(t));
    return {ramp[at] / 255.0, ramp[at + 1] / 255.0, ramp[at + 2] / 255.0};
}

std::vector<float> plotCoordinates(int mode, const std::vector<double>& table, double logCutOff) {
    std::vector<float> out(table.size());
    // NaN entries stay NaN, so the array keeps one coordinate per face in the table's order.
    std::transform(table.begin(), table.end(), out.begin(),
                   [&](double v) { return static_cast<float>(plotCoordinate(mode, v, logCutOff)); });
    return out;
}

}  // namespace distortion
