/*
 * Answers questions and requests about scene objects by finding the concrete class with a dynamic
 * cast and passing the call on. An object of another class is no error: requests then do nothing,
 * and queries give a neutral value. The two accessor functions each hand out one shared object
 * without state, one for object operations and one for the points used to fit the plan into a
 * view.
 */
#include "render/EditorObjectKinds.h"

#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "interaction/Dimension.h"
#include "slabs/BaseSlab.h"
#include "model/Group.h"
#include "model/Model.h"
#include "render/LightSource.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChildModel.h"

double EditorObjectKinds::LightOnValue(const RenderableObject& light) const {
    // A positional light is fully on (1.0); the sun, a directional light, is not one to
    // aim or move as the active light.
    if (auto* source = dynamic_cast<const LightSource*>(&light)) return source->GetShadowValue();
    return 1.0;
}

void EditorObjectKinds::CreateDepthMap(RenderableObject& light) const {
    if (auto* source = dynamic_cast<LightSource*>(&light)) source->CreateDepthMap();
}

void EditorObjectKinds::SetDepthMapPending(RenderableObject& light, bool pending) const {
    // Only the mark is changed here; no map is built, which is left to CreateDepthMap.
    if (auto* source = dynamic_cast<LightSource*>(&light)) source->depthMapStale = pending ? 1 : 0;
}

void EditorObjectKinds::UpdateRoofGroupPeak(RenderableObject& roofGroup) const {
    if (auto* group = dynamic_cast<RoofGroup*>(&roofGroup)) group->UpdatePeakCenter();
}

void EditorObjectKinds::RefreshDimensions(RenderableObject& wall) const {
    if (auto* w = dynamic_cast<Wall*>(&wall)) w->RefreshDimensions();
}

// The scheme number is not used here: each child model is told to update its highlight and gets no
// argument.
void EditorObjectKinds::PassBlueprintScheme(RenderableObject& object, int) const {
    auto* slab = dynamic_cast<BaseSlab*>(&object);
    if (!slab) return;
    // The models in and on the slab colour their parts by the scheme.
    for (LinkedList* list : {&slab->GetInSlabList(), &slab->GetOnSlabList()}) {
        LinkedListIterator it(*list);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
            if (auto* child = dynamic_cast<SlabChildModel*>(node)) child->UpdateHighlight();
        it.UnlockList();
    }
}

// A group counts for itself through CountObjects; a slab adds up its five lists, so two holes and
// three models in it give 5. Other objects have 0. The const cast is there for the list getters,
// and nothing is changed through it.
int EditorObjectKinds::CountChildren(const RenderableObject& object) const {
    if (auto* group = dynamic_cast<const Group*>(&object)) return group->CountObjects();
    auto* slab = dynamic_cast<BaseSlab*>(const_cast<RenderableObject*>(&object));
    if (!slab) return 0;
    int count = 0;
    for (LinkedList* list : {&slab->GetHoleList(), &slab->GetCoveringList(), &slab->GetInSlabList(),
                             &slab->GetOnSlabList(), &slab->GetMoldingList()})
        count += static_cast<int>(list->GetCount());
    return count;
}

const EditorObjectKinds& TheEditorObjectKinds() {
    // Built on the first call, so it is ready whatever the order in which other statics are set
    // up.
    static const EditorObjectKinds kinds;
    return kinds;
}

void EditorObjectKinds::RebuildStairs(RenderableObject& object) const {
    if (auto* stairs = dynamic_cast<Stairs*>(&object)) stairs->UpdateSteps();
}

// ---- Fitting the plan into the view ----

uint64_t EditorFitPoints::TypeMask(const LinkedListObject& object) const {
    auto* pickable = dynamic_cast<const PickableObject*>(&object);
    // An object that cannot be picked gives 0, which matches no type bit.
    return pickable ? pickable->GetTypeMask() : 0;
}

// Appends to what the caller already gathered and does not clear it. A slab without points adds
// nothing.
void EditorFitPoints::OutlinePoints(const LinkedListObject& object, std::vector<Vector>& out) const {
    auto* slab = dynamic_cast<const BaseSlab*>(&object);
    if (!slab) return;
    const Outline& outline = slab->GetOutline();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; nodes && i < outline.GetPrimaryCount(); ++i) out.push_back(nodes[i].position);
}

void EditorFitPoints::WallFitPoints(const LinkedListObject& object, Vector out[2]) const {
    // Set before the checks, so a caller reads default vectors, not stale ones, for anything but a
    // usable wall.
    out[0] = out[1] = Vector();
    auto* wall = dynamic_cast<const Wall*>(&object);
    // The end index must lie inside the outline: with an end index of 1, at least two points are
    // needed.
    if (!wall || wall->GetOutline().GetPrimaryCount() <= wall->GetWallEndIndex()) return;
    const OutlinePoint* nodes = wall->GetOutline().GetPrimaryPoints();
    // The wall's length shows beside it: its ends, moved out by the dimension's offset.
    const Dimension& dimension = const_cast<Wall*>(wall)->GetHorizontalDimension();
    const Vector& offset = dimension.GetOffsetVector();
    const Vector ends[2] = {nodes[0].position, nodes[wall->GetWallEndIndex()].position};
    for (int i = 0; i < 2; ++i) {
        out[i] = ends[i];
        out[i].Add(offset);
        // Adding the offset may alter w as well, so it is set back to 1 to keep a point.
        out[i].w = 1.0;
    }
}

void EditorFitPoints::BoxCorners(const LinkedListObject& object, Vector out[8]) const {
    ModelFitPointReader().BoxCorners(object, out);
}

const EditorFitPoints& TheEditorFitPoints() {
    static const EditorFitPoints reader;
    return reader;
}
