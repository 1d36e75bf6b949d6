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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where a frame puts points on the window: the projection and model-view
// matrices (column-major, as GL returns them) and the viewport (x, y,
// width, height).
struct WindowMapping {
    std::array<double, 16> projection{};
    std::array<double, 16> modelView{};
    std::array<double, 4> viewport{};
};

// The points of one array (xyz, three floats each) as a frame maps them onto
// the window, for the draw calls of one pass over that array. Where the
// points are shared by several triangles (an indexed array) they are mapped
// once, on several threads, when this is made; else each as a triangle asks.
class WindowPoints {
public:
    WindowPoints(const float* points, std::size_t count, const WindowMapping& mapping, bool shared);
    ~WindowPoints();
    WindowPoints(const WindowPoints&) = delete;
    WindowPoints& operator=(const WindowPoints&) = delete;

    const float* source() const { return source_; }
    std::size_t size() const { return count_; }

    // Whether the triangle of points a, b and c may hold a pixel centre.
    bool mayCover(std::uint32_t a, std::uint32_t b, std::uint32_t c) const;

    // Defined where they are worked out.
    struct Mapper;
    struct Point;

private:
    Point pointAt(std::uint32_t k) const;

    const float* source_;
    std::size_t count_;
    std::unique_ptr<Mapper> mapper_;
    std::vector<Point> mapped_;  // shared points, mapped in advance
};

// The corners of the triangles at corners [first, first + count) (three
// each, count a multiple of three) that may cover a pixel centre, in their
// order, as the vertex numbers a glDrawElements call takes: index[c] where
// `index` is given, else c itself; vertex k is point k of `points`.
// Replaces what `out` held.
void coveringCorners(const WindowPoints& points, const std::uint32_t* index, std::uint32_t first, std::uint32_t count,
                     std::vector<std::uint32_t>& out);
