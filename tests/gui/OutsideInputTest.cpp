// Files met from outside through the window: names that are not regular
// files, and transform files whose rotation has no direction.

#include <sys/stat.h>

#include <QFile>
#include <cmath>

#include "GuiTestSupport.h"
#include "mesh/Mesh.h"

using guitest::findItem;
using guitest::kStripObj;
using guitest::statusText;
using guitest::WindowTest;

namespace {

// Drives the window with scripted file dialogs and inputs that a plain loader could hang on or
// turn into an unusable view. Each test first opens a small strip, so there is a document and a
// camera whose state can be compared afterwards. One test opens pipes, folders and an endless
// device and expects a single message box each; the other loads camera and texture transforms,
// then drags and draws to show that the view still works.
class OutsideInputTest : public WindowTest {
protected:
    void openStrip() {
        open(writeFile("strip.obj", kStripObj));
        ASSERT_NE(ui->mesh, nullptr);
        ASSERT_TRUE(script.boxes.empty());
    }
};

// Compares the squared length with 1, so no root is taken. Components of 1e300 square to infinity,
// which fails the finite test, so a quaternion that was merely stored as read cannot pass.
bool isUnitRotation(const Quaternion& q) {
    const double n = q.w * q.w + dot(q.v, q.v);
    return std::isfinite(n) && std::fabs(n - 1.0) < 1e-9;
}

}  // namespace

TEST_F(OutsideInputTest, NamesThatAreNotRegularFilesAreRefusedAtOnce) {
    openStrip();
    Mesh* document = ui->mesh.get();
    const QString fifoObj = dir.filePath("pipe.obj");
    const QString fifoVt = dir.filePath("pipe.vt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoObj).constData(), 0600), 0);  // no writer: open() would block
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoVt).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.fc");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));  // would never end
    const QString folderFc = dir.filePath("folder.fc");
    const QString folderVt = dir.filePath("folder.vt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.fc"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.vt"));

    struct Case {
        QString name;
        QString box;
        bool documentStays;
    };
    // The .obj case has to stay last: it destroys the mesh that `document` points to, and the
    // cases before it still read through that pointer.
    const Case cases[] = {
        {zero, zero + "\nError loading file.", true},
        {folderFc, folderFc + "\nError loading file.", true},
        {folderVt, "Cannot load texture coordinates.", true},
        {fifoVt, "Cannot load texture coordinates.", true},
        {fifoObj, fifoObj + "\nError loading file.", false},  // an .obj open closes the document first
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that a count of 1 means this open alone showed one box.
        script.boxes.clear();
        open(c.name);
        ASSERT_EQ(script.boxes.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(script.boxes[0].title, "Open");
        EXPECT_EQ(script.boxes[0].text, c.box);
        EXPECT_EQ(statusText(window), "Ready");
        if (c.documentStays) {
            ASSERT_EQ(ui->mesh.get(), document);
            EXPECT_FALSE(document->hasUV) << c.name.toStdString();  // nothing was read
            for (const Face* f : document->faces) EXPECT_FALSE(f->textured);
        } else {
            EXPECT_EQ(ui->mesh, nullptr);
        }
    }
}

TEST_F(OutsideInputTest, TransformsWithoutADirectionKeepTheRotationAndTheViewDrawable) {
    openStrip();
    GLViewer* view = window->glViewer;
    Camera& camera = view->camera;
    // A turn that is not the identity, so keeping the old rotation can be told from resetting it.
    const Quaternion turned = Quaternion::fromAxisAngle(0.5, {0, 1, 0});
    camera.homeRotation = turned;
    camera.defaultTextureRotation = turned;

    // Translation first, then the four rotation numbers, all zero here. The translation is still
    // taken; only the rotation falls back to the home one, which also becomes the current
    // rotation.
    script.fileNames.push_back(writeFile("zero.cam", "0 0 -5 0 0 0 0"));
    findItem(ui->viewMenu, "&Load Camera Transform")->trigger();
    EXPECT_EQ(camera.homeTranslation, Vector3(0, 0, -5));
    EXPECT_EQ(camera.homeRotation, turned);
    EXPECT_EQ(camera.rotation, turned);

    // The scale 0.5 comes first and the four zeros after it are the rotation.
    script.fileNames.push_back(writeFile("zero.tex", "0.5 0 0 0 0 1 2 0"));
    findItem(ui->viewMenu, "&Load Texture Transform")->trigger();
    EXPECT_EQ(camera.textureScale, 0.5);
    EXPECT_EQ(camera.textureRotation, turned);

    // Huge components are taken, and the next right drag turns them into a
    // rotation again instead of NaN.
    script.fileNames.push_back(writeFile("huge.cam", "0 0 -5 1e300 0 1e300 0"));
    findItem(ui->viewMenu, "&Load Camera Transform")->trigger();
    EXPECT_EQ(camera.rotation, Quaternion(1e300, {0, 1e300, 0}));
    QTest::mousePress(view, Qt::RightButton, {}, {100, 100});
    QTest::mouseMove(view, {140, 130});
    QTest::mouseRelease(view, Qt::RightButton, {}, {140, 130});
    EXPECT_TRUE(isUnitRotation(camera.rotation));

    // The strip is still drawn: some pixels are not background.
    const QImage frame = view->grabFramebuffer();
    // Samples every fourth pixel in both directions, and each one that is not white adds 1.
    int drawn = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4) drawn += frame.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(drawn, 0);
}
