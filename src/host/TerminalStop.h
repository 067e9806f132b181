#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Ctrl+C (SIGINT) and SIGTERM from the terminal, while the program's window is up: the
// first one asks the program to end (`Requested` turns true and `wake` is called on a
// thread of its own, so that the main loop looks); a second one, while that end has not
// come yet, ends the process at once as the signal does by default. The signals' earlier
// handling comes back when the object goes.
class TerminalStop {
public:
    explicit TerminalStop(std::function<void()> wake);
    ~TerminalStop();
    TerminalStop(const TerminalStop&) = delete;
    TerminalStop& operator=(const TerminalStop&) = delete;

    // False when the signals could not be taken (they keep their default handling).
    bool Active() const { return active_; }
    bool Requested() const { return requested_.load(); }

private:
    void Watch();

    std::function<void()> wake_;
    std::atomic<bool> requested_{false};
    bool active_ = false;
    std::thread watcher_;
};
