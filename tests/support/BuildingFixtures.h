#pragma once

#include <vector>

#include "building/Stairs.h"
#include "foundation/KeyDataList.h"
#include "geometry/Outline.h"
#include "geometry/Vector.h"

// A straight stair on the ground over the rectangle from (x0, z0) to (x1, z1), climbing
// along x in steps 10 deep, read from its keys as a plan brings it; with `complete` false,
// a stair still being drawn. Not in any list.
inline Stairs* StraightStairs(double x0, double z0, double x1, double z1, bool complete = true) {
    auto* stairs = new Stairs;
    KeyDataList keys;
    Outline corners;
    const Vector at[4] = {Vector(x0, 0, z0), Vector(x0, 0, z1), Vector(x1, 0, z1),
                          Vector(x1, 0, z0)};
    for (int i = 0; i < 4; ++i) corners.InsertPoint(at[i], i, false);
    corners.SetNormal(Vector(0, 1, 0));
    corners.Save(keys, "outline");
    Vector(1, 0, 0).WriteChild(keys, "StairDirection");
    keys.AddDouble("stepDepth", 10.0);
    keys.AddDouble("creationDone", complete ? 1.0 : 0.0);
    stairs->ReadKeyData(keys);
    return stairs;
}

// `fence` (a fence, or a column: a fence of one post) with posts added at `posts`, in
// order, on an outline facing up. Answers the fence.
template <class Run>
Run* WithPosts(Run* fence, const std::vector<Vector>& posts) {
    for (const Vector& p : posts)
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->GetOutline().SetNormal(Vector(0, 1, 0));
    fence->Changed();
    return fence;
}
