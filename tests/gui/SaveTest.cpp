// File > Save Mesh and the parameterization save: the writer chosen by file
// ending, the status texts, the "Save" boxes, and files that cannot be
// written whole.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QStatusBar>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "GuiTestSupport.h"
#include "common/TestMeshes.h"
#include "io/MeshWriters.h"
#include "mesh/Mesh.h"

using guitest::findItem;
using guitest::statusText;
using guitest::WindowTest;

namespace {

std::string fileText(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Write>
std::string streamText(Write write) {
    std::ostringstream out;
    write(out);
    return out.str();
}

struct Status {
    QString text;
    Qt::CursorShape cursor;
    bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Status& s) {
    return os << '"' << s.text.toStdString() << "\" cursor " << static_cast<int>(s.cursor);
}

enum class Command { SaveDoc, SaveUV };

class SaveTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window, [this](const QString& text) {
            statuses.push_back({text, window->cursor().shape()});
        });
    }

    // The 3 x 3 grid with its texture coordinates; faces 1 and 4 textured.
    Mesh* openGrid() {
        open(writeFile("grid.obj", testmeshes::kGrid));
        EXPECT_TRUE(script.boxes.empty());
        Mesh* mesh = ui->mesh.get();
        EXPECT_NE(mesh, nullptr);
        for (Face* f : mesh->faces) f->textured = f->index == 1 || f->index == 4;
        statuses.clear();
        return mesh;
    }

    // Runs the command with `name` answered to its file dialog.
    void save(Command command, const QString& name) {
        script.fileNames.push_back(name);
        run(command);
    }

    void run(Command command) {
        if (command == Command::SaveDoc) {
            findItem(ui->fileMenu, "&Save Mesh")->trigger();
        } else {
            ui->saveUV();  // no menu item
        }
    }

    // The files of a folder, sorted.
    static QStringList files(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    std::vector<Status> statuses;
};

QString boxText(Command command, const QString& name) {
    return name + (command == Command::SaveDoc ? "\nError saving file." : "\nError saving UV file.");
}

}  // namespace

TEST_F(SaveTest, SaveMeshWritesTheObjWhileTheWindowIsBusy) {
    Mesh* mesh = openGrid();
    const QString name = dir.filePath("out.obj");
    QAction* item = findItem(ui->fileMenu, "&Save Mesh");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    save(Command::SaveDoc, name);
    EXPECT_EQ(script.filters.back(), "Wavefront OBJ (*.obj);;All Files (*.*)");
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>({ui}));
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(fileText(name), streamText([&](std::ostream& o) { writeObj(o, *mesh); }));
    EXPECT_EQ(statuses, std::vector<Status>({{"Saving " + name, Qt::WaitCursor}, {"Ready", Qt::ArrowCursor}}));
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(ui->mesh.get(), mesh);
}

TEST_F(SaveTest, SaveUVAsksWithItsOwnFilter) {
    openGrid();
    save(Command::SaveUV, dir.filePath("out.xml"));
    EXPECT_EQ(script.filters.back(), "Pelmix xml (*.xml);;All Files (*.*)");
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>({ui}));
    EXPECT_TRUE(script.boxes.empty());
}

// Each ending picks its writer; the others, the pictures not built yet and
// endings in other case get the box and write nothing. Without a document the
// mesh writers refuse, the normals file holds its two tags and the face list
// is empty.
TEST_F(SaveTest, TheEndingPicksTheWriter) {
    using Content = std::function<std::string(const Mesh*)>;
    const Content obj = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeObj(o, *m); }); };
    const Content xml = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeXml(o, *m); }); };
    const Content spa = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeSphericalXml(o, *m); }); };
    const Content vt = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeTexCoords(o, *m); }); };
    const Content normals = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeNormals(o, m); }); };
    const Content faces = [](const Mesh* m) { return streamText([&](std::ostream& o) { writeFaceList(o, m); }); };
    const struct Row {
        Command command;
        const char* name;
        bool document;
        const char* written;  // the file the command writes, or null
        Content content;
    } rows[] = {
        {Command::SaveDoc, "m.obj", true, "m.obj", obj},
        {Command::SaveDoc, "m.n", true, "m.n", normals},
        {Command::SaveDoc, "m.txt", true, nullptr, {}},
        {Command::SaveDoc, "m.OBJ", true, nullptr, {}},
        {Command::SaveDoc, "m.xml", true, nullptr, {}},
        {Command::SaveUV, "m.obj", true, "m.obj", obj},
        {Command::SaveUV, "m.xml", true, "m.xml", xml},
        {Command::SaveUV, "m.spa", true, "m.spa.xml", spa},
        {Command::SaveUV, "m.vt", true, "m.vt", vt},
        {Command::SaveUV, "m.fc", true, "m.fc", faces},
        {Command::SaveUV, "m.n", true, nullptr, {}},
        {Command::SaveUV, "m.txt", true, nullptr, {}},
        {Command::SaveUV, "m.XML", true, nullptr, {}},
        {Command::SaveDoc, "m.obj", false, nullptr, {}},
        {Command::SaveDoc, "m.n", false, "m.n", normals},
        {Command::SaveUV, "m.obj", false, nullptr, {}},
        {Command::SaveUV, "m.xml", false, nullptr, {}},
        {Command::SaveUV, "m.spa", false, nullptr, {}},
        {Command::SaveUV, "m.vt", false, nullptr, {}},
        {Command::SaveUV, "m.fc", false, "m.fc", faces},
    };
    Mesh* mesh = openGrid();
    int run = 0;
    for (const Row& row : rows) {
        const QString folder = dir.filePath(QString::number(run++));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = folder + "/" + row.name;
        SCOPED_TRACE(name.toStdString() + (row.document ? "" : ", no document"));
        if (!row.document && ui->mesh != nullptr) {
            findItem(ui->fileMenu, "&Close")->trigger();
            mesh = nullptr;
        }
        script.boxes.clear();
        statuses.clear();

        save(row.command, name);

        EXPECT_EQ(statuses, std::vector<Status>({{"Saving " + name, Qt::WaitCursor}, {"Ready", Qt::ArrowCursor}}));
        if (row.written != nullptr) {
            EXPECT_TRUE(script.boxes.empty());
            EXPECT_EQ(files(folder), QStringList({row.written}));
            EXPECT_EQ(fileText(folder + "/" + row.written), row.content(mesh));
        } else {
            EXPECT_EQ(files(folder), QStringList());
            ASSERT_EQ(script.boxes.size(), 1u);
            const guitest::Box& box = script.boxes[0];
            EXPECT_EQ(box.title, "Save");
            EXPECT_EQ(box.text, boxText(row.command, name));
            EXPECT_EQ(box.parent, ui);
            EXPECT_EQ(box.status, "Ready");  // shown once the save is over
        }
    }
    EXPECT_EQ(fileText(dir.filePath("14/m.n")), "<normals>\n</normals>\n");
    EXPECT_EQ(fileText(dir.filePath("19/m.fc")), "");
}

// Pictures: ".eps" is the hidden-line drawing in wireframe mode and the
// feedback picture in the shaded modes, ".png" the snapshot; the wireframe
// drawing needs a document.
TEST_F(SaveTest, PicturesByEndingAndDrawMode) {
    const struct Row {
        const char* mode;   // the View item chosen first
        const char* name;
        bool document;
        const char* begins;  // what the file starts with, or null for the box
        const char* holds;   // a line only that writer writes
    } rows[] = {
        {"&Mesh", "wire.eps", true, "%!PS-Adobe-3.0 EPSF-3.0\n", "/C1 { 0.99  0.99  0.99 setrgbcolor } bind def"},
        {"&Flat Shaded", "flat.eps", true, "%!PS-Adobe-3.0 EPSF-3.0\n", "gouraudtriangle"},
        {"&Smooth Shaded", "smooth.eps", true, "%!PS-Adobe-3.0 EPSF-3.0\n", "gouraudtriangle"},
        {"&Smooth Shaded", "view.png", true, "\x89PNG\r\n", nullptr},
        {"&Mesh", "none.eps", false, nullptr, nullptr},
        {"&Smooth Shaded", "none.png", false, "\x89PNG\r\n", nullptr},
    };
    window->glViewer->imageSize.width = 1.0;  // small pictures: 300 pixels wide
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.document && ui->mesh == nullptr) {
            openGrid();
        } else if (!row.document && ui->mesh != nullptr) {
            findItem(ui->fileMenu, "&Close")->trigger();
        }
        findItem(ui->viewMenu, row.mode)->trigger();
        script.boxes.clear();
        const QString name = dir.filePath(row.name);
        save(Command::SaveDoc, name);
        if (row.begins == nullptr) {
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].text, boxText(Command::SaveDoc, name));
            EXPECT_FALSE(QFile::exists(name));
            continue;
        }
        EXPECT_TRUE(script.boxes.empty());
        const std::string text = fileText(name);
        EXPECT_EQ(text.rfind(row.begins, 0), 0u);
        if (row.holds != nullptr) {
            EXPECT_NE(text.find(row.holds), std::string::npos);
        }
    }
}

// A full device, a missing folder, and a write cut short by the file size
// limit: the box, and the file that was there is still whole.
TEST_F(SaveTest, AFileThatCannotBeWrittenWholeGetsTheBoxAndTheOldFileStays) {
    for (Face* f : openGrid()->faces) f->textured = true;  // a face list of 16 bytes
    const struct {
        Command command;
        const char* name;
        const char* written;
    } rows[] = {
        {Command::SaveDoc, "a.obj", "a.obj"}, {Command::SaveDoc, "a.n", "a.n"},
        {Command::SaveUV, "b.obj", "b.obj"},  {Command::SaveUV, "b.xml", "b.xml"},
        {Command::SaveUV, "b.spa", "b.spa.xml"}, {Command::SaveUV, "b.vt", "b.vt"},
        {Command::SaveUV, "b.fc", "b.fc"},
    };
    const QString full = dir.filePath("full");
    const QString old = dir.filePath("old");
    ASSERT_TRUE(QDir().mkpath(full));
    ASSERT_TRUE(QDir().mkpath(old));
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto expectBox = [&](const QString& name) {
            ASSERT_EQ(script.boxes.size(), 1u) << name.toStdString();
            EXPECT_EQ(script.boxes[0].title, "Save");
            EXPECT_EQ(script.boxes[0].text, boxText(row.command, name));
            script.boxes.clear();
        };
        std::filesystem::create_symlink("/dev/full", (full + "/" + row.written).toStdString());
        save(row.command, full + "/" + row.name);
        expectBox(full + "/" + row.name);

        save(row.command, dir.filePath("no/such/folder/") + row.name);
        expectBox(dir.filePath("no/such/folder/") + row.name);

        const QString oldFile = old + "/" + row.written;
        std::ofstream(QFile::encodeName(oldFile).toStdString()) << "old\n";
        rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 8;  // less than any of these files with this mesh
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        save(row.command, old + "/" + row.name);
        ::setrlimit(RLIMIT_FSIZE, &before);
        expectBox(old + "/" + row.name);
        EXPECT_EQ(fileText(oldFile), "old\n");
        EXPECT_EQ(statusText(window), "Ready");
    }
    std::signal(SIGXFSZ, SIG_DFL);
    // Only the old files: no temporary file is left behind.
    QStringList expected;
    for (const auto& row : rows) expected.push_back(row.written);
    expected.sort();
    EXPECT_EQ(files(old), expected);
}

// A file the user may not write is refused with the box, and stays as it
// was (not replaced by one of the user's own). As root, who may write
// anything, the save runs with the effective rights of an ordinary user on
// root's file in that user's folder.
TEST_F(SaveTest, AFileTheUserMayNotWriteGetsTheBoxAndStays) {
    openGrid();
    const bool root = ::geteuid() == 0;
    const QString folder = dir.filePath("users");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + "/theirs.obj";
    const std::string path = QFile::encodeName(name).toStdString();
    std::ofstream(path) << "old\n";
    constexpr uid_t user = 65534;
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, user), 0);
        ASSERT_EQ(::seteuid(user), 0);
    } else {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    save(Command::SaveDoc, name);
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].title, "Save");
    EXPECT_EQ(script.boxes[0].text, boxText(Command::SaveDoc, name));
    EXPECT_EQ(statusText(window), "Ready");
    EXPECT_EQ(fileText(name), "old\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, root ? 0u : ::geteuid());
    EXPECT_EQ(files(folder), QStringList({"theirs.obj"}));
}

TEST_F(SaveTest, CancelledDialogsChangeNothing) {
    openGrid();
    window->statusBar()->showMessage("untouched");
    statuses.clear();
    findItem(ui->fileMenu, "&Save Mesh")->trigger();  // the script has no name: cancel
    ui->saveUV();
    EXPECT_EQ(script.filters.size(), 3u);  // the open and the two saves
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(statusText(window), "untouched");
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(files(dir.path()), QStringList({"grid.obj"}));
}

// The toolkit's own save dialog, answered as a user would.
TEST_F(SaveTest, TheRealSaveDialogsShowTheirFiltersAndWriteTheChosenFile) {
    Mesh* mesh = openGrid();
    Dialogs standard;
    const ScopedDialogs real(standard);
    const struct {
        Command command;
        const char* name;
        QStringList filters;
        std::string content;
    } rows[] = {
        {Command::SaveDoc, "real.obj", {"Wavefront OBJ (*.obj)", "All Files (*.*)"},
         streamText([&](std::ostream& o) { writeObj(o, *mesh); })},
        {Command::SaveUV, "real.xml", {"Pelmix xml (*.xml)", "All Files (*.*)"},
         streamText([&](std::ostream& o) { writeXml(o, *mesh); })},
    };
    for (const auto& row : rows) {
        const QString name = dir.filePath(row.name);
        QStringList filters;
        QWidget* parent = nullptr;
        guitest::whenTopLevelShown<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            parent = dialog->parentWidget();
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the choice
        });
        run(row.command);
        EXPECT_EQ(filters, row.filters);
        EXPECT_EQ(parent, ui);
        EXPECT_EQ(fileText(name), row.content);
    }
    EXPECT_EQ(statusText(window), "Ready");
}
