// Scene-wide operations of the control: the scene-state stack, selection and deletion,
// visibility by type, display data, lights, markers and small scene queries.

#include <GL/gl.h>
#include <GL/glu.h>

#include <atomic>
#include <cmath>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "control/SceneObjectKinds.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "interaction/MouseHandler.h"
#include "interaction/TraceImageModel.h"
#include "model/SceneView.h"
#include "model/TopLevelObject.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "render/EditorObjectKinds.h"
#include "render/LightSource.h"
#include "render/Window.h"

namespace {

// Not owned here: whoever sets an answerer keeps it alive while it is set. Null stands for the
// editor's own, which GetSceneObjectKinds puts in its place.
std::atomic<const SceneObjectKinds*> sceneObjectKinds{nullptr};

constexpr uint32_t kViewStoredMessage = 273;
constexpr uint32_t kNoViewStoredMessage = 274;
constexpr double kSmallMarkerScale = 0.3333;

// Hidden-type queue entries keep a 64-bit mask as two words: 0x0000000500000003 is stored as 3
// (low) and 5 (high), and ApplyPendingVisibility joins them again.
uint32_t LowWord(uint64_t mask) {
    return static_cast<uint32_t>(mask & 0xFFFFFFFFu);
}
uint32_t HighWord(uint64_t mask) {
    return static_cast<uint32_t>(mask >> 32);
}

bool HasType(const LinkedListObject* node, uint64_t mask) {
    // A null node, or one that is not pickable, gives a null cast and so has no type at all.
    const auto* pickable = dynamic_cast<const PickableObject*>(node);
    return pickable && pickable->HasType(mask);
}

double OnValue(const RenderableObject& light) {
    const SceneObjectKinds* kinds = GetSceneObjectKinds();
    return kinds ? kinds->LightOnValue(light) : 1.0;
}

// Calls `visit` for every scene object of the list, under the list's lock.
template <class Visit>
void ForEachRenderable(const LinkedList& list, Visit visit) {
    LinkedListIterator it(list);
    it.LockList();
    // The visit runs with the list locked, so it should not wait on anything that needs the list
    // from another thread.
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        if (auto* object = dynamic_cast<RenderableObject*>(node)) visit(*object);
    }
    it.UnlockList();
}

// Every view window of the list.
template <class Visit>
void ForEachWindow(const LinkedList* list, Visit visit) {
    if (!list) return;
    LinkedListIterator it(list);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        if (auto* window = dynamic_cast<Window*>(node)) visit(*window);
    }
    it.UnlockList();
}

}  // namespace

void SetSceneObjectKinds(const SceneObjectKinds* kinds) {
    sceneObjectKinds.store(kinds);
}

const SceneObjectKinds* GetSceneObjectKinds() {
    const SceneObjectKinds* set = sceneObjectKinds.load();
    return set ? set : &TheEditorObjectKinds();
}

// ---- Scene-state stack ----

void BaseControl::SaveSceneStateAs(int index) {
    if (!PRECONDITION(index >= 0 && index < kSceneStates, "index is out of range for scene Stack"))
        return;
    SceneState& entry = sceneStates[index];
    // A filled slot is overwritten only after the user agrees; Cancel leaves it as it was. The
    // question comes before LockRender, so this method does not hold the render lock while the box
    // is up.
    if (entry.initialised) {
        platform::MessageBoxRequest box;
        box.text = LoadResourceString(kViewStoredMessage);
        box.caption = "Overwrite Existing";
        box.buttons = platform::MessageButtons::OkCancel;
        box.icon = platform::MessageIcon::Information;
        box.systemModal = true;
        if (ShowMessageBox(box) == platform::MessageAnswer::Cancel) return;
    }
    if (!PRECONDITION(mainWindow != nullptr, "No main window to store the view of")) return;
    LockRender();
    entry.renderState.CopyFrom(mainWindow->viewFlags);
    entry.viewState.CopyFrom(mainWindow->camera);
    // Must follow the copy of the camera, which would otherwise overwrite double slot 0 with its
    // own value.
    entry.viewState.SetDouble(0, mainWindow->fieldOfView);
    entry.initialised = 1;
    UnlockRender();
}

bool BaseControl::GoToSceneState(int index) {
    if (!PRECONDITION(index >= 0 && index < kSceneStates,
                      "index is out of range for go to scene stack"))
        return false;
    const SceneState& entry = sceneStates[index];
    // An empty slot tells the user so and returns false, leaving the main window's view alone.
    if (!entry.initialised) {
        ShowResourceMessage(kNoViewStoredMessage, "No Data Saved");
        return false;
    }
    if (!PRECONDITION(mainWindow != nullptr, "No main window to show the view in")) return false;
    LockRender();
    mainWindow->ApplyViewSnapshot(entry);
    UnlockRender();
    return true;
}

// ---- Selection and deletion ----

void BaseControl::DeleteSelectedObjects() {
    theTrace().Write("DSO");
    BeginUndoGroup();
    LockRender();
    // Each pass removes at most one object and then walks again from the head, since the list is
    // unlocked during the removal and an iterator kept across it could be stale. With three
    // selected objects there are four walks; the last finds nothing and ends the loop.
    for (bool again = true; again;) {
        again = false;
        // The list's own lock is held for the walk only: removing an object may ask
        // first (the main light, the last spot light), and the render pass must not
        // wait on the list while the question shows.
        RenderableObject* object = nullptr;
        scene.Lock();
        {
            LinkedListIterator it(scene);
            for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
                auto* candidate = dynamic_cast<RenderableObject*>(node);
                if (!candidate) continue;
                // Cleared on every object the walk passes, selected or not. The last walk meets no
                // selected object and so reaches the whole scene.
                candidate->SetFlags(0);
                if (!candidate->IsSelected()) continue;
                object = candidate;
                break;
            }
        }
        scene.Unlock();
        if (!object) break;
        auto* undoable = dynamic_cast<UndoableObject*>(object);
        if (undoable) undoable->BeginUndoStep();
        const bool removed = object->RemoveFromList(scene);
        if (undoable) undoable->EndUndoStep();
        // Done even when the removal was refused; otherwise the next walk would find the same
        // object again and the loop would not end.
        object->SetSelected(false);
        // A refused object stays in the scene, so only removed ones go on the deleted list.
        if (removed) deletedObjects.Append(object);
        again = true;  // the walk starts over after every removal
    }
    theTrace().Write("~tim");
    // The trace image hangs on its window and not in the scene list, so the loop above cannot
    // reach it. Only the active window's image is considered.
    if (activeWindow && activeWindow->traceImage && activeWindow->traceImage->IsSelected()) {
        // Taken from the window before its step ends, so the step records a deletion.
        TraceImageModel* image = activeWindow->traceImage;
        image->BeginUndoStep();
        activeWindow->traceImage = nullptr;
        image->EndUndoStep();
        image->SetSelected(false);
        DiscardObject(image);
    }
    ReleaseHandles();
    // While boolean 18 is set, DrawMarker and DrawSelectionSphere draw at a third of their size;
    // clearing it brings full size back.
    globalState.SetBoolean(18, false);
    RebuildDisplayData();
    UnlockRender();
    EndUndoGroup();
    theTrace().Write("DSOe");
}

void BaseControl::ReleaseHandles() {
    theTrace().Write("Releasing handles");
    ForEachWindow(windowList, [](Window& window) {
        if (MouseHandler* mode = window.GetCurrentMode()) mode->ReleaseTarget();
    });
    theTrace().Write("Done releasing mouseHandler handles");
}

// ---- Visibility by type ----

void BaseControl::SetVisibilityByTypeMask(uint64_t typeMask, bool visible, bool showBusy) {
    // Under the render lock, before the scene list's: showing stairs and roofs again builds
    // them, which takes the render lock.
    RenderLockScope hold(*this);
    SceneView* view = GetActiveView();
    MouseHandler* mode = view ? view->GetCurrentMode() : nullptr;
    if (showBusy && mode) mode->SetBusyCursor(true);

    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* object = dynamic_cast<TopLevelObject*>(node);
        // Only top-level objects are switched; another kind of node is passed over even when its
        // type bits match.
        if (object && HasType(node, typeMask)) object->SetVisible(visible);
    }
    it.UnlockList();

    // Only the exact all-types mask gets here, not a mask of several types. Trace images belong to
    // windows, so the scene walk above has missed them.
    if (typeMask == TypeMask::kAllTypes) {
        ForEachWindow(windowList, [visible](Window& window) {
            if (auto* image = dynamic_cast<TopLevelObject*>(window.traceImage))
                image->SetVisible(visible);
        });
        if (visible) {
            // With everything shown, no queued entry has anything left to bring back.
            hiddenQueue.DeleteAll();
            const SceneObjectKinds* kinds = GetSceneObjectKinds();
            ForEachRenderable(scene, [kinds](RenderableObject& object) {
                // Stairs are tested first, so an object carrying both bits is rebuilt as stairs
                // and gets no peak update.
                if (object.HasType(TypeBit::kStairs)) {
                    if (kinds) kinds->RebuildStairs(object);
                } else if (object.HasType(TypeBit::kRoofGroup)) {
                    if (kinds) kinds->UpdateRoofGroupPeak(object);
                    object.FlagOverlappingLights();
                }
            });
        }
    }

    if (view) {
        RenderState& state = view->GetRenderState();
        const uint64_t hidden = state.GetInt64(0);
        // Slot 0 holds the hidden types as bits. With 0110 hidden and a mask of 0010, showing
        // leaves 0100 and hiding leaves 0110.
        state.SetInt64(0, visible ? hidden & ~typeMask : hidden | typeMask);
    }
    if (visible) {
        // Each call deletes one entry, and hiding the same types twice queues two, so this repeats
        // until no match is left.
        while (RemoveHiddenTypes(typeMask)) {
        }
        RemoveFromSecondTypeMask(typeMask);
    } else {
        QueueHiddenTypes(typeMask);
    }

    // Callers that pass false get neither the busy cursor nor the rebuild of display data.
    if (showBusy) {
        RebuildDisplayData();
        if (mode) mode->SetBusyCursor(false);
    }
}

void BaseControl::ToggleVisibilityByTypeMask(uint64_t typeMask) {
    SceneView* view = GetActiveView();
    // One hidden type of the mask is enough to show them all: with 01 hidden, toggling 11 shows
    // both types and the next toggle hides both. Without an active view nothing counts as hidden,
    // so the call hides.
    const bool hidden = view && (view->GetRenderState().GetInt64(0) & typeMask) != 0;
    SetVisibilityByTypeMask(typeMask, hidden, true);
}

void BaseControl::AddToSecondTypeMask(uint64_t typeMask) {
    if (SceneView* view = GetActiveView())
        view->GetRenderState().SetInt64(1, view->GetRenderState().GetInt64(1) | typeMask);
}

void BaseControl::RemoveFromSecondTypeMask(uint64_t typeMask) {
    if (SceneView* view = GetActiveView())
        view->GetRenderState().SetInt64(1, view->GetRenderState().GetInt64(1) & ~typeMask);
}

void BaseControl::ToggleSecondTypeMask(uint64_t typeMask) {
    // Each bit flips by itself, unlike in ToggleVisibilityByTypeMask: 01 toggled with 11 becomes
    // 10.
    if (SceneView* view = GetActiveView())
        view->GetRenderState().SetInt64(1, view->GetRenderState().GetInt64(1) ^ typeMask);
}

void BaseControl::QueueHiddenTypes(uint64_t typeMask) {
    // Put at the head, where ApplyPendingVisibility pops, so the latest hiding is the first to be
    // undone.
    hiddenQueue.Prepend(new HiddenQueueObject(LowWord(typeMask), HighWord(typeMask)));
}

bool BaseControl::RemoveHiddenTypes(uint64_t typeMask) {
    // Held from the search to the deletion, so that no other thread can take the found node out in
    // between.
    hiddenQueue.Lock();
    LinkedListIterator it(hiddenQueue);
    LinkedListObject* found = nullptr;
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* entry = static_cast<HiddenQueueObject*>(node);
        // Entries that name a single object are skipped; only those made from a type mask can
        // match.
        if (!entry->object && entry->Matches(LowWord(typeMask), HighWord(typeMask))) {
            found = node;
            break;
        }
    }
    const bool removed = found && hiddenQueue.DeleteNode(found);
    hiddenQueue.Unlock();
    return removed;
}

void BaseControl::ApplyPendingVisibility() {
    // The entry leaves the queue first: showing its types edits the queue.
    auto* entry = static_cast<HiddenQueueObject*>(hiddenQueue.PopHead());
    if (!entry) return;
    if (entry->object) {
        entry->object->SetVisible(true);
    } else {
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. Words 3 and 5 give 0x0000000500000003.
        const uint64_t mask = (static_cast<uint64_t>(entry->second) << 32) | entry->first;
        if (mask != 0) SetVisibilityByTypeMask(mask, true, true);
    }
    // Once popped, the entry belongs to this method. Even when the call above empties the whole
    // queue, this entry is no longer in it and is deleted just once.
    delete entry;
}

// ---- Display data and lights ----

bool BaseControl::RebuildDisplayData() {
    LockRender();
    // Depth maps need a context; borrow the main window's when none is current.
    const bool borrowed = !platform::GLContext::IsAnyCurrent() && mainWindow;
    if (borrowed) mainWindow->Activate();
    ForEachRenderable(scene, [](RenderableObject& object) { object.IsShownInCurrentView(); });
    theTrace().Write("RADM");
    const SceneObjectKinds* kinds = GetSceneObjectKinds();
    // While boolean 12 is set no depth map is made here; the lights are only flagged to make
    // theirs later.
    const bool deferred = globalState.GetBoolean(12);
    ForEachRenderable(scene, [&](RenderableObject& object) {
        if (!object.HasType(TypeBit::kLight) || !kinds) return;
        if (!deferred) {
            kinds->CreateDepthMap(object);
            // Making a depth map may leave another context current, so the main window's is put
            // back before the next light.
            if (mainWindow) mainWindow->Activate();
        }
        // Written in both cases: a map made just now also clears a flag left by an earlier
        // deferred rebuild.
        kinds->SetDepthMapPending(object, deferred);
    });
    theTrace().Write("eRADM");
    // Only a borrowed context is given up; a caller that arrived with one current still has one
    // afterwards.
    if (borrowed) mainWindow->ReleaseCurrentContext();
    UnlockRender();
    return true;
}

void BaseControl::RefreshTypedObjects() {
    const SceneObjectKinds* kinds = GetSceneObjectKinds();
    LockRender();
    ForEachRenderable(scene, [kinds](RenderableObject& object) {
        // An object with both the dimension and the wall bit is only marked dirty; its labels are
        // not rebuilt here.
        if (object.HasType(TypeBit::kDimension))
            object.MarkDirty();
        else if (object.HasType(TypeBit::kWall) && kinds)
            kinds->RefreshDimensions(object);
    });
    UnlockRender();
}

void BaseControl::RefreshShadowMaps() {
    RenderLockScope hold(*this);
    LinkedListIterator it(scene);
    it.LockList();
    // Lights stand at the head of the scene.
    for (LinkedListObject* node = it.First(); node; node = it.Next()) {
        auto* light = dynamic_cast<LightSource*>(node);
        // The first node that is not a light source ends the walk, so a light further down would
        // get no map. PlaceLightInScene keeps the order this relies on.
        if (!light) break;
        if (light->state.GetBoolean(0)) light->CreateDepthMap();
    }
    it.UnlockList();
}

void BaseControl::PlaceLightInScene(RenderableObject* light) {
    if (!PRECONDITION(light != nullptr, "No light to place")) return;
    RenderLockScope hold(*this);
    LinkedListObject* lastLight = nullptr;
    scene.Lock();
    // Stops at the first node that is not a light. In a scene of two lights and a wall, lastLight
    // is the second light and the new one goes between it and the wall; with no light at the head
    // it stays null. The lock covers the insertion too, so lastLight cannot leave the list
    // meanwhile.
    for (LinkedListObject* node = scene.GetHead(); node && HasType(node, TypeBit::kLight);
         node = node->GetNext())
        lastLight = node;
    scene.InsertAfter(lastLight, light);
    scene.Unlock();
}

bool BaseControl::SetActiveLight(RenderableObject* light) {
    if (!light) {
        activeLight = nullptr;
        return true;
    }
    // The light must be exactly fully on: 0.99 is refused. A refusal leaves the previous active
    // light in place.
    if (light->IsLocked() || OnValue(*light) != 1.0) return false;
    activeLight = light;
    return true;
}

RenderableObject* BaseControl::FindActiveLight() {
    RenderableObject* found = nullptr;
    ForEachRenderable(scene, [&](RenderableObject& object) {
        // SetActiveLight is both the test and the change, so `found` is checked first to keep
        // later lights from replacing the one chosen. When no light qualifies, activeLight keeps
        // its old value.
        if (!found && object.HasType(TypeBit::kLight) && SetActiveLight(&object)) found = &object;
    });
    return found;
}

bool BaseControl::HasSwitchedLight() {
    bool switched = false;
    ForEachRenderable(scene, [&](RenderableObject& object) {
        // Any value other than fully on counts, so a light dimmed to 0.5 makes the answer true
        // just as one at 0 does.
        if (object.HasType(TypeBit::kLight) && OnValue(object) != 1.0) switched = true;
    });
    return switched;
}

// ---- Markers ----

void BaseControl::BuildMarkerCube() {
    LockRender();
    if (mainWindow) mainWindow->Activate();
    if (!PRECONDITION(platform::GLContext::IsAnyCurrent(), "No context for the marker cube")) {
        UnlockRender();
        return;
    }
    // -1 means that no list exists yet, and DrawMarker draws nothing until then. A later build
    // reuses the number and replaces the contents.
    if (markerDisplayList == -1) markerDisplayList = static_cast<int>(glGenLists(1));
    // The six faces as quads: the software renderer's pick loses every face of a list
    // that holds a quad strip seen edge-on (as the sides are, seen from above).
    glNewList(static_cast<GLuint>(markerDisplayList), GL_COMPILE);
    // Recorded inside the list, so every call of it restores the caller's blending, lighting and
    // texture switches.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Half an edge: the cube has edge 1 about the origin, so DrawMarker's scale is the edge length
    // drawn.
    const double h = 0.5;
    glBegin(GL_QUADS);
    const std::pair<double, double> ring[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; ++i) {
        const auto& a = ring[i];
        // The remainder joins the last corner to the first, which closes the ring with the fourth
        // side.
        const auto& b = ring[(i + 1) % 4];
        glVertex3d(a.first, -h, a.second);
        glVertex3d(a.first, h, a.second);
        glVertex3d(b.first, h, b.second);
        glVertex3d(b.first, -h, b.second);
    }
    // The bottom takes the corners with z negated, which reverses its winding so that it faces
    // down while the top faces up: the top starts at (-0.5, -0.5), the bottom at (-0.5, 0.5).
    for (double y : {h, -h})
        for (const auto& c : {std::pair{-h, -h}, {-h, h}, {h, h}, {h, -h}})
            glVertex3d(c.first, y, y > 0 ? c.second : -c.second);
    glEnd();
    glPopAttrib();
    glEndList();
    UnlockRender();
}

namespace {

// Markers are left out of feedback renders and of views that draw without them.
bool MarkersDrawn(const BaseControl& control) {
    const SceneView* active = control.GetActiveView();
    if (active && const_cast<SceneView*>(active)->GetRenderState().GetBoolean(10)) return false;
    SceneView* current = control.GetCurrentView();
    // Boolean 11 suppresses markers in the current view, but not when boolean 3 marks a pick, so
    // markers can still be picked there.
    if (current && current->GetRenderState().GetBoolean(11) &&
        !current->GetRenderState().GetBoolean(3))
        return false;
    return true;
}

bool CurrentViewPicks(const BaseControl& control) {
    SceneView* current = control.GetCurrentView();
    return current && current->GetRenderState().GetBoolean(3);
}

}  // namespace

void BaseControl::DrawMarker(double size) {
    if (!MarkersDrawn(*this) || markerDisplayList == -1) return;
    // A marker of size 3 is drawn at 0.9999 while boolean 18 is set, yet keeps size 3 in a pick,
    // so it is no harder to hit.
    if (globalState.GetBoolean(18) && !CurrentViewPicks(*this)) size *= kSmallMarkerScale;
    glPushMatrix();
    glScaled(size, size, size);
    glCallList(static_cast<GLuint>(markerDisplayList));
    glPopMatrix();
}

void BaseControl::DrawSelectionSphere(double radius) {
    if (!MarkersDrawn(*this) || !quadric) return;
    // Here the reduction applies to picks as well, unlike in DrawMarker.
    if (globalState.GetBoolean(18)) radius *= kSmallMarkerScale;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gluSphere(quadric, radius, 10, 10);
    glPopAttrib();
}

void BaseControl::DrawCone(int segments, double radius) {
    SceneView* active = GetActiveView();
    // Only the active view's boolean 10 is asked here; the current view's switches, which
    // MarkersDrawn also reads, have no say.
    if (active && active->GetRenderState().GetBoolean(10)) return;
    // Fewer than three segments enclose no base, and zero would divide by zero below.
    if (segments < 3) return;
    const double step = 2.0 * M_PI / segments;
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0.0, 2.0 * radius, 0.0);
    // Runs one past the last segment to repeat the first rim point and close the fan: four
    // segments give five rim points, at 0, 90, 180, 270 and 360 degrees.
    for (int i = 0; i <= segments; ++i)
        glVertex3d(radius * std::cos(i * step), 0.0, radius * std::sin(i * step));
    glEnd();
    glBegin(GL_POLYGON);
    // The rim is walked backwards so that the base winds the same way as the sides when seen from
    // outside.
    for (int i = segments; i > 0; --i)
        glVertex3d(radius * std::cos(i * step), 0.0, radius * std::sin(i * step));
    glEnd();
}

// ---- Scheme, counts, messages, small queries ----

void BaseControl::SetBlueprintColorScheme(int scheme) {
    // There is one scheme for every eight of kBlueprintColors; were that 24, schemes 0 to 2 would
    // pass.
    if (!PRECONDITION(scheme >= 0 && scheme < kBlueprintColors / 8, "No such colour scheme"))
        return;
    LockRender();
    // Changed under the same hold of the render lock as the slabs' children, so a holder of that
    // lock does not see the two disagree.
    blueprintColorScheme = scheme;
    const SceneObjectKinds* kinds = GetSceneObjectKinds();
    if (kinds) {
        ForEachRenderable(scene, [&](RenderableObject& object) {
            if (object.HasType(TypeBit::kSlab)) kinds->PassBlueprintScheme(object, scheme);
        });
    }
    UnlockRender();
}

int BaseControl::CountItems() {
    constexpr uint64_t kNotCounted = TypeBit::kLight | TypeBit::kDimension | TypeBit::kRoofGroup;
    constexpr uint64_t kSlabsWithChildren =
        TypeBit::kWall | TypeBit::kFloor | TypeBit::kRoof | TypeBit::kCounter;
    const SceneObjectKinds* kinds = GetSceneObjectKinds();
    int count = 0;
    ForEachRenderable(scene, [&](RenderableObject& object) {
        if (object.HasType(kNotCounted)) return;
        ++count;
        if (!kinds) return;
        if (object.HasType(kSlabsWithChildren))
            count += kinds->CountChildren(object);
        else if (object.HasType(TypeBit::kGroup))
            count += kinds->CountChildren(object) - 1;
    });
    return count;
}

bool BaseControl::ShowOnceMessage(uint32_t stringId, const char* caption, int booleanSlot) {
    if (!globalState.GetBoolean(booleanSlot)) return false;
    // Spent before the help is offered, so a repeat while the box waits or shows does not offer it
    // again.
    globalState.SetBoolean(booleanSlot, false);
    OfferResourceHelp(stringId, caption);
    return true;
}

void BaseControl::OfferResourceHelp(uint32_t id, const char* caption) {
    platform::MessageBoxRequest box;
    box.text = LoadResourceString(id);
    box.caption = caption ? caption : "";
    box.icon = platform::MessageIcon::Information;
    box.systemModal = true;
    OfferHelp(box);
}

void BaseControl::OfferHelp(const platform::MessageBoxRequest& box,
                            std::function<void(platform::MessageAnswer)> then) {
    {
        std::lock_guard<std::mutex> guard(helpMutex_);
        // Queued even when it could be shown at once, so boxes appear in the order they were
        // offered. The guard ends with this block because ShowWaitingHelp locks the same mutex,
        // which is not recursive.
        waitingHelp_.push_back(WaitingHelp{box, std::move(then)});
    }
    if (HelpMustWait()) {
        theTrace().WriteFormat("Help waits: %s", box.caption.c_str());
        return;
    }
    ShowWaitingHelp();
}

bool BaseControl::HelpMustWait() const {
    const MouseInput& in = MouseHandler::Input();
    // Help must not break into an input handler, a held mouse button or another question. Whatever
    // waits is tried again when the outermost InputScope ends or more help is offered.
    return inputDepth_ > 0 || in.left || in.right || in.middle || QuestionsShowing() > 0;
}

size_t BaseControl::HelpWaiting() const {
    std::lock_guard<std::mutex> guard(helpMutex_);
    return waitingHelp_.size();
}

void BaseControl::ShowWaitingHelp() {
    // A box that waited opens its own loop: what it runs must not open the next one over
    // it.
    if (showingHelp_) return;
    showingHelp_ = true;
    // Asked again before every box, since the previous box or its callback may have changed the
    // answer. Boxes not shown stay queued.
    while (!HelpMustWait()) {
        WaitingHelp next;
        {
            std::lock_guard<std::mutex> guard(helpMutex_);
            if (waitingHelp_.empty()) break;
            // Taken out of the queue before it is shown, with the mutex free again, so the
            // callback may offer more help; this same loop then picks that up.
            next = std::move(waitingHelp_.front());
            waitingHelp_.erase(waitingHelp_.begin());
        }
        const platform::MessageAnswer answer = ShowMessageBox(next.box);
        EndPressTakenByBox();
        if (next.then) next.then(answer);
    }
    showingHelp_ = false;
}

void BaseControl::EndPressTakenByBox() {
    const MouseInput& in = MouseHandler::Input();
    MouseHandler* mode = activeWindow ? activeWindow->GetCurrentMode() : nullptr;
    // Acts only if the left button still counts as down after the box: its release never reached
    // the mode, which would go on as if the button were held.
    if (!in.left || !mode) return;
    theTrace().Write("A box took the release of a press");
    platform::SetKeyState(platform::VK_LBUTTON, false);
    // Keeps the depth above zero while the mode handles the release, so help offered there waits.
    // When the scope ends inside ShowWaitingHelp, showingHelp_ stops a nested loop.
    InputScope input(*this);
    mode->OnLButtonUp(in.current.Pack());
}

BaseControl::InputScope::InputScope(BaseControl& control) : control_(control) {
    ++control_.inputDepth_;
}

BaseControl::InputScope::~InputScope() {
    // Only the outermost scope shows waiting help: going from 2 to 1 does nothing, from 1 to 0
    // opens it.
    if (--control_.inputDepth_ == 0 && control_.HelpWaiting() > 0) control_.ShowWaitingHelp();
}

void BaseControl::ShowMessageUntilAction(const char* text) {
    if (!PRECONDITION(mainWindow != nullptr, "No main window for the message")) return;
    RenderLockScope hold(*this);
    mainWindow->statusBar1.SetShown(true);
    mainWindow->statusBar1.SetText(text, false);
    // No timer lets it go: the next action does.
    mainWindow->statusBar1.holdCaption = 1;
    // A timer left by an earlier ShowTimedMessage would otherwise let the bar go too soon.
    if (mainWindow->windowHandle != platform::kNoWindow)
        platform::KillTimer(mainWindow->windowHandle, Window::kTimedPromptTimer);
    messageUntilAction_ = true;
    NoteViewChange();
}

void BaseControl::EndMessageUntilAction() {
    // The exchange lets just one caller end the message, and a call with none pending returns
    // without taking the render lock.
    if (!messageUntilAction_.exchange(false) || !mainWindow) return;
    RenderLockScope hold(*this);
    mainWindow->statusBar1.holdCaption = 0;
    mainWindow->statusBar1.SetText("", false);
    NoteViewChange();
}

void BaseControl::ShowTimedMessage(uint32_t milliseconds, const char* text) {
    if (!PRECONDITION(mainWindow != nullptr, "No main window for the message")) return;
    // Without this, the next action would wipe the timed text through EndMessageUntilAction.
    messageUntilAction_ = false;
    mainWindow->statusBar1.SetShown(true);
    mainWindow->statusBar1.SetText(text, false);
    // The text stays until the timer lets the bar go.
    mainWindow->statusBar1.holdCaption = 1;
    if (mainWindow->windowHandle != platform::kNoWindow)
        platform::SetTimer(mainWindow->windowHandle, Window::kTimedPromptTimer, milliseconds);
    // The views draw only what changed.
    NoteViewChange();
}

bool BaseControl::PointInPolygon(double x, double z, const Vector* points, int count) {
    if (!points || count <= 0) return false;
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested first.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Vector& a = points[i];
        const Vector& b = points[j];
        // Counts the edges crossed by a ray towards +x; an odd count is inside. The vectors' y
        // holds the plan's z. For the square (0,0), (4,0), (4,4), (0,4) and the point (1,2), only
        // the edge at x = 4 lies ahead, so it is inside. An edge level in z fails the first test,
        // so the division never meets zero.
        if ((a.y > z) != (b.y > z) && x < (b.x - a.x) * (z - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

void BaseControl::SetActiveWindowByHandle(platform::WindowHandle handle) {
    if (handle == platform::kNoWindow) return;
    // The render loop reads the active window during its passes.
    RenderLockScope hold(*this);
    ForEachWindow(windowList, [&](Window& window) {
        // A handle that matches no window leaves the active window as it was.
        if (window.windowHandle == handle) activeWindow = &window;
    });
}
