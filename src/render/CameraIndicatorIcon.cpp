/*
 * Draws a marker for the main view's camera in the map window and turns actions on that marker
 * into changes of the main view's state. The camera keeps the negated eye, so GetEyePosition and
 * StoreEye are the two ends of one conversion: SetPosition and OffsetPosition read the eye, change
 * x and z, and store it back. Placing works apart from this: StartPlacing, TurnTowards and
 * HeadingYaw use the object's own position and heading, and RenderPlacing draws them. Both drawing
 * methods share one display list for the disc, built on first use.
 */
#include "render/CameraIndicatorIcon.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "control/BaseControl.h"
#include "control/MapWindow.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kArrowSize = 20.0;
constexpr double kMapScale = 0.005;
constexpr double kLevelLine = 200.0;
constexpr double kMapMargin = 1.25;
constexpr double kTurn = 10.0;

// Looked up anew on each use; null without a control or a main view, which the callers check.
Window* MainView() {
    BaseControl* control = theControl();
    return control ? control->mainWindow : nullptr;
}

}  // namespace

// A display list can only be deleted with a GL context current; without one the call is left out.
CameraIndicatorIcon::~CameraIndicatorIcon() {
    if (discList != -1 && platform::GLContext::IsAnyCurrent())
        glDeleteLists(static_cast<GLuint>(discList), 1);
}

void CameraIndicatorIcon::BuildPropertyMenu(platform::Menu& menu) {
    menu.AppendItem(kMoveUp, "Move Camera Up");
    menu.AppendItem(kMoveDown, "Move Camera Down");
    menu.AppendItem(kLookUp, "Look Up");
    menu.AppendItem(kLookDown, "Look Down");
    menu.AppendItem(kGroundLevel, "Go To Ground Level");
}

bool CameraIndicatorIcon::ProcessPropertyMenu(uint32_t id) {
    BaseControl* control = theControl();
    PRECONDITION(control && control->mapWindow, "Map Window doesn't exist");
    Window* main = MainView();
    if (!main) return true;
    // Held until the method returns, so it covers whichever command runs.
    RenderLockScope lock(control);
    switch (id) {
        case kMoveUp:
            MapWindow::RaiseEye(*main, -MapWindow::kEyeStep);
            break;
        case kMoveDown:
            MapWindow::RaiseEye(*main, MapWindow::kEyeStep);
            break;
        case kLookUp:
            MapWindow::MoveEye(*main, -kTurn);
            break;
        case kLookDown:
            MapWindow::MoveEye(*main, kTurn);
            break;
        case kGroundLevel:
            main->StepIntoViewAt(-1, -1);
            break;
        default:
            break;
    }
    return true;
}

Vector CameraIndicatorIcon::GetEyePosition() const {
    Window* main = MainView();
    if (!main) return Vector();
    Vector eye = main->camera.GetVector(0);
    eye.Negate();
    // Negating may touch w as well, so it is set back to 1 to keep the result a point.
    eye.w = 1.0;
    return eye;
}

// Drops a non-finite eye whole, so one bad coordinate cannot spoil the camera. The length is
// measured in three dimensions, but only x and z are scaled: (3000, 0, 4000) has length 5000, the
// factor is 0.5, and (1500, 0, 2000) is stored. The height stays as given.
void CameraIndicatorIcon::StoreEye(Vector eye) {
    Window* main = MainView();
    if (!main || !std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return;
    const double distance = eye.Length();
    if (distance > kMaxEyeDistance) {
        eye.x *= kMaxEyeDistance / distance;
        eye.z *= kMaxEyeDistance / distance;
    }
    eye.Negate();
    eye.w = 1.0;
    main->camera.SetVector(0, eye);
}

// The base class records the point; the camera takes only its x and z, so dragging on the map
// leaves the eye's height alone.
void CameraIndicatorIcon::SetPosition(const Vector& point) {
    MoveableObject::SetPosition(point);
    Vector eye = GetEyePosition();
    eye.x = point.x;
    eye.z = point.z;
    StoreEye(eye);
}

void CameraIndicatorIcon::OffsetPosition(const Vector& offset) {
    MoveableObject::OffsetPosition(offset);
    Vector eye = GetEyePosition();
    eye.x += offset.x;
    eye.z += offset.z;
    StoreEye(eye);
}

void CameraIndicatorIcon::LookAt(const Vector& point, const Vector&) {
    Window* main = MainView();
    if (!main) return;
    const Vector eye = GetEyePosition();
    const double dx = point.x - eye.x;
    const double dz = point.z - eye.z;
    // A point straight above or below the eye gives no direction, so the view keeps its yaw.
    if (dx == 0.0 && dz == 0.0) return;
    Vector rotation = main->camera.GetVector(1);
    // Yaw 0 looks along -z, hence the 90 added: a point towards +x has atan2 0 and yaw 90, a point
    // towards -z has atan2 -90 and yaw 0.
    rotation.y = std::atan2(dz, dx) * kRadiansToDegrees + 90.0;
    main->camera.SetVector(1, rotation);
}

void CameraIndicatorIcon::FitMapWindow(Window& map, const Vector& eye) {
    if (map.width == 0 || map.height == 0) return;
    const double aspect = static_cast<double>(map.width) / static_cast<double>(map.height);
    // The eye's z needs room vertically, so its extent is multiplied by the aspect to compare it
    // with the horizontal one. For eye x 1000, z 800 and aspect 2, x asks for 1250 and z for 1000
    // * 2 = 2000; zoomX becomes 2000 and zoomY 1000, which holds both.
    double zoomX = std::max(std::max(std::fabs(eye.x) * kMapMargin, kMinMapZoom),
                            std::max(std::fabs(eye.z) * kMapMargin, kMinMapZoom) * aspect);
    double zoomY = zoomX / aspect;
    if (zoomY < kMinMapZoom) {
        zoomY = kMinMapZoom;
        zoomX = kMinMapZoom * aspect;
    }
    Vector zoom = map.camera.GetVector(2);
    zoom.x = zoomX;
    zoom.y = zoomY;
    map.camera.SetVector(2, zoom);
}

// Needs a current GL context. A failed allocation puts discList back to -1, so the next drawing
// tries again. The radius is fixed by the first call, so both callers must pass the same one.
void CameraIndicatorIcon::BuildDisc(double radius) {
    discList = static_cast<GLint>(glGenLists(1));
    if (discList <= 0) {
        discList = -1;
        return;
    }
    glNewList(static_cast<GLuint>(discList), GL_COMPILE);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.0, 0.0, 0.0);
    // Thirteen rim points at 30 degree steps; the last falls on the first and closes the circle.
    for (int i = 12; i >= 0; --i) {
        const double a = i * M_PI / 6.0;
        glVertex3d(radius * std::sin(a), 0.0, radius * std::cos(a));
    }
    glEnd();
    glEndList();
}

void CameraIndicatorIcon::Render(Window& window) {
    if (!window.cameraIconFlag) return;
    Window* main = MainView();
    if (!main) return;
    const Vector eye = GetEyePosition();
    const Vector rotation = main->camera.GetVector(1);
    const double zoom = window.camera.GetVector(2).x;
    const double s = kArrowSize;
    // The transform bit saves the matrix mode, which is changed next. The matrix must be popped
    // before the attributes, while the modelview stack is still the selected one.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDepthFunc(GL_ALWAYS);
    // Seen from above or below, the flat marker is shown and picked whole.
    glDisable(GL_CULL_FACE);
    glTranslated(eye.x, eye.y, eye.z);
    glRotated(-rotation.y, 0.0, 1.0, 0.0);
    glColor3ub(255, 0, 0);
    // The indicator stands in the pick as a top-level object: its name is the first.
    glLoadName(GetPickName());
    // Scaling by the zoom keeps the marker the same size on screen. At zoom 1000 the scale is 5,
    // so the arrow's tip, 40 units out, lands 200 away, a fifth of the half-extent.
    glScaled(zoom * kMapScale, 1.0, zoom * kMapScale);
    glPushName(arrow.GetPickName());
    glBegin(GL_TRIANGLES);
    glVertex3d(0.0, 0.0, -2.0 * s);
    glVertex3d(-0.67 * s, 0.0, -0.8 * s);
    glVertex3d(0.67 * s, 0.0, -0.8 * s);
    glVertex3d(0.0, 0.0, -2.0 * s);
    glVertex3d(-0.3 * s, 0.0, 0.0);
    glVertex3d(0.3 * s, 0.0, 0.0);
    glEnd();
    glPopName();
    glPushName(disc.GetPickName());
    if (discList == -1) BuildDisc(0.67 * s);
    if (discList > 0) glCallList(static_cast<GLuint>(discList));
    // The line of sight to where it meets the ground: the eye's height over the tangent
    // of the pitch (degrees), level views a fixed length.
    double length = kLevelLine;
    const double pitch = rotation.x * kDegreesToRadians;
    // The sine is near zero for a level view, where the line would never meet the ground and the
    // division would blow up. An eye 60 high with a pitch of 45 degrees gives a length of 60.
    if (std::fabs(std::sin(pitch)) > 1e-6) {
        length = std::fabs(eye.y / std::tan(pitch));
        if (!std::isfinite(length)) length = kLevelLine;
    }
    const double scaled = zoom * kMapScale;
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    // The length is in world units, so it is divided by the scale already on the matrix: at scale
    // 5, a length of 200 is drawn as 40.
    glVertex3d(0.0, 0.0, scaled != 0.0 ? -length / scaled : -length);
    glEnd();
    glPopName();
    glPopMatrix();
    glPopAttrib();
}

// ---- Placing the camera ----------------------------------------------------------------

void CameraIndicatorIcon::StartPlacing(const Vector& at, double cameraYaw, double scale) {
    // The base class is called by name because this class's own SetPosition would move the main
    // camera.
    MoveableObject::SetPosition(at);
    heading.SetIdentity();
    Matrix turn;
    turn.SetRotation(1, -cameraYaw);
    heading.Multiply(heading, turn);
    placingScale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    placing = 1;
}

void CameraIndicatorIcon::TurnTowards(const Vector& point) {
    const Vector& at = GetPosition();
    const double dx = point.x - at.x;
    const double dz = point.z - at.z;
    const double length = std::sqrt(dx * dx + dz * dz);
    // Written as a negated test so that a NaN length is refused too; the heading then stays as it
    // was.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    heading.SetRotation(1, -(std::atan2(dz / length, dx / length) * kRadiansToDegrees + 90.0));
}

double CameraIndicatorIcon::HeadingYaw() const {
    // Rounding can push a cosine just past 1, where acos gives NaN, so it is clamped; a non-finite
    // entry counts as no turn.
    const double c = std::isfinite(heading.m[0]) ? std::clamp(heading.m[0], -1.0, 1.0) : 1.0;
    const double yaw = std::acos(c) * kRadiansToDegrees;
    // The arc cosine covers only 0 to 180, so the sign of the sine entry tells left from right.
    return heading.m[2] < 0.0 ? -yaw : yaw;
}

void CameraIndicatorIcon::RenderPlacing() {
    if (!placing) return;
    const Vector& at = GetPosition();
    const double s = kArrowSize;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_ALWAYS);
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    glMultMatrixd(heading.m);
    glScaled(placingScale, placingScale, placingScale);
    glColor3ub(255, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex3d(0.0, 0.0, -2.0 * s);
    glVertex3d(-0.67 * s, 0.0, -0.8 * s);
    glVertex3d(0.67 * s, 0.0, -0.8 * s);
    glVertex3d(0.0, 0.0, -2.0 * s);
    glVertex3d(-0.3 * s, 0.0, 0.0);
    glVertex3d(0.3 * s, 0.0, 0.0);
    glEnd();
    if (discList == -1) BuildDisc(0.67 * s);
    if (discList > 0) glCallList(static_cast<GLuint>(discList));
    glPopMatrix();
    glPopAttrib();
}
