/*
 * Draws a model's tree of parts with OpenGL, moves the parts that open and close, and carries out
 * their menu commands. Groups hand calls down to their members, and a Part draws its display lists
 * when the current pass takes its material. Menu commands only set an animation's state and start
 * time; the next draw works out the position from the clock. AnimateStep leaves a matrix pushed
 * whenever there is an animation, so the Render that called it has to pop it. Drawing asks the
 * control for its current view, the menus for its active view.
 */
#include "model/Part.h"

#include <GL/glext.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "interaction/MouseHandler.h"
#include "model/BaseModel.h"
#include "model/SceneView.h"
#include "platform/Clock.h"
#include "platform/Menu.h"
#include "render/Bitmap.h"
#include "render/Material.h"
#include "render/OpenGL.h"
#include "render/Window.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr int kMoveMaterialMode = 19;
constexpr int kScaleMaterialMode = 20;
// The degree sign of the menus.
constexpr const char* kDegree = "\xC2\xB0";

// View state of the window being drawn (booleans of its render state); false without one.
bool DrawnViewBoolean(int i) {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view && view->GetRenderState().GetBoolean(i);
}

// A missing view counts as perspective, so without a control or an active view
// ActiveViewIsOrthographic answers false and the menus still get their items.
int ViewMode(SceneView* view) {
    return view ? view->GetRenderState().GetInteger(0) : Window::kPerspectiveView;
}

bool IsOrthographicMode(int mode) {
    return mode == Window::kBlueprintView || mode == Window::kElevationView;
}

bool ActiveViewIsOrthographic() {
    BaseControl* control = theControl();
    return IsOrthographicMode(ViewMode(control ? control->GetActiveView() : nullptr));
}

bool GlobalBoolean(int i) {
    BaseControl* control = theControl();
    return control && control->globalState.GetBoolean(i);
}

// Opens the undo step of an undoable owner.
void BeginOwnerUndoStep(RenderableObject* owner) {
    // An owner that is null or not undoable is passed over, and the caller's change goes ahead
    // without an undo step.
    if (auto* undoable = dynamic_cast<UndoableObject*>(owner)) undoable->BeginUndoStep();
}

}  // namespace

// ---- PartAnimation --------------------------------------------------------------------

double PartAnimation::PhaseOf(int64_t ticks) {
    // With a counter of 10,000,000 ticks a second, 17,500,000 ticks are 1.75 seconds, which is
    // phase 0.5. Without a usable frequency the phase stays 0, which also keeps the division below
    // from meeting zero.
    const int64_t frequency = platform::QueryFrequency();
    if (frequency <= 0) return 0.0;
    return static_cast<double>(ticks) *
           (1.0 / (kHalfCycleSeconds * static_cast<double>(frequency)));
}

// Turns the time since startTime into t and changes state once the phase passes 1.0. Each new half
// cycle starts at the current time, so whatever ran past 1.0 is dropped rather than carried over.
void PartAnimation::Advance() {
    const int64_t now = platform::QueryCounter();
    double phase = PhaseOf(now - startTime);
    if (phase > 1.0) {
        phase = 0.0;
        // Tested ahead of the states, so forward-only motion jumps from fully open back to closed
        // and opens again, without a closing half.
        if (forwardOnly) {
            state = kOpening;
            startTime = now;
        } else if (state == kClosing) {
            if (continuous) {
                state = kOpening;
                startTime = now;
            } else {
                state = kClosed;
            }
        } else if (state == kOpening) {
            if (continuous) {
                state = kClosing;
                startTime = now;
            } else {
                state = kHeldOpen;
                // The phase was reset to 0 above; a part held open has to rest at the far end of
                // its travel.
                phase = 1.0;
            }
        }
    }
    // Closing runs the same phase backwards: phase 0.25 gives t = 0.75. This has to follow the
    // state change above, because a loop that has just turned from opening to closing has phase 0
    // and must be drawn at t = 1, fully open.
    if (state == kClosing) phase = 1.0 - phase;
    t = phase;
}

// The matrix is pushed even when nothing moves, so the caller pops it whatever the answer. The
// clock is read only for view id 0 (or no view), outside the blueprint view and with global
// booleans 15 and 17 off; other draws reuse the last t, so the part stays where it was.
bool PartAnimation::Apply() {
    BaseControl* control = theControl();
    SceneView* drawn = control ? control->GetCurrentView() : nullptr;
    bool moved = false;
    if (ViewMode(drawn) == Window::kBlueprintView) {
        // Blueprints show a fixed position, half open or closed, whatever the state of the
        // animation.
        t = showOpen ? 0.5 : 0.0;
    } else if ((state == kOpening || state == kClosing) && !GlobalBoolean(17) &&
               !GlobalBoolean(15) && (!drawn || drawn->GetViewId() == 0) &&
               !(control && control->antialiasedFrameRequest)) {
        moved = true;
        Advance();
        // The next pass draws the part further on.
        if (control) control->NoteViewChange();
    }

    glPushMatrix();
    if (kind & kSlide) {
        // Part coordinates (x, y, z) become OpenGL's (x, z, -y) here and in the turn below. The
        // slide is multiplied in first, so vertices are turned about the pivot before they are
        // shifted.
        Vector d = translation;
        d.Scale(t);
        glTranslated(d.x, d.z, -d.y);
    }
    if (kind & kTurn) {
        const double px = transform[12], py = transform[13], pz = transform[14];
        // Moves the pivot to the origin, turns, and moves it back. The axis is the converted one
        // negated, which reverses the sense of the angle.
        glTranslated(px, pz, -py);
        glRotated(t * angle, -axis.x, -axis.z, axis.y);
        glTranslated(-px, -pz, py);
    }
    return moved;
}

void PartAnimation::Start() {
    // A restart in mid-movement would reset startTime and make the part jump, so the command is
    // ignored until it rests.
    if (state == kOpening || state == kClosing) return;
    startTime = platform::QueryCounter();
    state = state == kHeldOpen ? kClosing : kOpening;
}

void PartAnimation::StartLoop(uint32_t id) {
    startTime = platform::QueryCounter();
    if (id == PartCommand::kAnimateContinuous) {
        continuous = 1;
        // A part held open begins the loop by closing, so it does not jump shut first; from other
        // states the loop begins by opening.
        state = state == kHeldOpen ? kClosing : kOpening;
    } else if (id == PartCommand::kAnimateForwardOnly) {
        state = kOpening;
        forwardOnly = 1;
    }
}

// ---- BasePart -------------------------------------------------------------------------

BasePart::BasePart() = default;

BasePart::~BasePart() = default;

BaseModel* BasePart::GetModel() const {
    return dynamic_cast<BaseModel*>(owner);
}

void BasePart::SetAnimation(std::unique_ptr<PartAnimation> newAnimation) {
    // A previous animation is destroyed here, and null leaves the part without one. Not to be
    // called between AnimateStep and the matching glPopMatrix.
    animation = std::move(newAnimation);
}

void BasePart::BuildPropertyMenu(platform::Menu& menu) {
    if (!animation || ActiveViewIsOrthographic()) return;
    platform::Menu& popup = menu.AppendSubmenu("Animate");
    popup.AppendItem(PartCommand::kAnimateOnce, "Animate Once");
    popup.AppendSeparator();
    popup.AppendItem(PartCommand::kAnimateContinuous, "Continuous Animation",
                     animation->continuous != 0);
    popup.AppendItem(PartCommand::kAnimateForwardOnly, "Continuous Animation Forward Only",
                     animation->forwardOnly != 0);
}

bool BasePart::ProcessPropertyMenu(uint32_t id) {
    if (!animation) return false;
    switch (id) {
        case PartCommand::kAnimateOnce:
            animation->Start();
            return true;
        case PartCommand::kAnimateContinuous:
            if (animation->continuous) {
                // Clearing the flag does not stop the part at once: the half cycle under way runs
                // out, and Advance then leaves it held open or closed.
                animation->continuous = 0;
            } else {
                // The two loops exclude each other. Advance tests forwardOnly first, so if it
                // stayed set the part would not close.
                animation->forwardOnly = 0;
                animation->StartLoop(id);
            }
            return true;
        case PartCommand::kAnimateForwardOnly:
            if (animation->forwardOnly) {
                animation->forwardOnly = 0;
            } else {
                animation->continuous = 0;
                animation->StartLoop(id);
            }
            return true;
        default:
            return false;
    }
}

bool BasePart::HasSubObject(const char*) const {
    return false;
}

void BasePart::ReplaceSubObject(const char*, BaseModel*) {}

void BasePart::SetOwner(RenderableObject*) {}

Material* BasePart::FindSubObjectMaterials(const char*) {
    return nullptr;
}

void BasePart::WriteSubObjectEntry(KeyDataList&) {}

void BasePart::SetShowOpen(bool flag) {
    if (animation) animation->showOpen = flag ? 1 : 0;
}

// Compares the state before and after the step, because the owner's lights need flagging only when
// a movement comes to rest. The turning points of a loop go from one moving state to the other and
// do not count.
bool BasePart::AnimateStep() {
    if (!animation) return false;
    const uint32_t before = animation->state;
    const bool moved = animation->Apply();
    const uint32_t after = animation->state;
    if (moved && after != before && owner && !GlobalBoolean(13) &&
        (after == PartAnimation::kHeldOpen || after == PartAnimation::kClosed))
        owner->FlagOverlappingLights();
    return moved;
}

// ---- Part -----------------------------------------------------------------------------

Part::Part(RenderableObject* object) {
    owner = object;
}

Part::~Part() {
    animation.reset();
    // Display lists need the context they were made in; without any, there is nothing
    // to free either.
    if (!platform::GLContext::IsAnyCurrent()) return;
    // Both the unset marker and 0 are skipped, as neither stands for a list to be freed.
    for (GLuint list : {faceList, alternateList, edgeList})
        if (list != kNoList && list != 0) glDeleteLists(list, 1);
}

void Part::SetOwner(RenderableObject* object) {
    owner = object;
}

// Sorts parts into passes by material; a part without one counts as opaque. With alpha 0.5 and no
// alpha map, a part is taken when view boolean 9 is set and refused in the plain pass, unless the
// material's transparent flag is set, when both take it.
bool Part::PassAccepts() const {
    if (alwaysDraw) return true;
    const double alpha = material ? material->alpha : 1.0;
    const bool alphaMap = material && material->hasAlphaMap;
    if (DrawnViewBoolean(9)) return alpha != 1.0 && !alphaMap;
    if (DrawnViewBoolean(13)) {
        if (!alphaMap) return false;
        // With global boolean 15 set, alpha-mapped parts whose texture URL contains "screen" are
        // left out of this pass.
        return !GlobalBoolean(15) || !material || !std::strstr(material->GetTextureURL(), "screen");
    }
    return !alphaMap && (alpha == 1.0 || (material && material->transparent));
}

// Works around centre: move it to the origin, turn, move it back. When this answers true a matrix
// is left pushed for Render to pop.
bool Part::FaceViewer() {
    if (!faceViewer && !faceViewerUpright) return false;
    glPushMatrix();
    glTranslated(centre.x, centre.y, centre.z);
    BaseControl* control = theControl();
    Window* window = control ? control->currentWindow : nullptr;
    const Vector view = window ? window->UnprojectViewCenter() : Vector(0.0, 0.0, -1.0);
    Vector d = view;
    d.y = 0.0;
    d.Normalize();
    if (DrawnViewBoolean(3)) std::swap(d.x, d.z);
    // Clamped: a unit vector's component can round past 1.
    auto degrees = [](double c) {
        return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * kRadiansToDegrees;
    };
    // The arc cosine gives only 0 to 180 degrees, so the sign of x picks the direction. A
    // flattened view of (0.6, 0, 0.8) turns the part's +z by 36.87 degrees about +y, onto that
    // direction. With x near 0 the part needs no turn, or a half turn when z is negative.
    if (d.x > 0.01)
        glRotated(degrees(d.z), 0.0, 1.0, 0.0);
    else if (d.x < -0.01)
        glRotated(degrees(d.z), 0.0, -1.0, 0.0);
    else if (d.z < 0.0)
        glRotated(180.0, 0.0, -1.0, 0.0);
    // With faceViewerUpright alone this step is skipped, so the part turns about the vertical only
    // and does not tilt.
    if (faceViewer) {
        Vector e = view;
        e.x = 0.0;
        e.Normalize();
        if (e.y > 0.01)
            glRotated(degrees(e.z), -1.0, 0.0, 0.0);
        else if (e.y < -0.01)
            glRotated(degrees(e.z), 1.0, 0.0, 0.0);
    }
    glTranslated(-centre.x, -centre.y, -centre.z);
    return true;
}

// Needs a material; Render checks that first. It may leave a texture matrix pushed, and Render's
// withTextureMatrix repeats the conditions for that, so the two have to be changed together.
void Part::ApplyMaterial() {
    BaseControl* control = theControl();
    auto textureMatrix = [&] {
        // A granularity of 0 is read as 1, since its reciprocal is taken below.
        const double gx = material->granularity.x != 0.0 ? material->granularity.x : 1.0;
        const double gy = material->granularity.y != 0.0 ? material->granularity.y : 1.0;
        BaseModel* model = GetModel();
        const Bitmap* texture = material->GetTexture();
        // The adjusted offsets need a texture with both scales set, -1.0 marking an unset one.
        // Scales of 1.5 with granularity 2 and 4 give (1.5 - 1.001) + 0.5 = 0.999 and (1.5 - 1.0)
        // + 0.25 = 0.75.
        if (!DrawnViewBoolean(10) && model && model->simulatePowerOfTwo && texture &&
            texture->texCoordScaleS != -1.0 && texture->texCoordScaleT != -1.0)
            material->PushTextureMatrix((texture->texCoordScaleS - 1.001) + 1.0 / gx,
                                        (texture->texCoordScaleT - 1.0) + 1.0 / gy);
        else
            material->PushTextureMatrix();
    };

    if (GlobalBoolean(17) && !DrawnViewBoolean(8)) {
        if (HasGLExtension(kExtMultitexture) && theGLEntryPoints.ActiveTextureARB)
            theGLEntryPoints.ActiveTextureARB(GL_TEXTURE0_ARB);
        if (HasGLExtension(kExtVertexProgram) && !theOpenGL.nvVertexProgram &&
            theGLEntryPoints.ProgramLocalParameter4dvARB) {
            // The rotation is kept in degrees and the program takes its cosine and negated sine:
            // 90 degrees gives about (0, -1, 0, 0).
            const double r = material->textureRotation / kRadiansToDegrees;
            const double parameter[4] = {std::cos(r), -std::sin(r), 0.0, 0.0};
            theGLEntryPoints.ProgramLocalParameter4dvARB(GL_VERTEX_PROGRAM_ARB, 0, parameter);
        }
        material->ApplyBumpMap(true);
        // Pushed here whether or not the part is textured, unlike in the ordinary path below.
        textureMatrix();
        return;
    }
    MaterialView view;
    SceneView* drawn = control ? control->GetCurrentView() : nullptr;
    view.orthographic = IsOrthographicMode(ViewMode(drawn));
    view.transparencyPass = DrawnViewBoolean(9);
    material->Apply(textured != 0, faceViewer || faceViewerUpright, view);
    if (textured) textureMatrix();
}

void Part::DrawList(GLuint list) {
    // Seen as a signed number kNoList is -1, so the second test refuses it too, along with other
    // ids from 0x80000000 up.
    if (!PRECONDITION(list != kNoList && static_cast<int32_t>(list) >= 0, "Invalid call list ID"))
        return;
    theTrace().WriteStep("Before call");
    glCallList(list);
    theTrace().WriteStep("After call");
}

// Pushes in the order viewer turn, animation, attributes, pick name, and undoes them in reverse.
// The animation therefore moves the part within its turned frame.
bool Part::Render(bool alternate) {
    theTrace().CheckGLErrors("Render part begin");
    const GLuint list = alternate ? alternateList : faceList;
    // Refused before anything is pushed, so the early return leaves the OpenGL stacks balanced;
    // the animation does not advance either.
    if (!PassAccepts()) return false;

    const bool faced = FaceViewer();
    const bool animated = animation != nullptr;
    AnimateStep();

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    const bool withMaterial = material && !GlobalBoolean(8);
    const bool withTextureMatrix =
        withMaterial && (textured || (GlobalBoolean(17) && !DrawnViewBoolean(8)));
    if (withMaterial) ApplyMaterial();

    // Groups push their own names around this one, so a selection hit lists the path from the
    // outer group down to the part.
    glPushName(GetPickName());
    BaseControl* control = theControl();
    SceneView* drawn = control ? control->GetCurrentView() : nullptr;
    if (IsOrthographicMode(ViewMode(drawn)) && !DrawnViewBoolean(9) && !GlobalBoolean(15)) {
        // Edges are drawn first in black. The faces are then offset away from the eye, so that
        // they do not cover edges lying at the same depth. The glPopAttrib below switches the
        // offset off again.
        glColor3i(0, 0, 0);
        if (edgeList != kNoList) glCallList(edgeList);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        if (material) {
            MaterialView view;
            view.orthographic = true;
            material->Apply(textured != 0, faceViewer || faceViewerUpright, view);
        }
        if (list != kNoList) glCallList(list);
    } else {
        DrawList(list);
    }
    glPopName();

    if (withTextureMatrix) Material::PopTextureMatrix();
    glPopAttrib();
    if (animated) glPopMatrix();
    theTrace().CheckGLErrors("Render part end");
    if (faced) glPopMatrix();
    return false;
}

void Part::BuildPropertyMenu(platform::Menu& menu) {
    BasePart::BuildPropertyMenu(menu);
    if (!material || ActiveViewIsOrthographic()) return;
    // Lock codes bear on moving, scaling and rotating the material; the hide items are added
    // without regard to them.
    BaseModel* model = GetModel();
    const bool locked = model && model->HasLockCodes();
    menu.AppendItem(PartCommand::kMoveMaterial, "Move Material", false, locked);
    menu.AppendItem(PartCommand::kScaleMaterial, "Scale Material", false, locked);
    platform::Menu& rotate = menu.AppendSubmenu("Rotate Material");
    rotate.AppendItem(PartCommand::kRotateMaterial45Clockwise, std::string("45") + kDegree + " CW",
                      false, locked);
    rotate.AppendItem(PartCommand::kRotateMaterial45CounterClockwise,
                      std::string("45") + kDegree + " CCW", false, locked);
    rotate.AppendItem(PartCommand::kRotateMaterial90Clockwise, std::string("90") + kDegree + " CW",
                      false, locked);
    rotate.AppendItem(PartCommand::kRotateMaterial90CounterClockwise,
                      std::string("90") + kDegree + " CCW", false, locked);
    rotate.AppendItem(PartCommand::kRotateMaterial180, std::string("180") + kDegree, false, locked);
    menu.AppendItem(PartCommand::kHideMaterial, "Hide Material", material->showTexture == 0);
    menu.AppendItem(PartCommand::kHideColor, "Hide Color", material->showColor == 0);
    if (owner && owner->HasType(TypeBit::kSlab | TypeBit::kCovering))
        menu.AppendItem(PartCommand::kToggleReflections, "Turn Off Reflections\tM",
                        !GlobalBoolean(9));
    menu.AppendSeparator();
}

bool Part::ProcessPropertyMenu(uint32_t id) {
    // The animation commands come first because they work without a material. Of the cases below,
    // the rotations leave the switch with an angle and share the ending; the others return on
    // their own.
    if (BasePart::ProcessPropertyMenu(id)) return true;
    if (!material) return false;
    double turn = 0.0;
    switch (id) {
        case PartCommand::kRotateMaterial45Clockwise:
            turn = 45.0;
            break;
        case PartCommand::kRotateMaterial45CounterClockwise:
            turn = -45.0;
            break;
        case PartCommand::kRotateMaterial90Clockwise:
            turn = 90.0;
            break;
        case PartCommand::kRotateMaterial90CounterClockwise:
            turn = -90.0;
            break;
        case PartCommand::kRotateMaterial180:
            turn = 180.0;
            break;
        case PartCommand::kHideColor:
            BeginOwnerUndoStep(owner);
            material->showColor = material->showColor ? 0 : 1;
            return true;
        case PartCommand::kHideMaterial:
            BeginOwnerUndoStep(owner);
            material->showTexture = material->showTexture ? 0 : 1;
            return true;
        case PartCommand::kMoveMaterial:
        case PartCommand::kScaleMaterial: {
            BaseControl* control = theControl();
            Window* window = control ? control->activeWindow : nullptr;
            if (!window) return true;
            const int mode =
                id == PartCommand::kMoveMaterial ? kMoveMaterialMode : kScaleMaterialMode;
            // The part is handed over only after the window has accepted the mode, and only when
            // that mode edits part textures.
            if (window->SetMouseMode(mode)) {
                window->GetCurrentMode()->SetEditLock(false);
                if (auto* editor = dynamic_cast<PartTextureEditor*>(window->GetCurrentMode()))
                    editor->SetPart(this);
            }
            return true;
        }
        case PartCommand::kToggleReflections:
            if (BaseControl* control = theControl())
                control->globalState.SetBoolean(9, !control->globalState.GetBoolean(9));
            return true;
        default:
            return false;
    }
    // The undo step is opened before the change, so that it can hold the old rotation. Angles add
    // up without wrapping: 350 and a 45 degree turn make 395.
    BeginOwnerUndoStep(owner);
    material->textureRotation += turn;
    return true;
}

void Part::Load(KeyDataList& keys) {
    if (!material || keys.IsEmpty()) return;
    material->ReadKeyData(*keys.GetSublist("Material"), false);
}

void Part::SetColor(double r, double g, double b, double a) {
    if (!material) return;
    material->SetColor(r, g, b, a);
    material->modulateTexture = 1;
}

void Part::SetMaterialVector(const Vector& v) {
    if (!material) return;
    material->textureOffset.Set(v);
}

void Part::SaveMaterial(KeyDataList& keys, const char* name) {
    // Without a material no sublist is added at all, rather than an empty one.
    if (!material) return;
    KeyDataList* list = keys.AddSublist(name);
    material->WriteKeyData(*list);
}

void Part::ApplyMaterialKeys(KeyDataList& keys, bool resetGranularity) {
    if (!material) return;
    // Raised only while the keys are read, so an id among them does not replace the material's
    // own. Load reads without this protection.
    material->idFixed = 1;
    material->ReadKeyData(keys, resetGranularity);
    material->idFixed = 0;
}

// ---- PartGroup ------------------------------------------------------------------------

PartGroup::PartGroup(RenderableObject* object) {
    owner = object;
}

PartGroup::~PartGroup() {
    animation.reset();
    members.DeleteAll();
}

bool PartGroup::RenderMembers(bool alternate) {
    bool moved = false;
    LinkedListIterator it(members);
    it.LockList();
    // Render stands left of the || on purpose: the other way round, members after the first moving
    // one would not be drawn.
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* part = dynamic_cast<BasePart*>(node)) moved = part->Render(alternate) || moved;
    it.UnlockList();
    return moved;
}

// The group's animation matrix is pushed before the members are drawn, so they move with it, and
// their own animations add to it.
bool PartGroup::Render(bool alternate) {
    const bool animated = animation != nullptr;
    const bool moved = AnimateStep();
    glPushName(GetPickName());
    RenderMembers(alternate);
    glPopName();
    if (animated) glPopMatrix();
    return moved;
}

namespace {

// Calls f on each member that is a BasePart, with the list locked, until f returns true. Stopping
// leaves the loop by break, so the unlock is still reached. Nested groups lock their own lists
// while the outer one is held.
template <typename F>
void ForEachMember(LinkedList& members, F&& f) {
    LinkedListIterator it(members);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* part = dynamic_cast<BasePart*>(node))
            if (f(*part)) break;
    it.UnlockList();
}

}  // namespace

bool PartGroup::HasSubObject(const char* name) const {
    bool found = false;
    ForEachMember(const_cast<LinkedList&>(members), [&](BasePart& part) {
        found = part.HasSubObject(name);
        return found;
    });
    return found;
}

void PartGroup::ReplaceSubObject(const char* name, BaseModel* subObject) {
    // Returns false throughout, so the walk goes on and every member of that name is replaced, not
    // just the first.
    ForEachMember(members, [&](BasePart& part) {
        part.ReplaceSubObject(name, subObject);
        return false;
    });
}

void PartGroup::SetOwner(RenderableObject* object) {
    ForEachMember(members, [&](BasePart& part) {
        part.SetOwner(object);
        return false;
    });
    owner = object;
}

// Stops at the first member that gives materials. A part with the right name but none yet does not
// end the search.
Material* PartGroup::FindSubObjectMaterials(const char* name) {
    Material* found = nullptr;
    ForEachMember(members, [&](BasePart& part) {
        found = part.FindSubObjectMaterials(name);
        return found != nullptr;
    });
    return found;
}

void PartGroup::WriteSubObjectEntry(KeyDataList& list) {
    ForEachMember(members, [&](BasePart& part) {
        part.WriteSubObjectEntry(list);
        return false;
    });
}

void PartGroup::SetShowOpen(bool flag) {
    BasePart::SetShowOpen(flag);
    ForEachMember(members, [&](BasePart& part) {
        part.SetShowOpen(flag);
        return false;
    });
}

// ---- SubObjectPart --------------------------------------------------------------------

SubObjectPart::SubObjectPart(const char* text, RenderableObject* object) : PartGroup(object) {
    // Text beyond 127 characters is cut to leave room for the terminator, and null becomes an
    // empty name.
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

SubObjectPart::~SubObjectPart() = default;

bool SubObjectPart::NameMatches(const char* other) const {
    return other && strcasecmp(name, other) == 0;
}

void SubObjectPart::SetSubObjectMaterials(Material* array, uint32_t count) {
    subObjectMaterials = array;
    // A null array forces the count to 0, so that WriteSubObjectEntry does not index it. The
    // former array is not freed here, as the model owns it.
    subObjectMaterialCount = array ? count : 0;
}

// The transform counts only once a replacement has been built in. It lies outside the group's
// animation, which therefore runs in the sub-object's own coordinates.
bool SubObjectPart::Render(bool alternate) {
    if (!built) return PartGroup::Render(alternate);
    glPushMatrix();
    glMultMatrixd(transform);
    const bool moved = PartGroup::Render(alternate);
    glPopMatrix();
    return moved;
}

bool SubObjectPart::HasSubObject(const char* other) const {
    return NameMatches(other) || PartGroup::HasSubObject(other);
}

// A part of another name passes the request down to its members; a matching one handles it and
// looks no deeper. Rendering is locked throughout, because a draw must not meet the member list
// while it is emptied and refilled.
void SubObjectPart::ReplaceSubObject(const char* other, BaseModel* subObject) {
    if (!NameMatches(other)) {
        PartGroup::ReplaceSubObject(other, subObject);
        return;
    }
    BaseControl* control = theControl();
    if (control) control->LockRender();
    if (subObject) {
        std::snprintf(subObjectURL, sizeof subObjectURL, "%s", subObject->GetURL());
        members.DeleteAll();
        subObject->CopyPartsInto(*this);
        ForEachMember(members, [&](BasePart& part) {
            // The copied parts come from another model, so they are given this part's owner.
            part.SetOwner(owner);
            return false;
        });
        built = 1;
    } else {
        // The part gives its replacement up: it no longer names what it held.
        SetSubObjectMaterials(nullptr, 0);
        subObjectURL[0] = 0;
    }
    if (control) control->UnlockRender();
}

Material* SubObjectPart::FindSubObjectMaterials(const char* other) {
    if (NameMatches(other)) return subObjectMaterials;
    return PartGroup::FindSubObjectMaterials(other);
}

void SubObjectPart::WriteSubObjectEntry(KeyDataList& list) {
    const KeyDataList* existing = list.GetSublist(name);
    // Parts can share a name, and the first to write a filled entry wins. A part that was not
    // replaced adds its name with an empty entry, which a later part of that name does not take as
    // filled.
    if (existing && !existing->IsEmpty()) return;
    KeyDataList* entry = list.AddSublist(name);
    if (subObjectURL[0] == 0) return;
    entry->AddString("SubObjectURL", subObjectURL);
    KeyDataList* materials = entry->AddSublist("MaterialList");
    for (uint32_t i = 0; i < subObjectMaterialCount; ++i)
        subObjectMaterials[i].WriteKeyData(*materials);
    entry->AddDouble("MaterialCount", subObjectMaterialCount);
}
