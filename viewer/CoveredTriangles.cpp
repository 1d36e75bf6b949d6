#include "viewer/CoveredTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "mesh/Parallel.h"

namespace {

// Relative error allowed for each value GL works out in single precision:
// about a hundred times the rounding of one float operation, more than the
// few operations of a transform can gather.
constexpr double kRelative = 1e-5;
// The rasterizer snaps corners to a sub-pixel grid, which moves them by half
// a step of it: 1/512 of a pixel in Mesa's, 1/32 for the coarsest grids in
// use. A sixteenth of a pixel more on each side of the box covers that.
constexpr double kSnap = 1.0 / 16.0;

}  // namespace

struct WindowPoints::Mapper {
    explicit Mapper(const WindowMapping& m) : vx_(m.viewport[0]), vy_(m.viewport[1]) {
        halfW_ = m.viewport[2] / 2.0;
        halfH_ = m.viewport[3] / 2.0;
        // Rows x, y and w of projection * model-view.
        for (int row = 0; row < 4; ++row) {
            if (row == 2) continue;
            double* out = row == 0 ? x_ : row == 1 ? y_ : w_;
            for (int c = 0; c < 4; ++c) {
                double s = 0.0;
                for (int k = 0; k < 4; ++k) {
                    s += m.projection[static_cast<std::size_t>(k * 4 + row)] *
                         m.modelView[static_cast<std::size_t>(c * 4 + k)];
                }
                out[c] = s;
            }
        }
        // Pixel centres i + 0.5 for i in [left, right], j + 0.5 for j in
        // [bottom, top].
        left_ = std::ceil(vx_);
        right_ = std::ceil(vx_ + m.viewport[2]) - 1.0;
        bottom_ = std::ceil(vy_);
        top_ = std::ceil(vy_ + m.viewport[3]) - 1.0;
        windowError_ = kRelative * (std::abs(vx_) + std::abs(vy_) + m.viewport[2] + m.viewport[3]);
    }

    // Point p on the window, with how far GL's own arithmetic may put it
    // from there; unknown where it is on or behind the eye plane or not a
    // number.
    Point map(const float* p) const;

    // Whether the triangle may hold a pixel centre of the viewport.
    bool mayCover(const Point& a, const Point& b, const Point& c) const;

    double x_[4]{}, y_[4]{}, w_[4]{};
    double vx_, vy_, halfW_ = 0.0, halfH_ = 0.0;
    double left_ = 0.0, right_ = 0.0, bottom_ = 0.0, top_ = 0.0;
    double windowError_ = 0.0;
};

// A point on the window, with how far from there GL may put it in x and y;
// x is NaN where the point is not known.
struct WindowPoints::Point {
    float x, y, ex, ey;
};

WindowPoints::Point WindowPoints::Mapper::map(const float* p) const {
    constexpr Point kUnknown{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};
    const double px = p[0], py = p[1], pz = p[2];
    const double X = x_[0] * px + x_[1] * py + x_[2] * pz + x_[3];
    const double Y = y_[0] * px + y_[1] * py + y_[2] * pz + y_[3];
    const double W = w_[0] * px + w_[1] * py + w_[2] * pz + w_[3];
    const double sx = std::abs(x_[0] * px) + std::abs(x_[1] * py) + std::abs(x_[2] * pz) + std::abs(x_[3]);
    const double sy = std::abs(y_[0] * px) + std::abs(y_[1] * py) + std::abs(y_[2] * pz) + std::abs(y_[3]);
    const double sw = std::abs(w_[0] * px) + std::abs(w_[1] * py) + std::abs(w_[2] * pz) + std::abs(w_[3]);
    // W far from zero against its own rounding: the division is stable.
    if (!(W > 0.0) || !(kRelative * sw < 0.5 * W) || !std::isfinite(X) || !std::isfinite(Y)) return kUnknown;
    const double xn = X / W;
    const double yn = Y / W;
    const double x = vx_ + (xn + 1.0) * halfW_;
    const double y = vy_ + (yn + 1.0) * halfH_;
    // Twice the first-order error of the quotient, on the window.
    const double ex =
        2.0 * kRelative * (sx + std::abs(xn) * sw) / W * halfW_ + windowError_ + kRelative * std::abs(x);
    const double ey =
        2.0 * kRelative * (sy + std::abs(yn) * sw) / W * halfH_ + windowError_ + kRelative * std::abs(y);
    if (!(std::abs(x) < 1e30) || !(std::abs(y) < 1e30) || !std::isfinite(ex) || !std::isfinite(ey)) return kUnknown;
    // Kept as floats: a float is within 2^-24 of the double it rounds, so
    // twice that goes on top of the error, which itself may round down a
    // little.
    const auto widen = [](double e, double v) { return static_cast<float>((e + 2.5e-7 * std::abs(v)) * 1.001); };
    return {static_cast<float>(x), static_cast<float>(y), widen(ex, x), widen(ey, y)};
}

bool WindowPoints::Mapper::mayCover(const Point& a, const Point& b, const Point& c) const {
    if (std::isnan(a.x) || std::isnan(b.x) || std::isnan(c.x)) return true;
    const double lox = std::min({double{a.x} - a.ex, double{b.x} - b.ex, double{c.x} - c.ex}) - kSnap;
    const double hix = std::max({double{a.x} + a.ex, double{b.x} + b.ex, double{c.x} + c.ex}) + kSnap;
    const double loy = std::min({double{a.y} - a.ey, double{b.y} - b.ey, double{c.y} - c.ey}) - kSnap;
    const double hiy = std::max({double{a.y} + a.ey, double{b.y} + b.ey, double{c.y} + c.ey}) + kSnap;
    // The first and last centres i + 0.5 in [lo, hi].
    const double i0 = std::max(left_, std::ceil(lox - 0.5));
    const double i1 = std::min(right_, std::floor(hix - 0.5));
    const double j0 = std::max(bottom_, std::ceil(loy - 0.5));
    const double j1 = std::min(top_, std::floor(hiy - 0.5));
    return i0 <= i1 && j0 <= j1;
}

WindowPoints::WindowPoints(const float* points, std::size_t count, const WindowMapping& mapping, bool shared)
    : source_(points), count_(count), mapper_(std::make_unique<Mapper>(mapping)) {
    if (!shared) return;
    mapped_.resize(count);
    parallelFor(count, 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) mapped_[k] = mapper_->map(points + 3 * k);
    });
}

WindowPoints::~WindowPoints() = default;

WindowPoints::Point WindowPoints::pointAt(std::uint32_t k) const {
    return mapped_.empty() ? mapper_->map(source_ + 3 * static_cast<std::size_t>(k)) : mapped_[k];
}

bool WindowPoints::mayCover(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    if (a >= count_ || b >= count_ || c >= count_) return true;  // not ours to judge
    return mapper_->mayCover(pointAt(a), pointAt(b), pointAt(c));
}

void coveringCorners(const WindowPoints& points, const std::uint32_t* index, std::uint32_t first, std::uint32_t count,
                     std::vector<std::uint32_t>& out) {
    const std::size_t triangles = count / 3;
    const auto vertexOf = [&](std::size_t corner) {
        return index != nullptr ? index[corner] : static_cast<std::uint32_t>(corner);
    };
    const auto covers = [&](std::size_t t) {
        const std::size_t c = first + 3 * t;
        return points.mayCover(vertexOf(c), vertexOf(c + 1), vertexOf(c + 2));
    };
    const std::vector<std::uint32_t> kept = selectInOrder(
        triangles, [](std::size_t t) { return static_cast<std::uint32_t>(t); },
        [&](std::uint32_t t) { return covers(t); });
    out.resize(3 * kept.size());
    parallelFor(kept.size(), 1 << 14, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const std::size_t c = first + 3 * std::size_t{kept[k]};
            for (std::size_t j = 0; j < 3; ++j) out[3 * k + j] = vertexOf(c + j);
        }
    });
}
