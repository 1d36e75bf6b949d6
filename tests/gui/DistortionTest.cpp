// The "&Error plots" menu: the distortion report through the real command,
// plot toggling and status texts, the cut-off dialog and its box, the plotted
// colours in the view, repaints, and the reset on every run and document
// change.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "ReferenceDrawing.h"
#include "distortion/ErrorPlotsCutoff.h"
#include "distortion/ErrorPlotsUI.h"
#include "distortion/PlotColours.h"
#include "select/CurvatureDialog.h"
#include "viewer/ImageResolutionDialog.h"
#include "mesh/Mesh.h"
#include "viewer/MeshDrawing.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// One face: texture twice as wide as the surface.
constexpr const char* kSingleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 2 0\nvt 0 1\nf 1/1 2/2 3/3\n";

// The unit square as faces (0,1,2) and (0,2,3), its texture stretched at
// the top.
constexpr const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 2\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// The square again, its texture a copy turned, mirrored, scaled by 5 and
// shifted: (u, v) = (3x + 4y + 1, 4x - 3y + 2).
constexpr const char* kSimilarObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 1 2\nvt 4 6\nvt 8 3\nvt 5 -1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// Five separate right triangles in z = 0, legs 1, facing the camera.
// Face 0: texture = surface (quasi-conformal 1). Face 1: texture four times
// as wide (4). Face 2: twice as wide (2). Face 3: texture a segment
// (degenerate, visible on the surface). Face 4: surface a segment
// (degenerate, visible in the texture layout).
constexpr const char* kPlotObj =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "v 1.5 0 0\nv 2.5 0 0\nv 1.5 1 0\n"
    "v 3 0 0\nv 4 0 0\nv 3 1 0\n"
    "v 4.5 0 0\nv 5.5 0 0\nv 4.5 1 0\n"
    "v 6 0 0\nv 7 0 0\nv 8 0 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "vt 1.5 0\nvt 5.5 0\nvt 1.5 1\n"
    "vt 6 0\nvt 8 0\nvt 6 1\n"
    "vt 8.5 0\nvt 9 0\nvt 9.5 0\n"
    "vt 10 0\nvt 11 0\nvt 10 1\n"
    "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\nf 7/7 8/8 9/9\nf 10/10 11/11 12/12\nf 13/13 14/14 15/15\n";

// The same with a quad after them (measured on its first three corners).
constexpr const char* kPlotQuadObj =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "v 1.5 0 0\nv 2.5 0 0\nv 1.5 1 0\n"
    "v 3 0 0\nv 4 0 0\nv 3 1 0\n"
    "v 4.5 0 0\nv 5.5 0 0\nv 4.5 1 0\n"
    "v 6 0 0\nv 7 0 0\nv 8 0 0\n"
    "v 9 0 0.2\nv 10 0 0\nv 10 1 0\nv 9 1 0.1\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "vt 1.5 0\nvt 5.5 0\nvt 1.5 1\n"
    "vt 6 0\nvt 8 0\nvt 6 1\n"
    "vt 8.5 0\nvt 9 0\nvt 9.5 0\n"
    "vt 10 0\nvt 11 0\nvt 10 1\n"
    "vt 12 0\nvt 12.5 0\nvt 13 1\nvt 12 1\n"
    "f 1/1 2/2 3/3\nf 4/4 5/5 6/6\nf 7/7 8/8 9/9\nf 10/10 11/11 12/12\nf 13/13 14/14 15/15\n"
    "f 16/16 17/17 18/18 19/19\n";

std::vector<std::string> reportOf(std::vector<std::string> values) {
    const char* labels[] = {"Average quasi conformal: ", "Average stretch sqrt:    ", "Min area ratio:          ",
                            "Max area ratio:          ", "Max quasi conformal:     ", "Max streatch:            "};
    std::vector<std::string> lines = {" * Errors: -------------------------  *"};
    for (int i = 0; i < 6; ++i) lines.push_back(labels[i] + values[static_cast<std::size_t>(i)]);
    lines.push_back(" * ---------------------------------  *");
    return lines;
}

std::vector<std::string> texts(const std::vector<testutil::Line>& lines) {
    std::vector<std::string> t;
    for (const testutil::Line& l : lines) {
        EXPECT_EQ(l.stream, console::Stream::Out) << l.text;
        t.push_back(l.text);
    }
    return t;
}

struct Rgb {
    int r, g, b;
};

class DistortionTest : public WindowTest {
protected:
    ErrorPlotsUI* plots() { return ui->errorPlots.get(); }

    Mesh* openText(const char* name, const char* content) {
        open(writeFile(name, content));
        EXPECT_NE(ui->mesh, nullptr);
        return ui->mesh.get();
    }

    // "&Compute distorion" through the menu; the console lines it printed.
    std::vector<std::string> compute() {
        ConsoleCapture capture;
        findItem(plots()->errorMenu, "&Compute distorion")->trigger();
        return texts(capture.lines);
    }

    void trigger(const char* text) { findItem(plots()->errorMenu, text)->trigger(); }

    // "&Change cut off" answered with `text` and OK.
    void setCutOff(const QString& text) {
        script.answers.push_back([text](QDialog& d) {
            static_cast<ErrorPlotsCutoff&>(d).curvatureLineEdit->setText(text);
            return int(QDialog::Accepted);
        });
        trigger("&Change cut off");
    }

    std::vector<int> checkedItems() {
        std::vector<int> ids;
        for (int id : {1, 2, 3})
            if (plots()->item(id)->isChecked()) ids.push_back(id);
        return ids;
    }

    void expectNoPlot() {
        EXPECT_EQ(plots()->plotMode, 0);
        EXPECT_DOUBLE_EQ(plots()->logCutOff, 3.0);
        EXPECT_TRUE(checkedItems().empty());
    }

    // A frame of the view, with the object-space points of `centres` turned
    // into its pixels.
    QImage frame(const std::vector<Vector3>& centres, std::vector<QPoint>& pixels) {
        GLViewer* view = window->glViewer;
        const QImage image = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        view->makeCurrent();
        GLdouble modelView[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        view->doneCurrent();
        pixels.clear();
        for (const Vector3& c : centres) {
            GLdouble x = 0, y = 0, z = 0;
            gluProject(c.x, c.y, c.z, modelView, projection, viewport, &x, &y, &z);
            pixels.emplace_back(static_cast<int>(x), image.height() - 1 - static_cast<int>(y));
        }
        return image;
    }
};

Rgb at(const QImage& image, QPoint p) {
    const QRgb c = image.pixel(p);
    return {qRed(c), qGreen(c), qBlue(c)};
}

}  // namespace

// ---- the report ----

namespace {

struct ReportCase {
    const char* name;
    const char* obj;
    std::vector<std::string> values;  // the six value lines, as written
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class DistortionReport : public DistortionTest, public ::testing::WithParamInterface<ReportCase> {};

}  // namespace

TEST_P(DistortionReport, ThroughTheMenuLineByLine) {
    openText("mesh.obj", GetParam().obj);
    const std::vector<std::string> lines = compute();
    EXPECT_EQ(lines, reportOf(GetParam().values));
    for (int id : {1, 2, 3}) EXPECT_TRUE(plots()->item(id)->isEnabled()) << id;
    expectNoPlot();
    // A second run prints the same.
    setCutOff("2.5");
    EXPECT_EQ(compute(), lines);
    expectNoPlot();
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, DistortionReport,
    ::testing::Values(
        // qc 2; stretch 1.25, its root sqrt(5)/2; area ratio 1.
        ReportCase{"SingleFace", kSingleObj, {"2", "1.11803", "1", "1", "2", "1.25"}},
        // qc 1 and (3 + sqrt 5)/2, area ratios 1.5 and 0.75, stretch 1.5
        // and 1.125: averages (5 + sqrt 5)/4 and sqrt(21)/4.
        ReportCase{"TwoFacesOfTheSquare", kSquareObj, {"1.80902", "1.14564", "0.75", "1.5", "2.61803", "1.5"}},
        ReportCase{"SimilarCopy", kSimilarObj, {"1", "1", "1", "1", "1", "1"}}),
    [](const ::testing::TestParamInfo<ReportCase>& p) { return std::string(p.param.name); });

TEST_F(DistortionTest, TablesHoldTheTwoFaceValues) {
    openText("square.obj", kSquareObj);
    compute();
    const distortion::Measures& m = plots()->measures;
    ASSERT_EQ(m.quasiConformal.size(), 2u);
    EXPECT_NEAR(m.quasiConformal[0], 1.0, 1e-7);
    EXPECT_NEAR(m.quasiConformal[1], (3.0 + std::sqrt(5.0)) / 2.0, 1e-12);
    EXPECT_NEAR(m.areaRatio[0], 1.5, 1e-12);
    EXPECT_NEAR(m.areaRatio[1], 0.75, 1e-12);
    EXPECT_NEAR(m.stretchSq[0], 1.5, 1e-12);
    EXPECT_NEAR(m.stretchSq[1], 1.125, 1e-12);
    EXPECT_DOUBLE_EQ(m.statistics.textureAreaSum, 1.5);
    EXPECT_DOUBLE_EQ(m.statistics.surfaceAreaSum, 1.0);
    EXPECT_TRUE(m.degenerateFaces.empty());
}

TEST_F(DistortionTest, NoMeshAndNoTextureCoordinatesStopWithTheirLine) {
    EXPECT_EQ(compute(), std::vector<std::string>{"No mesh loaded. "});
    for (int id : {1, 2, 3}) EXPECT_FALSE(plots()->item(id)->isEnabled());

    openText("square.obj", kSquareObj);
    compute();
    trigger("&Quasi Conformal");
    openText("strip.obj", guitest::kStripObj);  // no vt
    EXPECT_EQ(compute(), std::vector<std::string>{"Mesh has no UV. "});
    for (int id : {1, 2, 3}) EXPECT_FALSE(plots()->item(id)->isEnabled());
    expectNoPlot();
    EXPECT_TRUE(plots()->measures.quasiConformal.empty());
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(DistortionTest, TextureCoordinatesWithoutFacesReportNanAndMinusOne) {
    openText("points.obj", "v 0 0 0\nv 1 0 0\nvt 0 0\nvt 1 0\n");
    EXPECT_EQ(compute(), reportOf({"nan", "nan", "-1", "-1", "-1", "-1"}));
    trigger("&Quasi Conformal");
    EXPECT_EQ(statusText(window), "Quasiconformal, avg: nan max: -1 Cut off: 20.0855");
    window->glViewer->grabFramebuffer();  // draws nothing, and does not fail
}

TEST_F(DistortionTest, DegenerateFacesPrintTheirLinesAndStayOutOfTheSummary) {
    openText("plot.obj", kPlotObj);
    std::vector<std::string> expected(4, "Degenetate triangle");
    // Over faces 0 to 2 only: surface areas 0.5 each, texture areas 0.5, 2
    // and 1, so k = 7/3; qc 1, 4, 2; squared stretch 1, 17/32, 5/8 before
    // normalising.
    const std::vector<std::string> report =
        reportOf({"2.33333", "1.29502", "0.583333", "2.33333", "4", "2.33333"});
    expected.insert(expected.end(), report.begin(), report.end());
    EXPECT_EQ(compute(), expected);
    EXPECT_EQ(plots()->measures.degenerateFaces, (std::vector<int>{3, 4}));
    EXPECT_TRUE(std::isnan(plots()->measures.quasiConformal[3]));
    EXPECT_TRUE(std::isnan(plots()->measures.areaRatio[4]));
}

// ---- plots ----

TEST_F(DistortionTest, PlotItemsToggleWithTheirStatusTexts) {
    openText("square.obj", kSquareObj);
    compute();
    trigger("&Quasi Conformal");
    EXPECT_EQ(plots()->plotMode, 1);
    EXPECT_EQ(checkedItems(), std::vector<int>{1});
    EXPECT_EQ(statusText(window), "Quasiconformal, avg: 1.80902 max: 2.61803 Cut off: 20.0855");

    trigger("&Area");  // straight to another plot
    EXPECT_EQ(plots()->plotMode, 2);
    EXPECT_EQ(checkedItems(), std::vector<int>{2});
    EXPECT_EQ(statusText(window), "Area distorion, min: 0.75 max: 1.5 Cut off: 20.0855");

    setCutOff("2.5");
    trigger("&Stretch");  // the squared values, with the new cut-off
    EXPECT_EQ(plots()->plotMode, 3);
    EXPECT_EQ(checkedItems(), std::vector<int>{3});
    EXPECT_EQ(statusText(window), "Stretch, avg: 1.3125 max: 1.5 Cut off: 2.5");

    trigger("&Stretch");  // the active plot again: off
    EXPECT_EQ(plots()->plotMode, 0);
    EXPECT_TRUE(checkedItems().empty());
    EXPECT_EQ(statusText(window), "Ready");
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

namespace {

// Counts the paint events of a widget (a repaint of the status bar or of a
// closing dialog sends none to the view).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

TEST_F(DistortionTest, CommandsThatChangeTheViewRepaintIt) {
    openText("square.obj", kSquareObj);
    ASSERT_TRUE(guitest::waitFor([&] { return window->glViewer->isValid(); }));
    PaintCounter painted(window->glViewer);
    auto expectRepaint = [&](const char* what, const std::function<void()>& act) {
        QTest::qWait(0);
        QCoreApplication::processEvents();
        painted.count = 0;
        act();
        EXPECT_TRUE(guitest::waitFor([&] { return painted.count > 0; })) << what;
    };
    expectRepaint("compute", [&] { compute(); });
    expectRepaint("plot on", [&] { trigger("&Quasi Conformal"); });
    expectRepaint("cut-off", [&] { setCutOff("4"); });
    expectRepaint("other plot", [&] { trigger("&Area"); });
    expectRepaint("plot off", [&] { trigger("&Area"); });
    expectRepaint("compute while a plot is shown", [&] {
        trigger("&Stretch");
        compute();
    });
    // Nothing that leaves the view as it is paints it.
    QCoreApplication::processEvents();
    painted.count = 0;
    window->statusBar()->showMessage("x");
    QTest::qWait(50);
    EXPECT_EQ(painted.count, 0);
}

// ---- the cut-off ----

TEST_F(DistortionTest, CutOffAnswersAndTheBox) {
    QString shown;
    auto answer = [&](const QString& text, int result) {
        script.answers.push_back([this, &shown, text, result](QDialog& d) {
            auto& dialog = static_cast<ErrorPlotsCutoff&>(d);
            shown = dialog.curvatureLineEdit->text();
            EXPECT_NE(qobject_cast<const QDoubleValidator*>(dialog.curvatureLineEdit->validator()), nullptr);
            EXPECT_EQ(dialog.parentWidget(), window);
            dialog.curvatureLineEdit->setText(text);
            return result;
        });
        trigger("&Change cut off");
    };
    // Works with no document and before any measurement.
    answer("2.5", QDialog::Accepted);
    EXPECT_EQ(shown, "20.0855");
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(2.5));
    answer("7", QDialog::Rejected);
    EXPECT_EQ(shown, "2.5");
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(2.5));
    answer("", QDialog::Accepted);
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(2.5));
    EXPECT_TRUE(script.boxes.empty());
    answer("6.5 and more", QDialog::Accepted);  // the leading number
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(6.5));
    answer("1", QDialog::Accepted);  // exactly 1 is accepted
    EXPECT_EQ(plots()->logCutOff, 0.0);

    // Below 1, no number, or a number beyond every double.
    for (const char* refused : {"0.5", "abc", "-3", "nan", "1e400", "inf", "-1e400"}) {
        answer(refused, QDialog::Accepted);
        ASSERT_FALSE(script.boxes.empty()) << refused;
        EXPECT_EQ(script.boxes.back().title, "Setting Cutoff");
        EXPECT_EQ(script.boxes.back().text, "Cannot be less then 1!");
        EXPECT_EQ(script.boxes.back().parent, window);
        EXPECT_EQ(plots()->logCutOff, 0.0) << refused;
    }
    EXPECT_EQ(script.boxes.size(), 7u);
    EXPECT_EQ(script.dialogClasses, std::vector<QString>(12, "ErrorPlotsCutoff"));
}

namespace {

// The dialog the program shows, typed into and closed with OK.
class RealDialog : public guitest::ScriptedDialogs {
public:
    int exec(QDialog& dialog) override { return Dialogs::exec(dialog); }
};

}  // namespace

TEST_F(DistortionTest, RealCutOffDialogAsLaidOut) {
    RealDialog real;
    const ScopedDialogs realDialogs(real);
    struct Seen {
        QString caption, objectName;
        QStringList names;
        std::vector<QRect> geometry;
        QStringList texts;
        Qt::Alignment alignment;
        bool frame = false, modal = false;
        Qt::WindowFlags flags;
        QSize size;
        QWidget* afterEdit = nullptr;
        QWidget* afterOk = nullptr;
        QWidget* ok = nullptr;
        QWidget* cancel = nullptr;
    } seen;
    guitest::whenTopLevelShown<ErrorPlotsCutoff>([&](ErrorPlotsCutoff* d) {
        seen.caption = d->windowTitle();
        seen.objectName = d->objectName();
        for (QObject* child : d->children()) {
            if (auto* w = qobject_cast<QWidget*>(child)) {
                seen.names << w->objectName();
                seen.geometry.push_back(w->geometry());
            }
        }
        seen.texts << d->curvatureTextLabel->text() << d->okButton->text() << d->cancelButton->text()
                   << d->piTextLabel->text() << d->curvatureLineEdit->text();
        seen.alignment = d->curvatureLineEdit->alignment();
        seen.frame = d->curvatureLineEdit->hasFrame();
        seen.modal = d->isModal();
        seen.flags = d->windowFlags();
        seen.size = d->size();
        // What Tab moves to: the next widget in the focus chain that takes
        // focus by Tab.
        auto tabFrom = [](QWidget* w) {
            for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
                if ((n->focusPolicy() & Qt::TabFocus) != 0 && n->isVisible()) return n;
            }
            return w;
        };
        seen.afterEdit = tabFrom(d->curvatureLineEdit);
        seen.afterOk = tabFrom(d->okButton);
        seen.ok = d->okButton;
        seen.cancel = d->cancelButton;
        d->curvatureLineEdit->selectAll();
        QTest::keyClicks(d->curvatureLineEdit, "4.5");
        d->okButton->click();
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier);  // the accelerator
    EXPECT_EQ(seen.caption, "Change Cutoff for Error Visualization");
    EXPECT_EQ(seen.objectName, "ErrorPlotsCutoff");
    EXPECT_EQ(seen.names, QStringList({"curvatureTextLabel", "okButton", "cancelButton", "piTextLabel",
                                       "curvatureLineEdit"}));
    // Each widget at its place or moved on to fit the texts before it, and at
    // least its size.
    const std::vector<QRect> fixed = {QRect(10, 10, 52, 20), QRect(60, 40, 82, 25), QRect(150, 40, 82, 25),
                                      QRect(180, 10, 140, 20), QRect(80, 10, 90, 20)};
    ASSERT_EQ(seen.geometry.size(), fixed.size());
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const QRect& g = seen.geometry[i];
        EXPECT_TRUE(g.x() >= fixed[i].x() && g.y() >= fixed[i].y() && g.width() >= fixed[i].width() &&
                    g.height() >= fixed[i].height())
            << seen.names.value(static_cast<qsizetype>(i)).toStdString();
    }
    EXPECT_EQ(seen.texts, QStringList({"Enter new:", "OK", "Cancel", "(should be greater then 1)", "20.0855"}));
    EXPECT_TRUE(seen.alignment & Qt::AlignRight);
    EXPECT_TRUE(seen.frame);
    EXPECT_TRUE(seen.modal);
    EXPECT_FALSE(seen.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(seen.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
    EXPECT_GE(seen.size.width(), 334);
    EXPECT_GE(seen.size.height(), 71);
    EXPECT_EQ(seen.afterEdit, seen.ok);  // tab order: line edit, OK, Cancel
    EXPECT_EQ(seen.afterOk, seen.cancel);
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(4.5));
}

// Typed as a user types: the dialog opens with the keyboard in its field and
// the value selected, so that the keys replace it, and Return is OK.
TEST_F(DistortionTest, RealCutOffDialogTakesWhatIsTypedAndReturn) {
    RealDialog real;
    const ScopedDialogs realDialogs(real);
    QString focused;  // the name: the widget is gone with the dialog
    QString selected;
    bool active = false;
    guitest::whenTopLevelShown<ErrorPlotsCutoff>([&](ErrorPlotsCutoff* d) {
        active = guitest::waitFor([d] { return QApplication::activeWindow() == d; });
        QWidget* focusWidget = QApplication::focusWidget();
        focused = focusWidget != nullptr ? focusWidget->objectName() : QString();
        selected = d->curvatureLineEdit->selectedText();
        QTest::keyClicks(static_cast<QWidget*>(nullptr), "2.5");  // to whatever has the keyboard focus
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    ASSERT_EQ(plots()->logCutOff, 3.0);
    QTest::keyClick(window, Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(active);
    EXPECT_EQ(focused, "curvatureLineEdit");
    EXPECT_EQ(selected, "20.0855");
    EXPECT_DOUBLE_EQ(plots()->logCutOff, std::log(2.5));
    EXPECT_TRUE(script.boxes.empty());
}

// ---- the three small dialogs fit their texts ----

namespace {

struct FixedWidget {
    const char* name;
    QRect geometry;  // where the dialog's design puts it
};

struct DialogFitCase {
    const char* name;
    std::function<QDialog*()> make;
    QSize size;
    std::vector<FixedWidget> widgets;
};

void PrintTo(const DialogFitCase& c, std::ostream* os) { *os << c.name; }

class DialogFit : public ::testing::TestWithParam<DialogFitCase> {};

// The width a widget needs to show its text.
int textWidth(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText) return label->sizeHint().width();
        return label->fontMetrics().horizontalAdvance(label->text());
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) return button->sizeHint().width();
    return 0;
}

}  // namespace

// Every label and button at least as wide as its text, no widget on
// another, each at its place or moved right or down, the dialog holding them
// all; and with a font small enough for the design, exactly the design.
TEST_P(DialogFit, TextsFitAndNothingOverlaps) {
    const DialogFitCase& c = GetParam();
    {
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), 30000));
        std::vector<QWidget*> widgets;
        for (const FixedWidget& f : c.widgets) {
            auto* w = dialog->findChild<QWidget*>(f.name);
            ASSERT_NE(w, nullptr) << f.name;
            widgets.push_back(w);
            const QRect g = w->geometry();
            SCOPED_TRACE(f.name);
            EXPECT_LE(textWidth(w), g.width());
            EXPECT_GE(g.x(), f.geometry.x());
            EXPECT_GE(g.y(), f.geometry.y());
            EXPECT_GE(g.width(), f.geometry.width());
            EXPECT_GE(g.height(), f.geometry.height());
            EXPECT_TRUE(dialog->rect().contains(g));
        }
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            for (std::size_t j = i + 1; j < widgets.size(); ++j) {
                EXPECT_FALSE(widgets[i]->geometry().intersects(widgets[j]->geometry()))
                    << c.widgets[i].name << " on " << c.widgets[j].name;
                // Left to right and top to bottom as designed.
                const QRect& a = c.widgets[i].geometry;
                const QRect& b = c.widgets[j].geometry;
                if (a.x() < b.x()) {
                    EXPECT_LT(widgets[i]->x(), widgets[j]->x()) << c.widgets[i].name;
                }
                if (a.y() < b.y()) {
                    EXPECT_LT(widgets[i]->y(), widgets[j]->y()) << c.widgets[i].name;
                }
            }
        }
        EXPECT_GE(dialog->width(), c.size.width());
        EXPECT_GE(dialog->height(), c.size.height());
    }
    const QFont font = QApplication::font();
    QFont small = font;
    small.setPixelSize(7);
    QApplication::setFont(small);
    std::unique_ptr<QDialog> dialog(c.make());
    QApplication::setFont(font);
    for (const FixedWidget& f : c.widgets) {
        EXPECT_EQ(dialog->findChild<QWidget*>(f.name)->geometry(), f.geometry) << f.name;
    }
    EXPECT_EQ(dialog->size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFit,
    ::testing::Values(
        DialogFitCase{"CutOff",
                      [] { return new ErrorPlotsCutoff(); },
                      {334, 71},
                      {{"curvatureTextLabel", {10, 10, 52, 20}},
                       {"okButton", {60, 40, 82, 25}},
                       {"cancelButton", {150, 40, 82, 25}},
                       {"piTextLabel", {180, 10, 140, 20}},
                       {"curvatureLineEdit", {80, 10, 90, 20}}}},
        DialogFitCase{"Cone",
                      [] { return new CurvatureDialog(); },
                      {201, 71},
                      {{"piTextLabel", {160, 10, 20, 20}},
                       {"curvatureLineEdit", {80, 10, 70, 20}},
                       {"curvatureTextLabel", {10, 10, 52, 20}},
                       {"okButton", {20, 40, 82, 25}},
                       {"cancelButton", {110, 40, 82, 25}}}},
        DialogFitCase{"ImageSize",
                      [] { return new ImageResolutionDialog(); },
                      {200, 167},
                      {{"resTextLabel", {10, 20, 60, 31}},
                       {"widthTextLabel", {10, 70, 50, 31}},
                       {"widthLineEdit", {70, 70, 80, 21}},
                       {"resolutionLineEdit", {70, 20, 80, 21}},
                       {"dpiTextLabel", {160, 20, 30, 31}},
                       {"inchtextlabel", {160, 70, 40, 31}},
                       {"okButton", {10, 120, 82, 25}},
                       {"cancelButton", {100, 120, 82, 25}}}}),
    [](const ::testing::TestParamInfo<DialogFitCase>& p) { return std::string(p.param.name); });

// ---- colours in the view ----

namespace {

struct PixelCase {
    const char* name;
    int drawMode;
    bool drawUV;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class PlotPixels : public DistortionTest, public ::testing::WithParamInterface<PixelCase> {};

}  // namespace

// The plain drawing at a face's centre, times the face's ramp entry: what
// the plot shows there (the plain surface is lit, or tinted in wireframe,
// exactly as the plot's colour is modulated). Degenerate faces show the
// neutral grey unlit in every mode.
TEST_P(PlotPixels, RampEndsMiddleAndNeutralGreyAtFaceCentres) {
    const PixelCase& c = GetParam();
    openText("plot.obj", kPlotObj);
    ui->drawMode = c.drawMode;
    if (c.drawUV) ui->changeUVDraw();
    // Face centres, where they are drawn; face 3 has no area in the texture,
    // face 4 none on the surface.
    const std::vector<Vector3> centres =
        c.drawUV ? std::vector<Vector3>{{1 / 3.0, 1 / 3.0, 0}, {2.8333, 1 / 3.0, 0}, {6.6667, 1 / 3.0, 0},
                                        {10.3333, 1 / 3.0, 0}}
                 : std::vector<Vector3>{{1 / 3.0, 1 / 3.0, 0}, {1.8333, 1 / 3.0, 0}, {3.3333, 1 / 3.0, 0},
                                        {4.8333, 1 / 3.0, 0}};
    std::vector<QPoint> pixels;
    const QImage plain = frame(centres, pixels);
    {
        ConsoleCapture quiet;
        compute();
    }
    const auto ramp = distortion::colourRamp();
    auto expectPlot = [&](const char* what, std::vector<int> entries) {
        std::vector<QPoint> plotted;
        const QImage image = frame(centres, plotted);
        ASSERT_EQ(plotted, pixels);
        for (std::size_t f = 0; f < entries.size(); ++f) {
            const Rgb got = at(image, pixels[f]);
            const Rgb base = at(plain, pixels[f]);
            SCOPED_TRACE(std::string(what) + ", face " + std::to_string(f));
            if (entries[f] < 0) {
                EXPECT_NEAR(got.r, 128, 1);
                EXPECT_NEAR(got.g, 128, 1);
                EXPECT_NEAR(got.b, 128, 1);
                continue;
            }
            const auto k = static_cast<std::size_t>(3 * entries[f]);
            // The middle may fall on either side of its texel's edge.
            const int tolerance = entries[f] == 128 ? 5 : 3;
            EXPECT_NEAR(got.r, ramp[k] * base.r / 255, tolerance);
            EXPECT_NEAR(got.g, ramp[k + 1] * base.g / 255, tolerance);
            EXPECT_NEAR(got.b, ramp[k + 2] * base.b / 255, tolerance);
        }
    };
    setCutOff("3");  // qc 1 -> 0, qc 2 -> the middle, qc 4 beyond the cut-off
    trigger("&Quasi Conformal");
    const int visibleDegenerate = -1;
    expectPlot("cut-off 3", {0, 255, 128, visibleDegenerate});
    setCutOff("1");  // every face at the end it lies towards, qc 1 in the middle
    expectPlot("cut-off 1", {128, 255, 255, visibleDegenerate});
    trigger("&Area");  // normalised ratios 7/3, 7/12, 7/6: all above 1 but face 1
    expectPlot("area, cut-off 1", {255, 0, 255, visibleDegenerate});
    trigger("&Area");
    const QImage off = frame(centres, pixels);
    for (std::size_t f = 0; f < pixels.size(); ++f) {
        EXPECT_EQ(off.pixel(pixels[f]), plain.pixel(pixels[f])) << "plot off, face " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PlotPixels,
                         ::testing::Values(PixelCase{"Wireframe", 1, false}, PixelCase{"Flat", 2, false},
                                           PixelCase{"Smooth", 3, false}, PixelCase{"UVLayout", 1, true},
                                           PixelCase{"UVLayoutFlat", 2, true}),
                         [](const ::testing::TestParamInfo<PixelCase>& p) { return std::string(p.param.name); });

// A new GL context runs initializeGL again: the plot finds its ramp there,
// whether it was chosen before the new context or after it.
TEST_F(DistortionTest, InitializingTheContextRestoresTheRamp) {
    openText("plot.obj", kPlotObj);
    {
        ConsoleCapture quiet;
        compute();
    }
    GLViewer* view = window->glViewer;
    const auto expectBlue = [&](const char* when) {
        std::vector<QPoint> pixels;
        const QImage image = frame({{1 / 3.0, 1 / 3.0, 0}}, pixels);
        const Rgb blue = at(image, pixels[0]);  // entry 0 times the wireframe fill
        EXPECT_NEAR(blue.r, 76, 3) << when;
        EXPECT_NEAR(blue.g, 74, 3) << when;
        EXPECT_NEAR(blue.b, 247, 3) << when;
    };
    // Measured, then a new context, then the plot chosen.
    view->grabFramebuffer();
    view->makeCurrent();
    view->initializeGL();
    view->doneCurrent();
    trigger("&Quasi Conformal");
    expectBlue("chosen after the new context");

    // The plot shown, then the context initialised again after the 1-D
    // texture lost the ramp: the drawing loads it again.
    view->makeCurrent();
    const unsigned char red[3] = {255, 0, 0};
    glBindTexture(GL_TEXTURE_1D, 0);
    glTexImage1D(GL_TEXTURE_1D, 0, 3, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, red);
    view->initializeGL();
    view->doneCurrent();
    expectBlue("shown across the new context");
}

// ---- the arrays against face by face ----

namespace {

struct PlotFeedbackCase {
    int plot;
    int drawMode;
    bool drawUV;
};

void PrintTo(const PlotFeedbackCase& c, std::ostream* os) {
    *os << "plot " << c.plot << ", mode " << c.drawMode << (c.drawUV ? ", UV" : "");
}

class PlotArraysMatchFaces : public DistortionTest, public ::testing::WithParamInterface<PlotFeedbackCase> {};

}  // namespace

// Vertex positions, colours and 1-D texture coordinates in GL feedback of
// one frame, drawn from the cached arrays and face by face.
TEST_P(PlotArraysMatchFaces, InFeedback) {
    const PlotFeedbackCase& c = GetParam();
    openText("quad.obj", kPlotQuadObj);
    {
        ConsoleCapture quiet;
        compute();
    }
    setCutOff("3");
    trigger(c.plot == 1 ? "&Quasi Conformal" : (c.plot == 2 ? "&Area" : "&Stretch"));
    ui->drawMode = c.drawMode;
    if (c.drawUV) ui->changeUVDraw();
    window->glViewer->grabFramebuffer();  // the ramp is loaded in the context by now

    auto feedback = [&](bool faceByFace) {
        GLViewer* view = window->glViewer;
        view->makeCurrent();
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const Vector3& t = view->camera.translation;
        glTranslated(t.x, t.y, t.z);
        glRotatef(20.0f, 1.0f, 0.5f, 0.0f);
        {
            std::optional<guitest::ScopedFaceByFace> reference;
            if (faceByFace) reference.emplace(*ui->drawing);
            ui->drawMesh();
        }
        const GLint n = glRenderMode(GL_RENDER);
        view->doneCurrent();
        EXPECT_GT(n, 0);
        buffer.resize(static_cast<std::size_t>(std::max(n, 0)));
        return buffer;
    };
    const std::vector<GLfloat> faces = feedback(true);
    const std::vector<GLfloat> arrays = feedback(false);
    EXPECT_EQ(arrays, faces);
    // The faces carry their different coordinates.
    std::set<GLfloat> coordinates;
    for (std::size_t i = 0; i + 1 < faces.size();) {
        const auto token = static_cast<GLenum>(faces[i]);
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<std::size_t>(faces[i + 1]);
            for (std::size_t k = 0; k < n; ++k) coordinates.insert(faces[i + 2 + 11 * k + 7]);
            i += 2 + 11 * n;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 1 + 2 * 11;
        } else if (token == GL_POINT_TOKEN) {
            i += 1 + 11;
        } else {
            ADD_FAILURE() << "token " << token;
            break;
        }
    }
    EXPECT_GE(coordinates.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlotArraysMatchFaces,
                         ::testing::Values(PlotFeedbackCase{1, 1, false}, PlotFeedbackCase{1, 2, false},
                                           PlotFeedbackCase{1, 3, false}, PlotFeedbackCase{2, 1, true},
                                           PlotFeedbackCase{3, 3, true}, PlotFeedbackCase{2, 2, false}),
                         [](const ::testing::TestParamInfo<PlotFeedbackCase>& p) {
                             return "Plot" + std::to_string(p.param.plot) + "Mode" +
                                    std::to_string(p.param.drawMode) + (p.param.drawUV ? "UV" : "");
                         });

// ---- reset ----

TEST_F(DistortionTest, SecondRunAndDocumentChangesDropThePlotAndTheCutOff) {
    openText("plot.obj", kPlotObj);
    {
        ConsoleCapture quiet;
        compute();
    }
    setCutOff("2.5");
    trigger("&Quasi Conformal");
    ASSERT_EQ(plots()->plotMode, 1);

    // Another run: measures again, no plot, cut-off e^3.
    {
        ConsoleCapture quiet;
        compute();
    }
    expectNoPlot();
    EXPECT_TRUE(plots()->item(1)->isEnabled());

    // Opening another document replaces this one and drops its measures.
    setCutOff("2.5");
    trigger("&Stretch");
    openText("square.obj", kSquareObj);
    expectNoPlot();
    for (int id : {1, 2, 3}) EXPECT_FALSE(plots()->item(id)->isEnabled()) << id;
    EXPECT_TRUE(plots()->measures.quasiConformal.empty());
    EXPECT_TRUE(plots()->measures.degenerateFaces.empty());
    EXPECT_FALSE(plots()->drawErrors(2, false));

    // So does a failed open (the old document is closed first), and Close.
    compute();
    trigger("&Area");
    open(writeFile("bad.obj", guitest::kNonManifoldObj));
    expectNoPlot();
    EXPECT_FALSE(plots()->item(2)->isEnabled());
    openText("square.obj", kSquareObj);
    compute();
    trigger("&Area");
    findItem(ui->fileMenu, "&Close")->trigger();
    expectNoPlot();
    EXPECT_FALSE(plots()->item(2)->isEnabled());
    EXPECT_FALSE(plots()->drawErrors(1, false));
}

// ---- what the screen shows after a menu choice ----

namespace {

// What the screen shows of `w`, from the display itself.
QImage onScreen(QWidget* w) {
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return w->screen()
        ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

}  // namespace

// Each command is chosen as a user does, with the mouse on the menu bar's
// title and then on the item in its popup. The frame the view shows next,
// taken from the screen, is the frame a fresh rendering of the same state
// gives.
TEST_F(DistortionTest, MenuChoicesShowTheirPlotInTheNextFrame) {
    openText("square.obj", kSquareObj);
    GLViewer* view = window->glViewer;
    ASSERT_TRUE(guitest::waitFor([&] { return view->isValid(); }));
    int swapped = 0;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] { ++swapped; });
    QMenuBar* bar = window->menuBar();
    QMenu* menu = plots()->errorMenu;
    const struct {
        const char* item;
        int plotMode;
    } steps[] = {
        {"&Compute distorion", 0}, {"&Quasi Conformal", 1}, {"&Area", 2},          {"&Stretch", 3},
        {"&Quasi Conformal", 1},   {"&Change cut off", 1},  {"&Area", 2},          {"&Area", 0},
        {"&Stretch", 3},           {"&Compute distorion", 0},
    };
    QImage previous = onScreen(view);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.item) + " to plot " + std::to_string(step.plotMode));
        if (std::string(step.item) == "&Change cut off") {
            script.answers.push_back([](QDialog& d) {
                static_cast<ErrorPlotsCutoff&>(d).curvatureLineEdit->setText("1.5");
                return int(QDialog::Accepted);
            });
        }
        ConsoleCapture quiet;
        const int before = swapped;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(guitest::waitFor([&] { return menu->isVisible(); }));
        QAction* action = findItem(menu, step.item);
        QTest::mouseMove(menu, menu->actionGeometry(action).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        ASSERT_TRUE(guitest::waitFor([&] { return !menu->isVisible() && swapped > before; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(plots()->plotMode, step.plotMode);
        const QImage shown = onScreen(view);
        const QImage fresh = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(differingPixels(shown, fresh), 0);
        if (step.plotMode != 0) {
            EXPECT_GT(differingPixels(shown, previous), 0);  // the colours changed
        }
        previous = shown;
    }
    EXPECT_DOUBLE_EQ(plots()->logCutOff, 3.0);  // the second run restored it
}
