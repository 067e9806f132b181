#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interaction/DragDropCommand.h"
#include "interaction/DropCommandBase.h"

class BaseModel;
class PickableObject;

// Restyles the fence or column it is dropped on with the models of a catalogue fence or
// column item: the post ("PostURLWithoutDomain"; a column's post profile), the piece
// between posts ("BetweenPostURLWithoutDomain") and a column's capital and base
// ("columnCapURLWithoutDomain"). A drop on anything else changes nothing.
//
// The models' descriptions and geometry come into the download cache from the drag's
// beginning, each on a thread of its own: the drop reads them with the render lock held,
// and waits (with the window answering) until they have come. A model that could not be
// fetched leaves that part of the fence as it was.
class FenceCommand : public DropCommandBase {
public:
    static constexpr uint32_t kBeginPrompt = 284;

    // Takes ownership of `keys`, the item's "Fence" or "Column" list; `domain` is the
    // item's host.
    FenceCommand(KeyDataList* keys, const char* domain);
    ~FenceCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    bool Ready(platform::ScreenPoint point) override;
    std::unique_ptr<DragDropCommand> TakeFetch() override;
    std::chrono::steady_clock::time_point LastProgress() override;

    // The work of Drop on the objects of a pick (top-level object first, the innermost
    // part last), in the object's undo step; the caller holds the render lock. True when
    // a fence or column was restyled.
    bool ApplyToHits(const std::vector<PickableObject*>& hits) override;

private:
    // A model loaded from the description at `address`, which has come into the cache
    // with its geometry; null when it did not come or gave no model.
    BaseModel* LoadModel(const std::string& address);

    std::vector<std::unique_ptr<DragDropCommand>> fetches_;
};
