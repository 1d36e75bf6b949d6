#pragma once

#include <cmath>
#include <ostream>

// Three doubles: positions, normals, texture coordinates (u, v, w) and RGB
// colours (r = x, g = y, b = z). Plain value type.
struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Colour constructor: each component clamped to [0, 1] on its own.
    static constexpr Vector3 colour(double r, double g, double b) {
        return {clamp01(r), clamp01(g), clamp01(b)};
    }

    constexpr Vector3 scaled(double s) const { return {x * s, y * s, z * s}; }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr bool operator==(const Vector3& o) const = default;

private:
    static constexpr double clamp01(double c) { return c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c); }
};

constexpr double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double length(const Vector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Text form: x, two blanks, y, two blanks, z, in the stream's current format.
inline std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << v.x << "  " << v.y << "  " << v.z;
}
