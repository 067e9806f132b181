#include "control/BaseControl.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <strings.h>

#include <execinfo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "building/Terrain.h"
#include "control/RenderLockScope.h"
#include "control/Resources.h"
#include "foundation/Common.h"
#include "foundation/DownloadCallback.h"
#include "foundation/IKVRInstaller.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "foundation/UndoableObject.h"
#include "interaction/Compass.h"
#include "interaction/Text.h"
#include "model/SceneView.h"
#include "model/TopLevelObject.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "platform/Http.h"
#include "platform/Menu.h"
#include "platform/Process.h"
#include "render/Bitmap.h"
#include "render/TessCallbacks.h"
#include "render/TextureList.h"
#include "render/Window.h"

// Present in the sanitizers' runtimes only.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

std::atomic<BaseControl*> currentControl{nullptr};
std::atomic<int> lockFaults{0};

const char kDefaultContentDomain[] = "http://content.kivora.example";
// "Object is locked.  Do you want to unlock it?"
constexpr uint32_t kUnlockQuestion = 244;

const uint8_t kBlueprintSchemes[6][8][3] = {
    {{148, 131, 77},
     {27, 58, 191},
     {255, 241, 182},
     {252, 225, 189},
     {199, 216, 255},
     {255, 212, 153},
     {255, 255, 128},
     {255, 171, 255}},
    {{0, 25, 162},
     {255, 180, 73},
     {223, 237, 255},
     {169, 214, 255},
     {255, 255, 186},
     {135, 135, 255},
     {222, 172, 127},
     {237, 223, 130}},
    {{155, 54, 74},
     {243, 243, 108},
     {255, 221, 227},
     {252, 208, 205},
     {240, 166, 186},
     {239, 184, 179},
     {255, 255, 255},
     {233, 131, 129}},
    {{91, 158, 155},
     {255, 239, 149},
     {210, 231, 255},
     {255, 226, 226},
     {244, 242, 224},
     {153, 153, 211},
     {255, 255, 255},
     {255, 251, 151}},
    {{65, 65, 65},
     {215, 215, 215},
     {255, 255, 255},
     {202, 202, 202},
     {232, 232, 232},
     {170, 170, 170},
     {255, 255, 127},
     {230, 230, 230}},
    {{40, 40, 40},
     {150, 150, 150},
     {220, 220, 220},
     {185, 185, 185},
     {210, 210, 210},
     {255, 255, 255},
     {255, 172, 127},
     {255, 255, 255}},
};

// Detaches the calling thread's OpenGL context; nothing when none is current. A context
// made outside the platform layer is detached as well.
void DetachThreadContext() {
    platform::GLContext::DetachCurrent();
    if (OSMesaGetCurrentContext()) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
}

// The drawing scopes of the calling thread (BaseControl::DrawingScope), and its scopes of
// changes drawn at once (BaseControl::DrawnAtOnceScope).
thread_local int drawingScopes = 0;
thread_local int drawnAtOnceScopes = 0;
// The changes the calling thread noted while it drew.
thread_local uint64_t drawingNotes = 0;

// With an edge-flag callback the tessellator hands out separate triangles only, never
// fans or strips: the software renderer's pick pass fails on lists that hold many
// fans and strips. The flags themselves are of no use here.
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}

}  // namespace

BaseControl* theControl() {
    return currentControl.load();
}

BaseControl::BaseControl() : windowList(nullptr) {
    renderLock.MarkOutermost();
    // The render lock comes first: a thread that holds a list's lock and then waits for
    // it can meet one that holds it and waits for that list.
    platform::RecursiveLock::SetOrderFaultHook([](const platform::RecursiveLock&) {
        ReportLockFault(theControl(), "The render lock is waited for");
    });
    scene.SetObserver(&sceneIndex);
    glTraceRequest = 0;
    for (int scheme = 0; scheme < 6; ++scheme)
        for (int c = 0; c < 8; ++c) {
            float* rgba = blueprintColors[scheme * 8 + c];
            for (int k = 0; k < 3; ++k) rgba[k] = kBlueprintSchemes[scheme][c][k] / 255.0f;
            rgba[3] = 1.0f;
        }
    blueprintColorScheme = 0;
    // The cursor marker starts hidden.
    drawingPoint.w = 0.0;
    std::snprintf(contentDomain, sizeof contentDomain, "%s", kDefaultContentDomain);
    counterFrequency = platform::QueryFrequency();
    textureList = new TextureList;
    sceneRenderingEnabled = 1;
    initialised = 0;

    // Only the first control of the process becomes the process's control.
    BaseControl* none = nullptr;
    published = currentControl.compare_exchange_strong(none, this);
    POSTCONDITION(published, "A control already exists in this process");

    // A thread that lets go of the lock may have changed what the views show; the
    // thread that draws them changes nothing that it has not drawn.
    renderLock.SetFullReleaseHook([this] {
        DetachThreadContext();
        if (drawingScopes == 0) NoteViewChange();
    });
    // Bitmaps named by resource number come from the control's own pictures.
    size_t bitmapCount = 0;
    const BitmapResource* bitmaps = ControlBitmaps(bitmapCount);
    SetBitmapResources(bitmaps, bitmapCount);

    windowList = new LinkedList;
    tessellator = gluNewTess();
    if (POSTCONDITION(tessellator != nullptr, "gluNewTess failed")) {
        gluTessProperty(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        // The tessellator's triangles are drawn by the render callbacks, each with its
        // texture coordinates and tangent space from the surface's owner.
        gluTessCallback(tessellator, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(::TessBegin));
        gluTessCallback(tessellator, GLU_TESS_VERTEX_DATA,
                        reinterpret_cast<_GLUfuncptr>(::TessVertex));
        gluTessCallback(tessellator, GLU_TESS_EDGE_FLAG_DATA,
                        reinterpret_cast<_GLUfuncptr>(TessEdgeFlag));
    }
    quadric = gluNewQuadric();
    POSTCONDITION(quadric != nullptr, "gluNewQuadric failed");
    markerDisplayList = -1;

    statusBar.Setup();
    globalState.SetInteger(2, 150);
    globalState.SetInteger(3, 21);
    compass = new Compass;
    waitScreenLevel = 1.0;
    loading = 0;
    bufferedFileName[0] = 0;
    lowFrameRateWarningEnabled = 1;
    theTrace().Write("End BC Constructor");
}

BaseControl::~BaseControl() {
    theTrace().Write("Beginning BC destructor");
    // Nothing is freed while a thread of ours may still use it.
    CancelAndJoinWorkers();
    StopRenderThread();

    // What the render thread did not destroy goes while the control is whole.
    FreeDeletedObjects();
    undoList.Clear();
    // What the window's destruction did not free already.
    FreeDefaultContent();
    FreeSharedModels();
    if (quadric) gluDeleteQuadric(quadric);
    quadric = nullptr;
    if (tessellator) gluDeleteTess(tessellator);
    tessellator = nullptr;
    delete utilityText;
    utilityText = nullptr;
    // The main window is the first entry of the window list, which owns every view.
    delete windowList;
    windowList = nullptr;
    mainWindow = activeWindow = currentWindow = nullptr;
    if (markerDisplayList != -1 && OSMesaGetCurrentContext())
        glDeleteLists(static_cast<GLuint>(markerDisplayList), 1);
    markerDisplayList = -1;
    delete compass;
    compass = nullptr;
    delete textureList;
    textureList = nullptr;
    theTrace().Write("End BC Destructor");

    if (published) {
        // The installer may have left an update script for the end of the run.
        const std::string folder = GetProgramFolder();
        if (!folder.empty()) platform::StartHidden((folder + "/Update.bat").c_str());
        currentControl.store(nullptr);
    }
}

platform::HRESULT BaseControl::CreateProcessControl(const std::function<BaseControl*()>& make,
                                                    BaseControl** out) {
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (theControl()) {
        TraceWrite("A second control was refused");
        return platform::E_FAIL;
    }
    BaseControl* made = make ? make() : nullptr;
    if (!made) return platform::E_OUTOFMEMORY;
    if (!made->published) {
        // Another thread's control got there first.
        delete made;
        return platform::E_FAIL;
    }
    *out = made;
    return platform::S_OK;
}

bool BaseControl::LockRender() {
    if (glTraceRequest) {
        char line[96];
        std::snprintf(
            line, sizeof line, "SRL curDC: %x curRC: %x ", 0u,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(OSMesaGetCurrentContext())));
        theTrace().Write(line);
        DetachThreadContext();
    }
    theTrace().MarkFile();
    renderLock.Lock();
    return true;
}

bool BaseControl::UnlockRender() {
    currentContextCode = 0;
    renderLock.Unlock();
    return true;
}

void BaseControl::FreeDeletedObjects() {
    while (LinkedListObject* gone = deletedObjects.PopHead()) {
        if (!platform::GLContext::IsAnyCurrent() && mainWindow && mainWindow->renderingContext &&
            mainWindow->deviceContext)
            mainWindow->Activate();
        delete gone;
    }
}

void BaseControl::DiscardObject(LinkedListObject* object) {
    if (!object) return;
    RenderLockScope hold(*this);
    deletedObjects.Append(object);
    // The render thread's next pass frees it.
    NoteViewChange();
}

bool BaseControl::WaitsWithOtherLocks(const BaseControl* control, const char* what) {
    if (platform::RecursiveLock::HeldByCurrentThread() == 0) return false;
    ReportLockFault(control, what);
    return true;
}

void BaseControl::ReportLockFault(const BaseControl* control, const char* what) {
    const int fault = lockFaults.fetch_add(1) + 1;
    // The locks held, by name where the control knows them.
    std::string held;
    platform::RecursiveLock::ForEachHeldByCurrentThread([&](const platform::RecursiveLock& lock) {
        const char* name = "a lock";
        if (control) {
            if (&lock == &control->scene.GetLock())
                name = "the scene list";
            else if (&lock == &control->deletedObjects.GetLock())
                name = "the deleted objects";
            else if (control->windowList && &lock == &control->windowList->GetLock())
                name = "the window list";
            else if (&lock == &control->undoList.UndoEntries().GetLock())
                name = "the undo list";
            else if (&lock == &control->undoList.RedoEntries().GetLock())
                name = "the redo list";
        }
        if (!held.empty()) held += ", ";
        held += name;
    });
    char message[256];
    std::snprintf(message, sizeof message, "%s while this thread holds %s", what ? what : "A wait",
                  held.empty() ? "a list's or a state's lock" : held.c_str());
    PRECONDITION(false, message);
    // Said on the standard error with the stack as well, where whoever runs the program
    // (a terminal, a driving program) sees it: the first few of a process, since a fault
    // on a path that runs at every frame would say the same thing on and on.
    constexpr int kFaultsWritten = 10;
    const char* testing = std::getenv("KIVORA_TESTING");
    const bool test = testing && std::strcmp(testing, "1") == 0;
    if (fault > kFaultsWritten && !test) return;
    std::fprintf(stderr, "Lock order fault: %s\n", message);
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    std::fflush(stderr);
    // A test process ends at once, so that no test passes over it.
    if (test) std::abort();
}

int BaseControl::LockFaultsFound() {
    return lockFaults.load();
}

int BaseControl::ReleaseRenderLockFully() {
    WaitsWithOtherLocks(this, "The render lock is given up for a wait");
    if (!renderLock.IsHeldByCurrentThread()) return 0;
    currentContextCode = 0;
    return renderLock.ReleaseFully();
}

void BaseControl::ReacquireRenderLock(int count) {
    if (count <= 0) return;
    theTrace().MarkFile();
    renderLock.Reacquire(count);
}

void BaseControl::JoinUnlocked(std::thread& thread) {
    if (!thread.joinable()) return;
    if (!PRECONDITION(thread.get_id() != std::this_thread::get_id(),
                      "A thread of the control cannot wait for itself")) {
        thread.detach();
        return;
    }
    const int held = ReleaseRenderLockFully();
    thread.join();
    ReacquireRenderLock(held);
}

void BaseControl::NoteViewChange() {
    if (drawnAtOnceScopes > 0) return;
    if (drawingScopes > 0) ++drawingNotes;
    viewChanges_.fetch_add(1);
    // Taking the mutex orders the wake after a waiter's last look at the count.
    if (viewChangeWaiters_.load() > 0) {
        std::lock_guard<std::mutex> hold(viewChangeMutex_);
        viewChangeWake_.notify_all();
    }
}

uint64_t BaseControl::NotesWhileDrawing() {
    return drawingNotes;
}

bool BaseControl::WaitForViewChange(uint64_t seen,
                                    std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> hold(viewChangeMutex_);
    ++viewChangeWaiters_;
    const bool changed = viewChangeWake_.wait_until(
        hold, until, [&] { return viewChanges_.load() != seen; });
    --viewChangeWaiters_;
    return changed;
}

BaseControl::DrawingScope::DrawingScope() {
    ++drawingScopes;
}

BaseControl::DrawingScope::~DrawingScope() {
    --drawingScopes;
}

BaseControl::DrawnAtOnceScope::DrawnAtOnceScope() {
    ++drawnAtOnceScopes;
}

BaseControl::DrawnAtOnceScope::~DrawnAtOnceScope() {
    --drawnAtOnceScopes;
}

bool BaseControl::StartRenderThread(std::function<void()> loop) {
    if (!PRECONDITION(!renderThread.joinable(), "Render thread already running")) return false;
    quitRequest = false;
    renderThread = std::thread(std::move(loop));
    return true;
}

bool BaseControl::StopRenderThread() {
    LockRender();
    quitRequest = true;
    UnlockRender();
    // The loop may be waiting for a change: the request wakes it.
    NoteViewChange();
    JoinUnlocked(renderThread);
    return true;
}

bool BaseControl::StartWorker(std::function<void(const std::atomic<bool>& cancel)> work) {
    if (!work) return false;
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> guard(workersMutex);
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
        Worker w{{},
                 std::make_shared<std::atomic<bool>>(false),
                 std::make_shared<std::atomic<bool>>(false)};
        w.thread = std::thread([work = std::move(work), cancel = w.cancel, done = w.done] {
            work(*cancel);
            done->store(true);
        });
        workers.push_back(std::move(w));
    }
    for (std::thread& t : finished) t.join();  // already at their end
    return true;
}

void BaseControl::CancelAndJoinWorkers() {
    // A worker may start another before it ends (the start's plan load): rounds go on
    // until none is left.
    for (;;) {
        std::vector<Worker> all;
        {
            std::lock_guard<std::mutex> guard(workersMutex);
            all.swap(workers);
        }
        if (all.empty()) return;
        for (Worker& w : all) w.cancel->store(true);
        for (Worker& w : all) JoinUnlocked(w.thread);
    }
}

bool BaseControl::TakePlanLoadTurn(bool wait) {
    auto take = [this] {
        bool expected = false;
        return planLoadTurnTaken.compare_exchange_strong(expected, true);
    };
    if (take()) return true;
    if (!wait) return false;
    theTrace().Write("A plan load waits for the one that runs");
    // The running load may send to the window thread (progress, questions): that thread
    // serves its messages meanwhile.
    const platform::WindowHandle shown =
        mainWindow ? mainWindow->windowHandle : platform::kNoWindow;
    const bool serve =
        platform::IsWindow(shown) && platform::GetWindowThread(shown) == std::this_thread::get_id();
    const int held = ReleaseRenderLockFully();
    bool taken = false;
    while (!closing && !(taken = take())) {
        if (serve) platform::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ReacquireRenderLock(held);
    if (taken && closing) {
        GivePlanLoadTurnBack();
        taken = false;
    }
    return taken;
}

void BaseControl::WaitServingMessages(const std::function<void()>& work,
                                      const std::function<bool()>& stop,
                                      const std::function<void()>& onStop) {
    if (!work) return;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
    });
    const platform::WindowHandle shown =
        mainWindow ? mainWindow->windowHandle : platform::kNoWindow;
    const bool serve =
        platform::IsWindow(shown) && platform::GetWindowThread(shown) == std::this_thread::get_id();
    const int held = ReleaseRenderLockFully();
    bool stopped = false;
    while (!done) {
        // Asked again at every look: work that began after the first ask hears it too.
        stopped = stopped || (stop && stop());
        if (stopped && onStop) onStop();
        if (serve) platform::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
    ReacquireRenderLock(held);
}

bool BaseControl::StartPlanLoadWorker(std::function<void(const std::atomic<bool>& cancel)> load) {
    const bool started = load && StartWorker([this, load](const std::atomic<bool>& cancel) {
                             load(cancel);
                             GivePlanLoadTurnBack();
                         });
    if (!started) GivePlanLoadTurnBack();
    return started;
}

void BaseControl::BeginUndoGroup() {
    undoList.BeginGroup();
}

void BaseControl::PushTransaction(BaseTransaction* transaction) {
    const uint64_t closed = undoList.ClosedGroups();
    undoList.Push(transaction);
    if (undoList.ClosedGroups() != closed) globalState.SetBoolean(0, true);
}

void BaseControl::EndUndoGroup() {
    const uint64_t closed = undoList.ClosedGroups();
    undoList.EndGroup();
    // Not every edit says so itself: a dialog's OK, a menu command or a key changes the
    // plan without a press in an editor.
    if (undoList.ClosedGroups() != closed) globalState.SetBoolean(0, true);
}

bool BaseControl::Undo() {
    LockRender();
    restoringUndo_ = true;
    SelectAll(false);
    if (undoList.StepUndo()) globalState.SetBoolean(0, true);
    restoringUndo_ = false;
    UnlockRender();
    return true;
}

bool BaseControl::Redo() {
    LockRender();
    restoringUndo_ = true;
    SelectAll(false);
    if (undoList.StepRedo()) globalState.SetBoolean(0, true);
    restoringUndo_ = false;
    UnlockRender();
    return true;
}

void BaseControl::Uninstall() {
    platform::RefPtr<IKVRInstaller> installer;
    platform::CreateInstance(kKVRInstallerClassId, &installer);
    if (!POSTCONDITION(installer.Get() != nullptr, "IInstall is NULL")) return;
    if (platform::Failed(installer->UninstallAllComponents()))
        TraceWrite("IInstall failed to completely uninstall");
}

std::string BaseControl::LoadResourceString(uint32_t id) const {
    return ControlStrings().Load(id);
}

size_t BaseControl::LoadResourceStringTo(uint32_t id, char* buffer, size_t size) const {
    return ControlStrings().LoadTo(id, buffer, size);
}

platform::WindowHandle BaseControl::DialogOwner() const {
    return mainWindow ? mainWindow->windowHandle : platform::kNoWindow;
}

platform::MessageAnswer BaseControl::ShowMessageBox(const platform::MessageBoxRequest& request) {
    // The control's questions open above the control's window.
    platform::MessageBoxRequest box = request;
    if (box.parent == platform::kNoWindow) box.parent = DialogOwner();
    ModalScope modal(this);
    return platform::ShowMessageBox(box);
}

BaseControl::ModalScope::ModalScope(BaseControl* control) : control_(control) {
    if (!control_) return;
    held_ = control_->ReleaseRenderLockFully();
    ++control_->questionsShowing_;
}

BaseControl::ModalScope::~ModalScope() {
    if (!control_) return;
    --control_->questionsShowing_;
    control_->ReacquireRenderLock(held_);
    // Help offered while the box was open shows now, on the control's own thread.
    const std::thread::id owner =
        control_->mainWindow ? platform::GetWindowThread(control_->mainWindow->windowHandle)
                             : std::thread::id();
    if (control_->HelpWaiting() > 0 &&
        (owner == std::thread::id() || owner == std::this_thread::get_id()))
        control_->ShowWaitingHelp();
}

bool BaseControl::AskUnlockObject(TopLevelObject* object) {
    if (!object) return false;
    platform::MessageBoxRequest box;
    box.text = LoadResourceString(kUnlockQuestion);
    box.caption = "Object locked";
    box.buttons = platform::MessageButtons::YesNo;
    box.icon = platform::MessageIcon::Warning;
    box.systemModal = true;
    if (ShowMessageBox(box) != platform::MessageAnswer::Yes) return false;
    object->SetLocked(false);
    return true;
}

platform::MessageAnswer BaseControl::ShowResourceMessage(uint32_t id, const char* caption) {
    platform::MessageBoxRequest box;
    box.text = LoadResourceString(id);
    box.caption = caption ? caption : "";
    box.icon = platform::MessageIcon::Information;
    box.systemModal = true;
    return ShowMessageBox(box);
}

platform::MessageAnswer BaseControl::ShowResourceMessageModal(uint32_t id) {
    platform::MessageBoxRequest box;
    box.text = LoadResourceString(id);
    box.caption = "Message";
    box.buttons = platform::MessageButtons::Ok;
    return ShowMessageBox(box);
}

bool BaseControl::IsRunning() const {
    return initialised && sceneRenderingEnabled && waitScreenLevel <= 0.0;
}

SceneView* BaseControl::GetCurrentView() const {
    return currentWindow;
}

SceneView* BaseControl::GetActiveView() const {
    return activeWindow;
}

SceneView* BaseControl::GetMainView() const {
    return mainWindow;
}

void BaseControl::SelectAll(bool selected) {
    LockRender();
    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        if (auto* object = dynamic_cast<SelectableObject*>(node)) object->SetSelected(selected);
    }
    it.UnlockList();
    if (SceneView* view = GetActiveView()) {
        if (UndoableObject* image = view->GetTraceImage()) image->SetSelected(selected);
    }
    // The ground, which lives outside the scene too, is selected by the undo and redo of
    // its edits: it is let go with the rest (a selected object keeps the culling of the
    // view it was selected in).
    if (!selected && terrain) terrain->SetSelected(false);
    UnlockRender();
}

void BaseControl::QueueHiddenObject(TopLevelObject* object) {
    if (!PRECONDITION(object != nullptr, "No object to queue as hidden")) return;
    hiddenQueue.Prepend(new HiddenQueueObject(object));
}

bool BaseControl::RemoveHiddenObject(TopLevelObject* object) {
    if (!object) return false;
    hiddenQueue.Lock();
    LinkedListIterator it(hiddenQueue);
    LinkedListObject* found = nullptr;
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* entry = static_cast<HiddenQueueObject*>(node);
        if (entry->object == object) {
            found = node;
            break;
        }
    }
    const bool removed = found && hiddenQueue.DeleteNode(found);
    hiddenQueue.Unlock();
    return removed;
}

uint32_t BaseControl::TrackPopupMenu(const platform::Menu& menu, int screenX, int screenY,
                                     platform::MenuNeighbours* neighbours) {
    const int held = ReleaseRenderLockFully();
    const uint32_t chosen = menu.Track(screenX, screenY, neighbours);
    ReacquireRenderLock(held);
    return chosen;
}

void BaseControl::MoveAllObjects(const Vector& offset) {
    LockRender();
    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        if (auto* object = dynamic_cast<RenderableObject*>(node)) object->Translate(offset);
    }
    it.UnlockList();
    RebuildDisplayData();
    floorState.SetDouble(9, floorState.GetDouble(9) + offset.y);
    UnlockRender();
}

bool BaseControl::DownloadToCacheWithRetry(const char* url, char* cacheFile, size_t size,
                                           DownloadCallback* callback, bool* answered) {
    if (answered) *answered = false;
    if (!PRECONDITION(url && *url && cacheFile && size > 0,
                      "DownloadToCacheWithRetry needs an address and a buffer"))
        return false;
    cacheFile[0] = 0;
    std::string path;
    std::string why;
    bool ok = platform::DownloadUrlToCache(url, &path, callback, &why);
    // A local picture (a file the person dropped) is there to read or not: its failure is
    // the file's answer, not a server out of reach, and is not tried again.
    const bool local = strncasecmp(url, "file:", 5) == 0;
    // A server that answered that it has no such file (a 4xx status) is not asked again,
    // nor a server this process may not reach: the second try is for a failure on the way.
    const bool refused =
        local || why.rfind("HTTP status 4", 0) == 0 || why.rfind(platform::kRequestRefused, 0) == 0;
    if (!ok && !refused && !(callback && callback->IsCancelled())) {
        WaitUnlessCancelled(callback, 1000);
        if (!(callback && callback->IsCancelled())) {
            why.clear();
            ok = platform::DownloadUrlToCache(url, &path, callback, &why);
        }
    }
    if (!ok) {
        if (local) theTrace().WriteFormat("Picture file not read: %.400s", why.c_str());
        if (answered) *answered = local || why.rfind("HTTP status", 0) == 0;
        return false;
    }
    if (!POSTCONDITION(path.size() < size, "Cache file name too long")) return false;
    std::memcpy(cacheFile, path.c_str(), path.size() + 1);
    return true;
}

char* BaseControl::AttachPathToDomain(const char* path, char* buffer, size_t size) const {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    if (!PRECONDITION(path && contentDomain[0], "AttachPathToDomain")) return buffer;
    if (!*path) return buffer;
    const size_t domainLength = std::strlen(contentDomain);
    const bool domainEnds = contentDomain[domainLength - 1] == '/';
    const bool pathStarts = *path == '/' || *path == '\\';
    if (domainEnds && pathStarts) ++path;
    // One slash between the two, also where neither brings it ("host:port" + "dir/file").
    const char* between = !domainEnds && !pathStarts ? "/" : "";
    const int n = std::snprintf(buffer, size, "%s%s%s", contentDomain, between, path);
    if (!POSTCONDITION(n >= 0 && static_cast<size_t>(n) < size, "Content address too long"))
        buffer[0] = 0;
    return buffer;
}

void BaseControl::BeginBusyDisplay() {
    loading = 1;
    waitScreenLevel = 1.0;
}

void BaseControl::ShowAntialiasedFrame() {
    antialiasedFrameRequest = 1;
    if (activeWindow) {
        activeWindow->antialiasRequest = 1;
        activeWindow->antialiasPass = 0;
    }
}

void BaseControl::IncrementLoadProgress() {
    globalState.SetInteger(11, globalState.GetInteger(11) + 1);
}
