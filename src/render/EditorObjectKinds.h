#pragma once

#include "control/SceneObjectKinds.h"
#include "render/Window.h"

// The editor's answers for the kinds of scene object it has: a positional light is on
// (the sun is not) and lights make or flag their depth maps; groups count their models,
// nested groups' included, and slabs the children of their five lists; stairs rebuild
// their steps, roof groups set their peak centre again, slabs hand the blueprint colour
// scheme to the models in and on them.
class EditorObjectKinds : public SceneObjectKinds {
public:
    double LightOnValue(const RenderableObject& light) const override;
    void CreateDepthMap(RenderableObject& light) const override;
    void SetDepthMapPending(RenderableObject& light, bool pending) const override;
    void RebuildStairs(RenderableObject& stairs) const override;
    void UpdateRoofGroupPeak(RenderableObject& roofGroup) const override;
    void RefreshDimensions(RenderableObject& wall) const override;
    void PassBlueprintScheme(RenderableObject& slab, int scheme) const override;
    int CountChildren(const RenderableObject& object) const override;
};

// The one instance, which the scene-wide operations use unless another is set.
const EditorObjectKinds& TheEditorObjectKinds();

// What "Fit Plan To View" reads of the editor's scene objects: every outline point of a
// slab (walls, floors, roofs), the dimension line of a wall in the blueprint view, and
// the world box of a model.
class EditorFitPoints : public FitPointReader {
public:
    uint64_t TypeMask(const LinkedListObject& object) const override;
    void OutlinePoints(const LinkedListObject& object, std::vector<Vector>& out) const override;
    void WallFitPoints(const LinkedListObject& object, Vector out[2]) const override;
    void BoxCorners(const LinkedListObject& object, Vector out[8]) const override;
};

// The one instance, which the views use unless another reader is set.
const EditorFitPoints& TheEditorFitPoints();
