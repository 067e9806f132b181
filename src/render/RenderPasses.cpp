// Render passes of a view window: one frame of the scene with its environment, the
// grouped opaque objects, the depth-sorted transparent ones, the ground grid and the
// accessories of the main window; the smoothed frame through the accumulation buffer.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "building/Terrain.h"
#include "slabs/BaseSlab.h"
#include "control/BaseControl.h"
#include "interaction/Compass.h"
#include "control/LengthFormat.h"
#include "control/RenderLoop.h"
#include "foundation/Trace.h"
#include "interaction/CameraModes.h"
#include "interaction/ChalkLine.h"
#include "interaction/TapeMeasure.h"
#include "interaction/TraceImageAutoSizeMode.h"
#include "interaction/TraceImageModel.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/MoveableObject.h"
#include "model/RenderableObject.h"
#include "model/ShadowLight.h"
#include "platform/GLContext.h"
#include "render/LightSource.h"
#include "render/OpenGL.h"
#include "render/Sky.h"
#include "render/TextureList.h"
#include "render/Window.h"

namespace {

// This bit in the hidden mask of the view flags keeps both status bars and the ground grid from
// being drawn; RenderScene and RenderGroundGrid test it separately.
constexpr uint64_t kDrawnBarsBit = 0x8000000;
constexpr double kPickSquareHalf = 60.0;
// Turns a colour component of 0 to 255 into the 0 to 1 range OpenGL expects: 128 becomes about
// 0.502 and 255 becomes 1.0.
constexpr double kFogColourScale = 0.00392157;
constexpr double kFogDensityScale = 0.00001;
// One foot and one metre, both in inches. WorkGridSpacing falls back on these when the stored
// spacing is not a positive number.
constexpr double kImperialGridSpacing = 12.0;
constexpr double kMetricGridSpacing = 39.37008;
// Raises the grid a little above its nominal height, so its lines do not lie in the same plane as
// a floor there and flicker against it. The blueprint view adds kBlueprintGridLift on top, 5.25 in
// total.
constexpr double kGridLift = 0.25;
constexpr double kBlueprintGridLift = 5.0;
constexpr double kOrbitTargetRadius = 10.0;
constexpr double kOrbitTargetCentreRadius = 2.0;
// A tenth of a full turn in radians, matching the ten rim steps of TriangleFan.
constexpr double kOrbitTargetStep = 0.6283185307179586;
constexpr int kWalkMode = 31;
constexpr int kTraceImageSizingMode = 29;
constexpr double kOrbitCrosshairReach = 100.0;
constexpr int kWalkCrosshairHalf = 15;
constexpr int kShadingWithStencil = 200;
constexpr double kPerspectiveNear = 1.0;
constexpr double kAntialiasFar = 6000.0;
constexpr double kOrthoDepth = 3000.0;
constexpr double kOrthoJitterDivisor = 225.0;
// One row for each pass of the smoothed frame, chosen by the pass number. The number of passes is
// also built into the weights 0.125 and 8.0 in RenderAntialiased: a larger kAntialiasPasses would
// leave the added rows at zero and make the sum too bright, so the three change together.
constexpr double kJitter[Window::kAntialiasPasses][2] = {
    {-0.334818, 0.435331}, {0.286438, -0.393495},  {0.459462, 0.141540}, {-0.414498, -0.192829},
    {-0.183790, 0.082102}, {-0.079263, -0.317383}, {0.102254, 0.299133}, {0.164216, -0.054399},
};

// Writes the step to the trace log when OpenGL reports an error.
void Step(const char* text) {
    theTrace().CheckGLErrors(text);
}

// Counts under the lock of the texture list; a control without a list reports 0.
int TextureCount(const BaseControl& control) {
    const TextureList* textures = control.GetTextureList();
    if (!textures) return 0;
    textures->Lock();
    const int count = static_cast<int>(textures->GetCount());
    textures->Unlock();
    return count;
}

// Gives null for a null node and for a list entry of another kind, so callers test the result
// instead of the node's type.
RenderableObject* AsRenderable(LinkedListObject* node) {
    return dynamic_cast<RenderableObject*>(node);
}

// Sets a view flag for a scope; it is cleared on every way out.
class ScopedViewFlag {
public:
    // The destructor clears the flag instead of putting back its earlier value. A nested scope on
    // the same index would therefore end the outer one early; use one scope per index at a time.
    ScopedViewFlag(RenderState& state, int index) : state_(state), index_(index) {
        state_.SetBoolean(index_, true);
    }
    ~ScopedViewFlag() { state_.SetBoolean(index_, false); }
    ScopedViewFlag(const ScopedViewFlag&) = delete;
    ScopedViewFlag& operator=(const ScopedViewFlag&) = delete;

private:
    RenderState& state_;
    int index_;
};

// Walks the scene under its lock.
template <typename Visit>
void ForEachInScene(const LinkedList& scene, Visit visit) {
    // The lock is held while visit runs, and visit has no way to end the walk: a return in it just
    // moves on to the next object. The render passes therefore collect pointers here and draw
    // after the lock is released.
    scene.Lock();
    for (LinkedListObject* node = scene.GetHead(); node; node = node->GetNext())
        if (RenderableObject* object = AsRenderable(node)) visit(*object);
    scene.Unlock();
}

// Merge sort by ascending key. Both halves are finished before scratch is filled, so one buffer
// serves the whole recursion. Taking the left entry on equal keys keeps the sort stable: objects
// at the same depth stay in scene order and do not swap places from frame to frame.
void MergeByDepth(Window::DepthEntry* list, int n, std::vector<Window::DepthEntry>& scratch) {
    if (n < 2) return;
    const int half = n / 2;
    MergeByDepth(list, half, scratch);
    MergeByDepth(list + half, n - half, scratch);
    scratch.assign(list, list + n);
    int left = 0;
    int right = half;
    for (int out = 0; out < n; ++out) {
        const bool takeLeft =
            right >= n || (left < half && scratch[left].key <= scratch[right].key);
        list[out] = scratch[takeLeft ? left++ : right++];
    }
}

// A flat disc of ten triangles in the xz plane. Counting the rim downwards makes the triangles run
// counter-clockwise seen from above, so their front faces up. The last vertex is written as the
// exact point at angle 0, where i = 10 began, and closes the rim without a gap.
void TriangleFan(double radius) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.0, 0.0, 0.0);
    for (int i = 10; i >= 1; --i)
        glVertex3d(radius * std::cos(i * kOrbitTargetStep), 0.0,
                   radius * std::sin(i * kOrbitTargetStep));
    glVertex3d(radius, 0.0, 0.0);
    glEnd();
}

}  // namespace

// Either flag means the frame is drawn to find what lies under the pointer. The other methods ask
// here to leave out what cannot be picked or would only cost time, such as lights, fog, mirrors
// and the ground grid.
bool Window::IsPicking() const {
    return viewFlags.GetBoolean(3) || viewFlags.GetBoolean(10);
}

// ---- Pure parts ----

void Window::SortByDepth(DepthEntry* list, int n) {
    // A null list is accepted, which matters because data() of an empty vector may be null.
    if (!list || n < 2) return;
    std::vector<DepthEntry> scratch;
    scratch.reserve(static_cast<size_t>(n));
    MergeByDepth(list, n, scratch);
}

// Builds the order by walking the scene once per group, so objects of one group come out together
// and in scene order within it. Say A is in group 0, B in group 2, and C in group 0 with the one
// deferred bit: the first walk takes A, the walk for group 2 takes B, and the deferred loop adds
// C, giving A, B, C.
std::vector<RenderableObject*> Window::GroupedDrawOrder(const LinkedList& scene, uint64_t deferred,
                                                        bool picking) {
    std::vector<RenderableObject*> order;
    uint64_t present = 0;
    ForEachInScene(scene, [&](RenderableObject& object) {
        const uint64_t mask = object.GetTypeMask();
        // Collects the type bits of the whole scene, so that a group with no object in it costs no
        // further walk.
        present |= mask;
        if ((mask & kObjectGroups[0]) && !(mask & deferred)) order.push_back(&object);
    });
    for (int g = 1; g < 7; ++g) {
        const uint64_t group = kObjectGroups[g];
        // A group that shares even one bit with the deferred mask is put off as a whole. Group 0
        // is different: it is split object by object, which is why the deferred loop tests g
        // against 0.
        if (!(group & present) || (group & deferred)) continue;
        ForEachInScene(scene, [&](RenderableObject& object) {
            if (object.GetTypeMask() & group) order.push_back(&object);
        });
    }
    // The deferred types come last. Each object is drawn once: of the first group only
    // the deferred objects, of the others the groups left out above.
    if (deferred == 0 || picking) return order;
    for (int g = 0; g < 7; ++g) {
        const uint64_t group = kObjectGroups[g];
        if (!(group & deferred)) continue;
        ForEachInScene(scene, [&](RenderableObject& object) {
            const uint64_t mask = object.GetTypeMask();
            if ((mask & group) && (g != 0 || (mask & deferred))) order.push_back(&object);
        });
    }
    return order;
}

// Each entry gets the dot product of its reference point and the given axis as key. With the third
// row of the model-view matrix as axis, this is the eye-space z without its constant offset, which
// is the same for each object and does not change the order. The camera looks along negative z, so
// the smallest key is the farthest object and an ascending sort draws back to front.
std::vector<Window::DepthEntry> Window::CollectTransparentObjects(const LinkedList& scene,
                                                                  const Vector& axis,
                                                                  size_t limit) {
    std::vector<DepthEntry> list;
    ForEachInScene(scene, [&](RenderableObject& object) {
        // Past the limit further objects are dropped in scene order, whatever their depth.
        if (list.size() >= limit) return;
        if (!object.HasTransparentPart() || !object.WasShownInView() ||
            object.IsVisibleInCurrentWindow())
            return;
        Vector reference;
        const auto* moveable = dynamic_cast<const MoveableObject*>(&object);
        // Slabs, and objects without a position of their own, are sorted by the centre of their
        // bounding box; a box from 0 to 10 along an axis counts as 5 there.
        if (moveable && !object.HasType(TypeBit::kSlab)) {
            reference = moveable->GetPosition();
        } else {
            const BoundingBox& box = object.GetBoundingBox();
            reference = Vector((box.min.x + box.max.x) / 2.0, (box.min.y + box.max.y) / 2.0,
                               (box.min.z + box.max.z) / 2.0);
        }
        list.push_back(
            {&object, axis.x * reference.x + axis.y * reference.y + axis.z * reference.z});
    });
    return list;
}

double Window::WorkGridSpacing(const GlobalState& global) {
    const double spacing = global.GetDouble(12);
    // Zero, negative and undefined spacings would loop for ever or draw nothing useful.
    if (!(spacing > 0.0)) return global.GetBoolean(7) ? kMetricGridSpacing : kImperialGridSpacing;
    return std::max(spacing, kMinGridSpacing);
}

// The level is counted from the ground with the grid lying one unit above its floor. With ground 0
// and a storey of 108, a grid height of 1 gives (1 - 0 - 1) / 108 + 1 = 1, the ground floor; 109
// gives 2, shown as a whole number; 55 gives 1.5, shown as "1.50". The warning is raised for any
// level other than 1.
std::string Window::FloorLabel(const GlobalState& global, const FloorState& floor,
                               const WallState& wall, double frameRate, bool& warning) {
    const double gridHeight = floor.GetDouble(4);
    const double ground = floor.GetDouble(9);
    const double storey = wall.GetDouble(5);
    // A storey height of zero has no levels: every grid height counts as the ground.
    const double level = storey != 0.0 ? (gridHeight - ground - 1.0) / storey + 1.0 : 1.0;
    char text[256];
    if (level == 1.0) {
        if (ground > 0.0)
            std::snprintf(text, sizeof text, "Ground Floor (%s)",
                          FormatLength(global, ground, false, 6).c_str());
        else
            std::snprintf(text, sizeof text, "Ground Floor ");
    } else if (std::isfinite(level) && level == std::floor(level)) {
        std::snprintf(text, sizeof text, "Grid Level %i (%s)", static_cast<int>(level),
                      FormatLength(global, gridHeight, false, 6).c_str());
    } else {
        std::snprintf(text, sizeof text, "Grid Level %1.2f (%s)", level,
                      FormatLength(global, gridHeight, false, 6).c_str());
    }
    std::string label = text;
    if (global.GetBoolean(33)) {
        std::snprintf(text, sizeof text, "   FPS: %6.2f", frameRate);
        label += text;
    }
    warning = level != 1.0;
    return label;
}

std::vector<ShadowLight*> Window::LightsToSwitchOn(const LinkedList& scene,
                                                   const GlobalState& global) {
    // Chooses the lights for the ordinary lit pass. A light with a shadow value of exactly 1.0
    // counts as casting; with shadows on it is left out here, because RenderShadowedLights adds
    // the light of such lamps in passes of their own and it would otherwise count twice.
    std::vector<ShadowLight*> lights;
    const bool lightsOff = global.GetBoolean(12);
    const bool shadows = global.GetBoolean(10);
    scene.Lock();
    for (LinkedListObject* node = scene.GetHead(); node; node = node->GetNext()) {
        auto* pickable = dynamic_cast<PickableObject*>(node);
        auto* light = dynamic_cast<ShadowLight*>(node);
        if (!pickable || !light || !pickable->HasType(TypeBit::kLight)) continue;
        const bool casting = light->GetShadowValue() == 1.0;
        if (lightsOff) {
            // Only one plain light stays on.
            if (!casting) {
                lights.push_back(light);
                break;
            }
        } else if (!casting || !shadows) {
            lights.push_back(light);
        }
    }
    scene.Unlock();
    return lights;
}

// ---- The frame ----

void Window::RenderScene(int x, int y) {
    // A minimised or not yet sized window has no area to draw into or to unproject.
    if (width == 0 || height == 0) return;
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No control to render")) return;
    Step("Start of RenderScene...");
    depth2D = 0;

    const bool ortho = IsOrthographicView();
    const bool picking = IsPicking();
    const GlobalState& global = control->globalState;
    // The cached matrices and viewport feed the unprojection in UpdateViewVisibility and the depth
    // sorts further on, so they are refreshed before anything reads them.
    CacheMatrices();

    if (!ortho && !picking && !global.GetBoolean(17)) {
        glEnable(GL_LIGHTING);
        EnableLights(false);
    } else {
        glDisable(GL_LIGHTING);
    }
    glClearStencil(0);
    // glClear obeys the stencil write mask. If an earlier pass had left the mask at 0, the clear
    // below would do nothing and old stencil values would leak into this frame.
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    frameCounters[0] = 0;

    // This goes first of the three culling steps because it resets the layer mask and so drops
    // earlier culling; run later, it would undo what the two calls below hide. The pointer
    // position matters only while picking.
    UpdateViewVisibility(picking, x, y);
    CutAwayBlockingWalls();
    CullBehindSlabs();

    if (!ortho && !picking) {
        // The lights are switched on after culling. In a perspective frame without picking they
        // were cleared above unless global flag 17 is set, and the numbering of OpenGL lights
        // starts again here.
        EnableLights(true);
        const FogState& fog = control->fogState;
        if (fog.GetBoolean(0)) {
            glEnable(GL_FOG);
            const GLfloat colour[4] = {static_cast<GLfloat>(fog.GetInteger(1) * kFogColourScale),
                                       static_cast<GLfloat>(fog.GetInteger(2) * kFogColourScale),
                                       static_cast<GLfloat>(fog.GetInteger(3) * kFogColourScale),
                                       1.0f};
            glFogfv(GL_FOG_COLOR, colour);
            // The stored number goes to OpenGL as it is, so it has to be a valid fog mode
            // constant. Start and end have an effect with linear fog, the density with the
            // exponential modes.
            glFogi(GL_FOG_MODE, fog.GetInteger(0));
            glFogf(GL_FOG_START, static_cast<GLfloat>(fog.GetDouble(1)));
            glFogf(GL_FOG_END, static_cast<GLfloat>(fog.GetDouble(2)));
            glFogf(GL_FOG_DENSITY, static_cast<GLfloat>(fog.GetDouble(0) * kFogDensityScale));
        } else {
            glDisable(GL_FOG);
        }
    } else {
        glDisable(GL_FOG);
    }

    Step("Before primary render...");
    RenderEnvironment(true);
    Step("After ambient pass");
    // Ends the view test polygon set by UpdateViewVisibility. Later steps that need it, such as
    // the light test in RenderShadowedLights, set it again and clear it themselves.
    SetPickPolygon(nullptr, 0);

    if (!picking) {
        if (marqueeShown) {
            glPushAttrib(GL_ENABLE_BIT);
            glDisable(GL_TEXTURE_2D);
            // Without the depth test the frame shows in front of the scene. The stipple pattern
            // 0x3333 draws two pixels and leaves out two.
            glDisable(GL_DEPTH_TEST);
            glColor3ub(255, 255, 255);
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0x3333);
            glBegin(GL_LINE_LOOP);
            for (const Vector& corner : marqueeCorners) glVertex3d(corner.x, corner.y, corner.z);
            glEnd();
            glPopAttrib();
        }
        if (!ortho && global.GetBoolean(10) && !global.GetBoolean(12) &&
            control->shadingLevel != 0) {
            // The fog attribute group holds the enable switch as well as the parameters, so the
            // pop brings fog back exactly if it was on.
            glPushAttrib(GL_FOG_BIT);
            glDisable(GL_FOG);
            RenderShadowedLights();
            glPopAttrib();
        }
    }

    Step("Before transparency...");
    {
        // Flag 9 marks the second pass over the environment. While it is up, RenderReflections and
        // RenderGroundGrid return at once and RenderTransparentObjects draws nothing, so these
        // parts are not drawn a second time.
        ScopedViewFlag transparency(viewFlags, 9);
        RenderEnvironment(false);
        if (traceImage) traceImage->Render();
    }
    glDisable(GL_LIGHTING);

    Step("Before accessory render...");
    if (!picking && control->mainWindow == this) {
        RenderOrbitCrosshairs();
        control->DrawCursorMarker();
        control->cameraIcon.RenderPlacing();
        control->tapeMeasure.Render();
        RenderChalkLines();
        RenderSizingLine();

        if (!ortho && control->orbitTargetDisplay != 0.0) {
            const Vector& target = control->orbitTarget;
            glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
            // Depth writes are off so that the small dark disc, which lies in the same plane, is
            // tested against the scene and not against the green disc drawn just before it. The
            // depth group in the push restores the mask.
            glDepthMask(GL_FALSE);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            glEnable(GL_BLEND);
            glTranslated(target.x, target.y, target.z);
            glColor4f(0.25f, 1.0f, 0.25f, 0.5f);
            TriangleFan(kOrbitTargetRadius);
            glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
            TriangleFan(kOrbitTargetCentreRadius);
            glTranslated(-target.x, -target.y, -target.z);
            glPopAttrib();
            Step("target rendered");
        }

        if (!(viewFlags.GetInt64(0) & kDrawnBarsBit) && global.GetBoolean(23)) {
            if (control->showStatistics) {
                char text[128];
                std::snprintf(text, sizeof text, "Objs : %i  Mats : %i  Selected polys : %i",
                              control->CountItems(), TextureCount(*control),
                              CountSelectedPolygons());
                statusBar1.SetText(text, false);
            }
            statusBar1.Draw();
            // During a smoothing pass the second bar keeps its text, so the passes being added up
            // do not differ by a changing label or frame rate.
            if (!control->antialiasInProgress) {
                bool warning = false;
                const std::string label = FloorLabel(
                    global, control->floorState, control->wallState, control->frameRate, warning);
                statusBar2.SetText(label.c_str(), warning);
            }
            statusBar2.Draw();
            if (control->compass && global.GetBoolean(24)) control->compass->UpdatePosition(*this);
            Step("Antialiased render");
        }
        menuBar.Draw();
        indicatorBar.Draw();
        if (toolbar) toolbar->Draw();
        helpWindow.Draw();
        control->progressBar.Draw();
        RenderWalkCrosshair();
        Step("Status bars rendered");
    } else {
        // The map's marker of the main camera, drawn and picked with the map.
        if (cameraIconFlag) control->cameraIcon.Render(*this);
        Step("CII Rendered");
    }
    Step("End of RenderScene...");
}

// Draws the surroundings, the mirrors, the objects and the overlays in that order. The opaque pass
// uses the grouped order, the other one plain scene order. Lighting is switched off before the
// grid and the overlays, and the matrix cache is refreshed at the end for whatever runs next.
void Window::RenderEnvironment(bool opaque) {
    BaseControl* control = theControl();
    if (!control) return;
    // Has an effect in OpenGL's selection mode only, where a name must already be on the stack. It
    // keeps hits on the surroundings from being counted under the last object's name.
    glLoadName(0);
    glEnable(GL_TEXTURE_2D);
    Step("Before render environment");
    if (!IsOrthographicView() && !control->globalState.GetBoolean(17) && !IsPicking())
        RenderSky();
    else if (BaseControl* owner = theControl())
        owner->DrawDirectionArrow();
    Step("Before render reflective");
    RenderReflections();
    Step("After render reflective");
    if (opaque)
        RenderObjectsByType();
    else
        RenderAllObjects();
    glDisable(GL_LIGHTING);
    RenderGroundGrid();
    RenderBlueprintOverlays();
    CacheMatrices();
}

// Draws the dome if there is one and global flag 14 is on. The direction arrow follows even
// without a sky, since RenderEnvironment calls either this method or the arrow, not both. The
// attribute push keeps the lighting switch as the caller had it.
void Window::RenderSky() {
    BaseControl* control = theControl();
    if (!control) return;
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    if (control->sky) {
        glPushMatrix();
        Step("Before dome render");
        if (!IsPicking() && control->globalState.GetBoolean(14)) {
            control->sky->Render();
            DrawGradientSky(*control);
        }
        Step("After dome render");
        glPopMatrix();
    }
    if (BaseControl* owner = theControl()) owner->DrawDirectionArrow();
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

namespace {

// The slabs of the scene, in scene order.
std::vector<RenderableObject*> SlabsOf(const LinkedList& scene) {
    // The pointers are gathered under the lock and returned after it is released, so
    // RenderReflections draws the mirrors without holding the scene.
    std::vector<RenderableObject*> slabs;
    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* object = dynamic_cast<RenderableObject*>(node);
        if (object && object->HasType(TypeBit::kSlab)) slabs.push_back(object);
    }
    it.UnlockList();
    return slabs;
}

}  // namespace

void Window::RenderReflections() {
    const BaseControl* control = theControl();
    if (!control) return;
    const GlobalState& global = control->globalState;
    // Mirrors need global flag 9 on and flag 8 off, a perspective view without picking, the first
    // pass, and a layer counter below 2.
    if (!global.GetBoolean(9) || global.GetBoolean(8) || IsPicking() || viewFlags.GetBoolean(9) ||
        layerCounter >= 2 || IsOrthographicView())
        return;
    for (RenderableObject* object : SlabsOf(control->scene)) {
        if (auto* slab = dynamic_cast<BaseSlab*>(object)) slab->RenderMirror();
    }
}

void Window::RenderObjectsByType() {
    BaseControl* control = theControl();
    if (!control) return;
    // The terrain is not part of the scene list, so it is drawn on its own here, in
    // RenderAllObjects and tested separately in UpdateViewVisibility.
    if (control->terrain) control->terrain->Render();
    frameCounters[0] = frameCounters[1] = 0;
    glPushMatrix();
    // The list is complete before the first object draws, so the scene lock is not held during
    // rendering.
    for (RenderableObject* object :
         GroupedDrawOrder(control->scene, viewFlags.GetInt64(1), IsPicking()))
        object->Render();
    RenderTransparentObjects();
    glPopMatrix();
}

void Window::RenderAllObjects() {
    BaseControl* control = theControl();
    if (!control) return;
    if (control->terrain) control->terrain->Render();
    frameCounters[0] = frameCounters[1] = 0;
    glPushMatrix();
    std::vector<RenderableObject*> objects;
    ForEachInScene(control->scene, [&](RenderableObject& object) { objects.push_back(&object); });
    for (RenderableObject* object : objects) object->Render();
    // RenderScene reaches this with flag 9 up, so the call draws no objects and just refreshes the
    // matrix cache.
    RenderTransparentObjects();
    glPopMatrix();
}

// Draws the collected objects in up to two rounds: first back to front with depth writes off, then
// again with the depth and stencil masks as they were before. Flag 13 is up for the whole of it,
// so objects can tell this pass from the opaque one.
void Window::RenderTransparentObjects() {
    BaseControl* control = theControl();
    if (!control) return;
    {
        ScopedViewFlag sorted(viewFlags, 13);
        const double* m = modelViewCache.get();
        // The matrix is stored by columns, so elements 2, 6 and 10 form its third row, the eye's z
        // axis in scene coordinates.
        const Vector axis(m[2], m[6], m[10]);
        std::vector<DepthEntry> list =
            CollectTransparentObjects(control->scene, axis, kMaxSortedObjects);
        const GlobalState& global = control->globalState;
        RenderableObject* sky = control->sky;
        const bool skyTransparent =
            sky && global.GetBoolean(14) && control->sky->HasTransparentPart();
        if ((!list.empty() || skyTransparent) && !viewFlags.GetBoolean(9)) {
            const bool picking = IsPicking();
            // With global flag 15 or 17 set, and no picking, the sorted round is skipped. The list
            // then stays in scene order and is drawn once, by the loop further down.
            if (picking || !(global.GetBoolean(15) || global.GetBoolean(17))) {
                SortByDepth(list.data(), static_cast<int>(list.size()));
                glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                // Transparent surfaces must not hide one another through the depth buffer, so they
                // are tested but not recorded. Picking keeps depth writes on.
                if (!picking) glDepthMask(GL_FALSE);
                // A stencil mask of 0 protects the stencil values already in the buffer; only the
                // shading level that works with the stencil lets these objects write to it.
                if (control->shadingLevel != kShadingWithStencil) glStencilMask(0);
                // The sky lies behind everything else, so it comes before the sorted objects for
                // them to blend over.
                if (skyTransparent && !IsOrthographicView() && !picking) {
                    glPushAttrib(GL_ENABLE_BIT);
                    glDisable(GL_LIGHTING);
                    sky->SetStencilForSelection();
                    sky->Render();
                    glPopAttrib();
                }
                for (const DepthEntry& entry : list) entry.object->Render();
                glPopAttrib();
            }
            glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GEQUAL, 0.0f);
            for (const DepthEntry& entry : list) entry.object->Render();
            glPopAttrib();
        }
    }
    CacheMatrices();
}

void Window::RenderBlueprintOverlays() {
    // The test reads the hidden mask: a set icon bit means that the icons are switched off for
    // this view.
    if (GetViewMode() != kBlueprintView || (viewFlags.GetInt64(0) & TypeBit::kBlueprintIcon))
        return;
    BaseControl* control = theControl();
    if (!control) return;
    {
        // Flag 12 tells the objects, whose ordinary Render is called below, that this is the icon
        // pass.
        ScopedViewFlag icons(viewFlags, 12);
        // Models with a blueprint icon show it (and groups their models' icons) only here,
        // back to front.
        const double* m = modelViewCache.get();
        const Vector axis(m[2], m[6], m[10]);
        std::vector<DepthEntry> list;
        ForEachInScene(control->scene, [&](RenderableObject& object) {
            if (list.size() >= kMaxSortedObjects || !object.WasShownInView()) return;
            Vector reference;
            if (auto* model = dynamic_cast<Model*>(&object)) {
                // An empty address means the model has no icon. Models are tried before groups,
                // and objects of other kinds are skipped.
                if (!model->GetBlueprintIconURL()[0]) return;
                reference = model->GetPosition();
            } else if (auto* group = dynamic_cast<Group*>(&object)) {
                if (!group->HasBlueprintIcon()) return;
                reference = group->GetPosition();
            } else {
                return;
            }
            list.push_back(
                {&object, axis.x * reference.x + axis.y * reference.y + axis.z * reference.z});
        });
        SortByDepth(list.data(), static_cast<int>(list.size()));
        for (const DepthEntry& entry : list) entry.object->Render();
    }
    CacheMatrices();
}

void Window::RenderGroundGrid() {
    const BaseControl* control = theControl();
    if (!control || IsPicking()) return;
    const uint64_t hidden = viewFlags.GetInt64(0);
    if ((hidden & (TypeBit::kGrid | kDrawnBarsBit)) || viewFlags.GetBoolean(9) || layerCounter > 0)
        return;
    const GlobalState& global = control->globalState;
    const double gridHeight = control->floorState.GetDouble(4);
    const bool blueprint = GetViewMode() == kBlueprintView;

    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT);
    glDisable(GL_ALPHA_TEST);
    // The grid is hidden by what stands in front of it but leaves no depth of its own, so it
    // cannot hide anything drawn later.
    glDepthMask(GL_FALSE);
    if (global.GetBoolean(17))
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    // placeholder
    glTranslated(0.0, gridHeight + kGridLift, 0.0);
    if (!blueprint)
        glLineWidth(gridHeight <= 1.5 ? 1.0f : 2.0f);
    else
        glTranslated(0.0, kBlueprintGridLift, 0.0);

    const double e = kGridExtent;
    glBegin(GL_LINES);
    glColor3d(1.0, 0.0, 0.0);
    glVertex3d(-e, 0.0, 0.0);
    glColor3d(1.0, 1.0, 1.0);
    glVertex3d(e, 0.0, 0.0);
    glColor3d(0.0, 1.0, 0.0);
    glVertex3d(0.0, 0.0, -e);
    glColor3d(1.0, 1.0, 1.0);
    glVertex3d(0.0, 0.0, e);
    glEnd();

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (IsOrthographicView())
        glColor4ub(0, 0, 0, 50);
    else
        glColor4ub(255, 255, 255, 50);
    // Lines are counted from -e, so they pass through the axes only if e is a multiple of the
    // spacing. For e = 120 and a spacing of 12 there are 240 / 12 + 1 = 21 lines; a spacing of 50
    // gives 5, at -120, -70, -20, 30 and 80. The lower bound in WorkGridSpacing also limits how
    // many are drawn.
    const double spacing = WorkGridSpacing(global);
    // Counted, not stepped, so the last line does not depend on rounding.
    const int lines = static_cast<int>(std::floor(2.0 * e / spacing)) + 1;
    glBegin(GL_LINES);
    for (int i = 0; i < lines; ++i) {
        const double v = -e + i * spacing;
        glVertex3d(v, 0.0, -e);
        glVertex3d(v, 0.0, e);
        glVertex3d(-e, 0.0, v);
        glVertex3d(e, 0.0, v);
    }
    glEnd();
    glPopAttrib();
    glPopMatrix();
}

// Turns a screen rectangle into four points in the scene, sets them as the test polygon and lets
// each shown, unselected object work out whether it falls inside. For picking the rectangle is a
// square round the pointer, otherwise the viewport. Relies on the matrices cached at the start of
// the frame.
void Window::UpdateViewVisibility(bool around, int x, int y) {
    BaseControl* control = theControl();
    if (!control) return;
    const int* viewport = viewportCache.get();
    double corners[4][2];
    if (around) {
        // The pointer's y counts from the top, OpenGL's from the bottom. In a window 600 high, y =
        // 100 becomes 500 and the square reaches from 440 to 560. Both branches list the corners
        // in the same direction round the rectangle.
        const double cy = static_cast<double>(height) - y;
        const double h = kPickSquareHalf;
        const double square[4][2] = {
            {x - h, cy - h}, {x - h, cy + h}, {x + h, cy + h}, {x + h, cy - h}};
        std::copy(&square[0][0], &square[0][0] + 8, &corners[0][0]);
    } else {
        const double x0 = viewport[0];
        const double y0 = viewport[1];
        const double w = viewport[2];
        const double h = viewport[3];
        const double whole[4][2] = {{x0, y0}, {x0, h}, {w, h}, {w, y0}};
        std::copy(&whole[0][0], &whole[0][0] + 8, &corners[0][0]);
    }
    for (int i = 0; i < 4; ++i) {
        double wx = 0.0, wy = 0.0, wz = 0.0;
        // A window depth of 0 puts the corners on the near plane.
        gluUnProject(corners[i][0], corners[i][1], 0.0, modelViewCache.get(), projectionCache.get(),
                     viewport, &wx, &wy, &wz);
        viewCorners[i] = Vector(wx, wy, wz);
    }
    SetPickPolygon(viewCorners, 4);
    // Every frame starts with nothing culled: what is not tested below (a selected
    // object) is drawn, whatever culled it in an earlier frame (a wall it stood behind).
    ApplyLayerMask();

    std::vector<RenderableObject*> objects;
    // Objects are tested from a copied list, after the lock is released.
    ForEachInScene(control->scene, [&](RenderableObject& object) { objects.push_back(&object); });
    if (control->terrain) objects.push_back(control->terrain);
    for (RenderableObject* object : objects) {
        if (!object->IsShownInCurrentView()) continue;
        if (!object->IsSelected()) {
            object->UpdateWindowVisibility();
        } else if (auto* slab = dynamic_cast<BaseSlab*>(object)) {
            // A selected slab is not tested, but its holes and what is set into it
            // follow the view: a hole cut into a floor is culled where the view does not
            // show it, as the holes of any other floor are.
            slab->UpdateChildrenVisibility();
        }
    }
}

// Records the flags of the scene's objects and the terrain so that the destructor can put them
// back after culling for another purpose. It holds plain pointers: the objects must stay alive as
// long as this one does.
KeptViewFlags::KeptViewFlags(const LinkedList& scene, RenderableObject* terrain) {
    ForEachInScene(scene, [this](RenderableObject& object) { Keep(object); });
    if (terrain) Keep(*terrain);
}

// Slabs carry holes, coverings, mouldings and objects set into or onto them in lists of their own,
// which a walk of the scene does not reach. The recursion records those too, at any depth.
void KeptViewFlags::Keep(RenderableObject& object) {
    kept_.emplace_back(&object, object.GetFlags());
    auto* slab = dynamic_cast<BaseSlab*>(&object);
    if (!slab) return;
    for (LinkedList* list :
         {&slab->GetHoleList(), &slab->GetCoveringList(), &slab->GetMoldingList(),
          &slab->GetInSlabList(), &slab->GetOnSlabList()})
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (RenderableObject* child = AsRenderable(node)) Keep(*child);
}

KeptViewFlags::~KeptViewFlags() {
    for (const auto& [object, flags] : kept_) object->SetFlags(flags);
}

// Switching on restarts the numbering at GL_LIGHT0 and covers the lights LightsToSwitchOn picks;
// switching off covers all of them. It does not switch off first, so callers that need a fresh set
// call it with false before. While picking nothing is changed.
void Window::EnableLights(bool on) {
    const BaseControl* control = theControl();
    if (!control || IsPicking()) return;
    if (on) {
        nextLight = GL_LIGHT0;
        for (ShadowLight* light : LightsToSwitchOn(control->scene, control->globalState))
            light->SwitchOn(nextLight);
        return;
    }
    control->scene.Lock();
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext())
        if (auto* light = dynamic_cast<ShadowLight*>(node)) light->SwitchOff();
    control->scene.Unlock();
    // Also the lights of OpenGL that a light gone from the scene (deleted, cut) was given:
    // nothing else switches them off, and they would go on lighting the view.
    for (uint32_t light = 0; light < LightSource::kGLLights; ++light) glDisable(GL_LIGHT0 + light);
}

// Adds the light of the shadow-casting lamps, one pass per lamp. The flags of the objects are
// saved at the start and restored at the end, so the passes leave the culling of the frame as they
// found it.
void Window::RenderShadowedLights() {
    BaseControl* control = theControl();
    if (!control || IsPicking()) return;
    std::vector<RenderableObject*> objects;
    ForEachInScene(control->scene, [&](RenderableObject& object) { objects.push_back(&object); });
    for (RenderableObject* object : objects) object->SaveFlags();
    // Lights lead the scene list.
    std::vector<LightSource*> lights;
    for (RenderableObject* object : objects) {
        if (!object->HasType(TypeBit::kLight)) break;
        auto* light = dynamic_cast<LightSource*>(object);
        if (!light || !light->HasDepthMap()) continue;
        // Flags other than 0 mean that the light was culled from this view; such a light gets no
        // pass unless the second look below brings it back.
        if (light->GetFlags() != 0) {
            // Left out of the view by the box of a map made while the plan loaded, over a
            // fixed range: the light is seen only through that box, so the map is made
            // again here and the light looked at once more; otherwise nothing would ever
            // make it again and the light would stay dark.
            if (!light->IsDepthMapMadeBeforeRunning() || control->shadingLevel == 0 ||
                !light->IsShownInCurrentView())
                continue;
            light->CreateDepthMap();
            // Clearing the mark here keeps the loop below from making the same map again in this
            // frame.
            light->ClearDepthMapStale();
            // Makes this window the drawing target again after the map was made. The test polygon
            // was cleared after the opaque pass, so it is set just for this one test.
            Activate();
            SetPickPolygon(viewCorners, 4);
            light->UpdateWindowVisibility();
            SetPickPolygon(nullptr, 0);
            if (light->GetFlags() != 0) continue;
        }
        lights.push_back(light);
    }
    for (LightSource* light : lights) {
        // Maps are renewed on demand: a light that does not reach this list keeps its stale mark
        // until a frame in which it does.
        if (light->IsDepthMapStale() && control->shadingLevel != 0) {
            light->CreateDepthMap();
            light->ClearDepthMapStale();
            Activate();
        }
        EnableLights(true);
        // currentLight is set only while the light's own pass runs and is null outside it.
        currentLight = light;
        light->RenderProjLight(*this);
        currentLight = nullptr;
        EnableLights(false);
    }
    for (RenderableObject* object : objects) object->RestoreFlags();
}

void Window::RenderOrbitCrosshairs() {
    BaseControl* control = theControl();
    auto* orbit = dynamic_cast<RotateAroundMode*>(currentMode);
    if (!control || control->globalState.GetBoolean(21) || !orbit || !orbit->orbiting) return;
    const Vector& centre = orbit->orbitPivot;
    // A stored angle of 90 gives no turn, which leaves the north end on the positive z axis.
    const double north = control->globalState.GetDouble(15) - 90.0;
    const double r = kOrbitCrosshairReach;
    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_CURRENT_BIT);
    glTranslated(centre.x, centre.y, centre.z);
    glRotated(north, 0.0, 1.0, 0.0);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_LINES);
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glVertex3d(-r, 0.0, 0.0);
    glColor4d(1.0, 1.0, 1.0, 0.5);
    glVertex3d(r, 0.0, 0.0);
    glColor4d(0.0, 0.0, 1.0, 0.5);
    glVertex3d(0.0, -r, 0.0);
    glColor4d(1.0, 1.0, 1.0, 0.5);
    glVertex3d(0.0, r, 0.0);
    glColor4d(0.0, 1.0, 0.0, 0.5);
    glVertex3d(0.0, 0.0, -r);
    glColor4d(1.0, 1.0, 1.0, 0.5);
    glVertex3d(0.0, 0.0, r);
    glEnd();
    // "N" at the north end.
    glTranslated(0.0, 0.0, r);
    glRotated(-camera.GetVector(1).y - north, 0.0, 1.0, 0.0);
    // The colour has to be set before the raster position, because glRasterPos takes over the
    // current colour for the bitmap that follows.
    glColor4d(1.0, 1.0, 1.0, 1.0);
    if (control->dialogFontList != 0) {
        glRasterPos3d(0.0, 0.0, 0.0);
        // The character code is added to the list base, so "N" calls the display list 78 places
        // after the start of the font.
        glListBase(control->dialogFontList);
        glCallLists(1, GL_UNSIGNED_BYTE, "N");
    }
    glPopAttrib();
    glPopMatrix();
}

void Window::RenderSizingLine() {
    if (currentModeNumber != kTraceImageSizingMode) return;
    auto* sizing = dynamic_cast<TraceImageAutoSizeMode*>(currentMode);
    if (!sizing || !sizing->IsArmed()) return;
    const Vector& a = sizing->GetStartPoint();
    const Vector& b = sizing->GetEndPoint();
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(3.0f);
    glColor3ub(230, 0, 0);
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
    glPopAttrib();
    Step("TIM rendered");
}

void Window::RenderChalkLines() {
    BaseControl* control = theControl();
    if (!control || control->extraList.GetHead() == nullptr) return;
    const double* m = modelViewCache.get();
    // Eye-space depth of a point, from the cached model-view matrix.
    auto depth = [m](const Vector& p) { return m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]; };
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(2.0f);
    glColor3ub(255, 0, 0);
    for (LinkedListObject* node = control->extraList.GetHead(); node; node = node->GetNext()) {
        auto* line = dynamic_cast<ChalkLine*>(node);
        if (!line) continue;
        // Lifts the line off the surface it was drawn on. Depth precision falls with distance, so
        // the lift grows with it: at depth 400 it is 0.005 * 400 = 2, while at 40 the product of
        // 0.2 is raised to the minimum of 0.5. With global flag 12 on it is fixed at 0.2.
        const double lift =
            control->globalState.GetBoolean(12)
                ? 0.2
                : std::fmax(0.005 * std::fmax(std::fabs(depth(line->start)),
                                              std::fabs(depth(line->end))),
                            0.5);
        glPushMatrix();
        glTranslated(line->up.x * lift, line->up.y * lift, line->up.z * lift);
        glBegin(GL_LINES);
        glVertex3d(line->start.x, line->start.y, line->start.z);
        glVertex3d(line->end.x, line->end.y, line->end.z);
        glEnd();
        glPopMatrix();
    }
    glPopAttrib();
}

void Window::RenderWalkCrosshair() {
    if (currentModeNumber != kWalkMode) return;
    // When 2D drawing cannot begin, nothing is drawn and End2DRender is not called.
    if (!Begin2DRender()) return;
    glEnable(GL_COLOR_LOGIC_OP);
    // Inverting the pixels underneath keeps the cross visible on light and dark backgrounds alike.
    glLogicOp(GL_INVERT);
    const int cx = static_cast<int>(width / 2);
    const int cy = static_cast<int>(height / 2);
    glBegin(GL_LINES);
    glVertex2i(cx, cy + kWalkCrosshairHalf);
    glVertex2i(cx, cy - kWalkCrosshairHalf);
    glVertex2i(cx + kWalkCrosshairHalf, cy);
    glVertex2i(cx - kWalkCrosshairHalf, cy);
    glEnd();
    End2DRender();
}

int Window::CountSelectedPolygons() {
    const BaseControl* control = theControl();
    if (!control) return 0;
    int total = 0;
    // Walks the list by hand because ForEachInScene cannot stop early; the break still passes the
    // unlock below.
    control->scene.Lock();
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        const RenderableObject* object = AsRenderable(node);
        if (!object || !object->IsSelected()) continue;
        // The first selected slab ends the count; its selected child adds its polygons
        // when it is a model set into or standing on the slab.
        if (object->HasType(TypeBit::kSlab)) {
            const auto* slab = dynamic_cast<const BaseSlab*>(object);
            const RenderableObject* child = slab ? slab->FirstSelectedChild() : nullptr;
            if (child && child->HasType(TypeBit::kSlabChildModel)) total += child->GetPolygonCount();
            break;
        }
        if (object->HasType(TypeBit::kModel)) total += object->GetPolygonCount();
    }
    control->scene.Unlock();
    return total;
}

// Draws one pass of the smoothed frame per call and keeps its place in antialiasPass, so the
// caller comes back until the request is cleared. Each pass renders the whole scene with a
// slightly shifted projection and adds an eighth of it to the accumulation buffer.
void Window::RenderAntialiased() {
    BaseControl* control = theControl();
    if (!control) return;
    // A pass number from before a new request starts the series again.
    if (antialiasPass < 0 || antialiasPass >= kAntialiasPasses) antialiasPass = 0;
    const int pass = antialiasPass;
    control->antialiasInProgress = 1;
    Activate();
    // The passes add up in the accumulation buffer; a context without one draws no
    // smoothed frame, and the view goes on as before.
    GLint accumulationBits = 0;
    // This exit lies before the attribute push and gives the context back itself, so nothing is
    // left open.
    glGetIntegerv(GL_ACCUM_RED_BITS, &accumulationBits);
    if (accumulationBits <= 0) {
        TraceWrite("No accumulation buffer: no smoothed frame");
        statusBar1.SetText("Smoothing is not available on this display", false);
        antialiasRequest = 0;
        antialiasPass = 0;
        control->antialiasInProgress = 0;
        control->SetRenderEnabled(true);
        ReleaseCurrentContext();
        return;
    }
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    // Accumulating reads from the read buffer and returning writes to the draw buffer; both have
    // to be the back buffer, where the scene is drawn.
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // Cleared for the first pass only; the later ones need the sum of those before them.
    if (pass == 0) {
        glClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_ACCUM_BUFFER_BIT);
    }
    InitGLState();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const Vector zoom = camera.GetVector(2);
    if (IsOrthographicView()) {
        const double a = pass * 0.125;
        const double c = std::cos(a) * zoom.x / kOrthoJitterDivisor;
        const double s = std::sin(a) * zoom.y / kOrthoJitterDivisor;
        // An elevation starts at height 0 and reaches up to twice the zoom, other orthographic
        // views are centred; the visible height is the same in both.
        const double bottom = IsElevationView() ? 0.0 : -zoom.y;
        const double top = IsElevationView() ? 2.0 * zoom.y : zoom.y;
        glOrtho(-zoom.x + c, zoom.x + c, bottom + s, top + s, -kOrthoDepth, kOrthoDepth);
    } else {
        JitteredPerspective(fieldOfView, aspect, kPerspectiveNear, kAntialiasFar, kJitter[pass][0],
                            kJitter[pass][1], 0.0, 0.0, 1.0);
    }
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    SetupModelView();
    statusBar1.SetText("Showing smoothed frame...", false);
    // The shifted projection must be loaded by now, since RenderScene caches the matrices as it
    // starts. The position 0, 0 is not used outside picking.
    RenderScene(0, 0);
    glAccum(GL_ACCUM, 0.125f);
    // The sum so far, shown: returned into the back buffer and swapped to the front (the
    // front buffer itself is not drawn into; some renderers keep none of it).
    glAccum(GL_RETURN, 8.0f / static_cast<float>(pass + 1));
    char text[64];
    std::snprintf(text, sizeof text, "Smoothing...  %i", kAntialiasPasses - pass);
    statusBar1.SetText(text, false);
    if (deviceContext) deviceContext->SwapBuffers();
    antialiasPass = pass + 1;
    if (antialiasPass >= kAntialiasPasses) {
        antialiasRequest = 0;
        control->antialiasInProgress = 0;
        // The smoothed frame stays until drawing is enabled again.
        control->SetRenderEnabled(false);
        // A swap leaves the back buffer undefined, so the finished sum is written there again.
        // Eight passes of an eighth need no further scaling.
        glAccum(GL_RETURN, 1.0f);
        glFinish();
    }
    glPopAttrib();
    ReleaseCurrentContext();
    control->antialiasInProgress = 0;
}

// Shows a frame without any scene content: the projection and the basic state are set up and the
// buffers swapped with no render pass in between. Rendering stays locked meanwhile, and glFinish
// waits for OpenGL to complete the work before the context is released.
void Window::PresentClearedFrame() {
    BaseControl* control = theControl();
    if (control) control->LockRender();
    Activate();
    SetupProjection(0, 0);
    InitGLState();
    if (deviceContext) deviceContext->SwapBuffers();
    glFinish();
    ReleaseCurrentContext();
    if (control) control->UnlockRender();
}
