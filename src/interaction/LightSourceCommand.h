#pragma once

#include <cstdint>

#include "interaction/BaseCommandHandler.h"

class BaseControl;
class LightSource;

// Inserts a catalogue light: it joins the scene as the drag enters, follows the pointer
// hanging from the ceiling of the storey being worked on, and is recorded as created when
// dropped; a drag that leaves takes it out again.
class LightSourceCommand : public BaseCommandHandler {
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

    LightSource* GetLight() const { return light_; }
    const char* GetDomain() const { return domain_; }

private:
    // Moves the light to where the pointer's ray meets the plane it hangs in.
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
