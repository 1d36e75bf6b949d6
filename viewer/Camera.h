#pragma once

#include "mesh/Vector3.h"
#include "viewer/Quaternion.h"

class Mesh;

// The two GL steps of the view transform, in single precision as GL takes
// them: a translation, then a rotation of `degrees` about `axis`.
struct ViewTransform {
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float degrees = 0.0f;
    float axis[3] = {1.0f, 0.0f, 0.0f};
};

// The view transform of the 3-D view, its saved home view, the projection
// parameters and the texture-plane transform: plain arithmetic without GL
// (viewer/CameraGL.h hands the transform to GL).
class Camera {
public:
    Vector3 translation;  // applied first
    Quaternion rotation;  // applied after the translation
    Vector3 homeTranslation;
    Quaternion homeRotation;
    int viewWidth = 550;  // last size given to the view's resizeGL
    int viewHeight = 550;
    bool movable = true;       // false while the camera is frozen
    float nearPlane = 0.01f;   // near clipping distance
    float sceneRadius = 100.0f;  // half the bounding-box diagonal of what is shown
    bool moveTexture = false;  // drags move the texture plane instead of the camera

    Vector3 textureTranslation;  // only x and y are used
    Quaternion textureRotation;
    double textureScale = 0.25;
    Vector3 defaultTextureTranslation;
    Quaternion defaultTextureRotation;
    double defaultTextureScale = 0.25;

    // What the view hands to glTranslatef and glRotatef
    // (applyCameraTransform).
    ViewTransform viewTransform() const;

    // Drag steps in widget pixels. With moveTexture they move the texture
    // plane, frozen or not; otherwise they move the camera unless frozen.
    void pan(int dx, int dy);
    void rotate(int lastX, int x, int lastY, int y);
    void zoom(int dx, int dy);

    // Frames the positions (or, with useUV, the texture coordinates) of all
    // vertices and makes that the home view. A frozen camera ignores it. The
    // caller then updates the projection for the new near plane and radius.
    void fitToMesh(const Mesh& mesh, bool useUV);

    // Back to the home view, unless frozen.
    void resetToHome();

    // Texture plane back to its defaults, frozen or not.
    void resetTexturePlane();

    bool operator==(const Camera&) const = default;
};
