#pragma once

#include <cstdint>
#include <vector>

#include "interaction/DropCommandBase.h"

class BaseModel;
class PickableObject;

// Restyles the fence or column it is dropped on with the models of a catalogue fence or
// column item: the post ("PostURLWithoutDomain"; a column's post profile), the piece
// between posts ("BetweenPostURLWithoutDomain") and a column's capital and base
// ("columnCapURLWithoutDomain"). A drop on anything else changes nothing.
class FenceCommand : public DropCommandBase {
public:
    static constexpr uint32_t kBeginPrompt = 284;

    // Takes ownership of `keys`, the item's "Fence" or "Column" list; `domain` is the
    // item's host.
    FenceCommand(KeyDataList* keys, const char* domain);

    // The work of Drop on the objects of a pick (top-level object first, the innermost
    // part last), in the object's undo step; the caller holds the render lock. True when
    // a fence or column was restyled.
    bool ApplyToHits(const std::vector<PickableObject*>& hits) override;

private:
    // A model loaded from the description at `address`; null when that gave no model.
    static BaseModel* LoadModel(const std::string& address);
};
