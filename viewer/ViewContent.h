#pragma once

#include <optional>

#include "distortion/Legend.h"

class Mesh;
class MeshDrawing;
struct Vector3;

// What a capture of a frame needs to know of the scene before it draws it:
// the document shown, how, and whether a distortion plot may colour it.
struct SceneFacts {
    const Mesh* mesh = nullptr;      // null when no document is open
    int drawMode = 1;                // 1 wireframe, 2 flat shaded, 3 smooth shaded
    bool plot = false;               // a distortion plot may be drawn
    MeshDrawing* drawing = nullptr;  // the drawing that draws the frame; null without one
};

// What the view draws and whom it tells of a pick. The view calls it; the
// document controller above implements it, so that the view needs to know
// nothing of the controller.
class ViewContent {
public:
    virtual ~ViewContent() = default;

    // Restores the GL state of the content (texture, colour ramp) in a newly
    // made GL context.
    virtual void initGLState() = 0;

    // Draws the frame's geometry with the camera already applied.
    virtual void drawMesh() = 0;

    // The legend drawn over the frame; nothing without one.
    virtual std::optional<distortion::LegendContent> legend() = 0;

    // A left press picks elements (the selection tool is on).
    virtual bool picking() const = 0;
    // A left press at `point` on the drawn surface while picking; `deselect`
    // with Shift held.
    virtual void pick(bool deselect, const Vector3& point) = 0;

    // The facts a capture of the next frame needs.
    virtual SceneFacts sceneFacts() const = 0;

protected:
    ViewContent() = default;
    ViewContent(const ViewContent&) = default;
    ViewContent& operator=(const ViewContent&) = default;
};
