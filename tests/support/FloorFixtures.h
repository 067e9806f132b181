#pragma once

#include "geometry/Outline.h"
#include "geometry/Vector.h"
#include "slabs/Floor.h"

// Which way a rectangular slab's outline faces: up as a floor's, or down as a ceiling's.
enum class SlabFacing { kUp, kDown };

// Gives `slab` (a floor, a counter) a rectangular outline from (x0, z0) to (x1, z1), half its
// thickness below `top`, so that its top lies at `top`: its corners go round from (x0, z0)
// to (x0, z1) for an outline facing up, the other way round for one facing down. Answers
// the slab.
template <class Slab>
Slab* ShapeAsRectangle(Slab* slab, double x0, double z0, double x1, double z1, double top,
                       SlabFacing facing = SlabFacing::kUp) {
    const double y = top - slab->GetThickness() / 2.0;
    const double corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    Outline& outline = slab->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < 4; ++i) {
        const int k = facing == SlabFacing::kUp ? i : 3 - i;
        nodes[i].position.Set(corners[k][0], y, corners[k][1], 1.0);
    }
    outline.Refresh();
    outline.ComputeNormal();
    slab->AllocateOutlineArrays();
    return slab;
}

// A rectangular floor from (x0, z0) to (x1, z1), its top at `top`, `thickness` thick, made
// without the editor's floor defaults and opaque, as a floor drawn and put down is. Not in
// any list.
inline Floor* RectangularFloor(double x0, double z0, double x1, double z1, double top,
                               double thickness = 10.0, SlabFacing facing = SlabFacing::kUp) {
    auto* floor = new Floor(Vector(x0, top - thickness / 2.0, z0), false);
    floor->BaseSlab::SetThickness(thickness);
    ShapeAsRectangle(floor, x0, z0, x1, z1, top, facing);
    floor->SetSurfacesTranslucent(false);
    return floor;
}

// The same floor with the editor's floor defaults (its thickness among them), as the floor
// tool makes one and puts it down: opaque. Not in any list.
inline Floor* RectangularFloorWithDefaults(double x0, double z0, double x1, double z1,
                                           double top) {
    auto* floor = ShapeAsRectangle(new Floor(Vector(x0, top, z0), true), x0, z0, x1, z1, top);
    floor->SetSurfacesTranslucent(false);
    return floor;
}
