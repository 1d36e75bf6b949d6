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
    // A new context has no colour ramp: rebuild it while measures exist, so
    // that a plot shown now or chosen later finds it.
    if (errorPlots != nullptr && errorPlots->hasMeasures()) {
        errorPlots->buildColourTexture();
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

std::optional<distortion::LegendContent> MeshUI::legend() {
    if (!showLegend || mesh == nullptr || errorPlots == nullptr) {
        return std::nullopt;
    }
    return errorPlots->legendContent();
}

void MeshUI::toggleLegend() {
    showLegend = !showLegend;
    legendItem->setChecked(showLegend);
    repaintView();
}
