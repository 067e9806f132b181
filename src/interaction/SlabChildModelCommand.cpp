#include "interaction/SlabChildModelCommand.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "model/ObjectTypes.h"
#include "model/Part.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChild.h"
#include "slabs/InSlabObject.h"
#include "slabs/OnSlabObject.h"
#include "slabs/Skylight.h"

namespace {

constexpr double kFlatSlab = 0.001;

bool IsSurface(const BaseSlab& slab, PickableObject* hit, int id) {
    return hit && hit == const_cast<BaseSlab&>(slab).GetSurface(id);
}

// The unit horizontal run of a wall; zero for a wall without one.
Vector RunOf(const Wall& wall) {
    Vector run = wall.GetDirection();
    run.y = 0.0;
    run.w = 0.0;
    if (run.Length() > 0.0) run.Normalize();
    return run;
}

// How far an outline reaches along `run` and up.
struct Reach {
    double low = 0.0, high = 0.0, bottom = 0.0, top = 0.0;
};

Reach ReachOf(const Outline& outline, const Vector& run) {
    Reach r;
    const OutlinePoint* nodes = outline.GetPoints();
    for (int i = 0; i < outline.GetCount(); ++i) {
        const Vector& p = nodes[i].position;
        const double along = p.x * run.x + p.z * run.z;
        if (i == 0 || along < r.low) r.low = along;
        if (i == 0 || along > r.high) r.high = along;
        if (i == 0 || p.y < r.bottom) r.bottom = p.y;
        if (i == 0 || p.y > r.top) r.top = p.y;
    }
    return r;
}

// How far an outline reaches along an axis.
struct Span {
    double low = 0.0, high = 0.0;
};

Span SpanOf(const Outline& outline, const Vector& axis) {
    Span s;
    const OutlinePoint* nodes = outline.GetPoints();
    for (int i = 0; i < outline.GetCount(); ++i) {
        const Vector& p = nodes[i].position;
        const double along = p.x * axis.x + p.y * axis.y + p.z * axis.z;
        if (i == 0 || along < s.low) s.low = along;
        if (i == 0 || along > s.high) s.high = along;
    }
    return s;
}

// The span grown to hold points too.
Span Widened(Span s, const std::vector<Vector>& points, const Vector& axis) {
    for (const Vector& p : points) {
        const double along = p.x * axis.x + p.y * axis.y + p.z * axis.z;
        s.low = std::fmin(s.low, along);
        s.high = std::fmax(s.high, along);
    }
    return s;
}

// How far [low, high] must move to lie inside [from, to] (with a margin); 0 when it does
// or cannot.
double ShiftInto(double low, double high, double from, double to, double margin) {
    if (high - low > to - from - 2.0 * margin) return 0.0;
    if (low < from + margin) return from + margin - low;
    if (high > to - margin) return to - margin - high;
    return 0.0;
}

// The middle of the opening that a dropped door, window or skylight cuts, which the
// pointer holds while it is dragged in; false for other models and before the model has
// come.
bool OpeningMiddle(SlabChildModel* model, Vector& middle) {
    auto* inSlab = dynamic_cast<InSlabObject*>(model);
    if (!inSlab || inSlab->Opening().GetOutline().GetCount() < 3) return false;
    const BoundingBox& box = inSlab->GetBoundingBox();
    middle = box.min.Midpoint(box.max);
    return std::isfinite(middle.x) && std::isfinite(middle.y) && std::isfinite(middle.z);
}

// What a slab is called in a message.
const char* SlabName(const BaseSlab& slab) {
    if (slab.HasType(TypeBit::kWall)) return "wall";
    if (slab.HasType(TypeBit::kRoof)) return "roof";
    if (slab.HasType(TypeBit::kCounter)) return "countertop";
    if (slab.HasType(TypeBit::kFloor)) return "floor";
    return "surface";
}

}  // namespace

SlabChildModelCommand::SlabChildModelCommand(KeyDataList* keys, const char* domain,
                                             uint64_t kindMask)
    : BaseCommandHandler(keys), kindMask_(kindMask) {
    std::snprintf(domain_, sizeof domain_, "%s", domain ? domain : "");
    if (keys_) {
        if (const char* name = keys_->GetString("subObjectName")) {
            if (std::strlen(name) < sizeof subObjectName_)
                std::snprintf(subObjectName_, sizeof subObjectName_, "%s", name);
            else
                TraceWrite("Sub-object name too long: the model drops into a slab");
        }
    }
}

SlabChildModelCommand::~SlabChildModelCommand() {
    if (!ended_ && (model_ || target_)) Cancel();
    RestorePriority();
}

void SlabChildModelCommand::RestorePriority() {
    if (!priorityChanged_) return;
    if (BaseControl* control = theControl())
        platform::SetThreadPriority(control->RenderThreadId(), savedPriority_);
    priorityChanged_ = false;
}

bool SlabChildModelCommand::InBlueprint() const {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    return window && window->GetRenderState().GetInteger(0) == 1;
}

void SlabChildModelCommand::Begin(uint32_t, platform::ScreenPoint, uint32_t*) {
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No control for the slab model drop")) return;
    control->SelectAll(false);
    savedPriority_ = platform::GetThreadPriority(control->RenderThreadId());
    platform::SetThreadPriority(control->RenderThreadId(), platform::ThreadPriority::Normal);
    priorityChanged_ = true;

    sceneGeneration_ = control->sceneGeneration;
    SlabChildModel* model = nullptr;
    if (kindMask_ & kOnSlabKind)
        model = new OnSlabObject;
    else if (kindMask_ & kAsymmetricKind)
        model = new AsymmetricSlabObject;
    else if (kindMask_ & kSkylightKind)
        model = new Skylight;
    else
        model = new InSlabObject;
    model_ = model;

    Window* main = control->mainWindow;
    uint32_t prompt = kInSlabPrompt;
    if (kindMask_ & kOnSlabKind)
        prompt = kOnSlabPrompt;
    else if (main && main->GetRenderState().GetInteger(0) == 1)
        prompt = kBlueprintPrompt;
    Prompt(prompt, ActiveMouseWindow());

    {
        // Its highlight follows the view being drawn, which the render thread sets.
        RenderLockScope hold(control);
        model->SetSelected(true);
        control->progressOwner = model->ProgressOwnerId();
    }
    if (!keys_) return;
    KeyDataList& keys = *keys_;
    if (keys.FindByName("TextureURLwithoutDomain") || keys.FindByName("MaterialMapURLwithoutDomain") ||
        keys.FindByName("BumpMapURLwithoutDomain") || keys.FindByName("URLwithoutDomain"))
        keys.AddString("Domain", domain_);
    if (const char* relative = keys.GetString("URLwithoutDomain"))
        keys.AddString("URL", std::string("http://") + domain_ + "/" + relative);
    model->LoadDecompressedFile(keys, false);
    keys_.reset();
}

bool SlabChildModelCommand::CanPlace(PickableObject* second, bool shift) const {
    if (!target_ || !model_) return false;
    const bool blueprint = InBlueprint();
    const bool onFace = IsSurface(*target_, second, BaseSlab::kInsideSurface) ||
                        IsSurface(*target_, second, BaseSlab::kOutsideSurface) ||
                        (second && second->HasType(TypeBit::kCovering)) ||
                        (blueprint && target_->HasType(TypeBit::kWall));
    if (!onFace) return false;
    if (auto* onSlab = dynamic_cast<OnSlabObject*>(model_)) {
        const int perp = onSlab->GetPerpToGround();
        if (perp == OnSlabObject::kPerpNone) return true;
        const double ny = target_->GetOutline().normal.y;
        if (std::fabs(ny) < kFlatSlab) return false;
        const int downFace = perp == OnSlabObject::kPerpDown ? BaseSlab::kOutsideSurface
                                                             : BaseSlab::kInsideSurface;
        const int upFace = perp == OnSlabObject::kPerpDown ? BaseSlab::kInsideSurface
                                                           : BaseSlab::kOutsideSurface;
        if (perp != OnSlabObject::kPerpDown && perp != OnSlabObject::kPerpUp) return true;
        if (ny < 0.0 && IsSurface(*target_, second, downFace)) return false;
        if (ny <= 0.0) return true;
        return !IsSurface(*target_, second, upFace);
    }
    if (model_->HasType(TypeBit::kSkylight)) return target_->HasType(TypeBit::kRoof);
    if (auto* inSlab = dynamic_cast<InSlabObject*>(model_)) {
        const int type = inSlab->GetInSlabType();
        if (shift || (type != InSlabObject::kWindow && type != InSlabObject::kDoor) || !blueprint)
            return true;
        return target_->HasType(TypeBit::kWall);
    }
    return true;
}

void SlabChildModelCommand::ForgetObjectsOfEmptiedScene() {
    BaseControl* control = theControl();
    if (!control || control->sceneGeneration == sceneGeneration_) return;
    sceneGeneration_ = control->sceneGeneration;
    if (!target_) return;
    TraceWrite("The slab under the dragged item went with the scene; the drag places nothing");
    target_ = nullptr;
    model_ = nullptr;
}

void SlabChildModelCommand::LeaveTarget() {
    BaseSlab* slab = target_;
    target_ = nullptr;
    if (!slab) return;
    if (model_) slab->RemoveChild(model_, true);
    slab->CancelUndoStep();
    slab->MarkDirty();
}

void SlabChildModelCommand::MoveTo(int x, int y, bool shift) {
    if (!model_ || !target_) return;
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (window && InBlueprint() && target_->HasType(TypeBit::kWall) &&
        target_->GetOutline().GetPrimaryCount() > 0) {
        const double level = control->floorState.GetDouble(4);
        Vector p = window->ScreenToHeightPlane(x, y, level);
        if (Window::IsNoIntersection(p)) return;
        const Vector start = target_->GetOutline().GetPrimaryPoints()[0].position;
        // Along the wall's run: its first base point to its last.
        auto* wall = dynamic_cast<Wall*>(target_);
        if (!wall) return;
        Vector direction = wall->GetDirection();
        direction.y = 0.0;
        direction.w = 0.0;
        if (direction.Length() == 0.0) return;
        direction.Normalize();
        Vector offset = p;
        offset.Subtract(start);
        Vector onWall = direction;
        onWall.Scale(offset.Dot(direction));
        onWall.Add(start);
        const double bottom = target_->GetBoundingBox().min.y;
        const double top = target_->GetBoundingBox().max.y;
        double h = 0.0;
        double fallback = 0.0;
        auto* inSlab = dynamic_cast<InSlabObject*>(model_);
        if (inSlab && inSlab->GetInSlabType() == InSlabObject::kDoor) {
            h = inSlab->FindDoorSillHeight(p.y);
            fallback = bottom + 1.0;
        } else if (inSlab) {
            fallback = control->globalState.GetDouble(0) + bottom;
            h = fallback + level;
        } else {
            fallback = control->globalState.GetDouble(1) + bottom;
            h = fallback + level;
            if (auto* onSlab = dynamic_cast<OnSlabObject*>(model_)) {
                const int face = offset.Dot(target_->GetOutline().normal) <= 0.0
                                     ? BaseSlab::kOutsideSurface
                                     : BaseSlab::kInsideSurface;
                onSlab->SetSurface(target_->GetSurface(face));
            }
        }
        const BoundingBox& box = model_->GetBoundingBox();
        const double height = box.max.y - box.min.y;
        if (h + height > top || h < bottom) h = fallback;
        if (h + height > top || h < bottom) h = bottom + 1.0;
        onWall.y = h;
        onWall.w = 1.0;
        model_->PlaceAtPoint(onWall, false);
        // Where it is dropped along the wall is the middle of the opening, not the
        // model's own origin at one end of it.
        Vector middle;
        if (OpeningMiddle(model_, middle)) {
            const double along =
                (onWall.x - middle.x) * direction.x + (onWall.z - middle.z) * direction.z;
            if (std::isfinite(along) && std::fabs(along) > kHeldAt) {
                onWall.x += direction.x * along;
                onWall.z += direction.z * along;
                model_->PlaceAtPoint(onWall, false);
            }
        }
        KeepInWall();
        return;
    }
    (void)shift;
    model_->DragToScreenPoint(x, y);
    HoldByMiddle();
    KeepInWall();
    KeepOnSlab();
}

void SlabChildModelCommand::HoldByMiddle() {
    Vector middle;
    if (!target_ || !OpeningMiddle(model_, middle)) return;
    // The model's origin is where the pointer is: the opening moves over by the way from
    // its middle to there, in the slab's plane. A door keeps the sill it was given.
    const Vector start = model_->GetStartPoint();
    Vector shift(start.x - middle.x, start.y - middle.y, start.z - middle.z);
    Vector n = target_->GetOutline().normal;
    n.w = 0.0;
    if (n.Length() > 0.0) {
        n.Normalize();
        const double off = shift.Dot(n);
        shift = Vector(shift.x - n.x * off, shift.y - n.y * off, shift.z - n.z * off);
    }
    auto* inSlab = dynamic_cast<InSlabObject*>(model_);
    if (inSlab && inSlab->GetInSlabType() == InSlabObject::kDoor && target_->HasType(TypeBit::kWall))
        shift.y = 0.0;
    if (!std::isfinite(shift.Length()) || shift.Length() <= kHeldAt) return;
    Vector held = start;
    held.Add(shift);
    held.w = 1.0;
    model_->PlaceAtPoint(held, false);
}


void SlabChildModelCommand::KeepInWall() {
    auto* inSlab = dynamic_cast<InSlabObject*>(model_);
    auto* wall = dynamic_cast<Wall*>(target_);
    if (!inSlab || !wall || inSlab->Opening().GetOutline().GetCount() < 3 ||
        wall->GetOutline().GetCount() < 3 || inSlab->IsPositionValid())
        return;
    // The pointer holds the model's corner: where the model reaches over the wall's top,
    // bottom or end it slides back in, as far as it must.
    const Vector run = RunOf(*wall);
    if (run.Length() == 0.0) return;
    const Reach face = ReachOf(wall->GetOutline(), run);
    const Reach cut = ReachOf(inSlab->Opening().GetOutline(), run);
    const double along = ShiftInto(cut.low, cut.high, face.low, face.high, kFitMargin);
    const double up = ShiftInto(cut.bottom, cut.top, face.bottom, face.top, kFitMargin);
    if (along == 0.0 && up == 0.0) return;
    Vector move = run;
    move.Scale(along);
    move.y = up;
    inSlab->MoveBy(move);
    // Where walls meet, a face ends up to a thickness short of the run's end.
    const double step = along > 0.0 ? 1.0 : -1.0;
    Vector further = run;
    further.Scale(step);
    for (double moved = 0.0; along != 0.0 && !inSlab->IsPositionValid() &&
                             moved < wall->GetThickness() + 1.0;
         moved += 1.0)
        inSlab->MoveBy(further);
}

void SlabChildModelCommand::KeepOnSlab() {
    auto* inSlab = dynamic_cast<InSlabObject*>(model_);
    if (!inSlab || !target_ || target_->HasType(TypeBit::kWall) ||
        inSlab->Opening().GetOutline().GetCount() < 3 || target_->GetOutline().GetCount() < 3 ||
        inSlab->IsPositionValid())
        return;
    // Where the opening, or the frame around it, reaches over the slab's edge (a window
    // dropped near a roof's ridge or eave) it slides back onto the slab along the slab's
    // two axes, as far as it must; where that is no place for it either, it stays under
    // the pointer.
    const std::vector<Vector> frame = inSlab->FrameOnParent();
    Vector u = target_->GetUVector();
    u.w = 0.0;
    if (u.Length() == 0.0) return;
    u.Normalize();
    Vector v;
    v.Cross(u, target_->GetOutline().normal);
    v.w = 0.0;
    if (v.Length() == 0.0) return;
    v.Normalize();
    Vector move(0.0, 0.0, 0.0);
    for (const Vector& axis : {u, v}) {
        const Span face = SpanOf(target_->GetOutline(), axis);
        const Span cut = Widened(SpanOf(inSlab->Opening().GetOutline(), axis), frame, axis);
        const double by = ShiftInto(cut.low, cut.high, face.low, face.high, kFitMargin);
        move.Add(Vector(axis.x * by, axis.y * by, axis.z * by));
    }
    if (move.Length() == 0.0 || !std::isfinite(move.Length())) return;
    inSlab->MoveBy(move);
    if (inSlab->IsPositionValid()) return;
    move.Negate();
    inSlab->MoveBy(move);
}

void SlabChildModelCommand::FitOnCounter() {
    auto* inSlab = dynamic_cast<InSlabObject*>(model_);
    if (!inSlab || !target_ || !target_->HasType(TypeBit::kCounter) || inSlab->IsPlacementValid())
        return;
    for (int step = 1; step <= 7; ++step) {
        inSlab->SetRotation(45.0 * step);
        if (inSlab->IsPositionValid()) return;
    }
}

void SlabChildModelCommand::DragOver(uint32_t keyState, platform::ScreenPoint point,
                                     uint32_t* effect) {
    BaseControl* control = theControl();
    Window* window = ActiveMouseWindow();
    if (!control || !window || !model_) return;
    const bool shift = (keyState & platform::MK_SHIFT) != 0;
    RenderLockScope hold(control);
    int x = 0;
    int y = 0;
    ScreenToClient(*window, point, x, y);
    RenderState& flags = window->GetRenderState();
    const int64_t hidden = flags.GetInt64(0);
    flags.SetInt64(0, hidden | static_cast<int64_t>(TypeBit::kDimension));
    const std::vector<PickableObject*> hits = PickAt(point);
    flags.SetInt64(0, hidden);
    DragOverHits(hits, x, y, shift, effect);
}

void SlabChildModelCommand::DragOverHits(const std::vector<PickableObject*>& hits, int x, int y,
                                         bool shift, uint32_t* effect) {
    ForgetObjectsOfEmptiedScene();
    // Away from a slab the drag goes on with the effect it came with: the item is placed
    // once the pointer reaches a wall, floor or roof that takes it.
    if (!model_) return;
    BaseControl* control = theControl();
    PickableObject* first = hits.size() > 1 ? hits[0] : nullptr;
    PickableObject* second = hits.size() > 1 ? hits[1] : nullptr;
    const bool snap = control && control->globalState.GetBoolean(3) && !shift;
    if (first && first->HasType(TypeBit::kSlab)) {
        auto* slab = dynamic_cast<BaseSlab*>(first);
        if (slab && slab == target_) {
            // Under the pointer the item itself may stand in its slab's face (an opening
            // leaves the face there): it goes on following the pointer.
            const bool overItself = second == static_cast<PickableObject*>(model_);
            if (model_->IsPlacementValid() && (overItself || CanPlace(second, shift))) {
                MoveTo(x, y, shift);
                target_->MarkDirty();
                if (snap) model_->SnapToNeighbours(kSnapDistance);
                NoteRefusal(model_->IsPlacementValid() ? Refusal::kNone : Refusal::kNoRoom, *slab);
                if (effect) *effect = platform::DROPEFFECT_LINK;
                return;
            }
            NoteRefusal(model_->IsPlacementValid() ? Refusal::kWrongPlace : Refusal::kNoRoom,
                        *slab);
            LeaveTarget();
        } else if (slab) {
            LeaveTarget();
            target_ = slab;
            target_->BeginUndoStep();
        }
    } else {
        refusal_ = Refusal::kNoSlab;
        LeaveTarget();
    }
    if (target_ && !CanPlace(second, shift)) {
        NoteRefusal(Refusal::kWrongPlace, *target_);
        LeaveTarget();
    }
    if (!target_) return;
    if (effect) *effect = platform::DROPEFFECT_LINK;
    model_->SetParent(target_);
    if (auto* asymmetric = dynamic_cast<AsymmetricSlabObject*>(model_)) asymmetric->UpdatePlacement();
    if (Window* window = control ? control->activeWindow : nullptr) {
        if (MouseHandler* mode = window->GetCurrentMode())
            mode->SwitchMouseMode(target_->GetKindCode());
        else
            window->SetMouseMode(target_->GetKindCode());
    }
    if (auto* onSlab = dynamic_cast<OnSlabObject*>(model_)) {
        auto* covering = dynamic_cast<EditableSlabChild*>(second);
        if (covering && second->HasType(TypeBit::kCovering)) {
            const int face = covering->GetNormal().Dot(target_->GetOutline().normal) <= 0.0
                                 ? BaseSlab::kOutsideSurface
                                 : BaseSlab::kInsideSurface;
            onSlab->SetSurface(target_->GetSurface(face));
        } else {
            onSlab->SetSurface(dynamic_cast<Part*>(second));
        }
    }
    target_->AttachChild(model_);
    if (model_->GetOwner() == nullptr) {
        // A locked slab takes nothing.
        LeaveTarget();
        if (effect) *effect = platform::DROPEFFECT_NONE;
        return;
    }
    MoveTo(x, y, shift);
    if (snap) model_->SnapToNeighbours(kSnapDistance);
    FitOnCounter();
    NoteRefusal(model_->IsPlacementValid() ? Refusal::kNone : Refusal::kNoRoom, *target_);
}

void SlabChildModelCommand::NoteRefusal(Refusal refusal, const BaseSlab& slab) {
    refusal_ = refusal;
    refusedIn_ = SlabName(slab);
}

std::string SlabChildModelCommand::RefusalText() const {
    switch (refusal_) {
        case Refusal::kNone:
            break;
        case Refusal::kNoRoom:
            return "Invalid Position: no room for it in the " + refusedIn_ + " there.";
        case Refusal::kWrongPlace:
            if (kindMask_ & kSkylightKind) return "A skylight goes into a roof: drop it on a roof.";
            return LastPrompt();
        case Refusal::kNoSlab:
            return LastPrompt();
    }
    return std::string();
}

void SlabChildModelCommand::ShowRefusal() const {
    BaseControl* control = theControl();
    const std::string text = RefusalText();
    if (!control || !control->mainWindow || text.empty()) return;
    TraceWrite("The dropped item was not placed");
    control->ShowTimedMessage(kRefusalShownMs, text.c_str());
}

void SlabChildModelCommand::FreeModel() {
    SlabChildModel* model = model_;
    model_ = nullptr;
    if (!model) return;
    BaseControl* control = theControl();
    if (control && control->progressOwner == model->ProgressOwnerId()) control->progressOwner = 0;
    if (LinkedList* owner = model->GetOwner()) owner->Remove(model);
    // Nothing waits here for a load still on its way (the server may hold it): it is
    // asked to stop, and the model is freed once it has ended.
    model->Cancel();
    model->ReleaseModel();
}

void SlabChildModelCommand::Cancel() {
    ended_ = true;
    RestorePriority();
    BaseControl* control = theControl();
    RenderLockScope hold(control);
    ForgetObjectsOfEmptiedScene();
    LeaveTarget();
    FreeModel();
}

bool SlabChildModelCommand::Ready(platform::ScreenPoint) {
    BaseControl* control = theControl();
    if (!control || subObjectName_[0] == '\0') return true;
    RenderLockScope hold(control);
    ForgetObjectsOfEmptiedScene();
    return !model_ || model_->IsLoadOver() || !model_->IsPending();
}

void SlabChildModelCommand::Drop(uint32_t, platform::ScreenPoint point, uint32_t*) {
    RestorePriority();
    BaseControl* control = theControl();
    RenderLockScope hold(control);
    ForgetObjectsOfEmptiedScene();
    BaseModel* subTarget = nullptr;
    if (subObjectName_[0] != '\0' && model_) {
        // The piece goes into a model within the drop: its load ends first (the wait gives
        // the render lock up meanwhile, and the scene may change), and only then is the
        // model under the pointer looked for, as the scene stands now.
        model_->WaitForDownload();
        ForgetObjectsOfEmptiedScene();
    }
    if (subObjectName_[0] != '\0' && model_ && model_->loaded) {
        std::vector<PickableObject*> hits = PickAt(point);
        // From the second-last object down to the first: the innermost part never counts.
        for (size_t i = hits.size() >= 2 ? hits.size() - 1 : 0; i-- > 0;) {
            auto* candidate = dynamic_cast<BaseModel*>(hits[i]);
            if (candidate && candidate != model_ && candidate->HasSubObject(subObjectName_)) {
                subTarget = candidate;
                break;
            }
        }
    }
    DropOn(subTarget);
}

void SlabChildModelCommand::DropOn(BaseModel* subObjectTarget) {
    ended_ = true;
    RestorePriority();
    BaseControl* control = theControl();
    RenderLockScope hold(control);
    ForgetObjectsOfEmptiedScene();
    if (!model_) {
        LeaveTarget();
        return;
    }
    if (target_ && !subObjectTarget &&
        (!model_->IsPlacementValid() || !model_->IsPositionValid()))
        NoteRefusal(Refusal::kNoRoom, *target_);
    if (target_ && (subObjectTarget || !model_->IsPlacementValid() || !model_->IsPositionValid()))
        LeaveTarget();
    if (subObjectTarget) {
        // The piece goes into the other model within the drop, as one undo step of that
        // model. Nothing is waited for here with the target in hand (the scene may change
        // meanwhile): a piece whose load has not ended, or did not come, is let go.
        if (!model_->loaded) {
            FreeModel();
            return;
        }
        // The model becomes the other model's sub-object and is freed by the control once
        // it has handed itself over: it is not this command's to delete.
        SlabChildModel* model = model_;
        model_ = nullptr;
        if (control && control->progressOwner == model->ProgressOwnerId()) control->progressOwner = 0;
        model->AttachSubObject(subObjectName_, subObjectTarget, control ? &control->scene : nullptr,
                               true);
        return;
    }
    if (target_) {
        BaseSlab* slab = target_;
        target_ = nullptr;
        model_->SetSelected(false);
        model_->SetDropComplete(true);
        model_ = nullptr;
        slab->EndUndoStep();
        return;
    }
    ShowRefusal();
    FreeModel();
}
