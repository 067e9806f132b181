/*
 * Turns raw mouse, key and timer events into picks, camera drags, context menus and mode changes,
 * as the common base of the mouse modes. One input record, shared by the handlers, holds the
 * buttons, modifiers, last points and pick count, so a change of mode in mid-press loses nothing.
 * A press records its point, picks and captures the mouse; moves choose a camera drag from the
 * buttons and keys held; the release ends the view transaction and decides whether it was a click.
 * Clicks and key motion finish later, through OnTimer. Scene access is mostly wrapped in the
 * render lock, and objects that must outlast a wait are kept by pick name.
 */
#include "interaction/MouseHandler.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "control/scripting/IDuzazododiza.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "model/Part.h"
#include "model/SelectableObject.h"
#include "model/StateObject.h"
#include "model/TopLevelObject.h"
#include "platform/Automation.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "render/Window.h"

namespace {

// Shared by the handlers rather than kept in each, so the mode entered in the middle of a press
// still sees the button, the press point and the modifiers.
MouseInput sharedInput;
// Handlers alive now, and made so far (for the trace tags).
int liveHandlers = 0;
int madeHandlers = 0;

// Type bits of the base's picks and menus.
constexpr uint64_t kAnimatedOwnerTypes = 0x80009;  // slabs, catalogue models, groups
// These have their part right behind them in the pick. The remaining bit of kAnimatedOwnerTypes,
// 0x1, is the slab, whose part lies one entry deeper, behind a hole or a model.
constexpr uint64_t kModelOrGroup = 0x80008;
constexpr uint64_t kPartTypes = 0x14000;  // parts and part groups
constexpr uint64_t kHoleOrModel = 0x404;
// The Low and High masks are tested against the two 32-bit halves of the 64-bit type mask: 0x30 in
// the high half means bits 36 and 37 of the whole.
constexpr uint64_t kMenuEditLow = 0xA1480009;
constexpr uint64_t kMenuEditHigh = 0x30;
constexpr uint64_t kNoDefaultsLow = 0x80080000;
constexpr uint64_t kNoDefaultsHigh = 0x200;
// Columns carry the fence bit but have properties of their own.
constexpr uint64_t kColumnHigh = 0x10;

// In square pixels, to save the root: a release up to about 14 pixels from the press can still
// open a menu.
constexpr double kMenuClickDistanceSquared = 200.0;
constexpr int kMenuClickMoves = 10;
// Pixels from the press that a right drag must exceed before it becomes an orbit (sideways) or a
// zoom (up or down).
constexpr int kRightOrbitStart = 60;
constexpr int kRightZoomStart = 30;
constexpr double kZoomKeyStep = 7.0;

constexpr unsigned kDigitOne = '1';
constexpr unsigned kDigitNine = '9';
constexpr unsigned kKeyE = 'E';
constexpr unsigned kKeyK = 'K';
constexpr unsigned kKeyQ = 'Q';

// The four arrow codes are consecutive, running left, up, right, down, so a range test covers
// them.
bool IsArrowKey(unsigned key) {
    return key >= static_cast<unsigned>(platform::VK_LEFT) &&
           key <= static_cast<unsigned>(platform::VK_DOWN);
}

// One bit for each arrow, so that keys held together add up: left with up gives 1 | 4 = 5, and
// releasing one leaves the other.
uint32_t ArrowBit(unsigned key) {
    switch (static_cast<int>(key)) {
        case platform::VK_LEFT:
            return 1;
        case platform::VK_RIGHT:
            return 2;
        case platform::VK_UP:
            return 4;
        case platform::VK_DOWN:
            return 8;
        default:
            return 0;
    }
}

uint32_t LowWord(uint64_t mask) {
    return static_cast<uint32_t>(mask & 0xFFFFFFFFull);
}

uint32_t HighWord(uint64_t mask) {
    return static_cast<uint32_t>(mask >> 32);
}

// A null object has no type bits, so callers can test a pick that may be missing without a null
// check of their own.
uint64_t TypeOf(const PickableObject* object) {
    return object ? object->GetTypeMask() : 0;
}

// The animated part named `name`, when it still lives.
BasePart* AnimatedPart(uint32_t name) {
    // The name is looked up afresh on each call, so a part deleted since it was picked yields null
    // instead of a dangling pointer.
    auto* part = dynamic_cast<BasePart*>(PickableObject::FromPickName(name));
    return part && part->GetAnimation() ? part : nullptr;
}

// The pick names of the window's last pick, outermost first.
std::vector<uint32_t> PickedNames(const Window& window, int count) {
    // Entry 0 of the buffer holds the number of names and the names start at entry 3. The loop
    // stops at the smallest of the caller's count, the number held and the end of the buffer.
    std::vector<uint32_t> names;
    const int held = static_cast<int>(window.selectionBuffer[0]);
    for (int i = 0; i < count && i < held && 3 + i < Window::kSelectionBufferSize; ++i)
        names.push_back(window.selectionBuffer[3 + i]);
    return names;
}

void SetViewTimer(Window& window, unsigned id, uint32_t periodMs) {
    if (window.windowHandle != platform::kNoWindow)
        platform::SetTimer(window.windowHandle, id, periodMs);
}

void KillViewTimer(Window* window, unsigned id) {
    if (window && window->windowHandle != platform::kNoWindow)
        platform::KillTimer(window->windowHandle, id);
}

}  // namespace

// ---- Points and shared state ------------------------------------------------------

MousePoint MousePoint::Unpack(intptr_t packed) {
    // Each half is sign-extended, because a captured pointer can be left of or above the window: a
    // low half of 0xFFFB is x = -5, not 65531.
    const auto bits = static_cast<uintptr_t>(packed);
    return MousePoint{static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>((bits >> 16) & 0xFFFF)};
}

// The inverse of Unpack, for coordinates that fit 16 bits. Going through uint16_t keeps the sign
// bits of a negative x out of y's half: -5 becomes 0xFFFB and no more.
intptr_t MousePoint::Pack() const {
    const uintptr_t low = static_cast<uint16_t>(static_cast<int16_t>(x));
    const uintptr_t high = static_cast<uint16_t>(static_cast<int16_t>(y));
    return static_cast<intptr_t>(low | (high << 16));
}

MouseInput& MouseHandler::Input() {
    return sharedInput;
}

// arrowMotion is left alone: it belongs to a key motion that the key-up and its timer bring to an
// end.
void MouseHandler::ClearModifierFlags() {
    MouseInput& in = sharedInput;
    in.shift = in.ctrl = in.alt = in.space = in.eKey = in.qKey = 0;
}

void MouseHandler::ClearButtonFlags() {
    sharedInput.left = sharedInput.right = sharedInput.middle = 0;
}

// Asks the keyboard itself, since a key pressed or let go while another window had the focus sent
// no message here. Space, E and Q are known from their key messages alone.
void MouseHandler::ReadModifierKeys() {
    sharedInput.shift = platform::IsKeyDown(platform::VK_SHIFT) ? 1 : 0;
    sharedInput.ctrl = platform::IsKeyDown(platform::VK_CONTROL) ? 1 : 0;
    sharedInput.alt = platform::IsKeyDown(platform::VK_MENU) ? 1 : 0;
}

MouseHandler::MouseHandler() {
    // The first handler of a control starts with nothing held.
    if (liveHandlers++ == 0) sharedInput = MouseInput{};
    // The number wraps after 63, so tags stay short but can repeat in a long trace.
    std::snprintf(tag_, sizeof tag_, "%d*___", madeHandlers++ % 64);
    anchorPoint.Set(0.0, 0.0, 0.0, 1.0);
    orbitPivot.Set(0.0, 0.0, 0.0, 1.0);
}

MouseHandler::~MouseHandler() {
    // When the count comes back to zero, the next handler made resets the shared input.
    --liveHandlers;
}

Window* MouseHandler::ActiveWindow() {
    BaseControl* control = theControl();
    return control ? control->activeWindow : nullptr;
}

// The busy state wins over the mode's cursor, and a cursor without a shape falls back to the
// arrow.
void MouseHandler::ShowCursor() {
    if (sharedInput.busy)
        platform::SetCursor(platform::kWaitCursor);
    else
        platform::SetCursor(currentCursor.shape == platform::CursorShape::None ? platform::kArrowCursor
                                                                               : currentCursor);
}

// While busy the new cursor is just remembered; it appears when SetBusyCursor(false) calls
// ShowCursor again.
void MouseHandler::UseCursor(platform::Cursor cursor) {
    currentCursor = cursor;
    ShowCursor();
}

void MouseHandler::SetBusyCursor(bool busy) {
    // Loading threads and the render pass set it too: all under the render lock.
    RenderLockScope hold;
    sharedInput.busy = busy ? 1 : 0;
    ShowCursor();
}

void MouseHandler::TraceEvent(char event) const {
    // Handler 3 with event 'A', the left button and Shift held writes "3*___A_L--S--".
    const MouseInput& in = sharedInput;
    theTrace().WriteFormat("%s%c_%c%c%c%c%c%c", tag_, event, in.left ? 'L' : '-',
                           in.right ? 'R' : '-', in.middle ? 'M' : '-', in.shift ? 'S' : '-',
                           in.ctrl ? 'C' : '-', in.alt ? 'A' : '-');
}

void MouseHandler::RecordMotion(const MousePoint& point) {
    // Keeps the last five points, the oldest at index 0 and the newest at 4.
    for (int i = 0; i < 4; ++i) {
        historyX[i] = historyX[i + 1];
        historyY[i] = historyY[i + 1];
    }
    historyX[4] = point.x;
    historyY[4] = point.y;
}

void MouseHandler::UpdateAnchor(Window& window, bool lightTest) {
    // The anchor is taken at the centre of the view, not at the pointer. With a light first in the
    // pick it is the ground point there, and a ray that misses the ground leaves the old anchor in
    // place.
    const int cx = static_cast<int>(window.width / 2);
    const int cy = static_cast<int>(window.height / 2);
    if (lightTest && TypeOf(window.GetPickedObject(0)) & TypeBit::kLight) {
        const Vector ground = window.ScreenToHeightPlane(cx, cy, 0.0);
        if (!Window::IsNoIntersection(ground)) anchorPoint = ground;
        return;
    }
    Vector under;
    window.GetUnderCursor(cx, cy, under);
    under.w = 1.0;
    anchorPoint = under;
}

// ---- Mode switching ----------------------------------------------------------------

void MouseHandler::SwitchMouseMode(int mode) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!PRECONDITION(window != nullptr, "No active window to switch the mouse mode in")) return;
    // The same way in as the page's: the control's own mode change.
    if (auto* scripting = dynamic_cast<IDuzazododiza*>(control)) {
        platform::VARIANT number;
        platform::SetVariantInt32(&number, mode);
        scripting->ChangeMode(number);
    } else {
        window->SetMouseMode(mode);
    }
    // The active window is read again after the change of mode. The lock is lifted on the mode now
    // current, and not at all if the switch was not carried out.
    Window* active = control->activeWindow;
    if (active && active->GetCurrentModeNumber() == mode && active->GetCurrentMode())
        active->GetCurrentMode()->SetEditLock(false);
}

// ---- Left button -------------------------------------------------------------------

void MouseHandler::OnLButtonDown(intptr_t packedPoint) {
    TraceEvent('o');
    ReadModifierKeys();
    BaseControl* control = theControl();
    if (control) control->drawingPreview = 0.0;
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No available activeWindow in LBD")) return;

    window->viewFlags.SetBoolean(11, false);
    ShowCursor();
    const MousePoint point = MousePoint::Unpack(packedPoint);
    // All three points start equal, so the first move measures its distance from the press.
    // moveCount at zero is what lets the release count as a click.
    sharedInput.press = sharedInput.current = sharedInput.previous = point;
    sharedInput.doubleClick = 0;
    moveCount = 0;
    sharedInput.pickCount = 0;

    {
        RenderLockScope lock(control);
        sharedInput.pickCount = window->ProcessSelectionBuffer(point.x, point.y);
        sharedInput.left = 1;
        // Entry 0 of the pick is looked at for a light only when the pick found something.
        UpdateAnchor(*window, sharedInput.pickCount > 0);
        ComputeDragSpeeds();
    }
    // Captured so that moves and the release still arrive when the pointer leaves the window.
    if (window->windowHandle != platform::kNoWindow) platform::SetCapture(window->windowHandle);
    TraceEvent('A');
}

void MouseHandler::OnLButtonUp(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "activeWindow is NULL")) return;
    TraceEvent('C');
    BaseControl* control = theControl();
    cameraMoved = 0;
    window->helpWindow.SetShown(false);
    const MousePoint point = MousePoint::Unpack(packedPoint);

    // Skipped for a release whose press was not recorded, which has no drag to end.
    if (sharedInput.left) {
        window->EndViewTransaction();
        SetOrbitPivot(false);
        // Without a counted move the points stay as they were, so a small tremble does not turn a
        // click into a displacement.
        if (moveCount > 0) {
            sharedInput.previous = sharedInput.current;
            sharedInput.current = point;
        }
        sharedInput.left = 0;
        // With the right button still down the drag goes on, so the capture and boolean 18 are
        // left for OnRButtonUp to clear.
        if (!sharedInput.right) {
            if (control) control->globalState.SetBoolean(18, false);
            platform::ReleaseCapture();
        }
    }
    if (!sharedInput.left && !sharedInput.right && !sharedInput.middle) SetDragging(false);

    // The release that ends a double click is not a click of its own.
    const bool afterDoubleClick = sharedInput.doubleClick != 0;
    sharedInput.doubleClick = 0;
    if (moveCount == 0 && !afterDoubleClick) {
        // The click's action waits for this timer, which gives a second press the time to turn it
        // into a double click; OnLButtonDblClk then kills the timer.
        SetViewTimer(*window, kSingleClickTimer, kSingleClickMs);
        if (!sharedInput.right && !sharedInput.shift) {
            RenderLockScope lock(control);
            const int count = window->ProcessSelectionBuffer(point.x, point.y);
            sharedInput.pickCount = count;
            sharedInput.rememberedPart = 0;
            // A click starts no animation here, it just notes the part's name for OnSingleClick,
            // since the part may be gone by the time the timer fires.
            if (count > 1 && TypeOf(window->GetPickedObject(0)) & kAnimatedOwnerTypes) {
                const std::vector<uint32_t> names = PickedNames(*window, count);
                // Searches from the second innermost name outward and stops before the owner at 0:
                // with four names it tries 2, then 1. The first part met decides, even if it has
                // no animation; parts further out are not tried.
                for (int i = static_cast<int>(names.size()) - 2; i >= 1; --i) {
                    if (!(TypeOf(PickableObject::FromPickName(names[i])) & kPartTypes)) continue;
                    if (AnimatedPart(names[i])) sharedInput.rememberedPart = names[i];
                    break;
                }
            }
        }
    }

    if (sharedInput.busy)
        platform::SetCursor(platform::kWaitCursor);
    else if (defaultCursor.shape != platform::CursorShape::None)
        platform::SetCursor(defaultCursor);
    theTrace().Write("LBUe");
}

void MouseHandler::OnSingleClick(intptr_t) {
    // A right button pressed since the click cancels it.
    if (sharedInput.right || sharedInput.rememberedPart == 0) return;
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    // A part that went since the click is found no more.
    BasePart* part = AnimatedPart(sharedInput.rememberedPart);
    if (!part) {
        sharedInput.rememberedPart = 0;
        return;
    }
    part->GetAnimation()->Start();
    if (control) control->SelectAll(false);
}

void MouseHandler::OnLButtonDblClk(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No active window for a double click")) return;
    // Stops the pending single click, and the flag below keeps the release that follows from
    // starting another.
    KillViewTimer(window, kSingleClickTimer);
    sharedInput.doubleClick = 1;
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    const MousePoint point = MousePoint::Unpack(packedPoint);
    sharedInput.previous = sharedInput.current;
    sharedInput.current = point;
    const int count = window->ProcessSelectionBuffer(point.x, point.y);
    sharedInput.pickCount = count;
    // Fewer than two names means that no object with a part was hit, and the double click goes
    // back to the selection mode.
    if (count < 2) {
        SwitchMouseMode(kSelectionMode);
        return;
    }
    PickableObject* first = window->GetPickedObject(0);
    const uint64_t mask = TypeOf(first);
    // An object this mode does not handle moves the user to the mode of that object's kind, with
    // it as the sole selection. Terrain is left out of this.
    if (!(mask & TypeBit::kTerrain) && !HandlesObject(first)) {
        auto* top = dynamic_cast<TopLevelObject*>(first);
        if (!POSTCONDITION(top != nullptr, "tlo is null")) return;
        if (control) control->SelectAll(false);
        SwitchMouseMode(top->GetKindCode());
        if (auto* selectable = dynamic_cast<SelectableObject*>(first)) selectable->SetSelected(true);
        return;
    }
    if (!(mask & kAnimatedOwnerTypes)) return;
    PickableObject* holder = nullptr;
    // For a slab, entry 1 must be a hole or a model before entry 2 is taken as the part; otherwise
    // holder stays null and the test below returns.
    if (mask & kModelOrGroup)
        holder = window->GetPickedObject(1);
    else if (TypeOf(window->GetPickedObject(1)) & kHoleOrModel)
        holder = window->GetPickedObject(2);
    auto* part = dynamic_cast<BasePart*>(holder);
    if (!(TypeOf(holder) & kPartTypes) || !part || !part->GetAnimation()) return;
    if (auto* selectable = dynamic_cast<SelectableObject*>(first)) {
        // Read before SelectAll clears it; afterwards the old state would be lost and the toggle
        // would always select.
        const bool wasSelected = selectable->IsSelected();
        if (control) control->SelectAll(false);
        selectable->SetSelected(!wasSelected);
    }
}

// ---- Right button ------------------------------------------------------------------

void MouseHandler::OnRButtonDown(intptr_t packedPoint) {
    ReadModifierKeys();
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No available activeWindow in RBD")) return;
    window->viewFlags.SetBoolean(11, false);
    ShowCursor();
    const MousePoint point = MousePoint::Unpack(packedPoint);
    sharedInput.press = sharedInput.current = sharedInput.previous = point;
    sharedInput.right = 1;
    moveCount = 0;
    if (window->windowHandle != platform::kNoWindow) platform::SetCapture(window->windowHandle);
    {
        RenderLockScope lock;
        // The pick is made at the centre of the view, to serve the anchor of the camera drag.
        // OnRButtonUp picks again at the pointer before it builds a menu.
        sharedInput.pickCount = window->ProcessSelectionBuffer(static_cast<int>(window->width / 2),
                                                               static_cast<int>(window->height / 2));
        UpdateAnchor(*window, sharedInput.pickCount > 1);
        ComputeDragSpeeds();
    }
    // Zero means undecided: OnMouseMove sets 1 for an orbit or 2 for a zoom once the pointer has
    // gone far enough.
    rightDragKind = 0;
    savedCursor = currentCursor;
}

void MouseHandler::OnRButtonUp(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No available activeWindow in RBU")) return;
    BaseControl* control = theControl();
    cameraMoved = 0;
    orbiting = 0;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    if (sharedInput.right) {
        window->EndViewTransaction();
        if (!sharedInput.left && control) control->globalState.SetBoolean(18, false);
        SetOrbitPivot(false);
        sharedInput.previous = sharedInput.current;
        sharedInput.current = point;
        sharedInput.right = 0;
        // Another button still held keeps the capture, as its own drag is still running.
        if (!sharedInput.left && !sharedInput.middle) platform::ReleaseCapture();
    }
    if (!sharedInput.left && !sharedInput.right && !sharedInput.middle) SetDragging(false);
    UseCursor(defaultCursor);

    // A menu opens for a click only, not at the end of a drag.
    const double dx = point.x - sharedInput.press.x;
    const double dy = point.y - sharedInput.press.y;
    // Both limits are needed: the distance catches a quick long drag, the count of moves one that
    // came back to its start. An offset of (10, 9) gives 181 and opens a menu; (10, 10) gives 200
    // and does not.
    if (moveCount >= kMenuClickMoves || dx * dx + dy * dy >= kMenuClickDistanceSquared) return;
    {
        RenderLockScope lock(control);
        sharedInput.pickCount = window->ProcessSelectionBuffer(point.x, point.y);
    }
    // Menus open at the pointer.
    int screenX = point.x;
    int screenY = point.y;
    window->ClientToScreen(screenX, screenY);
    if (sharedInput.pickCount <= 0) {
        // Empty space: the view menu, on the main view of a running control only.
        if (control && window == control->mainWindow && control->IsRunning())
            RunViewMenu(*window, screenX, screenY);
        return;
    }
    RunObjectMenu(*window, screenX, screenY);
    TraceEvent('D');
}

void MouseHandler::RunViewMenu(Window& window, int screenX, int screenY) {
    BaseControl* control = theControl();
    platform::Menu menu;
    uint32_t command = 0;
    {
        RenderLockScope lock(control);
        // The caller has made sure that there is a control; this method does not test for one.
        window.BuildViewMenu(menu);
        // Shown with the render lock given up, so that the views go on drawing.
        command = control->TrackPopupMenu(menu, screenX, screenY);
    }
    // The command runs after the lock's scope has closed, outside the lock taken for the menu.
    theTrace().WriteFormat("TPMw:%i", static_cast<int>(command));
    // The command may switch the mode, which this handler then no longer is.
    window.OnViewCommand(command);
}

void MouseHandler::RunObjectMenu(Window& window, int screenX, int screenY) {
    BaseControl* control = theControl();
    if (!control) return;
    // The picks are kept by name: the menu gives up the render lock, and a command may
    // delete what it was chosen for.
    const std::vector<uint32_t> names = PickedNames(window, sharedInput.pickCount);
    if (names.empty()) return;
    // Each use looks the object up again by name and may get null, so results must be tested and
    // not kept across a command.
    auto object = [&](size_t i) { return PickableObject::FromPickName(names[i]); };

    platform::Menu& menu = SelectableObject::CreateContextMenu();
    uint32_t command = 0;
    {
        RenderLockScope lock(control);
        StateObject* stateTarget = nullptr;
        // The loop runs inward without stopping, so the innermost state object is the one that
        // stays.
        for (size_t i = 0; i < names.size(); ++i)
            if (auto* state = dynamic_cast<StateObject*>(object(i))) stateTarget = state;
        control->currentStateObject = stateTarget;
        // Every selectable object of the pick adds its items, from the outermost in. A light ends
        // the list, so nothing behind it contributes.
        for (size_t i = 0; i < names.size(); ++i) {
            PickableObject* picked = object(i);
            if (auto* selectable = dynamic_cast<SelectableObject*>(picked))
                selectable->BuildPropertyMenu(menu);
            if (TypeOf(picked) & TypeBit::kLight) break;
        }
        const uint64_t first = TypeOf(object(0));
        if ((LowWord(first) & kMenuEditLow) || (HighWord(first) & kMenuEditHigh)) {
            menu.AppendItem(kSelectObjectCommand, "Select Object");
            menu.AppendItem(kDeleteCommand, "Delete");
            menu.AppendSeparator();
        }
        // The bit of kColumnHigh overrules the others: an object that has it keeps its Properties
        // item even when a bit of the two masks is set.
        const bool noDefaults =
            ((LowWord(first) & kNoDefaultsLow) || (HighWord(first) & kNoDefaultsHigh)) &&
            !(HighWord(first) & kColumnHigh);
        if (!noDefaults) {
            const uint64_t targetMask = TypeOf(dynamic_cast<PickableObject*>(stateTarget));
            // "Make Default" is for slabs, and is left out when the innermost state object is a
            // covering.
            if ((first & TypeBit::kSlab) && !(targetMask & TypeBit::kCovering))
                menu.AppendItem(kMakeDefaultCommand, "Make Default");
            menu.AppendItem(kPropertiesCommand, "Properties");
        }
        // Shown with the render lock given up, so that the views go on drawing.
        command = control->TrackPopupMenu(menu, screenX, screenY);
    }
    theTrace().WriteFormat("TPMo:%i", static_cast<int>(command));

    // Taken again, because the first lock ended with the menu's scope. The object may have gone in
    // between, in which case undoable is false and no group is opened.
    RenderLockScope lock(control);
    const bool undoable = dynamic_cast<UndoableObject*>(object(0)) != nullptr;
    bool consuming = false;
    if (undoable) {
        control->BeginUndoGroup();
        auto* first = dynamic_cast<UndoableObject*>(object(0));
        if (command == kDeleteCommand ||
            (command == kUngroupCommand && (TypeOf(first) & TypeBit::kGroup))) {
            // Delete, and ungroup on a group, may remove the very object the step belongs to. The
            // consuming flag then stops the loop below at the first taker and skips EndUndoStep.
            first->BeginUndoStep();
            consuming = true;
        } else if (command != 0) {
            // Every other command is one step of the object: a command that records
            // its own step starts it afresh, and a step that changed nothing is dropped.
            first->BeginUndoStep();
        }
    }
    // The command is offered from the innermost object outward. Unless it is a consuming one, it
    // goes on to the outer objects even after one has accepted it. The decrement inside the test
    // lets an unsigned index reach 0 without wrapping.
    for (size_t i = names.size(); i-- > 0;) {
        auto* selectable = dynamic_cast<SelectableObject*>(object(i));
        if (selectable && selectable->ProcessPropertyMenu(command) && consuming) break;
    }
    if (undoable) {
        // A consuming command may have taken the object away; its step is its own.
        if (!consuming)
            if (auto* first = dynamic_cast<UndoableObject*>(object(0))) first->EndUndoStep();
        // Closed for consuming commands too, since the group was opened for every undoable object.
        control->EndUndoGroup();
    }
}

// ---- Middle button -----------------------------------------------------------------

void MouseHandler::OnMButtonDown(intptr_t packedPoint) {
    ReadModifierKeys();
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No available activeWindow in MBD")) return;
    window->viewFlags.SetBoolean(11, false);
    ShowCursor();
    const MousePoint point = MousePoint::Unpack(packedPoint);
    sharedInput.press = sharedInput.current = sharedInput.previous = point;
    sharedInput.middle = 1;
    moveCount = 0;
    if (window->windowHandle != platform::kNoWindow) platform::SetCapture(window->windowHandle);
    // No pick is made for the middle button, unlike the other two; its drag goes straight to an
    // orbit in OnMouseMove.
    SetOrbitPivot(false);
    savedCursor = currentCursor;
}

void MouseHandler::OnMButtonUp(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "No available activeWindow in MBU")) return;
    cameraMoved = 0;
    orbiting = 0;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    if (sharedInput.middle) {
        window->EndViewTransaction();
        sharedInput.previous = sharedInput.current;
        sharedInput.current = point;
        sharedInput.middle = 0;
        if (!sharedInput.left) platform::ReleaseCapture();
        if (!sharedInput.left && !sharedInput.right) SetDragging(false);
        // A release on the very pixel of the press is a click, and enters the orbit mode.
        if (point == sharedInput.press) SwitchMouseMode(kOrbitMode);
    }
    UseCursor(defaultCursor);
}

// ---- Pointer -----------------------------------------------------------------------

void MouseHandler::OnMouseMove(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    if (!PRECONDITION(window != nullptr, "Active mouse window is null")) return;
    // The window tells when the pointer rests (tooltips) and when it leaves.
    platform::TrackMouseEvent(window->windowHandle, platform::TME_HOVER | platform::TME_LEAVE);
    // Counts since the last press, which sets it to zero; the releases read it to tell a click
    // from a drag.
    ++moveCount;
    ShowCursor();
    const MousePoint point = MousePoint::Unpack(packedPoint);
    MouseInput& in = sharedInput;
    const bool anyButton = in.left || in.right || in.middle;
    if (anyButton) {
        // The points advance only while a button is held, so a drag step always spans the last two
        // points of that drag.
        in.previous = in.current;
        in.current = point;
        RecordMotion(point);
        // A first move that stays below the threshold on both axes is uncounted, so the next one
        // is tested as the first again. Once the threshold is passed the count goes on and small
        // moves are no longer held back.
        if (moveCount == 1 && std::abs(point.x - in.press.x) < kDragThreshold &&
            std::abs(point.y - in.press.y) < kDragThreshold) {
            moveCount = 0;
            return;
        }
    }

    if (in.left) {
        // Both buttons pan, Space with the left looks around and E with the left moves vertically.
        // A plain left drag does nothing to the camera and is left to the derived mode.
        if (in.right) {
            // Called at each move of the drag; the matching EndViewTransaction comes with the
            // button's release.
            window->BeginViewTransaction();
            DragPan();
            currentCursor = platform::LoadCursor(kPanCursor);
        } else if (in.space) {
            window->BeginViewTransaction();
            DragLook();
            currentCursor = platform::LoadCursor(kLookCursor);
        } else if (in.eKey) {
            window->BeginViewTransaction();
            DragVertical();
            currentCursor = platform::LoadCursor(kVerticalCursor);
        }
    } else if (in.right) {
        // The kind is chosen once and kept until the next right press, so an orbit does not change
        // to a zoom halfway. A start 70 pixels sideways and 35 down passes both tests and ends as
        // 2, a zoom.
        if (rightDragKind == 0) {
            RenderLockScope lock;
            window->BeginViewTransaction();
            // The sideways test runs first; a start that is also far enough down zooms.
            if (std::abs(in.current.x - in.press.x) > kRightOrbitStart) {
                rightDragKind = 1;
                SetOrbitPivot(true);
            }
            if (std::abs(in.current.y - in.press.y) > kRightZoomStart) {
                rightDragKind = 2;
                BaseControl* control = theControl();
                // Window y grows downward, so this is a drag that starts down, and just in the
                // main view.
                if (in.press.y < in.current.y && control && window == control->mainWindow)
                    ZoomTowardCursor();
            }
        }
        if (rightDragKind == 2) {
            DragZoom();
            currentCursor = platform::LoadCursor(kZoomCursor);
        } else if (rightDragKind == 1) {
            orbiting = 1;
            DragOrbit();
        }
    } else if (in.middle) {
        window->BeginViewTransaction();
        currentCursor = platform::LoadCursor(kLookCursor);
        orbiting = 1;
        DragOrbit();
    } else {
        currentCursor = defaultCursor;
    }
    ShowCursor();
}

void MouseHandler::OnMouseHover(intptr_t) {
    // The drawn bars follow the pointer themselves; the help bar is placed by the modes.
}

void MouseHandler::OnMouseLeave(intptr_t) {
    if (Window* window = ActiveWindow()) window->helpWindow.SetShown(false);
}

// ---- Keys --------------------------------------------------------------------------

void MouseHandler::OnKeyDown(unsigned virtualKey) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    MouseInput& in = sharedInput;
    const int key = static_cast<int>(virtualKey);
    if (key == platform::VK_DELETE || key == platform::VK_BACK) {
        if (control) control->DeleteSelectedObjects();
    } else if (key == platform::VK_SHIFT) {
        in.shift = 1;
    } else if (key == platform::VK_CONTROL) {
        in.ctrl = 1;
    } else if (key == platform::VK_MENU) {
        in.alt = 1;
    } else if (key == platform::VK_SPACE) {
        // A held key repeats its key-down message. Without this test the second one would save the
        // look cursor as the old one, and OnKeyUp could not restore the real one.
        if (!in.space) {
            savedCursor = defaultCursor;
            defaultCursor = platform::LoadCursor(kLookCursor);
        }
        in.space = 1;
    } else if (IsArrowKey(virtualKey)) {
        // With Ctrl held the arrows do not move the camera here.
        if (in.ctrl) return;
        in.arrowMotion |= ArrowBit(virtualKey);
        StartKeyMotion();
    } else if (virtualKey >= kDigitOne && virtualKey <= kDigitNine) {
        if (!control) return;
        const double storey = control->wallState.GetDouble(5);
        const double ground = control->floorState.GetDouble(9);
        // Key 1 gives the ground height plus 1, and each further key adds one storey: with a
        // storey of 100 and ground at 0, key 3 gives 2 * 100 + 0 + 1 = 201.
        control->SetCurrentFloor((virtualKey - kDigitOne) * storey + ground + 1.0);
    } else if (virtualKey == kKeyE) {
        if (!in.eKey) {
            savedCursor = defaultCursor;
            defaultCursor = platform::LoadCursor(kVerticalCursor);
        }
        in.eKey = 1;
    } else if (virtualKey == kKeyK) {
        // Ctrl+K: a chalk line along the tape measure.
        if (in.ctrl && control) {
            RenderLockScope lock(control);
            control->tapeMeasure.DropChalkLine();
        }
    } else if (virtualKey == kKeyQ) {
        in.qKey = 1;
    } else if (key == platform::VK_ADD || key == platform::VK_SUBTRACT) {
        if (!window) return;
        RenderLockScope lock(control);
        window->BeginViewTransaction();
        const double amount = key == platform::VK_ADD ? -kZoomKeyStep : kZoomKeyStep;
        // A step that takes the camera out of bounds is undone by the opposite one. The view
        // transaction stays open here; the timer set in OnKeyUp closes it.
        if (window->ZoomBy(amount) && !IsCameraInBounds()) window->ZoomBy(-amount);
        CommitCameraMove();
    }
}

void MouseHandler::OnKeyUp(unsigned virtualKey) {
    MouseInput& in = sharedInput;
    const int key = static_cast<int>(virtualKey);
    if (IsArrowKey(virtualKey)) {
        // Clears this arrow's bit alone, so another arrow still held keeps its motion.
        in.arrowMotion &= ~ArrowBit(virtualKey);
        StopKeyMotion();
    } else if (virtualKey == kKeyE || key == platform::VK_SPACE) {
        (virtualKey == kKeyE ? in.eKey : in.space) = 0;
        defaultCursor = savedCursor;
    } else if (virtualKey == kKeyQ) {
        in.qKey = 0;
    } else if (key == platform::VK_SHIFT) {
        in.shift = 0;
    } else if (key == platform::VK_CONTROL) {
        in.ctrl = 0;
    } else if (key == platform::VK_MENU) {
        in.alt = 0;
    } else if (key == platform::VK_ADD || key == platform::VK_SUBTRACT) {
        // Ended by timer, not at once, so that quick taps of the key fall into one view
        // transaction.
        if (Window* window = ActiveWindow()) SetViewTimer(*window, kZoomKeyTimer, kKeyMotionEndMs);
    }
    UseCursor(defaultCursor);
}

// ---- Modes -------------------------------------------------------------------------

void MouseHandler::Activate() {}

void MouseHandler::Deactivate() {}

// SwitchMouseMode calls this with false on the mode it has entered; the base has no lock to lift.
void MouseHandler::SetEditLock(bool) {}

void MouseHandler::ReleaseTarget() {}

// The base claims no object, so a double click on one, terrain apart, leads to the mode of its
// kind.
bool MouseHandler::HandlesObject(PickableObject*) {
    return false;
}

bool MouseHandler::PickTarget(Vector&, int, int) {
    return false;
}

// ---- Timers ------------------------------------------------------------------------

void MouseHandler::OnTimer(unsigned timerId) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // A window timer fires again and again until it is killed, so the cases meant to run once kill
    // theirs first.
    switch (timerId) {
        case kSingleClickTimer:
            theTrace().Write("Single click timer");
            KillViewTimer(window, kSingleClickTimer);
            OnSingleClick(sharedInput.press.Pack());
            break;
        case kResizeTimer:
            OnResizeTimer();
            break;
        case kAutoSaveTimer:
            OnAutoSaveTimer();
            break;
        case kKeyMotionTimer:
            KillViewTimer(window, kKeyMotionTimer);
            // If an arrow is still held, or was pressed again before the timer fired, the
            // transaction stays open for the motion that continues.
            if (sharedInput.arrowMotion == 0) {
                sharedInput.keyMotionOpen = 0;
                if (window) window->EndViewTransaction();
            }
            break;
        case kZoomKeyTimer:
            KillViewTimer(window, kZoomKeyTimer);
            // A zoom key pressed again in the meantime keeps the transaction open; its own release
            // sets the timer anew.
            if (!platform::IsKeyDown(platform::VK_ADD) && !platform::IsKeyDown(platform::VK_SUBTRACT) &&
                window)
                window->EndViewTransaction();
            break;
        case kTimedMessageTimer:
            if (control && control->mainWindow) {
                KillViewTimer(control->mainWindow, kTimedMessageTimer);
                control->mainWindow->statusBar1.holdCaption = 0;
            }
            break;
        case kFieldOfViewTimer:
            if (control && control->mainWindow) {
                Window& main = *control->mainWindow;
                // Copies the current field of view at each tick, then sets the timer again for the
                // next.
                main.settledFieldOfView = main.fieldOfView;
                SetViewTimer(main, kFieldOfViewTimer, kFieldOfViewMs);
            }
            break;
        default:
            break;
    }
}

void MouseHandler::OnResizeTimer() {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // Stopped on both the active and the main window, as the two may differ when the timer fires.
    KillViewTimer(window, kResizeTimer);
    if (control && control->mainWindow != window) KillViewTimer(control->mainWindow, kResizeTimer);
    if (!control || !window) return;
    // While the frame is still being dragged the resize waits for the button's release.
    if (platform::IsKeyDown(platform::VK_LBUTTON)) {
        SetViewTimer(*window, kResizeTimer, kResizeMs);
        theTrace().Write("Sizing timer reset");
        return;
    }
    theTrace().Write("Begin resize timer processing");
    {
        RenderLockScope lock(control);
        window->OnSize(control->clientRect);
    }
    theTrace().Write("End resize timer processing");
}

void MouseHandler::OnAutoSaveTimer() {
    BaseControl* control = theControl();
    if (!control) return;
    theTrace().Write("Auto save timer");
    // GlobalState boolean 0: the plan changed since it was saved; 20: auto-save is on.
    const bool wanted = control->globalState.GetBoolean(0) && control->globalState.GetBoolean(20);
    // A drag is not written half done (a wall from its press to the pointer, a piece on
    // its way): the auto-save comes again shortly, and writes once the button is up. It
    // waits a few times at most: a release can be lost, and a person who holds a button
    // still has a recovery file. Anything else under way (a dialog or menu open, an undo
    // group that a path left open) leaves the plan whole between two messages, and is
    // written as it stands.
    const bool held = sharedInput.left || sharedInput.right || sharedInput.middle ||
                      platform::IsKeyDown(platform::VK_LBUTTON) ||
                      platform::IsKeyDown(platform::VK_RBUTTON) ||
                      platform::IsKeyDown(platform::VK_MBUTTON);
    // Once the limit of put-offs is reached the test fails and the file is written with the button
    // still held.
    if (wanted && held && control->autoSavePutOffs < kAutoSaveMaxPutOffs) {
        ++control->autoSavePutOffs;
        theTrace().WriteFormat("Auto save put off (%d of %d): a mouse button is held",
                               control->autoSavePutOffs, kAutoSaveMaxPutOffs);
        // Same timer id as the regular auto-save, so this short period replaces the long one until
        // the timer is set again below.
        if (control->mainWindow) SetViewTimer(*control->mainWindow, kAutoSaveTimer, kAutoSaveRetryMs);
        return;
    }
    if (wanted) {
        if (held) theTrace().Write("Auto save with a mouse button still held");
        if (control->GetUndoList().GroupDepth() > 0)
            theTrace().Write("Auto save with an undo group open");
        control->WriteAutoRecoveryFile();
    }
    // Reached after a write and also when none was wanted, so the next put-off starts counting
    // from zero.
    control->autoSavePutOffs = 0;
    // Set again even when nothing was written, so that a later change to the plan is still picked
    // up. Minutes become milliseconds: 10 gives 600000.
    if (control->mainWindow)
        SetViewTimer(*control->mainWindow, kAutoSaveTimer,
                     static_cast<uint32_t>(control->globalState.AutoSaveMinutes()) * 60000u);
}
