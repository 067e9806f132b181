#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interaction/BaseCommandHandler.h"
#include "platform/Thread.h"

class BaseModel;
class BaseSlab;
class PickableObject;
class SlabChildModel;

// Brings a catalogue door, window, skylight or other slab-bound model into a wall,
// floor, counter or roof: while the drag moves over the view the model is attached to
// the slab under the pointer (inside an undo step of that slab) and follows it; a drop
// keeps it there, or hands it to a model as a named sub-object; anything else takes it
// out and frees it. The slab's step is ended or cancelled on every path.
class SlabChildModelCommand : public BaseCommandHandler {
public:
    static constexpr uint32_t kOnSlabPrompt = 281;
    static constexpr uint32_t kBlueprintPrompt = 282;
    static constexpr uint32_t kInSlabPrompt = 283;
    static constexpr double kSnapDistance = 6.0;
    // How long the status bar says why a drop was refused.
    static constexpr uint32_t kRefusalShownMs = 6000;
    // How far inside its wall's edges a door or window slid back into the wall stays.
    static constexpr double kFitMargin = 0.5;
    // Closer than this, the opening's middle counts as under the pointer already.
    static constexpr double kHeldAt = 0.001;
    // The mask bits that choose the model's class.
    static constexpr uint64_t kInSlabKind = 0x10;
    static constexpr uint64_t kOnSlabKind = 0x20;
    static constexpr uint64_t kAsymmetricKind = 0x2000000;
    static constexpr uint64_t kSkylightKind = 0x100000000ull;

    // Takes ownership of `keys`, the item's "Model" list.
    SlabChildModelCommand(KeyDataList* keys, const char* domain, uint64_t kindMask);
    // A command that ends without Cancel or Drop cancels.
    ~SlabChildModelCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void Cancel() override;
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    // A piece for another model's sub-object goes in once its own load is over.
    bool Ready(platform::ScreenPoint point) override;

    // The drag over the objects `hits` of the pick at client point (x, y) (the top-level
    // object first), render lock held: what DragOver does once it has picked.
    void DragOverHits(const std::vector<PickableObject*>& hits, int x, int y, bool shift,
                      uint32_t* effect);
    // The drop once the sub-object target (a model, or null) is known: keeps the model
    // on its slab when its place is valid, else frees it. A target is picked under the
    // render lock held since, after the model's load ended: a model still loading is not
    // waited for with the target in hand (it is let go).
    void DropOn(BaseModel* subObjectTarget);
    // Whether the model may go into the target at the pick's second object.
    bool CanPlace(PickableObject* second, bool shift) const;
    // The model follows the pointer (x, y) on the target, the middle of its opening under
    // the pointer; in a wall in the Blueprint, that middle goes to the point of the wall's
    // line beside the pointer.
    void MoveTo(int x, int y, bool shift);
    // After the model's origin was put under the pointer: it moves over in the slab's
    // plane so that the middle of its opening is there instead.
    void HoldByMiddle();
    // A door or window in a wall whose place pokes out of the wall slides back in.
    void KeepInWall();
    // In a roof, floor or counter, an opening that reaches over the slab's edge slides
    // back onto it when there it has room.
    void KeepOnSlab();
    // On a counter, an in-slab model whose place is not valid is turned in steps of 45
    // degrees to the first valid place.
    void FitOnCounter();

    // Why a drop now would not place the model (empty when it would): shown in the
    // status bar when the drop is refused.
    std::string RefusalText() const;

    SlabChildModel* GetModel() const { return model_; }
    BaseSlab* GetTarget() const { return target_; }
    uint64_t GetKindMask() const { return kindMask_; }
    const char* GetSubObjectName() const { return subObjectName_; }
    const char* GetDomain() const { return domain_; }

private:
    enum class Refusal { kNone, kNoSlab, kWrongPlace, kNoRoom };
    void NoteRefusal(Refusal refusal, const BaseSlab& slab);
    void ShowRefusal() const;
    // The model leaves the target, whose step is cancelled; no target then.
    void LeaveTarget();
    // A scene emptied since the last look (another plan opened during the drag) took the
    // target slab with the model in it: the drag forgets both. A model in no slab is the
    // command's own and stays. The caller holds the render lock.
    void ForgetObjectsOfEmptiedScene();
    // Waits for the model's download and frees it (it is in no list).
    void FreeModel();
    void RestorePriority();
    bool InBlueprint() const;

    char domain_[kTextSize] = {};
    char subObjectName_[kTextSize] = {};
    platform::ThreadPriority savedPriority_ = platform::ThreadPriority::Normal;
    bool priorityChanged_ = false;
    SlabChildModel* model_ = nullptr;
    BaseSlab* target_ = nullptr;
    // The control's scene generation at the last look.
    uint64_t sceneGeneration_ = 0;
    uint64_t kindMask_ = 0;
    bool ended_ = false;
    // Why the pointer's place takes no model, and what it is over.
    Refusal refusal_ = Refusal::kNoSlab;
    std::string refusedIn_;
};
