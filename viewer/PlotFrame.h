#pragma once

#include <cstdint>
#include <vector>

// What one frame needs to draw a distortion plot, as the plots hand it to
// the mesh drawing: each face's coordinate in the colour ramp and the ramp
// itself. Plain values, read during the frame only; the plots keep them.
struct PlotFrame {
    // One per face, by Face::index, in [0, 1]; NaN for a face drawn in the
    // neutral grey.
    const std::vector<float>* faceCoord = nullptr;
    // Names the contents of *faceCoord: it changes whenever they do, so the
    // drawing copies them to its corners again only then.
    std::uint64_t key = 0;
    // The ramp as RGB bytes, entry k at 3k, rampSize entries; the drawing
    // loads it as its 1-D texture once per GL context.
    const unsigned char* rampRgb = nullptr;
    int rampSize = 0;
};
