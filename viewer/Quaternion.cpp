#include "viewer/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Quaternion Quaternion::fromAxisAngle(double angle, const Vector3& axis) {
    return {std::cos(angle / 2.0), axis.scaled(std::sin(angle / 2.0))};
}

bool Quaternion::normalize() {
    double n2 = w * w + dot(v, v);
    if (n2 == 1.0) {
        return true;
    }
    if (!(n2 > 0.0) || !std::isfinite(n2)) {
        // Components too large or too small to square: bring the largest
        // near 1 by a power of two first. A zero or non-finite quaternion
        // has no direction and is left as it is.
        const double m = std::max({std::fabs(w), std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        if (!(m > 0.0) || !std::isfinite(m)) {
            return false;
        }
        const int e = -std::ilogb(m);  // component-wise: 2^e itself may overflow
        w = std::ldexp(w, e);
        v = {std::ldexp(v.x, e), std::ldexp(v.y, e), std::ldexp(v.z, e)};
        n2 = w * w + dot(v, v);
    }
    const double n = std::sqrt(n2);
    w /= n;
    v = {v.x / n, v.y / n, v.z / n};
    return true;
}

void Quaternion::toAxisAngle(double& degrees, Vector3& axis) const {
    const double v2 = dot(v, v);
    if (v2 == 0.0) {
        degrees = 0.0;
        axis = {1.0, 0.0, 0.0};
        return;
    }
    // Rounding in normalize can leave w a hair outside [-1, 1].
    degrees = 2.0 * std::acos(std::clamp(w, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    // Any positive scaling of the axis gives the same rotation; where 1 / |v|²
    // overflows or vanishes (a tiny or a huge v), the largest component
    // serves instead.
    const double s = 1.0 / v2;
    axis = (s > 0.0 && std::isfinite(s))
               ? v.scaled(s)
               : v.scaled(1.0 / std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}));
}
