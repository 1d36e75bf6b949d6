// The 3-D view and the texture layout side by side: picks in either view
// show in both, the single view comes back as it was; a vertex picked by
// its number as a click would; the status bar's readout of a pick; and the
// Help menu's list of the keys.

#include <cmath>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <set>

#include "GuiTestSupport.h"
#include "app/LayoutContent.h"
#include "mesh/Mesh.h"
#include "select/MeshSelect.h"
#include "select/VertexNumberDialog.h"
#include "viewer/KeptSurface.h"
#include "viewer/MeshDrawing.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// 3 x 3 vertices in z = 0, four squares split along their rising diagonal:
//
//   6---7---8       texture coordinates: the grid scaled to
//   | / | / |       [0, 1] x [0, 0.5], so the layout differs
//   3---4---5       from the 3-D shape.
//   | / | / |
//   0---1---2
constexpr const char* kGridObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
    "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 0.25\nvt 0.5 0.25\nvt 1 0.25\nvt 0 0.5\nvt 0.5 0.5\nvt 1 0.5\n"
    "f 1/1 2/2 5/5\nf 1/1 5/5 4/4\nf 2/2 3/3 6/6\nf 2/2 6/6 5/5\n"
    "f 4/4 5/5 8/8\nf 4/4 8/8 7/7\nf 5/5 6/6 9/9\nf 5/5 9/9 8/8\n";

std::set<int> selectedVertices(const Mesh& m) {
    std::set<int> r;
    for (const Vertex* v : m.vertices)
        if (v->selected) r.insert(v->index);
    return r;
}

class SideBySideTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        select = ui->meshSelect.get();
    }

    Mesh* openGrid() {
        open(writeFile("grid.obj", kGridObj));
        EXPECT_TRUE(script.boxes.empty());
        return ui->mesh.get();
    }

    void viewItem(const char* text) {
        QAction* item = findItem(ui->viewMenu, text);
        ASSERT_NE(item, nullptr) << text;
        item->trigger();
    }

    void selectionItem(const char* text) {
        QAction* item = findItem(select->selectionMenu, text);
        ASSERT_NE(item, nullptr) << text;
        item->trigger();
    }

    // Waits until `view` has painted what it holds now, at its size.
    static void showFrame(GLViewer* view) {
        ASSERT_TRUE(guitest::waitFor([view] {
            return view->isVisible() && view->camera.viewWidth == view->width() &&
                   view->camera.viewHeight == view->height();
        }));
        QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
        view->update();
        ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    }

    void sideBySideShown() {
        viewItem("Side &by side");
        ASSERT_NE(window->layoutView, nullptr);
        showFrame(window->glViewer);
        showFrame(window->layoutView);
    }

    // A left press and release in `view` where `p` is drawn, moved a
    // twentieth of the way towards the middle of the grid so that it lands
    // on the surface also at the sides and corners.
    void clickAt(GLViewer* view, const Vector3& p, bool shift = false) {
        const Vector3 middle = view == window->layoutView ? Vector3(0.5, 0.25, 0) : Vector3(1, 1, 0);
        const QPoint pixel = guitest::pixelOf(*view, p + (middle - p).scaled(0.05));
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mousePress(view, Qt::LeftButton, modifiers, pixel);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, pixel);
    }

    // The colour `view` shows where `p` is drawn.
    static QColor colourAt(GLViewer* view, const Vector3& p) {
        const QPoint pixel = guitest::pixelOf(*view, p);
        const QImage frame = view->grabFramebuffer();
        const double ratio = view->devicePixelRatioF();
        return frame.pixelColor(static_cast<int>(pixel.x() * ratio), static_cast<int>(pixel.y() * ratio));
    }

    // Whether both views show vertex `index` marked (in the blue of a
    // selected vertex that is no cone).
    bool markedInBoth(int index) {
        showFrame(window->glViewer);
        showFrame(window->layoutView);
        const Vertex* v = ui->mesh->vertices[static_cast<std::size_t>(index)];
        const QColor blue(51, 51, 153);
        const auto near = [&](const QColor& c) {
            return std::abs(c.red() - blue.red()) <= 2 && std::abs(c.green() - blue.green()) <= 2 &&
                   std::abs(c.blue() - blue.blue()) <= 2;
        };
        const QColor left = colourAt(window->glViewer, v->position);
        const QColor right = colourAt(window->layoutView, v->texCoord);
        EXPECT_TRUE(near(left)) << index << ": " << left.name().toStdString();
        EXPECT_TRUE(near(right)) << index << ": " << right.name().toStdString();
        return near(left) && near(right);
    }

    // Runs "Select vertex &number..." answered with `text` and the check box.
    void pickNumber(const QString& text, bool deselect = false) {
        script.answers.push_back([text, deselect](QDialog& d) {
            auto& dialog = dynamic_cast<VertexNumberDialog&>(d);
            dialog.numberLineEdit->setText(text);
            dialog.deselectCheckBox->setChecked(deselect);
            return static_cast<int>(QDialog::Accepted);
        });
        selectionItem("Select vertex &number...");
    }

    MeshSelect* select = nullptr;
};

}  // namespace

TEST_F(SideBySideTest, APickInEitherViewMarksTheVertexInBoth) {
    Mesh* mesh = openGrid();
    sideBySideShown();
    EXPECT_NE(window->glViewer->x(), window->layoutView->x());
    EXPECT_LT(window->glViewer->x(), window->layoutView->x());  // 3-D on the left
    selectionItem("&Select (SHIFT for deselect)");

    // In the 3-D view, at the position.
    const long long layoutFrames = window->layoutView->framesPainted();
    clickAt(window->glViewer, mesh->vertices[4]->position);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({4}));
    // The other view is asked for its frame too.
    ASSERT_TRUE(guitest::waitFor([&] { return window->layoutView->framesPainted() > layoutFrames; }));
    EXPECT_TRUE(markedInBoth(4));

    // In the layout view, at the texture coordinate: vertex 5 lies at
    // (1, 0.25) there, where the 3-D view has vertex 1's neighbourhood.
    clickAt(window->layoutView, mesh->vertices[5]->texCoord);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({4, 5}));
    EXPECT_EQ(select->pathStart, 4);
    EXPECT_EQ(select->pathEnd, 5);
    EXPECT_TRUE(markedInBoth(5));

    // Shift in the layout unmarks, in both.
    clickAt(window->layoutView, mesh->vertices[4]->texCoord, true);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({5}));
    EXPECT_EQ(select->pathStart, -1);

    // The layout view pans with either button and never turns.
    const Vector3 before = window->layoutView->camera.translation;
    const QPoint from(60, 60);
    QTest::mousePress(window->layoutView, Qt::RightButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 80), window->layoutView->mapToGlobal(QPointF(90, 80)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(window->layoutView, &move);
    QTest::mouseRelease(window->layoutView, Qt::RightButton, {}, QPoint(90, 80));
    EXPECT_EQ(window->layoutView->camera.rotation.w, 1.0);
    EXPECT_NE(window->layoutView->camera.translation.x, before.x);
}

// The layout keeps a copy of its surface: a frame that changes only the
// marks starts from it, anything else draws the surface again, and either
// way the pixels are those of drawing every triangle.
TEST_F(SideBySideTest, TheLayoutRedrawsItsSurfaceOnlyWhenItChanged) {
    Mesh* mesh = openGrid();
    sideBySideShown();
    GLViewer* layout = window->layoutView;
    ASSERT_NE(window->layoutContent(), nullptr);
    KeptSurface& kept = window->layoutContent()->keptSurface();
    selectionItem("&Select (SHIFT for deselect)");
    const auto pan = [layout] {
        QTest::mousePress(layout, Qt::LeftButton, {}, QPoint(40, 40));
        QMouseEvent move(QEvent::MouseMove, QPointF(55, 50), layout->mapToGlobal(QPointF(55, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(layout, &move);
        QTest::mouseRelease(layout, Qt::LeftButton, {}, QPoint(55, 50));
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool drawsSurface;
    };
    const std::vector<Change> changes = {
        {"a pick in the layout", [&] { clickAt(layout, mesh->vertices[4]->texCoord); }, false},
        {"a pick in the 3-D view: a path", [&] { clickAt(window->glViewer, mesh->vertices[8]->position); }, false},
        {"flat shading", [&] { viewItem("&Flat Shaded"); }, true},
        {"a face marked while flat", [&] {
             mesh->faces[3]->marked = true;  // not drawn but in wireframe
             ++mesh->marksRevision;
             window->repaintView();
         }, false},
        {"wireframe, with the marked face", [&] { viewItem("&Mesh"); }, true},
        {"another face marked", [&] {
             mesh->faces[5]->marked = true;
             ++mesh->marksRevision;
             window->repaintView();
         }, true},
        {"Deselect All, which unmarks the faces", [&] { selectionItem("&Deselect All"); }, true},
        {"a pick after it", [&] { clickAt(layout, mesh->vertices[0]->texCoord); }, false},
        {"a pan of the layout", pan, true},
        {"new texture coordinates", [&] {
             mesh->vertices[8]->texCoord = Vector3(0.9, 0.45, 0);
             ui->drawing->forget();
             window->repaintView();
         }, true},
        {"smooth shading", [&] { viewItem("&Smooth Shaded"); }, true},
        {"a Shift pick", [&] { clickAt(layout, mesh->vertices[0]->texCoord, true); }, false},
    };
    for (const Change& change : changes) {
        const std::uint64_t copies = kept.copies();
        const std::uint64_t restores = kept.restores();
        change.apply();
        showFrame(layout);
        if (change.drawsSurface) {
            EXPECT_GT(kept.copies(), copies) << change.what;
        } else {
            EXPECT_EQ(kept.copies(), copies) << change.what;
            EXPECT_GT(kept.restores(), restores) << change.what;
        }
        // The frame from the copy against the frame drawn anew.
        const std::uint64_t before = kept.restores();
        const QImage fromCopy = layout->grabFramebuffer();
        EXPECT_GT(kept.restores(), before) << change.what;
        kept.enabled = false;
        const QImage drawn = layout->grabFramebuffer();
        kept.enabled = true;
        EXPECT_TRUE(fromCopy == drawn) << change.what;
    }
    // Picks in the layout still find the surface after a frame from the
    // copy: its depth came back too.
    const std::uint64_t restores = kept.restores();
    showFrame(layout);
    ASSERT_GT(kept.restores(), restores);
    clickAt(layout, mesh->vertices[2]->texCoord);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({2}));
}

// A wavy 160 x 160 grid of squares with uneven texture coordinates, so that
// at the home view of the layout some triangles hold pixel centres and some
// do not, and farther away most do not; a few faces marked.
std::string denseGridObj() {
    constexpr int kSquares = 160;
    std::string text;
    const auto jitter = [](int i, int j, int k) {
        const unsigned h = static_cast<unsigned>(i * 7919 + j * 104729 + k * 1299709) * 2654435761u;
        return (static_cast<double>(h >> 8) / static_cast<double>(1u << 24) - 0.5) * 0.4 / kSquares;
    };
    for (int j = 0; j <= kSquares; ++j) {
        for (int i = 0; i <= kSquares; ++i) {
            const double x = static_cast<double>(i) / kSquares;
            const double y = static_cast<double>(j) / kSquares;
            const double z = 0.1 * std::sin(9 * x) * std::cos(7 * y);
            text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
            const bool inner = i > 0 && j > 0 && i < kSquares && j < kSquares;
            const double u = x + (inner ? jitter(i, j, 0) : 0.0);
            const double w = 0.6 * y + (inner ? jitter(i, j, 1) : 0.0);
            text += "vt " + std::to_string(u) + " " + std::to_string(w) + "\n";
        }
    }
    const auto at = [](int i, int j) { return std::to_string(j * (kSquares + 1) + i + 1); };
    for (int j = 0; j < kSquares; ++j) {
        for (int i = 0; i < kSquares; ++i) {
            const std::string a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            text += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + "\n";
            text += "f " + a + "/" + a + " " + c + "/" + c + " " + d + "/" + d + "\n";
        }
    }
    return text;
}

// Leaving out the triangles that hold no pixel centre changes no pixel:
// the layout and the turned 3-D view, in every shading, near, far and
// panned half out of the view, against drawing every triangle.
TEST_F(SideBySideTest, TrianglesLeftOutOfTheLayoutChangeNoPixel) {
    open(writeFile("dense.obj", denseGridObj().c_str()));
    ASSERT_NE(ui->mesh, nullptr);
    for (const int f : {17, 18, 5000, 5001, 30000}) ui->mesh->faces[static_cast<std::size_t>(f)]->marked = true;
    ++ui->mesh->marksRevision;
    sideBySideShown();
    window->layoutContent()->keptSurface().enabled = false;
    GLViewer* const views[] = {window->layoutView, window->glViewer};
    MeshDrawing* const drawings[] = {&window->layoutContent()->drawing(), ui->drawing.get()};
    window->glViewer->camera.rotate(0, 40, 0, 25);
    const Camera homes[] = {window->layoutView->camera, window->glViewer->camera};
    struct Place {
        const char* what;
        double distance;  // times the home view's
        double panX;      // in scene radii
    };
    const Place places[] = {{"home", 1.0, 0.0}, {"far", 3.0, 0.0}, {"near, half out", 0.3, 0.4}};
    std::size_t dropped = 0, drawn = 0;
    for (const char* mode : {"&Mesh", "&Flat Shaded", "&Smooth Shaded"}) {
        viewItem(mode);
        for (std::size_t k = 0; k < 2; ++k) {
            GLViewer* view = views[k];
            MeshDrawing& drawing = *drawings[k];
            for (const Place& place : places) {
                view->camera = homes[k];
                view->camera.translation.z *= place.distance;
                view->camera.translation.x += place.panX * view->camera.sceneRadius;
                drawing.dropUncoveredTriangles = true;
                const QImage left = view->grabFramebuffer();
                dropped += drawing.droppedTriangles();
                drawing.dropUncoveredTriangles = false;
                const QImage all = view->grabFramebuffer();
                EXPECT_EQ(drawing.droppedTriangles(), 0u);
                drawn += ui->mesh->faces.size();
                EXPECT_TRUE(left == all) << mode << ", view " << k << ", " << place.what;
            }
            drawing.dropUncoveredTriangles = k == 0;
            view->camera = homes[k];
        }
    }
    // Not a comparison of two full drawings: many were left out.
    EXPECT_GT(dropped, drawn / 4);
    EXPECT_LT(dropped, drawn);
}

// What the copy of the surface is kept under: everything the surface pass
// reads, and nothing it does not.
TEST_F(SideBySideTest, TheSurfaceStateNamesWhatTheSurfaceReads) {
    Mesh* mesh = openGrid();
    MeshDrawing drawing;
    Camera camera;
    std::vector<float> coord(mesh->faces.size(), 0.5f);
    std::vector<float> otherCoord(mesh->faces.size(), 0.5f);
    const unsigned char ramp[6] = {0, 0, 0, 255, 255, 255};
    struct Args {
        int drawMode = 3;
        bool textureOn = false;
        std::optional<PlotFrame> plot;
        std::uint64_t image = 1;
    };
    const auto state = [&](const Args& a) {
        return drawing.surfaceState(*mesh, a.drawMode, true, a.textureOn, camera, a.plot, a.image);
    };
    const auto differs = [&](const Args& a, const std::function<void()>& change) {
        const KeptSurface::SurfaceState before = state(a);
        change();
        return !(state(a) == before);
    };
    const auto args = [](int drawMode, bool textureOn = false, std::optional<PlotFrame> plot = std::nullopt) {
        return Args{drawMode, textureOn, plot, 1};
    };
    const Args smooth = args(3);
    const Args wire = args(1);
    const Args textured = args(3, true);
    const Args plotted = args(3, false, PlotFrame{&coord, 1, ramp, 2});
    struct Case {
        const char* what;
        Args args;
        std::function<void()> change;
        bool matters;
    };
    Vertex* v = mesh->vertices[4];
    const std::vector<Case> cases = {
        {"a selected vertex", smooth, [&] { v->selected = !v->selected; }, false},
        {"a marked face in smooth shading", smooth, [&] { mesh->faces[1]->marked = true; }, false},
        {"another marked face in wireframe", wire, [&] { mesh->faces[2]->marked = true; }, true},
        {"a textured face in wireframe", wire, [&] { mesh->faces[2]->textured = !mesh->faces[2]->textured; }, false},
        {"a textured face when textured", textured, [&] { mesh->faces[2]->textured = !mesh->faces[2]->textured; },
         true},
        {"the texture plane when textured", textured, [&] { camera.textureScale *= 2; }, true},
        {"its turn when textured", textured,
         [&] { camera.textureRotation = Quaternion::fromAxisAngle(0.3, Vector3(0, 0, 1)); }, true},
        {"the texture plane untextured", smooth, [&] { camera.textureTranslation.x += 1; }, false},
        {"the arrays forgotten", smooth, [&] { drawing.forget(); }, true},
        {"the ramp reloaded under a plot", plotted, [&] { drawing.reloadRamp(); }, true},
        {"the ramp reloaded without one", smooth, [&] { drawing.reloadRamp(); }, false},
        {"the turn of the 3-D camera", smooth, [&] { camera.rotate(0, 20, 0, 10); }, false},
        {"leaving out the triangles that cover no pixel", smooth, [&] { drawing.dropUncoveredTriangles = true; },
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(differs(c.args, c.change), c.matters) << c.what;
    }
    // Arguments of the frame.
    const auto base = state(plotted);
    Args otherKey = plotted;
    otherKey.plot->key = 2;
    Args otherFaces = plotted;
    otherFaces.plot->faceCoord = &otherCoord;
    Args otherImage = textured;
    otherImage.image = 2;
    EXPECT_FALSE(state(otherKey) == base);
    EXPECT_FALSE(state(otherFaces) == base);
    EXPECT_FALSE(state(otherImage) == state(textured));
    EXPECT_FALSE(state(smooth) == state(args(2)));
    EXPECT_FALSE(state(smooth) == state(textured));
    EXPECT_FALSE(state(smooth) == base);
    Args wrongSize = plotted;
    std::vector<float> shortCoord(1, 0.5f);
    wrongSize.plot->faceCoord = &shortCoord;  // not this mesh's: the plain surface
    EXPECT_TRUE(state(wrongSize) == state(smooth));
}

TEST_F(SideBySideTest, TurningItOffRestoresTheSingleView) {
    openGrid();
    GLViewer* view = window->glViewer;
    showFrame(view);
    // A turned and moved camera.
    view->camera.rotate(10, 40, 10, 30);
    view->camera.pan(5, 7);
    const Camera camera = view->camera;
    const QRect geometry = window->geometry();
    const QSize viewSize = view->size();
    ASSERT_EQ(window->centralWidget(), view);
    EXPECT_EQ(view->focusPolicy(), Qt::TabFocus);

    for (int round = 0; round < 2; ++round) {
        sideBySideShown();
        EXPECT_TRUE(window->sideBySideItem->isChecked());
        EXPECT_NE(qobject_cast<QSplitter*>(window->centralWidget()), nullptr);
        EXPECT_EQ(window->geometry(), geometry);
        EXPECT_EQ(window->glViewer, view);  // the same widget, now in the splitter
        EXPECT_LT(view->width(), viewSize.width());

        viewItem("Side &by side");
        EXPECT_EQ(window->layoutView, nullptr);
        EXPECT_FALSE(window->sideBySideItem->isChecked());
        EXPECT_EQ(window->centralWidget(), view);
        EXPECT_EQ(view->focusPolicy(), Qt::TabFocus);
        showFrame(view);
        EXPECT_EQ(window->geometry(), geometry);
        EXPECT_EQ(view->size(), viewSize);
        EXPECT_EQ(view->camera.translation, camera.translation);
        EXPECT_EQ(view->camera.rotation.w, camera.rotation.w);
        EXPECT_EQ(view->camera.rotation.v, camera.rotation.v);
        EXPECT_EQ(view->camera.viewWidth, camera.viewWidth);
        EXPECT_EQ(view->camera.viewHeight, camera.viewHeight);
    }
}

TEST_F(SideBySideTest, PicturesDrawTheViewWithTheFocus) {
    Mesh* mesh = openGrid();
    sideBySideShown();
    EXPECT_EQ(&window->pictureView(), window->glViewer);
    clickAt(window->layoutView, mesh->vertices[4]->texCoord);
    EXPECT_EQ(&window->pictureView(), window->layoutView);
    EXPECT_TRUE(window->pictureAtTexCoords());
    clickAt(window->glViewer, mesh->vertices[4]->position);
    EXPECT_EQ(&window->pictureView(), window->glViewer);
    EXPECT_FALSE(window->pictureAtTexCoords());
}

TEST_F(SideBySideTest, TheNumberDialogPicksAsAClickWould) {
    Mesh* mesh = openGrid();
    showFrame(window->glViewer);
    selectionItem("&Select (SHIFT for deselect)");
    // Clicks on 4, then 8, then Shift on 4; then the same by number.
    ConsoleCapture clicks;
    clickAt(window->glViewer, mesh->vertices[4]->position);
    clickAt(window->glViewer, mesh->vertices[8]->position);
    clickAt(window->glViewer, mesh->vertices[4]->position, true);
    const auto clickLines = clicks.lines;
    const std::set<int> clickMarks = selectedVertices(*mesh);
    const std::pair<int, int> clickEnds{select->pathStart, select->pathEnd};
    ASSERT_EQ(clickLines.size(), 6u);

    selectionItem("&Deselect All");
    select->setPathEnds(-1, -1);
    ConsoleCapture numbers;
    pickNumber("4");
    pickNumber(" 8 ");
    pickNumber("4", true);
    EXPECT_EQ(numbers.lines, clickLines);
    EXPECT_EQ(selectedVertices(*mesh), clickMarks);
    EXPECT_EQ(std::make_pair(select->pathStart, select->pathEnd), clickEnds);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(script.dialogClasses, std::vector<QString>(3, "VertexNumberDialog"));

    // Anything but an index of the mesh: a box, and nothing changes.
    for (const char* typed : {"9", "-1", "abc", "", "4.0", "99999999999"}) {
        script.boxes.clear();
        ConsoleCapture none;
        pickNumber(typed);
        ASSERT_EQ(script.boxes.size(), 1u) << typed;
        EXPECT_EQ(script.boxes[0].title, "Select vertex");
        EXPECT_TRUE(script.boxes[0].text.contains("0 to 8")) << typed;
        EXPECT_TRUE(none.lines.empty()) << typed;
        EXPECT_EQ(selectedVertices(*mesh), clickMarks) << typed;
    }
    // Cancelled: nothing at all.
    script.boxes.clear();
    selectionItem("Select vertex &number...");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(selectedVertices(*mesh), clickMarks);
}

TEST_F(SideBySideTest, TheStatusBarReadsOutWhatWasPicked) {
    Mesh* mesh = openGrid();
    showFrame(window->glViewer);
    selectionItem("&Select (SHIFT for deselect)");
    mesh->vertices[4]->isCone = true;
    mesh->vertices[4]->coneValue = 1.5;
    clickAt(window->glViewer, mesh->vertices[4]->position);
    EXPECT_EQ(statusText(window).toStdString(),
              "Vertex 4: position (1, 1, 0), texture (0.5, 0.25), valence 6, cone 1.5 pi");
    pickNumber("2");
    EXPECT_EQ(statusText(window).toStdString(), "Vertex 2: position (2, 0, 0), texture (1, 0), valence 2");

    // An edge: the middle of 1 - 4.
    selectionItem("&Edge");
    clickAt(window->glViewer, Vector3(1, 0.5, 0));
    EXPECT_EQ(statusText(window).toStdString(), "Edge 1 - 4: length 1");
}

TEST_F(SideBySideTest, HelpListsEveryAccelerator) {
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.back()->text(), "&Help");  // the last menu
    QAction* keysItem = findItem(window->helpMenu, "&Mouse and keys");
    ASSERT_NE(keysItem, nullptr);
    keysItem->trigger();
    auto* text = window->findChild<QPlainTextEdit*>("keysText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    const QString shown = text->toPlainText();
    for (const char* part : {"Mouse in the 3-D view", "Mouse in the layout view", "Shift + left press"}) {
        EXPECT_TRUE(shown.contains(part)) << part;
    }
    // Every item with keys, whatever menu it is in, with its keys.
    int listed = 0;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu() != nullptr) {
                walk(a->menu());
                continue;
            }
            if (a->shortcut().isEmpty()) continue;
            QString name = a->text();
            name.remove('&');
            const QString keys = a->shortcut().toString(QKeySequence::NativeText);
            bool found = false;
            for (const QString& line : shown.split('\n')) {
                found = found || (line.contains(keys + " ") && line.endsWith("> " + name));
            }
            EXPECT_TRUE(found) << name.toStdString() << " " << keys.toStdString();
            ++listed;
        }
    };
    for (QAction* m : menus) {
        if (m->menu() != nullptr) walk(m->menu());
    }
    EXPECT_GE(listed, 15);
    EXPECT_TRUE(shown.contains("Side by side"));

    // About: version, licence, libraries.
    QString about;
    script.answers.push_back([&about](QDialog& d) {
        about = d.findChild<QLabel*>("aboutText")->text();
        return static_cast<int>(QDialog::Accepted);
    });
    findItem(window->helpMenu, "&About")->trigger();
    for (const char* part : {VEDU_VERSION, "MIT", "LICENSE", "Qt", "OpenGL", "GLU", "Eigen", "zlib", "GoogleTest",
                             "Google Benchmark"}) {
        EXPECT_TRUE(about.contains(part)) << part;
    }
}
