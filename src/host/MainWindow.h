#pragma once

#include <memory>

#include "host/BaseWindow.h"
#include "host/KivoraClient.h"
#include "host/Splitter.h"
#include "host/WebPane.h"

// The program's window: the editor on the left, the 7-pixel splitter, and the 290-pixel
// directory pane on the right, which the splitter collapses and opens.
class MainWindow : public BaseWindow {
public:
    static constexpr int kPaneWidth = 290;
    // The smallest and largest window size taken back from "WindowSize".
    static constexpr int kMinStoredSide = 100;
    static constexpr int kMaxStoredSide = 16384;

    MainWindow() = default;
    ~MainWindow() override;

    // Creates the window at the stored size (else 80% of the work area) with the editor,
    // the splitter and the pane; fails when the window or the editor cannot be made.
    platform::HRESULT Main();
    void SetDirectoryCollapsed(bool collapsed);
    bool IsDirectoryCollapsed() const { return collapsed_; }

    int OnInitDialog() override;
    int OnSize(platform::WParam type, int width, int height) override;
    int OnSetFocus() override;
    // Closes only when the editor lets it (it may ask to save the plan first).
    int OnClose() override;
    // A later copy's command line: its plan file opens in the editor, once, after the
    // record has been taken (the later copy does not wait for the opening).
    int OnCopyData(platform::WParam wParam, const platform::CopyData* data) override;
    int OnCommand(platform::WParam wParam) override;
    int OnLButtonDown(platform::WParam wParam, platform::LParam lParam) override;

    // Ends the program without asking: the editor keeps unsaved changes for the next
    // start (as after a crash), and the window goes.
    void EndFromTerminal();
    // Posted to the window to wake the message loop when the terminal asks to end.
    static constexpr uint32_t kCmdTerminalStop = 0x7F11;

    KivoraClient* Editor() const { return client_.get(); }
    WebPane* Pane() const { return pane_.get(); }
    Splitter* Bar() const { return splitter_.get(); }

    // The window size stored in "WindowSize": width and height, or false when none is
    // stored or the stored number is not a usable size.
    static bool ReadStoredSize(int* width, int* height);

private:
    // Posted to itself by OnCopyData: opens the plan handed over last.
    static constexpr uint32_t kCmdOpenHandedOverPlan = 0x7F10;

    void Layout(int width, int height);
    void OpenHandedOverPlan();

    std::unique_ptr<KivoraClient> client_;
    std::unique_ptr<WebPane> pane_;
    std::unique_ptr<Splitter> splitter_;
    bool collapsed_ = false;
    // A handed-over plan is being opened (the editor may be asking about unsaved
    // changes); another one handed over meanwhile opens after it.
    bool opening_ = false;
    bool openAgain_ = false;
};
