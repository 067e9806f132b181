#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interaction/DropCommandBase.h"

class PickableObject;

// Gives the molding it is dropped on the cross-section profile of a catalogue molding
// item ("urlWithoutDomain", a profile file), in the undo step of the object the molding
// belongs to. A drop on anything else changes nothing.
class MoldingProfileCommand : public DropCommandBase {
public:
    static constexpr uint32_t kBeginPrompt = 285;

    // Takes ownership of `keys`, the item's "Molding" list; `domain` is the item's host.
    MoldingProfileCommand(KeyDataList* keys, const char* domain);

    // The work of Drop on the objects of a pick (top-level object first, the innermost
    // part last); the caller holds the render lock. True when a molding took the profile.
    bool ApplyToHits(const std::vector<PickableObject*>& hits) override;
};
