/*
 * Treats several models and inner groups as one object that is placed, turned, drawn, saved and
 * copied together. CreateGroup takes the selected objects out of the scene through AddMember and
 * makes their positions relative to the centre of their common box; Ungroup folds the group's
 * rotation and position back into the members and returns them to the scene. Between the two, a
 * member's position means nothing without its group, and Render supplies the group's part as GL
 * matrices. Inner groups are handled by recursion, and kMaxDepth bounds how deep CreateGroup and
 * Simplify let them go.
 */
#include "model/Group.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/Model.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"

namespace {

constexpr int kBlueprintMode = 1;
constexpr double kHandleSize = 5.0;
// Marks that no member has settled the snap mode yet. It also stays as the group's mode if none of
// them does.
constexpr int kNoSnapYet = 2;

// A member's rotation: models and groups each keep their own.
void SetMemberRotation(LinkedListObject* node, const Matrix& m) {
    // A node of another type is left as it is.
    if (auto* model = dynamic_cast<Model*>(node))
        model->SetRotationMatrix(m);
    else if (auto* group = dynamic_cast<Group*>(node))
        group->SetRotationMatrix(m);
}

// Whether `key` of the list is "true" (a non-zero number).
bool ReadFlag(const KeyDataList& keys, const char* key, uint8_t& flag) {
    // A missing key leaves flag untouched, so the value the caller already had stands.
    double number = 0.0;
    if (!keys.GetDouble(key, number)) return false;
    flag = number != 0.0 ? 1 : 0;
    return true;
}

}  // namespace

Group::Group() = default;

Group::~Group() {
    // The group owns what is still in its list. Ungroup moves the members to the scene first,
    // which is how they outlive the group.
    members.DeleteAll();
}

// ---- Members ----------------------------------------------------------------------

void Group::AddMember(RenderableObject* node) {
    if (!PRECONDITION(node != nullptr, "No object to add to the group")) return;
    BaseControl* control = theControl();
    if (control) control->globalState.SetBoolean(0, true);
    activeHandle = &handles[1];

    auto* undoable = dynamic_cast<UndoableObject*>(node);
    if (undoable) undoable->BeginUndoStep();
    // The list links and the owner are part of the node, so it must leave its old list before it
    // joins this one. The undo step opens before the move and closes after it.
    if (LinkedList* owner = node->GetOwner()) owner->Remove(node);
    members.Append(node);
    if (undoable) undoable->EndUndoStep();

    // The flag is only ever raised here: one member with a clear part is enough, and later members
    // do not lower it.
    if (auto* model = dynamic_cast<BaseModel*>(node); model && model->hasClearPart)
        hasClearPart = 1;
    if (auto* group = dynamic_cast<Group*>(node); group && group->hasClearPart) hasClearPart = 1;

    BoundingBox nodeBox = node->GetBoundingBox();
    // The member turns about the middle of its box's height, the way Render turns a whole group.
    // For a box from 0 to 80 the pivot is at 40, and a point there on the axis stays put.
    const double hm = (nodeBox.min.y + nodeBox.max.y) * 0.5;
    Matrix turn;
    if (auto* rotatable = dynamic_cast<RotatableObject*>(node)) turn = rotatable->GetRotation();
    Matrix up, down, m;
    up.SetTranslation(Vector(0, hm, 0));
    down.SetTranslation(Vector(0, -hm, 0));
    up.Multiply(m, turn);
    m.Multiply(m, down);
    Vector place;
    if (auto* moveable = dynamic_cast<MoveableObject*>(node)) place = moveable->GetPosition();
    Vector points[8];
    const Vector* corners = nodeBox.ComputeCorners();
    for (int i = 0; i < 8; ++i) {
        Vector c = corners[i];
        // The translations in the matrix take effect only with w at 1; it is set again after the
        // addition, which may change it.
        c.w = 1.0;
        m.TransformVector4(c, c);
        c.Add(place);
        c.w = 1.0;
        points[i] = c;
    }
    // All eight turned corners go in, so the group's box encloses the member in its present
    // position. A box 100 by 20 turned a quarter about the vertical takes up 20 by 100.
    box.ExtendByPoints(points, 8);
    if (auto* groupable = dynamic_cast<GroupableObject*>(node)) groupable->SetGroup(this);
}

// Takes over the group it is given. When the answer is false the group has been deleted or
// dissolved by Ungroup, so the caller must not go on using it. True means it is in the scene,
// selected, and holds at least two objects.
bool Group::CreateGroup(Group* group) {
    if (!PRECONDITION(group != nullptr, "No group to fill")) return false;
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No scene to group")) {
        delete group;
        return false;
    }
    int count = 0;
    {
        RenderLockScope hold(*control);
        LinkedList& scene = control->scene;
        scene.Lock();
        int32_t merged = kNoSnapYet;
        LinkedListObject* next = nullptr;
        for (LinkedListObject* node = scene.GetHead(); node; node = next) {
            // Fetched before AddMember moves the node, because afterwards its links belong to the
            // member list.
            next = node->GetNext();
            auto* object = dynamic_cast<RenderableObject*>(node);
            if (!object) continue;
            // Done ahead of the test below, so it reaches objects that do not join the group too.
            object->SetFlags(0);
            const uint64_t mask = object->GetTypeMask();
            // Only selected catalogue models and groups that are not lights join. The new group
            // itself is passed over, so it cannot become its own member.
            if (!(mask & (TypeBit::kCatalogueModel | TypeBit::kGroup)) || !object->IsSelected() ||
                (mask & TypeBit::kLight) || object == group)
                continue;
            // Selection passes from the members to the group, which is selected further down.
            object->SetSelected(false);
            group->AddMember(object);
            if (auto* snappable = dynamic_cast<SnappableObject*>(object)) {
                const int32_t m = snappable->GetSnapMode();
                // The first settled mode is taken as it is. After that only one change can happen,
                // floor snapping giving way to none: members with floor, none and floor end up as
                // none.
                if (merged == kNoSnapYet) {
                    if (m != kNoSnapYet) merged = m;
                } else if (merged == kSnapFloorObjects && m == kSnapNone) {
                    merged = kSnapNone;
                }
            }
            ++count;
        }
        group->snapMode = merged;
        // Nothing joined, so the group goes here and the scene is unlocked first.
        if (count == 0) {
            scene.Unlock();
            delete group;
            return false;
        }
        // Moves the origin to the centre of the common box. With x from 100 to 300 the group
        // stands at 200, its box runs from -100 to 100, and a member at 150 is kept at -50.
        Vector center = group->box.min.Midpoint(group->box.max);
        center.w = 1.0;
        // The qualified name calls the base method directly, past any override.
        group->MoveableObject::SetPosition(center);
        group->box.Translate(-center.x, -center.y, -center.z);
        Vector back = center;
        back.Negate();
        for (LinkedListObject* node = group->members.GetHead(); node; node = node->GetNext()) {
            if (auto* moveable = dynamic_cast<MoveableObject*>(node)) {
                Vector moved = moveable->GetPosition();
                moved.Add(back);
                moveable->SetPosition(moved);
            }
        }
        scene.Append(group);
        if (control->activeWindow) control->activeWindow->SetMouseMode(0);
        group->SetSelected(true);
        group->Refresh();
        scene.Unlock();
    }
    // A single object needs no group, and one nested too deeply is refused. Ungroup puts the
    // members back where they were, still selected. It runs after the block above because it takes
    // its own render lock.
    if (count == 1 || group->Depth() > kMaxDepth) {
        Ungroup(group);
        return false;
    }
    return true;
}

// Leaves the members selected in the scene, in the place and rotation they had inside the group.
// Inner groups come out whole; only this level is dissolved.
void Group::Ungroup(Group* group) {
    if (!PRECONDITION(group != nullptr, "No group to dissolve")) return;
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No scene to dissolve the group into")) return;
    RenderLockScope hold(*control);
    control->globalState.SetBoolean(0, true);
    group->BeginUndoStep();
    group->members.Lock();
    // Takes the head each time, as the body removes it from the list; the loop ends when the list
    // is empty.
    while (LinkedListObject* node = group->members.GetHead()) {
        if (auto* moveable = dynamic_cast<MoveableObject*>(node)) {
            Vector place;
            // The reverse of the shift in CreateGroup: turn first, then move. In an unturned group
            // at 200, a member at -50 returns to 150.
            group->rotation.RotateVector(place, moveable->GetPosition());
            place.Add(group->position);
            place.w = 1.0;
            moveable->SetPosition(place);
        }
        if (auto* rotatable = dynamic_cast<RotatableObject*>(node)) {
            Matrix turned;
            // The group's rotation is the left factor, so the member's own turn applies first and
            // the group's after it, the order in which Render stacks them.
            group->rotation.Multiply(turned, rotatable->GetRotation());
            SetMemberRotation(node, turned);
        }
        if (auto* groupable = dynamic_cast<GroupableObject*>(node)) groupable->SetGroup(nullptr);
        if (auto* selectable = dynamic_cast<SelectableObject*>(node)) selectable->SetSelected(true);
        group->members.Remove(node);
        control->scene.Append(node);
        if (auto* undoable = dynamic_cast<UndoableObject*>(node)) {
            undoable->BeginTransaction(true);
            undoable->EndUndoStep();
        }
    }
    group->members.Unlock();
    control->scene.Remove(group);
    group->EndUndoStep();
    // The group is set aside, not deleted, so callers may still be running inside it, as
    // ProcessPropertyMenu is when it passes this.
    control->deletedObjects.Append(group);
}

// Returns what stands in for the group afterwards: the group itself if it was in order, its only
// member if it had just one, or null if it was too deep and fell apart into several objects.
SerializableObject* Group::Simplify(Group* group) {
    if (!PRECONDITION(group != nullptr, "No group to simplify")) return nullptr;
    if (group->members.GetCount() == 1) {
        // Noted before Ungroup, which empties the member list. If the member is itself a group it
        // gets the same treatment.
        LinkedListObject* only = group->members.GetHead();
        Ungroup(group);
        if (auto* inner = dynamic_cast<Group*>(only)) return Simplify(inner);
        return dynamic_cast<SerializableObject*>(only);
    }
    if (group->Depth() > kMaxDepth) {
        // The pointers are remembered because Ungroup moves the nodes to the scene list. Each
        // inner group then stands on its own, and its depth is checked again.
        std::vector<LinkedListObject*> remembered;
        for (LinkedListObject* node = group->members.GetHead(); node; node = node->GetNext())
            remembered.push_back(node);
        Ungroup(group);
        for (LinkedListObject* node : remembered)
            if (auto* inner = dynamic_cast<Group*>(node)) Simplify(inner);
        return nullptr;
    }
    return group;
}

// Counts the single objects at every level, not the groups: two models beside an inner group of
// three make five.
int Group::CountObjects() const {
    int count = 0;
    members.Lock();
    for (LinkedListObject* node = members.GetHead(); node; node = node->GetNext()) {
        if (auto* inner = dynamic_cast<const Group*>(node))
            count += inner->CountObjects();
        else
            ++count;
    }
    members.Unlock();
    return count;
}

// A group without inner groups has depth 1, even when empty; one that contains such a group has 2.
int Group::Depth() const {
    int deepest = 0;
    members.Lock();
    for (LinkedListObject* node = members.GetHead(); node; node = node->GetNext())
        if (auto* inner = dynamic_cast<const Group*>(node))
            deepest = std::max(deepest, inner->Depth());
    members.Unlock();
    return 1 + deepest;
}

bool Group::HasBlueprintIcon() const {
    bool found = false;
    members.Lock();
    // Stops at the first member with an icon, at whatever level it is found.
    for (LinkedListObject* node = members.GetHead(); node && !found; node = node->GetNext()) {
        if (auto* inner = dynamic_cast<const Group*>(node)) {
            found = inner->HasBlueprintIcon();
        } else if (auto* model = dynamic_cast<const Model*>(node)) {
            found = model->GetBlueprintIconURL()[0] != 0;
        } else {
            POSTCONDITION(false, "Subobject is not model or group");
        }
    }
    members.Unlock();
    return found;
}

// ---- Key data ---------------------------------------------------------------------

void Group::WriteKeyData() {
    // The result of an earlier write is thrown away if nobody took it with TakeWrittenElement.
    delete element;
    element = new KeyDataSublist("Group");
    KeyDataList& keys = *element->GetChildren();
    box.min.WriteChild(keys, "BoundingBoxMin");
    box.max.WriteChild(keys, "BoundingBoxMax");
    WritePlacement(keys);
    KeyDataList* objects = keys.AddSublist("GroupObjects");
    keys.AddDouble("transactionObjectId", GetObjectId());
    keys.AddDouble("hasClearPart", hasClearPart ? 1 : 0);
    members.Lock();
    for (LinkedListObject* node = members.GetHead(); node; node = node->GetNext()) {
        auto* member = dynamic_cast<UndoableObject*>(node);
        if (!member) continue;
        member->WriteKeyData();
        // Taking the element passes its ownership from the member to this method, which hands it
        // to the list or, when there is no list, deletes it.
        KeyDataSublist* written = member->TakeWrittenElement();
        if (!written) continue;
        if (objects)
            objects->Append(written);
        else
            delete written;
    }
    members.Unlock();
    WriteSnapMode(keys);
}

// Updates a group as well as filling a new one. Members whose id is already in the list are read
// in place and keep their address, unknown ones are created, and members the keys do not mention
// stay.
bool Group::ReadKeyData(KeyDataList& keys) {
    box.max.ReadChild(keys, "BoundingBoxMax");
    box.min.ReadChild(keys, "BoundingBoxMin");
    double number = 0.0;
    // The range is checked before the cast because converting a double that does not fit an
    // unsigned 32-bit number is undefined.
    if (keys.GetDouble("transactionObjectId", number) && number >= 0.0 && number <= 4294967295.0)
        SetObjectId(static_cast<TransactionId>(number));
    ReadFlag(keys, "hasClearPart", hasClearPart);
    ReadPlacement(keys);

    KeyDataList* objects = keys.GetSublist("GroupObjects");
    if (!objects) return true;
    for (BaseKeyDataElement* m = objects->GetFirstMember(); m; m = m->GetNextMember()) {
        // Only sublists go further, which the static_cast to KeyDataSublist below relies on.
        if (m->IsElement()) continue;
        const bool isModel = strcasecmp(m->GetName(), "Model") == 0;
        const bool isGroup = strcasecmp(m->GetName(), "Group") == 0;
        if (!isModel && !isGroup) continue;
        KeyDataList& memberKeys = *static_cast<KeyDataSublist*>(m)->GetChildren();
        UndoableObject* existing = nullptr;
        if (memberKeys.GetDouble("transactionObjectId", number) && number >= 0.0 &&
            number <= 4294967295.0) {
            existing = FindObjectByTransactionId(members, static_cast<TransactionId>(number));
            // The search also answers objects outside the list; only members count here.
            if (existing && !members.Contains(existing)) existing = nullptr;
        }
        if (existing) {
            existing->ReadKeyData(memberKeys);
            continue;
        }
        // Empty keys describe nothing, so no member is made for them.
        if (memberKeys.IsEmpty()) continue;
        if (isModel) {
            auto* model = new Model;
            model->LoadDecompressedFile(memberKeys, true);
            model->SetGroup(this);
            members.Append(model);
        } else {
            auto* inner = new Group;
            inner->ReadKeyData(memberKeys);
            inner->SetGroup(this);
            members.Append(inner);
        }
    }
    return true;
}

void Group::WriteObjectInformation(std::string& buffer) {
    buffer += "<group>";
    members.Lock();
    for (LinkedListObject* node = members.GetHead(); node; node = node->GetNext())
        if (auto* member = dynamic_cast<SerializableObject*>(node))
            member->WriteObjectInformation(buffer);
    members.Unlock();
    buffer += "</group>";
}

void Group::CopyObjectInformation(const SerializableObject& other) {
    auto* source = dynamic_cast<const Group*>(&other);
    if (!PRECONDITION(source != nullptr, "Invalid group to copy was supplied")) return;
    // Copying onto itself would lock the same list twice and change nothing.
    if (source == this) return;
    // The group's own information travels with it as well as its members'.
    SerializableObject::CopyObjectInformation(other);
    members.Lock();
    source->members.Lock();
    LinkedListObject* mine = members.GetHead();
    LinkedListObject* theirs = source->members.GetHead();
    // Members are paired by their place in the list, not by id, so both groups must hold matching
    // objects in the same order. If one list is longer, its extra members are left out.
    for (; mine && theirs; mine = mine->GetNext(), theirs = theirs->GetNext()) {
        auto* to = dynamic_cast<SerializableObject*>(mine);
        auto* from = dynamic_cast<const SerializableObject*>(theirs);
        if (to && from) to->CopyObjectInformation(*from);
    }
    POSTCONDITION(!mine && !theirs, "Destination and source lists weren't of the same length");
    source->members.Unlock();
    members.Unlock();
}

// ---- Copies -----------------------------------------------------------------------

namespace {

// Members of a copy read their ids from the original's key data; each takes a fresh one
// so that undo steps never mistake the copy for the original.
void TakeFreshMemberIds(const Group& original, Group& copy) {
    // Both lists are walked in step. If the originals run out first, the remaining copies still
    // get their ids looked at, but groups among them are not entered.
    const LinkedList& originals = original.GetMembers();
    LinkedListObject* theirs = originals.GetHead();
    for (LinkedListObject* mine = copy.GetMembers().GetHead(); mine; mine = mine->GetNext()) {
        if (auto* undoable = dynamic_cast<UndoableObject*>(mine))
            undoable->TakeFreshIdIfTaken(originals);
        auto* innerCopy = dynamic_cast<Group*>(mine);
        auto* innerOriginal = dynamic_cast<const Group*>(theirs);
        if (innerCopy && innerOriginal) TakeFreshMemberIds(*innerOriginal, *innerCopy);
        if (theirs) theirs = theirs->GetNext();
    }
}

}  // namespace

RenderableObject* Group::Clone() {
    // A copy in the same place that is not in the scene; it belongs to the caller.
    return Clone(false, false);
}

Group* Group::Clone(bool offset, bool addToScene) {
    BaseControl* control = theControl();
    RenderLockScope lock;
    auto* copy = new Group;
    RestoreInto(*copy, true, false);
    // Has to follow RestoreInto, which creates the members whose ids are replaced.
    TakeFreshMemberIds(*this, *copy);
    // Shifts the copy by the width of the box, so a group 200 wide gets its copy 200 further along
    // x.
    if (offset) copy->MoveBy(Vector(box.max.x - box.min.x, 0, 0));
    if (addToScene && control) control->scene.Append(copy);
    return copy;
}

// ---- Drawing ----------------------------------------------------------------------

void Group::Render() {
    if (!visible) return;
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    // Hiding the catalogue models in a view hides the groups made of them as well.
    if (view && (view->GetRenderState().GetInt64(0) & TypeBit::kCatalogueModel)) return;
    // The height range counts in the blueprint view, and elsewhere when the view's flag 6 is off.
    if ((ViewMode(view) == kBlueprintMode || !ViewBoolean(view, 6)) && !IsInVisibleHeightRange())
        return;
    if (view && (viewFlags & (1u << (static_cast<unsigned>(view->GetViewId()) & 31u)))) return;

    // Only the outermost group loads a pick name here; an inner group leaves the outer one's in
    // place.
    if (!group) {
        SetStencilForSelection();
        glLoadName(GetPickName());
    }
    // The group's members take its light (an inner group's, the outer group's).
    ProjectedLightScope light;
    const bool handlesOff = control && control->globalState.GetBoolean(15);
    const bool smallHandles = control && control->globalState.GetBoolean(18);

    glPushMatrix();
    glTranslated(position.x, position.y, position.z);
    double size = kHandleSize;
    if (selected && !locked && !handlesOff) {
        // A tenth of the box's diagonal: 30 for a diagonal of 300.
        if (!smallHandles || ViewBoolean(view, 3)) size = 0.1 * box.min.Distance(box.max);
        Window* window = control ? control->currentWindow : nullptr;
        if (window && !window->IsOrthographicView()) {
            GLdouble model[16], projection[16];
            GLint viewport[4];
            glGetDoublev(GL_MODELVIEW_MATRIX, model);
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            glGetIntegerv(GL_VIEWPORT, viewport);
            GLdouble wx = 0, wy = 0, wz = 0;
            // The modelview already holds the move to the position.
            if (gluProject(0.0, 0.0, 0.0, model, projection, viewport, &wx, &wy, &wz) == GL_TRUE) {
                // Averages the size with a term that grows slowly with window depth. Up to a depth
                // of 0.98 k stays at 1 and the term is 1, so a size of 5 becomes 3; at depth 1 k
                // is 899, the term about 3.46 and the size about 4.2. The lower bound also keeps
                // the logarithm defined.
                const double k = std::max(wz * 44950.0 - 44051.0, 1.0);
                size = (size + std::pow(1.2, std::log(k))) * 0.5;
            }
        }
        DrawSelectionMarker(size);
        if (control) control->ShowObjectStatus(control->LoadResourceString(302).c_str());
    }

    // Turns the group about the middle of its box's height. GL applies the last call first, so the
    // vertices are lowered by hm, turned and raised again.
    const double hm = (box.max.y + box.min.y) * 0.5;
    glTranslated(0.0, hm, 0.0);
    // GL reads the 16 numbers column by column, so rotation.m must be stored that way.
    glMultMatrixd(rotation.m);
    glTranslated(0.0, -hm, 0.0);
    members.Lock();
    for (LinkedListObject* node = members.GetHead(); node; node = node->GetNext())
        if (auto* member = dynamic_cast<RenderableObject*>(node)) member->Render();
    members.Unlock();

    // Follows the members under the same matrix, so the handles turn with the group. A locked
    // group shows a status text instead.
    if (selected) {
        if (locked) {
            if (control) control->ShowObjectStatus(control->LoadResourceString(246).c_str());
        } else if (!handlesOff && (!smallHandles || ViewBoolean(view, 3))) {
            DrawHandles(size);
        }
    }
    glPopMatrix();
}

void Group::DrawHandles(double size) {
    BaseControl* control = theControl();
    if (!control) return;
    box.Draw();
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glPushAttrib(GL_ENABLE_BIT);
    // Keeps the alpha test from discarding the half-transparent markers. The attributes pushed
    // above bring the switch back but not the colour, which stays red.
    glDisable(GL_ALPHA_TEST);
    DrawCornerMarkers(size, activeHandle ? activeHandle->GetPickName() : GetPickName());
    glPopAttrib();
}

// ---- Menus ------------------------------------------------------------------------

void Group::BuildPropertyMenu(platform::Menu& menu) {
    AppendMenuItems(menu);
    menu.AppendItem(GroupCommand::kUngroup, "Ungroup");
    BuildRotateMenu(menu);
}

bool Group::ProcessPropertyMenu(uint32_t id) {
    // Each handler in turn gets a chance at the command, and the first to answer true ends the
    // search.
    if (SelectableObject::ProcessPropertyMenu(id)) return true;
    if (OnCommand(id)) return true;
    if (RotatableObject::TurnsObject(id)) {
        // A turn from the menu is one step of its own.
        BeginUndoStep();
        RotatableObject::OnRotateCommand(id);
        Refresh();
        EndUndoStep();
        return true;
    }
    // The remaining rotate commands do not turn the object, so they open no undo step.
    if (RotatableObject::OnRotateCommand(id)) {
        Refresh();
        return true;
    }
    BaseControl* control = theControl();
    if (id == GroupCommand::kDelete) {
        DeleteFromScene();
        return true;
    }
    if (id == GroupCommand::kUngroup) {
        if (!control) return false;
        // Ungroup closes a step for the group and one for each undoable member; the undo group
        // ties them together.
        control->BeginUndoGroup();
        Ungroup(this);
        control->EndUndoGroup();
        // Reported as not handled: the command goes on to the other objects picked.
        return false;
    }
    return false;
}
