#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "viewer/Camera.h"
#include "viewer/KeptSurface.h"
#include "viewer/MeshDrawing.h"
#include "viewer/TextureImage.h"
#include "viewer/ViewContent.h"

class GLViewer;
class MeshUI;

// What the view of the texture layout beside the 3-D view draws: the open
// document laid out at its texture coordinates, as "&Draw UV" draws it (the
// draw mode, plot, texture, marks of the controller), with a drawing of its
// own, since arrays and textures belong to a GL context. The texture plane
// is the 3-D view's. Picks in it are made at texture coordinates.
class LayoutContent : public ViewContent {
public:
    explicit LayoutContent(MeshUI& ui);

    // The view that shows it, or none while side by side is off. Detaching
    // keeps the view's camera for the next view and lets the arrays go.
    void attach(GLViewer* view);

    // Refits the view's camera to the texture coordinates when the document
    // or its coordinates changed since the last fit (the controller's
    // drawing forgot its arrays), as "&Draw UV" refits the 3-D view.
    void follow();

    void initGLState() override;
    void drawMesh() override;
    std::optional<distortion::LegendContent> legend() override;
    bool picking() const override;
    void pick(bool deselect, const Vector3& point) override;
    SceneFacts sceneFacts() const override;

    MeshDrawing& drawing() { return *drawing_; }
    // The copy of the layout's surface that frames changing only the marks
    // start from.
    KeptSurface& keptSurface() { return kept_; }

private:
    // The texture of the view's context, loaded again when the controller
    // switches textured drawing on or loads another image.
    void keepTexture();

    MeshUI& ui_;
    std::unique_ptr<MeshDrawing> drawing_;
    KeptSurface kept_;
    std::uint64_t textureLoads_ = 0;  // images loaded into the view's context
    GLViewer* view_ = nullptr;
    std::optional<Camera> camera_;  // kept while no view is attached
    std::optional<std::uint64_t> fittedAt_;  // the controller drawing's forgets() at the last fit
    std::uint64_t arraysAt_ = 0;             // and at the last frame
    std::uint64_t rampAt_ = 0;
    std::optional<TextureImage> texture_;
    bool textureShown_ = false;  // the last frame was textured, from textureFile_
    std::string textureFile_;
};
