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
    // A new context has no colour ramp: the drawing loads it again with the
    // next plot frame.
    drawing->contextInitialized();
}

void MeshUI::drawMesh() {
    if (mesh == nullptr) {
        drawing->forget();  // no document: let go of its arrays
        return;
    }
    const std::optional<PlotFrame> plot = errorPlots != nullptr ? errorPlots->plotFrame(*mesh) : std::nullopt;
    drawing->drawFrame(*mesh, drawMode, drawUV, textureOn, mainWindow->glViewer->camera, plot);
}

std::optional<distortion::LegendContent> MeshUI::legend() {
    if (!showLegend || mesh == nullptr || errorPlots == nullptr) {
        return std::nullopt;
    }
    return errorPlots->legendContent(*mesh);
}

void MeshUI::toggleLegend() {
    showLegend = !showLegend;
    legendItem->setChecked(showLegend);
    repaintView();
}
