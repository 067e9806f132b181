// Camera and projection of a view window: projection and model-view set-up, the
// per-frame OpenGL state, the view modes and their stored cameras, camera presets and
// movement, fitting the plan into the view and the screen/world conversions.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "render/EditorObjectKinds.h"
#include "render/ViewTransaction.h"
#include "render/Window.h"

namespace {

constexpr double kDegreesToRadians = M_PI / 180.0;

constexpr double kPerspectiveNear = 1.0;
constexpr double kPerspectiveFar = 6500.0;
constexpr double kOrthoDepth = 3000.0;
// In pixels: picking draws only what touches a tenth of a pixel around the cursor.
constexpr double kPickRegion = 0.1;
constexpr double kMinimumZoom = 10.0;

// Type bits the fit looks at.
constexpr uint64_t kSlabBit = 0x1;
constexpr uint64_t kCatalogueModelBit = 0x8;
constexpr uint64_t kWallBit = 0x40;
constexpr uint64_t kFitTypes = 0x1C8;            // models, walls, floors, roofs
// One of these bits keeps an object out of the fit even when it also has a bit of kFitTypes.
constexpr uint64_t kNeverFitTypes = 0x10400000;  // lights, trace image
constexpr double kOrthoFitMargin = 56.0;
constexpr double kElevationFloorMargin = 20.0;
// Degrees taken off the field of view while fitting, so that the plan ends up with a border around
// it.
constexpr double kPerspectiveFitNarrowing = 5.0;
constexpr double kPerspectiveFitBackOff = 60.0;
// Keeps the fit's horizontal half angle a real angle in very wide windows.
constexpr double kMaxFitHalfAngle = 85.0 * kDegreesToRadians;

constexpr int kStepIntoViewMode = 12;
constexpr double kStepIntoViewEyeHeight = 66.0;
constexpr double kStepIntoViewPickHeight = 56.0;
constexpr double kStepIntoViewPitch = 5.0;

constexpr double kMarkerScalePerUnit = 0.03;
constexpr double kMarkerScaleBase = 0.5;
constexpr double kMarkerScaleMax = 5.0;

// Grey of an empty workspace, shown until the control is initialised.
constexpr float kWorkspaceGrey = 171.0f / 255.0f;

// Only the pointer is kept, so a reader that has been set must stay alive until another one, or
// null, replaces it.
std::atomic<const FitPointReader*> fitPointReader{nullptr};
std::atomic<bool> blueprintZoomNoted{false};

bool IsStoredCameraMode(int mode) {
    return mode >= 0 && mode < Window::kStoredCameras;
}

// `v` turned from the camera's frame into the world: by -pitch about x, then -yaw about y.
Vector FromCameraFrame(Vector v, double pitchRadians, double yawRadians) {
    // SetupModelView turns a world point by yaw first and pitch second. Going back undoes them in
    // reverse order, so these two lines cannot be swapped.
    v.RotateAboutAxisIndex(-pitchRadians, 0);
    v.RotateAboutAxisIndex(-yawRadians, 1);
    return v;
}

// The value the screen conversions return when there is no point. Callers must test it with
// IsNoIntersection before calculating with it, since DBL_MAX overflows easily.
Vector NoIntersection() {
    Vector v;
    v.Set(DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX);
    return v;
}

}  // namespace

void SetFitPointReader(const FitPointReader* reader) {
    // Null goes back to the editor's own reader, which CollectFitPoints uses when none is set.
    fitPointReader.store(reader);
}

int Window::GetViewMode() const {
    const int mode = viewFlags.GetInteger(0);
    // A stored number outside the known modes reads as the identity view, so callers can switch on
    // the result without a range check of their own.
    return mode >= 0 && mode <= kOverheadView ? mode : kIdentityView;
}

bool Window::IsOrthographicView() const {
    const int mode = GetViewMode();
    return mode == kBlueprintView || mode == kElevationView;
}

bool Window::IsElevationView() const {
    return GetViewMode() == kElevationView;
}

// x and y matter only while view flag 3 is on, that is, during picking. They are window
// coordinates with y counted from the top.
void Window::SetupProjection(double x, double y) {
    theTrace().WriteStep("Start of SetupProjection...");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (viewFlags.GetBoolean(3)) {
        GLint viewport[4];
        // The viewport comes from the cache, which CacheMatrices leaves alone during picking, so
        // it is still that of the last normal pass.
        for (int i = 0; i < 4; ++i) viewport[i] = viewportCache[i];
        // The pick matrix has to be multiplied in before the projection below, because it narrows
        // the finished clip space to the region round the cursor. OpenGL counts y from the bottom,
        // hence the subtraction.
        gluPickMatrix(x, viewport[3] - y, kPickRegion, kPickRegion, viewport);
    }
    theTrace().WriteStep("After gluPickMatrix setup");

    const Vector zoom = camera.GetVector(2);
    switch (GetViewMode()) {
        case kPerspectiveView:
        case kOverheadView:
            gluPerspective(fieldOfView, aspect, kPerspectiveNear, kPerspectiveFar);
            theTrace().WriteStep("Perspective/Overhead setup");
            break;
        case kBlueprintView:
            // zoom holds half extents: a zoom.x of 200 shows 400 units across, centred on the
            // camera.
            glOrtho(-zoom.x, zoom.x, -zoom.y, zoom.y, -kOrthoDepth, kOrthoDepth);
            theTrace().WriteStep("Blueprint setup");
            // The exchange lets one call through, so the note is written once per run and not once
            // per frame.
            if (!blueprintZoomNoted.exchange(true)) {
                char note[96];
                std::snprintf(note, sizeof note, "OX = %f OY=%f;", zoom.x, zoom.y);
                theTrace().AppendNote(note);
            }
            break;
        case kElevationView:
            // Unlike the blueprint, the elevation has the camera on its bottom edge, with the
            // whole height above it. FitOrthographic and ZoomBy both allow for this and must
            // change along with it.
            glOrtho(-zoom.x, zoom.x, 0.0, 2.0 * zoom.y, -kOrthoDepth, kOrthoDepth);
            theTrace().WriteStep("Elevation setup");
            break;
        default:
            break;  // identity
    }
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    theTrace().WriteStep("End of SetupProjection...");
}

void Window::SetupModelView() {
    theTrace().WriteStep("Start of SetupModelView...");
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vector rotation = camera.GetVector(1);
    // The offset is the eye position negated: the eye at height 400 is stored as y = -400. The
    // camera methods below depend on this sign. A world point is first moved by the offset, then
    // turned by yaw, then by pitch, the reverse of the order of the calls.
    const Vector offset = camera.GetVector(0);
    glRotated(rotation.x, 1.0, 0.0, 0.0);
    glRotated(rotation.y, 0.0, 1.0, 0.0);
    glTranslated(offset.x, offset.y, offset.z);
    theTrace().WriteStep("End of SetupModelView...");
}

void Window::InitGLState() {
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glShadeModel(GL_SMOOTH);

    BaseControl* control = theControl();
    if (!control || !control->initialised) {
        glClearColor(kWorkspaceGrey, kWorkspaceGrey, kWorkspaceGrey, 0.0f);
    } else if (GetViewMode() == kBlueprintView) {
        // Each scheme takes eight entries of the colour table and its first entry is the
        // background, so scheme 2 starts at entry 16. The clamp keeps an odd setting from reading
        // outside the table.
        const int scheme =
            std::clamp(control->blueprintColorScheme, 0, BaseControl::kBlueprintColors / 8 - 1);
        const float* background = control->blueprintColors[scheme * 8];
        glClearColor(background[0], background[1], background[2], background[3]);
    } else if (GetViewMode() == kElevationView) {
        glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    } else {
        const Vector sky = control->globalState.GetVector(1);
        glClearColor(static_cast<float>(sky.x), static_cast<float>(sky.y),
                     static_cast<float>(sky.z), 0.0f);
    }
    // The clear has to come after the branches above, since it uses the colour they set.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat ambient[] = {0.45f, 0.45f, 0.45f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    if (!statusBar1.holdCaption) statusBar1.SetText("", false);
}

void Window::CacheMatrices() {
    // During picking the projection covers only the small region round the cursor. Caching it
    // would make the screen conversions wrong until the next normal pass, so the last normal
    // matrices are kept. Otherwise call this after both set-up methods, with the context current.
    if (viewFlags.GetBoolean(3)) return;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) viewportCache[i] = viewport[i];
    glGetDoublev(GL_PROJECTION_MATRIX, projectionCache.get());
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewCache.get());
}

// Keeps a copy of the cached matrices and the pick polygon for as long as it lives, so that code
// in between may draw with another set-up. It holds a reference to the window, which must outlive
// it. The polygon is kept as a pointer and a count, not as a copy of its points.
KeptViewMatrices::KeptViewMatrices(Window& window)
    : window_(window),
      cached_(window.modelViewCache && window.projectionCache && window.viewportCache),
      pickSource_(window.pickPolygonSource),
      pickCount_(window.pickPolygonCount) {
    if (!cached_) return;
    std::copy_n(window.modelViewCache.get(), 16, modelView_);
    std::copy_n(window.projectionCache.get(), 16, projection_);
    std::copy_n(window.viewportCache.get(), 4, viewport_);
}

KeptViewMatrices::~KeptViewMatrices() {
    // If one of the caches was missing at the start nothing was copied, so nothing is put back,
    // the pick polygon included.
    if (!cached_) return;
    std::copy_n(modelView_, 16, window_.modelViewCache.get());
    std::copy_n(projection_, 16, window_.projectionCache.get());
    std::copy_n(viewport_, 4, window_.viewportCache.get());
    window_.SetPickPolygon(pickSource_, pickCount_);
}

// ---- View modes and stored cameras ----

void Window::SaveCameraPreset(int mode) {
    if (!PRECONDITION(IsStoredCameraMode(mode), "View mode out of range")) return;
    storedCameras[mode].CopyFrom(camera);
}

void Window::RestoreCameraPreset(int mode) {
    if (!PRECONDITION(IsStoredCameraMode(mode), "View mode out of range")) return;
    camera.CopyFrom(storedCameras[mode]);
    // The stored zoom height may belong to a window of another shape, so it is worked out again
    // from the width.
    FitZoomHeightToAspect();
}

void Window::FitZoomHeightToAspect() {
    Vector zoom = camera.GetVector(2);
    // Width rules and height follows: a half width of 400 at aspect 1.6 gives a half height of
    // 250.
    zoom.y = zoom.x / aspect;
    camera.SetVector(2, zoom);
}

bool Window::SetViewMode(int mode) {
    // The identity view is never chosen; the view flags refuse it.
    if (!PRECONDITION(IsStoredCameraMode(mode) && mode != kIdentityView, "View mode out of range"))
        return false;
    // The mode is checked before this point, so a refused mode leaves no transaction open.
    BeginViewTransaction();
    // This must run before the mode changes. Afterwards GetViewMode would name the new mode, and
    // the old camera would overwrite the one about to be restored.
    SaveCameraPreset(GetViewMode());
    viewFlags.SetInteger(0, mode);
    RestoreCameraPreset(mode);
    EndViewTransaction();
    return true;
}

void Window::InitCameraPresets() {
    // Sets offset and rotation only; the zoom in slot 2 stays as the stored camera has it.
    auto preset = [this](int mode, const Vector& offset, const Vector& rotation) {
        storedCameras[mode].SetVector(0, offset);
        storedCameras[mode].SetVector(1, rotation);
    };
    // The eye is 400 above the origin, and a pitch of 90 looks straight down.
    preset(kBlueprintView, Vector(0, -400, 0), Vector(90, -90, 0));
    preset(kElevationView, Vector(0, 20, 0), Vector(0, 0, 0));
    preset(kOverheadView, Vector(0, -350, 0), Vector(90, -90, 0));
    // A yaw of 595 is one full turn plus 235 degrees, so it looks the same way as 235.
    preset(kPerspectiveView, Vector(-350, -400, 225), Vector(38, 595, 0));
    camera.CopyFrom(storedCameras[GetViewMode()]);
    // A stored camera of a mode not shown yet has no zoom height: a blueprint or an
    // elevation opened that way would show nothing. The height follows the width, as
    // when the mode is chosen.
    FitZoomHeightToAspect();
}

// Presets 0 to 3 look from the four sides, 4 from above, and 5 goes back to a general view. Other
// numbers do nothing.
void Window::ApplyCameraPreset(int n) {
    if (n < 0 || n > 5) return;
    RenderLockScope lock;
    const double pitch = camera.GetVector(1).x;
    const int mode = GetViewMode();
    // Yaws and offsets pair up by index, so that the eye, 700 out and 400 up, faces back towards
    // the origin. With yaw 90 the view runs along +x, so the eye stands at x = -700, stored as
    // +700.
    static constexpr double kSideYaw[4] = {0.0, 180.0, 90.0, -90.0};
    static const Vector kSideOffset[4] = {Vector(0, -400, -700), Vector(0, -400, 700),
                                          Vector(700, -400, 0), Vector(-700, -400, 0)};

    if (n < 4) {
        // Only the perspective view moves to the side; the other modes keep their place and just
        // turn. The pitch is kept in both cases.
        if (mode == kPerspectiveView) camera.SetVector(0, kSideOffset[n]);
        camera.SetVector(1, Vector(pitch, kSideYaw[n], 0));
    } else if (n == 4) {
        if (mode == kPerspectiveView) {
            Vector offset = camera.GetVector(0);
            // Lowering the offset raises the eye: -400 becomes -520, which is a height of 520.
            // Choosing this preset again climbs another 120.
            offset.y -= 120.0;
            camera.SetVector(0, offset);
            camera.SetVector(1, Vector(90, -90, 0));
        } else if (mode == kElevationView) {
            SetViewMode(kBlueprintView);
        }
    } else if (mode == kPerspectiveView) {
        camera.SetVector(0, Vector(-350, -400, 225));
        // Outside the perspective view the plan is fitted first, and the fixed positions below
        // serve only when that fails, for instance when there is nothing to fit.
        camera.SetVector(1, Vector(38, 595, 0));
    } else if (!ZoomToExtents()) {
        switch (mode) {
            case kBlueprintView:
                camera.SetVector(0, Vector(0, -400, 0));
                camera.SetVector(1, Vector(90, -90, 0));
                break;
            case kElevationView:
                camera.SetVector(0, Vector(0, 20, 0));
                camera.SetVector(1, Vector(0, 0, 0));
                break;
            case kOverheadView:
                camera.SetVector(0, Vector(0, -350, 0));
                camera.SetVector(1, Vector(90, -90, 0));
                break;
            default:
                break;
        }
    }
    // The mode is read again because preset 4 may have gone from the elevation to the blueprint.
    // Using the earlier value would store the blueprint camera as the elevation's.
    SaveCameraPreset(GetViewMode());
}

// ---- Movement ----

void Window::MoveCamera(const Vector& v) {
    Vector offset = camera.GetVector(0);
    // v is added to the negated eye position, so the eye itself moves by -v: a positive y lowers
    // it.
    offset.Add(v);
    camera.SetVector(0, offset);
}

void Window::TurnCamera(double degrees) {
    Vector rotation = camera.GetVector(1);
    rotation.y += degrees;
    camera.SetVector(1, rotation);
}

void Window::TiltCamera(double degrees) {
    Vector rotation = camera.GetVector(1);
    rotation.x += degrees;
    camera.SetVector(1, rotation);
}

// Moves the eye sideways at constant height, to the left for a positive d: at yaw 0 a d of 10
// lowers the eye's x by 10.
void Window::StrafeCamera(double d) {
    const double yaw = camera.GetVector(1).y * kDegreesToRadians;
    Vector eye = camera.GetVector(0);
    eye.Scale(-1.0);
    eye.z -= std::sin(yaw) * d;
    eye.x -= std::cos(yaw) * d;
    eye.Scale(-1.0);
    camera.SetVector(0, eye);
}

// Moves the eye level along its heading and ignores the pitch. At yaw 0 a positive d carries it
// towards -z.
void Window::MoveCameraForward(double d) {
    const double yaw = camera.GetVector(1).y * kDegreesToRadians;
    Vector offset = camera.GetVector(0);
    offset.z += std::cos(-yaw) * d;
    offset.x += std::sin(-yaw) * d;
    camera.SetVector(0, offset);
}

// Moves the eye along the camera's own up direction. Looking straight down, at pitch 90, all of d
// goes forward across the plan; at pitch 0 all of it goes into height.
void Window::MoveCameraAlongView(double d) {
    const double pitch = camera.GetVector(1).x * kDegreesToRadians;
    MoveCameraForward(std::sin(pitch) * d);
    MoveCamera(Vector(0.0, -std::cos(pitch) * d, 0.0));
}

bool Window::ZoomBy(double d) {
    if (IsOrthographicView()) {
        Vector zoom = camera.GetVector(2);
        const double halfWidth = zoom.x + d;
        const double halfHeight = zoom.y + d / aspect;
        // Both halves are tested before either is stored, so a refused zoom changes nothing. With
        // halves 100 and 50 at aspect 2, a d of -85 would give 15 and 7.5, and the height refuses
        // it.
        if (halfWidth <= kMinimumZoom || halfHeight <= kMinimumZoom) return false;
        zoom.x = halfWidth;
        zoom.y = halfHeight;
        camera.SetVector(2, zoom);
        // The elevation grows upwards from the camera, so the camera goes down by half the added
        // height to keep the middle in place. With d = 16 and aspect 1.6 the view gets 20 taller
        // and its bottom edge drops by 10.
        if (IsElevationView()) MoveCamera(Vector(0.0, d / aspect, 0.0));
        return true;
    }
    const Vector rotation = camera.GetVector(1);
    const double pitch = rotation.x * kDegreesToRadians;
    const double yaw = rotation.y * kDegreesToRadians;
    Vector offset = camera.GetVector(0);
    // In the perspective views a positive d backs the eye away along the line of sight, which also
    // raises it when it looks down. There is no limit here, so the result is true.
    offset.z -= std::cos(pitch) * std::cos(-yaw) * d;
    offset.x -= std::cos(pitch) * std::sin(-yaw) * d;
    offset.y += std::sin(-pitch) * d;
    camera.SetVector(0, offset);
    return true;
}

// ---- Fitting the plan into the view ----

std::vector<Vector> Window::CollectFitPoints() const {
    std::vector<Vector> points;
    const FitPointReader* reader = fitPointReader.load();
    if (!reader) reader = &TheEditorFitPoints();
    BaseControl* control = theControl();
    if (!reader || !control) return points;
    const bool blueprint = GetViewMode() == kBlueprintView;

    // The scene stays locked while the list is walked. Points are gathered by value, so the caller
    // can use them after the unlock. The loop has no early return, and a new one would have to
    // unlock first.
    control->scene.Lock();
    for (LinkedListObject* object = control->scene.GetHead(); object; object = object->GetNext()) {
        const uint64_t mask = reader->TypeMask(*object);
        if (!(mask & kFitTypes) || (mask & kNeverFitTypes)) continue;
        // Tested before the model bit, so an object with both bits gives its outline and not its
        // box.
        if (mask & kSlabBit) {
            reader->OutlinePoints(*object, points);
            if (blueprint && (mask & kWallBit)) {
                Vector extra[2];
                reader->WallFitPoints(*object, extra);
                points.insert(points.end(), extra, extra + 2);
            }
        } else if (mask & kCatalogueModelBit) {
            Vector corners[8];
            reader->BoxCorners(*object, corners);
            points.insert(points.end(), corners, corners + 8);
        } else {
            // Reached by an object that has a fit bit but neither the slab nor the model bit. It
            // is reported and adds no points.
            POSTCONDITION(false, "This object type is not supported by ZIZ");
        }
    }
    control->scene.Unlock();
    return points;
}

bool Window::FitOrthographic(const std::vector<Vector>& points) {
    if (points.empty()) return false;
    const Vector rotation = camera.GetVector(1);
    const double pitch = rotation.x * kDegreesToRadians;
    const double yaw = rotation.y * kDegreesToRadians;
    // The camera's right and up axes in world coordinates. Measuring along them makes the fit work
    // for any pitch and yaw.
    const Vector right = FromCameraFrame(Vector(1, 0, 0), pitch, yaw);
    const Vector up = FromCameraFrame(Vector(0, 1, 0), pitch, yaw);

    const Vector& first = points.front();
    // Extents are measured from the first point, which lies at 0 on both axes, so 0 is a true
    // starting value for minimum and maximum alike.
    double minR = 0.0, maxR = 0.0, minU = 0.0, maxU = 0.0;
    for (const Vector& p : points) {
        Vector relative = p;
        relative.Subtract(first);
        const double r = relative.Dot(right);
        const double u = relative.Dot(up);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
    }

    // The elevation's camera belongs on the bottom edge, so it goes 20 below the lowest point; the
    // other view centres on the plan.
    const double upCentre = IsElevationView() ? minU - kElevationFloorMargin : (minU + maxU) / 2.0;
    Vector centre = first;
    Vector along = right;
    along.Scale((minR + maxR) / 2.0);
    centre.Add(along);
    along = up;
    along.Scale(upCentre);
    centre.Add(along);
    // Built from the first point and moves across the view only, so the eye keeps that point's
    // depth. The orthographic range reaches 3000 both ways from there.
    centre.Scale(-1.0);
    camera.SetVector(0, centre);

    const double heightAsWidth = std::fabs(maxU - minU) * aspect;
    const double spanR = std::fabs(maxR - minR);
    // The wider need wins. At aspect 2 a plan 300 wide and 200 high needs a width of 400 for its
    // height, so w = 400, zoom.x = 228 and zoom.y = 114.
    const double w = spanR <= heightAsWidth ? heightAsWidth : spanR;
    Vector zoom = camera.GetVector(2);
    zoom.x = (w + kOrthoFitMargin) / 2.0;
    zoom.y = (w + kOrthoFitMargin) / (2.0 * aspect);
    camera.SetVector(2, zoom);
    return true;
}

bool Window::FitPerspective(const std::vector<Vector>& points) {
    if (points.empty()) return false;
    // The height less this margin is a divisor below and must stay above zero.
    if (height <= kFitMarginPixels) {
        TraceWrite("The view is too low to fit the plan");
        return false;
    }
    // Half the narrowed angle in radians: a field of view of 45 gives 20 degrees. One of 5 degrees
    // or less leaves nothing and is refused below.
    const double vh = (fieldOfView - kPerspectiveFitNarrowing) / 2.0 * kDegreesToRadians;
    if (vh <= 0.0) return false;
    const double hh =
        std::min(vh * static_cast<double>(width) / (height - kFitMarginPixels), kMaxFitHalfAngle);
    if (hh <= 0.0) return false;

    const Vector rotation = camera.GetVector(1);
    const double pitch = rotation.x * kDegreesToRadians;
    const double yaw = rotation.y * kDegreesToRadians;
    auto turned = [&](double angle, int axis) {
        // The direction is swung off the viewing axis in the camera's frame first, then taken into
        // the world.
        Vector v(0, 0, 1);
        v.RotateAboutAxisIndex(angle, axis);
        return FromCameraFrame(v, pitch, yaw);
    };
    // d points from the scene back to the eye; the side directions are the edges of the
    // narrowed frustum, each carrying points onto the reference plane where they would
    // meet the frustum's side.
    const Vector d = FromCameraFrame(Vector(0, 0, 1), pitch, yaw);
    const Vector toMaxRight = turned(hh, 1), toMinRight = turned(-hh, 1);
    const Vector toMaxUp = turned(vh, 0), toMinUp = turned(-vh, 0);
    // This axis is the camera's left, the opposite of the one in FitOrthographic. Its sign belongs
    // with the +hh and -hh of the side directions, so change them together.
    const Vector right = FromCameraFrame(Vector(-1, 0, 0), pitch, yaw);
    const Vector up = FromCameraFrame(Vector(0, 1, 0), pitch, yaw);

    const Vector& first = points.front();
    auto along = [&](const Vector& p, const Vector& direction, const Vector& axis, double& value) {
        Vector to = p;
        to.Add(direction);
        Vector hit;
        // When the line does not meet the plane, value is left unset. The loop below therefore
        // uses it only after a true result and passes over that point for that side.
        if (!hit.IntersectLinePlane(p, to, first, d)) return false;
        hit.Subtract(first);
        value = hit.Dot(axis);
        return true;
    };
    double minR = 0.0, maxR = 0.0, minU = 0.0, maxU = 0.0;
    // The first point lies in the reference plane and gives 0 for all four extents, which the
    // starting values already hold.
    for (size_t i = 1; i < points.size(); ++i) {
        const Vector& p = points[i];
        double value;
        if (along(p, toMaxRight, right, value)) maxR = std::max(maxR, value);
        if (along(p, toMinRight, right, value)) minR = std::min(minR, value);
        if (along(p, toMaxUp, up, value)) maxU = std::max(maxU, value);
        if (along(p, toMinUp, up, value)) minU = std::min(minU, value);
    }

    // A point h nearer the eye than the reference plane, u across, lies inside when
    // |u - centre| <= tan(half angle) (t - h) with the eye t away from the plane.
    const double depth =
        std::max((maxR - minR) / (2.0 * std::tan(hh)), (maxU - minU) / (2.0 * std::tan(vh)));
    Vector eye = first;
    Vector step = right;
    step.Scale((minR + maxR) / 2.0);
    eye.Add(step);
    step = up;
    step.Scale((minU + maxU) / 2.0);
    eye.Add(step);
    step = d;
    // The side that needs more distance decides. Spans of 200 across and 100 up, with half angle
    // tangents of 1 and 0.4, need 100 and 125, so depth is 125 and the eye goes 185 back from the
    // plane.
    step.Scale(depth + kPerspectiveFitBackOff);
    eye.Add(step);
    eye.Scale(-1.0);
    camera.SetVector(0, eye);
    return true;
}

bool Window::ZoomToExtents() {
    // Has to be read before BeginViewTransaction, as it tells whether the transaction was begun
    // here or by a caller. A caller's transaction is not deleted when there is nothing to fit.
    const bool opened = pendingViewTransaction == nullptr;
    BeginViewTransaction();
    BaseControl* control = theControl();
    // The render lock is held from collecting the points until the camera is set. It is released
    // by hand, so each way out has to unlock.
    if (control) control->LockRender();
    const std::vector<Vector> points = CollectFitPoints();
    if (points.empty()) {
        if (control) control->UnlockRender();
        // Nothing moved: the change that was begun here is dropped.
        if (opened) {
            delete pendingViewTransaction;
            pendingViewTransaction = nullptr;
        }
        return false;
    }
    const bool fitted = IsOrthographicView() ? FitOrthographic(points) : FitPerspective(points);
    if (fitted) {
        // A plan larger than the camera's usual bounds is seen whole.
        const Vector offset = camera.GetVector(0);
        // The reach only grows, so a later fit of a smaller plan does not take back room given
        // earlier. Height is the negated y offset, and only a perspective fit widens it.
        fitReach.zoom = std::max(fitReach.zoom, camera.GetVector(2).x);
        if (!IsOrthographicView()) fitReach.height = std::max(fitReach.height, -offset.y);
        fitReach.distance = std::max(fitReach.distance, std::hypot(offset.x, offset.z));
    }
    if (currentMode) currentMode->CommitCameraMove();
    if (control) control->UnlockRender();
    EndViewTransaction();
    return fitted;
}

// ---- Stepping into the view ----

void Window::StepIntoViewAt(int x, int y) {
    BaseControl* control = theControl();
    Window* target = control && control->mainWindow ? control->mainWindow : this;
    Vector eye;
    // A -1 in either coordinate means there is no cursor position: the eye stays where it is in
    // plan and only its height is set anew.
    if (x == -1 || y == -1) {
        eye = target->camera.GetVector(0);
        eye.Scale(-1.0);
        eye.y = (control ? control->floorState.GetDouble(4) : 0.0) + kStepIntoViewEyeHeight;
    } else {
        MouseHandler* mode = target->GetMode(kStepIntoViewMode);
        if (!mode || !mode->PickTarget(eye, x, y)) {
            TraceWrite("Nothing to step into under the cursor");
            return;
        }
        eye.y += kStepIntoViewPickHeight;
    }
    // The mode goes straight into the flags, so no stored camera is loaded. Yaw and zoom carry
    // over from the view being left.
    target->viewFlags.SetInteger(0, kPerspectiveView);
    eye.Scale(-1.0);
    target->camera.SetVector(0, eye);
    Vector rotation = target->camera.GetVector(1);
    // A slight look down; the yaw is kept so that the viewer still faces the same way.
    rotation.x = kStepIntoViewPitch;
    target->camera.SetVector(1, rotation);
}

// ---- Screen and world ----

namespace {

// The window point (x, y from the bottom) at `depth` through the cached matrices.
bool Unproject(const double* modelView, const double* projection, const int32_t* cachedViewport,
               double x, double y, double depth, Vector& out) {
    GLint viewport[4];
    for (int i = 0; i < 4; ++i) viewport[i] = cachedViewport[i];
    double wx, wy, wz;
    // Fails when the combined matrix cannot be inverted, and out then keeps its old value.
    if (gluUnProject(x, y, depth, modelView, projection, viewport, &wx, &wy, &wz) != GL_TRUE)
        return false;
    out = Vector(wx, wy, wz);
    return true;
}

}  // namespace

bool Window::ClampHeightBelowEye(double& height) const {
    BaseControl* control = theControl();
    if (!control) return false;
    Vector eye;
    // Depth 0 is the near plane, so eye is the middle of that plane and not the exact viewpoint.
    if (!Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(),
                   viewportCache[2] / 2.0, viewportCache[3] / 2.0, 0.0, eye))
        return false;
    // False means that height was left as it was, either because it is already below the eye or
    // because no answer could be worked out.
    if (height < eye.y) return false;
    if (!PRECONDITION(GetViewMode() != kBlueprintView, "Shouldn't be here in blueprint mode"))
        return false;
    const double ground = control->floorState.GetDouble(9);
    const double step = control->wallState.GetDouble(5);
    if (step <= 0.0) return false;
    // Takes the highest step at or below the eye: with ground 10, step 12 and eye 66, 56 / 12
    // rounds down to 4 and the height becomes 58.
    height = std::floor((eye.y - ground) / step) * step + ground;
    return true;
}

Vector Window::ScreenToHeightPlane(double x, double y, double h) const {
    // Screen rows count from the top and OpenGL's from the bottom: in a viewport 600 high, row 0
    // becomes 599. The matrices are the cached ones, so a camera moved since CacheMatrices has no
    // effect yet.
    const double windowY = viewportCache[3] - y - 1.0;
    Vector nearPoint, farPoint;
    if (!Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), x, windowY,
                   0.0, nearPoint) ||
        !Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), x, windowY,
                   1.0, farPoint) ||
        nearPoint.y == farPoint.y)
        return NoIntersection();
    // With the near point at y = 100, the far one at -300 and h = 0, t is 0.25, a quarter of the
    // way along. t is not limited to 0..1, so the result may lie outside the visible depth.
    const double t = (h - nearPoint.y) / (farPoint.y - nearPoint.y);
    return Vector(nearPoint.x + t * (farPoint.x - nearPoint.x), h,
                  nearPoint.z + t * (farPoint.z - nearPoint.z));
}

Vector Window::ScreenToPlane(double x, double y, const Vector& point, const Vector& normal) const {
    const double windowY = viewportCache[3] - y - 1.0;
    Vector nearPoint, farPoint, hit;
    if (!Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), x, windowY,
                   0.0, nearPoint) ||
        !Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), x, windowY,
                   1.0, farPoint) ||
        !hit.IntersectLinePlane(nearPoint, farPoint, point, normal))
        return NoIntersection();
    return hit;
}

bool Window::IsNoIntersection(const Vector& v) {
    // Exact comparison works because the marker is stored and handed on, never calculated.
    return v.x == DBL_MAX && v.y == DBL_MAX && v.z == DBL_MAX;
}

Vector Window::UnprojectViewCenter() const {
    const double cx = viewportCache[2] / 2.0;
    const double cy = viewportCache[3] / 2.0;
    Vector nearPoint, farPoint;
    if (!Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), cx, cy, 0.0,
                   nearPoint) ||
        !Unproject(modelViewCache.get(), projectionCache.get(), viewportCache.get(), cx, cy, 1.0,
                   farPoint))
        return Vector();
    // The result is a unit direction pointing from the scene back to the viewer, not a position.
    // If unprojecting fails, a default Vector comes back instead.
    nearPoint.Subtract(farPoint);
    nearPoint.Normalize();
    return nearPoint;
}

double Window::GetMarkerScale(const Vector& point) const {
    const double* m = modelViewCache.get();
    // The third row of the column-major matrix, which gives the point's z in the camera's frame.
    // It is negative in front of the eye, hence the fabs below.
    double d = m[2] * point.x + m[6] * point.y + m[10] * point.z + m[14];
    // Distance does not change sizes in the blueprint, so the half width is added to the signed z
    // to let the zoom affect the scale.
    if (GetViewMode() == kBlueprintView) d += camera.GetVector(2).x;
    // A distance of 50 gives a scale of 2, and from 150 on the scale stays at 5.
    return std::min(kMarkerScalePerUnit * std::fabs(d) + kMarkerScaleBase, kMarkerScaleMax);
}

void Window::ResetViewOptions() {
    viewFlags.SetInt64(0, 0);
    viewFlags.SetInt64(1, 0);
    viewFlags.SetBoolean(7, true);
    viewFlags.SetBoolean(4, false);
    viewFlags.SetBoolean(12, false);
}
