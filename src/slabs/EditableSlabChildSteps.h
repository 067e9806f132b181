#pragma once

#include "geometry/Vector.h"

class BaseSlab;
class EditableSlabChild;
class LinkedList;
class RenderableObject;
class OutlinePoint;

// Steps that holes and coverings take alike.

// A copy of a hole or covering, already in the slab's `list`, moves across the slab by
// the length of its box's diagonal, to the other side when that place is not valid; the
// answer is the copy. When neither place is valid the copy leaves the list and is freed,
// and the answer is the slab.
RenderableObject* PlaceCopyAside(EditableSlabChild& copy, BaseSlab& slab, LinkedList& list);

// The handle in the middle of the edge that begins at node i of the n nodes (bulged onto
// an arc), moved by `shift`: cyan on an arc, blue on a straight edge, named by the edge
// and the node.
void DrawEdgeHandle(OutlinePoint* nodes, int i, int n, const Vector& shift, double size);
