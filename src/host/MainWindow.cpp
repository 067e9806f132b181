/*
 * Builds the main window with the editor on the left, the web pane on the right and a splitter
 * between them, and keeps them arranged. Main creates the children, and Layout places them again
 * after a resize or a collapse. Plans handed over by a later copy are buffered in OnCopyData and
 * opened afterwards through a posted command. Closing by the person asks the editor first, while
 * EndFromTerminal does not ask.
 */
#include "host/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "host/CommandLine.h"
#include "host/HostResources.h"

namespace {

constexpr const char* kWindowSize = "WindowSize";

}  // namespace

MainWindow::~MainWindow() {
    // The pane was given an interface of the editor, so it goes before the client that holds the
    // editor.
    pane_.reset();
    client_.reset();
    splitter_.reset();
}

bool MainWindow::ReadStoredSize(int* width, int* height) {
    double stored = 0.0;
    // The value must be a finite whole number that fits 32 bits before the cast, since converting
    // a double outside that range is undefined. The outputs are written only when every test has
    // passed.
    if (!RegistryGetDouble("", kWindowSize, &stored) || !std::isfinite(stored) || stored < 1.0 ||
        stored > 4294967295.0 || stored != std::floor(stored))
        return false;
    // Height sits in the upper 16 bits and width in the lower: 50332672 is 768 * 65536 + 1024, so
    // 1024 wide and 768 high.
    const auto packed = static_cast<uint32_t>(stored);
    const int w = static_cast<int>(packed & 0xFFFF);
    const int h = static_cast<int>(packed >> 16);
    if (w < kMinStoredSide || h < kMinStoredSide || w > kMaxStoredSide || h > kMaxStoredSide)
        return false;
    *width = w;
    *height = h;
    return true;
}

platform::HRESULT MainWindow::Main() {
    int width = 0;
    int height = 0;
    if (!ReadStoredSize(&width, &height)) {
        const platform::Rect area = platform::GetWorkArea();
        // Without a usable stored size the window takes four fifths of the work area's right and
        // bottom edges: 1920 and 1080 give 1536 by 864.
        width = static_cast<int>(0.8 * area.right);
        height = static_cast<int>(0.8 * area.bottom);
    }
    const platform::HRESULT hr = CreateTopWindow(kMainWindowTitle, width, height);
    if (platform::Failed(hr)) return hr;
    const platform::Size client = platform::GetClientSize(window_);
    const int w = client.width;
    const int h = client.height;

    client_ = std::make_unique<KivoraClient>();
    // The result is not tested here; a failed editor shows below as a null Editor(), and Main then
    // answers E_FAIL.
    client_->Create(window_, 0, 0, std::max(0, w - kPaneWidth - Splitter::kWidth), h);
    pane_ = std::make_unique<WebPane>();
    pane_->Create(window_, std::max(0, w - kPaneWidth), 0, kPaneWidth, h);
    splitter_ = std::make_unique<Splitter>();
    splitter_->CreateClientWindow(window_, std::max(0, w - kPaneWidth - Splitter::kWidth), 0,
                                  Splitter::kWidth, h);
    // Each start begins with the pane shown, and this call also stores DirectoryCollapsed as 0.0.
    SetDirectoryCollapsed(false);

    if (IDuzazododiza* editor = client_->Editor()) {
        // The pane gets the editor's IDispatch as its external object; if the editor does not
        // offer one, the pane goes without and Main still succeeds.
        platform::RefPtr<platform::IDispatch> external;
        if (platform::Succeeded(
                editor->QueryInterface(platform::IDispatch::kIid, external.OutParam())))
            pane_->SetExternal(external.Get());
        return platform::S_OK;
    }
    return platform::E_FAIL;
}

int MainWindow::OnInitDialog() {
    platform::ShowWindow(window_, platform::ShowState::Normal);
    BringToFront();
    return 0;
}

void MainWindow::SetDirectoryCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    if (pane_ && platform::IsWindow(pane_->Window()))
        platform::ShowWindow(pane_->Window(),
                             collapsed ? platform::ShowState::Hidden : platform::ShowState::Normal);
    if (splitter_) splitter_->SetCollapsed(collapsed);
    const platform::Size client = platform::GetClientSize(window_);
    Layout(client.width, client.height);
    RegistrySetDouble("", "DirectoryCollapsed", collapsed ? 1.0 : 0.0);
}

// The editor takes what the pane and splitter leave, and a collapsed pane counts as zero wide.
// Children that do not exist yet are skipped, so a size message during creation does no harm.
void MainWindow::Layout(int width, int height) {
    const int pane = collapsed_ ? 0 : kPaneWidth;
    if (client_) client_->SetPosition(0, 0, std::max(0, width - pane - Splitter::kWidth), height);
    if (splitter_)
        splitter_->SetPosition(width - pane - Splitter::kWidth, 0, Splitter::kWidth, height);
    // A hidden pane keeps its full width and place at the right edge, so showing it again needs no
    // new size. The max keeps its left edge from going below 0.
    if (pane_) pane_->SetPosition(std::max(width, kPaneWidth) - kPaneWidth, 0, kPaneWidth, height);
}

int MainWindow::OnSize(platform::WParam type, int width, int height) {
    // A minimized window has no useful size; going on would squeeze the children and overwrite the
    // stored size.
    if (type == platform::SIZE_MINIMIZED) return 0;
    Layout(width, height);
    // A maximized size is laid out but not stored, so the next start uses the last normal size.
    // The packing mirrors ReadStoredSize, and the mask keeps the width out of the height's bits.
    if (type != platform::SIZE_MAXIMIZED) {
        const double packed = static_cast<double>((static_cast<uint32_t>(height) << 16) |
                                                  (static_cast<uint32_t>(width) & 0xFFFF));
        RegistrySetDouble("", kWindowSize, packed);
    }
    return 0;
}

int MainWindow::OnSetFocus() {
    if (client_ && platform::IsWindow(client_->Window())) platform::SetFocus(client_->Window());
    return 0;
}

int MainWindow::OnClose() {
    // Returning without destroying the window is what cancels the close.
    if (client_ && !client_->IsReadyToClose()) return 0;
    platform::DestroyWindow(window_);
    return 0;
}

int MainWindow::OnLButtonDown(platform::WParam, platform::LParam lParam) {
    const platform::Size client = platform::GetClientSize(window_);
    const int pane = collapsed_ ? 0 : kPaneWidth;
    const int x = platform::XFromLParam(lParam);
    // The strip lies left of the pane, or at the window's right edge when the pane is collapsed,
    // so a click there can bring the pane back.
    if (x >= client.width - pane - Splitter::kWidth && x <= client.width - pane)
        SetDirectoryCollapsed(!collapsed_);
    return 0;
}

int MainWindow::OnCopyData(platform::WParam, const platform::CopyData* data) {
    TraceWrite("OCD");
    if (!PRECONDITION(data != nullptr, "Invalid copy data")) return 0;
    const std::string name = PlanNameInHandOver(data->data, data->bytes, data->size);
    // The plan opens once this message has been answered: the opening may ask about
    // unsaved changes, and the later copy is not kept waiting for the person.
    if (!name.empty() && SetBufferedFileName(name))
        platform::PostMessage(window_, platform::WM_COMMAND, kCmdOpenHandedOverPlan);
    TraceWrite("BufferedFileName");
    TraceWrite(BufferedFileName().c_str());
    TraceWrite("EOCD");
    return 1;
}

void MainWindow::EndFromTerminal() {
    // The editor must hear of the end while its window still exists. Destroying the window
    // directly bypasses OnClose and its question.
    if (client_) client_->CloseKeepingChanges();
    if (platform::IsWindow(window_)) platform::DestroyWindow(window_);
}

int MainWindow::OnCommand(platform::WParam wParam) {
    // Only wakes the message loop, which does the rest.
    if (platform::LowWord(wParam) == kCmdTerminalStop) return 0;
    // Answers 1 for commands not handled here and 0 for the two that are.
    if (platform::LowWord(wParam) != kCmdOpenHandedOverPlan) return 1;
    OpenHandedOverPlan();
    return 0;
}

void MainWindow::OpenHandedOverPlan() {
    // A question of the editor serves messages: a plan handed over while it is open
    // waits for this one instead of asking a second question on top of it.
    if (opening_) {
        openAgain_ = true;
        return;
    }
    opening_ = true;
    do {
        // Cleared before the open, so a request that comes in meanwhile is kept for another round.
        // If plans B and C arrive during the question for A, both only set the flag, and one more
        // round opens whichever name is buffered by then.
        openAgain_ = false;
        if (!client_) break;
        client_->BringToFront();
        BringToFront();
        client_->OpenBufferedFile();
    } while (openAgain_);
    opening_ = false;
}
