// A program started while the X server is busy: the server may refuse a new connection
// that it takes a moment later. The program still shows its windows.
//
// The display the program is given is a stand-in that refuses its first connections and
// then hands each one through to the real server. The program runs as a process of its
// own (this test program again, running only the inner test below), since a process
// chooses its display once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "support/OwnProcess.h"
#include "support/TempFolder.h"
#include "support/XDisplayDriver.h"

namespace {

constexpr const char* kInnerVariable = "KIVORA_BUSY_DISPLAY_INNER";
constexpr int kRefused = 3;

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether a server listens on the abstract socket that X clients on Linux try before the
// file `path` (the same name with a leading zero byte).
bool AbstractSocketAnswers(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(path.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, path.data(), length);
    const bool answers =
        connect(fd, reinterpret_cast<sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) == 0;
    close(fd);
    return answers;
}

// A display number whose socket closes the first connections at once and passes the
// later ones through to the real display's socket.
class RefusingDisplay {
public:
    explicit RefusingDisplay(std::string realSocket) : real_(std::move(realSocket)) {}
    ~RefusingDisplay() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : links_) t.join();
        if (listener_ >= 0) close(listener_);
        if (!path_.empty()) unlink(path_.c_str());
        if (!lock_.empty()) unlink(lock_.c_str());
    }

    // Listens on the first free display number from 200; its name (":N"), or "".
    // The number is held as an X server holds it, by its lock file: a virtual server that
    // another test starts meanwhile on a number of its own choosing then finds it taken
    // and picks another, instead of taking over its socket (where the program's later
    // connections, and the tools looking for its window, would then go).
    std::string Start() {
        for (int number = 200; number < 300; ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (lockFd < 0) continue;
            char pid[16];
            const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
            const bool written = write(lockFd, pid, length) == length;
            close(lockFd);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (!written || access(path.c_str(), F_OK) == 0 || AbstractSocketAnswers(path)) {
                unlink(lock.c_str());
                continue;
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                unlink(lock.c_str());
                return "";
            }
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(fd, 16) != 0) {
                close(fd);
                unlink(lock.c_str());
                continue;
            }
            listener_ = fd;
            path_ = path;
            lock_ = lock;
            acceptor_ = std::thread([this] { Accept(); });
            return ":" + std::to_string(number);
        }
        return "";
    }

    int Refused() const { return refused_.load(); }
    int PassedOn() const { return passed_.load(); }

private:
    void Accept() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (refused_.load() < kRefused) {
                ++refused_;
                close(client);
                continue;
            }
            const int server = ConnectTo(real_);
            if (server < 0) {
                close(client);
                continue;
            }
            ++passed_;
            links_.emplace_back([this, client, server] { Link(client, server); });
        }
    }

    void Link(int client, int server) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        while (!stop_) {
            if (poll(fds, 2, 100) < 0) break;
            bool ended = false;
            for (int i = 0; i < 2 && !ended; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ended = true;
                    break;
                }
                for (ssize_t sent = 0; sent < n;) {
                    // A side that went away fails the send; it must not end the test.
                    const ssize_t m = send(fds[1 - i].fd, buffer + sent, n - sent, MSG_NOSIGNAL);
                    if (m <= 0) {
                        ended = true;
                        break;
                    }
                    sent += m;
                }
            }
            if (ended) break;
        }
        close(client);
        close(server);
    }

    std::string real_;
    std::string path_;
    std::string lock_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> refused_{0};
    std::atomic<int> passed_{0};
    std::thread acceptor_;
    std::vector<std::thread> links_;
};

// The real display's socket: DISPLAY is ":N" or ":N.S" on this machine.
std::string RealSocket() {
    const char* name = std::getenv("DISPLAY");
    if (!name || name[0] != ':') return "";
    return "/tmp/.X11-unix/X" + std::to_string(std::atoi(name + 1));
}

// An X server that asks for authorization takes a connection handed through by the
// stand-in only with its cookie, which the program looks up by the display's name: a file
// of settings of its own names the stand-in with the real display's cookie. Empty when
// the real display has none (it asks for no authorization).
std::string CookieFileFor(const std::string& standIn, const TempFolder& folder) {
    std::istringstream entries(xdriver::Run("xauth list \"$DISPLAY\" 2>/dev/null"));
    std::string where, protocol, cookie;
    if (!(entries >> where >> protocol >> cookie)) return "";
    const std::string file = folder.Path() + "Xauthority";
    int status = -1;
    xdriver::Run(
        "xauth -q -f '" + file + "' add '" + standIn + "' '" + protocol + "' '" + cookie + "' 2>&1",
        &status);
    return status == 0 ? file : "";
}

TEST(BusyDisplayGuiTest, ARefusedFirstConnectionDoesNotLeaveTheProgramWithoutWindows) {
    if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    const std::string real = RealSocket();
    if (real.empty()) GTEST_SKIP() << "the display is not a local one";
    RefusingDisplay busy(real);
    const std::string name = busy.Start();
    ASSERT_FALSE(name.empty()) << "no free display number";

    TempFolder folder;
    std::vector<std::string> env{"DISPLAY=" + name, std::string(kInnerVariable) + "=1"};
    if (const std::string cookies = CookieFileFor(name, folder); !cookies.empty())
        env.push_back("XAUTHORITY=" + cookies);

    int status = 0;
    EXPECT_TRUE(RunTestInOwnProcess("BusyDisplayGuiTest.Inner_TheWindowShows", env, &status))
        << "the program on the busy display failed (status " << status << ")";
    EXPECT_EQ(busy.Refused(), kRefused);
    EXPECT_GT(busy.PassedOn(), 0) << "the program never connected again";
}

// Run by the test above in a process of its own, on the refusing display.
TEST(BusyDisplayGuiTest, Inner_TheWindowShows) {
    if (!std::getenv(kInnerVariable)) GTEST_SKIP() << "run by the test above";
    int bits = 0;
    ASSERT_TRUE(platform::DisplayColorBits(&bits)) << "the program took itself for headless";
    platform::WindowCreateInfo info;
    info.caption = "Busy display window";
    info.width = 200;
    info.height = 120;
    info.show = platform::ShowState::Normal;
    const platform::WindowHandle window = platform::CreateWindow(info);
    ASSERT_NE(window, platform::kNoWindow);
    EXPECT_TRUE(xdriver::PumpUntil(
        [] { return !xdriver::VisibleWindows("Busy display window").empty(); }, 10000))
        << "the window does not show";
    platform::DestroyWindow(window);
}

}  // namespace
