#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "distortion/Legend.h"
#include "mesh/Vector3.h"

class Mesh;
struct Face;

// The GL state the pictures read besides the geometry, captured once from
// the view.
struct EpsView {
    float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height
    float clearColour[3] = {1.0f, 1.0f, 1.0f};     // the background
    float pointSize = 1.0f;
};

// The view's transform to window coordinates: model-view and projection
// matrices (column-major, as GL returns them) and the viewport.
struct Projection {
    double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int viewport[4] = {0, 0, 1, 1};

    // The window position (x, y in pixels from the lower left, z the window
    // depth) of object point p, computed as gluProject does. False when the
    // point cannot be projected (it lies in the eye's plane) or a coordinate
    // is not finite; then `out` is left as it was.
    bool project(const Vector3& p, Vector3& out) const;
};

// One primitive or face while sorting: where it is (a float offset in the
// feedback buffer, or a face index) and its window depth.
struct DepthEntry {
    std::size_t index = 0;
    float depth = 0.0f;
};

// Sort order of the painter's algorithm: positive when b is farther than a,
// negative when nearer, 0 when at the same depth, so farther entries come
// first.
int compareDepth(const DepthEntry& a, const DepthEntry& b);

// Puts the entries in the order of compareDepth, farthest first; entries at
// the same depth keep their order (a stable sort, done by radix on the
// depths' bits).
void sortFarthestFirst(std::vector<DepthEntry>& entries);

// The record layout of a GL_3D_COLOR feedback buffer in RGBA mode: a token,
// then vertices of seven floats (x, y, z in window coordinates, r, g, b, a).
namespace feedback {
inline constexpr float kPassThroughToken = 0x0700;
inline constexpr float kPointToken = 0x0701;
inline constexpr float kLineToken = 0x0702;
inline constexpr float kPolygonToken = 0x0703;
inline constexpr float kBitmapToken = 0x0704;
inline constexpr float kDrawPixelToken = 0x0705;
inline constexpr float kCopyPixelToken = 0x0706;
inline constexpr float kLineResetToken = 0x0707;
inline constexpr int kVertexFloats = 7;

// A GL_3D_COLOR_TEXTURE vertex: the seven floats above, then the texture
// coordinates s, t, r, q of texture unit 0.
inline constexpr int kTexturedVertexFloats = 11;

// Pass-through values the mesh drawing puts into the feedback buffer around
// the faces of a distortion plot (glPassThrough is ignored when the view
// paints), so that a capture can tell them from the overlays and from the
// faces drawn without the colour ramp.
inline constexpr float kPlotFacesBegin = 6201.0f;
inline constexpr float kPlotFacesEnd = 6202.0f;

// The records of a GL_3D_COLOR_TEXTURE capture of `count` floats, in the
// GL_3D_COLOR layout that the EPS text reads. Feedback returns the lit
// colours of the vertices and their texture coordinates, but no texture is
// applied to them; so between a kPlotFacesBegin and a kPlotFacesEnd mark
// each vertex colour is multiplied by the ramp entry its coordinate s picks
// (nearest texel, s clamped to [0, 1]), which is what the ramp modulating
// the lit surface shows in the view: one colour per face when every corner
// carries the face's coordinate, one per corner when they differ. The two
// marks are left out; everything else is copied as it is, colours
// unchanged, other tokens included (the text then reports them). The ramp
// is the plots' own (distortion::colourRamp), which the view loads.
std::vector<float> plotColouredRecords(const float* buffer, std::size_t count);
}  // namespace feedback

// Encapsulated PostScript of the view: either what OpenGL's feedback mode
// returns for one frame (points, lines, shaded polygons, sorted far to near),
// or the hidden-line drawing of the wireframe mode, projected face by face
// from the mesh. The text is plain C++ on streams; the capture of the GL
// state from the view that feeds it is export/EpsCapture.h, in the GUI
// library.
class TextBuffer;

// The pieces both EPS pictures share: the header up to the colour command
// (lines "%!PS-Adobe-3.0 EPSF-3.0" to "/C { setrgbcolor } bind def"), and the
// line width with the background rectangle in the clear colour.
void writeEpsHeader(TextBuffer& ps, const EpsView& view);
void writeEpsBackground(TextBuffer& ps, const EpsView& view);

// A distortion plot's legend over the picture, as PostScript: its
// rectangles filled in their colours, its labels in Helvetica, inside a
// gsave / grestore of their own. The layout is in the pixels of the view
// (top left origin) that the viewport covers.
void writeEpsLegend(std::ostream& out, const distortion::LegendLayout& legend, const EpsView& view);

// A string as a PostScript string literal, parentheses and backslashes
// escaped, bytes outside printable ASCII as octal escapes.
std::string postScriptString(const std::string& text);

class EpsWriter {
public:
    float pointSize = 0.0f;          // GL point size, from the captured state
    Vector3 fillColour;              // face fill of the projected drawing
    Vector3 outlineColour;           // face outline of the projected drawing

    // Feedback buffer sizes in floats, for the capture: the first uses
    // firstBufferFloats (0: an estimate from the document shown); a scene
    // that does not fit is captured again with twice the room, up to
    // largestBufferFloats.
    std::size_t firstBufferFloats = 0;
    std::size_t largestBufferFloats = std::numeric_limits<int>::max();

    // The legend the feedback picture ends with (writeEps), over the
    // primitives; none for a view without a plot. The capture
    // (writeFeedbackEps, export/EpsCapture.h) sets it from what the view
    // shows.
    std::optional<distortion::LegendLayout> legend;

    // Feedback picture: prologue, background, the sorted primitives of
    // `count` floats of `buffer`, the legend when there is one, trailer.
    void writeEps(std::ostream& out, const EpsView& view, std::size_t count, const float* buffer);

    // Collects, sorts (farthest first) and writes the primitives. A token
    // other than point, line, line reset and polygon prints the error line
    // on standard error and writes no primitive.
    void writeSortedPrimitives(std::ostream& out, std::size_t count, const float* buffer);

    // writeEps into a file, written whole or not at all.
    bool saveFeedbackEps(const std::string& path, const EpsView& view, std::size_t count, const float* buffer);

    // Projected drawing: header, procedures and background.
    void writeProjectedPrologue(std::ostream& out, const EpsView& view);

    // Projected drawing: the prologue and the faces of `mesh`, far to near
    // by centroid depth. Sets the fill and outline colours first. In 3-D,
    // faces turned away from the view are left out; the texture layout
    // (drawUV) leaves none out and fills its flipped faces (Face::marked) in
    // the view's highlight pink (0.9, 0.7, 0.7), as a fan ("L") with every
    // side stroked ("S").
    void writeProjected(std::ostream& out, const Mesh& mesh, bool drawUV, const EpsView& view,
                        const Projection& projection);

    // writeProjected into a file, written whole or not at all.
    bool saveProjectedEps(const std::string& path, const Mesh& mesh, bool drawUV, const EpsView& view,
                          const Projection& projection);
};
