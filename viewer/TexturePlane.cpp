/*
 * Multiplies the camera's texture scale, shift and rotation onto whichever GL matrix the caller
 * has selected.
 */
#include "viewer/TexturePlane.h"

#include <GL/gl.h>

#include "viewer/Camera.h"

void applyTextureTransform(const Camera& camera) {
    const auto s = static_cast<GLfloat>(camera.textureScale);
    glScalef(s, s, s);
    // The earlier scale also applies to this shift: with s = 0.25, x = 4 moves u by 1.
    glTranslatef(static_cast<GLfloat>(camera.textureTranslation.x), static_cast<GLfloat>(camera.textureTranslation.y),
                 0.0f);
    double degrees = 0.0;
    Vector3 axis;
    camera.textureRotation.toAxisAngle(degrees, axis);
    glRotatef(static_cast<GLfloat>(degrees), static_cast<GLfloat>(axis.x), static_cast<GLfloat>(axis.y),
              static_cast<GLfloat>(axis.z));
}
