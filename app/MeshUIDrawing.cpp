// The document controller's drawing: GL state restore and the mesh frame.

#include "app/MeshUI.h"

void MeshUI::initGLState() {}

void MeshUI::drawMesh() {}
