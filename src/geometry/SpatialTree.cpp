/*
 * Sorts terrain nodes into nested 3 by 3 cells over the x-z plane and draws the terrain from
 * cached OpenGL display lists. Nodes are stored in the leaves; height ranges and the dirty mark
 * travel from a leaf up to the root, while visibility, one bit per view in cullMask, is handed
 * down. Render recompiles the lists of dirty cells, then calls those that the active view has not
 * culled. Placing a node does not update heights, so UpdateHeightAt or InvalidateAll has to follow
 * before culling and drawing can reflect it.
 */
#include "geometry/SpatialTree.h"

#include <GL/gl.h>

#include <algorithm>
#include <limits>

#include "building/Terrain.h"
#include "building/TerrainNode.h"
#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kCullMargin = 0.2;

uint32_t ViewBit(int viewId) {
    // View ids that are 32 apart share a bit: 1 and 33 both give bit 1.
    return 1u << (static_cast<unsigned>(viewId) & 31u);
}

// A cell owns its upper borders but not its lower ones, so x = 3 between cells 0 to 3 and 3 to 6
// falls in the first only. In strict mode a border point is in neither.
bool Holds(const BoundingBox& cell, double x, double z, bool strict) {
    if (strict) return cell.min.x < x && x < cell.max.x && cell.min.z < z && z < cell.max.z;
    return cell.min.x < x && x <= cell.max.x && cell.min.z < z && z <= cell.max.z;
}

// The cell's four corners at height y, counter-clockwise seen from above.
void CellCorners(const BoundingBox& cell, double y, Vector out[4]) {
    out[0].Set(cell.min.x, y, cell.min.z, 1.0);
    out[1].Set(cell.min.x, y, cell.max.z, 1.0);
    out[2].Set(cell.max.x, y, cell.max.z, 1.0);
    out[3].Set(cell.max.x, y, cell.min.z, 1.0);
}

}  // namespace

NineTree::NineTree(int level, NineTree* parentCell, double minX, double maxX, double minZ,
                   double maxZ, Terrain* owner)
    : parent(parentCell), terrain(owner) {
    SetRect(minX, maxX, minZ, maxZ);
    if (level >= kLeafLevel) return;
    // Neighbours use the same computed border value, so rounding leaves no gap between them. A
    // range of 0 to 9 splits at 3 and 6.
    const double xs[4] = {minX, minX + (maxX - minX) * kThird, maxX - (maxX - minX) * kThird, maxX};
    const double zs[4] = {minZ, minZ + (maxZ - minZ) * kThird, maxZ - (maxZ - minZ) * kThird, maxZ};
    for (int iz = 0; iz < 3; ++iz)
        for (int ix = 0; ix < 3; ++ix)
            children[iz * 3 + ix] =
                new NineTree(level + 1, this, xs[ix], xs[ix + 1], zs[iz], zs[iz + 1], owner);
}

NineTree::~NineTree() {
    for (NineTree*& child : children) {
        delete child;
        child = nullptr;
    }
    // The nodes belong to the terrain: they leave the list without being destroyed.
    while (nodes.PopHead()) {
    }
    // glDeleteLists needs a current context. The value -1 marks a list that was never made.
    if (platform::GLContext::IsAnyCurrent()) {
        if (displayList != -1) glDeleteLists(static_cast<GLuint>(displayList), 1);
        if (groundList != -1) glDeleteLists(static_cast<GLuint>(groundList), 1);
    }
}

void NineTree::SetRect(double minX, double maxX, double minZ, double maxZ) {
    box.min.Set(minX, 0.0, minZ, 1.0);
    box.max.Set(maxX, 0.0, maxZ, 1.0);
    const double dx = maxX - minX;
    const double dz = maxZ - minZ;
    const double lowX = minX - kCullMargin * dx;
    const double highX = minX + (1.0 + kCullMargin) * dx;
    const double lowZ = minZ - kCullMargin * dz;
    const double highZ = minZ + (1.0 + kCullMargin) * dz;
    const double corners[4][2] = {{lowX, lowZ}, {lowX, highZ}, {highX, highZ}, {highX, lowZ}};
    // The margin widens 0 to 10 into -2 to 12. Corners come in pairs at one place, even entries
    // for the bottom and odd ones for the top, an order ComputeHeightBounds relies on.
    for (int i = 0; i < 8; ++i) cullCorners[i].Set(corners[i / 2][0], 0.0, corners[i / 2][1], 1.0);
}

NineTree* NineTree::ChildHolding(double x, double z, bool strict) const {
    for (NineTree* child : children)
        if (child && Holds(child->box, x, z, strict)) return child;
    return nullptr;
}

// Returns the leaf that took the node. If no child holds the position, as outside the tree or on
// its lowest x or z border, it returns an inner cell and the node is not stored.
NineTree* NineTree::AddNode(TerrainNode* node) {
    if (!PRECONDITION(node != nullptr, "No terrain node to place")) return this;
    NineTree* cell = this;
    while (!cell->IsLeaf()) {
        NineTree* child = cell->ChildHolding(node->position.x, node->position.z, false);
        if (!child) return cell;
        cell = child;
    }
    cell->nodes.Append(node);
    return cell;
}

NineTree* NineTree::LeafHolding(const TerrainNode& node) {
    NineTree* cell = this;
    while (!cell->IsLeaf()) {
        cell = cell->ChildHolding(node.position.x, node.position.z, false);
        if (!cell) return nullptr;
    }
    return cell;
}

void NineTree::UpdateHeightAt(TerrainNode* node) {
    if (!node) return;
    if (NineTree* leaf = LeafHolding(*node)) leaf->ComputeHeightBounds();
}

void NineTree::ComputeHeightBounds() {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    if (IsLeaf()) {
        for (LinkedListObject* n = nodes.GetHead(); n; n = n->GetNext()) {
            const double y = static_cast<TerrainNode*>(n)->position.y;
            low = std::min(low, y);
            high = std::max(high, y);
        }
    } else {
        for (const NineTree* child : children) {
            low = std::min(low, child->box.min.y);
            high = std::max(high, child->box.max.y);
        }
    }
    // In an empty leaf low stays above high, so the box keeps its earlier heights, at first the 0
    // from SetRect, instead of the limit values.
    if (low <= high) {
        box.min.y = low;
        box.max.y = high;
    }
    for (int i = 0; i < 8; ++i) cullCorners[i].y = i % 2 == 0 ? box.min.y : box.max.y;
    dirty = 1;
    if (parent) parent->ComputeHeightBounds();
}

void NineTree::InvalidateAll() {
    for (NineTree* child : children)
        if (child) child->InvalidateAll();
    // Children go first, because an inner cell takes its heights from their boxes.
    ComputeHeightBounds();
}

void NineTree::MarkForRedraw() {
    // RebuildLists enters an inner cell only if it is dirty, so the mark has to reach the root for
    // a leaf to be found.
    for (NineTree* cell = this; cell; cell = cell->parent) cell->dirty = 1;
}

void NineTree::UpdateVisibility(SceneView& view) {
    const uint32_t bit = ViewBit(view.GetViewId());
    // A true hit test marks the cell as culled; the root is not tested. The descent can stop here
    // because the render methods also stop at a culled cell.
    if (parent && view.HitTestPolygon(cullCorners, 8, true)) {
        cullMask |= bit;
        for (NineTree* child : children)
            if (child) child->cullMask = cullMask;
        return;
    }
    cullMask &= ~bit;
    for (NineTree* child : children)
        if (child) child->UpdateVisibility(view);
}

bool NineTree::IsCulledInActiveView() const {
    const BaseControl* control = theControl();
    const SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view && (cullMask & ViewBit(view->GetViewId())) != 0;
}

void NineTree::AndVisibilityMask(uint32_t mask) {
    cullMask &= mask;
    for (NineTree* child : children)
        if (child) child->AndVisibilityMask(mask);
}

void NineTree::RebuildLists() {
    const BaseControl* control = theControl();
    const bool running = control && control->IsRunning();
    // Lists are compiled for leaves, and for the root when the whole terrain is flat and one quad
    // covers it. The recursion below runs with no list open, since glNewList cannot be nested.
    if (IsLeaf() || (!parent && IsFlat())) {
        if (displayList == -1) displayList = static_cast<int>(glGenLists(1));
        glNewList(static_cast<GLuint>(displayList), GL_COMPILE);
        if (!parent && IsFlat()) {
            Vector corners[4];
            CellCorners(box, box.min.y, corners);
            if (running && terrain) {
                terrain->DrawFlatQuad(corners);
            } else if (!(control && control->globalState.GetBoolean(15))) {
                glBegin(GL_QUADS);
                glNormal3d(0.0, 1.0, 0.0);
                for (const Vector& c : corners) glVertex3d(c.x, c.y, c.z);
                glEnd();
            }
        } else if (terrain) {
            for (LinkedListObject* n = nodes.GetHead(); n; n = n->GetNext())
                terrain->UpdateCell(*static_cast<TerrainNode*>(n));
        }
        glEndList();
    } else {
        // Cells whose heights did not change keep their lists.
        for (NineTree* child : children)
            if (child->dirty || (child->IsLeaf() && child->displayList == -1))
                child->RebuildLists();
    }
    // Until the control is running the cell stays dirty, so the next Render compiles it again.
    if (running) dirty = 0;
}

void NineTree::Render() {
    if (dirty || (displayList == -1 && IsLeaf())) RebuildLists();
    if (IsCulledInActiveView()) return;
    if ((!IsFlat() || parent) && !IsLeaf()) {
        for (NineTree* child : children) child->Render();
    } else if (displayList != -1) {
        glCallList(static_cast<GLuint>(displayList));
    }
}

void NineTree::RenderGround() {
    if (box.min.y >= kGroundLevel || IsCulledInActiveView()) return;
    if (!IsLeaf()) {
        for (NineTree* child : children) child->RenderGround();
        return;
    }
    // The list depends only on the rectangle and kGroundLevel, so height changes do not call for a
    // new one.
    if (groundList == -1) {
        groundList = static_cast<int>(glGenLists(1));
        glNewList(static_cast<GLuint>(groundList), GL_COMPILE);
        Vector corners[4];
        CellCorners(box, kGroundLevel, corners);
        glBegin(GL_QUADS);
        glNormal3d(0.0, 1.0, 0.0);
        for (const Vector& c : corners) {
            glTexCoord2d(c.x, c.z);
            glVertex3d(c.x, c.y, c.z);
        }
        glEnd();
        glEndList();
    }
    glCallList(static_cast<GLuint>(groundList));
}

// Sends bare vertices, so the caller has to put glBegin and glEnd around the call.
void NineTree::RenderNodePoints() {
    if (IsCulledInActiveView()) return;
    if (!IsLeaf()) {
        for (NineTree* child : children) child->RenderNodePoints();
        return;
    }
    for (LinkedListObject* n = nodes.GetHead(); n; n = n->GetNext()) {
        const auto* node = static_cast<const TerrainNode*>(n);
        if (node->selected)
            glColor4d(0.0, 0.0, 1.0, 0.5);
        else
            glColor4d(1.0, 0.0, 0.0, 0.5);
        glVertex3d(node->position.x, node->position.y, node->position.z);
    }
}

// Searches only the leaf that holds the point, so a nearer node across a border is not considered.
// An empty leaf or a point on a cell border gives -1; at equal distances the earlier node in the
// list wins.
int64_t NineTree::NearestNodeId(const Vector& point) const {
    const NineTree* cell = this;
    while (!cell->IsLeaf()) {
        cell = cell->ChildHolding(point.x, point.z, true);
        if (!cell) return -1;
    }
    const TerrainNode* nearest = nullptr;
    double best = 0.0;
    for (const LinkedListObject* n = cell->nodes.GetHead(); n; n = n->GetNext()) {
        const auto* node = static_cast<const TerrainNode*>(n);
        const double d = node->position.HorizontalDistance(point);
        if (!nearest || d < best) {
            nearest = node;
            best = d;
        }
    }
    return nearest ? static_cast<int64_t>(nearest->index) : -1;
}
