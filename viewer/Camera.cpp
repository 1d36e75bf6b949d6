#include "viewer/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/Parallel.h"

ViewTransform Camera::viewTransform() const {
    ViewTransform t;
    t.translation[0] = static_cast<float>(translation.x);
    t.translation[1] = static_cast<float>(translation.y);
    t.translation[2] = static_cast<float>(translation.z);
    double degrees = 0.0;
    Vector3 axis;
    rotation.toAxisAngle(degrees, axis);
    t.degrees = static_cast<float>(degrees);
    t.axis[0] = static_cast<float>(axis.x);
    t.axis[1] = static_cast<float>(axis.y);
    t.axis[2] = static_cast<float>(axis.z);
    return t;
}

void Camera::pan(int dx, int dy) {
    // Scaled by the eye distance, so that the scene follows the cursor.
    const double z = translation.z;
    const double fx = static_cast<double>(dx) / viewWidth;
    const double fy = static_cast<double>(dy) / viewHeight;
    if (moveTexture) {
        textureTranslation.x -= fx * z;
        textureTranslation.y += fy * z;
    } else if (movable) {
        translation.x += fx * z;
        translation.y -= fy * z;
    }
}

void Camera::zoom(int dx, int dy) {
    const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    if (moveTexture) {
        textureScale += (dy < 0 ? -d : d) / viewWidth;
    } else if (movable) {
        // Dragging down (dy < 0) brings the scene closer.
        const double s = dy < 0 ? 1.0 : -1.0;
        translation.z += d * (s * static_cast<double>(sceneRadius)) / 120.0;
    }
}

void Camera::rotate(int lastX, int x, int lastY, int y) {
    if (moveTexture) {
        // Turns the plane about the view axis; the sense follows the drag
        // around the centre: right on the upper half, left on the lower.
        const int half = viewHeight / 2;
        const bool positive = (y < half && x > lastX) || (y > half && x < lastX);
        const double ddx = static_cast<double>(lastX - x);
        const double ddy = static_cast<double>(lastY - y);
        const double angle = (positive ? 1.0 : -1.0) * std::sqrt(ddx * ddx + ddy * ddy) / 200.0;
        textureRotation = Quaternion::fromAxisAngle(angle, {0.0, 0.0, 1.0}) * textureRotation;
        textureRotation.normalize();
    } else if (movable) {
        // The pixel displacement, unnormalised, is the axis: the turn grows
        // with the drag length. Applied on the eye side.
        const Vector3 axis(static_cast<double>(y - lastY), static_cast<double>(x - lastX), 0.0);
        rotation = Quaternion::fromAxisAngle(0.0015, axis) * rotation;
        rotation.normalize();
    }
}

void Camera::fitToMesh(const Mesh& mesh, bool useUV) {
    if (!movable) {
        return;
    }
    Bounds box;
    if (const Bounds* known = mesh.positionBounds(); known != nullptr && !useUV) {
        box = *known;
    } else {
        // Over ranges of vertices on several threads.
        const std::size_t n = mesh.vertices.size();
        constexpr std::size_t kPerRange = 1 << 14;
        std::vector<Bounds> boxes((n + kPerRange - 1) / kPerRange);
        parallelFor(boxes.size(), 2, [&](std::size_t b, std::size_t e) {
            for (std::size_t r = b; r < e; ++r) {
                const std::size_t end = std::min(n, (r + 1) * kPerRange);
                for (std::size_t i = r * kPerRange; i < end; ++i) {
                    const Vertex* vertex = mesh.vertices[i];
                    boxes[r].add(useUV ? vertex->texCoord : vertex->position);
                }
            }
        });
        for (const Bounds& part : boxes) box.add(part);
    }
    const Vector3 lo = box.lo;
    const Vector3 hi = box.hi;
    sceneRadius = static_cast<float>(length(hi - lo) / 2.0);
    translation = (lo + hi).scaled(-0.5);
    // Far enough for the bounding sphere to fill the 50-degree field of view.
    const float distance = sceneRadius / std::sin(0.4363323129985824f);
    translation.z -= static_cast<double>(distance + sceneRadius);
    homeTranslation = translation;
    homeRotation = Quaternion{};
    rotation = homeRotation;
    nearPlane = 0.01f * distance;
}

void Camera::resetToHome() {
    if (!movable) {
        return;
    }
    translation = homeTranslation;
    rotation = homeRotation;
}

void Camera::resetTexturePlane() {
    textureScale = defaultTextureScale;
    textureRotation = defaultTextureRotation;
    textureTranslation = defaultTextureTranslation;
}
