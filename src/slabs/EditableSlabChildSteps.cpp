/*
 * Moves a fresh copy of a slab child to a free place beside the original, and draws the pickable
 * marker at the middle of an outline edge.
 */
#include "slabs/EditableSlabChildSteps.h"

#include <GL/gl.h>

#include "control/BaseControl.h"
#include "geometry/Outline.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChild.h"

namespace {

Vector Scaled(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

}  // namespace

RenderableObject* PlaceCopyAside(EditableSlabChild& copy, BaseSlab& slab, LinkedList& list) {
    Vector step;
    step.Cross(slab.GetUVector(), slab.GetOutline().normal);
    step.Normalize();
    const BoundingBox& box = copy.GetBoundingBox();
    step = Scaled(step, box.min.Distance(box.max));
    copy.MoveBy(step);
    if (copy.IsPositionValid()) return &copy;
    // The copy already stands one step out, so two steps back put it one step to the other side.
    copy.MoveBy(Scaled(step, -2.0));
    if (copy.IsPositionValid()) return &copy;
    copy.MoveBy(step);
    // Leaves the list before it is freed, so that the list holds no dead object.
    list.Remove(&copy);
    delete &copy;
    return &slab;
}

void DrawEdgeHandle(OutlinePoint* nodes, int i, int n, const Vector& shift, double size) {
    // The pushed names let a pick on the marker find its edge and node; both are popped below.
    glPushName(nodes[i].edge->GetPickName());
    glPushName(nodes[i].GetPickName());
    Vector mid = nodes[i].position.Midpoint(nodes[(i + 1) % n].position);
    if (nodes[i].edge->IsArc()) {
        mid.Add(Scaled(nodes[i].edge->direction, nodes[i].edge->edgeR));
        glColor4d(0.0, 1.0, 1.0, 0.5);
    } else {
        glColor4d(0.0, 0.0, 1.0, 0.5);
    }
    glPushMatrix();
    glTranslated(mid.x + shift.x, mid.y + shift.y, mid.z + shift.z);
    glScaled(1.125, 1.125, 1.125);
    if (BaseControl* control = theControl()) control->DrawMarker(size);
    glPopMatrix();
    glPopName();
    glPopName();
}
