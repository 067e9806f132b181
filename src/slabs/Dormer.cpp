#include "slabs/Dormer.h"

#include <GL/gl.h>

#include <algorithm>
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
#include "slabs/ParametricInSlabObject.h"

namespace {

constexpr const char* kRemovedIdKey = "removedTransactionId";
// The handles of the outline edges on the face and on the opposite face.
constexpr double kEdgeHandleScale = 6.0;
constexpr double kBackHandleScale = 5.0;

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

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

SlabHole* MakeDormer() {
    return new (std::nothrow) Dormer;
}

Dormer::Dormer() : SlabHole(false) {
    roofSurface.material = &roofMaterial;
}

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

Roof* Dormer::GetRoof() const {
    return dynamic_cast<Roof*>(parent);
}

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

bool Dormer::SetSelected(bool flag) {
    if (!flag && selected) ToggleOption();
    selected = flag ? 1 : 0;
    return flag;
}

bool Dormer::ProcessPropertyMenu(uint32_t id) {
    if (id != MouseHandler::kDeleteCommand) return SlabHole::ProcessPropertyMenu(id);
    BaseControl* control = theControl();
    if (control) control->ReleaseHandles();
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
    if (i < 0 || i >= kWalls || !walls[i]) return;
    DormerWall* wall = walls[i];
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

void Dormer::ForgetWall(DormerWall* wall) {
    for (DormerWall*& slot : walls)
        if (slot == wall) slot = nullptr;
}

bool Dormer::RemoveWallById(TransactionId id) {
    for (int i = 0; i < kWalls; ++i) {
        if (!walls[i] || walls[i]->GetObjectId() != id) continue;
        DestroyWall(i);
        if (!walls[0] && !walls[1] && !walls[2]) {
            // Back to a dormer whose walls were never built; its roof goes with them.
            outlineMode = 1;
            wallsBuilt = 0;
            roofMaterialSet = 0;
            roofListsBuilt = false;
        }
        return true;
    }
    return false;
}

void Dormer::ToggleOption() {
    outlineMode = outlineMode ? 0 : 1;
    if (!wallsBuilt && !outlineMode) BuildWalls();
    MarkDirty();
}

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
    if (corners[0] == -1 || corners[0] == corners[2]) {
        TraceWrite("Dormer: no two low corners at one height, no walls");
        wallsBuilt = 1;
        return;
    }
    BaseControl* control = theControl();
    bool linked = true, interior = false;
    double exterior = 0.0;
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
    if (walls[0] && walls[1] && walls[2]) {
        if (!walls[1]->LinkWith(walls[0], 1, 2)) TraceWrite("Dormer: front wall not linked");
        if (!walls[1]->LinkWith(walls[2], 2, 2)) TraceWrite("Dormer: front wall not linked");
        BuildFrontWindow();
        TakeRoofMaterial();
    }
    if (control) {
        WallState& state = control->wallState;
        state.SetBoolean(8, linked);
        state.SetBoolean(9, interior);
        state.SetDouble(9, exterior);
    }
    wallsBuilt = 1;
}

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
    if (r.y < 0.0) r.Negate();
    o.Add(r);
    for (Vector& p : points) {
        p.Add(o);
        p.w = 1.0;
    }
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

void Dormer::BuildFrontWindow() {
    DormerWall* front = walls[1];
    if (!front || !front->HasWallShape() || front->GetOutline().GetPrimaryCount() < 4) return;
    const OutlinePoint* nodes = front->GetOutline().GetPrimaryPoints();
    const Vector a = nodes[0].position, b = nodes[1].position;
    const double width = Minus(b, a).Length();
    const double height = nodes[3].position.y - a.y;
    if (!(width >= kLeastWindowWall) || !(height >= kLeastWindowWall)) {
        TraceWrite("Dormer: the front wall is too small for a window");
        return;
    }
    const Vector along = Minus(b, a);
    const double sill = std::max(a.y, b.y) + height * kWindowSillShare;
    const double head = nodes[3].position.y - height * kWindowHeadShare;
    auto at = [&](double share, double y) {
        Vector p(a.x + along.x * share, y, a.z + along.z * share);
        p.w = 1.0;
        return p;
    };
    const Vector points[4] = {at(kWindowSideShare, sill), at(1.0 - kWindowSideShare, sill),
                              at(1.0 - kWindowSideShare, head), at(kWindowSideShare, head)};
    auto* hole = new (std::nothrow) SlabHole(false);
    if (!hole) return;
    if (!hole->Define(points, 4, front->GetOutline().normal, front->GetThickness() * 0.5, front)) {
        delete hole;
        TraceWrite("Dormer: no window, its corners have no area");
        return;
    }
    front->GetHoleList().Append(hole);
    // Not the child being edited: the dormer is.
    hole->SetSelected(false);
    hole->ShowDoorOrWindow(true);
    hole->RebuildGeometry();
    hole->RefreshDoorOrWindow();
    if (!hole->IsPositionValid()) {
        front->GetHoleList().Remove(hole);
        delete hole;
        TraceWrite("Dormer: the window does not fit its front wall");
        return;
    }
    front->MarkDirty();
}

SlabHole* Dormer::GetFrontWindow() const {
    if (!walls[1]) return nullptr;
    for (LinkedListObject* node = walls[1]->GetHoleList().GetHead(); node; node = node->GetNext())
        if (auto* hole = dynamic_cast<SlabHole*>(node))
            if (hole->GetDoorOrWindow() && hole->GetDoorOrWindow()->GetKind() == kWindowFrame)
                return hole;
    return nullptr;
}

void Dormer::TakeRoofMaterial() {
    if (roofMaterialSet) return;
    Roof* roof = GetRoof();
    // The face that looks up: the inside one runs along the outline's normal.
    Part* top = nullptr;
    if (roof)
        top = roof->GetSurface(roof->GetOutline().normal.y >= 0.0 ? BaseSlab::kInsideSurface
                                                                   : BaseSlab::kOutsideSurface);
    if (!top || !top->material) return;
    KeyDataList keys;
    top->material->WriteKeyData(keys);
    if (!keys.IsEmpty()) roofSurface.Load(keys);
    roofMaterialSet = 1;
}

bool Dormer::RoofCorners(Vector out[8]) const {
    for (const DormerWall* wall : walls)
        if (!wall || !wall->HasWallShape() || wall->GetOutline().GetPrimaryCount() < 4) return false;
    const OutlinePoint* side0 = walls[0]->GetOutline().GetPrimaryPoints();
    const OutlinePoint* side2 = walls[2]->GetOutline().GetPrimaryPoints();
    // The tops of the side walls' centre lines: front and back.
    const Vector frontA = side0[2].position, backA = side0[3].position;
    const Vector frontB = side2[2].position;
    Vector across(frontA.x - frontB.x, 0.0, frontA.z - frontB.z);
    Vector forward(frontA.x - backA.x, 0.0, frontA.z - backA.z);
    const double width = across.Length();
    if (!(width > 1e-6) || !(forward.Length() > 1e-6)) return false;
    across = Unit(across);
    forward = Unit(forward);
    const double halfWidth = width * 0.5;
    // The dormer roof takes the pitch of the roof it stands on, within bounds.
    double pitch = 0.5;
    Vector n(0.0, 1.0, 0.0);
    if (const Roof* roof = GetRoof()) {
        n = roof->GetOutline().normal;
        if (n.y < 0.0) n.Negate();
        const double run = std::sqrt(n.x * n.x + n.z * n.z);
        if (n.y > 1e-6) pitch = std::clamp(run / n.y, 0.35, 1.0);
    }
    const double eave = walls[0]->GetThickness() * 0.5 + kRoofOverhang;
    const double level = frontA.y;
    const Vector mid((frontA.x + frontB.x) * 0.5, level, (frontA.z + frontB.z) * 0.5);
    // Each line of the roof runs back from the front until it meets the roof's top face.
    const double into = n.x * forward.x + n.z * forward.z;
    auto back = [&](const Vector& p) {
        double run = 0.0;
        const double above = n.Dot(Minus(p, backA));
        if (into > 1e-6) run = above / into;
        const double depth = Vector(frontA.x - backA.x, 0.0, frontA.z - backA.z).Length();
        if (!(run >= 0.0) || run > depth * 10.0 + 100.0) run = depth;
        return Vector(p.x - forward.x * run, p.y, p.z - forward.z * run);
    };
    const double top = kRoofThickness;
    const Vector eaveA(mid.x + across.x * (halfWidth + eave) + forward.x * eave,
                       level - pitch * eave + top,
                       mid.z + across.z * (halfWidth + eave) + forward.z * eave);
    const Vector eaveB(mid.x - across.x * (halfWidth + eave) + forward.x * eave,
                       level - pitch * eave + top,
                       mid.z - across.z * (halfWidth + eave) + forward.z * eave);
    const Vector ridge(mid.x + forward.x * eave, level + pitch * halfWidth + top,
                       mid.z + forward.z * eave);
    out[0] = eaveA;
    out[1] = back(eaveA);
    out[2] = back(ridge);
    out[3] = ridge;
    out[4] = eaveB;
    out[5] = back(eaveB);
    out[6] = out[2];
    out[7] = ridge;
    for (int i = 0; i < 8; ++i) {
        out[i].w = 1.0;
        if (!IsFinite(out[i])) return false;
    }
    return true;
}

void Dormer::BuildRoofLists(const Vector c[8]) {
    for (GLuint* list : {&roofSurface.faceList, &roofSurface.edgeList, &gableSurface.faceList,
                         &gableSurface.edgeList})
        if (*list == Part::kNoList) {
            *list = glGenLists(1);
            if (*list == 0) *list = Part::kNoList;
        }
    if (roofSurface.faceList == Part::kNoList || gableSurface.faceList == Part::kNoList) return;
    const Vector down(0.0, -kRoofThickness, 0.0);
    auto lowered = [&](const Vector& p) { return Vector(p.x + down.x, p.y + down.y, p.z + down.z); };
    auto quad = [](const Vector q[4], bool up) {
        Vector normal;
        normal.Cross(Minus(q[1], q[0]), Minus(q[3], q[0]));
        normal.Normalize();
        if ((normal.y < 0.0) == up) normal.Negate();
        Vector u = Minus(q[1], q[0]);
        u.Normalize();
        glNormal3d(normal.x, normal.y, normal.z);
        for (int k = 0; k < 4; ++k) {
            const Vector& p = q[k];
            glTexCoord2d(u.Dot(p), p.y);
            glVertex3d(p.x, p.y, p.z);
        }
    };
    glNewList(roofSurface.faceList, GL_COMPILE);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    for (int side = 0; side < 2; ++side) {
        const Vector* q = c + side * 4;
        const Vector topFace[4] = {q[0], q[1], q[2], q[3]};
        quad(topFace, true);
        const Vector under[4] = {lowered(q[0]), lowered(q[1]), lowered(q[2]), lowered(q[3])};
        quad(under, false);
        // The fascia along the eave and across the front.
        const Vector eaveBand[4] = {q[0], q[1], lowered(q[1]), lowered(q[0])};
        quad(eaveBand, false);
        const Vector frontBand[4] = {q[0], q[3], lowered(q[3]), lowered(q[0])};
        quad(frontBand, false);
    }
    glEnd();
    glPopAttrib();
    glEndList();
    if (roofSurface.edgeList != Part::kNoList) {
        glNewList(roofSurface.edgeList, GL_COMPILE);
        for (int side = 0; side < 2; ++side) {
            glBegin(GL_LINE_LOOP);
            for (int k = 0; k < 4; ++k) glVertex3d(c[side * 4 + k].x, c[side * 4 + k].y, c[side * 4 + k].z);
            glEnd();
        }
        glEndList();
    }
    // The gable: the triangle between the front wall's top and the roof's underside,
    // as thick as the front wall.
    const OutlinePoint* front = walls[1]->GetOutline().GetPrimaryPoints();
    const Vector& n = walls[1]->GetOutline().normal;
    const double half = walls[1]->GetThickness() * 0.5;
    const Vector frontMid((front[2].position.x + front[3].position.x) * 0.5, 0.0,
                          (front[2].position.z + front[3].position.z) * 0.5);
    // The underside's cross-section in the front wall's plane, from one side wall's
    // outer face to the other's (the overhang beyond them has nothing under it).
    Vector across = Minus(c[0], c[4]);
    across.y = 0.0;
    const double span = across.Length() * 0.5;
    across = Unit(across);
    const double apexY = c[3].y - kRoofThickness;
    const double eaveY = c[0].y - kRoofThickness;
    const double reach = std::max(0.0, span - kRoofOverhang);
    const double footY = span > 0.0 ? eaveY + (apexY - eaveY) * (span - reach) / span : eaveY;
    const Vector tri[3] = {
        Vector(frontMid.x + across.x * reach, footY, frontMid.z + across.z * reach),
        Vector(frontMid.x - across.x * reach, footY, frontMid.z - across.z * reach),
        Vector(frontMid.x, apexY, frontMid.z)};
    glNewList(gableSurface.faceList, GL_COMPILE);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glBegin(GL_TRIANGLES);
    for (double sign : {1.0, -1.0}) {
        glNormal3d(n.x * sign, n.y * sign, n.z * sign);
        for (const Vector& p : tri) {
            const Vector q(p.x + n.x * half * sign, p.y, p.z + n.z * half * sign);
            glTexCoord2d(across.Dot(q), q.y);
            glVertex3d(q.x, q.y, q.z);
        }
    }
    glEnd();
    glPopAttrib();
    glEndList();
    if (gableSurface.edgeList != Part::kNoList) {
        glNewList(gableSurface.edgeList, GL_COMPILE);
        glBegin(GL_LINE_LOOP);
        for (const Vector& p : tri) glVertex3d(p.x, p.y, p.z);
        glEnd();
        glEndList();
    }
    for (int i = 0; i < 8; ++i) builtCorners[i] = c[i];
    roofListsBuilt = true;
}

void Dormer::RenderRoof() {
    // While its outline is edited, the dormer is open: the outline shows from above.
    if (outlineMode) return;
    Vector c[8];
    if (!RoofCorners(c)) return;
    if (!roofMaterialSet) TakeRoofMaterial();
    bool same = roofListsBuilt;
    for (int i = 0; i < 8 && same; ++i)
        same = c[i].x == builtCorners[i].x && c[i].y == builtCorners[i].y &&
               c[i].z == builtCorners[i].z;
    if (!same) BuildRoofLists(c);
    if (!roofListsBuilt) return;
    // The gable wears the front wall's outer face.
    gableSurface.material = nullptr;
    if (Part* face = walls[1]->GetSurface(BaseSlab::kOutsideSurface)) gableSurface.material = face->material;
    roofSurface.Render(false);
    gableSurface.Render(false);
}

// ---- Moves --------------------------------------------------------------------------

void Dormer::TranslateWithAttached(const Vector& offset) {
    Translate(offset);
    for (DormerWall* wall : walls)
        if (wall) wall->MoveBy(offset);
}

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
    Vector d = Minus(p1, p2);
    if (mode == 1 || mode == 2) {
        Vector axis = Unit(roof->GetUVector());
        if (mode == 2) {
            Vector across;
            across.Cross(roof->GetUVector(), roof->GetOutline().normal);
            axis = Unit(across);
        }
        d = Times(axis, d.Dot(axis));
    }
    if (!IsFinite(d)) return;
    MoveBy(d);
}

OutlinePoint* Dormer::InsertPoint(const ViewProjection& view, int x, int y) {
    OutlinePoint* node = SlabHole::InsertPoint(view, x, y);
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
    const Vector old = a->position;
    OutlinePoint* result = SlabHole::DragEdge(view, x, y, px, py, a, b);
    // The walls follow only an edge the hole keeps.
    if (outline.GetPrimaryCount() != count || !IsPositionValid()) return result;
    const Vector delta = Minus(outline.GetPrimaryPoints()[index].position, old);
    FindCornerIndices();
    auto touches = [&](int corner) {
        return corners[corner] >= 0 && (corners[corner] == index || corners[corner] == next);
    };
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
    if (roofMaterialSet) roofSurface.SaveMaterial(keys, "roofSurface");
}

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
        if (made[i] && !walls[i]->HasWallShape()) {
            TraceWrite("Dormer: a wall element without the outline of a wall was skipped");
            DestroyWall(i);
        }
    }
    KeyDataList* roofKeys = keys.GetSublist("roofSurface");
    if (!roofKeys->IsEmpty()) {
        roofSurface.Load(*roofKeys);
        roofMaterialSet = 1;
    }
    roofListsBuilt = false;
    FindCornerIndices();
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
    if (corners[1] == -1) FindCornerIndices();
    if (!outlineMode || corners[1] < 0 || corners[3] < 0 || corners[0] < 0) return;
    const Vector u0 = CornerPosition(0), a = CornerPosition(1), u2 = CornerPosition(2),
                 b = CornerPosition(3);
    const Vector a2(a.x, u0.y, a.z), b2(b.x, u2.y, b.z);
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4d(0.0, 0.0, 0.0, 1.0);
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
    for (int i = 0; i < n && static_cast<int>(face.size()) >= n; ++i) {
        const Vector mid = face[i].Midpoint(face[(i + 1) % n]);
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
