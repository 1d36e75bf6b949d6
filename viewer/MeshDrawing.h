#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "viewer/CoveredTriangles.h"
#include "viewer/DrawArrays.h"
#include "viewer/KeptSurface.h"
#include "viewer/PlotFrame.h"

class Camera;
class Mesh;
struct HalfEdge;

// Draws the open mesh: the surface (plain, textured or a distortion plot) and
// the overlays of selected and cone vertices, selected edges and boundary
// edges.
//
// The surface goes out of the client-side vertex arrays that DrawArrays
// builds and keeps between frames: runs of consecutive triangles as one
// GL_TRIANGLES call, every face of more than three corners as its own
// GL_POLYGON, so that the primitives, their order, colours and normals are
// exactly those of sending the faces one by one in list order. This class
// only sends them, with the GL state of each pass; it also owns the 1-D
// texture of the plots' colour ramp. Marked and textured faces are read
// every frame. Whoever replaces the document or changes vertex positions,
// normals or texture coordinates calls `forget()`; whoever changes the marks
// adds to Mesh::marksRevision.
class MeshDrawing {
public:
    MeshDrawing() = default;
    MeshDrawing(const MeshDrawing&) = delete;
    MeshDrawing& operator=(const MeshDrawing&) = delete;

    // Puts the feedback pass-through marks feedback::kPlotFacesBegin and
    // kPlotFacesEnd (export/EpsWriter.h) around the ramp-coloured faces of a
    // plot, for the EPS capture, which sets it while it captures: feedback
    // returns no texture colour, so the marks tell it which primitives the
    // ramp colours. Painting ignores pass-through.
    bool markPlotFaces = false;

    // The surface passes and the boundary edges, sent some other way than
    // from the arrays: while `replacement` is set (not owned), the frame
    // calls it in their place, with the same GL state around each call.
    // The tests' face-by-face reference drawing is one.
    class Passes {
    public:
        virtual ~Passes() = default;
        virtual void plain(const Mesh& mesh, int drawMode, bool drawUV) = 0;
        virtual void textured(const Mesh& mesh, int drawMode, bool drawUV) = 0;
        // Inside the plot's texture state; with markPlotFaces the neutral
        // faces, if any, come after a kPlotFacesEnd mark.
        virtual void plot(const Mesh& mesh, int drawMode, bool drawUV, const std::vector<float>& faceCoord,
                          bool markPlotFaces) = 0;
        virtual void boundary(const Mesh& mesh, bool drawUV) = 0;

    protected:
        Passes() = default;
        Passes(const Passes&) = default;
        Passes& operator=(const Passes&) = default;
    };
    Passes* replacement = nullptr;

    // Width of the selected edges' lines, in pixels. The layout beside the
    // 3-D view draws them wider, so that a cut laid in it can be found.
    float selectedEdgeWidth = 1.5f;

    // Leaves out of the surface's draw calls the triangles that cover no
    // pixel centre (coveringCorners): the same pixels, and much less work
    // for a software rasterizer where the triangles are smaller than the
    // pixels. It takes a pass over the triangles whenever the surface is
    // drawn, which the layout beside the 3-D view, whose surface is mostly
    // restored from its copy, pays rarely. Only where the GL state allows
    // it (filled, rendered, not multisampled); never with a replacement.
    bool dropUncoveredTriangles = false;
    // The triangles the last surface pass drawn left out.
    std::size_t droppedTriangles() const { return dropped_; }

    // Drops the cached arrays; the next frame builds them again.
    void forget();

    // Count the calls of forget() (and takeArrays()) and of reloadRamp(),
    // so that a second drawing of the same document (another view's) can
    // follow them.
    std::uint64_t forgets() const { return forgets_; }
    std::uint64_t rampReloads() const { return rampReloads_; }

    // A GL context has been initialised (made, or initialised again): the
    // ramp is loaded again before the next plot, since a new context has
    // none and initialising one restores its state.
    void contextInitialized() { reloadRamp(); }
    // The ramp is loaded again before the next plot.
    void reloadRamp() {
        rampLoaded_ = nullptr;
        ++rampReloads_;
    }

    // One frame of the document, in the context current now. drawMode: 1
    // wireframe, 2 flat, 3 smooth. drawUV: every vertex at its texture
    // coordinate. With a plot whose coordinates fit the mesh the surface is
    // the plot (drawPlot); else the textured or the plain surface.
    //
    // With `kept`, the surface comes from its copy when nothing the surface
    // pass reads changed since the copy was made, and a surface drawn is
    // copied there; the marks and boundary edges are drawn over it in
    // every frame. The pixels are those of drawing the surface.
    void drawFrame(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                   const std::optional<PlotFrame>& plot, KeptSurface* kept = nullptr);

    // What the surface pass of drawFrame reads with these arguments: the
    // document and this drawing's arrays, the pass and its mode, the
    // texture plane and image, the plot's coordinates and ramp, and the
    // face flags the pass looks at (marked in wireframe, textured when
    // textured).
    KeptSurface::SurfaceState surfaceState(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn,
                                           const Camera& camera, const std::optional<PlotFrame>& plot,
                                           std::uint64_t textureImage) const;

    // The surface of a distortion plot: each face in one flat colour of the
    // ramp, picked by its coordinate (plot.faceCoord, one per face, by
    // index) and modulated like the plain surface (lit in flat and smooth
    // shading, by the wireframe fill colour in wireframe). Faces whose
    // coordinate is NaN are drawn afterwards, unlit, in the neutral grey
    // (0.5, 0.5, 0.5). The ramp is loaded into the default 1-D texture
    // when this context does not have it yet. Leaves 1-D texturing off. With markPlotFaces the ramp-coloured
    // faces come between the marks. Nothing when the coordinates do not fit
    // the mesh.
    void drawPlot(const Mesh& mesh, int drawMode, bool drawUV, const PlotFrame& plot);

    // The corners a reader built `mesh` from, for the first frame's arrays
    // (DrawArrays::adoptFaceCorners).
    void adoptFaceCorners(const Mesh& mesh, std::vector<int>&& corners) {
        arrays_.adoptFaceCorners(mesh, std::move(corners));
    }

    // forget(), handing the arrays to the caller to free when it likes.
    std::shared_ptr<void> takeArrays() {
        ++forgets_;
        return arrays_.take();
    }

    // Bytes held by the cached arrays.
    std::size_t cachedBytes() const { return arrays_.bytes(); }
    // Seconds the frames spent building the cached arrays since forget().
    double arraysSeconds() const { return arrays_.seconds(); }

private:
    void bindRamp(const PlotFrame& plot);
    void drawRun(const SurfaceArrays& a, const CornerRun& run) const;
    void drawPlainArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawTexturedArrays(const Mesh& mesh, int drawMode, bool drawUV);
    void drawPlotArrays(const Mesh& mesh, int drawMode, bool drawUV, const PlotFrame& plot);
    void drawSurface(const Mesh& mesh, int drawMode, bool drawUV, bool textureOn, const Camera& camera,
                     const std::optional<PlotFrame>& plot);
    void drawMarks(const Mesh& mesh, bool drawUV);

    DrawArrays arrays_;
    std::optional<WindowMapping> covering_;        // during a surface pass that drops triangles
    mutable std::unique_ptr<WindowPoints> windowPoints_;  // of the pass's arrays, while covering_
    mutable std::vector<std::uint32_t> covered_;  // the corners one run keeps
    mutable std::size_t dropped_ = 0;
    const unsigned char* rampLoaded_ = nullptr;  // the ramp the 1-D texture holds; null: none yet
    std::uint64_t forgets_ = 0;
    std::uint64_t rampReloads_ = 0;
};
