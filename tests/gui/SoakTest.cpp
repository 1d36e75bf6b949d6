// A long session in one process: a real mesh opened, drawn in every mode,
// measured, saved and closed a thousand times. Whatever a round allocates
// must be given back: the process's own memory after the first hundred
// rounds stays flat.

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Mesh.h"

using guitest::ConsoleCapture;
using guitest::anonymousBytes;
using guitest::findItem;
using guitest::WindowTest;

// Drives the window through its menu actions, with file names queued in `script` for the open and
// save steps. The actions are looked up once, then each round repeats the same order: open, draw,
// measure, save, close. Memory is sampled at the end of a round, and the peak of the later rounds
// is held against one baseline.
TEST_F(WindowTest, AThousandRoundsKeepTheMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in its quarantine";
#endif
    const QString mesh = QString::fromStdString(testmeshes::fixturePath("spot_triangulated.obj"));
    const QString saved = dir.filePath("saved.obj");
    GLViewer* view = window->glViewer;
    QMenu* plots = ui->errorPlots->errorMenu;
    QMenu* file = ui->fileMenu;
    const auto item = [](QMenu* menu, const char* text) {
        QAction* a = findItem(menu, text);
        EXPECT_NE(a, nullptr) << text;
        return a;
    };
    QAction* const openItem = item(file, "&Open");
    QAction* const saveItem = item(file, "&Save Mesh");
    QAction* const closeItem = item(file, "&Close");
    QAction* const modes[] = {item(ui->viewMenu, "&Mesh"), item(ui->viewMenu, "&Flat Shaded"),
                              item(ui->viewMenu, "&Smooth Shaded")};
    QAction* const uvItem = item(ui->viewMenu, "&Draw UV");
    QAction* const measure = item(plots, "&Compute distorion");
    QAction* const quasiConformal = item(plots, "&Quasi Conformal");

    ConsoleCapture quiet;
    long afterWarmUp = 0;
    long highest = 0;
    for (int round = 0; round < 1000; ++round) {
        // Queued before the trigger, because trigger() runs the connected slots before it returns.
        script.fileNames.push_back(mesh);
        openItem->trigger();
        ASSERT_NE(ui->mesh, nullptr);
        for (QAction* mode : modes) {
            mode->trigger();
            // Renders at once; the loop never returns to the event loop, where a scheduled repaint
            // would run.
            view->grabFramebuffer();
        }
        uvItem->trigger();  // the texture layout, and back
        view->grabFramebuffer();
        uvItem->trigger();
        measure->trigger();
        quasiConformal->trigger();
        view->grabFramebuffer();
        script.fileNames.push_back(saved);
        saveItem->trigger();
        closeItem->trigger();
        view->grabFramebuffer();
        // Captured lines would otherwise pile up over the rounds and count as growth.
        quiet.lines.clear();
        ASSERT_TRUE(script.boxes.empty()) << "round " << round;
        // Rounds count from 0, so 99 is the hundredth; rounds 100 to 999 feed the peak.
        if (round == 99) {
            afterWarmUp = anonymousBytes();
        } else if (round > 99) {
            highest = std::max(highest, anonymousBytes());
        }
    }
    // Allows 2 percent growth: a baseline of 200,000,000 bytes passes up to 204,000,000.
    EXPECT_LE(highest, afterWarmUp + afterWarmUp / 50)
        << "after 100 rounds " << (afterWarmUp >> 10) << " kB, at most " << (highest >> 10) << " kB later";
}
