#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

// Runs one test of this test program in a process of its own (a fresh start of the same
// program, filtered to `test`), with `set` ("NAME=value" entries) replacing or adding to
// the environment. Answers whether it ended with 0; `status` gets its wait status. While it
// runs, `waiting` (when given) is asked every 50 ms whether to wait on: when it answers
// false, the process is killed.
inline bool RunTestInOwnProcess(const std::string& test, const std::vector<std::string>& set,
                                int* status = nullptr,
                                const std::function<bool()>& waiting = nullptr) {
    // Everything is made before the fork: the child only starts.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& s : set) {
            const size_t name = s.find('=') + 1;
            replaced = replaced || std::strncmp(*e, s.c_str(), name) == 0;
        }
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", brief = "--gtest_brief=1",
                filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), brief.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    int s = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &s, waiting ? WNOHANG : 0);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return false;
        if (ended == 0 && !waiting()) {
            kill(child, SIGKILL);
            if (waitpid(child, &s, 0) != child) return false;
            break;
        }
        if (ended == 0) usleep(50000);
    }
    if (status) *status = s;
    return WIFEXITED(s) && WEXITSTATUS(s) == 0;
}

// Whether a shared library whose file name holds `name` is mapped into this process.
inline bool LibraryMapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}
