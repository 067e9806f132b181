/*
 * Copies the material of one part to others by clicks. OnLButtonUp turns a left release into a
 * list of picked objects and hands it to ClickHits, whose course depends on held_: while it is 0
 * the part's material is written to keys and kept, afterwards those keys go on the clicked part
 * and, with Alt, on the whole stairs or slab. held_ and heldMaterial_ must change together,
 * because the applying branch dereferences heldMaterial_ on the strength of held_ alone. Applying
 * runs inside one undo group.
 */
#include "interaction/EyeDropperMode.h"

#include "building/Stairs.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/BaseCommandHandler.h"
#include "interaction/MaterialCommand.h"
#include "model/Part.h"
#include "render/Material.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// The slab and stairs bits are both contained in kSurfaceKinds (0x2060000801 has 0x1 and
// 0x20000000 set); the part bit 0x4000 is not.
constexpr uint64_t kSlabBit = 0x1;
constexpr uint64_t kPartBit = 0x4000;
constexpr uint64_t kStairsBit = 0x20000000;
constexpr uint32_t kLockedQuestion = 262;

platform::Cursor ResourceCursor(int id) {
    return platform::Cursor{platform::CursorShape::Resource, id};
}

// 1 for a part of an object that is no surface kind, else 0.
int32_t KindOf(Part& part) {
    // A part without an owner gives 1 as well.
    RenderableObject* owner = part.GetOwnerObject();
    return owner && owner->HasType(EyeDropperMode::kSurfaceKinds) ? 0 : 1;
}

}  // namespace

void EyeDropperMode::Activate() {
    defaultCursor = ResourceCursor(kEmptyCursor);
    UseCursor(defaultCursor);
    held_ = 0;
    heldMaterial_.reset();
}

void EyeDropperMode::Deactivate() {
    heldMaterial_.reset();
    held_ = 0;
}

void EyeDropperMode::OnSingleClick(intptr_t) {
    Input().rememberedPart = 0;
}

void EyeDropperMode::OnLButtonUp(intptr_t packedPoint) {
    // Read before the base handler, which processes the release and may change the button state.
    const bool wasDown = Input().left != 0;
    MouseHandler::OnLButtonUp(packedPoint);
    if (!wasDown) return;
    MouseInput& in = Input();
    in.rememberedPart = 0;
    if (in.right || in.space) return;
    Window* window = ActiveWindow();
    if (!window) return;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    std::vector<PickableObject*> hits;
    {
        // The lock covers the pick and the lookup of its objects; it is let go before ClickHits
        // takes its own.
        RenderLockScope hold;
        const int count = window->ProcessSelectionBuffer(point.x, point.y);
        // The object clicked comes first and its part last: a pick of fewer names is no
        // part of anything.
        if (count < 2) return;
        for (int i = 0; i < count; ++i) {
            PickableObject* object = window->GetPickedObject(i);
            // A missing object ends the list early, so the last entry need not be a part;
            // ClickHits tests that itself.
            if (!object) break;
            hits.push_back(object);
        }
    }
    ClickHits(hits);
}

void EyeDropperMode::ClickHits(const std::vector<PickableObject*>& hits) {
    BaseControl* control = theControl();
    if (!control || hits.empty()) return;
    auto* part = dynamic_cast<Part*>(hits.back());
    if (!part || !hits.back()->HasType(kPartBit) || !part->material) return;

    if (!held_) {
        RenderLockScope hold(control);
        sourceKind_ = KindOf(*part);
        KeyDataList written;
        part->material->WriteKeyData(written);
        KeyDataList* taken = written.TakeSublist("Material");
        // The shared empty list must not get into heldMaterial_, which would delete it. With
        // nothing taken, held_ stays 0 and the next click tries to load again.
        if (!taken || taken == KeyDataList::SharedEmpty()) return;
        heldMaterial_.reset(taken);
        held_ = 1;
        defaultCursor = ResourceCursor(kLoadedCursor);
        UseCursor(defaultCursor);
        return;
    }

    const MouseInput& in = Input();
    control->globalState.SetBoolean(0, true);
    // The code down to EndUndoGroup has no return; one added in between would leave the group
    // open.
    control->BeginUndoGroup();
    auto* undoable = dynamic_cast<UndoableObject*>(hits[0]);
    {
        RenderLockScope hold(control);
        targetKind_ = KindOf(*part);
        // Copied before the keys are applied, since applying them can overwrite it.
        const Vector granularity = part->material->granularity;
        auto* renderable = dynamic_cast<RenderableObject*>(hits[0]);
        const bool locked = renderable && renderable->IsLocked();
        // An unlocked object is painted without a question. A locked one is asked about here
        // unless Alt is held on a surface part: then this single part is skipped, and for stairs
        // the branch below asks instead, so that the user gets one question and not two.
        const bool apply =
            undoable &&
            (!locked || ((targetKind_ == 1 || !in.alt) &&
                         BaseCommandHandler::AskLockedObject(*control, kLockedQuestion) ==
                             platform::MessageAnswer::Yes));
        if (undoable) undoable->BeginUndoStep();
        if (apply) {
            part->ApplyMaterialKeys(*heldMaterial_, false);
            if (sourceKind_ != targetKind_) part->material->granularity = granularity;
            if (RenderableObject* owner = part->GetOwnerObject()) owner->MarkDirty();
        }
        if (undoable) undoable->EndUndoStep();

        if (in.alt && targetKind_ == 0) {
            auto* stairs = dynamic_cast<Stairs*>(hits[0]);
            if (stairs && hits[0]->HasType(kStairsBit) && !hits[0]->HasType(kSlabBit)) {
                const bool stairsLocked = stairs->IsLocked();
                if (!stairsLocked || BaseCommandHandler::AskLockedObject(*control, kLockedQuestion) ==
                                         platform::MessageAnswer::Yes) {
                    // Every part of the stairs takes the material; the held scale goes
                    // along only between parts of different kinds.
                    KeyDataList element;
                    // SetMaterialAll gets the keys wrapped in a "Material" sublist, unlike
                    // ApplyMaterialKeys, which takes them bare. They are copied in, so the held
                    // list remains for further clicks.
                    element.AddSublist("Material")->AppendCopiesOf(*heldMaterial_);
                    Part* parts[4] = {&stairs->GetStringerPart(), stairs->StairPartAt(1),
                                      stairs->StairPartAt(2), stairs->StairPartAt(3)};
                    Vector kept[4];
                    for (int i = 0; i < 4; ++i)
                        if (parts[i] && parts[i]->material) kept[i] = parts[i]->material->granularity;
                    stairs->BeginUndoStep();
                    stairs->SetMaterialAll(element, nullptr);
                    if (sourceKind_ == targetKind_) {
                        for (int i = 0; i < 4; ++i)
                            if (parts[i] && parts[i]->material) parts[i]->material->granularity = kept[i];
                    }
                    stairs->MarkDirty();
                    stairs->EndUndoStep();
                }
            } else if (auto* slab = dynamic_cast<BaseSlab*>(hits[0]);
                       slab && hits[0]->HasType(kSlabBit)) {
                KeyDataList& keys = *heldMaterial_;
                // The held scale goes along only between parts of different kinds.
                const bool keepScale = sourceKind_ == targetKind_;
                // The lambda captures locals by reference, so it is valid only during this call.
                ApplyToSlabs(*slab, in.ctrl != 0, [&](BaseSlab& target) {
                    for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface,
                                   BaseSlab::kEdgeSurface}) {
                        Part* surface = target.GetSurface(id);
                        if (!surface || !surface->material) continue;
                        const Vector kept = surface->material->granularity;
                        surface->ApplyMaterialKeys(keys, false);
                        if (keepScale) surface->material->granularity = kept;
                    }
                    target.MarkDirty();
                });
            } else {
                POSTCONDITION(false, "Unknown Object Type");
            }
        }
    }
    control->EndUndoGroup();
    // With Shift the mode and the held keys stay, and the next click applies them again.
    if (!in.shift) SwitchMouseMode(kSelectionMode);
}
