// File > Open and File > Close: the readers chosen by file ending, the side
// inputs, the boxes and status texts, the view refit.

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>

#include "GuiTestSupport.h"
#include "mesh/Mesh.h"

using guitest::Box;
using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::kNonManifoldObj;
using guitest::kStripObj;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// Adds the strip document and the idle-state check to the fresh window that WindowTest builds for
// each test. Both helpers use EXPECT, so a failed check in them is recorded and the calling test
// runs on.
class OpenTest : public WindowTest {
protected:
    // Opens the strip as the current document.
    Mesh* openStrip() {
        open(writeFile("strip.obj", kStripObj));
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_NE(ui->mesh, nullptr);
        // ui->mesh keeps ownership. The tests compare this raw pointer to tell whether the same
        // document object survived a later command.
        return ui->mesh.get();
    }

    // The idle state after a command has returned. The busy state in between can only be seen from
    // inside a dialog or warning box, which is why Box records status and cursor at that moment.
    void expectReady() {
        EXPECT_EQ(statusText(window), "Ready");
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    }
};

}  // namespace

TEST_F(OpenTest, ObjBecomesTheDocumentAndTheCameraFramesIt) {
    const QString name = writeFile("strip.obj", kStripObj);
    std::string out;
    {
        // The capture ends with this block, so its text is copied into out for the checks that
        // follow.
        ConsoleCapture capture;
        open(name);
        out = capture.outText();
    }
    EXPECT_EQ(script.filters, std::vector<QString>({"Wavefront OBJ (*.obj);;All Files (*.*)"}));
    EXPECT_EQ(script.openParents, std::vector<QWidget*>({ui}));
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the output begins with this header.
    EXPECT_EQ(out.rfind("\nMesh " + name.toStdString() + "\n", 0), 0u) << out;
    EXPECT_TRUE(script.boxes.empty());
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->vertexCount(), 6);
    EXPECT_EQ(ui->mesh->faceCount(), 4);
    expectReady();

    // The 2 x 1 box, centred at the origin and pulled back along z.
    const Camera& camera = window->glViewer->camera;
    // The strip spans 2 x 1 x 0, so its diagonal is sqrt(5) and the radius half of that, about
    // 1.118. The box centre (1, 0.5, 0) gives the translations -1 and -0.5 below.
    const float radius = static_cast<float>(std::sqrt(5.0) / 2.0);
    EXPECT_FLOAT_EQ(camera.sceneRadius, radius);
    EXPECT_DOUBLE_EQ(camera.translation.x, -1.0);
    EXPECT_DOUBLE_EQ(camera.translation.y, -0.5);
    EXPECT_LT(camera.translation.z, -2.0 * radius);
    EXPECT_EQ(camera.homeTranslation, camera.translation);
    EXPECT_GT(camera.nearPlane, 0.0f);
}

TEST_F(OpenTest, CancelledDialogChangesNothing) {
    Mesh* before = openStrip();
    // A marker text: any status message written on the cancel path would replace it.
    window->statusBar()->showMessage("untouched");
    ConsoleCapture capture;
    findItem(ui->fileMenu, "&Open")->trigger();  // the script has no name: cancel
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(ui->mesh.get(), before);
    EXPECT_EQ(statusText(window), "untouched");
}

TEST_F(OpenTest, CloseDropsTheDocumentWithoutStatusText) {
    openStrip();
    // Opening the strip left "Ready" in the status bar. It is cleared so that the empty text
    // checked below shows that closing writes nothing.
    window->statusBar()->clearMessage();
    findItem(ui->fileMenu, "&Close")->trigger();
    EXPECT_EQ(ui->mesh, nullptr);
    EXPECT_EQ(statusText(window), QString());
    findItem(ui->fileMenu, "&Close")->trigger();  // nothing open: harmless
    EXPECT_EQ(ui->mesh, nullptr);
}

// ---- failures: one box each, shown while the window is busy ----

struct FailureCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters
    // and digits.
    const char* label;
    const char* fileName;  // created in the temporary folder unless content is null
    const char* content;
    bool withDocument;     // a document is open before
    const char* boxText;   // "%1" stands for the full file name
    // With no document open before, true means that there is still none, since the pointer
    // compared is then null.
    bool documentStays;    // the document open before is still open afterwards
};

// GoogleTest finds this overload by argument type and prints the label in its messages instead of
// the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class OpenFailure : public OpenTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailure, ShowsItsBoxAndEndsReady) {
    const FailureCase& c = GetParam();
    // Kept for its address only. In the cases that drop the document it points to a destroyed mesh
    // and must not be dereferenced after the open.
    Mesh* before = c.withDocument ? openStrip() : nullptr;
    const QString name = c.content != nullptr ? writeFile(c.fileName, c.content) : dir.filePath(c.fileName);

    open(name);

    // Fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(script.boxes.size(), 1u);
    const Box& box = script.boxes.front();
    EXPECT_EQ(box.title, "Open");
    EXPECT_EQ(box.text, QString(c.boxText).arg(name));
    EXPECT_EQ(box.parent, ui);
    // This is the text recorded while the box was up; by now the status bar has moved on, as
    // expectReady checks.
    EXPECT_EQ(box.status, "Opening " + name);
    EXPECT_EQ(box.cursor, Qt::WaitCursor);
    expectReady();
    if (c.documentStays) {
        EXPECT_EQ(ui->mesh.get(), before);
    } else {
        EXPECT_EQ(ui->mesh, nullptr);
    }
}

// Only the two cases ending in .obj lose the open document. strip.OBJ holds a valid mesh yet fails
// like an unknown ending, so endings are matched by case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        FailureCase{"NonManifoldObj", "fan.obj", kNonManifoldObj, true, "Cannot load non-manifold mesh", false},
        FailureCase{"MissingObj", "missing.obj", nullptr, true, "%1\nError loading file.", false},
        FailureCase{"UpperCaseEnding", "strip.OBJ", kStripObj, true, "%1\nError loading file.", true},
        FailureCase{"UnknownEnding", "strip.txt", kStripObj, true, "%1\nError loading file.", true},
        FailureCase{"MissingFaceList", "missing.fc", nullptr, true, "%1\nError loading file.", true},
        FailureCase{"TexCoordsWithoutDocument", "uv.vt", "a 0 0\n", false, "Cannot load texture coordinates.",
                    true},
        FailureCase{"MissingTexCoords", "missing.vt", nullptr, true, "Cannot load texture coordinates.", true}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.label); });

// ---- side inputs ----

TEST_F(OpenTest, FaceListMarksOnlyTheValidIndicesUpToTheFirstBadToken) {
    Mesh* mesh = openStrip();
    // Indices count from 0 and the strip has faces 0 to 3. 2 is marked, -1 and 9 are skipped, 0 is
    // marked, 4 is skipped, and x ends the reading, so the 1 after it never counts.
    open(writeFile("marks.fc", "2\n-1\n9\n0 4\nx 1\n"));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh.get(), mesh);
    std::vector<bool> textured;
    for (const Face* f : mesh->faces) {
        textured.push_back(f->textured);
    }
    EXPECT_EQ(textured, std::vector<bool>({true, false, true, false}));
    expectReady();
}

TEST_F(OpenTest, FaceListWithoutDocumentIsAcceptedAndMarksNothing) {
    // Unlike a .vt file, which shows a box when no document is open, a face list passes silently.
    open(writeFile("marks.fc", "0 1\n"));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh, nullptr);
    expectReady();
}

TEST_F(OpenTest, TexCoordsSetUAndVInVertexOrderAndAShortFileLeavesTheRest) {
    Mesh* mesh = openStrip();
    for (Vertex* v : mesh->vertices) {
        // Values that the file does not contain, so an untouched coordinate is recognisable; the 7
        // shows that z is left alone.
        v->texCoord = Vector3(9.0, 9.0, 7.0);
    }
    // The first token of a line is skipped whatever it is, so the second line gives (0.1, -2) and
    // not 7. The third line has no v, so vertex 2 keeps both old values instead of taking 0.75
    // alone.
    open(writeFile("uv.vt", "vt 0.25 0.5\n7 1e-1 -2\nvt 0.75"));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(ui->mesh.get(), mesh);
    EXPECT_TRUE(mesh->hasUV);
    const std::vector<Vector3> expected = {{0.25, 0.5, 7.0}, {0.1, -2.0, 7.0}, {9.0, 9.0, 7.0},
                                           {9.0, 9.0, 7.0},  {9.0, 9.0, 7.0},  {9.0, 9.0, 7.0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mesh->vertices[i]->texCoord, expected[i]) << "vertex " << i;
    }
    expectReady();
}

TEST_F(OpenTest, SuccessfulOpenSwitchesDrawUVOff) {
    // Fetched by number because its text changes: it names the view that the next click switches
    // to.
    QAction* drawUV = ui->viewItem(2);
    drawUV->trigger();
    ASSERT_TRUE(ui->drawUV);
    ASSERT_EQ(drawUV->text(), "&Draw Mesh 3D");
    openStrip();
    EXPECT_FALSE(ui->drawUV);
    EXPECT_EQ(drawUV->text(), "&Draw UV");

    // Switched on again, so that opening the face list has something to switch off.
    drawUV->trigger();
    open(writeFile("marks.fc", "0\n"));  // the side inputs finish the same way
    EXPECT_FALSE(ui->drawUV);
    EXPECT_EQ(drawUV->text(), "&Draw UV");
}

TEST_F(OpenTest, FrozenCameraKeepsItsViewWhenADocumentOpens) {
    Camera& camera = window->glViewer->camera;
    ui->viewItem(1)->trigger();
    ASSERT_FALSE(camera.movable);
    EXPECT_EQ(ui->viewItem(1)->text(), "&Unfreeze camera");
    openStrip();
    // No document was framed before the freeze, so these are still the values of a fresh window.
    EXPECT_EQ(camera.translation, Vector3());
    EXPECT_EQ(camera.sceneRadius, 100.0f);
    ui->viewItem(1)->trigger();
    EXPECT_TRUE(camera.movable);
    EXPECT_EQ(ui->viewItem(1)->text(), "&Freeze camera");
}

TEST_F(OpenTest, DrawUVFramesTheTextureCoordinatesOfTheDocument) {
    Mesh* mesh = openStrip();
    for (Vertex* v : mesh->vertices) {
        // Doubling the positions gives a 4 x 2 box in texture space: radius sqrt(20) / 2 =
        // sqrt(5), centre x = 2. The numbers therefore differ from the 3D framing, and the test
        // can tell which one is in use.
        v->texCoord = Vector3(v->position.x * 2.0, v->position.y * 2.0, 0.0);
    }
    const Camera& camera = window->glViewer->camera;
    ui->viewItem(2)->trigger();
    EXPECT_FLOAT_EQ(camera.sceneRadius, static_cast<float>(std::sqrt(5.0)));
    EXPECT_DOUBLE_EQ(camera.translation.x, -2.0);
    ui->viewItem(2)->trigger();
    EXPECT_FLOAT_EQ(camera.sceneRadius, static_cast<float>(std::sqrt(5.0) / 2.0));
    EXPECT_EQ(ui->viewItem(2)->text(), "&Draw UV");
}

TEST_F(OpenTest, ViewItemsSetTheirModes) {
    const std::vector<std::pair<const char*, int>> modes = {
        {"&Flat Shaded", 2}, {"&Smooth Shaded", 3}, {"&Mesh", 1}};
    for (const auto& [text, mode] : modes) {
        findItem(ui->viewMenu, text)->trigger();
        EXPECT_EQ(ui->drawMode, mode) << text;
    }
    for (QAction* a : ui->viewMenu->actions()) {
        // The draw modes leave no check mark, so the legend item is the only one checked here.
        EXPECT_EQ(a->isChecked(), a == ui->legendItem) << a->text().toStdString();  // the legend stays on
    }

    Camera& camera = window->glViewer->camera;
    QAction* move = ui->viewItem(177);
    move->trigger();
    EXPECT_TRUE(camera.moveTexture);
    EXPECT_TRUE(move->isChecked());
    move->trigger();
    EXPECT_FALSE(camera.moveTexture);
    EXPECT_FALSE(move->isChecked());

    // Camera reset returns to the home view, except while frozen.
    openStrip();
    const Vector3 home = camera.homeTranslation;
    // Moved away from home, so that a reset that works and one that is ignored end in different
    // places.
    camera.translation = Vector3(5.0, 5.0, 5.0);
    ui->viewItem(1)->trigger();
    findItem(ui->viewMenu, "&Camera reset")->trigger();
    EXPECT_EQ(camera.translation, Vector3(5.0, 5.0, 5.0));
    ui->viewItem(1)->trigger();
    findItem(ui->viewMenu, "&Camera reset")->trigger();
    EXPECT_EQ(camera.translation, home);

    // Both values are moved off their reset state first; the reset scale is 0.25, not 1.
    camera.textureScale = 3.0;
    camera.textureTranslation = Vector3(1.0, 2.0, 0.0);
    findItem(ui->viewMenu, "&Reset texture")->trigger();
    EXPECT_EQ(camera.textureScale, 0.25);
    EXPECT_EQ(camera.textureTranslation, Vector3());
}

// ---- the toolkit's own dialogs ----

TEST_F(OpenTest, RealFileDialogChoosesTheDocument) {
    // A native dialog would not appear as a visible QFileDialog widget, and the polling timer
    // below would never find it. The attribute is application-wide and is not set back here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Dialogs standard;
    // Declared after standard and so destroyed before it; the object that answers the dialogs
    // outlives its registration.
    const ScopedDialogs real(standard);
    const QString name = writeFile("strip.obj", kStripObj);
    QStringList filters;
    QWidget* parent = nullptr;
    // Must be armed before the menu item is triggered: the trigger blocks in the dialog's own
    // event loop until this callback closes it. The locals captured by reference are still alive
    // then.
    guitest::whenTopLevelShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        parent = dialog->parentWidget();
        dialog->selectFile(name);
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call still
        // reaches the override.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the choice
    });
    findItem(ui->fileMenu, "&Open")->trigger();
    EXPECT_EQ(filters, QStringList({"Wavefront OBJ (*.obj)", "All Files (*.*)"}));
    EXPECT_EQ(parent, ui);
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->faceCount(), 4);
    expectReady();
}

// Scripted file names, real warning boxes.
class NamesOnly : public guitest::ScriptedDialogs {
public:
    // Goes past the recording override to the toolkit's box, so nothing is added to boxes here.
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        Dialogs::warning(parent, title, text);
    }
};

TEST_F(OpenTest, RealWarningBoxIsShownAndClosedWithOk) {
    NamesOnly names;
    const ScopedDialogs realBoxes(names);
    const QString name = writeFile("fan.obj", kNonManifoldObj);
    // The name goes into this object's queue. The open() helper would put it into script, which
    // does not answer the dialogs in this test.
    names.fileNames.push_back(name);
    QString title, text, status;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    guitest::whenTopLevelShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        // Read while the box is still open; after the click the status goes on to "Ready".
        status = statusText(window);
        // Ends the box's event loop; without it the trigger below would not return.
        box->button(QMessageBox::Ok)->click();
    });
    findItem(ui->fileMenu, "&Open")->trigger();
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(text, "Cannot load non-manifold mesh");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_EQ(status, "Opening " + name);
    expectReady();
}

// ---- a real mesh through the window ----

TEST_F(OpenTest, OpensARealMeshAndDrawsAFrame) {
    const QString name = QString(VEDU_FIXTURES_DIR) + "/real/mountain.obj";
    open(name);
    EXPECT_TRUE(script.boxes.empty());
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->vertexCount(), 25600);
    EXPECT_EQ(ui->mesh->faceCount(), 50562);
    expectReady();
    const Camera& camera = window->glViewer->camera;
    EXPECT_GT(camera.sceneRadius, 1.0f);
    EXPECT_LT(camera.translation.z, 0.0);
    // Checks only that a picture came back, not what it shows.
    EXPECT_FALSE(window->glViewer->grabFramebuffer().isNull());
}
