#include "select/MeshSelect.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/MainWindow.h"
#include "app/MenuItems.h"

MeshSelect::MeshSelect() : QObject(nullptr), mainWindow(MainWindow::instance()) {
    selectionMenu = new QMenu(QStringLiteral("&Tools/Selection"), mainWindow);
    QMenu* m = selectionMenu;
    items_[1] = addMenuItem(m, "&Select (SHIFT for deselect)", this, &MeshSelect::pressSelect);
    m->addSeparator();
    items_[2] = addMenuItem(m, "&Vertex", this, &MeshSelect::selectVert, QKeySequence(Qt::Key_V));
    items_[3] = addMenuItem(m, "&Edge", this, &MeshSelect::selectEdge, QKeySequence(Qt::Key_E));
    items_[4] = addMenuItem(m, "&Face", this, &MeshSelect::selectFace, QKeySequence(Qt::Key_F));
    m->addSeparator();
    items_[8] = addMenuItem(m, "&Boundary Only", this, &MeshSelect::pressBoundary);
    m->addSeparator();
    addMenuItem(m, "&Deselect All", this, &MeshSelect::deselectAll);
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

    for (int id : {2, 3, 4, 8}) {
        items_[id]->setEnabled(false);
    }
    selectionMode = 2;
    items_[2]->setChecked(true);
}

MeshSelect::~MeshSelect() { delete selectionMenu; }

QAction* MeshSelect::item(int id) const {
    const auto it = items_.find(id);
    return it != items_.end() ? it->second : nullptr;
}

// Not built yet (selection, shortest paths, cones, selection files).
void MeshSelect::forgetMesh() {}
void MeshSelect::pick(bool, const Vector3&) {}

void MeshSelect::pressSelect() {}
void MeshSelect::selectVert() {}
void MeshSelect::selectFace() {}
void MeshSelect::selectEdge() {}
void MeshSelect::pressBoundary() {}
void MeshSelect::deselectAll() {}
void MeshSelect::selectShortestPath() {}
void MeshSelect::undoLastPath() {}
void MeshSelect::saveSelection() {}
void MeshSelect::loadSelection() {}
