/*
 * Models a window set into a roof slab and, where it has one, the shaft below it: a hole in a
 * second slab plus sides built one per edge of the opening. Building the opening or reading keys
 * derives tilt and hinge, which the drawing code uses to raise the window and to compile its
 * curbing into a display list once that is marked stale. The hole pointer, the sides and the
 * opening's excluded edges form one shared state, so they are changed through the attach, forget
 * and delete methods. Saved sides that arrive before the opening has an outline wait in
 * pendingSideList until an outline exists. Menu commands bracket shaft changes with undo steps on
 * both slabs inside one undo group.
 */
#include "slabs/Skylight.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "interaction/MouseHandler.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "geometry/Matrix.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/ShaftHole.h"
#include "slabs/ShaftHoleCreator.h"
#include "slabs/ShaftSide.h"

namespace {

constexpr double kRectangleTolerance = 0.01;
constexpr double kDegreesPerRadian = 57.29577951308;
constexpr double kPi = 3.14159265358979323846;
// The degree sign of the menus' code page.
constexpr char kDegreeSign = static_cast<char>(186);
// Relative to the content domain; the constructor turns it into a full address before loading.
constexpr const char* kCurbingMaterialPath = "plansys/skylightcurbingmat.3c_";
constexpr double kDegreesToRadians = kPi / 180.0;
// The flashing round a skylight is this much larger than its opening.
constexpr double kFlashingScale = 1.165;

// `v` turned by `degrees` about the unit `axis`.
Vector Turned(const Vector& v, const Vector& axis, double degrees) {
    const double a = degrees * kDegreesToRadians;
    const double c = std::cos(a);
    const double s = std::sin(a);
    Vector cross;
    cross.Cross(axis, v);
    const double along = axis.Dot(v) * (1.0 - c);
    return Vector(v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
                  v.z * c + cross.z * s + axis.z * along);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Stores the number as text with six decimals, so 1.5 becomes "1.500000". Finer differences are
// lost when a record is written and read back.
void AddNumber(KeyDataList& keys, const char* key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", value);
    keys.AddString(key, text);
}

// Leaves `id` untouched when it returns false. The upper bound refuses kNoTransactionId itself,
// which WriteKeyData stores for an absent parent or bottom slab, so such a record reads as having
// no id.
bool ReadObjectId(const KeyDataList& keys, const char* key, TransactionId& id) {
    double value = 0.0;
    if (!ReadFiniteDouble(keys, key, value)) return false;
    if (value < 0.0 || value >= static_cast<double>(kNoTransactionId)) return false;
    id = static_cast<TransactionId>(value);
    return true;
}

// Shows string resource `id` in an information box with `caption`.
void Inform(uint32_t id, const char* caption) {
    BaseControl* control = theControl();
    if (!control) return;
    platform::MessageBoxRequest box;
    box.text = control->LoadResourceString(id);
    box.caption = caption;
    box.icon = platform::MessageIcon::Information;
    control->ShowMessageBox(box);
}

}  // namespace

// Returns null when memory runs out instead of throwing, so the caller has to test the result. The
// caller owns the new object.
RenderableObject* MakeSkylight() {
    return new (std::nothrow) Skylight;
}

Skylight::Skylight() {
    // The plain grey stays in use when there is no control, no content domain or no resolved
    // address, since the file is loaded over it only when those exist.
    curbingMaterial.SetColor(0.55, 0.55, 0.55, 1.0);
    // Points at a member of this same object, so the curbing part must not be drawn after the
    // skylight is gone.
    curbing.material = &curbingMaterial;
    BaseControl* control = theControl();
    if (control && control->GetContentDomain()[0]) {
        char address[BaseControl::kPathSize] = {};
        control->AttachPathToDomain(kCurbingMaterialPath, address, sizeof address);
        if (address[0]) curbingMaterial.LoadFromURL(address);
    }
}

// The hole lives in the bottom slab's list but is deleted from here along with the sides. A hole
// already released through ForgetShaftHole is no longer known and stays.
Skylight::~Skylight() {
    DeleteShaft();
}

// ---- Shaft ------------------------------------------------------------------------

UndoableObject* Skylight::GetLinkedObject() const {
    return shaft;
}

// Null cuts the tie and a ShaftHole is attached; an object of another type is ignored and the
// present shaft is kept.
void Skylight::SetLinkedObject(UndoableObject* object) {
    if (!object) {
        // The tie is cut from the bottom slab: the hole goes there, the sides here.
        if (ShaftHole* hole = shaft) ForgetShaftHole(hole);
        return;
    }
    if (auto* hole = dynamic_cast<ShaftHole*>(object)) AttachShaft(hole);
}

// Gives the skylight a new shaft and builds fresh sides for it, unlike AttachShaft, which keeps
// sides that already exist. Passing the current hole does nothing; passing null removes the shaft.
// The excluded edges are set before RebuildGeometry so that the rebuild takes them into account.
void Skylight::SetShaft(ShaftHole* hole) {
    if (hole && hole == shaft) return;
    // One shaft at a time: an earlier one goes with its hole and sides.
    if (shaft || !sides.empty()) {
        // DeleteShaft resets shaftType to 0, but the value may already describe the shaft being
        // set, so it is carried across the call.
        const int keptType = shaftType;
        DeleteShaft();
        shaftType = keptType;
    }
    shaft = hole;
    if (hole) {
        hole->SetSkylight(this);
        CreateSides();
        opening.SetExcludedEdges(edgeIndexList);
    } else {
        DeleteShaft();
        opening.SetExcludedEdges({});
    }
    opening.RebuildGeometry();
}

// Ties an existing hole to this skylight without creating or deleting a hole. A hole tied to
// another skylight is refused, which keeps a hole from being shared between two skylights. An
// earlier hole is untied, not deleted.
void Skylight::AttachShaft(ShaftHole* hole) {
    if (hole && hole->GetSkylight() && hole->GetSkylight() != this) {
        TraceWrite("Shaft hole belongs to another skylight: not attached");
        return;
    }
    if (shaft && shaft != hole) {
        shaft->SetSkylight(nullptr);
        for (ShaftSide* side : sides) side->SetShaftHole(nullptr, false);
    }
    shaft = hole;
    if (hole) hole->SetSkylight(this);
    // Saved sides are matched to the opening's edges by index, so they can be loaded only once the
    // outline has points. The list is moved out of the member first, because LoadSides calls back
    // into this method and must not find it pending again.
    if (pendingSideList && sides.empty() && opening.GetOutline().GetCount() > 0) {
        std::unique_ptr<KeyDataList> pending = std::move(pendingSideList);
        LoadSides(*pending);
        return;  // LoadSides attaches the hole again, with the sides.
    }
    for (ShaftSide* side : sides) side->SetShaftHole(hole, true);
    if (hole && !sides.empty()) opening.SetExcludedEdges(edgeIndexList);
    UpdateSides();
}

// Rebuilds the sides after the opening or the hole has changed. Without a hole there is no lower
// end to build to, so the sides are left as they are.
void Skylight::UpdateSides() {
    if (!shaft) return;
    for (ShaftSide* side : sides) side->Rebuild();
}

// Replaces the present sides with one per outline edge, side i standing at edge i. That index also
// names the side in saved data, so the order must be kept. The material is read from the hole once
// and loaded into three surfaces of each side; if it is empty the sides keep the look they were
// constructed with.
void Skylight::CreateSides() {
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    DeleteSides();
    if (!shaft) return;
    KeyDataList material;
    shaft->GetSideMaterial().WriteKeyData(material);
    const int n = opening.GetOutline().GetCount();
    for (int i = 0; i < n; ++i) {
        auto* side = new (std::nothrow) ShaftSide(shaft, this, i);
        // Out of memory leaves fewer sides than edges. Code pairing sides with edges or with
        // another skylight's sides should therefore go by sides.size().
        if (!side) break;
        sides.push_back(side);
        if (control) control->scene.Append(side);
        if (material.IsEmpty()) continue;
        for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface, BaseSlab::kEdgeSurface})
            if (Part* surface = side->GetSurface(id)) surface->Load(material);
    }
    shaft->MarkDirty();
}

void Skylight::DeleteSides() {
    std::vector<ShaftSide*> going;
    // The member is emptied before the first delete. A ForgetSide call that arrives while a side
    // is being destroyed then finds nothing to erase and cannot invalidate this loop.
    going.swap(sides);
    for (ShaftSide* side : going) {
        side->SetChildrenSelected(false);
        side->ReleaseSkylight();
        // A side must leave its list before it is deleted, or the list would keep a dangling node.
        // There may be no owner: LoadSides builds sides without appending them to the scene
        // itself.
        if (LinkedList* owner = side->GetOwner()) owner->Remove(side);
        delete side;
    }
}

// Destroys the hole and the sides and puts the opening back to having no excluded edges. It can be
// called with nothing to delete, and with sides but no hole. It records no undo step;
// DeleteShaftCommand adds that round it.
void Skylight::DeleteShaft() {
    BaseControl* control = theControl();
    ShaftHole* hole = shaft;
    // Cleared before the hole is untied and deleted, so a ForgetShaftHole call made on the way
    // sees a hole that is no longer ours and returns at once.
    shaft = nullptr;
    if (hole) {
        hole->SetSkylight(nullptr);
        BaseSlab* bottom = hole->GetParent();
        // The bottom slab is asked first; if there is none, or it declines, the hole is taken
        // straight out of whatever list holds it. Either way it is unlinked before the delete.
        if (!bottom || !bottom->RemoveChild(hole, true))
            if (LinkedList* owner = hole->GetOwner()) owner->Remove(hole);
        delete hole;
    }
    if (!sides.empty()) {
        RenderLockScope lock(control);
        DeleteSides();
        if (control) {
            // Flag 18 is held at false only while the display data is rebuilt and then gets its
            // earlier value back, so the rebuild has no lasting effect on it.
            const bool kept = control->globalState.GetBoolean(18);
            control->globalState.SetBoolean(18, false);
            control->RebuildDisplayData();
            control->globalState.SetBoolean(18, kept);
        }
    }
    // Zero means no shaft, the same value ReadKeyData takes as an order to remove one.
    shaftType = 0;
    if (!opening.GetExcludedEdges().empty()) {
        opening.SetExcludedEdges({});
        opening.RebuildGeometry();
    }
}

// Removes at most one child per call: the first selected one on the first side that has any. It
// returns true only if a child was really deleted; when the side refuses the removal, the child
// stays alive and in place.
bool Skylight::DeleteSelectedSideChild() {
    if (!shaft || sides.empty()) return false;
    for (ShaftSide* side : sides) {
        RenderableObject* child = side ? side->FirstSelectedChild() : nullptr;
        if (!child) continue;
        if (!side->RemoveChild(child, false)) return false;
        side->SetSelected(false);
        shaft->SetSelected(false);
        // RemoveChild has taken the child out of the side, so nothing else here would free it.
        delete child;
        return true;
    }
    return false;
}

// Lets go of the hole without deleting it, for the case where the hole's own side ends the tie.
// The sides belong to the skylight and are destroyed. A null hole, or one that is not the current
// shaft, is ignored.
void Skylight::ForgetShaftHole(ShaftHole* hole) {
    if (!hole || hole != shaft) return;
    shaft = nullptr;
    hole->SetSkylight(nullptr);
    // Sides without their hole have nothing to stand on.
    DeleteSides();
    shaftType = 0;
    opening.SetExcludedEdges({});
}

// Drops the pointer only; the side itself is not deleted. A side that is not in the vector leaves
// it unchanged.
void Skylight::ForgetSide(ShaftSide* side) {
    sides.erase(std::remove(sides.begin(), sides.end(), side), sides.end());
}

// Restores the sides from a saved list and then ties them to the hole. Sides are built here only
// if none exist; otherwise the keys are read into the present ones. An entry that is missing or
// empty leaves its side as it was, so a partial list is accepted.
void Skylight::LoadSides(KeyDataList& list) {
    if (list.IsEmpty()) return;
    const int n = opening.GetOutline().GetCount();
    if (sides.empty()) {
        for (int i = 0; i < n; ++i) {
            auto* side = new (std::nothrow) ShaftSide(this, i);
            if (!side) break;
            sides.push_back(side);
        }
    }
    if (!edgeIndexList.empty()) opening.SetExcludedEdges(edgeIndexList);
    for (size_t i = 0; i < sides.size(); ++i) {
        char name[32];
        // The names must match those WriteKeyData produces: "ShaftSide0" for the first side, with
        // the keys one level further down in a sublist called "ShaftSide".
        std::snprintf(name, sizeof name, "ShaftSide%zu", i);
        KeyDataList* entry = list.GetSublist(name);
        if (!entry || entry->IsEmpty()) continue;
        KeyDataList* keys = entry->GetSublist("ShaftSide");
        if (keys && !keys->IsEmpty()) sides[i]->ReadKeyData(*keys);
    }
    // New sides do not know the hole yet. Running the current hole through AttachShaft as if it
    // were new hands it to each side, excludes the edges and rebuilds the sides in one place.
    ShaftHole* hole = shaft;
    shaft = nullptr;
    AttachShaft(hole);
}

void Skylight::RebuildOpening() {
    opening.RebuildGeometry();
    opening.MarkDirty();
}

// ---- Shape ------------------------------------------------------------------------

void Skylight::UpdateShape() {
    const Outline& outline = opening.GetOutline();
    const int n = outline.GetCount();
    edgeIndexList.clear();
    for (int i = 0; i < n; ++i) edgeIndexList.push_back(i);
    isRectangular = false;
    if (n != 4) return;
    Vector e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = outline.GetPoints()[(i + 1) % 4].position;
        e[i].Subtract(outline.GetPoints()[i].position);
    }
    // The four products cover the four corners. The edges are not normalized, so the tolerance
    // grows stricter with size: edges (2, 0, 0) and (0.004, 0, 1) give 0.008 and pass, while
    // (0.006, 0, 1) gives 0.012 and fails.
    isRectangular = std::fabs(e[0].Dot(e[1])) < kRectangleTolerance &&
                    std::fabs(e[0].Dot(e[3])) < kRectangleTolerance &&
                    std::fabs(e[2].Dot(e[1])) < kRectangleTolerance &&
                    std::fabs(e[2].Dot(e[3])) < kRectangleTolerance;
}

// Finds how far the window must be raised so that it reaches minAngle. A level roof has ny = 1,
// hence pitch 90 - 90 = 0; a wall has ny = 0 and pitch 90. With minAngle 15, a roof of 10 degrees
// gives a tilt of 5 and one of 20 degrees gives 0.
void Skylight::UpdateTilt() {
    if (!parent) {
        tiltAngle = 0.0;
        return;
    }
    // Rounding can push a unit normal slightly past 1, for which asin would return NaN and spoil
    // the tilt.
    const double ny = std::clamp(parent->GetOutline().normal.y, -1.0, 1.0);
    const double pitch = 90.0 - std::fabs(std::asin(ny) * kDegreesPerRadian);
    tiltAngle = pitch <= minAngle ? minAngle - pitch : 0.0;
}

// The base class goes first because shape and hinge are computed from the outline it builds. Sides
// held back by ReadKeyData are loaded last, when edgeIndexList already matches the new outline.
void Skylight::BuildOpening() {
    InSlabObject::BuildOpening();
    UpdateShape();
    UpdateTilt();
    UpdateHinge();
    curbingDirty = 1;
    if (shaft && !sides.empty()) opening.SetExcludedEdges(edgeIndexList);
    if (pendingSideList && opening.GetOutline().GetCount() > 0 && sides.empty()) {
        std::unique_ptr<KeyDataList> pending = std::move(pendingSideList);
        LoadSides(*pending);
    }
}

int Skylight::OnDownloadComplete() {
    const int result = AsymmetricSlabObject::OnDownloadComplete();
    if (parent) {
        RenderLockScope lock(theControl());
        // Must precede LoadSides, which takes the excluded edges from the list refreshed here.
        UpdateShape();
        if (pendingSideList && opening.GetOutline().GetCount() > 0) {
            std::unique_ptr<KeyDataList> pending = std::move(pendingSideList);
            LoadSides(*pending);
        }
        UpdateSides();
    }
    return result;
}

// ---- Moves ------------------------------------------------------------------------

void Skylight::Translate(const Vector& delta) {
    InSlabObject::Translate(delta);
    // The qualified call runs BaseSlab's own Translate whatever ShaftSide overrides. The sides are
    // moved along first and then rebuilt between opening and hole.
    for (ShaftSide* side : sides) side->BaseSlab::Translate(delta);
    UpdateSides();
}

// Moves the skylight itself. Code that already moves the shaft as a whole has to come in here,
// because MoveBy would pass the move to a side again.
void Skylight::MoveWithoutDelegation(const Vector& delta) {
    InSlabObject::MoveBy(delta);
    UpdateSides();
}

// With a shaft, the first side carries out the move for the whole; without one, the skylight moves
// directly.
void Skylight::MoveBy(const Vector& delta) {
    if (!sides.empty() && shaft) {
        sides.front()->MoveSlabBy(delta.x, delta.y, delta.z, true);
        return;
    }
    MoveWithoutDelegation(delta);
}

void Skylight::SetRotation(double degrees) {
    InSlabObject::SetRotation(degrees);
    // The hole is brought into line with the turned opening before the sides are rebuilt, since
    // they are built against both.
    if (shaft) shaft->ProjectSkylightOutline();
    UpdateSides();
}

void Skylight::AddRotation(double degrees) {
    InSlabObject::AddRotation(degrees);
    if (shaft) shaft->ProjectSkylightOutline();
    UpdateSides();
}

// ---- Copies -----------------------------------------------------------------------

RenderableObject* Skylight::Clone() {
    return CloneChild(false, false);
}

// Copies the skylight through the base class and then gives the copy its own shaft. Whatever the
// base class made is returned in each case, including null or a copy left without a shaft, so
// callers cannot take a shaft for granted.
RenderableObject* Skylight::CloneChild(bool offset, bool attach) {
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    RenderableObject* made = InSlabObject::Clone(offset, attach);
    auto* copy = dynamic_cast<Skylight*>(made);
    if (!copy || copy->shaft) return made;
    // The copy's keys name this skylight's hole, which stays this one's: the copy gets a
    // hole of its own in the same bottom slab, with sides of its own.
    copy->shaftType = 0;
    ShaftHole* hole = shaft;
    BaseSlab* bottom = hole ? hole->GetParent() : nullptr;
    // A hole without a bottom slab, or without sides, is not a complete shaft, so there is nothing
    // to copy.
    if (!hole || !bottom || sides.empty()) return made;
    const std::vector<Vector> points = hole->GetOutline().GetPositions();
    ShaftHole* copied =
        ShaftHole::CreateIn(*bottom, points.data(), static_cast<int>(points.size()));
    if (!copied) {
        TraceWrite("Skylight copied without its shaft: the bottom slab refused the hole");
        return made;
    }
    // Tied to the copy before it reads this hole's keys, which name this skylight.
    copied->SetSkylight(copy);
    hole->RestoreInto(*copied, true, false);
    // Set before SetShaft and after the reset above, so the copy ends up with the type of the
    // original shaft.
    copy->shaftType = shaftType;
    copy->SetShaft(copied);
    // The new hole was created from the original hole's points; projecting from the copy's own
    // opening puts it under the copy.
    copied->ProjectSkylightOutline();
    // Each side keeps the look of the side it copies.
    const int surfaces[3] = {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface,
                             BaseSlab::kEdgeSurface};
    // Bounded by both vectors, as either skylight may have fewer sides than edges after a failed
    // allocation.
    for (size_t i = 0; i < sides.size() && i < copy->sides.size(); ++i) {
        for (int id : surfaces) {
            Part* from = sides[i]->GetSurface(id);
            Part* to = copy->sides[i]->GetSurface(id);
            if (!from || !to || !from->material) continue;
            KeyDataList material;
            from->material->WriteKeyData(material);
            if (!material.IsEmpty()) to->Load(material);
        }
    }
    copy->UpdateSides();
    return made;
}

// ---- Menu -------------------------------------------------------------------------

void Skylight::AppendFlareItems(platform::Menu& menu) {
    char text[64];
    menu.AppendItem(kNoFlare, "No Flare");
    // The degree sign is a single byte, so it can be inserted with %c.
    std::snprintf(text, sizeof text, "Set Flare Angle To 15%c", kDegreeSign);
    menu.AppendItem(kFlare15, text);
    std::snprintf(text, sizeof text, "Set Flare Angle To 30%c", kDegreeSign);
    menu.AppendItem(kFlare30, text);
}

// Offers creation or deletion depending on whether a shaft exists, then adds the base class's
// items. Flare angles appear only for a rectangular opening, and the same test sets the last
// argument of the Flared item.
void Skylight::BuildPropertyMenu(platform::Menu& menu) {
    if (!shaft) {
        platform::Menu& create = menu.AppendSubmenu("Create Shaft");
        create.AppendItem(kPerpendicularToRoof, "Perpendicular To Roof");
        create.AppendItem(kVertical, "Perpendicular To Ceiling (Floors Only)");
        create.AppendItem(kFlared, "Flared", false, !isRectangular);
    } else {
        menu.AppendItem(kDeleteShaft, "Delete Shaft");
        if (isRectangular) AppendFlareItems(menu.AppendSubmenu("Set Flare Angle"));
    }
    menu.AppendSeparator();
    InSlabObject::BuildPropertyMenu(menu);
}

// Returns true for an id handled here even when the command is refused, so that it is not passed
// on to the base class. The range tests require the shaft ids, and likewise the flare ids, to be
// numbered without foreign ids between them.
bool Skylight::ProcessPropertyMenu(uint32_t id) {
    BaseControl* control = theControl();
    if (id >= kPerpendicularToRoof && id <= kFlared) {
        // A second shaft would leave the first one's hole and sides without an owner.
        if (shaft) {
            TraceWrite("Existing shaft detected: create shaft refused");
            return true;
        }
        Window* window = control ? control->activeWindow : nullptr;
        auto* mode = window ? dynamic_cast<ShaftHoleCreator*>(window->GetMode(kShaftMode)) : nullptr;
        if (!mode) {
            TraceWrite("No shaft-creation mode in the active window");
            return true;
        }
        // No shaft is created here. The creation mode is told the skylight and the chosen type
        // before it becomes the current mode, so it has both when it starts working.
        mode->SetSkylight(this, static_cast<int>(id));
        if (MouseHandler* current = window->GetCurrentMode())
            current->SwitchMouseMode(kShaftMode);
        else
            window->SetMouseMode(kShaftMode);
        return true;
    }
    if (id == kDeleteShaft) {
        DeleteShaftCommand();
        return true;
    }
    if (id >= kNoFlare && id <= kFlare30) {
        ChangeFlare(id);
        return true;
    }
    return InSlabObject::ProcessPropertyMenu(id);
}

// The undoable form of DeleteShaft. Both slabs change, so each gets a step within one group and a
// single undo covers both. If either slab is locked, nothing is changed. When roof and bottom are
// the same slab, it gets only one step.
void Skylight::DeleteShaftCommand() {
    ShaftHole* hole = shaft;
    if (!hole && sides.empty()) return;
    BaseControl* control = theControl();
    BaseSlab* roof = parent;
    // Taken before the hole goes: the step is ended on the slab, not through the hole.
    BaseSlab* bottom = hole ? hole->GetParent() : nullptr;
    if ((roof && roof->IsLocked()) || (bottom && bottom->IsLocked())) {
        TraceWrite("Delete shaft refused: a slab of the shaft is locked");
        // A step the menu opened on either slab ends unrecorded.
        if (roof) roof->CancelUndoStep();
        if (bottom) bottom->CancelUndoStep();
        return;
    }
    RenderLockScope lock(control);
    if (control) control->BeginUndoGroup();
    if (roof) roof->BeginUndoStep();
    if (bottom && bottom != roof) bottom->BeginUndoStep();
    DeleteShaft();
    if (roof) roof->EndUndoStep();
    if (bottom && bottom != roof) bottom->EndUndoStep();
    if (control) {
        control->EndUndoGroup();
        control->RebuildDisplayData();
    }
}

// Tries the new angle on the hole itself, asks whether the position is still valid, and puts the
// old angle back if not. The undo steps are closed on both paths, so a refused angle leaves none
// open.
void Skylight::ChangeFlare(uint32_t id) {
    ShaftHole* hole = shaft;
    if (!hole) return;
    BaseSlab* roof = parent;
    BaseSlab* bottom = hole->GetParent();
    if ((roof && roof->IsLocked()) || (bottom && bottom->IsLocked())) {
        TraceWrite("Flare change refused: a slab of the shaft is locked");
        if (roof) roof->CancelUndoStep();
        if (bottom) bottom->CancelUndoStep();
        return;
    }
    BaseControl* control = theControl();
    if (control) control->BeginUndoGroup();
    if (roof) roof->BeginUndoStep();
    if (bottom && bottom != roof) bottom->BeginUndoStep();
    const double old = hole->GetFlareAngle();
    // Steps of pi/12 radians, or 15 degrees, counted from kNoFlare: offsets 0, 1 and 2 give 0, 15
    // and 30 degrees. The three menu ids must therefore stay consecutive.
    hole->SetFlareAngle(static_cast<double>(id - kNoFlare) * kPi / 12.0);
    if (!hole->IsPositionValid()) {
        hole->SetFlareAngle(old);
        Inform(kShaftDoesNotFit, "Invalid Shaft Bottom");
    }
    // Steps are closed in the reverse of the order they were opened, and the group last.
    if (bottom && bottom != roof) bottom->EndUndoStep();
    if (roof) roof->EndUndoStep();
    if (control) control->EndUndoGroup();
}

// ---- Key data ---------------------------------------------------------------------

void Skylight::WriteKeyData() {
    WriteModelKeys();
    KeyDataList& keys = *element->GetChildren();
    opening.GetSideSurface().SaveMaterial(keys, "sideSurface");
    keys.AddString("skylight", "yes");
    keys.AddDouble("invertDirection", invertDirection ? 1 : 0);
    AddNumber(keys, "id", GetObjectId());
    AddNumber(keys, "parentId", parent ? parent->GetObjectId() : kNoTransactionId);
    AddNumber(keys, "shaftType", shaftType);
    AddNumber(keys, "minAngle", minAngle);
    AddNumber(keys, "maxAngle", maxAngle);
    if (flashing) {
        flashing->WriteKeyData();
        if (KeyDataSublist* written = flashing->TakeWrittenElement()) {
            if (const KeyDataList* information = flashing->GetInformation();
                information && !information->IsEmpty())
                written->GetChildren()->AddSublist("ObjectInformation")->AppendCopiesOf(*information);
            // The element was taken out of the flashing and now goes into this record's list, so
            // it must not be used through the flashing afterwards.
            keys.AddSublist("flashingList")->Add(written);
        }
    }
    if (IsAttachedToBottom()) keys.AddString("attachToBottom", "yes");
    if (shaft && !sides.empty()) {
        BaseSlab* bottom = shaft->GetParent();
        AddNumber(keys, "bottomParentId", bottom ? bottom->GetObjectId() : kNoTransactionId);
        AddNumber(keys, "bottomId", shaft->GetObjectId());
        KeyDataList* list = keys.AddSublist("SideList");
        for (size_t i = 0; i < sides.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ShaftSide%zu", i);
            sides[i]->WriteSideKeys(*list->AddSublist(name));
        }
    }
}

// Applies a record to a new or an existing skylight; keys that are absent leave their values
// alone. Order matters: angles come before tilt, and the hole is found before the sides are read.
bool Skylight::ReadKeyData(KeyDataList& keys) {
    const bool result = AsymmetricSlabObject::ReadKeyData(keys);
    ReadFlashing(keys);
    double value = 0.0;
    if (ReadFiniteDouble(keys, "minAngle", value)) minAngle = value;
    if (ReadFiniteDouble(keys, "maxAngle", value)) maxAngle = value;
    UpdateTilt();
    UpdateHinge();
    curbingDirty = 1;
    TransactionId id = kNoTransactionId;
    if (ReadObjectId(keys, "id", id)) SetObjectId(id);
    bool typeRead = false;
    if (ReadFiniteDouble(keys, "shaftType", value)) {
        const int type = static_cast<int>(value);
        // Accepts 0 or a whole number in the range of the creation menu ids. A fraction such as
        // 0.5 is truncated by the cast and then fails the comparison with the original value, so
        // the present type is kept.
        if (value == 0.0 || (type >= static_cast<int>(kPerpendicularToRoof) &&
                             type <= static_cast<int>(kFlared) && value == type)) {
            shaftType = type;
            typeRead = true;
        } else {
            theTrace().WriteFormat("Skylight: shaft type %g ignored", value);
        }
    }
    // A record that says "no shaft" (an undone creation, a redone deletion) takes it away.
    if (typeRead && shaftType == 0 && (shaft || !sides.empty())) DeleteShaft();

    // The bottom first, so that the sides are read for a hole that is this skylight's.
    TransactionId bottomId = kNoTransactionId;
    BaseControl* control = theControl();
    if (ReadObjectId(keys, "bottomParentId", id) && ReadObjectId(keys, "bottomId", bottomId) &&
        control) {
        // The slab is looked up by id in the scene and the hole within that slab's hole list. A
        // hole already tied to another skylight is left to it.
        auto* bottom = dynamic_cast<BaseSlab*>(FindObjectByTransactionId(control->scene, id));
        ShaftHole* found = nullptr;
        if (bottom) {
            for (LinkedListObject* node = bottom->GetHoleList().GetHead(); node && !found;
                 node = node->GetNext()) {
                auto* hole = dynamic_cast<ShaftHole*>(node);
                if (hole && hole->GetObjectId() == bottomId) found = hole;
            }
        }
        if (found && (!found->GetSkylight() || found->GetSkylight() == this)) {
            if (found != shaft) {
                // The previous hole is only released, not deleted, and stays in its slab.
                if (shaft) ForgetShaftHole(shaft);
                shaft = found;
                found->SetSkylight(this);
            }
        } else if (!found) {
            TraceWrite("Skylight: the shaft's bottom was not found");
        }
    }
    KeyDataList* sideList = keys.GetSublist("SideList");
    // Sides are read only for this skylight's own hole: a copy's keys name the hole of
    // the skylight it was copied from.
    const bool ownsHole = shaft && shaft->GetSkylight() == this;
    if (sideList && !sideList->IsEmpty() && ownsHole) {
        if (opening.GetOutline().GetCount() == 0) {
            // The keys belong to the caller, so the sides are copied to outlast this call. They
            // are loaded once the outline has points.
            pendingSideList = std::make_unique<KeyDataList>();
            pendingSideList->AppendCopiesOf(*sideList);
        } else {
            LoadSides(*sideList);
        }
    }
    if (shaft) shaft->MarkDirty();
    return result;
}

// Appends an XML description to `buffer`. A shaft is reported as if it were one slab: areas are
// summed over the sides, the first side supplies the thickness, and the children of all sides are
// gathered in shared lists.
void Skylight::WriteObjectInformation(std::string& buffer) {
    char text[160];
    std::snprintf(text, sizeof text, "<inslab type=\"%s\" area=\"%f\">", "skylight",
                  opening.GetArea());
    buffer += text;
    WriteModelXml(buffer, startPoint.y);
    if (shaft && !sides.empty()) {
        double total = 0.0;
        for (ShaftSide* side : sides) total += side->GetArea();
        std::snprintf(text, sizeof text, "<shaft area=\"%3.2f\" thickness=\"%3.4f\">", total,
                      sides.front()->GetThickness());
        buffer += text;
        sides.front()->WriteSurfaceXml(buffer, nullptr);
        // One row per child list: its element name, the getter that fetches it from a side, and a
        // filter for the writer. Only the hole list names a type.
        struct ListOf {
            const char* name;
            LinkedList& (BaseSlab::*list)();
            uint64_t filter;
        };
        const ListOf lists[] = {{"holeList", &BaseSlab::GetHoleList, TypeBit::kShaftHole},
                                {"onSlabList", &BaseSlab::GetOnSlabList, 0},
                                {"moldingList", &BaseSlab::GetMoldingList, 0},
                                {"inSlabList", &BaseSlab::GetInSlabList, 0},
                                {"coveringList", &BaseSlab::GetCoveringList, 0}};
        for (const ListOf& l : lists) {
            buffer += "<";
            buffer += l.name;
            buffer += ">";
            for (ShaftSide* side : sides)
                side->WriteChildListXml((side->*l.list)(), "", buffer, l.filter);
            // Compared as std::string because == on two char pointers would compare addresses. The
            // loop starts at 1, since the first side's surfaces were written above; the others are
            // written with that side as reference.
            if (std::string(l.name) == "coveringList")
                for (size_t i = 1; i < sides.size(); ++i)
                    sides[i]->WriteSurfaceXml(buffer, sides.front());
            buffer += "</";
            buffer += l.name;
            buffer += ">";
        }
        buffer += "</shaft>";
    }
    buffer += "</inslab>";
}

// ---- Flashing ---------------------------------------------------------------------

void Skylight::SetFlashing(BaseModel* model) {
    RenderLockScope lock(theControl());
    flashing.reset(model);
    MarkDirty();
}

// Sources in order of precedence: a URL, a record that removes the flashing, then a model embedded
// in the record. Once a URL is given the others are not looked at, even if loading fails.
void Skylight::ReadFlashing(KeyDataList& keys) {
    const char* url = keys.GetString("flashingURL");
    const char* relative = keys.GetString("flashingURLwithoutDomain");
    const bool fromUrl = (url && *url) || (relative && *relative);
    if (fromUrl) {
        char address[BaseControl::kPathSize] = {};
        if (url && *url) {
            std::snprintf(address, sizeof address, "%s", url);
        } else if (BaseControl* control = theControl()) {
            control->AttachPathToDomain(relative, address, sizeof address);
        }
        auto model = std::make_unique<BaseModel>();
        // The new model replaces the old one only after its description has loaded; on failure the
        // present flashing stays and the new model is freed by its unique_ptr.
        if (address[0] && model->LoadDescription(address)) {
            SetFlashing(model.release());
        } else {
            TraceWrite("Skylight: the flashing model could not be loaded");
        }
        return;
    }
    KeyDataList* list = keys.GetSublist("flashingList");
    if (RecordRemovesKey(keys, "flashingList")) {
        if (flashing) SetFlashing(nullptr);
        return;
    }
    if (!list || list->IsEmpty()) return;
    KeyDataList* model = list->GetSublist("Model");
    if (!model || model->IsEmpty()) return;
    // An existing flashing is updated in place, so keys are read over the model already there.
    if (!flashing) flashing = std::make_unique<BaseModel>();
    flashing->ReadKeyData(*model);
    MarkDirty();
}

// ---- Drawing ----------------------------------------------------------------------

void Skylight::MarkDirty() {
    AsymmetricSlabObject::MarkDirty();
    // The curbing's display list is not rebuilt here but at the next Render that needs it.
    curbingDirty = 1;
}

// Picks the outline point the window turns about, as the one furthest along `down`. For corner
// heights 3, 3, 2.5, 2.5 the values are -3, -3, -2.5, -2.5, so index 2 is chosen.
void Skylight::UpdateHinge() {
    const Outline& outline = opening.GetOutline();
    const int n = outline.GetCount();
    hingeIndex = 0;
    if (n == 0 || !parent) return;
    // Along the slope the lowest point; on a level roof the one furthest against its u
    // direction.
    const Vector n0 = parent->GetOutline().normal;
    Vector down(0.0, -1.0, 0.0);
    Vector side;
    side.Cross(n0, Vector(0.0, 1.0, 0.0));
    // The cross product with the vertical vanishes when the roof is level; there is then no
    // downhill direction, so the parent's u direction reversed takes its place.
    if (side.Length() < 1e-6) {
        down = parent->GetUVector();
        down.Negate();
    }
    double lowest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = down.Dot(outline.GetPoints()[i].position);
        // The small margin makes the first of equally low points win, so rounding does not move
        // the hinge between them.
        if (i == 0 || d > lowest + 1e-9) {
            lowest = d;
            hingeIndex = i;
        }
    }
}

// Gives the point, unit axis and signed angle of the raised window in scene coordinates. It
// returns false, with the outputs not to be relied on, if there is no parent, no real polygon or
// no usable axis. hingeIndex is checked because the outline may have changed since UpdateHinge.
bool Skylight::HingeOf(Vector& point, Vector& axis, double& degrees) const {
    const Outline& outline = opening.GetOutline();
    const int n = outline.GetCount();
    if (!parent || n < 3 || hingeIndex >= n) return false;
    Vector up = parent->GetOutline().normal;
    if (up.y < 0.0) up.Negate();
    point = outline.GetPoints()[hingeIndex].position;
    // The cross product with the vertical is horizontal and lies across the slope. On a level roof
    // it vanishes, so the u direction is used instead.
    axis.Cross(up, Vector(0.0, 1.0, 0.0));
    if (axis.Length() < 1e-6) axis.Cross(up, parent->GetUVector());
    if (axis.Length() < 1e-6) return false;
    axis.Normalize();
    // The window turns so that its far side rises off the roof.
    Vector centre(0.0, 0.0, 0.0);
    for (int i = 0; i < n; ++i) centre.Add(outline.GetPoints()[i].position);
    centre = Vector(centre.x / n, centre.y / n, centre.z / n);
    const Vector arm = Minus(centre, point);
    const Vector turned = Turned(arm, axis, tiltAngle);
    // Found by trial: the opening's middle is turned by the positive angle, and if that takes it
    // below the roof the sign is reversed. A tilt of 5 then comes out as -5.
    degrees = Minus(turned, arm).Dot(up) < 0.0 ? -tiltAngle : tiltAngle;
    return true;
}

// Returns one point per opening corner in the same order, which lets BuildCurbing join the rings
// index by index. A corner 2.0 from the middle along the roof lands at 2.33. The result is empty
// without a parent or with fewer than three corners.
std::vector<Vector> Skylight::FlashingOutline() const {
    const Outline& outline = opening.GetOutline();
    const int n = outline.GetCount();
    std::vector<Vector> points;
    if (!parent || n < 3) return points;
    Vector up = parent->GetOutline().normal;
    up.Normalize();
    Vector centre(0.0, 0.0, 0.0);
    for (int i = 0; i < n; ++i) centre.Add(outline.GetPoints()[i].position);
    centre = Vector(centre.x / n, centre.y / n, centre.z / n);
    // Enlarged about the opening's middle within the roof's plane; across the roof the
    // points stay where they are.
    for (int i = 0; i < n; ++i) {
        const Vector d = Minus(outline.GetPoints()[i].position, centre);
        const double across = d.Dot(up);
        const Vector inPlane(d.x - up.x * across, d.y - up.y * across, d.z - up.z * across);
        points.emplace_back(centre.x + inPlane.x * kFlashingScale + up.x * across,
                            centre.y + inPlane.y * kFlashingScale + up.y * across,
                            centre.z + inPlane.z * kFlashingScale + up.z * across);
    }
    return points;
}

// Compiles the frame between roof and raised window into a display list. It calls OpenGL, so a
// context must be current. Leaving early keeps curbingDirty set, and Render tries again.
void Skylight::BuildCurbing() {
    Vector hinge, axis;
    double degrees = 0.0;
    const Outline& outline = opening.GetOutline();
    const int n = outline.GetCount();
    if (!HingeOf(hinge, axis, degrees) || n < 3) return;
    // The opening lies on the roof's middle plane: the curbing stands on its outer face.
    Vector up = parent->GetOutline().normal;
    if (up.y < 0.0) up.Negate();
    up.Normalize();
    const double half = ParentThickness() * 0.5;
    const Vector lift(up.x * half, up.y * half, up.z * half);
    if (curbing.faceList == Part::kNoList) {
        curbing.faceList = glGenLists(1);
        theTrace().Write("After generating the list ID for the skylight curbing");
    }
    if (curbing.faceList == 0) {
        // glGenLists returns 0 on failure. Restoring kNoList keeps 0 from being taken for a list
        // and allows another attempt later.
        curbing.faceList = Part::kNoList;
        return;
    }
    // A ring of points on the roof and where the raised window takes them, `above`
    // further off the roof.
    auto ring = [&](const std::vector<Vector>& points, double above, std::vector<Vector>& low,
                    std::vector<Vector>& high) {
        low.clear();
        high.clear();
        for (const Vector& p : points) {
            low.emplace_back(p.x + lift.x, p.y + lift.y, p.z + lift.z);
            // Turning works on the arm from the hinge, so the hinge itself stays put. The lift is
            // added afterwards and is not turned, which keeps the upper ring in line with the
            // lower one at the hinge.
            const Vector arm = Turned(Minus(p, hinge), axis, degrees);
            high.emplace_back(hinge.x + arm.x + lift.x + up.x * above,
                              hinge.y + arm.y + lift.y + up.y * above,
                              hinge.z + arm.z + lift.z + up.z * above);
        }
    };
    std::vector<Vector> corners;
    for (int i = 0; i < n; ++i) corners.push_back(outline.GetPoints()[i].position);
    std::vector<Vector> innerLow, innerHigh, outerLow, outerHigh;
    ring(corners, 0.0, innerLow, innerHigh);
    // With a flashing the curbing reaches out to the flashing's outline and up by its
    // depth off the roof: an outer band, and a top band from the window to it.
    const bool flashed = flashing != nullptr;
    if (flashed) {
        const BoundingBox& box = flashing->GetBoundingBox();
        // Bounds that are not finite count as depth 0, so they cannot reach the vertices. With z
        // from 0.1 to 0.3 the outer ring stands 0.2 higher.
        const double depth = std::isfinite(box.max.z - box.min.z) ? std::fabs(box.max.z - box.min.z)
                                                                  : 0.0;
        ring(FlashingOutline(), depth, outerLow, outerHigh);
    }

    // A band between two rings, closed by its first pair again; texture coordinates run
    // along the perimeter and up the band.
    auto band = [n](const std::vector<Vector>& a, const std::vector<Vector>& b,
                    const Vector& lift) {
        glBegin(GL_QUAD_STRIP);
        double run = 0.0;
        // One pair more than there are corners, the last repeating the first. For four corners i
        // runs 0, 1, 2, 3, 0, and round a 2 by 1 opening the texture position runs 0, 2, 3, 5, 6.
        for (int k = 0; k <= n; ++k) {
            const int i = k % n;
            if (k > 0) run += a[i].Distance(a[k - 1]);
            Vector out;
            out.Cross(Minus(a[(i + 1) % n], a[i]), lift);
            out.Normalize();
            glNormal3d(out.x, out.y, out.z);
            glTexCoord2d(run, 0.0);
            glVertex3d(a[i].x, a[i].y, a[i].z);
            glTexCoord2d(run, Minus(b[i], a[i]).Length());
            glVertex3d(b[i].x, b[i].y, b[i].z);
        }
        glEnd();
    };
    glNewList(curbing.faceList, GL_COMPILE);
    glPushAttrib(GL_ENABLE_BIT);
    // The bands are seen from inside and outside, and the winding follows the outline's, so
    // culling is turned off. The attribute push and pop restore the caller's setting.
    glDisable(GL_CULL_FACE);
    if (flashed) band(outerLow, outerHigh, lift);
    band(innerLow, innerHigh, lift);
    if (flashed) {
        // The top band, its texture laid from above.
        const Vector top = Turned(up, axis, degrees);
        glBegin(GL_QUAD_STRIP);
        glNormal3d(top.x, top.y, top.z);
        for (int k = 0; k <= n; ++k) {
            const int i = k % n;
            glTexCoord2d(innerHigh[i].x, innerHigh[i].z);
            glVertex3d(innerHigh[i].x, innerHigh[i].y, innerHigh[i].z);
            glTexCoord2d(outerHigh[i].x, outerHigh[i].z);
            glVertex3d(outerHigh[i].x, outerHigh[i].y, outerHigh[i].z);
        }
        glEnd();
    }
    glPopAttrib();
    glEndList();
    // Cleared only once the list is complete.
    curbingDirty = 0;
}

void Skylight::Render() {
    if (opening.IsVisibleInCurrentWindow()) return;
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if (view && view->GetRenderState().GetInteger(0) == 1 && !IsInVisibleHeightRange()) return;
    if (tiltAngle != 0.0 && opening.GetOutline().GetCount() >= 3) {
        // The list is built on demand, after a change or when none exists yet. If building fails,
        // the curbing is skipped and the rest is still drawn.
        if (curbingDirty || curbing.faceList == Part::kNoList) BuildCurbing();
        if (curbing.faceList != Part::kNoList) {
            // The curbing is drawn under the skylight's own pick name, so selecting it selects the
            // skylight.
            glPushName(GetPickName());
            curbing.Render(false);
            glPopName();
        }
    }
    AsymmetricSlabObject::Render();
}

// Draws the model on the roof, raised about its hinge if it has a tilt. Without a tilt, a
// placement list or a usable hinge it is drawn flat by the base class; a flashing is drawn here
// only when the tilt is zero.
void Skylight::RenderOnParent(double handleScale) {
    Vector hinge, axis;
    double degrees = 0.0;
    if (tiltAngle == 0.0 || displayList <= 0 || !HingeOf(hinge, axis, degrees)) {
        AsymmetricSlabObject::RenderOnParent(handleScale);
        if (tiltAngle == 0.0 && flashing && opening.GetOutline().GetCount() > 0) {
            // The flashing lies on the roof's face, round the window.
            double d = ParentThickness() * 0.5;
            if (FaceNormal().y < 0.01) d = -d;
            if (IsInverted() != IsAttachedToBottom()) d = -d;
            glPushName(GetPickName());
            glPushMatrix();
            glTranslated(0.0, 0.0, d);
            flashing->Render();
            glPopMatrix();
            glPopName();
        }
        return;
    }
    // Here the model's frame is the placement's: the hinge and its axis come into it
    // from the scene's frame through the placement's inverse.
    double m[16] = {};
    // The placement exists only as a display list, so it is run on an identity matrix and the
    // result read back. The push and pop keep this from touching the matrix in use.
    glPushMatrix();
    glLoadIdentity();
    glCallList(static_cast<GLuint>(displayList));
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    Matrix placement(m), inverse;
    // A placement that cannot be inverted gives no local hinge, so the window is drawn without its
    // tilt.
    if (!placement.Invert(inverse)) {
        AsymmetricSlabObject::RenderOnParent(handleScale);
        return;
    }
    Vector localHinge;
    // The hinge is a position and takes the full transform; the axis is a direction and must only
    // be rotated, or the placement's offset would bend it.
    inverse.TransformVector4(localHinge, Vector(hinge.x, hinge.y, hinge.z));
    Vector localAxis;
    inverse.RotateVector(localAxis, axis);
    glPushMatrix();
    // OpenGL applies these to the vertices last call first: the hinge moves to the origin, the
    // model turns, and the hinge moves back. The hinge point therefore stays where it was.
    glTranslated(localHinge.x, localHinge.y, localHinge.z);
    glRotated(degrees, localAxis.x, localAxis.y, localAxis.z);
    glTranslated(-localHinge.x, -localHinge.y, -localHinge.z);
    AsymmetricSlabObject::RenderOnParent(handleScale);
    glPopMatrix();
}
