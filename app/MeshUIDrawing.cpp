// The document controller's drawing: GL state restore and the mesh frame.

#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "distortion/ErrorPlotsUI.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"
#include "viewer/TextureImage.h"

void MeshUI::initGLState() {
    if (textureOn) {
        texture->load(texture->fileName);
    }
    if (errorPlots != nullptr && errorPlots->drawErrors(drawMode, drawUV)) {
        // The colour ramp is rebuilt here once the plots can draw.
    }
}

void MeshUI::drawMesh() {
    if (mesh == nullptr) {
        drawing->forget();  // no document: let go of its arrays
        return;
    }
    drawing->drawFrame(*mesh, drawMode, drawUV, textureOn, mainWindow->glViewer->camera,
                       [this] { return errorPlots != nullptr && errorPlots->drawErrors(drawMode, drawUV); });
}
