#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DragDrop.h"
#include "platform/Messages.h"

class BaseCommandHandler;
class DragDropCommand;
class Window;

// What a drag brings, read from its data object before any command is built.
struct DropRequest {
    enum class Kind {
        kNone,
        // A catalogue item to download: `text` is its address.
        kCatalogue,
        // A colour (`text` the colour text) or a paint (`text` the alt text with a
        // material address and a colour).
        kColor,
        kPaint,
        // A plan: `text` names it on the server, or is a local path.
        kPlan,
        kLocalPlan,
        // An image: `image` its source and `pageURL` the page it came from (empty for a
        // dropped file, whose path is `image`).
        kBitmap,
    };
    Kind kind = Kind::kNone;
    std::string text;
    std::string image;
    std::string pageURL;
    // Set when the catalogue address came as plain text (a dragged link).
    bool urlDrop = false;
    // Why the data is refused, when the person is to hear it (empty otherwise).
    std::string refusal;
};

// Readers of the three formats a drop target takes; each answers false (with a trace)
// when the data names nothing it can use. `paintPrefix` is the material address that a
// dropped colour is painted with (empty for a plain colour).
bool ReadHtmlDrop(std::string_view text, const std::string& paintPrefix, DropRequest& out);
bool ReadTextDrop(std::string_view text, DropRequest& out);
bool ReadFileDrop(const std::vector<uint8_t>& data, DropRequest& out);
// Asks the data object for "HTML Format", then text, then dropped files; the first
// format it has decides.
platform::HRESULT ReadDropData(platform::IDataObject* data, const std::string& paintPrefix,
                               DropRequest& out);

// The drop target of a view window. When a drag enters the view it reads the dragged
// data and builds one drop command for it; moves go to that command, and a leave or a
// drop cancels or finishes it. The window owns the handler: its reference count only
// counts. All calls come on the control's window thread.
//
// What a drag needs from the content server (a catalogue item's description, a paint's
// material, a plan on the server; what a command fetches for itself, a piece's geometry
// or a picture, before a drop that reads it) comes on a thread of its own while the
// window goes on drawing and answering; the help box beside the pointer says that it is
// coming.
// Once it is in, the command begins at the pointer's latest place; a drag let go over the
// view before that is dropped there as it comes (a drag that comes meanwhile is not
// taken). Leaving the view, Escape or a plan that replaced the scene meanwhile end the
// wait, and what comes later is let go. A fetch that does not end within the fetch limit
// gives up, and the status bar says that the item could not be fetched.
class DragDropHandler final : public platform::IDropTarget {
public:
    explicit DragDropHandler(Window* view);
    ~DragDropHandler() override;
    DragDropHandler(const DragDropHandler&) = delete;
    DragDropHandler& operator=(const DragDropHandler&) = delete;

    // Registers the handler as the drop target of `window`; true when that worked.
    bool Register(platform::WindowHandle window);

    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }

    platform::HRESULT DragEnter(platform::IDataObject* data, uint32_t keyState,
                                platform::ScreenPoint point, uint32_t* effect) override;
    platform::HRESULT DragOver(uint32_t keyState, platform::ScreenPoint point,
                               uint32_t* effect) override;
    platform::HRESULT DragLeave() override;
    platform::HRESULT Drop(platform::IDataObject* data, uint32_t keyState,
                           platform::ScreenPoint point, uint32_t* effect) override;

    // Reads the data and builds its command, or keeps the catalogue address for the
    // download; S_OK when the drop can be taken.
    platform::HRESULT BuildDropCommand(platform::IDataObject* data);

    // Posted by a drag's fetch as it ends (wParam: its ticket) to a hidden window of the
    // handler's thread, made with the first fetch.
    static constexpr uint32_t kMsgFetchEnded = platform::WM_USER + 1;
    // What the status bar says when a drag's item did not come; it stays until the
    // person's next action in the view.
    static constexpr const char* kNotFetchedText = "The item could not be fetched from the server.";
    // What it says when a drag comes while a drop before it still waits for its item.
    static constexpr const char* kDropWaitsText =
        "An item let go before is still coming from the server: this drop was not taken.";
    // What it says when a drag carries several plan files.
    static constexpr const char* kOnePlanText =
        "Plans open one at a time: drop a single plan file.";
    // What the help box beside the pointer says while it comes.
    static constexpr const char* kFetchingText = "Fetching the item from the server...";

    // The longest a drag waits for what it fetches (15 seconds unless set otherwise).
    static std::chrono::milliseconds FetchLimit();
    static void SetFetchLimit(std::chrono::milliseconds limit);
    // Drags of the process that wait for what they fetch, over a view or let go there.
    static int WaitingDrags();

    // Ends the wait of a drag for its fetch (Escape); true when one waited.
    bool CancelWaitingDrag();
    // Whether the drag waits for what it fetches (over the view, or let go there).
    bool IsFetching() const { return wait_ != Wait::kNone; }

    BaseCommandHandler* GetCommand() const { return command_.get(); }
    const std::string& GetURL() const { return url_; }
    bool IsAccepting() const { return accepting_; }
    bool IsURLDrop() const { return urlDrop_; }

private:
    enum class Wait {
        kNone,
        // The drag is over the view, its command to begin as the fetch ends.
        kOverView,
        // It was let go over the view: the drop is made as the fetch ends.
        kDropped,
        // It was let go, and its command drops once it is ready (what it fetches itself
        // has come); the command waits in command_.
        kUntilReady,
    };
    static constexpr uintptr_t kReadyTimer = 1;
    static constexpr uint32_t kReadyLookMs = 50;

    // Starts the fetch of fetchAddress_; false (with the status bar's word) when it could
    // not start.
    bool StartFetch(uint32_t keyState, platform::ScreenPoint point);
    // The drag waits no more: a running fetch is asked to stop (without waiting for it),
    // and what it brings later is let go.
    void EndWait();
    // A fetch of a drag has ended (its ticket): what came is taken.
    void OnFetchEnded(uintptr_t ticket);
    // Begins the command made from what came, and drops it when the drag was let go.
    void BeginFetched(DragDropCommand& fetch, Wait wait);
    // Drops the command at the point, in an undo group of its own, once it is ready: at
    // once, or as a later look finds it ready (the drag's wait meanwhile).
    void DropWhenReady(uint32_t keyState, platform::ScreenPoint point,
                       uint32_t* effect = nullptr);
    // `effect` (when given) is the drop's own, as the command answers it.
    void DropNow(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect = nullptr);
    // A look of the wait for a command to be ready.
    void OnReadyTimer();
    // The hidden window of this thread through which the fetches' ends and the looks come.
    void MakeFetchWindow();
    // Says in the status bar that the item could not be fetched.
    void SayNotFetched();
    void SetWait(Wait wait);
    // Whether a drag let go over the view waits for its item: a drag that comes meanwhile
    // is not taken.
    bool DropWaits() const { return wait_ == Wait::kDropped || wait_ == Wait::kUntilReady; }
    void RestoreGlobals();
    void EndCommand();
    // The caption of the help bar beside the pointer.
    void SetHelpText(const char* text);
    // Shows the help box beside the pointer (view coordinates), or hides it.
    void ShowHelpAt(int x, int y);
    void HideHelp();

    Window* view_;
    platform::WindowHandle window_ = platform::kNoWindow;
    std::atomic<uint32_t> refs_{0};
    bool accepting_ = false;
    bool urlDrop_ = false;
    std::string url_;
    // Why the last drag's data was refused, for the status bar (empty: nothing to say).
    std::string refusal_;
    std::unique_ptr<BaseCommandHandler> command_;
    // While a fetch runs: what it fetches, for which drag, and the command it is for
    // (made already for a plan on the server; made from the description otherwise).
    DropRequest request_;
    std::string fetchAddress_;
    bool fetchDescription_ = false;
    std::unique_ptr<BaseCommandHandler> held_;
    Wait wait_ = Wait::kNone;
    uintptr_t fetchTicket_ = 0;
    uint32_t waitKeyState_ = 0;
    platform::ScreenPoint waitPoint_;
    uint64_t waitSceneGeneration_ = 0;
    std::chrono::steady_clock::time_point readyStart_;
    bool shiftMinus_ = false;
    // The running fetch and those let go that have not ended yet; each is waited for
    // before it goes, at the latest by the handler's end.
    std::vector<std::unique_ptr<DragDropCommand>> fetches_;
    // Fetches of ended commands, asked to stop, that have not ended yet: each goes once
    // it has (looked at as commands end), at the latest with the handler.
    std::vector<std::unique_ptr<DragDropCommand>> letGo_;
    platform::WindowHandle fetchWindow_ = platform::kNoWindow;
    bool saved12_ = false;
    bool saved9_ = false;
    bool globalsSaved_ = false;
};
