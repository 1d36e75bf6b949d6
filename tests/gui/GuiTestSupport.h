#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "common/ConsoleCapture.h"
#include "app/MainWindow.h"
#include "app/MeshUI.h"
#include "app/Startup.h"
#include "viewer/GLViewer.h"

namespace guitest {

// What the window showed while a warning box was up.
struct Box {
    QString title;
    QString text;
    QString status;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QWidget* parent = nullptr;
};

inline QString statusText(MainWindow* window) {
    // Looked up, not created: QMainWindow makes its status bar on first use.
    auto* bar = window->findChild<QStatusBar*>();
    return bar != nullptr ? bar->currentMessage() : QString();
}

// Answers the file dialogs from a list of names (empty: cancel), the modal
// dialogs from a list of answers (none left: cancel), and records every
// warning box together with the status text and cursor at that moment.
class ScriptedDialogs : public Dialogs {
public:
    // Gets the shown dialog (fields filled, validators attached) and returns
    // QDialog::Accepted or QDialog::Rejected; it may fill in fields first.
    using Answer = std::function<int(QDialog&)>;

    std::deque<QString> fileNames;
    std::deque<Answer> answers;
    std::vector<QString> dialogClasses;  // class names of the dialogs run, in order
    std::vector<Box> boxes;
    std::vector<QString> filters;
    std::vector<QWidget*> openParents;
    std::vector<QWidget*> saveParents;

    QString getOpenFileName(QWidget* parent, const QString&, const QString&, const QString& filter) override {
        openParents.push_back(parent);
        return next(filter);
    }

    QString getSaveFileName(QWidget* parent, const QString&, const QString&, const QString& filter) override {
        saveParents.push_back(parent);
        return next(filter);
    }

    void warning(QWidget* parent, const QString& title, const QString& text) override {
        MainWindow* window = MainWindow::instance();
        boxes.push_back({title, text, statusText(window), window->cursor().shape(), parent});
    }

    int exec(QDialog& dialog) override {
        dialogClasses.push_back(QString::fromLatin1(dialog.metaObject()->className()));
        if (answers.empty()) {
            return QDialog::Rejected;
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer(dialog);
    }

private:
    QString next(const QString& filter) {
        filters.push_back(filter);
        if (fileNames.empty()) {
            return QString();
        }
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

using testutil::ConsoleCapture;

// Runs `act` on the first top-level widget of type T as soon as it appears,
// from inside whatever event loop is running then (a modal dialog's own).
template <typename T>
void whenTopLevelShown(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(w); found != nullptr && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
    });
    timer->start();
}

// Processes events until `done()` holds or `ms` milliseconds have passed;
// whether it held. (QTest's QTRY_ macros report to QTest, not to GoogleTest,
// so a gtest would pass when they time out.)
template <typename Predicate>
bool waitFor(Predicate done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// The logical widget pixel (y down) at which object point `p` is drawn with
// the matrices of the view's last frame. Makes the view's context current
// for the read unless it is already.
inline QPoint pixelOf(GLViewer& view, const Vector3& p) {
    const GLViewer::CurrentContext current(view);
    GLdouble modelView[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx = 0, wy = 0, wz = 0;
    EXPECT_EQ(gluProject(p.x, p.y, p.z, modelView, projection, viewport, &wx, &wy, &wz), GL_TRUE);
    const double ratio = view.devicePixelRatioF();
    return {static_cast<int>(std::lround(wx / ratio)), static_cast<int>(std::lround((viewport[3] - wy) / ratio))};
}

// The action of `menu` with the given text; null when there is none.
inline QAction* findItem(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

// A fresh, shown main window with scripted dialogs, destroyed afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        scoped = std::make_unique<ScopedDialogs>(script);
        window = openMainWindow();
        ui = window->glViewer->meshUI;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    }

    void TearDown() override {
        delete window;
        scoped.reset();
    }

    // Writes `content` to a file of the temporary folder; returns its path.
    QString writeFile(const QString& name, const char* content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // File > Open through the real menu item, answered with `name`.
    void open(const QString& name) {
        script.fileNames.push_back(name);
        findItem(ui->fileMenu, "&Open")->trigger();
    }

    // File > Open with UV seams through the real menu item, answered with `name`.
    void openWithSeams(const QString& name) {
        script.fileNames.push_back(name);
        findItem(ui->fileMenu, "Open with UV &seams...")->trigger();
    }

    QTemporaryDir dir;
    ScriptedDialogs script;
    std::unique_ptr<ScopedDialogs> scoped;
    MainWindow* window = nullptr;
    MeshUI* ui = nullptr;
};

// The process's own memory: its anonymous pages, in memory or swapped out.
// Pages of the libraries' files are left out: how many of them are in memory
// depends on what else the machine is doing (under memory pressure the
// kernel drops them and they come back when next used), not on what the
// program keeps.
inline long anonymousBytes() {
    std::ifstream status("/proc/self/status");
    long kb = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
            kb += std::stol(line.substr(line.find(':') + 1));
    }
    return kb * 1024;
}

// A 3 x 2 grid of vertices in the plane z = 0, split into four triangles.
inline constexpr const char* kStripObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
    "f 1 2 5\nf 1 5 4\nf 2 3 6\nf 2 6 5\n";

// Three triangles on one edge: the third fits in neither orientation.
inline constexpr const char* kNonManifoldObj =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\n"
    "f 1 2 3\nf 2 1 4\nf 1 2 5\n";

}  // namespace guitest
