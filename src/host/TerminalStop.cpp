#include "host/TerminalStop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
// Written by the object itself to end its watcher; a signal writes its number.
constexpr char kEndWatching = 0;

// One watcher at a time: the handler reaches it through these.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int number) {
    const int saved = errno;
    if (g_received) {
        // Asked again before the program got to its end: it ends now. The signal is held
        // while this handler runs and comes again, with its default handling, on return.
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(number, &plain, nullptr);
        raise(number);
    }
    g_received = 1;
    const char byte = static_cast<char>(number);
    const ssize_t written = write(g_pipe[1], &byte, 1);
    static_cast<void>(written);
    errno = saved;
}

}  // namespace

TerminalStop::TerminalStop(std::function<void()> wake) : wake_(std::move(wake)) {
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC) != 0) return;
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    g_received = 0;
    watcher_ = std::thread([this] { Watch(); });
    struct sigaction taken {};
    taken.sa_handler = OnSignal;
    sigemptyset(&taken.sa_mask);
    // Calls that the signal interrupts go on.
    taken.sa_flags = SA_RESTART;
    // Taken also where the program was started with them ignored (in the background of a
    // script): a signal sent to it is meant for it.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        sigaction(kSignals[i], &taken, &g_previous[i]);
    active_ = true;
}

TerminalStop::~TerminalStop() {
    if (!watcher_.joinable()) return;
    if (active_)
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            sigaction(kSignals[i], &g_previous[i], nullptr);
    const char end = kEndWatching;
    while (write(g_pipe[1], &end, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminalStop::Watch() {
    for (;;) {
        char byte = kEndWatching;
        const ssize_t got = read(g_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kEndWatching) return;
        if (!requested_.exchange(true) && wake_) wake_();
    }
}
