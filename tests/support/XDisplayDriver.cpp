#include "support/XDisplayDriver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/Window.h"
#include "support/KeptOnFailure.h"
#include "support/RequiredGraphics.h"

namespace xdriver {

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("KIVORA_HEADLESS");
    if (!display || !*display) return MissingGraphics("X display (DISPLAY is not set)");
    if (headless && *headless && std::strcmp(headless, "0") != 0)
        return MissingGraphics("X display (KIVORA_HEADLESS is set)");
    // The display answers, and the tools that drive it are there.
    if (Run("command -v xdotool >/dev/null && command -v import >/dev/null && echo yes") != "yes")
        return MissingGraphics("xdotool or ImageMagick's import to drive the X display");
    if (Run("xdpyinfo >/dev/null 2>&1 && echo yes") != "yes")
        return MissingGraphics("X display that answers on " + std::string(display));
    return true;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        platform::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, milliseconds + 1000);
}

namespace {

// Runs `command` with the shell in a process group of its own, reading what it writes;
// a command still running after `timeoutMs` (an X tool waiting on a display that never
// answers) is stopped with its whole group and said so on `errors`.
std::string RunOnce(const std::string& command, int* status, std::string& errors, int timeoutMs) {
    std::string out;
    errors.clear();
    if (status) *status = -1;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return out;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return out;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return out;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd reading[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* into[2] = {&out, &errors};
    bool stopped = false;
    while (reading[0].fd >= 0 || reading[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            stopped = true;
            break;
        }
        if (poll(reading, 2, static_cast<int>(left)) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (reading[i].fd < 0 || reading[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(reading[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(reading[i].fd);
                reading[i].fd = -1;
            }
        }
    }
    for (pollfd& p : reading)
        if (p.fd >= 0) close(p.fd);
    // Its output closed, the command ends by itself; one that does not is stopped too.
    int rc = 0;
    while (!stopped) {
        const pid_t done = waitpid(child, &rc, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return out;
        if (std::chrono::steady_clock::now() > end) stopped = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopped) {
        kill(-child, SIGKILL);
        while (waitpid(child, &rc, 0) < 0 && errno == EINTR) {
        }
        errors += "xdriver: stopped after " + std::to_string(timeoutMs / 1000) +
                  " s without an end: " + command + "\n";
        ADD_FAILURE() << "An X command did not end within " << timeoutMs / 1000
                      << " s and was stopped: " << command;
        return out;
    }
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// What the X tools print when the server refused their connection.
bool RefusedByServer(const std::string& errors) {
    for (const char* said : {"Can't open display", "unable to open display",
                             "unable to open X server"})
        if (errors.find(said) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string Run(const std::string& command, int* status, int timeoutMs) {
    // A busy X server now and then refuses a new connection that it takes a moment later:
    // a command it refused did nothing and runs again. What else the command says on its
    // error output is passed on.
    std::string out;
    std::string said;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
        out = RunOnce(command, status, said, timeoutMs);
        if (!RefusedByServer(said)) break;
    }
    if (!said.empty()) std::fputs(said.c_str(), stderr);
    return out;
}

// Runs an X command while this thread keeps serving its windows: the display answers
// what the command asks only when the UI thread pumps.
static std::string RunPumping(const std::string& command) {
    std::string out;
    std::atomic<bool> finished{false};
    std::thread runner([&] {
        out = Run(command);
        finished = true;
    });
    // Run stops a command that hangs; the pumping lasts as long as the command may.
    PumpUntil([&] { return finished.load(); }, kCommandTimeoutMs + 5000);
    runner.join();
    return out;
}

std::string VisibleWindows(const std::string& title) {
    return Run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
}

unsigned long FindWindow(const std::string& title, int timeoutMs) {
    unsigned long id = 0;
    PumpUntil(
        [&] {
            const std::string found = VisibleWindows(title);
            id = found.empty() ? 0 : std::strtoul(found.c_str(), nullptr, 10);
            return id != 0;
        },
        timeoutMs);
    return id;
}

namespace {

// The first id of `now` that is not among `before` (both one id per line); empty if none.
std::string NewId(const std::string& now, const std::string& before) {
    std::istringstream found(now);
    for (std::string id; std::getline(found, id);) {
        std::istringstream old(before);
        bool seen = false;
        for (std::string o; !seen && std::getline(old, o);) seen = o == id;
        if (!id.empty() && !seen) return id;
    }
    return {};
}

// Polls `probe` every 50 ms for at most `timeoutMs`; answers the first non-empty answer.
std::string PollFor(const std::function<std::string()>& probe, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string found = probe();
        if (!found.empty() || std::chrono::steady_clock::now() > end) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Whether `id` is one of `ids` (one per line).
bool Listed(const std::string& ids, const std::string& id) {
    return !id.empty() && NewId(id, ids).empty();
}

constexpr int kShowTimeoutMs = 60000;

}  // namespace

std::string ShownWindow(const std::string& title, const std::string& before, int timeoutMs) {
    return PollFor([&] { return NewId(VisibleWindows(title), before); }, timeoutMs);
}

bool GoneWithin(const std::string& title, const std::string& window, int timeoutMs) {
    return WaitFor([&] { return !Listed(VisibleWindows(title), window); }, timeoutMs);
}

void KeysWhenShown(const std::string& title, const std::string& keys, const std::string& before) {
    const std::string window = ShownWindow(title, before, kShowTimeoutMs);
    // Focus is set (and the window told) before the keys, in the server's order.
    if (!window.empty()) Run("xdotool windowfocus --sync " + window);
    Run("xdotool key --delay 60 " + keys);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    return !PollFor([&] { return done() ? std::string("done") : std::string(); }, timeoutMs)
                .empty();
}

std::string FocusedWindow() {
    return Run("xdotool getwindowfocus 2>/dev/null");
}

bool KeysClosingWhenShown(const std::string& title, const std::string& keys,
                          const std::string& before) {
    const std::string window = ShownWindow(title, before, kShowTimeoutMs);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!window.empty()) Run("xdotool windowfocus --sync " + window);
        Run("xdotool key --delay 60 " + (attempt < 3 ? keys : std::string("Escape")));
        if (window.empty()) return false;
        if (GoneWithin(title, window, 10000)) return attempt < 3;
    }
    return false;
}

std::string VisiblePopupMenus() {
    return Run(
        "for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do "
        "xprop -id \"$w\" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && echo \"$w\"; "
        "done");
}

void KeysToPopupMenu(const std::string& keys, const std::string& before) {
    const std::string menu =
        PollFor([&] { return NewId(VisiblePopupMenus(), before); }, kShowTimeoutMs);
    // The menu holds the keyboard from the moment it shows.
    Run("xdotool key --delay 60 " + keys);
    if (menu.empty()) return;
    const auto shows = [&] {
        return VisiblePopupMenus().find(menu) != std::string::npos ? std::string("yes")
                                                                    : std::string();
    };
    const auto gone = [&] { return shows().empty() ? std::string("gone") : std::string(); };
    for (int attempt = 0; attempt < 5 && PollFor(gone, 20000).empty(); ++attempt)
        Run("xdotool key Escape");
}

void MoveTo(unsigned long window, int x, int y) {
    RunPumping("xdotool mousemove --sync --window " + std::to_string(window) + " " +
               std::to_string(x) + " " + std::to_string(y));
}

void Click(unsigned long window, int x, int y, int button) {
    MoveTo(window, x, y);
    RunPumping("xdotool click " + std::to_string(button));
}

void Drag(unsigned long window, int x0, int y0, int x1, int y1, int button) {
    MoveTo(window, x0, y0);
    RunPumping("xdotool mousedown " + std::to_string(button));
    PumpFor(50);
    MoveTo(window, (x0 + x1) / 2, (y0 + y1) / 2);
    MoveTo(window, x1, y1);
    PumpFor(50);
    RunPumping("xdotool mouseup " + std::to_string(button));
}

void Keys(unsigned long window, const std::string& keys) {
    RunPumping("xdotool windowfocus --sync " + std::to_string(window));
    PumpFor(50);
    RunPumping("xdotool key --delay 30 " + keys);
}

void Type(unsigned long window, const std::string& text) {
    RunPumping("xdotool windowfocus --sync " + std::to_string(window));
    PumpFor(50);
    RunPumping("xdotool type --delay 30 '" + text + "'");
}

void KeysToFocus(const std::string& keys) {
    RunPumping("xdotool key --delay 30 " + keys);
}

namespace {

// Where the inside of `window` shows on the screen, as the X server says (false when the
// window is gone or the answer makes no sense).
bool PlaceOnScreen(unsigned long window, int& x, int& y, int& width, int& height) {
    std::istringstream info(Run("xwininfo -id " + std::to_string(window) + " 2>/dev/null"));
    long left = -1, top = -1, wide = 0, high = 0, border = 0;
    bool viewable = false;
    for (std::string line; std::getline(info, line);) {
        const auto value = [&](const char* name, long& into) {
            const size_t at = line.find(name);
            if (at != std::string::npos) into = std::strtol(line.c_str() + at + std::strlen(name), nullptr, 10);
        };
        value("Absolute upper-left X:", left);
        value("Absolute upper-left Y:", top);
        value("Width:", wide);
        value("Height:", high);
        value("Border width:", border);
        viewable = viewable || line.find("Map State: IsViewable") != std::string::npos;
    }
    constexpr long kLargest = 1 << 15;
    if (!viewable || wide <= 0 || high <= 0 || wide > kLargest || high > kLargest ||
        border < 0 || border > kLargest || std::abs(left) > kLargest || std::abs(top) > kLargest)
        return false;
    // xwininfo gives the corner outside the border.
    x = static_cast<int>(left + border);
    y = static_cast<int>(top + border);
    width = static_cast<int>(wide);
    height = static_cast<int>(high);
    return true;
}

}  // namespace

Image Screenshot(unsigned long window, const std::string& pngPath) {
    Image image;
    const std::string ppm = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/shot-" + std::to_string(window) + ".ppm";
    std::remove(ppm.c_str());
    // Cut from the screen where the window shows: given the id of a window that has gone
    // meanwhile, import asks for one to be picked with the mouse and holds the whole
    // display until then, the program under test included.
    int x = 0, y = 0, width = 0, height = 0;
    if (!PlaceOnScreen(window, x, y, width, height)) return image;
    RunPumping("import -window root -crop " + std::to_string(width) + "x" +
               std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
               " +repage -depth 8 ppm:" + ppm + " 2>/dev/null");
    if (!pngPath.empty()) Run("convert " + ppm + " " + pngPath + " 2>/dev/null");
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (magic != "P6" || image.width <= 0 || image.height <= 0 || maxValue != 255) return {};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    kept::NotePicture("last-screenshot", {image.width, image.height, image.rgb});
    return image;
}

double Difference(const Image& a, const Image& b, int tolerance) {
    kept::NoteComparison("screen pictures", {a.width, a.height, a.rgb}, {b.width, b.height, b.rgb},
                         tolerance);
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > tolerance) {
                ++off;
                break;
            }
        }
    }
    return double(off) / double(a.rgb.size() / 3);
}

}  // namespace xdriver
