// The editor left alone, and a change made while it waits, on the real control: made
// through its class factory in a headless host window of 640 x 480 (the software
// renderer), run through post-create until its scene shows, with one wall in the scene.
// Everything is measured in one run, against the same editor kept busy: a thread that
// takes and releases the render lock a thousand times a second, as a thread changing the
// scene does, so that the render loop has something to draw on every pass.
//
//   idle_cores        CPU time of the whole process (every thread) over 10 s of wall time
//                     while nothing happens, in cores (CPU seconds per second); goal: at
//                     most 0.05
//   busy_cores        the same while the editor is kept busy
//   idle_frames_per_s frames the main view presented per second while nothing happened
//                     (it is drawn at least once a second)
//   ratio             idle_cores / busy_cores
//   latency_ms        a message to the control's window moves the wall (each time the
//                     other way): the time from posting it to the first presented frame
//                     that shows the move (median)
//   busy_latency_ms   the same while the editor is kept busy
//   frame_ms          the busy editor's time for one pass (median of its frame rate)
//   excess_frames     (latency - busy latency) / frame time; goal: at most 1
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "control/RenderLockScope.h"
#include "platform/GLContext.h"
#include "render/Window.h"
#include "support/ControlLife.h"
#include "support/WallFixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr int kMoves = 15;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Serves the control's messages, as a host's loop does, for `length`.
void Serve(std::chrono::milliseconds length) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
        platform::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// CPU seconds per wall second of the whole process over `length`.
double CoresOver(std::chrono::seconds length) {
    const double cpu = ProcessCpuSeconds();
    const auto began = Clock::now();
    Serve(length);
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    return (ProcessCpuSeconds() - cpu) / wall;
}

// Takes and releases the control's render lock every millisecond while it lives.
class Busy {
public:
    explicit Busy(BaseControl& control)
        : thread_([this, &control] {
              while (!stop_) {
                  { RenderLockScope hold(control); }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Busy() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Editor {
    ControlLife<> life;
    std::vector<uint8_t> Presented() const {
        return life.control->mainWindow->deviceContext->PresentedPixels();
    }
    // Milliseconds from posting a message that moves the scene by `dx` to the first
    // presented frame that shows it; negative when none did within 10 s.
    double MoveShows(double dx) {
        const std::vector<uint8_t> before = Presented();
        std::function<void()> move = [&] { life.control->MoveAllObjects(Vector(dx, 0, 0)); };
        const auto posted = Clock::now();
        platform::PostMessage(life.window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                              reinterpret_cast<platform::LParam>(&move));
        while (Presented() == before) {
            platform::PumpUntilIdle();
            if (Clock::now() - posted > std::chrono::seconds(10)) return -1.0;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
        // The move has been handled once it shows: the function is no longer needed.
        platform::PumpUntilIdle();
        return ms;
    }
    std::vector<double> Moves() {
        std::vector<double> ms;
        for (int i = 0; i < kMoves; ++i) {
            Serve(std::chrono::milliseconds(200));
            const double one = MoveShows(i % 2 == 0 ? 20.0 : -20.0);
            if (one >= 0.0) ms.push_back(one);
        }
        return ms;
    }
};

void IdleEditor(benchmark::State& state) {
    Editor editor;
    if (!editor.life.Start("UnTitled", kWidth, kHeight) || !editor.life.PumpUntilRunning()) {
        state.SkipWithError("the control did not start");
        return;
    }
    CDuzazododiza& control = *editor.life.control;
    {
        RenderLockScope hold(control);
        // Beyond the point the start view looks at, where no line of sight cuts it away.
        control.scene.Append(MakeWall(Vector(-160, 0, 150), Vector(160, 0, 150), 108.0));
    }
    for (auto _ : state) {
        // What the start left to do is done first.
        Serve(std::chrono::seconds(2));
        const uint64_t framesBefore = control.mainFramesPresented;
        const auto idleBegan = Clock::now();
        const double idle = CoresOver(kMeasured);
        const double idleFrames =
            static_cast<double>(control.mainFramesPresented - framesBefore) /
            std::chrono::duration<double>(Clock::now() - idleBegan).count();
        const std::vector<double> idleMoves = editor.Moves();

        double busy = 0.0;
        std::vector<double> busyMoves, frames;
        {
            Busy keeper(control);
            Serve(std::chrono::seconds(1));
            busy = CoresOver(kMeasured);
            busyMoves = editor.Moves();
            for (int i = 0; i < 20; ++i) {
                Serve(std::chrono::milliseconds(50));
                RenderLockScope hold(control);
                if (control.frameRate > 0.0) frames.push_back(1000.0 / control.frameRate);
            }
        }
        const double latency = Median(idleMoves);
        const double busyLatency = Median(busyMoves);
        const double frame = Median(frames);
        state.counters["idle_cores"] = idle;
        state.counters["busy_cores"] = busy;
        state.counters["idle_frames_per_s"] = idleFrames;
        state.counters["ratio"] = busy > 0.0 ? idle / busy : 0.0;
        state.counters["latency_ms"] = latency;
        state.counters["busy_latency_ms"] = busyLatency;
        state.counters["frame_ms"] = frame;
        state.counters["excess_frames"] = frame > 0.0 ? (latency - busyLatency) / frame : 0.0;
        state.counters["moves_shown"] = static_cast<double>(idleMoves.size() + busyMoves.size());
    }
}
BENCHMARK(IdleEditor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
