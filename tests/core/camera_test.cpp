// The camera, quaternion and mouse-drag arithmetic of the 3-D view.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/Mesh.h"
#include "test_util.h"
#include "viewer/Camera.h"
#include "viewer/MouseDrag.h"
#include "viewer/Quaternion.h"

namespace {

// Checks the arithmetic behind the 3-D view from the bottom up: quaternion operations first, then
// the camera steps built on them, then the mouse drag that turns a button and two pixels into one
// of those steps. The tests share no state, so their order is free. Expected numbers are worked
// out by hand from a small view with the eye at z = -10. Where a step must leave something alone,
// a copy of the camera taken beforehand is compared as a whole, so a stray change to a compared
// field shows.
constexpr double kPi = std::numbers::pi;

// The tolerance is absolute and applies to each component. EXPECT rather than ASSERT lets a
// failing x still report y and z.
void expectNear(const Vector3& a, const Vector3& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares component by component, so q and -q count as different although they turn space alike.
// The tests therefore pin the sign of a result too.
void expectNear(const Quaternion& a, const Quaternion& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.w, b.w, tolerance);
    expectNear(a.v, b.v, tolerance);
}

// Takes a copy because normalize() works in place. Its bool result is dropped here, so pass a
// quaternion that has a direction; a zero one would come back unchanged.
Quaternion normalized(Quaternion q) {
    q.normalize();
    return q;
}

// A camera with a view of 200 x 100 pixels, 10 units in front of the scene.
Camera dragCamera() {
    Camera c;
    // Width and height differ, so a step that divided by the wrong one would be off by a factor of
    // two.
    c.viewWidth = 200;
    c.viewHeight = 100;
    // x and y start away from zero, so a step that overwrote the translation instead of adding to
    // it would show.
    c.translation = {1.0, 2.0, -10.0};
    return c;
}

}  // namespace

// ---- quaternion ----

TEST(Quaternion, DefaultIsTheIdentity) {
    const Quaternion q;
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.v, Vector3(0, 0, 0));
}

// The rule checked is w = cos(angle / 2) and v = axis · sin(angle / 2), with the axis used as
// given. An axis of length 2 therefore yields a quaternion that is not of unit length, and callers
// needing a rotation must normalize it.
TEST(Quaternion, FromAxisAngleTakesHalfTheAngleAndKeepsTheAxisLength) {
    struct Case {
        double angle;
        Vector3 axis;
        Quaternion expected;
    };
    // A quarter turn has a half angle of 45°, whose sine and cosine are both √0.5, about 0.7071.
    const double h = std::sqrt(0.5);
    const std::vector<Case> cases = {
        {kPi / 2, {0, 0, 1}, {h, {0, 0, h}}},
        {kPi, {1, 0, 0}, {0, {1, 0, 0}}},
        {0.0, {3, 4, 5}, {1, {0, 0, 0}}},
        {1.0, {2, 0, 0}, {std::cos(0.5), {2 * std::sin(0.5), 0, 0}}},  // not normalised
    };
    for (const Case& c : cases) {
        expectNear(Quaternion::fromAxisAngle(c.angle, c.axis), c.expected);
    }
}

TEST(Quaternion, ProductFollowsTheHamiltonRule) {
    const Quaternion i(0, {1, 0, 0}), j(0, {0, 1, 0}), k(0, {0, 0, 1});
    // Products of small integers are exact in doubles, so these checks can ask for equality. i * j
    // and j * i differ in sign, which catches swapped operands.
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, Quaternion(0, {0, 0, -1}));
    EXPECT_EQ(i * i, Quaternion(-1, {0, 0, 0}));
    // (s, a) * (t, b) = (st − a·b, sb + ta + a × b)
    const Quaternion a(2, {1, 2, 3}), b(-1, {4, -5, 6});
    // With these numbers a·b = 12, so w = -2 - 12 = -14, and the vector part adds up to (34, -6,
    // -4). No term is zero, so leaving one out changes the result.
    EXPECT_EQ(a * b, Quaternion(2 * -1 - (4 - 10 + 18), Vector3(8, -10, 12) + Vector3(-1, -2, -3) + Vector3(27, 6, -13)));
    EXPECT_EQ(a * Quaternion(), a);
    EXPECT_EQ(Quaternion() * a, a);
    // Two quarter turns about z make a half turn.
    const Quaternion quarter = Quaternion::fromAxisAngle(kPi / 2, {0, 0, 1});
    // Needs a tolerance: cos(π / 2) computed from a rounded π is not exactly zero.
    expectNear(quarter * quarter, Quaternion::fromAxisAngle(kPi, {0, 0, 1}));
}

TEST(Quaternion, NormalizeScalesToUnitLength) {
    // Four ones have length exactly 2, so the halves are exact and can be compared without a
    // tolerance.
    Quaternion q(1, {1, 1, 1});
    q.normalize();
    EXPECT_EQ(q, Quaternion(0.5, {0.5, 0.5, 0.5}));
    Quaternion unit(0, {0, 1, 0});
    unit.normalize();
    EXPECT_EQ(unit, Quaternion(0, {0, 1, 0}));
    Quaternion twice(2, {0, 0, 0});
    twice.normalize();
    EXPECT_EQ(twice, Quaternion());
}

TEST(Quaternion, NormalizeCopesWithHugeTinyAndZero) {
    // Components whose squares overflow or underflow still give a unit
    // quaternion; one without a direction is refused and left as it is.
    for (const double scale : {1e300, 1.7e308, 1e-300, 4e-320}) {
        // Squaring 1e300 gives infinity and squaring 1e-300 gives zero. At 1.7e308 even the
        // length, about 2.9e308, exceeds the largest double, and 1 / 4e-320 would be infinite. So
        // neither the plain sum of squares nor multiplying by a reciprocal works over this whole
        // range.
        Quaternion q(scale, {scale, 0, -scale});
        EXPECT_TRUE(q.normalize()) << scale;
        EXPECT_NEAR(q.w * q.w + dot(q.v, q.v), 1.0, 1e-15) << scale;
        EXPECT_NEAR(q.w, 1 / std::sqrt(3.0), 1e-15) << scale;
    }
    Quaternion zero(0, {0, 0, 0});
    // The return value is how a caller learns that there was no direction to scale.
    EXPECT_FALSE(zero.normalize());
    EXPECT_EQ(zero, Quaternion(0, {0, 0, 0}));
    // A drag on a camera whose rotation came in huge stays a rotation.
    Camera camera;
    camera.rotation = Quaternion(1e300, {0, 1e300, 0});
    camera.rotate(10, 20, 10, 30);
    EXPECT_NEAR(camera.rotation.w * camera.rotation.w + dot(camera.rotation.v, camera.rotation.v), 1.0, 1e-12);
    const ViewTransform t = camera.viewTransform();
    // The transform holds floats, whose range ends near 3.4e38, so a rotation left at 1e300 could
    // not pass through it as finite numbers.
    for (const float a : t.axis) EXPECT_TRUE(std::isfinite(a));
    EXPECT_TRUE(std::isfinite(t.degrees));
}

TEST(Quaternion, ToAxisAngle) {
    struct Case {
        Quaternion q;
        double degrees;
        Vector3 axis;
    };
    // With v = 0 there is no axis to report, so the x axis stands in with 0 degrees. That holds
    // for w = -1 as well, where 2 · acos(w) would give a full 360.
    const std::vector<Case> cases = {
        {Quaternion(), 0.0, {1, 0, 0}},
        {Quaternion(-1, {0, 0, 0}), 0.0, {1, 0, 0}},
        // The axis comes out scaled by 1 / |v|²: sin(30°) = 0.5 gives length 2.
        {Quaternion::fromAxisAngle(kPi / 3, {0, 1, 0}), 60.0, {0, 2, 0}},
        {Quaternion::fromAxisAngle(kPi / 2, {0, 0, -1}), 90.0, {0, 0, -std::sqrt(2.0)}},
        // A hair over 1 after rounding still gives a number.
        {Quaternion(1.0000000000000002, {1e-9, 0, 0}), 0.0, {1e9, 0, 0}},
        // 1 / |v|² would overflow or vanish: the axis keeps its direction.
        {Quaternion(1, {1e-160, 0, 0}), 0.0, {1, 0, 0}},
        {Quaternion(0, {0, 1e300, 0}), 180.0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an angle that was never written fails the check.
        double degrees = -1;
        Vector3 axis;
        c.q.toAxisAngle(degrees, axis);
        EXPECT_NEAR(degrees, c.degrees, 1e-9);
        // Looser than the default because one axis is 1e9 long, where neighbouring doubles are
        // already about 1.2e-7 apart.
        expectNear(axis, c.axis, 1e-6);
    }
}

// ---- camera ----

TEST(Camera, StartsWithTheDocumentedValues) {
    const Camera c;
    EXPECT_EQ(c.translation, Vector3());
    EXPECT_EQ(c.rotation, Quaternion());
    EXPECT_EQ(c.viewWidth, 550);
    EXPECT_EQ(c.viewHeight, 550);
    EXPECT_TRUE(c.movable);
    EXPECT_FALSE(c.moveTexture);
    // The f suffix matters: 0.01f and the double 0.01 are different numbers, and this comparison
    // is exact.
    EXPECT_EQ(c.nearPlane, 0.01f);
    EXPECT_EQ(c.sceneRadius, 100.0f);
    EXPECT_EQ(c.textureScale, 0.25);
    EXPECT_EQ(c.defaultTextureScale, 0.25);
}

TEST(Camera, ViewTransformIsTheTranslationThenTheRotationInDegrees) {
    Camera c;
    c.translation = {1.5, -2.0, -7.25};
    c.rotation = Quaternion::fromAxisAngle(kPi / 3, {0, 1, 0});
    const ViewTransform t = c.viewTransform();
    // These three values are sums of powers of two, so they pass from double to float without
    // rounding and can be compared exactly.
    EXPECT_EQ(t.translation[0], 1.5f);
    EXPECT_EQ(t.translation[1], -2.0f);
    EXPECT_EQ(t.translation[2], -7.25f);
    EXPECT_NEAR(t.degrees, 60.0f, 1e-4f);
    EXPECT_EQ(t.axis[0], 0.0f);
    // The axis is not of unit length: for 60° it is 1 / sin(30°) = 2 long, as toAxisAngle leaves
    // it.
    EXPECT_NEAR(t.axis[1], 2.0f, 1e-5f);
    EXPECT_EQ(t.axis[2], 0.0f);

    // The identity still carries a nonzero axis, so it describes a valid turn by 0 degrees.
    const ViewTransform none = Camera().viewTransform();
    EXPECT_EQ(none.degrees, 0.0f);
    EXPECT_EQ(none.axis[0], 1.0f);
}

TEST(Camera, FitToMeshFramesTheBoundingBox) {
    for (const bool useUV : {false, true}) {
        Mesh mesh;
        // Box from (-1, -2, -3) to (3, 2, 1) in the chosen coordinates; the
        // other coordinates lie far away so that a mix-up shows.
        const std::vector<Vector3> corners = {{-1, 2, 1}, {3, -2, 0}, {0, 0, -3}, {1, 1, 1}};
        for (const Vector3& p : corners) {
            Vertex* v = mesh.addVertex(useUV ? Vector3(50, 60, 70) : p);
            v->texCoord = useUV ? p : Vector3(-50, -60, -70);
        }
        Camera c;
        // Starts from a turned view so that the reset of the rotation by the fit can be seen.
        c.rotation = Quaternion::fromAxisAngle(1.0, {0, 1, 0});
        c.fitToMesh(mesh, useUV);

        // The radius is half the box's diagonal: the sides are 4, 4 and 4, so √48 / 2 is about
        // 3.464.
        const float radius = static_cast<float>(std::sqrt(48.0) / 2.0);
        // The angle is 25° in radians. The distance is about 3.464 / 0.4226 = 8.197, where a
        // sphere of this radius just touches a cone of that half angle.
        const float distance = radius / std::sin(0.4363323129985824f);
        EXPECT_FLOAT_EQ(c.sceneRadius, radius);
        EXPECT_DOUBLE_EQ(c.translation.x, -1.0);
        EXPECT_DOUBLE_EQ(c.translation.y, 0.0);
        // The box's centre (1, 0, -1) is moved to the origin and then back by distance + radius,
        // giving z of about 1 - 11.661 = -10.661. The sum is taken in float before widening,
        // because this check allows only a few steps of double rounding; the next one repeats it
        // in double with a wider margin.
        EXPECT_DOUBLE_EQ(c.translation.z, 1.0 - static_cast<double>(distance + radius));
        EXPECT_NEAR(c.translation.z, 1.0 - (radius / std::sin(25.0 * kPi / 180.0) + radius), 1e-5);
        // The fit also becomes the home view, so a later resetToHome() returns to it.
        EXPECT_EQ(c.homeTranslation, c.translation);
        EXPECT_EQ(c.rotation, Quaternion());
        EXPECT_EQ(c.homeRotation, Quaternion());
        EXPECT_FLOAT_EQ(c.nearPlane, 0.01f * distance);
    }
}

TEST(Camera, FitToALoadedMeshUsesTheBoxFinalizeFoundAndPassesOverNaN) {
    // Enough vertices for several threads, one of them not a number, with
    // the box's extremes in different ranges of vertices.
    std::string text;
    constexpr int kSide = 300;
    for (int i = 0; i < kSide * kSide; ++i) {
        // x runs fastest, so y = 0 occurs only in the first 300 vertices and y = 299 only in the
        // last 300 of the grid. A range dropped when partial boxes are merged would therefore
        // change the result.
        const int x = i % kSide, y = i / kSide;
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7 - 3) + "\n";
    }
    text += "v nan 0 0\nf 1 2 " + std::to_string(kSide + 1) + "\n";
    Mesh loaded;
    ASSERT_EQ(testutil::load(text, loaded).result, kReadSuccess);
    ASSERT_NE(loaded.positionBounds(), nullptr);
    EXPECT_EQ(loaded.positionBounds()->lo, Vector3(0, 0, -3));
    EXPECT_EQ(loaded.positionBounds()->hi, Vector3(kSide - 1, kSide - 1, 3));

    // The same positions in a mesh that was never finalized: measured here.
    Mesh built;
    // The NaN position is copied too, so measuring inside the fit has to pass over it just as
    // finalize did.
    for (const Vertex* v : loaded.vertices) built.addVertex(v->position);
    EXPECT_EQ(built.positionBounds(), nullptr);
    Camera a, b;
    a.fitToMesh(loaded, false);
    b.fitToMesh(built, false);
    // Exact equality is intended: the stored box and the measured one must lead to the same view
    // to the last bit.
    EXPECT_EQ(a.translation, b.translation);
    EXPECT_EQ(a.sceneRadius, b.sceneRadius);
    EXPECT_EQ(a.nearPlane, b.nearPlane);
}

TEST(Camera, FrozenCameraIgnoresFitPanZoomRotateAndHome) {
    Mesh mesh;
    mesh.addVertex({5, 5, 5});
    mesh.addVertex({6, 7, 8});
    Camera c = dragCamera();
    c.rotation = Quaternion::fromAxisAngle(0.5, {1, 0, 0});
    // Differs from the current translation, so a reset that slipped through would change the
    // camera.
    c.homeTranslation = {9, 9, 9};
    c.movable = false;
    const Camera before = c;
    c.fitToMesh(mesh, false);
    c.pan(30, -20);
    c.zoom(3, -4);
    c.rotate(10, 40, 10, 30);
    c.resetToHome();
    EXPECT_EQ(c, before);
}

// Each step is pixels · |z| / view size: 20 · 10 / 200 = 1 across and 10 · 10 / 100 = 1 down the
// view. The deltas are the old pixel minus the new one, as MouseDrag passes them, so a positive dx
// is a drag to the left and lowers x, while a positive dy is a drag upwards and raises y.
TEST(Camera, PanScalesByEyeDistanceAndViewSize) {
    struct Case {
        int dx, dy;
        Vector3 expected;  // the camera translation afterwards
    };
    // z = -10: a drag across the whole width moves by 10 units.
    const std::vector<Case> cases = {
        {20, 0, {1.0 - 1.0, 2.0, -10.0}},
        {0, 10, {1.0, 2.0 + 1.0, -10.0}},
        {-200, -50, {1.0 + 10.0, 2.0 - 5.0, -10.0}},
        {0, 0, {1.0, 2.0, -10.0}},
    };
    for (const Case& c : cases) {
        Camera camera = dragCamera();
        camera.pan(c.dx, c.dy);
        expectNear(camera.translation, c.expected);
        EXPECT_EQ(camera.textureTranslation, Vector3());
    }
}

// The step is the drag's length · sceneRadius / 120, and the sign of dy alone picks the direction.
// For (3, -4) the length is 5, so at radius 100 z goes from -10 to about -5.833.
TEST(Camera, ZoomScalesWithSceneRadiusAndDragDirection) {
    struct Case {
        int dx, dy;
        float radius;
        double dz;
    };
    const std::vector<Case> cases = {
        {3, -4, 100.0f, 5.0 * 100.0 / 120.0},   // down: towards the eye
        {3, 4, 100.0f, -5.0 * 100.0 / 120.0},   // up: away
        {-3, -4, 200.0f, 5.0 * 200.0 / 120.0},  // twice the radius, twice the step
        {6, 0, 12.0f, -6.0 * 12.0 / 120.0},     // dy = 0 counts as up
    };
    for (const Case& c : cases) {
        Camera camera = dragCamera();
        camera.sceneRadius = c.radius;
        camera.zoom(c.dx, c.dy);
        expectNear(camera.translation, {1.0, 2.0, -10.0 + c.dz});
        EXPECT_EQ(camera.textureScale, 0.25);
    }
}

TEST(Camera, RotateTurnsAboutThePixelDisplacementOnTheEyeSide) {
    Camera camera = dragCamera();
    const Quaternion start = Quaternion::fromAxisAngle(0.3, {0, 0, 1});
    camera.rotation = start;
    camera.rotate(10, 13, 10, 14);  // dx = 3, dy = 4
    // The axis is (dy, dx, 0), perpendicular to the drag in the view plane, and keeps its pixel
    // length of 5. After normalizing, the turn is therefore about 5 · 0.0015 = 0.0075 radians, so
    // longer drags turn further although the angle passed in is fixed.
    const Quaternion step = Quaternion::fromAxisAngle(0.0015, {4, 3, 0});
    // The step stands on the left, so it turns about the screen's axes and not the already turned
    // scene's. The start about z does not commute with it, so the reverse order would fail.
    expectNear(camera.rotation, normalized(step * start));
    EXPECT_NEAR(camera.rotation.w * camera.rotation.w + dot(camera.rotation.v, camera.rotation.v), 1.0, 1e-15);
    EXPECT_EQ(camera.translation, Vector3(1, 2, -10));
    EXPECT_EQ(camera.textureRotation, Quaternion());

    // A horizontal drag turns about the screen's vertical axis.
    Camera horizontal;
    horizontal.rotate(0, 5, 7, 7);
    EXPECT_EQ(horizontal.rotation.v.x, 0.0);
    EXPECT_GT(horizontal.rotation.v.y, 0.0);
    EXPECT_EQ(horizontal.rotation.v.z, 0.0);
}

TEST(Camera, MoveTextureDragsChangeOnlyTheTexturePlane) {
    // Texture drags work on a frozen camera too: movable guards the camera's own fields, not the
    // texture plane.
    for (const bool movable : {true, false}) {
        Camera camera = dragCamera();
        camera.movable = movable;
        camera.moveTexture = true;
        const Camera before = camera;

        camera.pan(20, 10);  // z = -10
        // The sizes are those of a camera pan, 20 · 10 / 200 and 10 · 10 / 100, but with both
        // signs reversed.
        expectNear(camera.textureTranslation, {1.0, -1.0, 0.0});
        camera.zoom(3, -4);
        // A downward drag of length 5 lowers the scale by 5 / 200 to 0.225; the upward one of
        // length 8 then raises it by 0.04 to 0.265.
        EXPECT_DOUBLE_EQ(camera.textureScale, 0.25 - 5.0 / 200.0);
        camera.zoom(0, 8);
        EXPECT_DOUBLE_EQ(camera.textureScale, 0.25 - 5.0 / 200.0 + 8.0 / 200.0);

        // The camera fields did not move.
        Camera cameraOnly = camera;
        // Putting back the two fields that may change lets one comparison cover the rest,
        // textureRotation included.
        cameraOnly.textureTranslation = before.textureTranslation;
        cameraOnly.textureScale = before.textureScale;
        EXPECT_EQ(cameraOnly, before);
    }
}

TEST(Camera, TextureRotationSenseFollowsTheHalfOfTheView) {
    struct Case {
        int lastX, x, lastY, y;
        double sign;
    };
    // viewHeight 100: the halves meet at y = 50.
    const std::vector<Case> cases = {
        {10, 40, 20, 20, +1},  // upper half, to the right
        {40, 10, 80, 80, +1},  // lower half, to the left
        {40, 10, 20, 20, -1},  // upper half, to the left
        {10, 40, 80, 80, -1},  // lower half, to the right
        {10, 40, 50, 50, -1},  // on the middle line
        {10, 10, 20, 60, -1},  // vertical drag
    };
    for (const Case& c : cases) {
        Camera camera = dragCamera();
        camera.moveTexture = true;
        camera.movable = false;
        camera.rotate(c.lastX, c.x, c.lastY, c.y);
        // The angle is this length / 200, so the 30-pixel drags turn the texture by 0.15 radians.
        const double length = std::hypot(c.lastX - c.x, c.lastY - c.y);
        expectNear(camera.textureRotation, Quaternion::fromAxisAngle(c.sign * length / 200.0, {0, 0, 1}));
        EXPECT_EQ(camera.rotation, Quaternion());
    }
    // Steps compose on the left.
    Camera camera = dragCamera();
    camera.moveTexture = true;
    camera.rotate(10, 40, 20, 20);
    camera.rotate(10, 40, 20, 20);
    // Two steps of 0.15 radians add up to 0.3, which shows that a step builds on the rotation
    // already there instead of replacing it.
    expectNear(camera.textureRotation, Quaternion::fromAxisAngle(60.0 / 200.0, {0, 0, 1}));
}

TEST(Camera, ResetToHomeAndResetTexturePlane) {
    Camera camera = dragCamera();
    camera.homeTranslation = {0, 0, -3};
    camera.homeRotation = Quaternion::fromAxisAngle(0.2, {1, 0, 0});
    camera.rotation = Quaternion::fromAxisAngle(1.2, {0, 1, 0});
    camera.resetToHome();
    EXPECT_EQ(camera.translation, camera.homeTranslation);
    EXPECT_EQ(camera.rotation, camera.homeRotation);

    // Unlike resetToHome(), resetting the texture plane does not depend on movable.
    for (const bool movable : {true, false}) {
        Camera t;
        t.movable = movable;
        t.defaultTextureTranslation = {0.5, 0.25, 0};
        t.defaultTextureRotation = Quaternion::fromAxisAngle(0.7, {0, 0, 1});
        t.defaultTextureScale = 2.0;
        t.textureTranslation = {9, 9, 9};
        t.textureRotation = Quaternion(0, {1, 0, 0});
        t.textureScale = 7.0;
        t.resetTexturePlane();
        EXPECT_EQ(t.textureTranslation, t.defaultTextureTranslation);
        EXPECT_EQ(t.textureRotation, t.defaultTextureRotation);
        EXPECT_EQ(t.textureScale, 2.0);
    }
}

// ---- mouse drag ----

TEST(MouseDrag, StartsIdleAndReleaseMakesItIdle) {
    Camera camera;
    // No repaint callback is needed here, since the test presses and releases but does not move.
    MouseDrag drag(&camera, nullptr);
    EXPECT_EQ(drag.lastX, -1);
    EXPECT_EQ(drag.lastY, -1);
    EXPECT_EQ(drag.button, 0);
    drag.press(12, 34, MouseDrag::RightButton);
    EXPECT_EQ(drag.lastX, 12);
    EXPECT_EQ(drag.lastY, 34);
    EXPECT_EQ(drag.button, 2);
    drag.release();
    EXPECT_EQ(drag.lastX, -1);
    EXPECT_EQ(drag.lastY, -1);
    EXPECT_EQ(drag.button, 0);
}

TEST(MouseDrag, ButtonChoosesPanRotateOrZoom) {
    struct Case {
        int button;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*expected)(Camera&);  // the step the drag from (50, 40) to (47, 44) makes
    };
    const std::vector<Case> cases = {
        {MouseDrag::LeftButton, [](Camera& c) { c.pan(3, -4); }},
        {MouseDrag::RightButton, [](Camera& c) { c.rotate(50, 47, 40, 44); }},
        {MouseDrag::MiddleButton, [](Camera& c) { c.zoom(3, -4); }},
        {MouseDrag::NoButton, [](Camera&) {}},
        {8, [](Camera&) {}},
    };
    for (const Case& c : cases) {
        Camera camera = dragCamera();
        Camera expected = camera;
        // The expected camera comes from calling the step directly, so this test covers the choice
        // of step and its arguments, not the arithmetic. Pan and zoom take old minus new, (50 -
        // 47, 40 - 44) = (3, -4), while rotate takes old and new x, then old and new y.
        c.expected(expected);
        int repaints = 0;
        MouseDrag drag(&camera, [&repaints] { ++repaints; });
        drag.press(50, 40, c.button);
        drag.move(47, 44);
        EXPECT_EQ(camera, expected) << "button " << c.button;
        // The repaint follows from the pixel having changed, even for a button that moves nothing.
        EXPECT_EQ(repaints, 1);
        // The new pixel is stored, so the next move is measured from here and not from the press.
        EXPECT_EQ(drag.lastX, 47);
        EXPECT_EQ(drag.lastY, 44);
        EXPECT_EQ(drag.button, c.button);
    }
}

TEST(MouseDrag, MoveToTheSamePixelDoesNothing) {
    for (const int button : {MouseDrag::LeftButton, MouseDrag::RightButton, MouseDrag::MiddleButton}) {
        Camera camera = dragCamera();
        const Camera before = camera;
        int repaints = 0;
        MouseDrag drag(&camera, [&repaints] { ++repaints; });
        drag.press(50, 40, button);
        drag.move(50, 40);
        EXPECT_EQ(camera, before);
        EXPECT_EQ(repaints, 0);
        // The first of these two moves repaints and the second does not, which shows that the
        // comparison is with the latest pixel rather than the pressed one.
        drag.move(50, 41);
        drag.move(50, 41);
        EXPECT_EQ(repaints, 1);
    }
}

TEST(MouseDrag, FrozenCameraStaysButTheViewIsRepainted) {
    for (const int button : {MouseDrag::LeftButton, MouseDrag::RightButton, MouseDrag::MiddleButton}) {
        Camera camera = dragCamera();
        camera.movable = false;
        const Camera before = camera;
        int repaints = 0;
        MouseDrag drag(&camera, [&repaints] { ++repaints; });
        drag.press(50, 40, button);
        drag.move(60, 20);
        EXPECT_EQ(camera, before);
        // The camera steps themselves ignore the drag when movable is false; the drag does not
        // check it and still asks for a repaint.
        EXPECT_EQ(repaints, 1);
    }
}
