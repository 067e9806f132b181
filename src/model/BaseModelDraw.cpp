/*
 * Draws one placed model and carries out the commands that resize, mirror or describe it. The
 * state behind this is small: scale holds the size as factors over box, while reverseDirection and
 * openInBlueprint are plain switches. Dragging and the menu commands change that state, and Render
 * turns scale and reverseDirection into GL transforms around the parts when it next runs. The
 * control comes from theControl() and may be null: drawing and the title text do without it, while
 * a drag then needs a projection passed in.
 */
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "foundation/KeyDataList.h"
#include "foundation/SerializableObject.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "model/BaseModel.h"
#include "model/Part.h"
#include "render/BlueprintIcon.h"
#include "model/SceneView.h"
#include "platform/Clock.h"
#include "platform/Menu.h"
#include "render/Material.h"
#include "render/Window.h"

namespace {

constexpr int kBlueprintMode = 1;
// Degrees per counter tick at a turn setting of 1: 50,000,000 ticks make one degree.
constexpr double kSkyTurnPerTick = 2e-8;
// Compared with dx * dx + dy * dy, so the pointer must get more than 10 units away. A move of 6 by
// 8 gives exactly 100 and does not count yet.
constexpr double kDragThresholdSquared = 100.0;
// A drag leaves at least this much of a side.
constexpr double kSmallestDragSize = 1.0;

// The sky's angle, kept from frame to frame (degrees).
std::atomic<double> skyAngle{0.0};

bool NearOne(double v) {
    return v >= 0.999 && v <= 1.001;
}

// Whatever the subtraction leaves in w is replaced by 1 before normalizing, so the w of the two
// points has no say in the direction.
Vector Direction(const Vector& from, const Vector& to) {
    Vector d = to;
    d.Subtract(from);
    d.w = 1.0;
    d.Normalize();
    return d;
}

// Takes a copy, so setting w does not reach the caller's vector.
double Length(Vector v) {
    v.w = 1.0;
    return v.Length();
}

Vector Sum(const Vector& a, const Vector& b, double sign) {
    return Vector(a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z);
}

// The active view stands in when no view is current. The result can still be null, which Render
// allows for.
SceneView* DrawnView(BaseControl& control) {
    SceneView* view = control.GetCurrentView();
    return view ? view : control.GetActiveView();
}

template <typename F>
void ForEachTopPart(LinkedList& parts, F&& f) {
    // The list stays locked while f runs, and nodes that are not a BasePart are passed over.
    LinkedListIterator it(parts);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* part = dynamic_cast<BasePart*>(node)) f(*part);
    it.UnlockList();
}

}  // namespace

bool BaseModel::DrawBlueprintIcon() {
    // The icon is made on the first call that needs it and then kept. If memory runs out the
    // pointer stays null, the answer is false and Render falls back to the parts; the next call
    // tries again.
    if (!blueprintIcon)
        blueprintIcon = new (std::nothrow) BlueprintIcon(blueprintIconURL.c_str(), this);
    return blueprintIcon && blueprintIcon->Draw();
}

void BaseModel::Render() {
    animating = 0;
    BaseControl* control = theControl();
    SceneView* view = control ? DrawnView(*control) : nullptr;
    RenderState* state = view ? &view->GetRenderState() : nullptr;
    const bool transparentPass = state && state->GetBoolean(9);
    const int mode = state ? state->GetInteger(0) : 0;
    const bool iconsHidden = state && (state->GetInt64(0) & TypeBit::kBlueprintIcon);
    const bool hasIcon = !blueprintIconURL.empty();

    // In the blueprint view a model with an icon shows the icon only, in its own pass.
    if (state && !state->GetBoolean(12) && mode == kBlueprintMode && hasIcon && !iconsHidden &&
        !transparentPass)
        return;
    // Without transparent parts there is nothing to add in the transparent pass.
    if (!hasTransparentParts && transparentPass) return;
    // A set bit in viewFlags hides the model in the view with that id. The mask keeps the shift
    // within 32 bits, so ids 1 and 33 share a bit.
    if (!transparentPass && view &&
        (viewFlags & (1u << (static_cast<unsigned>(view->GetViewId()) & 31u))))
        return;

    // The flag is put back to this value at the end, so a draw started inside another one does not
    // clear it for the outer one.
    const bool wasDrawing = state && state->GetBoolean(8);
    if (state) state->SetBoolean(8, true);
    // Saves the culling switch, so that turning it off for this model does not carry over to
    // whatever is drawn next.
    glPushAttrib(GL_ENABLE_BIT);
    if (noBackFaceCulling) glDisable(GL_CULL_FACE);
    glPushMatrix();

    // dynamic_cast to void gives the start of the complete object, so the comparison does not
    // depend on where the BaseModel part lies inside it.
    const bool isSky = control && control->sky &&
                       static_cast<const void*>(control->sky) == dynamic_cast<const void*>(this);
    if (isSky) {
        const double turn = control->globalState.GetDouble(14);
        // While antialiasInProgress is set the angle stays as it was, so those passes show the sky
        // in one position. Otherwise it is worked out afresh from the counter, not added up: a
        // setting of 2 at 1,000,000,000 ticks gives 40 degrees.
        if (!control->antialiasInProgress) {
            skyAngle = turn * static_cast<double>(platform::QueryCounter()) * kSkyTurnPerTick;
            // A turning sky is drawn turned further by the next pass.
            if (turn != 0.0) control->NoteViewChange();
        }
        const double angle = skyAngle.load();
        glRotated(angle, 0.0, 1.0, 0.0);
        ForEachTopPart(children, [](BasePart& part) { part.Render(false); });
        glRotated(-angle, 0.0, 1.0, 0.0);
    } else {
        GLint face = GL_CCW;
        if (reverseDirection) {
            // Mirrors about the middle of the box, so the model stays in its place: with x from 2
            // to 6 the middle is 4, and a point at 2 lands on 6.
            const double mid = (box.min.x + box.max.x) * 0.5;
            glTranslated(mid, 0.0, 0.0);
            glGetIntegerv(GL_FRONT_FACE, &face);
            // Mirroring reverses the winding of the faces. The current setting is flipped rather
            // than a fixed one set, so this also holds when the surroundings are already mirrored.
            glFrontFace(face == GL_CW ? GL_CCW : GL_CW);
            glScaled(-1.0, 1.0, 1.0);
            glTranslated(-mid, 0.0, 0.0);
        }
        // The picture stands for the model: its parts, in the view's flat colour, would
        // cover it.
        const bool pictured = hasIcon && mode == kBlueprintMode && !iconsHidden && DrawBlueprintIcon();
        // Comes after the icon, so the scale applies to the parts only.
        glScaled(scale.x, scale.y, scale.z);
        if (!pictured)
            ForEachTopPart(children, [&](BasePart& part) {
                if (part.Render(false)) animating = 1;
            });
        // GL_ENABLE_BIT does not cover the front face setting, so glPopAttrib would not bring it
        // back.
        if (reverseDirection) glFrontFace(face);
    }

    glPopMatrix();
    glPopAttrib();
    if (state) state->SetBoolean(8, wasDrawing);
    theTrace().WriteStep("After part list traversal");
    // If one of flags 15 to 17 is set, or there is no control, animating keeps its value after the
    // draw; otherwise it is used up here.
    if (animating && control && !control->globalState.GetBoolean(15) &&
        !control->globalState.GetBoolean(16) && !control->globalState.GetBoolean(17)) {
        if (control->globalState.GetBoolean(13)) FlagOverlappingLights();
        animating = 0;
    }
}

// Sizes are listed in the order Z, Y, X, followed by the title from the object information if it
// has one. Without a control the labels are empty but the sizes still appear.
std::string BaseModel::TitleText() const {
    BaseControl* control = theControl();
    auto text = [control](uint32_t id) { return control ? control->LoadResourceString(id) : ""; };
    std::string title = text(296) + FormatLength(GetSizeZ(), false, 6) + "   " + text(252) +
                        FormatLength(GetSizeY(), false, 6) + "   " + text(297) +
                        FormatLength(GetSizeX(), false, 6);
    if (information) {
        const char* name = information->GetString("title");
        if (name && *name) title += std::string("  - ") + name;
    }
    return title;
}

void BaseModel::UpdateTitle() {
    if (!loaded) return;
    if (BaseControl* control = theControl()) control->ShowObjectStatus(TitleText().c_str());
}

void BaseModel::DragResize(const Vector& start, Vector& previous, const Vector& current,
                           int& axisChoice, bool vertical) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    // The other overload takes the projection as an argument and needs no window; this one has
    // nothing to project with and leaves the model alone.
    if (!window) return;
    DragResize(start, previous, current, axisChoice, vertical,
               [window](double x, double y, const Vector& point, const Vector& normal) {
                   return window->ScreenToPlane(x, y, point, normal);
               });
}

void BaseModel::DragResize(const Vector& start, Vector& previous, const Vector& current,
                           int& axisChoice, bool vertical, const PlaneProjection& project) {
    // axisChoice carries the decision between calls: 0 is undecided, 1 is width, 3 is depth, or
    // height when vertical is set. Once it is chosen, previous is only read here, so moving it on
    // after each step is up to the caller.
    Vector c[8];
    const Vector* corners = GetCorners();
    std::copy(corners, corners + 8, c);
    // Corner k sets up the drag: its direction to corner 4 is the normal of the drag plane through
    // corner 0, and its direction to corner 0 is the edge that axis 3 follows.
    const Vector& k = vertical ? c[3] : c[2];
    const Vector a = Direction(k, c[4]);
    const Vector depthEdge = Direction(k, c[0]);
    const Vector widthEdge = Direction(c[5], c[0]);
    // A window point on the drag plane; false when the ray misses it.
    auto onPlane = [&](const Vector& p, Vector& out) {
        out = project(p.x, p.y, c[0], a);
        return !Window::IsNoIntersection(out);
    };
    Vector from, to;
    if (!onPlane(start, from)) return;

    if (axisChoice == 0) {
        const double dx = current.x - start.x;
        const double dy = current.y - start.y;
        if (dx * dx + dy * dy <= kDragThresholdSquared) return;
        if (!onPlane(current, to)) return;
        const Vector d = Direction(from, to);
        // The distance between two unit vectors is 0 when they agree and about 1.41 at a right
        // angle. Taking the smaller of sum and difference makes both ways along an edge count
        // alike, and a tie goes to width.
        const double towardDepth =
            std::min(Length(Sum(d, depthEdge, 1)), Length(Sum(d, depthEdge, -1)));
        const double towardWidth =
            std::min(Length(Sum(d, widthEdge, 1)), Length(Sum(d, widthEdge, -1)));
        axisChoice = towardWidth <= towardDepth ? 1 : 3;
        // The first step after the choice therefore measures no movement, and the size does not
        // jump by the distance used up in choosing.
        previous = current;
    }

    // The size along the chosen axis changes by as much as the pointer moved along that
    // edge on the drag plane since the last step, in plan units: growing toward the
    // edge's direction, shrinking away from it.
    Vector before, after;
    if (!onPlane(previous, before) || !onPlane(current, after)) return;
    const Vector& edge = axisChoice == 3 ? depthEdge : widthEdge;
    // The dot product with the unit edge keeps only the movement along it: (3, 0, 4) along (1, 0,
    // 0) counts as 3.
    const double moved = (after.x - before.x) * edge.x + (after.y - before.y) * edge.y +
                         (after.z - before.z) * edge.z;
    double* factor = nullptr;
    double extent = 0.0;
    if (axisChoice == 3 && vertical) {
        factor = &scale.y;
        extent = box.max.y - box.min.y;
    } else if (axisChoice == 3) {
        factor = &scale.z;
        extent = box.max.z - box.min.z;
    } else if (axisChoice == 1) {
        factor = &scale.x;
        extent = box.max.x - box.min.x;
    }
    // A flat box has no size to scale and would mean dividing by zero. The negated comparison
    // turns away NaN as well.
    if (!factor || !(extent > 0.0) || !std::isfinite(moved)) return;
    // With an extent of 100 and a factor of 2 the size is 200: moving by 30 gives 230 and a factor
    // of 2.3, moving by -250 stops at 1 and gives 0.01.
    const double size = std::max(extent * *factor + moved, kSmallestDragSize);
    *factor = size / extent;
    Refresh();
    if (!HasType(TypeBit::kLight)) FlagOverlappingLights();
}

bool BaseModel::HasOriginalSize() const {
    return NearOne(scale.x) && NearOne(scale.y) && NearOne(scale.z);
}

void BaseModel::WriteModelXml(std::string& buffer, double height) {
    buffer += "<model url=\"";
    AppendXmlEscaped(buffer, url);
    char number[64];
    std::snprintf(number, sizeof number, "%f", height);
    buffer += "\" height=\"";
    buffer += number;
    buffer += HasOriginalSize() ? "\" resized=\"y\">" : "\" resized=\"n\">";
    WriteObjectInformationXml(buffer, information);
    // The material areas are not measured for models.
    for (uint32_t i = 0; materials && i < materialCount; ++i) {
        if (!materials[i].isExportable) continue;
        char tag[32];
        // The number is the index in the material list, not a running count: if material 1 is not
        // exportable, the tags are Material0 and Material2.
        std::snprintf(tag, sizeof tag, "Material%u", i);
        materials[i].WriteXML(buffer, tag, false, 0.0);
    }
    buffer += "</model>";
}

void BaseModel::BuildPropertyMenu(platform::Menu& menu) {
    using namespace BaseModelMenuCommand;
    menu.AppendItem(kReverseDirection, "Reverse Object Direction");
    menu.AppendItem(kRestoreOriginalSize, "Restore Original Size", false, HasOriginalSize());
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetActiveView() : nullptr;
    // The label names what the command will do, not the present state.
    if (view && view->GetRenderState().GetInteger(0) == kBlueprintMode)
        menu.AppendItem(kToggleOpenInBlueprint,
                        openInBlueprint ? "Show As Closed" : "Show As Open");
}

bool BaseModel::ProcessPropertyMenu(uint32_t id) {
    using namespace BaseModelMenuCommand;
    BaseControl* control = theControl();
    switch (id) {
        case kObjectWebPage: {
            if (HasType(TypeBit::kLight) || !control) return false;
            std::string page;
            if (information) {
                const char* product = information->GetString("productURL");
                const char* object = information->GetString("objectURL");
                const char* name = information->GetString("name");
                // The first non-empty entry wins: productURL, then objectURL, then a query such as
                // name='Chair'. With none of them the page is empty and the message is still
                // posted.
                if (product && *product)
                    page = product;
                else if (object && *object)
                    page = object;
                else if (name && *name)
                    page = std::string("name='") + name + "'";
            }
            // Stored before the message is posted, so the page is in place when the message is
            // handled.
            control->globalState.SetString(3, page.c_str());
            control->PostHostMessage(kShowObjectPage);
            return true;
        }
        case kRestoreOriginalSize:
            BeginUndoStep();
            scale.Set(1.0, 1.0, 1.0, 1.0);
            // The world box follows the scale.
            Refresh();
            FlagOverlappingLights();
            MarkDirty();
            EndUndoStep();
            return true;
        case kToggleOpenInBlueprint:
            BeginUndoStep();
            SetOpenInBlueprint(!openInBlueprint);
            EndUndoStep();
            return true;
        case kReverseDirection:
            // Mirrored in place, as one step of its own.
            BeginUndoStep();
            // Render mirrors about the middle of the box, so flipping the switch leaves the box as
            // it is and no refresh is made.
            reverseDirection = !reverseDirection;
            EndUndoStep();
            return false;
        default:
            return SizeableObject::ProcessPropertyMenu(id);
    }
}
