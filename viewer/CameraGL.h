#pragma once

class Camera;

// Multiplies the current GL matrix by the camera's view transform: its
// translation, then its rotation (Camera::viewTransform, in single
// precision as GL takes them). Needs a current GL context.
void applyCameraTransform(const Camera& camera);
