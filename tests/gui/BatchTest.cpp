// The subcommands from the shell against the window: `vedu report` and
// `vedu measure` print, byte for byte, what the window's console shows for
// the same files, plus their own result lines; they run with no display at
// all; and their exit status says whether every file was read and written.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Console.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::kNonManifoldObj;
using guitest::kStripObj;
using guitest::WindowTest;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program as a shell would on a machine without any display: no X,
// no Wayland, no platform plugin asked for.
Outcome runHeadless(const QStringList& arguments, const QString& workDir = QString()) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) env.remove(name);
    program.setProcessEnvironment(env);
    if (!workDir.isEmpty()) program.setWorkingDirectory(workDir);
    program.start(VEDU_BINARY, arguments);
    Outcome run;
    if (!program.waitForStarted(30000) || !program.waitForFinished(120000)) {
        ADD_FAILURE() << "vedu did not finish: " << arguments.join(' ').toStdString();
        program.kill();
        program.waitForFinished(30000);
        return run;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput().toStdString();
    run.err = program.readAllStandardError().toStdString();
    return run;
}

QStringList fixtureMeshes() {
    QDir dir(QStringLiteral(VEDU_FIXTURES_DIR "/real"));
    QStringList files;
    for (const QString& name : dir.entryList({"*.obj"}, QDir::Files, QDir::Name)) files << dir.filePath(name);
    return files;
}

// A triangle whose third corner names a vertex that does not exist.
constexpr const char* kBadIndexObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n";
// A CON header that is not two integers.
constexpr const char* kBadHeaderCon = "three 1\nf 1 2 3 1 1 1\n";
// The strip with texture coordinates whose top corners are swapped, so that
// faces 1 and 3 are flipped:
//
//   v4 ---- v5 ---- v6        vt: v4 (2, 1)  v5 (1, 1)  v6 (0, 1)
//   |  1  /  |  3  /  |           v1 (0, 0)  v2 (1, 0)  v3 (2, 0)
//   |   /  0 |   /  2 |
//   v1 ---- v2 ---- v3
constexpr const char* kStripUvObj =
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
    "vt 0 0\nvt 1 0\nvt 2 0\nvt 2 1\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 5/5\nf 1/1 5/5 4/4\nf 2/2 3/3 6/6\nf 2/2 6/6 5/5\n";

class BatchTest : public WindowTest {
protected:
    // Opens `files` one after the other through File > Open in the window
    // and returns what a `vedu report` of the same files must print: the
    // window's console, each file followed by the box's text (if one came
    // up) on stderr and its result line on stdout. `result` gives each
    // file's code as the test expects it. `withSeams`: through File > Open
    // with UV seams instead.
    Outcome windowReport(const QStringList& files, const std::vector<int>& results, bool measure = false,
                         bool withSeams = false) {
        Outcome expected;
        expected.exitCode = 0;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const std::size_t boxesBefore = script.boxes.size();
            ConsoleCapture console;
            if (withSeams) {
                openWithSeams(files[i]);
            } else {
                open(files[i]);
            }
            expected.out += console.outText();
            expected.err += console.errText();
            const std::string name = console::printable(files[i].toStdString());
            if (script.boxes.size() > boxesBefore) {
                // The box's last line: its text without the file name before it.
                const QString text = script.boxes.back().text;
                expected.err += "vedu: " + name + ": " + text.section('\n', -1).toStdString() + "\n";
            }
            expected.out += "vedu: " + name + ": result " + std::to_string(results[static_cast<std::size_t>(i)]) + "\n";
            if (results[static_cast<std::size_t>(i)] != 10) expected.exitCode = 1;
            if (measure) {
                ConsoleCapture summary;
                QMenu* plots = ui->errorPlots->errorMenu;
                findItem(plots, "&Compute distorion")->trigger();
                expected.out += summary.outText();
                expected.err += summary.errText();
            }
        }
        return expected;
    }

    void expectSame(const Outcome& got, const Outcome& expected, const std::string& what) {
        EXPECT_EQ(got.out, expected.out) << what;
        EXPECT_EQ(got.err, expected.err) << what;
        EXPECT_EQ(got.exitCode, expected.exitCode) << what;
    }
};

}  // namespace

TEST_F(BatchTest, ReportPrintsTheWindowsConsoleForEveryFixture) {
    const QStringList files = fixtureMeshes();
    ASSERT_GE(files.size(), 8);
    const Outcome expected = windowReport(files, std::vector<int>(static_cast<std::size_t>(files.size()), 10));
    ASSERT_NE(expected.out.find("* Faces:"), std::string::npos);
    expectSame(runHeadless(QStringList{"report"} + files), expected, "all fixtures in one run");
    // One file a run, as a job runner starts it, gives the same, piece by piece.
    std::string out;
    for (const QString& f : files) out += runHeadless({"report", f}).out;
    EXPECT_EQ(out, expected.out);
}

TEST_F(BatchTest, ReportOfBadInputsMatchesTheWindowAndNamesTheFile) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // name, content (null: no such file)
        std::vector<int> results;
    };
    const std::vector<Case> cases = {
        {"no such file", {{"missing.obj", nullptr}}, {12}},
        {"non-manifold", {{"fan.obj", kNonManifoldObj}}, {11}},
        {"index out of range", {{"bad.obj", kBadIndexObj}}, {12}},
        {"broken CON header", {{"bad.con", kBadHeaderCon}}, {12}},
        {"ending not listed", {{"strip.txt", kStripObj}}, {12}},
        {"ending in capitals", {{"strip.OBJ", kStripObj}}, {12}},
        {"texture coordinates without a mesh", {{"uv.vt", "a 0 0\n"}}, {12}},
        {"a failed mesh drops the one before",
         {{"strip.obj", kStripObj}, {"fan.obj", kNonManifoldObj}, {"uv.vt", "a 0 0\n"}},
         {10, 11, 12}},
        {"side files add to the mesh before them",
         {{"strip.obj", kStripUvObj}, {"marks.fc", "0 3 9\n"}, {"uv.vt", "a 0 0\nb 1 0\nc 2 0\nd 0 1\ne 1 1\nf 2 1\n"}},
         {10, 10, 10}},
        {"a file name with a line end and an escape", {{"odd\n\x1b[2Jname.obj", kStripObj}}, {10}},
    };
    for (const Case& c : cases) {
        ui->closeDoc();  // each case starts with no document, as a new process does
        QStringList paths;
        for (const auto& [name, content] : c.files) {
            paths << (content != nullptr ? writeFile(name, content) : dir.filePath(name));
        }
        const Outcome expected = windowReport(paths, c.results);
        const Outcome got = runHeadless(QStringList{"report"} + paths);
        expectSame(got, expected, c.what);
        if (c.results.back() != 10) {
            // The message on stderr names the file.
            EXPECT_NE(got.err.find("vedu: " + paths.back().toStdString() + ": "), std::string::npos) << c.what;
        }
    }
}

TEST_F(BatchTest, MeasurePrintsTheWindowsReportAndSummary) {
    QStringList files = fixtureMeshes();
    files << writeFile("strip.obj", kStripUvObj) << writeFile("plain.obj", kStripObj)
          << dir.filePath("missing.obj");
    std::vector<int> results(static_cast<std::size_t>(files.size()), 10);
    results.back() = 12;
    const Outcome expected = windowReport(files, results, true);
    for (const char* line : {"Average quasi conformal: ", "Mesh has no UV. \n", "No mesh loaded. \n"}) {
        ASSERT_NE(expected.out.find(line), std::string::npos) << line;
    }
    expectSame(runHeadless(QStringList{"measure"} + files), expected, "measure");
    // With a bound on the threads the figures are the same.
    expectSame(runHeadless(QStringList{"measure", "--threads", "1"} + files), expected, "measure --threads 1");
}

TEST_F(BatchTest, MeasureWithSeamsPrintsWhatTheWindowShowsAfterOpenWithUvSeams) {
    const QStringList files = fixtureMeshes();
    const Outcome expected =
        windowReport(files, std::vector<int>(static_cast<std::size_t>(files.size()), 10), true, true);
    ASSERT_NE(expected.out.find(" seam edges.\n"), std::string::npos) << "no fixture has seams";
    QStringList arguments{"measure"};
    for (const QString& f : files) arguments << "--seams" << f;
    expectSame(runHeadless(arguments), expected, "measure --seams");
}

TEST(Batch, ExitStatusTellsSuccessFailureAndUsage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mesh = dir.filePath("strip.obj");
    {
        QFile f(mesh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStripUvObj);
    }
    const QString missing = dir.filePath("missing.obj");
    const QString noFolder = dir.filePath("no/such/folder/out.obj");
    struct Case {
        QStringList arguments;
        int status;
        const char* errContains;  // on stderr; empty: stderr must hold no "vedu:" line
    };
    const std::vector<Case> cases = {
        {{"report", mesh}, 0, ""},
        {{"report", mesh, missing}, 1, "missing.obj: Error loading file."},
        {{"measure", mesh, "--table", dir.filePath("t.csv"), "--csv", dir.filePath("per-face")}, 0, ""},
        {{"measure", mesh, "--table", noFolder}, 1, "out.obj: Error saving file."},
        {{"convert", mesh, dir.filePath("copy.obj")}, 0, ""},
        {{"convert", mesh, noFolder}, 1, "out.obj: Error saving file."},
        {{"convert", mesh, dir.filePath("uv.xml")}, 0, ""},
        {{"convert", missing, dir.filePath("copy2.obj")}, 1, "missing.obj: Error loading file."},
        {{"report"}, 2, "report needs at least one FILE"},
        {{"report", "--frobnicate", mesh}, 2, "unknown option '--frobnicate'"},
        {{"report", "--csv", dir.filePath("x"), mesh}, 2, "unknown option '--csv'"},
        {{"measure", mesh, "--threads", "0"}, 2, "--threads needs a whole number"},
        {{"measure", mesh, "--threads"}, 2, "--threads needs a value"},
        {{"convert", mesh}, 2, "convert takes two files"},
        {{"convert", mesh, dir.filePath("picture.png")}, 2, "picture.png: EPS and PNG pictures"},
        {{"convert", mesh, dir.filePath("picture.eps")}, 2, "picture.eps: EPS and PNG pictures"},
        {{"convert", mesh, dir.filePath("out.txt")}, 2, "OUT must end in"},
        {{"report", mesh, "--seams"}, 2, "--seams needs a value"},
        {{"convert", mesh, "--seams", dir.filePath("seams.obj")}, 2, "--seams names the file to read (IN), not OUT"},
    };
    for (const Case& c : cases) {
        const std::string what = c.arguments.join(' ').toStdString();
        const Outcome run = runHeadless(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << what << "\n" << run.err;
        if (*c.errContains != '\0') {
            EXPECT_NE(run.err.find(c.errContains), std::string::npos) << what << "\n" << run.err;
        } else {
            EXPECT_EQ(run.err.find("vedu:"), std::string::npos) << what << "\n" << run.err;
        }
        // A usage error reads nothing: no "Mesh" line.
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << what;
        }
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("per-face/strip.csv")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("picture.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.txt")));
    EXPECT_EQ(runHeadless({"report", "--help"}).exitCode, 0);
}

TEST_F(BatchTest, ConvertWritesWhatTheSaveCommandsWrite) {
    const QString mesh = writeFile("strip.obj", kStripUvObj);
    open(mesh);
    ASSERT_NE(ui->mesh, nullptr);
    // The window's own saves of the same document, through the real menu
    // item and the parameterization save.
    for (const char* ending : {".obj", ".n", ".xml", ".spa", ".vt", ".fc"}) {
        const QString windowFile = dir.filePath(QString("window") + ending);
        const QString shellFile = dir.filePath(QString("shell") + ending);
        script.fileNames.push_back(windowFile);
        const bool meshSave = std::string(ending) == ".obj" || std::string(ending) == ".n";
        if (meshSave) {
            findItem(ui->fileMenu, "&Save Mesh")->trigger();
        } else {
            ui->saveUV();
        }
        const Outcome run = runHeadless({"convert", mesh, shellFile});
        EXPECT_EQ(run.exitCode, 0) << ending << run.err;
        const QString suffix = std::string(ending) == ".spa" ? ".xml" : "";
        QFile a(windowFile + suffix);
        QFile b(shellFile + suffix);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << ending;
        ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << ending;
        const QByteArray bytes = a.readAll();
        EXPECT_FALSE(bytes.isEmpty()) << ending;
        EXPECT_EQ(bytes, b.readAll()) << ending;
        EXPECT_NE(run.out.find("vedu: " + shellFile.toStdString() + ": result 10\n"), std::string::npos) << ending;
    }
    EXPECT_TRUE(script.boxes.empty());
    // The converted OBJ opens as the same mesh: the same console but for
    // the file's name.
    const Outcome again = runHeadless({"report", dir.filePath("shell.obj")});
    const Outcome first = runHeadless({"report", mesh});
    EXPECT_EQ(again.exitCode, 0);
    const auto body = [](const std::string& out) {
        const std::size_t from = out.find('\n', 1);
        return out.substr(from, out.rfind("vedu:") - from);
    };
    EXPECT_NE(body(first.out).find("Flipped triangle 1\n"), std::string::npos) << first.out;
    EXPECT_EQ(body(again.out), body(first.out));
    EXPECT_EQ(again.err, first.err);
}
