#pragma once

class Camera;

// Multiplies the current GL matrix (the texture matrix, in the textured pass)
// by the camera's texture-plane transform: glScalef(s, s, s) with the texture
// scale, glTranslatef(x, y, 0) with the texture translation, then glRotatef
// with the texture rotation. A texture coordinate (u, v) thus becomes
// S · T · R · (u, v, 0, 1): turned about the texture origin, shifted, scaled.
// Needs a current GL context; selects no matrix and loads nothing itself.
void applyTextureTransform(const Camera& camera);
