/*
 * Keeps a roof opening and the three walls around it in step. The outline's corners are the
 * source: the search for the two low corners fills an index table, and wall building, the preview
 * lines and the edge drag work from that table, so it is searched again after an edit. Walls sit
 * in three slots that may be empty, for example after one was deleted alone, so loops over them
 * test for null. Deleting, undo and redo go through the same slots, and the key data names them
 * wall0 to wall2.
 */
#include "slabs/Dormer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "building/DormerWall.h"
#include "building/Roof.h"
#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "slabs/BaseSlab.h"

namespace {

// Member of a wall's sublist that carries the id of a wall to take away; ReadKeyData compares the
// name without regard to case.
constexpr const char* kRemovedIdKey = "removedTransactionId";
// The handles of the outline edges on the face and on the opposite face.
constexpr double kEdgeHandleScale = 6.0;
// Both scales are divided by 5.0 before a marker of size 5.0 is drawn, so 6.0 enlarges the front
// handle by 1.2 and 5.0 leaves the back one at 1.0.
constexpr double kBackHandleScale = 5.0;

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Works on its own copy, so the caller's vector keeps its length. Coinciding corners give a zero
// vector here, which is why BuildWall and DragOnRoof test their results with IsFinite.
Vector Unit(Vector v) {
    v.Normalize();
    return v;
}

Vector Times(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Returns null when memory runs out instead of throwing, so the caller has to test the result.
SlabHole* MakeDormer() {
    return new (std::nothrow) Dormer;
}

Dormer::Dormer() : SlabHole(false) {}

// Clears the slot and the wall's back pointer before the wall goes, so neither can reach the other
// during the delete. Walls are deleted directly here, while DestroyWall hands them to the deleted
// list when there is a control.
Dormer::~Dormer() {
    BaseControl* control = theControl();
    for (DormerWall*& wall : walls) {
        if (!wall) continue;
        DormerWall* gone = wall;
        wall = nullptr;
        gone->SetDormer(nullptr);
        gone->RemoveFromScene();
        if (gone->GetOwner()) gone->GetOwner()->Remove(gone);
        (void)control;
        delete gone;
    }
}

// Null without a parent as well as for a parent that is not a roof.
Roof* Dormer::GetRoof() const {
    return dynamic_cast<Roof*>(parent);
}

// An index of -1 or one past the outline gives a default vector rather than a read outside the
// array; callers therefore test the corner table before they use the positions.
Vector Dormer::CornerPosition(int i) const {
    const int index = corners[i];
    if (index < 0 || index >= outline.GetPrimaryCount()) return Vector();
    return outline.GetPrimaryPoints()[index].position;
}

// ---- Selection, menu and lists ------------------------------------------------------

bool Dormer::IsSelected() const {
    for (const DormerWall* wall : walls)
        if (wall && wall->IsSelected()) return true;
    return selected != 0;
}

// Looks at the dormer's own flag, not at IsSelected, so a selected wall alone does not cause a
// toggle. On a new dormer the first deselection leaves outline mode and thereby builds the walls.
bool Dormer::SetSelected(bool flag) {
    if (!flag && selected) ToggleOption();
    selected = flag ? 1 : 0;
    return flag;
}

bool Dormer::ProcessPropertyMenu(uint32_t id) {
    if (id != MouseHandler::kDeleteCommand) return SlabHole::ProcessPropertyMenu(id);
    BaseControl* control = theControl();
    if (control) control->ReleaseHandles();
    // Held in a local because the undo step must be ended on the slab after the removal, whatever
    // that does to the parent pointer.
    BaseSlab* slab = parent;
    if (!slab) return true;
    const bool removed = RemoveFromList(slab->GetHoleList());
    // The step the command opened on the roof ends either way.
    slab->EndUndoStep();
    if (!removed) {
        TraceWrite("Dormer not deleted: its roof is locked or one of its walls was");
        return true;
    }
    parent = nullptr;
    // Never destroyed from its own handler: the render thread frees it.
    if (control)
        control->deletedObjects.Append(this);
    else
        delete this;
    return true;
}

// False covers several outcomes: no parent, a lock, or a selected wall that was deleted in place
// of the dormer. In each of them the dormer must stay alive, and ProcessPropertyMenu relies on
// that.
bool Dormer::RemoveFromList(LinkedList& list) {
    (void)list;
    if (!parent) return false;
    bool stop = false;
    for (int i = 0; i < kWalls; ++i) {
        DormerWall* wall = walls[i];
        if (!wall) continue;
        if (wall->IsLocked()) return false;
        if (wall->IsSelected()) {
            // The selected wall goes alone; the dormer stays.
            DestroyWall(i);
            stop = true;
        }
    }
    if (stop) return false;
    if (ParentLocked()) return false;
    for (int i = 0; i < kWalls; ++i) DestroyWall(i);
    return parent->RemoveChild(this, false);
}

RenderableObject* Dormer::Clone() {
    TraceWrite("A dormer is not copied");
    return nullptr;
}

RenderableObject* Dormer::CloneChild(bool, bool) {
    return Clone();
}

// ---- Walls --------------------------------------------------------------------------

void Dormer::DestroyWall(int i) {
    // An empty slot is accepted, so callers can run over all three indices without testing them.
    if (i < 0 || i >= kWalls || !walls[i]) return;
    DormerWall* wall = walls[i];
    // Slot and back pointer are cleared first, so whatever the following calls set off no longer
    // finds this wall through the dormer.
    walls[i] = nullptr;
    wall->SetDormer(nullptr);
    wall->SetSelected(false);
    wall->RemoveFromScene();
    if (wall->GetOwner()) wall->GetOwner()->Remove(wall);
    ReleaseEditorsOf(wall);
    if (BaseControl* control = theControl())
        control->deletedObjects.Append(wall);
    else
        delete wall;
}

void Dormer::DropWalls() {
    for (int i = 0; i < kWalls; ++i) DestroyWall(i);
}

// Compares addresses only and never touches the wall, so it can be called while the wall is being
// destroyed.
void Dormer::ForgetWall(DormerWall* wall) {
    for (DormerWall*& slot : walls)
        if (slot == wall) slot = nullptr;
}

bool Dormer::RemoveWallById(TransactionId id) {
    for (int i = 0; i < kWalls; ++i) {
        if (!walls[i] || walls[i]->GetObjectId() != id) continue;
        DestroyWall(i);
        if (!walls[0] && !walls[1] && !walls[2]) {
            // Back to a dormer whose walls were never built.
            outlineMode = 1;
            // With this flag cleared, the next ToggleOption builds the walls again; left at 1, it
            // would merely switch the mode.
            wallsBuilt = 0;
        }
        return true;
    }
    return false;
}

// The mode is flipped before it is tested: a new dormer goes from 1 to 0 and, with no walls built
// yet, gets them now.
void Dormer::ToggleOption() {
    outlineMode = outlineMode ? 0 : 1;
    if (!wallsBuilt && !outlineMode) BuildWalls();
    MarkDirty();
}

// Takes the lowest corner as A and the first other corner level with it as B; the upper corners
// are their outer neighbours. Heights 10, 0, 0, 10 give A = 1, B = 2 and upper corners 0 and 3.
// Heights 0, 10, 10, 0 give A = 0, B = 3 and upper corners 1 and 2. When no pair is found, all
// four indices stay -1.
void Dormer::FindCornerIndices() {
    const int count = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int32_t& c : corners) c = -1;
    if (count < 3) return;
    int a = 0;
    for (int i = 1; i < count; ++i)
        if (nodes[i].position.y < nodes[a].position.y) a = i;
    int b = -1;
    for (int i = 0; i < count && b < 0; ++i)
        if (i != a && std::fabs(nodes[i].position.y - nodes[a].position.y) < kLevelTolerance) b = i;
    if (b < 0) return;
    corners[1] = a;
    corners[3] = b;
    if (b == (a + 1) % count) {
        corners[0] = (a + count - 1) % count;
        corners[2] = (b + 1) % count;
    } else {
        corners[0] = (a + 1) % count;
        corners[2] = (b + count - 1) % count;
    }
}

void Dormer::BuildWalls() {
    if (corners[0] == -1) FindCornerIndices();
    // In a triangle both low corners share one upper neighbour, so indices 0 and 2 are equal and
    // no side walls can be told apart.
    if (corners[0] == -1 || corners[0] == corners[2]) {
        TraceWrite("Dormer: no two low corners at one height, no walls");
        // Set although nothing was built, so later toggles switch the mode without trying again.
        wallsBuilt = 1;
        return;
    }
    BaseControl* control = theControl();
    bool linked = true, interior = false;
    double exterior = 0.0;
    // The control's wall defaults are changed while the walls are built and put back below. No
    // return may be added between the two blocks, or the changed values would stay for walls drawn
    // later. BuildWall reads double 9, so it works with the value copied from double 10.
    if (control) {
        WallState& state = control->wallState;
        linked = state.GetBoolean(8);
        interior = state.GetBoolean(9);
        exterior = state.GetDouble(9);
        state.SetBoolean(8, true);
        state.SetBoolean(9, false);
        state.SetDouble(9, state.GetDouble(10));
    }
    for (int i = 0; i < kWalls; ++i) BuildWall(i);
    // Linking needs all three walls, since BuildWall can leave a slot empty. A link that fails is
    // traced and the walls stay.
    if (walls[0] && walls[1] && walls[2]) {
        if (!walls[1]->LinkWith(walls[0], 1, 2)) TraceWrite("Dormer: front wall not linked");
        if (!walls[1]->LinkWith(walls[2], 2, 2)) TraceWrite("Dormer: front wall not linked");
    }
    if (control) {
        WallState& state = control->wallState;
        state.SetBoolean(8, linked);
        state.SetBoolean(9, interior);
        state.SetDouble(9, exterior);
    }
    wallsBuilt = 1;
}

// Lays out four corners, two along the foot and two along the top, then shifts them outward by
// half the wall thickness and up by half the roof thickness. For side 0 with the upper corner at
// height 100 and A at 60, the heights before the shift are 99.75, 60, 100 and 100.
void Dormer::BuildWall(int i) {
    if (i < 0 || i >= kWalls || walls[i] || corners[0] < 0) return;
    BaseControl* control = theControl();
    const Vector u0 = CornerPosition(0), a = CornerPosition(1), u2 = CornerPosition(2),
                 b = CornerPosition(3);
    const double h = (control ? control->wallState.GetDouble(9) : 4.0) * 0.5;
    Vector points[4];
    Vector o;
    switch (i) {
        case 0:
            points[0] = Vector(u0.x, u0.y - kFootDepth, u0.z);
            points[1] = a;
            points[2] = Vector(a.x, u0.y, a.z);
            points[3] = u0;
            o = Times(Unit(Minus(a, b)), h);
            break;
        case 1:
            points[0] = a;
            points[1] = b;
            points[2] = Vector(b.x, u2.y, b.z);
            points[3] = Vector(a.x, u0.y, a.z);
            o = Times(Unit(Minus(a, u0)), h);
            break;
        default:
            points[0] = Vector(u2.x, u2.y - kFootDepth, u2.z);
            points[1] = b;
            points[2] = Vector(b.x, u2.y, b.z);
            points[3] = u2;
            o = Times(Unit(Minus(b, a)), h);
            break;
    }
    const Vector& n = outline.normal;
    Vector r = Times(n, (parent ? parent->BaseSlab::GetThickness() : 0.0) * 0.5);
    // The outline may face down; the flip makes the shift go upward either way.
    if (r.y < 0.0) r.Negate();
    o.Add(r);
    for (Vector& p : points) {
        p.Add(o);
        p.w = 1.0;
    }
    // Puts the front wall's two foot corners back on the outline's plane at their shifted x and z,
    // raised by the shift's height. With normal (0, 0.8, 0.6), a plane through the origin and z =
    // 4, the height is o.y - 3. A normal with almost no y part is left out because the formula
    // divides by it.
    if (i == 1 && std::fabs(n.y) > 1e-9 && outline.GetPrimaryCount() > 0) {
        const double d = -n.Dot(outline.GetPrimaryPoints()[0].position);
        for (int k = 0; k < 2; ++k)
            points[k].y = o.y - (n.x * points[k].x + n.z * points[k].z + d) / n.y;
    }
    for (const Vector& p : points)
        if (!IsFinite(p)) {
            TraceWrite("Dormer: a wall's corners are not numbers, no wall");
            return;
        }
    auto* wall = new (std::nothrow) DormerWall(points, this);
    if (!wall) return;
    wall->SetSelected(false);
    walls[i] = wall;
    if (control) control->scene.Append(wall);
}

// ---- Moves --------------------------------------------------------------------------

void Dormer::TranslateWithAttached(const Vector& offset) {
    Translate(offset);
    for (DormerWall* wall : walls)
        if (wall) wall->MoveBy(offset);
}

// The hole moves first because validity can be tested only at the new place. The walls have not
// moved by then, so a refused move has just the hole to take back.
void Dormer::MoveBy(const Vector& offset) {
    if (ParentLocked()) return;
    SlabHole::MoveBy(offset);
    if (IsPositionValid()) {
        for (DormerWall* wall : walls)
            if (wall) wall->MoveBy(offset);
        return;
    }
    SlabHole::MoveBy(Times(offset, -1.0));
}

void Dormer::DragOnRoof(const ViewProjection& view, int x1, int y1, int x2, int y2, bool flag,
                        int mode) {
    Roof* roof = GetRoof();
    if (!flag || !roof || roof->IsLocked() || outline.GetPrimaryCount() == 0) return;
    const Vector first = outline.GetPrimaryPoints()[0].position;
    Vector p1, p2;
    if (!outline.ScreenToPlaneAt(view, x1, y1, first, p1) ||
        !outline.ScreenToPlaneAt(view, x2, y2, first, p2))
        return;
    // The move runs from the second screen point to the first, both taken on the plane through the
    // first outline corner.
    Vector d = Minus(p1, p2);
    if (mode == 1 || mode == 2) {
        Vector axis = Unit(roof->GetUVector());
        if (mode == 2) {
            Vector across;
            across.Cross(roof->GetUVector(), roof->GetOutline().normal);
            axis = Unit(across);
        }
        // Keeps the part of the move along the unit axis: (3, 0, 4) on the axis (1, 0, 0) becomes
        // (3, 0, 0).
        d = Times(axis, d.Dot(axis));
    }
    if (!IsFinite(d)) return;
    MoveBy(d);
}

OutlinePoint* Dormer::InsertPoint(const ViewProjection& view, int x, int y) {
    OutlinePoint* node = SlabHole::InsertPoint(view, x, y);
    // A new point shifts the indices of those after it, so the old table would name other corners.
    if (node) FindCornerIndices();
    return node;
}

bool Dormer::RemovePoint(OutlinePoint* node) {
    const bool removed = SlabHole::RemovePoint(node);
    if (removed) FindCornerIndices();
    return removed;
}

OutlinePoint* Dormer::DragEdge(const ViewProjection& view, int x, int y, int px, int py,
                               OutlinePoint* a, OutlinePoint* b) {
    if (ParentLocked()) return a;
    const int index = outline.IndexOfPrimary(a);
    const int count = outline.GetPrimaryCount();
    if (index < 0 || count < 3) return a;
    const int next = (index + 1) % count;
    // Copied before the drag overwrites the point; the walls then follow the distance the hole
    // really moved, not the distance of the mouse.
    const Vector old = a->position;
    OutlinePoint* result = SlabHole::DragEdge(view, x, y, px, py, a, b);
    // The walls follow only an edge the hole keeps.
    if (outline.GetPrimaryCount() != count || !IsPositionValid()) return result;
    const Vector delta = Minus(outline.GetPrimaryPoints()[index].position, old);
    FindCornerIndices();
    auto touches = [&](int corner) {
        return corners[corner] >= 0 && (corners[corner] == index || corners[corner] == next);
    };
    // Picks the walls by the corners the dragged edge touches. With corners 0, 1, 3, 2 in the
    // table, edge 1-2 is the front, edge 2-3 belongs to wall 2, edge 0-1 to wall 0, and edge 3-0
    // joins the upper corners and falls to the last branch.
    if (!touches(0) && !touches(2)) {
        if (walls[1]) walls[1]->Raise(delta.x, delta.y, delta.z);
    } else if (touches(2) && !touches(0)) {
        if (walls[2]) walls[2]->MoveSlabBy(delta.x, delta.y, delta.z, true);
    } else if (touches(0) && touches(1)) {
        if (walls[0]) walls[0]->MoveSlabBy(delta.x, delta.y, delta.z, true);
    } else {
        for (DormerWall* wall : walls)
            if (wall) wall->MoveBy(delta);
        if (walls[1]) walls[1]->Raise(-delta.x, -delta.y, -delta.z);
    }
    return result;
}

// ---- Key data -----------------------------------------------------------------------

void Dormer::WriteKeyData() {
    SlabHole::WriteKeyData();
    // The hole's own writing comes first because the walls are added to the element it leaves;
    // without one there is nothing to add to.
    if (!element) return;
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("dormer", "yes");
    char name[16];
    for (int i = 0; i < kWalls; ++i) {
        if (!walls[i]) continue;
        std::snprintf(name, sizeof name, "wall%i", i);
        KeyDataList* slot = keys.AddSublist(name);
        walls[i]->Write();
        if (KeyDataSublist* written = walls[i]->TakeWrittenElement()) slot->Add(written);
    }
}

// Runs in two passes: the first removes walls and makes missing ones, the second lets those
// present read their keys. An empty slot in the data leaves an existing wall as it is.
bool Dormer::ReadKeyData(KeyDataList& keys) {
    SlabHole::ReadKeyData(keys);
    BaseControl* control = theControl();
    char name[16];
    bool made[kWalls] = {};
    for (int i = 0; i < kWalls; ++i) {
        std::snprintf(name, sizeof name, "wall%i", i);
        KeyDataList* slot = keys.GetSublist(name);
        if (slot->IsEmpty()) continue;
        bool removed = false;
        for (BaseKeyDataElement* m = slot->GetFirstMember(); m && walls[i];
             m = m->GetNextMember()) {
            if (!m->IsElement() || strcasecmp(m->GetName(), kRemovedIdKey) != 0) continue;
            const double id = ParseKeyDataNumber(static_cast<const KeyDataElement*>(m)->Value());
            // The range is tested before the cast, since converting a number that does not fit the
            // integer type is undefined.
            if (std::isfinite(id) && id >= 0.0 && id < static_cast<double>(kNoTransactionId) &&
                static_cast<TransactionId>(id) == walls[i]->GetObjectId())
                removed = true;
        }
        if (removed) {
            DestroyWall(i);
            continue;
        }
        KeyDataList* wallKeys = slot->GetSublist("Wall");
        if (wallKeys->IsEmpty() || walls[i]) continue;
        // A wall made again (a redo) joins the scene under its own id before any wall
        // reads its keys: the walls name each other by id in their links.
        auto* wall = new (std::nothrow) DormerWall(this);
        if (!wall) continue;
        double id = 0.0;
        // The stored id is taken over only if it fits 32 bits, is at least 1 and no object in the
        // scene has it; otherwise the wall keeps the id it was made with.
        if (control && wallKeys->GetDouble("id", id) && std::isfinite(id) && id >= 1.0 &&
            id <= static_cast<double>(UINT32_MAX) &&
            !control->scene.FindByID(static_cast<uint32_t>(id)))
            wall->SetID(static_cast<uint32_t>(id));
        walls[i] = wall;
        made[i] = true;
        if (control) control->scene.Append(wall);
    }
    for (int i = 0; i < kWalls; ++i) {
        std::snprintf(name, sizeof name, "wall%i", i);
        KeyDataList* wallKeys = keys.GetSublist(name)->GetSublist("Wall");
        if (!walls[i] || wallKeys->IsEmpty()) continue;
        walls[i]->ReadKeyData(*wallKeys);
        // Only a wall made in this call is dropped for lacking a shape; one that stood before
        // stays.
        if (made[i] && !walls[i]->HasWallShape()) {
            TraceWrite("Dormer: a wall element without the outline of a wall was skipped");
            DestroyWall(i);
        }
    }
    FindCornerIndices();
    // Wall 0 present means the walls exist, so outline mode ends and a later toggle does not build
    // them again.
    if (walls[0]) {
        outlineMode = 0;
        wallsBuilt = 1;
    }
    return true;
}

void Dormer::WriteObjectInformation(std::string& buffer) {
    buffer += "<dormer>";
    SlabHole::WriteObjectInformation(buffer);
    for (DormerWall* wall : walls)
        if (wall) wall->WriteObjectInformation(buffer);
    buffer += "</dormer>";
}

// ---- Drawing ------------------------------------------------------------------------

void Dormer::RenderFaceMarkers() {
    if (outlineMode) SlabHole::RenderFaceMarkers();
}

void Dormer::DrawWallPreview() {
    // The search sets all four indices together or none, so testing some of them is enough.
    if (corners[1] == -1) FindCornerIndices();
    if (!outlineMode || corners[1] < 0 || corners[3] < 0 || corners[0] < 0) return;
    const Vector u0 = CornerPosition(0), a = CornerPosition(1), u2 = CornerPosition(2),
                 b = CornerPosition(3);
    const Vector a2(a.x, u0.y, a.z), b2(b.x, u2.y, b.z);
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4d(0.0, 0.0, 0.0, 1.0);
    // Five point pairs: the top of the front wall, its two uprights, and the level lines back to
    // the upper corners.
    const Vector lines[10] = {a2, b2, a2, a, b2, b, a2, u0, b2, u2};
    glBegin(GL_LINES);
    for (const Vector& p : lines) glVertex3d(p.x, p.y, p.z);
    glEnd();
    glPopAttrib();
}

void Dormer::DrawOutlineHandles() {
    Roof* roof = GetRoof();
    BaseControl* control = theControl();
    if (!roof || roof->IsLocked() || !control) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_ALPHA_TEST);
    DrawWallPreview();
    const int n = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const std::vector<Vector>& face = GetFrontPolygon();
    const Vector back = Times(outline.normal, -roof->BaseSlab::GetThickness());
    // Draws no handles while the front polygon has fewer points than the outline, which would make
    // the index run past its end.
    for (int i = 0; i < n && static_cast<int>(face.size()) >= n; ++i) {
        const Vector mid = face[i].Midpoint(face[(i + 1) % n]);
        // Edge and point names stay on the stack for both markers, so a pick on either face
        // reports the same pair. Each push needs its pop below, or the names of later objects
        // would be nested under these.
        glPushName(nodes[i].edge->GetPickName());
        glPushName(nodes[i].GetPickName());
        glColor4d(0.0, 0.0, 1.0, 0.5);
        glPushMatrix();
        glTranslated(mid.x, mid.y, mid.z);
        glScaled(kEdgeHandleScale / 5.0, kEdgeHandleScale / 5.0, kEdgeHandleScale / 5.0);
        control->DrawMarker(5.0);
        glPopMatrix();
        glPushMatrix();
        glTranslated(mid.x + back.x, mid.y + back.y, mid.z + back.z);
        glScaled(kBackHandleScale / 5.0, kBackHandleScale / 5.0, kBackHandleScale / 5.0);
        control->DrawMarker(5.0);
        glPopMatrix();
        glPopName();
        glPopName();
    }
    glPopAttrib();
}
