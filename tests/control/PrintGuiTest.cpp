// File > Print on the display: the system's print dialog opens, the view goes on showing
// behind it and the print options, and printing to a file writes the view as a PDF page.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/Duzazododiza.h"
#include "foundation/Registry.h"
#include "platform/Component.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "support/KeptOnFailure.h"
#include "support/LocalHttpServer.h"
#include "support/OwnProcess.h"
#include "support/ScenePasses.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/XDisplayDriver.h"

namespace print_gui_test {
namespace {

constexpr const char* kInner = "KIVORA_PRINT_INNER";
constexpr const char* kViewOut = "KIVORA_PRINT_VIEW_OUT";
// The print's dialogs show centred over the host: it is wider than they are, so that the
// view shows beside them.
constexpr int kWidth = 1000;
constexpr int kHeight = 240;
constexpr int kHostX = 140;
constexpr int kHostY = 640;
// How long the view is watched while a dialog of the print shows: longer than the
// render loop leaves a window undrawn.
constexpr int kWatchMs = 2500;

void WritePpm(const std::string& path, const xdriver::Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()),
              static_cast<std::streamsize>(image.rgb.size()));
}

xdriver::Image ReadPpm(const std::string& path) {
    xdriver::Image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (magic != "P6" || image.width <= 0 || image.height <= 0) return {};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    return image;
}

// The mean colour of a part of a picture.
struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean MeanOf(const xdriver::Image& image, int x0, int y0, int x1, int y1) {
    Mean m;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.At(x, y);
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
            ++n;
        }
    if (n > 0) {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}

// A part of the screen, in the root window's coordinates.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool Holds(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Where a window (an X id as text) lies on the screen; nothing pumped, for the person's
// thread.
Area PlaceOf(const std::string& id) {
    Area area;
    std::istringstream shell(xdriver::Run("xdotool getwindowgeometry --shell " + id));
    for (std::string line; std::getline(shell, line);) {
        const size_t is = line.find('=');
        if (is == std::string::npos) continue;
        const std::string key = line.substr(0, is);
        const int value = std::atoi(line.c_str() + is + 1);
        if (key == "X") area.x = value;
        if (key == "Y") area.y = value;
        if (key == "WIDTH") area.width = value;
        if (key == "HEIGHT") area.height = value;
    }
    return area;
}

// The mean colour of the view's middle band as the screen shows it now, leaving out what
// the print's dialogs cover; false when they leave too little of it.
bool ShownViewMean(const Area& view, const std::string& shotPath, Mean* mean) {
    std::vector<Area> covered;
    std::istringstream dialogs(xdriver::VisibleWindows("Print"));
    for (std::string id; std::getline(dialogs, id);)
        if (!id.empty()) {
            // With the frame the window manager gives it.
            const Area place = PlaceOf(id);
            covered.push_back({place.x - 32, place.y - 32, place.width + 64, place.height + 64});
        }
    xdriver::Run("import -window root -depth 8 ppm:" + shotPath + " 2>/dev/null");
    const xdriver::Image screen = ReadPpm(shotPath);
    if (screen.width <= 0) return false;
    *mean = Mean{};
    long n = 0;
    for (int y = view.y + view.height * 3 / 10; y < view.y + view.height * 7 / 10; ++y)
        for (int x = view.x; x < view.x + view.width; ++x) {
            if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
            bool hidden = false;
            for (const Area& dialog : covered) hidden = hidden || dialog.Holds(x, y);
            if (hidden) continue;
            const uint8_t* p = screen.At(x, y);
            mean->r += p[0];
            mean->g += p[1];
            mean->b += p[2];
            ++n;
        }
    if (n < 2000) return false;
    mean->r /= n;
    mean->g /= n;
    mean->b /= n;
    return true;
}

// Watches the view for a while as a dialog of the print shows: what the dialogs leave of
// it must show what it showed before the print (`before`, the mean of the same band), not
// a black or blank view. Where a dialog has just gone, the screen keeps its picture until
// the view has drawn that part again, a frame later (longer on a busy machine): a look that
// differs counts only when the view does not come back within kComeBackMs of it. Answers
// what went wrong, empty when nothing did; the picture of a wrong look is kept.
std::string WatchTheView(const char* dialog, const Area& view, const Mean& before,
                         const std::string& shotPath) {
    using Clock = std::chrono::steady_clock;
    constexpr int kComeBackMs = 10000;
    const auto watched = Clock::now() + std::chrono::milliseconds(kWatchMs);
    auto end = watched;
    int looks = 0;
    std::string wrong;
    while (Clock::now() < end) {
        Mean now;
        if (ShownViewMean(view, shotPath, &now)) {
            ++looks;
            if (std::abs(now.r - before.r) > 24.0 || std::abs(now.g - before.g) > 24.0 ||
                std::abs(now.b - before.b) > 24.0) {
                if (wrong.empty()) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "behind the %s the view showed (%.0f, %.0f, %.0f) and did not "
                                  "come back within %d ms; before the print (%.0f, %.0f, %.0f)",
                                  dialog, now.r, now.g, now.b, kComeBackMs, before.r, before.g,
                                  before.b);
                    wrong = text;
                    const xdriver::Image shot = ReadPpm(shotPath);
                    kept::NotePicture(std::string("behind-the-") + dialog,
                                      {shot.width, shot.height, shot.rgb});
                    end = std::max(end, Clock::now() + std::chrono::milliseconds(kComeBackMs));
                }
            } else if (!wrong.empty()) {
                // Back as it was: watched on for the rest of the dialog's time.
                wrong.clear();
                end = watched;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!wrong.empty()) return wrong;
    return looks > 0 ? std::string() : std::string("the ") + dialog + " hid the whole view";
}

// The person's part, on a thread of the test's own while the print runs modally: the
// system's dialog takes its printer (the list's first, printing to a file) and prints,
// then the print options, which have the keyboard as they show, print as they stand
// with Enter. While each shows, `watch` looks at the view behind it. False when the
// options did not have the keyboard (they are then answered with a key given to them,
// so that the test ends).
bool PlayThePerson(const std::function<void(const char* dialog)>& watch) {
    std::string printerDialog;
    xdriver::WaitFor([&] { return !(printerDialog = xdriver::VisibleWindows("Print")).empty(); },
                     60000);
    watch("printer dialog");
    xdriver::KeysClosingWhenShown("Print", "Down Return");
    std::string options;
    xdriver::WaitFor(
        [&] {
            std::istringstream shown(xdriver::VisibleWindows("Print"));
            for (std::string id; std::getline(shown, id);)
                if (!id.empty() && id != printerDialog) options = id;
            return !options.empty();
        },
        60000);
    if (options.empty()) return false;
    watch("print options");
    const bool focused =
        xdriver::WaitFor([&] { return xdriver::FocusedWindow() == options; }, 10000);
    if (focused) {
        xdriver::KeysToFocus("Return");
        const auto gone = [&] {
            return xdriver::VisibleWindows("Print").find(options) == std::string::npos;
        };
        if (xdriver::WaitFor(gone, 20000)) return true;
    }
    xdriver::Keys(std::strtoul(options.c_str(), nullptr, 10), "Return");
    return false;
}

TEST(PrintGuiTest, PrintingToAFileWritesThePageOfTheView) {
    if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    // The print dialog's file printer writes into the documents folder of the person,
    // under the plan's name.
    TempFolder home;
    std::filesystem::create_directories(home.Path() + "config");
    std::filesystem::create_directories(home.Path() + "documents");
    std::ofstream(home.Path() + "config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << home.Path() << "documents\"\n";
    const std::string view = home.Path() + "view.ppm";
    // Windows that tests run before in this process closed leave the screen once the
    // display's messages are taken.
    const std::string ours = "xdotool search --onlyvisible --pid " + std::to_string(getpid()) +
                             " --name Kivora 2>/dev/null";
    xdriver::PumpUntil([&] { return xdriver::Run(ours).empty(); }, 10000);
    int status = 0;
    ASSERT_TRUE(RunTestInOwnProcess(
        "PrintGuiTest.Inner_PrintTheView",
        {std::string(kInner) + "=1", "XDG_CONFIG_HOME=" + home.Path() + "config",
         std::string(kViewOut) + "=" + view},
        &status))
        << "the print in its own process failed (status " << status << ")";

    const std::string pdf = home.Path() + "documents/Untitled.pdf";
    std::ifstream file(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u) << "no PDF at " << pdf;
    EXPECT_NE(bytes.find("%%EOF", bytes.size() > 1024 ? bytes.size() - 1024 : 0), std::string::npos)
        << "the PDF is not whole";

    // The page: the view at the paper's full width from its top, white below.
    const std::string page = home.Path() + "page";
    std::system(("pdftoppm -r 36 -singlefile " + pdf + " " + page + " > /dev/null 2>&1").c_str());
    const xdriver::Image printed = ReadPpm(page + ".ppm");
    const xdriver::Image shown = ReadPpm(view);
    ASSERT_GT(printed.width, 0) << "the PDF does not render";
    ASSERT_GT(shown.width, 0);
    const int pictureHeight = printed.width * shown.height / shown.width;
    ASSERT_LT(pictureHeight + 8, printed.height);
    // The middle of the view (the drawn bars at its top and foot are not printed).
    const Mean onScreen =
        MeanOf(shown, 0, shown.height * 3 / 10, shown.width, shown.height * 7 / 10);
    const Mean onPaper =
        MeanOf(printed, 2, pictureHeight * 3 / 10, printed.width - 2, pictureHeight * 7 / 10);
    EXPECT_NEAR(onPaper.r, onScreen.r, 24.0);
    EXPECT_NEAR(onPaper.g, onScreen.g, 24.0);
    EXPECT_NEAR(onPaper.b, onScreen.b, 24.0);
    const Mean below = MeanOf(printed, 0, pictureHeight + 4, printed.width, printed.height);
    EXPECT_GT(below.r + below.g + below.b, 3 * 250.0) << "the page holds more than the view";
}

// Run by the test above in a process of its own, whose person's documents folder is the
// test's: the control in a shown host window prints through File > Print.
TEST(PrintGuiTest, Inner_PrintTheView) {
    if (!std::getenv(kInner)) GTEST_SKIP() << "run by PrintingToAFileWritesThePageOfTheView";
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    LocalHttpServer server;
    server.Start();
    std::mutex mutex;
    std::vector<std::string> told;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        std::lock_guard<std::mutex> guard(mutex);
        told.push_back(box.caption + ": " + box.text);
        return platform::MessageAnswer::No;
    });
    RegistrySetDouble("webKeys", "TipStartup", 1.0);
    auto factory = CDuzazododiza::MakeFactory([] { return new CDuzazododiza; });
    platform::RegisterClassFactory(CDuzazododiza::kClassId, factory.Get());
    platform::RefPtr<platform::IWindowedObject> object;
    platform::CreateInstance(CDuzazododiza::kClassId, &object);
    auto* control = dynamic_cast<CDuzazododiza*>(theControl());
    ASSERT_NE(control, nullptr);
    // The drawn bars hide until the pointer comes to them: the view is the scene alone.
    control->globalState.SetBoolean(1, true);
    std::snprintf(control->contentDomain, sizeof control->contentDomain, "http://%s",
                  server.Address().c_str());
    platform::WindowCreateInfo info;
    info.caption = "Kivora print";
    info.x = kHostX;
    info.y = kHostY;
    info.width = kWidth;
    info.height = kHeight;
    info.show = platform::ShowState::Normal;
    const platform::WindowHandle host = platform::CreateWindow(info);
    platform::WindowHandle window = platform::kNoWindow;
    object->CreateObjectWindow(host, kWidth, kHeight, &window);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return control->IsRunning(); }, 120000));
    // The started control names its new plan in the host's title; the window is this
    // process's own (a test run before in the parent process may show one of that name).
    unsigned long xid = 0;
    xdriver::PumpUntil(
        [&] {
            const std::string found =
                xdriver::Run("xdotool search --onlyvisible --pid " + std::to_string(getpid()) +
                             " --name '^Kivora -- Untitled$' 2>/dev/null");
            xid = std::strtoul(found.c_str(), nullptr, 10);
            return xid != 0;
        },
        20000);
    ASSERT_NE(xid, 0u);
    // The scene drawn in place of the wait screen, and then holding still for longer than
    // the loop's once-a-second frame. On a slow machine the wait screen's last faded frame
    // stays on the window for seconds after the control runs, until the scene's first pass
    // has been drawn.
    ASSERT_TRUE(AwaitScenePasses(*control, 2)) << "the scene was never drawn";
    const auto settledView = [&] {
        xdriver::Image shot;
        const bool settled = xdriver::PumpUntil(
            [&] {
                const xdriver::Image before = xdriver::Screenshot(xid);
                xdriver::PumpFor(1500);
                shot = xdriver::Screenshot(xid);
                if (shot.width <= 0 || xdriver::Difference(before, shot, 8) >= 0.001) return false;
                const Mean middle =
                    MeanOf(shot, 0, shot.height * 3 / 10, shot.width, shot.height * 7 / 10);
                return middle.r + middle.g + middle.b > 30.0;
            },
            60000);
        return settled ? shot : xdriver::Image{};
    };
    const xdriver::Image before = settledView();
    ASSERT_GT(before.width, 0) << "the view never held still";
    const Mean beforeMean =
        MeanOf(before, 0, before.height * 3 / 10, before.width, before.height * 7 / 10);
    const Area view = PlaceOf(std::to_string(xid));
    const std::string shotPath = std::string(std::getenv(kViewOut)) + ".screen.ppm";

    {
        // What the start asked (drops from pages, hints) is not the print's.
        std::lock_guard<std::mutex> guard(mutex);
        told.clear();
    }
    bool answered = false;
    std::vector<std::string> unseen;
    std::thread person([&] {
        answered = PlayThePerson([&](const char* dialog) {
            const std::string wrong = WatchTheView(dialog, view, beforeMean, shotPath);
            if (!wrong.empty()) unseen.push_back(wrong);
        });
    });
    control->PostHostMessage(142);  // File > Print
    person.join();
    EXPECT_TRUE(answered) << "the print's options did not take Enter as they showed";
    for (const std::string& wrong : unseen) ADD_FAILURE() << wrong;
    // What the page is compared with: the view as it stands after the print.
    const xdriver::Image shown = settledView();
    ASSERT_GT(shown.width, 0) << "the view never held still after the print";
    WritePpm(std::getenv(kViewOut), shown);
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A print that failed says so. The offer of hints for a slow view comes by itself
        // whenever the drawing is slow (a busy machine): it is not the print's.
        for (const std::string& box : told)
            if (box.rfind("3D Editing Hints:", 0) != 0) ADD_FAILURE() << "told: " << box;
    }

    platform::DestroyWindow(window);
    object.Reset();
    platform::DestroyWindow(host);
    platform::RevokeClassFactory(CDuzazododiza::kClassId);
    platform::SetMessageBoxResponder(nullptr);
}

}  // namespace
}  // namespace print_gui_test
