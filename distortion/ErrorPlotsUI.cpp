#include "distortion/ErrorPlotsUI.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/MainWindow.h"
#include "app/MenuItems.h"

ErrorPlotsUI::ErrorPlotsUI() : QObject(nullptr) {
    plotMode = 0;
    logCutOff = 3.0;
    mainWindow = MainWindow::instance();
    errorMenu = new QMenu(QStringLiteral("&Error plots"), mainWindow);
    addMenuItem(errorMenu, "&Compute distorion", this, &ErrorPlotsUI::computeDistortions);
    errorMenu->addSeparator();
    items_[1] = addMenuItem(errorMenu, "&Quasi Conformal", this, &ErrorPlotsUI::visualizeQconf);
    items_[2] = addMenuItem(errorMenu, "&Area", this, &ErrorPlotsUI::visualizeArea);
    items_[3] = addMenuItem(errorMenu, "&Stretch", this, &ErrorPlotsUI::visualizeStretch);
    errorMenu->addSeparator();
    addMenuItem(errorMenu, "&Change cut off", this, &ErrorPlotsUI::changeCutOff, QKeySequence(Qt::CTRL | Qt::Key_U));
    for (int id : {1, 2, 3}) {
        items_[id]->setCheckable(true);
    }
    mainWindow->menuBar()->addMenu(errorMenu);
    for (int id : {1, 2, 3}) {
        items_[id]->setEnabled(false);
    }
}

ErrorPlotsUI::~ErrorPlotsUI() {
    reset();
    delete errorMenu;
}

QAction* ErrorPlotsUI::item(int id) const {
    const auto it = items_.find(id);
    return it != items_.end() ? it->second : nullptr;
}

void ErrorPlotsUI::reset() {
    for (int id : {1, 2, 3}) {
        items_[id]->setEnabled(false);
        items_[id]->setChecked(false);
    }
    logCutOff = 3.0;
    plotMode = 0;
}

// Not built yet (distortion measures and plots): no plot is ever active.
bool ErrorPlotsUI::drawErrors(int, bool) { return false; }
void ErrorPlotsUI::buildColourTexture() {}
void ErrorPlotsUI::computeDistortions() {}
void ErrorPlotsUI::visualizeQconf() {}
void ErrorPlotsUI::visualizeArea() {}
void ErrorPlotsUI::visualizeStretch() {}
void ErrorPlotsUI::changeCutOff() {}
