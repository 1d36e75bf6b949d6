#pragma once

#include "mesh/Vector3.h"

class Mesh;

// A rotation as a unit quaternion: scalar part w, vector part v.
struct Quaternion {
    double w = 1.0;
    Vector3 v;
};

// The view transform of the 3-D view, its saved home view, the projection
// parameters and the texture-plane transform. Plain data; no GL calls.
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

    Vector3 textureTranslation;
    Quaternion textureRotation;
    double textureScale = 0.25;
    Vector3 defaultTextureTranslation;
    Quaternion defaultTextureRotation;
    double defaultTextureScale = 0.25;

    // Frames the positions (or, with useUV, the texture coordinates) of all
    // vertices and makes that the home view. A frozen camera ignores it.
    void fitToMesh(const Mesh& mesh, bool useUV);

    // Back to the home view, unless frozen.
    void resetToHome();

    // Texture plane back to its defaults, frozen or not.
    void resetTexturePlane();
};
