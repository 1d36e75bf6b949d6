// Cone singularities through the window: the "Cone singularity" dialog, the
// cone commands of the selection menu, the cone file items of the File menu,
// and CON meshes opened with File > Open.
//
// The path ends that choose the cone vertex are set directly here, to the
// vertices that the click sequences of the picking leave in them.

#include <QDoubleValidator>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTranslator>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "mesh/Mesh.h"
#include "select/CurvatureDialog.h"
#include "select/MeshSelect.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::WindowTest;
using testutil::Lines;
using testutil::out;

namespace {

// A path end as the selection tool keeps it.
int indexOf(const Vertex* v) { return v != nullptr ? v->index : -1; }

// ---- the dialog on its own ----

struct WidgetSpec {
    // Compared by address, so the test proves which child it is and not only that the name fits.
    QWidget* widget;
    const char* name;
    // A lower bound for place and size, not an exact rectangle: the dialog may move or grow a
    // widget to fit its texts.
    QRect geometry;
    QString text;
};

// Tries the three widget kinds of the dialog in turn. The last cast has no null check, so `w` must
// be a label, a push button or a line edit.
QString textOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    return qobject_cast<QLineEdit*>(w)->text();
}

// Every text comes back tagged with its context.
class TaggingTranslator : public QTranslator {
public:
    // Builds, for example, "[CurvatureDialog] OK" from the context and the source text. The
    // disambiguation and the plural count are ignored, since the tests look at neither.
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QStringLiteral("[%1] %2").arg(QLatin1String(context), QString::fromUtf8(source));
    }
    // A QTranslator with no loaded file calls itself empty, and installTranslator() returns false
    // for an empty one. This override lets the installation succeed without a file.
    bool isEmpty() const override { return false; }
};

// The widget that Tab moves to from `w`.
QWidget* nextTabStop(QWidget* w) {
    // The step comes before the test, so `w` itself is not returned at once. The focus chain is a
    // ring: the loop ends as long as one widget in it takes Tab, and labels are passed over.
    do {
        w = w->nextInFocusChain();
    } while ((w->focusPolicy() & Qt::TabFocus) == 0);
    return w;
}

}  // namespace

// Checks the dialog as constructed, without the command that normally shows it: no validator and
// not modal here, while the command's own tests expect both to be added.
TEST(CurvatureDialog, WidgetsGeometryTextsSizeAndTabOrder) {
    CurvatureDialog dialog;
    EXPECT_STREQ(dialog.metaObject()->className(), "CurvatureDialog");
    EXPECT_EQ(dialog.objectName(), "CurvatureDialog");
    EXPECT_EQ(dialog.windowTitle(), "Cone singularity");
    EXPECT_FALSE(dialog.isModal());

    // The order of the rows matters: row i is compared with child i of the dialog, so a widget
    // created at another point in the constructor fails here.
    const std::vector<WidgetSpec> widgets = {
        {dialog.piTextLabel, "piTextLabel", {160, 10, 20, 20}, "* <font face=\"Symbol\">p</font>"},
        {dialog.curvatureLineEdit, "curvatureLineEdit", {80, 10, 70, 20}, ""},
        {dialog.curvatureTextLabel, "curvatureTextLabel", {10, 10, 52, 20}, "Curvature:"},
        {dialog.okButton, "okButton", {20, 40, 82, 25}, "OK"},
        {dialog.cancelButton, "cancelButton", {110, 40, 82, 25}, "Cancel"},
    };
    QList<QWidget*> children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // An assertion, not an expectation, because the loop below indexes the list and would run past
    // its end if children were missing.
    ASSERT_EQ(children.size(), 5);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const WidgetSpec& w = widgets[i];
        EXPECT_EQ(children[static_cast<qsizetype>(i)], w.widget) << w.name;  // in declaration order
        EXPECT_EQ(w.widget->objectName(), w.name);
        // At its place or moved on to fit the texts before it, and at least
        // its size.
        const QRect g = w.widget->geometry();
        // Four separate comparisons, since a widget pushed right by a longer text is still right
        // while one that shrank is not. A label at x = 14 passes for a stated 10; one at x = 9
        // does not.
        EXPECT_TRUE(g.x() >= w.geometry.x() && g.y() >= w.geometry.y() && g.width() >= w.geometry.width() &&
                    g.height() >= w.geometry.height())
            << w.name;
        EXPECT_EQ(textOf(w.widget), w.text) << w.name;
    }
    EXPECT_EQ(dialog.piTextLabel->textFormat(), Qt::RichText);
    EXPECT_TRUE(dialog.curvatureLineEdit->hasFrame());
    EXPECT_EQ(dialog.curvatureLineEdit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(dialog.curvatureLineEdit->validator(), nullptr);

    // Expanding a size by something it already covers leaves it unchanged, so equality here means
    // at least 201 by 71 and at least the minimum size hint in both directions.
    EXPECT_EQ(dialog.size(), dialog.size().expandedTo(QSize(201, 71)).expandedTo(dialog.minimumSizeHint()));
    EXPECT_TRUE(dialog.rect().contains(dialog.childrenRect()));

    // Three steps that close the ring: field, OK, Cancel and back to the field. The two labels
    // must not turn up as stops.
    EXPECT_EQ(nextTabStop(dialog.curvatureLineEdit), dialog.okButton);
    EXPECT_EQ(nextTabStop(dialog.okButton), dialog.cancelButton);
    EXPECT_EQ(nextTabStop(dialog.cancelButton), dialog.curvatureLineEdit);

    // click() works on a dialog that was not shown, so the results can be read without running an
    // event loop.
    dialog.okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.cancelButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // `parent` is declared first so that `named` is destroyed before it and leaves its list of
    // children. In the other order the parent would delete an object that lives on the stack.
    QWidget parent;
    CurvatureDialog named(&parent, "named", true, Qt::Dialog | Qt::WindowTitleHint);
    EXPECT_EQ(named.objectName(), "named");
    EXPECT_TRUE(named.isModal());
    EXPECT_EQ(named.parentWidget(), &parent);
    EXPECT_TRUE(named.windowFlags().testFlag(Qt::WindowTitleHint));
}

TEST(CurvatureDialog, TextsPassThroughTheTranslationHookWithTheClassAsContext) {
    TaggingTranslator tagging;
    ASSERT_TRUE(QCoreApplication::installTranslator(&tagging));
    // Constructed while the translator is installed, because the constructor is where the texts
    // are looked up. Removing the translator before the checks keeps it out of later tests, even
    // when a check fails.
    CurvatureDialog dialog;
    QCoreApplication::removeTranslator(&tagging);
    EXPECT_EQ(dialog.windowTitle(), "[CurvatureDialog] Cone singularity");
    EXPECT_EQ(dialog.piTextLabel->text(), "[CurvatureDialog] * <font face=\"Symbol\">p</font>");
    EXPECT_EQ(dialog.curvatureTextLabel->text(), "[CurvatureDialog] Curvature:");
    EXPECT_EQ(dialog.okButton->text(), "[CurvatureDialog] OK");
    EXPECT_EQ(dialog.cancelButton->text(), "[CurvatureDialog] Cancel");
}

// ---- the commands ----

namespace {

class ConeTest : public WindowTest {
protected:
    // Opens an OBJ text as the document.
    Mesh* openObj(const char* text, const char* name = "mesh.obj") {
        // This capture ends with the function, so what loading prints does not end up among the
        // lines a test compares for its own command.
        ConsoleCapture quiet;
        open(writeFile(name, text));
        EXPECT_TRUE(script.boxes.empty());
        // Only an expectation is possible here: the ASSERT macros return without a value, which a
        // function returning a pointer does not allow.
        EXPECT_NE(ui->mesh, nullptr);
        // The document stays owned by `ui->mesh`. The pointer holds until another document is
        // opened or this one is closed, so tests fetch a new one after each opening.
        return ui->mesh.get();
    }

    QAction* selectionItem(const char* text) { return findItem(ui->meshSelect->selectionMenu, text); }

    // Runs `command` and reports whether the view painted a frame after it.
    template <typename F>
    bool repaints(F&& command) {
        // Handles events that are already pending, so that a repaint left over from opening the
        // file is less likely to be counted as the command's own.
        QCoreApplication::processEvents();
        QSignalSpy frames(window->glViewer, &QOpenGLWidget::frameSwapped);
        command();
        // The frame may have come while the command ran, for instance inside a dialog's event
        // loop; otherwise wait up to five seconds for it. False means that no frame came in that
        // time.
        return !frames.isEmpty() || frames.wait(5000);
    }
};

// The three fields a cone edit can touch, taken together so that one comparison also catches an
// unwanted change. The cone value is compared exactly, without a tolerance.
struct Marks {
    bool isCone;
    bool selected;
    double coneValue;
    bool operator==(const Marks&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it in failure messages, in place of
// a dump of the struct's bytes.
void PrintTo(const Marks& m, std::ostream* os) {
    *os << "{cone " << m.isCone << ", selected " << m.selected << ", value " << m.coneValue << "}";
}

Marks marksOf(const Vertex* v) { return {v->isCone, v->selected, v->coneValue}; }

// The cone sum check's line on testmeshes::kGrid (a disc, Euler
// characteristic 1, eight boundary vertices) after an edit.
std::string gridConeSum(const char* prescribed, int cones, int free, const char* left) {
    // The numbers come in as text so that the tests also fix their printed form. A boundary cone
    // takes 1 minus its value and an interior one 2 minus its value, both in units of pi; `left`
    // is 2 minus the prescribed sum. Value 1.5 on a side gives 1 - 1.5 = -0.5, and 2.5 left to the
    // 7 other boundary vertices.
    return std::string("Cone sum: ") + prescribed + " pi prescribed at " + std::to_string(cones) +
           (cones == 1 ? " cone" : " cones") + ", Gauss-Bonnet asks 2 pi (Euler characteristic 1): " + left +
           " pi left to " + std::to_string(free) + " free boundary vertices.";
}

// Vertex 7 of the grid (the middle of a side) as the one cone, of value 1.5.
const std::string kSideConeOfOnePointFive = gridConeSum("-0.5", 1, 7, "2.5");

// Keeps the order of the mesh, so that entry i of an expected list speaks of vertex i.
std::vector<Marks> allMarks(const Mesh* m) {
    std::vector<Marks> r;
    for (const Vertex* v : m->vertices) r.push_back(marksOf(v));
    return r;
}

// What the scripted dialog saw when it was shown.
struct Shown {
    // Filled in by the answer while the dialog is up and compared after the command has returned,
    // when the dialog may no longer exist. The defaults are values that fail the checks if no
    // answer ran.
    QString prefill;
    QWidget* parent = nullptr;
    bool modal = false;
    Qt::WindowFlags flags;
    bool doubleValidator = false;  // a QDoubleValidator, child of the dialog
    double bottom = 0.0;
    double top = 0.0;
};

}  // namespace

// The empty window comes first and the opened grid second. Both must give the same box, so a
// missing vertex is reported the same way with and without a mesh.
TEST_F(ConeTest, SetConeAngleWithoutAPickedVertexShowsItsBox) {
    for (const bool withDocument : {false, true}) {
        if (withDocument) openObj(testmeshes::kGrid);
        selectionItem("&Set Cone Angle")->trigger();
        ASSERT_EQ(script.boxes.size(), 1u) << withDocument;
        EXPECT_EQ(script.boxes[0].title, "Cone singularity");
        EXPECT_EQ(script.boxes[0].text, "No vertex selected");
        EXPECT_EQ(script.boxes[0].parent, window);
        // Emptied for the next pass, which again expects exactly one box.
        script.boxes.clear();
    }
    EXPECT_TRUE(script.dialogClasses.empty());
}

TEST_F(ConeTest, EachAnswerOfTheDialogAndItsConsoleLine) {
    struct Case {
        const char* label;
        Marks before;
        // Without a value the field keeps its pre-filled text. That covers the cancelled case and
        // also the one that accepts the pre-fill as it stands.
        std::optional<QString> typed;  // none: cancelled
        QString prefill;
        Marks after;
        Lines lines;
    };
    // Releasing a cone clears its flag but keeps its old value, which is why a row below ends as a
    // non-cone with 0.5. The value of 1/3 is shown with six digits, and accepting it stores
    // 0.333333, so opening the dialog and pressing OK can change the number slightly.
    const Marks none{false, false, 0.0};
    const std::vector<Case> cases = {
        {"value on a non-cone", none, "1.5", "", {true, false, 1.5},
         {out("Cone for 7 is set to 1.5"), out(kSideConeOfOnePointFive)}},
        {"exponent form", {true, false, 0.5}, "2e-1", "0.5", {true, false, 0.2},
         {out("Cone for 7 is set to 0.2"), out(gridConeSum("0.8", 1, 7, "1.2"))}},
        {"lone minus", none, "-", "", {true, false, 0.0},
         {out("Cone for 7 is set to 0"), out(gridConeSum("1", 1, 7, "1"))}},
        {"empty field releases a cone", {true, false, 0.5}, "", "0.5", {false, false, 0.5},
         {out("Released 7 curvature."), out(gridConeSum("0", 0, 8, "2"))}},
        {"empty field on a non-cone", none, "", "", none,
         {out("Released 7 curvature."), out(gridConeSum("0", 0, 8, "2"))}},
        {"accepted pre-fill is stored as shown", {true, false, 1.0 / 3.0}, std::nullopt, "0.333333",
         {true, false, 0.333333}, {out("Cone for 7 is set to 0.333333"), out(gridConeSum("0.666667", 1, 7, "1.33333"))}},
        {"cancel", {true, false, 0.5}, std::nullopt, "0.5", {true, false, 0.5}, {}},
    };
    Mesh* mesh = openObj(testmeshes::kGrid);
    Vertex* v = mesh->vertices[7];
    // -1 means that there is no path start; vertex 7 is the path end. Set once for all cases,
    // since the command leaves the path ends alone.
    ui->meshSelect->setPathEnds(-1, v->index);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sets the starting state anew, so that no case depends on the result of the one before.
        // `selected` is left out because it is false in every row.
        v->isCone = c.before.isCone;
        v->coneValue = c.before.coneValue;
        // The label decides whether the dialog is rejected, since the typed text is absent in two
        // rows. Renaming that row turns it into an accepted dialog.
        const bool cancel = std::string(c.label) == "cancel";
        Shown shown;
        // The closure refers to variables of this pass, so the command that uses it up has to run
        // before the pass ends.
        script.answers.push_back([&](QDialog& d) {
            auto& dialog = static_cast<CurvatureDialog&>(d);
            shown.prefill = dialog.curvatureLineEdit->text();
            shown.parent = dialog.parentWidget();
            shown.modal = dialog.isModal();
            shown.flags = dialog.windowFlags();
            const auto* validator = qobject_cast<const QDoubleValidator*>(dialog.curvatureLineEdit->validator());
            // With no validator the fields of `shown` keep their defaults and the expectations
            // below fail, instead of a null pointer ending the run.
            if (validator != nullptr) {
                shown.doubleValidator = validator->parent() == &dialog;
                shown.bottom = validator->bottom();
                shown.top = validator->top();
            }
            if (c.typed) dialog.curvatureLineEdit->setText(*c.typed);
            if (cancel) {
                // Changes the field before rejecting, so that a command that read the text in
                // spite of Cancel would store 3 and be caught.
                dialog.curvatureLineEdit->setText("3");
                return int(QDialog::Rejected);
            }
            return int(QDialog::Accepted);
        });
        ConsoleCapture capture;
        QAction* setAngle = selectionItem("&Set Cone Angle");
        // Cancelling is not expected to paint, and asking repaints() would only wait out its five
        // seconds.
        if (cancel) {
            setAngle->trigger();
        } else {
            EXPECT_TRUE(repaints([&] { setAngle->trigger(); }));
        }
        EXPECT_EQ(capture.lines, c.lines);
        EXPECT_EQ(marksOf(v), c.after);
        EXPECT_EQ(shown.prefill, c.prefill);
        EXPECT_EQ(shown.parent, window);
        EXPECT_TRUE(shown.modal);
        EXPECT_EQ(shown.flags,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        EXPECT_TRUE(shown.doubleValidator);
        // An unbounded range: the validator judges the form of the input and not its size, so
        // negative and large cone values can be typed.
        EXPECT_TRUE(std::isinf(shown.bottom) && shown.bottom < 0);
        EXPECT_TRUE(std::isinf(shown.top) && shown.top > 0);
    }
    // One dialog per row, the cancelled one included, and of the class to which the answers cast
    // it.
    EXPECT_EQ(script.dialogClasses, std::vector<QString>(cases.size(), "CurvatureDialog"));
    // The edits must stay on vertex 7, so the other eight are still as loaded.
    for (const Vertex* w : mesh->vertices) {
        if (w != v) {
            EXPECT_EQ(marksOf(w), (Marks{false, false, 0.0})) << w->index;
        }
    }
}

TEST_F(ConeTest, ConeVertexIsTheLatestPathEndOrTheOnlyOne) {
    Mesh* mesh = openObj(testmeshes::kGrid);
    // Vertices 0 and 8 are corners and 4 is the interior vertex. A cone on 4 therefore leaves all
    // 8 boundary vertices free, and one on 0 leaves 7.
    Vertex* a = mesh->vertices[0];
    Vertex* b = mesh->vertices[4];
    Vertex* c = mesh->vertices[8];
    struct Case {
        const char* clicks;
        Vertex* start;
        Vertex* end;
        Vertex* edited;
        std::string coneSum;
    };
    // A cone of 1 inside takes pi; on the corner a it takes nothing.
    const Case cases[] = {
        {"a, then b", a, b, b, gridConeSum("1", 1, 8, "1")},
        {"only a", a, nullptr, a, gridConeSum("0", 1, 7, "2")},
        {"a, b, Shift-click a, c", c, b, b, gridConeSum("1", 1, 8, "1")},
    };
    // The path end wins whenever there is one, even in the last row where the start has changed to
    // c; the start is used only when the end is missing.
    for (const Case& k : cases) {
        ui->meshSelect->setPathEnds(indexOf(k.start), indexOf(k.end));
        script.answers.push_back([](QDialog& d) {
            static_cast<CurvatureDialog&>(d).curvatureLineEdit->setText("1");
            return int(QDialog::Accepted);
        });
        ConsoleCapture capture;
        selectionItem("&Set Cone Angle")->trigger();
        EXPECT_EQ(capture.lines,
                  Lines({out("Cone for " + std::to_string(k.edited->index) + " is set to 1"), out(k.coneSum)}))
            << k.clicks;
        EXPECT_EQ(ui->meshSelect->pathStart, indexOf(k.start)) << k.clicks;
        EXPECT_EQ(ui->meshSelect->pathEnd, indexOf(k.end)) << k.clicks;
        // Releases the cone before the next row. Otherwise vertex 4 would still count in the
        // second row, and its line would speak of two cones.
        k.edited->isCone = false;
    }
}

TEST_F(ConeTest, RealDialogTakesTypedTextAndOk) {
    Mesh* mesh = openObj(testmeshes::kGrid);
    Vertex* v = mesh->vertices[7];
    v->isCone = true;
    v->coneValue = 0.5;
    ui->meshSelect->setPathEnds(-1, v->index);
    // Takes the place of the scripted dialogs for the rest of the test, so that the command opens
    // a dialog that has to be worked with keys and mouse.
    Dialogs standard;
    const ScopedDialogs real(standard);

    Shown shown;
    QString title, afterLetters;
    bool visible = false;
    // Set up before the command is triggered, because the modal dialog holds up trigger() until it
    // is closed, here by the click on OK at the end.
    guitest::whenTopLevelShown<CurvatureDialog>([&](CurvatureDialog* dialog) {
        visible = dialog->isVisible();
        title = dialog->windowTitle();
        shown.prefill = dialog->curvatureLineEdit->text();
        shown.parent = dialog->parentWidget();
        shown.modal = dialog->isModal();
        dialog->curvatureLineEdit->setFocus();
        // With everything selected, an accepted key would replace the text. That 0.5 is still
        // there afterwards shows that the letters were refused and not just added and removed.
        dialog->curvatureLineEdit->selectAll();
        QTest::keyClicks(dialog->curvatureLineEdit, "abc");  // the validator refuses letters
        afterLetters = dialog->curvatureLineEdit->text();
        dialog->curvatureLineEdit->selectAll();
        QTest::keyClicks(dialog->curvatureLineEdit, "1.5");
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    });
    ConsoleCapture capture;
    selectionItem("&Set Cone Angle")->trigger();
    // Starts as false and is set inside the callback, so this also shows that the callback ran.
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, "Cone singularity");
    EXPECT_EQ(shown.prefill, "0.5");
    EXPECT_EQ(afterLetters, "0.5");
    EXPECT_EQ(shown.parent, window);
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(capture.lines, Lines({out("Cone for 7 is set to 1.5"), out(kSideConeOfOnePointFive)}));
    EXPECT_EQ(marksOf(v), (Marks{true, false, 1.5}));
}

// A value beyond every double, or no number at all, shows the box and
// leaves the cone as it was.
TEST_F(ConeTest, NonFiniteValueShowsTheBoxAndChangesNothing) {
    Mesh* mesh = openObj(testmeshes::kGrid);
    Vertex* v = mesh->vertices[7];
    ui->meshSelect->setPathEnds(-1, v->index);
    for (const Marks& before : {Marks{false, false, 0.0}, Marks{true, false, 0.5}}) {
        // The first two are well formed but lie beyond the range of a double, which ends near
        // 1.8e308; the others are no finite number by name.
        for (const char* typed : {"1e400", "-1e999", "inf", "nan"}) {
            SCOPED_TRACE(std::string(typed) + (before.isCone ? " on a cone" : " on a non-cone"));
            v->isCone = before.isCone;
            v->coneValue = before.coneValue;
            script.answers.push_back([typed](QDialog& d) {
                // setText() does not ask the validator, so these texts reach the command and its
                // own check is what gets tested.
                static_cast<CurvatureDialog&>(d).curvatureLineEdit->setText(typed);
                return int(QDialog::Accepted);
            });
            ConsoleCapture capture;
            script.boxes.clear();
            selectionItem("&Set Cone Angle")->trigger();
            EXPECT_TRUE(capture.lines.empty());
            EXPECT_EQ(marksOf(v), before);
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].title, "Cone singularity");
            EXPECT_EQ(script.boxes[0].text, "The cone value must be a finite number.");
            EXPECT_EQ(script.boxes[0].parent, window);
        }
    }
}

// On a desktop whose numbers have a decimal comma the field still takes and
// reads a point: what is typed is what is stored.
TEST_F(ConeTest, RealDialogTakesAPointOnACommaDecimalDesktop) {
    // A QLocale made without arguments is the current default, kept here to be put back later.
    const QLocale desktop;
    // In German the comma separates decimals and the point groups thousands, so a field that
    // followed the default locale would not read 1.5 as one and a half.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().decimalPoint(), ",");
    Mesh* mesh = openObj(testmeshes::kGrid);
    Vertex* v = mesh->vertices[7];
    ui->meshSelect->setPathEnds(-1, v->index);
    Dialogs standard;
    const ScopedDialogs real(standard);
    QString typedText;
    guitest::whenTopLevelShown<CurvatureDialog>([&](CurvatureDialog* dialog) {
        dialog->curvatureLineEdit->setFocus();
        dialog->curvatureLineEdit->selectAll();
        QTest::keyClicks(dialog->curvatureLineEdit, "1.5");
        typedText = dialog->curvatureLineEdit->text();
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    });
    ConsoleCapture capture;
    selectionItem("&Set Cone Angle")->trigger();
    // Put back before the results are compared, so that the checks and later tests run under the
    // former default.
    QLocale::setDefault(desktop);
    EXPECT_EQ(typedText, "1.5");
    EXPECT_EQ(capture.lines, Lines({out("Cone for 7 is set to 1.5"), out(kSideConeOfOnePointFive)}));
    EXPECT_EQ(marksOf(v), (Marks{true, false, 1.5}));
}

TEST_F(ConeTest, ZeroCurvatureForTheBoundaryOnADiscAndAClosedMesh) {
    selectionItem("&Set 0 curvature for boundary")->trigger();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "No mesh");
    EXPECT_EQ(script.boxes[0].text, "No mesh loaded.");
    EXPECT_EQ(script.boxes[0].parent, window);
    script.boxes.clear();

    Mesh* disc = openObj(testmeshes::kGrid);
    // A value on the interior vertex that the command has to leave alone; the default of 0 could
    // not show whether it had been overwritten.
    disc->vertices[4]->coneValue = 0.25;
    EXPECT_TRUE(repaints([&] { selectionItem("&Set 0 curvature for boundary")->trigger(); }));
    // On the boundary a cone value of 1 is an angle of pi, which means zero curvature: 1 - 1 = 0.
    // The command also selects the vertices it turns into cones.
    std::vector<Marks> expected(9, Marks{true, true, 1.0});
    expected[4] = {false, false, 0.25};  // the one interior vertex
    EXPECT_EQ(allMarks(disc), expected);

    // The tetrahedron has no boundary, so the command finds nothing to change and, unlike without
    // a mesh, shows no box.
    Mesh* closed = openObj(testmeshes::kTetrahedron, "closed.obj");
    selectionItem("&Set 0 curvature for boundary")->trigger();
    EXPECT_EQ(allMarks(closed), std::vector<Marks>(4, Marks{false, false, 0.0}));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(ConeTest, ConeFileItemsWithoutADocumentAskForANameThenSayNoMesh) {
    for (const char* item : {"&Save Cone Sing.", "&Open Cone Sing."}) {
        // No file name is queued here, which the script answers as a cancelled file dialog.
        findItem(ui->fileMenu, item)->trigger();  // cancelled: nothing at all
        EXPECT_TRUE(script.boxes.empty()) << item;
        const QString name = dir.filePath("cones.txt");
        script.fileNames.push_back(name);
        findItem(ui->fileMenu, item)->trigger();
        ASSERT_EQ(script.boxes.size(), 1u) << item;
        EXPECT_EQ(script.boxes[0].title, "No mesh");
        EXPECT_EQ(script.boxes[0].text, "No mesh loaded.");
        EXPECT_EQ(script.boxes[0].parent, ui);
        EXPECT_FALSE(QFile::exists(name));
        script.boxes.clear();
    }
    // Two items, each triggered twice, make four file dialogs: two for saving and two for opening.
    // The name is asked for before the mesh is looked for.
    EXPECT_EQ(script.filters, std::vector<QString>(4, "*.*"));
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>(2, ui));
    EXPECT_EQ(script.openParents, std::vector<QWidget*>(2, ui));
}

TEST_F(ConeTest, ConeFileSavesTheSelectionAndOpensItBack) {
    Mesh* mesh = openObj(testmeshes::kGrid);
    // One selected cone and one selected vertex that is no cone, so that both kinds of line are
    // written. The seven other vertices must leave no trace in the file.
    mesh->vertices[2]->selected = mesh->vertices[2]->isCone = true;
    mesh->vertices[2]->coneValue = 0.5;
    mesh->vertices[4]->selected = true;
    const QString name = dir.filePath("cones.txt");
    script.fileNames.push_back(name);
    findItem(ui->fileMenu, "&Save Cone Sing.")->trigger();
    EXPECT_TRUE(script.boxes.empty());
    QFile saved(name);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Vertex numbers in the file start at 1: vertex 2 becomes 3 and vertex 4 becomes 5. A cone has
    // its value twice.
    EXPECT_EQ(saved.readAll(), "3 0.5 0.5\n5 0 6\n");

    // A device that takes no byte: the box, with the name.
    script.fileNames.push_back("/dev/full");
    // This device can be opened, and fails when data is written, so the box shows that the result
    // of the writing is checked too.
    findItem(ui->fileMenu, "&Save Cone Sing.")->trigger();
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Save");
    EXPECT_EQ(script.boxes[0].text, "/dev/full\nError saving file.");
    EXPECT_EQ(script.boxes[0].parent, ui);
    script.boxes.clear();

    Mesh* other = openObj(testmeshes::kGrid, "again.obj");
    // The grid has 9 vertices, so 10 is out of bounds. The line after it is valid and must still
    // be read: a bad number skips its own line and does not end the loading.
    script.fileNames.push_back(writeFile("more.txt", "3 0.5 0.5\n5 0 6\n10 1 1\n9 -1 -1\n"));
    ConsoleCapture capture;
    EXPECT_TRUE(repaints([&] { findItem(ui->fileMenu, "&Open Cone Sing.")->trigger(); }));
    // Corner 2 of 0.5 takes pi/2, corner 8 of -1 takes 2 pi.
    EXPECT_EQ(capture.lines, Lines({out("ID of a vertex in the cone singularities file is out of bounds."),
                                    out(gridConeSum("2.5", 2, 6, "-0.5"))}));
    std::vector<Marks> expected(9, Marks{false, false, 0.0});
    expected[2] = {true, true, 0.5};
    expected[4] = {false, true, 0.0};
    expected[8] = {true, true, -1.0};
    EXPECT_EQ(allMarks(other), expected);

    script.fileNames.push_back(dir.filePath("missing.txt"));  // reads as empty
    // The capture from the first loading is still running, so its lines are dropped before the
    // next command.
    capture.lines.clear();
    findItem(ui->fileMenu, "&Open Cone Sing.")->trigger();
    EXPECT_TRUE(capture.lines.empty());  // nothing changed, nothing to check
    // Opening a file that adds nothing also clears nothing: the marks of the loading before it
    // remain.
    EXPECT_EQ(allMarks(other), expected);
    EXPECT_TRUE(script.boxes.empty());
}

// ---- the cone sum check after each edit ----

// Each of the four cone edits ends with the cone sum check: one console line
// after the edit's own lines, and the same text in the status bar, where a
// hovered menu item does not wipe it (and the selection file's load has
// returned to ready before it).
TEST_F(ConeTest, EachConeEditEndsWithTheConeSumOnTheConsoleAndInTheStatusBar) {
    const QString sevenCorners =
        writeFile("seven.cones", "1 1.5 1.5\n2 1.5 1.5\n3 1.5 1.5\n4 1.5 1.5\n5 1.5 1.5\n6 1.5 1.5\n7 1.5 1.5\n");
    // Vertex numbers in a selection file start at 0, unlike in a cone file, so 0 and 7 are the
    // first and last corners of the cube.
    const QString selection = writeFile("marks.txt", "v 0\nc 1.5\nv 7\n");
    struct Edit {
        const char* label;
        const char* obj;
        std::function<void(Mesh&)> run;
        Lines lines;
    };
    // The cube is closed, so each corner takes 2 - 1.5 = 0.5 pi. Eight corners give the 4 pi asked
    // for; seven give 3.5, off by -0.5, and one gives 0.5, off by -3.5. The 16 cones of the
    // annulus have value 1 on the boundary and take nothing, which fits Euler characteristic 0.
    const std::vector<Edit> edits = {
        {"Set Cone Angle: the cube's last corner", testmeshes::kCube,
         [&](Mesh& mesh) {
             // Seven corners are marked directly on the mesh, which prints nothing. The eighth
             // goes through the command, so its check has to count all the cones and not just the
             // edited one.
             for (int i = 0; i < 7; ++i) {
                 mesh.vertices[static_cast<std::size_t>(i)]->isCone = true;
                 mesh.vertices[static_cast<std::size_t>(i)]->coneValue = 1.5;
             }
             ui->meshSelect->setPathEnds(-1, 7);
             script.answers.push_back([](QDialog& d) {
                 static_cast<CurvatureDialog&>(d).curvatureLineEdit->setText("1.5");
                 return int(QDialog::Accepted);
             });
             selectionItem("&Set Cone Angle")->trigger();
         },
         {out("Cone for 7 is set to 1.5"),
          out("Cone sum: 4 pi prescribed at 8 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): "
              "consistent.")}},
        {"Set 0 curvature for boundary: an annulus", testmeshes::kAnnulus,
         [&](Mesh&) { selectionItem("&Set 0 curvature for boundary")->trigger(); },
         {out("Cone sum: 0 pi prescribed at 16 cones, Gauss-Bonnet asks 0 pi (Euler characteristic 0): "
              "consistent.")}},
        {"Open Cone Sing.: seven corners of the cube", testmeshes::kCube,
         [&](Mesh&) {
             script.fileNames.push_back(sevenCorners);
             findItem(ui->fileMenu, "&Open Cone Sing.")->trigger();
         },
         {out("Cone sum: 3.5 pi prescribed at 7 cones, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by "
              "-0.5 pi.")}},
        {"Load selection: one cone and one plain vertex", testmeshes::kCube,
         [&](Mesh&) {
             script.fileNames.push_back(selection);
             selectionItem("&Load selection")->trigger();
         },
         {out("in peek *99*"), out("in peek *-1*"),
          out("Cone sum: 0.5 pi prescribed at 1 cone, Gauss-Bonnet asks 4 pi (Euler characteristic 2): off by "
              "-3.5 pi.")}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.label);
        Mesh* mesh = openObj(e.obj);
        ASSERT_NE(mesh, nullptr);
        // A known starting text, so that what the status bar shows later must come from the edit.
        ASSERT_EQ(guitest::statusText(window), "Ready");
        // Started after the mesh has been opened, so that it holds the lines of the edit alone.
        ConsoleCapture capture;
        e.run(*mesh);
        EXPECT_TRUE(script.boxes.empty());
        EXPECT_EQ(capture.lines, e.lines);
        ASSERT_FALSE(e.lines.empty());
        const QString shown = QString::fromStdString(e.lines.back().text);
        EXPECT_EQ(guitest::statusText(window), shown);
        // An empty status tip is what a menu item without a tip sends, and a main window normally
        // clears its status bar on it. The braces keep this from being read as a function
        // declaration.
        QStatusTipEvent hover{QString()};
        QCoreApplication::sendEvent(window, &hover);
        QCoreApplication::processEvents();
        EXPECT_EQ(guitest::statusText(window), shown);
        // The edit must not leave a wait cursor behind.
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    }
}

// What changes no cone checks nothing: a cancelled dialog, a refused value,
// a selection file or cone file that cannot be opened. The status stays.
TEST_F(ConeTest, NoConeSumWhereNothingWasEdited) {
    openObj(testmeshes::kGrid);
    ui->meshSelect->setPathEnds(-1, 7);
    // Answers are used up in the order they are queued: the first command is cancelled although a
    // valid value was typed, the second is accepted with a value that is refused.
    script.answers.push_back([](QDialog& d) {
        static_cast<CurvatureDialog&>(d).curvatureLineEdit->setText("1.5");
        return int(QDialog::Rejected);
    });
    script.answers.push_back([](QDialog& d) {
        static_cast<CurvatureDialog&>(d).curvatureLineEdit->setText("inf");
        return int(QDialog::Accepted);
    });
    ConsoleCapture capture;
    selectionItem("&Set Cone Angle")->trigger();
    selectionItem("&Set Cone Angle")->trigger();
    script.fileNames.push_back(dir.filePath("missing.cones"));
    findItem(ui->fileMenu, "&Open Cone Sing.")->trigger();
    script.fileNames.push_back(dir.filePath("missing.txt"));
    selectionItem("&Load selection")->trigger();
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(guitest::statusText(window), "Ready");
    // The cancelled dialog and the missing cone file show no box, so these two are all there is,
    // in the order of the commands.
    ASSERT_EQ(script.boxes.size(), 2u);  // the refused value, the unreadable selection file
    EXPECT_EQ(script.boxes[0].text, "The cone value must be a finite number.");
    EXPECT_EQ(script.boxes[1].title, "Open");
}

// ---- CON meshes through File > Open ----

TEST_F(ConeTest, ConFileOpensAsTheDocumentWithItsLengths) {
    // The header gives vertices, then faces. Each face line has three vertex numbers from 1 and
    // the lengths of its edges in the order first to second, second to third, third to first. The
    // last line has no line end and must still be read.
    const QString name = writeFile("square.con", "4 2\nf 1 2 3 1.5 2.5 3.5\nf 1 3 4 4.5 5.5 6.5");
    ConsoleCapture capture;
    open(name);
    EXPECT_TRUE(script.boxes.empty());
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->faceCount(), 2);
    EXPECT_EQ(ui->mesh->vertexCount(), 4);
    EXPECT_NE(capture.outText().find("Numfaces 2\nNumverts 4\n"), std::string::npos) << capture.outText();
    // The two faces give their shared edge different lengths. From 0 to 2 it is the first edge of
    // the second face, 4.5; from 2 to 0 it is the last edge of the first, 3.5. Each half-edge
    // keeps its own, and both numbers are exact in binary, so plain equality works.
    EXPECT_EQ(ui->mesh->findHalfEdge(0, 2)->length, 4.5);
    EXPECT_EQ(ui->mesh->findHalfEdge(2, 0)->length, 3.5);
    EXPECT_EQ(guitest::statusText(window), "Ready");
    // A CON file has no vertex positions, so this also makes the view draw such a document once.
    EXPECT_FALSE(window->glViewer->grabFramebuffer().isNull());
}

TEST_F(ConeTest, BrokenConFileClosesTheDocumentAndShowsItsBox) {
    struct Case {
        const char* content;
        QString text;  // "%1" is the file name
    };
    // In turn: a face that names vertex 4 of 3, a header with a huge vertex count and no face line
    // after it, and two faces that run along the edge from 1 to 2 in the same direction.
    const Case cases[] = {
        {"3 1\nf 1 2 4 1 1 1\n", "%1\nError loading file."},
        {"2000000000 1\n", "%1\nError loading file."},
        {"4 2\nf 1 2 3 1 1 1\nf 1 2 4 1 1 1\n", "Cannot load non-manifold mesh"},
    };
    for (const Case& c : cases) {
        // Has to come before openObj(), which expects that no box is waiting.
        script.boxes.clear();
        // A good document is open first, so that the null mesh at the end shows that the failed
        // opening closed it.
        openObj(testmeshes::kGrid);
        const QString name = writeFile("broken.con", c.content);
        ConsoleCapture quiet;
        open(name);
        ASSERT_EQ(script.boxes.size(), 1u) << c.content;
        EXPECT_EQ(script.boxes[0].title, "Open");
        // The non-manifold message has no place for a name, and QString::arg() prints a warning
        // when it finds no marker to replace.
        EXPECT_EQ(script.boxes[0].text, c.text.contains("%1") ? c.text.arg(name) : c.text);
        EXPECT_EQ(ui->mesh, nullptr) << c.content;
    }
}
