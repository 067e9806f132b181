#include "support/E2EScenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/Resources.h"
#include "control/bars/MenuResources.h"
#include "platform/Menu.h"
#include "platform/StringResources.h"
#include "render/PNGparse.h"
#include "support/KeptOnFailure.h"
#include "support/RequiredGraphics.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

constexpr int kPaneWidth = 290;
constexpr int kSplitterWidth = 7;
constexpr int kMenuStripHeight = 28;
constexpr int kStatusBarHeight = 21;
// The drawn bars' face colour.
constexpr uint8_t kFace[3] = {212, 208, 200};
constexpr const char* kPerson = "demo@kivora.local";
constexpr const char* kPassword = "demo";
// The question the editor asks a new person whose frames come slowly.
constexpr const char* kSlowFramesHint = "3D Editing Hints";
// The question of a first start whether web pages may drag content into the editor, and
// the note after a Yes.
constexpr const char* kDropsQuestion = "Warning";
constexpr const char* kDropsAllowed = "Settings Changed";

// The text of a menu item as the menu shows it: without the shortcut after the tab and
// with "&&" as '&'.
std::string Shown(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The rows of a menu's picture that carry an item: runs of rows holding ink (pixels far
// from the menu's background) at least a few rows high; separators are thin and faint.
std::vector<std::pair<int, int>> ItemRows(const Image& menu) {
    std::vector<std::pair<int, int>> rows;
    if (menu.Empty()) return rows;
    // The background: the colour of the middle column's most common pixel.
    std::map<int, int> counts;
    for (int y = 0; y < menu.height; ++y) {
        const uint8_t* p = menu.At(menu.width - 6, y);
        ++counts[(p[0] << 16) | (p[1] << 8) | p[2]];
    }
    int background = 0, most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            background = colour;
        }
    const int br = background >> 16, bg = (background >> 8) & 0xFF, bb = background & 0xFF;
    const int margin = 4;
    auto inked = [&](int y) {
        for (int x = margin; x < menu.width - margin; ++x) {
            const uint8_t* p = menu.At(x, y);
            if (std::abs(p[0] - br) + std::abs(p[1] - bg) + std::abs(p[2] - bb) > 150) return true;
        }
        return false;
    };
    int start = -1;
    for (int y = margin; y <= menu.height - margin; ++y) {
        const bool ink = y < menu.height - margin && inked(y);
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            if (y - start >= 5) rows.emplace_back(start, y);
            start = -1;
        }
    }
    return rows;
}

// The last lines of the program's trace log, for a log that keeps nothing else.
void PrintTraceTail(const std::string& path) {
    constexpr size_t kLines = 12;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // A log closed as one not to be kept starts with its marker (over the first line's
    // first characters): the lines follow it. An open log's room past its last line
    // holds NULs.
    const std::string marker("NO_POST\0", 8);
    if (text.compare(0, marker.size(), marker) == 0) text.erase(0, marker.size());
    text.resize(std::min(text.size(), text.find('\0')));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Where the last kLines lines start.
    size_t start = text.size();
    for (size_t lines = 0; lines < kLines && start > 0; ++lines) {
        const size_t newline = text.rfind('\n', start - 1);
        start = newline == std::string::npos ? 0 : newline;
    }
    if (start > 0) ++start;
    std::printf("The program's trace ends:\n%s\n", text.c_str() + start);
}

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "scenario";
}

}  // namespace

void Scenario::SetUp() {
    if (!screen_.Open() && !MissingGraphics("X display with the XTest extension"))
        GTEST_SKIP() << "no X display with the XTest extension";
    ASSERT_FALSE(built_.site.empty() || built_.work.empty()) << "the build gave no paths";
    ASSERT_TRUE(Site::Shared().Running()) << "the content server did not start";
    std::error_code error;
    fs::remove_all(ArtifactsFolder(), error);
}

void Scenario::TearDown() {
    // A lock order fault the program wrote fails the scenario, which keeps its logs then.
    if (program_) program_->NoLockFaults();
    if (HasFailure() && screen_.Open()) {
        KeepShot("at-failure");
        const std::string folder = ArtifactsFolder();
        std::error_code error;
        for (const std::string& log :
             {state_.Temporary() + "/kvrStandalone_trace.txt",
              state_.Temporary() + "/Kivora_Trace.txt", state_.Folder() + "program-output.txt",
              state_.Folder() + "setup-output.txt"})
            if (FileExists(log))
                fs::copy_file(log, folder + fs::path(log).filename().string(),
                              fs::copy_options::overwrite_existing, error);
        std::ostringstream windows;
        for (const XWindow& w : screen_.WindowsOf(0))
            if (!w.title.empty() || w.pid == Pid())
                windows << w.id << " pid " << w.pid << " \"" << w.title << "\" " << w.area.x
                        << "," << w.area.y << " " << w.area.width << "x" << w.area.height
                        << (w.overrideRedirect ? " override-redirect" : "") << "\n";
        std::ofstream(folder + "windows.txt") << windows.str();
        const std::string compared = kept::WriteNoted(folder);
        std::printf("The scenario's pictures and logs are kept in %s\n%s", folder.c_str(),
                    compared.c_str());
        PrintTraceTail(folder + "Kivora_Trace.txt");
    }
    if (program_) program_->Stop();
    program_.reset();
    // A scenario that passed leaves nothing behind but the pictures it kept.
    if (!HasFailure()) {
        std::error_code error;
        fs::remove_all(state_.Folder(), error);
        fs::remove_all(state_.Runtime(), error);
        fs::remove_all(fs::path(EarlierPlan("any")).parent_path(), error);
    }
}

std::string Scenario::ArtifactsFolder() const {
    return built_.work + "failures/" + TestName() + (screen_.HasWindowManager() ? "-wm" : "-nowm") +
           "/";
}

void Scenario::KeepShot(const std::string& name) {
    std::error_code error;
    fs::create_directories(ArtifactsFolder(), error);
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++shots_);
    screen_.Shot().WritePng(ArtifactsFolder() + number + name + ".png");
}

// ---- starting ---------------------------------------------------------------------------

bool Scenario::SignIn() {
    const XWindow dialog = WaitForWindow("Kivora Login", kStartTime);
    if (!dialog) return false;
    // The keys go to the dialog: it has the keyboard, or (without a window manager) the
    // pointer is over it.
    screen_.MoveTo(dialog.area.CenterX(), dialog.area.CenterY());
    screen_.Type(kPerson);
    screen_.Key("Tab");
    screen_.Type(kPassword);
    // Past "Advanced" to "Don't show this dialog again", ticked; then to "Login".
    screen_.Key("Tab");
    screen_.Key("Tab");
    screen_.Key("space");
    screen_.Key("Tab");
    screen_.Key("Return");
    return screen_.WaitGone(dialog.id, kStepTime);
}

bool Scenario::FirstRun() {
    if (!state_.Reset()) return false;
    std::string output;
    if (!RunSetup(state_, Site::Shared(), &output)) {
        ADD_FAILURE() << "the setup failed:\n" << output;
        return false;
    }
    program_ = std::make_unique<Program>(state_, Site::Shared());
    if (!program_->Start()) return false;
    if (!SignIn()) {
        ADD_FAILURE() << "the sign-in dialog did not show or did not go";
        return false;
    }
    return WaitForMainWindow(kStartTime);
}

std::string Scenario::TemplateStamp() const {
    std::ostringstream stamp;
    std::vector<std::string> files = FilesEndingWith(built_.site, ".dl_");
    for (const std::string& file : FilesEndingWith(built_.site, ".ex_")) files.push_back(file);
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0)
            stamp << fs::path(file).filename().string() << " " << info.st_size << " "
                  << info.st_mtim.tv_sec << "\n";
    }
    return stamp.str();
}

bool Scenario::PrepareFromTemplate() {
    const std::string prepared = built_.work + "prepared/";
    const std::string stampFile = built_.work + "prepared.stamp";
    const std::string stamp = TemplateStamp();
    // The first scenario of a run prepares it while the others wait.
    TreeLock lock(built_.work + "prepared.lock");
    if (ReadText(stampFile) != stamp || !fs::is_directory(prepared)) {
        // A first run, ended cleanly, makes the state every later scenario starts from.
        std::error_code error;
        fs::remove(stampFile, error);
        // The person lets web pages drag content in when asked. On a busy machine the
        // editor may offer its hints for slow drawing; the person declines them.
        if (!FirstRun() || !SettleFirstStart(2 * kStepTime) || !ChooseMenuItem("File", "Exit") ||
            !EndsCleanly()) {
            ADD_FAILURE() << "the first run that prepares the scenarios' state failed";
            return false;
        }
        program_.reset();
        if (!state_.CopyTo(prepared)) return false;
        std::ofstream(stampFile) << stamp;
    }
    return state_.CopyFrom(prepared);
}

bool Scenario::Start(const std::vector<std::string>& arguments, bool closeTip) {
    if (!PrepareFromTemplate()) return false;
    return StartAgain(arguments, closeTip);
}

bool Scenario::StartAgain(const std::vector<std::string>& arguments, bool closeTip) {
    if (program_ && program_->Running()) {
        ADD_FAILURE() << "the program still runs";
        return false;
    }
    program_ = std::make_unique<Program>(state_, Site::Shared());
    if (!program_->Start(arguments)) return false;
    if (!WaitForMainWindow(kStartTime)) return false;
    if (closeTip) CloseTip(Ms(30000));
    return WaitForRunningView(kStepTime) && SplashGone();
}

bool Scenario::SplashGone() {
    // The splash stands over the editor for its time; a person waits for it to go.
    const bool gone = WaitUntil(
        [&] {
            for (const XWindow& w : screen_.WindowsOf(Pid()))
                if (w.Splash()) return false;
            return true;
        },
        kStepTime, Ms(100));
    if (!gone) ADD_FAILURE() << "the splash did not go";
    return gone;
}

bool Scenario::WaitForMainWindow(Ms timeout) {
    const bool shown = WaitUntil(
        [&] {
            if (program_ && !program_->Running()) return true;
            return static_cast<bool>(MainWindow());
        },
        timeout, Ms(200));
    if (!shown || !MainWindow()) {
        ADD_FAILURE() << "the main window did not show"
                      << (program_ && !program_->Running()
                              ? " (the program ended with " +
                                    std::to_string(program_->ExitCode()) + ")"
                              : std::string());
        return false;
    }
    return WaitForRunningView(timeout);
}

bool Scenario::EndsCleanly(Ms timeout) {
    if (!program_) return false;
    int code = -1;
    // The hint the editor offers by itself on a new person's first slow frames may have
    // come just before the person's last step, and then opens first: it is answered.
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool ended = false;
    while (!(ended = program_->Wait(Ms(500), &code)) && std::chrono::steady_clock::now() < end) {
        if (const XWindow hint = WaitForBox(kSlowFramesHint, Ms(0))) AnswerWithKey(hint, "alt+n");
    }
    if (!ended) {
        ADD_FAILURE() << "the program did not end";
        return false;
    }
    EXPECT_EQ(code, 0) << "the program's exit code";
    return code == 0;
}

// ---- what shows -------------------------------------------------------------------------

XWindow Scenario::MainWindow() const {
    XWindow best;
    for (const XWindow& w : screen_.WindowsOf(Pid())) {
        if (w.title != "Kivora" && w.title.rfind("Kivora -- ", 0) != 0) continue;
        if (w.area.width < 400 || w.area.height < 300) continue;
        if (!best || w.area.width * w.area.height > best.area.width * best.area.height)
            best = w;
    }
    return best;
}

Rect Scenario::ViewArea() const {
    const XWindow main = MainWindow();
    return Rect{main.area.x, main.area.y,
                std::max(0, main.area.width - kPaneWidth - kSplitterWidth), main.area.height};
}

Rect Scenario::PaneArea() const {
    const XWindow main = MainWindow();
    return Rect{main.area.x + std::max(main.area.width, kPaneWidth) - kPaneWidth, main.area.y,
                kPaneWidth, main.area.height};
}

int Scenario::ViewX(double share) const {
    const Rect view = ViewArea();
    return view.x + static_cast<int>(share * view.width);
}

int Scenario::ViewY(double share) const {
    const Rect view = ViewArea();
    return view.y + static_cast<int>(share * view.height);
}

bool Scenario::WaitForRunningView(Ms timeout) {
    return WaitUntil(
        [&] {
            const Rect view = ViewArea();
            if (view.width < 100) return false;
            // The status bar at the view's foot, left of its right part.
            const Rect bar{view.x + 4, view.y + view.height - kStatusBarHeight + 4,
                           std::max(10, view.width / 3), kStatusBarHeight - 8};
            return screen_.Shot(bar).Share(kFace[0], kFace[1], kFace[2], 6) > 0.6;
        },
        timeout, Ms(200));
}

bool Scenario::WaitForOpenedPlan(const std::string& name, Ms timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::max(Ms(1), std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()));
    };
    if (!WaitUntil([&] { return MainWindow().title == "Kivora -- " + name; }, timeout, Ms(200)))
        return false;
    // Until the program has handled the load's end and the running view shows.
    return WaitUntil(
        [&] { return WaitForRunningView(left()) && Handled(left()) && WaitForRunningView(Ms(1)); },
        left(), Ms(200));
}

XWindow Scenario::WaitForWindow(const std::string& title, Ms timeout) const {
    return screen_.WaitForWindow(title, Pid(), timeout);
}

bool Scenario::Showing(const std::string& title) const {
    return !screen_.Windows(title, Pid()).empty();
}

XWindow Scenario::WaitForBox(const std::string& title, Ms timeout) const {
    XWindow found;
    WaitUntil(
        [&] {
            // A program that has ended shows no box: no need to wait out the time.
            if (program_ && !program_->Running()) return true;
            const XWindow main = MainWindow();
            for (const XWindow& w : screen_.Windows(title, Pid()))
                if (w.id != main.id) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout, Ms(100));
    return found;
}

bool Scenario::CloseTip(Ms timeout) {
    const XWindow tip = WaitForWindow("Tip of the Day", timeout);
    if (!tip) return !Showing("Tip of the Day");
    screen_.AskToClose(tip);
    return screen_.WaitGone(tip.id, kStepTime);
}

bool Scenario::AllowDropsFromPages(Ms timeout) {
    const XWindow question = WaitForBox(kDropsQuestion, timeout);
    if (!question) return !Showing(kDropsQuestion);
    if (!AnswerWithKey(question, "alt+y")) return false;
    const XWindow note = WaitForBox(kDropsAllowed, kStepTime);
    return note && AnswerWithKey(note, "Return");
}

bool Scenario::CloseHints() {
    const XWindow hints = WaitForWindow("3D Editing Hints", Ms(0));
    if (!hints) return true;
    screen_.AskToClose(hints);
    return screen_.WaitGone(hints.id, kStepTime);
}

bool Scenario::SettleFirstStart(Ms timeout) {
    bool answered = false;
    bool tipClosed = false;
    bool failed = false;
    const bool settled = WaitUntil(
        [&] {
            if (!CloseHints()) failed = true;
            if (Showing(kDropsQuestion)) {
                if (!AllowDropsFromPages(Ms(0))) failed = true;
                answered = true;
            }
            if (Showing("Tip of the Day")) {
                if (CloseTip(Ms(0)))
                    tipClosed = true;
                else
                    failed = true;
            }
            if (failed) return true;
            return answered && tipClosed && !Showing("Tip of the Day") &&
                   !Showing("3D Editing Hints");
        },
        timeout, Ms(100));
    return settled && !failed;
}

// ---- acting -----------------------------------------------------------------------------

std::vector<std::pair<int, int>> Scenario::DrawnItems(XWindow& menu, int items) {
    // A menu's window shows before its items are drawn into it (on a busy machine, seconds
    // before), and a blank window holds still as well as a drawn one: the wait is for the
    // items themselves. A menu whose rows stay as they are for a second holds another
    // count of items.
    std::vector<std::pair<int, int>> found, last;
    auto since = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            menu = screen_.Refresh(menu);
            found = menu ? ItemRows(screen_.Shot(menu.area)) : std::vector<std::pair<int, int>>{};
            if (found != last) since = std::chrono::steady_clock::now();
            last = found;
            return !menu || static_cast<int>(found.size()) == items ||
                   (!found.empty() && std::chrono::steady_clock::now() - since >= Ms(1000));
        },
        kStepTime, Ms(50));
    return found;
}

Rect Scenario::ItemRow(const XWindow& menu, std::pair<int, int> rows) {
    return Rect{menu.area.x, menu.area.y + rows.first, menu.area.width, rows.second - rows.first};
}

void Scenario::PointAtItem(const XWindow& menu, std::pair<int, int> rows, int x,
                           const Image* unlit) {
    // A menu takes a click on an item once the item is lit under the pointer (before,
    // the release closes the menu and picks nothing): the pointer goes onto the item and
    // the click waits until its row shows lit, as a person's eye does. A second small
    // move wakes a menu that let the first go by. The row's unlit picture is taken before
    // the pointer came near (the way into a menu beside may already light the item).
    const Rect row = ItemRow(menu, rows);
    const Image plain = unlit ? *unlit : screen_.Shot(row);
    const int y = row.y + row.height / 2;
    screen_.MoveTo(x, y);
    if (screen_.WaitForChange(row, plain, Ms(2000))) return;
    screen_.MoveTo(x + 4, y);
    screen_.WaitForChange(row, plain, Ms(3000));
}

XWindow Scenario::WaitForMenuBeside(const XWindow& menu) {
    XWindow inner;
    WaitUntil(
        [&] {
            for (const XWindow& w : screen_.WindowsOf(Pid()))
                if (w.overrideRedirect && w.id != menu.id && w.area.width >= 20 &&
                    w.area.height >= 20 && w.area.x >= menu.area.x + menu.area.width / 2)
                    inner = w;
            return static_cast<bool>(inner);
        },
        kStepTime);
    return inner;
}

bool Scenario::ChooseMenuItem(const std::string& title, const std::string& item,
                              const std::string& subItem) {
    // Where the titles stand: from the bar's left end, each as wide as its text allows.
    int left = 10, titleIndex = -1, titleWidth = 0;
    for (int i = 0; i < 15; ++i) {
        char text[128] = {};
        if (ControlStrings().LoadTo(static_cast<uint32_t>(kFileMenu) + i, text, sizeof text) == 0 ||
            std::strcmp(text, "NULL") == 0)
            break;
        const int width = static_cast<int>(std::strlen(text) + 4) * 5;
        if (title == text) {
            titleIndex = i;
            titleWidth = width;
            break;
        }
        left += width;
    }
    if (titleIndex < 0) {
        ADD_FAILURE() << "the menu bar has no title " << title;
        return false;
    }
    const std::unique_ptr<platform::Menu> model =
        LoadControlMenu(static_cast<uint32_t>(kFileMenu) + titleIndex);
    int row = -1, rows = 0, subRow = -1, subRows = 0;
    for (size_t i = 0; model && i < model->GetItemCount(); ++i) {
        const platform::MenuItem& entry = model->GetItem(i);
        if (entry.separator) continue;
        if (Shown(entry.text) == item) {
            row = rows;
            for (size_t j = 0; entry.submenu && j < entry.submenu->GetItemCount(); ++j) {
                const platform::MenuItem& inner = entry.submenu->GetItem(j);
                if (inner.separator) continue;
                if (Shown(inner.text) == subItem) subRow = subRows;
                ++subRows;
            }
        }
        ++rows;
    }
    if (row < 0) {
        ADD_FAILURE() << "the " << title << " menu has no item " << item;
        return false;
    }
    if (!subItem.empty() && subRow < 0) {
        ADD_FAILURE() << "the " << title << " menu's " << item << " has no item " << subItem;
        return false;
    }

    const Rect view = ViewArea();
    const int x = view.x + left + titleWidth / 2;
    const int y = view.y + kMenuStripHeight / 2;
    // A hint that the editor brings up by itself on a new person's first slow frames
    // may come first, or close the menu as it comes: it is answered, and the title
    // clicked again.
    auto answerHint = [&](Ms timeout) {
        const XWindow hint = WaitForBox(kSlowFramesHint, timeout);
        return hint && AnswerWithKey(hint, "alt+n");
    };
    XWindow menu;
    std::vector<std::pair<int, int>> found;
    std::string seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The pointer comes into the bar's strip from below, as a hand does; the bar
        // shows once the pointer is in its strip, and a click on the title opens its menu.
        screen_.MoveTo(x, view.y + kMenuStripHeight + 20);
        screen_.MoveTo(x, y);
        screen_.Click(x, y);
        bool hinted = false;
        // Until the menu shows, or a box of hints that came instead has been answered.
        auto waitForMenu = [&] {
            WaitUntil(
                [&] {
                    menu = screen_.OpenMenu(Pid());
                    hinted = !menu && answerHint(Ms(0));
                    return menu || hinted;
                },
                kStepTime);
        };
        waitForMenu();
        if (hinted) continue;
        if (!menu) {
            // A click that came while the program was still busy with something else
            // (a window of it destroyed from outside just before) may open nothing: as a
            // person does, the title is clicked again once the program has handled it.
            if (attempt == 0 && Handled()) {
                // Said in the log with what the program made of the click, so that a
                // run shows how often a person would have had to click again, and why.
                std::printf("A click on the %s title opened no menu; it is made again.\n",
                            title.c_str());
                PrintTraceTail(state_.Temporary() + "/Kivora_Trace.txt");
                KeepShot("no-menu-at-first-" + title);
                continue;
            }
            break;
        }
        // The menu stays open after the click; its picture tells where its items are.
        const XWindow first = menu;
        found = DrawnItems(menu, rows);
        if (!menu) {
            // What showed first was a window on its way out (the icon of a drag that has
            // just ended goes a moment after the drop): the menu comes after it, as late
            // as a busy program shows it.
            waitForMenu();
            if (hinted) continue;
            if (menu) found = DrawnItems(menu, rows);
        }
        if (menu && static_cast<int>(found.size()) == rows) break;
        seen = std::to_string(found.size()) + " items in window " + std::to_string(menu.id) +
               (menu ? " (showing)" : " (gone)") + "; first window " +
               std::to_string(first.id) + " (" + std::to_string(first.area.width) + "x" +
               std::to_string(first.area.height) + ", process " + std::to_string(first.pid) +
               (first.id == menu.id ? ")" : ", gone)");
        if (menu) {
            KeepShot("menu-" + title);
            screen_.Key("Escape");
            screen_.WaitGone(menu.id, kStepTime);
        } else if (!answerHint(Ms(5000))) {
            break;
        }
        menu = XWindow{};
    }
    if (!menu) {
        KeepShot("no-menu-" + title);
        ADD_FAILURE() << "the " << title << " menu did not open on a click, or did not stay open"
                      << (seen.empty() ? std::string() : " (last seen: " + seen + ")");
        return false;
    }
    const int itemY = menu.area.y + (found[row].first + found[row].second) / 2;
    PointAtItem(menu, found[row], menu.area.x + menu.area.width / 3);
    screen_.Click(menu.area.x + menu.area.width / 3, itemY);
    if (!subItem.empty()) {
        // The item opens its own menu beside it; its picture tells where its items are.
        XWindow inner = WaitForMenuBeside(menu);
        std::vector<std::pair<int, int>> innerRows;
        if (inner) innerRows = DrawnItems(inner, subRows);
        if (!inner || static_cast<int>(innerRows.size()) != subRows) {
            KeepShot("submenu-" + item);
            ADD_FAILURE() << "the " << item << " menu did not open beside " << title << " ("
                          << innerRows.size() << " of " << subRows << " items seen)";
            screen_.Key("Escape");
            screen_.Key("Escape");
            return false;
        }
        const int innerY = inner.area.y + (innerRows[subRow].first + innerRows[subRow].second) / 2;
        // Along the item's row into the inner menu, then down to the item, as a hand goes.
        const Image unlit = screen_.Shot(ItemRow(inner, innerRows[subRow]));
        screen_.MoveTo(inner.area.x + inner.area.width / 3, itemY);
        PointAtItem(inner, innerRows[subRow], inner.area.x + inner.area.width / 3, &unlit);
        screen_.Click(inner.area.x + inner.area.width / 3, innerY);
        if (!screen_.WaitGone(inner.id, kStepTime)) {
            KeepShot("menu-stays-" + item);
            ADD_FAILURE() << "the " << item << " menu did not close after " << subItem;
            return false;
        }
    }
    if (!screen_.WaitGone(menu.id, kStepTime)) {
        KeepShot("menu-stays-" + title);
        ADD_FAILURE() << "the " << title << " menu did not close after " << item;
        return false;
    }
    return true;
}

XWindow Scenario::OpenMenuAt(int x, int y) {
    screen_.MoveTo(x, y);
    screen_.Click(x, y, 3);
    XWindow menu;
    WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); }, kStepTime);
    return menu;
}

bool Scenario::ChooseFromMenuEndAt(int x, int y, int fromEnd, int rows) {
    XWindow menu = OpenMenuAt(x, y);
    // The items are counted once two pictures in a row show the same rows: a menu's
    // window shows before all of its items are drawn into it.
    std::vector<std::pair<int, int>> found, last;
    if (menu)
        WaitUntil(
            [&] {
                menu = screen_.Refresh(menu);
                last = std::move(found);
                found = menu ? ItemRows(screen_.Shot(menu.area)) : std::vector<std::pair<int, int>>{};
                return !menu || (!found.empty() && found == last);
            },
            Ms(5000), Ms(150));
    KeepShot("object-menu");
    const int count = static_cast<int>(found.size());
    if (menu && count > 0 && rows > 0 && count != rows) {
        screen_.Key("Escape");
        screen_.WaitGone(menu.id, kStepTime);
        return false;
    }
    if (!menu || fromEnd < 0 || fromEnd >= count) {
        ADD_FAILURE() << "the object menu did not open with more than " << fromEnd << " items ("
                      << count << " seen)";
        if (menu) screen_.Key("Escape");
        return false;
    }
    const std::pair<int, int> item = found[static_cast<size_t>(count - 1 - fromEnd)];
    const int itemX = menu.area.x + menu.area.width / 3;
    PointAtItem(menu, item, itemX);
    screen_.Click(itemX, menu.area.y + (item.first + item.second) / 2);
    return screen_.WaitGone(menu.id, kStepTime);
}

bool Scenario::ChooseFromMenuAt(int x, int y, int row, int rows, int subRow, int subRows) {
    XWindow menu = OpenMenuAt(x, y);
    const std::vector<std::pair<int, int>> found =
        menu ? DrawnItems(menu, rows) : std::vector<std::pair<int, int>>{};
    if (!menu || static_cast<int>(found.size()) != rows || row >= rows) {
        KeepShot("object-menu");
        ADD_FAILURE() << "the object menu did not open with " << rows << " items ("
                      << found.size() << " seen)";
        if (menu) {
            screen_.Key("Escape");
            screen_.WaitGone(menu.id, kStepTime);
        }
        return false;
    }
    const int itemX = menu.area.x + menu.area.width / 3;
    const int itemY = menu.area.y + (found[row].first + found[row].second) / 2;
    PointAtItem(menu, found[row], itemX);
    screen_.Click(itemX, itemY);
    if (subRow >= 0) {
        XWindow inner = WaitForMenuBeside(menu);
        const std::vector<std::pair<int, int>> innerRows =
            inner ? DrawnItems(inner, subRows) : std::vector<std::pair<int, int>>{};
        if (!inner || static_cast<int>(innerRows.size()) != subRows || subRow >= subRows) {
            KeepShot("object-submenu");
            ADD_FAILURE() << "the item's menu did not open beside the object menu ("
                          << innerRows.size() << " of " << subRows << " items seen)";
            screen_.Key("Escape");
            screen_.Key("Escape");
            screen_.WaitGone(menu.id, kStepTime);
            return false;
        }
        const int innerX = inner.area.x + inner.area.width / 3;
        const Image unlit = screen_.Shot(ItemRow(inner, innerRows[subRow]));
        screen_.MoveTo(innerX, itemY);
        PointAtItem(inner, innerRows[subRow], innerX, &unlit);
        screen_.Click(innerX, inner.area.y + (innerRows[subRow].first + innerRows[subRow].second) / 2);
        if (!screen_.WaitGone(inner.id, kStepTime)) return false;
    }
    return screen_.WaitGone(menu.id, kStepTime);
}

namespace {

// A catalogue picture of the site (48 x 48 RGB), as the directory page shows it.
Image SitePicture(const std::string& name) {
    Image image;
    PNGparse png;
    const std::string path = std::string(KIVORA_CONTENT_SITE) + "/catalogue/thumbs/" + name;
    if (png.Open(path.c_str()) != 0 || png.ConvertToRGB(false) != 0) return image;
    image.width = static_cast<int>(png.Width());
    image.height = static_cast<int>(png.Height());
    image.rgb = png.TakePixels();
    return image;
}

// Where `part` shows inside `image` (its top-left corner); false when it does not.
bool FindPicture(const Image& image, const Image& part, int* px, int* py) {
    if (part.Empty() || image.Empty()) return false;
    auto near = [](const uint8_t* a, const uint8_t* b) {
        return std::abs(a[0] - b[0]) <= 12 && std::abs(a[1] - b[1]) <= 12 &&
               std::abs(a[2] - b[2]) <= 12;
    };
    for (int y = 0; y + part.height <= image.height; ++y)
        for (int x = 0; x + part.width <= image.width; ++x) {
            // Four pixels inside the frame first, then every pixel.
            if (!near(image.At(x + 10, y + 10), part.At(10, 10)) ||
                !near(image.At(x + 37, y + 24), part.At(37, 24)))
                continue;
            int off = 0;
            for (int j = 0; j < part.height && off < 40; ++j)
                for (int i = 0; i < part.width; ++i)
                    if (!near(image.At(x + i, y + j), part.At(i, j))) ++off;
            if (off < 40) {
                *px = x;
                *py = y;
                return true;
            }
        }
    return false;
}

}  // namespace

bool Scenario::TypeWallThickness(int x, int y, const std::string& thickness) {
    const Image unpicked = screen_.Shot(ViewArea());
    screen_.Click(x, y);
    if (!screen_.WaitForChange(ViewArea(), unpicked, kStepTime, 0.0002)) {
        ADD_FAILURE() << "the click picked nothing";
        return false;
    }
    Handled();
    screen_.Click(x, y, 3);
    XWindow menu;
    if (!WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); },
                   kStepTime)) {
        ADD_FAILURE() << "no menu on a right click";
        return false;
    }
    // "Properties", the menu's last item, closes the menu.
    screen_.Key("Up");
    screen_.Key("Return");
    if (!screen_.WaitGone(menu.id, kStepTime)) return false;
    const XWindow dialog = WaitForBox("Wall Properties");
    if (!dialog) {
        ADD_FAILURE() << "Properties showed no dialog";
        return false;
    }
    KeepShot("wall properties");
    // The height field has the keyboard; the thickness is the next field.
    screen_.Key("Tab");
    screen_.Type(thickness);
    KeepShot("thickness typed");
    screen_.Key("Return");
    if (!screen_.WaitGone(dialog.id, kStepTime)) {
        ADD_FAILURE() << "Return left the dialog open";
        return false;
    }
    return true;
}

bool Scenario::FindInPane(const std::string& picture, int* x, int* y) {
    const Image thumb = SitePicture(picture);
    int px = 0, py = 0;
    // A pane that a closing dialog covered holds still for a moment before its page has
    // drawn that part again: the picture is looked for until it shows.
    const bool found = WaitUntil(
        [&] {
            return screen_.WaitForStill(PaneArea(), kStepTime) &&
                   FindPicture(screen_.Shot(PaneArea()), thumb, &px, &py);
        },
        kStepTime, Ms(100));
    if (!found) {
        KeepShot("no-" + picture.substr(0, picture.rfind('.')));
        ADD_FAILURE() << "the directory shows no " << picture;
        return false;
    }
    const Rect pane = PaneArea();
    *x = pane.x + px + thumb.width / 2;
    *y = pane.y + py + thumb.height / 2;
    return true;
}

bool Scenario::DragFromPane(const std::string& picture, int x, int y,
                            const std::function<void()>& resting) {
    int px = 0, py = 0;
    if (!FindInPane(picture, &px, &py)) return false;
    DragAndLetGo(px, py, x, y, resting);
    return true;
}

bool Scenario::DragFileFromFileManager(const std::string& file, int x, int y) {
    const Rect pane = PaneArea();
    Process files;
    const std::string title = "Documents - Files";
    if (!files.Start({KIVORA_FILE_DRAG_SOURCE, title, std::to_string(pane.x + 40),
                      std::to_string(pane.y + 60), file},
                     PersonState().Environment(), PersonState().Folder() + "file-manager.log")) {
        ADD_FAILURE() << "the file manager did not start";
        return false;
    }
    const XWindow window = screen_.WaitForWindow(title, files.Pid(), kStepTime);
    if (!window) {
        ADD_FAILURE() << "the file manager's window did not show";
        return false;
    }
    DragAndLetGo(window.area.CenterX(), window.area.CenterY(), x, y);
    // The file manager took the keyboard with the press: it goes, and the keyboard comes
    // back to the program.
    files.Stop();
    if (!screen_.WaitGone(window.id, kStepTime)) {
        ADD_FAILURE() << "the file manager's window stays";
        return false;
    }
    return true;
}

DropHeard Scenario::DragOutOfAnotherProgram(const std::vector<std::string>& items, int x,
                                             int y) {
    const Rect pane = PaneArea();
    const bool link = !items.empty() && items.front().rfind("http", 0) == 0;
    const std::string title = link ? "Plans - Browser" : "Documents - Files";
    const std::string log = PersonState().Folder() + "drag-source.log";
    std::error_code error;
    fs::remove(log, error);
    std::vector<std::string> arguments = {KIVORA_FILE_DRAG_SOURCE, title,
                                          std::to_string(pane.x + 40), std::to_string(pane.y + 60)};
    arguments.insert(arguments.end(), items.begin(), items.end());
    Process source;
    if (!source.Start(arguments, PersonState().Environment(), log)) {
        ADD_FAILURE() << "the other program did not start";
        return DropHeard::kNothing;
    }
    const XWindow window = screen_.WaitForWindow(title, source.Pid(), kStepTime);
    if (!window) {
        ADD_FAILURE() << "the other program's window did not show";
        return DropHeard::kNothing;
    }
    // A drag just before this one holds the pointer until its drop has been answered.
    if (!screen_.WaitPointerFree(kStepTime)) {
        ADD_FAILURE() << "the pointer stays held";
        return DropHeard::kNothing;
    }
    // A hand's drag: pressed, moved over in steps, resting over the view for a few moves,
    // let go.
    const int x0 = window.area.CenterX(), y0 = window.area.CenterY();
    screen_.MoveTo(x0, y0);
    screen_.Press();
    for (int i = 1; i <= 20; ++i) {
        screen_.MoveTo(x0 + (x - x0) * i / 20, y0 + (y - y0) * i / 20);
        screen_.Sync();
    }
    for (int i = 0; i < 6; ++i) {
        screen_.MoveTo(x + (i % 2), y + (i % 2));
        screen_.Sync();
    }
    screen_.MoveTo(x, y);
    screen_.Release();
    std::string heard;
    WaitUntil(
        [&] {
            heard = ReadText(log);
            return heard.find("taken") != std::string::npos ||
                   heard.find("refused") != std::string::npos;
        },
        kStepTime, Ms(50));
    // The other program took the keyboard with the press: it goes, and the keyboard comes
    // back to this one.
    source.Stop();
    if (!screen_.WaitGone(window.id, kStepTime))
        ADD_FAILURE() << "the other program's window stays";
    if (heard.find("taken") != std::string::npos) return DropHeard::kTaken;
    if (heard.find("refused") != std::string::npos) return DropHeard::kRefused;
    ADD_FAILURE() << "the other program heard nothing of its drag's end (it wrote \"" << heard
                  << "\")";
    return DropHeard::kNothing;
}

void PrintTo(DropHeard heard, std::ostream* out) {
    *out << (heard == DropHeard::kTaken     ? "taken"
             : heard == DropHeard::kRefused ? "refused"
                                            : "nothing heard");
}

void Scenario::DragAndLetGo(int x0, int y0, int x1, int y1, const std::function<void()>& resting) {
    screen_.MoveTo(x0, y0);
    screen_.Press();
    for (int i = 1; i <= 20; ++i) {
        screen_.MoveTo(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20);
        screen_.Sync();
    }
    for (int i = 0; i < 6; ++i) {
        screen_.MoveTo(x1 + (i % 2), y1 + (i % 2));
        Handled();
    }
    screen_.MoveTo(x1, y1);
    if (resting) {
        screen_.Sync();
        resting();
    }
    screen_.Release();
    // The drop is done once the program has handled it.
    Handled();
}

void Scenario::ClickIntoView() {
    const Rect view = ViewArea();
    screen_.Click(view.x + view.width / 2, view.y + view.height - kStatusBarHeight - 30);
}

bool Scenario::ClickCottage(Image* viewBefore) {
    if (!screen_.WaitForStill(PaneArea(), kStepTime)) return false;
    const Rect pane = PaneArea();
    const std::vector<std::pair<int, int>> bands = InkBands(screen_.Shot(pane));
    if (bands.size() < 4) return false;
    const auto cottage = bands[bands.size() - 3];
    if (viewBefore) *viewBefore = screen_.Shot(ViewArea());
    screen_.Click(pane.CenterX(), pane.y + (cottage.first + cottage.second) / 2);
    return true;
}

void Scenario::Stroke(int x0, int y0, int x1, int y1) {
    screen_.Drag(x0, y0, x1, y1, 1, 16);
    Handled();
}

Region Scenario::StrokeUntilSeen(int x0, int y0, int x1, int y1,
                                 bool (*colour)(const uint8_t*)) {
    const Rect view = ViewArea();
    Region found;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!CloseHints()) {
            ADD_FAILURE() << "the hints for slow drawing stay over the view";
            return found;
        }
        Stroke(x0, y0, x1, y1);
        // What the stroke drew, or the hints taking the place of it, whichever shows first.
        bool hinted = false;
        WaitUntil(
            [&] {
                hinted = hinted || Showing(kSlowFramesHint);
                return hinted || FindColour(screen_.Shot(view), colour).count > 400;
            },
            kStepTime, Ms(250));
        if (hinted && !CloseHints()) {
            ADD_FAILURE() << "the hints for slow drawing stay over the view";
            return found;
        }
        found = WaitForColour(colour, hinted ? Ms(3000) : Ms(0));
        // Only a stroke that the hints took is drawn again.
        if (found.count > 400 || !hinted) break;
    }
    if (found.count > 400) return found;
    // Nothing shows: what stands over the view, if anything, is named.
    std::ostringstream over;
    const XWindow main = MainWindow();
    for (const XWindow& w : screen_.WindowsOf(Pid())) {
        const Rect& a = w.area;
        if (w.id == main.id || a.width < 20 || a.height < 20 || a.x >= view.x + view.width ||
            a.y >= view.y + view.height || a.x + a.width <= view.x || a.y + a.height <= view.y)
            continue;
        over << " \"" << w.title << "\" at " << a.x << "," << a.y << " " << a.width << "x"
             << a.height << ";";
    }
    KeepShot("stroke-drew-nothing");
    ADD_FAILURE() << "the stroke from " << x0 << "," << y0 << " to " << x1 << "," << y1
                  << " shows nothing drawn (" << found.count << " pixels of its colour); "
                  << (over.str().empty()
                          ? std::string("no window of the program stands over the view")
                          : "over the view:" + over.str());
    return found;
}

void Scenario::DrawRoomWalls(const Rect& room) {
    const Rect view = ViewArea();
    const int x0 = room.x, x1 = room.x + room.width, y0 = room.y, y1 = room.y + room.height;
    screen_.MoveTo(view.CenterX(), view.CenterY());
    screen_.Key("w");
    Stroke(x0, y0, x1, y0);
    Stroke(x1, y0, x1, y1);
    Stroke(x1, y1, x0, y1);
    Stroke(x0, y1, x0, y0);
}

bool Scenario::DrawFloor(int x0, int y0, int x1, int y1) {
    if (!ChooseMenuItem("Build", "Draw Floor")) return false;
    screen_.Drag(x0, y0, x1, y1, 1, 16);
    Settle();
    return true;
}

Region Scenario::WaitForColour(bool (*colour)(const uint8_t*), Ms timeout) {
    Region found;
    WaitUntil(
        [&] {
            found = FindColour(screen_.Shot(ViewArea()), colour);
            return found.count > 400;
        },
        timeout, Ms(250));
    const Rect view = ViewArea();
    found.x += view.x;
    found.y += view.y;
    found.box.x += view.x;
    found.box.y += view.y;
    return found;
}

bool Scenario::ChangedSpot(const Image& before, const Image& after, int* x, int* y, long least,
                           const std::function<bool(const uint8_t*)>& only) {
    const Rect view = ViewArea();
    int px = 0, py = 0;
    if (!e2e::ChangedSpot(before, after, &px, &py, least, only)) return false;
    *x = view.x + px;
    *y = view.y + py;
    return true;
}

bool Scenario::ExitWithoutSaving() {
    if (!ChooseMenuItem("File", "Exit")) return false;
    if (const XWindow save = WaitForBox("Kivora", Ms(5000))) AnswerWithKey(save, "alt+n");
    return EndsCleanly();
}

bool Scenario::WaitForTitle(const std::string& plan, Ms timeout) const {
    return WaitUntil([&] { return MainWindow().title == "Kivora -- " + plan; }, timeout, Ms(200));
}

bool Scenario::Handled(Ms timeout) {
    return Handled(MainWindow(), timeout);
}

bool Scenario::Handled(const XWindow& window, Ms timeout) {
    if (!window) return false;
    if (screen_.WaitHandled(window.id, timeout)) return true;
    // A program that ended, or whose window went, answers nothing: no failure of this
    // step's own.
    if (program_ && program_->Running() && screen_.Viewable(window.id))
        ADD_FAILURE() << "the program did not say within " << timeout.count()
                      << " ms that it had handled its input";
    return false;
}

void Scenario::Settle() {
    Handled();
}

bool Scenario::Changing(const std::function<bool()>& act) {
    const Image before = screen_.Shot(ViewArea());
    if (!act()) return false;
    Settle();
    // What follows the input on threads of the program's own (a download, a load) may
    // show a little later.
    const bool changed = screen_.WaitForChange(ViewArea(), before, Ms(5000));
    if (changed) Settle();
    return changed;
}

bool Scenario::ShowView(const std::string& item) {
    return Changing([&] { return ChooseMenuItem("View", item); });
}

XWindow Scenario::WaitForQuestion(const std::string& title, Ms timeout) const {
    XWindow found;
    WaitUntil(
        [&] {
            const XWindow main = MainWindow();
            for (const XWindow& w : screen_.Windows(title, Pid()))
                if (w.id != main.id && w.area.width >= 100 && w.area.height >= 50) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout, Ms(100));
    return found;
}

void Scenario::ClickButton(const XWindow& box, int index, int count) {
    const int x = box.area.x + box.area.width * (2 * index + 1) / (2 * count);
    const int y = box.area.y + box.area.height - 34;
    screen_.MoveTo(x, y);
    screen_.Click(x, y);
}

std::string Scenario::Plan(const std::string& name) const {
    return state_.Documents() + "/" + name + ".kvp";
}

std::string Scenario::ArtifactPlan(const std::string& name) const {
    return ArtifactsFolder() + name + ".kvp";
}

PlanFile Scenario::SaveAsPlan(const std::string& path,
                              const std::function<bool(const PlanFile&)>& wanted) {
    if (!ChooseMenuItem("File", "Save As...") || !AnswerSaveDialog(path)) return PlanFile{};
    const PlanFile plan = WaitForPlan(path, wanted);
    // The view draws again what the dialog covered a little after the file is written: a
    // picture taken before that still shows the dialog there.
    Settle();
    return plan;
}

PlanFile Scenario::SaveByKeys(const std::string& path, bool first,
                              const std::function<bool(const PlanFile&)>& wanted) {
    screen_.Key("ctrl+s");
    if (first && !AnswerSaveDialog(path)) return {};
    const PlanFile plan = WaitForPlan(path, wanted);
    Settle();
    return plan;
}

bool Holds(const PlanFile& plan, const std::string& text) {
    for (const std::string& line : plan.stream)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool Scenario::AnswerSaveDialog(const std::string& name) {
    // The name field has the keyboard and holds the suggested name, selected.
    return AnswerFileDialog("Save As", "ctrl+a", name);
}

bool Scenario::AnswerOpenDialog(const std::string& path) {
    // The location field opens for a typed path.
    return AnswerFileDialog("Open", "ctrl+l", path);
}

bool Scenario::AnswerFileDialog(const std::string& title, const std::string& toField,
                                const std::string& path) {
    const XWindow dialog = WaitForWindow(title);
    if (!dialog) {
        ADD_FAILURE() << "no " << title << " dialog showed";
        return false;
    }
    screen_.MoveTo(dialog.area.CenterX(), dialog.area.CenterY());
    // A dialog that opened while the machine is busy may take keys typed at once into
    // its file list's search instead of its field: the field stays empty, the dialog
    // open. A person who sees that types the path again; so does this, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (path.empty()) {
            // The suggested name is taken as the dialog shows it, once it has drawn it.
            Handled(dialog);
        } else {
            screen_.Key(toField);
            // The field opens (or takes its selection) before the path is typed, as a
            // person sees it do: keys typed into the file list before the location field
            // shows lose the path's first character.
            Handled(dialog);
            screen_.Type(path);
            Handled(dialog);
        }
        // The path typed, the dialog's button (Save or Open, at its bottom right) takes
        // it. A click (or Return) that comes while the dialog still reads the folder the
        // path names is let go and the dialog stays: a person who sees it stay clicks
        // again.
        const auto end = std::chrono::steady_clock::now() + (attempt == 0 ? Ms(20000) : kStepTime);
        do {
            const XWindow still = screen_.Refresh(dialog);
            if (!still) return true;
            screen_.Click(still.area.x + still.area.width - 50,
                          still.area.y + still.area.height - 25);
            Handled(dialog);
            if (screen_.WaitGone(dialog.id, Ms(2000))) return true;
        } while (std::chrono::steady_clock::now() < end);
        KeepShot("path-lost-" + std::to_string(attempt));
    }
    return false;
}

bool Scenario::AnswerWithKey(const XWindow& dialog, const std::string& key) {
    if (!dialog) return false;
    // A key pressed while a busy window manager is still handing the focus to the box
    // goes to the window that had it; a person who sees the box stay presses again.
    constexpr Ms kPressAgainAfter{15000};
    const auto end = std::chrono::steady_clock::now() + kStepTime;
    do {
        screen_.MoveTo(dialog.area.CenterX(), dialog.area.CenterY());
        screen_.Key(key);
        if (screen_.WaitGone(dialog.id, kPressAgainAfter)) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool Scenario::EnterTextWords(const std::string& words) {
    const XWindow box = WaitForWindow("Kivora Text");
    if (!box) {
        ADD_FAILURE() << "no text box showed";
        return false;
    }
    screen_.MoveTo(box.area.CenterX(), box.area.CenterY());
    screen_.Type(words);
    return AnswerWithKey(box, "Return");
}

bool Scenario::StatusBarSays(const std::string& words, Ms timeout) {
    const Rect view = ViewArea();
    // Inside the bar's border, left of the part at its right end (the storey's name).
    const Rect bar{view.x + 2, view.y + view.height - kStatusBarHeight + 2,
                   std::max(10, view.width - 205), kStatusBarHeight - 4};
    if (WaitUntil([&] { return ShowsWords(screen_.Shot(bar), words); }, timeout)) return true;
    KeepShot("status-bar-without-its-words");
    return false;
}

bool Scenario::WaitForFile(const std::string& path, Ms timeout) const {
    long long last = -1;
    return WaitUntil(
        [&] {
            std::error_code error;
            const long long size =
                fs::is_regular_file(path, error) ? static_cast<long long>(fs::file_size(path, error))
                                                 : -1;
            const bool still = size > 0 && size == last;
            last = size;
            return still;
        },
        timeout, Ms(250));
}

PlanFile Scenario::WaitForPlan(const std::string& path,
                               const std::function<bool(const PlanFile&)>& wanted,
                               Ms timeout) const {
    PlanFile plan;
    WaitUntil(
        [&] {
            plan = ReadPlan(path);
            return plan.read && wanted(plan);
        },
        timeout, Ms(250));
    return plan;
}

}  // namespace e2e
