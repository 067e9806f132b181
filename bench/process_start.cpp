// Whole-process wall time of starting programs, each run as a child (posix_spawn, then
// waitpid), against a reference program run in the same rounds:
//
//   LinkedStart   a program with the control linked in, returning from main at once
//                 (loading, relocation and static construction), against a C++ program
//                 that returns from main at once; "ratio" = linked / bare.
//   ControlStart  the control made in a headless host window and run through post-create,
//                 then ended, against the linked program that loads the same libraries the
//                 control start loads (the renderer among them) and returns; "ratio" =
//                 control / linked with the renderer ("linked_gl_ms"), "ratio_to_bare" =
//                 control / bare.
//
// The times are medians over the rounds. The children run with a registry and program
// folder of the run's own (kept over the rounds, as a second start of the program finds
// them); their output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestControl.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Runs `program` with `argument` (or none) to its end; the wall time in milliseconds, or
// a negative number when it could not be started or did not end with 0.
double RunMs(const char* program, const char* argument = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    const auto t0 = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    int status = 0;
    const bool ended = spawned == 0 && waitpid(child, &status, 0) == child;
    const auto t1 = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The program's own registry and program folder, for every child of the run.
struct ChildSettings {
    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
};

struct Start {
    const char* program;
    const char* argument;
};
constexpr Start kBare{KIVORA_BARE_START, nullptr};
constexpr Start kLinked{KIVORA_LINKED_START, nullptr};
constexpr Start kLinkedWithRenderer{KIVORA_LINKED_START, "gl"};
constexpr Start kControl{KIVORA_CONTROL_START, "post-create"};

double RunMs(const Start& start) {
    return RunMs(start.program, start.argument);
}

// Each iteration runs the bare program, the reference, then the measured program.
void Against(benchmark::State& state, const Start& reference, const char* referenceName,
             const Start& measured, const char* measuredName) {
    ChildSettings settings;
    // Once each first: the first start fills the settings and the page cache.
    if (RunMs(kBare) < 0 || RunMs(reference) < 0 || RunMs(measured) < 0) {
        state.SkipWithError("a start program failed");
        return;
    }
    std::vector<double> bare, ref, times;
    for (auto _ : state) {
        const double b = RunMs(kBare);
        const double r = &reference == &kBare ? b : RunMs(reference);
        const double m = RunMs(measured);
        if (b < 0 || r < 0 || m < 0) {
            state.SkipWithError("a start program failed");
            return;
        }
        bare.push_back(b);
        ref.push_back(r);
        times.push_back(m);
    }
    const double b = Median(bare);
    const double r = Median(ref);
    const double m = Median(times);
    state.counters["bare_ms"] = b;
    if (&reference != &kBare) state.counters[referenceName] = r;
    state.counters[measuredName] = m;
    state.counters["ratio"] = r > 0.0 ? m / r : 0.0;
    if (&reference != &kBare) state.counters["ratio_to_bare"] = b > 0.0 ? m / b : 0.0;
}

void LinkedStart(benchmark::State& state) {
    Against(state, kBare, "bare_ms", kLinked, "linked_ms");
}
BENCHMARK(LinkedStart)->Unit(benchmark::kMillisecond)->Iterations(300);

void ControlStart(benchmark::State& state) {
    Against(state, kLinkedWithRenderer, "linked_gl_ms", kControl, "control_ms");
}
BENCHMARK(ControlStart)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
