// Which triangles of a draw call can make a fragment: those whose window box
// holds a pixel centre of the viewport, widened for the rasterizer's
// rounding; the others are left out, in order.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "viewer/CoveredTriangles.h"

namespace {

// Points given in window pixels of the viewport (x, y, 10, 10): the model-view
// scales them to normalized coordinates, the projection is the identity.
WindowMapping pixels(double x = 0, double y = 0) {
    WindowMapping m;
    m.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m.modelView = {0.2, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 1, 0, -1 - x / 5, -1 - y / 5, 0, 1};
    m.viewport = {x, y, 10, 10};
    return m;
}

// As pixels(), but seen through a perspective whose w is -z: points at
// z = -1 land where pixels() puts them, points at z >= 0 are on or behind
// the eye plane.
WindowMapping perspective() {
    WindowMapping m = pixels();
    m.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0};
    // x' = 0.2 x + z, y' = 0.2 y + z: divided by w = 1 at z = -1, the
    // shift of pixels().
    m.modelView = {0.2, 0, 0, 0, 0, 0.2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
    return m;
}

struct Case {
    const char* what;
    std::array<float, 9> corners;
    bool kept;
    WindowMapping mapping = pixels();
};

TEST(CoveredTriangles, KeepsTheTrianglesWhoseBoxHoldsAPixelCentre) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"between four centres", {1.6f, 1.6f, 0, 2.4f, 1.6f, 0, 2.0f, 2.4f, 0}, false},
        {"round a centre", {2.3f, 2.3f, 0, 2.8f, 2.4f, 0, 2.5f, 2.9f, 0}, true},
        {"a sliver whose box holds a centre", {1.0f, 1.4f, 0, 4.0f, 1.6f, 0, 4.0f, 1.55f, 0}, true},
        {"a sliver between two rows of centres", {1.0f, 1.6f, 0, 4.0f, 2.4f, 0, 4.0f, 2.3f, 0}, false},
        {"short of a centre by less than the rasterizer may round", {1.8f, 2.2f, 0, 2.47f, 2.3f, 0, 2.1f, 2.8f, 0},
         true},
        {"short of it by a tenth of a pixel", {1.8f, 2.2f, 0, 2.4f, 2.3f, 0, 2.1f, 2.8f, 0}, false},
        {"round a centre right of the viewport", {10.3f, 2.3f, 0, 10.8f, 2.4f, 0, 10.5f, 2.9f, 0}, false},
        {"round a centre below it", {2.3f, -0.7f, 0, 2.8f, -0.6f, 0, 2.5f, -0.1f, 0}, false},
        {"round its last centre", {9.3f, 9.3f, 0, 9.8f, 9.4f, 0, 9.5f, 9.9f, 0}, true},
        {"a corner that is not a number", {1.6f, 1.6f, 0, kNaN, 1.6f, 0, 2.0f, 2.4f, 0}, true},
        {"round a centre of a viewport away from the origin", {102.3f, 52.3f, 0, 102.8f, 52.4f, 0, 102.5f, 52.9f, 0},
         true, pixels(100, 50)},
        {"between its centres", {101.6f, 51.6f, 0, 102.4f, 51.6f, 0, 102.0f, 52.4f, 0}, false, pixels(100, 50)},
        {"in perspective, between centres", {1.6f, 1.6f, -1, 2.4f, 1.6f, -1, 2.0f, 2.4f, -1}, false, perspective()},
        {"in perspective, round a centre", {2.3f, 2.3f, -1, 2.8f, 2.4f, -1, 2.5f, 2.9f, -1}, true, perspective()},
        {"a corner behind the eye", {1.6f, 1.6f, -1, 2.4f, 1.6f, -1, 2.0f, 2.4f, 1}, true, perspective()},
        {"a corner on the eye plane", {1.6f, 1.6f, -1, 2.4f, 1.6f, -1, 2.0f, 2.4f, 0}, true, perspective()},
    };
    for (const Case& c : cases) {
        // Mapped in advance (as the points of an indexed array are) and as
        // asked for.
        for (const bool shared : {true, false}) {
            const WindowPoints points(c.corners.data(), 3, c.mapping, shared);
            std::vector<std::uint32_t> out = {7, 7};  // replaced
            coveringCorners(points, nullptr, 0, 3, out);
            const std::vector<std::uint32_t> all = {0, 1, 2};
            EXPECT_EQ(out, c.kept ? all : std::vector<std::uint32_t>{}) << c.what << (shared ? ", shared" : "");
        }
    }
}

// Through an index, from a first corner, and over enough triangles to be
// looked at in many pieces: the kept corners in their order.
TEST(CoveredTriangles, KeepsTheOrderOfTheCornersThroughTheirIndex) {
    // Vertex 0..2 a triangle round a centre, 3..5 one between centres; an
    // index past the points leaves its triangle in (the last one).
    const std::vector<float> points = {2.3f, 2.3f, 0, 2.8f, 2.4f, 0, 2.5f, 2.9f, 0,
                                       1.6f, 1.6f, 0, 2.4f, 1.6f, 0, 2.0f, 2.4f, 0};
    constexpr std::uint32_t kTriangles = 100000;
    std::vector<std::uint32_t> index = {9, 9, 9};  // before the first corner
    std::vector<std::uint32_t> expected;
    for (std::uint32_t t = 0; t < kTriangles; ++t) {
        // Kept when t is a multiple of 3 or of 7, each with its corners turned by t.
        const bool kept = t % 3 == 0 || t % 7 == 0;
        const std::uint32_t base = kept ? 0 : 3;
        for (std::uint32_t k = 0; k < 3; ++k) {
            index.push_back(base + (k + t) % 3);
            if (kept) expected.push_back(index.back());
        }
    }
    index.insert(index.end(), {3, 4, 6});
    expected.insert(expected.end(), {3, 4, 6});
    std::vector<std::uint32_t> out;
    coveringCorners(WindowPoints(points.data(), 6, pixels(), true), index.data(), 3, 3 * kTriangles + 3, out);
    EXPECT_EQ(out, expected);

    // Without an index the corners are the vertex numbers themselves.
    std::vector<float> perCorner;
    for (std::size_t c = 3; c < 3 + 3 * std::size_t{kTriangles}; ++c)
        for (std::size_t k = 0; k < 3; ++k) perCorner.push_back(points[3 * index[c] + k]);
    coveringCorners(WindowPoints(perCorner.data(), 3 * kTriangles, pixels(), false), nullptr, 0, 3 * kTriangles, out);
    ASSERT_EQ(out.size(), expected.size() - 3);
    std::size_t o = 0;
    for (std::uint32_t t = 0; t < kTriangles; ++t) {
        if (t % 3 != 0 && t % 7 != 0) continue;
        for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(out[o++], 3 * t + k);
    }
}

}  // namespace
