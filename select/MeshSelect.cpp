#include "select/MeshSelect.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/MainWindow.h"

namespace {

QAction* addItem(QMenu* menu, const QString& text, MeshSelect* receiver, void (MeshSelect::*slot)(),
                 const QKeySequence& key = QKeySequence()) {
    auto* action = new QAction(text, menu);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    menu->addAction(action);
    return action;
}

}  // namespace

MeshSelect::MeshSelect() : QObject(nullptr), mainWindow(MainWindow::instance()) {
    selectionMenu = new QMenu(QStringLiteral("&Tools/Selection"), mainWindow);
    QMenu* m = selectionMenu;
    items_[1] = addItem(m, "&Select (SHIFT for deselect)", this, &MeshSelect::pressSelect);
    m->addSeparator();
    items_[2] = addItem(m, "&Vertex", this, &MeshSelect::selectVert, QKeySequence(Qt::Key_V));
    items_[3] = addItem(m, "&Edge", this, &MeshSelect::selectEdge, QKeySequence(Qt::Key_E));
    items_[4] = addItem(m, "&Face", this, &MeshSelect::selectFace, QKeySequence(Qt::Key_F));
    m->addSeparator();
    items_[8] = addItem(m, "&Boundary Only", this, &MeshSelect::pressBoundary);
    m->addSeparator();
    addItem(m, "&Deselect All", this, &MeshSelect::deselectAll);
    m->addSeparator();
    addItem(m, "&Select Shortest Path", this, &MeshSelect::selectShortestPath, QKeySequence(Qt::CTRL | Qt::Key_J));
    addItem(m, "&Undo Last Path", this, &MeshSelect::undoLastPath, QKeySequence(Qt::CTRL | Qt::Key_Z));
    addItem(m, "&Set Cone Angle", this, &MeshSelect::setAngles, QKeySequence(Qt::Key_C));
    addItem(m, "&Set 0 curvature for boundary", this, &MeshSelect::setZeroBoundaryCurvatures);
    m->addSeparator();
    addItem(m, "&Save selection", this, &MeshSelect::saveSelection);
    addItem(m, "&Load selection", this, &MeshSelect::loadSelection);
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

void MeshSelect::forgetMesh() {}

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
void MeshSelect::setAngles() {}
void MeshSelect::setZeroBoundaryCurvatures() {}
