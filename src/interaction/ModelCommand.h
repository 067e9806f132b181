#pragma once

#include <cstdint>

#include "geometry/Vector.h"
#include "interaction/BaseCommandHandler.h"
#include "platform/Thread.h"

class BaseControl;
class Model;

// Places a free-standing catalogue model dragged into a view: the model joins the scene
// as the drag enters, follows the surface under the pointer (snapping unless Shift is
// held or snapping is off) and is selected and recorded as created when dropped. A model
// naming a sub-object slot becomes the sub-object of a model with that slot it is
// dropped on.
class ModelCommand : public BaseCommandHandler, public BaseModelCommand {
public:
    // Takes ownership of `keys`, the item's "Model" list; `domain` is the item's host.
    ModelCommand(KeyDataList* keys, const char* domain);
    ~ModelCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void Cancel() override;
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    // A piece for another model's sub-object goes in once its own load is over.
    bool Ready(platform::ScreenPoint point) override;
    std::chrono::steady_clock::time_point LastProgress() override;

    Model* GetModel() const { return model_; }
    const char* GetSubObjectName() const { return subObjectName_; }
    const char* GetDomain() const { return domain_; }

private:
    void RestorePriority();
    // Snaps the model when snapping is on, Shift is up and the view is no elevation.
    void Snap(uint32_t keyState);
    // The model is no longer there when the scene was emptied meanwhile (another plan
    // opened during the drag): the drag forgets it. The caller holds the render lock.
    void ForgetModelOfEmptiedScene(BaseControl& control);
    // The model leaves the scene and goes, once its load has ended (the wait gives the
    // render lock up). The caller holds the render lock.
    void TakeModelAway(BaseControl& control);

    char domain_[kTextSize] = {};
    platform::ThreadPriority savedPriority_ = platform::ThreadPriority::Normal;
    // In the scene from Begin until Cancel; null when the drop was refused or the scene
    // that held it was emptied.
    Model* model_ = nullptr;
    // The control's scene generation when the model joined the scene.
    uint64_t sceneGeneration_ = 0;
    bool priorityChanged_ = false;
    Vector lastDropPoint_;
    bool hasDropPoint_ = false;
    char subObjectName_[kTextSize] = {};
    bool dropped_ = false;
};
