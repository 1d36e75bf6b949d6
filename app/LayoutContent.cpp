#include "app/LayoutContent.h"

#include <string_view>

#include "app/MeshUI.h"
#include "app/MainWindow.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "select/MeshSelect.h"
#include "viewer/GLViewer.h"

LayoutContent::LayoutContent(MeshUI& ui) : ui_(ui), drawing_(std::make_unique<MeshDrawing>()) {
    drawing_->selectedEdgeWidth = 2.5f;  // wider than in 3-D: a cut is a few pixels of the layout
    drawing_->dropUncoveredTriangles = true;  // drawn rarely: its surface is mostly restored from its copy
    arraysAt_ = ui_.drawing->forgets();
    rampAt_ = ui_.drawing->rampReloads();
}

void LayoutContent::attach(GLViewer* view) {
    if (view_ != nullptr) {
        camera_ = view_->camera;
        view_->content = nullptr;
        const GLViewer::CurrentContext current(*view_);
        kept_.drop();
    }
    view_ = view;
    texture_.reset();
    textureShown_ = false;
    drawing_->forget();
    if (view_ == nullptr) {
        return;
    }
    if (camera_) {
        view_->camera = *camera_;
    }
    texture_.emplace(view_);
    view_->content = this;
    follow();
}

void LayoutContent::follow() {
    if (view_ == nullptr) {
        return;
    }
    const std::uint64_t forgets = ui_.drawing->forgets();
    if (fittedAt_ == forgets) {
        return;
    }
    if (ui_.mesh == nullptr) {
        return;  // fitted when a document is open
    }
    fittedAt_ = forgets;
    view_->camera.fitToMesh(*ui_.mesh, true);
    view_->updateProjection();
}

void LayoutContent::initGLState() {
    drawing_->contextInitialized();
    textureShown_ = false;  // a new context has no texture
    kept_.drop();
}

void LayoutContent::keepTexture() {
    const std::string& file = ui_.texture->fileName;
    if (textureShown_ && textureFile_ == file) {
        return;
    }
    // The 3-D view's load has reported on the console already: the copy
    // for this view's context goes quietly.
    const console::ScopedSink quiet([](console::Stream, std::string_view) {});
    texture_->load(file);
    textureFile_ = file;
    kept_.textureImage = ++textureLoads_;
}

void LayoutContent::drawMesh() {
    Mesh* mesh = ui_.mesh.get();
    if (mesh == nullptr) {
        drawing_->forget();
        return;
    }
    // The controller's drawing forgets its arrays when the document or its
    // coordinates change: this one follows.
    if (ui_.drawing->forgets() != arraysAt_) {
        arraysAt_ = ui_.drawing->forgets();
        drawing_->forget();
    }
    if (ui_.drawing->rampReloads() != rampAt_) {
        rampAt_ = ui_.drawing->rampReloads();
        drawing_->reloadRamp();
    }
    if (ui_.textureOn && texture_) {
        keepTexture();
    }
    textureShown_ = ui_.textureOn;
    const std::optional<PlotFrame> plot = ui_.errorPlots != nullptr ? ui_.errorPlots->plotFrame(*mesh) : std::nullopt;
    // Only a frame of the view itself starts from the kept surface; a
    // snapshot or an EPS capture of the layout draws every triangle.
    KeptSurface* kept = view_ != nullptr && view_->paintingOnScreen() ? &kept_ : nullptr;
    drawing_->drawFrame(*mesh, ui_.drawMode, true, ui_.textureOn, ui_.mainWindow->glViewer->camera, plot, kept);
}

std::optional<distortion::LegendContent> LayoutContent::legend() { return ui_.legend(); }

bool LayoutContent::picking() const { return ui_.picking(); }

void LayoutContent::pick(bool deselect, const Vector3& point) {
    if (ui_.meshSelect != nullptr) {
        ui_.meshSelect->pick(deselect, point, true);
    }
}

SceneFacts LayoutContent::sceneFacts() const {
    SceneFacts facts = ui_.sceneFacts();
    facts.drawing = drawing_.get();
    return facts;
}
