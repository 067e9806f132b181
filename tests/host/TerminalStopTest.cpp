#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/TerminalStop.h"

// Ctrl+C and SIGTERM while the program's window is up: the first asks for an orderly end,
// a second one before that end came ends the process at once.
namespace terminal_stop_test {
namespace {

TEST(TerminalStopTest, TheFirstSignalAsksForTheEndAndASecondEndsTheProcess) {
    // Started with the signals ignored, as a script's background job is.
    struct sigaction ignored = {};
    struct sigaction before[2] = {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGINT, &ignored, &before[0]);
    sigaction(SIGTERM, &ignored, &before[1]);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "Ctrl+C" : "SIGTERM");
        std::mutex mutex;
        std::condition_variable woken;
        int wakes = 0;
        {
            TerminalStop stop([&] {
                std::lock_guard<std::mutex> guard(mutex);
                ++wakes;
                woken.notify_all();
            });
            ASSERT_TRUE(stop.Active());
            EXPECT_FALSE(stop.Requested());
            ASSERT_EQ(raise(signal), 0);
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes > 0; }));
            EXPECT_TRUE(stop.Requested());
        }
        EXPECT_EQ(wakes, 1);

        // A second one, before the end came, ends the process as the signal does.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminalStop again([] {});
            raise(signal);
            raise(signal);
            // Still here: the second one was not taken as the end.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    }
    // The handling from before comes back with the object.
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    sigaction(SIGINT, &before[0], nullptr);
    sigaction(SIGTERM, &before[1], nullptr);
}

}  // namespace
}  // namespace terminal_stop_test
