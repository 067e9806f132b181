/*
 * Builds and runs one OpenGL view window: its drawn bars, its 32 mouse mode handlers, its
 * rendering context and its view undo history. The constructor makes the handlers and enters mode
 * 0; SetMouseMode later moves between them, and the forwarding methods hand keys and mouse
 * positions to whichever is current. Mouse messages go to OnBarMouse first, which keeps toolbar
 * presses back until OnBarTimer or a double click settles which command is sent. Camera changes
 * are bracketed by snapshots that travel between the undo and redo stacks. The render thread uses
 * the same bars, modes and camera, so code that changes them here takes the control's render lock
 * through RenderLockHold.
 */
#include "render/Window.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <utility>

#include "building/WallEditor.h"
#include "building/MoldingEditor.h"
#include "building/TerrainEditor.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "control/SavedViewWindow.h"
#include "foundation/Trace.h"
#include "interaction/BaseEditor.h"
#include "interaction/DimensionEditor.h"
#include "interaction/ModelEditor.h"
#include "interaction/ModelRotater.h"
#include "interaction/DragDropHandler.h"
#include "interaction/EyeDropperMode.h"
#include "interaction/MouseHandler.h"
#include "interaction/CameraModes.h"
#include "interaction/ColumnEditor.h"
#include "interaction/FenceEditor.h"
#include "interaction/RubberBandMode.h"
#include "interaction/StairEditor.h"
#include "interaction/TapeMeasureEditor.h"
#include "interaction/TextEditor.h"
#include "interaction/TextureCoordEditor.h"
#include "interaction/TraceImageAutoSizeMode.h"
#include "interaction/TraceImageModel.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "render/OffScreenWindow.h"
#include "render/ViewTransaction.h"
#include "building/RoofEditor.h"
#include "building/RoofGroupEditor.h"
#include "slabs/DormerCreator.h"
#include "slabs/CounterEditor.h"
#include "slabs/EditableSlabChildCreator.h"
#include "slabs/FloorEditor.h"

namespace {

// Modes in the order of the mode numbers that menus, toolbar and keys use.
constexpr const char* kModeNames[Window::kModeCount] = {
    "ModelEditor",         "FloorEditor",
    "RoofEditor",          "WallEditor",
    "SlabCoveringCreator", "SlabHoleCreator",
    "ModelRotater",        "RubberBandMode",
    "DimensionEditor",     "TextEditor",
    "CounterEditor",       "ZoomMode",
    "BeamInMode",          "WalkMode",
    "LookAroundMode",      "PanMode",
    "RotateAroundMode",    "ElevationMode",
    "StairEditor",         "TextureCoordEditor",
    "TextureCoordScaler",  "RoofGroupEditor",
    "DormerCreator",       "FenceEditor",
    "TapeMeasureEditor",   "EyeDropperMode",
    "ColumnEditor",        "MoldingEditor",
    "TerrainEditor",       "TraceImageAutoSizeMode",
    "ShaftHoleCreator",    "ArrowKeyWalkMode",
};

// The index of "TerrainEditor" in kModeNames; the name table, kEditorModes and the numbers tested
// in MakeMouseMode have to stay in step.
constexpr int kTerrainEditorMode = 28;

// Modes that edit objects of the scene.
constexpr bool kEditorModes[Window::kModeCount] = {
    true,  true,  true, true,  false, false, true,  false,  // 0-7
    true,  true,  true, false, false, false, false, false,  // 8-15
    false, false, true, false, false, true,  false, true,   // 16-23
    true,  false, true, true,  true,  false, false, false,  // 24-31
};

// Error numbers that an activation failure is traced with.
constexpr unsigned long kErrorInvalidHandle = 6;
constexpr unsigned long kErrorBusy = 170;
constexpr unsigned long kErrorInvalidPixelFormat = 2000;

// OnSize warns when the off-screen window is exactly this size on both sides and the view is at
// least 1601 by 1201 pixels; a view of 1600 by 1200 brings no message.
constexpr int kLargeOffScreenSide = 2048;
constexpr uint32_t kLargeWindowWidth = 1601;
constexpr uint32_t kLargeWindowHeight = 1201;
constexpr uint32_t kLowMemoryMessage = 261;
constexpr uint32_t kSingleClickPeriodMs = 250;
constexpr int kToolbarMinimumX = 310;
// The second status bar starts 200 pixels from the right edge and is 180 wide, which leaves 20
// free: in a window 1000 wide it covers 800 to 980.
constexpr int kStatusBar2Offset = 200;
constexpr int kStatusBar2Width = 180;
constexpr int kIndicatorBarX = 250;

// Shared by all windows, so one activation failure other than "busy" is noted per run of the
// program; atomic because contexts are activated on more than one thread.
std::atomic<bool> activationErrorNoted{false};

// Keeps the low 32 bits of a pointer to suit the %x of the trace lines. The result identifies a
// handle in the trace and can't be turned back into a pointer.
unsigned HandleBits(const void* handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

// Holds the control's render lock for a scope; nothing without a control.
class RenderLockHold {
public:
    // The control is looked up once and kept, so the unlock goes to the same object that was
    // locked even if theControl() answers differently by then.
    RenderLockHold() : control_(theControl()) {
        if (control_) control_->LockRender();
    }
    ~RenderLockHold() {
        if (control_) control_->UnlockRender();
    }
    // A copy would unlock a second time for a single lock.
    RenderLockHold(const RenderLockHold&) = delete;
    RenderLockHold& operator=(const RenderLockHold&) = delete;

private:
    BaseControl* control_;
};

// A tracing picture that leaves its window goes with the deleted objects: the render
// thread frees its display list with a context current. Without a control it goes at once.
void DiscardTraceImage(TraceImageModel* image) {
    if (BaseControl* control = theControl())
        control->DiscardObject(image);
    else
        delete image;
}

}  // namespace

// The tests run from top to bottom and the first match wins. The caller owns the handler.
// Allocation does not throw here: a failed one gives null, which the window stores as a missing
// mode and SetMouseMode refuses.
MouseHandler* MakeMouseMode(int mode) {
    // This check also guards the table lookups by mode number at the end.
    if (mode < 0 || mode >= Window::kModeCount) return nullptr;
    if (mode == KindCode::kStairs) return new (std::nothrow) StairEditor;
    if (mode == KindCode::kFence) return new (std::nothrow) FenceEditor;
    if (mode == KindCode::kColumn) return new (std::nothrow) ColumnEditor;
    switch (mode) {
        case 7: return new (std::nothrow) RubberBandMode;
        case 11: return new (std::nothrow) ZoomMode;
        case 12: return new (std::nothrow) BeamInMode;
        case 13: return new (std::nothrow) WalkMode;
        case 14: return new (std::nothrow) LookAroundMode;
        case 15: return new (std::nothrow) PanMode;
        case 16: return new (std::nothrow) RotateAroundMode;
        case 17: return new (std::nothrow) ElevationMode;
        case 31: return new (std::nothrow) ArrowKeyWalkMode;
        case 24: return new (std::nothrow) TapeMeasureEditor;
        default: break;
    }
    if (mode == 8) return new (std::nothrow) DimensionEditor;
    if (mode == 9) return new (std::nothrow) TextEditor;
    // Null lets the search go on with the tests below, so a mode number the slab creators do not
    // serve is not an error.
    if (MouseHandler* creator = MakeSlabChildCreator(mode)) return creator;
    if (mode == 3) return new (std::nothrow) WallEditor;
    if (mode == DormerCreator::kMode) return new (std::nothrow) DormerCreator;
    if (mode == RoofEditor::kMode) return new (std::nothrow) RoofEditor;
    if (mode == RoofGroupEditor::kMode) return new (std::nothrow) RoofGroupEditor;
    if (mode == FloorEditor::kMode) return new (std::nothrow) FloorEditor;
    if (mode == CounterEditor::kMode) return new (std::nothrow) CounterEditor;
    if (mode == 27) return new (std::nothrow) MoldingEditor;
    switch (mode) {
        case 0:
            return new (std::nothrow) ModelEditor;
        case 6:
            return new (std::nothrow) ModelRotater;
        default:
            break;
    }
    if (mode == kTerrainEditorMode) return new (std::nothrow) TerrainEditor;
    if (mode == 25) return new (std::nothrow) EyeDropperMode;
    if (mode == 19) return new (std::nothrow) TextureCoordEditor;
    if (mode == 20) return new (std::nothrow) TextureCoordScaler;
    if (mode == 29) return new (std::nothrow) TraceImageAutoSizeMode;
    // Modes whose class is not there yet are served by the shared base of their kind:
    // the editors of objects by the base editor, the other modes by the base handler.
    if (kEditorModes[mode]) {
        theTrace().WriteFormat("Mode %d (%s) uses the base editor", mode, kModeNames[mode]);
        return new (std::nothrow) BaseEditor;
    }
    theTrace().WriteFormat("Mode %d (%s) uses the base mouse handler", mode, kModeNames[mode]);
    return new (std::nothrow) MouseHandler;
}

Window::Window() : Window(ModeFactory(MakeMouseMode)) {}

// An empty factory leaves every mode null. The window still works then, because the forwarding
// methods test currentMode before they use it.
Window::Window(const ModeFactory& makeMode)
    : statusBar1(this),
      statusBar2(this),
      helpWindow(this),
      menuBar(this),
      indicatorBar(this),
      viewportCache(new int32_t[4]()),
      modelViewCache(new double[16]()),
      projectionCache(new double[16]()) {
    statusBar2.anchoredRight = 1;
    dropTarget = std::make_unique<DragDropHandler>(this);
    toolbar = new Toolbar(this);
    indicatorBar.AddIndicator("L", true);
    indicatorBar.AddIndicator("M", false);

    for (int n = 0; n < kModeCount; ++n) modes[n] = makeMode ? makeMode(n) : nullptr;
    currentModeNumber = 0;
    currentMode = modes[0];
    // Mode 0 is entered directly and not through SetMouseMode, as there is no earlier mode to
    // leave.
    if (currentMode)
        currentMode->Activate();
    else
        TraceWrite("The default mouse mode could not be made");
}

// Frees what the window owns and then takes it out of the control's pointers. The current mode is
// not deactivated on the way, so a handler has to clean up in its own destructor.
Window::~Window() {
    theTrace().Write("~w");
    if (windowHandle != platform::kNoWindow) {
        for (uintptr_t id : {kResizeTimer, kSingleClickTimer, uintptr_t{3}, kTimedPromptTimer})
            platform::KillTimer(windowHandle, id);
    }
    theTrace().Write("~w2");
    BaseControl* control = theControl();
    // The main window's trace image goes with the scene, so it is left alone here. The test reads
    // control->mainWindow and must therefore run before that pointer is cleared at the end.
    if (!control || control->mainWindow != this) delete traceImage;
    traceImage = nullptr;
    dropTarget.reset();
    theTrace().Write("~w3");
    viewportCache.reset();
    modelViewCache.reset();
    projectionCache.reset();
    theTrace().Write("~Window");
    // Points at one of the handlers deleted next, so it is cleared before it can dangle.
    currentMode = nullptr;
    for (MouseHandler*& mode : modes) {
        delete mode;
        mode = nullptr;
    }
    theTrace().Write("Window destructor completed");
    delete toolbar;
    toolbar = nullptr;
    // A change that was begun but not ended is on neither stack, so nothing else would free it.
    delete pendingViewTransaction;
    pendingViewTransaction = nullptr;
    // The control must not keep pointing at a window that is gone; the render thread
    // reads and sets these pointers under the render lock.
    if (control) {
        RenderLockScope hold(*control);
        if (control->activeWindow == this) control->activeWindow = nullptr;
        if (control->currentWindow == this) control->currentWindow = nullptr;
        if (control->mainWindow == this) control->mainWindow = nullptr;
    }
}

// Has a quiet path without a label and a traced one with it. Neither tells the caller whether the
// context became current; a failure shows only in the trace.
void Window::Activate(const char* label) {
    BaseControl* control = theControl();
    // Answers 0 on success, else an error number. MakeCurrent is tested only for success, so the
    // reason is worked out afterwards by comparing the two pixel formats.
    auto attempt = [this]() -> unsigned long {
        if (!renderingContext || !deviceContext) return kErrorInvalidHandle;
        if (renderingContext->MakeCurrent(*deviceContext)) return 0;
        // Refused either for a buffer of another pixel format or because another thread
        // has the context current.
        return deviceContext->PixelFormat() != renderingContext->PixelFormat()
                   ? kErrorInvalidPixelFormat
                   : kErrorBusy;
    };

    if (!label) {
        const unsigned long error = attempt();
        if (error == 0) {
            theTrace().WriteStep("After context activation");
            // Compares contexts and not windows: a window that shares the main window's context
            // sets the code as well. ReleaseCurrentContext puts it back to 0.
            if (control && control->mainWindow &&
                control->mainWindow->renderingContext == renderingContext)
                control->currentContextCode = 1;
        } else if (error == kErrorBusy) {
            // A busy context does not use up the one-time note, so a later failure of another kind
            // is still recorded.
            theTrace().Write("The requested resource is in use");
        } else if (!activationErrorNoted.exchange(true)) {
            char note[32];
            std::snprintf(note, sizeof note, "WAF %lu;", error);
            theTrace().AppendNote(note);
        }
        return;
    }

    theTrace().Write(label);
    theTrace().WriteFormat("MCC: %i DC: %x RC: %x ", control ? control->currentContextCode : 0,
                           HandleBits(deviceContext), HandleBits(renderingContext));
    // The traced attempt starts with nothing current on this thread, and the two handles written
    // next show the state after the detach. If the attempt fails, the thread is left without a
    // context.
    platform::GLContext::DetachCurrent();
    theTrace().WriteFormat("curDC: %x curRC: %x ",
                           HandleBits(platform::GLContext::CurrentDrawable()),
                           HandleBits(platform::GLContext::Current()));
    const unsigned long error = attempt();
    theTrace().Write("After activation");
    if (error == 0)
        theTrace().Write("Activation successful");
    else
        theTrace().WriteFormat("Activation Fail %lu;", error);
}

void Window::ReleaseCurrentContext() {
    if (BaseControl* control = theControl()) control->currentContextCode = 0;
    platform::GLContext::DetachCurrent();
}

// Works from the client size down: size, aspect, zoom, then the bars, each step using the one
// before. Negative extents count as 0, since width and height are unsigned.
void Window::OnSize(const platform::Rect& client) {
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    width = w > 0 ? static_cast<uint32_t>(w) : 0;
    height = h > 0 ? static_cast<uint32_t>(h) : 0;
    BaseControl* control = theControl();

    const OffScreenWindow* offScreen = theOffScreenWindow();
    if (offScreen && offScreen->width == kLargeOffScreenSide &&
        offScreen->height == kLargeOffScreenSide && width >= kLargeWindowWidth &&
        height >= kLargeWindowHeight) {
        theTrace().Write("Low memory");
        if (control) control->ShowResourceMessageModal(kLowMemoryMessage);
    }

    // A window without area (minimised, or before its first layout) keeps the aspect
    // it had, so the camera never gets an infinite or undefined zoom.
    if (width >= 1 && height >= 1) aspect = static_cast<double>(width) / height;
    // Uses the aspect, so it has to follow the line that updates it.
    FitZoomHeightToAspect();

    const int ww = static_cast<int>(width);
    const int wh = static_cast<int>(height);
    // Bar positions count y from the bottom: the status bars sit at 0, while in a window 800 high
    // the menu bar starts at 800 - 28 = 772.
    statusBar1.SetRect(0, 0, ww, kBarHeight);
    statusBar2.SetRect(ww - kStatusBar2Offset, 0, kStatusBar2Width, kBarHeight);
    indicatorBar.SetRect(kIndicatorBarX, wh - kTopBarHeight, kIndicatorBarWidth, kTopBarHeight);
    menuBar.Layout(0, wh - kTopBarHeight, ww, kTopBarHeight);
    if (control && toolbar) {
        const int toolbarWidth = control->globalState.GetInteger(2);
        const int toolbarHeight = control->globalState.GetInteger(3);
        // Keeps the toolbar 10 pixels off the right edge but not left of 310. With a toolbar 400
        // wide, a window of 1000 gives x = 590; a window of 600 would give 190 and is raised to
        // 310, so the toolbar then runs past the right edge.
        int x = ww - toolbarWidth - 10;
        if (x <= kToolbarMinimumX) x = kToolbarMinimumX;
        toolbar->SetRect(x, wh - toolbarHeight, toolbarWidth, toolbarHeight);
    }

    if (control) control->SetRenderEnabled(true);
}

// End2DRender may be called only when this answered true, because a refused begin has pushed
// nothing.
bool Window::Begin2DRender() {
    if (!PRECONDITION(depth2D == 0, "Unbalanced 2D Render")) return false;
    ++depth2D;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Pushed after both matrices and so popped before them in End2DRender. The saved attributes
    // include the matrix mode.
    glPushAttrib(0xFFFFF);
    Setup2DProjection();
    return true;
}

// Overwrites both matrices without saving them, so outside a Begin/End pair the caller loses its
// own. Leaves the model-view matrix selected.
void Window::Setup2DProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel. With near at 3000 and far at -3000, depth comes out as z / 3000, so a
    // larger z lies farther away, and anything beyond 3000 either way is clipped.
    glOrtho(0.0, width, 0.0, height, 3000.0, -3000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

bool Window::End2DRender() {
    // An end without its begin would pop what others pushed.
    if (!POSTCONDITION(depth2D == 1, "Unbalanced 2D Render")) return false;
    --depth2D;
    glPopAttrib();
    // Popping the attributes brought back the matrix mode saved by the begin, so each stack is
    // selected by name before its pop. The model-view matrix stays selected, whatever was selected
    // before the begin.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return true;
}

void Window::SetTraceImage(const char* url) {
    {
        RenderLockHold hold;
        // The new image is one undoable step, and so is the image it replaces, which undo
        // brings back as it was (its place and scale with it).
        BaseControl* control = theControl();
        if (control) control->BeginUndoGroup();
        TraceImageModel* replaced = traceImage;
        // The old image's step opens while it is still the window's image and closes once the new
        // one is in place, so the step spans the swap. Only after that is it handed over for
        // discarding.
        if (replaced) replaced->BeginUndoStep();
        traceImage = new TraceImageModel(url);
        if (replaced) {
            replaced->EndUndoStep();
            DiscardTraceImage(replaced);
        }
        traceImage->BeginTransaction(true);
        traceImage->EndUndoStep();
        if (control) control->EndUndoGroup();
    }
    viewFlags.SetBoolean(7, true);
}

UndoableObject* Window::GetTraceImage() const {
    return traceImage;
}

void Window::DeleteTraceImage() {
    RenderLockHold hold;
    // The pointer is emptied before the image is handed over, so the window does not hold on to a
    // discarded one. Unlike SetTraceImage, this opens no undo step.
    DiscardTraceImage(std::exchange(traceImage, nullptr));
}

// Needs a current context. The preset value stands if the query writes nothing, and two calls in a
// row restore the first state.
void Window::ToggleFrontFace() {
    GLint face = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &face);
    glFrontFace(face == GL_CW ? GL_CCW : GL_CW);
}

// Only the key code is passed on; the message, the flags and `handled` are left untouched.
platform::LResult Window::ForwardKeyDown(uint32_t, platform::WParam key, platform::LParam, bool&) {
    if (currentMode) currentMode->OnKeyDown(static_cast<unsigned>(key));
    return 0;
}

platform::LResult Window::ForwardToCurrentMode(uint32_t, platform::WParam, platform::LParam lParam,
                                               bool&) {
    // The mode receives this as a mouse move whatever the message was.
    if (currentMode) currentMode->OnMouseMove(lParam);
    return 0;
}

// Null stands both for a number out of range and for a mode that could not be made.
MouseHandler* Window::GetMode(int mode) const {
    if (mode < 0 || mode >= kModeCount) return nullptr;
    return modes[mode];
}

// Both checks come before the old mode is left, so a refusal leaves it active. Choosing the mode
// that is already current deactivates it and activates it again.
bool Window::SetMouseMode(int mode) {
    if (!PRECONDITION(mode >= 0 && mode < kModeCount, "Mouse mode out of range")) return false;
    if (!PRECONDITION(modes[mode] != nullptr, "Mouse mode missing")) return false;
    RenderLockHold hold;
    if (currentMode) currentMode->Deactivate();
    // Number and pointer change together and before Activate, so a handler that asks the window
    // for its mode while entering finds itself.
    currentModeNumber = mode;
    currentMode = modes[mode];
    currentMode->Activate();
    return true;
}

std::unique_ptr<SceneState> Window::TakeViewSnapshot() const {
    auto snapshot = std::make_unique<SceneState>();
    snapshot->renderState.CopyFrom(viewFlags);
    snapshot->viewState.CopyFrom(camera);
    // The live field of view is kept outside the camera state, so it is written after the copy;
    // the other way round the copy would overwrite it.
    snapshot->viewState.SetDouble(0, fieldOfView);
    snapshot->initialised = 1;
    return snapshot;
}

// Takes no lock itself; popAndProcessViewStack holds the render lock around it so that no frame is
// drawn from a half-applied camera.
void Window::ApplyViewSnapshot(const SceneState& snapshot) {
    viewFlags.CopyFrom(snapshot.renderState);
    camera.CopyFrom(snapshot.viewState);
    fieldOfView = snapshot.viewState.GetDouble(0);
}

void Window::BeginViewTransaction() {
    if (!viewUndoEnabled || pendingViewTransaction) return;
    pendingViewTransaction = new ViewTransaction(TakeViewSnapshot());
}

void Window::EndViewTransaction() {
    if (!viewUndoEnabled || !pendingViewTransaction) return;
    // The two snapshots are not compared, so a bracket in which nothing moved still becomes a
    // record and empties the redo stack.
    pendingViewTransaction->after = TakeViewSnapshot();
    ViewTransaction* ended = pendingViewTransaction;
    // Cleared so that the next begin takes a fresh snapshot; the record now belongs to the undo
    // stack.
    pendingViewTransaction = nullptr;
    PushViewTransaction(ended);
}

void Window::PushViewTransaction(ViewTransaction* transaction) {
    if (!PRECONDITION(transaction != nullptr, "No view transaction to push")) return;
    // The newest record goes to the front, where popAndProcessViewStack looks for it. The redo
    // records continue from a camera that this change has replaced, so they are dropped.
    viewUndoStack.Prepend(transaction);
    viewRedoStack.DeleteAll();
}

// One record serves both directions. For a change from camera A to B, undo applies A and puts the
// record on the redo stack; redo applies B and puts it back.
bool Window::popAndProcessViewStack(SizableLinkedList* from, SizableLinkedList* to) {
    if (!viewUndoEnabled) return false;
    if (!PRECONDITION(from && to, "Invalid stacks passed to pop and process")) return false;
    // Checked before anything is taken off, so no record is lost to a wrong list.
    const bool undo = from == &viewUndoStack;
    if (!POSTCONDITION(undo || from == &viewRedoStack,
                       "Invalid stack passed into popAndProcessViewStack"))
        return false;

    // The cast gives null for a null head too, so this one test covers an empty stack as well as
    // an object of another type.
    auto* transaction = dynamic_cast<ViewTransaction*>(from->GetHead());
    if (!transaction) return false;
    const SceneState* snapshot = undo ? transaction->before.get() : transaction->after.get();
    // A record pushed without its after snapshot can be undone but not redone; the refusal comes
    // before the removal, so the record stays on its stack.
    if (!PRECONDITION(snapshot != nullptr, "View transaction without its snapshot")) return false;
    // Relies on Remove unlinking the record without deleting it: the snapshot points into it, and
    // it is prepended to the other list below.
    from->Remove(transaction);
    {
        RenderLockHold hold;
        ApplyViewSnapshot(*snapshot);
    }
    to->Prepend(transaction);
    return true;
}

// Adds up window positions from this window to the outermost one. With a view at (10, 30) inside a
// window at (100, 50), the point (5, 5) becomes (115, 85). Without a valid handle the point stays
// as it was.
void Window::ClientToScreen(int& x, int& y) const {
    // A child's place is in its parent's client area, a top-level window's on the screen.
    for (platform::WindowHandle w = windowHandle; platform::IsWindow(w);
         w = platform::GetParent(w)) {
        const platform::Rect place = platform::GetWindowRect(w);
        x += place.left;
        y += place.top;
    }
}

bool Window::OnBarMouse(uint32_t message, platform::LParam lParam) {
    using namespace platform;
    const int px = XFromLParam(lParam);
    const int py = YFromLParam(lParam);
    BaseControl* control = theControl();
    // The menu bar and toolbar take presses on the main window only; elsewhere a press goes to the
    // frame or on to the mode.
    const bool main = control && control->mainWindow == this;
    switch (message) {
        case WM_MOUSEMOVE: {
            // The render thread draws the bars; they change under its lock.
            RenderLockHold hold;
            // A drag in the view passing the top strip does not bring up a hidden menu
            // bar.
            if (!platform::IsKeyDown(platform::VK_LBUTTON) &&
                !platform::IsKeyDown(platform::VK_RBUTTON) &&
                !platform::IsKeyDown(platform::VK_MBUTTON))
                menuBar.OnMouseMove(px, py);
            if (toolbar) toolbar->OnMouseMove(px, py);
            indicatorBar.OnMouseMove(px, py);
            helpWindow.PlaceNearCursor(px, py);
            return false;
        }
        case WM_MOUSEHOVER: {
            RenderLockHold hold;
            indicatorBar.OnMouseMove(px, py);
            if (toolbar) toolbar->ShowTooltip(px, py);
            helpWindow.PlaceNearCursor(px, py);
            return false;
        }
        case WM_MOUSELEAVE: {
            RenderLockHold hold;
            indicatorBar.OnMouseLeave();
            helpWindow.shownByToolbar = 0;
            helpWindow.SetShown(false);
            return false;
        }
        case WM_LBUTTONDOWN:
            if (frame && frame->OnClick(px, py)) return true;
            if (!main) return false;
            if (menuBar.OnClick(px, py)) return true;
            if (toolbar && ToolbarButtonAt(px, py) != 0) {
                // The position is kept because the timer message carries none: the command goes to
                // the button that was pressed, even if the cursor has moved on since.
                toolbarPressPending_ = true;
                toolbarButtonHeld_ = true;
                toolbarPressX_ = px;
                toolbarPressY_ = py;
                platform::SetTimer(windowHandle, kSingleClickTimer, kSingleClickPeriodMs);
                return true;
            }
            return false;
        case WM_LBUTTONUP: {
            // The release of a toolbar press belongs to the toolbar.
            const bool held = toolbarButtonHeld_;
            // Held is separate from pending because the timer may clear the pending press while
            // the button is still down, and the release that follows must be taken all the same.
            // Clearing it here takes just one release.
            toolbarButtonHeld_ = false;
            return held;
        }
        case WM_LBUTTONDBLCLK:
            if (!main || !toolbar || ToolbarButtonAt(px, py) == 0) return false;
            platform::KillTimer(windowHandle, kSingleClickTimer);
            // With the flag down, a timer message that still arrives is ignored by OnBarTimer, so
            // the single-click command is not sent on top of the alternate one.
            toolbarPressPending_ = false;
            // The double-click message stands in for the second press, so its release has to be
            // claimed again.
            toolbarButtonHeld_ = true;
            toolbar->ClickButtonAlternate(px, py);
            return true;
        default:
            return false;
    }
}

bool Window::OnBarTimer(uintptr_t id) {
    if (id != kSingleClickTimer || !toolbarPressPending_) return false;
    // The timer would otherwise keep firing. It and the flag are cleared before the click goes
    // out, so nothing the command sets off can send the same press twice.
    platform::KillTimer(windowHandle, kSingleClickTimer);
    toolbarPressPending_ = false;
    if (toolbar) toolbar->ClickButton(toolbarPressX_, toolbarPressY_);
    return true;
}

// Answers 0 when there is no toolbar or no button at the point, which the callers read as "not the
// toolbar's".
int Window::ToolbarButtonAt(int x, int y) const {
    if (!toolbar) return 0;
    // The render thread lays the toolbar out as it draws it.
    RenderLockHold hold;
    return toolbar->HitTestButton(x, y);
}
