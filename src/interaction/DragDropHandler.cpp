#include "interaction/DragDropHandler.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/BaseCommandHandler.h"
#include "interaction/BitmapDropCommand.h"
#include "interaction/ColorCommand.h"
#include "interaction/DragDropCommand.h"
#include "interaction/KivoraDropCommand.h"
#include "interaction/PaintCommand.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "render/Window.h"

namespace {

// The last point any drop target passed on to its command.
int lastDragX = -1;
int lastDragY = -1;

std::atomic<int64_t> fetchLimitMs{15000};
std::atomic<int> waitingDrags{0};
// Tickets of the fetches of every handler: a fetch's end names its own.
std::atomic<uintptr_t> lastTicket{0};

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void LowerInPlace(std::string& text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Tokens of a text in the manner of a C tokenizer: delimiters before a token are skipped,
// the token runs to the next delimiter, which is consumed.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    // False at the end of the text.
    bool Next(std::string_view delimiters, std::string_view& token) {
        while (pos_ < text_.size() && delimiters.find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        if (pos_ >= text_.size()) return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && delimiters.find(text_[pos_]) == std::string_view::npos)
            ++pos_;
        token = text_.substr(start, pos_ - start);
        if (pos_ < text_.size()) ++pos_;
        return true;
    }
    // An attribute's value behind its name: blanks and '=' before it are skipped; a quoted
    // value runs to its closing quote, an unquoted one to a blank or the tag's end. False
    // at the end of the text or the tag.
    bool Value(std::string_view& value) {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '=' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
        if (pos_ >= text_.size() || text_[pos_] == '>') return false;
        const char quote = text_[pos_];
        if (quote == '"' || quote == '\'') {
            const size_t start = ++pos_;
            const size_t end = text_.find(quote, start);
            value = text_.substr(start, (end == std::string_view::npos ? text_.size() : end) - start);
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            return true;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '>' &&
               text_[pos_] != '\n' && text_[pos_] != '\r')
            ++pos_;
        value = text_.substr(start, pos_ - start);
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The text of a data block up to its first NUL.
std::string_view AsText(const std::vector<uint8_t>& data) {
    if (data.empty()) return std::string_view();
    const char* begin = reinterpret_cast<const char*>(data.data());
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, data.size()));
    return std::string_view(begin, nul ? static_cast<size_t>(nul - begin) : data.size());
}

uint32_t HtmlFormat() {
    static const uint32_t format = platform::RegisterClipboardFormat("HTML Format");
    return format;
}

}  // namespace

// ---- Readers of the drag data ---------------------------------------------------------

bool ReadHtmlDrop(std::string_view text, const std::string& paintPrefix, DropRequest& out) {
    out = DropRequest();
    TraceWrite("HTML format detected.");
    const size_t source = text.find("SourceURL");
    size_t tag = text.find("<IMG");
    if (tag == std::string_view::npos) tag = text.find("<img");
    if (tag == std::string_view::npos) return false;
    TraceWrite("Image tag detected.");

    Tokens tokens(text.substr(tag + 4));
    std::string alt;
    std::string src;
    bool hasSource = false;
    std::string_view token;
    bool first = true;
    while (
        tokens.Next(first ? std::string_view(" =>\"\n\r") : std::string_view("< =\n\r\""), token)) {
        first = false;
        if (token.front() == '>' || token.back() == '>') break;
        // A value ends with its quotes, or at a blank or the tag's end: the tag's last
        // attribute takes nothing of the markup behind the tag.
        if (EqualsNoCase(token, "alt")) {
            std::string_view value;
            if (!tokens.Value(value)) break;
            alt.assign(value);
        } else if (EqualsNoCase(token, "src")) {
            std::string_view value;
            if (!tokens.Value(value)) break;
            src.assign(value);
            hasSource = true;
        }
    }
    if (alt.empty() && !hasSource) {
        TraceWrite("Image tag without alt text or source.");
        return false;
    }
    TraceWrite("Alt tag.");
    TraceWrite(alt.c_str());
    TraceWrite("Src tag:");
    TraceWrite(src.c_str());

    LowerInPlace(alt);
    if (Contains(alt, "color;") && Contains(alt, "3c_")) {
        out.kind = DropRequest::Kind::kPaint;
        out.text = alt;
        return true;
    }
    if (alt.compare(0, 5, "color") == 0) {
        if (!paintPrefix.empty()) {
            out.kind = DropRequest::Kind::kPaint;
            out.text = paintPrefix + ";" + alt;
        } else {
            out.kind = DropRequest::Kind::kColor;
            out.text = alt;
        }
        return true;
    }
    if (Contains(alt, "3c_")) {
        out.kind = DropRequest::Kind::kCatalogue;
        out.text = alt;
        return true;
    }
    if (Contains(alt, "kvr") || Contains(alt, "kvp")) {
        out.kind = DropRequest::Kind::kPlan;
        out.text = alt;
        return true;
    }
    if (hasSource && !src.empty()) {
        if (source == std::string_view::npos) {
            TraceWrite("Image without a SourceURL refused.");
            return false;
        }
        Tokens field(text.substr(source));
        std::string_view page;
        constexpr size_t kFieldName = sizeof "SourceURL:" - 1;
        if (!field.Next("< =\n\r\"", page) || page.size() <= kFieldName) {
            TraceWrite("Image with an empty SourceURL refused.");
            return false;
        }
        out.kind = DropRequest::Kind::kBitmap;
        out.pageURL.assign(page.substr(kFieldName));
        out.image = src;
        TraceWrite("Source URL:");
        TraceWrite(out.pageURL.c_str());
        return true;
    }
    return false;
}

bool ReadTextDrop(std::string_view text, DropRequest& out) {
    out = DropRequest();
    std::string url;
    const size_t marker = text.find("&kvr=");
    if (marker != std::string_view::npos) {
        std::string_view rest = text.substr(marker + 5);
        url.assign(rest.substr(0, rest.find('&')));
    } else {
        const size_t first = text.find('?');
        if (first != std::string_view::npos) {
            std::string_view rest = text.substr(first + 1);
            std::string_view part = rest.substr(0, rest.find('?'));
            if (!part.empty() && (Contains(part, "3c_") || Contains(part, "3C_"))) url.assign(part);
        }
    }
    if (url.empty()) {
        // A link to a plan on a page (a browser's dragged link: its address alone, or on
        // the first line before its title) is taken as the page's plan link is.
        std::string_view link = text.substr(0, text.find_first_of("\r\n"));
        while (!link.empty() && link.front() == ' ') link.remove_prefix(1);
        while (!link.empty() && link.back() == ' ') link.remove_suffix(1);
        const bool address = link.size() > 8 && (strncasecmp(link.data(), "http://", 7) == 0 ||
                                                 strncasecmp(link.data(), "https://", 8) == 0);
        // A plan's address: its path (before a query or a fragment) ends in ".kvp" or
        // ".kvr".
        std::string path(link.substr(0, link.find_first_of("?#")));
        LowerInPlace(path);
        const bool plan = path.size() > 4 && (path.compare(path.size() - 4, 4, ".kvp") == 0 ||
                                              path.compare(path.size() - 4, 4, ".kvr") == 0);
        if (address && plan && link.find_first_of(" <>\"") == std::string_view::npos) {
            out.kind = DropRequest::Kind::kPlan;
            out.text.assign(link);
            return true;
        }
        TraceWrite("Dropped text names no catalogue item.");
        return false;
    }
    out.kind = DropRequest::Kind::kCatalogue;
    out.text = std::move(url);
    out.urlDrop = true;
    return true;
}

bool ReadFileDrop(const std::vector<uint8_t>& data, DropRequest& out) {
    out = DropRequest();
    const std::vector<std::string> files = platform::DroppedFiles(data);
    if (files.empty()) {
        TraceWrite("No dropped file.");
        return false;
    }
    auto isPlan = [](const std::string& name) {
        return name.size() >= 3 && EqualsNoCase(std::string_view(name).substr(name.size() - 3), "kvp");
    };
    // Plans open one at a time: a drag of several would open only one, and leave the
    // others unsaid.
    if (std::count_if(files.begin(), files.end(), isPlan) > 1) {
        TraceWrite("Several plan files dropped: refused.");
        out.refusal = DragDropHandler::kOnePlanText;
        return false;
    }
    const std::string& path = files.back();
    if (isPlan(path)) {
        out.kind = DropRequest::Kind::kLocalPlan;
        out.text = path;
    } else {
        out.kind = DropRequest::Kind::kBitmap;
        out.image = path;
    }
    return true;
}

platform::HRESULT ReadDropData(platform::IDataObject* data, const std::string& paintPrefix,
                               DropRequest& out) {
    out = DropRequest();
    if (!data) return platform::E_FAIL;
    std::vector<uint8_t> bytes;
    if (data->GetData(HtmlFormat(), &bytes) == platform::S_OK) {
        // A browser's dragged link carries its anchor, with no picture, beside its address
        // as text: the text says what it names.
        const std::string_view html = AsText(bytes);
        const bool picture = html.find("<img") != std::string_view::npos ||
                             html.find("<IMG") != std::string_view::npos;
        if (picture || data->QueryGetData(platform::CF_TEXT) != platform::S_OK)
            return ReadHtmlDrop(html, paintPrefix, out) ? platform::S_OK : platform::E_FAIL;
    }
    if (data->GetData(platform::CF_TEXT, &bytes) == platform::S_OK)
        return ReadTextDrop(AsText(bytes), out) ? platform::S_OK : platform::E_FAIL;
    const platform::HRESULT files = data->GetData(platform::CF_HDROP, &bytes);
    if (files != platform::S_OK) return files;
    return ReadFileDrop(bytes, out) ? platform::S_OK : platform::E_FAIL;
}

// ---- DragDropHandler ------------------------------------------------------------------

DragDropHandler::DragDropHandler(Window* view) : view_(view) {}

DragDropHandler::~DragDropHandler() {
    EndWait();
    EndCommand();
    // Every fetch is asked to stop first, then each is waited for.
    for (const auto& fetch : fetches_) fetch->Cancel();
    fetches_.clear();
    letGo_.clear();
    if (fetchWindow_ != platform::kNoWindow) platform::DestroyWindow(fetchWindow_);
    // The registry holds a reference to the handler until it is revoked, window or not.
    if (window_ != platform::kNoWindow) platform::RevokeDragDrop(window_);
}

bool DragDropHandler::Register(platform::WindowHandle window) {
    if (window_ != platform::kNoWindow) platform::RevokeDragDrop(window_);
    window_ = window;
    const bool registered = platform::RegisterDragDrop(window, this) == platform::S_OK;
    if (!registered) window_ = platform::kNoWindow;
    return registered;
}

platform::HRESULT DragDropHandler::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    if (iid == platform::IUnknown::kIid || iid == platform::IDropTarget::kIid) {
        AddRef();
        *out = static_cast<platform::IDropTarget*>(this);
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

platform::HRESULT DragDropHandler::BuildDropCommand(platform::IDataObject* data) {
    BaseControl* control = theControl();
    const std::string paintPrefix = control ? control->globalState.GetString(4) : std::string();
    DropRequest request;
    url_.clear();
    fetchAddress_.clear();
    fetchDescription_ = false;
    held_.reset();
    const platform::HRESULT read = ReadDropData(data, paintPrefix, request);
    refusal_ = request.refusal;
    if (read != platform::S_OK) return read;

    switch (request.kind) {
        case DropRequest::Kind::kCatalogue:
            url_ = request.text;
            urlDrop_ = request.urlDrop;
            // The description comes first; the command is made from it.
            fetchAddress_ = request.text;
            fetchDescription_ = true;
            break;
        case DropRequest::Kind::kColor:
            command_ = std::make_unique<ColorCommand>(request.text.c_str());
            break;
        case DropRequest::Kind::kPaint:
            fetchAddress_ = PaintCommand::MaterialAddress(request.text.c_str());
            if (fetchAddress_.empty())
                command_ = std::make_unique<PaintCommand>(request.text.c_str(), nullptr, "");
            else
                fetchDescription_ = true;
            break;
        case DropRequest::Kind::kBitmap:
            // A page's picture comes on the command's own fetch, where it is needed.
            command_ = std::make_unique<BitmapDropCommand>(
                request.pageURL.empty() ? nullptr : request.pageURL.c_str(), request.image.c_str());
            break;
        case DropRequest::Kind::kPlan:
        case DropRequest::Kind::kLocalPlan: {
            auto plan = std::make_unique<KivoraDropCommand>(
                request.text.c_str(), request.kind == DropRequest::Kind::kLocalPlan);
            // A plan on the server is fetched before the command reads it.
            if (!plan->IsLocalFile() && !plan->GetPlanURL().empty()) {
                fetchAddress_ = plan->GetPlanURL();
                held_ = std::move(plan);
            } else {
                command_ = std::move(plan);
            }
            break;
        }
        case DropRequest::Kind::kNone:
            return platform::E_FAIL;
    }
    request_ = std::move(request);
    return platform::S_OK;
}

std::chrono::milliseconds DragDropHandler::FetchLimit() {
    return std::chrono::milliseconds(fetchLimitMs.load());
}

void DragDropHandler::SetFetchLimit(std::chrono::milliseconds limit) {
    fetchLimitMs = limit.count();
}

int DragDropHandler::WaitingDrags() {
    return waitingDrags.load();
}

void DragDropHandler::SetWait(Wait wait) {
    if ((wait_ == Wait::kNone) != (wait == Wait::kNone))
        waitingDrags += wait == Wait::kNone ? -1 : 1;
    wait_ = wait;
}

void DragDropHandler::MakeFetchWindow() {
    if (fetchWindow_ != platform::kNoWindow) return;
    platform::WindowCreateInfo info;
    info.proc = [this](platform::WindowHandle w, uint32_t message, platform::WParam wParam,
                       platform::LParam lParam) -> platform::LResult {
        if (message == kMsgFetchEnded) {
            OnFetchEnded(static_cast<uintptr_t>(wParam));
            return 0;
        }
        if (message == platform::WM_TIMER && wParam == kReadyTimer) {
            OnReadyTimer();
            return 0;
        }
        return platform::DefaultWindowProc(w, message, wParam, lParam);
    };
    fetchWindow_ = platform::CreateWindow(info);
}

bool DragDropHandler::StartFetch(uint32_t keyState, platform::ScreenPoint point) {
    MakeFetchWindow();
    const uintptr_t ticket = ++lastTicket;
    auto fetch = std::make_unique<DragDropCommand>(
        fetchWindow_, kMsgFetchEnded, ticket,
        fetchDescription_ ? DragDropCommand::Content::kDescription
                          : DragDropCommand::Content::kFile,
        FetchLimit());
    if (!fetch->Fetch(fetchAddress_.c_str())) {
        held_.reset();
        SayNotFetched();
        return false;
    }
    fetches_.push_back(std::move(fetch));
    fetchTicket_ = ticket;
    waitKeyState_ = keyState;
    waitPoint_ = point;
    BaseControl* control = theControl();
    waitSceneGeneration_ = control ? control->sceneGeneration.load() : 0;
    // Read as the drag came in, as a catalogue item's kind has always been.
    shiftMinus_ =
        platform::IsKeyDown(platform::VK_SHIFT) && platform::IsKeyDown(platform::VK_OEM_MINUS);
    SetWait(Wait::kOverView);
    SetHelpText(kFetchingText);
    return true;
}

void DragDropHandler::EndWait() {
    if (wait_ == Wait::kNone) return;
    if (wait_ == Wait::kUntilReady) {
        platform::KillTimer(fetchWindow_, kReadyTimer);
        SetWait(Wait::kNone);
        // The command that waited to drop is a cancelled one.
        if (command_) {
            command_->Cancel();
            EndCommand();
        }
        return;
    }
    for (const auto& fetch : fetches_)
        if (fetch->Ticket() == fetchTicket_) fetch->Cancel();
    fetchTicket_ = 0;
    held_.reset();
    SetWait(Wait::kNone);
}

bool DragDropHandler::CancelWaitingDrag() {
    if (wait_ == Wait::kNone) return false;
    TraceWrite("The drag's wait for its item was ended");
    EndWait();
    SetHelpText("");
    HideHelp();
    return true;
}

void DragDropHandler::SayNotFetched() {
    BaseControl* control = theControl();
    if (!control || !control->mainWindow) return;
    // The render thread draws the status bar: its words change under the lock.
    RenderLockScope hold(control);
    control->ShowMessageUntilAction(kNotFetchedText);
}

void DragDropHandler::OnFetchEnded(uintptr_t ticket) {
    auto found = std::find_if(fetches_.begin(), fetches_.end(),
                              [ticket](const auto& fetch) { return fetch->Ticket() == ticket; });
    if (found == fetches_.end()) return;
    std::unique_ptr<DragDropCommand> fetch = std::move(*found);
    fetches_.erase(found);
    // Its thread told of its end as its last step: this wait is over at once.
    fetch->WaitForDownload();
    if (ticket != fetchTicket_ || wait_ == Wait::kNone) return;
    const Wait wait = wait_;
    fetchTicket_ = 0;
    SetWait(Wait::kNone);
    BeginFetched(*fetch, wait);
}

void DragDropHandler::BeginFetched(DragDropCommand& fetch, Wait wait) {
    BaseControl* control = theControl();
    std::unique_ptr<BaseCommandHandler> held = std::move(held_);
    auto endHelp = [&] {
        SetHelpText("");
        if (wait == Wait::kDropped) HideHelp();
    };
    if (!control) return;
    if (!fetch.Arrived()) {
        theTrace().WriteFormat(fetch.TimedOut() ? "Not fetched in time for the drag: %.200s"
                                                : "Not fetched for the drag: %.200s",
                               fetch.GetURL());
        endHelp();
        SayNotFetched();
        return;
    }
    if (control->sceneGeneration != waitSceneGeneration_) {
        // Another plan took the scene's place meanwhile: the drag was into the one before.
        TraceWrite("The scene was replaced while the drag's item came; nothing is placed");
        endHelp();
        return;
    }
    std::unique_ptr<BaseCommandHandler> command;
    if (!fetchDescription_) {
        command = std::move(held);
    } else if (std::unique_ptr<KeyDataList> description = fetch.TakeDescription()) {
        if (request_.kind == DropRequest::Kind::kPaint)
            command = std::make_unique<PaintCommand>(request_.text.c_str(), description.get(),
                                                     fetch.GetHostPart());
        else
            command = MakeCatalogueCommand(*description, fetch.GetHostPart(), shiftMinus_);
    }
    command_ = std::move(command);
    if (!command_) {
        endHelp();
        return;
    }
    uint32_t effect = urlDrop_ ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_COPY;
    command_->Begin(waitKeyState_, waitPoint_, &effect);
    if (effect == platform::DROPEFFECT_NONE) {
        // The command refused what came (it says why): nothing is dropped.
        accepting_ = false;
        endHelp();
        if (wait != Wait::kOverView) {
            command_->Cancel();
            EndCommand();
        }
        return;
    }
    if (wait == Wait::kOverView) {
        // The next move reaches the command, wherever the pointer rests.
        lastDragX = lastDragY = -1;
        if (view_) {
            int x = 0;
            int y = 0;
            BaseCommandHandler::ScreenToClient(*view_, waitPoint_, x, y);
            SetHelpText(command_->LastPrompt().c_str());
            ShowHelpAt(x, y);
        }
        return;
    }
    // Let go over the view before the item came: it is dropped where it was let go, as
    // a drag that moved there and dropped.
    endHelp();
    effect = platform::DROPEFFECT_COPY;
    command_->DragOver(waitKeyState_, waitPoint_, &effect);
    if (effect == platform::DROPEFFECT_NONE) {
        command_->Cancel();
        EndCommand();
        return;
    }
    DropWhenReady(waitKeyState_, waitPoint_);
}

void DragDropHandler::DropWhenReady(uint32_t keyState, platform::ScreenPoint point,
                                    uint32_t* effect) {
    if (!command_) return;
    if (command_->Ready(point)) {
        DropNow(keyState, point, effect);
        return;
    }
    // What the command fetches itself has not come: the drop is made once it has, the
    // window answering meanwhile; the help box stays where it was let go and says so.
    MakeFetchWindow();
    waitKeyState_ = keyState;
    waitPoint_ = point;
    readyStart_ = std::chrono::steady_clock::now();
    SetWait(Wait::kUntilReady);
    SetHelpText(kFetchingText);
    if (view_) {
        int x = 0;
        int y = 0;
        BaseCommandHandler::ScreenToClient(*view_, point, x, y);
        ShowHelpAt(x, y);
    }
    platform::SetTimer(fetchWindow_, kReadyTimer, kReadyLookMs);
}

void DragDropHandler::OnReadyTimer() {
    if (wait_ != Wait::kUntilReady || !command_) {
        platform::KillTimer(fetchWindow_, kReadyTimer);
        return;
    }
    const bool ready = command_->Ready(waitPoint_);
    // The wait counts from the drop, or from the last bytes of what the command fetches:
    // a large file that goes on coming is waited for.
    const auto since = std::max(readyStart_, command_->LastProgress());
    if (!ready && std::chrono::steady_clock::now() < since + FetchLimit()) return;
    platform::KillTimer(fetchWindow_, kReadyTimer);
    SetWait(Wait::kNone);
    SetHelpText("");
    HideHelp();
    if (ready) {
        DropNow(waitKeyState_, waitPoint_);
        return;
    }
    TraceWrite("What the dropped item needs did not come in time; nothing is placed");
    command_->Cancel();
    EndCommand();
    SayNotFetched();
}

void DragDropHandler::DropNow(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    if (!control || !command_) return;
    uint32_t later = platform::DROPEFFECT_COPY;
    if (!effect) effect = &later;
    *effect = urlDrop_ ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_COPY;
    if (command_->DropChangesPlan()) control->globalState.SetBoolean(0, true);
    control->BeginUndoGroup();
    command_->Drop(keyState, point, effect);
    control->EndUndoGroup();
    EndCommand();
    accepting_ = false;
}

void DragDropHandler::RestoreGlobals() {
    BaseControl* control = theControl();
    if (!control || !globalsSaved_) return;
    control->globalState.SetBoolean(12, saved12_);
    control->globalState.SetBoolean(9, saved9_);
    globalsSaved_ = false;
}

void DragDropHandler::EndCommand() {
    // What the command still fetches is let go without a wait on this thread.
    if (command_) {
        while (std::unique_ptr<DragDropCommand> fetch = command_->TakeFetch()) {
            fetch->Cancel();
            letGo_.push_back(std::move(fetch));
        }
    }
    command_.reset();
    std::erase_if(letGo_, [](const auto& fetch) { return fetch->Ended(); });
}

platform::HRESULT DragDropHandler::DragEnter(platform::IDataObject* data, uint32_t keyState,
                                             platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    // A drag into the view is the person's next action: a word kept for it goes.
    if (control && control->mainWindow) control->EndMessageUntilAction();
    if (DropWaits()) {
        // One drop at a time: the item let go before is still coming (Escape lets it go).
        // The drag is refused, and the status bar says why.
        TraceWrite("A drag came while the drop before it waits for its item: not taken");
        accepting_ = false;
        if (effect) *effect = platform::DROPEFFECT_NONE;
        if (control && control->mainWindow) control->ShowMessageUntilAction(kDropWaitsText);
        return platform::S_OK;
    }
    // A drag that left without its leave (or drop) ends its command now, and a drag that
    // still waited for its item waits no more.
    EndCommand();
    EndWait();
    if (!control) {
        accepting_ = false;
        return platform::S_OK;
    }
    // A drag that entered again without leaving keeps what was saved before its first
    // entry: the settings now are the drag's own, and restoring those would leave the
    // lights off after the drop.
    if (!globalsSaved_) {
        saved12_ = control->globalState.GetBoolean(12);
        saved9_ = control->globalState.GetBoolean(9);
        globalsSaved_ = true;
    }
    if (!platform::IsKeyDown(platform::VK_LBUTTON) || control->mainWindow != view_ || !view_) {
        accepting_ = false;
        return platform::S_OK;
    }
    control->globalState.SetBoolean(12, true);
    control->globalState.SetBoolean(9, false);
    int x = 0;
    int y = 0;
    BaseCommandHandler::ScreenToClient(*view_, point, x, y);
    SetHelpText("");
    ShowHelpAt(x, y);
    if (control->activeWindow != view_) control->SetActiveWindowByHandle(view_->windowHandle);

    lastDragX = lastDragY = -1;
    urlDrop_ = false;
    uint32_t ignored = 0;
    if (!effect) effect = &ignored;
    *effect = platform::DROPEFFECT_COPY;
    if (BuildDropCommand(data) != platform::S_OK) {
        *effect = platform::DROPEFFECT_NONE;
        accepting_ = false;
        TraceWrite("Valid command NOT found.");
        if (!refusal_.empty()) control->ShowMessageUntilAction(refusal_.c_str());
        return platform::S_OK;
    }
    TraceWrite("Valid command found.");
    accepting_ = true;
    if (!fetchAddress_.empty()) {
        StartFetch(keyState, point);
    } else if (command_) {
        command_->Begin(keyState, point, effect);
        // A command that refuses the drag at once (it says why) is not dropped.
        accepting_ = *effect != platform::DROPEFFECT_NONE;
        if (!accepting_) {
            HideHelp();
            return platform::S_OK;
        }
    }
    // The command's prompt, if it has one, shows beside the pointer at once.
    ShowHelpAt(x, y);
    if (urlDrop_) *effect = platform::DROPEFFECT_LINK;
    return platform::S_OK;
}

platform::HRESULT DragDropHandler::DragOver(uint32_t keyState, platform::ScreenPoint point,
                                            uint32_t* effect) {
    uint32_t ignored = 0;
    if (!effect) effect = &ignored;
    if (view_) {
        int x = 0;
        int y = 0;
        BaseCommandHandler::ScreenToClient(*view_, point, x, y);
        ShowHelpAt(x, y);
    }
    *effect = accepting_ ? (urlDrop_ ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_COPY)
                         : platform::DROPEFFECT_NONE;
    // The command begins where the pointer is when its item comes.
    if (wait_ == Wait::kOverView) {
        waitKeyState_ = keyState;
        waitPoint_ = point;
    }
    if (point.x == lastDragX && point.y == lastDragY) return platform::S_OK;
    lastDragX = point.x;
    lastDragY = point.y;
    if (command_ && accepting_) {
        command_->DragOver(keyState, point, effect);
        accepting_ = *effect != platform::DROPEFFECT_NONE;
    }
    return platform::S_OK;
}

void DragDropHandler::SetHelpText(const char* text) {
    if (!view_) return;
    RenderLockScope hold(theControl());
    view_->helpWindow.SetText(text, false);
}

void DragDropHandler::ShowHelpAt(int x, int y) {
    if (!view_) return;
    // The render thread draws the help box: it moves under the lock.
    RenderLockScope hold(theControl());
    view_->helpWindow.SetShown(true);
    view_->helpWindow.PlaceNearCursor(x, y);
}

void DragDropHandler::HideHelp() {
    if (!view_) return;
    RenderLockScope hold(theControl());
    view_->helpWindow.SetShown(false);
}

platform::HRESULT DragDropHandler::DragLeave() {
    // A drag not taken while a drop waits leaves that drop as it is.
    if (DropWaits()) return platform::S_OK;
    EndWait();
    RestoreGlobals();
    SetHelpText("");
    HideHelp();
    if (BaseControl* control = theControl())
        control->ShowMainProgress(false, control->progressOwner);
    accepting_ = false;
    if (command_) {
        command_->Cancel();
        EndCommand();
    }
    return platform::S_OK;
}

platform::HRESULT DragDropHandler::Drop(platform::IDataObject*, uint32_t keyState,
                                        platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    // The keys go to the view after a drop, not to the page the item came from.
    if (view_ && platform::IsWindow(view_->windowHandle)) platform::SetFocus(view_->windowHandle);
    uint32_t ignored = 0;
    if (!effect) effect = &ignored;
    if (DropWaits()) {
        // A drag not taken while the drop before it waits drops nothing.
        *effect = platform::DROPEFFECT_NONE;
        return platform::S_OK;
    }
    RestoreGlobals();
    if (wait_ == Wait::kOverView) {
        // Let go before the item came: the drop is made as it comes, where it was let go.
        // The help box stays there meanwhile and says that it is coming.
        SetWait(Wait::kDropped);
        waitKeyState_ = keyState;
        waitPoint_ = point;
        if (view_) {
            int x = 0;
            int y = 0;
            BaseCommandHandler::ScreenToClient(*view_, point, x, y);
            ShowHelpAt(x, y);
        }
        *effect = urlDrop_ ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_COPY;
        return platform::S_OK;
    }
    SetHelpText("");
    HideHelp();
    *effect = platform::DROPEFFECT_NONE;
    if (!command_) {
        accepting_ = false;
        return platform::S_OK;
    }
    if (!accepting_ || !control) {
        // A drop the command refused is a cancelled one.
        command_->Cancel();
        EndCommand();
        return platform::S_OK;
    }
    // The drag's source hears that the drop was taken (a command that refuses it at its
    // drop says none), also when it is made once what it waits for has come.
    *effect = urlDrop_ ? platform::DROPEFFECT_LINK : platform::DROPEFFECT_COPY;
    DropWhenReady(keyState, point, effect);
    return platform::S_OK;
}
