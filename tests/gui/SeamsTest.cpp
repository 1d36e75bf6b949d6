// File > "Open with UV seams...": the menu item, the open through the same
// road as File > Open, saving the seams, and "--seams FILE" on the command
// line.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "GuiTestSupport.h"
#include "app/Startup.h"
#include "io/ObjReader.h"
#include "mesh/Mesh.h"
#include "ui/MenuItems.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// Two triangles on a square whose shared edge 2-3 is a seam: the corners of
// the second name other coordinates at vertex 2.
constexpr const char* kSeamSquare =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
    "vt 0 0\nvt 0.1 0\nvt 0 1\nvt 1 1\nvt 0.3 0.7\n"
    "f 1/1 2/2 3/3\nf 2/5 4/4 3/3\n";

// Adds nothing to WindowTest; the class exists so that these tests run under a suite name of their
// own with the inherited window, `script` and `dir`.
class SeamsTest : public WindowTest {};

}  // namespace

TEST_F(SeamsTest, TheItemFollowsOpenAndOpensTheCutMeshAsTheDocument) {
    const QList<QAction*> items = ui->fileMenu->actions();
    const auto open = std::find(items.begin(), items.end(), findItem(ui->fileMenu, "&Open"));
    ASSERT_NE(open, items.end());
    // Must hold before the next line dereferences the item after Open.
    ASSERT_NE(open + 1, items.end());
    EXPECT_EQ((*(open + 1))->text(), "Open with UV &seams...");

    const QString name = writeFile("square.obj", kSeamSquare);
    std::string out;
    {
        // The capture covers just this open, and its text is copied out before the block ends, so
        // the checks below run with the console released.
        ConsoleCapture capture;
        openWithSeams(name);
        out = capture.outText();
    }
    EXPECT_EQ(script.filters, std::vector<QString>({"Wavefront OBJ (*.obj);;All Files (*.*)"}));
    EXPECT_TRUE(script.boxes.empty());
    // With a start position of 0, rfind can match at the very beginning only, so this is a "starts
    // with" check that lets further output follow.
    EXPECT_EQ(out.rfind("\nMesh " + name.toStdString() + "\nSplit 2 vertices along 1 seam edges.\n", 0), 0u) << out;
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->vertexCount(), 6);
    // Both ends of the seam edge lie on the border of the square, so the cut parts the triangles
    // completely: vertices 1 and 2 each get a copy, appended as 4 and 5, which makes 4 + 2 = 6.
    EXPECT_EQ(ui->mesh->originalIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 2}));
    // The copy of vertex 1 carries the coordinate that the second triangle names there, "2/5".
    EXPECT_EQ(ui->mesh->vertices[4]->texCoord, Vector3(0.3, 0.7, 0));
    EXPECT_EQ(statusText(window), "Ready");
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

    // File > Save Mesh keeps the seams: the four vertices of the file, six
    // texture coordinates.
    const QString saved = dir.filePath("saved.obj");
    script.fileNames.push_back(saved);
    findItem(ui->fileMenu, "&Save Mesh")->trigger();
    EXPECT_TRUE(script.boxes.empty());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // "\nv " cannot match a vertex on the first line of the file, hence the extra one; the space
    // keeps "vt" lines out of the count.
    EXPECT_EQ(text.count(QStringLiteral("\nv ")) + (text.startsWith("v ") ? 1 : 0), 4) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("vt ")), 6) << text.toStdString();
    // The last corner was 3/3 in the source. It comes back as 3/6 because the copy of that vertex
    // writes a coordinate of its own, while the position index returns to the original vertex.
    EXPECT_TRUE(text.endsWith("f 1/1 2/2 3/3\nf 2/5 4/4 3/6\n")) << text.toStdString();

    // File > Open of the same file keeps one coordinate per vertex.
    script.fileNames.push_back(name);
    findItem(ui->fileMenu, "&Open")->trigger();
    ASSERT_NE(ui->mesh, nullptr);
    EXPECT_EQ(ui->mesh->vertexCount(), 4);
    EXPECT_TRUE(ui->mesh->originalIndex.empty());
}

TEST_F(SeamsTest, AFailedOpenShowsTheBoxesOfAPlainOpen) {
    openWithSeams(dir.filePath("missing.obj"));
    // Stops the test before boxes[0] is read from an empty list. The boxes pile up over the test,
    // so the second failure is found at index 1.
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Open");
    EXPECT_EQ(script.boxes[0].text, dir.filePath("missing.obj") + "\nError loading file.");
    EXPECT_EQ(ui->mesh, nullptr);

    openWithSeams(writeFile("bad.obj", guitest::kNonManifoldObj));
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].text, "Cannot load non-manifold mesh");
    EXPECT_EQ(ui->mesh, nullptr);
    EXPECT_EQ(statusText(window), "Ready");

    // A cancelled dialog does nothing.
    findItem(ui->fileMenu, "Open with UV &seams...")->trigger();
    // No name was queued for this dialog, and the count stays at the two boxes of the failures
    // above.
    EXPECT_EQ(script.boxes.size(), 2u);
}

TEST(SeamsCommandLine, SeamsNamesTheFileAfterIt) {
    // The first entry is the program's name and yields no file. "--" ends the options, so the
    // "--seams" after it is an ordinary file name.
    const auto files = filesToOpenWithSeams({"vedu", "a.obj", "--seams", "b.obj", "--", "--seams"});
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ((*files)[0].name, "a.obj");
    EXPECT_FALSE((*files)[0].withSeams);
    EXPECT_EQ((*files)[1].name, "b.obj");
    EXPECT_TRUE((*files)[1].withSeams);
    EXPECT_EQ((*files)[2].name, "--seams");
    EXPECT_FALSE((*files)[2].withSeams);
    EXPECT_EQ(filesToOpen({"vedu", "--seams", "b.obj"}), QStringList({"b.obj"}));
    EXPECT_FALSE(filesToOpenWithSeams({"vedu", "a.obj", "--seams"}).has_value());
}

TEST(SeamsCommandLine, TheProgramOpensTheFileWithSeams) {
    QTemporaryDir dir;
    const QString mesh = dir.filePath("square.obj");
    {
        // The file is closed, and so flushed, at the end of this block, before the program starts
        // to read it.
        QFile f(mesh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSeamSquare);
    }
    QProcess program;
    program.start(VEDU_BINARY, {"--seams", mesh});
    ASSERT_TRUE(program.waitForStarted(30000));
    QString out;
    // Output can arrive in pieces, so it is gathered until the vertex count shows up or the
    // program ends; the short wait lets both conditions be looked at again.
    while (!out.contains("* Vertices:") && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += QString::fromLocal8Bit(program.readAllStandardOutput());
    }
    // The program is still running once the text has arrived, so it is ended here and then waited
    // for.
    program.kill();
    program.waitForFinished(30000);
    EXPECT_TRUE(out.startsWith("\nMesh " + mesh + "\nSplit 2 vertices along 1 seam edges.\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("* Vertices: 6\n")) << out.toStdString();

    // Without a file after it, a usage error.
    QProcess dangling;
    dangling.start(VEDU_BINARY, {"--seams"});
    // Here the program has to end by itself, since the exit code is what is checked.
    ASSERT_TRUE(dangling.waitForFinished(30000));
    EXPECT_EQ(dangling.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(dangling.readAllStandardError()).contains("--seams")) << "";
}
