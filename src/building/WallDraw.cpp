// Drawing of a wall in each view mode, and its three dimensions: the length along the top
// of one face, the chain that splits it at the wall's openings, and the height in
// elevation views.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "render/Window.h"
#include "slabs/SlabChild.h"

namespace {

// Draws one wall per call, choosing visibility and colour from the current window's view mode,
// then its dimensions, then the slab body, and in a pick from above its openings once more. The
// dimension code shares horizDimension: RenderDimensions sets its ends and selection first, and
// the helpers for the child chain and the height read them back. Measured values are kept between
// draws and renewed when dimensionsDirty is set or, for some of them, when the view mode or storey
// level changes.
constexpr double kElevationGrey = 0.82;

Window* DrawnWindow() {
    BaseControl* control = theControl();
    return control ? control->currentWindow : nullptr;
}

// Sums the first `end` segments in plan, so the array must hold end + 1 points; height differences
// add nothing. Points (0,0), (3,4), (3,10) in x and z with end 2 give 5 + 6 = 11, and end 0 gives
// 0.
double HorizontalLength(const Vector* face, int end) {
    double length = 0.0;
    for (int i = 0; i < end; ++i) {
        const double dx = face[i + 1].x - face[i].x;
        const double dz = face[i + 1].z - face[i].z;
        length += std::sqrt(dx * dx + dz * dz);
    }
    return length;
}

}  // namespace

// In plan, walls in the visible height range qualify whether selected or not; in elevation only a
// selected wall does, and other view modes show no dimensions.
bool Wall::ShouldDrawDimensions(const Window* window) const {
    BaseControl* control = theControl();
    if (!window || !control || window->noDimensions) return false;
    if (!IsInVisibleHeightRange() || !control->globalState.GetBoolean(4)) return false;
    const int mode = window->GetViewMode();
    return mode == Window::kBlueprintView || (mode == Window::kElevationView && IsSelected());
}

void Wall::Render() {
    if (!facePointsA || !facePointsB) return;
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window) return;
    // A hidden wall ("Hide", or a view that hides walls) shows nothing of itself: no
    // faces, no dimensions, no openings.
    if (!IsVisible() || (static_cast<uint64_t>(window->viewFlags.GetInt64(0)) & GetTypeMask()))
        return;
    const int mode = window->GetViewMode();
    // Built only in the two modes that override the colour. As a local of the whole method it
    // lives until Render returns, so it spans the dimensions, the slab and the lifted openings.
    std::optional<ViewColour> colour;
    if (mode == Window::kBlueprintView) {
        // Each scheme takes 8 consecutive entries, so scheme 2 with entry 1 reads colour 17. The
        // clamp keeps a stored scheme number from indexing outside the table.
        const int scheme =
            std::clamp(control->blueprintColorScheme, 0, BaseControl::kBlueprintColors / 8 - 1);
        int entry = 0;
        if (IsInVisibleHeightRange()) {
            entry = IsSelected() ? 1 : 0;
        } else {
            // Walls above the storey are not drawn; those below are, in the other-level colour.
            if (control->floorState.GetDouble(4) < box.min.y || window->viewFlags.GetBoolean(3))
                return;
            entry = 2;
        }
        const float* c = control->blueprintColors[scheme * 8 + entry];
        colour.emplace(*this, c[0], c[1], c[2], c[3]);
    } else if (mode == Window::kElevationView) {
        colour.emplace(*this, kElevationGrey, kElevationGrey, kElevationGrey, 1.0);
    }
    // glLoadName replaces the top of the name stack, so the caller must already have pushed a
    // name. The extra 0 pushed below gives the dimensions a slot of their own above the wall's
    // name, and it is popped before the slab is drawn so that the slab is not picked one level too
    // deep.
    glLoadName(GetPickName());
    // The dimensions are picked under the wall, each by its own name.
    glPushName(0);
    RenderDimensions(window);
    glPopName();
    BaseSlab::Render();
    // From above, the openings cut the wall's top themselves (the slab draws them). For
    // the pick they are lifted so that their bottom lies on the top, where a click on
    // the gap takes them.
    if (mode != Window::kBlueprintView || !window->viewFlags.GetBoolean(3)) return;
    // The winding is GL state that outlasts this method, so it must be set back to GL_CCW after
    // the loop; a return added in between would leave later drawing with front and back swapped.
    glFrontFace(GL_CW);
    for (LinkedList* list : {&holeList, &inSlabList}) {
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext()) {
            auto* child = dynamic_cast<RenderableObject*>(node);
            if (!child) continue;
            glPushMatrix();
            // With the wall's top at 3.0 and the child's lowest point at 0.9, the child is raised
            // by 2.1.
            glTranslated(0.0, box.max.y - child->GetBoundingBox().min.y, 0.0);
            if (list == &holeList)
                child->Render();
            else if (auto* slabChild = dynamic_cast<SlabChild*>(node))
                slabChild->RenderOpening();
            glPopMatrix();
        }
    }
    glFrontFace(GL_CCW);
}

void Wall::RenderDimensions(Window* window) {
    if (!ShouldDrawDimensions(window) || !HasWallShape() || !facePointsA || !facePointsB) return;
    const int mode = window->GetViewMode();
    const double top = box.max.y;
    if (dimensionsDirty) {
        const double lengthA = HorizontalLength(facePointsA.get(), wallEndIndex);
        const double lengthB = HorizontalLength(facePointsB.get(), wallEndIndex);
        // b says that face B is shorter by more than 0.1. With A 5.0 and B 4.6, b is true:
        // normally o is true too and the longer A is measured, while shortSideDimension makes them
        // differ and takes B. Faces within 0.1 of each other leave b false, which gives B normally
        // and A for the short side.
        const bool b = lengthB + 0.1 < lengthA;
        const bool o = !shortSideDimension;
        const Vector* face = b == o ? facePointsA.get() : facePointsB.get();
        horizDimension.SetEndPoints(Vector(face[0].x, top, face[0].z),
                                    Vector(face[wallEndIndex].x, top, face[wallEndIndex].z));
    }
    // The offset direction depends on the view mode, so a change of mode renews it even when the
    // wall itself is unchanged: along the wall's normal in plan, upward in elevation.
    if (dimensionsDirty || horizDimension.GetViewMode() != mode) {
        const Vector across =
            mode == Window::kBlueprintView ? outline.normal : Vector(0.0, 1.0, 0.0);
        horizDimension.SetOffsetDirection(across);
        childDim.SetOffsetDirection(across);
    }
    horizDimension.SetSelected(IsSelected());
    horizDimension.Render();
    RenderChildDimension(mode);
    if (mode == Window::kElevationView) RenderVerticalDimension(window);
    // Cleared last, because both helpers above still read the flag to decide what to renew.
    dimensionsDirty = false;
}

void Wall::RenderChildDimension(int mode) {
    BaseControl* control = theControl();
    const double level = control ? control->floorState.GetDouble(4) - 1.0 : 0.0;
    // The level belongs to this test because in plan only children in the visible height range
    // enter the chain, so another storey can need other points.
    if (dimensionsDirty || level != childDimensionLevel || childDim.GetViewMode() != mode) {
        childPoints.clear();
        Vector d = GetDirection();
        d.Normalize();
        const Vector origin = horizDimension.GetStart();
        // Adds the two ends of a child, projected onto the dimension line. With the line starting
        // at x = 2 along +x, a centre at x = 5 and half width 0.5, t is 3 and the points lie at
        // distances 2.5 and 3.5. A slab child without an opening outline adds nothing.
        auto add = [&](RenderableObject* child) {
            const BoundingBox& b = child->GetBoundingBox();
            Vector centre;
            double half = 0.0;
            if (child->HasType(TypeBit::kOnSlab)) {
                auto* slabChild = dynamic_cast<SlabChild*>(child);
                half = (b.max.x - b.min.x) * 0.5;
                // The reference point counts as one end of the child, so the centre lies half a
                // width further along the wall, or backward for a child on a side other than the
                // inside surface.
                centre = child->OffsetReference();
                const double sign =
                    slabChild && slabChild->GetSide() != kInsideSurface ? -1.0 : 1.0;
                centre.Offset(d.x * half * sign, 0.0, d.z * half * sign);
            } else {
                auto* slabChild = dynamic_cast<SlabChild*>(child);
                if (slabChild && !slabChild->HasOpeningOutline()) return;
                centre = b.min.Midpoint(b.max);
                const Vector diagonal(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
                half = std::fabs(diagonal.Dot(d)) * 0.5;
            }
            const double t = (centre.x - origin.x) * d.x + (centre.z - origin.z) * d.z;
            const Vector p(origin.x + d.x * t, origin.y, origin.z + d.z * t);
            childPoints.push_back({Vector(p.x - d.x * half, p.y, p.z - d.z * half), t - half});
            childPoints.push_back({Vector(p.x + d.x * half, p.y, p.z + d.z * half), t + half});
        };
        if (mode == Window::kElevationView) {
            RenderableObject* child = FirstSelectedChild();
            if (child && child->HasType(TypeBit::kHole | TypeBit::kInSlab | TypeBit::kOnSlab))
                add(child);
        } else {
            for (LinkedList* list : {&inSlabList, &onSlabList, &holeList})
                for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
                    if (auto* child = dynamic_cast<RenderableObject*>(node);
                        child && child->IsInVisibleHeightRange())
                        add(child);
        }
        // Points arrive list by list, not in order along the wall, and the drawing loop joins
        // neighbours in the array, so they must be sorted by distance first.
        std::stable_sort(
            childPoints.begin(), childPoints.end(),
            [](const ChildPoint& a, const ChildPoint& b) { return a.distance < b.distance; });
        childDimensionLevel = level;
    }
    if (childPoints.empty()) return;
    // One dimension draws every piece between the children: set anew for each piece and
    // drawn at once, it needs no further pass.
    BaseControl::DrawnAtOnceScope drawnAtOnce;
    const double top = box.max.y;
    childDim.SetSelected(false);
    Vector from = horizDimension.GetStart();
    // Runs once more than there are points, the last piece ending at the wall's end. A 6.0 wall
    // with one opening from 2.5 to 3.5 gives pieces of 2.5, 1.0 and 2.5.
    for (size_t i = 0; i <= childPoints.size(); ++i) {
        Vector to = i < childPoints.size() ? childPoints[i].point : horizDimension.GetEnd();
        from.y = to.y = top;
        childDim.SetEndPoints(from, to);
        childDim.Render();
        from = to;
    }
    // After the loop childDim still holds the last piece, so it is stretched over the whole length
    // again before its pickable part is drawn.
    if (horizDimension.IsSelected() && childDim.IsVisible()) {
        childDim.SetEndPoints(horizDimension.GetStart(), horizDimension.GetEnd());
        childDim.SetSelected(true);
        childDim.DrawPickable();
    }
}

void Wall::RenderVerticalDimension(Window* window) {
    if (!verticalDimension.IsVisible()) return;
    RenderableObject* child = FirstSelectedChild();
    bool withChild = false;
    double childLow = 0.0;
    double childHigh = 0.0;
    if (child && child->HasType(TypeBit::kOnSlab | TypeBit::kHole | TypeBit::kInSlab)) {
        withChild = true;
        childLow = child->GetBoundingBox().min.y;
        childHigh = child->GetBoundingBox().max.y;
    }
    if (dimensionsDirty) {
        Vector back = GetDirection();
        back.Negate();
        verticalDimension.SetOffsetDirection(back);
    }
    verticalDimension.SetSelected(horizDimension.IsSelected());
    // The sign of the view ray against the wall's normal chooses the face whose first point
    // carries the height dimension; a ray at right angles to the normal takes face A.
    const Vector ray = window->UnprojectViewCenter();
    const Vector* face = ray.Dot(outline.normal) < 0.0 ? facePointsB.get() : facePointsA.get();
    const Vector& at = face[0];
    // One dimension draws each piece of the height, set anew and drawn at once.
    BaseControl::DrawnAtOnceScope drawnAtOnce;
    auto segment = [&](double low, double high) {
        verticalDimension.SetEndPoints(Vector(at.x, low, at.z), Vector(at.x, high, at.z));
        verticalDimension.Render();
    };
    if (!withChild) {
        segment(box.min.y, box.max.y);
        return;
    }
    // A wall from 0 to 2.8 with a selected hole from 0.9 to 2.1 is split into 0.9, 1.2 and 0.7.
    segment(box.min.y, childLow);
    segment(childLow, childHigh);
    segment(childHigh, box.max.y);
}

// Marks only the dimension objects; dimensionsDirty, which makes RenderDimensions measure the
// faces again, stays as it is.
void Wall::RefreshDimensions() {
    for (Dimension* d : {&horizDimension, &childDim, &verticalDimension}) d->MarkDirty();
}

void Wall::SetDimensionFonts() {
    for (Dimension* d : {&horizDimension, &childDim, &verticalDimension}) d->UpdateLabel();
}
