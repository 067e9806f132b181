/*
 * Takes the program from its entry to its exit code. KivoraMain lets only the first copy run and
 * hands a later copy's command line to it. StandAloneApp::Main then goes through the start step by
 * step; the command line comes first because it can change the server address that the connection
 * check and the sign-in use. UpdateAndInstall serves both the normal start and the "-i" switch,
 * and does its work on another thread behind the update window. The trace log is closed while the
 * main message loop runs and opened again after it.
 */
#include "host/StandAloneApp.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "foundation/Common.h"
#include "foundation/HttpRequest.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "host/ComObjectWrapper.h"
#include "host/CommandLine.h"
#include "host/Gearscout.h"
#include "host/HostResources.h"
#include "host/HostTrace.h"
#include "host/SignInDialog.h"
#include "host/TerminalStop.h"
#include "host/UpdateWindow.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

namespace {

constexpr size_t kCheckReplySize = 2048;
// Rounds of the connection check, so that a person who keeps asking to retry (or an
// answer given without a person) cannot hold the start for ever.
constexpr int kMaxConnectionRounds = 10;

// Gets, routes and dispatches the thread's messages until WM_QUIT. A key for the web
// pane goes to its page's accelerators; any other key-down of the main window (the
// editor's or the frame's) is offered to the editor's shortcuts first, and one the
// editor takes is not dispatched.
void RunMessageLoop(MainWindow* main, const TerminalStop* stop = nullptr) {
    platform::Message message;
    bool ending = false;
    while (platform::GetMessage(message)) {
        // Asked to end from the terminal: here, at the outer loop, never inside a box or
        // dialog that is open.
        if (main && stop && stop->Requested() && !ending) {
            // Requested() stays true once set, so this flag limits EndFromTerminal to one call.
            // The loop itself goes on until WM_QUIT arrives.
            ending = true;
            main->EndFromTerminal();
        }
        if (main &&
            (message.message == platform::WM_KEYDOWN || message.message == platform::WM_KEYUP)) {
            KivoraClient* editor = main->Editor();
            WebPane* pane = main->Pane();
            // The pane is asked first, so a key typed in its page never triggers an editor
            // shortcut. Unlike a key the editor takes, it is still translated and dispatched
            // below.
            if (pane && IsWindowWithin(message.window, pane->Window())) {
                pane->RunAccel(message);
            } else if (message.message == platform::WM_KEYDOWN && editor &&
                       IsWindowWithin(message.window, main->Window()) &&
                       editor->TranslateAccelerator(message)) {
                // Skips TranslateMessage too, so a shortcut key does not also produce a typed
                // character.
                continue;
            }
        }
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

// Serves the thread's messages until WM_QUIT.
void PumpUntilQuit() {
    platform::Message message;
    while (platform::GetMessage(message)) {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
}

platform::MessageAnswer Ask(uint32_t text, uint32_t caption, platform::MessageButtons buttons,
                            platform::MessageIcon icon) {
    // Text and caption are numbers of host strings, looked up through HostString.
    platform::MessageBoxRequest box;
    box.text = HostString(text);
    box.caption = HostString(caption);
    box.buttons = buttons;
    box.icon = icon;
    return platform::ShowMessageBox(box);
}

}  // namespace

// --- StandAloneApp ---------------------------------------------------------------------

StandAloneApp::StandAloneApp() {
    TraceAssert(RegistrySetString("", "ExeVS", kHostVersion), "Postcondition", __FILE__, __LINE__,
                "Setting the executable's version number failed");
    // Both resets come before ParseCommandLine, whose plan name and "-d" domain then replace them.
    ClearBufferedFileName();
    SetServerAddress(kDefaultServerDomain);
}

StandAloneApp::~StandAloneApp() {
    // Spelled out because members would otherwise go in reverse order of declaration, the main
    // window first. After a completed message loop Main has already deleted that window.
    updateWindow_.reset();
    splash_.reset();
    mainWindow_.reset();
}

bool StandAloneApp::ParseCommandLine(const char* line) {
    TraceWrite("Beginning CommandLine processing");
    bool result = true;
    bool installNow = false;
    const size_t length = line ? std::strlen(line) : 0;
    if (length > 0) {
        TraceWrite("Command line arguments exist :");
        TraceWrite(line);
    }
    size_t at = 0;
    char token[kTokenSize];
    while (at < length) {
        bool tooLong = false;
        const size_t used = GetNextToken(line + at, token, sizeof token, &tooLong);
        // A result of 0 must stop the loop as well: `at` would not move and the same place would
        // be read for ever.
        if (used == 0 || used == kNoMoreTokens) break;
        // Moves on before the length check, so a token that is left out is still passed over and
        // the rest of the line is read.
        at += used;
        if (tooLong) {
            TraceWrite("A token of the command line is too long and is left out");
            continue;
        }
        if (strcasecmp(token, "-d") == 0) {
            TraceWrite("\"-d\" switch found");
            if (at < length) {
                char domain[kTokenSize];
                const size_t value = GetNextToken(line + at, domain, sizeof domain, &tooLong);
                // A domain that is too long is passed over too; otherwise the loop would take it
                // up again as the next token.
                if (value != kNoMoreTokens) at += value;
                if (domain[0] && !tooLong) {
                    TraceWrite("Setting domain");
                    SetServerAddress(domain);
                }
            }
            TraceWrite("\"-d\" switch processed");
        } else if (strcasecmp(token, "-u") == 0) {
            TraceWrite("\"-u\" switch found");
            POSTCONDITION(Uninstall(), "Uninstall failed");
            // Ends the program whether or not the uninstall succeeded, but the rest of the line is
            // still read.
            result = false;
            TraceWrite("\"-u\" switch processed");
        } else if (strcasecmp(token, "-i") == 0) {
            TraceWrite("\"-i\" switch found");
            // Only noted here and carried out after the loop, so that in "-i -d name" the domain
            // is set before the installation starts.
            installNow = true;
            TraceWrite("\"-i\" switch processed");
        } else if (token[0]) {
            TraceWrite("Possible filename found");
            if (SetBufferedFileName(token)) {
                TraceWrite("Filename read");
                TraceWrite(token);
            }
        }
    }
    TraceWrite("Command line processed");
    if (!installNow) return result;
    TraceWrite("Beginning installation");
    POSTCONDITION(UpdateAndInstall(), "Final installation failed");
    TraceWrite("Installation done");
    // With "-i" the program ends after the installation, also when that failed.
    return false;
}

bool StandAloneApp::CheckInternetConnection() {
    for (int round = 0; round < kMaxConnectionRounds; ++round) {
        TraceWrite("About to check internet connection");
        const std::string server = "http://" + GetServerAddress();
        TraceWrite("Calling DoHttpRequest");
        char reply[kCheckReplySize];
        // Only whether a reply came counts; its text is not looked at.
        const bool answered = DoHttpRequest(server.c_str(), "/", reply, sizeof reply, nullptr, 0);
        TraceWrite("DoHttpRequest done");
        if (answered) return true;
        TraceWrite("No connection was available");
        // Anything but OK goes on without a connection. OK opens the proxy settings, and the next
        // round tries again with what was saved there.
        if (Ask(13, 14, platform::MessageButtons::OkCancel, platform::MessageIcon::Warning) !=
            platform::MessageAnswer::Ok)
            return true;
        ProxyDialog proxy;
    }
    TraceWrite("Going on without a connection");
    return true;
}

int StandAloneApp::Login() {
    // One dialog object serves all rounds; Run clears its state at each call. A wrong password or
    // unknown address goes round again, while closing the dialog or a failed request ends the
    // loop.
    SignInDialog dialog;
    for (;;) {
        const int result = dialog.Run();
        // The sense turns round here: Run answers above 0 for success, but Main takes any non-zero
        // login as the exit code.
        if (result > 0) return 0;
        switch (result) {
            case kSignInClosed:
                return 1;
            case kSignInWrongPassword:
                Ask(1, 5, platform::MessageButtons::Ok, platform::MessageIcon::None);
                break;
            case kSignInUnknownAddress:
                Ask(2, 6, platform::MessageButtons::Ok, platform::MessageIcon::None);
                break;
            case kSignInFailed:
                TraceWrite("Login failed");
                Ask(3, 7, platform::MessageButtons::Ok, platform::MessageIcon::Error);
                PostTraceLog(TraceLogName().c_str());
                return 1;
            default:
                break;
        }
    }
}

bool StandAloneApp::Uninstall() {
    TraceWrite("Beginning uninstall");
    // Declared outside the block because the installer is gone by the time the result is read.
    platform::HRESULT hr;
    {
        Installer installer;
        hr = installer.DoUninstall();
        POSTCONDITION(platform::Succeeded(hr), "Uninstall failed");
        TraceWrite("Uninstall complete");
    }
    return platform::Succeeded(hr);
}

int StandAloneApp::Main(const char* commandLine) {
    if (!ParseCommandLine(commandLine)) return 0;
    CheckInternetConnection();
    if (const int login = Login(); login != 0) return login;
    PostPendingTraceLog();
    if (!UpdateAndInstall()) return 1;

    // The splash stays up while the main window is built and is closed only once that has
    // succeeded. On the early returns the destructor removes it.
    splash_ = std::make_unique<Splash>();
    platform::HRESULT hr = splash_->Main();
    if (!POSTCONDITION(platform::Succeeded(hr), "Failed to execute Main on the splashWin"))
        return hr;

    mainWindow_ = std::make_unique<MainWindow>();
    hr = mainWindow_->Main();
    if (!POSTCONDITION(platform::Succeeded(hr), "Failed to execute Main on the mainWin")) return hr;
    std::string problem;
    // Has to wait for the main window, whose handle receives the hand-overs. A failure here only
    // warns: this copy runs on, but later ones cannot pass it their plan.
    if (instance_ && !instance_->ServeHandOvers(mainWindow_->Window(), &problem)) {
        TraceWrite(("A later start cannot hand its plan over: " + problem).c_str());
        Ask(20, 21, platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    }

    POSTCONDITION(platform::Succeeded(splash_->CloseSplash()), "Failed to execute CloseSplash");
    TraceWrite("About to begin duzazododiza message loop");
    CloseTraceLog();

    {
        // From here on Ctrl+C and SIGTERM end the program as File > Exit does.
        const platform::WindowHandle window = mainWindow_->Window();
        // The callback runs on TerminalStop's watcher thread, so it holds a copy of the handle and
        // only posts a message. That message makes GetMessage return, and the loop then sees
        // Requested() on its own thread.
        TerminalStop stop([window] {
            platform::PostMessage(window, platform::WM_COMMAND, MainWindow::kCmdTerminalStop);
        });
        RunMessageLoop(mainWindow_.get(), &stop);

        OpenTraceLog(kHostTraceName);
        if (stop.Requested()) TraceWrite("Ended from the terminal");
        TraceWrite("Duzazododiza message loop completed");
        // Hand-overs stop before the window they are sent to is deleted.
        if (instance_) instance_->StopServing();
        // Deleted inside the block, while `stop` still exists: the previous signal handling
        // returns only after the window is gone.
        mainWindow_.reset();
    }
    return 0;
}

// --- The update and install sequence ---------------------------------------------------

namespace {

// The updater, the installer with the plan file type, and the probe on its first run;
// true to go on. Runs on the update window's work thread: the probe's window belongs to
// it, and it serves that window's messages.
bool UpdateComponents() {
    TraceWrite("About to create & launch Updater object");
    bool result;
    {
        // The block deletes the updater before the installer is created.
        Updater updater;
        result = POSTCONDITION(platform::Succeeded(updater.Main()), "Patchrunner failed");
    }
    if (!result) {
        TraceWrite("Updater failed");
        return false;
    }
    TraceWrite("Updater succeeded");
    Installer installer;
    installer.Main();
    TraceWrite("Installer succeeded");
    if (Gearscout::IsProbeDone()) {
        TraceWrite("Don't need to run Gearscout");
        return result;
    }
    TraceWrite("About to begin Gearscout");
    auto probe = std::make_unique<Gearscout>();
    const platform::HRESULT hr = probe->Main();
    // E_ABORT gets its own trace line; like other failures it answers false, which makes Main end
    // with 1.
    if (hr == platform::E_ABORT) {
        TraceWrite("Need to update drivers, etc...");
        result = false;
    } else {
        result = POSTCONDITION(platform::Succeeded(hr), "Gearscout failed");
        TraceWrite("Gearscout started");
    }
    // Its window posts the quit that ends this pump when it goes.
    const bool hadWindow = platform::IsWindow(probe->Window());
    // hadWindow had to be read before this, as the probe is gone afterwards. Without a window no
    // quit would be posted, and PumpUntilQuit would never return.
    probe.reset();
    if (hadWindow) PumpUntilQuit();
    TraceWrite("Gearscout completed");
    return result;
}

}  // namespace

bool UpdateAndInstall() {
    TraceWrite("Beginning UpdateAndInstall");
    bool result = false;
    {
        UpdateWindow updateWindow;
        // `result` is written on the work thread and read after ShowWhile; it stays false if the
        // work never sets it.
        updateWindow.ShowWhile([&] { result = UpdateComponents(); });
    }
    TraceWrite("Deallocated updateWin");

    const std::string folder = GetProgramFolder();
    // Started after a failed update as well, and only once the update window is gone.
    if (!folder.empty()) platform::StartHidden((folder + "/Update.bat").c_str());
    return result;
}

// --- The entry -------------------------------------------------------------------------

int KivoraMain(const std::vector<std::string>& arguments) {
    const std::string commandLine = JoinArguments(arguments);
    platform::SingleInstance instance(kInstanceLockName);
    if (!instance.IsFirst()) {
        // The size includes the terminating null, so "-i" is handed over as 3 bytes.
        platform::HandOverToFirstCopy(kInstanceLockName, kHandOverCommandLine, commandLine.c_str(),
                                      static_cast<uint32_t>(commandLine.size() + 1));
        return 0;
    }
    // Tracing starts only past the hand-over, so a later copy does not open the log that the first
    // one uses.
    SetHostTraceFlag(true);
    OpenTraceLog(kHostTraceName);
    TraceWrite("Kivora Standalone Application");
    int result;
    {
        // The block deletes the app while the trace log is still open and before `instance`, to
        // which the app holds a bare pointer.
        StandAloneApp app;
        app.SetInstance(&instance);
        result = app.Main(commandLine.c_str());
    }
    CloseTraceLog();
    return result;
}
