/*
 * Keeps the opening that a skylight's shaft makes in another slab, tied in both directions to that
 * skylight. ProjectSkylightOutline carries the skylight's outline node by node onto the slab's
 * plane and shifts the nodes by the flare angle; RebuildGeometry then slants the hole's polygons
 * along the shaft and has the skylight update its sides. The pairing of nodes needs equal counts,
 * so edits of single nodes are refused and a drag moves the whole hole. Key data stores the tie as
 * object ids, which are looked up again on reading.
 */
#include "slabs/ShaftHole.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/Skylight.h"

namespace {

// Below this a direction counts as running along a plane.
constexpr double kParallel = 1e-9;

// The top-level object of the scene with that object id.
UndoableObject* FindTopLevel(TransactionId id) {
    BaseControl* control = theControl();
    if (!control) return nullptr;
    return FindObjectByTransactionId(control->scene, id);
}

bool ReadId(const KeyDataList& keys, const char* key, TransactionId& id) {
    double value = 0.0;
    if (!ReadFiniteDouble(keys, key, value)) return false;
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined. kNoTransactionId itself is refused, so an absent link written by AddId reads back
    // as no id.
    if (value < 0.0 || value >= static_cast<double>(kNoTransactionId)) return false;
    id = static_cast<TransactionId>(value);
    return true;
}

void AddId(KeyDataList& keys, const char* key, TransactionId id) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", static_cast<double>(id));
    keys.AddString(key, text);
}

}  // namespace

ShaftHole::ShaftHole() : SlabHole(false) {}

ShaftHole::~ShaftHole() {
    if (Skylight* owner = skylight) {
        // The pointer is cleared before the skylight is told, so a call back into this hole would
        // find no tie left to cut.
        skylight = nullptr;
        owner->ForgetShaftHole(this);
    }
}

// Returns null for a locked slab, a failed allocation or an outline that Define refuses; a refused
// hole is deleted before it can join the slab's list. The depth is half the thickness because the
// polygons lie that far to each side of the outline. No skylight is tied here.
ShaftHole* ShaftHole::CreateIn(BaseSlab& slab, const Vector* points, int count) {
    if (slab.IsLocked()) return nullptr;
    auto* hole = new (std::nothrow) ShaftHole;
    if (!hole) return nullptr;
    if (!hole->Define(points, count, slab.GetOutline().normal, slab.GetThickness() * 0.5,
                      &slab)) {
        delete hole;
        return nullptr;
    }
    slab.GetHoleList().Append(hole);
    slab.MarkDirty();
    return hole;
}

UndoableObject* ShaftHole::GetLinkedObject() const {
    return skylight;
}

void ShaftHole::SetLinkedObject(UndoableObject* object) {
    if (object) {
        // Sets this side of the tie only. An object that is not a Skylight is ignored, and the
        // present tie stays.
        if (auto* owner = dynamic_cast<Skylight*>(object)) skylight = owner;
        return;
    }
    // The tie is cut from the skylight's slab: the skylight keeps no hole either.
    if (Skylight* owner = skylight) {
        skylight = nullptr;
        owner->ForgetShaftHole(this);
    }
}

// ---- Moves ------------------------------------------------------------------------

void ShaftHole::MoveBy(const Vector& offset) {
    // A tied hole leaves the whole move to its skylight, whereas Translate shifts the hole itself
    // and then updates the shaft's sides.
    if (skylight)
        skylight->MoveBy(offset);
    else
        SlabHole::MoveBy(offset);
}

void ShaftHole::Translate(const Vector& offset) {
    SlabHole::Translate(offset);
    if (skylight) skylight->UpdateSides();
}

bool ShaftHole::IsPositionValid() {
    // The gap in y between hole and skylight must be larger than kClearance; a gap of exactly that
    // size is refused.
    if (skylight && GetBoundingBox().max.y + kClearance >= skylight->GetBoundingBox().min.y)
        return false;
    return SlabHole::IsPositionValid();
}

OutlinePoint* ShaftHole::InsertPoint(const ViewProjection&, int, int) {
    return nullptr;
}

bool ShaftHole::RemovePoint(OutlinePoint*) {
    return false;
}

void ShaftHole::MovePoint(const ViewProjection&, int, int, OutlinePoint*, bool) {}

OutlinePoint* ShaftHole::DragEdge(const ViewProjection&, int, int, int, int, OutlinePoint* a,
                                  OutlinePoint*) {
    return a;
}

void ShaftHole::DragPointIn(Window& window, int x, int y, int px, int py, int, const Vector&,
                            bool, int) {
    if (ParentLocked() || outline.GetPrimaryCount() == 0) return;
    const ViewProjection view = ViewOf(window);
    // Both mouse positions are projected with the first node as reference, so their difference is
    // the step in space. It goes through MoveBy, which takes a tied skylight along.
    const Vector first = outline.GetPrimaryPoints()[0].position;
    Vector now, before;
    if (!outline.ScreenToPlaneAt(view, x, y, first, now) ||
        !outline.ScreenToPlaneAt(view, px, py, first, before))
        return;
    Vector step = now;
    step.Subtract(before);
    step.w = 1.0;
    if (step.Length() == 0.0) return;
    MoveBy(step);
}

void ShaftHole::DrawOutlineHandles() {
    BaseControl* control = theControl();
    Window* window = control ? control->currentWindow : nullptr;
    if (!parent || !parent->HasType(TypeBit::kWall) || !window ||
        window->GetRenderState().GetInteger(0) != 1)
        return;
    SlabHole::DrawOutlineHandles();
}

RenderableObject* ShaftHole::CloneChild(bool, bool) {
    TraceWrite("A shaft hole is copied with its skylight only");
    return nullptr;
}

bool ShaftHole::ProcessPropertyMenu(uint32_t id) {
    // Deleting a tied hole is handed to the skylight, which holds the other end of the tie.
    if (id == MouseHandler::kDeleteCommand && skylight)
        return skylight->ProcessPropertyMenu(Skylight::kDeleteShaft);
    return SlabHole::ProcessPropertyMenu(id);
}

// ---- Geometry ---------------------------------------------------------------------

void ShaftHole::RebuildGeometry() {
    // The base class builds the straight polygons first; nodes skipped below keep them.
    SlabHole::RebuildGeometry();
    if (!skylight) return;
    const Outline& top = skylight->Opening().GetOutline();
    const int n = outline.GetCount();
    const int m = top.GetCount();
    // The polygons follow the shaft's slant only where every node has its partner.
    if (n > 0 && n == m && static_cast<int>(front.size()) == n &&
        static_cast<int>(back.size()) == n) {
        // Outlines with opposite normals run in opposite order, so the partner is then counted
        // from the end: of four nodes, 0 pairs with 3 and 1 with 2.
        const bool same = top.normal.Dot(outline.normal) >= 0.0;
        const OutlinePoint* nodes = outline.GetPoints();
        const OutlinePoint* sky = top.GetPoints();
        for (int i = 0; i < n; ++i) {
            Vector d = nodes[i].position;
            d.Subtract(sky[same ? i : n - 1 - i].position);
            d.w = 1.0;
            if (d.Length() == 0.0) continue;
            d.Normalize();
            const double along = d.Dot(outline.normal);
            // A shaft running along the hole's plane keeps the straight polygons.
            if (std::fabs(along) < kParallel) continue;
            // Lengthens d until it covers depth along the normal. For a shaft 60 degrees off the
            // normal, along is 0.5, so a depth of 4 gives a length of 8. A negative along also
            // reverses d, which keeps front on the side the normal points to.
            d.Scale(depth / along);
            d.w = 1.0;
            front[i] = nodes[i].position;
            front[i].Add(d);
            front[i].w = 1.0;
            back[i] = nodes[i].position;
            back[i].Subtract(d);
            back[i].w = 1.0;
        }
        geometryDirty = stencilDirty = frontContourDirty = backContourDirty = 1;
    }
    skylight->UpdateSides();
}

bool ShaftHole::ProjectSkylightOutline() {
    if (!PRECONDITION(skylight != nullptr && parent != nullptr, "Invalid shaft bottom"))
        return false;
    const Outline& top = skylight->Opening().GetOutline();
    const int n = outline.GetPrimaryCount();
    if (n == 0 || n != top.GetCount()) {
        theTrace().WriteFormat("Shaft hole of %d nodes under an opening of %d: not projected",
                               n, top.GetCount());
        return false;
    }
    Vector normal = parent->GetOutline().normal;
    normal.w = 1.0;
    const Vector& onPlane = parent->GetOutline().GetPrimaryPoints()[0].position;
    const Vector plane(normal.x, normal.y, normal.z);
    Vector planeWithOffset = plane;
    planeWithOffset.w = -normal.Dot(onPlane);
    // The centre comes from the box before projection and is compared with the old node positions
    // below, so each node must be read before it is overwritten.
    const Vector centre = box.min.Midpoint(box.max);

    BaseSlab* roof = skylight->GetParent();
    Vector slope = roof ? roof->GetUVector() : Vector(1.0, 0.0, 0.0);
    // Taking the normal's share out of the roof's U vector leaves the part in this slab's plane.
    // If nothing is left, slope stays zero and the flare shifts no node.
    Vector along = normal;
    along.Scale(slope.Dot(normal));
    slope.Subtract(along);
    slope.w = 1.0;
    if (slope.Length() > 0.0) slope.Normalize();

    const bool onWall = parent->HasType(TypeBit::kWall);
    // The shaft runs along this slab's normal unless it is perpendicular to the roof or ends in a
    // wall; then the roof's normal is used, provided there is a roof.
    Vector direction = normal;
    if ((skylight->GetShaftType() == Skylight::kPerpendicularToRoof || onWall) && roof)
        direction = roof->GetOutline().normal;
    direction.w = 1.0;

    const bool same = top.normal.Dot(outline.normal) >= 0.0;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const OutlinePoint* sky = top.GetPoints();
    const double spread = std::tan(flareAngle);
    for (int i = 0; i < n; ++i) {
        Vector p = sky[same ? i : n - 1 - i].position;
        bool hit = false;
        const double t = p.IntersectPlaneAlongDirection(planeWithOffset, direction, &hit);
        if (!hit) {
            TraceWrite("Shaft direction runs along the bottom slab: hole not projected");
            return false;
        }
        Vector offset = slope;
        // The shift grows with the distance travelled: at 45 degrees over a distance of 30 it is
        // 30, so nodes on opposite sides of the centre move 60 further apart. On a wall the shift
        // is reversed.
        offset.Scale(spread * std::fabs(t) * (onWall ? -1.0 : 1.0));
        Vector fromCentre = nodes[i].position;
        fromCentre.Subtract(centre);
        if (fromCentre.Dot(slope) <= 0.0)
            p.Subtract(offset);
        else
            p.Add(offset);
        p.w = 1.0;
        nodes[i].position = p;
    }
    // The outline is refreshed before RebuildGeometry, which reads its nodes again.
    outline.Refresh();
    MarkDirty();
    RebuildGeometry();
    return true;
}

// Takes radians; NaN and infinity are ignored. The angle is kept even if the projection fails, and
// is then used by the next one.
void ShaftHole::SetFlareAngle(double radians) {
    if (!std::isfinite(radians)) return;
    flareAngle = radians;
    ProjectSkylightOutline();
    if (skylight) skylight->RebuildOpening();
}

// ---- Key data ---------------------------------------------------------------------

void ShaftHole::WriteKeyData() {
    SlabHole::WriteKeyData();
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("shaftHole", "yes");
    BaseSlab* roof = skylight ? skylight->GetParent() : nullptr;
    // Both ids are needed to restore the tie, since ReadKeyData finds the roof first and then
    // searches its in-slab list for the skylight.
    AddId(keys, "parentSkylightParentId", roof ? roof->GetObjectId() : kNoTransactionId);
    AddId(keys, "parentSkylightId", skylight ? skylight->GetObjectId() : kNoTransactionId);
    AddId(keys, "parentId", parent ? parent->GetObjectId() : kNoTransactionId);
    AddId(keys, "id", GetObjectId());
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", flareAngle);
    keys.AddString("flareAngle", text);
}

bool ShaftHole::ReadKeyData(KeyDataList& keys) {
    const bool result = SlabHole::ReadKeyData(keys);
    TransactionId id = kNoTransactionId;
    if (ReadId(keys, "id", id)) SetObjectId(id);
    // A hole read into its slab keeps that slab; the slab's own id is its own business.
    if (ReadId(keys, "parentId", id) && !parent)
        parent = dynamic_cast<BaseSlab*>(FindTopLevel(id));
    double angle = 0.0;
    // The angle is read before the skylight is attached, so it is already in place when the tie is
    // made.
    if (ReadFiniteDouble(keys, "flareAngle", angle)) flareAngle = angle;
    TransactionId roofId = kNoTransactionId, skylightId = kNoTransactionId;
    if (ReadId(keys, "parentSkylightParentId", roofId) &&
        ReadId(keys, "parentSkylightId", skylightId) && !skylight) {
        Skylight* found = nullptr;
        if (auto* roof = dynamic_cast<BaseSlab*>(FindTopLevel(roofId))) {
            for (LinkedListObject* node = roof->GetInSlabList().GetHead(); node && !found;
                 node = node->GetNext()) {
                auto* candidate = dynamic_cast<Skylight*>(node);
                if (candidate && candidate->GetObjectId() == skylightId) found = candidate;
            }
        }
        // Roofs are read after the other slabs: their skylight finds this hole then.
        if (found)
            found->AttachShaft(this);
        else
            TraceWrite("The parent skylight should exist but doesn't (yet)");
    }
    if (skylight && flareAngle != 0.0) skylight->RebuildOpening();
    return result;
}
