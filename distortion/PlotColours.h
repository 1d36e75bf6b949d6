#pragma once

// The colours of the distortion plots: a 256-entry ramp from blue (low)
// through cyan, green and yellow to red (high), loaded as a 1-D texture, and
// the texture coordinate that picks a face's entry for a measure and a
// cut-off C = e^logCutOff.

#include <array>
#include <cstddef>
#include <vector>

#include "mesh/Vector3.h"

namespace distortion {

// Which measure a plot shows; the values are the plot menu's item ids.
enum PlotMode { kNoPlot = 0, kQuasiConformalPlot = 1, kAreaPlot = 2, kStretchPlot = 3 };

inline constexpr int kRampSize = 256;

// Hexcone HSV to RGB, h in [0, 1] (1 counts as 0), each component of the
// result clamped to [0, 1].
Vector3 hsvToRgb(double h, double s, double v);

// The ramp as RGB bytes, entry k at 3k: hue from 2/3 (blue) down to 0 (red),
// saturation 0.7, value 1, each byte the component times 255 truncated.
std::array<unsigned char, 3 * kRampSize> colourRamp();

// The face colour of degenerate faces under every plot: a mid grey that the
// ramp never takes.
inline constexpr Vector3 kNeutralColour{0.5, 0.5, 0.5};

// The 1-D texture coordinate of a face with measure `value` under `mode`, in
// [0, 1]:
//   quasi-conformal: (value - 1) / (C - 1)  (0 conformal, 1 at the cut-off);
//   area ratio, squared stretch: ln(value) / (2 ln C) + 0.5  (0 at 1/C,
//   0.5 at 1, 1 at C).
// Values beyond the cut-off take the ramp's ends. With C = 1 every value
// lies at an end, by the side of the neutral value (1) it is on; the
// neutral value itself takes the middle, 0.5. NaN when `value` is NaN (a
// degenerate face, drawn in the neutral colour) or `mode` shows no plot.
double plotCoordinate(int mode, double value, double logCutOff);

// The ramp entry that GL's nearest-texel lookup takes for coordinate t in
// [0, 1].
int rampEntry(double t);

// The colour a face shows (before lighting) for its measure: its ramp entry,
// or the neutral colour for a NaN measure.
Vector3 plotColour(int mode, double value, double logCutOff);

// plotCoordinate of every entry of `table`, in single precision.
std::vector<float> plotCoordinates(int mode, const std::vector<double>& table, double logCutOff);

}  // namespace distortion
