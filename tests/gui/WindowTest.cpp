// The main window at start-up: caption, size, menus, status helpers, the GL
// view, and the ways the program starts and ends.

#include <QCursor>
#include <QImage>
#include <QMetaMethod>
#include <QProcess>
#include <QSet>

#include "GuiTestSupport.h"
#include "distortion/ErrorPlotsUI.h"
#include "select/MeshSelect.h"

using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

struct Item {
    const char* text;  // nullptr: separator
    const char* key;   // portable text of the shortcut, "" for none
};

// Compares the items of `menu` with `expected`, top to bottom.
void expectItems(QMenu* menu, const std::vector<Item>& expected) {
    const QList<QAction*> actions = menu->actions();
    // Separators are actions too and count here. A mismatch leaves only this helper, before an
    // index could run past the end of the actions; the calling test goes on.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << menu->title().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        if (expected[i].text == nullptr) {
            EXPECT_TRUE(a->isSeparator()) << "item " << i << " of " << menu->title().toStdString();
            continue;
        }
        // The text is compared with its ampersand, so a change of the mnemonic letter fails as
        // well.
        EXPECT_EQ(a->text(), QString(expected[i].text));
        EXPECT_EQ(a->shortcut(), QKeySequence(expected[i].key)) << expected[i].text;
    }
}

// Starting at methodOffset() leaves out what the base classes declare. Signals and non-public
// slots are filtered out, and the rest come in the order of their declaration with argument types,
// such as "openDoc()".
QStringList slotNames(const QMetaObject& meta) {
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot && meta.method(i).access() == QMetaMethod::Public) {
            names << QString::fromLatin1(meta.method(i).methodSignature());
        }
    }
    return names;
}

}  // namespace

TEST_F(WindowTest, StartsAsOneCaptionedWindowWithItsViewAndControllers) {
    // The fixture's window and the one instance() returns must be the same object; asking again
    // must not make a second one.
    EXPECT_EQ(window, MainWindow::instance());
    EXPECT_EQ(window->windowTitle(), "Vedu v Ududov");
    EXPECT_EQ(window->size(), QSize(700, 600));
    EXPECT_STREQ(window->metaObject()->className(), "MainWindow");
    EXPECT_STREQ(ui->metaObject()->className(), "MeshUI");
    EXPECT_EQ(window->centralWidget(), window->glViewer);
    EXPECT_EQ(window->glViewer->objectName(), "my gl");
    EXPECT_EQ(window->glViewer->focusPolicy(), Qt::TabFocus);
    EXPECT_FALSE(ui->isVisible());
    EXPECT_EQ(ui->mainWindow, window);
    EXPECT_NE(ui->meshSelect, nullptr);
    EXPECT_NE(ui->errorPlots, nullptr);
    EXPECT_NE(ui->texture, nullptr);
    // No mesh is open at start-up, which the white frame in the next test relies on too.
    EXPECT_EQ(ui->mesh, nullptr);
    EXPECT_EQ(ui->drawMode, 1);
    EXPECT_FALSE(ui->drawUV);
    EXPECT_FALSE(ui->textureOn);

    QStringList titles;
    for (QAction* a : window->menuBar()->actions()) {
        titles << a->text();
    }
    EXPECT_EQ(titles, QStringList({"&File", "&View", "&Tools/Selection", "&Parameterization", "&Error plots", "&Help"}));
}

TEST_F(WindowTest, ViewHasGLContextAndClearsToWhite) {
    GLViewer* view = window->glViewer;
    // The view becomes valid only once its GL resources exist, which takes some turns of the event
    // loop after showing. Grabbing earlier could give no image.
    ASSERT_TRUE(guitest::waitFor([view] { return view->isValid(); }));
    const QImage frame = view->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    // With nothing to draw, even the centre shows the clear colour.
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(Qt::white));
}

TEST_F(WindowTest, FileAndViewMenusHoldEveryItemWithItsKey) {
    // Order, texts, separators and keys are all compared, so any change to a menu in the program
    // needs the same change in these tables.
    expectItems(ui->fileMenu, {{"&Open", "Ctrl+O"},
                               {"Open with UV &seams...", ""},
                               {"&Save Mesh", "Ctrl+S"},
                               {"Save &Parameterization...", ""},
                               {"&Close", "Ctrl+W"},
                               {nullptr, ""},
                               {"&Save Cut Edges", ""},
                               {"&Open Cut Edges", ""},
                               {"&Save Cone Sing.", ""},
                               {"&Open Cone Sing.", ""},
                               {nullptr, ""},
                               {"&Exit", "Ctrl+Q"}});
    expectItems(ui->viewMenu, {{"&Mesh", "Ctrl+1"},
                               {"&Flat Shaded", "Ctrl+2"},
                               {"&Smooth Shaded", "Ctrl+3"},
                               {"&Texture", "Ctrl+T"},
                               {nullptr, ""},
                               {"&Move texture", "Ctrl+M"},
                               {"&Reset texture", ""},
                               {"&Change Texture Image", ""},
                               {nullptr, ""},
                               {"&Draw UV", ""},
                               {"Side &by side", "Ctrl+B"},
                               {nullptr, ""},
                               {"&Camera reset", "Ctrl+0"},
                               {"&Freeze camera", "Ctrl+H"},
                               {nullptr, ""},
                               {"&Load Texture Transform", ""},
                               {"&Save Texture Transform", ""},
                               {"&Load Camera Transform", ""},
                               {"&Save Camera Transform", ""},
                               {nullptr, ""},
                               {"&Change image size", ""},
                               {nullptr, ""},
                               {"Show &legend", ""}});

    // viewItem looks items up by number, and the numbers do not follow the menu order: 177 is the
    // texture item, 2 the UV item and 1 the camera item. A number without an item, such as 3,
    // gives null.
    EXPECT_EQ(ui->viewItem(177), findItem(ui->viewMenu, "&Move texture"));
    EXPECT_EQ(ui->viewItem(2), findItem(ui->viewMenu, "&Draw UV"));
    EXPECT_EQ(ui->viewItem(1), findItem(ui->viewMenu, "&Freeze camera"));
    EXPECT_EQ(ui->viewItem(3), nullptr);
    for (QMenu* menu : {ui->fileMenu, ui->viewMenu}) {
        // As children of ui, the menus are deleted together with it by Qt.
        EXPECT_EQ(menu->parent(), ui);
        for (QAction* a : menu->actions()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            // The legend of the plots is on from the start.
            EXPECT_EQ(a->isChecked(), a == ui->legendItem) << a->text().toStdString();
        }
    }
}

TEST_F(WindowTest, SelectionAndPlotMenusStartWithTheirItemsAndStates) {
    MeshSelect* select = ui->meshSelect.get();
    expectItems(select->selectionMenu, {{"&Select (SHIFT for deselect)", ""},
                                        {nullptr, ""},
                                        {"&Vertex", "V"},
                                        {"&Edge", "E"},
                                        {"&Face", "F"},
                                        {nullptr, ""},
                                        {"&Boundary Only", ""},
                                        {nullptr, ""},
                                        {"&Deselect All", ""},
                                        {"Select vertex &number...", ""},
                                        {nullptr, ""},
                                        {"&Select Shortest Path", "Ctrl+J"},
                                        {"&Undo Last Path", "Ctrl+Z"},
                                        {"&Set Cone Angle", "C"},
                                        {"&Set 0 curvature for boundary", ""},
                                        {nullptr, ""},
                                        {"&Save selection", ""},
                                        {"&Load selection", ""}});
    // These are the ids that item() takes, not positions in the menu: "&Vertex" is the third entry
    // but has id 2.
    const std::vector<std::pair<int, const char*>> selectIds = {
        {1, "&Select (SHIFT for deselect)"}, {2, "&Vertex"}, {3, "&Edge"}, {4, "&Face"}, {8, "&Boundary Only"}};
    for (const auto& [id, text] : selectIds) {
        ASSERT_NE(select->item(id), nullptr) << id;
        EXPECT_EQ(select->item(id)->text(), text);
        // At the start only the item that switches selecting on can be used. "&Vertex" carries the
        // check mark although it is disabled, which agrees with selectionMode being 2 below.
        EXPECT_EQ(select->item(id)->isEnabled(), id == 1) << id;
        EXPECT_EQ(select->item(id)->isChecked(), id == 2) << id;
    }
    EXPECT_EQ(select->selectionMode, 2);
    EXPECT_FALSE(select->selecting);

    ErrorPlotsUI* plots = ui->errorPlots.get();
    expectItems(plots->errorMenu, {{"&Compute distorion", ""},
                                   {nullptr, ""},
                                   {"&Quasi Conformal", ""},
                                   {"&Area", ""},
                                   {"&Stretch", ""},
                                   {nullptr, ""},
                                   {"&Change cut off", "Ctrl+U"},
                                   {nullptr, ""},
                                   {"&Export distortion...", ""}});
    const std::vector<std::pair<int, const char*>> plotIds = {{1, "&Quasi Conformal"}, {2, "&Area"}, {3, "&Stretch"}};
    for (const auto& [id, text] : plotIds) {
        // A null item would crash the lines below, so a missing id ends the test here.
        ASSERT_NE(plots->item(id), nullptr) << id;
        EXPECT_EQ(plots->item(id)->text(), text);
        EXPECT_FALSE(plots->item(id)->isEnabled()) << id;
        EXPECT_FALSE(plots->item(id)->isChecked()) << id;
    }
    EXPECT_TRUE(findItem(plots->errorMenu, "&Compute distorion")->isEnabled());
    EXPECT_TRUE(findItem(plots->errorMenu, "&Change cut off")->isEnabled());
    // Mode 0 is none of the ids 1 to 3, in line with no plot item being checked.
    EXPECT_EQ(plots->plotMode, 0);
}

TEST_F(WindowTest, NoTwoItemsShareAShortcut) {
    // Qt treats a key shared by two enabled actions as ambiguous and triggers neither, so a
    // duplicate would silently disable both commands. The set spans all menus of the bar, since
    // their keys work in the same window.
    QSet<QKeySequence> seen;
    for (QAction* top : window->menuBar()->actions()) {
        // Goes through the direct entries of each menu and does not descend into submenus. It
        // needs every entry of the menu bar to have a menu.
        for (QAction* a : top->menu()->actions()) {
            // Many items have no key; without this skip the second of them would count as a
            // duplicate.
            if (a->shortcut().isEmpty()) {
                continue;
            }
            EXPECT_FALSE(seen.contains(a->shortcut())) << a->shortcut().toString().toStdString();
            seen.insert(a->shortcut());
        }
    }
}

TEST_F(WindowTest, ControllersExposeTheirCommandsAsSlots) {
    // The names come in declaration order, so moving a slot within its class fails this test just
    // as renaming or removing it does.
    EXPECT_EQ(slotNames(MeshUI::staticMetaObject),
              QStringList({"closeDoc()", "openDoc()", "saveDoc()", "saveUV()", "drawMesh()", "justMesh()",
                           "flatMesh()", "smoothMesh()", "changeUVDraw()", "cameraReset()", "freezeCamera()",
                           "setTextureDraw()", "changeTextureImage()", "moveTexturePlane()", "resetTexturePlane()",
                           "changeImageSize()", "saveCutEdges()", "openCutEdges()", "saveConeSing()",
                           "openConeSing()", "loadTextureTransform()", "saveTextureTransform()",
                           "loadCameraTransform()", "saveCameraTransform()"}));
    EXPECT_EQ(slotNames(MeshSelect::staticMetaObject),
              QStringList({"pressSelect()", "selectVert()", "selectFace()", "selectEdge()", "pressBoundary()",
                           "deselectAll()", "selectShortestPath()", "undoLastPath()", "saveSelection()",
                           "loadSelection()", "setAngles()", "setZeroBoundaryCurvatures()"}));
    EXPECT_EQ(slotNames(ErrorPlotsUI::staticMetaObject),
              QStringList({"computeDistortions()", "visualizeQconf()", "visualizeArea()", "visualizeStretch()",
                           "changeCutOff()"}));
    // The main window declares no public slots of its own; those inherited from Qt are not listed
    // by slotNames.
    EXPECT_TRUE(slotNames(MainWindow::staticMetaObject).isEmpty());
}

TEST_F(WindowTest, StatusShowsBusyTextsWithWaitCursorThenReadyWithArrow) {
    // Before the first message there is no text at all, not even "Ready".
    EXPECT_EQ(statusText(window), QString());

    // A null text stands for the default, "Busy"; a given text is shown as it is, as the next call
    // checks.
    window->setBusy(QString());
    EXPECT_EQ(statusText(window), "Busy");
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);

    window->setBusy("Saving x.obj");
    EXPECT_EQ(statusText(window), "Saving x.obj");
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);

    window->setReady();
    EXPECT_EQ(statusText(window), "Ready");
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    // The bar, made by the first message, shows once the window has laid it out.
    QStatusBar* bar = window->statusBar();
    EXPECT_TRUE(guitest::waitFor([bar] { return bar->isVisible(); }));
}

TEST_F(WindowTest, MainWindowCanBeMadeAgainAfterItWasDestroyed) {
    delete window;
    // instance() must notice that the old window is gone and make a new one instead of returning
    // the deleted address. Storing the result also replaces the fixture's pointer, which dangles
    // after the delete.
    window = MainWindow::instance();
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(window, MainWindow::instance());
}

// ---- how the program ends ----

enum class Ending { ExitItem, CtrlQ, CloseWindow };

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores. The return after the switch is reached only by a value outside the enumeration.
const char* endingName(Ending e) {
    switch (e) {
        case Ending::ExitItem: return "ExitItem";
        case Ending::CtrlQ: return "CtrlQ";
        case Ending::CloseWindow: return "CloseWindow";
    }
    return "";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Ending.
// Without it, a failure would show the parameter as raw bytes or a number.
void PrintTo(Ending e, std::ostream* os) { *os << endingName(e); }

// WindowTest brings the window, the second base adds GetParam(), so each ending runs with a window
// set up for it.
class EventLoopEnd : public WindowTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EventLoopEnd, EndsTheEventLoopWithZero) {
    QAction* exitItem = findItem(ui->fileMenu, "&Exit");
    ASSERT_NE(exitItem, nullptr);
    // A shortcut fires only in the active window, so the key press has to wait for activation. The
    // other two endings do not depend on it.
    if (GetParam() == Ending::CtrlQ) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    }
    // The zero timer fires only when the loop started by exec() below is running. Asking to quit
    // before that would have no effect, and exec() would then keep on running.
    QTimer::singleShot(0, window, [this, exitItem] {
        switch (GetParam()) {
            case Ending::ExitItem: exitItem->trigger(); break;
            case Ending::CtrlQ: QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); break;
            // Nothing calls quit here: Qt ends the loop by itself when the last visible window has
            // closed.
            case Ending::CloseWindow: window->close(); break;
        }
    });
    // Should the ending not work, fail instead of hanging.
    bool timedOut = false;
    QTimer::singleShot(20000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(7);
    });
    // exec() returns the code the loop was ended with: 0 from a regular quit, 7 from the timeout
    // above.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// The last argument names the instances, giving for example
// Endings/EventLoopEnd.EndsTheEventLoopWithZero/CtrlQ instead of a bare index at the end.
INSTANTIATE_TEST_SUITE_P(Endings, EventLoopEnd,
                         ::testing::Values(Ending::ExitItem, Ending::CtrlQ, Ending::CloseWindow),
                         [](const ::testing::TestParamInfo<Ending>& p) { return std::string(endingName(p.param)); });

// ---- the program as a process ----

TEST(Program, RefusesToStartWithoutOpenGL) {
    QProcess program;
    // Starts from the environment of this process and replaces one variable, so the program still
    // finds its libraries and paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "minimal");  // a platform without GL contexts
    program.setProcessEnvironment(env);
    program.start(VEDU_BINARY, QStringList());
    ASSERT_TRUE(program.waitForFinished(30000));
    // An abort or crash would count as CrashExit; the program must notice the lack of OpenGL and
    // return from main in order.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // Unix keeps only the low eight bits of an exit status, and -1 & 0xFF is 255.
    EXPECT_EQ(program.exitCode(), 255);  // -1 from main
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(err.contains("This system has no OpenGL support. Exiting.")) << err.toStdString();
    // The two channels are kept apart here, unlike in a merged run, so this shows that the message
    // went to standard error alone.
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

// The counterpart of the refusal above: on the display used by the tests the same question must be
// answered with yes, or the view tests would have no context to work with.
TEST(Program, FindsOpenGLOnTheTestDisplay) { EXPECT_TRUE(hasOpenGL()); }
