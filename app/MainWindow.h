#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

class GLViewer;
class LayoutContent;
class MeshUI;
class QAction;
class QDialog;
class QMenu;
class QProgressBar;
class QSplitter;

// The one top-level window: menu bar (QMainWindow::menuBar), the OpenGL view as
// central widget, and the status bar, which QMainWindow creates on first use so
// that it appears with the first status message.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The window, created on the first call.
    static MainWindow* instance();

    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the document controller, the selection tool, the flattening
    // and the distortion plots, in this order; each adds its menus to the
    // menu bar. The window keeps the controller and attaches it to the view,
    // which draws it; the controller keeps the other three.
    void createControllers();

    // Asks the views for a repaint (a deferred update): the 3-D view and,
    // while side by side is on, the layout beside it, whose camera first
    // follows a new document. A modal dialog closing over the GL view
    // brings no paint of its own, so every command that changes what the
    // view shows calls this.
    void repaintView();
    // The same, painting at once.
    void repaintViewNow();

    // View > "Side &by side": the 3-D view on the left and a view of the
    // texture layout on the right, in a splitter; off, the single view as
    // it was (the same widget, camera and window size).
    void setSideBySide(bool on);
    void toggleSideBySide() { setSideBySide(layoutView == nullptr); }

    // The view that snapshots and EPS pictures draw: the one with the
    // keyboard focus (the last one clicked) while side by side is on, else
    // the 3-D view. `atTexCoords` tells whether it shows the layout.
    GLViewer& pictureView();
    bool pictureAtTexCoords();

    // The text of Help > "&Mouse and keys": the mouse in each view, the
    // picking keys and the accelerator of every menu item, read from the
    // menu bar.
    QString mouseAndKeysText();
    // The text of Help > "&About".
    static QString aboutText();

    // Wait cursor and `text` (or "Busy") in the status bar.
    void setBusy(const QString& text);
    // Arrow cursor and "Ready" in the status bar.
    void setReady();

    // The progress bar beside the status text; hidden unless long work shows
    // its progress there.
    QProgressBar* progressBar();

    GLViewer* glViewer = nullptr;  // owned; central widget, object name "my gl"
    // The view of the texture layout while side by side is on, else null;
    // object name "layout gl".
    GLViewer* layoutView = nullptr;
    // What layoutView draws; null until side by side is first turned on.
    LayoutContent* layoutContent() { return layoutContent_.get(); }
    QAction* sideBySideItem = nullptr;  // View > "Side &by side", checkable
    QMenu* helpMenu = nullptr;          // "&Help", the last menu

protected:
    // Keeps the status text: the toolkit would show each hovered menu
    // item's (empty) status tip in its place.
    bool event(QEvent* event) override;

    // Files dropped from a file manager are opened in order, as File > Open
    // would open them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MainWindow();

    void addSideBySideItem();
    void buildHelpMenu();
    void showMouseAndKeys();
    void showAbout();

    static MainWindow* instance_;
    std::unique_ptr<MeshUI> controller_;  // what glViewer draws; made by createControllers
    std::unique_ptr<LayoutContent> layoutContent_;  // what layoutView draws; kept while it is off
    QSplitter* splitter_ = nullptr;  // the central widget while side by side is on
    QDialog* keysWindow_ = nullptr;  // Help > "&Mouse and keys", made when first asked for
    QProgressBar* progressBar_ = nullptr;
};
