// The main window's two views: the 3-D view alone, or side by side with a
// view of the texture layout; and which of them the pictures draw.

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <algorithm>

#include "app/LayoutContent.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "viewer/GLViewer.h"

void MainWindow::addSideBySideItem() {
    QMenu* view = controller_->viewMenu;
    sideBySideItem = new QAction(QStringLiteral("Side &by side"), view);
    sideBySideItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    sideBySideItem->setCheckable(true);
    sideBySideItem->setChecked(false);
    connect(sideBySideItem, &QAction::triggered, this, &MainWindow::toggleSideBySide);
    // Beside "&Draw UV", the other way to see the layout.
    const QList<QAction*> items = view->actions();
    const qsizetype at = items.indexOf(controller_->viewItem(2));
    view->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, sideBySideItem);
}

void MainWindow::setSideBySide(bool on) {
    if (sideBySideItem != nullptr) {
        sideBySideItem->setChecked(on);
    }
    if (on == (layoutView != nullptr) || controller_ == nullptr) {
        return;
    }
    // The window keeps its place and size; only its inside is split.
    const QRect geometry = this->geometry();
    const bool maximized = isMaximized() || isFullScreen();
    if (on) {
        takeCentralWidget();  // the 3-D view, kept
        splitter_ = new QSplitter(Qt::Horizontal, this);
        splitter_->setObjectName(QStringLiteral("side by side"));
        splitter_->setChildrenCollapsible(false);
        layoutView = new GLViewer(splitter_);
        layoutView->setObjectName(QStringLiteral("layout gl"));
        layoutView->turns = false;
        layoutView->meshUI = controller_.get();
        // A click gives either view the keyboard focus: the pictures draw
        // the focused one.
        layoutView->setFocusPolicy(Qt::StrongFocus);
        glViewer->setFocusPolicy(Qt::StrongFocus);
        if (layoutContent_ == nullptr) {
            layoutContent_ = std::make_unique<LayoutContent>(*controller_);
        }
        splitter_->addWidget(glViewer);
        splitter_->addWidget(layoutView);
        const int half = std::max(1, width() / 2);
        splitter_->setSizes({half, half});
        setCentralWidget(splitter_);
        glViewer->show();
        layoutView->show();
        layoutContent_->attach(layoutView);
        // The texture plane moved in the 3-D view shows in the layout too.
        glViewer->mouseDrag.repaint = [this] {
            glViewer->update();
            if (layoutView != nullptr && glViewer->camera.moveTexture) {
                layoutView->update();
            }
        };
    } else {
        const bool layoutHadFocus = layoutView->hasFocus();
        layoutContent_->attach(nullptr);  // keeps the layout's camera for next time
        glViewer->mouseDrag.repaint = [view = glViewer] { view->update(); };
        takeCentralWidget();              // the splitter
        setCentralWidget(glViewer);
        glViewer->setFocusPolicy(Qt::TabFocus);
        delete splitter_;  // with the layout view
        splitter_ = nullptr;
        layoutView = nullptr;
        glViewer->show();
        if (layoutHadFocus) {
            glViewer->setFocus();
        }
    }
    if (!maximized && this->geometry() != geometry) {
        setGeometry(geometry);
    }
    repaintView();
}

GLViewer& MainWindow::pictureView() {
    if (layoutView != nullptr && focusWidget() == layoutView) {
        return *layoutView;
    }
    return *glViewer;
}

bool MainWindow::pictureAtTexCoords() {
    if (&pictureView() != glViewer) {
        return true;
    }
    return controller_ != nullptr && controller_->drawUV;
}
