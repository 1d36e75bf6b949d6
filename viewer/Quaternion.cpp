#include "viewer/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Quaternion Quaternion::fromAxisAngle(double angle, const Vector3& axis) {
    return {std::cos(angle / 2.0), axis.scaled(std::sin(angle / 2.0))};
}

void Quaternion::normalize() {
    const double n2 = w * w + dot(v, v);
    if (n2 == 1.0) {
        return;
    }
    const double n = std::sqrt(n2);
    w /= n;
    v = {v.x / n, v.y / n, v.z / n};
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
    axis = v.scaled(1.0 / v2);
}
