#include "flatten/FlattenUI.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "ui/Dialogs.h"
#include "ui/MenuItems.h"
#include "viewer/GLViewer.h"
#include "viewer/MeshDrawing.h"

namespace {

// "1 cone", "4 cones".
std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Per vertex of the cut mesh, the vertex of the mesh as first read: the
// cut's own map, taken through the source's when the source is itself a cut
// mesh that remembers its originals. Empty when the cut split no vertex of a
// mesh that remembers none.
std::vector<std::int32_t> originalVertices(const Mesh& source, cut::CutMesh& cut) {
    const std::vector<std::int32_t>& before = source.originalIndex;
    if (before.size() == source.vertices.size() && !before.empty()) {
        std::vector<std::int32_t> composed(cut.original.size());
        for (std::size_t v = 0; v < composed.size(); ++v) {
            composed[v] = before[static_cast<std::size_t>(cut.original[v])];
        }
        return composed;
    }
    if (cut.splitVertices == 0) {
        return {};
    }
    return std::move(cut.original);
}

}  // namespace

std::string flattenedLine(double seconds, int cones, int flipped, bool again) {
    char time[64];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    return std::string(again ? "Flattened again in " : "Flattened in ") + time + " s with " +
           counted(cones, "cone", "cones") + "; " + counted(flipped, "flipped triangle", "flipped triangles") + ".";
}

FlattenUI::FlattenUI() : QObject(nullptr), mainWindow(MainWindow::instance()) {
    menu = new QMenu(QStringLiteral("&Parameterization"), mainWindow);
    // Ctrl+F and Ctrl+Shift+F are free in every menu of the window (the
    // selection tool's "&Face" is F without a modifier).
    flattenItem = addMenuItem(menu, "&Flatten", this, &FlattenUI::flatten, QKeySequence(Qt::CTRL | Qt::Key_F));
    againItem = addMenuItem(menu, "Flatten &again", this, &FlattenUI::flattenAgain,
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    againItem->setEnabled(false);
    mainWindow->menuBar()->addMenu(menu);
}

FlattenUI::~FlattenUI() { delete menu; }

MeshUI* FlattenUI::meshUI() const {
    return mainWindow->glViewer != nullptr ? mainWindow->glViewer->meshUI : nullptr;
}

void FlattenUI::documentReplaced() {
    if (adopting_) {
        return;
    }
    flattener_.reset();
    againItem->setEnabled(false);
}

bool FlattenUI::noMesh(const MeshUI* ui) {
    if (ui != nullptr && ui->mesh != nullptr) {
        return false;
    }
    dialogs().warning(mainWindow, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
    return true;
}

void FlattenUI::flatten() {
    MeshUI* ui = meshUI();
    if (noMesh(ui)) {
        return;
    }
    mainWindow->setBusy(QStringLiteral("Flattening"));
    flatten::Result result = flattener_.flatten(*ui->mesh);
    mainWindow->setReady();
    if (!result.ok()) {
        // Nothing was made; the document and what Flatten again keeps are
        // as they were.
        dialogs().warning(mainWindow, QString::fromLatin1(flatten::kBoxTitle), QString::fromStdString(result.error));
        return;
    }

    std::unique_ptr<Mesh> flat = std::move(result.cut.mesh);
    flat->originalIndex = originalVertices(*ui->mesh, result.cut);
    // The cut mesh replaces the document as a newly opened one does, except
    // that the flattening just made is kept for Flatten again.
    adopting_ = true;
    ui->replaceDocument(std::move(flat));
    adopting_ = false;
    ui->mesh->printReport();
    report(*ui, result, false);
    againItem->setEnabled(flattener_.canFlattenAgain());
}

void FlattenUI::flattenAgain() {
    MeshUI* ui = meshUI();
    if (noMesh(ui) || !flattener_.canFlattenAgain()) {
        return;
    }
    mainWindow->setBusy(QStringLiteral("Flattening"));
    flatten::Result result = flattener_.again(*ui->mesh);
    mainWindow->setReady();
    if (!result.ok()) {
        dialogs().warning(mainWindow, QString::fromLatin1(flatten::kBoxTitle), QString::fromStdString(result.error));
        return;
    }
    // New texture coordinates, flip marks and cone marks of copies.
    ui->drawing->forget();
    report(*ui, result, true);
}

void FlattenUI::report(MeshUI& ui, flatten::Result& result, bool again) {
    if (ui.errorPlots != nullptr) {
        ui.errorPlots->adoptMeasures(std::move(result.measures));
    }
    console::out(flattenedLine(result.seconds, result.cones, result.flipped, again));
    ui.repaintView();
}
