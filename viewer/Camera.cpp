#include "viewer/Camera.h"

#include <cmath>

#include "mesh/Mesh.h"

void Camera::fitToMesh(const Mesh& mesh, bool useUV) {
    if (!movable) {
        return;
    }
    Vector3 lo(1e10, 1e10, 1e10);
    Vector3 hi(-1e10, -1e10, -1e10);
    for (const Vertex* vertex : mesh.vertices) {
        const Vector3& p = useUV ? vertex->texCoord : vertex->position;
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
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
