/*
 * Turns the selection menu and picks in the view into marks on the current mesh. Commands fetch
 * the mesh through currentMesh(), which also drops the path ends, the last path and the scratch
 * data once the document generation has changed. Path ends are held as vertex indices and become
 * pointers only around a call. Picking sets them, selectShortestPath() joins them and records the
 * edges it marks, and undoLastPath() clears those edges again.
 */
#include "select/MeshSelect.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QLineEdit>
#include <QStatusBar>
#include <optional>
#include <string>

#include "ui/Dialogs.h"
#include "ui/LocalFile.h"
#include "app/MainWindow.h"
#include "ui/MenuItems.h"
#include "app/MeshUI.h"
#include "mesh/Console.h"
#include "mesh/Mesh.h"
#include "select/Picking.h"
#include "select/SelectionFiles.h"
#include "select/ShortestPath.h"
#include "select/VertexNumberDialog.h"
#include "viewer/GLViewer.h"

namespace {

const QString kSelectionFilter = QStringLiteral("Txt (*.txt);;All Files (*.*)");
const QString kNumberTitle = QStringLiteral("Select vertex");

// The inverse of vertexAt(): no vertex is stored as -1, which vertexAt() turns back into null.
std::int32_t indexOf(const Vertex* v) { return v != nullptr ? v->index : -1; }

}  // namespace

MeshSelect::MeshSelect()
    : QObject(nullptr), mainWindow(MainWindow::instance()), pathScratch_(std::make_unique<PathScratch>()) {
    selectionMenu = new QMenu(QStringLiteral("&Tools/Selection"), mainWindow);
    QMenu* m = selectionMenu;
    // items_ keeps only the actions whose text, check mark or enabled state changes later. The ids
    // 2, 3 and 4 are also the values of selectionMode, so the two must stay in step.
    items_[1] = addMenuItem(m, "&Select (SHIFT for deselect)", this, &MeshSelect::pressSelect);
    m->addSeparator();
    items_[2] = addMenuItem(m, "&Vertex", this, &MeshSelect::selectVert, QKeySequence(Qt::Key_V));
    items_[3] = addMenuItem(m, "&Edge", this, &MeshSelect::selectEdge, QKeySequence(Qt::Key_E));
    items_[4] = addMenuItem(m, "&Face", this, &MeshSelect::selectFace, QKeySequence(Qt::Key_F));
    m->addSeparator();
    items_[8] = addMenuItem(m, "&Boundary Only", this, &MeshSelect::pressBoundary);
    m->addSeparator();
    addMenuItem(m, "&Deselect All", this, &MeshSelect::deselectAll);
    addMenuItem(m, "Select vertex &number...", this, &MeshSelect::selectVertexNumber);
    m->addSeparator();
    addMenuItem(m, "&Select Shortest Path", this, &MeshSelect::selectShortestPath, QKeySequence(Qt::CTRL | Qt::Key_J));
    addMenuItem(m, "&Undo Last Path", this, &MeshSelect::undoLastPath, QKeySequence(Qt::CTRL | Qt::Key_Z));
    addMenuItem(m, "&Set Cone Angle", this, &MeshSelect::setAngles, QKeySequence(Qt::Key_C));
    addMenuItem(m, "&Set 0 curvature for boundary", this, &MeshSelect::setZeroBoundaryCurvatures);
    m->addSeparator();
    addMenuItem(m, "&Save selection", this, &MeshSelect::saveSelection);
    addMenuItem(m, "&Load selection", this, &MeshSelect::loadSelection);
    for (int id : {2, 3, 4, 8}) {
        items_[id]->setCheckable(true);
    }
    mainWindow->menuBar()->addMenu(selectionMenu);

    // The mode and boundary entries stay disabled until pressSelect() turns selecting on; a
    // disabled action cannot be triggered by its shortcut either.
    for (int id : {2, 3, 4, 8}) {
        items_[id]->setEnabled(false);
    }
    selectionMode = 2;
    items_[2]->setChecked(true);
}

// Deleting the menu also takes it out of its parent window's children, so the window does not
// delete it a second time.
MeshSelect::~MeshSelect() { delete selectionMenu; }

// Uses find() because operator[] would insert a null entry for an unknown id; such an id gives
// null here.
QAction* MeshSelect::item(int id) const {
    const auto it = items_.find(id);
    return it != items_.end() ? it->second : nullptr;
}

// The returned pointer is borrowed from the document and may be null. Call this again after
// anything that runs an event loop, such as a dialog, instead of keeping the old pointer.
Mesh* MeshSelect::currentMesh() {
    MainWindow* window = MainWindow::instance();
    GLViewer* view = window != nullptr ? window->glViewer : nullptr;
    MeshUI* ui = view != nullptr ? view->meshUI : nullptr;
    // Without a window, view or document the generation counts as 0, so losing a document of
    // another generation also clears what is held.
    const std::uint64_t generation = ui != nullptr ? ui->documentGeneration : 0;
    if (generation != generation_) {
        forgetMesh();  // what is held refers to a document that is gone
        generation_ = generation;
    }
    return ui != nullptr ? ui->mesh.get() : nullptr;
}

// Reads the same number as currentMesh() but leaves the held state alone, which lets it be const.
std::uint64_t MeshSelect::currentGeneration() const {
    MainWindow* window = MainWindow::instance();
    GLViewer* view = window != nullptr ? window->glViewer : nullptr;
    return view != nullptr && view->meshUI != nullptr ? view->meshUI->documentGeneration : 0;
}

void MeshSelect::updateView() const {
    if (mainWindow != nullptr) {
        mainWindow->repaintView();
    }
}

void MeshSelect::forgetMesh() {
    pathStart = -1;
    pathEnd = -1;
    lastPath.clear();
    pathScratch_->release();  // sized for the mesh that goes
}

// Gives null for -1 and for an index past the end, so a stored path end can be passed in
// unchecked.
Vertex* vertexAt(Mesh& mesh, std::int32_t index) {
    return index >= 0 && index < mesh.vertexCount() ? mesh.vertices[static_cast<std::size_t>(index)] : nullptr;
}

// The order matters: if the new ends were stored first, currentMesh() could see a changed
// generation, now or at the next command, and reset them to -1.
void MeshSelect::setPathEnds(std::int32_t start, std::int32_t end) {
    currentMesh();  // drops what another document left
    pathStart = start;
    pathEnd = end;
}

// ---- picking ----

void MeshSelect::pick(bool deselect, const Vector3& point) {
    pick(deselect, point, mainWindow->glViewer->meshUI->drawUV);
}

void MeshSelect::pick(bool deselect, const Vector3& point, bool atTexCoords) {
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        return;
    }
    PickOptions options;
    options.useUV = atTexCoords;
    options.boundaryOnly = boundaryOnly != 0;
    options.deselect = deselect;
    if (selectionMode == 2) {
        // The ends go in as pointers and are converted back to indices after the call, so that
        // changes made by the pick are kept.
        PathEnds ends{vertexAt(*mesh, pathStart), vertexAt(*mesh, pathEnd)};
        const std::vector<Vertex*> changed = pickVertex(*mesh, point, options, ends);
        pathStart = indexOf(ends.start);
        pathEnd = indexOf(ends.end);
        if (!changed.empty()) {
            showReadout(vertexReadout(*changed.back()));
        }
    } else if (selectionMode == 3) {
        const std::vector<HalfEdge*> reached = pickEdge(*mesh, point, options);
        if (!reached.empty()) {
            showReadout(edgeReadout(*reached.back()));
        }
    }
    // Face mode (4) marks nothing.
    updateView();  // every view shows the marks
}

void MeshSelect::showReadout(const std::string& text) const {
    if (mainWindow != nullptr) {
        mainWindow->statusBar()->showMessage(QString::fromStdString(text));
    }
}

void MeshSelect::selectVertexNumber() {
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        dialogs().warning(mainWindow, QStringLiteral("No mesh"), QStringLiteral("No mesh loaded."));
        return;
    }
    VertexNumberDialog dialog(mainWindow, mesh->vertexCount());
    if (dialogs().exec(dialog) != QDialog::Accepted) {
        return;
    }
    mesh = currentMesh();  // the dialog's own loop may have run other commands
    if (mesh == nullptr) {
        return;
    }
    const QString typed = dialog.numberLineEdit->text();
    // The number is checked against the mesh fetched after the dialog closed, not the one whose
    // count the dialog was given. Numbers start at 0 here, so a mesh of 8 vertices takes 0 to 7,
    // while the cone file counts from 1.
    const std::optional<std::int32_t> index = parseVertexNumber(typed.toStdString(), mesh->vertices.size());
    if (!index) {
        dialogs().warning(mainWindow, kNumberTitle,
                          QStringLiteral("\"%1\" is not a vertex number: type a whole number from 0 to %2.")
                              .arg(typed.trimmed().left(40))
                              .arg(mesh->vertexCount() - 1));
        return;
    }
    PathEnds ends{vertexAt(*mesh, pathStart), vertexAt(*mesh, pathEnd)};
    const NumberPick result = pickVertexNumber(*mesh, *index, dialog.deselectCheckBox->isChecked(), ends);
    // A refused pick returns before the ends are written back, so pathStart and pathEnd keep their
    // values.
    if (result != NumberPick::Picked) {
        dialogs().warning(mainWindow, kNumberTitle,
                          QStringLiteral("Vertex %1 is a corner of no face: it cannot be picked.").arg(*index));
        return;
    }
    pathStart = indexOf(ends.start);
    pathEnd = indexOf(ends.end);
    showReadout(vertexReadout(*mesh->vertices[static_cast<std::size_t>(*index)]));
    updateView();
}

void MeshSelect::pressSelect() {
    selecting = !selecting;
    items_[1]->setText(selecting ? QStringLiteral("&Finnish selecting") : QStringLiteral("&Select (SHIFT for deselect)"));
    for (int id : {2, 3, 4, 8}) {
        items_[id]->setEnabled(selecting);
    }
}

namespace {

// Sets all three check marks, not just the new one. A checkable action flips itself when
// triggered, so choosing the current mode again would otherwise leave it unchecked.
void checkMode(std::map<int, QAction*>& items, int mode) {
    for (int id : {2, 3, 4}) {
        items[id]->setChecked(id == mode);
    }
}

}  // namespace

void MeshSelect::selectVert() {
    checkMode(items_, 2);
    selectionMode = 2;
}

void MeshSelect::selectEdge() {
    checkMode(items_, 3);
    selectionMode = 3;
}

void MeshSelect::selectFace() {
    checkMode(items_, 4);
    selectionMode = 4;
}

// The check mark is set from boundaryOnly rather than read from the action, so the flag that
// pick() uses decides.
void MeshSelect::pressBoundary() {
    boundaryOnly = boundaryOnly != 0 ? 0 : 1;
    items_[8]->setChecked(boundaryOnly != 0);
}

void MeshSelect::deselectAll() {
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        return;
    }
    clearSelection(*mesh);
    updateView();
}

// ---- shortest path ----

void MeshSelect::selectShortestPath() {
    console::out("here ");
    // Cleared before the checks below, so after a failed attempt there is nothing to undo. Marks
    // of an earlier path stay on the mesh but can no longer be undone.
    lastPath.clear();
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        return;
    }
    Vertex* start = vertexAt(*mesh, pathStart);
    Vertex* end = vertexAt(*mesh, pathEnd);
    if (start == nullptr || end == nullptr) {
        dialogs().warning(mainWindow, QStringLiteral("Shortest Path"),
                          QStringLiteral("Select two ends to find path between. And try again"));
        return;
    }
    // currentMesh() has just brought generation_ up to date, so it belongs to the same document as
    // the mesh passed with it.
    const std::vector<HalfEdge*> path = shortestPath(*mesh, start, end, *pathScratch_, generation_);
    ++mesh->marksRevision;
    lastPath.reserve(path.size());
    // Both half-edges of an edge carry the mark and must change together. The edge is recorded as
    // a pair of vertex indices, from origin to head, which undoLastPath() looks up again.
    for (HalfEdge* h : path) {
        h->selected = true;
        h->twin->selected = true;
        lastPath.push_back({h->origin->index, h->head()->index});
    }
    mainWindow->repaintViewNow();
}

void MeshSelect::undoLastPath() {
    // If the document has changed, currentMesh() empties lastPath before the loop starts, so
    // indices of the old mesh are not applied to the new one. A pair without a half-edge is
    // skipped.
    if (Mesh* mesh = currentMesh()) {
        ++mesh->marksRevision;
        for (const PathEdge& e : lastPath) {
            if (HalfEdge* h = mesh->findHalfEdge(e.from, e.to)) {
                h->selected = false;
                h->twin->selected = false;
            }
        }
    }
    mainWindow->repaintViewNow();
}

// ---- selection file ----

void MeshSelect::saveSelection() {
    const QString name = dialogs().getSaveFileName(mainWindow, QString(), QString(), kSelectionFilter);
    if (name.isEmpty()) {
        return;
    }
    mainWindow->setBusy(QStringLiteral("Saving ") + name);
    // Fetched after the file dialog has closed, since the document may have changed while it was
    // open. From setBusy() on, each way out has to call setReady().
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        mainWindow->setReady();
        return;
    }
    if (!saveSelectionFile(localFileName(name), *mesh)) {
        // Nothing of the old file is lost: it is replaced only by a whole one.
        dialogs().warning(mainWindow, QStringLiteral("Save"), name + QStringLiteral("\nError saving file."));
    }
    mainWindow->setReady();
    updateView();
}

void MeshSelect::loadSelection() {
    const QString name = dialogs().getOpenFileName(mainWindow, QString(), QString(), kSelectionFilter);
    if (name.isEmpty()) {
        return;  // the selection stays as it is
    }
    mainWindow->setBusy(QStringLiteral("Loading ") + name);
    Mesh* mesh = currentMesh();
    if (mesh == nullptr) {
        mainWindow->setReady();
        return;
    }
    // The marks are cleared only once the file is open.
    const bool loaded = loadSelectionFile(localFileName(name), *mesh);
    // A failed load gives only the warning: the cone sum is reported for a loaded file alone, but
    // the view is redrawn either way.
    if (!loaded) {
        dialogs().warning(mainWindow, QStringLiteral("Open"), name + QStringLiteral("\nError loading file."));
    }
    mainWindow->setReady();
    if (loaded) {
        // The file's cone values are checked against the mesh, after the
        // reader's own lines and in place of "Ready".
        reportConeSum(*mesh);
    }
    updateView();
}
