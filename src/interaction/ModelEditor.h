#pragma once

#include <cstdint>
#include <memory>

#include "geometry/Vector.h"
#include "interaction/ModelDragEditor.h"

class Model;
class MoveableObject;
class OffScreenWindow;
class UndoableObject;

// Mode 0, the default mode: selects and moves placed models, groups, lights, trace
// images and the camera icon, lifts them, resizes models by their grips or with Alt,
// and copies a model dragged with 'Q' held. A press on a rotation handle goes to the
// model rotater. Every drag is one undo group, closed however the drag ends: by the
// release, by the right button, by a change of mode or by the object going.
class ModelEditor : public ModelDragEditor {
public:
    static constexpr int kRotaterMode = 6;
    // Pixels of drag per per cent of scale.
    static constexpr double kScalePerPixel = 0.01;
    // Above this camera pitch (degrees) the drag follows the ground, else the view plane.
    static constexpr double kLevelPitch = 15.0;

    ModelEditor() = default;
    ~ModelEditor() override;

    void OnMouseMove(intptr_t packedPoint) override;
    void OnLButtonDown(intptr_t packedPoint) override;
    void OnLButtonUp(intptr_t packedPoint) override;
    // A right press ends the drag (its undo group is closed).
    void OnRButtonDown(intptr_t packedPoint) override;
    void Activate() override;

    // One step of the drag from the previous to the current point.
    void DragSelection();

    MoveableObject* GetDraggedObject() const { return dragged; }
    const Vector& GetGrabOffset() const { return grabOffset; }
    int GetGripNumber() const { return gripNumber; }
    bool HasDepthSnapshot() const { return snapshotWidth > 0; }

protected:
    void ForgetDrag() override { dragged = nullptr; }

private:
    // The depth of the scene without the dragged object, read from the off-screen buffer
    // within the active window's size. False when there is no buffer.
    bool TakeDepthSnapshot(SelectableObject& object);
    // The snapshot's depth at window point (x, y) (y from the top); false outside it or
    // where it saw the background.
    bool SnapshotDepth(int x, int y, double& depth) const;
    // The object's new place for a move step; false when the step moves nothing.
    bool MoveTarget(int x, int y, Vector& target);
    void ResizeStep(int x, int y, int px, int py);
    // A press on a corner or on the width, height or depth grip of a model: the side or
    // corner pressed follows the pointer in plan units while the one opposite stays.
    // False (nothing prepared) when the pointer's ray cannot meet the drag's plane.
    bool BeginSizeDrag(Model& model, int x, int y, bool corner);
    // One step of that drag to window point (x, y).
    void SizeDragStep(Model& model, int x, int y);

    // The plan-unit size drag prepared at the press.
    struct SizeDrag {
        bool active = false;
        // The sizes that change: 1 width, 2 height, 4 depth.
        int axes = 0;
        // The point of the box (model's frame) that stays, and the one pressed.
        Vector anchor;
        Vector grabbed;
        // The sizes at the press, the plane the pointer is read on, the point of that
        // plane under the press, and the model's axes in the scene.
        Vector startSize;
        Vector planePoint;
        Vector planeNormal;
        Vector start;
        Vector edges[3];
        // +1 where the pressed point lies on the maximum side of an axis, else -1.
        double signs[3] = {1.0, 1.0, 1.0};
    };

    MoveableObject* dragged = nullptr;
    Vector grabOffset;
    OffScreenWindow* offScreen = nullptr;
    std::unique_ptr<float[]> snapshot;
    int snapshotWidth = 0;
    int snapshotHeight = 0;
    int32_t gripAxis = 0;
    int32_t gripNumber = 0;
    // The press was on a corner of the box, not on a grip.
    bool cornerGrip = false;
    SizeDrag sizeDrag;
    // The press copied the object with 'Q'.
    bool copied = false;
};
