/*
 * Checks the window's camera arithmetic without a GL context: modes and presets, zooming and
 * moving, fitting the view to the scene, and turning screen points into plan points. Scene objects
 * are stubs that carry a type mask and ready-made points, which the window reads through the
 * installed StubReader. Tests that need matrices first set the mode and camera, then call
 * CacheFromCamera, because the screen and depth queries work from those caches. Expected positions
 * come from EyeSpace or gluProject rather than from the window's own results.
 */
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "support/CameraMath.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"

using camera_math::EyeSpace;
using camera_math::kRadians;

namespace {

void ExpectNear(const Vector& actual, const Vector& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A scene object as the fit sees it: its type mask and its points.
struct CameraStub : LinkedListObject {
    CameraStub(uint64_t mask, std::vector<Vector> points, std::vector<Vector> wallPoints = {})
        : mask(mask), points(std::move(points)), wallPoints(std::move(wallPoints)) {}
    uint64_t mask;
    std::vector<Vector> points;  // outline points, or the eight box corners
    std::vector<Vector> wallPoints;
};

// Each method casts without checking, so a scene read through this reader may hold nothing but
// CameraStub objects.
struct StubReader : FitPointReader {
    uint64_t TypeMask(const LinkedListObject& o) const override {
        return static_cast<const CameraStub&>(o).mask;
    }
    // Points are appended, never replaced, so one vector can gather the outlines of several
    // objects.
    void OutlinePoints(const LinkedListObject& o, std::vector<Vector>& out) const override {
        const auto& points = static_cast<const CameraStub&>(o).points;
        out.insert(out.end(), points.begin(), points.end());
    }
    // at() throws when a stub has fewer than two wall points, so a wall stub that is asked for
    // them must be given both.
    void WallFitPoints(const LinkedListObject& o, Vector out[2]) const override {
        const auto& points = static_cast<const CameraStub&>(o).wallPoints;
        out[0] = points.at(0);
        out[1] = points.at(1);
    }
    void BoxCorners(const LinkedListObject& o, Vector out[8]) const override {
        const auto& points = static_cast<const CameraStub&>(o).points;
        for (int i = 0; i < 8; ++i) out[i] = points.at(i);
    }
};

constexpr uint64_t kFloorMask = 0x81;
constexpr uint64_t kWallMask = 0x41;
constexpr uint64_t kModelMask = 0xC;
// This mask contains both bits of kModelMask, so a light can be told from a model only by its
// extra bit.
constexpr uint64_t kLightMask = 0x40000C;

// The bits of i choose low or high for x, y and z: corner 5, binary 101, takes high x, low y and
// high z.
std::vector<Vector> Box(const Vector& low, const Vector& high) {
    std::vector<Vector> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y,
                             i & 4 ? high.z : low.z);
    return corners;
}

// Corners run round the outline at one height, and the first is not repeated at the end.
std::vector<Vector> Rectangle(double x0, double z0, double x1, double z1, double y = 0.0) {
    return {Vector(x0, y, z0), Vector(x1, y, z0), Vector(x1, y, z1), Vector(x0, y, z1)};
}

// A mode that answers a fixed plan point for stepping into the view.
struct PickingMode : MouseHandler {
    // The screen position is ignored, and on a miss the caller's point stays untouched.
    bool PickTarget(Vector& point, int, int) override {
        if (!hit) return false;
        point = target;
        return true;
    }
    bool hit = true;
    Vector target;
};

class CameraTest : public ::testing::Test {
protected:
    CameraTest()
        : window([this](int n) -> MouseHandler* {
              if (n == 12) return picker = new PickingMode;
              return new MouseHandler;
          }) {
        window.OnSize({0, 0, 800, 600});
        control.mainWindow = &window;
        SetFitPointReader(&reader);
    }
    // The reader and the main window are reached through pointers to members of this fixture, so
    // both are cleared here, before those members are destroyed. DeleteAll frees the stubs that
    // Add handed to the scene.
    ~CameraTest() override {
        SetFitPointReader(nullptr);
        control.mainWindow = nullptr;
        control.scene.DeleteAll();
    }

    void Add(CameraStub* object) { control.scene.Append(object); }
    Vector Offset() const { return window.camera.GetVector(0); }
    Vector Rotation() const { return window.camera.GetVector(1); }
    Vector Zoom() const { return window.camera.GetVector(2); }
    // A failed ASSERT returns from this helper only; the calling test still goes on.
    void SetMode(int mode) { ASSERT_TRUE(window.SetViewMode(mode)); }

    ScopedProgramFolder programFolder;
    TestControl control;
    StubReader reader;
    // Declared before the window on purpose of order: the factory writes this pointer, and if it
    // were initialised after the window, a pointer stored while the window was being built would
    // be reset to null.
    PickingMode* picker = nullptr;
    Window window;
};

TEST_F(CameraTest, ViewModeSwitchKeepsACameraPerModeAndRederivesTheZoomHeight) {
    window.InitCameraPresets();
    const Vector perspectiveOffset = Offset();
    SetMode(Window::kBlueprintView);
    ExpectNear(Offset(), Vector(0, -400, 0));
    ExpectNear(Rotation(), Vector(90, -90, 0));
    EXPECT_DOUBLE_EQ(Zoom().y, Zoom().x / window.aspect);
    window.MoveCamera(Vector(10, 0, 0));

    SetMode(Window::kPerspectiveView);
    ExpectNear(Offset(), perspectiveOffset);
    SetMode(Window::kBlueprintView);
    ExpectNear(Offset(), Vector(10, -400, 0));
    // One entry for each of the three mode switches; loading the presets and moving the camera add
    // none.
    EXPECT_EQ(window.viewUndoStack.GetCount(), 3u);
}

TEST_F(CameraTest, ViewModeOutsideTheTableIsRefusedAndAStoredOneCountsAsIdentity) {
    for (int mode : {-1, 3, 5, 100}) {
        TraceLogTail trace;
        EXPECT_FALSE(window.SetViewMode(mode)) << mode;
        EXPECT_TRUE(trace.Contains("View mode out of range")) << mode;
    }
    EXPECT_EQ(window.viewUndoStack.GetCount(), 0u);

    // A plan may carry any number; it never indexes past the stored cameras.
    window.viewFlags.BaseParameterState::SetInteger(0, 77);
    // The out-of-range number is mapped when it is read, so the code that picks a stored camera by
    // mode sees identity rather than 77.
    EXPECT_EQ(window.GetViewMode(), Window::kIdentityView);
    EXPECT_FALSE(window.IsOrthographicView());
    window.InitCameraPresets();
    window.ApplyCameraPreset(5);
    SetMode(Window::kElevationView);
    EXPECT_EQ(window.viewFlags.GetInteger(0), Window::kElevationView);
}

TEST_F(CameraTest, PresetsByModeKeepThePitchAndAreStoredForTheMode) {
    window.InitCameraPresets();
    ExpectNear(Offset(), Vector(-350, -400, 225));
    ExpectNear(Rotation(), Vector(38, 595, 0));

    struct Case {
        int n;
        Vector offset, rotation;
    };
    // Offsets are negated eye positions: preset 0 puts the eye at (0, 400, 700) looking along -z,
    // back over the origin. Presets 0 to 3 repeat this from four sides with the same pitch of 38.
    const Case cases[] = {{0, Vector(0, -400, -700), Vector(38, 0, 0)},
                          {1, Vector(0, -400, 700), Vector(38, 180, 0)},
                          {2, Vector(700, -400, 0), Vector(38, 90, 0)},
                          {3, Vector(-700, -400, 0), Vector(38, -90, 0)},
                          {4, Vector(-700, -520, 0), Vector(90, -90, 0)},
                          {5, Vector(-350, -400, 225), Vector(38, 595, 0)}};
    for (const Case& c : cases) {
        window.ApplyCameraPreset(c.n);
        ExpectNear(Offset(), c.offset);
        ExpectNear(Rotation(), c.rotation);
        // A preset must also reach the mode's stored camera, or switching away and back would
        // bring the older one.
        ExpectNear(window.storedCameras[0].GetVector(0), c.offset);
    }
    // The start view ignores the scene.
    Add(new CameraStub(kFloorMask, Rectangle(0, 0, 100, 100)));
    window.ApplyCameraPreset(5);
    ExpectNear(Offset(), Vector(-350, -400, 225));
    // A number with no preset behind it leaves the camera as it is.
    window.ApplyCameraPreset(9);
    ExpectNear(Offset(), Vector(-350, -400, 225));
}

TEST_F(CameraTest, OrthographicPresetsTurnOnlyAndElevationGoesToBlueprintFromAbove) {
    window.InitCameraPresets();
    SetMode(Window::kElevationView);
    window.ApplyCameraPreset(2);
    // Only the yaw changes in an orthographic view; the offset is still elevation's start.
    ExpectNear(Offset(), Vector(0, 20, 0));
    ExpectNear(Rotation(), Vector(0, 90, 0));

    window.ApplyCameraPreset(4);
    EXPECT_EQ(window.GetViewMode(), Window::kBlueprintView);
    ExpectNear(Offset(), Vector(0, -400, 0));
    // The switch to blueprint leaves elevation's stored camera with the turn it was given before.
    ExpectNear(window.storedCameras[Window::kElevationView].GetVector(1), Vector(0, 90, 0));

    // An empty plan: fit nothing and fall back to the mode's start camera.
    window.MoveCamera(Vector(5, 5, 5));
    // The move before this call takes the camera off its start, so the fall back to (0, -400, 0)
    // can be seen.
    window.ApplyCameraPreset(5);
    ExpectNear(Offset(), Vector(0, -400, 0));
    ExpectNear(Rotation(), Vector(90, -90, 0));
}

TEST_F(CameraTest, OrthographicZoomIsRefusedAsAWholeAtTenOrLess) {
    SetMode(Window::kElevationView);
    window.camera.SetVector(2, Vector(40, 30, 0));  // aspect 4/3
    window.camera.SetVector(0, Vector(0, 0, 0));
    struct Case {
        double d;
        bool taken;
    };
    // -30 takes x to 10 exactly; -27 keeps x at 13 but takes y to 9.75.
    for (const Case& c : {Case{-30, false}, Case{-27, false}, Case{-26, true}}) {
        // The cases share one camera: each refused zoom must leave 40 by 30 for the next. The last
        // gives 14 by 10.5, both above 10, and lowers the offset by the same 19.5 as the half
        // height, which keeps the height at the middle of the view at 30.
        const Vector before = Zoom();
        EXPECT_EQ(window.ZoomBy(c.d), c.taken) << c.d;
        if (c.taken) {
            ExpectNear(Zoom(), Vector(before.x + c.d, before.y + c.d * 0.75, 0));
            EXPECT_DOUBLE_EQ(Offset().y, c.d * 0.75);
        } else {
            ExpectNear(Zoom(), before);
            EXPECT_DOUBLE_EQ(Offset().y, 0.0);
        }
    }
}

TEST_F(CameraTest, PerspectiveMovesFollowTheViewDirection) {
    window.camera.SetVector(1, Vector(38, 595, 0));
    // The direction from the scene to the viewer, in world axes. The view turns by yaw and then
    // pitch, so undoing it takes the pitch off first; the other order gives a different vector.
    const Vector back = [&] {
        Vector v(0, 0, 1);
        v.RotateAboutAxisIndex(-38 * kRadians, 0);
        v.RotateAboutAxisIndex(-595 * kRadians, 1);
        return v;
    }();
    auto eye = [&] {
        Vector e = Offset();
        e.Scale(-1);
        return e;
    };

    Vector start = eye();
    // A positive zoom backs the eye away along this direction, as it widens the extents in the
    // orthographic views.
    EXPECT_TRUE(window.ZoomBy(25));
    Vector moved = eye();
    moved.Subtract(start);
    ExpectNear(moved, Vector(25 * back.x, 25 * back.y, 25 * back.z));

    // Forward goes along the view on the ground; strafing goes across it.
    start = eye();
    window.MoveCameraForward(10);
    moved = eye();
    moved.Subtract(start);
    // Dividing by the ground length keeps the step a full 10 at any pitch. At 38 degrees the bare
    // ground part would be only about 7.9.
    const double ground = std::hypot(back.x, back.z);
    ExpectNear(moved, Vector(-10 * back.x / ground, 0, -10 * back.z / ground));
    start = eye();
    window.StrafeCamera(10);
    moved = eye();
    moved.Subtract(start);
    // A zero dot product means the step is square to the view on the ground; the length then shows
    // nothing was lost.
    EXPECT_NEAR(moved.x * back.x + moved.z * back.z, 0.0, 1e-9);
    EXPECT_NEAR(moved.Length(), 10.0, 1e-9);
}

TEST_F(CameraTest, FitPointsComeFromWallsFloorsRoofsAndModelsOnly) {
    Add(new CameraStub(kWallMask, Rectangle(0, 0, 10, 1), {Vector(1, 2, 3), Vector(4, 5, 6)}));
    Add(new CameraStub(kModelMask, Box(Vector(0, 0, 0), Vector(1, 1, 1))));
    Add(new CameraStub(kLightMask, Box(Vector(0, 0, 0), Vector(1, 1, 1))));
    Add(new CameraStub(0x800000, {Vector(9, 9, 9)}));  // a dimension: not part of the plan
    // Four outline points of the wall and eight corners of the model. In blueprint the wall adds
    // its two fit points after its outline, which makes 14 and puts (1, 2, 3) at index 4.
    EXPECT_EQ(window.CollectFitPoints().size(), 12u);
    SetMode(Window::kBlueprintView);
    const std::vector<Vector> points = window.CollectFitPoints();
    ASSERT_EQ(points.size(), 14u);
    ExpectNear(points[4], Vector(1, 2, 3));

    // A fit type that is neither a slab nor a catalogue model is reported and skipped.
    Add(new CameraStub(0x100, {Vector(9, 9, 9)}));
    // The log watcher has to exist before the call whose message it looks for.
    TraceLogTail trace;
    EXPECT_EQ(window.CollectFitPoints().size(), 14u);
    EXPECT_TRUE(trace.Contains("This object type is not supported by ZIZ"));
}

TEST_F(CameraTest, EmptySceneFitsNothingAndLeavesNoViewChange) {
    window.InitCameraPresets();
    Add(new CameraStub(kLightMask, Box(Vector(0, 0, 0), Vector(1, 1, 1))));
    const Vector before = Offset();
    EXPECT_FALSE(window.ZoomToExtents());
    ExpectNear(Offset(), before);
    // A fit that finds no points must not leave a view change open, or later camera moves could
    // end up in it.
    EXPECT_EQ(window.pendingViewTransaction, nullptr);
    EXPECT_EQ(window.viewUndoStack.GetCount(), 0u);
}

TEST_F(CameraTest, BlueprintFitCentresThePlanAndFramesItsLongerSide) {
    window.InitCameraPresets();
    SetMode(Window::kBlueprintView);
    Add(new CameraStub(kFloorMask, Rectangle(0, 0, 400, 300)));
    Add(new CameraStub(kModelMask, Box(Vector(100, 0, 100), Vector(120, 80, 130))));
    // Switching the mode has already added an entry, so the fit is counted from here.
    const uint32_t undoBefore = window.viewUndoStack.GetCount();
    ASSERT_TRUE(window.ZoomToExtents());
    EXPECT_EQ(window.viewUndoStack.GetCount(), undoBefore + 1);

    // The plan's 400 runs up the screen (x); scaled by the aspect it is the wider side.
    EXPECT_DOUBLE_EQ(Zoom().x, (400 * window.aspect + 56) / 2);
    // At 4/3, 400 becomes 533.33, and with 56 to spare the half width is 294.67. The half height
    // is then 221, a little over the 200 the plan needs.
    EXPECT_DOUBLE_EQ(Zoom().y, Zoom().x / window.aspect);
    const Vector centre = EyeSpace(window, Vector(200, 0, 150));
    EXPECT_NEAR(centre.x, 0.0, 1e-9);
    EXPECT_NEAR(centre.y, 0.0, 1e-9);
    for (const Vector& corner : Rectangle(0, 0, 400, 300)) {
        const Vector q = EyeSpace(window, corner);
        EXPECT_LE(std::fabs(q.x), Zoom().x);
        EXPECT_LE(std::fabs(q.y), Zoom().y);
    }
}

TEST_F(CameraTest, ElevationFitStandsThePlanTwentyAboveTheBottomEdge) {
    window.InitCameraPresets();
    SetMode(Window::kElevationView);
    const auto house = Box(Vector(-50, 10, -20), Vector(250, 130, 40));
    Add(new CameraStub(kModelMask, house));
    ASSERT_TRUE(window.ZoomToExtents());
    double lowest = DBL_MAX;
    for (const Vector& corner : house) {
        const Vector q = EyeSpace(window, corner);
        lowest = std::min(lowest, q.y);
        EXPECT_LE(std::fabs(q.x), Zoom().x);
        // Elevation measures up from the bottom edge, so the visible range runs from 0 to twice
        // the half height, not evenly about zero as in blueprint.
        EXPECT_LE(q.y, 2 * Zoom().y);
    }
    // The lowest corner stands at 10 in the world, so the fit has to raise it by another 10.
    EXPECT_NEAR(lowest, 20.0, 1e-9);
}

TEST_F(CameraTest, PerspectiveFitShowsEveryPointWithSixtyToSpare) {
    const auto house = Box(Vector(-150, 0, -90), Vector(420, 260, 310));
    Add(new CameraStub(kModelMask, house));
    Add(new CameraStub(kFloorMask, Rectangle(-300, -200, 100, 20, 5)));
    std::vector<Vector> all = house;
    for (const Vector& p : Rectangle(-300, -200, 100, 20, 5)) all.push_back(p);

    struct Case {
        double pitch, yaw;
        uint32_t w, h;
    };
    for (const Case& c : {Case{38, 595, 800, 600}, Case{10, 0, 800, 600}, Case{60, -30, 300, 700},
                          Case{-20, 170, 1200, 400}}) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.w << "x" << c.h);
        window.OnSize({0, 0, static_cast<int>(c.w), static_cast<int>(c.h)});
        window.camera.SetVector(1, Vector(c.pitch, c.yaw, 0));
        ASSERT_TRUE(window.ZoomToExtents());
        ExpectNear(Rotation(), Vector(c.pitch, c.yaw, 0));

        const double vh = (50.0 - 5.0) / 2 * kRadians;
        // The angle itself is scaled by the ratio, not its tangent, and 56 pixels come off the
        // height first. For 800 by 600 the half angles are 22.5 and about 33.1 degrees.
        const double hh = vh * c.w / (c.h - 56.0);
        // Inside the narrowed frustum, and touching it once the eye comes 60 nearer.
        double tightest = 0.0;
        Vector back(0, 0, 1);
        back.RotateAboutAxisIndex(-c.pitch * kRadians, 0);
        back.RotateAboutAxisIndex(-c.yaw * kRadians, 1);
        for (const Vector& p : all) {
            const Vector q = EyeSpace(window, p);
            // A point behind the eye would make the bounds below negative and the ratios
            // meaningless.
            ASSERT_LT(q.z, 0.0);
            EXPECT_LE(std::fabs(q.x), std::tan(hh) * -q.z + 1e-9);
            EXPECT_LE(std::fabs(q.y), std::tan(vh) * -q.z + 1e-9);
            const double nearer = -q.z - 60.0;
            tightest = std::max({tightest, std::fabs(q.x) / (std::tan(hh) * nearer),
                                 std::fabs(q.y) / (std::tan(vh) * nearer)});
        }
        // The largest ratio is exactly 1 when some point touches the frustum's edge with the eye
        // 60 nearer. Below 1 the fit stands too far back, above 1 too near.
        EXPECT_NEAR(tightest, 1.0, 1e-9);
    }
}

TEST_F(CameraTest, PerspectiveFitNeedsMoreThanFiftySixPixelsOfHeight) {
    Add(new CameraStub(kFloorMask, Rectangle(0, 0, 100, 100)));
    // The horizontal angle divides by the height less 56, so 56 would divide by zero and 0 would
    // turn the angle negative. One pixel more is enough.
    for (int h : {0, 56}) {
        window.OnSize({0, 0, 800, h});
        const Vector before = Offset();
        EXPECT_FALSE(window.ZoomToExtents()) << h;
        ExpectNear(Offset(), before);
    }
    window.OnSize({0, 0, 800, 57});
    EXPECT_TRUE(window.ZoomToExtents());
}

TEST_F(CameraTest, ScreenPointsRoundTripThroughTheCachedMatrices) {
    struct Case {
        int mode;
        Vector rotation, offset;
    };
    for (const Case& c :
         {Case{Window::kPerspectiveView, Vector(38, 595, 0), Vector(-350, -400, 225)},
          Case{Window::kBlueprintView, Vector(90, -90, 0), Vector(0, -400, 0)},
          Case{Window::kOverheadView, Vector(70, 20, 0), Vector(30, -350, 10)}}) {
        SCOPED_TRACE(c.mode);
        window.viewFlags.SetInteger(0, c.mode);
        window.camera.SetVector(0, c.offset);
        window.camera.SetVector(1, c.rotation);
        camera_math::CacheFromCamera(window);
        GLint viewport[4] = {0, 0, 800, 600};
        for (const Vector& p : {Vector(0, 0, 0), Vector(120, 35, -80), Vector(-60, 100, 40)}) {
            double wx, wy, wz;
            // gluProject is plain arithmetic on the matrices it is given, so it works here without
            // a context.
            ASSERT_TRUE(gluProject(p.x, p.y, p.z, window.modelViewCache.get(),
                                   window.projectionCache.get(), viewport, &wx, &wy, &wz));
            // The window counts rows from the top, with 599 as the last of 600, so both the flip
            // and the extra 1 are needed to get the same point back.
            const double sx = wx, sy = 600 - wy - 1;
            ExpectNear(window.ScreenToHeightPlane(sx, sy, p.y), p, 1e-6);
            // A tilted plane through p: the ray must meet it in p just as it meets the level one.
            const Vector slope(0.3, 1, -0.2);
            ExpectNear(window.ScreenToPlane(sx, sy, p, slope), p, 1e-6);
        }
    }
}

TEST_F(CameraTest, RaysThatNeverMeetThePlaneAnswerNoIntersection) {
    // Elevation looks level: no ray through the view meets a horizontal plane.
    window.viewFlags.SetInteger(0, Window::kElevationView);
    window.camera.SetVector(2, Vector(200, 150, 0));
    camera_math::CacheFromCamera(window);
    EXPECT_TRUE(Window::IsNoIntersection(window.ScreenToHeightPlane(400, 300, 10)));
    EXPECT_TRUE(
        Window::IsNoIntersection(window.ScreenToPlane(400, 300, Vector(0, 0, 0), Vector(1, 0, 0))));
    // Rays of this view run along z. A plane whose normal is x or y lies along them and is never
    // met, while one facing z is.
    EXPECT_FALSE(
        Window::IsNoIntersection(window.ScreenToPlane(400, 300, Vector(0, 0, 0), Vector(0, 0, 1))));
}

TEST_F(CameraTest, ViewCentreAxisPointsBackAtTheViewer) {
    window.camera.SetVector(1, Vector(38, 595, 0));
    camera_math::CacheFromCamera(window);
    Vector back(0, 0, 1);
    back.RotateAboutAxisIndex(-38 * kRadians, 0);
    back.RotateAboutAxisIndex(-595 * kRadians, 1);
    // The same direction as in the perspective move test, now read from the cached matrices.
    ExpectNear(window.UnprojectViewCenter(), back, 1e-9);
}

TEST_F(CameraTest, MarkerScaleGrowsWithDepthUpToFive) {
    window.camera.SetVector(0, Vector(0, 0, 0));
    window.camera.SetVector(1, Vector(0, 0, 0));
    camera_math::CacheFromCamera(window);
    // Depth along the view counts, not distance: 0.03 * 10 + 0.5 = 0.8, where the distance of
    // about 11.2 would give 0.84. A point 10 behind the eye gives the same, and 1000 would reach
    // 30.5 but is held at 5.
    EXPECT_DOUBLE_EQ(window.GetMarkerScale(Vector(3, 4, -10)), 0.8);
    EXPECT_DOUBLE_EQ(window.GetMarkerScale(Vector(0, 0, 10)), 0.8);
    EXPECT_DOUBLE_EQ(window.GetMarkerScale(Vector(0, 0, -1000)), 5.0);
    // Blueprint measures from the zoom's half width beyond the depth.
    window.viewFlags.SetInteger(0, Window::kBlueprintView);
    window.camera.SetVector(2, Vector(40, 30, 0));
    camera_math::CacheFromCamera(window);
    // The half width of 40 less the depth of 10 leaves 30, so the scale is 1.4.
    EXPECT_DOUBLE_EQ(window.GetMarkerScale(Vector(0, 0, -10)), 0.03 * 30 + 0.5);
}

TEST_F(CameraTest, HeightsAtOrAboveTheEyeDropToTheWallStepBelowIt) {
    control.floorState.SetDouble(9, 4.0);  // ground elevation
    control.wallState.SetDouble(5, 40.0);  // wall height
    window.camera.SetVector(0, Vector(0, -100, 0));
    window.camera.SetVector(1, Vector(30, 0, 0));
    camera_math::CacheFromCamera(window);

    double height = 50.0;
    EXPECT_FALSE(window.ClampHeightBelowEye(height));
    EXPECT_EQ(height, 50.0);
    height = 150.0;
    EXPECT_TRUE(window.ClampHeightBelowEye(height));
    // The steps are the ground's 4 plus whole wall heights of 40: 4, 44, 84, 124. The highest one
    // below the eye at 100 is 84.
    EXPECT_NEAR(height, 84.0, 1e-6);

    // A wall height of 0 changes nothing.
    control.wallState.BaseParameterState::SetDouble(5, 0.0);
    height = 150.0;
    EXPECT_FALSE(window.ClampHeightBelowEye(height));
    EXPECT_EQ(height, 150.0);

    // Blueprint never clamps; the check reports and stops.
    control.wallState.SetDouble(5, 40.0);
    window.viewFlags.SetInteger(0, Window::kBlueprintView);
    window.camera.SetVector(2, Vector(40, 30, 0));
    camera_math::CacheFromCamera(window);
    TraceLogTail trace;
    height = 1e6;
    EXPECT_FALSE(window.ClampHeightBelowEye(height));
    EXPECT_EQ(height, 1e6);
    // The height comes back unchanged even though it is far above the eye.
    EXPECT_TRUE(trace.Contains("Shouldn't be here in blueprint mode"));
}

TEST_F(CameraTest, StepIntoViewPlacesTheEyeAtStandingHeight) {
    SetMode(Window::kBlueprintView);
    window.camera.SetVector(0, Vector(-10, -400, -20));
    control.floorState.SetDouble(4, 100.0);
    // With x at -1 no point is picked: the eye stays over the blueprint camera's place, at 166 for
    // the level of 100, and the second argument does not turn into a position.
    window.StepIntoViewAt(-1, 5);
    EXPECT_EQ(window.GetViewMode(), Window::kPerspectiveView);
    ExpectNear(Offset(), Vector(-10, -166, -20));
    EXPECT_DOUBLE_EQ(Rotation().x, 5.0);

    // The window's factory must have made mode 12 by now, since picker is null until then. The
    // picked point's own height counts here: 12 puts the eye at 68.
    picker->target = Vector(30, 12, 40);
    window.StepIntoViewAt(200, 100);
    ExpectNear(Offset(), Vector(-30, -68, -40));

    // A miss must leave the camera where the last step put it, not move it to a stale or zero
    // point.
    picker->hit = false;
    window.StepIntoViewAt(200, 100);
    ExpectNear(Offset(), Vector(-30, -68, -40));
}

}  // namespace
