// The GL side of the camera: the camera itself is plain arithmetic in the
// view core library; this hands its transform to GL.

#include "viewer/CameraGL.h"

#include <GL/gl.h>

#include "viewer/Camera.h"

void applyCameraTransform(const Camera& camera) {
    const ViewTransform t = camera.viewTransform();
    glTranslatef(t.translation[0], t.translation[1], t.translation[2]);
    glRotatef(t.degrees, t.axis[0], t.axis[1], t.axis[2]);
}
