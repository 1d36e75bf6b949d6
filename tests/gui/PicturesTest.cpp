// Pictures of the view: the image size dialog, PNG snapshots at print size,
// the EPS of the shaded view through feedback (rendered back with
// Ghostscript and held against the frame), also of a distortion plot, and
// the projected wireframe EPS of the surface and of the texture layout.

#include <GL/gl.h>
#include <GL/glu.h>
#include <sys/resource.h>

#include <QDir>
#include <QDoubleValidator>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "ReferenceDrawing.h"
#include "distortion/ErrorPlotsUI.h"
#include "export/EpsCapture.h"
#include "export/EpsWriter.h"
#include "io/PngWriter.h"
#include "mesh/Mesh.h"
#include "mesh/Traversal.h"
#include "viewer/ImageResolutionDialog.h"
#include "viewer/ImageSize.h"
#include "viewer/MeshDrawing.h"

using guitest::ConsoleCapture;
using guitest::findItem;
using guitest::WindowTest;

namespace {

// A closed octahedron with a texture coordinate at every corner; in the
// layout some triangles turn clockwise.
constexpr const char* kOctahedronUV =
    "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
    "vt 1 0.5\nvt 0 0.5\nvt 0.5 1\nvt 0.5 0\nvt 0.5 0.5\nvt 0.2 0.2\n"
    "f 1/1 3/3 5/5\nf 3/3 2/2 5/5\nf 2/2 4/4 5/5\nf 4/4 1/1 5/5\nf 3/3 1/1 6/6\nf 2/2 3/3 6/6\n"
    "f 4/4 2/2 6/6\nf 1/1 4/4 6/6\n";

std::string fixture(const char* name) { return std::string(VEDU_FIXTURES_DIR) + "/real/" + name; }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How far two pictures of the same size are apart where either shows
// something other than the white background: the mean of the largest
// channel difference per pixel, and the share of pixels differing by more
// than `far` in some channel.
struct Difference {
    double mean = 0.0;
    double farShare = 0.0;
};

Difference difference(const QImage& a, const QImage& b, int far = 48) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long total = 0;
    long farCount = 0;
    long drawn = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            if ((p & 0xffffff) == 0xffffff && (q & 0xffffff) == 0xffffff) continue;
            const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            ++drawn;
            total += m;
            if (m > far) ++farCount;
        }
    }
    if (drawn > 0) {
        d.mean = static_cast<double>(total) / static_cast<double>(drawn);
        d.farShare = static_cast<double>(farCount) / static_cast<double>(drawn);
    }
    return d;
}

// Pixels that are not the white background.
int drawnPixels(const QImage& image) {
    int n = 0;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            if ((x.pixel(col, row) & 0xffffff) != 0xffffff) ++n;
    return n;
}

// Where the colours of a picture lie on the hue circle: the share of the
// drawn (non-white) pixels that are coloured (saturation above a grey's),
// and the coloured ones counted in twelve hue bins, as shares of them.
struct Hues {
    double colouredShare = 0.0;
    std::vector<double> bins = std::vector<double>(12, 0.0);
};

Hues hues(const QImage& image) {
    Hues h;
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    long drawn = 0;
    long coloured = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            if ((p & 0xffffff) == 0xffffff) continue;
            ++drawn;
            const QColor c(p);
            if (c.hsvSaturation() < 64 || c.value() < 40) continue;
            ++coloured;
            h.bins[static_cast<std::size_t>(std::clamp(c.hsvHue(), 0, 359) / 30)] += 1.0;
        }
    }
    if (drawn > 0) h.colouredShare = static_cast<double>(coloured) / static_cast<double>(drawn);
    if (coloured > 0)
        for (double& b : h.bins) b /= static_cast<double>(coloured);
    return h;
}

// The share of a's drawn pixels that b shows in about their colour (within
// `tolerance` in every channel) at the pixel or one of its eight
// neighbours.
double matchedShare(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long drawn = 0;
    long matched = 0;
    for (int row = 1; row + 1 < x.height(); ++row) {
        for (int col = 1; col + 1 < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            if ((p & 0xffffff) == 0xffffff) continue;
            ++drawn;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const QRgb q = y.pixel(col + dx, row + dy);
                    found = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))}) <= tolerance;
                }
            }
            if (found) ++matched;
        }
    }
    return drawn > 0 ? static_cast<double>(matched) / static_cast<double>(drawn) : 0.0;
}

// Half the sum of the differences of two hue distributions: 0 for the same
// colours, 1 for colours with no hue in common.
double hueDistance(const Hues& a, const Hues& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.bins.size(); ++i) d += std::abs(a.bins[i] - b.bins[i]);
    return d / 2.0;
}

// The face lines of a projected EPS: those drawn with T (near-white, one
// line a triangle) and the fills with L, counted by colour.
struct FaceLines {
    int plain = 0;     // " T"
    int pink = 0;      // "0.9 0.7 0.7 L"
    int otherFill = 0;  // any other " L"
};

FaceLines faceLines(const QByteArray& eps) {
    FaceLines f;
    std::istringstream in(eps.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("%") || line.starts_with("/")) continue;  // comments and procedures
        if (line.ends_with(" T")) ++f.plain;
        if (line.ends_with(" 0.9 0.7 0.7 L")) {
            ++f.pink;
        } else if (line.ends_with(" L")) {
            ++f.otherFill;
        }
    }
    return f;
}

// Dialogs as scripted, but the modal dialogs are the real ones.
class RealModalDialogs : public guitest::ScriptedDialogs {
public:
    int exec(QDialog& dialog) override { return Dialogs::exec(dialog); }
};

class PicturesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
    }

    // Gives the view exactly w x h pixels and waits until it has taken them.
    void resizeView(int w, int h) {
        window->resize(window->size() + QSize(w, h) - view->size());
        ASSERT_TRUE(guitest::waitFor([&] {
            return view->size() == QSize(w, h) && view->camera.viewWidth == w && view->camera.viewHeight == h;
        }));
    }

    void openFixture(const char* name) {
        ConsoleCapture quiet;
        open(QString::fromStdString(fixture(name)));
        ASSERT_NE(ui->mesh, nullptr);
    }

    // The view's viewport and matrices as its context holds them.
    std::vector<double> viewGLState() {
        const GLViewer::CurrentContext current(*view);
        GLint viewport[4];
        GLdouble projection[16];
        GLdouble modelView[16];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        std::vector<double> state(viewport, viewport + 4);
        state.insert(state.end(), projection, projection + 16);
        state.insert(state.end(), modelView, modelView + 16);
        return state;
    }

    // Ghostscript's picture of an EPS file at one point per pixel.
    QImage renderEps(const QString& eps) {
        const QString gs = QStandardPaths::findExecutable("gs");
        EXPECT_FALSE(gs.isEmpty()) << "Ghostscript (gs) is needed: bash scripts/install-deps.sh test";
        const QString png = dir.filePath("gs.png");
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
                       "-sOutputFile=" + png, eps});
        EXPECT_TRUE(run.waitForFinished(120000));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.isEmpty()) << output.toStdString();  // no PostScript errors
        return QImage(png);
    }

    // File > "&Save Mesh" under `name` in the temporary folder, with no box
    // shown; the path.
    QString saveAs(const QString& name) {
        const QString path = dir.filePath(name);
        script.fileNames.push_back(path);
        const std::size_t boxes = script.boxes.size();
        {
            ConsoleCapture quiet;
            findItem(ui->fileMenu, "&Save Mesh")->trigger();
        }
        EXPECT_EQ(script.boxes.size(), boxes) << name.toStdString();
        return path;
    }

    GLViewer* view = nullptr;
};

}  // namespace

// ---- the image size dialog ----

TEST_F(PicturesTest, ImageSizeDialogIsLaidOutAndTakesWhatIsTyped) {
    RealModalDialogs real;
    const ScopedDialogs useReal(real);
    struct Widget {
        const char* name;
        const char* kind;
        QRect geometry;
        const char* text;
    };
    const std::vector<Widget> expected = {
        {"resTextLabel", "QLabel", {10, 20, 60, 31}, "Resolution:"},
        {"widthTextLabel", "QLabel", {10, 70, 50, 31}, "Width:"},
        {"widthLineEdit", "QLineEdit", {70, 70, 80, 21}, "9"},
        {"resolutionLineEdit", "QLineEdit", {70, 20, 80, 21}, "300"},
        {"dpiTextLabel", "QLabel", {160, 20, 30, 31}, "dpi"},
        {"inchtextlabel", "QLabel", {160, 70, 40, 31}, "inches"},
        {"okButton", "QPushButton", {10, 120, 82, 25}, "OK"},
        {"cancelButton", "QPushButton", {100, 120, 82, 25}, "Cancel"},
    };
    bool seen = false;
    guitest::whenTopLevelShown<ImageResolutionDialog>([&](ImageResolutionDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->objectName(), "ImageResolutionDialog");
        EXPECT_EQ(dialog->windowTitle(), "Image Size");
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->parentWidget(), window);
        EXPECT_GE(dialog->width(), 200);
        EXPECT_GE(dialog->height(), 167);
        const QList<QWidget*> children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(children.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QWidget* w = children[static_cast<qsizetype>(i)];
            const Widget& e = expected[i];
            EXPECT_EQ(w->objectName(), e.name);
            EXPECT_TRUE(w->inherits(e.kind)) << e.name;
            // At its place or moved on to fit the texts before it, and at
            // least its size.
            const QRect g = w->geometry();
            EXPECT_TRUE(g.x() >= e.geometry.x() && g.y() >= e.geometry.y() && g.width() >= e.geometry.width() &&
                        g.height() >= e.geometry.height())
                << e.name;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
            if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
            EXPECT_EQ(text, e.text) << e.name;
        }
        EXPECT_NE(qobject_cast<const QDoubleValidator*>(dialog->widthLineEdit->validator()), nullptr);
        EXPECT_NE(qobject_cast<const QIntValidator*>(dialog->resolutionLineEdit->validator()), nullptr);
        const QMetaObject* meta = dialog->metaObject();
        EXPECT_STREQ(meta->className(), "ImageResolutionDialog");
        ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 2);
        EXPECT_EQ(meta->method(meta->methodOffset()).methodSignature(), "okButton_clicked()");
        EXPECT_EQ(meta->method(meta->methodOffset() + 1).methodSignature(), "languageChange()");

        dialog->widthLineEdit->selectAll();
        QTest::keyClicks(dialog->widthLineEdit, "4.5");
        dialog->resolutionLineEdit->selectAll();
        QTest::keyClicks(dialog->resolutionLineEdit, "200");
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    });
    ConsoleCapture console;
    findItem(ui->viewMenu, "&Change image size")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(view->imageSize.width, 4.5);
    EXPECT_EQ(view->imageSize.resolution, 200);
    EXPECT_EQ(console.lines, testutil::Lines({testutil::out("New width 4.5 new resolution 200")}));

    // Cancel keeps the values.
    guitest::whenTopLevelShown<ImageResolutionDialog>([&](ImageResolutionDialog* dialog) {
        EXPECT_EQ(dialog->widthLineEdit->text(), "4.5");
        EXPECT_EQ(dialog->resolutionLineEdit->text(), "200");
        dialog->widthLineEdit->setText("7");
        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
    });
    ConsoleCapture quiet;
    findItem(ui->viewMenu, "&Change image size")->trigger();
    EXPECT_EQ(view->imageSize.width, 4.5);
    EXPECT_EQ(view->imageSize.resolution, 200);
    EXPECT_TRUE(quiet.lines.empty());
}

TEST_F(PicturesTest, ImageSizeFieldsAreReadAsFarAsTheyAreNumbers) {
    struct Case {
        const char* width;
        const char* resolution;
        double widthRead;
        int resolutionRead;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"", "", 0.0, 0, "New width 0 new resolution 0"},
        {"2.5e", "150.9", 2.5, 150, "New width 2.5 new resolution 150"},
        {" -3", "-72.5", -3.0, -72, "New width -3 new resolution -72"},
        {"1e999", "1e30", HUGE_VAL, 2147483647, "New width inf new resolution 2147483647"},
    };
    for (const Case& c : cases) {
        script.answers.push_back([&c](QDialog& d) {
            auto& dialog = static_cast<ImageResolutionDialog&>(d);
            dialog.widthLineEdit->setText(c.width);
            dialog.resolutionLineEdit->setText(c.resolution);
            return static_cast<int>(QDialog::Accepted);
        });
        ConsoleCapture console;
        ui->changeImageSize();
        EXPECT_EQ(view->imageSize.width, c.widthRead) << c.width;
        EXPECT_EQ(view->imageSize.resolution, c.resolutionRead) << c.resolution;
        EXPECT_EQ(console.lines, testutil::Lines({testutil::out(c.line)}));
    }
    EXPECT_EQ(script.dialogClasses, std::vector<QString>(cases.size(), "ImageResolutionDialog"));
}

// ---- PNG snapshots ----

TEST_F(PicturesTest, SnapshotHasThePrintSizeAndTheViewKeepsItsOwn) {
    openFixture("spot_triangulated.obj");
    ui->drawMode = 3;
    struct Case {
        int viewWidth, viewHeight;
        double inches;
        int dpi;
        QSize picture;
    };
    const std::vector<Case> cases = {
        {550, 550, 9.0, 300, {2700, 2700}},
        {800, 600, 9.0, 300, {2700, 2025}},
        {550, 550, 4.5, 200, {900, 900}},
    };
    for (const Case& c : cases) {
        resizeView(c.viewWidth, c.viewHeight);
        view->imageSize.width = c.inches;
        view->imageSize.resolution = c.dpi;
        const QImage frame = view->grabFramebuffer();
        const std::vector<double> before = viewGLState();
        const QString name = dir.filePath(QString("view-%1x%2.png").arg(c.picture.width()).arg(c.picture.height()));
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(view->imageSize.saveImage(*view, name.toLocal8Bit().constData()));
        }
        const QImage picture(name);
        ASSERT_EQ(picture.size(), c.picture);
        EXPECT_FALSE(picture.hasAlphaChannel());

        // The view's own size, viewport and matrices again: a pick right
        // away finds the surface under the cursor in the view's last frame.
        EXPECT_EQ(view->camera.viewWidth, c.viewWidth);
        EXPECT_EQ(view->camera.viewHeight, c.viewHeight);
        EXPECT_EQ(viewGLState(), before);
        const Vector3 centre = view->unproject(c.viewWidth / 2.0, c.viewHeight / 2.0);
        double nearest = 1e9;
        for (const Vertex* v : ui->mesh->vertices) nearest = std::min(nearest, length(v->position - centre));
        EXPECT_LT(nearest, 0.05 * view->camera.sceneRadius);

        // The same view, at the picture's size.
        const QImage scaled = picture.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference d = difference(frame, scaled);
        EXPECT_GT(drawnPixels(frame), frame.width() * frame.height() / 30);
        EXPECT_LT(d.mean, 4.0);
        EXPECT_LT(d.farShare, 0.03);
    }
}

// At the view's own size the snapshot is the frame, pixel for pixel, as
// the toolkit reads the file back.
TEST_F(PicturesTest, SnapshotAtTheViewsSizeIsTheFrame) {
    openFixture("spot_triangulated.obj");
    resizeView(550, 440);
    view->imageSize.width = 5.5;
    view->imageSize.resolution = 100;
    for (const int mode : {1, 2, 3}) {
        ui->drawMode = mode;
        const QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const QString name = dir.filePath(QString("frame-%1.png").arg(mode));
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(view->imageSize.saveImage(*view, name.toLocal8Bit().constData()));
        }
        const QImage picture(name, "PNG");
        ASSERT_EQ(picture.size(), frame.size()) << mode;
        EXPECT_GT(drawnPixels(frame), frame.width() * frame.height() / 30) << mode;
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), frame) << mode;
    }
}

TEST_F(PicturesTest, SnapshotSizesOutsideTheLimitsAreRefused) {
    resizeView(550, 550);
    struct Case {
        double inches;
        int dpi;
    };
    const std::vector<Case> cases = {
        {0.0, 300}, {9.0, 0}, {-1.0, 300}, {9.0, -300}, {0.001, 300},  // no pixel
        {100.0, 300}, {9.0, 2147483647}, {HUGE_VAL, 300}, {std::nan(""), 300},  // too large or no number
    };
    for (const Case& c : cases) {
        view->imageSize.width = c.inches;
        view->imageSize.resolution = c.dpi;
        const QString name = dir.filePath("refused.png");
        EXPECT_FALSE(view->imageSize.saveImage(*view, name.toLocal8Bit().constData())) << c.inches << " " << c.dpi;
        EXPECT_FALSE(QFile::exists(name));
        EXPECT_EQ(view->imageSize.resolution, c.dpi);  // the values stay as they were typed
        EXPECT_EQ(view->camera.viewWidth, 550);
    }
    // A view much taller than wide: 16384 pixels wide would be too high.
    resizeView(300, 600);
    view->imageSize.width = 16384.0 / 300.0;
    view->imageSize.resolution = 300;
    EXPECT_FALSE(view->imageSize.saveImage(*view, dir.filePath("tall.png").toLocal8Bit().constData()));
}

TEST_F(PicturesTest, AFailedSnapshotLeavesTheOldFile) {
    openFixture("spot_triangulated.obj");
    view->imageSize.width = 1.0;
    view->imageSize.resolution = 200;
    ConsoleCapture quiet;
    EXPECT_FALSE(view->imageSize.saveImage(*view, "/dev/full"));
    EXPECT_FALSE(view->imageSize.saveImage(*view, dir.filePath("missing/view.png").toLocal8Bit().constData()));

    const QString name = writeFile("view.png", "old picture");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;  // less than any PNG file holds: the write fails part-way
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = view->imageSize.saveImage(*view, name.toLocal8Bit().constData());
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fileBytes(name), "old picture");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"view.png"}));
}

// The snapshot's PNG writer read back by Qt's own reader, which checks
// every CRC and the Adler-32: the same pixels and resolution, over rows
// that span several chunks and several stored blocks.
TEST_F(PicturesTest, QtReadsTheSnapshotWritersFilesPixelForPixel) {
    QImage image(3000, 70, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = 0xff000000u | (static_cast<QRgb>(random()) & 0xffffffu);
    }
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(2835);
    png::Rgb32Pixels pixels;
    pixels.words = reinterpret_cast<const std::uint32_t*>(image.constBits());
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.stride = image.bytesPerLine() / 4;
    pixels.dotsPerMeterX = image.dotsPerMeterX();
    pixels.dotsPerMeterY = image.dotsPerMeterY();
    const QString name = dir.filePath("written.png");
    ASSERT_TRUE(png::save(name.toStdString(), pixels));

    const QImage read(name, "PNG");
    ASSERT_EQ(read.format(), QImage::Format_RGB32);
    EXPECT_EQ(read, image);
    EXPECT_EQ(read.dotsPerMeterX(), 3780);
    EXPECT_EQ(read.dotsPerMeterY(), 2835);
}

// ---- EPS from feedback ----

class FeedbackPicture : public PicturesTest, public ::testing::WithParamInterface<int> {};

// Ghostscript's picture of the EPS is the frame, up to the pixels along
// silhouettes and the colour steps of the smooth shading.
TEST_P(FeedbackPicture, GhostscriptDrawsWhatTheViewShows) {
    openFixture("spot_triangulated.obj");
    ui->drawMode = GetParam();
    resizeView(400, 300);
    view->camera.rotation = Quaternion::fromAxisAngle(0.6, {0.3, 1.0, 0.0});
    view->camera.rotation.normalize();
    view->camera.translation.z *= 0.5;  // closer: the model fills much of the view
    const QImage frame = view->grabFramebuffer();
    const QString name = dir.filePath("view.eps");
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(writeFeedbackEps(*view, name.toLocal8Bit().constData()));
    }
    const QByteArray eps = fileBytes(name);
    EXPECT_TRUE(eps.startsWith("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 300\n"));
    EXPECT_TRUE(eps.endsWith("\ngrestore\nshowpage\n"));
    // Flat shading gives one colour per triangle, smooth shading three.
    EXPECT_EQ(eps.contains(" ] gouraudtriangle\n"), GetParam() == 3);
    EXPECT_TRUE(eps.contains(" T\n"));

    const QImage picture = renderEps(name);
    ASSERT_EQ(picture.size(), frame.size());
    EXPECT_GT(drawnPixels(frame), frame.width() * frame.height() / 30);
    const Difference d = difference(frame, picture);
    // Every triangle is outlined with the thinnest line Ghostscript draws, a
    // pixel wide, and silhouettes cover pixels by another rule: small
    // differences along edges. Primitives out of depth order, at the wrong
    // place or in the wrong colour give twice these and more.
    EXPECT_LT(d.mean, 6.0);
    EXPECT_LT(d.farShare, 0.03);

    // The capture replays the view's set-up at its own size.
    EXPECT_EQ(view->camera.viewWidth, 400);
    EXPECT_EQ(view->camera.viewHeight, 300);
}

INSTANTIATE_TEST_SUITE_P(Modes, FeedbackPicture, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 2 ? "Flat" : "Smooth"; });

// ---- EPS of a distortion plot ----

class PlotPicture : public PicturesTest, public ::testing::WithParamInterface<int> {};

// The EPS of a plot shows the plot's colours as the snapshot does; with the
// plot switched off the picture is the plain shaded one again, byte for
// byte.
TEST_P(PlotPicture, GhostscriptDrawsThePlotsColoursAsTheSnapshotShowsThem) {
    openFixture("spot_triangulated.obj");
    findItem(ui->viewMenu, GetParam() == 2 ? "&Flat Shaded" : "&Smooth Shaded")->trigger();
    // The mesh's colours alone: the plot's legend has tests of its own.
    findItem(ui->viewMenu, "Show &legend")->trigger();
    ASSERT_FALSE(ui->showLegend);
    resizeView(400, 300);
    view->camera.rotation = Quaternion::fromAxisAngle(0.6, {0.3, 1.0, 0.0});
    view->camera.rotation.normalize();
    view->camera.translation.z *= 0.5;
    view->imageSize.width = 4.0;  // a snapshot of the view's own size
    view->imageSize.resolution = 100;
    view->update();
    const QString plain = saveAs("plain.eps");
    QMenu* plots = ui->errorPlots->errorMenu;
    {
        ConsoleCapture quiet;
        findItem(plots, "&Compute distorion")->trigger();
    }
    findItem(plots, "&Area")->trigger();
    ASSERT_EQ(ui->errorPlots->plotMode, 2);
    const QImage frame = view->grabFramebuffer();
    const QString snapshot = saveAs("plot.png");
    const QString plot = saveAs("plot.eps");

    const QImage shown(snapshot);
    const QImage picture = renderEps(plot);
    ASSERT_EQ(shown.size(), QSize(400, 300));
    ASSERT_EQ(picture.size(), shown.size());
    EXPECT_LT(difference(frame, shown).mean, 2.0);  // the snapshot is the frame

    // The plot is in colour, and the EPS has the snapshot's colours: the
    // same share of coloured pixels, the same hues, and near every pixel
    // the colour the snapshot has there. (Every triangle's outline is a
    // pixel wide in Ghostscript's picture, so neighbouring faces of
    // different colours bleed into each other along their edges.)
    const Hues wanted = hues(shown);
    const Hues got = hues(picture);
    EXPECT_GT(wanted.colouredShare, 0.8);
    EXPECT_NEAR(got.colouredShare, wanted.colouredShare, 0.05);
    EXPECT_LT(hueDistance(got, wanted), 0.1);
    EXPECT_GT(matchedShare(shown, picture, 20), 0.97);
    // The plain picture is grey.
    EXPECT_LT(hues(renderEps(plain)).colouredShare, 0.05);

    // The faces drawn one by one give the same picture as the arrays.
    {
        const guitest::ScopedFaceByFace reference(*ui->drawing);
        view->update();
        EXPECT_EQ(fileBytes(saveAs("face-by-face.eps")), fileBytes(plot));
    }

    // The plot off: the plain picture again.
    findItem(plots, "&Area")->trigger();
    ASSERT_EQ(ui->errorPlots->plotMode, 0);
    view->update();
    EXPECT_EQ(fileBytes(saveAs("plain-again.eps")), fileBytes(plain));
    EXPECT_NE(fileBytes(plot), fileBytes(plain));
}

INSTANTIATE_TEST_SUITE_P(Modes, PlotPicture, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 2 ? "Flat" : "Smooth"; });

// A face that could not be measured keeps the unlit neutral grey in the
// EPS, as in the view; the measured one takes its ramp colour.
TEST_F(PicturesTest, PlotEpsKeepsTheGreyOfUnmeasuredFaces) {
    //  4 ----- 3     face 1 2 3 is measured; face 1 3 4 has all its
    //  |     / |     texture coordinates at one point
    //  |   /   |
    //  | /     |
    //  1 ----- 2
    open(writeFile("square.obj",
                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 2 0\nvt 2 2\nvt 0 0\n"
                   "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"));
    ASSERT_NE(ui->mesh, nullptr);
    findItem(ui->viewMenu, "&Flat Shaded")->trigger();
    resizeView(200, 200);
    {
        ConsoleCapture quiet;
        findItem(ui->errorPlots->errorMenu, "&Compute distorion")->trigger();
    }
    ASSERT_EQ(ui->errorPlots->measures.degenerateFaces, std::vector<int>({1}));
    findItem(ui->errorPlots->errorMenu, "&Quasi Conformal")->trigger();
    view->update();
    const QByteArray eps = fileBytes(saveAs("plot.eps"));
    std::istringstream in(eps.toStdString());
    std::vector<std::string> triangles;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("%") && !line.starts_with("/") && line.ends_with(" T")) triangles.push_back(line);
    ASSERT_EQ(triangles.size(), 2u) << eps.toStdString();
    const bool greyFirst = triangles[0].ends_with(" 0.5 0.5 0.5 T");
    EXPECT_TRUE(greyFirst || triangles[1].ends_with(" 0.5 0.5 0.5 T"));
    // The measured face is conformal: the ramp's blue end, lit.
    std::istringstream lit(triangles[greyFirst ? 1 : 0]);
    std::vector<double> numbers(9);
    for (double& x : numbers) lit >> x;
    EXPECT_GT(numbers[8], 0.3);
    EXPECT_NEAR(numbers[6], numbers[8] * 76.0 / 255.0, 0.01);
    EXPECT_NEAR(numbers[7], numbers[8] * 76.0 / 255.0, 0.01);
}

TEST_F(PicturesTest, ASceneLargerThanTheBufferIsCapturedAgainOrRefused) {
    openFixture("spot_triangulated.obj");
    ui->drawMode = 3;
    const QString whole = dir.filePath("whole.eps");
    const QString grown = dir.filePath("grown.eps");
    ConsoleCapture quiet;
    ASSERT_TRUE(writeFeedbackEps(*view, whole.toLocal8Bit().constData()));
    EpsWriter small;
    small.firstBufferFloats = 64;
    ASSERT_TRUE(writeFeedbackEps(*view, grown.toLocal8Bit().constData(), small));
    EXPECT_EQ(fileBytes(grown), fileBytes(whole));
    EXPECT_GT(fileBytes(whole).count("gouraudtriangle\n"), 1000);

    // No buffer it fits in: refused, and the old file stays.
    EpsWriter limited;
    limited.firstBufferFloats = 64;
    limited.largestBufferFloats = 10000;
    const QString old = writeFile("old.eps", "old picture");
    EXPECT_FALSE(writeFeedbackEps(*view, old.toLocal8Bit().constData(), limited));
    EXPECT_EQ(fileBytes(old), "old picture");

    EXPECT_FALSE(writeFeedbackEps(*view, "/dev/full"));
    EXPECT_FALSE(writeFeedbackEps(*view, dir.filePath("missing/view.eps").toLocal8Bit().constData()));
}

// ---- the projected wireframe EPS ----

TEST_F(PicturesTest, ProjectedEpsProjectsTheFacesWithTheViewsMatrices) {
    const QString name = dir.filePath("wire.eps");
    EXPECT_FALSE(writeProjectedEps(*view, name.toLocal8Bit().constData(), ui->mesh.get(), false));  // no document
    EXPECT_FALSE(QFile::exists(name));

    open(writeFile("octahedron.obj", kOctahedronUV));
    ASSERT_NE(ui->mesh, nullptr);
    resizeView(400, 300);
    for (const bool drawUV : {false, true}) {
        ui->drawUV = drawUV;
        view->camera.fitToMesh(*ui->mesh, drawUV);
        if (!drawUV) {
            view->camera.rotation = Quaternion::fromAxisAngle(0.5, {1.0, 1.0, 0.0});
            view->camera.rotation.normalize();
        }
        view->updateProjection();
        const QImage frame = view->grabFramebuffer();  // a frame since the camera moved

        ASSERT_TRUE(writeProjectedEps(*view, name.toLocal8Bit().constData(), ui->mesh.get(), drawUV));
        std::istringstream eps(fileBytes(name).toStdString());
        std::string line;
        std::getline(eps, line);
        std::getline(eps, line);
        EXPECT_EQ(line, "%%BoundingBox: 0 0 400 300");

        // Each face line against gluProject with the matrices of the frame.
        GLdouble modelView[16], projection[16];
        GLint viewport[4];
        {
            const GLViewer::CurrentContext current(*view);
            glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            glGetIntegerv(GL_VIEWPORT, viewport);
        }
        std::vector<std::vector<double>> expected;
        for (const Face* f : ui->mesh->faces) {
            std::vector<double> corners;
            for (const HalfEdge* h : faceSides(f)) {
                const Vector3& p = drawUV ? h->origin->texCoord : h->origin->position;
                GLdouble x, y, z;
                gluProject(p.x, p.y, p.z, modelView, projection, viewport, &x, &y, &z);
                corners.insert(corners.end(), {x, y});
            }
            const double turn = (corners[2] - corners[0]) * (corners[5] - corners[1]) -
                                (corners[3] - corners[1]) * (corners[4] - corners[0]);
            // In 3-D the faces facing the view (counter-clockwise); in the
            // layout all of them.
            if (drawUV || turn >= 0) expected.push_back(corners);
        }
        // Plain triangles are one " T" line, flipped ones in the layout a
        // pink " L" fill (then their sides).
        std::vector<std::vector<double>> written;
        while (std::getline(eps, line)) {
            if (line.starts_with("%") || line.starts_with("/")) continue;  // face lines, not comments
            if (!line.ends_with(" T") && !line.ends_with(" 0.9 0.7 0.7 L")) continue;
            std::istringstream numbers(line);
            std::vector<double> corners(6);
            for (double& c : corners) numbers >> c;
            written.push_back(corners);
        }
        ASSERT_EQ(written.size(), expected.size()) << (drawUV ? "uv" : "3-D");
        EXPECT_GT(written.size(), 0u);
        if (drawUV) {
            EXPECT_EQ(written.size(), ui->mesh->faces.size());
        } else {
            EXPECT_LT(written.size(), ui->mesh->faces.size());
        }
        for (const auto& w : written) {
            const bool found = std::any_of(expected.begin(), expected.end(), [&w](const std::vector<double>& e) {
                for (int i = 0; i < 6; ++i)
                    if (std::abs(e[static_cast<std::size_t>(i)] - w[static_cast<std::size_t>(i)]) > 1e-3) return false;
                return true;
            });
            EXPECT_TRUE(found) << drawUV;
        }
        EXPECT_FALSE(fileBytes(name).contains("showpage"));
        EXPECT_GT(drawnPixels(frame), 0);
    }
    EXPECT_FALSE(writeProjectedEps(*view, "/dev/full", ui->mesh.get(), false));
}

// The layout's wireframe EPS draws every face, the flipped texture
// triangles in pink; the 3-D one still leaves out the faces turned away.
TEST_F(PicturesTest, TheLayoutsWireframeEpsDrawsEveryFaceTheFlippedOnesInPink) {
    struct Case {
        const char* file;
        std::size_t faces;
        int flipped;
    };
    const std::vector<Case> cases = {
        {"blub_open.obj", 11648, 189},
        {"pizza.obj", 49954, 37225},  // its atlas is mirrored
    };
    resizeView(400, 300);
    for (const Case& c : cases) {
        openFixture(c.file);
        ASSERT_EQ(ui->mesh->faces.size(), c.faces) << c.file;
        const auto marked = std::count_if(ui->mesh->faces.begin(), ui->mesh->faces.end(),
                                          [](const Face* f) { return f->marked; });
        ASSERT_EQ(marked, c.flipped) << c.file;
        findItem(ui->viewMenu, "&Mesh")->trigger();
        findItem(ui->viewMenu, "&Draw UV")->trigger();
        ASSERT_TRUE(ui->drawUV);
        view->update();
        const FaceLines layout = faceLines(fileBytes(saveAs("layout.eps")));
        EXPECT_EQ(layout.plain + layout.pink, static_cast<int>(c.faces)) << c.file;
        EXPECT_EQ(layout.pink, c.flipped) << c.file;
        EXPECT_EQ(layout.otherFill, 0) << c.file;

        findItem(ui->viewMenu, "&Draw Mesh 3D")->trigger();
        ASSERT_FALSE(ui->drawUV);
        view->update();
        const FaceLines surface = faceLines(fileBytes(saveAs("surface.eps")));
        EXPECT_EQ(surface.pink, 0) << c.file;
        EXPECT_GT(surface.plain, 0) << c.file;
        EXPECT_LT(surface.plain, static_cast<int>(c.faces)) << c.file;  // the far side is hidden
    }
}
