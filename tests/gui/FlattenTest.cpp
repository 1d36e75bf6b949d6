// The "&Parameterization" menu through the window: Flatten makes the cut mesh
// with its conformal map the document and shows its distortion; Flatten again
// after a cone edit gives a new map on the same cut; the boxes; and what
// replaces the document disables Flatten again.

#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "distortion/ErrorPlotsUI.h"
#include "flatten/FlattenUI.h"
#include "mesh/Mesh.h"
#include "select/MeshSelect.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::WindowTest;

namespace {

// A 3 x 3 vertex grid in the plane z = 0, eight triangles, cut along the
// slit from the boundary vertex 1 to the middle vertex 4:
//
//     6 --- 7 --- 8
//     |  /  |  /  |
//     3 --- 4 --- 5
//     |  /  #  /  |      # the cut 1-4
//     0 --- 1 --- 2
//
// Cut, vertex 1 becomes two vertices, the second appended as vertex 9; the
// slit's inner end 4 stays one vertex.
constexpr const char* kGridObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n"
    "f 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\nf 4 5 8\nf 4 8 7\nf 5 6 9\nf 5 9 8\n";

// Two separate triangles.
constexpr const char* kTwoPiecesObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 3 0 0\nv 4 0 0\nv 3 1 0\nf 1 2 3\nf 4 5 6\n";

// The angle at corner `h` of its face in the map.
double mapAngle(const HalfEdge* h) {
    const Vector3 o = h->origin->texCoord;
    const Vector3 a = h->next->origin->texCoord;
    HalfEdge* prev = h->next;
    while (prev->next != h) prev = prev->next;
    const Vector3 b = prev->origin->texCoord;
    const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
    return std::atan2(std::abs(ax * by - ay * bx), ax * bx + ay * by);
}

// Per original vertex (Mesh::originalIndex, or the vertex itself), the sum
// of its corner angles in the map over all its copies.
std::map<int, double> angleSums(const Mesh& mesh) {
    std::map<int, double> sums;
    for (const Face* f : mesh.faces) {
        const HalfEdge* h = f->halfEdge;
        do {
            const int v = h->origin->index;
            const int o = mesh.originalIndex.empty() ? v : mesh.originalIndex[static_cast<std::size_t>(v)];
            sums[o] += mapAngle(h);
            h = h->next;
        } while (h != f->halfEdge);
    }
    return sums;
}

// Faces whose signed area in the map is not positive.
int flippedInMap(const Mesh& mesh) {
    int flipped = 0;
    for (const Face* f : mesh.faces) {
        const Vector3 a = f->halfEdge->origin->texCoord;
        const Vector3 b = f->halfEdge->next->origin->texCoord;
        const Vector3 c = f->halfEdge->next->next->origin->texCoord;
        flipped += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0;
    }
    return flipped;
}

std::vector<Vector3> texCoords(const Mesh& mesh) {
    std::vector<Vector3> t;
    for (const Vertex* v : mesh.vertices) t.push_back(v->texCoord);
    return t;
}

// The index of the first line with text `text` at or after `from`; -1 for
// none (also when `from` is -1).
int lineIndex(const std::vector<testutil::Line>& lines, const std::string& text, int from = 0) {
    if (from < 0) return -1;  // the line before it was not found
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)].text == text) return i;
    }
    return -1;
}

class FlattenTest : public WindowTest {
protected:
    FlattenUI& flattening() { return *ui->flattenUI; }

    void trigger(QMenu* menu, const char* text) {
        QAction* item = findItem(menu, text);
        ASSERT_NE(item, nullptr) << text;
        item->trigger();
    }
    void flatten() { flattening().flattenItem->trigger(); }
    void flattenAgain() { flattening().againItem->trigger(); }

    // Opens the grid and lays the cut 1 - 4 with Select Shortest Path.
    Mesh* openCutGrid() {
        {
            ConsoleCapture quiet;
            open(writeFile("grid.obj", kGridObj));
            ui->meshSelect->setPathEnds(1, 4);
            trigger(ui->meshSelect->selectionMenu, "&Select Shortest Path");
        }
        EXPECT_TRUE(script.boxes.empty());
        return ui->mesh.get();
    }

    // The closing console line for the numbers of `mesh`'s map.
    static QRegularExpression closingLine(bool again, int cones, int flipped) {
        return QRegularExpression(QStringLiteral("^Flattened %1in \\d+\\.\\d\\d s with %2 %3; %4 %5\\.$")
                                      .arg(again ? "again " : "")
                                      .arg(cones)
                                      .arg(cones == 1 ? "cone" : "cones")
                                      .arg(flipped)
                                      .arg(flipped == 1 ? "flipped triangle" : "flipped triangles"));
    }
};

}  // namespace

TEST(FlattenedLine, CountsTimeConesAndFlips) {
    EXPECT_EQ(flattenedLine(1.234, 4, 0, false), "Flattened in 1.23 s with 4 cones; 0 flipped triangles.");
    EXPECT_EQ(flattenedLine(0.005, 1, 1, false), "Flattened in 0.01 s with 1 cone; 1 flipped triangle.");
    EXPECT_EQ(flattenedLine(12.0, 0, 3, true), "Flattened again in 12.00 s with 0 cones; 3 flipped triangles.");
}

TEST_F(FlattenTest, MenuSitsBetweenSelectionAndErrorPlotsWithFreeAccelerators) {
    const QList<QAction*> menus = window->menuBar()->actions();
    const auto at = [&](QMenu* menu) { return menus.indexOf(menu->menuAction()); };
    ASSERT_GE(at(flattening().menu), 0);
    EXPECT_EQ(at(flattening().menu), at(ui->meshSelect->selectionMenu) + 1);
    EXPECT_EQ(at(ui->errorPlots->errorMenu), at(flattening().menu) + 1);
    EXPECT_EQ(flattening().menu->title(), "&Parameterization");
    EXPECT_EQ(flattening().flattenItem->text(), "&Flatten");
    EXPECT_EQ(flattening().againItem->text(), "Flatten &again");
    EXPECT_EQ(flattening().flattenItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(flattening().againItem->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_TRUE(flattening().flattenItem->isEnabled());
    EXPECT_FALSE(flattening().againItem->isEnabled());

    // No other item of the window answers the same keys.
    std::map<QString, int> uses;
    for (QAction* menu : menus) {
        if (menu->menu() == nullptr) continue;
        for (QAction* item : menu->menu()->actions()) {
            if (!item->shortcut().isEmpty()) ++uses[item->shortcut().toString()];
        }
    }
    for (const auto& [key, count] : uses) EXPECT_EQ(count, 1) << key.toStdString();
    EXPECT_EQ(uses.count(QKeySequence(Qt::CTRL | Qt::Key_F).toString()), 1u);
}

TEST_F(FlattenTest, FlattenMakesTheCutMeshWithItsMapTheDocument) {
    Mesh* source = openCutGrid();
    ASSERT_NE(source, nullptr);
    const std::uint64_t generation = ui->documentGeneration;

    ConsoleCapture capture;
    flatten();
    ASSERT_TRUE(script.boxes.empty()) << script.boxes[0].text.toStdString();
    ASSERT_NE(ui->mesh, nullptr);
    const Mesh& flat = *ui->mesh;
    EXPECT_NE(ui->documentGeneration, generation);

    // The cut mesh: vertex 1 split, its second copy appended.
    EXPECT_EQ(flat.vertexCount(), 10);
    EXPECT_EQ(flat.faceCount(), 8);
    EXPECT_EQ(flat.originalIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1}));
    EXPECT_EQ(flat.boundarySides().size(), 10u);
    EXPECT_TRUE(flat.hasUV);
    for (const Face* f : flat.faces) EXPECT_TRUE(f->textured) << f->index;

    // The map fitted into the unit square: a flat grid with a free boundary
    // and no cones maps to itself, scaled to half its size (and moved, maybe
    // turned): 2 pi around the middle, every edge half its length.
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (const Vertex* v : flat.vertices) {
        lo[0] = std::min(lo[0], v->texCoord.x), hi[0] = std::max(hi[0], v->texCoord.x);
        lo[1] = std::min(lo[1], v->texCoord.y), hi[1] = std::max(hi[1], v->texCoord.y);
    }
    EXPECT_NEAR(lo[0], 0.0, 1e-12);
    EXPECT_NEAR(lo[1], 0.0, 1e-12);
    EXPECT_NEAR(std::max(hi[0], hi[1]), 1.0, 1e-12);
    EXPECT_NEAR(angleSums(flat).at(4), 2 * std::numbers::pi, 1e-6);
    for (const HalfEdge* h : flat.halfEdges) {
        const Vector3 d = h->head()->texCoord - h->origin->texCoord;
        EXPECT_NEAR(std::hypot(d.x, d.y), length(h->head()->position - h->origin->position) / 2, 1e-9);
    }
    const int flipped = flippedInMap(flat);
    EXPECT_EQ(flipped, 0);

    // The console: the cut mesh's report, the distortion summary, the
    // closing line, in this order and nothing after.
    const auto& lines = capture.lines;
    const int report = lineIndex(lines, "* Faces:    8");
    const int vertices = lineIndex(lines, "* Vertices: 10", report);
    const int summary = lineIndex(lines, " * Errors: -------------------------  *", vertices);
    const int summaryEnd = lineIndex(lines, " * ---------------------------------  *", summary);
    ASSERT_GE(report, 0) << capture.outText();
    ASSERT_GT(vertices, report) << capture.outText();
    ASSERT_GT(summary, vertices) << capture.outText();
    ASSERT_EQ(summaryEnd, summary + 7) << capture.outText();
    ASSERT_EQ(summaryEnd + 2, static_cast<int>(lines.size())) << capture.outText();
    EXPECT_TRUE(closingLine(false, 0, flipped).match(QString::fromStdString(lines.back().text)).hasMatch())
        << lines.back().text;

    // The measures are those of the new map: the plots are enabled.
    EXPECT_TRUE(ui->errorPlots->hasMeasures());
    EXPECT_EQ(ui->errorPlots->measures.quasiConformal.size(), flat.faces.size());
    for (int id : {1, 2, 3}) EXPECT_TRUE(ui->errorPlots->item(id)->isEnabled()) << id;
    EXPECT_TRUE(flattening().againItem->isEnabled());
}

TEST_F(FlattenTest, FlattenAgainAfterAConeEditGivesTheNewMapOnTheSameCut) {
    openCutGrid();
    {
        ConsoleCapture quiet;
        flatten();
    }
    ASSERT_TRUE(flattening().againItem->isEnabled());
    Mesh* flat = ui->mesh.get();
    const std::uint64_t generation = ui->documentGeneration;
    const std::vector<Vector3> before = texCoords(*flat);
    // A plot shown stays shown over the new map.
    trigger(ui->errorPlots->errorMenu, "&Quasi Conformal");
    ASSERT_EQ(ui->errorPlots->plotMode, 1);

    // A cone of angle 1.5 pi in the middle, and the boundary kept straight
    // at vertex 1 through its appended copy: the value applies to the
    // vertex, both copies carry it afterwards.
    flat->vertices[4]->isCone = true;
    flat->vertices[4]->coneValue = 1.5;
    Vertex* copy = flat->vertices[9];
    copy->isCone = true;
    copy->coneValue = 1.0;
    ++flat->marksRevision;

    ConsoleCapture capture;
    flattenAgain();
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh.get(), flat);
    EXPECT_EQ(ui->documentGeneration, generation);
    EXPECT_NE(texCoords(*flat), before);
    EXPECT_TRUE(flat->vertices[1]->isCone);
    EXPECT_EQ(flat->vertices[1]->coneValue, 1.0);

    const std::map<int, double> sums = angleSums(*flat);
    EXPECT_NEAR(sums.at(4), 1.5 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(sums.at(1), std::numbers::pi, 1e-6);

    const auto& lines = capture.lines;
    ASSERT_EQ(lines.size(), 9u) << capture.outText();
    EXPECT_EQ(lines[0].text, " * Errors: -------------------------  *");
    EXPECT_TRUE(closingLine(true, 2, flippedInMap(*flat)).match(QString::fromStdString(lines[8].text)).hasMatch())
        << lines[8].text;
    EXPECT_EQ(ui->errorPlots->plotMode, 1);
    EXPECT_TRUE(ui->errorPlots->item(1)->isChecked());
    EXPECT_EQ(ui->errorPlots->measures.quasiConformal.size(), flat->faces.size());
    EXPECT_TRUE(flattening().againItem->isEnabled());
}

TEST_F(FlattenTest, WithoutADocumentTheNoMeshBox) {
    ConsoleCapture capture;
    flatten();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "No mesh");
    EXPECT_EQ(script.boxes[0].text, "No mesh loaded.");
    EXPECT_EQ(script.boxes[0].parent, window);
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(ui->mesh, nullptr);
    EXPECT_FALSE(flattening().againItem->isEnabled());
}

TEST_F(FlattenTest, AnErrorShowsTheFlattenBoxAndChangesNothing) {
    const struct {
        const char* name;
        const char* obj;
        const char* text;
    } cases[] = {
        {"closed", testmeshes::kCube, "The cut leaves no boundary; cut the mesh open along a path."},
        {"two pieces", kTwoPiecesObj, "The mesh has 2 separate pieces; flatten one at a time."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.boxes.clear();
        {
            ConsoleCapture quiet;
            open(writeFile("mesh.obj", c.obj));
        }
        const Mesh* mesh = ui->mesh.get();
        ASSERT_NE(mesh, nullptr);
        const std::uint64_t generation = ui->documentGeneration;
        const int vertices = mesh->vertexCount();

        ConsoleCapture capture;
        flatten();
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Flatten");
        EXPECT_EQ(script.boxes[0].text, c.text);
        EXPECT_EQ(script.boxes[0].parent, window);
        EXPECT_TRUE(capture.lines.empty()) << capture.outText();
        EXPECT_EQ(ui->mesh.get(), mesh);
        EXPECT_EQ(ui->documentGeneration, generation);
        EXPECT_EQ(mesh->vertexCount(), vertices);
        EXPECT_FALSE(mesh->hasUV);
        EXPECT_TRUE(mesh->originalIndex.empty());
        EXPECT_FALSE(ui->errorPlots->hasMeasures());
        EXPECT_FALSE(flattening().againItem->isEnabled());
    }
}

TEST_F(FlattenTest, ReplacingOrClosingTheDocumentDisablesFlattenAgain) {
    const struct {
        const char* name;
        std::function<void()> replace;
    } cases[] = {
        {"open", [this] { open(writeFile("strip.obj", guitest::kStripObj)); }},
        {"close", [this] { trigger(ui->fileMenu, "&Close"); }},
        {"open with seams",
         [this] {
             openWithSeams(writeFile("strip.obj", guitest::kStripObj));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openCutGrid();
        {
            ConsoleCapture quiet;
            flatten();
        }
        ASSERT_TRUE(flattening().againItem->isEnabled());
        {
            ConsoleCapture quiet;
            c.replace();
        }
        EXPECT_FALSE(flattening().againItem->isEnabled());
        // Its keys do nothing now.
        ConsoleCapture capture;
        flattenAgain();
        EXPECT_TRUE(capture.lines.empty()) << capture.outText();
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(FlattenTest, SaveMeshAfterFlattenKeepsTheSeamsThroughAReopen) {
    openCutGrid();
    {
        ConsoleCapture quiet;
        flatten();
    }
    ASSERT_TRUE(script.boxes.empty());
    const std::vector<Vector3> map = texCoords(*ui->mesh);
    const std::vector<std::int32_t> original = ui->mesh->originalIndex;

    const QString path = dir.filePath("flat.obj");
    script.fileNames.push_back(path);
    {
        ConsoleCapture quiet;
        trigger(ui->fileMenu, "&Save Mesh");
    }
    ASSERT_TRUE(script.boxes.empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // The grid's nine vertices once, a coordinate per wedge, and corners
    // naming both: the copy of vertex 1 as "2/10".
    EXPECT_EQ(text.count(QRegularExpression("(^|\n)v ")), 9);
    EXPECT_EQ(text.count(QRegularExpression("(^|\n)vt ")), 10);
    EXPECT_TRUE(text.contains(QRegularExpression(" 2/10( |\n)"))) << text.toStdString();

    {
        ConsoleCapture quiet;
        openWithSeams(path);
    }
    ASSERT_TRUE(script.boxes.empty());
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->originalIndex, original);
    EXPECT_EQ(texCoords(*ui->mesh), map);
    EXPECT_FALSE(flattening().againItem->isEnabled());
}
