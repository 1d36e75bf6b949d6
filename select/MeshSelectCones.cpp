// The selection tool's cone commands: the cone value of the path end vertex,
// edited in the "Cone singularity" dialog, and zero curvature along the
// boundary. After each edit the cone sum check goes to the console and the
// status bar.

#include <QDialog>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <optional>
#include <string>

#include "ui/Dialogs.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "select/ConeCheck.h"
#include "select/Cones.h"
#include "select/CurvatureDialog.h"
#include "select/MeshSelect.h"
#include "viewer/GLViewer.h"

namespace {

// A title bar, a dialog border and a system menu; no minimise or maximise
// buttons.
constexpr Qt::WindowFlags kConeDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

// The box for a typed value that converts to an infinity or NaN.
constexpr const char* kNotAConeValue = "The cone value must be a finite number.";


}  // namespace

void reportConeSum(const Mesh& mesh) {
    const std::string line = coneSum(mesh).line;
    console::out(line);
    MainWindow::instance()->statusBar()->showMessage(QString::fromStdString(line));
}

void MeshSelect::setAngles() {
    // The latest picked vertex, or the only one.
    Mesh* mesh = currentMesh();
    Vertex* target = nullptr;
    if (mesh != nullptr) {
        target = vertexAt(*mesh, pathEnd >= 0 ? pathEnd : pathStart);
    }
    if (target == nullptr) {
        dialogs().warning(mainWindow, QStringLiteral("Cone singularity"), QStringLiteral("No vertex selected"));
        return;
    }
    editCone(*target);
}

void MeshSelect::editCone(Vertex& v) {
    CurvatureDialog dialog(mainWindow, nullptr, true, kConeDialogFlags);
    // Default range: unbounded. It only steers typing; the text is converted
    // on its own below. Both take a point before the decimals, whatever the
    // desktop's language.
    auto* validator = new QDoubleValidator(&dialog);
    validator->setLocale(QLocale::c());
    dialog.curvatureLineEdit->setValidator(validator);
    if (v.isCone) {
        dialog.curvatureLineEdit->setText(QString::fromStdString(formatConeValue(v.coneValue)));
    }
    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }

    const std::string text = dialog.curvatureLineEdit->text().toStdString();
    const std::optional<double> value = typedConeValue(text);
    if (!text.empty() && !value) {
        // Too large for a number, or not one at all: the cone stays as it was.
        dialogs().warning(mainWindow, QStringLiteral("Cone singularity"), QString::fromLatin1(kNotAConeValue));
        return;
    }
    Mesh* mesh = currentMesh();
    if (mesh != nullptr) {
        ++mesh->marksRevision;  // the drawing looks at the marks again
    }
    if (text.empty()) {
        // Released; the old value stays stored.
        v.isCone = false;
        console::out("Released " + std::to_string(v.index) + " curvature.");
    } else {
        v.isCone = true;
        v.coneValue = *value;
        console::out("Cone for " + std::to_string(v.index) + " is set to " + formatConeValue(v.coneValue));
    }
    if (mesh != nullptr) {
        reportConeSum(*mesh);
    }
    mainWindow->repaintView();  // cone marks are drawn every frame
}

void MeshSelect::setZeroBoundaryCurvatures() {
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        dialogs().warning(mainWindow, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
        return;
    }
    setBoundaryCones(*mesh);
    reportConeSum(*mesh);
    mainWindow->repaintView();  // cone marks are drawn every frame
}
