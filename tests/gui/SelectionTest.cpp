// The selection tool in the window: its menu, picks through real mouse
// presses on the view (in 3-D and in the texture-coordinate layout, also on
// a high-density screen), shortest paths and their undo, the path ends
// across documents, and the cut-edge and selection files behind the menus.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QLineEdit>
#include <QSignalSpy>
#include <cmath>
#include <set>
#include <vector>

#include "GuiTestSupport.h"
#include "mesh/Mesh.h"
#include "select/MeshSelect.h"
#include "select/ShortestPath.h"

using guitest::Box;
using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;
using testutil::Line;
using testutil::Lines;
using testutil::out;
using testutil::outPart;

namespace {

// A 4 x 4 grid of vertices in z = 0 (0..3 in x and y), nine squares each
// split along its rising diagonal, facing the camera. Vertices 5, 6, 9 and
// 10 are inside. Texture coordinates: the grid squeezed to [0, 1] x
// [0, 0.5], so that distances in the layout differ from those in 3-D.
QByteArray gridObj() {
    QByteArray s;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s += QByteArray("v ") + QByteArray::number(x) + ' ' + QByteArray::number(y) + " 0\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            s += QByteArray("vt ") + QByteArray::number(x / 3.0, 'g', 12) + ' ' +
                 QByteArray::number(y / 6.0, 'g', 12) + "\n";
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const QByteArray a = QByteArray::number(y * 4 + x + 1);
            const QByteArray b = QByteArray::number(y * 4 + x + 2);
            const QByteArray c = QByteArray::number(y * 4 + x + 6);
            const QByteArray d = QByteArray::number(y * 4 + x + 5);
            s += "f " + a + '/' + a + ' ' + b + '/' + b + ' ' + c + '/' + c + '\n';
            s += "f " + a + '/' + a + ' ' + c + '/' + c + ' ' + d + '/' + d + '\n';
        }
    }
    return s;
}

// The cone sum check on that grid (a disc) with one interior cone of 1.5.
constexpr const char* kOneInteriorCone =
    "Cone sum: 0.5 pi prescribed at 1 cone, Gauss-Bonnet asks 2 pi (Euler characteristic 1): 1.5 pi left to 12 "
    "free boundary vertices.";

using HalfEdgeSetOf = std::set<std::pair<int, int>>;

HalfEdgeSetOf selectedHalfEdges(const Mesh& m) {
    HalfEdgeSetOf r;
    for (const HalfEdge* h : m.halfEdges)
        if (h->selected) r.insert({h->origin->index, h->head()->index});
    return r;
}

std::set<int> selectedVertices(const Mesh& m) {
    std::set<int> r;
    for (const Vertex* v : m.vertices)
        if (v->selected) r.insert(v->index);
    return r;
}

HalfEdgeSetOf bothHalves(const std::vector<HalfEdge*>& path) {
    HalfEdgeSetOf r;
    for (const HalfEdge* h : path) {
        r.insert({h->origin->index, h->head()->index});
        r.insert({h->head()->index, h->origin->index});
    }
    return r;
}

class SelectionTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
        select = ui->meshSelect.get();
        // Small enough for the window to fit on the screen at scale 2.
        window->resize(500, 400);
        ASSERT_TRUE(guitest::waitFor([this] {
            return view->camera.viewWidth == view->width() && view->camera.viewHeight == view->height();
        }));
    }

    Mesh* openGrid(const QString& name = "grid.obj") {
        open(writeFile(name, gridObj().constData()));
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_NE(ui->mesh, nullptr);
        showFrame();
        return ui->mesh.get();
    }

    // Waits until the view has painted a frame of what it holds now.
    void showFrame() {
        QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
        view->update();
        ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    }

    void trigger(const char* text) {
        QAction* item = findItem(select->selectionMenu, text);
        ASSERT_NE(item, nullptr) << text;
        item->trigger();
    }

    // A left press and release where `p` is drawn.
    void clickAt(const Vector3& p, bool shift = false) {
        const QPoint pixel = guitest::pixelOf(*view, p);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::mousePress(view, Qt::LeftButton, modifiers, pixel);
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, pixel);
    }

    // A click on vertex `index`, moved a twentieth of the way towards the
    // middle of the grid so that it lands on the surface also at the sides
    // and corners (well inside the vertex's reach).
    void clickVertex(int index, bool shift = false) {
        const Vertex* v = ui->mesh->vertices[static_cast<std::size_t>(index)];
        const Vector3 p = ui->drawUV ? v->texCoord : v->position;
        const Vector3 middle = ui->drawUV ? Vector3(0.5, 0.25, 0) : Vector3(1.5, 1.5, 0);
        clickAt(p + (middle - p).scaled(0.05), shift);
    }

    // The path edges of `path` as the selection tool keeps them.
    static std::vector<PathEdge> pathEdges(const std::vector<HalfEdge*>& path) {
        std::vector<PathEdge> edges;
        for (const HalfEdge* h : path) edges.push_back({h->origin->index, h->head()->index});
        return edges;
    }

    GLViewer* view = nullptr;
    MeshSelect* select = nullptr;
};

}  // namespace

TEST_F(SelectionTest, MenuSwitchesSelectingModeAndFilter) {
    trigger("&Select (SHIFT for deselect)");
    EXPECT_TRUE(select->selecting);
    EXPECT_EQ(select->item(1)->text(), "&Finnish selecting");
    for (int id : {2, 3, 4, 8}) EXPECT_TRUE(select->item(id)->isEnabled()) << id;

    const std::vector<std::pair<const char*, int>> modes = {{"&Edge", 3}, {"&Face", 4}, {"&Vertex", 2}};
    for (const auto& [text, mode] : modes) {
        trigger(text);
        EXPECT_EQ(select->selectionMode, mode);
        for (int id : {2, 3, 4}) EXPECT_EQ(select->item(id)->isChecked(), id == mode) << text << " " << id;
        EXPECT_FALSE(select->item(8)->isChecked());
    }
    trigger("&Boundary Only");
    EXPECT_TRUE(select->boundaryOnly);
    EXPECT_TRUE(select->item(8)->isChecked());
    trigger("&Edge");

    trigger("&Finnish selecting");
    EXPECT_FALSE(select->selecting);
    EXPECT_EQ(select->item(1)->text(), "&Select (SHIFT for deselect)");
    for (int id : {2, 3, 4, 8}) EXPECT_FALSE(select->item(id)->isEnabled()) << id;
    // Mode and filter survive switching off and on.
    EXPECT_EQ(select->selectionMode, 3);
    EXPECT_TRUE(select->item(3)->isChecked());
    EXPECT_TRUE(select->item(8)->isChecked());
    // Greyed out now: the item does nothing.
    trigger("&Boundary Only");
    EXPECT_TRUE(select->boundaryOnly);
}

TEST_F(SelectionTest, PickVerticesWithTheMouse) {
    EXPECT_EQ(view->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
    Mesh* mesh = openGrid();
    // Selecting off: a click only starts a pan.
    clickVertex(5);
    EXPECT_TRUE(selectedVertices(*mesh).empty());

    trigger("&Select (SHIFT for deselect)");
    ConsoleCapture capture;
    clickVertex(5);
    clickVertex(10);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({5, 10}));
    EXPECT_EQ(select->pathStart, 5);
    EXPECT_EQ(select->pathEnd, 10);
    clickVertex(5, true);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({10}));
    EXPECT_EQ(select->pathStart, -1);
    EXPECT_EQ(capture.lines, Lines({out("Select: 5"), out("1  1  0"), out("Select: 10"), out("2  2  0"),
                                    out("Select: 5"), out("1  1  0")}));

    // Face mode marks nothing.
    trigger("&Face");
    clickVertex(6);
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({10}));
    EXPECT_TRUE(selectedHalfEdges(*mesh).empty());
}

TEST_F(SelectionTest, PickEdgesWithTheMouse) {
    Mesh* mesh = openGrid();
    trigger("&Select (SHIFT for deselect)");
    trigger("&Edge");
    ConsoleCapture capture;
    clickAt({1.5, 1, 0});  // the middle of the edge 5-6
    EXPECT_EQ(selectedHalfEdges(*mesh), (HalfEdgeSetOf{{5, 6}, {6, 5}}));
    clickAt({1, 1.5, 0});  // 5-9
    clickAt({1.5, 1, 0}, true);
    EXPECT_EQ(selectedHalfEdges(*mesh), (HalfEdgeSetOf{{5, 9}, {9, 5}}));
    // Each click names the ends of the edge it reached and leaves the line
    // open, flushed at once.
    EXPECT_EQ(capture.lines, Lines({outPart("Select: 5Select: 6"), outPart("Select: 5Select: 9"),
                                    outPart("Select: 5Select: 6")}));
    EXPECT_TRUE(selectedVertices(*mesh).empty());
    EXPECT_EQ(select->pathStart, -1);
    // The next output continues that line, as a terminal shows it.
    trigger("&Vertex");
    clickVertex(10);
    trigger("&Edge");
    EXPECT_EQ(capture.outText(), "Select: 5Select: 6Select: 5Select: 9Select: 5Select: 6Select: 10\n2  2  0\n");

    // Boundary Only: the inner edge is passed over, a side of the grid taken.
    trigger("&Boundary Only");
    clickAt({1, 2.5, 0});  // 9-13, inside
    clickAt({0, 1.5, 0});  // 4-8, on the boundary
    EXPECT_EQ(selectedHalfEdges(*mesh), (HalfEdgeSetOf{{5, 9}, {9, 5}, {4, 8}, {8, 4}}));
}

TEST_F(SelectionTest, PickInTheTextureLayoutMeasuresThereAndPrintsThe3DPosition) {
    Mesh* mesh = openGrid();
    findItem(ui->viewMenu, "&Draw UV")->trigger();
    ASSERT_TRUE(ui->drawUV);
    showFrame();
    trigger("&Select (SHIFT for deselect)");
    ConsoleCapture capture;
    clickVertex(6);
    // Vertex 6's texture coordinate (2/3, 1/6) is out of reach of every
    // vertex position; only the layout's distances reach it.
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({6}));
    EXPECT_EQ(capture.lines, Lines({out("Select: 6"), out("2  1  0")}));

    trigger("&Boundary Only");
    clickVertex(9);  // inside: passed over
    clickVertex(4);  // on the boundary
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({4, 6}));
}

// The picks again on a screen with two device pixels per logical pixel, in a
// child process with the toolkit's scale factor 2.
TEST_F(SelectionTest, PicksOnAHighDensityScreen) {
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        GTEST_SKIP() << "already the child run";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SelectionTest.Pick*-SelectionTest.PicksOnAHighDensityScreen"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests.")) << output.toStdString();
}

// Opened with UV seams, the grid with a slit from the bottom side up to
// vertex 9 along x = 1 (the edges 1-5 and 5-9: the faces to their right name
// texture coordinates of their own at 1 and 5): the seam is a boundary of
// the cut mesh, a pick on it takes one side, and a path goes round the slit.
TEST_F(SelectionTest, OnAMeshOpenedWithSeamsPicksTakeOneSideAndPathsGoRoundTheSeam) {
    QByteArray text = gridObj();
    text.replace("f 2/2 3/3 7/7\nf 2/2 7/7 6/6\n", "f 2/17 3/3 7/7\nf 2/17 7/7 6/18\n");
    text.replace("f 6/6 7/7 11/11\nf 6/6 11/11 10/10\n", "f 6/18 7/7 11/11\nf 6/18 11/11 10/10\n");
    text.replace("f 1/1", "vt 0.35 0\nvt 0.35 0.2\nf 1/1");
    std::string console;
    {
        ConsoleCapture capture;
        openWithSeams(writeFile("slit.obj", text.constData()));
        console = capture.outText();
    }
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_NE(console.find("\nSplit 2 vertices along 2 seam edges.\n"), std::string::npos) << console;
    Mesh* mesh = ui->mesh.get();
    ASSERT_EQ(mesh->vertexCount(), 18);
    EXPECT_EQ(mesh->originalIndex[16], 1);
    EXPECT_EQ(mesh->originalIndex[17], 5);
    showFrame();

    trigger("&Select (SHIFT for deselect)");
    trigger("&Edge");
    {
        ConsoleCapture quiet;
        clickAt({1, 0.5, 0});  // the middle of the seam edge 1-5
    }
    const HalfEdgeSetOf picked = selectedHalfEdges(*mesh);
    ASSERT_EQ(picked.size(), 2u);  // one edge, both its halves
    const HalfEdge* h = mesh->findHalfEdge(picked.begin()->first, picked.begin()->second);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->face == nullptr || h->twin->face == nullptr) << "a side of the seam";
    const auto original = [mesh](const Vertex* v) { return mesh->originalIndex[static_cast<std::size_t>(v->index)]; };
    EXPECT_EQ(std::set<int>({original(h->origin), original(h->head())}), std::set<int>({1, 5}));
    trigger("&Deselect All");

    // From 4 to 6: straight across vertex 5 in the file's mesh (length 2);
    // on the cut mesh round the end of the slit at 9, past the diagonal 4-9.
    trigger("&Vertex");
    {
        ConsoleCapture quiet;
        clickVertex(4);
        clickVertex(6);
    }
    trigger("&Select Shortest Path");
    ASSERT_FALSE(select->lastPath.empty());
    double length = 0;
    for (const PathEdge& e : select->lastPath) {
        const HalfEdge* g = mesh->findHalfEdge(e.from, e.to);
        ASSERT_NE(g, nullptr);
        length += ::length(g->head()->position - g->origin->position);
    }
    EXPECT_NEAR(length, 2 + std::sqrt(2.0), 1e-12);
}

// ---- shortest paths ----

TEST_F(SelectionTest, ShortestPathNeedsTwoEndsAndMarksTheEdgesOfThePath) {
    {
        // No document: only the console line.
        ConsoleCapture capture;
        trigger("&Select Shortest Path");
        EXPECT_EQ(capture.lines, Lines({out("here ")}));
        EXPECT_TRUE(script.boxes.empty());
    }
    Mesh* mesh = openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(4);
    }
    trigger("&Select Shortest Path");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Shortest Path");
    EXPECT_EQ(script.boxes[0].text, "Select two ends to find path between. And try again");
    EXPECT_EQ(script.boxes[0].parent, window);
    EXPECT_TRUE(selectedHalfEdges(*mesh).empty());
    trigger("&Undo Last Path");  // nothing to undo
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({4}));

    {
        ConsoleCapture quiet;
        clickVertex(11);
    }
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    ConsoleCapture capture;
    trigger("&Select Shortest Path");
    ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(capture.lines, Lines({out("here ")}));
    const std::vector<HalfEdge*> expected = shortestPath(*mesh, mesh->vertices[4], mesh->vertices[11]);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(select->lastPath, pathEdges(expected));
    EXPECT_EQ(selectedHalfEdges(*mesh), bothHalves(expected));
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({4, 11}));  // only the ends, as picked

    // Again with the same ends: the same edges, and only this run's list.
    trigger("&Select Shortest Path");
    EXPECT_EQ(select->lastPath, pathEdges(expected));
    EXPECT_EQ(selectedHalfEdges(*mesh), bothHalves(expected));
    EXPECT_EQ(script.boxes.size(), 1u);
}

TEST_F(SelectionTest, UndoUnmarksThePathAlsoWhereItHadBeenPicked) {
    Mesh* mesh = openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(0);
        clickVertex(15);
        trigger("&Edge");
        clickAt({3, 1.5, 0});  // the side 7-11, off the path
    }
    trigger("&Select Shortest Path");
    const std::vector<PathEdge> path = select->lastPath;
    ASSERT_FALSE(path.empty());
    // An edge of the path that was also picked by hand.
    HalfEdge* picked = mesh->findHalfEdge(path.front().from, path.front().to);
    ASSERT_NE(picked, nullptr);
    picked->selected = picked->twin->selected = true;

    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    trigger("&Undo Last Path");
    ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(selectedHalfEdges(*mesh), (HalfEdgeSetOf{{7, 11}, {11, 7}}));
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({0, 15}));
    EXPECT_EQ(select->lastPath, path);  // kept: a second undo does the same again
    trigger("&Undo Last Path");
    EXPECT_EQ(selectedHalfEdges(*mesh), (HalfEdgeSetOf{{7, 11}, {11, 7}}));

    // A run that stops at the warning empties the list.
    trigger("&Vertex");
    {
        ConsoleCapture quiet;
        clickVertex(15, true);
    }
    ASSERT_EQ(select->pathEnd, -1);
    trigger("&Select Shortest Path");
    EXPECT_TRUE(select->lastPath.empty());
    EXPECT_EQ(script.boxes.size(), 1u);
}

TEST_F(SelectionTest, PathEndsAndTheLastPathDoNotOutliveTheirDocument) {
    Mesh* first = openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(0);
        clickVertex(15);
    }
    trigger("&Select Shortest Path");
    ASSERT_FALSE(select->lastPath.empty());
    EXPECT_NE(first, nullptr);

    // Another document replaces this one: nothing may reach the old mesh
    // (the sanitizer build catches any use of it).
    openGrid("other.obj");
    EXPECT_EQ(select->pathStart, -1);
    EXPECT_EQ(select->pathEnd, -1);
    EXPECT_TRUE(select->lastPath.empty());
    trigger("&Undo Last Path");
    trigger("&Select Shortest Path");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Shortest Path");
    EXPECT_TRUE(selectedHalfEdges(*ui->mesh).empty());
    trigger("&Set Cone Angle");  // no end left: its box, no dialog
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].text, "No vertex selected");
    EXPECT_TRUE(script.dialogClasses.empty());
    script.boxes.pop_back();

    // And closing it.
    {
        ConsoleCapture quiet;
        clickVertex(1);
        clickVertex(2);
    }
    trigger("&Select Shortest Path");
    ASSERT_FALSE(select->lastPath.empty());
    findItem(ui->fileMenu, "&Close")->trigger();
    EXPECT_EQ(select->pathStart, -1);
    EXPECT_EQ(select->pathEnd, -1);
    EXPECT_TRUE(select->lastPath.empty());
    trigger("&Undo Last Path");
    trigger("&Select Shortest Path");
    trigger("&Deselect All");
    EXPECT_EQ(script.boxes.size(), 1u);
}

// The same when the selection tool is not told that its document goes (as
// if a forgetMesh call were missed): the ends and the path carry the number
// of the document they were picked on, so the commands on the next document
// drop them instead of reaching elements of a mesh that is gone (the
// sanitizer build catches any use of it), also where the indices would fit
// the new mesh.
TEST_F(SelectionTest, AMissedForgetMeshLeavesNothingForTheNextDocument) {
    openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(0);
        clickVertex(15);
    }
    trigger("&Select Shortest Path");
    const std::vector<PathEdge> path = select->lastPath;
    ASSERT_FALSE(path.empty());

    // The same grid again, while the document controller has no selection
    // tool to tell.
    std::unique_ptr<MeshSelect> held = std::move(ui->meshSelect);
    Mesh* second = openGrid("same.obj");
    ui->meshSelect = std::move(held);
    ASSERT_EQ(select->pathStart, 0);  // still held, but of the old document
    ASSERT_EQ(select->lastPath, path);

    // The old path's edges marked by hand on the new mesh: undo leaves them.
    for (const PathEdge& e : path) {
        HalfEdge* h = second->findHalfEdge(e.from, e.to);
        ASSERT_NE(h, nullptr);
        h->selected = h->twin->selected = true;
    }
    const HalfEdgeSetOf marked = selectedHalfEdges(*second);
    trigger("&Undo Last Path");
    EXPECT_EQ(selectedHalfEdges(*second), marked);
    EXPECT_EQ(select->pathStart, -1);
    EXPECT_EQ(select->pathEnd, -1);
    EXPECT_TRUE(select->lastPath.empty());

    held = std::move(ui->meshSelect);
    {
        ConsoleCapture quiet;
        open(writeFile("third.obj", gridObj().constData()));
    }
    ui->meshSelect = std::move(held);
    {
        ConsoleCapture capture;
        trigger("&Select Shortest Path");
        EXPECT_EQ(capture.lines, Lines({out("here ")}));
    }
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Shortest Path");
    EXPECT_TRUE(selectedHalfEdges(*ui->mesh).empty());
    trigger("&Set Cone Angle");
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].text, "No vertex selected");
    EXPECT_TRUE(script.dialogClasses.empty());
}

// The cone command edits the vertex the clicks left as the latest path end,
// or the only one picked.
TEST_F(SelectionTest, ConeAngleEditsTheEndTheClicksLeft) {
    openGrid();
    trigger("&Select (SHIFT for deselect)");
    struct Case {
        const char* clicks;
        std::vector<std::pair<int, bool>> sequence;  // vertex, Shift held
        int edited;
    };
    const Case cases[] = {
        {"a, then b", {{5, false}, {10, false}}, 10},
        {"only a", {{6, false}}, 6},
        {"a, b, Shift-click a, c", {{5, false}, {10, false}, {5, true}, {9, false}}, 10},
    };
    for (const Case& c : cases) {
        trigger("&Deselect All");
        select->setPathEnds(-1, -1);
        {
            ConsoleCapture quiet;
            for (const auto& [vertex, shift] : c.sequence) {
                clickVertex(vertex, shift);
            }
        }
        script.answers.push_back([](QDialog& d) {
            d.findChild<QLineEdit*>("curvatureLineEdit")->setText("1.5");
            return int(QDialog::Accepted);
        });
        ConsoleCapture capture;
        QAction* item = findItem(select->selectionMenu, "&Set Cone Angle");
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_C));
        item->trigger();
        EXPECT_EQ(capture.lines, Lines({out("Cone for " + std::to_string(c.edited) + " is set to 1.5"),
                                        out(kOneInteriorCone)}))
            << c.clicks;
        EXPECT_TRUE(ui->mesh->vertices[static_cast<std::size_t>(c.edited)]->isCone) << c.clicks;
        ui->mesh->vertices[static_cast<std::size_t>(c.edited)]->isCone = false;
    }
}

// The drawing looks at the marks again only when a command changed them;
// every command that changes marks shows the change in the next frame.
TEST_F(SelectionTest, EveryCommandThatChangesMarksShowsThemInTheNextFrame) {
    openGrid();
    const auto pixels = [this](QRgb colour) {
        const QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb p = frame.pixel(x, y);
                n += std::abs(qRed(p) - qRed(colour)) <= 3 && std::abs(qGreen(p) - qGreen(colour)) <= 3 &&
                     std::abs(qBlue(p) - qBlue(colour)) <= 3;
            }
        return n;
    };
    const QRgb point = qRgb(51, 51, 153);   // a selected vertex
    const QRgb edge = qRgb(102, 0, 153);    // a selected edge
    const QRgb cone = qRgb(191, 0, 0);      // a cone of value 1.5
    ConsoleCapture quiet;
    trigger("&Select (SHIFT for deselect)");
    EXPECT_EQ(pixels(point), 0);
    clickVertex(0);
    clickVertex(15);
    EXPECT_GT(pixels(point), 20);
    trigger("&Select Shortest Path");
    EXPECT_GT(pixels(edge), 20);
    trigger("&Undo Last Path");
    EXPECT_EQ(pixels(edge), 0);
    script.answers.push_back([](QDialog& d) {
        d.findChild<QLineEdit*>("curvatureLineEdit")->setText("1.5");
        return int(QDialog::Accepted);
    });
    trigger("&Set Cone Angle");
    EXPECT_GT(pixels(cone), 20);
    trigger("&Deselect All");
    EXPECT_EQ(pixels(point), 0);
    EXPECT_EQ(pixels(cone), 0);
    trigger("&Set 0 curvature for boundary");
    EXPECT_GT(pixels(qRgb(127, 0, 0)), 20);  // boundary cones of value 1
    const QString file = writeFile("marks.txt", "v 5\ne 5 6\n");
    trigger("&Deselect All");
    script.fileNames.push_back(file);
    trigger("&Load selection");
    EXPECT_GT(pixels(point), 20);
    EXPECT_GT(pixels(edge), 0);
}

TEST_F(SelectionTest, DeselectAllClearsMarksButKeepsConesAndEnds) {
    Mesh* mesh = openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(5);
        clickVertex(6);
    }
    trigger("&Select Shortest Path");
    mesh->faces[3]->marked = true;
    mesh->vertices[5]->isCone = true;
    mesh->vertices[5]->coneValue = 0.5;
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    trigger("&Deselect All");
    ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_TRUE(selectedVertices(*mesh).empty());
    EXPECT_TRUE(selectedHalfEdges(*mesh).empty());
    EXPECT_FALSE(mesh->faces[3]->marked);
    EXPECT_TRUE(mesh->vertices[5]->isCone);
    EXPECT_EQ(mesh->vertices[5]->coneValue, 0.5);
    EXPECT_EQ(select->pathStart, 5);
    EXPECT_EQ(select->pathEnd, 6);
    EXPECT_FALSE(select->lastPath.empty());
}

// ---- cut-edge file ----

TEST_F(SelectionTest, CutEdgeCommandsNeedADocumentOnceANameWasChosen) {
    for (const char* item : {"&Save Cut Edges", "&Open Cut Edges"}) {
        script.boxes.clear();
        findItem(ui->fileMenu, item)->trigger();  // cancelled: nothing
        EXPECT_TRUE(script.boxes.empty()) << item;
        script.fileNames.push_back(dir.filePath("cuts.txt"));
        findItem(ui->fileMenu, item)->trigger();
        ASSERT_EQ(script.boxes.size(), 1u) << item;
        EXPECT_EQ(script.boxes[0].title, "No mesh");
        EXPECT_EQ(script.boxes[0].text, "No mesh loaded.");
        EXPECT_EQ(script.boxes[0].parent, ui);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("cuts.txt")));
    EXPECT_EQ(script.filters, std::vector<QString>(4, "*.*"));
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>(2, ui));
    EXPECT_EQ(script.openParents, std::vector<QWidget*>(2, ui));
}

TEST_F(SelectionTest, CutEdgesSavedAndOpenedThroughTheFileMenu) {
    Mesh* mesh = openGrid();
    trigger("&Select (SHIFT for deselect)");
    {
        ConsoleCapture quiet;
        clickVertex(0);
        clickVertex(15);
    }
    trigger("&Select Shortest Path");
    const HalfEdgeSetOf path = selectedHalfEdges(*mesh);
    const QString name = dir.filePath("cuts.txt");
    script.fileNames.push_back(name);
    findItem(ui->fileMenu, "&Save Cut Edges")->trigger();
    EXPECT_TRUE(script.boxes.empty());

    script.fileNames.push_back("/dev/full");
    findItem(ui->fileMenu, "&Save Cut Edges")->trigger();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Save");
    EXPECT_EQ(script.boxes[0].text, "/dev/full\nError saving file.");
    script.fileNames.push_back(dir.filePath("no-folder/cuts.txt"));
    findItem(ui->fileMenu, "&Save Cut Edges")->trigger();
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].text, dir.filePath("no-folder/cuts.txt") + "\nError saving file.");

    // Read into a fresh copy, which already has an edge of its own.
    script.boxes.clear();
    Mesh* copy = openGrid("copy.obj");
    HalfEdge* own = copy->findHalfEdge(1, 2);
    own->selected = own->twin->selected = true;
    script.fileNames.push_back(name);
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    findItem(ui->fileMenu, "&Open Cut Edges")->trigger();
    ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    // The written halves (those with a face) join the copy's own edge.
    HalfEdgeSetOf expected{{1, 2}, {2, 1}};
    for (const auto& [a, b] : path)
        if (copy->findHalfEdge(a, b)->face != nullptr) expected.insert({a, b});
    EXPECT_EQ(selectedHalfEdges(*copy), expected);
    EXPECT_TRUE(script.boxes.empty());
}

// ---- selection file ----

TEST_F(SelectionTest, SelectionSavedAndLoadedReplacesTheSelection) {
    Mesh* mesh = openGrid();
    mesh->vertices[5]->selected = true;
    mesh->vertices[5]->isCone = true;
    mesh->vertices[5]->coneValue = 1.5;
    HalfEdge* h = mesh->findHalfEdge(5, 6);
    h->selected = h->twin->selected = true;
    const QString name = dir.filePath("selection.txt");
    script.fileNames.push_back(name);
    trigger("&Save selection");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(statusText(window), "Ready");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "v 5\nc 1.5\ne 5 6\ne 6 5\n");

    Mesh* copy = openGrid("copy.obj");
    copy->vertices[0]->selected = true;
    copy->faces[0]->marked = true;
    script.fileNames.push_back(name);
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    ConsoleCapture capture;
    trigger("&Load selection");
    ASSERT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(capture.lines, Lines({out("in peek *99*"), out(kOneInteriorCone)}));
    EXPECT_EQ(selectedVertices(*copy), std::set<int>({5}));
    EXPECT_EQ(selectedHalfEdges(*copy), (HalfEdgeSetOf{{5, 6}, {6, 5}}));
    EXPECT_FALSE(copy->faces[0]->marked);
    EXPECT_TRUE(copy->vertices[5]->isCone);
    EXPECT_EQ(copy->vertices[5]->coneValue, 1.5);
    EXPECT_EQ(statusText(window), QString::fromLatin1(kOneInteriorCone));
    EXPECT_EQ(script.filters, std::vector<QString>({"Wavefront OBJ (*.obj);;All Files (*.*)",
                                                    "Txt (*.txt);;All Files (*.*)",
                                                    "Wavefront OBJ (*.obj);;All Files (*.*)",
                                                    "Txt (*.txt);;All Files (*.*)"}));
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>({window}));
    EXPECT_EQ(script.openParents, std::vector<QWidget*>({ui, ui, window}));
}

TEST_F(SelectionTest, SelectionFileFailuresShowABoxAndLoseNothing) {
    Mesh* mesh = openGrid();
    mesh->vertices[3]->selected = true;
    struct Case {
        const char* item;
        QString name;
        const char* title;
        const char* text;
        const char* busy;
    };
    const std::vector<Case> cases = {
        {"&Save selection", "/dev/full", "Save", "\nError saving file.", "Saving "},
        {"&Save selection", dir.filePath("no-folder/selection.txt"), "Save", "\nError saving file.", "Saving "},
        {"&Load selection", dir.filePath("missing.txt"), "Open", "\nError loading file.", "Loading "},
        {"&Load selection", dir.path(), "Open", "\nError loading file.", "Loading "},
    };
    for (const Case& c : cases) {
        script.boxes.clear();
        script.fileNames.push_back(c.name);
        trigger(c.item);
        ASSERT_EQ(script.boxes.size(), 1u) << c.item;
        const Box& box = script.boxes[0];
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.name + c.text);
        EXPECT_EQ(box.parent, window);
        EXPECT_EQ(box.status, c.busy + c.name);
        EXPECT_EQ(box.cursor, Qt::WaitCursor);
        EXPECT_EQ(statusText(window), "Ready");
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(selectedVertices(*mesh), std::set<int>({3})) << c.item;
    }
    // Cancelling the load keeps the selection too.
    script.boxes.clear();
    trigger("&Load selection");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(selectedVertices(*mesh), std::set<int>({3}));

    // Without a document both only return to ready, and write nothing.
    findItem(ui->fileMenu, "&Close")->trigger();
    const QString name = dir.filePath("none.txt");
    for (const char* item : {"&Save selection", "&Load selection"}) {
        script.fileNames.push_back(name);
        trigger(item);
        EXPECT_EQ(statusText(window), "Ready") << item;
    }
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_FALSE(QFile::exists(name));
}
