/*
 * Models a straight staircase laid over a horizontal outline, from a walking direction, a slope
 * and a set of step parameters shared with its Step objects. UpdateSteps is the centre: it derives
 * run, height, step count, depth and step height from outline and slope, then builds the steps and
 * the bounds. Dragging corners or sides changes only the outline and clears creationDone; the
 * steps catch up when Complete runs, as on deselection. The menu, the dialog, ApplyState and
 * ReadKeyData set parameters first and call UpdateSteps or Rebuild afterwards. ChangeHeightBy
 * alters the height through the slope and may refuse.
 */
#include "building/Stairs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/StairsPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "model/SceneView.h"
#include "platform/Menu.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kStepMaterial = "textures/cement/concrete_16_im.3c_";
constexpr const char* kStringerMaterial = "textures/metal/blechmetal.3c_";
// The caption of the box that says why a height typed in Properties was not taken.
constexpr const char* kRefusedHeightCaption = "Staircase Height";

// Flags are stored as the numbers 1 and 0, and ReadKeyData takes them back with GetBool.
void WriteFlag(KeyDataList& keys, const char* key, bool flag) {
    keys.AddDouble(key, flag ? 1.0 : 0.0);
}

// A finite number read from the keys into `out`; false (out unchanged) otherwise.
bool ReadNumber(const KeyDataList& keys, const char* key, double& out) {
    double value = 0.0;
    if (!keys.GetDouble(key, value)) return false;
    if (!std::isfinite(value)) {
        theTrace().WriteFormat("Stairs: %s is not a number; kept", key);
        return false;
    }
    out = value;
    return true;
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

void Stairs::InitDefaults() {
    // The step profiles are drawn in x and z. This one is an open box running from x = 1 to x = -1
    // by way of z = 0.
    squareProfile.Clear();
    for (const Vector& p : {Vector(1, 0, 1), Vector(1, 0, 0), Vector(-1, 0, 0), Vector(-1, 0, 1)})
        squareProfile.InsertPoint(p, squareProfile.GetPrimaryCount(), false);
    roundedProfile.Clear();
    roundedProfile.InsertPoint(Vector(1, 0, 1), 0, false);
    // Thirteen points 15 degrees apart make a half circle of radius 1 about z = 0.5: from (1, 0.5)
    // through (0, -0.5) at i = 6 to (-1, 0.5). The points before and after the loop join it to z =
    // 1.
    for (int i = 0; i <= 12; ++i) {
        const double a = i * 15.0 * kPi / 180.0;
        roundedProfile.InsertPoint(Vector(std::cos(a), 0, 0.5 - std::sin(a)),
                                   roundedProfile.GetPrimaryCount(), false);
    }
    roundedProfile.InsertPoint(Vector(-1, 0, 1), roundedProfile.GetPrimaryCount(), false);
    slope = 0.5;
    width = 36.0;
    params = StepParameters{};
    params.stepHeight = 6.0;
    params.stepDepth = 12.0;
    params.stepThickness = 1.0;
    params.stepOverhang = 0.0;
    params.showRiser = true;
    // The profile, the parts and the owner are pointers into this very object, so params copied
    // from another stair would point back at that one.
    params.profile = &squareProfile;
    params.direction = Vector(1.0, 0.0, 0.0);
    params.surface = &surfacePart;
    params.edge = &edgePart;
    params.riser = &riserPart;
    params.owner = this;
    outlineList = Part::kNoList;
    stepCount = 0;
    textureU = Vector(1, 0, 0);
    textureV = Vector(0, 1, 0);
    stringerFaces = false;
    showStringers = false;
    arrowShown = false;
    // The order ties each part to its material: 0 tread surface, 1 edge, 2 riser, 3 stringer.
    // WriteObjectInformation relies on the same indices.
    Part* parts[4] = {&surfacePart, &edgePart, &riserPart, &stringerPart};
    for (int i = 0; i < 4; ++i) {
        parts[i]->material = &materials[i];
        parts[i]->SetOwner(this);
    }
    outlinePart.SetOwner(this);
}

// Gives a stair without corners or loaded materials; Clone fills such a one from the original.
Stairs::Stairs()
    : surfacePart(this, 1), edgePart(this, 2), riserPart(this, 3) {
    InitDefaults();
}

Stairs::Stairs(const Vector& point)
    : surfacePart(this, 1), edgePart(this, 2), riserPart(this, 3) {
    InitDefaults();
    Vector p = point;
    p.w = 1.0;
    // Four corners in one spot: DragCorner, called with creating set, needs all four and spreads
    // them as the pointer moves.
    for (int i = 0; i < 4; ++i) outline.InsertPoint(p, i, false);
    // The normal is given outright, because four coinciding corners span no plane to work it out
    // from.
    outline.SetNormal(Vector(0, 1, 0));
    start = end = p;
    box.min = box.max = p;
    creationDone = false;
    BaseControl* control = theControl();
    if (control && control->GetContentDomain()[0]) {
        char address[BaseControl::kPathSize];
        // Tread, edge and riser start with the same material. The address buffer is written anew
        // for each load.
        for (int i = 0; i < 3; ++i)
            materials[i].LoadFromURL(control->AttachPathToDomain(kStepMaterial, address,
                                                                 sizeof address));
        materials[3].LoadFromURL(
            control->AttachPathToDomain(kStringerMaterial, address, sizeof address));
    }
    stringerThickness = 2.0;
    showLeftStringer = showRightStringer = true;
    showMiddleStringer = showQuarterStringer = show3QuarterStringer = false;
    preserveStepDepth = false;
}

Stairs::~Stairs() {
    // An open undo step is cancelled first, while the stair it belongs to is still whole.
    if (HasOpenStep()) CancelUndoStep();
    while (LinkedListObject* step = steps.PopHead()) delete step;
    // Deleting display lists needs a current OpenGL context, which is why the menu's delete hands
    // the stair to the render thread instead of destroying it.
    if (outlineList != Part::kNoList) glDeleteLists(outlineList, 1);
    if (topRiserList != Part::kNoList) glDeleteLists(topRiserList, 1);
}

// ---- Parameters ---------------------------------------------------------------------

bool Stairs::ShowsStringerAt(int position) const {
    // Positions run from left to right, 0 to 4. SetStringerAt and the supports of the property
    // dialog use the same numbering.
    switch (position) {
        case 0: return showLeftStringer;
        case 1: return showQuarterStringer;
        case 2: return showMiddleStringer;
        case 3: return show3QuarterStringer;
        case 4: return showRightStringer;
        default: return false;
    }
}

void Stairs::SetStringerAt(int position, bool flag) {
    bool* flags[5] = {&showLeftStringer, &showQuarterStringer, &showMiddleStringer,
                      &show3QuarterStringer, &showRightStringer};
    // A position outside 0 to 4 is ignored.
    if (position >= 0 && position < 5) *flags[position] = flag;
}

// Counts the five position flags whether or not showStringers is on.
int Stairs::StringerCount() const {
    int n = 0;
    for (int i = 0; i < 5; ++i) n += ShowsStringerAt(i) ? 1 : 0;
    return n;
}

void Stairs::SetRounded(bool flag) {
    // Only the pointer changes here; callers follow with UpdateSteps so that the steps are built
    // with the new profile.
    params.profile = flag ? &roundedProfile : &squareProfile;
}

// Refuses a depth that is not finite or is too small and keeps the old one. It does not divide the
// run again, so the caller must run UpdateSteps afterwards. NaN needs its own test, since
// comparing it with the minimum gives false.
bool Stairs::SetStepDepth(double depth) {
    if (!std::isfinite(depth) || depth < kMinStepDepth) {
        theTrace().WriteFormat("Stairs: step depth %g refused", depth);
        return false;
    }
    if (depth != params.stepDepth) params.stepDepth = depth;
    return true;
}

// ---- Steps --------------------------------------------------------------------------

void Stairs::ComputeEndPoints() {
    // Finds the corners lying lowest and highest along the walking direction; of equal ones the
    // first is kept. An outline without corners leaves the old end points.
    const int count = outline.GetPrimaryCount();
    if (count == 0) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& d = params.direction;
    int low = 0, high = 0;
    double lowP = nodes[0].position.Dot(d), highP = lowP;
    for (int i = 1; i < count; ++i) {
        const double p = nodes[i].position.Dot(d);
        if (p < lowP) {
            lowP = p;
            low = i;
        }
        if (p > highP) {
            highP = p;
            high = i;
        }
    }
    start = nodes[low].position;
    Vector top = nodes[high].position;
    top.Subtract(start);
    // The end lies on the line through the start along the direction, not necessarily on a corner.
    // With direction (1, 0, 0), start (0, 0, 0) and highest corner (120, 0, 36), it is (120, 0,
    // 0). The distance between the two is therefore the true run, without any sideways part.
    const double along = top.Dot(d);
    end = start;
    end.Offset(d.x * along, d.y * along, d.z * along);
    start.w = end.w = 1.0;
}

void Stairs::UpdateBounds() {
    const int count = outline.GetPrimaryCount();
    if (count == 0) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& c0 = nodes[0].position;
    // The top is taken above corner 0, the corners then extend the box downwards and sideways. Ten
    // steps of 6 with a thickness of 1 reach 60.5 above it, and this is the height that the dialog
    // shows.
    box.min = box.max = Vector(c0.x, c0.y + stepCount * params.stepHeight +
                                          params.stepThickness * 0.5,
                               c0.z);
    for (int i = 0; i < count; ++i) ExtendMinMax(box.min, box.max, nodes[i].position);
}

int Stairs::CountSteps(double run, double depth) {
    // A depth of zero or less, a quotient that is not finite and a negative run all come to one
    // step.
    double quotient = depth > 0.0 ? run / depth : 1.0;
    if (!std::isfinite(quotient) || quotient < 0.0) quotient = 1.0;
    // A run that is a whole number of depths but for the last decimals (a run and depth
    // read back from a plan, which keeps six) counts that many steps: a depth rounded up
    // never loses one.
    quotient += kCountReach * (1.0 + quotient);
    // The limit is tested before the conversion, because converting a double too large for an int
    // is undefined.
    const int n = quotient >= kMaxSteps ? kMaxSteps : static_cast<int>(std::floor(quotient));
    // At least 1 is returned, so callers can divide by it. A run of 30 at depth 12 gives 2.5 and
    // so 2 steps; a run of 10 gives 1.
    return n < 2 ? 1 : n;
}

// Needs the outline, direction, slope and step depth to be set; the rest is derived from them in
// this order. The render lock covers the rebuilding of the step list and is released before the
// lights and the dirty marks are dealt with.
void Stairs::UpdateSteps() {
    BaseControl* control = theControl();
    {
        RenderLockScope lock(control);
        ComputeEndPoints();
        const double length = end.Distance(start);
        // A distance that is not finite counts as no run, which gives one step and a height of
        // zero.
        const double run = std::isfinite(length) ? length : 0.0;
        // The height, depth and step height worked out again from the corners, slope and
        // depth a plan or an undo record gave back (at six decimals) may stray from those
        // it gave by a few millionths: the values given are kept then, so that the stair
        // writes back what it read.
        const double reach = kKeptReach * (1.0 + run) * (1.0 + std::fabs(slope));
        const double newHeight = run * slope;
        // Written as a negated test so that a stored height of NaN, for which the comparison is
        // false, is replaced too.
        if (!(std::fabs(newHeight - height) <= reach)) height = newHeight;
        const int n = CountSteps(run, params.stepDepth);
        stepCount = n;
        // The depth is stretched so that the steps fill the run: a run of 130 at depth 12 gives 10
        // steps, and the depth becomes 13. With the depth preserved it stays 12, and the steps
        // cover 120 of the 130.
        if (!preserveStepDepth) {
            const double depth = run / n;
            if (!(std::fabs(depth - params.stepDepth) <= kKeptReach * (1.0 + depth)))
                params.stepDepth = depth;
        }
        // With slope 0.5 the run of 130 rises 65, so 10 steps are 6.5 high. The tolerance is
        // divided by n because an error in the whole height is shared among the steps.
        const double stepHeight = height / n;
        if (!(std::fabs(stepHeight - params.stepHeight) <= reach / n))
            params.stepHeight = stepHeight;

        // Existing Step objects are reused in order, missing ones are appended, and what is left
        // over is deleted below.
        LinkedListObject* node = steps.GetHead();
        for (int i = 0; i < n; ++i) {
            Step* step = static_cast<Step*>(node);
            if (node) {
                node = node->GetNext();
            } else {
                step = new Step(&params);
                steps.Append(step);
            }
            // Building starts at index 1: a stair of 10 steps builds 1 to 9.
            if (i >= 1) step->Build(outline, start, i);
        }
        while (node) {
            // The successor is fetched before the node is removed and deleted.
            LinkedListObject* next = node->GetNext();
            steps.Remove(node);
            delete node;
            node = next;
        }
        // Comes last because the top of the box depends on the step count and step height just
        // found.
        UpdateBounds();
    }
    FlagOverlappingLights();
    MarkDirty();
}

void Stairs::HideArrow() {
    arrowShown = false;
    BaseControl* control = theControl();
    // The arrow model belongs to the control, not to the stair. All flag bits set hide it, and
    // kToggleArrow clears them to show it.
    if (control && control->arrowModels[0]) control->arrowModels[0]->SetFlags(0xFFFFFFFFu);
}

void Stairs::Complete() {
    UpdateSteps();
    // Set after the steps exist, as GetWalkingSlope and the visibility test take this flag to mean
    // a finished stair.
    creationDone = true;
    // The views may have hidden the flat outline behind what covers it (the floor it was
    // drawn on); the steps rise above that, and each view looks again at its next frame.
    SetFlags(0);
}

void Stairs::Rebuild() {
    HideArrow();
    Complete();
}

void Stairs::MarkDirty() {
    RenderableObject::MarkDirty();
    // The areas are summed anew on every call, so a change to the steps reaches the material
    // report only through here.
    stepArea = riserArea = 0.0;
    for (LinkedListObject* node = steps.GetHead(); node; node = node->GetNext()) {
        auto* step = static_cast<Step*>(node);
        step->MarkDirty();
        step->dirty = true;
        if (!step->HasTread()) continue;
        stepArea += step->treadOutline.GetArea();
        // A riser reaches up to the middle of the tread: with a step height of 6 and a thickness
        // of 1, the outline's perimeter is multiplied by 5.5.
        riserArea += step->riserOutline.GetPerimeter(true) *
                     (params.stepHeight - params.stepThickness * 0.5);
    }
}

// A positive delta lowers the stair, a negative one raises it. The same number of steps is tried
// first; if they would be too low or too high, the run is divided anew. On refusal the slope and
// step height are put back and false is returned.
bool Stairs::ChangeHeightBy(double delta) {
    if (IsLocked() || !std::isfinite(delta)) return false;
    const double length = end.Distance(start);
    // A stair without a run or without steps has no slope to change.
    if (!(length > 0.0) || stepCount < 1) return false;
    // A run of 120 with 10 steps, slope 0.5 and delta 12 gives slope 0.4 and a step height of 4.8.
    // UpdateSteps works from the slope; the step height is altered here for the test against the
    // limits.
    const double slopeChange = delta / length;
    const double heightChange = delta / stepCount;
    slope -= slopeChange;
    params.stepHeight -= heightChange;
    if (params.stepHeight >= kLowestStepHeight && params.stepHeight <= kHighestStepHeight) {
        UpdateSteps();
        ShowMeasurements(&heightHandle);
        return true;
    }
    // The steps would be too low or too high: a new depth gives the run fewer or more of
    // them. The height handle crosses the limit by a little, and a step and a half less or
    // more serves; a height typed at once may need more steps than that, as many as bring
    // the step height back within the limits.
    const bool tooLow = params.stepHeight < kLowestStepHeight;
    const double newHeight = length * slope;
    // The half keeps the quotient well between two whole numbers. On a run of 120 with 10 steps,
    // 120 / 8.5 leads to 8 steps and 120 / 11.5 to 11.
    double d = tooLow ? length / (stepCount - 1.5) : length / (stepCount + 1.5);
    const double reached = newHeight / CountSteps(length, d);
    if (!(reached >= kLowestStepHeight - 1e-9 && reached <= kHighestStepHeight + 1e-9)) {
        // Too low: the largest number of steps that still have the least height. Too high: the
        // smallest number that stay within the greatest height. The small margins keep an exact
        // multiple from slipping to the next count.
        const double count = tooLow ? std::floor(newHeight / kLowestStepHeight + 1e-9)
                                    : std::ceil(newHeight / kHighestStepHeight - 1e-9);
        // A new height below a single lowest step gives a count of 0; the NaN then makes the test
        // below refuse it.
        d = count >= 1.0 ? length / count : std::nan("");
    }
    // The shallow limit holds only when raising and the deep one only when lowering, so a stair
    // already past a limit can still be changed back towards it. A preserved depth rules out any
    // new division.
    const bool refused = preserveStepDepth || !std::isfinite(d) || d < kMinStepDepth ||
                         (d < kShallowestDepth && delta < 0.0) ||
                         (d > kDeepestDepth && delta > 0.0);
    if (refused) {
        // Only these two values were changed so far, so adding the changes back is enough to undo
        // the attempt.
        slope += slopeChange;
        params.stepHeight += heightChange;
        return false;
    }
    params.stepDepth = d;
    UpdateSteps();
    ShowMeasurements(&heightHandle);
    return true;
}

// Chooses the text by the handle: the height handle shows the height of the box, the control's
// lift handle its lower edge, and an edge of a four-cornered outline its length and width.
void Stairs::ShowMeasurements(PickableObject* handle) {
    if (!handle || !handle->HasType(TypeBit::kOutlineNode | TypeBit::kOutlineEdge)) return;
    BaseControl* control = theControl();
    if (!control || !control->activeWindow) return;
    if (handle == &heightHandle) {
        ShowLengthInStatusBar("Height : ", box.max.y - box.min.y, kNoSecondLength);
        return;
    }
    if (handle == &control->liftHandle) {
        ShowLengthInStatusBar("Altitude : ", box.min.y, kNoSecondLength);
        return;
    }
    if (!handle->HasType(TypeBit::kOutlineEdge) || outline.GetPrimaryCount() != 4) return;
    const OutlinePoint* n = outline.GetPrimaryPoints();
    auto diff = [](const Vector& a, const Vector& b) {
        Vector d = a;
        d.Subtract(b);
        return d;
    };
    const Vector& c0 = n[0].position;
    const Vector& c1 = n[1].position;
    const Vector& c2 = n[2].position;
    const Vector& c3 = n[3].position;
    // A dot product near zero means a right angle. Length and width are shown only when the angles
    // at corners 1 and 3 are both right.
    if (std::fabs(diff(c0, c1).Dot(diff(c2, c1))) < 0.0001 &&
        std::fabs(diff(c0, c3).Dot(diff(c2, c3))) < 0.0001)
        ShowLengthInStatusBar("", c0.Distance(c3), c0.Distance(c1));
}

// ---- Scene --------------------------------------------------------------------------

bool Stairs::RemoveFromList(LinkedList& list) {
    // A locked stair stays in its list; the menu's delete stops on this false.
    if (IsLocked()) return false;
    return UndoableObject::RemoveFromList(list);
}

bool Stairs::SetSelected(bool flag) {
    if (!flag) {
        HideArrow();
        // Letting go of a stair being drawn completes it; undo and redo letting go of it
        // put back what the record holds instead. The completion is an edit that undo
        // takes back and redo makes again: let go of by an edit (a duplicate made of it,
        // say), it is recorded with that edit; let go of by a click elsewhere, as an undo
        // step of its own. A stair the scene no longer holds (deleted) records nothing.
        BaseControl* control = theControl();
        if (selected && !creationDone && !(control && control->IsRestoringUndo())) {
            // Opens a step of its own only for a stair in the scene with no step already open, so
            // that a completion inside another edit is not recorded twice.
            const bool record = control && GetOwner() == &control->scene && !HasOpenStep();
            if (record) {
                control->BeginUndoGroup();
                BeginUndoStep();
            }
            Rebuild();
            if (record) {
                EndUndoStep();
                control->EndUndoGroup();
            }
        }
    }
    // Stored last, because the test above needs to know whether the stair was selected until now.
    selected = flag ? 1 : 0;
    return flag;
}

// Moves corners, end points, bounds and steps by the same offset, so nothing has to be counted or
// built again. w is set back to 1, whatever the additions made of it.
void Stairs::Translate(const Vector& offset) {
    box.min.Add(offset);
    box.max.Add(offset);
    box.min.w = box.max.w = 1.0;
    start.Add(offset);
    end.Add(offset);
    start.w = end.w = 1.0;
    outline.Translate(offset.x, offset.y, offset.z);
    for (LinkedListObject* node = steps.GetHead(); node; node = node->GetNext())
        static_cast<Step*>(node)->Translate(offset);
    MarkDirty();
}

bool Stairs::IsPositionValid() {
    return outline.IsSimple();
}

bool Stairs::Offset(double dx, double dy, double dz) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return false;
    // A downward move may not take the bottom below zero: with the bottom at 5, a dy of -6 is
    // refused. Level and upward moves pass even when the stair is already below.
    if (dy < 0.0 && box.min.y + dy < 0.0) return false;
    Translate(Vector(dx, dy, dz));
    FlagOverlappingLights();
    return true;
}

RenderableObject* Stairs::Clone() {
    return Clone(false, false);
}

// The copy is filled from this stair while the render lock is held. Unless insert is set it
// belongs to no scene and is the caller's to keep; with offset it stands 200 units along x, clear
// of its origin.
Stairs* Stairs::Clone(bool offset, bool insert) {
    RenderLockScope lock;
    auto* copy = new Stairs;
    RestoreInto(*copy, true, false);
    BaseControl* control = theControl();
    if (insert && control) control->scene.Append(copy);
    if (offset) copy->Offset(200.0, 0.0, 0.0);
    return copy;
}

// Gives false and leaves the outputs untouched until the steps are finished. The rise is per unit
// of run, so 0.5 climbs 1 for every 2 walked.
bool Stairs::GetWalkingSlope(Vector& origin, Vector& run, double& rise) const {
    if (!creationDone || stepCount < 1) return false;
    origin = start;
    run = params.direction;
    rise = slope;
    return true;
}

// ---- Keys ---------------------------------------------------------------------------

void Stairs::WriteKeyData() {
    // The keys of an earlier call are thrown away and built afresh.
    delete element;
    element = new KeyDataSublist("Stairs");
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("rounded", IsRounded() ? "yes" : "no");
    outline.Save(keys, "outline");
    keys.AddDouble("transactionObjectId", GetObjectId());
    keys.AddDouble("slope", slope);
    params.direction.WriteChild(keys, "StairDirection");
    // Height, step depth and step height are written beside the slope they could be derived from;
    // on reading, UpdateSteps keeps them if they agree closely enough.
    keys.AddDouble("height", height);
    keys.AddDouble("stepDepth", params.stepDepth);
    keys.AddDouble("stepHeight", params.stepHeight);
    WriteFlag(keys, "showRiser", params.showRiser);
    keys.AddDouble("stepThickness", params.stepThickness);
    keys.AddDouble("stepOverhang", params.stepOverhang);
    keys.AddDouble("stringerThickness", stringerThickness);
    WriteFlag(keys, "showStringers", showStringers);
    WriteFlag(keys, "showLeftStringer", showLeftStringer);
    WriteFlag(keys, "showRightStringer", showRightStringer);
    WriteFlag(keys, "showMiddleStringer", showMiddleStringer);
    WriteFlag(keys, "showQuarterStringer", showQuarterStringer);
    WriteFlag(keys, "show3QuarterStringer", show3QuarterStringer);
    WriteFlag(keys, "preserveStepDepth", preserveStepDepth);
    surfacePart.SaveMaterial(keys, "stepSurface");
    edgePart.SaveMaterial(keys, "stepEdge");
    riserPart.SaveMaterial(keys, "stepRiser");
    stringerPart.SaveMaterial(keys, "stringer");
    WriteFlag(keys, "creationDone", creationDone);
}

// A missing key leaves the present value as it is. The values are all gathered before Rebuild,
// since that derives the steps from them together.
bool Stairs::ReadKeyData(KeyDataList& keys) {
    if (const char* rounded = keys.GetString("rounded"))
        SetRounded(strcasecmp(rounded, "yes") == 0);
    // A missing sublist comes back as one shared empty list, so comparing with it tells whether an
    // outline was given at all.
    if (keys.GetSublist("outline") != KeyDataList::SharedEmpty()) {
        outline.Load(keys, "outline");
        if (outline.GetPrimaryCount() > 0 && outline.GetPrimaryCount() < 3) {
            theTrace().Write("Stairs: an outline of fewer than three corners was dropped");
            outline.Clear();
        }
    }
    ReadNumber(keys, "slope", slope);
    if (keys.GetSublist("StairDirection") != KeyDataList::SharedEmpty()) {
        Vector d = params.direction;
        d.ReadChild(keys, "StairDirection");
        // The direction is laid flat and brought to length 1: (3, 5, 4) becomes (0.6, 0, 0.8). A
        // purely vertical one has no length left and the old direction stays.
        d.y = 0.0;
        const double length = std::sqrt(d.x * d.x + d.z * d.z);
        if (IsFinite(d) && length > 1e-9) {
            params.direction = Vector(d.x / length, 0.0, d.z / length);
        } else {
            theTrace().Write("Stairs: a direction without length was not taken");
        }
    }
    ReadNumber(keys, "height", height);
    double depth = params.stepDepth;
    if (ReadNumber(keys, "stepDepth", depth)) SetStepDepth(depth);
    ReadNumber(keys, "stepHeight", params.stepHeight);
    ReadNumber(keys, "stepThickness", params.stepThickness);
    keys.GetBool("showRiser", params.showRiser);
    ReadNumber(keys, "stepOverhang", params.stepOverhang);
    ReadNumber(keys, "stringerThickness", stringerThickness);
    keys.GetBool("showStringers", showStringers);
    keys.GetBool("showLeftStringer", showLeftStringer);
    keys.GetBool("showRightStringer", showRightStringer);
    keys.GetBool("showMiddleStringer", showMiddleStringer);
    keys.GetBool("showQuarterStringer", showQuarterStringer);
    keys.GetBool("show3QuarterStringer", show3QuarterStringer);
    surfacePart.Load(*keys.GetSublist("stepSurface"));
    edgePart.Load(*keys.GetSublist("stepEdge"));
    riserPart.Load(*keys.GetSublist("stepRiser"));
    stringerPart.Load(*keys.GetSublist("stringer"));
    keys.GetBool("preserveStepDepth", preserveStepDepth);
    // Rebuild marks the stair as finished, so the flag is read into a local first and a false one
    // is put back afterwards. A stair saved half drawn thus stays half drawn.
    bool done = creationDone;
    keys.GetBool("creationDone", done);
    Rebuild();
    if (!done) creationDone = false;
    // Keys hold doubles, and converting one outside the range of the unsigned id would be
    // undefined; such an id is left out.
    double id = 0.0;
    if (keys.GetDouble("transactionObjectId", id) && std::isfinite(id) && id >= 0.0 &&
        id <= static_cast<double>(UINT32_MAX))
        SetObjectId(static_cast<TransactionId>(id));
    LoadInformation(keys);
    return true;
}

void Stairs::WriteObjectInformation(std::string& buffer) {
    char head[512];
    // The areas are those of the last MarkDirty. snprintf cuts a text too long for the buffer
    // instead of writing past its end.
    std::snprintf(head, sizeof head,
                  "<stairs stepCount=\"%i\" stepArea=\"%f\" riserArea=\"%f\" stringerCount=\"%i\" "
                  "stepHeight=\"%f\" stepDepth=\"%f\">",
                  stepCount, stepArea, riserArea, StringerCount(), params.stepHeight,
                  params.stepDepth);
    buffer += head;
    materials[0].WriteXML(buffer, "stepMaterial", false, stepArea);
    materials[2].WriteXML(buffer, "riserMaterial", false, riserArea);
    materials[3].WriteXML(buffer, "stringerMaterial", false, 0.0);
    WriteObjectInformationXml(buffer, information);
    buffer += "</stairs>";
}

// ---- Menu, dialog and defaults ------------------------------------------------------

void Stairs::BuildPropertyMenu(platform::Menu& menu) {
    AppendMenuItems(menu);
    menu.AppendItem(kRoundFronts, "Round Fronts", IsRounded());
    menu.AppendItem(kBuildSupportWalls, "Build Support Walls");
    menu.AppendSeparator();
    // The check mark stands for hidden, so the flags, which mean shown, are turned round for both
    // entries.
    menu.AppendItem(kHideRisers, "Hide Risers", !params.showRiser);
    menu.AppendItem(kHideSupportBeams, "Hide Support Beams", !showStringers);
    menu.AppendSeparator();
}

bool Stairs::ProcessPropertyMenu(uint32_t id) {
    if (UndoableObject::ProcessPropertyMenu(id)) return true;
    BaseControl* control = theControl();
    switch (id) {
        case 102:
            // The step stays open for as long as the dialog does, so several uses of Apply come to
            // one undo step.
            BeginUndoStep();
            ShowPropertyDialog();
            EndUndoStep();
            return true;
        case 104: {
            // The control drops its handles before the stair leaves the scene, so that none goes
            // on pointing at it.
            if (control) control->ReleaseHandles();
            // A locked stair is not removed; the command still counts as handled.
            if (!control || !RemoveFromList(control->scene)) return true;
            EndUndoStep();
            control->RebuildDisplayData();
            // The render thread destroys it on its turn.
            control->deletedObjects.Append(this);
            return true;
        }
        case kBuildSupportWalls:
            BeginUndoStep();
            BuildSupportWalls();
            EndUndoStep();
            return true;
        case kHideRisers:
            BeginUndoStep();
            // Showing or hiding risers leaves the step shapes as they are, so marking them dirty
            // is enough. Round fronts change the profile and need UpdateSteps.
            params.showRiser = !params.showRiser;
            EndUndoStep();
            MarkDirty();
            return true;
        case kRoundFronts:
            BeginUndoStep();
            SetRounded(!IsRounded());
            UpdateSteps();
            EndUndoStep();
            return true;
        case kHideSupportBeams:
            BeginUndoStep();
            showStringers = !showStringers;
            EndUndoStep();
            MarkDirty();
            return true;
        case kToggleArrow: {
            // The arrow can be shown only for a selected stair, and toggling it records no undo
            // step.
            arrowShown = selected ? !arrowShown : false;
            if (control && control->arrowModels[0])
                control->arrowModels[0]->SetFlags(arrowShown ? 0u : 0xFFFFFFFFu);
            return true;
        }
        default:
            return TopLevelObject::OnCommand(id);
    }
}

void Stairs::ShowPropertyDialog() {
    // A stair whose steps were never counted shows the height they come to.
    if (stepCount < 1) UpdateSteps();
    StairsPropertyDialog dialog(this);
    // The height comes from the box and so includes half a tread's thickness. OnDialogNotify
    // measures the typed height against the same figure, so the two must stay alike.
    dialog.SetStairHeight(box.max.y - box.min.y);
    dialog.SetStepDepth(params.stepDepth);
    dialog.SetStepOverhang(params.stepOverhang);
    dialog.SetStepThickness(params.stepThickness);
    dialog.SetPreserveStepDepth(preserveStepDepth);
    dialog.SetRounded(IsRounded());
    dialog.SetShowRiser(params.showRiser);
    dialog.ShowStepHeight(params.stepHeight);
    dialog.SetShowStringers(showStringers);
    dialog.SetShowLeftStringer(showLeftStringer);
    dialog.SetShowQuarterStringer(showQuarterStringer);
    dialog.SetShowMiddleStringer(showMiddleStringer);
    dialog.SetShow3QuarterStringer(show3QuarterStringer);
    dialog.SetShowRightStringer(showRightStringer);
    dialog.SetStringerThickness(stringerThickness);
    dialog.Show();
}

int Stairs::OnDialogNotify(Dialog* dialog, int code) {
    auto* values = dynamic_cast<StairsPropertyDialog*>(dialog);
    // Anything but code 1 from a stairs dialog is ignored.
    if (!values || code != 1) return 0;
    using Fields = StairsPropertyDialog;
    // Only what the person changed is taken: the dialog's step depth and step height are
    // what the stair had worked out when it opened, and the stair works them out again
    // from what was changed.
    bool changed = false;
    if (values->Changed(Fields::kOverhang) && std::isfinite(values->stepOverhang) &&
        values->stepOverhang >= 0.0f) {
        params.stepOverhang = values->stepOverhang;
        changed = true;
    }
    if (values->Changed(Fields::kThickness) && std::isfinite(values->stepThickness) &&
        values->stepThickness >= 0.0f) {
        params.stepThickness = values->stepThickness;
        changed = true;
        // The height the person sees and types includes half a tread's thickness.
        UpdateBounds();
    }
    if (values->Changed(Fields::kLock)) {
        preserveStepDepth = values->preserveStepDepth;
        changed = true;
    }
    if (values->Changed(Fields::kShowRisers)) {
        params.showRiser = values->showRisers;
        changed = true;
    }
    if (values->Changed(Fields::kShowSupports)) {
        showStringers = values->showSupports;
        changed = true;
    }
    // The field numbers of the five supports follow one another in the order of the stringer
    // positions.
    for (int i = 0; i < 5; ++i) {
        if (!values->Changed(Fields::kFirstSupport + i)) continue;
        SetStringerAt(i, values->supports[i]);
        changed = true;
    }
    // Supports need a thickness above zero, while overhang and tread thickness may be zero.
    if (values->Changed(Fields::kSupportThickness) && std::isfinite(values->supportThickness) &&
        values->supportThickness > 0.0f) {
        stringerThickness = values->supportThickness;
        changed = true;
    }
    if (values->Changed(Fields::kRound)) {
        SetRounded(values->rounded);
        changed = true;
    }
    // A new depth divides the run anew before a new height is fitted to the steps, so
    // that the height's limits on the step height hold for the steps the stair ends with.
    if (values->Changed(Fields::kStepDepth) && SetStepDepth(values->stepDepth)) {
        UpdateSteps();
        changed = true;
    }
    std::string refusal;
    if (values->Changed(Fields::kStairHeight)) {
        // Present height minus typed height: 60.5 now and 66.5 typed give -6, which raises the
        // stair by 6.
        const double delta = box.max.y - box.min.y - values->stairHeight;
        if (ChangeHeightBy(delta))
            changed = true;
        else
            refusal = WhyHeightRefused(delta);
    }
    // Overhang, thickness and profile also shape the steps, so they are rebuilt even when neither
    // depth nor height was touched.
    if (changed) UpdateSteps();
    // The dialog, still open after Apply, shows what the values came to.
    values->SetStairHeight(box.max.y - box.min.y);
    values->SetStepDepth(params.stepDepth);
    values->ShowStepHeight(params.stepHeight);
    // The person typed the height: the dialog says why the stair kept its own. (The
    // prompt bar is no place for it: a selected wall, floor or piece of furniture writes
    // its measurements there at every frame, and the floor's label covers its end.)
    if (!refusal.empty()) values->ShowMessage(kRefusedHeightCaption, refusal);
    return 0;
}

// Called after ChangeHeightBy has returned false with the same delta. The lock is asked about
// first, then the preserved depth, and only then does the sign of delta tell lowering from
// raising.
std::string Stairs::WhyHeightRefused(double delta) const {
    if (IsLocked()) return "Height not changed: the stair is locked.";
    const std::string low = FormatLength(kLowestStepHeight, false, 6);
    const std::string high = FormatLength(kHighestStepHeight, false, 6);
    if (preserveStepDepth)
        return "Height not changed: with the step depth kept, its steps would be lower than " +
               low + " or higher than " + high + ". Clear Keep to let the depth change.";
    // A lower stair needs fewer, deeper steps; a higher one more, shallower steps.
    if (delta > 0.0)
        return "Height not changed: the stair is too long to rise so little in steps at least " +
               low + " high and at most " + FormatLength(kDeepestDepth, false, 6) +
               " deep. Make it shorter first.";
    return "Height not changed: the stair is too short to rise so high in steps at most " + high +
           " high and at least " + FormatLength(kShallowestDepth, false, 6) +
           " deep. Make it longer first.";
}

void Stairs::ApplyState() {
    // Numbers are taken only when finite and within range; a bad one leaves the stair's own value
    // in place.
    const double overhang = state.GetDouble(2);
    if (std::isfinite(overhang) && overhang >= 0.0) params.stepOverhang = overhang;
    const double thickness = state.GetDouble(3);
    if (std::isfinite(thickness) && thickness >= 0.0) params.stepThickness = thickness;
    const double newWidth = state.GetDouble(4);
    // This width is used by DragCorner while a stair is being drawn; corners already laid do not
    // move.
    if (std::isfinite(newWidth) && newWidth > 0.0) width = newWidth;
    const double newHeight = state.GetDouble(5);
    if (std::isfinite(newHeight) && newHeight > 0.0)
        ChangeHeightBy(box.max.y - box.min.y - newHeight);
    // Set after the height was fitted, so the fit above worked with the earlier depth and keep
    // flag; the final UpdateSteps counts the steps from this depth.
    SetStepDepth(state.GetDouble(1));
    showLeftStringer = state.GetBoolean(0);
    showRightStringer = state.GetBoolean(1);
    showMiddleStringer = state.GetBoolean(2);
    showQuarterStringer = state.GetBoolean(3);
    show3QuarterStringer = state.GetBoolean(4);
    showStringers = state.GetBoolean(5);
    params.showRiser = state.GetBoolean(6);
    preserveStepDepth = state.GetBoolean(7);
    const double beam = state.GetDouble(6);
    if (std::isfinite(beam) && beam > 0.0) stringerThickness = beam;
    SetRounded(state.GetInteger(0) != 0);
    UpdateSteps();
}

// ---- Parts --------------------------------------------------------------------------

int Stairs::PartIndexOf(const Part* part) const {
    // The numbers 1 to 3 match those given to the parts in the constructors, and StairPartAt turns
    // them back. Zero stands for anything else, the stringer part included.
    if (part == &surfacePart) return 1;
    if (part == &edgePart) return 2;
    if (part == &riserPart) return 3;
    return 0;
}

StairPart* Stairs::StairPartAt(int i) {
    switch (i) {
        case 1: return &surfacePart;
        case 2: return &edgePart;
        case 3: return &riserPart;
        default: return nullptr;
    }
}

void Stairs::SetMaterialAll(KeyDataList& element, const Vector* point) {
    stringerPart.Load(element);
    surfacePart.Load(element);
    edgePart.Load(element);
    riserPart.Load(element);
    // Materials keep no reference point of their own: the texture coordinates of the
    // stair's faces start from its corners.
    (void)point;
}

void Stairs::SetPartColor(double r, double g, double b, double a) {
    stringerPart.SetColor(r, g, b, a);
    surfacePart.SetColor(r, g, b, a);
    edgePart.SetColor(r, g, b, a);
    riserPart.SetColor(r, g, b, a);
}

// ---- Shape editing ------------------------------------------------------------------

void Stairs::DragCorner(const ViewProjection& view, int x, int y, OutlinePoint* corner,
                        bool creating, bool snap) {
    // With creating set, the whole outline is laid out again from its first edge to the pointer;
    // otherwise one corner moves and the steps wait.
    if (IsLocked() || outline.GetPrimaryCount() < 2) return;
    if (creating) {
        OutlinePoint* n = outline.GetPrimaryPoints();
        Vector p;
        // The pointer is projected onto the level plane through corner 0; if the ray misses it,
        // the outline stays as it was.
        if (!outline.ScreenToPlaneThrough(view, x, y, n[0].position, Vector(0, 1, 0), p)) return;
        p.y = n[0].position.y;
        // The middle of the first edge is the foot of the stair. It stays put during the drag,
        // because corners 0 and 1 are laid symmetrically about it each time.
        const Vector m = n[0].position.Midpoint(n[1].position);
        Vector d(p.x - m.x, 0.0, p.z - m.z);
        if (snap) {
            const double a = std::atan2(d.z, d.x);
            // Rounds to the nearest 45 degrees and keeps the length: 30 degrees becomes 45, and 20
            // becomes 0.
            const double snapped = std::floor((a + kPi / 8.0) * 4.0 / kPi) * kPi / 4.0;
            const double length = std::sqrt(d.x * d.x + d.z * d.z);
            d = Vector(length * std::cos(snapped), 0.0, length * std::sin(snapped));
            p = Vector(m.x + d.x, m.y, m.z + d.z);
        }
        const double length = std::sqrt(d.x * d.x + d.z * d.z);
        // With the pointer on the foot itself there is no direction to take, so nothing changes.
        if (!(length > 1e-9)) return;
        params.direction = Vector(d.x / length, 0.0, d.z / length);
        const Vector& dir = params.direction;
        // Half the width, at right angles to the direction. Direction (1, 0, 0) and width 36 give
        // (0, 0, 18), so corners 0 and 3 lie at z - 18 and corners 1 and 2 at z + 18.
        const Vector w(-dir.z * width / 2.0, 0.0, dir.x * width / 2.0);
        if (outline.GetPrimaryCount() >= 4) {
            n[0].position = Vector(m.x - w.x, m.y, m.z - w.z);
            n[1].position = Vector(m.x + w.x, m.y, m.z + w.z);
            n[2].position = Vector(p.x + w.x, m.y, p.z + w.z);
            n[3].position = Vector(p.x - w.x, m.y, p.z - w.z);
        }
        outline.normalFixed = false;
        outline.ComputeNormal();
        outline.Refresh();
        ShowMeasurements(n[0].edge);
    } else {
        const int index = outline.IndexOfPrimary(corner);
        if (index < 0) return;
        const Vector before = corner->position;
        outline.MovePoint(view, x, y, corner);
        // A move that makes the outline cross itself is taken back; the corner is reached by its
        // index, with the position kept from before.
        if (!outline.IsSimple()) {
            outline.GetPrimaryPoints()[index].position = before;
            outline.Refresh();
        }
        // Marks the steps as out of date. They are not rebuilt during the drag; letting go of the
        // selection completes the stair.
        creationDone = false;
    }
    ComputeEndPoints();
    UpdateBounds();
    MarkDirty();
}

void Stairs::DragSide(const ViewProjection& view, int x, int y, int x0, int y0,
                      OutlinePoint* corner) {
    if (IsLocked()) return;
    const int index = outline.IndexOfPrimary(corner);
    if (index < 0) return;
    OutlinePoint* next = outline.GetNextPoint(corner, true);
    if (!next) return;
    outline.DragEdge(view, x, y, x0, y0, corner, next, true);
    if (!outline.IsSimple()) {
        OutlinePoint* a = &outline.GetPrimaryPoints()[index];
        // The crossing outline is put right by dragging the same edge back, with the two pointer
        // positions exchanged.
        outline.DragEdge(view, x0, y0, x, y, a, outline.GetNextPoint(a, true), true);
    } else {
        ComputeEndPoints();
        UpdateBounds();
        MarkDirty();
    }
    creationDone = false;
    ShowMeasurements(outline.GetPrimaryPoints()[index].edge);
}

OutlinePoint* Stairs::InsertCorner(const ViewProjection& view, int x, int y) {
    if (IsLocked()) return nullptr;
    OutlinePoint* node = outline.InsertScreenPoint(view, x, y, false);
    if (!node) return nullptr;
    creationDone = false;
    if (outline.IsSimple()) {
        MarkDirty();
        return node;
    }
    // A corner that would make the outline cross itself is taken out again, and the caller gets
    // null.
    outline.DeletePoint(node);
    return nullptr;
}

bool Stairs::DeleteCorner(OutlinePoint* corner) {
    if (IsLocked()) return false;
    // Fewer than three corners enclose nothing.
    if (outline.IndexOfPrimary(corner) < 0 || outline.GetPrimaryCount() <= 3) return false;
    // The steps still follow the old outline and are made anew when the stair is completed.
    creationDone = false;
    MarkDirty();
    return outline.DeletePoint(corner);
}

void Stairs::RotateDirection(double angle) {
    if (IsLocked() || !std::isfinite(angle)) return;
    // Turns the walking direction under an unchanged outline, so start and run may differ
    // afterwards; the steps wait for completion.
    params.direction.RotateAboutAxisIndex(angle, 1);
    creationDone = false;
    ComputeEndPoints();
}

void Stairs::RotateAbout(double angle, const Vector& centre) {
    if (IsLocked() || !std::isfinite(angle)) return;
    // Direction and corners turn by the same angle, so the run keeps its length. The steps are
    // rebuilt at once and creationDone is left as it was.
    params.direction.RotateAboutAxisIndex(angle, 1);
    OutlinePoint* n = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        Vector p = n[i].position;
        // Each corner is moved so that the centre lies at the origin, turned about the vertical
        // axis and moved back.
        p.Subtract(centre);
        p.RotateAboutAxisIndex(angle, 1);
        p.Add(centre);
        n[i].position = p;
    }
    outline.Refresh();
    UpdateSteps();
}

// ---- Visibility ---------------------------------------------------------------------

bool Stairs::IsShownInCurrentView() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    // Without a current view a visible stair counts as shown. With one, the tests below run in
    // order and the first that applies decides.
    bool shown = true;
    if (!IsVisible()) {
        shown = false;
    } else if (view) {
        RenderState& render = view->GetRenderState();
        // A type bit set in this mask hides that type in the view.
        if (render.GetBoolean(9) || (render.GetInt64(0) & TypeMask::kStairs)) {
            shown = false;
        } else if (!creationDone && view != control->GetMainView()) {
            // A stair still being drawn appears in the main view alone.
            shown = false;
        } else if (creationDone && render.GetInteger(0) == 1 &&
                   !control->globalState.GetBoolean(6) && !IsInVisibleHeightRange()) {
            // Applies to finished stairs outside the visible height range, in views where integer
            // 0 is 1 and global flag 6 is off.
            shown = false;
        } else {
            shown = RenderableObject::IsShownInCurrentView();
        }
    }
    // The answer is also stored in both members, so they hold the result for the view asked about
    // last.
    drawn = shown ? 1 : 0;
    shownInView = drawn;
    return shown;
}
