// The mesh drawing: colours of the plain pass and the overlays in the view's
// framebuffer, shading, the texture-coordinate layout, and the array path's
// feedback against drawing the faces one by one.

#include <GL/gl.h>

#include <QImage>
#include <algorithm>
#include <QRect>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "ReferenceDrawing.h"
#include "mesh/Mesh.h"
#include "viewer/MeshDrawing.h"

using guitest::WindowTest;

namespace {

// A 3 x 3 grid of vertices in z = 0 (0..2 in x and y) as eight triangles,
// facing the camera; vertex 5 (index 4) is the inner one. One texture
// coordinate per vertex: the grid squeezed to [0, 1] x [0, 0.25].
constexpr const char* kGridObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
    "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 0.125\nvt 0.5 0.125\nvt 1 0.125\nvt 0 0.25\nvt 0.5 0.25\nvt 1 0.25\n"
    "f 1/1 2/2 5/5\nf 1/1 5/5 4/4\nf 2/2 3/3 6/6\nf 2/2 6/6 5/5\n"
    "f 4/4 5/5 8/8\nf 4/4 8/8 7/7\nf 5/5 6/6 9/9\nf 5/5 9/9 8/8\n";

// A closed octahedron.
constexpr const char* kOctahedronObj =
    "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
    "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";

// Triangles and a quad, with texture coordinates.
constexpr const char* kMixedObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 0.5 0\n"
    "vt 0 0\nvt 0.3 0\nvt 0.6 0\nvt 0 0.3\nvt 0.3 0.3\nvt 0.6 0.3\nvt 0.9 0.2\n"
    "f 1/1 2/2 5/5\nf 1/1 5/5 4/4\nf 2/2 3/3 6/6 5/5\nf 3/3 7/7 6/6\n";

struct Rgb {
    int r, g, b;
};

// Alpha is ignored and each channel is compared on its own. With the default tolerance of 3 the
// white background does not count as `kFill`, since its green of 255 is 8 away from 247; a
// tolerance of 0 asks for the exact colour.
int count(const QImage& image, Rgb c, int tolerance = 3) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - c.r) <= tolerance && std::abs(qGreen(p) - c.g) <= tolerance &&
                std::abs(qBlue(p) - c.b) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

// The box of the pixels that are not background.
QRect drawnBox(const QImage& image) {
    // Starts as a null rectangle, which a union ignores, so the first drawn pixel sets the box by
    // itself. An image that is all background gives back the null box, of width and height 0.
    QRect box;
    // The mask drops the alpha byte, so anything but pure white counts as drawn, even the pale
    // fill (255, 247, 247).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff) box |= QRect(x, y, 1, 1);
    return box;
}

// Colours as 8-bit values read back from the framebuffer. Every two of them differ by more than 6
// in some channel, so at the default tolerance of `count` no pixel can be taken for two of them.
// Keep that gap when changing one.
constexpr Rgb kFill{255, 247, 247};
constexpr Rgb kEdge{15, 26, 26};
constexpr Rgb kBoundary{102, 153, 0};
constexpr Rgb kMarked{230, 179, 179};
constexpr Rgb kSelectedEdge{102, 0, 153};

// Fixture whose helpers work on the window's own `ui` state. Draw mode, texture and layout
// switches stay as a test leaves them until it sets them again, so the order of calls within a
// test matters.
class DrawingTest : public WindowTest {
protected:
    // The returned pointer is borrowed from `ui->mesh` and is good only while that document stays
    // open. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value, so after a failed load the caller gets null.
    Mesh* openMesh(const char* name, const char* content) {
        open(writeFile(name, content));
        EXPECT_NE(ui->mesh, nullptr);
        return ui->mesh.get();
    }

    // Grabbing the framebuffer renders anew, so changes made to the mesh or `ui` just before the
    // call can show in the image. The conversion gives every frame the same pixel format, which
    // lets two frames be compared directly.
    QImage frame(int drawMode) {
        ui->drawMode = drawMode;
        return window->glViewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

    // The GL feedback of one drawMesh call with the view's projection and a
    // fixed model-view.
    std::vector<GLfloat> feedback(bool faceByFace) {
        // The GL calls below go to the view's context, which has to be current first.
        GLViewer* view = window->glViewer;
        view->makeCurrent();
        std::vector<GLfloat> buffer(1 << 16);
        // GL requires the buffer to be set before feedback mode is entered. GL_3D_COLOR records
        // window x, y, z and the colour of each vertex, but no texture coordinates, so a
        // difference in those alone would not show in the result.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const Vector3& t = view->camera.translation;
        // GL multiplies on the right, so vertices are first turned by 30 degrees and then moved by
        // the camera's translation.
        glTranslated(t.x, t.y, t.z);
        glRotatef(30.0f, 1.0f, 0.5f, 0.0f);
        {
            // The face-by-face switch lives in this block only, so it ends before the render mode
            // is restored and cannot carry over into the next call.
            std::optional<guitest::ScopedFaceByFace> reference;
            if (faceByFace) reference.emplace(*ui->drawing);
            ui->drawMesh();
        }
        // Leaving feedback mode returns how many values were written, or a negative number if the
        // 65536 floats were not enough.
        const GLint n = glRenderMode(GL_RENDER);
        view->doneCurrent();
        EXPECT_GT(n, 0);
        // Cuts off the unused tail so that two results compare by what was drawn. The clamp turns
        // an overflow's negative count into an empty result, with the failed check above reporting
        // it.
        buffer.resize(static_cast<std::size_t>(std::max(n, 0)));
        return buffer;
    }
};

}  // namespace

TEST_F(DrawingTest, NoDocumentShowsOnlyTheBackground) {
    const QImage image = frame(1);
    EXPECT_EQ(count(image, {255, 255, 255}, 0), image.width() * image.height());
}

TEST_F(DrawingTest, WireframeOfAClosedMeshHasFillAndEdgesButNoBoundary) {
    openMesh("octahedron.obj", kOctahedronObj);
    const QImage image = frame(1);
    // The pixel thresholds here and below are loose lower bounds, not expected areas, while
    // absence is checked as exactly 0.
    EXPECT_GT(count(image, kFill), 500);
    EXPECT_GT(count(image, kEdge), 50);
    EXPECT_EQ(count(image, kBoundary), 0);
}

TEST_F(DrawingTest, BoundaryShowsInEveryMode) {
    openMesh("grid.obj", kGridObj);
    for (int mode : {1, 2, 3}) {
        EXPECT_GT(count(frame(mode), kBoundary), 100) << "mode " << mode;
    }
    ui->textureOn = true;
    EXPECT_GT(count(frame(3), kBoundary), 100) << "textured";
}

TEST_F(DrawingTest, MarkedFaceIsHighlightedOnlyInWireframe) {
    Mesh* mesh = openMesh("grid.obj", kGridObj);
    // Taken before the mark is set, to show that the colour comes from the mark and not from the
    // plain drawing.
    EXPECT_EQ(count(frame(1), kMarked), 0);
    mesh->faces[0]->marked = true;
    EXPECT_GT(count(frame(1), kMarked), 200);
    EXPECT_EQ(count(frame(2), kMarked), 0);
    EXPECT_EQ(count(frame(3), kMarked), 0);
    // Texturing replaces the highlight even in mode 1, where it showed a moment ago.
    ui->textureOn = true;
    EXPECT_EQ(count(frame(1), kMarked), 0);
}

// One state of the inner vertex and the point colour to look for. With `drawn` false the colour
// must be absent, so `colour` then names what would appear if the point were wrongly drawn.
struct VertexCase {
    const char* label;
    bool selected;
    bool isCone;
    double coneValue;
    Rgb colour;
    bool drawn;
};

// GoogleTest finds this overload by the argument's type and prints the label in messages in place
// of the raw bytes.
void PrintTo(const VertexCase& c, std::ostream* os) { *os << c.label; }

class VertexColour : public DrawingTest, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(VertexColour, InnerVertexPoint) {
    const VertexCase& c = GetParam();
    Mesh* mesh = openMesh("grid.obj", kGridObj);
    Vertex* inner = mesh->vertices[4];
    inner->selected = c.selected;
    inner->isCone = c.isCone;
    inner->coneValue = c.coneValue;
    // The marks were written straight into the vertex, so the test raises the revision itself
    // before drawing.
    ++mesh->marksRevision;
    // The tolerance of 2 keeps the dark edges (15, 26, 26) from counting as the black point of a
    // cone of value 2.
    const int n = count(frame(2), c.colour, 2);
    if (c.drawn) {
        EXPECT_GE(n, 30);  // a 7-pixel point
    } else {
        EXPECT_EQ(n, 0);
    }
}

// The last case repeats the cone value and colour of "ConeOne" without the selection, so the two
// differ only in what should hide the point. Labels become test names and must stay unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, VertexColour,
    ::testing::Values(VertexCase{"Selected", true, false, 0.0, {51, 51, 153}, true},
                      VertexCase{"ConeOne", true, true, 1.0, {128, 0, 0}, true},
                      VertexCase{"ConeFour", true, true, 4.0, {0, 85, 0}, true},
                      VertexCase{"ConeTwoIsBlack", true, true, 2.0, {0, 0, 0}, true},
                      VertexCase{"UnselectedCone", false, true, 1.0, {128, 0, 0}, false}),
    [](const ::testing::TestParamInfo<VertexCase>& p) { return std::string(p.param.label); });

TEST_F(DrawingTest, SelectedEdgeInItsColour) {
    Mesh* mesh = openMesh("grid.obj", kGridObj);
    EXPECT_EQ(count(frame(2), kSelectedEdge), 0);
    // Indices count from 0, so this is the inner edge between (1, 1) and (1, 0). It has a face on
    // both sides, and both half-edges are marked below.
    HalfEdge* h = mesh->findHalfEdge(4, 1);
    ASSERT_NE(h, nullptr);
    h->selected = h->twin->selected = true;
    ++mesh->marksRevision;
    EXPECT_GT(count(frame(2), kSelectedEdge), 20);
}

TEST_F(DrawingTest, TexturedSurfaceShowsTheImageThroughTheTexturePlane) {
    // A unit square with texture coordinates over [0, 1]^2 and a 4 x 4 image
    // of four 2 x 2 colour blocks; with the plane's scale at 1 every quarter
    // of the square shows one block, modulated by the wireframe colour.
    openMesh("square.obj",
             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)  // top row of the picture is v = 1
            picture.setPixel(x, y, y < 2 ? (x < 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0))
                                         : (x < 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)));
    const QString name = dir.filePath("blocks.png");
    ASSERT_TRUE(picture.save(name));
    // The file name is queued before the call that asks for one.
    script.fileNames.push_back(name);
    ui->changeTextureImage();
    ui->textureOn = true;
    window->glViewer->camera.textureScale = 1.0;

    const QImage image = frame(1);
    const QRect box = drawnBox(image);
    ASSERT_GT(box.width(), 40);
    // Turns a fraction into a pixel of the drawn box. Image rows grow downwards, so y is taken
    // from the bottom: in a box 200 pixels wide and high, (0.25, 0.75) lies 50 right of the left
    // side and 150 above the bottom.
    auto at = [&](double fx, double fy) {  // fractions of the square, y up
        const QRgb p = image.pixel(box.left() + static_cast<int>(fx * box.width()),
                                   box.bottom() - static_cast<int>(fy * box.height()));
        return Rgb{qRed(p), qGreen(p), qBlue(p)};
    };
    // Expected values are the picture's colours times the fill colour (255, 247, 247) over 255:
    // red stays 255, while full green or blue drops to 247. Each sample sits in the middle of a
    // quarter, away from the lines and the block borders.
    const struct {
        double fx, fy;
        Rgb colour;
    } quarters[] = {{0.25, 0.25, {255, 0, 0}}, {0.75, 0.25, {0, 247, 0}},
                    {0.25, 0.75, {0, 0, 247}}, {0.75, 0.75, {255, 247, 0}}};
    for (const auto& q : quarters) {
        const Rgb c = at(q.fx, q.fy);
        EXPECT_NEAR(c.r, q.colour.r, 8) << q.fx << ", " << q.fy;
        EXPECT_NEAR(c.g, q.colour.g, 8) << q.fx << ", " << q.fy;
        EXPECT_NEAR(c.b, q.colour.b, 8) << q.fx << ", " << q.fy;
    }
    // At the default scale of 0.25 the square spans one texel of the image:
    // its centre shows the lower-left block unblended.
    window->glViewer->camera.textureScale = 0.25;
    const QImage quarter = frame(1);
    const QRgb p = quarter.pixel(box.center());
    EXPECT_NEAR(qRed(p), 255, 8);
    EXPECT_NEAR(qGreen(p), 0, 8);
}

TEST_F(DrawingTest, FlatAndSmoothShadingDiffer) {
    openMesh("octahedron.obj", kOctahedronObj);
    auto colours = [](const QImage& image) {
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
        return seen.size();
    };
    const QImage flat = frame(2);
    const QImage smooth = frame(3);
    EXPECT_NE(flat, smooth);
    EXPECT_LT(colours(flat), 20u);  // one colour per face, background, antialias-free edges
    // Interpolated shading spreads many tones over each face; if flat shading shows 10 colours,
    // smooth must show more than 30.
    EXPECT_GT(colours(smooth), 3 * colours(flat));
}

TEST_F(DrawingTest, TextureCoordinateLayoutDrawsTheParameterDomain) {
    openMesh("grid.obj", kGridObj);
    const QRect box3d = drawnBox(frame(1));
    ui->changeUVDraw();
    ASSERT_TRUE(ui->drawUV);
    const QImage uv = frame(1);
    const QRect boxUV = drawnBox(uv);
    // The grid is 2 by 2 in space, a ratio of 1, but 1 by 0.25 in texture coordinates, a ratio of
    // 4. The second tolerance is wider because line width weighs more on the small height.
    EXPECT_NEAR(static_cast<double>(box3d.width()) / box3d.height(), 1.0, 0.1);
    EXPECT_NEAR(static_cast<double>(boxUV.width()) / boxUV.height(), 4.0, 0.5);
    EXPECT_GT(count(uv, kBoundary), 100);
}

TEST_F(DrawingTest, EveryModeKeepsItsArraysSmallAndBuildsThemOnce) {
    // A grid of 2 x 60 x 60 triangles with texture coordinates and a boundary.
    constexpr int kSide = 61;
    std::string text;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 3) +
                    "\nvt " + std::to_string(x / 60.0) + " " + std::to_string(y / 60.0) + "\n";
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            // OBJ indices count from 1. For x = 0, y = 0 the cell's corners are a = 1, b = 2, c =
            // 62, d = 63, split along a-d into two triangles that both run counter-clockwise.
            const std::string a = std::to_string(y * kSide + x + 1), b = std::to_string(y * kSide + x + 2),
                              c = std::to_string((y + 1) * kSide + x + 1), d = std::to_string((y + 1) * kSide + x + 2);
            text += "f " + a + "/" + a + " " + b + "/" + b + " " + d + "/" + d + "\n";
            text += "f " + a + "/" + a + " " + d + "/" + d + " " + c + "/" + c + "\n";
        }
    }
    const Mesh* mesh = openMesh("grid.obj", text.c_str());
    ASSERT_EQ(mesh->faceCount(), 2 * 60 * 60);
    for (const bool textureOn : {false, true}) {
        for (const bool drawUV : {false, true}) {
            for (const int drawMode : {1, 2, 3}) {
                ui->textureOn = textureOn;
                ui->drawUV = drawUV;
                frame(drawMode);
                const double built = ui->drawing->arraysSeconds();
                const std::size_t bytes = ui->drawing->cachedBytes();
                // At most 100 bytes a face, so 720,000 bytes for the 7200 faces, checked after
                // each of the twelve combinations.
                EXPECT_LE(bytes, 100u * static_cast<std::size_t>(mesh->faceCount()))
                    << "mode " << drawMode << (drawUV ? " UV" : "") << (textureOn ? " textured" : "");
                // The next frame of the same mode draws from what is kept.
                frame(drawMode);
                // Exact equality is meant: any rebuilding would add to the time, even if the size
                // came out the same.
                EXPECT_EQ(ui->drawing->arraysSeconds(), built);
                EXPECT_EQ(ui->drawing->cachedBytes(), bytes);
            }
        }
    }
}

struct FeedbackCase {
    int drawMode;
    bool drawUV;
    bool textureOn;
};

class ArraysMatchFaces : public DrawingTest, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(ArraysMatchFaces, InFeedback) {
    const FeedbackCase& c = GetParam();
    Mesh* mesh = openMesh("mixed.obj", kMixedObj);
    // The marks are spread so that one mesh mixes the cases: faces 0 and 2 (the quad) are textured
    // and 1 and 3 are not, face 1 is marked, one selected vertex is a cone and the other is plain,
    // and the selected edge lies between face 0 and the quad.
    mesh->faces[1]->marked = true;
    mesh->faces[0]->textured = true;
    mesh->faces[2]->textured = true;
    mesh->vertices[4]->selected = true;
    mesh->vertices[4]->isCone = true;
    mesh->vertices[4]->coneValue = 0.5;
    mesh->vertices[6]->selected = true;
    HalfEdge* h = mesh->findHalfEdge(1, 4);
    ASSERT_NE(h, nullptr);
    h->selected = h->twin->selected = true;
    ++mesh->marksRevision;
    ui->drawMode = c.drawMode;
    ui->drawUV = c.drawUV;
    ui->textureOn = c.textureOn;

    const std::vector<GLfloat> faces = feedback(true);
    const std::vector<GLfloat> arrays = feedback(false);
    // Compares value by value, so both paths must give the same primitives in the same order, with
    // equal positions, depths and colours.
    EXPECT_EQ(arrays, faces);
    // Two results without any faces would also be equal; this makes sure polygons were recorded.
    EXPECT_GT(std::count(faces.begin(), faces.end(), static_cast<GLfloat>(GL_POLYGON_TOKEN)), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArraysMatchFaces,
                         ::testing::Values(FeedbackCase{1, false, false}, FeedbackCase{2, false, false},
                                           FeedbackCase{3, false, false}, FeedbackCase{1, true, false},
                                           FeedbackCase{1, false, true}, FeedbackCase{2, false, true},
                                           FeedbackCase{3, true, true}),
                         [](const ::testing::TestParamInfo<FeedbackCase>& p) {
                             // Builds names such as "Mode3UVTextured"; two cases with the same
                             // three settings would clash.
                             return "Mode" + std::to_string(p.param.drawMode) + (p.param.drawUV ? "UV" : "") +
                                    (p.param.textureOn ? "Textured" : "");
                         });
