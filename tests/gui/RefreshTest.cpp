// What the window shows between commands: the view repaints after every
// command that changes it, the status bar keeps "Ready", and closing a large
// mesh gives its memory back.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScreen>
#include <QThread>

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "mesh/Mesh.h"

using guitest::anonymousBytes;
using guitest::findItem;
using guitest::kStripObj;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// The view as the screen shows it now, from the X server: what a user sees,
// not a new rendering.
QImage onScreen(MainWindow* window) {
    GLViewer* view = window->glViewer;
    const QPoint at = view->mapTo(window, QPoint(0, 0));
    const QPixmap shot = window->screen()->grabWindow(window->winId(), at.x(), at.y(), view->width(), view->height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// A new rendering of the current state, for comparison.
QImage rendered(MainWindow* window) {
    return window->glViewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32).scaled(
        window->glViewer->size());
}

class RefreshTest : public WindowTest {
protected:
    // Waits until the screen shows what the current state renders to.
    ::testing::AssertionResult screenShowsCurrentState() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            QApplication::processEvents();  // layout changes (the status bar appearing) first
            if (onScreen(window) == rendered(window)) {
                return ::testing::AssertionSuccess();
            }
            QTest::qWait(10);
        }
        return ::testing::AssertionFailure() << "the screen still shows an older frame";
    }
};

}  // namespace

TEST_F(RefreshTest, EveryCommandThatChangesTheViewRepaintsIt) {
    ASSERT_TRUE(screenShowsCurrentState());
    open(QString::fromStdString(testmeshes::fixturePath("spot_triangulated.obj")));
    ASSERT_TRUE(screenShowsCurrentState());
    const QImage first = onScreen(window);
    open(QString::fromStdString(testmeshes::fixturePath("torus.obj")));
    ASSERT_TRUE(screenShowsCurrentState());
    EXPECT_NE(onScreen(window), first);  // the second mesh, not the first

    const char* const commands[] = {"&Flat Shaded", "&Smooth Shaded", "&Draw UV", "&Draw Mesh 3D", "&Mesh",
                                    "&Texture",     "&Texture",       "&Close"};
    for (const char* text : commands) {
        QAction* item = findItem(ui->viewMenu, text);
        if (item == nullptr) {
            item = findItem(ui->fileMenu, text);
        }
        ASSERT_NE(item, nullptr) << text;
        const QImage before = onScreen(window);
        item->trigger();
        EXPECT_TRUE(screenShowsCurrentState()) << text;
        if (std::string(text) != "&Texture") {
            EXPECT_NE(onScreen(window), before) << text;
        }
    }
    EXPECT_EQ(ui->mesh, nullptr);
    // After Close only the background is left.
    const QImage empty = onScreen(window);
    EXPECT_EQ(empty.pixel(empty.width() / 2, empty.height() / 2), qRgb(255, 255, 255));

    // Side files repaint too: a face list marks the textured faces.
    open(writeFile("strip.obj", kStripObj));
    findItem(ui->viewMenu, "&Texture")->trigger();
    ASSERT_TRUE(screenShowsCurrentState());
    open(writeFile("marks.fc", "0 1 2 3"));
    EXPECT_TRUE(screenShowsCurrentState());
}

TEST_F(RefreshTest, BrowsingAMenuKeepsTheStatusText) {
    open(writeFile("strip.obj", kStripObj));
    ASSERT_EQ(statusText(window), "Ready");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(guitest::waitFor([this] { return ui->viewMenu->isVisible(); }));
    QTest::keyClick(ui->viewMenu, Qt::Key_Down);
    QTest::keyClick(ui->viewMenu, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(statusText(window), "Ready");
    QTest::keyClick(ui->viewMenu, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(statusText(window), "Ready");
    // A command run from the menu ends on "Ready" too.
    findItem(ui->viewMenu, "&Flat Shaded")->trigger();
    EXPECT_EQ(statusText(window), "Ready");
}

TEST_F(RefreshTest, ClosingALargeMeshGivesItsMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in its quarantine";
#endif
    // A 300 000-triangle torus with texture coordinates.
    QFile file(dir.filePath("torus.obj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const int n = 500;
    const int m = 300;
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double u = 2 * M_PI * i / n;
            const double v = 2 * M_PI * j / m;
            text += QByteArray("v ") + QByteArray::number((2 + std::cos(v)) * std::cos(u)) + ' ' +
                    QByteArray::number((2 + std::cos(v)) * std::sin(u)) + ' ' + QByteArray::number(std::sin(v)) +
                    "\nvt " + QByteArray::number(double(i) / n) + ' ' + QByteArray::number(double(j) / m) + '\n';
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const int a = i * m + j + 1;
            const int b = ((i + 1) % n) * m + j + 1;
            const int c = ((i + 1) % n) * m + (j + 1) % m + 1;
            const int d = i * m + (j + 1) % m + 1;
            text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(c) +
                    "\nf " + QByteArray::number(a) + ' ' + QByteArray::number(c) + ' ' + QByteArray::number(d) + '\n';
        }
    }
    file.write(text);
    file.close();
    text.clear();

    // The first round lets the GL implementation grow the buffers it keeps
    // for frames of this size; the second measures what the program keeps.
    const auto round = [&] {
        open(file.fileName());
        EXPECT_EQ(ui->mesh->faceCount(), 2 * n * m);
        for (const char* mode : {"&Flat Shaded", "&Smooth Shaded", "&Mesh"}) {
            findItem(ui->viewMenu, mode)->trigger();
            window->glViewer->grabFramebuffer();
        }
        findItem(ui->fileMenu, "&Close")->trigger();
        window->glViewer->grabFramebuffer();
    };
    round();
    const long before = anonymousBytes();
    open(file.fileName());
    const long open = anonymousBytes();
    findItem(ui->fileMenu, "&Close")->trigger();
    round();
    // The closed document is freed on a thread of its own: on a loaded
    // machine that may still be under way here, so wait for the pages to
    // come back (or the deadline to pass).
    const long limit = before + before * 15 / 100;
    long after = anonymousBytes();
    for (QDeadlineTimer deadline(30000); after >= limit && !deadline.hasExpired(); after = anonymousBytes()) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    EXPECT_GT(open - before, 50L << 20);  // the mesh took memory ...
    EXPECT_LT(after, limit) << "before " << (before >> 20) << " MB, after " << (after >> 20)
                                                 << " MB";  // ... and gave it back
}
