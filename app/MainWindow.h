#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

class GLViewer;
class MeshUI;
class QProgressBar;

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

    // Creates the document controller, the selection tool and the distortion
    // plots, in this order; each adds its menus to the menu bar. The window
    // keeps the controller and attaches it to the view, which draws it; the
    // controller keeps the other two.
    void createControllers();

    // Asks the view for a repaint (a deferred update). A modal dialog
    // closing over the GL view brings no paint of its own, so every command
    // that changes what the view shows calls this.
    void repaintView();

    // Wait cursor and `text` (or "Busy") in the status bar.
    void setBusy(const QString& text);
    // Arrow cursor and "Ready" in the status bar.
    void setReady();

    // The progress bar beside the status text; hidden unless long work shows
    // its progress there.
    QProgressBar* progressBar();

    GLViewer* glViewer = nullptr;  // owned; central widget, object name "my gl"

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

    static MainWindow* instance_;
    std::unique_ptr<MeshUI> controller_;  // what glViewer draws; made by createControllers
    QProgressBar* progressBar_ = nullptr;
};
