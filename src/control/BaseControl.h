#pragma once

#include <GL/glu.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/dialogs/DialogOwner.h"
#include "control/bars/MainProgressBar.h"
#include "control/SceneIndex.h"
#include "control/SceneState.h"
#include "control/bars/StatusBar.h"
#include "control/UndoList.h"
#include "foundation/BaseMoldingState.h"
#include "foundation/ColumnState.h"
#include "foundation/CoveringState.h"
#include "foundation/FenceState.h"
#include "foundation/GlobalState.h"
#include "foundation/LightState.h"
#include "foundation/LinkedList.h"
#include "foundation/SlabState.h"
#include "geometry/Outline.h"
#include "geometry/Vector.h"
#include "interaction/TapeMeasure.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "platform/RecursiveLock.h"
#include "platform/Window.h"
#include "render/CameraIndicatorIcon.h"

class BaseModel;
class BaseTransaction;
class DownloadCallback;
class Compass;
class KeyDataList;
class KeyDataSublist;
class Light;
class LightSource;
class Model;
class RenderableObject;
class SceneView;
class SerializableObject;
class Bitmap;
class EnvironmentObject;
class Material;
class StateObject;
class Terrain;
class Text;
class TextureList;
class TopLevelObject;
class Window;

namespace platform {
class GLContext;
class GLDrawable;
class Menu;
struct MenuNeighbours;
}  // namespace platform

// The one object of the editor that everything else reaches. It owns the scene, the
// default-settings states, the scene-state stack, the undo and redo lists, the bars of
// the control, its GLU objects, the render thread and the render lock.
//
// One control serves one process: the first one made publishes itself as the
// process's control (theControl()); a second one is refused by the control's factory
// (CreateProcessControl).
//
// The render lock is the outermost lock of the program. Every change of the scene or of
// OpenGL state, from any thread, and every render pass are bracketed by LockRender and
// UnlockRender; it is re-entrant. When a thread gives up its last hold, its OpenGL
// context is detached, so the next holder makes its own context current. Before a modal
// box, a dialog or a wait for another thread, a thread gives up all its holds
// (ReleaseRenderLockFully) and takes them back after (ReacquireRenderLock).
class BaseControl : public DialogOwner {
public:
    static constexpr int kScratchPoints = 255;
    static constexpr int kSceneStates = 10;
    static constexpr size_t kPathSize = 260;
    static constexpr int kFenceStyles = 5;
    static constexpr int kBlueprintColors = 48;
    // Size of the buffer that LoadResourceString fills.
    static constexpr size_t kResourceTextSize = 1024;

    BaseControl();
    ~BaseControl() override;

    // The process's control, or null.
    friend BaseControl* theControl();

    // For the control's class factory: makes the process's control with `make` and hands
    // it out in `*out`. E_FAIL, leaving `*out` null, when the process already has a
    // control (one made at the same time by another thread is destroyed again).
    static platform::HRESULT CreateProcessControl(const std::function<BaseControl*()>& make,
                                                  BaseControl** out);

    // Implemented by the control window.
    virtual void ShowMainProgress(bool show, intptr_t owner) = 0;
    // Asks whether the locked object should be unlocked ("Object locked", Yes/No); Yes
    // clears its lock and answers true. The render lock is given up while it asks.
    virtual bool AskUnlockObject(TopLevelObject* object);
    virtual void SetStatusText(const char* text) = 0;
    virtual void SetProgressDetail(double size, intptr_t owner) = 0;
    virtual void PostHostMessage(uint32_t command) = 0;
    virtual void QueryUserStatus() = 0;

    // Render lock.
    bool LockRender();
    bool UnlockRender();
    // Gives up every hold of the calling thread; answers how many (0 when it held none).
    // It is given up to wait for another thread (a download, a load, a person answering a
    // modal box): see WaitsWithOtherLocks.
    int ReleaseRenderLockFully();
    // Whether the calling thread, about to wait for another thread, still holds a lock of
    // the program's besides the render lock (a list's, a state's). The render thread takes
    // those inside the render lock: waiting with one held stalls it with the render lock in
    // its hands, and with it every thread the wait is for that needs the render lock (a
    // download's completion, a load). A hold found is a fault of the caller's: it is traced
    // with `what`, counted and written to the standard error as a "Lock order fault" line
    // with the stack (the first few of a process), and a test process (KIVORA_TESTING=1)
    // ends at once, so that no test passes over it. `control` may be null.
    static bool WaitsWithOtherLocks(const BaseControl* control, const char* what);
    // Such a fault, and a render lock waited for by a thread that holds a list's or a
    // state's lock (the render lock is the outermost), reported as above.
    static void ReportLockFault(const BaseControl* control, const char* what);
    // The faults reported in this process.
    static int LockFaultsFound();
    // Takes `count` holds back (nothing for 0 or less).
    void ReacquireRenderLock(int count);
    platform::RecursiveLock& RenderLock() { return renderLock; }

    // Starts the render thread running `loop`; false when it already runs.
    bool StartRenderThread(std::function<void()> loop);
    // Asks the render loop to end (under the render lock), then waits for the thread
    // with every hold of the caller given up, and takes the holds back.
    bool StopRenderThread();
    // Read by the render loop under the render lock.
    bool IsQuitRequested() const { return quitRequest.load(); }

    // Runs `work` on a thread the control owns. The flag it gets is raised when the
    // control wants it to stop; the control joins it before it goes.
    bool StartWorker(std::function<void(const std::atomic<bool>& cancel)> work);
    // Raises every worker's cancel flag and waits for them, with the caller's holds on
    // the render lock given up meanwhile.
    void CancelAndJoinWorkers();

    // Undo history. Every change recorded in it is a change of the plan: a group closed
    // with something in it, and an undo or redo that moved one, mark the plan modified
    // (GlobalState boolean 0), which the auto-save and the question at the end go by.
    void BeginUndoGroup();
    void PushTransaction(BaseTransaction* transaction);
    void EndUndoGroup();
    // Step one group back or forward under the render lock; true.
    bool Undo();
    bool Redo();
    UndoList& GetUndoList() { return undoList; }
    // While Undo or Redo puts the scene back, from the selection it clears to the records
    // it applies: what happens to an object then is the program's doing, not the person's
    // (a stair let go of then is not completed).
    bool IsRestoringUndo() const { return restoringUndo_; }

    // Uninstalls every component through the installer component.
    void Uninstall();

    // String resources: a copy of the text (empty when there is none), or the text cut
    // into `buffer` of `size` characters (answers the characters copied).
    std::string LoadResourceString(uint32_t id) const;
    size_t LoadResourceStringTo(uint32_t id, char* buffer, size_t size) const;
    // A topmost information box with the resource text and `caption`.
    platform::MessageAnswer ShowResourceMessage(uint32_t id, const char* caption);
    // The resource text with the caption "Message" and an OK button.
    platform::MessageAnswer ShowResourceMessageModal(uint32_t id);
    // Every message box of the control goes through here: the calling thread's holds on
    // the render lock are given up while the box is open and taken back after.
    platform::MessageAnswer ShowMessageBox(const platform::MessageBoxRequest& request);
    // The window the control's boxes and dialogs belong to, which they open centred over:
    // its main view; kNoWindow before it has one.
    platform::WindowHandle DialogOwner() const;
    // Message boxes and dialogs of the control open now (one may open over another).
    int QuestionsShowing() const { return questionsShowing_.load(); }
    // Brackets a modal box or dialog that waits for the person (a message box, a file,
    // font or properties dialog) on the calling thread: every hold of the render lock is
    // given up while it is open and taken back after, and help offered meanwhile (which
    // would take the keys typed into it) waits until it has closed. `control` may be null.
    class ModalScope {
    public:
        explicit ModalScope(BaseControl* control);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        BaseControl* control_;
        int held_ = 0;
    };

    // Allows (or stops) drawing of the scene by the render loop, which reads the switch
    // between its passes. The switch is atomic rather than under the render lock: the
    // lock's last release detaches the calling thread's OpenGL context, and a window
    // resized while its context is current must keep it.
    void SetRenderEnabled(bool enabled) { sceneRenderingEnabled = enabled ? 1 : 0; }

    // Running: initialised, rendering enabled and the wait screen gone.
    bool IsRunning() const;

    // The view windows as scene objects see them: the one being drawn, the one that
    // receives input and the main one; null while there is no such window.
    virtual SceneView* GetCurrentView() const;
    virtual SceneView* GetActiveView() const;
    virtual SceneView* GetMainView() const;

    // Selects or deselects every scene object.
    void SelectAll(bool selected);
    // Every scene object decides again whether the current view shows it.
    bool RebuildDisplayData();
    // After a change of units or preferences: dimensions rebuild their labels and walls
    // refresh their dimension labels.
    void RefreshTypedObjects();
    // Prepend an entry for a hidden object to the hidden queue; remove the first entry
    // of the object (false when it has none).
    void QueueHiddenObject(TopLevelObject* object);
    bool RemoveHiddenObject(TopLevelObject* object);
    // Moves every scene object by the offset under the render lock, rebuilds the display
    // data and raises the ground-floor offset (FloorState double 9) by the offset's y.
    void MoveAllObjects(const Vector& offset);
    // Makes a scene object from a plan element (or an undo record) by its kind and puts it
    // in the scene, or reads the element into the state or the object it names; answers
    // it, or null for a kind the editor cannot make.
    SerializableObject* LoadPlanObjects(const KeyDataSublist& element);
    // Tracks a pop-up menu with every hold of the calling thread on the render lock
    // given up meanwhile; answers the chosen id (0 when dismissed).
    uint32_t TrackPopupMenu(const platform::Menu& menu, int screenX = 0, int screenY = 0,
                            platform::MenuNeighbours* neighbours = nullptr);

    const char* GetContentDomain() const { return contentDomain; }
    GLUtesselator* GetTessellator() const { return tessellator; }
    GLUquadric* GetQuadric() const { return quadric; }
    LinkedList* GetWindowList() const { return windowList; }
    TextureList* GetTextureList() const { return textureList; }

    // Downloads and content addresses.
    //
    // Fetches `url` into the download cache, reporting to `callback` (may be null); when
    // that fails, tries once more after a second, unless the callback was cancelled
    // meanwhile or the server answered that it has no such file (a 4xx status). The
    // cache file's path goes into `cacheFile` (`size` characters, always terminated).
    // True when the file is in the cache. When it fails, `answered` (may be null) says
    // whether the server was reached and answered with a failing status. A local picture
    // ("file:///" and its path) is read where it lies and not tried again; its failure
    // is traced and counts as answered.
    static bool DownloadToCacheWithRetry(const char* url, char* cacheFile, size_t size,
                                         DownloadCallback* callback, bool* answered = nullptr);
    // The content domain followed by `path` in `buffer` (`size` characters), with one
    // leading '/' or '\' of the path dropped when the domain ends in '/'; an empty path
    // gives an empty text. Answers `buffer`; it is left empty, with a trace, when the path
    // or the domain is missing or the address does not fit.
    char* AttachPathToDomain(const char* path, char* buffer, size_t size) const;
    // Raises the wait screen: a load runs and the screen is fully opaque.
    void BeginBusyDisplay();

    Vector scratchPoints[kScratchPoints];
    Vector scratchPoints2[kScratchPoints];
    GlobalState globalState;
    FloorState floorState;
    WallState wallState;
    RoofState roofState;
    CounterState counterState;
    FenceState fenceState;
    CoveringState coveringState;
    ColumnState columnState;
    FogState fogState;
    BaseMoldingState baseMoldingState;
    Vector pendingOffset;
    // Scene objects taken out of the scene, destroyed by the render thread.
    LinkedList deletedObjects;
    // Destroys the objects of the deleted list one at a time, each taken off the list
    // first: a model whose download still runs gives up the render lock while it waits
    // for it, and the end of a download puts its model on this list under that lock.
    // Each goes with the main view's context current (made current again after such a
    // wait, which lets it go): its display lists and textures are freed only where a
    // context is.
    void FreeDeletedObjects();
    // Hands an object that may hold OpenGL objects (a scene object, a tracing picture) to
    // the render thread, which destroys it with the deleted objects; the caller has taken
    // it out of wherever it was.
    void DiscardObject(LinkedListObject* object);
    SceneState sceneStates[kSceneStates];
    CameraIndicatorIcon cameraIcon;
    UndoList undoList;
    // Hidden objects, newest first.
    LinkedList hiddenQueue;
    // Where the scene's walls and floors stand, kept by watching the scene; declared
    // before the scene, which reports to it until its last object is gone.
    SceneIndex sceneIndex;
    // The top-level objects of the scene; the list owns them.
    LinkedList scene;
    // Counts the times the scene was emptied (ClearScene, under the render lock): whoever
    // keeps an object of the scene past the render lock compares it before the next use.
    std::atomic<uint64_t> sceneGeneration{0};
    LinkedList secondObjectList;
    StatusBar statusBar;
    TapeMeasure tapeMeasure;
    MainProgressBar progressBar;
    LinkedList extraList;
    // View windows, the main window first; the list owns them.
    LinkedList* windowList = nullptr;
    Window* mainWindow = nullptr;
    Window* activeWindow = nullptr;
    Window* currentWindow = nullptr;
    char contentDomain[kPathSize] = {};
    char planName[kPathSize] = {};
    char bufferedFileName[kPathSize] = {};
    // Read by the render thread while the UI and load threads set them.
    std::atomic<uint8_t> loadKind{0};
    std::atomic<uint8_t> loading{0};
    std::atomic<uint8_t> initialised{0};
    std::atomic<uint8_t> sceneRenderingEnabled{1};
    std::atomic<double> waitScreenLevel{1.0};
    uint8_t lowFrameRateWarningEnabled = 1;
    double frameRate = 0.0;
    int64_t counterFrequency = 1;
    int64_t passStart = 0;
    int64_t passEnd = 0;
    // Who made an OpenGL context current last; cleared by UnlockRender.
    uint8_t currentContextCode = 0;
    // While set, LockRender traces the current contexts and detaches them first. Set by
    // the closing control while threads of its objects may still take the lock.
    std::atomic<uint8_t> glTraceRequest{0};
    int markerDisplayList = -1;
    Terrain* terrain = nullptr;
    // The sky dome (kind 2001); owned.
    EnvironmentObject* sky = nullptr;
    // The default normal map of materials without a bump map, and the default material;
    // owned, made when the control starts.
    Bitmap* normalMap = nullptr;
    Material* defaultMaterial = nullptr;
    BaseModel* fenceModels[2][kFenceStyles] = {};
    RenderableObject* arrowModels[2] = {};
    Model* doorKnobModel = nullptr;
    Compass* compass = nullptr;
    RenderableObject* activeLight = nullptr;
    // Who holds the progress bar; read by the render thread.
    std::atomic<intptr_t> progressOwner{0};
    int mapRect[4] = {};
    uint8_t arrowDisplay = 0;
    float blueprintColors[kBlueprintColors][4] = {};
    int blueprintColorScheme = 0;
    // The object whose default-settings state is being edited; null when none.
    StateObject* currentStateObject = nullptr;
    // The object that the section-plane test leaves out; null when none.
    RenderableObject* excludedObject = nullptr;

    // --- Render thread start-up ---------------------------------------------------
    // The render thread's loop (RenderLoop.cpp): OpenGL start-up on the main window,
    // the "Init" signal, then passes until the quit request. False when OpenGL failed
    // to start.
    bool RenderLoop();
    // OpenGL on the main window: its buffer, pixel format and context; the context is
    // left detached. False when no context could be made current.
    bool InitOpenGL();
    std::thread::id RenderThreadId() const { return renderThread.get_id(); }
    // Signalled once OpenGL runs. Held (initPending) until a waiter has seen it.
    platform::Event initEvent{platform::Event::Kind::AutoReset, false, "Init"};
    std::atomic<bool> initPending{false};
    // The main window's buffer and rendering context, made by the render thread.
    std::unique_ptr<platform::GLDrawable> mainDrawable;
    std::unique_ptr<platform::GLContext> mainContext;

    // ---- Render loop ----
    // Asks for the smoothed image of the active window; it is drawn while scene
    // rendering is disabled.
    void ShowAntialiasedFrame();

    // ---- What the views show ----
    // Something that a view may show has changed: the render loop draws every view on
    // its next pass, and wakes for it when it waits. Nothing has to ask for this: every
    // change of the scene or of OpenGL state is made under the render lock, and the last
    // release of that lock by any thread but the drawing one notes a change; so do the
    // control's windows after every message they handle (input, timers, commands), the
    // scripting members, downloads as they progress and end, and loads as they end.
    // Drawings that move with time (a part opening, a turning sky) note one each time
    // they draw, so that the next pass draws them again.
    void NoteViewChange();
    // Changes noted so far.
    uint64_t ViewChanges() const { return viewChanges_.load(); }
    // The changes the calling thread noted so far while it drew (inside a DrawingScope):
    // a pass that noted any drew something that the next pass draws further (a slab's
    // lists made again, a part opening, a turning sky).
    static uint64_t NotesWhileDrawing();
    // Waits until a change after `seen` has been noted, or until `until`; true when one
    // was.
    bool WaitForViewChange(uint64_t seen, std::chrono::steady_clock::time_point until);
    // While one lives, the calling thread draws: its releases of the render lock note
    // no change (the render loop's own, and a pass run by a test).
    class DrawingScope {
    public:
        DrawingScope();
        ~DrawingScope();
        DrawingScope(const DrawingScope&) = delete;
        DrawingScope& operator=(const DrawingScope&) = delete;
    };
    // While one lives, what the calling thread changes it draws itself at once, in the
    // same pass (a helper that a view sets anew for each piece it draws with it): its
    // notes are dropped, so that the change brings no further pass.
    class DrawnAtOnceScope {
    public:
        DrawnAtOnceScope();
        ~DrawnAtOnceScope();
        DrawnAtOnceScope(const DrawnAtOnceScope&) = delete;
        DrawnAtOnceScope& operator=(const DrawnAtOnceScope&) = delete;
    };
    // Set by the render loop after the main window presented a frame: the changes that
    // frame shows (ViewChanges as its pass began) and the frames it presented so far.
    std::atomic<uint64_t> shownViewChanges{0};
    std::atomic<uint64_t> mainFramesPresented{0};
    // Set by the render loop after each pass: the changes that every view window's
    // picture shows (the least ViewChanges any of them was last drawn at).
    std::atomic<uint64_t> drawnViewChanges{0};
    // 200, 100, 50 or 0 by the extensions found at start-up.
    int shadingLevel = 0;
    uint8_t radeonRenderer = 0;
    // Set by the plan-load thread when a load ends; the render thread then ends the busy
    // state and clears it.
    std::atomic<bool> loadFinished{false};
    // Set once the control's window goes: nothing waits for a plan load's turn after.
    std::atomic<bool> closing{false};
    // Set by the first pass after a finished load (and while no load has run yet); read by
    // the user-interface thread.
    std::atomic<bool> passAfterLoad{true};
    uint8_t antialiasedFrameRequest = 0;
    // Set while a window draws one pass of its smoothed frame.
    uint8_t antialiasInProgress = 0;
    // The control window's client rectangle as its last resize gave it; the resize
    // timer hands it to the view.
    platform::Rect clientRect;
    // 1.0 while a slab editor draws a preview of what it builds, else 0.0.
    double drawingPreview = 0.0;
    // Where a slab editor draws next (its drawing point): the cursor marker, shown while
    // its w is 1.0 and hidden while it is 0.0 (as it starts).
    Vector drawingPoint;
    // The grip of a selected object that moves it up and down: a pick of it as the
    // second name of a press asks for a vertical move.
    OutlinePoint liftHandle;
    // Status bar 1 of the main view counts objects, materials and selected polygons.
    uint8_t showStatistics = 0;
    // Set while a view is captured for a printed page; text labels then go into
    // textPrintItems (TextPrintObject) instead of the picture.
    uint8_t printing = 0;
    LinkedList textPrintItems;
    // The orbit target marker: where the camera orbits, drawn while the display value
    // is not 0.
    Vector orbitTarget;
    double orbitTargetDisplay = 0.0;
    // First display list of the dialog font (characters 0..127); 0 when none. Made once
    // by the render thread as OpenGL starts, with how far each character moves the
    // text along (pixels), which measures a text without drawing it.
    unsigned dialogFontList = 0;
    float dialogFontAdvances[128] = {};

    // ---- Scene-wide operations, scene-state stack and control services ----
    // (SceneOps.cpp, ControlServices.cpp)

    // Scene-state stack. Stores the main window's camera and display settings as entry
    // `index` (0..9); an entry already used is only overwritten when the user agrees.
    void SaveSceneStateAs(int index);
    // Gives the main window the camera and display settings of entry `index`; an empty
    // entry is reported to the user and changes nothing (false).
    bool GoToSceneState(int index);

    // Takes every selected scene object (and a selected trace image of the active window)
    // out of the scene as one undo group; the render thread destroys them.
    void DeleteSelectedObjects();
    // The mouse mode of every view window lets go of the object it edits.
    void ReleaseHandles();
    // Shows or hides the scene objects whose type meets `typeMask` in the active window.
    // Showing every type (TypeMask::kAllTypes) also empties the hidden queue. With
    // `showBusy` the busy cursor is up meanwhile and the display data are rebuilt.
    void SetVisibilityByTypeMask(uint64_t typeMask, bool visible, bool showBusy);
    // Shows the types when the active window hides them, else hides them.
    void ToggleVisibilityByTypeMask(uint64_t typeMask);
    // The active window's second type mask (render-state int64 1).
    void AddToSecondTypeMask(uint64_t typeMask);
    void RemoveFromSecondTypeMask(uint64_t typeMask);
    void ToggleSecondTypeMask(uint64_t typeMask);
    // Hidden queue: an entry for hidden types, newest first; the first matching entry
    // removed (false when none).
    void QueueHiddenTypes(uint64_t typeMask);
    bool RemoveHiddenTypes(uint64_t typeMask);
    // Undoes the newest hiding: shows its object or its types and drops the entry.
    void ApplyPendingVisibility();
    // Makes `light` the active light when it is on (on value 1.0) and not locked; null
    // clears the active light. False when refused.
    bool SetActiveLight(RenderableObject* light);
    // ---- Default content (DefaultContent.cpp) ----
    static constexpr char kDefaultSky[] = "plansys/defaultSky/cumulus.3c_";
    // A new sky dome from the description at `address` (a domain path or a whole
    // address) replaces the sky, the old one deleted under the render lock.
    void ReplaceSky(const char* address);
    // With a context current: the default normal map, made once and shared.
    void CreateNormalMap();
    // The default material "textures/finished_wood/cherry_blonde_im.3c_", loaded now.
    void LoadDefaultMaterial();
    // A sun from the content server when the scene has none (nothing when it gives none);
    // the sun placed, or none.
    LightSource* RestoreSun();
    // The sun when the scene has none, then the default spot light, made the active light.
    void AddDefaultLights();
    // Under the render lock: the default spot light set up (its intensity, place and
    // turn), put first in the scene and made the active light.
    void PlaceDefaultSpot(LightSource* spot);
    // What a new plan starts with besides its ground: the sun, the default spot light and
    // the sky, each null when it did not come.
    struct NewPlanContent {
        LightSource* sun = nullptr;
        LightSource* spot = nullptr;
        EnvironmentObject* sky = nullptr;
    };
    // Makes a new plan's content, fetching it on the calling thread (with no lock held)
    // and changing nothing of the plan meanwhile.
    NewPlanContent MakeNewPlanContent();
    // Under the render lock: puts content made by MakeNewPlanContent in place, as
    // AddDefaultLights and ReplaceSky do (the sun only where the scene has none), and
    // takes it over.
    void PlaceNewPlanContent(NewPlanContent& content);
    // Content made and not placed goes (its objects to the deleted-objects list).
    void DiscardNewPlanContent(NewPlanContent& content);
    // Whether the scene holds the sun (its directional light).
    bool HasSun() const;
    // Frees the default content (the caller makes a context current for the textures).
    void FreeDefaultContent();
    // The two models of each of the five fence styles (FenceState strings 2k and 2k + 1),
    // loaded now and stored as the style's pair under the render lock.
    static constexpr char kArrowModel[] = "3d/compressedfileformat/gtemp/arrow.3c_";
    void LoadFenceModels();
    // Two direction arrows (kArrowModel), ten times their size: the first hidden in every
    // view (the stairs show it), the second shown in every view.
    void LoadArrowModels();
    // Frees the fence and arrow models (the caller makes a context current).
    void FreeSharedModels();
    // The cursor marker: the control's drawing point, shown while its w is 1.0.
    void DrawCursorMarker();
    // The utility text, made by the post-create step; owned.
    Text* utilityText = nullptr;

    // Under the render lock: puts the light at the head of the scene, after the lights
    // already there, so that lights keep their order.
    void PlaceLightInScene(RenderableObject* light);
    // The first light of the scene that SetActiveLight takes (made active), or null.
    RenderableObject* FindActiveLight();
    // Whether a light of the scene is switched off or dimmed.
    bool HasSwitchedLight();
    // Selection markers, with the main window's context current for the cube's list.
    void BuildMarkerCube();
    void DrawMarker(double size);
    void DrawSelectionSphere(double radius);
    void DrawCone(int segments, double radius);
    // The blueprint colour scheme (0..5) of the control and of the slabs' children.
    void SetBlueprintColorScheme(int scheme);
    // Number of items of the scene as a user counts them: lights, dimensions and
    // moldings left out, slab children and group members counted in.
    int CountItems();
    // Offers the resource message once (as help, see OfferHelp): only while GlobalState
    // boolean `booleanSlot` is set, which it then clears. True when offered.
    bool ShowOnceMessage(uint32_t stringId, const char* caption, int booleanSlot);

    // ---- Help that waits for the person ----
    // A box that offers help (a one-time hint, a tip, the offer of hints for slow
    // drawing) never breaks what the person is doing: while a mouse button is held, a
    // mouse message is being handled or another box of the control is open, it waits,
    // and shows once the drag has had its release; `then` gets the answer. Boxes that
    // waited show one after another, in the order offered.
    void OfferHelp(const platform::MessageBoxRequest& box,
                   std::function<void(platform::MessageAnswer)> then = {});
    // A topmost information box with the resource text and `caption`, offered as help.
    void OfferResourceHelp(uint32_t id, const char* caption);
    // Whether something holds help back now (see OfferHelp).
    bool HelpMustWait() const;
    size_t HelpWaiting() const;
    // Marks a mouse message being handled on the control's thread. When the outermost
    // one ends with no button held, the help that waited shows.
    class InputScope {
    public:
        explicit InputScope(BaseControl& control);
        ~InputScope();
        InputScope(const InputScope&) = delete;
        InputScope& operator=(const InputScope&) = delete;

    private:
        BaseControl& control_;
    };
    // The main window's prompt bar shows `text` for `milliseconds`.
    void ShowTimedMessage(uint32_t milliseconds, const char* text);
    // The main window's prompt bar shows `text` until the person's next press or key in
    // the control (EndMessageUntilAction), or until another message takes its place.
    // Called with the render lock held or from the window's thread.
    void ShowMessageUntilAction(const char* text);
    // The person acts in the control: a message kept until then goes.
    void EndMessageUntilAction();
    // Even-odd test of (x, z) against the polygon of points (x in .x, z in .y).
    static bool PointInPolygon(double x, double z, const Vector* points, int count);
    // The view window with that handle becomes the active one; no other change.
    void SetActiveWindowByHandle(platform::WindowHandle handle);

    // Floors: FloorState double 4 is the current floor level, double 9 the base
    // elevation, WallState double 5 the storey height.
    // Stores the level as one undo step and shows the scene of that floor.
    void SetCurrentFloor(double level);
    // The level of the floor above (`up`) or below `elevation`, stopping at a slab top
    // that lies between; never below 1.0.
    double ElevationToFloor(double elevation, bool up);
    // The elevation at which the current floor stands.
    double GetCurrentFloorElevation() const;

    // Map window. The window itself is made and destroyed by the control window; the
    // control keeps its place between openings.
    Window* FindMapWindow() const;
    void ToggleMapWindow();
    void OpenMapWindow();
    // The map's left and top from a move of the map window.
    void SetMapOffset(int x0, int y0, int x, int y);
    // Where the map window goes on the screen (left, top, right, bottom), kept on the
    // screen; the first placement stands beside the main window, later ones follow the
    // main window's moves.
    platform::Rect PlaceMapWindow();
    // The main window's client area on the screen, and the screen's size. Headless the
    // client area starts at the origin and the screen is 1024 x 768.
    virtual platform::Rect GetMainWindowScreenRect() const;
    virtual platform::Size GetScreenSize() const;
    // Makes and destroys the floating map window (title "     Map Window", camera
    // image at `imageUrl`); null when there is no window to make.
    virtual Window* CreateMapWindow(const platform::Rect& screenRect, const char* imageUrl);
    virtual void DestroyMapWindow(Window* window);

    // Drag and drop from web pages: the browser's Internet zone must allow it.
    static bool IsDragDropAllowed();
    static bool AllowDragDrop();

    // Text and file-name utilities.
    static char ToLowerChar(char c);
    static void LowerCaseInPlace(char* text);
    // Lower-cases `a` in place, then compares it with `b`.
    static int CompareNoCase(char* a, const char* b);
    // The file name of `path` without folder, extension and a trailing "[n]" (the
    // browser cache's copy number), cut to `size`; answers `buffer`.
    static char* FileTitle(const char* path, char* buffer, size_t size);

    // Registry values under the product key.
    static bool RegistryWriteDouble(const char* folder, const char* name, double value);
    static bool RegistryReadDouble(const char* folder, const char* name, double* value);
    static bool RegistryWriteString(const char* folder, const char* name, const char* text);
    static bool RegistryReadString(const char* folder, const char* name, char* buffer, size_t size);
    static bool RegistryRemoveKey(const char* folder);
    // Three doubles name + "0", "1", "2"; reading fails at the first missing one and
    // leaves `out` as it was.
    static bool RegistryReadVector(const char* folder, const char* name, Vector& out);
    static bool RegistryWriteVector(const char* folder, const char* name, const Vector& v);

    // Draws the direction arrow when the arrow display is on.
    void DrawDirectionArrow();

    // The main window's place when the map window was last placed, and whether it was.
    platform::Rect mapAnchor;
    uint8_t mapPlaced = 0;
    Window* mapWindow = nullptr;
    // ---- end of scene-wide operations and control services ----

    // ---- Commands and keys ----
    // Set by the text editor while a text object is typed: letter shortcuts and Enter
    // are left to the text then.
    uint8_t textEntryActive = 0;
    // Keys pressed while Ctrl was held: their release is no shortcut of its own, even
    // when Ctrl went up first.
    std::bitset<256> ctrlChordKeys;
    // Flipped by F9.
    uint8_t f9Flag = 0;
    // ---- end of commands and keys ----

    // ---- Models ----
    // One more download done while a plan loads: GlobalState integer 11 grows by 1.
    void IncrementLoadProgress();

    // ---- Handles of scene objects (ObjectHandles.cpp) ----
    // The status line of the view being drawn (the control's own bar without a view).
    void ShowObjectStatus(const char* text);
    // ---- end of handles ----

    // ---- Plan files (PlanFiles.cpp) ----
    // Load kinds: an open (or idle), a cancel asked by closing, a cancel asked by the
    // user, a merge.
    static constexpr uint8_t kLoadOpen = 0;
    static constexpr uint8_t kLoadCancelByClose = 1;
    static constexpr uint8_t kLoadCancelByUser = 2;
    static constexpr uint8_t kLoadMerge = 3;
    // The mode a view returns to when a plan is opened.
    static constexpr int kDefaultMouseMode = 3;

    // Writes the scene as a plan to `path` (a buffer of `size` characters): a "kvp" or
    // "kvu" path becomes a cabinet at the "kvp" name, which is left in the buffer; any
    // other path gets the plain stream. The new file replaces the old one only once it
    // is whole. Unless `autoRecovery`, a failure is shown to the user and a success
    // makes the path the plan's name. False when nothing was saved.
    bool WriteSceneGraphFile(char* path, size_t size, bool autoRecovery);
    // Writes "restore.kvp" in the temporary folder while the plan is modified, with the
    // plan's name inside it ("Untitled" for a plan saved nowhere yet). The file replaces
    // the one before only once it is whole, so a program ended at any moment leaves the
    // file before or this one, each holding its own plan's name.
    bool WriteAutoRecoveryFile();
    // The auto-recovery file's path: "restore.kvp" in the temporary folder.
    static std::string AutoRecoveryPath();
    // Auto-saves put off in a row because a mouse button was held (the auto-save timer
    // counts them on the control's thread and writes anyway past its bound).
    int autoSavePutOffs = 0;
    // What a start finds in the auto-recovery file that a run before left.
    struct AutoRecoveryCheck {
        // Worth offering: a whole plan (its stream read to its closing byte) that is its
        // plan's newest state: the plan is saved nowhere, or its file is gone, or that file
        // was not written after the auto-recovery file.
        bool offer = false;
        // The path of the plan it holds, or "Untitled".
        std::string planName;
        // A save that was ended before it removed the file had put its plan in place: the
        // file holds less than that plan, and goes.
        bool saved = false;
    };
    static AutoRecoveryCheck ExamineAutoRecoveryFile();
    // Where the start stands with the auto-recovery file that a run before left: not
    // looked at yet, to be offered (the previous run did not end cleanly and the person
    // has not answered yet), or settled (nothing was left to offer, or the person
    // answered). Until it is settled, that file is never removed.
    enum class RecoveryOffer : uint8_t { kNotLooked, kPending, kSettled };
    std::atomic<RecoveryOffer> recoveryOffer{RecoveryOffer::kNotLooked};
    // Removes the auto-recovery file once the start's offer is settled: its changes were
    // saved (an explicit save), or given up (No to saving them, an end that keeps nothing).
    // The note a save made of it goes after it.
    void DiscardAutoRecoveryFile();
    // Removes the note a save makes of the auto-recovery file it makes older.
    static void ForgetSaveNote();
    // The person answered No to saving the plan's changes for an operation that is to
    // replace the plan. The changes are given up only once a new plan is in place: until
    // then the plan stays modified (a later question asks again) and the auto-recovery
    // file keeps them. The operation that asked clears this when it ends.
    std::atomic<bool> changesGivenUp{false};
    // Set by an open in place of the plan shown, for its load: that empties the scene and
    // names the plan once the file is found whole, and then removes the auto-recovery
    // file of changes given up for it.
    std::atomic<bool> loadReplacesScene{false};
    std::atomic<bool> loadReplacesGivenUpChanges{false};
    // Set for the load of a dropped or web plan once the save question before it was
    // answered (Yes that saved, or No): only then may it take the place of a scene that
    // holds more than lights.
    std::atomic<bool> droppedPlanAnswered{false};
    // Changes given up for good (the control closes without them): the plan is no longer
    // modified and its auto-recovery file goes.
    void GiveUpChanges();
    // Clears the modified flag, puts the path first in the recent files and makes its
    // title (PlanTitle) the plan's title.
    void SetPlanName(const char* path);
    // Takes every object out of the scene and empties the undo lists, the main window's
    // view undo lists and the extra list; the scene states become unused.
    void ClearScene();
    // Elements (in sublists too, but not inside "ObjectInformation") whose key holds
    // "URL", "Url" or "url" and whose value is not empty.
    static int CountDownloads(const KeyDataList& list);
    // Opens the plan at `path` on the calling thread. With `checkMerge` (a dropped or
    // web plan) the plan replaces the scene, merges as one group, or is added, by what
    // it holds; it asks nothing itself, and replaces a scene that holds more than lights
    // only when the save question was answered before it (see StartDroppedPlanLoad).
    // Answers the group a merge made, or null.
    SerializableObject* LoadPlanFile(const char* path, bool checkMerge);
    // Plan loads run one at a time: whoever starts one takes the turn before it changes
    // the scene, and the load's thread gives it back when it ends. Waits (when `wait`)
    // with every hold on the render lock given up, serving the window thread's messages;
    // false when the control goes meanwhile, or without `wait` when a load runs.
    bool TakePlanLoadTurn(bool wait = true);
    // Whether a plan load (or the wizard's house) has the turn now.
    bool PlanLoadRuns() const { return planLoadTurnTaken.load(); }
    // Runs `work` on a thread of its own and waits for its end while this thread serves
    // its messages, with every hold on the render lock given up meanwhile and taken back
    // after: the views go on drawing and the window answering while `work` waits on the
    // network (a modal step: the caller keeps out what must not happen meanwhile). Once
    // `stop` answers true, looked at while waiting, `onStop` asks the work to end (again
    // at every look after); the wait always ends with the work's thread ended.
    void WaitServingMessages(const std::function<void()>& work, const std::function<bool()>& stop,
                             const std::function<void()>& onStop);
    // Runs `load` on a worker with the turn taken, and gives the turn back when it ends,
    // or at once when no worker starts (false then).
    bool StartPlanLoadWorker(std::function<void(const std::atomic<bool>& cancel)> load);
    // Starts the plan-load thread on a copy of `path` with the turn taken, as above.
    bool StartPlanLoadThread(const char* path);
    // What a dropped or web plan at `path` would do, read from the file before it loads:
    // take the place of the scene (it holds more than one object that counts), and ask
    // first whether to save the scene, since that holds more than lights and is not this
    // plan, shown unchanged. A file that is no whole plan does neither (its load says so).
    struct DroppedPlanJudgement {
        bool replaces = false;
        bool asksFirst = false;
    };
    DroppedPlanJudgement JudgeDroppedPlan(const char* path);
    // Loads the dropped or web plan at `path` on a worker, the turn taken by the caller:
    // one group merges, more objects take the place of the scene, which one that holds
    // more than lights does only when the save question was `answered` for this load
    // (the changes given up by a No in the caller's SaveQuestionScope go once it is in
    // their place). `ended` runs on the worker with the group a merge made. False when no
    // worker started.
    bool StartDroppedPlanLoad(const std::string& path, bool answered,
                              std::function<void(SerializableObject*)> ended);
    // Starts loading the plan at `path` in place of the scene: the load empties it and
    // the path becomes the plan's name once the file is found whole. False when the load
    // could not start; the plan and its name stay as they were then, and when the file
    // cannot be read.
    bool ReplaceSceneWithPlan(const char* path);
    // Sets the current floor (FloorState double 4) without an undo step.
    void SetFloorLevel(double level);
    // The plan's save, save-as, open and merge commands. The control window's scripting
    // members of the same names are these.
    virtual platform::HRESULT SavePlanAs();
    virtual platform::HRESULT SavePlan();
    // Saves the plan under a name the person chooses (with `chooseName`, or when it has
    // none) or under its own; true once the file is written (false when the dialog was
    // cancelled or the file could not be written).
    bool SavePlanFile(bool chooseName);
    // A plan fetched from an address is opened from its copy in the download cache, a
    // file the program keeps for itself: such a plan is saved only where the person
    // chooses (Save As, starting with the address's file name in the documents folder),
    // its title is that name and its auto-recovery copy names no plan. Whoever fetches a
    // plan notes where it came from; from any thread.
    void NoteFetchedPlan(const std::string& cached, const std::string& address);
    static bool IsFetchedCopy(const char* path);
    // The title of the plan at `path`: the address's file name for a fetched copy (its
    // own name when the address is not known), else the file's own title.
    std::string PlanTitle(const char* path);
    std::mutex fetchedPlansMutex;
    std::vector<std::pair<std::string, std::string>> fetchedPlans;
    virtual platform::HRESULT LoadPlan();
    virtual platform::HRESULT MergePlan();
    // Signalled when a cancelled load has ended; the control window waits for it.
    virtual void SignalPlanLoadDone() {}
    // Closes every saved-view window (the map among them); the window list keeps only the
    // main view. Called without the render lock: the windows take it as they go.
    virtual void CloseSavedViewWindows() {}
    // Every light at the head of the scene whose shadows are on makes its depth map again.
    void RefreshShadowMaps();
    // Starts an empty, unnamed plan (also after the user cancelled a load): the scene
    // and the undo lists emptied, the title "Untitled", nothing modified. The control
    // window resets its windows and states as well.
    virtual platform::HRESULT OpenNewPlan();
    // The host's window shows the plan's title (GlobalState string 0) again; from any
    // thread. The control window does it.
    virtual void ShowPlanTitle() {}
    // The titles of the recent files, command ids 111 to 119; the view menus show it
    // under "Recent Files".
    platform::Menu* GetRecentFilesMenu() const { return recentFilesMenu.get(); }
    std::unique_ptr<platform::Menu> recentFilesMenu;
    // While a merge loads: the scene as it was, set aside. Merged objects whose ids it
    // holds take fresh ones before they join.
    LinkedList* mergeSetAside = nullptr;
    // Objects that the load running now left out for values they cannot be made with.
    std::atomic<int> skippedPlanObjects{0};
    // While the auto-recovery file loads: the name its plan had. The recovered plan takes
    // that name once it has loaded whole and counts as changed (it is saved nowhere), so
    // that nothing replaces it without asking; until then the plan is untitled.
    std::string recoveredPlanName;
    // A download of `address` whose server could not be reached; while a plan loads,
    // its different addresses are counted, and the person hears how many when it ends
    // (the pieces stay in the plan with their keys). From any thread.
    void NoteUnfetched(const char* address);
    // Whether the plan loading now could not fetch `address` already: the load does not
    // ask the server for it again.
    bool IsUnfetched(const char* address);
    std::mutex unfetchedMutex;
    std::vector<std::string> unfetchedAddresses;
    std::atomic<bool> countingUnfetched{false};
    // ---- end of plan files ----

private:
    // Shows the help that waited while nothing holds it back (not within itself).
    void ShowWaitingHelp();
    // A press that reached the view while a box of help was open (it was on its way when
    // the box opened) lost its release to the box: the mode ends it as that release would,
    // where the pointer was last seen.
    void EndPressTakenByBox();

    // Counted by ModalScope, from any thread.
    std::atomic<int> questionsShowing_{0};
    struct WaitingHelp {
        platform::MessageBoxRequest box;
        std::function<void(platform::MessageAnswer)> then;
    };
    mutable std::mutex helpMutex_;
    std::vector<WaitingHelp> waitingHelp_;
    // Mouse messages being handled (the control's thread only), and whether waiting help
    // is showing now.
    int inputDepth_ = 0;
    // A message of the prompt bar waits for the person's next action.
    std::atomic<bool> messageUntilAction_{false};
    bool showingHelp_ = false;
    bool restoringUndo_ = false;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Waits for `thread` with every hold of the caller on the render lock given up.
    void JoinUnlocked(std::thread& thread);

    TextureList* textureList = nullptr;
    GLUtesselator* tessellator = nullptr;
    GLUquadric* quadric = nullptr;
    std::thread renderThread;
    std::atomic<bool> quitRequest{false};
    std::mutex workersMutex;
    std::vector<Worker> workers;
    std::atomic<bool> planLoadTurnTaken{false};
    void GivePlanLoadTurnBack() { planLoadTurnTaken = false; }
    bool published = false;
    std::atomic<uint64_t> viewChanges_{0};
    // Threads wait on these for a change; a change wakes them only while one waits.
    std::atomic<int> viewChangeWaiters_{0};
    std::mutex viewChangeMutex_;
    std::condition_variable viewChangeWake_;
    mutable platform::RecursiveLock renderLock;
};

// Around an operation that asks the save question and may then replace the plan: a No
// given inside counts for this operation alone. When it ends, replaced or not, the
// answer is forgotten, and that of an operation it interrupted (from a modal loop) is
// back.
class SaveQuestionScope {
public:
    explicit SaveQuestionScope(BaseControl& control)
        : control_(control), outer_(control.changesGivenUp.exchange(false)) {}
    ~SaveQuestionScope() { control_.changesGivenUp = outer_; }
    SaveQuestionScope(const SaveQuestionScope&) = delete;
    SaveQuestionScope& operator=(const SaveQuestionScope&) = delete;

private:
    BaseControl& control_;
    const bool outer_;
};

BaseControl* theControl();
