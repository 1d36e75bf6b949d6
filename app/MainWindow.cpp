/*
 * Builds the single top-level window and connects its views to the controller they draw. The
 * constructor makes only the window and the 3-D view; createControllers() has to run before
 * dropped files are opened. Repaint requests go to the 3-D view and, when present, the layout
 * view.
 */
#include "app/MainWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QSplitter>
#include <QUrl>
#include <QMenuBar>
#include <QStatusBar>

#include "app/LayoutContent.h"
#include "app/MeshUI.h"
#include "distortion/ErrorPlotsUI.h"
#include "flatten/FlattenUI.h"
#include "select/MeshSelect.h"
#include "viewer/GLViewer.h"

MainWindow* MainWindow::instance_ = nullptr;

MainWindow* MainWindow::instance() {
    if (instance_ == nullptr) {
        new MainWindow();  // registers itself in instance_
    }
    return instance_;
}

MainWindow::MainWindow() : QMainWindow(nullptr) {
    // Set before the view is made, so that a call of instance() during construction finds this
    // window instead of starting a second one.
    instance_ = this;
    menuBar();  // created now, as a child of the window
    glViewer = new GLViewer(this);
    glViewer->setObjectName("my gl");
    glViewer->setFocusPolicy(Qt::TabFocus);
    glViewer->setFocus();
    glViewer->show();
    setCentralWidget(glViewer);
    setWindowTitle("Vedu v Ududov");
    setAcceptDrops(true);
}

MainWindow::~MainWindow() {
    // The controllers and the view are destroyed while this window is still
    // the instance, since their menus live in its menu bar; the controllers
    // first, and the view no longer draws them.
    glViewer->content = nullptr;
    glViewer->meshUI = nullptr;
    if (layoutView != nullptr) {
        layoutView->content = nullptr;
        layoutView->meshUI = nullptr;
    }
    // The layout content holds a reference to the controller, so it goes before it.
    layoutContent_.reset();
    controller_.reset();
    // Deleting the view takes it out of its Qt parent, so a splitter holding it does not delete it
    // a second time below.
    delete glViewer;
    glViewer = nullptr;
    delete splitter_;  // with the layout view
    splitter_ = nullptr;
    layoutView = nullptr;
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

void MainWindow::createControllers() {
    controller_ = std::make_unique<MeshUI>();
    MeshUI* ui = controller_.get();
    glViewer->meshUI = ui;
    glViewer->content = ui;
    ui->meshSelect = std::make_unique<MeshSelect>();
    ui->flattenUI = std::make_unique<FlattenUI>();
    ui->errorPlots = std::make_unique<ErrorPlotsUI>();
    addSideBySideItem();
    buildHelpMenu();  // last: Help stays the last menu
}

void MainWindow::repaintView() {
    if (glViewer != nullptr) {
        glViewer->update();
    }
    if (layoutView != nullptr) {
        // The camera is refitted before the paint is asked for. layoutContent_ is not checked: it
        // must exist whenever layoutView is set.
        layoutContent_->follow();
        layoutView->update();
    }
}

void MainWindow::repaintViewNow() {
    if (glViewer != nullptr) {
        glViewer->repaint();
    }
    if (layoutView != nullptr) {
        layoutContent_->follow();
        layoutView->repaint();
    }
}

bool MainWindow::event(QEvent* event) {
    // Returning true ends the handling here, before QMainWindow can show the tip.
    if (event->type() == QEvent::StatusTip) {
        return true;
    }
    return QMainWindow::event(event);
}

// Calls are not counted: one setReady() ends any number of setBusy() calls.
void MainWindow::setBusy(const QString& text) {
    setCursor(Qt::WaitCursor);
    statusBar()->showMessage(text.isEmpty() ? QStringLiteral("Busy") : text);
}

void MainWindow::setReady() {
    setCursor(Qt::ArrowCursor);
    statusBar()->showMessage(QStringLiteral("Ready"));
}

QProgressBar* MainWindow::progressBar() {
    if (progressBar_ == nullptr) {
        progressBar_ = new QProgressBar(statusBar());
        progressBar_->setMaximumWidth(200);
        progressBar_->setTextVisible(true);
        // Hidden explicitly before it is added, so that adding it to the status bar does not show
        // it.
        progressBar_->hide();
        statusBar()->addPermanentWidget(progressBar_);
    }
    return progressBar_;
}

namespace {

// The local files among the dropped URLs, in their order.
QStringList droppedFiles(const QMimeData* data) {
    // Two local files and a web link dropped together give two names; null data gives an empty
    // list.
    QStringList files;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                files.append(url.toLocalFile());
            }
        }
    }
    return files;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance Qt delivers no drop, so a drag with no local file is refused on
    // entry.
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = droppedFiles(event->mimeData());
    // The view has no controller until createControllers() has run.
    if (files.isEmpty() || glViewer->meshUI == nullptr) {
        return;
    }
    event->acceptProposedAction();
    // Order matters: a mesh replaces the open document, while a side file adds to the one opened
    // before it.
    for (const QString& file : files) {
        glViewer->meshUI->openFile(file);
    }
}
