// Beyond the menus: files given on the command line and dropped on the
// window, progress of long work in the status bar, the parameterization
// save in the File menu, --help and --version.

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QUrl>

#include "GuiTestSupport.h"
#include "app/ProgressDisplay.h"
#include "mesh/Mesh.h"

using guitest::findItem;
using guitest::kStripObj;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// Runs the program with `arguments` until `done(stdout so far)` holds, then
// ends it. The standard output it wrote.
QString runUntil(const QStringList& arguments, const std::function<bool(const QString&)>& done) {
    QProcess program;
    program.start(VEDU_BINARY, arguments);
    EXPECT_TRUE(program.waitForStarted(30000));
    QString out;
    while (!done(out) && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += QString::fromLocal8Bit(program.readAllStandardOutput());
    }
    program.kill();
    program.waitForFinished(30000);
    return out + QString::fromLocal8Bit(program.readAllStandardOutput());
}

// An OBJ torus of 2 n m triangles, one vt per vertex.
QByteArray torusObj(int n, int m) {
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double u = 2 * M_PI * i / n;
            const double v = 2 * M_PI * j / m;
            text += "v " + QByteArray::number((2 + std::cos(v)) * std::cos(u), 'g', 9) + ' ' +
                    QByteArray::number((2 + std::cos(v)) * std::sin(u), 'g', 9) + ' ' +
                    QByteArray::number(std::sin(v), 'g', 9) + "\nvt " + QByteArray::number(double(i) / n, 'g', 9) +
                    ' ' + QByteArray::number(double(j) / m, 'g', 9) + '\n';
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const QByteArray a = QByteArray::number(i * m + j + 1);
            const QByteArray b = QByteArray::number(((i + 1) % n) * m + j + 1);
            const QByteArray c = QByteArray::number(((i + 1) % n) * m + (j + 1) % m + 1);
            const QByteArray d = QByteArray::number(i * m + (j + 1) % m + 1);
            text += "f " + a + '/' + a + ' ' + b + '/' + b + ' ' + c + '/' + c + "\nf " + a + '/' + a + ' ' + c + '/' +
                    c + ' ' + d + '/' + d + '\n';
        }
    }
    return text;
}

}  // namespace

TEST(Program, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "--version", "-h"}) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(env);
        program.start(VEDU_BINARY, {QString(option)});
        ASSERT_TRUE(program.waitForFinished(30000)) << option;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(program.exitCode(), 0) << option;
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        if (std::string(option) == "--version") {
            // The version, then the licence.
            EXPECT_TRUE(out.startsWith("vedu " VEDU_VERSION "\nCopyright (c) 2026 The Vedu developers\nMIT License"))
                << out.toStdString();
        } else {
            EXPECT_TRUE(out.startsWith("Usage: vedu [toolkit options] [FILE...]\n")) << out.toStdString();
            // Every subcommand, its options and the exit statuses.
            for (const char* text : {"vedu report FILE...", "vedu measure FILE... [--csv DIR] [--table FILE.csv]",
                                     "vedu convert IN OUT", "--threads N", "Exit status: 0"}) {
                EXPECT_TRUE(out.contains(text)) << text;
            }
            EXPECT_FALSE(out.contains("flatten")) << out.toStdString();
        }
        EXPECT_TRUE(program.readAllStandardError().isEmpty()) << option;
    }
}

TEST(Program, OpensTheFilesOfItsCommandLineInOrder) {
    QTemporaryDir dir;
    const QString mesh = dir.filePath("strip.obj");
    const QString marks = dir.filePath("marks.fc");
    {
        QFile f(mesh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStripObj);
        QFile g(marks);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("0 1\n");
    }
    // One file: the mesh is read and reported.
    const QString one = runUntil({mesh}, [](const QString& out) { return out.contains("* Vertices: 6"); });
    EXPECT_TRUE(one.startsWith("\nMesh " + mesh + "\n")) << one.toStdString();
    EXPECT_TRUE(one.contains("* Faces:    4\n")) << one.toStdString();

    // Two files: the mesh, then its side file, in that order; a toolkit
    // option among them is the toolkit's.
    const QString two = runUntil({"-platform", "xcb", mesh, marks},
                                 [&](const QString& out) { return out.contains("\nMesh " + marks + "\n"); });
    const qsizetype report = two.indexOf("* Faces:    4");
    const qsizetype side = two.indexOf("\nMesh " + marks + "\n");
    EXPECT_GE(report, 0) << two.toStdString();
    EXPECT_GT(side, report) << two.toStdString();
    EXPECT_FALSE(two.contains("\nMesh xcb")) << two.toStdString();
}

TEST_F(WindowTest, DroppedFilesOpenInOrder) {
    const QString mesh = writeFile("strip.obj", kStripObj);
    const QString marks = writeFile("marks.fc", "1 3");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mesh), QUrl::fromLocalFile(marks)});

    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_NE(ui->mesh, nullptr);
    std::vector<bool> textured;
    for (const Face* f : ui->mesh->faces) textured.push_back(f->textured);
    EXPECT_EQ(textured, std::vector<bool>({false, true, false, true}));
    EXPECT_EQ(statusText(window), "Ready");

    // Something that is no local file is not taken.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/mesh.obj")});
    QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(WindowTest, OpeningALargeFileShowsItsProgress) {
    const QString name = dir.filePath("torus.obj");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(torusObj(800, 500));  // 800 000 triangles, about 50 MB
        ASSERT_GT(f.size(), 40 << 20);
    }
    QProgressBar* bar = window->progressBar();
    EXPECT_FALSE(bar->isVisible());
    // The bar from the start and painted often: this read is quickly done.
    struct QuickTiming {
        ProgressDisplay::Timing usual = ProgressDisplay::setTiming({.showAfterMs = 0, .paintEveryMs = 1});
        ~QuickTiming() { ProgressDisplay::setTiming(usual); }
    } quick;
    // A timer reads the bar while the file is read: the window keeps
    // running its timers and painting, without taking input.
    std::vector<int> seen;
    int barPaints = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (bar->isVisible()) seen.push_back(bar->value());
    });
    struct PaintCounter : QObject {
        int* paints;
        explicit PaintCounter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&barPaints);
    bar->installEventFilter(&counter);
    timer.start(1);
    open(name);
    timer.stop();
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->faceCount(), 800000);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), bar->maximum());
    EXPECT_EQ(seen.back(), bar->maximum());  // it reached its end
    EXPECT_GT(barPaints, 1);
    EXPECT_FALSE(bar->isVisible());  // and went away with the work
    EXPECT_EQ(statusText(window), "Ready");
}

TEST_F(WindowTest, SaveParameterizationFollowsSaveMeshAndExitStaysLast) {
    // As the menu shows them, separators left out.
    QStringList items;
    for (QAction* a : ui->fileMenu->actions()) {
        if (!a->isSeparator()) items << a->text();
    }
    ASSERT_FALSE(items.isEmpty());
    const qsizetype saveMesh = items.indexOf("&Save Mesh");
    ASSERT_GE(saveMesh, 0);
    EXPECT_EQ(items.value(saveMesh + 1), "Save &Parameterization...");
    EXPECT_EQ(items.count("Save &Parameterization..."), 1);
    EXPECT_EQ(items.back(), "&Exit");
    EXPECT_EQ(ui->fileMenu->actions().back()->text(), "&Exit");  // no separator after it either
}

TEST_F(WindowTest, SaveParameterizationIsInTheFileMenu) {
    open(writeFile("strip.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0.5 1\nf 1/1 2/2 3/3\n"));
    ASSERT_NE(ui->mesh, nullptr);
    QAction* item = findItem(ui->fileMenu, "Save &Parameterization...");
    ASSERT_NE(item, nullptr);
    const QString name = dir.filePath("uv.xml");
    script.fileNames.push_back(name);
    item->trigger();
    EXPECT_EQ(script.filters.back(), "Pelmix xml (*.xml);;All Files (*.*)");
    QFile written(name);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "<parameterization>\n0 0, \n1 0, \n0.5 1, \n\n</parameterization>\n");
    EXPECT_TRUE(script.boxes.empty());
}
