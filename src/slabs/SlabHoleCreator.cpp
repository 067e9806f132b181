/*
 * Lets the user cut a hole into a slab by dragging a diagonal. A press looks for the slab with
 * coverings hidden, CreateChild turns four corners into a hole in it, and RefreshChild rebuilds
 * the opening from its outline. The release either throws a sliver away or finishes the hole's
 * door or window. GlobalState booleans 31 (window) and 32 (door) have to last through the drag, so
 * they are cleared only once a hole exists or the mode ends.
 */
#include "slabs/SlabHoleCreator.h"

#include <algorithm>
#include <vector>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabHole.h"

namespace {

// A side shorter than this leaves no opening a person could see or use.
constexpr double kNarrowestSide = 2.0;

constexpr const char* kDragHint =
    "Drag diagonally across the surface: the opening needs a width and a height.";

// The shortest side of the drawn outline.
double ShortestSide(const Outline& outline) {
    const std::vector<Vector> corners = outline.GetPositions();
    if (corners.size() < 3) return 0.0;
    // The side that closes the outline, last corner to first, starts the search, since the loop
    // only covers neighbours in the list. A 100 by 1 outline gives 1, which is under
    // kNarrowestSide; fewer than three corners give 0 and fail as well.
    double shortest = corners.back().Distance(corners.front());
    for (size_t i = 1; i < corners.size(); ++i)
        shortest = std::min(shortest, corners[i - 1].Distance(corners[i]));
    return shortest;
}

}  // namespace

SlabHoleCreator::SlabHoleCreator() = default;

SlabHoleCreator::~SlabHoleCreator() = default;

void SlabHoleCreator::Activate() {
    EditableSlabChildCreator::Activate();
    BaseControl* control = theControl();
    int cursor = kDrawHoleCursor;
    // The window setting is tested first, so it wins when both are set.
    if (control && control->globalState.GetBoolean(31))
        cursor = kDrawWindowCursor;
    else if (control && control->globalState.GetBoolean(32))
        cursor = kDrawDoorCursor;
    UseCursor(platform::LoadCursor(cursor));
    if (!control) return;
    control->ShowOnceMessage(304, "Draw Hole", 35);
    Say(kDragHint);
}

void SlabHoleCreator::Deactivate() {
    if (BaseControl* control = theControl()) {
        control->globalState.SetBoolean(31, false);
        control->globalState.SetBoolean(32, false);
    }
    EditableSlabChildCreator::Deactivate();
}

void SlabHoleCreator::OnLButtonDown(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!window) {
        EditableSlabChildCreator::OnLButtonDown(packedPoint);
        return;
    }
    int64_t hidden = 0;
    {
        RenderLockScope hold(theControl());
        // The old flags are kept whole and written back after the press, so kinds that were hidden
        // before stay hidden. The lock covers the flag changes, not the base handler between them.
        hidden = window->viewFlags.GetInt64(0);
        window->viewFlags.SetInt64(0, hidden | static_cast<int64_t>(TypeBit::kCovering));
    }
    EditableSlabChildCreator::OnLButtonDown(packedPoint);
    RenderLockScope hold(theControl());
    window->viewFlags.SetInt64(0, hidden);
}

void SlabHoleCreator::OnLButtonUp(intptr_t packedPoint) {
    BaseControl* control = theControl();
    const bool dragged = Input().left && moveCount > 0 && parent;
    if (child && parent && ShortestSide(child->GetOutline()) < kNarrowestSide) {
        // A drag along one direction only draws a sliver: it is no hole.
        RenderLockScope hold(control);
        // The hole leaves the slab's list before it is deleted, otherwise the slab would still
        // list freed memory. Clearing child leads into the branch below.
        if (parent->GetHoleList().Remove(child)) {
            delete child;
            child = nullptr;
            parent->ComputeBounds();
            parent->MarkDirty();
        }
    }
    if (!child) {
        // Nothing drawn: the tool stays, with its window or door, for the next drag, and
        // the status bar says why, or after a click on a surface how to draw.
        if (dragged)
            Say(control && control->globalState.GetBoolean(31)
                    ? "No window drawn: it had no width. Drag diagonally, across both directions."
                    : "No hole cut: it had no width. Drag diagonally, across both directions.");
        else if (parent)
            Say(kDragHint);
        EditableSlabChildCreator::OnLButtonUp(packedPoint);
        return;
    }
    if (Input().left && moveCount > 0 && child) {
        if (PRECONDITION(child->HasType(TypeBit::kHole), "child is not a hole")) {
            if (auto* hole = dynamic_cast<SlabHole*>(child)) hole->RefreshDoorOrWindow();
        }
    }
    if (control) {
        control->globalState.SetBoolean(31, false);
        control->globalState.SetBoolean(32, false);
    }
    EditableSlabChildCreator::OnLButtonUp(packedPoint);
}

void SlabHoleCreator::Say(const char* text) {
    BaseControl* control = theControl();
    if (!control) return;
    control->SetStatusText(text);
    if (Window* window = ActiveWindow()) {
        window->statusBar1.SetShown(true);
        window->statusBar1.SetText(text, false);
    }
}

EditableSlabChild* SlabHoleCreator::CreateChild(const Vector* corners) {
    if (!parent) return nullptr;
    // Null without a slab, or when what the slab made is not an EditableSlabChild.
    return dynamic_cast<EditableSlabChild*>(parent->CreateHole(corners, 4));
}

void SlabHoleCreator::RefreshChild() {
    if (auto* hole = dynamic_cast<SlabHole*>(child)) hole->RebuildGeometry();
}
