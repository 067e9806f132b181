#pragma once

#include <cstdint>

#include "interaction/BaseCommandHandler.h"

class BaseControl;
class LightSource;

// Inserts a catalogue light: it joins the scene as the drag enters, while its model comes
// on a thread of its own, follows the pointer hanging from the ceiling of the storey being
// worked on above the spot the pointer shows (a floor, a table, the ground), and is
// recorded as created when dropped, once its model has come (the drop target waits for
// that with the window answering); a drag that leaves takes it out again.
class LightSourceCommand : public BaseCommandHandler, public BaseModelCommand {
public:
    // The height at which the light follows the pointer when the storey has none.
    static constexpr double kHeight = 200.0;
    // The height of the light's origin when it hangs from the ceiling of the storey being
    // worked on (its model's top against the ceiling).
    static double HangingHeight(BaseControl& control, const LightSource& light);

    // Takes ownership of `keys`, the item's "LightSource" list; `domain` is the item's host.
    LightSourceCommand(KeyDataList* keys, const char* domain);
    // A light neither dropped nor cancelled leaves the scene.
    ~LightSourceCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void Cancel() override;
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    // The light hangs by its model's height: it is dropped once the model's load is over.
    bool Ready(platform::ScreenPoint point) override;
    std::chrono::steady_clock::time_point LastProgress() override;

    LightSource* GetLight() const { return light_; }
    const char* GetDomain() const { return domain_; }

private:
    // Hangs the light above the spot of the plan the pointer shows: what the view drew
    // there as the drag began (the light not yet in it), or where nothing was drawn, the
    // point of the current floor's level. A pointer that shows neither leaves it where
    // it is.
    void Follow(platform::ScreenPoint point);
    // The light is no longer there when the scene was emptied meanwhile (another plan
    // opened during the drag): the drag forgets it. The caller holds the render lock.
    void ForgetLightOfEmptiedScene(BaseControl& control);

    char domain_[kTextSize] = {};
    // In the scene from Begin until Cancel or Drop.
    LightSource* light_ = nullptr;
    // The control's scene generation when the light joined the scene.
    uint64_t sceneGeneration_ = 0;
};
