// The hidden-line drawing of the wireframe mode: faces projected with the
// view's matrices, sorted far to near by the depth of their centroids,
// back faces and faces wholly outside the window left out, each filled in
// near-white and outlined in dark grey. The texture layout hides nothing:
// every face is drawn, the flipped ones (clockwise texture triangles) filled
// in the view's highlight pink.

#include <algorithm>
#include <cmath>
#include <vector>

#include "export/EpsWriter.h"
#include "io/OutputFile.h"
#include "io/TextBuffer.h"
#include "mesh/Mesh.h"
#include "mesh/Progress.h"
#include "mesh/Traversal.h"

namespace {

// out = m · (x, y, z, w) for a column-major 4 x 4 matrix.
void transform(const double m[16], const double in[4], double out[4]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = in[0] * m[0 * 4 + i] + in[1] * m[1 * 4 + i] + in[2] * m[2 * 4 + i] + in[3] * m[3 * 4 + i];
    }
}

// A projected corner; `ok` false when the point could not be projected.
struct WindowPoint {
    Vector3 at;
    bool ok = false;
};

inline const Vector3& pointOf(const Vertex* v, bool drawUV) { return drawUV ? v->texCoord : v->position; }

// The fill the view gives flipped faces (Face::marked).
constexpr Vector3 kFlippedFill{0.9, 0.7, 0.7};

class FaceWriter {
public:
    FaceWriter(TextBuffer& ps, const EpsWriter& writer, const Projection& projection, std::vector<WindowPoint>& points)
        : ps_(ps), writer_(writer), projection_(projection), points_(points) {}

    // In the texture layout (`drawUV`) no face is culled, and flipped ones
    // are filled in kFlippedFill.
    void write(const Face& face, bool drawUV) {
        corners_.clear();
        const int* vp = projection_.viewport;
        int inside = 0;
        for (const HalfEdge* h : faceSides(&face)) {
            const WindowPoint& w = points_[static_cast<std::size_t>(h->origin->index)];
            if (!w.ok) return;  // a corner in the eye's plane: the face cannot be drawn
            corners_.push_back(w.at);
            const Vector3& p = w.at;
            // Compared with the width and height themselves, as the view's
            // origin is at (0, 0).
            if (p.x >= vp[0] && p.x <= vp[2] && p.y >= vp[1] && p.y <= vp[3]) ++inside;
        }
        if (inside == 0 || corners_.size() < 3) return;
        const Vector3& p0 = corners_[0];
        const Vector3& p1 = corners_[1];
        const Vector3& p2 = corners_[2];
        // Clockwise in the window: seen from behind.
        if (!drawUV && cross(p1 - p0, p1 - p2).z > 0.0) return;

        const std::size_t n = corners_.size();
        const bool flipped = drawUV && face.marked;
        if (n == 3 && !flipped) {
            ps_ << p0.x;
            ps_.spaced(p0.y, p1.x, p1.y, p2.x, p2.y) << " T\n";
            return;
        }
        // A fan of fills without outline, then every side of the polygon
        // stroked (a flipped triangle is a fan of one).
        const Vector3& fill = flipped ? kFlippedFill : writer_.fillColour;
        const Vector3& line = writer_.outlineColour;
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const Vector3& a = corners_[k];
            const Vector3& b = corners_[k + 1];
            ps_ << p0.x;
            ps_.spaced(p0.y, a.x, a.y, b.x, b.y, fill.x, fill.y, fill.z) << " L\n" << a.x;
            ps_.spaced(a.y, b.x, b.y, line.x, line.y, line.z) << " S\n";
        }
        const Vector3& last = corners_[n - 1];
        ps_ << p0.x;
        ps_.spaced(p0.y, p1.x, p1.y, line.x, line.y, line.z) << " S\n" << p0.x;
        ps_.spaced(p0.y, last.x, last.y, line.x, line.y, line.z) << " S\n";
    }

private:
    TextBuffer& ps_;
    const EpsWriter& writer_;
    const Projection& projection_;
    std::vector<WindowPoint>& points_;
    std::vector<Vector3> corners_;
};

}  // namespace

bool Projection::project(const Vector3& p, Vector3& out) const {
    const double object[4] = {p.x, p.y, p.z, 1.0};
    double eye[4];
    double clip[4];
    transform(modelView, object, eye);
    transform(projection, eye, clip);
    if (clip[3] == 0.0) return false;
    double ndc[3];
    for (int i = 0; i < 3; ++i) ndc[i] = (clip[i] / clip[3]) * 0.5 + 0.5;
    const Vector3 window(ndc[0] * viewport[2] + viewport[0], ndc[1] * viewport[3] + viewport[1], ndc[2]);
    if (!std::isfinite(window.x) || !std::isfinite(window.y) || !std::isfinite(window.z)) return false;
    out = window;
    return true;
}

void EpsWriter::writeProjectedPrologue(std::ostream& out, const EpsView& view) {
    pointSize = view.pointSize;  // read with the rest of the state; points are not drawn here
    TextBuffer ps(out);
    writeEpsHeader(ps, view);
    ps << "/C1 { " << fillColour.x << "  " << fillColour.y << "  " << fillColour.z << " setrgbcolor } bind def\n"
       << "/C2 { " << outlineColour.x << "  " << outlineColour.y << "  " << outlineColour.z
       << " setrgbcolor } bind def\n"
       << "\n% Point - x_center y_center PointSize/2 0 360 r g b P\n"
       << "/P { C arc fill } bind def\n"
       << "\n% Segment - x2 y2 x1 y1 r g b S\n"
       << "/S { C moveto lineto stroke } bind def\n"
       // The two comments are kept as readers of these files know them,
       // though T takes six numbers and L nine.
       << "\n% Flat-shaded triangle - r g b x3 y3 x2 y2 x1 y1 r g b T\n"
       << "/T { C1 newpath moveto lineto lineto closepath gsave fill grestore C2 stroke} bind def\n"
       << "\n% Flat-shaded triangle (no stroke) - x3 y3 x2 y2 x1 y1 r g b T\n"
       << "/L { C newpath moveto lineto lineto closepath gsave fill grestore stroke} bind def\n";
    writeEpsBackground(ps, view);
}

void EpsWriter::writeProjected(std::ostream& out, const Mesh& mesh, bool drawUV, const EpsView& view,
                               const Projection& projection) {
    fillColour = Vector3(0.99, 0.99, 0.99);
    outlineColour = Vector3(0.33, 0.33, 0.33);
    writeProjectedPrologue(out, view);

    // Every vertex is projected once; faces share their corners.
    std::vector<WindowPoint> points(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        points[i].ok = projection.project(pointOf(mesh.vertices[i], drawUV), points[i].at);
    }

    std::vector<DepthEntry> entries;
    entries.reserve(mesh.faces.size());
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        Vector3 sum;
        int corners = 0;
        for (const HalfEdge* h : faceSides(mesh.faces[i])) {
            sum += pointOf(h->origin, drawUV);
            ++corners;
        }
        Vector3 window;
        projection.project(sum.scaled(1.0 / corners), window);
        entries.push_back({i, static_cast<float>(window.z)});
    }
    sortFarthestFirst(entries);

    TextBuffer ps(out);
    FaceWriter faces(ps, *this, projection, points);
    const std::size_t total = entries.size();
    for (std::size_t k = 0; k < total; ++k) {
        faces.write(*mesh.faces[entries[k].index], drawUV);
        if (((k + 1) & 0xFFFF) == 0 || k + 1 == total) progress::report(k + 1, total);
    }
}

bool EpsWriter::saveProjectedEps(const std::string& path, const Mesh& mesh, bool drawUV, const EpsView& view,
                                 const Projection& projection) {
    return writeFileSafely(path, [&](std::ostream& out) { writeProjected(out, mesh, drawUV, view, projection); });
}
