#include "control/Duzazododiza.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "building/Terrain.h"
#include "control/Defaults.h"
#include "control/PlanFiles.h"
#include "control/RenderLockScope.h"
#include "control/SavedViewWindow.h"
#include "control/WebPopup.h"
#include "foundation/DownloadFolders.h"
#include "foundation/DownloadCallback.h"
#include "foundation/DownloadableObject.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "interaction/Compass.h"
#include "interaction/MouseHandler.h"
#include "interaction/DragDropHandler.h"
#include "interaction/Text.h"
#include "interaction/TraceImageModel.h"
#include "platform/ComponentRegistration.h"
#include "platform/Files.h"
#include "platform/GLContext.h"
#include "platform/Http.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "render/ExternalRenderController.h"
#include "render/OpenGL.h"
#include "render/Window.h"

namespace {

// A download on a worker that stops once the worker is asked to.
class WorkerDownload final : public DownloadCallback {
public:
    explicit WorkerDownload(const std::atomic<bool>& cancel) : cancel_(cancel) {}
    platform::HRESULT OnProgress(uint64_t, uint64_t, uint32_t, const char*) override {
        if (cancel_) Cancel();
        return IsCancelled() ? platform::E_ABORT : platform::S_OK;
    }

private:
    const std::atomic<bool>& cancel_;
};

constexpr uint32_t kMultiMonitorMessage = 275;
constexpr uint32_t kDragDropQuestion = 289;
constexpr uint32_t kDragDropAllowed = 290;
constexpr uint32_t kCompassBitmap = 707;
constexpr uintptr_t kQuietTimer = 17;
constexpr int kLinkedExteriorWallMode = 3;
constexpr int kToolbarWidth = 296;
constexpr int kToolbarHeight = 24;
constexpr const char* kSessionOpen = "Session open";
constexpr const char* kRecoveryQuestion =
    "Kivora did not shut down properly when it was last run.  Load the automatically saved "
    "file?";
constexpr const char* kSettingsResetText =
    "Kivora's settings could not be read and were reset to their defaults.  The damaged "
    "settings file was kept as %s.";
constexpr const char* kSettingsUnwritableText =
    "Kivora cannot write its settings file %s.  Settings changed from now on cannot be kept "
    "after Kivora closes.";
// The longest wait for the web pop-ups to close with the control.
constexpr int64_t kWebPopupWaitMs = 10000;
// A cancel of the post-create thread is noticed within this time while it waits.
constexpr int64_t kWaitSliceMs = 50;

}  // namespace

CDuzazododiza::CDuzazododiza() {
    webPlanFlag = 0;
    planLoadDoneEvent.reset();
}

CDuzazododiza::~CDuzazododiza() {
    // A host that released the control without destroying its window.
    if (platform::IsWindow(controlWindow)) platform::DestroyWindow(controlWindow);
    // The threads of the control and of its objects' downloads call members of the
    // control: they end, and the objects go, while the control is still whole.
    CancelAndJoinWorkers();
    StopRenderThread();
    undoList.Clear();
    deletedObjects.DeleteAll();
    scene.DeleteAll();
    // So do the downloads of what goes only with the central object (shared textures,
    // the default content): one that ended later called the control's members on a
    // control already half gone.
    DownloadableObject::CancelAll();
}

platform::RefPtr<platform::IClassFactory> CDuzazododiza::MakeFactory(
    std::function<CDuzazododiza*()> make) {
    if (!make) make = [] { return new (std::nothrow) CDuzazododiza; };
    return platform::MakeClassFactory(
        [make](const platform::Guid& iid, void** out) -> platform::HRESULT {
            BaseControl* made = nullptr;
            const platform::HRESULT hr = BaseControl::CreateProcessControl(make, &made);
            if (platform::Failed(hr)) return hr;
            auto* control = static_cast<CDuzazododiza*>(made);
            const platform::HRESULT asked = control->QueryInterface(iid, out);
            control->Release();
            return asked;
        });
}

platform::HRESULT CDuzazododiza::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    if (iid == platform::IUnknown::kIid || iid == platform::IWindowedObject::kIid) {
        AddRef();
        *out = static_cast<platform::IWindowedObject*>(this);
        return platform::S_OK;
    }
    if (iid == platform::IDispatch::kIid || iid == IDuzazododiza::kIid) {
        AddRef();
        *out = static_cast<IDuzazododiza*>(this);
        return platform::S_OK;
    }
    if (iid == platform::IPersistPropertyBag::kIid) {
        AddRef();
        *out = static_cast<platform::IPersistPropertyBag*>(this);
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

uint32_t CDuzazododiza::AddRef() {
    return refs.Increment();
}

uint32_t CDuzazododiza::Release() {
    const uint32_t left = refs.Decrement();
    if (left == 0) delete this;
    return left;
}

platform::HRESULT CDuzazododiza::CreateObjectWindow(platform::WindowHandle parent, int width,
                                                    int height, platform::WindowHandle* out) {
    return platform::CreateObjectWindowWith(
        [this](platform::WindowHandle w, uint32_t m, platform::WParam wp, platform::LParam lp) {
            const platform::LResult result = WindowProc(w, m, wp, lp);
            // Whatever a message did may show in the view, unless it is the frame-rate
            // sampling, which changes nothing drawn (what it changes under the render
            // lock is noted as every such change is).
            if (m != platform::WM_TIMER || wp != kFrameRateTimer) NoteViewChange();
            return result;
        },
        "Duzazododiza", controlWindow, parent, width, height, out);
}

platform::HRESULT CDuzazododiza::GetObjectWindow(platform::WindowHandle* out) {
    return platform::GetObjectWindowOf(controlWindow, out);
}

platform::HRESULT CDuzazododiza::OnFrameWindowActivate(bool active) {
    if (active && platform::IsWindow(controlWindow)) platform::SetFocus(controlWindow);
    return platform::S_OK;
}

platform::HRESULT CDuzazododiza::TranslateAccelerator(const platform::Message& message) {
    return ProcessKey(message) ? platform::S_OK : platform::S_FALSE;
}

void CDuzazododiza::ShowMainProgress(bool show, intptr_t owner) {
    if (owner == 0) return;
    std::lock_guard<std::mutex> guard(progressMutex);
    NoteViewChange();
    if (show) {
        // The bar belongs to the first caller until that caller hides it.
        if (progressOwner != 0) return;
        progressOwner = owner;
        progressBar.SetShown(true);
        return;
    }
    if (owner != progressOwner) return;
    progressOwner = 0;
    progressBar.SetShown(false);
    globalState.SetInteger(10, 0);
    globalState.StoreFactoryDouble(16, 0.0);
}

void CDuzazododiza::SetStatusText(const char* text) {
    globalState.SetString(2, text ? text : "");
    progressBar.SetCaption(text);
    NoteViewChange();
}

void CDuzazododiza::SetProgressDetail(double size, intptr_t owner) {
    std::lock_guard<std::mutex> guard(progressMutex);
    if (owner == progressOwner && owner != 0) progressBar.SetDetail(size);
    NoteViewChange();
}

platform::LResult CDuzazododiza::WindowProc(platform::WindowHandle window, uint32_t message,
                                            platform::WParam wParam, platform::LParam lParam) {
    using namespace platform;
    switch (message) {
        case WM_CREATE:
            controlWindow = window;
            return OnCreate(reinterpret_cast<const WindowCreateInfo*>(lParam));
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_NCDESTROY:
            controlWindow = kNoWindow;
            return 0;
        case WM_SIZE:
            OnSize(static_cast<int>(LowWord(static_cast<uintptr_t>(lParam))),
                   static_cast<int>(HighWord(static_cast<uintptr_t>(lParam))));
            return 0;
        case kMsgAfterCreate:
            OnAfterCreate();
            return 0;
        case kMsgHostMessage:
            return OnKVRMessage(static_cast<uint32_t>(wParam));
        case kMsgLowResources:
            OnLowResources();
            return 0;
        case kMsgToggleMap:
            theTrace().Write("Begin OnLaunchMap");
            ToggleMapWindow();
            theTrace().Write("End OnLaunchMap");
            return 0;
        case kMsgOpenBufferedFile:
            OnOpenBufferedFile();
            return 0;
        case kMsgDestroyControlWindow:
            DestroyWindow(window);
            return 0;
        case kMsgTakeKeyboard:
            // The keyboard goes back to the editor (without a window manager nothing
            // else would give it).
            SetFocus(window);
            return 0;
        case kMsgOpenWebPlan:
            OnWebPlanFetched();
            return 0;
        case kMsgOpenDroppedPlan: {
            const std::string path = std::exchange(droppedPlanWaiting, std::string());
            if (!path.empty() && !OpenDroppedPlan(path, false))
                theTrace().Write("Dropped plan not opened");
            return 0;
        }
        case kMsgCallOnWindowThread:
            if (lParam) (*reinterpret_cast<std::function<void()>*>(lParam))();
            return 0;
        case kMsgBuildTemplate: {
            std::unique_ptr<KeyDataList> answers;
            {
                std::lock_guard<std::mutex> guard(pendingTemplateLock);
                answers = std::move(pendingTemplate);
            }
            if (!answers) return 0;
            // The house was asked for before the start recovered a plan: the recovered
            // changes are not replaced without asking.
            SaveQuestionScope question(*this);
            if (PromptSaveChanges(true) == kAnswerCancel) {
                ShowMainProgress(false, reinterpret_cast<intptr_t>(this) + 1);
                SetStatusText("");
                return 0;
            }
            BuildTemplate(answers.get(), {});
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            EndMessageUntilAction();
            if (activeWindow) {
                bool handled = false;
                return activeWindow->ForwardKeyDown(message, wParam, lParam, handled);
            }
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return OnKeyUp(message, wParam, lParam);
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            EndMessageUntilAction();
            SetFocus(window);
            {
                RenderLockScope hold(*this);
                sceneRenderingEnabled = 1;
            }
            ForwardMouse(message, lParam);
            return 0;
        case WM_LBUTTONDOWN:
            EndMessageUntilAction();
            OnLButtonDown(lParam);
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_MOUSEHOVER:
        case WM_MOUSELEAVE:
            ForwardMouse(message, lParam);
            return 0;
        case WM_MOUSEWHEEL:
            EndMessageUntilAction();
            // The view under the pointer zooms (the wheel's turn in the high word).
            if (sceneRenderingEnabled && activeWindow && activeWindow->GetCurrentMode())
                activeWindow->GetCurrentMode()->WheelZoom(
                    static_cast<int16_t>(HighWord(static_cast<uintptr_t>(wParam))),
                    static_cast<int16_t>(LowWord(static_cast<uintptr_t>(lParam))),
                    static_cast<int16_t>(HighWord(static_cast<uintptr_t>(lParam))));
            return 0;
        case WM_MOUSEACTIVATE:
            theTrace().Write("Begin OnMouseActivate");
            {
                RenderLockScope hold(*this);
                if (sceneRenderingEnabled) activeWindow = mainWindow;
            }
            theTrace().Write("End OnMouseActivate");
            return MA_ACTIVATE;
        case WM_SETFOCUS:
            theTrace().Write("OnSetFocus");
            hasFocus = 1;
            {
                RenderLockScope hold(*this);
                activeWindow = mainWindow;
            }
            return 0;
        case WM_KILLFOCUS:
            hasFocus = 0;
            return 0;
        case WM_ERASEBKGND:
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        default:
            return DefaultWindowProc(window, message, wParam, lParam);
    }
}

void CDuzazododiza::ForwardMouse(uint32_t message, platform::LParam lParam) {
    using namespace platform;
    if (!sceneRenderingEnabled || !activeWindow) return;
    // Help offered meanwhile waits for the end of the press or drag.
    InputScope input(*this);
    if (activeWindow->OnBarMouse(message, lParam)) return;
    if (message == WM_MOUSEMOVE) {
        bool handled = false;
        activeWindow->ForwardToCurrentMode(message, 0, lParam, handled);
        return;
    }
    MouseHandler* mode = activeWindow->GetCurrentMode();
    if (!mode) return;
    switch (message) {
        case WM_LBUTTONDOWN:
            mode->OnLButtonDown(lParam);
            break;
        case WM_LBUTTONUP:
            mode->OnLButtonUp(lParam);
            theTrace().Write("bu");
            break;
        case WM_LBUTTONDBLCLK:
            mode->OnLButtonDblClk(lParam);
            break;
        case WM_RBUTTONDOWN:
            mode->OnRButtonDown(lParam);
            break;
        case WM_RBUTTONUP:
            mode->OnRButtonUp(lParam);
            break;
        case WM_MBUTTONDOWN:
            mode->OnMButtonDown(lParam);
            break;
        case WM_MBUTTONUP:
            mode->OnMButtonUp(lParam);
            break;
        case WM_MOUSEHOVER:
            mode->OnMouseHover(lParam);
            break;
        case WM_MOUSELEAVE:
            mode->OnMouseLeave(lParam);
            break;
        default:
            break;
    }
}

platform::LResult CDuzazododiza::OnCreate(const platform::WindowCreateInfo* info) {
    moduleInstance = info ? info->createParam : nullptr;
    theTrace().Write("OnCreate");
    SetFactoryDefaults(*this);

    auto* main = new (std::nothrow) Window;
    if (!POSTCONDITION(main != nullptr, "The main window could not be made")) return -1;
    {
        RenderLockScope hold(*this);
        mainWindow = activeWindow = currentWindow = main;
        progressBar.owner = main;
        windowList->Append(main);
        main->windowHandle = controlWindow;
        if (!main->dropTarget || !main->dropTarget->Register(controlWindow))
            theTrace().Write("The view takes no drops");
    }

    initEvent.Reset();
    initPending = true;
    StartRenderThread([this] { RunRenderLoop(); });
    if (initEvent.Wait(kInitWaitMs))
        initPending = false;
    else
        theTrace().Write("openGL failed to Initialize on time");

    platform::SetProcessPriority(platform::ProcessPriority::Idle);
    platform::SetThreadPriority(RenderThreadId(), platform::ThreadPriority::Normal);

    if (platform::GetMonitorCount() > 1) {
        ShowResourceMessage(kMultiMonitorMessage, "Multi Monitor Configuration Detected");
        QueryUserStatus();
    }

    platform::PostMessage(controlWindow, kMsgAfterCreate);
    theTrace().Write("eOnCreate");
    return 0;
}

void CDuzazododiza::RunRenderLoop() {
    if (RenderLoop()) return;
    theTrace().Write("Rendering Loop prematurely aborted");
    // The window belongs to the UI thread, which destroys it.
    platform::PostMessage(controlWindow, kMsgDestroyControlWindow);
}

void CDuzazododiza::OnAfterCreate() {
    theTrace().Write("OAC");
    StartWorker(PostCreateThreadProc);
    theTrace().Write("eOAC");
    platform::SetFocus(controlWindow);
}

void CDuzazododiza::PostCreateThreadProc(const std::atomic<bool>& cancel) {
    if (auto* control = dynamic_cast<CDuzazododiza*>(theControl())) control->PostCreate(cancel);
    theTrace().Write("ePostCreationThr");
}

bool CDuzazododiza::WaitForInit(const std::atomic<bool>& cancel) {
    if (!initPending) return true;
    for (int64_t waited = 0; waited < kInitWaitMs; waited += kWaitSliceMs) {
        if (cancel) return false;
        if (initEvent.Wait(kWaitSliceMs)) {
            initPending = false;
            return true;
        }
    }
    theTrace().Write("OpenGL not initialized on postcreate");
    return false;
}

void CDuzazododiza::PostCreate(const std::atomic<bool>& cancel) {
    // The default content below comes from the content server: the HTTP library loads
    // while this thread would otherwise wait for OpenGL and the render lock.
    if (contentDomain[0]) platform::LoadHttpLibrary();
    // Downloads unpack into a folder of this run's; the folders of ended runs go now.
    download_folders::ProcessFolder();
    // So does the print picture of a run that ended while it printed.
    ExternalRenderController::RemovePrintImage();
    if (!WaitForInit(cancel)) return;

    {
        // The compass picture is a texture: it is made with the main view's context.
        RenderLockScope hold(*this);
        if (mainWindow) mainWindow->Activate();
        if (compass && !compass->LoadResource(kCompassBitmap))
            theTrace().Write("The compass picture could not be loaded");
    }
    if (mainWindow && mainWindow->toolbar) mainWindow->toolbar->LoadBitmap();
    theTrace().Write("PostCreate");
    // The default content takes a while to come: the pointer says so until it has.
    ShowMainBusyCursor(true);

    if (ComputeShadingLevel() > 0) {
        RenderLockScope hold(*this);
        if (mainWindow) {
            mainWindow->Activate();
            CreateIdentityTexture();
        }
    }
    {
        RenderLockScope hold(*this);
        if (mainWindow) mainWindow->Activate();
        CreateNormalMap();
    }
    if (cancel) return;
    if (!terrain) {
        auto* ground = new Terrain;
        ground->LoadMaterials();
        RenderLockScope hold(*this);
        terrain = ground;
    }
    if (cancel) return;
    ReplaceSky(kDefaultSky);
    if (cancel) return;
    LoadFenceModels();
    if (cancel) return;
    LoadDefaultMaterial();
    if (cancel) return;
    LoadArrowModels();
    if (cancel) return;

    double previousSession = 0.0;
    RegistryGetDouble("", kSessionOpen, &previousSession);
    RegistrySetDouble("", kSessionOpen, 1.0);
    // What the previous run kept is offered below; until the person has answered, it
    // stays offered to the next start.
    recoveryOffer = previousSession != 0.0 ? RecoveryOffer::kPending : RecoveryOffer::kSettled;
    TellOfSettingsTrouble();
    // The log of a run that did not end cleanly goes to the server.
    const bool previousLogLeftOpen = Trace::WasLeftOpen();
    Trace::SetOpenMark(true);
    UploadPreviousTrace(previousLogLeftOpen);

    if (cancel) return;
    AddDefaultLights();

    theTrace().Write("Default model loading started");
    {
        RenderLockScope hold(*this);
        SetPlanName("\\Untitled");
        activeWindow = mainWindow;
    }
    if (mainWindow) mainWindow->SetMouseMode(kLinkedExteriorWallMode);

    {
        auto* text = new Text(true);
        RenderLockScope hold(*this);
        delete utilityText;
        utilityText = text;
        theTrace().Write("Utility text created");
        globalState.SetInteger(2, kToolbarWidth);
        globalState.SetInteger(3, kToolbarHeight);
    }
    UpdateWindowTitle();
    ReadProbeSettings(*this);
    theTrace().Write("Host initialized");
    // The plan named before the control ran (the host's command line). The plan is
    // untitled until a plan opens or is recovered: nothing is saved under the name of a
    // file that is not what the editor shows.
    std::string namedPlan;
    {
        RenderLockScope hold(*this);
        // Wizard answers that come from now on are built at once; those that came before
        // wait for the end of this start.
        std::lock_guard<std::mutex> guard(pendingTemplateLock);
        initialised = 1;
        namedPlan = planName;
        std::snprintf(planName, sizeof planName, "%s", kUntitledName);
    }
    ShowMainBusyCursor(false);

    // The desktop name-space key that was removed at this point lives in no registry of
    // ours, so there is nothing to remove.
    if (cancel) return;

    // The auto-saved plan of a run that did not end cleanly is offered first, when there
    // is one to offer; the plan named before the control ran opens only when the person
    // does not take it: a recovered plan is what the editor shows, and nothing replaces it.
    // The recovered plan keeps its name and counts as changed.
    bool recover = false;
    if (recoveryOffer == RecoveryOffer::kPending) {
        const AutoRecoveryCheck found = ExamineAutoRecoveryFile();
        recover = found.offer && AskToRecover();
        if (cancel) return;
        recoveryOffer = RecoveryOffer::kSettled;
        // A file older than a plan saved since is of no use to anyone; a note of a save
        // that names another file (one written after it) is of no use either.
        if (found.saved)
            DiscardAutoRecoveryFile();
        else
            ForgetSaveNote();
        if (recover && LoadAutoSavedPlan(found.planName, cancel)) UpdateWindowTitle();
    }
    if (!recover && !namedPlan.empty() && strcasecmp(namedPlan.c_str(), "untitled") != 0)
        OpenLocalPlan(namedPlan.c_str());
    if (cancel) return;

    // Drops from web pages need the browser's Internet zone to allow them.
    if (!IsDragDropAllowed()) {
        platform::MessageBoxRequest box;
        box.text = LoadResourceString(kDragDropQuestion);
        box.caption = "Warning";
        box.buttons = platform::MessageButtons::YesNo;
        if (ShowMessageBox(box) == platform::MessageAnswer::Yes && AllowDragDrop())
            ShowResourceMessage(kDragDropAllowed, "Settings Changed");
    }

    // The first tip shows once every question of the start is answered: it stays above
    // the other windows, and a question opened after it would be hidden under it.
    if (TipsShownAtStartup()) ShowNextTip();

    platform::SetTimer(controlWindow, kAutoSaveTimer,
                       static_cast<uint32_t>(globalState.AutoSaveMinutes()) * 60000u);
    platform::SetTimer(controlWindow, kFrameRateTimer, kFrameRatePeriodMs);
    // A wizard's house asked for while the control started is built now that its content
    // is there.
    bool templateWaits = false;
    {
        std::lock_guard<std::mutex> guard(pendingTemplateLock);
        templateWaits = pendingTemplate != nullptr;
    }
    if (templateWaits) platform::PostMessage(controlWindow, kMsgBuildTemplate);
    theTrace().Write("ePostCreate");
}

void CDuzazododiza::ShowMainBusyCursor(bool busy) {
    RenderLockScope hold(*this);
    if (MouseHandler* mode = mainWindow ? mainWindow->GetCurrentMode() : nullptr)
        mode->SetBusyCursor(busy);
}

void CDuzazododiza::TellOfSettingsTrouble() {
    if (const std::optional<std::string> moved = platform::TakeRegistryResetNotice()) {
        char text[kPathSize + 160];
        std::snprintf(text, sizeof text, kSettingsResetText, moved->c_str());
        platform::MessageBoxRequest box;
        box.text = text;
        box.caption = "Settings Reset";
        box.icon = platform::MessageIcon::Warning;
        ShowMessageBox(box);
    }
    if (const std::optional<std::string> store = platform::TakeRegistryUnwritableNotice()) {
        char text[kPathSize + 160];
        std::snprintf(text, sizeof text, kSettingsUnwritableText, store->c_str());
        platform::MessageBoxRequest box;
        box.text = text;
        box.caption = "Settings Not Kept";
        box.icon = platform::MessageIcon::Warning;
        ShowMessageBox(box);
    }
}

bool CDuzazododiza::AskToRecover() {
    platform::MessageBoxRequest box;
    box.parent = controlWindow;
    box.text = kRecoveryQuestion;
    box.caption = "Warning";
    box.buttons = platform::MessageButtons::YesNo;
    // Above every window of the program, the tip and the wait screen included.
    box.systemModal = true;
    return ShowMessageBox(box) == platform::MessageAnswer::Yes;
}

bool CDuzazododiza::LoadAutoSavedPlan(const std::string& autoSavedAs,
                                      const std::atomic<bool>& cancel) {
    theTrace().Write("Restore file");
    const std::string path = AutoRecoveryPath();
    if (!TakePlanLoadTurn()) return false;
    {
        RenderLockScope hold(*this);
        waitScreenLevel = 1.0;
        theTrace().WriteFormat("Restore from %s", path.c_str());
        ClearScene();
        BeginBusyDisplay();
        // The plan is untitled until the load has made it whole; then it takes the name it
        // had when it was saved automatically. A load that fails leaves it untitled, so
        // that a save asks where to write it.
        std::snprintf(planName, sizeof planName, "%s", kUntitledName);
        globalState.SetString(0, kUntitledName);
        recoveredPlanName = autoSavedAs;
        if (!StartPlanLoadThread(path.c_str())) {
            recoveredPlanName.clear();
            loading = 0;
            waitScreenLevel = 0.0;
            return false;
        }
    }
    // The load ends when the render loop has seen it finish.
    while (loading && !cancel) std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    return !cancel;
}

void CDuzazododiza::OnClose() {
    theTrace().Write("OnClose");
    loadKind = 1;
    StopRenderThread();
}

void CDuzazododiza::OnSize(int width, int height) {
    theTrace().Write("OnSize");
    clientRect = platform::Rect{0, 0, width, height};
    RenderLockScope hold(*this);
    if (IsRunning()) {
        activeWindow = mainWindow;
        platform::SetTimer(controlWindow, Window::kResizeTimer, 20);
    } else if (mainWindow) {
        mainWindow->OnSize(clientRect);
    }
    theTrace().Write("eSize");
}

void CDuzazododiza::OnOpenBufferedFile() {
    theTrace().Write("Begin OpenBufferedFile");
    char name[kPathSize];
    std::memcpy(name, bufferedFileName, sizeof name);
    name[sizeof name - 1] = 0;
    OpenBufferedFile(name);
    std::snprintf(bufferedFileName, sizeof bufferedFileName, "%s", "Done");
    theTrace().Write("End OpenBufferedFile");
}

void CDuzazododiza::OpenBufferedFile(const char* name) {
    if (!name || !*name || std::strcmp(name, "Done") == 0 || !passAfterLoad) return;
    theTrace().Write("Beginning to open web plan");
    theTrace().Write(name);
    passAfterLoad = 0;
    MouseHandler* mode = activeWindow ? activeWindow->GetCurrentMode() : nullptr;
    if (mode) mode->SetBusyCursor(true);
    if (!IsRunning() || webPlanLoading.exchange(true)) {
        theTrace().Write("Web plan not opened: the editor is busy");
    } else {
        char address[kPathSize];
        const char* source = name;
        if (!std::strstr(name, "http")) source = AttachPathToDomain(name, address, sizeof address);
        // The plan is fetched on a thread of its own, not this one: a server that holds it
        // leaves the window drawing and answering. Once it is in, the window's thread
        // opens it (OnWebPlanFetched: the question before it is the window's); the
        // control's end stops the fetch.
        const std::string url = source;
        const bool started = StartWorker([this, url](const std::atomic<bool>& cancel) {
            char cached[kPathSize] = {};
            WorkerDownload download(cancel);
            if (DownloadToCacheWithRetry(url.c_str(), cached, sizeof cached, &download)) {
                NoteFetchedPlan(cached, url);
                {
                    std::lock_guard<std::mutex> hold(webPlanFetchedLock);
                    webPlanFetched = cached;
                }
                if (platform::PostMessage(controlWindow, kMsgOpenWebPlan)) return;
                std::lock_guard<std::mutex> hold(webPlanFetchedLock);
                webPlanFetched.clear();
            } else {
                theTrace().WriteFormat("Web plan not fetched: %s", url.c_str());
            }
            // No load came after the last one's pass: the next web plan need not wait.
            passAfterLoad = true;
            webPlanLoading = false;
        });
        if (!started) {
            passAfterLoad = true;
            webPlanLoading = false;
        }
    }
    if (mode) mode->SetBusyCursor(false);
    theTrace().Write("After opening web plan");
}

void CDuzazododiza::OnWebPlanFetched() {
    std::string path;
    {
        std::lock_guard<std::mutex> hold(webPlanFetchedLock);
        path = std::exchange(webPlanFetched, std::string());
    }
    bool started = false;
    if (path.empty())
        webPlanLoading = false;
    else
        started = OpenDroppedPlan(path, true);
    // No load came after the last one's pass: the next web plan need not wait.
    if (!started) passAfterLoad = true;
}

void CDuzazododiza::OpenDroppedPlanLater(const std::string& path) {
    if (webPlanLoading.exchange(true)) {
        theTrace().Write("Dropped plan not opened: another plan is loading");
        return;
    }
    droppedPlanWaiting = path;
    if (!platform::PostMessage(controlWindow, kMsgOpenDroppedPlan)) {
        droppedPlanWaiting.clear();
        webPlanLoading = false;
    }
}

bool CDuzazododiza::OpenDroppedPlan(const std::string& path, bool waitForLoadTurn) {
    // Held by the caller: no other plan drop or web plan comes in meanwhile.
    bool started = false;
    if (IsRunning()) {
        SaveQuestionScope question(*this);
        const DroppedPlanJudgement judged = JudgeDroppedPlan(path.c_str());
        // A Yes whose save did not happen answers Cancel: the plan stays as it is.
        const bool go = !judged.asksFirst ||
                        PromptSaveChanges(true, SaveQuestion::kBeforeNewScene) != kAnswerCancel;
        if (go && TakePlanLoadTurn(waitForLoadTurn)) {
            if (judged.replaces) BeginBusyDisplay();
            started =
                StartDroppedPlanLoad(path, judged.asksFirst, [this](SerializableObject* merged) {
                    if (!merged) UpdateWindowTitle();
                    webPlanLoading = false;
                });
            if (!started && judged.replaces) {
                loadFinished = true;
                NoteViewChange();
            }
        }
    }
    if (!started) webPlanLoading = false;
    return started;
}

void CDuzazododiza::OnTimer(uintptr_t id) {
    const bool quiet = id == kFrameRateTimer || id == kQuietTimer;
    if (!quiet) theTrace().WriteFormat("FP::OT %d", static_cast<int>(id));
    Window* window = activeWindow;
    if (!PRECONDITION(window != nullptr, "Active mouse window is NULL on timer")) return;
    if (window->OnBarTimer(id)) return;
    MouseHandler* handler = window->GetCurrentMode();
    if (!PRECONDITION(handler != nullptr, "MouseHandler is Null on Timer")) return;
    handler->OnTimer(static_cast<unsigned>(id));
    // A store that stops taking writes while the editor runs is told at once.
    if (id == kFrameRateTimer && IsRunning()) TellOfSettingsTrouble();
    if (id == kFrameRateTimer && lowResourcesWaiting && QuestionsShowing() == 0) OnLowResources();
    if (!quiet) {
        theTrace().Write("W:OT");
        theTrace().Write("FP:OT End");
    }
}

void CDuzazododiza::OnDestroy() {
    theTrace().Write("DESTROY");
    closing = true;
    // Every web pop-up closes and its thread ends before the control goes.
    WebPopup::CloseAllAndWait(kWebPopupWaitMs);

    // The render thread reads these between and during its passes: they change under
    // the lock. A running plan load is asked to stop and given a while to end.
    auto loadRuns = [this] { return loading && !loadFinished; };
    bool waitForLoad = false;
    {
        RenderLockScope hold(*this);
        loadKind = 1;
        sceneRenderingEnabled = 1;
        waitForLoad = initialised && !IsRunning() && loadRuns();
        if (waitForLoad) planLoadDoneEvent = std::make_unique<platform::Event>();
    }
    if (waitForLoad) {
        const int held = ReleaseRenderLockFully();
        // A load that ended without the signal (it was past its cancel check) ends the
        // wait as well.
        for (int64_t waited = 0; waited < kPlanLoadWaitMs; waited += kWaitSliceMs) {
            if (planLoadDoneEvent->Wait(kWaitSliceMs)) break;
            RenderLockScope hold(*this);
            if (!loadRuns()) break;
        }
        ReacquireRenderLock(held);
    }
    // Every thread working for the control (post-create, plan load, downloads) stops
    // before anything it uses goes.
    CancelAndJoinWorkers();

    theTrace().Write("OD : BS");
    if (activeWindow) platform::KillTimer(activeWindow->windowHandle, Window::kSingleClickTimer);
    for (uintptr_t id : {kAutoSaveTimer, Window::kResizeTimer, kFrameRateTimer})
        platform::KillTimer(controlWindow, id);
    // The render thread ends before the OpenGL objects go, also without a close first.
    StopRenderThread();

    glTraceRequest = 1;
    LockRender();
    glTraceRequest = 0;
    theTrace().Write("OD : Suspended");
    sceneRenderingEnabled = 1;
    theTrace().Write("OD : Rendering on");
    if (mainWindow) mainWindow->Activate();
    theTrace().CheckGLErrors("There should be a valid context available here");
    theTrace().Write("OD : Activated");

    // A drag still over the view (the program ended in the middle of it), or a drop that
    // still waits for what it fetches, lets go of its object while the scene that holds
    // it is whole.
    if (mainWindow && mainWindow->dropTarget) {
        mainWindow->dropTarget->CancelWaitingDrag();
        mainWindow->dropTarget->DragLeave();
    }
    FreeDeletedObjects();
    scene.DeleteAll();
    theTrace().Write("OD : List cleared");
    FreeSharedModels();
    delete terrain;
    terrain = nullptr;
    theTrace().Write("OD : Fences cleared");
    delete compass;
    compass = nullptr;
    if (mainWindow) mainWindow->Activate();
    FreeDefaultContent();
    if (mainWindow) mainWindow->Activate();
    theTrace().Write("OD : texList clear");

    theTrace().Write("OD : del VPs");
    if (theOpenGL.vertexProgram != 0) {
        const GLEntryPoints& e = theGLEntryPoints;
        if (theOpenGL.nvVertexProgram && e.DeleteProgramsNV)
            e.DeleteProgramsNV(1, &theOpenGL.vertexProgram);
        else if (e.DeleteProgramsARB)
            e.DeleteProgramsARB(1, &theOpenGL.vertexProgram);
        theOpenGL.vertexProgram = 0;
    }
    theTrace().CheckGLErrors("Program deletion");
    theTrace().Write("OD : VPs del'ed");

    Window* main = mainWindow;
    progressBar.owner = nullptr;
    if (main) {
        delete main->traceImage;
        main->traceImage = nullptr;
        windowList->Remove(main);
    }
    windowList->Lock();
    platform::GLContext::DetachCurrent();
    if (main) {
        main->renderingContext = nullptr;
        main->deviceContext = nullptr;
    }
    mainContext.reset();
    mainDrawable.reset();
    windowList->Unlock();
    theTrace().Write("OD : Del SVWs");
    // Saved views and the map go with their windows, which take them out of the list. The
    // list's lock is held only to find the next one: a window that goes waits for the
    // download of its picture.
    for (;;) {
        windowList->Lock();
        LinkedListObject* node = windowList->GetHead();
        windowList->Unlock();
        if (!node) break;
        auto* view = dynamic_cast<Window*>(node);
        if (view && view->frame && platform::IsWindow(view->frame->handle))
            platform::DestroyWindow(view->frame->handle);
        else if (view && view->frame)
            windowList->Remove(node);
        else
            windowList->DeleteNode(node);
    }
    mapWindow = nullptr;
    theTrace().Write("OD : SVWs Del'ed");
    UnlockRender();
    delete main;

    // Changes kept for the next start keep the session marked open: that start offers
    // them. So do the previous run's changes while the question about them has not been
    // answered; before the start looked at them, the mark stays as that run left it. An
    // end that keeps nothing leaves nothing to offer. The log ended cleanly either way.
    switch (recoveryOffer.load()) {
        case RecoveryOffer::kNotLooked:
            break;
        case RecoveryOffer::kPending:
            RegistrySetDouble("", kSessionOpen, 1.0);
            break;
        case RecoveryOffer::kSettled:
            RegistrySetDouble("", kSessionOpen, keepRecoveryOffer ? 1.0 : 0.0);
            if (!keepRecoveryOffer) DiscardAutoRecoveryFile();
            break;
    }
    Trace::SetOpenMark(false);
    SaveDefaults(*this);
    StopRenderThread();
}

// --- Registration -------------------------------------------------------------------

namespace {

platform::ServerRegistration ControlRegistration() {
    platform::ServerRegistration server;
    server.classId = CDuzazododiza::kClassId;
    server.description = "Duzazododiza Class";
    server.progId = CDuzazododiza::kProgId;
    server.moduleAddress = reinterpret_cast<const void*>(&DllRegisterServer);
    server.safeCategories = true;
    return server;
}

}  // namespace

extern "C" platform::HRESULT DllRegisterServer() {
    return platform::RegisterServer(ControlRegistration());
}

extern "C" platform::HRESULT DllUnregisterServer() {
    return platform::UnregisterServer(ControlRegistration());
}

extern "C" platform::HRESULT DllGetClassObject(const platform::Guid* clsid,
                                               const platform::Guid* iid, void** out) {
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return platform::E_INVALIDARG;
    if (!(*clsid == CDuzazododiza::kClassId)) return platform::CLASS_E_CLASSNOTAVAILABLE;
    return CDuzazododiza::MakeFactory()->QueryInterface(*iid, out);
}
