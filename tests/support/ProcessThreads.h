#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

// The threads of this process, as the system lists them.
inline size_t ProcessThreads() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& thread :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether the process is down to `count` threads within `bound`. A joined thread can
// still be listed for a moment while the system finishes taking it down; one that was
// never joined and waits for something the test holds stays listed.
inline bool ThreadsComeBackTo(size_t count,
                              std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (ProcessThreads() > count) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
