// What the window does around an open: no paint of the document it is about
// to replace between the file dialog's return and the open, one paint at its
// end, and a progress bar that covers the whole open (parse, build,
// finalize).

#include <QDialog>
#include <QProgressBar>
#include <algorithm>
#include <string>

#include "GuiTestSupport.h"
#include "app/ProgressDisplay.h"
#include "mesh/Mesh.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::kStripObj;
using guitest::WindowTest;

namespace {

// A file dialog that returns as the toolkit's own does: a modal dialog of the
// window runs its loop until it is accepted (the user's Return), the window
// becomes active again and asks for a paint, and events are processed before
// the chosen name comes back. `whileOpen` runs inside the dialog's loop.
class LikeTheRealDialog : public guitest::ScriptedDialogs {
public:
    GLViewer* view = nullptr;
    std::function<void()> whileOpen;
    long long paintsAtReturn = -1;  // the view's frames when the name is returned

    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
        QDialog dialog(parent);
        dialog.resize(300, 200);
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            if (whileOpen) whileOpen();
            dialog.accept();
        });
        dialog.exec();
        // Back over the window: it is activated and repainted.
        view->window()->activateWindow();
        view->update();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        paintsAtReturn = view->framesPainted();
        return ScriptedDialogs::getOpenFileName(parent, caption, dir, filter);
    }
};

class OpenPaints : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
        like.view = view;
    }

    // Opens `name` as the document, and waits until the view has drawn it.
    void openShown(const QString& name) {
        open(name);
        ASSERT_NE(ui->mesh, nullptr);
        settle();
    }

    // Lets every paint asked for be made; the view's frames then.
    long long settle() {
        view->update();
        const long long before = view->framesPainted();
        EXPECT_TRUE(guitest::waitFor([&] { return view->framesPainted() > before; }));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return view->framesPainted();
    }

    // File > Open through the real menu item, answered by `like` with `name`;
    // the view's frames at the first console line of the open (-1: none).
    long long openLikeTheRealDialog(const QString& name) {
        const ScopedDialogs answered(like);
        like.fileNames.push_back(name);
        long long atFirstLine = -1;
        const console::ScopedSink firstLine([&](console::Stream, std::string_view) {
            if (atFirstLine < 0) atFirstLine = view->framesPainted();
        });
        findItem(ui->fileMenu, "&Open")->trigger();
        return atFirstLine;
    }

    GLViewer* view = nullptr;
    LikeTheRealDialog like;
};

}  // namespace

TEST_F(OpenPaints, TheOldDocumentIsNotDrawnBetweenTheDialogAndTheOpen) {
    openShown(QString(VEDU_FIXTURES_DIR) + "/real/mountain.obj");
    const Mesh* old = ui->mesh.get();
    const long long shown = view->framesPainted();

    const long long atFirstLine = openLikeTheRealDialog(writeFile("strip.obj", kStripObj));
    EXPECT_EQ(like.paintsAtReturn, shown);  // the paint asked as the dialog closed is put off
    EXPECT_EQ(atFirstLine, shown);
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_NE(ui->mesh.get(), old);
    EXPECT_EQ(ui->mesh->faceCount(), 4);
    EXPECT_EQ(view->framesPainted(), shown);  // nothing drawn during the open either

    // Then one paint, of the new document.
    EXPECT_TRUE(guitest::waitFor([&] { return view->framesPainted() > shown; }));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->framesPainted(), shown + 1);
}

TEST_F(OpenPaints, ACancelledDialogMakesThePaintItPutOff) {
    openShown(writeFile("strip.obj", kStripObj));
    const Mesh* before = ui->mesh.get();
    const long long shown = view->framesPainted();
    EXPECT_EQ(openLikeTheRealDialog(QString()), -1);  // cancelled: no console line
    EXPECT_EQ(ui->mesh.get(), before);
    EXPECT_EQ(like.paintsAtReturn, shown);
    EXPECT_TRUE(guitest::waitFor([&] { return view->framesPainted() > shown; }));  // not left waiting
}

TEST_F(OpenPaints, AViewResizedWhileTheDialogIsOpenIsDrawnAtOnce) {
    openShown(writeFile("strip.obj", kStripObj));
    const long long shown = view->framesPainted();
    long long afterResize = -1;
    like.whileOpen = [&] {
        // The view's framebuffer is made anew: there is no frame to keep.
        window->resize(window->width() + 40, window->height() + 30);
        EXPECT_TRUE(guitest::waitFor([&] { return view->framesPainted() > shown; }));
        afterResize = view->framesPainted();
    };
    openLikeTheRealDialog(QString());
    EXPECT_GT(afterResize, shown);
}

namespace {

// An OBJ grid of w x h squares, two triangles each, one vt per vertex.
QByteArray gridObj(int w, int h) {
    std::string obj;
    obj.reserve(static_cast<std::size_t>(w + 1) * (h + 1) * 40 + static_cast<std::size_t>(w) * h * 60);
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string((i * j) % 7) + "\nvt " +
                   std::to_string(i) + " " + std::to_string(j) + "\n";
    const auto corner = [w](int i, int j) { return std::to_string(j * (w + 1) + i + 1); };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const std::string a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            obj += "f " + a + " " + b + " " + c + "\nf " + a + " " + c + " " + d + "\n";
        }
    return QByteArray::fromStdString(obj);
}

}  // namespace

TEST_F(WindowTest, TheProgressBarCoversTheWholeOpen) {
    const QString name = dir.filePath("grid.obj");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gridObj(400, 200));  // 160 000 triangles
        ASSERT_GT(f.size(), qint64{ProgressDisplay::kFileBytes});
    }
    // The bar from the start, so that this quick open shows it.
    struct QuickTiming {
        ProgressDisplay::Timing usual = ProgressDisplay::setTiming({.showAfterMs = 0, .paintEveryMs = 1});
        ~QuickTiming() { ProgressDisplay::setTiming(usual); }
    } quick;
    QProgressBar* bar = window->progressBar();

    // The values the bar shows, each with the console lines printed before it.
    struct Shown {
        int value;
        std::size_t linesBefore;
    };
    std::vector<Shown> shown;
    ConsoleCapture console;
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&](int value) { shown.push_back({value, console.lines.size()}); });
    open(name);
    ASSERT_NE(ui->mesh, nullptr);
    ASSERT_EQ(ui->mesh->faceCount(), 160000);
    ASSERT_GT(shown.size(), 10u);

    // Never going back.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(),
                               [](const Shown& a, const Shown& b) { return a.value < b.value; }));
    // Full only once finalize has printed the report's last line.
    std::size_t reportEnd = 0;
    std::size_t finalizeStart = 0;  // the first line finalize prints
    for (std::size_t i = 0; i < console.lines.size(); ++i) {
        if (console.lines[i].text == "*--------------------*") reportEnd = i + 1;
        if (finalizeStart == 0 && console.lines[i].text.rfind("This mesh has", 0) == 0) finalizeStart = i + 1;
    }
    ASSERT_GT(reportEnd, 0u);
    ASSERT_GT(finalizeStart, 0u);
    for (const Shown& s : shown) {
        if (s.linesBefore < reportEnd) {
            EXPECT_LT(s.value, bar->maximum()) << "full before the report, after " << s.linesBefore << " lines";
        }
    }
    // The parse does not fill it: when finalize begins, the bar is past its
    // half and short of its end; and it showed values below its half before.
    const auto before = [&](std::size_t lines) {
        int v = -1;
        for (const Shown& s : shown)
            if (s.linesBefore < lines) v = s.value;
        return v;
    };
    const int atFinalize = before(finalizeStart);
    EXPECT_GT(atFinalize, bar->maximum() / 2);
    EXPECT_LT(atFinalize, bar->maximum());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
        return s.value > 0 && s.value < bar->maximum() / 3;
    }));
    // At the end: full, then hidden with the work done.
    EXPECT_EQ(shown.back().value, bar->maximum());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(guitest::statusText(window), "Ready");
}
