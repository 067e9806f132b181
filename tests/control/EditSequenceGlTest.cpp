#include <GL/glu.h>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "building/Column.h"
#include "building/DormerWall.h"
#include "building/Fence.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "building/Wall.h"
#include "control/Defaults.h"
#include "control/Duzazododiza.h"
#include "control/PlanFiles.h"
#include "control/RenderLockScope.h"
#include "control/RenderLoop.h"
#include "control/WebPopup.h"
#include "control/dialogs/Dialog.h"
#include "control/dialogs/NewDialog.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "foundation/Transaction.h"
#include "interaction/Dimension.h"
#include "interaction/DragDropHandler.h"
#include "interaction/KivoraDropCommand.h"
#include "interaction/MouseHandler.h"
#include "interaction/Text.h"
#include "model/Model.h"
#include "model/Part.h"
#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/DialogBox.h"
#include "platform/DragDrop.h"
#include "platform/FileDialog.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/Counter.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "slabs/InSlabObject.h"
#include "slabs/OnSlabObject.h"
#include "slabs/ParametricInSlabObject.h"
#include "slabs/ParametricShape.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabHole.h"
#include "slabs/SlabMolding.h"
#include "support/BuildingFixtures.h"
#include "support/ContentServer.h"
#include "support/FetchedDrag.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"
#include "support/OwnProcess.h"
#include "support/PlanStreams.h"
#include "support/PngWriter.h"
#include "support/ReferenceImage.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"
#include "support/WallFixtures.h"

// A person editing a plan at random in the editor as it runs for a person: its render
// thread drawing on its own, its downloads on threads of their own from a content server
// that answers after a while, so that what an edit sets loading arrives while its undo or
// redo runs, and in a third of the steps a piece of a model their redo sets loading may
// arrive while the next step's input, undo and redo run (see WhetherDownloadsCross; only
// a picture waits for it).
// Objects of every kind the editor makes, each in a plot of its own, are edited one after
// another in the ways the editor offers (the values of their dialogs, their handles, the
// commands of their menus, double clicks, the drawing tools, items, pieces, lamps, pictures
// and paints dropped from the catalogue, the eye dropper), each edit through the editor's
// own wiring, with the lights on or off as the walk switched them (they start either
// way). A click that selects is part of the edit it begins; letting go of a selection (a
// click elsewhere, Esc) is a step of its own. After every step undo gives back the plan
// and the picture as they were before it (drawn with what undo selected let go of), and
// redo the plan and the picture as the step left it; now and then several steps are
// undone and redone at once, each level compared with its plan and picture; now and then
// a command replaces the plan (New, a wizard's page closed, Open, a recent file, a
// wizard's house, a plan file dropped on the view), on the walk's plan or on an untitled
// one, with the question whether to save the changes answered Yes, No or Cancel, where to
// save and what comes next answered or cancelled, and files that are no plan or gone, or
// Save As saves it, and what was saved, kept or opened is checked with the auto-recovery
// file; now and then the editor is killed after its auto-save and the next start recovers
// its changes or not (see Decide and Recover); every few steps, and at the end, the plan
// saved and opened by the editor started anew is the same plan and draws the same
// picture, with the lights on and off. An editor that freezes is reported with the step,
// the replay line and its threads' stacks, and ends the test program.
//
// A walk replays from its seed (up to the threads' timing). KIVORA_EDIT_SEED is the first
// seed (1), KIVORA_EDIT_RUNS the number of walks (1, one seed after the other),
// KIVORA_EDIT_STEPS the steps of a walk (8), KIVORA_EDIT_REOPEN the steps between two
// reopenings (6), KIVORA_EDIT_DECISIONS the share of steps in a hundred that are decisions (6),
// KIVORA_EDIT_KINDS (names with commas between) keeps the walks to those
// kinds, KIVORA_EDIT_EDITS (names as the steps tell them) to those edits, KIVORA_EDIT_IGNORE
// (beginnings of plan values, e.g. /ViewState/, with commas between) leaves values out of every
// comparison to walk past a fault known, KIVORA_EDIT_SHOW=1 tells of every step (2 also of every
// try that found nothing to do, 3 also keeps the pictures of each reopening), and KIVORA_EDIT_KEEP
// names a folder for the plans, pictures and trace of a failed step. scripts/test takes the seed
// from the commit, so that each commit walks another way; a long walk is run by hand, e.g.
//   KIVORA_EDIT_SEED=100 KIVORA_EDIT_RUNS=20 KIVORA_EDIT_STEPS=30 KIVORA_EDIT_REOPEN=6
namespace edit_sequence_gl_test {
namespace {

// The view: large enough to show a light's pool on the floor and a stair's steps; the
// distances of drags are given for a view of 96 x 72 and scaled.
constexpr int kWidth = 192;
constexpr int kHeight = 144;
constexpr int kScale = 2;

// How long the content server takes to answer, in milliseconds: as one far away does, and
// after the input of a step whose downloads run on into the next, longer than the rest of
// the step takes.
constexpr std::pair<int, int> kAnswers{10, 300};
constexpr std::pair<int, int> kSlowAnswers{400, 1200};
// The pieces of the catalogue's chair's seat, on the content server.
constexpr const char* kPieces[] = {"/3d/cushion.3c_", "/3d/velvet.3c_"};

// Commands of the editor's menus.
constexpr uint32_t kUndoCommand = 200;
constexpr uint32_t kRedoCommand = 201;
constexpr uint32_t kLightsCommand = 226;
constexpr uint32_t kTerrainCommand = 250;

// What the editor to be killed is given: the folder of its registry and temporary
// folder, the plan it opens and the content server.
constexpr char kKilledEditorState[] = "KIVORA_EDIT_KILLED_STATE";
constexpr char kKilledEditorPlan[] = "KIVORA_EDIT_KILLED_PLAN";
constexpr char kKilledEditorDomain[] = "KIVORA_EDIT_KILLED_DOMAIN";
// Where it draws its wall: the lane of the free plot (see DrawWall).
constexpr char kKilledEditorLane[] = "KIVORA_EDIT_KILLED_LANE";

int Setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == 0 && value >= 0 && value < (1L << 30) ? static_cast<int>(value) : fallback;
}

std::set<std::string> ListSetting(const char* name) {
    std::set<std::string> kinds;
    const char* text = std::getenv(name);
    std::stringstream list(text ? text : "");
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) kinds.insert(name);
    return kinds;
}

using Rng = std::mt19937;

int Roll(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

template <class T>
const T& OneOf(Rng& rng, const std::vector<T>& items) {
    return items[static_cast<size_t>(Roll(rng, 0, static_cast<int>(items.size()) - 1))];
}

std::string TypeName(const void* object, const std::type_info& type) {
    if (!object) return "nothing";
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    return text;
}

std::string NameOf(PickableObject* object) {
    return object ? TypeName(object, typeid(*object)) : "nothing";
}

// ---- The editor -------------------------------------------------------------------------

// How long the editor may take to catch up with what it was given (its messages handled,
// its views drawn, its loads and downloads ended), and how long the test's own thread may
// go without getting on, before the editor counts as frozen. The race checker slows every
// thread many times over.
#ifdef KIVORA_TEST_SLOW_THREADS
constexpr std::chrono::seconds kCatchUpBound{240};
constexpr std::chrono::seconds kFrozenBound{480};
#else
constexpr std::chrono::seconds kCatchUpBound{60};
constexpr std::chrono::seconds kFrozenBound{120};
#endif
// How long the editor killed for a recovery may take: its start, the plan's opening and
// its catching up after the wall and the auto-save, each within the bound above.
constexpr std::chrono::seconds kKilledEditorBound = 4 * kCatchUpBound;

// What the walk is doing, for a report of a freeze: the step and the line that replays it.
struct Progress {
    std::mutex mutex;
    std::string doing;
    std::string replay;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};
Progress& TheProgress() {
    static Progress progress;
    return progress;
}
void Doing(const std::string& doing) {
    Progress& p = TheProgress();
    std::lock_guard<std::mutex> guard(p.mutex);
    p.doing = doing;
    p.last = std::chrono::steady_clock::now();
}
void Alive() {
    Progress& p = TheProgress();
    std::lock_guard<std::mutex> guard(p.mutex);
    p.last = std::chrono::steady_clock::now();
}
void Replay(const std::string& replay) {
    Progress& p = TheProgress();
    std::lock_guard<std::mutex> guard(p.mutex);
    p.replay = replay;
}

// The editor froze: nothing more can be checked, and a control whose threads wait for each
// other cannot be closed either. Says what it did and how to do it again, shows where its
// threads stand (when a debugger is at hand) and ends the process with a failure.
[[noreturn]] void Froze(const std::string& how) {
    std::string doing, replay;
    {
        Progress& p = TheProgress();
        std::lock_guard<std::mutex> guard(p.mutex);
        doing = p.doing;
        replay = p.replay;
    }
    std::fflush(stdout);
    std::fprintf(stderr,
                 "\n[  FAILED  ] EditSequenceGlTest: the editor froze: %s\n  while: %s\n"
                 "  replay: %s\n",
                 how.c_str(), doing.c_str(), replay.c_str());
    std::fflush(stderr);
    if (access("/usr/bin/gdb", X_OK) == 0) {
        const std::string command =
            "timeout 120 /usr/bin/gdb -batch -nx -p " + std::to_string(getpid()) +
            " -ex 'thread apply all bt 30' 2>/dev/null | grep -E '^(Thread|#)' 1>&2";
        std::fprintf(stderr, "the threads' stacks:\n");
        std::fflush(stderr);
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
    std::fflush(stderr);
    std::_Exit(1);
}

// Watches the test's thread: when it has not got on for the bound above, the editor holds
// it (a wait that never ends), and the walk ends as frozen.
class Watchdog {
public:
    Watchdog() : thread_([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
            std::chrono::steady_clock::time_point last;
            {
                Progress& p = TheProgress();
                std::lock_guard<std::mutex> guard(p.mutex);
                last = p.last;
            }
            if (std::chrono::steady_clock::now() - last > kFrozenBound)
                Froze("the test's thread, which runs the editor's window, has not got on for " +
                      std::to_string(kFrozenBound.count()) + " s");
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Every key and button the walk may hold let go, and the mouse handlers' note of them, so
// that no editor closed or started after it sees one still held.
void ReleaseKeys() {
    for (int key : {platform::VK_LBUTTON, platform::VK_RBUTTON, platform::VK_SHIFT,
                    platform::VK_CONTROL, platform::VK_MENU, platform::VK_LEFT, platform::VK_UP,
                    platform::VK_RIGHT, platform::VK_DOWN, int{'Q'}})
        platform::SetKeyState(key, false);
    MouseHandler::ClearModifierFlags();
    MouseHandler::ClearButtonFlags();
}

// The editor as a person runs it: the control made through its class factory in a host
// window, with its render thread drawing on its own, its start fetching the default
// content of the content server and opening the plan named on the command line on its
// plan-load thread, its downloads on threads of their own. The test's thread is the
// editor's window thread: messages go through the control's window procedure, keys also
// through the host's accelerator road.
class Session {
public:
    // With a `state` folder, the registry and temporary folder there (see LiveControl).
    Session(const std::string& domain, const std::string& plan, const std::string& state = {})
        : live(std::make_unique<LiveControl>(kWidth, kHeight, domain, plan, state)),
          control(live->control) {}
    ~Session() {
        ReleaseKeys();
        Doing("closing the editor");
        live.reset();
        Doing("closed the editor");
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Until the editor runs with the plan open; false when it does not start.
    bool Start(const std::string& plan) {
        Doing("starting the editor with " + plan);
        if (!live->PumpUntilRunning()) return false;
        view = control->mainWindow;
        handle = live->window;
        // The plan named opens once the start has fetched the default content; the load
        // may take as long as any catching up (a busy machine runs several walks).
        const auto end = std::chrono::steady_clock::now() + kCatchUpBound;
        for (;;) {
            {
                RenderLockScope hold(*control);
                if (std::strstr(control->planName, kUntitledName) == nullptr && !control->loading)
                    break;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            platform::PumpUntilIdle();
            Alive();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        {
            // The drawn bars stay hidden (the person's settings), so that clicks reach the
            // scene and the view shows the plan alone.
            RenderLockScope hold(*control);
            control->globalState.SetBoolean(1, true);
            control->globalState.SetBoolean(29, true);
        }
        // The toolbar's arrow: the selection mode, as a person starts the work.
        control->HandleToolbarButton(1);
        CatchUp();
        return true;
    }

    // Until the editor has caught up with what it was given: its messages handled, every
    // view showing every change noted, and unless told otherwise no load or download
    // running. A bound passed means it froze.
    void CatchUp(bool downloads = true) {
        const auto end = std::chrono::steady_clock::now() + kCatchUpBound;
        uint64_t noted = 0, drawn = 0;
        bool busy = true;
        for (;;) {
            platform::PumpUntilIdle();
            if (platform::ReadDrawingCounters(&noted, &drawn, &busy) && drawn >= noted &&
                (!busy || !downloads))
                break;
            if (std::chrono::steady_clock::now() > end)
                Froze("it did not catch up within " + std::to_string(kCatchUpBound.count()) +
                      " s: changes noted " + std::to_string(noted) + ", drawn " +
                      std::to_string(drawn) + (busy ? ", a load or download still running" : "") +
                      ", downloads running " +
                      std::to_string(DownloadableObject::RunningDownloads()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Alive();
    }

    // Until `done`, the editor's messages handled meanwhile, within the bound of its
    // catching up; false when the bound passed first.
    bool WaitFor(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kCatchUpBound;
        for (;;) {
            platform::PumpUntilIdle();
            Alive();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The picture the main view shows once the editor has caught up (unless told otherwise
    // with the loads and downloads ended), drawn by its render thread.
    const std::vector<uint8_t>& Draw(bool downloads = true) {
        CatchUp(downloads);
        RenderLockScope hold(*control);
        frame =
            view->deviceContext ? view->deviceContext->PresentedPixels() : std::vector<uint8_t>{};
        return frame;
    }

    void Mouse(uint32_t message, int x, int y) {
        control->WindowProc(control->ControlWindow(), message, 0, platform::MakeLParam(x, y));
    }
    // A key as the keyboard gives it: its state, then its message to the control's window.
    void Key(int key, bool down) {
        platform::SetKeyState(key, down);
        control->WindowProc(control->ControlWindow(),
                            down ? platform::WM_KEYDOWN : platform::WM_KEYUP,
                            static_cast<platform::WParam>(key), 0);
    }
    // A key through the host's accelerator road, with Ctrl held when asked.
    void Accelerator(int key, bool ctrl = false) {
        if (ctrl)
            PressCtrlKey(*control, key);
        else
            PressHostKey(*control, key);
    }
    int Mode() const { return view->GetCurrentModeNumber(); }

    // Where a scene point falls in the view's last frame, y from the top; false behind
    // the eye.
    bool Pixel(const Vector& p, double& x, double& y) const {
        RenderLockScope hold(*control);
        GLint viewport[4];
        for (int i = 0; i < 4; ++i) viewport[i] = view->viewportCache[i];
        double wx = 0, wy = 0, wz = 0;
        if (gluProject(p.x, p.y, p.z, view->modelViewCache.get(), view->projectionCache.get(),
                       viewport, &wx, &wy, &wz) != GL_TRUE ||
            wz <= 0.0 || wz >= 1.0)
            return false;
        x = wx;
        y = viewport[3] - wy;
        return true;
    }

    std::unique_ptr<LiveControl> live;
    CDuzazododiza* control;
    Window* view = nullptr;
    platform::WindowHandle handle = platform::kNoWindow;
    std::vector<uint8_t> frame;
};

// Where the plots are made before the walks: a control of its own on the test's thread
// with the factory defaults and the default content, drawn by its render loop one pass at
// a time, into whose scene the plots' objects are put as the editor's tools leave them.
// The plan it saves is what the walks' editor opens.
class Workshop {
public:
    explicit Workshop(const std::string& domain)
        : control(new CDuzazododiza), loop(std::make_unique<RenderLoop>(*control)) {
        std::snprintf(control->contentDomain, sizeof control->contentDomain, "%s", domain.c_str());
        SetFactoryDefaults(*control);
        platform::WindowCreateInfo info;
        info.width = kWidth;
        info.height = kHeight;
        handle = platform::CreateWindow(info);
        view = new Window;
        view->windowHandle = handle;
        control->GetWindowList()->Append(view);
        control->mainWindow = control->activeWindow = control->currentWindow = view;
        view->InitCameraPresets();
        loop->renderScene = DrawWindowScene;
        started = loop->InitOpenGL();
        if (started) loop->BeginLoop();
        if (view->dropTarget) view->dropTarget->Register(handle);
        // The drawn bars stay hidden, so that clicks reach the scene and the view shows the
        // plan alone.
        control->globalState.SetBoolean(1, true);
        control->globalState.SetBoolean(29, true);

        // The start's content, fetched at once as behind the wait screen.
        control->BeginBusyDisplay();
        auto* ground = new Terrain;
        ground->LoadMaterials();
        control->terrain = ground;
        control->LoadFenceModels();
        control->LoadDefaultMaterial();
        control->loading = 0;
        control->waitScreenLevel = 0.0;
        control->initialised = 1;
        control->sceneRenderingEnabled = 1;
        view->SetViewMode(Window::kPerspectiveView);
    }
    ~Workshop() {
        ReleaseKeys();
        // A picture dropped on no object became the view's trace image, which the main view
        // leaves to the control's window to delete when it closes.
        view->DeleteTraceImage();
        control->LockRender();
        control->scene.DeleteAll();
        control->deletedObjects.DeleteAll();
        delete control->terrain;
        control->terrain = nullptr;
        control->UnlockRender();
        if (view->dropTarget) platform::RevokeDragDrop(handle);
        loop.reset();
        platform::DestroyWindow(handle);
        control->Release();
    }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    CDuzazododiza* control;
    std::unique_ptr<RenderLoop> loop;
    Window* view = nullptr;
    platform::WindowHandle handle = platform::kNoWindow;
    bool started = false;
};

// ---- Plans and pictures -----------------------------------------------------------------

// Ids a plan read back numbers anew, and the local copies of what was downloaded.
const plan_streams::KeysAside kRenumbered{{"transactionObjectId", "objectId", "DecompressedFile"},
                                          false};

// What a plan keeps but does not give back when it is opened: the control's global
// settings stay the person's own but for the sky's colours (its vectors) and the north,
// the views' display options start afresh, and the view looks from the start camera of
// its mode (the end of the wait screen after the load sets the cameras up), the plan's
// saved views keeping the person's own.
bool IsNotRestored(const std::string& line) {
    if (line.rfind("/globalState/", 0) == 0)
        return line.rfind("/globalState/vectors", 0) != 0 &&
               line.rfind("/globalState/doubles15=", 0) != 0;
    if (line.rfind("/ViewState/vectors", 0) == 0) return true;
    for (const char* key :
         {"/RenderState/int64s0=", "/RenderState/int64s1=", "/RenderState/booleans4=",
          "/RenderState/booleans7=", "/RenderState/booleans12="})
        if (line.rfind(key, 0) == 0) return true;
    return false;
}

// What the object undo list does not take back: the control's global settings, the types
// the views hide (which the view's own undo takes back), how a roof shows while it is
// selected (its drawing, which deselecting it ends: undo and redo clear the selection), and
// the measures a wall shows in the blueprint as they were last drawn: of its children
// (each draw sets it piece by piece, the whole wall's length last while the wall is
// selected) and of its length (each blueprint draw sets it, the render thread whenever it
// draws; the picture shows what it says), and the side they stand off to, which is the
// wall's face in the blueprint and up in the other views, as the view that drew them last
// (a wall read back is drawn afresh).
bool IsViewSetting(const std::string& line) {
    for (const char* measure :
         {"/childDim/startPoint/", "/childDim/endPoint/", "/childDim/Text/", "/childDim/direction/",
          "/childDim/offset/", "/horizDimension/startPoint/", "/horizDimension/endPoint/",
          "/horizDimension/Text/", "/horizDimension/direction/", "/horizDimension/offset/"})
        if (line.find(measure) != std::string::npos) return true;
    return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/int64s", 0) == 0 ||
           line.find("/wireframeMode=") != std::string::npos;
}

bool SameValue(const std::string& a, const std::string& b) {
    const size_t i = a.find('='), j = b.find('=');
    if (a.compare(0, i, b, 0, j) != 0) return false;
    const std::string x = a.substr(i + 1), y = b.substr(j + 1);
    if (x == y) return true;
    char* endX = nullptr;
    char* endY = nullptr;
    const double nx = std::strtod(x.c_str(), &endX), ny = std::strtod(y.c_str(), &endY);
    return !x.empty() && !y.empty() && *endX == 0 && *endY == 0 &&
           std::fabs(nx - ny) <= 1e-5 * std::max(1.0, std::fabs(ny));
}

// The first lines where two flattened plans part, for the report; empty when they hold
// the same values at the same paths (numbers alike to within what six decimals keep).
std::string Differences(const std::vector<std::string>& now,
                        const std::vector<std::string>& expected) {
    size_t first = 0;
    while (first < now.size() && first < expected.size() && SameValue(now[first], expected[first]))
        ++first;
    if (first == now.size() && first == expected.size()) return {};
    std::ostringstream out;
    out << now.size() << " values against " << expected.size() << " expected\n";
    if (now.size() == expected.size()) {
        int shown = 0;
        for (size_t i = first; i < now.size() && shown < 12; ++i)
            if (!SameValue(now[i], expected[i])) {
                out << "  expected: " << expected[i] << "\n  now:      " << now[i] << "\n";
                ++shown;
            }
        return out.str();
    }
    out << "the first that differ:\n";
    for (size_t i = first; i < first + 4 && i < expected.size(); ++i)
        out << "  expected: " << expected[i] << "\n";
    for (size_t i = first; i < first + 4 && i < now.size(); ++i)
        out << "  now:      " << now[i] << "\n";
    std::multiset<std::string> only(now.begin(), now.end()), lacking;
    for (const std::string& e : expected) {
        auto it = only.find(e);
        if (it != only.end())
            only.erase(it);
        else
            lacking.insert(e);
    }
    int shown = 0;
    for (const std::string& line : lacking)
        if (shown++ < 10) out << "  only expected: " << line << "\n";
    shown = 0;
    for (const std::string& line : only)
        if (shown++ < 10) out << "  only now: " << line << "\n";
    return out.str();
}

// ---- What a person works on -------------------------------------------------------------

// An object to edit: what a pick must find, and where the camera looks to see it whole.
struct Target {
    PickableObject* object = nullptr;
    Vector focus;
    double radius = 40.0;
    // Whether the object must show where the camera looks (the ground of a plot need not).
    bool shown = true;
};
using Finder = std::function<std::vector<Target>(BaseControl&)>;

Target TargetOf(PickableObject* object, RenderableObject* shape) {
    Target t;
    t.object = object;
    const Vector* corners = shape->GetCorners();
    Vector low = corners[0], high = corners[0];
    for (int i = 1; i < 8; ++i) {
        low.Set(std::min(low.x, corners[i].x), std::min(low.y, corners[i].y),
                std::min(low.z, corners[i].z), 1);
        high.Set(std::max(high.x, corners[i].x), std::max(high.y, corners[i].y),
                 std::max(high.z, corners[i].z), 1);
    }
    t.focus.Set((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2, 1);
    t.radius = std::clamp(
        0.5 * std::sqrt((high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y) +
                        (high.z - low.z) * (high.z - low.z)),
        12.0, 160.0);
    return t;
}

bool Shown(LinkedListObject* node) {
    auto* top = dynamic_cast<TopLevelObject*>(node);
    return !top || top->IsVisible();
}

// Where the camera looks for an object whose box says little: round a point, within a
// distance.
Target Round(PickableObject* object, const Vector& focus, double radius) {
    Target t;
    t.object = object;
    t.focus = focus;
    t.radius = radius;
    return t;
}
Target Between(PickableObject* object, const Vector& a, const Vector& b) {
    const Vector middle((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    return Round(object, middle, std::clamp(a.Distance(b) / 2 + 10.0, 20.0, 160.0));
}

template <class T>
Target Around(T& object) {
    if constexpr (std::is_base_of_v<Text, T>)
        return Round(&object, object.GetPosition(), 30.0);
    else if constexpr (std::is_base_of_v<Dimension, T>)
        return Between(&object, object.GetStart(), object.GetEnd());
    else if constexpr (std::is_base_of_v<BaseMolding, T>)
        return Between(&object, object.GetBegin(), object.GetEnd());
    else if constexpr (std::is_base_of_v<LightSource, T>)
        return Round(&object, object.GetPosition(), 40.0);
    else
        return TargetOf(&object, &object);
}

// The scene's shown objects of class T that `keep` keeps.
template <class T>
Finder Objects(std::function<bool(T&)> keep = nullptr) {
    return [keep](BaseControl& control) {
        std::vector<Target> found;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (auto* object = dynamic_cast<T*>(node);
                object && Shown(node) && (!keep || keep(*object)))
                found.push_back(Around(*object));
        return found;
    };
}

// The children of class T of the scene's shown slabs of class S.
template <class T, class S = BaseSlab>
Finder Children() {
    return [](BaseControl& control) {
        std::vector<Target> found;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
            auto* slab = dynamic_cast<S*>(node);
            if (!slab || !Shown(node)) continue;
            for (BaseSlab::ChildWalk walk(*slab); RenderableObject* child = walk.Next();)
                if (auto* object = dynamic_cast<T*>(child)) found.push_back(Around(*object));
        }
        return found;
    };
}

// The dormers of the scene's roofs and their walls.
Finder Dormers() {
    return [](BaseControl& control) {
        std::vector<Target> found = Children<Dormer, Roof>()(control);
        for (size_t i = 0, n = found.size(); i < n; ++i)
            for (int w = 0; w < Dormer::kWalls; ++w)
                if (DormerWall* wall = static_cast<Dormer*>(found[i].object)->GetWall(w))
                    found.push_back(TargetOf(wall, wall));
        return found;
    };
}

// A point of the ground around which a kind's objects stand; its drawing tools draw there.
// The plots, one a kind.
enum PlotOf {
    kWallPlot,
    kFloorPlot,
    kRoofPlot,
    kDormerPlot,
    kStairsPlot,
    kFencePlot,
    kPostPlot,
    kColumnPlot,
    kMoldingPlot,
    kModelPlot,
    kLightPlot,
    kTerrainPlot,
    kTextPlot,
    kDimensionPlot,
    kCounterPlot,
    // Where no kind's objects stand: a wall drawn there joins none of theirs.
    kFreePlot
};

Vector Plot(int index) {
    return Vector(-900.0 + (index % 4) * 600.0, 0.0, -900.0 + (index / 4) * 600.0);
}

// A wall drawn by the wall tool, as a person draws it, across the free plot in lane `lane`,
// seen from above its middle, from the south; false when the view shows its ends nowhere.
// Each lane lies 60 inches south of the one before, so that the walls of earlier lanes
// stand behind it, join none of it and cover none of it.
bool DrawWall(Session& s, int lane = 0) {
    const Vector middle(Plot(kFreePlot).x, 0.0, Plot(kFreePlot).z + 60.0 * lane);
    {
        RenderLockScope hold(*s.control);
        Window& view = *s.view;
        if (view.GetViewMode() != Window::kPerspectiveView)
            view.SetViewMode(Window::kPerspectiveView);
        const double pitch = 50.0, distance = 220.0, p = pitch * M_PI / 180.0;
        view.camera.SetVector(
            0, Vector(-middle.x, -std::sin(p) * distance, -(middle.z + std::cos(p) * distance)));
        view.camera.SetVector(1, Vector(pitch, 0.0, 0.0));
    }
    s.Draw();
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i <= 3; ++i) {
        double x = 0, y = 0;
        if (!s.Pixel(Vector(middle.x - 35.0 + 70.0 * i / 3, 0.0, middle.z), x, y)) return false;
        path.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    s.control->HandleCommand(401);
    s.Mouse(platform::WM_MOUSEMOVE, path[0].first, path[0].second);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    s.Mouse(platform::WM_LBUTTONDOWN, path[0].first, path[0].second);
    for (size_t i = 1; i < path.size(); ++i)
        s.Mouse(platform::WM_MOUSEMOVE, path[i].first, path[i].second);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    s.Mouse(platform::WM_LBUTTONUP, path.back().first, path.back().second);
    s.Accelerator(platform::VK_ESCAPE);
    s.CatchUp();
    return true;
}

Finder Ground(std::vector<int> plots) {
    return [plots](BaseControl& control) {
        std::vector<Target> found;
        for (int plot : plots) {
            Target t;
            t.object = control.terrain;
            t.focus = Plot(plot);
            t.radius = 70.0;
            t.shown = false;
            found.push_back(t);
        }
        return found;
    };
}

// ---- The walk ---------------------------------------------------------------------------

class Walk;

// What the walk answers a message box that no step answers itself: Yes.
void AnswerYes() {
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Yes; });
}

// One way to edit: it does what a person does and tells what it did, or answers nothing
// when it found nothing to do it to (the object's menu lacks the command, no pixel shows
// the object).
struct Edit {
    std::string name;
    std::function<std::string(Walk&, const Target&)> act;
    // Where it works: the kind's own objects unless named here.
    Finder where;
};

struct Kind {
    std::string name;
    // Makes the kind's plot; none for a kind whose objects another kind's plot holds.
    std::function<void(Workshop&, const std::string&)> build;
    Finder find;
    std::vector<Edit> edits;
    // Seen in the blueprint view, where it is drawn.
    bool blueprint = false;
};

// A pixel of the view and what a pick there finds, first entry first.
struct Spot {
    int x = 0, y = 0;
    std::vector<PickableObject*> entries;
};

std::string At(const Spot& s);

// What of a slab is selected: the slab, or one of its children (a hole, an opening, a
// picture, a covering, a molding, a dormer and its walls), each named by its kind and
// undo id.
void NoteSelected(PickableObject* object, std::vector<std::string>& selected) {
    auto* undoable = dynamic_cast<UndoableObject*>(object);
    selected.push_back(NameOf(object) +
                       (undoable ? "#" + std::to_string(undoable->GetObjectId()) : ""));
}
void SelectedIn(BaseSlab& slab, std::vector<std::string>& selected) {
    if (slab.IsSelected()) NoteSelected(&slab, selected);
    for (BaseSlab::ChildWalk walk(slab); RenderableObject* child = walk.Next();) {
        if (auto* dormer = dynamic_cast<Dormer*>(child)) {
            if (dormer->IsSelected()) NoteSelected(dormer, selected);
            for (int w = 0; w < Dormer::kWalls; ++w)
                if (DormerWall* wall = dormer->GetWall(w)) SelectedIn(*wall, selected);
        } else if (auto* selectable = dynamic_cast<SelectableObject*>(child);
                   selectable && selectable->IsSelected()) {
            NoteSelected(child, selected);
        }
    }
}

// What of the scene is selected, which the view draws with its handles: the same
// selection draws the same handles.
std::vector<std::string> Selection(BaseControl& control) {
    std::vector<std::string> selected;
    RenderLockScope hold(control);
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        if (auto* roof = dynamic_cast<RoofGroup*>(node)) {
            // A selected roof shows either whole or as its drawing, which is no part of
            // the plan (see IsViewSetting): the two look different.
            if (roof->IsSelected()) {
                NoteSelected(roof, selected);
                if (roof->IsWireframe()) selected.back() += " as drawn";
            }
            for (int i = 0; i < RoofGroup::kPlanes; ++i)
                if (Roof* plane = roof->GetPlane(i)) SelectedIn(*plane, selected);
        } else if (auto* slab = dynamic_cast<BaseSlab*>(node)) {
            SelectedIn(*slab, selected);
        } else if (auto* selectable = dynamic_cast<SelectableObject*>(node);
                   selectable && selectable->IsSelected()) {
            NoteSelected(dynamic_cast<PickableObject*>(node), selected);
        }
    }
    std::sort(selected.begin(), selected.end());
    return selected;
}

// Whether anything of the scene is selected.
bool AnySelected(BaseControl& control) {
    return !Selection(control).empty();
}

// The clock of the walks, which stands still (see the walks below).
platform::ManualCounter* walkClock = nullptr;

class Walk {
public:
    // A new start that opens the plan.
    Walk(ContentServer& content, const std::string& plan, uint32_t seed, const TempFolder& folder)
        : rng(seed), content_(content), folder_(folder), seed_(seed) {
        // A copy of its own, which its saves write over.
        const std::string own = folder_.Path() + "Walk" + std::to_string(seed) + ".kvp";
        std::ifstream from(plan, std::ios::binary);
        std::ofstream(own, std::ios::binary) << from.rdbuf();
        session_ = std::make_unique<Session>(content_.Domain(), own);
        started = session_->Start(own);
        planPath_ = own;
        // Saved once as this editor writes it (with its sky, the texts its views drew), so
        // that the file is what the editor opens it as.
        if (started) {
            S().control->HandleCommand(130);
            S().CatchUp();
        }
    }

    Session& S() { return *session_; }
    std::string Domain() const { return content_.Domain(); }
    BaseControl& Control() { return *session_->control; }
    bool started = false;

    // The camera of a look at `focus` from `distance` away, `pitch` degrees down and turned
    // `yaw` degrees.
    template <class L>
    static void LookAt(L& look, const Vector& focus, double pitch, double yaw, double distance) {
        const double p = pitch * M_PI / 180.0, y = yaw * M_PI / 180.0;
        const Vector forward(std::cos(p) * std::sin(y), -std::sin(p), -std::cos(p) * std::cos(y));
        look.camera[0] =
            Vector(-(focus.x - forward.x * distance), -(focus.y - forward.y * distance),
                   -(focus.z - forward.z * distance));
        look.camera[1] = Vector(pitch, yaw, 0);
    }

    // Looks at the target from a side and a height of the walk's choosing, from a distance
    // at which it fills much of the view.
    void Aim(const Target& t, bool blueprint) {
        Window& view = *S().view;
        {
            RenderLockScope hold(Control());
            if (blueprint) {
                if (view.GetViewMode() != Window::kBlueprintView)
                    view.SetViewMode(Window::kBlueprintView);
                const double unitsPerPixel = t.radius * Roll(rng, 18, 30) / 10.0 / kHeight;
                view.camera.SetVector(0, Vector(-t.focus.x, -400.0, -t.focus.z));
                view.camera.SetVector(1, Vector(90.0, Roll(rng, 0, 3) * 90.0 - 90.0, 0.0));
                view.camera.SetVector(
                    2, Vector(unitsPerPixel * kWidth * 0.5, unitsPerPixel * kHeight * 0.5, 0.0));
            } else {
                if (view.GetViewMode() != Window::kPerspectiveView)
                    view.SetViewMode(Window::kPerspectiveView);
                const double pitch = Roll(rng, 30, 62);
                const double yaw = Roll(rng, 0, 7) * 45.0 + Roll(rng, -10, 10);
                const double p = pitch * M_PI / 180.0, y = yaw * M_PI / 180.0;
                const double d = std::max(70.0, t.radius * 2.6);
                const Vector forward(std::cos(p) * std::sin(y), -std::sin(p),
                                     -std::cos(p) * std::cos(y));
                const Vector eye(t.focus.x - forward.x * d, t.focus.y - forward.y * d,
                                 t.focus.z - forward.z * d);
                view.camera.SetVector(0, Vector(-eye.x, -eye.y, -eye.z));
                view.camera.SetVector(1, Vector(pitch, yaw, 0));
            }
        }
        Redraw();
    }
    // The view drawn for the input of a step: once the editor has caught up, and with
    // what it fetches arrived unless the step before lets its downloads run on into this
    // one.
    void Redraw() { S().Draw(!downloadsRunOn_); }

    std::vector<PickableObject*> PickAt(int x, int y) {
        std::vector<PickableObject*> entries;
        RenderLockScope hold(Control());
        const int count = S().view->ProcessSelectionBuffer(x, y);
        for (int i = 0; i < count; ++i) entries.push_back(S().view->GetPickedObject(i));
        return entries;
    }
    static bool Holds(const Spot& spot, PickableObject* object) {
        return std::find(spot.entries.begin(), spot.entries.end(), object) != spot.entries.end();
    }
    // The view's rectangle around the target's box.
    void Around(const Target& t, int& x0, int& y0, int& x1, int& y1) {
        x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        const double r = t.radius;
        for (int i = 0; i < 8; ++i) {
            const Vector p(t.focus.x + (i & 1 ? r : -r), t.focus.y + (i & 2 ? r : -r),
                           t.focus.z + (i & 4 ? r : -r));
            double x = 0, y = 0;
            if (!S().Pixel(p, x, y)) continue;
            x0 = std::min(x0, static_cast<int>(x));
            y0 = std::min(y0, static_cast<int>(y));
            x1 = std::max(x1, static_cast<int>(x));
            y1 = std::max(y1, static_cast<int>(y));
        }
        x0 = std::max(x0, 2);
        y0 = std::max(y0, 2);
        x1 = std::min(x1, kWidth - 3);
        y1 = std::min(y1, kHeight - 3);
        if (x1 < x0) x0 = 2, x1 = kWidth - 3;
        if (y1 < y0) y0 = 2, y1 = kHeight - 3;
    }
    // A pixel near the target's middle whose pick finds it: every third pixel, nearest
    // first, within a bound.
    std::optional<Spot> SpotOf(const Target& t) {
        double cx = kWidth / 2.0, cy = kHeight / 2.0;
        S().Pixel(t.focus, cx, cy);
        int x0, y0, x1, y1;
        Around(t, x0, y0, x1, y1);
        std::vector<std::array<int, 3>> order;
        for (int y = y0; y <= y1; y += 3)
            for (int x = x0; x <= x1; x += 3)
                order.push_back(
                    {static_cast<int>((x - cx) * (x - cx) + (y - cy) * (y - cy)), x, y});
        std::sort(order.begin(), order.end());
        int tried = 0;
        for (const auto& [d, x, y] : order) {
            if (tried++ > 100) break;
            Spot spot{x, y, PickAt(x, y)};
            if (Holds(spot, t.object)) return spot;
        }
        return std::nullopt;
    }
    // Pixels over the target, some ninety of them evenly spread, whose picks find it.
    std::vector<Spot> Survey(const Target& t) {
        int x0, y0, x1, y1;
        Around(t, x0, y0, x1, y1);
        const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
        const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / 90.0))));
        std::vector<Spot> found;
        for (int y = y0; y <= y1; y += step)
            for (int x = x0; x <= x1; x += step) {
                Spot spot{x, y, PickAt(x, y)};
                if (Holds(spot, t.object)) found.push_back(std::move(spot));
            }
        return found;
    }

    // ---- Input: the first of an edit takes the plan and picture before it -------------

    void Mouse(uint32_t message, int x, int y) {
        Begin();
        S().Mouse(message, x, y);
    }
    void Key(int key, bool down) {
        Begin();
        S().Key(key, down);
    }
    void Accelerator(int key, bool ctrl = false) {
        Begin();
        S().Accelerator(key, ctrl);
    }
    void Command(uint32_t command) {
        Begin();
        S().control->HandleCommand(command);
    }
    // A drag from another program (a catalogue page) played over the view, to be dropped
    // at the last point (view points), by a person who waits over the view until what it
    // brings from the server shows: the drop is one step of the walk, its undo step its
    // own, not one that lands in the middle of the next.
    void PlayDrag(platform::IDataObject* data, const std::vector<std::pair<int, int>>& points) {
        Begin();
        std::vector<platform::ScreenPoint> path;
        for (auto [x, y] : points) {
            S().view->ClientToScreen(x, y);
            path.push_back({x, y});
        }
        // A drop that waits for its command looks on a timer: the still clock moves while
        // it waits, and is set back after, so that the pictures still show one moment.
        int64_t moved = 0;
        auto tick = [&moved] {
            if (!walkClock) return;
            walkClock->AdvanceMilliseconds(10);
            moved += 10;
        };
        PlayFetchedDrag(S().handle, data, path, true,
                        platform::DROPEFFECT_COPY | platform::DROPEFFECT_LINK, tick);
        if (walkClock) walkClock->AdvanceMilliseconds(-moved);
    }

    // The button goes down at the first point, the pointer moves through the others and
    // the button comes up at the last; `modifier` (a key) is held throughout.
    void Drag(const std::vector<std::pair<int, int>>& points, int modifier = 0) {
        if (modifier) Key(modifier, true);
        Mouse(platform::WM_MOUSEMOVE, points.front().first, points.front().second);
        platform::SetKeyState(platform::VK_LBUTTON, true);
        Mouse(platform::WM_LBUTTONDOWN, points.front().first, points.front().second);
        for (size_t i = 1; i < points.size(); ++i)
            Mouse(platform::WM_MOUSEMOVE, points[i].first, points[i].second);
        platform::SetKeyState(platform::VK_LBUTTON, false);
        Mouse(platform::WM_LBUTTONUP, points.back().first, points.back().second);
        if (modifier) Key(modifier, false);
    }
    void Click(int x, int y) { Drag({{x, y}}); }

    // A right click at the spot; the menu answers the command whose text is `command`, and
    // a dialog it opens is worked by `play`. The text chosen, or empty when the menu lacked
    // the command: the step then fails (see Lacks) unless the menu offered one of
    // `otherwise`, the commands that the object's menu offers in its place in another state
    // ("Hide Window" where a window is shown, in place of "Show Window").
    std::string RightClick(const Spot& at, const std::string& command,
                           const std::function<void(platform::DialogBox&)>& play = nullptr,
                           const std::vector<std::string>& otherwise = {}) {
        std::string chosen;
        std::vector<std::string> offered;
        platform::SetMenuChooser([&](const platform::Menu& menu) {
            Offered(menu, offered);
            return Find(menu, command, chosen);
        });
        int depth = 0;
        Dialog::SetModalRunner([&](Dialog& dialog) {
            // A dialog that a dialog opens is cancelled.
            if (depth++ > 0 || !play) {
                dialog.Window()->PressEscape();
                --depth;
                return 2;
            }
            play(*dialog.Window());
            --depth;
            return 0;
        });
        Mouse(platform::WM_MOUSEMOVE, at.x, at.y);
        Mouse(platform::WM_RBUTTONDOWN, at.x, at.y);
        Mouse(platform::WM_RBUTTONUP, at.x, at.y);
        platform::SetMenuChooser(nullptr);
        Dialog::SetModalRunner(nullptr);
        const bool instead =
            std::any_of(otherwise.begin(), otherwise.end(), [&](const std::string& c) {
                return std::any_of(offered.begin(), offered.end(), [&](const std::string& text) {
                    return Names(text.substr(0, text.rfind(" (greyed)")), c);
                });
            });
        const bool held = std::any_of(offered.begin(), offered.end(), [&](const std::string& text) {
            return Names(text.substr(0, text.rfind(" (greyed)")), command);
        });
        if (chosen.empty() && !instead && !held) Lacks(at, command, offered);
        return chosen;
    }
    // A lack found by the last right click is none after all: the object is in a state in
    // which its menu does not offer the command.
    void Excuse() { lacked_.reset(); }
    // A right click's menu lacked `command`, which the object offers: what the step fails
    // with, the menu's commands told.
    void Lacks(const Spot& at, const std::string& command,
               const std::vector<std::string>& offered) {
        std::string shown, items;
        for (PickableObject* entry : at.entries)
            shown += (shown.empty() ? "" : " > ") + NameOf(entry);
        for (const std::string& text : offered)
            items += (items.empty() ? "" : ", ") + text.substr(0, text.find('\t'));
        // What a pick there finds now (the view's own menu opens where it finds nothing).
        std::string now;
        for (PickableObject* entry : PickAt(at.x, at.y))
            now += (now.empty() ? "" : " > ") + NameOf(entry);
        lacked_ = "the menu of a right click at " + At(at) + " on " + shown + " lacks \"" +
                  command + "\"; it offers: " + (items.empty() ? "nothing" : items) +
                  "; a pick there now finds " + (now.empty() ? "nothing" : now);
    }
    // The texts of the commands a menu holds, its sub-menus' too, greyed ones with them (it
    // holds "Restore Original Size" greyed for a model of its own size: there is nothing to
    // do, and nothing lacks).
    static void Offered(const platform::Menu& menu, std::vector<std::string>& texts) {
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const platform::MenuItem& item = menu.GetItem(i);
            if (item.submenu)
                Offered(*item.submenu, texts);
            else if (item.IsCommand())
                texts.push_back(item.greyed ? item.text + " (greyed)" : item.text);
        }
    }
    // Whether a menu item's text, its shortcut left out, is the command named, whole: a
    // '*' stands for the one character a menu writes after a number of degrees, which is
    // not the same in every menu ("Rotate 90* CCW", "Rotate Clockwise 45*").
    static bool Names(const std::string& text, const std::string& command) {
        const std::string shown = text.substr(0, text.find('\t'));
        size_t at = 0;
        for (const char c : command) {
            if (at >= shown.size()) return false;
            if (c != '*') {
                if (shown[at++] != c) return false;
                continue;
            }
            const auto lead = static_cast<unsigned char>(shown[at]);
            at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        return at == shown.size();
    }
    static uint32_t Find(const platform::Menu& menu, const std::string& command,
                         std::string& chosen) {
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const platform::MenuItem& item = menu.GetItem(i);
            if (item.submenu) {
                if (const uint32_t id = Find(*item.submenu, command, chosen)) return id;
            } else if (item.IsCommand() && !item.greyed && Names(item.text, command)) {
                chosen = item.text.substr(0, item.text.find('\t'));
                return item.id;
            }
        }
        return 0;
    }
    // Back to the selection mode, as Esc does after a drawing tool.
    void PutToolAway() {
        if (S().Mode() != 0) Accelerator(platform::VK_ESCAPE);
    }
    // A click on the target, which selects it in its editor.
    std::optional<Spot> Select(const Target& t) {
        std::optional<Spot> at = SpotOf(t);
        if (!at) return at;
        Click(at->x, at->y);
        Redraw();
        return at;
    }

    // ---- Plans and pictures -------------------------------------------------------------

    // A copy of the plan written to `path` as the editor writes its copy for recovery: the
    // plan keeps its name and stays changed, as a save would not leave it. Under the render
    // lock.
    std::string Copy(const std::string& path) {
        char buffer[BaseControl::kPathSize];
        std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
        EXPECT_TRUE(Control().WriteSceneGraphFile(buffer, sizeof buffer, true)) << path;
        return buffer;
    }

    // The plan as the plan writer writes it to a file `name` without packing it: once the
    // downloads have ended, or in a step whose downloads cross into the next, as it stands.
    struct Written {
        std::string path;
        std::string bytes;
    };
    Written Plan(const std::string& name) { return Plan(name, waitForDownloads_); }
    Written Plan(const std::string& name, bool downloads) {
        // Its messages handled and its views drawn (what a view draws, a dimension's text,
        // is in the plan); where downloads run on, what was set loading still on its way.
        S().CatchUp(downloads);
        return WritePlan(name);
    }
    // The plan `name` to compare with `expected`. A material's description on its way is
    // named by its address in a plan only until it is in, when the values it gives take
    // the address's place: a plan that names one where `expected` names none is taken
    // again once it is in (where `expected` names one, the plan must name it too). What
    // `expected` names on its way is then compared as the first plan had it: a
    // description that came between the edit's record and the plan after it (a door's
    // wood, one part's of three) was on its way for the record, and redo asks for it anew,
    // while the others, on their way in both, are in by the time the plan is taken again.
    Written PlanLike(const std::string& name, const Written& expected) {
        Written plan = Plan(name);
        if (!waitForDownloads_ && NamesDescriptionOnItsWay(plan, expected)) {
            const Written first = plan;
            S().CatchUp();
            plan = WithMaterialsOnTheirWay(WritePlan(name), first, expected);
        }
        return plan;
    }
    // `in` with each material that `expected` names on its way taken from `first`, in
    // which it is on its way too; `in` as it is when the three do not hold the same
    // materials.
    static Written WithMaterialsOnTheirWay(Written in, const Written& first,
                                           const Written& expected) {
        KeyDataList inTree, firstTree, expectedTree;
        ReadTree(in, inTree);
        ReadTree(first, firstTree);
        ReadTree(expected, expectedTree);
        std::vector<KeyDataList*> inMaterials, firstMaterials, expectedMaterials;
        Materials(inTree, inMaterials);
        Materials(firstTree, firstMaterials);
        Materials(expectedTree, expectedMaterials);
        if (inMaterials.size() != expectedMaterials.size() ||
            firstMaterials.size() != expectedMaterials.size())
            return in;
        for (size_t i = 0; i < expectedMaterials.size(); ++i) {
            if (!expectedMaterials[i]->FindElement("commandFileURL")) continue;
            inMaterials[i]->DeleteAll();
            inMaterials[i]->AppendCopiesOf(*firstMaterials[i]);
        }
        char* buffer = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&buffer, &size);
        if (!file) return in;
        inTree.WriteBinary(file);
        std::fputc(kPlanStreamEnd, file);
        std::fclose(file);
        in.bytes.assign(buffer, size);
        std::free(buffer);
        return in;
    }
    static void ReadTree(const Written& plan, KeyDataList& tree) {
        // From the bytes kept: a later plan of the same name has written over the file.
        std::string bytes = plan.bytes;
        if (FILE* file = fmemopen(bytes.data(), bytes.size(), "rb")) {
            ReadPlanStream(file, tree);
            std::fclose(file);
        }
    }
    // The keys of every material of the plan, in the plan's order.
    static void Materials(const KeyDataList& list, std::vector<KeyDataList*>& out) {
        for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
            if (m->IsElement()) continue;
            KeyDataList* children = static_cast<const KeyDataSublist*>(m)->GetChildren();
            if (m->Name() == std::string_view("Material")) out.push_back(children);
            Materials(*children, out);
        }
    }
    Written WritePlan(const std::string& name) {
        Written plan;
        {
            RenderLockScope hold(Control());
            plan.path = Copy(folder_.Path() + name + ".stream");
        }
        if (FILE* file = std::fopen(plan.path.c_str(), "rb")) {
            char buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                plan.bytes.append(buffer, n);
            std::fclose(file);
        }
        return plan;
    }
    // Whether `plan` names the address of a material's description where `other` names
    // none: the description is on its way in the one and was in in the other. Material by
    // material where the two hold the same materials (two coverings of a floor name the
    // same address by the same path), otherwise by the addresses each names.
    static bool NamesDescriptionOnItsWay(const Written& plan, const Written& other) {
        KeyDataList planTree, otherTree;
        ReadTree(plan, planTree);
        ReadTree(other, otherTree);
        std::vector<KeyDataList*> mineByOrder, theirsByOrder;
        Materials(planTree, mineByOrder);
        Materials(otherTree, theirsByOrder);
        if (mineByOrder.size() == theirsByOrder.size()) {
            for (size_t i = 0; i < mineByOrder.size(); ++i)
                if (mineByOrder[i]->FindElement("commandFileURL") &&
                    !theirsByOrder[i]->FindElement("commandFileURL"))
                    return true;
            return false;
        }
        auto addresses = [](const Written& written) {
            std::multiset<std::string> named;
            for (const std::string& line : Values(written))
                if (line.find("/Material/commandFileURL=") != std::string::npos) named.insert(line);
            return named;
        };
        const std::multiset<std::string> mine = addresses(plan), theirs = addresses(other);
        return !std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end());
    }
    // Its values, flattened, but for the settings that undo leaves to the views.
    static std::vector<std::string> Values(const Written& plan) {
        std::vector<std::string> lines;
        KeyDataList tree;
        ReadTree(plan, tree);
        plan_streams::Flatten(tree, "", lines, kRenumbered);
        std::erase_if(lines, IsViewSetting);
        return lines;
    }
    // How two written plans differ; empty when alike.
    static std::string Differences(const Written& now, const Written& expected) {
        if (now.bytes == expected.bytes) return {};
        return Differences(Values(now), Values(expected));
    }
    // The same for flattened plans; with KIVORA_EDIT_KEEP naming a folder, both are kept
    // there when they differ.
    static std::string Differences(std::vector<std::string> now,
                                   std::vector<std::string> expected) {
        // Values left out by hand, to walk past a fault known and reported.
        const std::set<std::string> ignored = ListSetting("KIVORA_EDIT_IGNORE");
        auto isIgnored = [&](const std::string& line) {
            return std::any_of(ignored.begin(), ignored.end(), [&](const std::string& prefix) {
                return line.rfind(prefix, 0) == 0;
            });
        };
        std::erase_if(now, isIgnored);
        std::erase_if(expected, isIgnored);
        std::string differences = edit_sequence_gl_test::Differences(now, expected);
        const char* folder = std::getenv("KIVORA_EDIT_KEEP");
        if (differences.empty() || !folder) return differences;
        for (const auto& [name, lines] :
             {std::pair{"/expected.txt", &expected}, std::pair{"/now.txt", &now}})
            if (FILE* file = std::fopen((std::string(folder) + name).c_str(), "w")) {
                for (const std::string& line : *lines) std::fprintf(file, "%s\n", line.c_str());
                std::fclose(file);
            }
        return differences + "both kept in " + folder + "\n";
    }

    // How the view looks at the plan: its camera, its mode and the lights.
    struct Look {
        std::array<Vector, 3> camera;
        int mode = 0;
        bool lightsOff = false;
    };
    Look LookNow() {
        RenderLockScope hold(Control());
        Look look;
        for (int i = 0; i < 3; ++i) look.camera[i] = S().view->camera.GetVector(i);
        look.mode = S().view->GetViewMode();
        look.lightsOff = Control().globalState.GetBoolean(12);
        return look;
    }
    // Looks as before: the camera set again, the lights switched by the Lights command.
    void LookAgain(const Look& look) {
        {
            RenderLockScope hold(Control());
            if (S().view->GetViewMode() != look.mode) S().view->SetViewMode(look.mode);
            for (int i = 0; i < 3; ++i) S().view->camera.SetVector(i, look.camera[i]);
        }
        if (Control().globalState.GetBoolean(12) != look.lightsOff)
            S().control->HandleCommand(kLightsCommand);
    }
    // The picture the view shows, with the pointer resting in its middle.
    std::vector<uint8_t> Picture() {
        S().Mouse(platform::WM_MOUSEMOVE, kWidth / 2, kHeight / 2);
        return S().Draw();
    }
    // How the view looks now, and the same over the spot light's floor, where its pool lies.
    std::vector<Look> Looks() {
        std::vector<Look> looks{LookNow(), LookNow()};
        looks[1].mode = Window::kPerspectiveView;
        LookAt(looks[1], Plot(kLightPlot), 28.0, 20.0, 230.0);
        return looks;
    }
    // The view back to `look` after the pictures of other looks, drawn as it looks then: an
    // object is picked only where the last frame showed it, and the input after must find
    // what the view shows.
    void LookBack(const Look& look) {
        LookAgain(look);
        Picture();
    }
    // The pictures of the looks; the view looks as by the first after.
    using Shots = std::vector<std::vector<uint8_t>>;
    Shots Shoot(const std::vector<Look>& looks) {
        Shots shots;
        for (const Look& look : looks) {
            LookAgain(look);
            shots.push_back(Picture());
        }
        LookBack(looks.front());
        return shots;
    }
    // How the pictures of the looks differ from those expected; empty when alike.
    std::string Compare(const std::vector<Look>& looks, const Shots& expected,
                        const std::string& name) {
        std::string differences;
        for (size_t i = 0; i < looks.size() && i < expected.size() && differences.empty(); ++i) {
            LookAgain(looks[i]);
            differences = PictureDifference(Picture(), expected[i], name + (i ? "-pool" : ""));
            if (!differences.empty() && i)
                differences = "over the spot light's floor: " + differences;
        }
        LookBack(looks.front());
        return differences;
    }

    // With KIVORA_EDIT_SHOW=3 and KIVORA_EDIT_KEEP, the pictures compared at a reopening
    // are kept, to look at.
    void Show(const std::string& name, const std::vector<uint8_t>& rgba) {
        const char* keep = std::getenv("KIVORA_EDIT_KEEP");
        if (Setting("KIVORA_EDIT_SHOW", 0) < 3 || !keep ||
            rgba.size() != static_cast<size_t>(kWidth * kHeight * 4))
            return;
        PngImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.colourType = 2;
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) image.rows.push_back(rgba[(y * kWidth + x) * 4 + c]);
        const std::vector<uint8_t> png = WritePng(image);
        const std::string path = std::string(keep) + "/" + Name() + "-" + name + ".png";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }

    // Whether the view shows what it showed; the two pictures are kept when not.
    std::string PictureDifference(const std::vector<uint8_t>& now,
                                  const std::vector<uint8_t>& expected, const std::string& name) {
        const char* keep = std::getenv("KIVORA_EDIT_KEEP");
        const std::string base = (keep ? std::string(keep) : folder_.Path()) + "/seed" +
                                 std::to_string(seed_) + "-step" + std::to_string(step) + "-" +
                                 name;
        int differing = 0;
        if (MatchesImage(now, expected, kWidth, kHeight, base, &differing)) return {};
        return std::to_string(differing) + " of " + std::to_string(kWidth * kHeight) +
               " pixels differ (lights " + (Control().globalState.GetBoolean(12) ? "off" : "on") +
               "); see " + base + ".out.png and .expected.out.png\n";
    }

    // From here on what is done is the edit: the plan and the picture before it are taken,
    // the plan without waiting for what the step before let run on, the picture only when
    // nothing is selected (the view draws a selection's handles, which undo need not give
    // back: the picture undo gives back is drawn once what it selected is let go) and
    // nothing of the step before is still on its way (a picture waits for it).
    void Begin() {
        if (before_ || settingUp_) return;
        Doing(what_ + ": before the edit");
        if (downloadsRunOn_ && Setting("KIVORA_EDIT_SHOW", 0))
            std::printf("%s: its input begins with %d downloads of the step before running\n",
                        Name().c_str(), DownloadableObject::RunningDownloads());
        before_ = Plan("Before", !downloadsRunOn_);
        beforeLooks_ = Looks();
        beforePictures_.reset();
        heldSelection_ = AnySelected(Control());
        if (!heldSelection_ && !downloadsRunOn_) beforePictures_ = Shoot(beforeLooks_);
        groups_ = Groups();
        // Now and then what was downloaded is fetched anew, as by a start with another
        // cache: what the edit reads comes while it runs (not while downloads run, whose
        // files the cache is).
        if (Roll(rng, 0, 1) == 1 && !downloadsRunOn_) content_.ForgetCachedDownloads();
        Doing(what_ + ": the edit");
    }

    // Presses of undo (redo) `times` times, each by its keys or its menu command, without
    // waiting between them for what they set loading; what was pressed.
    std::string Press(bool undo, int times) {
        std::string said;
        for (int i = 0; i < times; ++i) {
            const bool keys = Roll(rng, 0, 1) == 1;
            if (keys)
                S().Accelerator(undo ? 'Z' : 'Y', true);
            else
                S().control->HandleCommand(undo ? kUndoCommand : kRedoCommand);
            said += std::string(said.empty() ? "" : ", ") +
                    (keys ? (undo ? "Ctrl+Z" : "Ctrl+Y") : (undo ? "Undo" : "Redo"));
        }
        platform::PumpUntilIdle();
        return said;
    }

    // ---- Steps --------------------------------------------------------------------------

    enum class Result { kDone, kSkipped, kFailed };

    // One step: an edit of a kind, then undo of what it left in the undo list and redo.
    Result Step(const Kind& kind, const Edit& edit) {
        const Finder& find = edit.where ? edit.where : kind.find;
        std::vector<Target> targets;
        {
            RenderLockScope hold(Control());
            targets = find(Control());
        }
        if (targets.empty()) return Skipped(kind.name + ": " + edit.name + ": nothing of the kind");
        Pace(false);
        const Target target = OneOf(rng, targets);
        what_ = Name() + ", " + kind.name + ": " + edit.name;
        Doing(what_ + ": looking for it");
        // From a side where the object shows.
        bool seen = false;
        for (int look = 0; look < 3 && !seen; ++look) {
            Aim(target, kind.blueprint);
            seen = !target.shown || SpotOf(target).has_value();
        }
        if (!seen) return Skipped("not seen");
        // Mostly the edit begins with nothing selected, so that the picture before it can
        // be compared with the one undo gives back; otherwise its click lets go of what
        // was selected.
        if (AnySelected(Control()) && Roll(rng, 0, 2) != 0) LetGoQuietly();
        WhetherDownloadsCross();
        before_.reset();
        trace_.emplace();
        lacked_.reset();
        std::string did = edit.act(*this, target);
        if (lacked_) return Fail(what_, *lacked_, "");
        Pace(!waitForDownloads_);
        // Nothing was done when no input was given; input that found nothing to do counts
        // all the same (its click may have let go of what was selected).
        if (!before_) return Skipped("nothing to do it to");
        if (did.empty()) did = "its input found nothing to do";
        const Result result = Check(what_ + " (" + did + ")");
        RunOn();
        return result;
    }

    // A step of the walk's own (a decision, a recovery) named `what` begins: nothing of the
    // step before (its trace, pictures, change) is taken for its own, and what it shows
    // waits for the downloads it starts.
    void Begin(const std::string& what) {
        what_ = what;
        trace_.emplace();
        before_.reset();
        after_.reset();
        changed_ = false;
        waitForDownloads_ = true;
        downloadsRunOn_ = false;
        Pace(false);
        Doing(what);
        if (Setting("KIVORA_EDIT_SHOW", 0)) std::printf("%s\n", what.c_str());
    }

    // While the guard Aside gives lives, what the walk does sets its plan up and is no edit.
    struct SettingUp {
        bool& flag;
        ~SettingUp() { flag = false; }
    };
    [[nodiscard]] SettingUp Aside() {
        settingUp_ = true;
        return SettingUp{settingUp_};
    }

    // A try that found nothing to do; told with KIVORA_EDIT_SHOW=2.
    Result Skipped(const std::string& why) {
        if (Setting("KIVORA_EDIT_SHOW", 0) > 1)
            std::printf("%s skipped: %s\n", what_.c_str(), why.c_str());
        return Result::kSkipped;
    }

    // Letting go of what is selected: a click where no object is, or Esc. Letting go may
    // change the plan (a stair being drawn is completed).
    Result LetGo() {
        Pace(false);
        what_ = Name() + ", letting go";
        trace_.emplace();
        before_.reset();
        WhetherDownloadsCross();
        std::string did;
        if (Roll(rng, 0, 1) == 1) {
            Accelerator(platform::VK_ESCAPE);
            did = "Esc";
        } else {
            const std::optional<Spot> sky = Sky();
            if (!sky) return Result::kSkipped;
            Click(sky->x, sky->y);
            did = "a click on the sky at " + At(*sky);
        }
        const Result result = Check(what_ + " (" + did + ")");
        RunOn();
        return result;
    }

    // A pixel of the sky, where no object is, over the plan's far side.
    std::optional<Spot> Sky() {
        {
            RenderLockScope hold(Control());
            if (S().view->GetViewMode() != Window::kPerspectiveView)
                S().view->SetViewMode(Window::kPerspectiveView);
            S().view->camera.SetVector(0, Vector(0, -60, 0));
            S().view->camera.SetVector(1, Vector(-20, Roll(rng, 0, 359), 0));
        }
        Redraw();
        const int x = Roll(rng, 10, kWidth - 10), y = Roll(rng, 4, kHeight / 4);
        if (!PickAt(x, y).empty()) return std::nullopt;
        return Spot{x, y, {}};
    }

    // The lights switched on or off, by the view's key L or the Lights command.
    void SwitchLights() {
        const bool key = Roll(rng, 0, 1) == 1;
        if (key)
            S().Accelerator('L');
        else
            S().control->HandleCommand(kLightsCommand);
        if (Setting("KIVORA_EDIT_SHOW", 0))
            std::printf("%s, lights %s by %s\n", Name().c_str(),
                        Control().globalState.GetBoolean(12) ? "off" : "on",
                        key ? "L" : "the Lights command");
    }

    // What the edit left: its undo steps undone and redone give back the plan and the
    // picture before and after it.
    Result Check(const std::string& what) {
        changed_ = false;
        Doing(what);
        if (Setting("KIVORA_EDIT_SHOW", 0)) std::printf("%s\n", what.c_str());
        PutToolAway();
        const Written after = Plan("After");
        after_ = after;
        {
            RenderLockScope hold(Control());
            if (Control().GetUndoList().GroupDepth() != 0)
                return Fail(what, "the edit left its undo group open", "");
        }
        const int groups = Groups() - groups_;
        if (groups == 0) {
            // Nothing to undo: the edit must have changed nothing.
            const std::string changed = Differences(after, *before_);
            if (!changed.empty())
                return Fail(what, "the edit changed the plan without an undo step", changed);
            return Result::kDone;
        }
        // A click that selects lets go of what was selected, which may be a change of its
        // own.
        if (groups < 0 || groups > (heldSelection_ ? 2 : 1))
            return Fail(what, "the edit left " + std::to_string(groups) + " undo steps", "");
        Record record{*before_, beforePictures_, after, {}, {}, groups, beforeLooks_, what};
        // The picture the edit left, with what it left selected: redo gives it back when
        // it selects the same (it selects what it changes again). A step whose downloads
        // may run on compares a picture only where nothing is on its way: a picture waits
        // for what is.
        const std::vector<std::string> left = Selection(Control());
        const std::optional<Shots> leftPictures =
            Still() ? std::optional<Shots>(Shoot(record.looks)) : std::nullopt;
        const std::string undo = Press(true, groups);
        if (std::string d = Differences(PlanLike("Undone", record.before), record.before);
            !d.empty())
            return Fail(what, "undo (" + undo + ") does not give back the plan before it", d);
        // Undo selects what it gives back: let go of, the plan drawn as before the edit.
        if (record.beforePictures && Still() && LetGoQuietly()) {
            if (std::string d = Differences(Plan("Undone"), record.before); !d.empty())
                return Fail(what, "letting go after undo (" + undo + ") changes the plan", d);
            if (std::string d = Compare(record.looks, *record.beforePictures, "undone"); !d.empty())
                return Fail(what, "undo (" + undo + ") does not give back the picture before it",
                            d);
        }
        // In a step whose downloads run on, redo fetches what it gives back anew (when no
        // download runs, whose files the cache is): it is on its way as the plan after redo
        // is taken, as what the edit set loading was as the plan after the edit was.
        if (!waitForDownloads_ && DownloadableObject::RunningDownloads() == 0)
            content_.ForgetCachedDownloads();
        const std::string redo = Press(false, groups);
        if (std::string d = Differences(PlanLike("Redone", after), after); !d.empty())
            return Fail(what, "redo (" + redo + ") does not give back the plan after it", d);
        record.afterSelection = Selection(Control());
        if (!leftPictures || !Still()) {
            // What it set loading goes on into the next step.
        } else if (record.afterSelection == left) {
            if (std::string d = Compare(record.looks, *leftPictures, "redone"); !d.empty())
                return Fail(what,
                            "redo (" + redo + ") does not give back the picture the edit left", d);
            record.afterPictures = leftPictures;
        } else if (record.afterSelection.empty()) {
            record.afterPictures = Shoot(record.looks);
        }
        records_.push_back(std::move(record));
        changed_ = true;
        return Result::kDone;
    }

    // Undo several edits deep, each level compared with the plan and picture before its
    // edit, then redo as deep, each level compared with the plan and picture after it.
    Result UndoDeep(int depth) {
        depth = std::min<int>(depth, static_cast<int>(records_.size()));
        if (depth < 2) return Result::kSkipped;
        trace_.emplace();
        before_.reset();
        after_.reset();
        changed_ = false;
        const std::string what = Name() + ", " + std::to_string(depth) + " edits undone and redone";
        // Its pictures wait for what the undo and redo fetch, and for what the step before
        // let run on.
        waitForDownloads_ = true;
        downloadsRunOn_ = false;
        Pace(false);
        Doing(what);
        if (Setting("KIVORA_EDIT_SHOW", 0)) std::printf("%s\n", what.c_str());
        const Look now = LookNow();
        // The edits undone, a copy: letting go of what undo selects may empty the list.
        const std::vector<Record> deep(records_.end() - depth, records_.end());
        std::string pressed;
        for (int level = 1; level <= depth; ++level) {
            const Record& r = deep[deep.size() - level];
            pressed += (pressed.empty() ? "" : "; ") + Press(true, r.groups);
            const std::string at = "undo " + std::to_string(level) + " deep (" + pressed +
                                   ") to before \"" + r.what + "\"";
            // The view looks as it did then: its mode is in the plan, and no undo's.
            LookAgain(r.looks.front());
            if (std::string d = Differences(Plan("Undone"), r.before); !d.empty())
                return Fail(what, at + ": not the plan before it", d);
            if (r.beforePictures && LetGoQuietly()) {
                if (records_.empty())
                    return Fail(what,
                                at + ": letting go of what undo selected made an undo step, "
                                     "so that the edits undone can no longer be redone",
                                "");
                if (std::string d =
                        Compare(r.looks, *r.beforePictures, "undone" + std::to_string(level));
                    !d.empty())
                    return Fail(what, at + ": not the picture before it", d);
            }
        }
        for (int level = depth; level >= 1; --level) {
            const Record& r = deep[deep.size() - level];
            pressed += "; " + Press(false, r.groups);
            const std::string at = "redo back to " + std::to_string(level - 1) + " deep (" +
                                   pressed + ") after \"" + r.what + "\"";
            LookAgain(r.looks.front());
            if (std::string d = Differences(Plan("Redone"), r.after); !d.empty())
                return Fail(what, at + ": not the plan after it", d);
            if (!r.afterPictures || Selection(Control()) != r.afterSelection) continue;
            if (std::string d =
                    Compare(r.looks, *r.afterPictures, "redone" + std::to_string(level));
                !d.empty())
                return Fail(what, at + ": not the picture after it", d);
        }
        LookAgain(now);
        return Result::kDone;
    }
    int Records() const { return static_cast<int>(records_.size()); }

    // Whether the step about to begin lets its downloads run on (a third of the steps).
    // Such a step takes its plans without waiting for downloads and compares a picture only
    // where nothing is on its way (see Still), so that what its edit sets loading arrives
    // while its undo and redo run (a plan that names a material's description on its way is
    // taken again once it is in, see PlanLike). After its input the server answers slowly,
    // and its redo fetches what it gives back anew, so that a piece of a model's seat it
    // gives back may still be on its way as the next step begins (see RunOn; whatever else
    // is on its way then is waited for). Only then does the next step, when it is an edit or
    // a letting go, look for its object, take the plan before its edit and give its input
    // while the piece comes, and its undo must give back that plan, which names the piece;
    // it compares no picture before its edit, which would wait. Most steps have nothing on
    // their way by their end: in walks by hand of the drops and copies of models alone a
    // piece ran on in a quarter of the steps that let downloads run on, in walks of every
    // kind seldom. KIVORA_EDIT_SHOW tells how many.
    void WhetherDownloadsCross() {
        waitForDownloads_ = Roll(rng, 0, 2) != 0;
        if (!waitForDownloads_ && Setting("KIVORA_EDIT_SHOW", 0))
            std::printf("%s: its downloads run on\n", Name().c_str());
    }

    // At the end of a step: whether its downloads run on into the next. Only pieces of a
    // model do, waiting for the server's answer: whatever else is on its way is waited for
    // first (a material's description, say, whose address a plan names only until it is
    // in: the plan the next step takes before its edit would name it, and the plans after
    // would hold what it gave).
    void RunOn() {
        downloadsRunOn_ = false;
        if (waitForDownloads_) return;
        const std::vector<std::string> answering = content_.Answering();
        const int running = DownloadableObject::RunningDownloads();
        const bool piecesOnly =
            running <= static_cast<int>(answering.size()) &&
            std::all_of(answering.begin(), answering.end(), [](const std::string& path) {
                return std::find(std::begin(kPieces), std::end(kPieces), path) != std::end(kPieces);
            });
        // Only a piece still on its way runs on: with nothing running the next step takes
        // its pictures as any other.
        downloadsRunOn_ = piecesOnly && running > 0;
        if (Setting("KIVORA_EDIT_SHOW", 0)) {
            if (running == 0)
                std::printf("%s: nothing runs on into the next step\n", Name().c_str());
            else
                std::printf("%s: %d downloads %s\n", Name().c_str(), running,
                            downloadsRunOn_ ? "run on into the next step" : "waited for");
        }
        if (!piecesOnly) S().CatchUp();
    }

    // Whether a picture taken now waits for nothing that the step lets run on: the step
    // waits for its downloads, or nothing is loading or downloading.
    bool Still() {
        if (waitForDownloads_) return true;
        platform::PumpUntilIdle();
        uint64_t noted = 0, drawn = 0;
        bool busy = true;
        return platform::ReadDrawingCounters(&noted, &drawn, &busy) && !busy &&
               DownloadableObject::RunningDownloads() == 0;
    }

    // How long the content server takes to answer what is asked of it from now on: as a
    // server far away does, or, after the input of a step whose downloads run on into the
    // next, longer than the rest of the step takes.
    void Pace(bool slow) {
        const uint32_t seed = seed_ * 7919u + static_cast<uint32_t>(step);
        if (slow)
            content_.DelayAnswers(kSlowAnswers.first, kSlowAnswers.second, seed);
        else
            content_.DelayAnswers(kAnswers.first, kAnswers.second, seed);
    }

    // Lets go of what is selected by Esc, as a person does, where that is no edit: not
    // while a tool is in use, nor with a stair being drawn selected (letting go completes
    // it). True when nothing is selected after.
    bool LetGoQuietly() {
        if (!AnySelected(Control())) return true;
        if (S().Mode() != 0) return false;
        {
            RenderLockScope hold(Control());
            for (LinkedListObject* node = Control().scene.GetHead(); node; node = node->GetNext())
                if (auto* stairs = dynamic_cast<Stairs*>(node);
                    stairs && stairs->IsSelected() && !stairs->IsCreationDone())
                    return false;
        }
        const int groups = Groups();
        S().Accelerator(platform::VK_ESCAPE);
        platform::PumpUntilIdle();
        // An undo step made here would stand between the edits undone deeper.
        if (Groups() != groups) records_.clear();
        return !AnySelected(Control());
    }
    // ---- Decisions ------------------------------------------------------------------------

    // The plan the editor holds, as its writer writes it to a file and as an opened plan
    // gives it back.
    std::vector<std::string> PlanNow(const std::string& name) {
        S().CatchUp();
        std::string path;
        {
            RenderLockScope hold(Control());
            path = Copy(folder_.Path() + name + ".kvp");
        }
        return PlanIn(path);
    }
    static std::vector<std::string> PlanIn(const std::string& path) {
        std::vector<std::string> lines = plan_streams::WholePlan(path, kRenumbered);
        std::erase_if(lines, [](const std::string& line) {
            return IsNotRestored(line) ||
                   line.rfind(std::string("/") + kAutoSavedPlanElement + "/", 0) == 0;
        });
        return lines;
    }
    std::string PlanName() {
        RenderLockScope hold(Control());
        return Control().planName;
    }
    bool Modified() {
        RenderLockScope hold(Control());
        return Control().globalState.GetBoolean(0);
    }

    // A command that replaces the plan, with the question whether to save the changes
    // answered Yes, No or Cancel (asked when the plan counts as changed, the changes kept
    // by the auto-save first; a plan dropped asks whenever it is to take the place of a
    // plan of objects), and what the command asks next answered or cancelled: New
    // (a blank plan, or the Room Wizard's page, closed without building), Open (a plan, or
    // a file that is no plan), the first recent file (its plan, the file gone from disk or
    // no plan), a wizard's house, a plan file dropped on the view (a plan, or no plan); or
    // Save As and its file. A quarter of them begin with an untitled plan changed, whose
    // Yes asks where to save. Each checks the question, where the plan was saved, the plan
    // that stays (the same plan, changed as before unless it was saved) or the plan that
    // replaces it, the changed mark, and the auto-recovery file: it holds the changes as
    // long as they are neither saved nor given up for a plan that replaced them, and is
    // left as it was where there were none. After a new plan, a house or an untitled plan
    // the walk opens its own plan again.
    Result Decide() {
        enum Act { kNew, kOpen, kRecent, kWizard, kSaveAs, kWizardPage, kDrop };
        static const char* const kActs[] = {"New",
                                            "Open",
                                            "the first recent file",
                                            "a wizard's house",
                                            "Save As",
                                            "New, the Room Wizard's page closed",
                                            "a plan file dropped on the view"};
        static const char* const kAnswers[] = {"Yes", "No", "Cancel"};
        // What the chooser gives, the drop drops or the recent file is.
        enum Given { kPlan, kNoPlan, kGone };
        static const char* const kGivens[] = {"", ", a file that is no plan",
                                              ", the file gone from disk"};
        const int act = Roll(rng, 0, 6);
        const int answerIndex = Roll(rng, 0, 2);
        const platform::MessageAnswer answer = answerIndex == 0   ? platform::MessageAnswer::Yes
                                               : answerIndex == 1 ? platform::MessageAnswer::No
                                                                  : platform::MessageAnswer::Cancel;
        // What the chooser (of a file, of the kind of new plan) is answered: OK or Cancel;
        // and the chooser of where to save, when it shows.
        const bool choose = Roll(rng, 0, 1) == 1;
        const bool saveChoose = Roll(rng, 0, 1) == 1;
        Given given = kPlan;
        if (act == kOpen || act == kDrop)
            given = Roll(rng, 0, 2) == 0 ? kNoPlan : kPlan;
        else if (act == kRecent)
            given = static_cast<Given>(Roll(rng, 0, 3) == 0 ? Roll(rng, 1, 2) : 0);
        const bool untitledStart = Roll(rng, 0, 3) == 0;
        const std::string what =
            Name() + ", " + (untitledStart ? "on a new untitled plan changed, " : "") + kActs[act] +
            kGivens[given] + " (" +
            (act == kSaveAs ? ""
                            : std::string(kAnswers[answerIndex]) + " to saving the changes, the " +
                                  "chooser " + (choose ? "answered" : "cancelled") + ", ") +
            "where to save " + (saveChoose ? "answered" : "cancelled") + ")";
        Begin(what);
        const SettingUp aside = Aside();
        if (const std::string unsettled = Settle(); !unsettled.empty())
            return Fail(what, unsettled, "");
        // What is undone deeper was made in the plan the command may replace.
        records_.clear();
        const std::string walkPlan = planPath_;
        if (untitledStart)
            if (const std::string fault = StartUntitled(); !fault.empty())
                return Fail(what, fault, "");
        const std::vector<std::string> was = PlanNow("Deciding");
        const bool modified = Modified();
        const std::string named = PlanName();
        const bool untitled = named.empty() || strcasecmp(named.c_str(), kUntitledName) == 0;
        const std::string fresh = folder_.Path() + "Seed" + std::to_string(seed_) + "-step" +
                                  std::to_string(step) + ".kvp";
        // The changes kept as the auto-save's timer keeps them.
        const std::string restore = BaseControl::AutoRecoveryPath();
        if (modified) {
            platform::PostMessage(S().control->ControlWindow(), platform::WM_TIMER,
                                  CDuzazododiza::kAutoSaveTimer);
            S().CatchUp();
            if (std::string d = Differences(PlanIn(restore), was); !d.empty())
                return Fail(what, "the auto-save did not keep the plan as it is", d);
        }
        const std::optional<std::string> restoreBefore = Contents(restore);

        // The file the chooser gives, the drop drops or the first recent file is.
        std::string file = planPath_;
        if (given == kNoPlan) {
            file = noPlan_;
            std::ofstream(file, std::ios::binary) << "not a plan";
        }
        if (act == kDrop && given == kPlan) {
            file = folder_.Path() + "Dropped" + std::to_string(seed_) + "-" + std::to_string(step) +
                   ".kvp";
            std::ifstream from(planPath_, std::ios::binary);
            std::ofstream(file, std::ios::binary) << from.rdbuf();
        }
        std::string recent;
        if (act == kRecent) {
            const std::vector<std::string> recents = ReadRecentFiles();
            if (recents.empty() || recents[0].empty())
                return Fail(what, "the recent files are none", "");
            recent = file = recents[0];
            // The recent file gone, or no plan, while the editor runs; put back after.
            if (given != kPlan && std::rename(recent.c_str(), (recent + ".away").c_str()) != 0)
                return Fail(what, "the recent file " + recent + " could not be moved away", "");
            if (given == kNoPlan) std::ofstream(recent, std::ios::binary) << "not a plan";
        }

        // The person's answers; a plan dropped asks on the thread that loads it.
        struct Asked {
            int questions = 0, saveChoosers = 0, openChoosers = 0, dialogs = 0;
            std::vector<std::string> boxes;
        };
        std::mutex mutex;
        Asked asked;
        auto seen = [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return asked;
        };
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            std::lock_guard<std::mutex> guard(mutex);
            if (!IsSaveQuestion(box.text)) {
                asked.boxes.push_back(box.caption + ": " + box.text);
                return platform::MessageAnswer::Yes;
            }
            ++asked.questions;
            return answer;
        });
        platform::SetFileDialogResponder(
            [&](const platform::FileDialogRequest& request, std::string* chosen) {
                std::lock_guard<std::mutex> guard(mutex);
                const bool save = request.kind == platform::FileDialogKind::Save;
                ++(save ? asked.saveChoosers : asked.openChoosers);
                if (!(save ? saveChoose : choose)) return false;
                *chosen = save ? fresh : file;
                return true;
            });
        Dialog::SetModalRunner([&](Dialog& dialog) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                ++asked.dialogs;
            }
            if (!choose) {
                dialog.Window()->PressEscape();
                return 2;
            }
            dialog.Window()->Click(act == kWizardPage ? NewDialog::kRoomWizardButton
                                                      : NewDialog::kBlankButton);
            return 0;
        });
        const std::vector<platform::WindowHandle> pagesBefore = WebPopup::OpenWindows();
        switch (act) {
            case kNew:
            case kWizardPage:
                S().control->HandleCommand(100);
                break;
            case kOpen:
                S().control->HandleCommand(103);
                break;
            case kRecent:
                S().control->HandleCommand(kFirstRecentFileCommand);
                break;
            case kWizard: {
                platform::ScopedBstr address("wizard/house.xml");
                S().control->OpenXMLTemplate(address.Get());
                break;
            }
            case kDrop: {
                auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
                data->SetFiles({file});
                PlayDrag(data.Get(), {{kWidth / 2 - 6, kHeight / 2}, {kWidth / 2, kHeight / 2}});
                platform::SetKeyState(platform::VK_LBUTTON, false);
                // Its load, and the question and load the window's thread may take up after
                // the drop, ended.
                if (!S().WaitFor([&] {
                        return !KivoraDropCommand::IsLoadBusy() && !S().control->webPlanLoading;
                    }))
                    return Fail(what, "the plan dropped did not end loading", "");
                break;
            }
            default:
                S().control->HandleCommand(131);
                break;
        }
        S().CatchUp();
        // The wizard's page, once it shows, closed by the person without building.
        bool pageShown = false;
        if (act == kWizardPage && seen().dialogs == 1 && choose) {
            platform::WindowHandle page = platform::kNoWindow;
            pageShown = S().WaitFor([&] {
                for (platform::WindowHandle w : WebPopup::OpenWindows())
                    if (std::find(pagesBefore.begin(), pagesBefore.end(), w) == pagesBefore.end())
                        page = w;
                return page != platform::kNoWindow;
            });
            if (pageShown) {
                platform::PostMessage(page, platform::WM_CLOSE);
                if (!S().WaitFor([&] {
                        const std::vector<platform::WindowHandle> open = WebPopup::OpenWindows();
                        return std::find(open.begin(), open.end(), page) == open.end();
                    }))
                    return Fail(what, "the Room Wizard's page did not close", "");
                S().CatchUp();
            }
        }
        AnswerYes();
        platform::SetFileDialogResponder(nullptr);
        Dialog::SetModalRunner(nullptr);

        // What should have happened. A recent file gone is found so before the question;
        // a plan dropped on the view asks before it takes the place of a plan of objects,
        // changed or not, and a dropped file that is no plan asks nothing.
        const bool asks = act == kDrop
                              ? given == kPlan
                              : modified && act != kSaveAs && !(act == kRecent && given == kGone);
        const bool yes = asks && answer == platform::MessageAnswer::Yes;
        std::string savedTo;
        if (yes && !untitled) savedTo = named;
        if ((yes && untitled) || act == kSaveAs) savedTo = saveChoose ? fresh : "";
        const int expectedSaveChoosers = (yes && untitled) || act == kSaveAs ? 1 : 0;
        // A recent file that is no plan, where the plan shown is saved before it is
        // opened, is the plan saved by then.
        const Given loaded = given == kNoPlan && savedTo == file ? kPlan : given;
        if (act == kRecent && given != kPlan) {
            if (loaded == kPlan) {
                std::remove((recent + ".away").c_str());
            } else {
                std::remove(recent.c_str());
                std::rename((recent + ".away").c_str(), recent.c_str());
            }
        }
        // The command stops at a Cancel, and at a Yes whose save did not happen.
        const bool goesOn = act != kSaveAs &&
                            !(asks && answer == platform::MessageAnswer::Cancel) &&
                            !(yes && savedTo.empty());
        bool replaced = false;
        if (goesOn) {
            switch (act) {
                case kNew:
                    replaced = choose;
                    break;
                case kOpen:
                    replaced = choose && loaded == kPlan;
                    break;
                case kRecent:
                case kDrop:
                    replaced = loaded == kPlan;
                    break;
                case kWizard:
                    replaced = true;
                    break;
                default:
                    break;
            }
        }
        const auto [questions, saveChoosers, openChoosers, dialogs, boxes] = seen();
        std::ostringstream told;
        told << questions << " questions, " << saveChoosers << " save and " << openChoosers
             << " open choosers, " << dialogs << " dialogs; the plan " << PlanName()
             << (Modified() ? ", changed" : ", unchanged") << "; the boxes:";
        for (const std::string& box : boxes) told << " \"" << box << "\"";
        told << "\n";
        if (questions != (asks ? 1 : 0))
            return Fail(what,
                        std::string("the plan ") + (modified ? "counted" : "did not count") +
                            " as changed, and the save question was asked " +
                            std::to_string(questions) + " times",
                        told.str());
        if (saveChoosers != expectedSaveChoosers)
            return Fail(
                what,
                "the chooser of where to save showed " + std::to_string(saveChoosers) + " times",
                told.str());
        if (!savedTo.empty())
            if (std::string d = Differences(PlanIn(savedTo), was); !d.empty())
                return Fail(what, "the plan saved in " + savedTo + " is not the plan", d);
        if ((act == kNew || act == kWizardPage) && dialogs != (goesOn ? 1 : 0))
            return Fail(what,
                        "New asked for the kind of plan " + std::to_string(dialogs) + " times",
                        told.str());
        if (act == kWizardPage && goesOn && choose && !pageShown)
            return Fail(what, "the Room Wizard's page did not show", told.str());
        if (act == kOpen && openChoosers != (goesOn ? 1 : 0))
            return Fail(what, "Open showed its chooser " + std::to_string(openChoosers) + " times",
                        told.str());
        // What could not be opened is said.
        const bool unread = goesOn && loaded == kNoPlan && (act != kOpen || choose);
        const std::string say = act == kRecent && given == kGone
                                    ? "Invalid path: File has been moved or deleted."
                                : unread ? "Open failed: "
                                         : "";
        if (!say.empty() && (boxes.size() != 1 || boxes[0].rfind(say, 0) != 0))
            return Fail(what, "what could not be opened was not said once (\"" + say + "\")",
                        told.str());
        // The auto-recovery file: gone once the changes are saved or given up for a plan in
        // their place; holding them while they are neither; as it was where there were none.
        const bool givenUp = replaced && asks && answer == platform::MessageAnswer::No;
        const std::optional<std::string> restoreNow = Contents(restore);
        if (!savedTo.empty() || givenUp) {
            if (restoreNow)
                return Fail(what,
                            std::string("the auto-recovery file stays after the changes were ") +
                                (givenUp ? "given up for the plan that replaced them" : "saved"),
                            told.str());
        } else if (modified && !replaced) {
            if (!restoreNow)
                return Fail(what, "the auto-recovery file of changes kept nowhere else is gone",
                            told.str());
            if (std::string d = Differences(PlanIn(restore), was); !d.empty())
                return Fail(what, "the auto-recovery file no longer holds the changes", d);
        } else if (restoreNow != restoreBefore) {
            return Fail(what,
                        std::string("the auto-recovery file ") +
                            (!restoreNow      ? "went"
                             : !restoreBefore ? "came"
                                              : "changed") +
                            " where no changes were saved or given up",
                        told.str());
        }

        if (!replaced) {
            // The plan stays, changed unless it was saved; a changed plan whose changes
            // were given up for a command that was then cancelled still counts as changed.
            if (std::string d = Differences(PlanNow("Stayed"), was); !d.empty())
                return Fail(what, "the plan does not stay as it was", d);
            const bool changed = modified && savedTo.empty();
            if (Modified() != changed)
                return Fail(what,
                            std::string("the plan that stays counts as ") +
                                (Modified() ? "changed" : "unchanged"),
                            told.str());
            const std::string name = savedTo.empty() ? named : savedTo;
            if (PlanName() != name)
                return Fail(what, "the plan that stays is named " + PlanName() + ", not " + name,
                            told.str());
            if (!untitledStart) {
                planPath_ = PlanName();
                return Result::kDone;
            }
            return OpenAgain(what, walkPlan);
        }
        if (act != kNew && act != kWizard) {
            const std::string opened = PlanName();
            if (opened != file)
                return Fail(what,
                            std::string(kActs[act]) + " opened " + opened + " in place of " + file,
                            told.str());
            if (act == kRecent && (ReadRecentFiles().empty() || ReadRecentFiles()[0] != opened))
                return Fail(what, "the recent file opened, " + opened + ", is not the first", "");
            if (std::string d = Differences(PlanNow("Opened"), PlanIn(opened)); !d.empty())
                return Fail(what, "the plan opened is not its file's", d);
            if (Modified()) return Fail(what, "the plan opened counts as changed", told.str());
            planPath_ = opened;
            return Result::kDone;
        }
        // A new plan, or a house in one.
        int walls = 0;
        {
            RenderLockScope hold(Control());
            for (LinkedListObject* node = Control().scene.GetHead(); node; node = node->GetNext())
                if (dynamic_cast<Wall*>(node)) ++walls;
        }
        if (walls != (act == kWizard ? 4 : 0))
            return Fail(what, "the new plan holds " + std::to_string(walls) + " walls", told.str());
        if (Modified() != (act == kWizard))
            return Fail(
                what,
                std::string("the new plan counts as ") + (Modified() ? "changed" : "unchanged"),
                told.str());
        return OpenAgain(what, walkPlan);
    }

    // The question whether to save the changes, as a command that replaces the plan asks
    // it, or as a plan dropped asks it.
    static bool IsSaveQuestion(const std::string& text) {
        return text.rfind("Do you want to save the changes", 0) == 0 ||
               text == "Save file before loading new scene?";
    }

    static std::optional<std::string> Contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // A new plan made by New (the changes of the plan before given up) with a wall drawn
    // in it by the wall tool: an untitled plan, changed. What went wrong, or nothing.
    std::string StartUntitled() {
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& box) {
            return IsSaveQuestion(box.text) ? platform::MessageAnswer::No
                                            : platform::MessageAnswer::Yes;
        });
        Dialog::SetModalRunner([](Dialog& dialog) {
            dialog.Window()->Click(NewDialog::kBlankButton);
            return 0;
        });
        S().control->HandleCommand(100);
        S().CatchUp();
        Dialog::SetModalRunner(nullptr);
        AnswerYes();
        const std::string name = PlanName();
        if (strcasecmp(name.c_str(), kUntitledName) != 0 || Modified())
            return "New made no new plan: the plan is " + name +
                   (Modified() ? ", changed" : ", unchanged");
        if (!DrawWall(S()) || !Modified()) return "the wall tool drew no wall in the new plan";
        return {};
    }

    // Back to the walk's plan `path` by Open, the changes given up.
    Result OpenAgain(const std::string& what, const std::string& path) {
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& box) {
            return IsSaveQuestion(box.text) ? platform::MessageAnswer::No
                                            : platform::MessageAnswer::Yes;
        });
        platform::SetFileDialogResponder(
            [&](const platform::FileDialogRequest& request, std::string* chosen) {
                if (request.kind != platform::FileDialogKind::Open) return false;
                *chosen = path;
                return true;
            });
        S().control->HandleCommand(103);
        S().CatchUp();
        AnswerYes();
        platform::SetFileDialogResponder(nullptr);
        planPath_ = path;
        if (PlanName() != path)
            return Fail(what, "the walk's plan " + path + " did not open again", "");
        if (std::string d = Differences(PlanNow("Back"), PlanIn(path)); !d.empty())
            return Fail(what, "the walk's plan opened again is not its file's", d);
        return Result::kDone;
    }

    // The editor killed after its auto-save had kept its changes, in a process of its own
    // that opened the walk's plan and changed it; the next start offers them and is
    // answered Yes, which opens them (under the plan's name, changed), or No, which opens
    // the plan named and gives them up.
    Result Recover() {
        const bool yes = Roll(rng, 0, 1) == 1;
        const std::string what = Name() + ", a recovery after the editor was killed (answered " +
                                 (yes ? "Yes" : "No") + ")";
        Begin(what);
        const SettingUp aside = Aside();
        records_.clear();
        const std::string state =
            folder_.Path() + "State" + std::to_string(seed_) + "-" + std::to_string(step) + "/";
        session_.reset();
        int status = 0;
        // The child starts, opens the plan and waits for its editor as the walk does, each
        // wait within the walk's bound: the walk waits as long as that takes, telling the
        // watch of freezes that it gets on, and no longer.
        const auto end = std::chrono::steady_clock::now() + kKilledEditorBound;
        bool overran = false;
        RunTestInOwnProcess("EditSequenceGlTest.Inner_EditorKilledAfterItsAutoSave",
                            {std::string(kKilledEditorState) + "=" + state,
                             std::string(kKilledEditorPlan) + "=" + planPath_,
                             std::string(kKilledEditorDomain) + "=" + Domain(),
                             std::string(kKilledEditorLane) + "=" + std::to_string(recoveries_++)},
                            &status, [&] {
                                Alive();
                                overran = std::chrono::steady_clock::now() > end;
                                return !overran;
                            });
        Alive();
        if (overran)
            return Fail(what,
                        "the editor to be killed did not end within " +
                            std::to_string(kKilledEditorBound.count()) + " s (it was killed)",
                        "");
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            return Fail(
                what,
                "the editor to be killed ended otherwise (status " + std::to_string(status) + ")",
                "");
        const std::string kept = state + "tmp/" + kAutoRecoveryName;
        const std::string copy = folder_.Path() + "Kept" + std::to_string(step) + ".kvp";
        {
            std::ifstream from(kept, std::ios::binary);
            if (!from) return Fail(what, "the killed editor left no copy of its changes", "");
            std::ofstream(copy, std::ios::binary) << from.rdbuf();
        }
        // Its changes: the plan it opened and the wall it drew, which joins no other.
        {
            std::vector<std::vector<std::string>> added = Walls(copy);
            const std::vector<std::vector<std::string>> opened = Walls(planPath_);
            for (const std::vector<std::string>& wall : opened) {
                auto same = std::find_if(added.begin(), added.end(), [&](const auto& kept) {
                    return edit_sequence_gl_test::Differences(kept, wall).empty();
                });
                if (same == added.end())
                    return Fail(what, "the copy the killed editor kept lacks a wall of its plan",
                                "");
                added.erase(same);
            }
            if (added.size() != 1)
                return Fail(what,
                            "the copy the killed editor kept holds " +
                                std::to_string(added.size()) +
                                " walls that its plan lacks, where it drew one",
                            "");
        }
        int asked = 0;
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            if (box.text.find("did not shut down properly") == std::string::npos)
                return platform::MessageAnswer::Yes;
            ++asked;
            return yes ? platform::MessageAnswer::Yes : platform::MessageAnswer::No;
        });
        session_ = std::make_unique<Session>(content_.Domain(), planPath_, state);
        const bool started = S().Start(planPath_);
        AnswerYes();
        if (!started) return Fail(what, "the editor did not start after the kill", "");
        if (asked != 1)
            return Fail(what, "the start asked " + std::to_string(asked) + " times to recover", "");
        if (yes) {
            if (PlanName() != planPath_)
                return Fail(what, "the recovered plan is named " + PlanName(), "");
            if (!Modified()) return Fail(what, "the recovered plan counts as unchanged", "");
            if (std::string d = Differences(PlanNow("Recovered"), PlanIn(copy)); !d.empty())
                return Fail(what, "the recovered plan is not the plan the killed editor kept", d);
        } else {
            if (Modified()) return Fail(what, "the plan opened counts as changed", "");
            if (std::string d = Differences(PlanNow("NotRecovered"), PlanIn(planPath_)); !d.empty())
                return Fail(what, "the plan opened is not its file's", d);
            // Declined, the killed editor's changes stay on disk as they were until this
            // session ends cleanly: a No given by mistake, or another crash first, loses
            // nothing.
            std::ifstream left(kept, std::ios::binary);
            std::ifstream copied(copy, std::ios::binary);
            const std::string leftBytes{std::istreambuf_iterator<char>(left), {}};
            const std::string copiedBytes{std::istreambuf_iterator<char>(copied), {}};
            if (!left.is_open() || leftBytes != copiedBytes)
                return Fail(what, "the changes declined are no longer kept as they were", "");
        }
        return Result::kDone;
    }

    // The walls of a plan file, each flattened (but for what the views set).
    static std::vector<std::vector<std::string>> Walls(const std::string& path) {
        std::vector<std::vector<std::string>> walls;
        KeyDataList plan;
        if (!plan_streams::ReadPlan(path, plan)) return walls;
        for (const BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember()) {
            const std::string name(m->Name());
            if (m->IsElement() || name != "Wall") continue;
            walls.emplace_back();
            plan_streams::Flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), "/Wall",
                                  walls.back(), kRenumbered);
            std::erase_if(walls.back(), IsViewSetting);
        }
        return walls;
    }

    // Whether something may be selected, for a step to let go of.
    bool MayHoldSelection() { return AnySelected(Control()); }
    // Whether the last step changed the plan (and so was undone and redone).
    bool Changed() const { return changed_; }

    // Before the walk: a stair drawn with the stair tool from `from` to `to` on the ground,
    // left selected as the tool leaves it, and so not yet complete: letting go of it
    // completes it. False when none is there after.
    bool DrawStair(const Vector& from, const Vector& to) {
        settingUp_ = true;
        Aim(Round(Control().terrain, from, std::max(40.0, from.Distance(to))), false);
        std::vector<std::pair<int, int>> path;
        for (int i = 0; i <= 3; ++i) {
            double x = 0, y = 0;
            const Vector p(from.x + (to.x - from.x) * i / 3, 0.0, from.z + (to.z - from.z) * i / 3);
            if (S().Pixel(p, x, y)) path.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
        if (path.size() == 4) {
            Command(441);
            Drag(path);
            PutToolAway();
        }
        settingUp_ = false;
        S().CatchUp();
        RenderLockScope hold(Control());
        for (LinkedListObject* node = Control().scene.GetHead(); node; node = node->GetNext())
            if (auto* stairs = dynamic_cast<Stairs*>(node); stairs && !stairs->IsCreationDone())
                return true;
        return false;
    }

    // The plan made ready to be written and opened again as it is: no tool in use, nothing
    // selected, every object shown and the work grid at the level a load puts it, as an
    // opened plan has them. Answers what went wrong, or nothing.
    std::string Settle() {
        PutToolAway();
        // A new start is in the selection mode (the toolbar's arrow), where the pointer
        // shows no marker of a tool.
        S().control->HandleToolbarButton(1);
        {
            RenderLockScope hold(Control());
            Control().SelectAll(false);
        }
        // An opened plan shows every object, with the work grid at the level the load puts
        // it: what was hidden shows again (the view's menu, on the sky), the grid goes there.
        bool hidden = false;
        {
            RenderLockScope hold(Control());
            for (LinkedListObject* node = Control().scene.GetHead(); node && !hidden;
                 node = node->GetNext())
                hidden = !Shown(node);
        }
        if (hidden) {
            std::optional<Spot> sky;
            for (int look = 0; look < 8 && !sky; ++look) sky = Sky();
            if (!sky || RightClick(*sky, "Show All").empty())
                return "the view's menu on the sky has no \"Show All\"";
        }
        Control().SetFloorLevel(1.0);
        S().CatchUp();
        return {};
    }

    // The plan saved, the editor closed, and the plan opened by the editor started anew
    // with it named: the same plan, drawn the same with the lights on and off.
    bool Reopen(const std::string& after) {
        const std::string what =
            Name() + ", reopened after step " + std::to_string(step) + " (" + after + ")";
        Doing(what);
        trace_.emplace();
        before_.reset();
        after_.reset();
        downloadsRunOn_ = false;
        Pace(false);
        // What is done here is no edit.
        const SettingUp aside = Aside();
        if (const std::string unsettled = Settle(); !unsettled.empty())
            return Fail(what, unsettled, "") == Result::kDone;
        std::string path;
        {
            RenderLockScope hold(Control());
            path = plan_streams::Save(Control(),
                                      folder_.Path() + "Saved" + std::to_string(step) + ".kvp");
        }
        std::vector<std::string> saved = plan_streams::WholePlan(path, kRenumbered);
        std::erase_if(saved, IsNotRestored);
        // As the view looked, and over the spot light's floor, where its pool lies.
        const std::vector<Look> looks = Looks();
        std::vector<std::array<std::vector<uint8_t>, 2>> pictures;
        for (const Look& l : looks) {
            LookAgain(l);
            pictures.push_back(Pictures());
            for (int lit = 0; lit < 2; ++lit)
                Show("saved" + std::to_string(pictures.size()) + (lit ? "-unlit" : "-lit"),
                     pictures.back()[lit]);
        }
        session_.reset();
        // A new run fetches what it shows anew.
        content_.ForgetCachedDownloads();
        session_ = std::make_unique<Session>(content_.Domain(), path);
        planPath_ = path;
        if (!S().Start(path))
            return Fail(what, "the editor started with the saved plan does not open it", "") ==
                   Result::kDone;
        records_.clear();
        std::string again;
        {
            RenderLockScope hold(Control());
            again = plan_streams::Save(Control(), folder_.Path() + "Again.kvp");
        }
        std::vector<std::string> reopened = plan_streams::WholePlan(again, kRenumbered);
        std::erase_if(reopened, IsNotRestored);
        const std::string differences = Differences(reopened, saved);
        if (!differences.empty())
            return Fail(what, "the reopened plan is not the plan saved", differences) ==
                   Result::kDone;
        for (size_t i = 0; i < looks.size(); ++i) {
            LookAgain(looks[i]);
            const std::array<std::vector<uint8_t>, 2> seen = Pictures();
            for (int lit = 0; lit < 2; ++lit)
                if (std::string d = PictureDifference(
                        seen[lit], pictures[i][lit],
                        std::string(i ? "pool-" : "") + (lit ? "reopened-unlit" : "reopened-lit"));
                    !d.empty())
                    return Fail(what,
                                std::string("the reopened plan draws another picture with the "
                                            "lights ") +
                                    (lit ? "off" : "on") +
                                    (i ? ", over the spot light's floor" : ""),
                                d) == Result::kDone;
        }
        LookAgain(looks[0]);
        return true;
    }

    // The view's picture with the lights as they are and then switched the other way (the
    // view's own command), and back: lit first.
    std::array<std::vector<uint8_t>, 2> Pictures() {
        std::array<std::vector<uint8_t>, 2> pictures;
        const bool off = Control().globalState.GetBoolean(12);
        for (int i = 0; i < 2; ++i) {
            pictures[off ? 1 - i : i] = Picture();
            S().control->HandleCommand(kLightsCommand);
        }
        return pictures;
    }

    int Groups() {
        RenderLockScope hold(Control());
        int groups = 0;
        for (auto* node = Control().GetUndoList().UndoEntries().GetHead(); node;
             node = node->GetNext())
            if (auto* marker = dynamic_cast<const TransactionMarker*>(node);
                marker && marker->IsStart())
                ++groups;
        return groups;
    }

    std::string Name() const {
        return "seed " + std::to_string(seed_) + ", step " + std::to_string(step);
    }
    // The settings that replay the walk up to this step.
    std::string ReplayLine() const {
        std::string replay = "KIVORA_EDIT_SEED=" + std::to_string(seed_) +
                             " KIVORA_EDIT_RUNS=1 KIVORA_EDIT_STEPS=" + std::to_string(step);
        // The settings that change which edits a walk draws, or when it reopens.
        for (const char* name : {"KIVORA_EDIT_REOPEN", "KIVORA_EDIT_DECISIONS", "KIVORA_EDIT_KINDS",
                                 "KIVORA_EDIT_EDITS", "KIVORA_EDIT_IGNORE"})
            if (const char* value = std::getenv(name); value && *value)
                replay += std::string(" ") + name +
                          (std::strpbrk(value, " \"") ? std::string("='") + value + "'"
                                                      : std::string("=") + value);
        return replay;
    }

    Result Fail(const std::string& what, const std::string& rule, const std::string& details) {
        if (const char* folder = std::getenv("KIVORA_EDIT_KEEP"); folder && trace_) {
            if (FILE* file = std::fopen((std::string(folder) + "/trace.txt").c_str(), "w")) {
                std::fputs(trace_->Text().c_str(), file);
                std::fclose(file);
            }
            for (const auto& [name, plan] :
                 {std::pair{"/before.txt", &before_}, std::pair{"/after.txt", &after_}})
                if (FILE* file =
                        *plan ? std::fopen((std::string(folder) + name).c_str(), "w") : nullptr) {
                    for (const std::string& line : Values(**plan))
                        std::fprintf(file, "%s\n", line.c_str());
                    std::fclose(file);
                }
        }
        ADD_FAILURE() << what << ": " << rule << "\n" << details << "replay: " << ReplayLine();
        return Result::kFailed;
    }

    Rng rng;
    int step = 0;

private:
    // An edit undone and redone, for undoing deeper later: the plan and picture before it
    // (the picture when nothing was selected), after it (the picture with what redo
    // selected), its undo steps and the look.
    struct Record {
        Written before;
        std::optional<Shots> beforePictures;
        Written after;
        std::optional<Shots> afterPictures;
        std::vector<std::string> afterSelection;
        int groups = 1;
        std::vector<Look> looks;
        std::string what;
    };

    ContentServer& content_;
    const TempFolder& folder_;
    uint32_t seed_;
    std::unique_ptr<Session> session_;
    std::string what_;
    std::optional<Written> before_;
    std::optional<Written> after_;
    std::optional<Shots> beforePictures_;
    std::vector<Look> beforeLooks_;
    // Whether something was selected when the edit began.
    bool heldSelection_ = false;
    // What a right click of the step found lacking in a menu (see Lacks).
    std::optional<std::string> lacked_;
    // Input given before the walk, which is no edit.
    bool settingUp_ = false;
    bool changed_ = false;
    // The undo list's groups when the edit began.
    int groups_ = 0;
    // Whether the step waits for its downloads before it takes a plan.
    bool waitForDownloads_ = true;
    // Whether the downloads of the last step run on into the next: it then aims, takes the
    // plan before its edit and gives its input without waiting for them.
    bool downloadsRunOn_ = false;
    // The file of the plan the walk works on, which it opens again after a new plan.
    std::string planPath_;
    // A file that is no plan, for the choosers and a drop.
    std::string noPlan_ = folder_.Path() + "NotAPlan.kvp";
    // The recoveries played, each of whose killed editors draws its wall in a lane of its own.
    int recoveries_ = 0;
    // The edits since the start, undone and redone.
    std::vector<Record> records_;
    // What the trace log received since the step began.
    std::optional<TraceLogTail> trace_;
};

// ---- Edits ------------------------------------------------------------------------------

std::string At(const Spot& s) {
    return "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")";
}

// Whether the menu of a right click at the spot on the object is to offer a command in the
// state the object is in (a window frame's command where the hole shows one, a face's
// where a face is picked); asked under the render lock.
using Offered = std::function<bool(Walk&, const Target&, const Spot&)>;

// The command of the object's menu whose text is `command`, chosen with or without the
// object selected first. The menu offers it, or in another state of the object one of
// `otherwise` in its place (and then the edit finds nothing to do); with `offered`, only
// where that holds.
Edit Menu(const std::string& command, const std::vector<std::string>& otherwise = {},
          Offered offered = nullptr) {
    return {"menu \"" + command + "\"",
            [command, otherwise, offered](Walk& w, const Target& t) -> std::string {
                const bool select = Roll(w.rng, 0, 1) == 1;
                if (select && !w.Select(t)) return {};
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) return {};
                // Named before the command, which may delete it (the render thread frees it).
                const std::string on = NameOf(at->entries.front());
                const std::string chosen = w.RightClick(*at, command, nullptr, otherwise);
                if (chosen.empty() && offered) {
                    RenderLockScope hold(w.Control());
                    if (!offered(w, t, *at)) w.Excuse();
                }
                if (chosen.empty()) return {};
                w.PutToolAway();
                return std::string(select ? "selected, " : "") + "right click at " + At(*at) +
                       " on " + on + ", \"" + chosen + "\"";
            },
            nullptr};
}

// A picture from the catalogue's page dropped on the object: a light projects it, a face
// takes it as its texture.
Edit DropPicture(const std::string& picture) {
    return {"picture dropped",
            [picture](Walk& w, const Target& t) -> std::string {
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) return {};
                auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
                data->SetHtml("<img src=\"/pictures/" + picture + "\" alt=\"\">",
                              w.Domain() + "catalogue/page.htm");
                w.PlayDrag(data.Get(), {{at->x - 6, at->y}, {at->x, at->y}});
                platform::SetKeyState(platform::VK_LBUTTON, false);
                return picture + " dropped at " + At(*at) + " on " + NameOf(at->entries.back());
            },
            nullptr};
}

// A click on the object, which selects it: what the next step begins with (and what a
// later click elsewhere, or Esc, lets go of).
Edit SelectIt() {
    return {"select",
            [](Walk& w, const Target& t) -> std::string {
                const std::optional<Spot> at = w.Select(t);
                if (!at) return {};
                return "click at " + At(*at) + " on " + NameOf(at->entries.front());
            },
            nullptr};
}

// A double click on the object; a dialog it opens is answered OK or Cancel.
Edit DoubleClick() {
    return {
        "double click",
        [](Walk& w, const Target& t) -> std::string {
            const std::optional<Spot> at = w.SpotOf(t);
            if (!at) return {};
            const bool ok = Roll(w.rng, 0, 1) == 1;
            Dialog::SetModalRunner([&](Dialog& dialog) {
                if (!ok) {
                    dialog.Window()->PressEscape();
                    return 2;
                }
                dialog.Window()->PressEnter();
                return 0;
            });
            w.Mouse(platform::WM_MOUSEMOVE, at->x, at->y);
            for (const uint32_t press : {platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDBLCLK}) {
                platform::SetKeyState(platform::VK_LBUTTON, true);
                w.Mouse(press, at->x, at->y);
                platform::SetKeyState(platform::VK_LBUTTON, false);
                w.Mouse(platform::WM_LBUTTONUP, at->x, at->y);
            }
            Dialog::SetModalRunner(nullptr);
            w.PutToolAway();
            return "double click at " + At(*at) + " on " + NameOf(at->entries.front()) +
                   (ok ? ", OK" : ", Cancel");
        },
        nullptr};
}

// The eye dropper (its command): a click on a face of whatever the view shows takes its
// material, a click on the object gives it.
Edit EyeDropper() {
    return {"eye dropper",
            [](Walk& w, const Target& t) -> std::string {
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) return {};
                std::optional<Spot> from;
                for (int tries = 0; tries < 30 && !from; ++tries) {
                    const int x = Roll(w.rng, 4, kWidth - 5), y = Roll(w.rng, 4, kHeight - 5);
                    if (std::vector<PickableObject*> picked = w.PickAt(x, y); picked.size() > 1)
                        from = Spot{x, y, std::move(picked)};
                }
                if (!from) return {};
                w.Command(235);
                w.Click(from->x, from->y);
                w.Click(at->x, at->y);
                w.PutToolAway();
                return "taken at " + At(*from) + " from " + NameOf(from->entries.front()) +
                       ", given at " + At(*at) + " to " + NameOf(at->entries.front());
            },
            nullptr};
}

// A paint from the catalogue's page (a material and a colour) dropped on the object.
Edit DropPaint() {
    return {"paint dropped",
            [](Walk& w, const Target& t) -> std::string {
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) return {};
                const char* colour = Roll(w.rng, 0, 1) ? "color;0.8;0.3;0.2" : "color;0.2;0.5;0.8";
                auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
                data->SetHtml("<img src=\"/pictures/red.png\" alt=\"" + w.Domain() +
                                  "textures/default_covering.3c_;" + colour + "\">",
                              w.Domain() + "catalogue/page.htm");
                w.PlayDrag(data.Get(), {{at->x - 6, at->y}, {at->x, at->y}});
                platform::SetKeyState(platform::VK_LBUTTON, false);
                return std::string(colour) + " dropped at " + At(*at) + " on " +
                       NameOf(at->entries.back());
            },
            nullptr};
}

// A command of the menu bar that needs no object (`where` says round what to look).
Edit BarCommand(const std::string& name, uint32_t command, Finder where) {
    return {name,
            [name, command](Walk& w, const Target&) -> std::string {
                w.Command(command);
                w.PutToolAway();
                return name;
            },
            std::move(where)};
}

// An item of the catalogue (`path` on the content server: a door, a window, a model)
// dragged by its link from the catalogue's page over the view and dropped on the target,
// or on the ground round it.
Edit DropItem(const std::string& item, const std::string& path, Finder where = nullptr) {
    return {"catalogue " + item + " dropped",
            [path](Walk& w, const Target& t) -> std::string {
                Spot at;
                if (t.shown) {
                    const std::optional<Spot> spot = w.SpotOf(t);
                    if (!spot) return {};
                    at = *spot;
                } else {
                    double x = 0, y = 0;
                    const Vector p(t.focus.x + Roll(w.rng, -40, 40), t.focus.y,
                                   t.focus.z + Roll(w.rng, -40, 40));
                    if (!w.S().Pixel(p, x, y)) return {};
                    at.x = std::clamp(static_cast<int>(x), 8, kWidth - 3);
                    at.y = std::clamp(static_cast<int>(y), 2, kHeight - 3);
                }
                auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
                data->SetText("x?" + w.Domain() + path + "?");
                w.PlayDrag(data.Get(), {{at.x - 6, at.y}, {at.x - 3, at.y}, {at.x, at.y}});
                platform::SetKeyState(platform::VK_LBUTTON, false);
                return path + " dropped at " + At(at) +
                       (t.shown ? " on " + NameOf(at.entries.front()) : std::string());
            },
            std::move(where)};
}

// A command of the object's menu that takes a drag on it (moving or scaling a face's
// texture), and the drag.
Edit MenuThenDrag(const std::string& command, Offered offered) {
    return {"menu \"" + command + "\" and a drag",
            [command, offered](Walk& w, const Target& t) -> std::string {
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) return {};
                const std::string chosen = w.RightClick(*at, command);
                if (chosen.empty()) {
                    RenderLockScope hold(w.Control());
                    if (!offered(w, t, *at)) w.Excuse();
                    return {};
                }
                const int tx = std::clamp(at->x + Roll(w.rng, -20, 20) * kScale, 2, kWidth - 3);
                const int ty = std::clamp(at->y + Roll(w.rng, -20, 20) * kScale, 2, kHeight - 3);
                w.Drag({{at->x, at->y}, {(2 * at->x + tx) / 3, (2 * at->y + ty) / 3}, {tx, ty}});
                w.PutToolAway();
                return "\"" + chosen + "\" at " + At(*at) + ", dragged to (" + std::to_string(tx) +
                       ", " + std::to_string(ty) + ")";
            },
            nullptr};
}

// The ground in the terrain editor (its command): a node dragged up or down, or a band
// drawn over the ground or dragged.
Edit TerrainDrag() {
    return {"drag",
            [](Walk& w, const Target& t) -> std::string {
                w.Command(kTerrainCommand);
                w.Redraw();
                std::vector<Spot> spots = w.Survey(t);
                if (spots.empty()) return {};
                std::vector<Spot> nodes;
                for (const Spot& s : spots)
                    if (s.entries.size() > 1 && s.entries[1]->HasType(TypeBit::kTerrainNode))
                        nodes.push_back(s);
                const bool node = !nodes.empty() && Roll(w.rng, 0, 1) == 1;
                const Spot& from = OneOf(w.rng, node ? nodes : spots);
                const int dx = node ? 0 : Roll(w.rng, -25, 25) * kScale,
                          dy = Roll(w.rng, 12, 28) * kScale * (Roll(w.rng, 0, 1) ? 1 : -1);
                const int tx = std::clamp(from.x + dx, 2, kWidth - 3),
                          ty = std::clamp(from.y + dy, 2, kHeight - 3);
                w.Drag({{from.x, from.y},
                        {(2 * from.x + tx) / 3, (2 * from.y + ty) / 3},
                        {(from.x + 2 * tx) / 3, (from.y + 2 * ty) / 3},
                        {tx, ty}});
                w.PutToolAway();
                return std::string(node ? "node" : "ground") + " dragged from " + At(from) +
                       " to (" + std::to_string(tx) + ", " + std::to_string(ty) + ")";
            },
            nullptr};
}
Edit TerrainMenu(const std::string& command) {
    return {"menu \"" + command + "\"",
            [command](Walk& w, const Target& t) -> std::string {
                w.Command(kTerrainCommand);
                w.Redraw();
                const std::optional<Spot> at = w.SpotOf(t);
                if (!at) {
                    w.PutToolAway();
                    return {};
                }
                const std::string chosen = w.RightClick(*at, command);
                w.PutToolAway();
                if (chosen.empty()) return {};
                return "right click at " + At(*at) + ", \"" + chosen + "\"";
            },
            nullptr};
}

// A control of a dialog and what a person does with it.
struct Field {
    enum class How { kType, kClick, kChoose, kPicture };
    std::string name;
    How how;
    uint32_t control;
    std::vector<std::string> values;               // typed, or the list entry chosen
    std::vector<std::pair<int, int>> points = {};  // clicked in the picture
};
Field Typed(const std::string& name, uint32_t control, std::vector<std::string> values) {
    return {name, Field::How::kType, control, std::move(values)};
}
Field Clicked(const std::string& name, uint32_t control) {
    return {name, Field::How::kClick, control, {}};
}
Field Chosen(const std::string& name, uint32_t control, std::vector<std::string> entries) {
    return {name, Field::How::kChoose, control, std::move(entries)};
}
Field Pictured(const std::string& name, uint32_t control, std::vector<std::pair<int, int>> points) {
    return {name, Field::How::kPicture, control, {}, std::move(points)};
}

// What a person does with one field, told back.
std::string Work(platform::DialogBox& box, const Field& f, Rng& rng) {
    switch (f.how) {
        case Field::How::kType: {
            const std::string& value = OneOf(rng, f.values);
            box.Type(f.control, value);
            return f.name + " " + value;
        }
        case Field::How::kClick:
            box.Click(f.control);
            return f.name + " clicked";
        case Field::How::kChoose: {
            const std::string& entry = OneOf(rng, f.values);
            const platform::DialogControl* list = box.Find(f.control);
            if (!list) return f.name + " missing";
            const auto found = std::find(list->items.begin(), list->items.end(), entry);
            if (found != list->items.end())
                box.Choose(f.control, static_cast<int>(found - list->items.begin()));
            return f.name + " " + entry;
        }
        case Field::How::kPicture: {
            const auto& [x, y] = OneOf(rng, f.points);
            if (const platform::DialogControl* picture = box.Find(f.control))
                box.Mouse(platform::WM_LBUTTONUP, picture->rect.left + x, picture->rect.top + y);
            return f.name + " at " + std::to_string(x) + ", " + std::to_string(y);
        }
    }
    return {};
}

// The dialog that the object's menu command `opener` opens: one or two of its fields
// changed, then OK. The menu offers `opener`, or in another state of the object one of
// `otherwise` in its place (and then the edit finds nothing to do).
Edit InDialog(const std::string& name, const std::string& opener, std::vector<Field> fields,
              const std::vector<std::string>& otherwise = {}) {
    return {
        name,
        [opener, fields, otherwise](Walk& w, const Target& t) -> std::string {
            const std::optional<Spot> at = w.SpotOf(t);
            if (!at) return {};
            std::string said;
            const int changes = Roll(w.rng, 1, std::min<int>(2, static_cast<int>(fields.size())));
            std::vector<size_t> chosen;
            for (int i = 0; i < changes; ++i)
                chosen.push_back(
                    static_cast<size_t>(Roll(w.rng, 0, static_cast<int>(fields.size()) - 1)));
            const std::string command = w.RightClick(
                *at, opener,
                [&](platform::DialogBox& box) {
                    for (size_t i : chosen)
                        said += (said.empty() ? "" : ", ") + Work(box, fields[i], w.rng);
                    box.PressEnter();
                },
                otherwise);
            if (command.empty()) return {};
            w.PutToolAway();
            return "\"" + command + "\" at " + At(*at) + ": " + said;
        },
        nullptr};
}
Edit Properties(std::vector<Field> fields) {
    return InDialog("dialog", "Properties", std::move(fields));
}

// The object's own part or one of its handles dragged, with `key` held (0 for none).
Edit Drag(const std::string& name, int key = 0) {
    return {
        name,
        [key](Walk& w, const Target& t) -> std::string {
            if (!w.Select(t)) return {};
            std::vector<Spot> spots = w.Survey(t);
            if (spots.empty()) return {};
            // What lies under each pixel past the object: its face, a corner, a handle;
            // in the order the pixels first show them.
            std::vector<std::pair<std::vector<PickableObject*>, std::vector<Spot>>> handles;
            for (Spot& s : spots) {
                auto self = std::find(s.entries.begin(), s.entries.end(), t.object);
                std::vector<PickableObject*> under(self + 1, s.entries.end());
                auto known = std::find_if(handles.begin(), handles.end(),
                                          [&](const auto& h) { return h.first == under; });
                if (known == handles.end()) known = handles.insert(handles.end(), {under, {}});
                known->second.push_back(s);
            }
            auto chosen = handles.begin() + Roll(w.rng, 0, static_cast<int>(handles.size()) - 1);
            const Spot& from = OneOf(w.rng, chosen->second);
            const double angle = Roll(w.rng, 0, 359) * M_PI / 180.0;
            const int length = Roll(w.rng, 14, 34) * kScale;
            const int tx = std::clamp(
                from.x + static_cast<int>(std::lround(length * std::cos(angle))), 2, kWidth - 3);
            const int ty = std::clamp(
                from.y + static_cast<int>(std::lround(length * std::sin(angle))), 2, kHeight - 3);
            std::vector<std::pair<int, int>> path{{from.x, from.y}};
            for (int i = 1; i <= 3; ++i)
                path.push_back({from.x + (tx - from.x) * i / 3, from.y + (ty - from.y) * i / 3});
            std::string grabbed = NameOf(t.object);
            for (PickableObject* p : chosen->first) grabbed += " > " + NameOf(p);
            w.Drag(path, key);
            w.PutToolAway();
            return "drag of " + grabbed + " from " + At(from) + " to (" + std::to_string(tx) +
                   ", " + std::to_string(ty) + ")";
        },
        nullptr};
}

// The selected object nudged with Ctrl and the arrow keys.
Edit Nudge() {
    return {"Ctrl+arrows",
            [](Walk& w, const Target& t) -> std::string {
                if (!w.Select(t)) return {};
                const int arrows[4] = {platform::VK_LEFT, platform::VK_UP, platform::VK_RIGHT,
                                       platform::VK_DOWN};
                const int arrow = arrows[Roll(w.rng, 0, 3)];
                const int presses = Roll(w.rng, 1, 3);
                w.Key(platform::VK_CONTROL, true);
                for (int i = 0; i < presses; ++i) w.Key(arrow, true);
                w.Key(arrow, false);
                w.Key(platform::VK_CONTROL, false);
                return std::to_string(presses) + " presses of arrow key " + std::to_string(arrow);
            },
            nullptr};
}

// The selected object and commands of the Edit menu (Duplicate, Cut, Copy and Paste), or
// with `key` a Ctrl key through the keyboard's accelerators.
Edit EditCommands(const std::string& name, std::vector<uint32_t> commands, int key = 0) {
    return {name,
            [name, commands, key](Walk& w, const Target& t) -> std::string {
                if (!w.Select(t)) return {};
                // Named first: Cut takes the object away.
                const std::string what = name + " of " + NameOf(t.object);
                if (key) w.Accelerator(key, true);
                for (uint32_t command : commands) w.Command(command);
                w.PutToolAway();
                return what;
            },
            nullptr};
}

// A drawing tool (command `command`) and a stroke of it on the ground around the target:
// `length` 0 is a click. A dialog the tool opens is worked by `play`.
Edit DrawOnGround(const std::string& name, uint32_t command, int length,
                  std::function<void(platform::DialogBox&)> play = nullptr) {
    return {name,
            [command, length, play](Walk& w, const Target& t) -> std::string {
                double x = 0, y = 0;
                const Vector from(t.focus.x + Roll(w.rng, -40, 40), 0.0,
                                  t.focus.z + Roll(w.rng, -40, 40));
                const double angle = Roll(w.rng, 0, 11) * M_PI / 6.0;
                const Vector to(from.x + length * std::cos(angle), 0.0,
                                from.z + length * std::sin(angle));
                std::vector<std::pair<int, int>> path;
                for (int i = 0; i <= (length ? 3 : 0); ++i) {
                    const Vector p(from.x + (to.x - from.x) * i / 3, 0.0,
                                   from.z + (to.z - from.z) * i / 3);
                    if (!w.S().Pixel(p, x, y)) return {};
                    path.push_back({std::clamp(static_cast<int>(x), 2, kWidth - 3),
                                    std::clamp(static_cast<int>(y), 2, kHeight - 3)});
                }
                w.Command(command);
                Dialog::SetModalRunner([&](Dialog& dialog) {
                    if (!play) {
                        dialog.Window()->PressEscape();
                        return 2;
                    }
                    play(*dialog.Window());
                    return 0;
                });
                w.Drag(path);
                Dialog::SetModalRunner(nullptr);
                w.PutToolAway();
                return "tool " + std::to_string(command) + " from (" +
                       std::to_string(path.front().first) + ", " +
                       std::to_string(path.front().second) + ") to (" +
                       std::to_string(path.back().first) + ", " +
                       std::to_string(path.back().second) + ")";
            },
            nullptr};
}

// A drawing tool and a stroke of it across the target (a floor to cut a hole in, a wall
// to run a molding along, a roof to put a dormer on).
Edit DrawOn(const std::string& name, uint32_t command, Finder where) {
    return {name,
            [command](Walk& w, const Target& t) -> std::string {
                std::vector<Spot> spots = w.Survey(t);
                if (spots.size() < 2) return {};
                const Spot& from = OneOf(w.rng, spots);
                const Spot& to = OneOf(w.rng, spots);
                if (std::abs(from.x - to.x) + std::abs(from.y - to.y) < 6) return {};
                w.Command(command);
                w.Drag({{from.x, from.y},
                        {(2 * from.x + to.x) / 3, (2 * from.y + to.y) / 3},
                        {(from.x + 2 * to.x) / 3, (from.y + 2 * to.y) / 3},
                        {to.x, to.y}});
                w.PutToolAway();
                return "tool " + std::to_string(command) + " from " + At(from) + " to " + At(to) +
                       " on " + NameOf(t.object);
            },
            std::move(where)};
}

// ---- The plots --------------------------------------------------------------------------

// A point of plot `plot`, (dx, y, dz) from its middle.
Vector In(int plot, double dx, double y, double dz) {
    const Vector p = Plot(plot);
    return Vector(p.x + dx, y, p.z + dz);
}

Floor* AddFloor(BaseControl& control, int plot, double halfX, double halfZ, double top) {
    const Vector c = Plot(plot);
    Floor* floor = RectangularFloor(c.x - halfX, c.z - halfZ, c.x + halfX, c.z + halfZ, top);
    control.scene.Append(floor);
    return floor;
}

// Four walls round the plot's middle, each linked at its end to the next one's begin.
std::vector<Wall*> AddRoom(BaseControl& control, int plot, double halfX, double halfZ,
                           double height) {
    const Vector c[4] = {In(plot, -halfX, 0, -halfZ), In(plot, halfX, 0, -halfZ),
                         In(plot, halfX, 0, halfZ), In(plot, -halfX, 0, halfZ)};
    std::vector<Wall*> walls;
    for (int i = 0; i < 4; ++i) {
        walls.push_back(MakeWall(c[i], c[(i + 1) % 4], height, 8.0));
        control.scene.Append(walls.back());
    }
    for (int i = 0; i < 4; ++i) walls[i]->LinkWith(walls[(i + 1) % 4], 2, 1);
    return walls;
}

RoofGroup* AddRoof(BaseControl& control, int plot, double halfX, double halfZ, double eaves,
                   double rise) {
    const Vector corners[4] = {In(plot, -halfX, eaves, halfZ), In(plot, halfX, eaves, halfZ),
                               In(plot, halfX, eaves, -halfZ), In(plot, -halfX, eaves, -halfZ)};
    auto* roof = new RoofGroup(corners, rise, 10.0, 10.0, 10.0, false, false, 0.0);
    control.scene.Append(roof);
    return roof;
}

Vector OnPlane(Roof* plane, double x, double z) {
    const Outline& o = plane->GetOutline();
    const Vector& p = o.GetPrimaryPoints()[0].position;
    const Vector& n = o.normal;
    return Vector(x, p.y - (n.x * (x - p.x) + n.z * (z - p.z)) / n.y, z);
}

// A closed box `size` big with its corner at the model's origin, both windings of every
// face, as catalogue geometry.
std::string BoxGeometry(const GeometryFile::Triple& size) {
    GeometryFile g;
    g.ClosedBox({0, 0, 0}, size).PartEnd().End();
    return std::string(g.bytes.begin(), g.bytes.end());
}

std::string Picture(uint8_t r, uint8_t g, uint8_t b) {
    PngImage image;
    image.width = image.height = 16;
    image.colourType = 2;
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        // A dot off the middle and a bar along one side, so that the picture turned shows
        // turned (a light's pool casting it).
        const int x = static_cast<int>(i % 16), y = static_cast<int>(i / 16);
        const bool dot = (y - 5) * (y - 5) + (x - 5) * (x - 5) < 12 || (y >= 12 && x >= 3);
        image.rows.push_back(dot ? r : 255);
        image.rows.push_back(dot ? g : 255);
        image.rows.push_back(dot ? b : 255);
    }
    const std::vector<uint8_t> png = WritePng(image);
    return std::string(png.begin(), png.end());
}

// The catalogue the plots take their furniture, lights and pictures from.
void ServeCatalogue(ContentServer& content) {
    // The box that the default content shows is a closed box here, so that lights and
    // fences have something to pick.
    content.Serve("/3d/box.3c_", content.Cabinet("box.geo", BoxGeometry({12, 12, 12})));
    // The chair's seat is a sub-object, which the catalogue's pieces (a cushion, a velvet
    // seat of two parts) take the place of.
    GeometryFile chair;
    chair.ClosedBox({0, 0, 0}, {20, 14, 20}).PartEnd().SubObject("Seat");
    chair.ClosedBox({2, 14, 2}, {16, 6, 16}).PartEnd().LevelEnd();
    chair.ClosedBox({0, 20, 0}, {20, 10, 4}).PartEnd().End();
    content.Serve("/3d/chair.3c_", content.Cabinet("chair.geo", std::string(chair.bytes.begin(),
                                                                            chair.bytes.end())));
    GeometryFile cushion;
    cushion.ClosedBox({1, 14, 1}, {18, 9, 18}).PartEnd().End();
    GeometryFile velvet;
    velvet.ClosedBox({2, 14, 2}, {16, 3, 16}).PartEnd();
    velvet.ClosedBox({2, 17, 2}, {16, 3, 16}).PartEnd().End();
    for (const auto& [piece, g] : {std::pair{"cushion", &cushion}, std::pair{"velvet", &velvet}}) {
        content.Serve(std::string("/3d/") + piece + ".3c_",
                      content.Cabinet(std::string(piece) + ".geo",
                                      std::string(g->bytes.begin(), g->bytes.end())));
        KeyDataList item;
        KeyDataList* model = item.AddSublist("Model");
        model->AddString("URLwithoutDomain", std::string("3d/") + piece + ".3c_");
        model->AddString("subObjectName", "Seat");
        content.ServeTree(std::string("/catalogue/") + piece + ".3c_", item);
    }
    // A lamp of the catalogue.
    KeyDataList lamp;
    lamp.AddSublist("LightSource")->AddString("URLwithoutDomain", "3d/box.3c_");
    content.ServeTree("/catalogue/lamp.3c_", lamp);
    // The answers of the wizard's pages: a square house.
    content.Serve("/wizard/house.xml",
                  "<planXML><shapeData><shape type='square'/></shapeData></planXML>");
    content.Serve("/pictures/red.png", Picture(230, 40, 40));
    content.Serve("/pictures/blue.png", Picture(40, 40, 230));
    // The material the covering tool lays.
    KeyDataList covering;
    KeyDataList* colour = covering.AddSublist("Material")->AddSublist("Color");
    colour->AddDouble("Red", 0.3);
    colour->AddDouble("Green", 0.6);
    colour->AddDouble("Blue", 0.4);
    content.ServeTree("/textures/default_covering.3c_", covering);
    // The catalogue's door, window and chair, as its page links them.
    content.Serve("/3d/door.3c_", content.Cabinet("door.geo", BoxGeometry({32, 80, 6})));
    content.Serve("/3d/window.3c_", content.Cabinet("window.geo", BoxGeometry({30, 30, 6})));
    for (const auto& [item, model, opening] : {std::tuple{"door", "3d/door.3c_", "door"},
                                               std::tuple{"window", "3d/window.3c_", "window"},
                                               std::tuple{"chair", "3d/chair.3c_", ""}}) {
        KeyDataList description;
        KeyDataList* keys = description.AddSublist("Model");
        keys->AddString("URLwithoutDomain", model);
        keys->AddString("Name", item);
        if (*opening) {
            keys->AddString("Inslab", "yes");
            keys->AddString("inslabtype", opening);
        }
        content.ServeTree(std::string("/catalogue/") + item + ".3c_", description);
    }
}

// Objects of each kind in the kind's own plot, as the editor's tools and dialogs leave
// them.
using Builder = std::function<void(Workshop&, const std::string& domain)>;

// A room with a window and a door, a hole with a window frame and one with a door leaf,
// and a picture on a wall's inside face. The door stands on the wall's foot, where the
// check of its place finds it out of the wall: a press on it asks "Invalid Move", as it
// does for an opening a plan holds out of place.
void BuildRoom(Workshop& s, const std::string&) {
    std::vector<Wall*> room = AddRoom(*s.control, kWallPlot, 60, 45, 96);
    SetIntoSlab(room[0], In(kWallPlot, -20, 30, -45), 30, 30, InSlabObject::kWindow);
    SetIntoSlab(room[2], In(kWallPlot, 10, 0, 45), 32, 80, InSlabObject::kDoor);
    const Vector window[4] = {In(kWallPlot, 60, 30, -30), In(kWallPlot, 60, 30, -5),
                              In(kWallPlot, 60, 70, -5), In(kWallPlot, 60, 70, -30)};
    room[1]->CreateHole(window, 4)->ShowDoorOrWindow(true);
    const Vector door[4] = {In(kWallPlot, -60, 0.5, -5), In(kWallPlot, -60, 0.5, 25),
                            In(kWallPlot, -60, 76, 25), In(kWallPlot, -60, 76, -5)};
    room[3]->CreateHole(door, 4)->ShowDoorOrWindow(false);
    auto* picture = SetIntoSlab<OnSlabObject>(room[1], In(kWallPlot, 60, 40, 10), 16, 12);
    picture->SetSurface(room[1]->GetSurface(BaseSlab::kInsideSurface));
    picture->PlaceAtPoint(In(kWallPlot, 60, 40, 10), false);
}

// A counter along the back of its plot.
void BuildCounter(Workshop& s, const std::string&) {
    const Vector c = Plot(kCounterPlot);
    auto* counter = new Counter(In(kCounterPlot, -50, 36, -40));
    OutlinePoint* nodes = counter->GetOutline().GetPrimaryPoints();
    const double y = nodes[0].position.y;
    const double corners[4][2] = {{-50, -40}, {-50, -10}, {50, -10}, {50, -40}};
    for (int i = 0; i < 4; ++i)
        nodes[i].position.Set(c.x + corners[i][0], y, c.z + corners[i][1], 1.0);
    counter->GetOutline().Refresh();
    counter->GetOutline().ComputeNormal();
    counter->AllocateOutlineArrays();
    s.control->scene.Append(counter);
}

// A floor with a hole and a covering.
void BuildFloor(Workshop& s, const std::string&) {
    Floor* floor = AddFloor(*s.control, kFloorPlot, 80, 60, 10);
    const double top = floor->GetTop();
    const Vector hole[4] = {In(kFloorPlot, -50, top, -30), In(kFloorPlot, -20, top, -30),
                            In(kFloorPlot, -20, top, -10), In(kFloorPlot, -50, top, -10)};
    floor->CreateHole(hole, 4);
    const Vector area[4] = {In(kFloorPlot, 10, top, 10), In(kFloorPlot, 50, top, 10),
                            In(kFloorPlot, 50, top, 40), In(kFloorPlot, 10, top, 40)};
    floor->CreateCovering(area, 4, floor->GetSurface(BaseSlab::kInsideSurface), false);
}

void BuildRoof(Workshop& s, const std::string&) {
    AddRoom(*s.control, kRoofPlot, 50, 40, 80);
    AddRoof(*s.control, kRoofPlot, 50, 40, 80, 30);
}

void BuildDormer(Workshop& s, const std::string&) {
    RoofGroup* roof = AddRoof(*s.control, kDormerPlot, 60, 45, 0, 50);
    const Vector c = Plot(kDormerPlot);
    if (Roof* plane = roof->GetPlane(1)) {
        const Vector dormer[4] = {
            OnPlane(plane, c.x - 15, c.z - 40), OnPlane(plane, c.x + 15, c.z - 40),
            OnPlane(plane, c.x + 15, c.z - 15), OnPlane(plane, c.x - 15, c.z - 15)};
        plane->AddDormer(dormer);
    }
}

void BuildStairs(Workshop& s, const std::string&) {
    const Vector c = Plot(kStairsPlot);
    s.control->scene.Append(StraightStairs(c.x - 40, c.z - 18, c.x + 40, c.z + 18));
}

// A fence (or columns, which are fences) over the posts.
Builder BuildFence(std::function<Fence*()> make, std::vector<Vector> posts) {
    return [make, posts](Workshop& s, const std::string&) {
        s.control->scene.Append(WithPosts(make(), posts));
    };
}

void BuildMolding(Workshop& s, const std::string&) {
    Wall* wall = MakeWall(In(kMoldingPlot, -60, 0, 0), In(kMoldingPlot, 60, 0, 0), 80, 8);
    s.control->scene.Append(wall);
    auto* molding = new SlabMolding(true);
    molding->SetShapeType(ParametricShape::kRect);
    molding->AttachToSlab(wall, wall->GetSurface(BaseSlab::kInsideSurface), nullptr);
    molding->SetEndPoint(BaseMolding::kBegin, In(kMoldingPlot, -50, 40, 4));
    molding->SetEndPoint(BaseMolding::kEnd, In(kMoldingPlot, 50, 40, 4));
    molding->SetSizeX(6.0);
    molding->SetSizeY(6.0);
}

void BuildModel(Workshop& s, const std::string& domain) {
    auto* chair = new Model;
    KeyDataList keys;
    keys.AddString("URL", domain + "3d/chair.3c_");
    chair->LoadDecompressedFile(keys, true);
    chair->SetPosition(In(kModelPlot, -10, 0, -10));
    s.control->scene.Append(chair);
}

// The sun, and a spot light over a floor with a picture to cast on it. The light leans
// as the new plan's spot light does, so that a turn about the upright (its menu's Rotate
// 90, its handle) moves its pool over the floor, as well as turning the picture in it.
void BuildLight(Workshop& s, const std::string& domain) {
    AddFloor(*s.control, kLightPlot, 90, 90, 0.5);
    s.control->AddSun();
    auto* lamp = new LightSource;
    lamp->LoadFromCommandFile((domain + "3d/compressedfileformat/defaultspotlight.3c_").c_str());
    lamp->SetPosition(In(kLightPlot, 0, 120, 0));
    lamp->RotateAboutAxis(0, 25.0);
    s.control->PlaceLightInScene(lamp);
    lamp->SetProjectedTexture((domain + "pictures/red.png").c_str());
}

void BuildTerrain(Workshop& s, const std::string&) {
    Terrain& ground = *s.control->terrain;
    const Vector c = Plot(kTerrainPlot);
    int nearest = 0;
    double best = 1e18;
    for (int i = 0; i < Terrain::kNodeCount; ++i) {
        const Vector& p = ground.FindNode(i)->position;
        const double d = (p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z);
        if (d < best) best = d, nearest = i;
    }
    ground.RaiseNode(nearest, 40.0);
}

void BuildText(Workshop& s, const std::string&) {
    auto* text = new Text(true);
    text->SetPosition(In(kTextPlot, 0, 0.5, 0));
    text->SetText("Hall");
    s.control->scene.Append(text);
}

void BuildDimension(Workshop& s, const std::string&) {
    auto* dimension = new Dimension(true);
    dimension->SetEndPoints(In(kDimensionPlot, -50, 0, 0), In(kDimensionPlot, 50, 0, 0));
    dimension->SetOffsetDirection(Vector(0, 0, -1));
    s.control->scene.Append(dimension);
}

// ---- What the editor offers for each kind -----------------------------------------------

std::vector<Field> SlabFields() {
    return {Typed("height", 270, {"40", "96", "120"}),
            Typed("thickness", 285, {"4", "6", "12"}),
            Typed("texture width", 251, {"50", "100", "250"}),
            Typed("texture height", 252, {"50", "300"}),
            Typed("reflectivity", 250, {"0", "30"}),
            Clicked("constrain", 254),
            Typed("label", 281, {"Kind"}),
            Typed("name", 282, {"Oak"})};
}
std::vector<Field> MaterialFields() {
    return {Typed("texture width", 251, {"50", "100", "250"}),
            Typed("texture height", 252, {"50", "300"}), Typed("reflectivity", 250, {"0", "30"}),
            Clicked("constrain", 254)};
}
std::vector<Field> ColumnFields() {
    return {Clicked("capital", 266),
            Clicked("base beam", 267),
            Clicked("support beam", 268),
            Typed("beam height", 270, {"6", "12"}),
            Typed("beam width", 271, {"4", "10"}),
            Typed("overhang", 272, {"-6", "0", "5"})};
}

std::vector<Kind> KindsOfEdits();

// What a hole shows in its opening, a window frame or a door leaf, when it shows one.
ParametricInSlabObject* ShownIn(PickableObject* object) {
    auto* hole = dynamic_cast<SlabHole*>(object);
    ParametricInSlabObject* shown = hole ? hole->GetDoorOrWindow() : nullptr;
    return shown && !shown->IsHidden() ? shown : nullptr;
}
// A window frame offers its crossbars in a rectangular hole, a door leaf its turns.
bool ShowsCrossbars(Walk&, const Target& t, const Spot&) {
    ParametricInSlabObject* shown = ShownIn(t.object);
    return shown && shown->GetKind() == SlabHole::kWindowFrame &&
           dynamic_cast<SlabHole*>(t.object)->GetOutline().IsRectangle();
}
bool ShowsDoor(Walk&, const Target& t, const Spot&) {
    ParametricInSlabObject* shown = ShownIn(t.object);
    return shown && shown->GetKind() == SlabHole::kDoorLeaf;
}
// On a wall, turning is a command of what is picked in it: a door or window set into it, or
// a door its hole shows.
bool TurnsInWall(Walk&, const Target&, const Spot& at) {
    return std::any_of(at.entries.begin(), at.entries.end(), [](PickableObject* entry) {
        ParametricInSlabObject* shown = ShownIn(entry);
        return dynamic_cast<InSlabObject*>(entry) != nullptr ||
               (shown && shown->GetKind() == SlabHole::kDoorLeaf);
    });
}
// A dormer's own commands are a hole's, offered where the dormer itself is picked (not one
// of its walls, whose menu is a wall's).
bool DormerItself(Walk&, const Target& t, const Spot&) {
    return dynamic_cast<Dormer*>(t.object) != nullptr;
}
// A wall measures its other side where the view draws its dimensions, its length's shown.
bool MeasuresWall(Walk& w, const Target& t, const Spot&) {
    auto* wall = dynamic_cast<Wall*>(t.object);
    return wall && wall->ShouldDrawDimensions(w.Control().activeWindow) &&
           wall->GetHorizontalDimension().IsVisible();
}
// A plane of a roof drawn as a whole offers to reset its edges; a plane on its own does not.
bool InRoof(Walk&, const Target& t, const Spot&) {
    auto* plane = dynamic_cast<Roof*>(t.object);
    return plane && plane->GetGroup();
}
// A face with a material, picked in a view in perspective, offers the material's commands
// (a pick on a handle, or in the blueprint view, has none).
bool OnFace(Walk& w, const Target&, const Spot& at) {
    if (w.S().view->IsOrthographicView()) return false;
    return std::any_of(at.entries.begin(), at.entries.end(), [](PickableObject* entry) {
        auto* face = dynamic_cast<Part*>(entry);
        return face && face->material;
    });
}

// Every kind's edits, and a click that selects one of its objects.
std::vector<Kind> Kinds() {
    std::vector<Kind> kinds = KindsOfEdits();
    for (Kind& kind : kinds) {
        kind.edits.push_back(SelectIt());
        kind.edits.push_back(DoubleClick());
    }
    return kinds;
}

std::vector<Kind> KindsOfEdits() {
    const Finder walls = Objects<Wall>([](Wall& w) { return !w.HasType(TypeBit::kDormerWall); });
    // The floor under the spot light is the light's: it shows what the light casts. A
    // counter is a kind of its own.
    const Finder floors = Objects<Floor>([](Floor& f) {
        return !f.HasType(TypeBit::kCounter) && Around(f).focus.Distance(Plot(kLightPlot)) > 200.0;
    });
    const Finder roofs = Objects<Roof>();
    // What the material of a picked face offers.
    const std::vector<Edit> material{Menu("Hide Material", {}, OnFace),
                                     Menu("Hide Color", {}, OnFace),
                                     Menu("90* CW", {}, OnFace),
                                     MenuThenDrag("Move Material", OnFace),
                                     MenuThenDrag("Scale Material", OnFace),
                                     DropPicture("blue.png"),
                                     DropPaint(),
                                     EyeDropper()};
    auto with = [](std::vector<Edit> edits, const std::vector<Edit>& more) {
        edits.insert(edits.end(), more.begin(), more.end());
        return edits;
    };
    const Field lengthFeet = Typed("length feet", 212, {"0", "4"}),
                lengthInches = Typed("length inches", 213, {"6", "30"});
    const Field widthFeet = Typed("width feet", 229, {"0", "2"}),
                widthInches = Typed("width inches", 231, {"4", "40"});
    const Field heightFeet = Typed("height feet", 221, {"0", "3"}),
                heightInches = Typed("height inches", 222, {"5", "50"});
    const std::vector<Field> sizes{lengthFeet,  lengthInches, widthFeet,
                                   widthInches, heightFeet,   heightInches};
    // The Edit menu's copies of the selected object, and Cut.
    const std::vector<Edit> copies{EditCommands("Ctrl+D", {}, 'D'),
                                   EditCommands("Copy, Paste", {205, 206}),
                                   EditCommands("Cut", {204})};
    // What a hole in a wall or a floor offers, with the window frame or door leaf it shows.
    // Its menu offers to show a window or a door, or to hide the one it shows, with that
    // one's own commands.
    const std::vector<std::string> shown{"Hide Window", "Hide Door"};
    const std::vector<Edit> hole{
        Menu("Make Oval"),
        Menu("Show Window", shown),
        Menu("Show Door", shown),
        Menu("Hide Window", {"Show Window", "Hide Door"}),
        Menu("Hide Door", {"Show Door", "Hide Window"}),
        Menu("Show Vertical Crossbar", {"Hide Vertical Crossbar"}, ShowsCrossbars),
        Menu("Hide Vertical Crossbar", {"Show Vertical Crossbar"}, ShowsCrossbars),
        Menu("Show Horizontal Crossbar", {"Hide Horizontal Crossbar"}, ShowsCrossbars),
        Menu("Hide Horizontal Crossbar", {"Show Horizontal Crossbar"}, ShowsCrossbars),
        Menu("Reverse Object Direction", {}, ShowsDoor),
        Menu("Face Other Side", {}, ShowsDoor),
        Drag("drag"),
        Drag("Ctrl drag", platform::VK_CONTROL),
        Drag("Q drag", 'Q')};
    // What a door, a window or a picture in or on a wall offers.
    const std::vector<Edit> wallChild{Menu("Reverse Object Direction"),
                                      Menu("Rotate Clockwise 45*"),
                                      Menu("Rotate Counter Clockwise 45*"),
                                      Menu("Reset Rotation"),
                                      Menu("Restore Original Size"),
                                      InDialog("dimensions", "Set Dimensions...", sizes),
                                      Drag("drag"),
                                      Drag("Ctrl drag", platform::VK_CONTROL),
                                      Nudge(),
                                      Menu("Delete")};
    return {
        {"wall", BuildRoom, walls,
         with({Properties(SlabFields()),
               InDialog("dimensions", "Set Wall Dimensions...", sizes),
               Menu("Disable Linking"),
               Menu("Hide Dimension (Blueprint Only)"),
               Menu("Measure Other Side", {}, MeasuresWall),
               Menu("Hide Wall Grid"),
               Menu("Face Other Side", {}, TurnsInWall),
               Menu("Reverse Object Direction", {}, TurnsInWall),
               Menu("Lock"),
               Menu("Hide"),
               Drag("drag"),
               Drag("Alt drag", platform::VK_MENU),
               Drag("Q drag", 'Q'),
               Drag("Shift drag", platform::VK_SHIFT),
               DrawOnGround("draw a wall", 401, 70),
               DrawOn("draw a window", 482, walls),
               DrawOn("draw a door", 492, walls),
               DropItem("door", "catalogue/door.3c_"),
               DropItem("window", "catalogue/window.3c_"),
               Menu("Delete")},
              with(material, copies))},
        {"opening", nullptr, Children<InSlabObject, Wall>(),
         with(with({Menu("Face Other Side")}, wallChild), copies)},
        {"wall hole", nullptr, Children<SlabHole, Wall>(),
         with(hole, {DrawOn("cut a hole", 481, walls), DrawOn("draw a window", 482, walls)})},
        {"picture", nullptr, Children<OnSlabObject, Wall>(), with(wallChild, copies)},
        {"floor", BuildFloor, floors,
         with({Properties(SlabFields()), InDialog("dimensions", "Set Floor Dimensions...", sizes),
               Menu("Set As Ground Floor"), Menu("Edit On This Floor Level"),
               InDialog("move vertically", "Move Floor Vertically To...",
                        {lengthFeet, lengthInches}),
               Drag("drag"), Drag("Q drag", 'Q'), DrawOnGround("draw a floor", 411, 70),
               Menu("Delete")},
              material)},
        {"hole", nullptr, Children<SlabHole, Floor>(),
         with(hole, {DrawOn("cut a hole", 481, floors)})},
        {"covering", nullptr, Children<SlabCovering, Floor>(),
         with({InDialog("dialog", "Properties", MaterialFields()),
               Menu("Make Covering Into Oval Shape"), Drag("drag"),
               Drag("Ctrl drag", platform::VK_CONTROL), DrawOn("draw a covering", 480, floors)},
              material)},
        {"roof", BuildRoof, roofs,
         with({Properties(SlabFields()), InDialog("dimensions", "Set Roof Dimensions...", sizes),
               Menu("Reset Roof Edges", {}, InRoof), Drag("drag"),
               Drag("Alt drag", platform::VK_MENU), DrawOnGround("draw a roof", 422, 90),
               Menu("Delete")},
              with(material, copies))},
        {"dormer",
         BuildDormer,
         Dormers(),
         {Menu("Make Oval", {}, DormerItself), Menu("Show Window", shown, DormerItself),
          Menu("Show Door", shown, DormerItself), Drag("drag"),
          DrawOn("draw a dormer", 423, roofs)}},
        {"stairs", BuildStairs, Objects<Stairs>(),
         with({Properties({Typed("height", 270, {"60", "96", "120"}),
                           Typed("step depth", 340, {"9", "11", "14"}),
                           Typed("overhang", 272, {"0", "1", "30"}),
                           Typed("step thickness", 285, {"1", "2"}),
                           Typed("support thickness", 286, {"2", "6"}), Clicked("square", 336),
                           Clicked("round", 337), Clicked("risers", 344),
                           Clicked("keep step depth", 345), Clicked("supports", 359),
                           Clicked("left support", 351), Clicked("middle support", 353)}),
               Menu("Round Fronts"), Menu("Build Support Walls"), Menu("Hide Risers"),
               Menu("Hide Support Beams"), Drag("drag"), Nudge(),
               DrawOnGround("draw stairs", 441, 70)},
              with(material, copies))},
        {"fence",
         BuildFence([] { return new Fence; }, {In(kFencePlot, -60, 0, 0), In(kFencePlot, 0, 0, 0),
                                               In(kFencePlot, 60, 20, 30)}),
         Objects<Fence>([](Fence& f) { return !f.HasType(TypeBit::kColumn); }),
         with({Drag("drag"), Drag("Q drag", 'Q'), DrawOnGround("draw a fence", 436, 80),
               Menu("Delete")},
              with(material, copies))},
        {"post", BuildFence([] { return new Column(true); }, {In(kPostPlot, 0, 0, 0)}),
         Objects<Column>([](Column& c) { return c.GetOutline().GetPrimaryCount() == 1; }),
         with({Properties(ColumnFields()), InDialog("dimensions", "Set Dimensions...", sizes),
               Menu("Hide Beam"), Menu("Invert Molding"), Menu("Rounded Rectangle"),
               Menu("Oval (log)"), Drag("drag"), DrawOnGround("place a post", 444, 0)},
              with(material, copies))},
        {"column",
         BuildFence(
             [] { return new Column(true); },
             {In(kColumnPlot, -50, 0, 0), In(kColumnPlot, 0, 0, 0), In(kColumnPlot, 50, 0, 0)}),
         Objects<Column>([](Column& c) { return c.GetOutline().GetPrimaryCount() > 1; }),
         with({Properties(ColumnFields()), InDialog("dimensions", "Set Dimensions...", sizes),
               Menu("Hide Beam"), Menu("Hide Rails"), Menu("Invert Molding"), Menu("Half Oval"),
               Drag("drag")},
              with(material, copies))},
        {"molding", BuildMolding, Children<SlabMolding>(),
         with(
             {InDialog("dialog", "Properties",
                       {Clicked("rectangle", 257), Clicked("half oval", 259), Clicked("oval", 261),
                        Clicked("square tube", 262), Clicked("rounded", 264),
                        Typed("horizontal", 265, {"2", "6"}), Typed("vertical", 266, {"4", "10"})}),
              Menu("Invert Molding"), Menu("Half Oval"), Menu("Triangle (flat side)"),
              Menu("Reattach To Parent Slab"), Drag("drag"),
              Drag("Ctrl drag", platform::VK_CONTROL), DrawOn("draw a molding", 471, walls)},
             material)},
        {"model", BuildModel, Objects<Model>([](Model& m) { return !m.HasType(TypeBit::kLight); }),
         with({Menu("Snap To"),
               Menu("Rotate 90* CW"),
               Menu("Rotate 90* CCW"),
               Menu("Rotate On Floor"),
               Menu("Rotate Front To Back"),
               Menu("Reset Default Position"),
               Menu("Reverse Object Direction"),
               Menu("Restore Original Size"),
               InDialog("dimensions", "Set Dimensions...", sizes),
               Drag("drag"),
               Drag("Q drag", 'Q'),
               Drag("Alt drag", platform::VK_MENU),
               Drag("Shift drag", platform::VK_SHIFT),
               Nudge(),
               Menu("Lock"),
               Menu("Hide"),
               Menu("Delete"),
               DropItem("chair", "catalogue/chair.3c_", Ground({kModelPlot})),
               DropItem("cushion", "catalogue/cushion.3c_"),
               DropItem("velvet", "catalogue/velvet.3c_")},
              with(material, copies))},
        {"light",
         BuildLight,
         Objects<LightSource>([](LightSource& l) { return l.IsPositional(); }),
         {Properties({Typed("size", 364, {"20", "45", "90"}),
                      Typed("focus", 365, {"1", "30", "90"}), Typed("red", 366, {"0.3", "1"}),
                      Typed("green", 367, {"0.5", "1"}), Typed("blue", 368, {"0.2", "0.9"}),
                      Chosen("shadow size", 369, {"256", "1024", "2048"}),
                      Pictured("palette", 374, {{30, 10}, {190, 40}, {300, 40}}),
                      Pictured("sizes", 371, {{20, 40}, {290, 50}}),
                      Pictured("focus presets", 373, {{130, 20}, {300, 20}})}),
          Menu("Hide Shadows", {"Show Shadows"}), Menu("Show Shadows", {"Hide Shadows"}),
          Menu("Rotate 90* CW"), Menu("Rotate 90* CCW"), Drag("drag"), Drag("Q drag", 'Q'),
          DropPicture("blue.png"), DropPicture("red.png"),
          DropItem("lamp", "catalogue/lamp.3c_", Ground({kLightPlot})), copies[0], copies[1],
          copies[2]}},
        {"sun",
         nullptr,
         Objects<LightSource>([](LightSource& l) { return !l.IsPositional(); }),
         {Properties({Typed("red", 366, {"0.6", "1"}), Typed("green", 367, {"0.5", "1"}),
                      Typed("blue", 368, {"0.4", "0.9"}),
                      Pictured("palette", 374, {{30, 10}, {190, 40}, {300, 40}})}),
          Drag("drag"), Menu("Delete"), BarCommand("restore the sun", 400, Ground({kLightPlot}))}},
        {"terrain",
         BuildTerrain,
         // Its own plot, and the ground round the spot light, whose pool lies on it.
         Ground({kTerrainPlot, kLightPlot}),
         {TerrainDrag(), TerrainMenu("Flatten Selected Terrain"),
          TerrainMenu("Slope Selected Terrain"), TerrainMenu("Reset Terrain")}},
        {"text",
         BuildText,
         Objects<Text>(),
         {Properties({Typed("thickness", 247, {"1", "4", "10"})}), Menu("Visible In 3D"),
          InDialog("new words", "Edit Text", {Typed("words", 277, {"Kitchen", "Bed"})}),
          Drag("drag"), Drag("Q drag", 'Q'), Nudge(),
          DrawOnGround("place a text", 452, 0,
                       [](platform::DialogBox& box) {
                           box.Type(277, "Porch");
                           box.PressEnter();
                       }),
          Menu("Delete"), copies[0], copies[1], copies[2]},
         true},
        {"dimension",
         BuildDimension,
         Objects<Dimension>(),
         // Its menu has no Delete: Cut and the Delete key take it.
         {Drag("drag"), DrawOnGround("draw a dimension", 451, 60), copies[0], copies[1],
          copies[2]}},
        {"counter", BuildCounter, Objects<Counter>(),
         with({Properties({Typed("height", 270, {"30", "36", "42"}),
                           Typed("thickness", 285, {"1", "3"}),
                           Typed("backsplash", 271, {"4", "8"})}),
               // A counter read from a plan keeps a floor's caption of its sizes.
               InDialog("dimensions", "Set Counter Dimensions...", sizes,
                        {"Set Floor Dimensions..."}),
               // A counter read from a plan names its edge's commands otherwise than one drawn.
               Menu("Rounded Edge", {"Round Edge"}), Menu("Show Backsplash", {"Backsplash"}),
               Menu("Round Edge", {"Rounded Edge"}), Menu("Backsplash", {"Show Backsplash"}),
               Drag("drag"), Drag("Q drag", 'Q'), DrawOnGround("draw a counter", 433, 60),
               Menu("Delete")},
              with(material, copies))},
    };
}

// The plots of the kinds, built in a start of their own and saved under `path`.
void BuildPlots(const std::string& domain, const std::string& path,
                const std::vector<Kind>& kinds) {
    Workshop s(domain);
    s.control->BeginBusyDisplay();
    for (const Kind& kind : kinds)
        if (kind.build) kind.build(s, domain);
    s.control->loading = 0;
    s.control->waitScreenLevel = 0.0;
    s.control->SelectAll(false);
    plan_streams::Save(*s.control, path);
}

// ---- The walks --------------------------------------------------------------------------

TEST(EditSequenceGlTest, RandomEditsAreUndoneRedoneAndReopenedAsTheyWere) {
    const int firstSeed = Setting("KIVORA_EDIT_SEED", 1);
    const int runs = Setting("KIVORA_EDIT_RUNS", 1);
    const int steps = Setting("KIVORA_EDIT_STEPS", 8);
    const int reopenEvery = std::max(1, Setting("KIVORA_EDIT_REOPEN", 6));
    const int decisions = std::min(74, Setting("KIVORA_EDIT_DECISIONS", 6));
    const std::set<std::string> only = ListSetting("KIVORA_EDIT_KINDS");
    AnswerYes();
    // What moves with time (the water, the sky, a door opening) stands still, so that a
    // picture drawn now and one drawn after the reopening show the same moment.
    platform::ManualCounter stillTime;
    walkClock = &stillTime;
    struct ClockGoes {
        ~ClockGoes() { walkClock = nullptr; }
    } clockGoes;

    ContentServer content;
    ServeCatalogue(content);
    ASSERT_TRUE(content.Start());
    TempFolder folder;
    std::vector<Kind> kinds = Kinds();
    std::erase_if(kinds, [&](const Kind& k) { return !only.empty() && !only.count(k.name); });
    const std::set<std::string> edits = ListSetting("KIVORA_EDIT_EDITS");
    for (Kind& kind : kinds)
        std::erase_if(kind.edits,
                      [&](const Edit& e) { return !edits.empty() && !edits.count(e.name); });
    const std::string start = folder.Path() + "Plots.kvp";
    BuildPlots(content.Domain(), start, kinds);
    std::erase_if(kinds, [](const Kind& k) { return k.edits.empty(); });
    ASSERT_FALSE(kinds.empty());
    const bool stairs =
        std::any_of(kinds.begin(), kinds.end(), [](const Kind& k) { return k.name == "stairs"; });
    // A walk that freezes the editor is reported and ends the process.
    Watchdog watchdog;

    for (int run = 0; run < runs; ++run) {
        const uint32_t seed = static_cast<uint32_t>(firstSeed + run);
        std::printf(
            "edit walk: seed %u, %d steps, replay: KIVORA_EDIT_SEED=%u KIVORA_EDIT_RUNS=1 "
            "KIVORA_EDIT_STEPS=%d\n",
            seed, steps, seed, steps);
        std::fflush(stdout);
        // The server answers after a while, as one far away does, so that what an edit
        // sets loading arrives while the next input, undo or redo runs; a new run fetches
        // everything anew.
        content.DelayAnswers(kAnswers.first, kAnswers.second, seed);
        content.ForgetCachedDownloads();
        Walk walk(content, start, seed, folder);
        Replay(walk.ReplayLine());
        ASSERT_TRUE(walk.started) << "the editor did not start with the plots";
        if (stairs)
            EXPECT_TRUE(walk.DrawStair(In(kStairsPlot, -40, 0, 120), In(kStairsPlot, 40, 0, 120)))
                << "the stair tool left no stair being drawn";
        // The lights start on or off.
        if (Roll(walk.rng, 0, 1) == 1) walk.SwitchLights();
        bool failed = false;
        std::string last;
        int tries = 0, skipped = 0, changed = 0;
        while (walk.step < steps && !failed && tries++ < steps * 20) {
            ++walk.step;
            Replay(walk.ReplayLine());
            const int roll = Roll(walk.rng, 0, 99);
            Walk::Result result = Walk::Result::kSkipped;
            std::string did;
            bool decided = false;
            if (roll < 8) {
                // Not a step: the lights go on or off, for the edits after.
                walk.SwitchLights();
                --walk.step;
                continue;
            } else if (roll < 17) {
                const int depth = Roll(walk.rng, 2, std::max(2, walk.Records()));
                result = walk.UndoDeep(depth);
                did = "undo and redo " + std::to_string(depth) + " deep";
            } else if (roll < 26) {
                if (walk.MayHoldSelection()) result = walk.LetGo();
                did = "letting go";
            } else if (roll < 26 + decisions) {
                // Now and then the editor is killed and its changes offered at the next
                // start.
                if (Roll(walk.rng, 0, 5) == 0) {
                    result = walk.Recover();
                    did = "a recovery";
                } else {
                    result = walk.Decide();
                    did = "a decision";
                }
                decided = true;
            } else {
                const Kind& kind = OneOf(walk.rng, kinds);
                const Edit& edit = OneOf(walk.rng, kind.edits);
                result = walk.Step(kind, edit);
                did = kind.name + ": " + edit.name;
            }
            if (result == Walk::Result::kSkipped) {
                --walk.step;
                ++skipped;
                continue;
            }
            failed = result == Walk::Result::kFailed;
            last = did;
            // A decision played checks as much as an edit undone and redone.
            if (walk.Changed() || (decided && !failed)) ++changed;
            if (!failed && (walk.step % reopenEvery == 0 || walk.step == steps))
                failed = !walk.Reopen(last);
        }
        if (failed) continue;
        // A walk in which nothing could be done checked nothing.
        EXPECT_GT(changed, 0) << walk.Name()
                              << ": no step of the walk changed the plan or decided (" << walk.step
                              << " steps, " << skipped
                              << " tries skipped); replay: " << walk.ReplayLine();
        if (skipped > walk.step * 3 || walk.step < steps)
            std::printf("edit walk: seed %u took %d steps of %d; %d tries found nothing to do\n",
                        seed, walk.step, steps, skipped);
    }
    platform::SetMessageBoxResponder(nullptr);
}

// Run by the walk in a process of its own: the editor started with its state in the folder
// given opens the plan, a wall is drawn in it, its auto-save timer fires, and it is killed.
TEST(EditSequenceGlTest, Inner_EditorKilledAfterItsAutoSave) {
    const char* state = std::getenv(kKilledEditorState);
    if (!state) GTEST_SKIP() << "run by the edit walk";
    const std::string plan = std::getenv(kKilledEditorPlan);
    AnswerYes();
    Session session(std::getenv(kKilledEditorDomain), plan, state);
    ASSERT_TRUE(session.Start(plan)) << "the editor did not start with " << plan;
    ASSERT_TRUE(DrawWall(session, Setting(kKilledEditorLane, 0))) << "no ground to draw on";
    ASSERT_TRUE(session.control->globalState.GetBoolean(0)) << "the wall changed nothing";
    platform::PostMessage(session.control->ControlWindow(), platform::WM_TIMER,
                          CDuzazododiza::kAutoSaveTimer);
    session.CatchUp();
    ASSERT_TRUE(std::ifstream(BaseControl::AutoRecoveryPath())) << "the auto-save kept nothing";
    std::fflush(nullptr);
    kill(getpid(), SIGKILL);
}

}  // namespace
}  // namespace edit_sequence_gl_test
