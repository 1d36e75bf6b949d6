// The 3-D view: GL state, projection, mouse drags through real events and
// the depth read-back, also on a high-density screen.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOpenGLContext>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <cmath>
#include <numbers>
#include <vector>

#include "GuiTestSupport.h"
#include "select/MeshSelect.h"

using guitest::WindowTest;

namespace {

// GL writes as many floats as the queried state has, whatever the size of the buffer, so count
// must be at least that number: 1 for the polygon offset factor, 4 for a colour, 16 for a matrix.
// A context must be current.
std::vector<float> getFloats(GLenum name, int count) {
    std::vector<float> values(static_cast<size_t>(count));
    glGetFloatv(name, values.data());
    return values;
}

// Four floats fit the position and the colours asked for here. GL hands back a light position in
// eye space, as transformed by the model-view matrix in force when it was set.
std::vector<float> getLight(GLenum light, GLenum name) {
    std::vector<float> values(4);
    glGetLightfv(light, name, values.data());
    return values;
}

// The device pixel ratio this run is meant to have: the toolkit's scale
// factor when the high-density child run sets it.
double expectedPixelRatio() { return qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble(); }

class ViewerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        view = window->glViewer;
        // Small enough for the window to fit on the screen at scale 2.
        window->resize(500, 400);
        // The resize reaches the view through the event loop. Tests that turn points into pixels,
        // or read the stored view size, would otherwise start with the size from before the
        // resize.
        EXPECT_TRUE(guitest::waitFor([this] {
            return view->camera.viewWidth == view->width() && view->camera.viewHeight == view->height();
        }));
    }

    // A camera 5 units in front of the origin, tight near and far planes for
    // depth precision.
    void placeCamera(const Quaternion& rotation) {
        view->camera.translation = {0.0, 0.0, -5.0};
        view->camera.rotation = rotation;
        view->camera.nearPlane = 0.5f;
        view->camera.sceneRadius = 1.0f;  // far plane at 20.5
        // Has to come after the two assignments above, since the projection matrix is computed
        // from the stored planes.
        view->updateProjection();
    }

    // Draws the square [-1, 1]² of the plane z = 0 as the frame, the way
    // paintGL would: cleared, camera applied.
    void drawSquare() {
        glMatrixMode(GL_MODELVIEW);
        view->renderScene();
        // The square has no normals and only its depth matters, so lighting is switched off for it
        // and on again afterwards, as the view's own drawing state has it.
        glDisable(GL_LIGHTING);
        glBegin(GL_QUADS);
        // The corners run counter-clockwise seen from +z, which GL takes as the front by default.
        // In the opposite order, face culling would drop the square and no depth would be written.
        glVertex3d(-1, -1, 0);
        glVertex3d(1, -1, 0);
        glVertex3d(1, 1, 0);
        glVertex3d(-1, 1, 0);
        glEnd();
        glEnable(GL_LIGHTING);
        glFinish();
    }

    GLViewer* view = nullptr;
};

}  // namespace

TEST_F(ViewerTest, InitializeGLSetsTheDrawingState) {
    const GLViewer::CurrentContext current(*view);
    // Called directly, so the values read below are those right after the call, before any later
    // frame can alter them.
    view->initializeGL();

    for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_LIGHTING, GL_POLYGON_OFFSET_FILL, GL_NORMALIZE, GL_LIGHT0,
                       GL_LIGHT1, GL_LIGHT2, GL_LIGHT3}) {
        EXPECT_TRUE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    }
    // The first light past the four in use must stay off.
    EXPECT_FALSE(glIsEnabled(GL_LIGHT4));
    GLint value = 0;
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &value);
    EXPECT_EQ(value, GL_FALSE);
    EXPECT_EQ(getFloats(GL_POLYGON_OFFSET_FACTOR, 1), std::vector<float>({1.0f}));
    EXPECT_EQ(getFloats(GL_POLYGON_OFFSET_UNITS, 1), std::vector<float>({1.0f}));
    EXPECT_EQ(getFloats(GL_COLOR_CLEAR_VALUE, 4), std::vector<float>({1, 1, 1, 0}));
    EXPECT_EQ(getFloats(GL_DEPTH_CLEAR_VALUE, 1), std::vector<float>({1.0f}));
    EXPECT_EQ(getFloats(GL_LIGHT_MODEL_AMBIENT, 4), std::vector<float>({0, 0, 0, 1}));
    // The identity matrix, column by column. It also matters for the lights below: their positions
    // can be compared with the plain numbers only if no camera transform was applied to them.
    EXPECT_EQ(getFloats(GL_MODELVIEW_MATRIX, 16),
              std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    struct Light {
        GLenum id;
        std::vector<float> position, diffuse, specular;
    };
    // The fourth position component is 0, which makes each light directional: the first three give
    // a direction and distance has no effect. GL_LIGHT0 shines from the viewer's side and slightly
    // above, GL_LIGHT3 from the opposite side.
    const std::vector<Light> lights = {
        {GL_LIGHT0, {0, 0.4f, 1.6f, 0}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}},
        {GL_LIGHT1, {-0.1f, 0.1f, 0, 0}, {0.6f, 0.6f, 0.6f, 1}, {0.05f, 0.05f, 0.05f, 1}},
        {GL_LIGHT2, {0.1f, 0.1f, 0, 0}, {0.6f, 0.6f, 0.6f, 1}, {0.05f, 0.05f, 0.05f, 1}},
        {GL_LIGHT3, {0, 0, -1.6f, 0}, {0.6f, 0.6f, 0.6f, 1}, {0.05f, 0.05f, 0.05f, 1}},
    };
    for (const Light& light : lights) {
        EXPECT_EQ(getLight(light.id, GL_POSITION), light.position) << "light " << light.id - GL_LIGHT0;
        EXPECT_EQ(getLight(light.id, GL_DIFFUSE), light.diffuse) << "light " << light.id - GL_LIGHT0;
        EXPECT_EQ(getLight(light.id, GL_SPECULAR), light.specular) << "light " << light.id - GL_LIGHT0;
    }
}

TEST_F(ViewerTest, ResizeSetsViewportAndPerspective) {
    struct Case {
        int w, h;
        float nearPlane, sceneRadius;
    };
    // A wide, a tall and a 4:3 view, with aspects 1.5, 0.5 and 1.33. The 640 x 480 case must stay
    // last, because the check of ignored sizes further down expects that size to be kept.
    const std::vector<Case> cases = {{300, 200, 0.01f, 100.0f}, {200, 400, 0.5f, 2.0f}, {640, 480, 0.02f, 7.5f}};
    const double ratio = view->devicePixelRatioF();
    // In the child run this proves that the scale factor took effect; at ratio 1 the viewport
    // check below could not tell logical from device pixels.
    EXPECT_EQ(ratio, expectedPixelRatio());
    const GLViewer::CurrentContext current(*view);
    for (const Case& c : cases) {
        view->camera.nearPlane = c.nearPlane;
        view->camera.sceneRadius = c.sceneRadius;
        glMatrixMode(GL_PROJECTION);  // resizeGL must leave the model-view matrix selected
        view->resizeGL(c.w, c.h);
        EXPECT_EQ(view->camera.viewWidth, c.w);
        EXPECT_EQ(view->camera.viewHeight, c.h);

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The camera keeps logical pixels while the viewport is in device pixels: at ratio 2 a 300
        // x 200 view has viewWidth 300 and a viewport 600 wide.
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
                  std::vector<GLint>({0, 0, static_cast<GLint>(c.w * ratio), static_cast<GLint>(c.h * ratio)}));
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);

        // gluPerspective(50°, w / h, near, near + 20 radius)
        const double n = c.nearPlane;
        const double f = n + 20.0 * static_cast<double>(c.sceneRadius);
        // The cotangent is taken of half the field of view, 25 of the 50 degrees, and is about
        // 2.1445.
        const double cot = 1.0 / std::tan(25.0 * std::numbers::pi / 180.0);
        const double aspect = static_cast<double>(c.w) / c.h;
        GLdouble m[16];
        // GL stores matrices by column, so m[10] and m[14] belong to the third row, which maps
        // depth, and m[11] to the fourth. For near 0.5 and radius 2 the far plane is 40.5, giving
        // m[10] = 41 / -40 = -1.025 and m[14] = 40.5 / -40 = -1.0125.
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        EXPECT_NEAR(m[0], cot / aspect, 1e-5);
        EXPECT_NEAR(m[5], cot, 1e-5);
        EXPECT_NEAR(m[10], (f + n) / (n - f), 1e-5);
        EXPECT_NEAR(m[11], -1.0, 1e-9);
        EXPECT_NEAR(m[14], 2.0 * f * n / (n - f), 1e-5);
    }

    // Non-positive sizes are ignored.
    GLdouble before[16];
    glGetDoublev(GL_PROJECTION_MATRIX, before);
    for (const QSize size : {QSize(0, 100), QSize(100, 0), QSize(-5, -5)}) {
        view->resizeGL(size.width(), size.height());
        EXPECT_EQ(view->camera.viewWidth, 640);
        EXPECT_EQ(view->camera.viewHeight, 480);
    }
    GLdouble after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, after);
    // Compared exactly, without a tolerance: an ignored size must leave the matrix untouched.
    EXPECT_EQ(std::vector<double>(before, before + 16), std::vector<double>(after, after + 16));
}

TEST_F(ViewerTest, UpdateProjectionUsesTheStoredSizeAndNewPlanes) {
    view->camera.nearPlane = 0.25f;
    view->camera.sceneRadius = 3.0f;
    // No context has been made current by the test yet, so updateProjection itself must reach the
    // view's context for the new planes to show up in the matrix read below.
    view->updateProjection();
    const GLViewer::CurrentContext current(*view);
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // The far plane is near + 20 · radius = 0.25 + 20 · 3 = 60.25, so m[10] should be 60.5 / -60,
    // about -1.00833.
    const double n = 0.25, f = 0.25 + 60.0;
    EXPECT_NEAR(m[10], (f + n) / (n - f), 1e-6);
    EXPECT_NEAR(m[14], 2.0 * f * n / (n - f), 1e-6);
    EXPECT_NEAR(m[0] * view->camera.viewWidth / view->camera.viewHeight, m[5], 1e-6);
}

TEST_F(ViewerTest, MouseDragsMoveTheCameraAndRepaint) {
    view->camera.translation = {0.5, -0.25, -8.0};
    // This copy is moved by calling Camera directly, while the view's camera moves through mouse
    // events. The test thus checks which call each button makes and with which arguments, not the
    // camera's arithmetic.
    Camera expected = view->camera;
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);

    struct Step {
        Qt::MouseButton button;
        QPoint from, to;
        void (*move)(Camera&, QPoint, QPoint);
    };
    // Pan and zoom take start minus end, rotate takes both x values and then both y values. The
    // left drag from (100, 100) to (130, 90) is pan(-30, 10), the right one rotate(200, 190, 150,
    // 170) and the middle one zoom(-3, 4).
    const std::vector<Step> steps = {
        {Qt::LeftButton, {100, 100}, {130, 90},
         [](Camera& c, QPoint a, QPoint b) { c.pan(a.x() - b.x(), a.y() - b.y()); }},
        {Qt::RightButton, {200, 150}, {190, 170},
         [](Camera& c, QPoint a, QPoint b) { c.rotate(a.x(), b.x(), a.y(), b.y()); }},
        {Qt::MiddleButton, {50, 50}, {53, 46},
         [](Camera& c, QPoint a, QPoint b) { c.zoom(a.x() - b.x(), a.y() - b.y()); }},
    };
    for (const Step& step : steps) {
        // Forgets the frames counted so far, so that the wait after the move needs a further one.
        frames.clear();
        QTest::mousePress(view, step.button, {}, step.from);
        EXPECT_EQ(view->mouseDrag.button, static_cast<int>(step.button));
        EXPECT_EQ(view->mouseDrag.lastX, step.from.x());
        EXPECT_EQ(view->mouseDrag.lastY, step.from.y());
        QTest::mouseMove(view, step.to);
        step.move(expected, step.from, step.to);
        EXPECT_EQ(view->camera, expected);
        EXPECT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
        QTest::mouseRelease(view, step.button, {}, step.to);
        // Button 0 and position -1 mean that no drag is under way.
        EXPECT_EQ(view->mouseDrag.button, 0);
        EXPECT_EQ(view->mouseDrag.lastX, -1);
        EXPECT_EQ(view->mouseDrag.lastY, -1);
    }
    // Guards against a pass in which neither camera moved at all.
    EXPECT_NE(view->camera.translation, Vector3(0.5, -0.25, -8.0));
    EXPECT_NE(view->camera.rotation, Quaternion());
}

TEST_F(ViewerTest, LeftPressInSelectingModeAlsoStartsAPan) {
    ASSERT_NE(ui->meshSelect, nullptr);
    ui->meshSelect->selecting = true;
    view->camera.translation = {0.0, 0.0, -8.0};
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, {40, 60});
    // The value of Qt::LeftButton is 1. The drag must be recorded even though selecting is on and
    // Shift is held.
    EXPECT_EQ(view->mouseDrag.button, 1);
    EXPECT_EQ(view->mouseDrag.lastX, 40);
    EXPECT_EQ(view->mouseDrag.lastY, 60);
    const Vector3 before = view->camera.translation;
    QTest::mouseMove(view, {50, 60});
    EXPECT_NE(view->camera.translation, before);
    QTest::mouseRelease(view, Qt::LeftButton, {}, {50, 60});
}

TEST_F(ViewerTest, UnprojectFindsTheDrawnPoint) {
    EXPECT_EQ(view->devicePixelRatioF(), expectedPixelRatio());
    struct Case {
        Quaternion rotation;
        Vector3 point;
    };
    const Quaternion tilted = Quaternion::fromAxisAngle(0.6, {1, 0.5, 0});
    // Every point has z = 0 and lies within the drawn square, so there is a surface to hit at its
    // pixel.
    const std::vector<Case> cases = {
        {Quaternion(), {0, 0, 0}},        {Quaternion(), {0.5, -0.3, 0}}, {Quaternion(), {-0.8, 0.7, 0}},
        {tilted, {0, 0, 0}},              {tilted, {0.6, 0.4, 0}},        {tilted, {-0.5, -0.7, 0}},
    };
    for (const Case& c : cases) {
        placeCamera(c.rotation);
        const GLViewer::CurrentContext current(*view);
        drawSquare();
        // The point is turned into a pixel and unproject has to lead back from it, using the depth
        // drawSquare has just written. At distance 5 the view spans 2 · 5 · tan 25°, about 4.66
        // units, from top to bottom.
        const QPoint pixel = guitest::pixelOf(*view, c.point);
        const Vector3 found = view->unproject(pixel.x(), pixel.y());
        // Within a pixel or two: about 0.01 units at this distance.
        EXPECT_NEAR(found.x, c.point.x, 0.03) << pixel.x() << ", " << pixel.y();
        EXPECT_NEAR(found.y, c.point.y, 0.03) << pixel.x() << ", " << pixel.y();
        EXPECT_NEAR(found.z, c.point.z, 0.03) << pixel.x() << ", " << pixel.y();
    }
}

TEST_F(ViewerTest, UnprojectOnBackgroundGivesTheFarPlane) {
    placeCamera(Quaternion());
    const GLViewer::CurrentContext current(*view);
    drawSquare();
    // Eye space is the object space moved by -5 along z; the far plane lies
    // at 0.5 + 20 · 1 in front of the eye.
    for (const QPoint pixel : {QPoint(5, 5), QPoint(view->width() - 3, view->height() - 4), QPoint(0, 0)}) {
        // These pixels near the corners miss the square, so their depth is still the cleared 1.0,
        // which is the far plane. With no rotation the expected z is 5 - 20.5 = -15.5.
        const Vector3 found = view->unproject(pixel.x(), pixel.y());
        EXPECT_NEAR(found.z - 5.0, -20.5, 1e-3) << pixel.x() << ", " << pixel.y();
    }
}

TEST_F(ViewerTest, UnprojectWithoutACurrentContext) {
    // As from a mouse handler: the view makes its context current itself and
    // reads the frame it painted.
    placeCamera(Quaternion());
    view->update();
    QSignalSpy frames(view, &QOpenGLWidget::frameSwapped);
    EXPECT_TRUE(guitest::waitFor([&] { return !frames.isEmpty(); }));
    // Whatever the toolkit left current (the window's own context, or
    // none) is current again afterwards.
    QOpenGLContext* before = QOpenGLContext::currentContext();
    // Were the view's context current already, the call below would not show that unproject can do
    // without it.
    ASSERT_NE(before, view->context());
    const Vector3 found = view->unproject(view->width() / 2, view->height() / 2);
    EXPECT_NEAR(found.z - 5.0, -20.5, 1e-3);  // nothing drawn: background
    EXPECT_EQ(QOpenGLContext::currentContext(), before);
}

// The read-back on a screen with two device pixels per logical pixel: the
// tests above again, in a child process with the toolkit's scale factor 2.
TEST_F(ViewerTest, UnprojectOnAHighDensityScreen) {
    // The child inherits the variable, so this stops it from starting a child of its own.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        GTEST_SKIP() << "already the child run";
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the filter, colons separate the patterns to run, and those after the minus sign are left
    // out.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ViewerTest.Unproject*:ViewerTest.ResizeSetsViewportAndPerspective"
                 "-ViewerTest.UnprojectOnAHighDensityScreen"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Three Unproject tests and the resize test. The count is checked because a filter that
    // matches nothing also exits with 0; it has to change when a test matching the filter is added
    // or removed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 4 tests.")) << output.toStdString();
}
