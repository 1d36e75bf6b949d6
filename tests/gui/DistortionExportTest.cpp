// "&Error plots" > "&Export distortion...": the per-face table written after
// a measurement, the box without one, and the "Save" box with the old file
// kept when the file cannot be written whole.

#include <sys/resource.h>

#include <QDir>
#include <QStatusBar>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "distortion/Distortion.h"
#include "distortion/DistortionCsv.h"
#include "distortion/ErrorPlotsUI.h"
#include "mesh/Mesh.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// The unit square as faces (0,1,2) and (0,2,3), its texture stretched at
// the top.
constexpr const char* kSquareObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 2\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// The same faces without texture coordinates.
constexpr const char* kNoUVObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";

const QString kBoxText = QStringLiteral("The distortion must be computed first.");

std::string fileText(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DistortionExportTest : public WindowTest {
protected:
    ErrorPlotsUI* plots() { return ui->errorPlots.get(); }

    void openText(const char* name, const char* content) {
        ConsoleCapture quiet;
        open(writeFile(name, content));
        ASSERT_NE(ui->mesh, nullptr);
    }

    void compute() {
        ConsoleCapture quiet;
        findItem(plots()->errorMenu, "&Compute distorion")->trigger();
    }

    // The menu item, its file dialog answered with `name` (empty: cancel).
    void exportTo(const QString& name) {
        script.fileNames.push_back(name);
        QAction* item = findItem(plots()->errorMenu, "&Export distortion...");
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        ConsoleCapture quiet;
        item->trigger();
    }

    // What the core writer makes of the open mesh, measured afresh.
    std::string expectedText() {
        console::ScopedSink quiet([](console::Stream, std::string_view) {});
        const distortion::Measures m = distortion::measureDistortion(*ui->mesh);
        std::ostringstream out;
        distortion::writeDistortionCsv(out, *ui->mesh, m);
        return out.str();
    }

    static QStringList files(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
};

}  // namespace

TEST_F(DistortionExportTest, WritesTheTableOfTheLastMeasurement) {
    openText("square.obj", kSquareObj);
    compute();
    ASSERT_TRUE(plots()->hasMeasures());
    const QString name = dir.filePath("square.csv");
    std::vector<QString> statuses;
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window,
                     [&](const QString& text) { statuses.push_back(text); });
    exportTo(name);
    EXPECT_TRUE(script.boxes.empty());
    ASSERT_EQ(script.saveParents.size(), 1u);
    EXPECT_EQ(script.saveParents[0], window);
    EXPECT_EQ(script.filters.back(), "CSV files (*.csv);;All Files (*.*)");
    const std::string text = fileText(name);
    EXPECT_EQ(text, expectedText());
    // The header and one row per face, the measures the plots use.
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::string(distortion::kCsvHeader) + "\r");
    for (int i = 0; i < 2; ++i) {
        std::istringstream fields(rows[static_cast<std::size_t>(i) + 1]);
        std::string face, qc;
        std::getline(fields, face, ',');
        std::getline(fields, qc, ',');
        EXPECT_EQ(face, std::to_string(i));
        EXPECT_EQ(std::stod(qc), plots()->measures.quasiConformal[static_cast<std::size_t>(i)]) << qc;
    }
    EXPECT_EQ(statuses, (std::vector<QString>{"Saving " + name, "Ready"}));
    EXPECT_EQ(statusText(window), "Ready");
    // The measures and the plot menu stay as they were.
    EXPECT_TRUE(plots()->hasMeasures());
    EXPECT_TRUE(plots()->item(1)->isEnabled());

    // Cancelling the file dialog writes nothing and shows nothing.
    exportTo(QString());
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(files(dir.path()), QStringList({"square.csv", "square.obj"}));
}

// No document, one not measured yet, one without texture coordinates, one
// closed after its measurement: the box, and no file dialog.
TEST_F(DistortionExportTest, WithoutMeasuresTheBoxSaysToComputeThemFirst) {
    const struct {
        const char* what;
        std::function<void()> before;
    } rows[] = {
        {"no document", [] {}},
        {"not measured", [this] { openText("square.obj", kSquareObj); }},
        {"no texture coordinates",
         [this] {
             openText("plain.obj", kNoUVObj);
             compute();
         }},
        {"closed after measuring",
         [this] {
             openText("square.obj", kSquareObj);
             compute();
             ASSERT_TRUE(plots()->hasMeasures());
             findItem(ui->fileMenu, "&Close")->trigger();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        script.fileNames.clear();  // the name the last row's export never asked for
        row.before();
        script.boxes.clear();
        script.filters.clear();
        exportTo(dir.filePath("never.csv"));
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Export distortion");
        EXPECT_EQ(script.boxes[0].text, kBoxText);
        EXPECT_EQ(script.boxes[0].parent, window);
        EXPECT_TRUE(script.filters.empty());  // no file dialog
        EXPECT_FALSE(QFile::exists(dir.filePath("never.csv")));
    }
}

// A missing folder, a full device, and a write cut short by the file size
// limit: the "Save" box, and the file that was there is still whole.
TEST_F(DistortionExportTest, AFileThatCannotBeWrittenWholeGetsTheSaveBoxAndTheOldFileStays) {
    openText("square.obj", kSquareObj);
    compute();
    const QString old = dir.filePath("old");
    const QString full = dir.filePath("full");
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(QDir().mkpath(full));
    std::filesystem::create_symlink("/dev/full", (full + "/a.csv").toStdString());
    const QString oldFile = old + "/a.csv";
    std::ofstream(QFile::encodeName(oldFile).toStdString()) << "old\n";

    const struct {
        const char* what;
        QString name;
        bool limitSize;
    } rows[] = {
        {"missing folder", dir.filePath("no/such/folder/a.csv"), false},
        {"full device", full + "/a.csv", false},
        {"file size limit", oldFile, true},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        script.boxes.clear();
        rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        if (row.limitSize) {
            rlimit small = before;
            small.rlim_cur = 8;  // less than the header
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        exportTo(row.name);
        if (row.limitSize) {
            ::setrlimit(RLIMIT_FSIZE, &before);
        }
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "Save");
        EXPECT_EQ(script.boxes[0].text, row.name + "\nError saving file.");
        EXPECT_EQ(script.boxes[0].parent, window);
        EXPECT_EQ(script.boxes[0].status, "Ready");
        EXPECT_EQ(fileText(oldFile), "old\n");
        EXPECT_EQ(statusText(window), "Ready");
    }
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(files(old), QStringList({"a.csv"}));  // no temporary file left behind
    // The next export to the same name writes it whole.
    script.boxes.clear();
    exportTo(oldFile);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(fileText(oldFile), expectedText());
}
