// The texture image (upload, stand-in for unreadable files), the texture
// plane's matrix and the camera and texture transform files.

#include <GL/gl.h>

#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "GuiTestSupport.h"
#include "viewer/TextureImage.h"
#include "viewer/TexturePlane.h"

using guitest::ConsoleCapture;
using guitest::kStripObj;
using guitest::WindowTest;

namespace {

// Runs texture and transform commands and compares the GL state, console text, dialogs and files
// they leave behind. A texture test queues its dialog answers, runs the command inside captured()
// and reads the upload back with boundTexture(). QImage starts at the top row and GL at the bottom
// one, so loaded pictures pass through inGLLayout() before the comparison. The transform tests go
// through text files and check the current values in view->camera together with its home or
// default ones. The fixture makes the temporary directory the working directory, because
// setTextureDraw() opens "texture.png" by its bare name.
const QString kImageFilter = QStringLiteral("Images (*.png *.jpg *.gif);;All Files (*.*)");

QString fixture(const char* name) { return QStringLiteral(VEDU_TEST_DATA_DIR "/texture/") + name; }

// What one command printed.
struct Output {
    std::string out;
    std::string err;
};

// The capture lasts for this one call, so a later command's output cannot mix in. Both texts are
// read into the result before the capture is destroyed.
template <typename F>
Output captured(F&& command) {
    ConsoleCapture capture;
    command();
    return {capture.outText(), capture.errText()};
}

// The 2-D texture state of the view's context.
struct TextureState {
    QImage image;  // level 0 as GL holds it (rows bottom-up); null when empty
    GLint internalFormat = 0;
    GLint wrapS = 0, wrapT = 0, magFilter = 0, minFilter = 0, envMode = 0;
    GLfloat border[4] = {0, 0, 0, 0};
};

// Reads texture object 0, the default one, so it sees an upload made there and not one made to a
// generated name. The guard has to come before the first GL call, and object 0 is still bound on
// return.
TextureState boundTexture(GLViewer* view) {
    TextureState s;
    const GLViewer::CurrentContext current(*view);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &s.internalFormat);
    // A level that was never filled reports width and height 0. The image then stays null, which
    // expectTextureIs() checks before it compares pixels.
    if (w > 0 && h > 0) {
        s.image = QImage(w, h, QImage::Format_RGBA8888);
        // With alignment 1 GL writes rows without padding, which is how an RGBA8888 QImage stores
        // them: a row of 3 pixels is 12 bytes in both.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.image.bits());
    }
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &s.wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, s.border);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.envMode);
    // GL keeps an error flag until it is read, so this can also report an error raised by the
    // upload before, not just by the queries above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return s;
}

// glGetString needs a current context. Its text is copied into the returned string while the guard
// still holds.
std::string glVersion(GLViewer* view) {
    const GLViewer::CurrentContext current(*view);
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

// `image` as GL should hold it: RGBA, bottom row first.
QImage inGLLayout(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA8888).mirrored(); }

// EXPECT is used because ASSERT cannot leave a function that returns a value. A file that fails to
// open is reported and then read as empty text.
std::string fileText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

class TextureTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
        // The GL helpers need the view's context, so no test body starts before the view reports
        // itself valid.
        ASSERT_TRUE(guitest::waitFor([this] { return view->isValid(); }));
        previousDir = QDir::currentPath();
        // From here on "texture.png" means a file in this test's own directory, so pictures
        // written by a test are found by the bare name. TearDown puts the old directory back, as
        // the setting belongs to the whole process.
        QDir::setCurrent(dir.path());
    }

    void TearDown() override {
        QDir::setCurrent(previousDir);
        WindowTest::TearDown();
    }

    // A 3 x 2 picture of six known colours (odd width, not a power of two).
    static QImage sixColours(QRgb last = qRgb(10, 20, 30)) {
        // RGB32 has no alpha of its own; converted to RGBA8888 its pixels get alpha 255, which the
        // expected values below rely on.
        QImage image(3, 2, QImage::Format_RGB32);
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                qRgb(255, 255, 255), qRgb(0, 0, 0), last};
        for (int i = 0; i < 6; ++i) {
            // Colours fill the top row first: index 2, blue, goes to (2, 0) and index 5, the
            // replaceable last one, to (2, 1).
            image.setPixel(i % 3, i / 3, colours[i]);
        }
        return image;
    }

    // PNG is lossless, so the loaded texture can be compared pixel for pixel with the image saved
    // here.
    QString savePicture(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Converts the pixel format but does not flip, so `expected` must already have its rows in GL
    // order. The checkerboard is passed as it is: flipped, its corner at (0, 0) would be dark,
    // because 511 / 8 = 63 is odd.
    void expectTextureIs(const QImage& expected) {
        const TextureState s = boundTexture(view);
        ASSERT_FALSE(s.image.isNull());
        EXPECT_EQ(s.image.size(), expected.size());
        EXPECT_EQ(s.image, expected.convertToFormat(QImage::Format_RGBA8888));
    }

    GLViewer* view = nullptr;
    QString previousDir;
};

}  // namespace

TEST_F(TextureTest, ChosenImageBecomesTheTextureWithItsParameters) {
    const QImage picture = sixColours();
    const QString name = savePicture("six.png", picture);
    script.fileNames.push_back(name);
    const Output printed = captured([this] { ui->changeTextureImage(); });

    EXPECT_EQ(script.filters, std::vector<QString>({kImageFilter}));
    EXPECT_EQ(script.openParents, std::vector<QWidget*>({ui}));
    EXPECT_EQ(printed.out, "Done building " + glVersion(view) + "\n");
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(ui->texture->fileName, name.toStdString());
    // Choosing an image loads it but does not switch textured drawing on; that is left to
    // setTextureDraw().
    EXPECT_FALSE(ui->textureOn);

    const TextureState s = boundTexture(view);
    EXPECT_EQ(s.image, inGLLayout(picture));
    // Bottom-up: GL's first row is the picture's last.
    EXPECT_EQ(s.image.pixel(0, 0), qRgba(255, 255, 255, 255));
    // The other end of the flip: blue is at (2, 0) in the picture, the right end of its top row,
    // and so in GL's second row.
    EXPECT_EQ(s.image.pixel(2, 1), qRgba(0, 0, 255, 255));
    EXPECT_EQ(s.internalFormat, 4);  // four components, as uploaded
    EXPECT_EQ(s.wrapS, GL_REPEAT);
    EXPECT_EQ(s.wrapT, GL_REPEAT);
    EXPECT_EQ(s.magFilter, GL_LINEAR);
    EXPECT_EQ(s.minFilter, GL_LINEAR);
    EXPECT_EQ(s.envMode, GL_DECAL);
    for (GLfloat c : s.border) {
        EXPECT_EQ(c, 1.0f);
    }
}

// "texture.png" missing or not a picture: both messages, the checkerboard in
// its place, and textured drawing on all the same.
TEST_F(TextureTest, UnreadableImageGivesTheCheckerboard) {
    struct Row {
        const char* what;
        QString copyFrom;  // empty: no texture.png at all
    };
    const Row rows[] = {{"missing", QString()}, {"not an image", fixture("not_an_image.png")}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without the file. QFile::copy does not overwrite, so one left behind
        // would make the copy below fail.
        QFile::remove("texture.png");
        if (!r.copyFrom.isEmpty()) {
            ASSERT_TRUE(QFile::copy(r.copyFrom, "texture.png"));
        }
        // setTextureDraw() toggles, and it loads when it switches on. Without this reset the
        // second row would switch drawing off and read no file.
        ui->textureOn = false;
        const Output printed = captured([this] { ui->setTextureDraw(); });
        EXPECT_EQ(printed.err, "Error while reading texture.png\nError while reading texture.png\n");
        EXPECT_EQ(printed.out, "Done building " + glVersion(view) + "\n");
        EXPECT_TRUE(ui->textureOn);
        EXPECT_EQ(ui->texture->fileName, "texture.png");
        expectTextureIs(TextureImage::checkerboard());
    }
}

TEST_F(TextureTest, CheckerboardIsSixtyFourSquaresAcrossStartingWhite) {
    const QImage board = TextureImage::checkerboard();
    ASSERT_EQ(board.size(), QSize(512, 512));
    EXPECT_EQ(board.format(), QImage::Format_RGBA8888);
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRgb dark = qRgba(80, 80, 80, 255);
    struct Probe {
        int x, y;
        QRgb colour;
    };
    // The probes sit on cell edges: x = 7 is the last pixel of the first cell and x = 8 the first
    // of the next. At x = 511 the cell index is 63, so (511, 0) is dark, while (511, 511) sums to
    // 126 and is white.
    for (const Probe& p : {Probe{0, 0, white}, Probe{7, 7, white}, Probe{8, 0, dark}, Probe{0, 8, dark},
                           Probe{8, 8, white}, Probe{511, 0, dark}, Probe{511, 511, white}}) {
        EXPECT_EQ(board.pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

// Every pixel: cells of 8 x 8 pixels, 64 of them each way over the image
// (one repeat of the texture, 4 units of u and v at the default scale, so
// 16 cells over the unit square), alternating between exactly two
// colours far apart in every channel, so that stretch and shear of a
// parameterization show.
TEST_F(TextureTest, CheckerboardCellsAndColoursPixelByPixel) {
    const QImage board = TextureImage::checkerboard();
    ASSERT_EQ(board.size(), QSize(512, 512));
    // The two colours are taken from neighbouring cells of the image itself, so this test fixes
    // the pattern and the contrast but not the exact shades.
    const QRgb first = board.pixel(0, 0);
    const QRgb second = board.pixel(8, 0);
    EXPECT_GE(std::abs(qRed(first) - qRed(second)), 128);
    EXPECT_GE(std::abs(qGreen(first) - qGreen(second)), 128);
    EXPECT_GE(std::abs(qBlue(first) - qBlue(second)), 128);
    EXPECT_EQ(qAlpha(first), 255);
    EXPECT_EQ(qAlpha(second), 255);
    // Mismatches are counted and checked once, so a wrong pattern gives one failure and not up to
    // 262144 of them.
    int wrong = 0;
    for (int y = 0; y < board.height(); ++y) {
        for (int x = 0; x < board.width(); ++x) {
            const QRgb expected = (x / 8 + y / 8) % 2 == 0 ? first : second;
            wrong += board.pixel(x, y) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextureTest, TextureTwiceSwitchesOnThenOffWithoutLoading) {
    const QImage first = sixColours();
    savePicture("texture.png", first);
    const Output on = captured([this] { ui->setTextureDraw(); });
    EXPECT_TRUE(ui->textureOn);
    EXPECT_EQ(on.err, "");
    EXPECT_EQ(on.out.rfind("Done building ", 0), 0u) << on.out;
    expectTextureIs(inGLLayout(first));

    // The file on disk now differs in one pixel. If switching off read it again, the comparison
    // with `first` at the end would show it.
    savePicture("texture.png", sixColours(qRgb(200, 100, 50)));
    const Output off = captured([this] { ui->setTextureDraw(); });
    EXPECT_FALSE(ui->textureOn);
    EXPECT_EQ(off.out, "");
    EXPECT_EQ(off.err, "");
    EXPECT_EQ(ui->texture->fileName, "texture.png");
    expectTextureIs(inGLLayout(first));
}

TEST_F(TextureTest, CancelledImageChoiceChangesNothing) {
    const QImage picture = sixColours();
    script.fileNames.push_back(savePicture("six.png", picture));
    captured([this] { ui->changeTextureImage(); });
    const std::string before = ui->texture->fileName;

    // No name is left in the queue, so the dialog returns without a choice. Both starting states
    // are tried, because a call that set or cleared the flag would go unnoticed in one of them.
    for (bool on : {false, true}) {
        ui->textureOn = on;
        const Output printed = captured([this] { ui->changeTextureImage(); });
        EXPECT_EQ(printed.out, "");
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(ui->textureOn, on);
        EXPECT_EQ(ui->texture->fileName, before);
        expectTextureIs(inGLLayout(picture));
    }
    // One choice and two cancelled ones: the count shows that the dialog did come up in both
    // rounds of the loop.
    EXPECT_EQ(script.filters.size(), 3u);
    EXPECT_TRUE(script.boxes.empty());
}

// The texture matrix maps (u, v) to S · T · R · (u, v, 0, 1).
TEST_F(TextureTest, TexturePlaneTurnsThenShiftsThenScales) {
    struct Row {
        double scale;
        Vector3 translation;
        double radians;  // about the z axis
        double u, v;
        double s, t;  // expected
    };
    const double quarter = std::numbers::pi / 2.0;
    // Third row traced: (1, 0) turned by a quarter is (0, 1), shifted by (1, 2) it is (1, 3), and
    // scaled by 0.5 it is (0.5, 1.5). Another order gives other numbers; scaling before the shift
    // would end at (1, 2.5).
    const Row rows[] = {
        {0.25, {0, 0, 0}, 0.0, 1, 1, 0.25, 0.25},
        {0.25, {0, 0, 0}, 0.0, 4, -8, 1, -2},
        {0.5, {1, 2, 7}, quarter, 1, 0, 0.5, 1.5},
        {0.5, {1, 2, 7}, quarter, 0, 1, 0, 1},
        {2.0, {-0.5, 0, 0}, -quarter, 1, 0, -1, -2},
    };
    Camera& camera = view->camera;
    for (const Row& r : rows) {
        camera.textureScale = r.scale;
        camera.textureTranslation = r.translation;
        camera.textureRotation = Quaternion::fromAxisAngle(r.radians, {0, 0, 1});
        GLfloat m[16];
        {
            const GLViewer::CurrentContext current(*view);
            glMatrixMode(GL_TEXTURE);
            // The push and pop keep the view's own texture matrix intact, and the identity makes m
            // hold nothing but this transform. The matrix mode is GL state that outlives the
            // block, so it is set to modelview again at the end.
            glPushMatrix();
            glLoadIdentity();
            applyTextureTransform(camera);
            glGetFloatv(GL_TEXTURE_MATRIX, m);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        // Column-major: s = m0 u + m4 v + m12, t = m1 u + m5 v + m13.
        const double s = m[0] * r.u + m[4] * r.v + m[12];
        const double t = m[1] * r.u + m[5] * r.v + m[13];
        EXPECT_NEAR(s, r.s, 1e-5) << r.u << ", " << r.v;
        EXPECT_NEAR(t, r.t, 1e-5) << r.u << ", " << r.v;
        EXPECT_NEAR(m[10], r.scale, 1e-6);
        EXPECT_NEAR(m[14], 0.0, 1e-6);  // the translation's z is not used
    }
}

TEST_F(TextureTest, CameraTransformSavedAfterOpenLoadsBackTheSameView) {
    open(writeFile("strip.obj", kStripObj));
    ASSERT_NE(ui->mesh, nullptr);
    Camera& camera = view->camera;
    // A turn about y alone leaves the x and z parts of the quaternion at zero, so those two can be
    // compared exactly after the round trip.
    camera.rotation = Quaternion::fromAxisAngle(0.3, {0, 1, 0});
    const Vector3 translation = camera.translation;
    const Quaternion rotation = camera.rotation;

    const QString name = dir.filePath("camera.txt");
    script.fileNames.push_back(name);
    ui->saveCameraTransform();
    // The first filter comes from opening the mesh, the second from the save dialog.
    EXPECT_EQ(script.filters, std::vector<QString>({"Wavefront OBJ (*.obj);;All Files (*.*)", "*.*"}));
    EXPECT_EQ(script.saveParents, std::vector<QWidget*>({ui}));
    std::ostringstream expected;
    // The file holds the translation first, then the rotation as w and its vector part. Loading
    // depends on this order, as the numbers carry no labels.
    expected << translation << ' ' << rotation.w << ' ' << rotation.v;
    EXPECT_EQ(fileText(name), expected.str());

    // Move and freeze: the load still sets both the view and the home view.
    camera.pan(40, -25);
    camera.rotate(10, 60, 10, 30);
    camera.movable = false;
    script.fileNames.push_back(name);
    ui->loadCameraTransform();
    EXPECT_EQ(script.openParents.back(), ui);
    EXPECT_EQ(script.filters.back(), "*.*");
    for (const Vector3* t : {&camera.translation, &camera.homeTranslation}) {
        EXPECT_NEAR(t->x, translation.x, 1e-5);
        EXPECT_NEAR(t->y, translation.y, 1e-5);
        // Rounding in decimal text grows with the value, so the tolerance for z is relative: at z
        // = -100 it allows 0.001.
        EXPECT_NEAR(t->z, translation.z, 1e-5 * std::fabs(translation.z));
    }
    for (const Quaternion* q : {&camera.rotation, &camera.homeRotation}) {
        EXPECT_NEAR(q->w, rotation.w, 1e-6);
        EXPECT_NEAR(q->v.y, rotation.v.y, 1e-6);
        EXPECT_EQ(q->v.x, 0.0);
        EXPECT_EQ(q->v.z, 0.0);
    }
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(TextureTest, DefaultTextureTransformSavesAndRestoresTheDefaults) {
    const QString name = dir.filePath("texture.txt");
    script.fileNames.push_back(name);
    ui->saveTextureTransform();
    // The order is scale, rotation w, rotation vector, translation. The double spaces stand
    // between the components of a vector, the single ones between the fields.
    EXPECT_EQ(fileText(name), "0.25 1 0  0  0 0  0  0");

    Camera& camera = view->camera;
    // Current and default values are both moved away, so the checks below fail if the load
    // restores just one of the two.
    camera.textureScale = camera.defaultTextureScale = 3;
    camera.textureTranslation = camera.defaultTextureTranslation = {1, 1, 0};
    camera.textureRotation = camera.defaultTextureRotation = Quaternion::fromAxisAngle(1, {0, 0, 1});
    script.fileNames.push_back(name);
    ui->loadTextureTransform();
    for (double s : {camera.textureScale, camera.defaultTextureScale}) {
        EXPECT_EQ(s, 0.25);
    }
    for (const Vector3& t : {camera.textureTranslation, camera.defaultTextureTranslation}) {
        EXPECT_EQ(t, Vector3());
    }
    for (const Quaternion& q : {camera.textureRotation, camera.defaultTextureRotation}) {
        EXPECT_EQ(q, Quaternion());
    }
    EXPECT_EQ(script.filters, std::vector<QString>({"*.*", "*.*"}));
    EXPECT_TRUE(script.boxes.empty());
}

// Created nowhere, or not written whole: the "Save" box, for both files.
TEST_F(TextureTest, TransformFileThatCannotBeWrittenGetsTheSaveBox) {
    // Three ways to fail: the parent folder does not exist, the path is a directory, and
    // /dev/full, which opens normally but refuses the data. The last one is noticed only if the
    // result of writing is checked as well as that of opening.
    const QString names[] = {dir.filePath("no/such/folder/t.txt"), dir.path(), QStringLiteral("/dev/full")};
    const std::function<void()> saves[] = {[this] { ui->saveCameraTransform(); },
                                           [this] { ui->saveTextureTransform(); }};
    for (const auto& save : saves) {
        for (const QString& name : names) {
            // Emptied for each case, so that exactly one box can be asked for and index 0 is the
            // box of this save.
            script.boxes.clear();
            script.fileNames.push_back(name);
            save();
            ASSERT_EQ(script.boxes.size(), 1u) << name.toStdString();
            EXPECT_EQ(script.boxes[0].title, "Save");
            EXPECT_EQ(script.boxes[0].text, name + "\nError saving file.");
            EXPECT_EQ(script.boxes[0].parent, ui);
        }
    }
}

TEST_F(TextureTest, CancelledTransformDialogsChangeNothing) {
    Camera& camera = view->camera;
    camera.translation = {1, 2, 3};
    camera.textureScale = 2;
    ui->saveCameraTransform();
    ui->saveTextureTransform();
    ui->loadCameraTransform();
    ui->loadTextureTransform();
    // All four commands did ask for a file name, so the unchanged values come from cancelling and
    // not from a command that did nothing.
    EXPECT_EQ(script.filters.size(), 4u);
    EXPECT_EQ(camera.translation, Vector3(1, 2, 3));
    EXPECT_EQ(camera.textureScale, 2);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A short or garbled file sets what it gives, in order, up to the first thing
// that is not a number; the rest keeps the home or default value, and the
// current view or plane is reset to those. A missing file just resets. No box.
TEST_F(TextureTest, MalformedTransformFilesSetWhatTheyGiveAndReset) {
    Camera& camera = view->camera;
    const Quaternion home = Quaternion::fromAxisAngle(0.5, {1, 0, 0});
    camera.homeTranslation = {10, 20, 30};
    camera.homeRotation = home;
    // Moved away from the home position, so that the reset to it can be seen.
    camera.translation = {-1, -1, -1};

    script.fileNames.push_back(fixture("camera_malformed.txt"));  // "1.5 -2 7.25 0.5 0.5 x 0.5"
    ui->loadCameraTransform();
    EXPECT_EQ(camera.homeTranslation, Vector3(1.5, -2, 7.25));
    // Reading stops at the "x": w and the first vector component come from the file, the other two
    // stay as in `home`, and the last 0.5 is not used. The result is not of unit length (0.25 +
    // 0.25 = 0.5) and is expected unnormalized.
    EXPECT_EQ(camera.homeRotation, Quaternion(0.5, {0.5, home.v.y, home.v.z}));
    EXPECT_EQ(camera.translation, camera.homeTranslation);
    EXPECT_EQ(camera.rotation, camera.homeRotation);

    camera.translation = {-1, -1, -1};
    script.fileNames.push_back(dir.filePath("missing.txt"));
    ui->loadCameraTransform();
    // The home translation is by now the one set by the load before, so the reset goes there and
    // not to (10, 20, 30).
    EXPECT_EQ(camera.translation, Vector3(1.5, -2, 7.25));

    camera.defaultTextureTranslation = {4, 5, 6};
    camera.textureScale = 9;
    script.fileNames.push_back(fixture("texture_short.txt"));  // "0.5 0.5 0 0 0.866025"
    ui->loadTextureTransform();
    EXPECT_EQ(camera.defaultTextureScale, 0.5);
    // Five numbers cover the scale, w and the vector part. Nothing is left for the translation, so
    // its default of (4, 5, 6) stays and becomes the current value too.
    EXPECT_EQ(camera.defaultTextureRotation, Quaternion(0.5, {0, 0, 0.866025}));
    EXPECT_EQ(camera.defaultTextureTranslation, Vector3(4, 5, 6));
    EXPECT_EQ(camera.textureScale, 0.5);
    EXPECT_EQ(camera.textureRotation, camera.defaultTextureRotation);
    EXPECT_EQ(camera.textureTranslation, camera.defaultTextureTranslation);
    EXPECT_TRUE(script.boxes.empty());
}

// As inside initializeGL: a load while the view's context is already current
// uploads into it and leaves it current for the rest of the caller's work.
TEST_F(TextureTest, LoadWithTheContextCurrentLeavesItCurrent) {
    const QImage picture = sixColours();
    const std::string name = savePicture("six.png", picture).toStdString();
    {
        // This guard stands for a caller already working in the context. The check inside the
        // block fails if load() releases the context when it finishes.
        const GLViewer::CurrentContext current(*view);
        captured([this, &name] { ui->texture->load(name); });
        EXPECT_EQ(QOpenGLContext::currentContext(), view->context());
    }
    expectTextureIs(inGLLayout(picture));
}
