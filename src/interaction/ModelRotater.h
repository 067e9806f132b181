#pragma once

#include <cstdint>

#include "geometry/Vector.h"
#include "interaction/ModelDragEditor.h"

class BaseRotationHandle;
class RenderableObject;

// Mode 6: turns a model, group, text, light or slab child by dragging one of its
// rotation handles, by the angle the pointer swept about the handle's centre: in whole
// 22.5-degree steps of it unless Shift is held (lights always turn freely); a press on
// the camera icon's arrow aims the main view. One drag is one undo
// group, closed however the drag ends.
class ModelRotater : public ModelDragEditor {
public:
    static constexpr double kSnapStep = 22.5;
    // Below this |axis . view| the handle's plane is seen edge-on (15 degrees).
    static constexpr double kEdgeOnLimit = 0.2617993877991494;
    static constexpr int kRotateCursor = 478;

    ModelRotater() = default;
    ~ModelRotater() override;

    void OnMouseMove(intptr_t packedPoint) override;
    void OnLButtonDown(intptr_t packedPoint) override;
    void OnLButtonUp(intptr_t packedPoint) override;
    // Ends the turn: the turn so far stays and its undo group is closed.
    void OnRButtonDown(intptr_t packedPoint) override;
    void Activate() override;

    // One step of the drag.
    void RotateDrag();

    RenderableObject* GetRotatedObject() const { return rotated; }
    BaseRotationHandle* GetHandle() const;
    // The angle swept since the press (degrees), and the part of it the object turned by.
    double GetAccumulatedAngle() const { return accumulated; }
    double GetAppliedAngle() const { return applied; }
    double GetLastAngle() const { return lastAngle; }

protected:
    void ForgetDrag() override;

private:
    RenderableObject* rotated = nullptr;
    double accumulated = 0.0;
    double applied = 0.0;
    double savedSlabAngle = 0.0;
    Vector startVector;
    Vector currentVector;
    double lastAngle = 0.0;
    // By pick name: the handle goes with its owner.
    uint32_t handleName = 0;
};
