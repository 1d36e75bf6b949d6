#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QOpenGLFramebufferObject;

// A copy of the pixels (colour and depth) a view drew of its surface, with
// everything the drawing of it depended on, so that a frame in which only
// what is drawn over the surface changed (the selection, cone and path
// marks after a pick) starts from the copy instead of sending every
// triangle again. The layout beside the 3-D view keeps one: the 3-D view
// turns with nearly every frame, the layout does not.
//
// The state the surface depended on comes in two parts: what the mesh
// drawing knows (SurfaceState: the document, its arrays' generation, draw
// mode, texture and plot) and what GL knows at the time of the frame
// (viewport, matrices, render mode), which this class reads itself. A copy
// is used only when both are equal to those it was kept under, and only in
// GL_RENDER mode: a feedback capture always draws the triangles.
class KeptSurface {
public:
    // What the surface pass of the mesh drawing read, as plain words.
    struct SurfaceState {
        std::array<std::uint64_t, 24> words{};
        bool operator==(const SurfaceState&) const = default;
    };

    KeptSurface();
    ~KeptSurface();
    KeptSurface(const KeptSurface&) = delete;
    KeptSurface& operator=(const KeptSurface&) = delete;

    // Names the 2-D texture image current in the view's context; whoever
    // loads another image there changes it.
    std::uint64_t textureImage = 0;

    // Whether the copy may be used at all (off: every frame draws its
    // surface, as without a copy). Tests and captures turn it off.
    bool enabled = true;

    // Puts the copy into the current framebuffer's viewport, colour and
    // depth, when it was kept under `state` and the GL state of now; else
    // does nothing. Needs the view's context current.
    bool restore(const SurfaceState& state);

    // Copies the surface just drawn (the current framebuffer's viewport)
    // for the next frames, under `state`.
    void keep(const SurfaceState& state);

    // Drops the copy, freeing it in the context current now (the view's),
    // and tries copies again (a new context may take them).
    void drop();

    // Frames whose surface came from the copy, and copies made.
    std::uint64_t restores() const { return restores_; }
    std::uint64_t copies() const { return copies_; }

    // What GL knows of the frame in the current context: its viewport and
    // matrices; nothing outside GL_RENDER mode or with an empty viewport.
    struct GLState {
        std::array<int, 4> viewport{};
        std::array<float, 16> modelView{};
        std::array<float, 16> projection{};
        bool operator==(const GLState&) const = default;
    };
    static std::optional<GLState> currentGLState();

private:

    std::unique_ptr<QOpenGLFramebufferObject> copy_;
    std::optional<SurfaceState> state_;
    GLState glState_;
    bool broken_ = false;  // a copy or restore failed in this context: none are tried again
    std::uint64_t restores_ = 0;
    std::uint64_t copies_ = 0;
};
