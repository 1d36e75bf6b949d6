#pragma once

// Which triangles of a draw call can make any fragment at all.
//
// A filled triangle is rasterized into the pixels whose centres lie inside
// it, and nowhere outside the viewport. In a dense mesh seen from afar most
// triangles are smaller than a pixel and hold no pixel centre: they change
// nothing on the screen, yet a software rasterizer spends as long setting
// each of them up as a visible one. Leaving them out of the call gives the
// same pixels, colour and depth, for less time.
//
// The test is conservative: a triangle is left out only when the box around
// its corners on the window, widened by more than the rounding of the
// arithmetic on either side (the rasterizer's snapping to its sub-pixel grid
// and the single-precision transform), holds no pixel centre inside the
// viewport. A triangle with a corner on or behind the eye plane, or with a
// coordinate that is not a number, is always kept. Only for filled
// triangles drawn into the colour and depth buffers: not for lines, points,
// polygon modes other than fill, antialiased polygons, multisampling, or the
// selection and feedback modes (which report primitives, not fragments).

#include <array>
#include <cstdint>
#include <vector>

// Where a frame puts points on the window: the projection and model-view
// matrices (column-major, as GL returns them) and the viewport (x, y,
// width, height).
struct WindowMapping {
    std::array<double, 16> projection{};
    std::array<double, 16> modelView{};
    std::array<double, 4> viewport{};
};

// The corners of the triangles at corners [first, first + count) (three
// each, count a multiple of three) that may cover a pixel centre under
// `mapping`, in their order, as the vertex numbers a glDrawElements call
// takes: index[c] where `index` is given, else c itself. The point of
// vertex k is points[3 k] to points[3 k + 2]. Replaces what `out` held.
void coveringCorners(const float* points, const std::uint32_t* index, std::uint32_t first, std::uint32_t count,
                     const WindowMapping& mapping, std::vector<std::uint32_t>& out);
