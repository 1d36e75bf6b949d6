// The one GL call of the camera, kept apart so that the camera arithmetic
// builds without GL.

#include <GL/gl.h>

#include "viewer/Camera.h"

void Camera::applyTransform() const {
    const ViewTransform t = viewTransform();
    glTranslatef(t.translation[0], t.translation[1], t.translation[2]);
    glRotatef(t.degrees, t.axis[0], t.axis[1], t.axis[2]);
}
